// Collateral of the outside sequential equivalence checker: its driver
// script and the register maps relating golden and revised registers.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cmp/cmp.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/wsc/wsc.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

using CFG = RTM_CFG;

constexpr int l_oport_reg_out = 10;
// Compared with the family number of the current device to choose the device name in the checker
// script.
constexpr int l_family_velkor = 28;
const char* const l_dashes = "----------------------------------------------------------";

[[noreturn]] void l_internal_error(const char* text, int line)
{
    // The line number comes from the caller, so the report points at the failed check and not at
    // this helper.
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// A path as one Tcl word: a backslash before every character Tcl would
// substitute or split at; control characters as their escapes.
std::string l_tcl_word(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\n':
                out += "\\n";
                // Control characters are replaced outright, so `continue` skips the append at the
                // bottom of the loop. The punctuation cases use `break` instead, and the character
                // follows its backslash.
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '$':
            case '[':
            case ']':
            case '{':
            case '}':
            case '\\':
            case '"':
            case ';':
            case ' ':
                out += '\\';
                break;
            default:
                break;
        }
        out += c;
    }
    return out;
}

// The cast is required because isalnum is undefined for negative values other than EOF, which a
// plain char can hold for non-ASCII bytes.
bool l_is_plain_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }

// No input term of the atom has a source.
bool l_is_const_atom(const CDB_ATOM_NODE* atom)
{
    // Null entries in the term list are passed over. An atom without input terms also counts as
    // constant.
    for (const auto& iterm : atom->iterms())
        if (iterm != nullptr && iterm->get_source(1) != nullptr) return false;
    return true;
}

bool l_is_oterm_legal_for_hints(const CDB_ATOM_OTERM* oterm)
{
    if (oterm == nullptr) l_internal_error("oterm != nullptr", __LINE__);
    const CDB_ATOM_NODE* atom = oterm->get_my_node();
    if (atom == nullptr) l_internal_error("atom != nullptr", __LINE__);
    // Hints are limited to outputs of LUT cells and flip-flops with at least one driven input;
    // print_mapping_group drops a pair if either side fails this.
    return (atom->is_lutcell_comb() || atom->is_ff()) && !l_is_const_atom(atom);
}

}  // namespace

// Escapes for text that will stand inside double quotes in Tcl, so a[3] becomes a\[3\]. Unlike
// l_tcl_word it leaves spaces and semicolons alone, which are literal there; the trailing space of
// an escaped Verilog name must survive.
std::string RTM_ATOM_MGR::clean_up_escaped_chars(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c == '$' || c == '[' || c == '\\' || c == ']' || c == '{' || c == '}' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

std::string RTM_ATOM_MGR::get_fv_string_name(const HDB_INSTANCE_NAME* iname) const
{
    if (iname == nullptr) l_internal_error("iname != nullptr", __LINE__);
    std::string name;
    // Backslashes already in the path are dropped, so that the name is escaped at most once, by
    // the return below.
    for (const char c : iname->get_short_hpath(1))
        if (c != '\\') name += c;
    // A plain identifier starts with a letter or '_'.
    bool plain = name.empty() || (!std::isdigit(static_cast<unsigned char>(name[0])) && name[0] != '$');
    for (const char c : name) plain = plain && l_is_plain_char(c);
    // Other names become Verilog escaped identifiers, which start with a backslash and end at
    // white space, hence the trailing space. So x$1 stays as it is, while q[0] and 2x are wrapped.
    // An empty name is returned empty.
    return plain ? name : "\\" + name + " ";
}

std::string RTM_ATOM_MGR::get_fv_inst_name(const CDB_ATOM_OTERM* oterm, bool revised) const
{
    if (oterm == nullptr) l_internal_error("oterm != nullptr", __LINE__);
    const CDB_ATOM_NODE* atom = oterm->get_my_node();
    if (atom == nullptr) l_internal_error("atom != nullptr", __LINE__);
    // The recorded name applies to the golden side alone, where the output may be known under
    // another instance name. The revised side and outputs without an entry use the atom's current
    // name.
    if (!revised) {
        const auto found = m_golden_name_hash.find(oterm);
        if (found != m_golden_name_hash.end()) return get_fv_string_name(found->second);
    }
    return get_fv_string_name(atom->get_instance_name());
}

// Writes the script that loads both netlists, reads the register map and runs the comparison.
// Early retiming changes which netlists and which map are named; the commands otherwise follow the
// same sequence.
void RTM_ATOM_MGR::print_onespin_tcl()
{
    const std::string path = m_fv_dir + "/onespin" + ".tcl";
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out.is_open()) MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Cannot open file %s", path.c_str());
    RTM_DBG::msg("Generating %s", path.c_str());

    const bool early = m_flow_state->is_in_early_rtm();
    CMP_FACADE* facade = m_flow_state->facade();
    if (facade == nullptr) l_internal_error("facade", __LINE__);
    // The revision name goes into the read_verilog paths without quotes, so it is escaped as a Tcl
    // word.
    const std::string rev = l_tcl_word(facade->get_revision_name());
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const bool velkor = device != nullptr && device->get_family_enum() == l_family_velkor;

    out << "set telvora_root $::env(TELVORA_DIR)" << std::endl;
    out << "# Blackboxing BLOCK RAM, LRAM and DSP models" << std::endl;
    out << "add_read_hdl_option -both -verilog_define {FORMAL_VERIFICATION_BLACKBOX_RAM_BLOCK "
           "FORMAL_VERIFICATION_BLACKBOX_DSP FORMAL_VERIFICATION_BLACKBOX_LRAM}"
        << std::endl;
    // Any other family, and also the absence of a current device, falls back to torvex10. The next
    // line of the script expands ${device} when Tcl runs it.
    out << (velkor ? "set device \"velkor\"" : "set device \"torvex10\"") << std::endl;
    out << "load_settings ec_fpga_kelmar:${device}_kpro_gate" << std::endl;
    // The golden netlist is read first and the revised one with -revised. In the normal flow these
    // are the routed and the retimed netlists.
    if (early) {
        out << "read_verilog "
            << "onespin_vo/" << rev << "_golden.vo" << std::endl;
        out << "read_verilog -revised "
            << "onespin_vo/" << rev << "_revised.vo" << std::endl;
    } else {
        out << "read_verilog "
            << "simulation/gatesim/routed/" << rev << ".vo" << std::endl;
        out << "read_verilog -revised "
            << "simulation/gatesim/retimed/" << rev << ".vo" << std::endl;
    }
    out << "report_resource_usage" << std::endl;
    out << "elaborate -both" << std::endl;
    out << "report_resource_usage" << std::endl;
    out << "set_mode ec" << std::endl;
    out << "map -input -output" << std::endl;
    out << "report_resource_usage" << std::endl;
    // The register maps are sourced after the inputs and outputs are mapped and before the
    // comparison, which depends on them.
    out << "source "
        << (early ? "verification/planned/early_retimed/reg_maps.tcl" : "verification/retimed/reg_maps.tcl")
        << std::endl;
    out << "report_resource_usage" << std::endl;
    // Has to precede the compare command, which is meant to use the computed relations.
    if (CFG::RTM_ONESPIN_COMPUTE_STATE_RELATIONS.m_value) {
        out << "compute_state_relations" << std::endl;
        out << "report_resource_usage" << std::endl;
    }
    out << (CFG::RTM_ONESPIN_COMBINATIONAL_FV.m_value ? "compare -combinational" : "compare") << std::endl;
    out << "report_resource_usage" << std::endl << std::endl;
    out << "set curr_stage \"Retime\"" << std::endl << std::endl;
    out << "# check if verification passed and collect statistics" << std::endl;
    out << "set stage_result [::kelmar::telvora::get_result]" << std::endl;
    out << "::kelmar::telvora::get_statistics stage_stats" << std::endl << std::endl;
    // The doubled backslash puts \n into the script as two characters, leaving Tcl to print the
    // line break.
    out << "puts \"\\n" << l_dashes << "\"" << std::endl << std::endl;
    out << "if {$stage_result == \"pass\"} {" << std::endl;
    out << "\t::kelmar::telvora::print_result_string \"pass\" $curr_stage" << std::endl;
    out << "\tputs \"" << l_dashes << "\"" << std::endl;
    out << "\tonespin::message -result \"Retime passed\"" << std::endl;
    out << "\t::kelmar::telvora::print_statistics stage_stats" << std::endl;
    out << "} else {" << std::endl;
    out << "\t::kelmar::telvora::print_result_string \"fail\" $curr_stage" << std::endl;
    out << "\tputs \"" << l_dashes << "\"" << std::endl;
    out << "\tonespin::message -result \"Retime failed\"" << std::endl;
    out << "\t::kelmar::telvora::print_statistics stage_stats" << std::endl;
    out << "}" << std::endl << std::endl;
    out << "puts \"" << l_dashes << "\"" << std::endl;
    out.close();
}

// Lists registers that keep their place, in two passes: first the slots on dual graph edges,
// judged by their offsets, then the netlist flip-flops the first pass did not judge. The hint file
// must already be open.
void RTM_ATOM_MGR::print_unmoved_reg_map()
{
    if (m_hint_file == nullptr) l_internal_error("m_hint_file != nullptr", __LINE__);
    std::ofstream& out = *m_hint_file;
    std::unique_ptr<WSC_NAME_GETTER> name_getter;
    // Serves the debug message that compares names; the map itself does not use it.
    if (CFG::RTM_ENABLE_EDA_NAME_FV.m_value) name_getter = std::make_unique<WSC_NAME_GETTER>(m_flow_state->facade());

    // Holds atoms whose offsets were examined, moved or not, so that the second pass does not list
    // a moved register as unmoved.
    KTL_HASH_SET_LITE<const CDB_ATOM_NODE*> judged;
    bool first = true;
    auto write_entry = [&](const CDB_ATOM_NODE* atom) {
        const std::string name = clean_up_escaped_chars(get_fv_string_name(atom->get_instance_name()));
        const CDB_ATOM_OTERM* ff_q = atom->get_output_term_by_type(l_oport_reg_out, 0);
        if (ff_q == nullptr) l_internal_error("ff_q != nullptr", __LINE__);
        const std::string port = get_oterm_name(ff_q, false);
        // The header is written with the first entry, so a design without unmoved registers
        // produces no add_mapping command.
        if (first) {
            out << "add_mapping \\\n"
                << "\t-state \\\n"
                << "\t{ \\" << std::endl;
            first = false;
        }
        out << "\t{ \\\n";
        // The same name is written twice, for golden and revised, since an unmoved register is
        // expected under one name on both sides.
        out << "\t \"" << name << port << "\" \\\n";
        out << "\t \"" << name << port << "\" \\\n";
        out << "\t} \\" << std::endl;
        return name + port;
    };

    const RTM_DUAL_GRAPH* dual_graph = m_flow_state->dual_graph();
    if (dual_graph == nullptr) l_internal_error("dual_graph != nullptr", __LINE__);
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    for (unsigned int edge_id = 0; edge_id < dual_graph->get_num_edges(); ++edge_id) {
        const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(dual_graph->get_edge(edge_id).get_drix_slot_id());
        const CDB_ATOM_NODE* atom = slot.get_atom_node(slot_mgr);
        if (atom == nullptr) l_internal_error("atom != nullptr", __LINE__);
        // A slot skipped here or for lack of an offset is not marked as judged, so its atom can
        // still be listed by the netlist pass if it is a flip-flop.
        if (slot.get_type() == RTM_NODE_TYPE_FF && slot.get_invariant_oterm().is_pseudo_type()) continue;
        const KTL_HASH_LITE<int, RTM_RETIME_OFFSETS>* offsets = m_flow_state->offset_map();
        if (offsets == nullptr) l_internal_error("m_offset_map", __LINE__);
        // Tested before the at() lookup below, which needs the entry to be present.
        if (!offsets->exists(slot.get_id())) continue;
        if (slot.get_type() != RTM_NODE_TYPE_FF && !slot.is_drix_pre_placed()) continue;
        // Marked before the offset test, so a register that turns out to have moved is also kept
        // out of the second pass.
        judged.insert(atom);
        const RTM_RETIME_OFFSETS& offset = offsets->at(slot.get_id());
        // Both ends must be zero. With 1 at the source and 1 at the destination the register count
        // of the edge is the same, but registers passed through it, so it is not listed.
        if (offset.m_src_r != 0 || offset.m_dst_r != 0) continue;
        const std::string written = write_entry(atom);
        if (name_getter != nullptr)
            RTM_DBG::msg("ff_name %s vs. wsc_name %s", written.c_str(), name_getter->get_atom_name(atom).c_str());
    }

    const CDB_ATOM_NETLIST* netlist = m_flow_state->atom_netlist();
    if (netlist == nullptr) l_internal_error("atom_netlist != nullptr", __LINE__);
    for (const CDB_ATOM_NODE* atom : netlist->nodes(1))
        if (atom->is_ff() && !judged.exists(atom)) write_entry(atom);

    // Closes the list, but just if the header was written.
    if (!first) out << "\t} \\\n" << std::endl;
}

// Writes one add_relations command for the pairs handle_ffs collected under a single r. Pairs must
// hold non-null outputs, as the legality test treats null as an internal error.
void RTM_ATOM_MGR::print_mapping_group(const std::vector<RTM_OTERM_MAP_PAIR>& pairs, int r)
{
    if (pairs.empty()) return;
    if (m_hint_file == nullptr) l_internal_error("m_hint_file != nullptr", __LINE__);
    std::ofstream& out = *m_hint_file;
    // A positive r adds stages on the golden side and a negative one on the revised side: r = 2
    // gives 3 and 1, r = -2 gives 1 and 3, and r = 0 gives 1 and 1.
    const int golden_stages = std::max(r, 0) + 1;
    const int revised_stages = r < 0 ? 1 - r : 1;
    // The stage counts keep relation names of different groups apart; for r = 2 the first is
    // rel_3_1_0.
    const std::string prefix = "rel_" + std::to_string(golden_stages) + "_" + std::to_string(revised_stages) + "_";
    int written = 0;
    for (const RTM_OTERM_MAP_PAIR& pair : pairs) {
        if (!l_is_oterm_legal_for_hints(pair.m_golden) || !l_is_oterm_legal_for_hints(pair.m_revised)) continue;
        // Opened at the first legal pair, so a group whose pairs are all rejected leaves no empty
        // command behind.
        if (written == 0) {
            out << "# Adding relations for retime value r = " << r << std::endl;
            out << "add_relations \\\n"
                << "\t-internal -skip_on_error\\\n"
                << "\t[list \\" << std::endl;
        }
        out << "\t[list \\\n";
        out << "\t[list name " << prefix << written << " ] \\\n";
        out << "\t[list golden [list \"" << clean_up_escaped_chars(get_fv_inst_name(pair.m_golden, false))
            << get_oterm_name(pair.m_golden, false) << "\"]] \\\n";
        // The golden port name always passes false, while the revised one passes the flag stored
        // with the pair, so one output can appear under two port names.
        out << "\t[list revised [list \"" << clean_up_escaped_chars(get_fv_inst_name(pair.m_revised, true))
            << get_oterm_name(pair.m_revised, pair.m_flag) << "\"]] \\\n";
        out << "\t] \\" << std::endl;
        // Counts pairs written, not pairs visited, which keeps the numbering in the names free of
        // gaps.
        ++written;
    }
    if (written == 0) return;
    out << "\t] \\\n";
    out << "\t-retime_golden [list " << golden_stages << "] \\\n";
    out << "\t-retime_revised [list " << revised_stages << "] \\\n";
    // Ends the command without a continuation backslash. The table relates 0 to 0 and 1 to 1, so
    // both sides are expected to hold equal values.
    out << "\t-table [list {0 0} {1 1}]" << std::endl;
}
