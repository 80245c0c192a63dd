// Critical chains of a clock transfer: the chain type, the "Critical Chain
// Details" table with the chain-info lists it fills, and its text form.
#include <algorithm>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/report/rtm_report.h"
#include "rtm/restrictions/rtm_bport.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/restrictions/rtm_global_nets.h"
#include "rtm/restrictions/rtm_synchronizer.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// Callers pass their own __LINE__ so that the report names the failed check and not this helper.
// The noreturn promise depends on report not coming back; callers use the checked values right
// after it.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

const char* const l_table_name = "Critical Chain Details";
// Placeholder text for the rows between paths. The last step of the table builder finds these
// cells by comparing with this exact text and widens them.
const char* const l_separator = "---";

// Frees the cells of segments that never reached a table.
struct SEGS_GUARD
{
    // Cells are raw pointers held by the rows. add_cycle_path_table_rows empties each row as it
    // hands the cells over, so the destructor deletes just those that were left behind by an early
    // exit.
    std::vector<RTM_REPORT::PATH_SEG>& m_segs;
    ~SEGS_GUARD()
    {
        for (RTM_REPORT::PATH_SEG& seg : m_segs)
            for (RTM_REPORT::PATH_SEG_ROW& row : seg)
                for (RDB_TABLE_ELEMENT* cell : row) delete cell;
    }
};

// Matches names ending in lsim and one digit in brackets: lsim[3] matches, lsim[12] does not. A
// matching entry gets no table row, but it still goes through the chain-info lists and the
// register numbering, so the IDs shown can skip a number.
bool l_is_lsim_element(const std::string& name)
{
    static const std::regex lsim(".*lsim\\[\\d\\]$");
    return std::regex_match(name, lsim);
}

bool l_is_block_atom(const CDB_ATOM_NODE* atom)
{
    return atom != nullptr && (atom->is_ram() || atom->is_lutram() || CUT_DRIX_UTIL::is_a_mac(atom));
}

// The Register text of a flip-flop register on a buried slot, by its atom.
const char* l_buried_register_text(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr) return "REG (BURIED)";
    if (atom->is_ram()) return "REG (RAM)";
    if (atom->is_lutram()) return "REG (LUTRAM)";
    if (CUT_DRIX_UTIL::is_a_mac(atom)) return "REG (DSP)";
    const unsigned short type = atom->get_atom_type();
    if (type == CDB_ATOM_PLL_ENUM || type == CDB_ATOM_IOPLL_ENUM) return "REG (PLL)";
    if (atom->is_ff()) return "REG";
    return "REG (BURIED)";
}

}  // namespace

// get_summary_info classifies the cycle and fills the paths from which the table, the locate
// string and the chain info are all built. The type name is set even when tables are skipped; the
// other outputs are then left untouched.
void RTM_REPORT::build_negative_cycle_info_for_clock_transfer(const std::vector<unsigned long>& cycle, bool skip_tables,
                                                              RDB_TCL_TABLE_OBJECT*& critical_chain_table,
                                                              RDB_TCL_TABLE_OBJECT*& cc_recommendations_table,
                                                              std::string& chain_type_name, std::string& locate_string,
                                                              std::vector<std::string>& report_timing_registers,
                                                              bool has_user_preserve, bool want_tables)
{
    RTM_NC_PATHS paths;
    const RTM_CHAIN::TYPE chain_type = m_flow_state->nc_analyzer()->get_summary_info(cycle, paths);

    // Being static, the setting is read at the first call and kept for the rest of the process.
    // When the check is on, a chain of NONE_TYPE is still accepted if checkpoints or a greedy
    // resolution is enabled, or if either iteration stop is 0 or more.
    static const bool skip_empty_nc_check = cfg_is_on("rtm_skip_empty_nc_check", true);
    if (!skip_empty_nc_check && !RTM_CFG::is_dev_ie_disabled() && chain_type == RTM_CHAIN::NONE_TYPE &&
        !CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value && !CFG::RTM_GREEDY_FORWARD_RESOLUTION.m_value &&
        !CFG::RTM_GREEDY_BACKWARD_RESOLUTION.m_value && CFG::RTM_STOP_AFTER_ITERATION.m_value < 0 &&
        CFG::RTM_STOP_AFTER_ITERATION_REBUILD.m_value < 0)
        l_internal_error("(nc_type != RTM_CHAIN::NONE_TYPE) || RTM_CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS || "
                         "RTM_CFG::RTM_GREEDY_FORWARD_RESOLUTION || RTM_CFG::RTM_GREEDY_BACKWARD_RESOLUTION || "
                         "(RTM_CFG::RTM_STOP_AFTER_ITERATION >= 0 || RTM_CFG::RTM_STOP_AFTER_ITERATION_REBUILD >= 0)",
                         __LINE__);

    get_nc_type_str_from_enum(chain_type, chain_type_name);
    if (skip_tables || !want_tables) return;

    // Lives for this call only: the chain table fills it and the recommendations read it, so the
    // chain table has to come first.
    RTM_CRITICAL_CHAIN_INFO info;
    build_critical_chain_table(critical_chain_table, chain_type, paths, info, report_timing_registers);
    build_loc_critical_chain_string(paths, locate_string);
    if (rtm_is_kfit_skyhop() || CFG::RTM_REPORT_SHOW_RECOMMENDATIONS_IN_BASE_RETIMING_REPORT.m_value)
        build_cc_recommendations_table(cc_recommendations_table, info, has_user_preserve);
}

// Collects one segment of rows per path, then places the segments in the table beginning with the
// critical path, and finally widens the separators. The table is assigned before it is filled, so
// after an exception the caller holds a partly built table and has to free it.
void RTM_REPORT::build_critical_chain_table(RDB_TCL_TABLE_OBJECT*& table, RTM_CHAIN::TYPE chain_type,
                                            const RTM_NC_PATHS& paths, RTM_CRITICAL_CHAIN_INFO& info,
                                            std::vector<std::string>& report_timing_registers)
{
    // 1.
    m_register_numbers.clear();
    // Numbers are valid within one table. Clearing the map makes each table start again at #1.
    m_register_numbers.resize_hash(61);
    int next_reg_id = 1;
    // 2.
    info.m_chain_type = chain_type;
    // The type and this flag are reset, but the lists in info are appended to, so info has to
    // arrive empty.
    info.m_has_domain_boundary = false;
    // 3.
    table = rdb_create_rdb_tcl_table(l_table_name);
    table->add_string_row("Path Info", "Register", "Register ID", "Element", RDB_ROW_END);
    // 4.
    if (chain_type == RTM_CHAIN::NONE_TYPE) return;

    const RNL_NETLIST* rnl = m_flow_state->rnl_netlist();
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    const RTM_DUAL_GRAPH* dual_graph = m_flow_state->dual_graph();
    // The slot manager is mandatory for a chain with a type. A null synchronizer, dont-touch
    // manager or bport merely switches off its own classification, and the dual graph is demanded
    // only once a power-up restriction needs it.
    if (slot_mgr == nullptr) l_internal_error("slot_mgr", __LINE__);
    const RTM_SYNCHRONIZER* synchronizer = m_flow_state->synchronizer();
    const RTM_DONT_TOUCH_MGR* dont_touch_mgr = m_flow_state->dont_touch_mgr();
    const RTM_BPORT* bport = m_flow_state->bport();

    // 5.
    find_critical_chain_joint_points(paths, info.m_path_entry_to_join_point_hash, info.m_joint_points);

    // 6.
    std::vector<PATH_SEG> segs;
    // Declared after segs so that it is destroyed first, while the rows it walks still exist.
    SEGS_GUARD guard{segs};
    // Without a critical entry the table begins with the first path. If several paths have one,
    // the last of them wins.
    size_t critical_path_index = 0;
    for (size_t p = 0; p < paths.size(); ++p) {
        segs.emplace_back();
        for (const RTM_NC_PATH_ENTRY& entry : paths[p]) {
            const RNL_NODE_P node = entry.get_rnl_node();
            // Only the first constraint takes part in the labelling. It may be null, in which case
            // kind is -1 and the entry's flags decide.
            const RBF_EDGE* constraint = entry.m_constraints[0];
            std::string path_info, reg_text, reg_tooltip, element_text, reg_id_text;

            // 6.1
            const int kind = constraint != nullptr ? static_cast<int>(constraint->get_type()) : -1;
            // The first match wins. The five constraint kinds tested here outrank the flags, and
            // any other kind falls through to the flags just as a null constraint does. Among the
            // flags, extension comes before short, and an entry that is neither short nor long is
            // a dependency.
            if (kind == RBF_EDGE::DONT_TOUCH) {
                path_info = "Retiming Restriction";
            } else if (kind == RBF_EDGE::VLAT_LIMIT) {
                path_info = is_domain_entry_constraint(constraint) ? "Domain Boundary Entry" : "Domain Boundary Exit";
                info.m_has_domain_boundary = true;
            } else if (kind == RBF_EDGE::EXCEPTION) {
                path_info = "SDC Exception";
            } else if (kind == RBF_EDGE::LATENCY) {
                path_info = "Latency Constraint";
            } else if (kind == RBF_EDGE::POWER_UP) {
                path_info = "Power-up Restriction";
            } else if (entry.m_is_extension) {
                path_info = "Extend to locatable node";
            } else if (entry.m_is_short) {
                path_info = "Short Path";
            } else if (!entry.m_is_long) {
                path_info = "Retiming Dependency";
            } else if (entry.m_is_critical) {
                path_info = "Long Path (Critical)";
                critical_path_index = p;
            } else {
                path_info = "Long Path";
            }

            // 6.2
            if (kind == RBF_EDGE::POWER_UP && node.is_present()) {
                RTM_POWER_UP_FAILURE_INFO record;
                record.m_node = node;
                // Joint points are numbered from 1 and are the ends of paths. An entry that is not
                // one of them is added to the hash with 0, while its record keeps its default
                // number.
                auto it = info.m_path_entry_to_join_point_hash.find(entry);
                if (it == info.m_path_entry_to_join_point_hash.end())
                    info.m_path_entry_to_join_point_hash[entry] = 0;
                else
                    record.m_joint_point_number = it->second;
                // This is the first place where the dual graph is indispensable: without its host
                // node there is no telling whether the restriction starts at the host.
                if (dual_graph == nullptr || !dual_graph->has_host_node())
                    l_internal_error("m_host_node_id != RDG_INVALID_NODE_ID", __LINE__);
                record.m_src_is_host = constraint->get_src_node_id() == dual_graph->get_host_node_id();
                const bool verbose = CFG::RTM_INITIAL_CONDITION_DONT_CARE_VERBOSE.m_value;
                if (verbose)
                    RTM_DBG::msg("Processing power-up restriction at node %s, joint point #%d",
                                 node.get_string_name(rnl).c_str(), record.m_joint_point_number);
                // The set yields each edge once and in ascending order, which fixes the order of
                // m_support_keepers.
                std::set<unsigned int> support;
                m_flow_state->constraint_graph()->get_support_edge_set(constraint, support);
                std::string support_text;
                for (const unsigned int edge_id : support) {
                    // This id contributes no keeper. Testing it first keeps it away from the
                    // validity check below, whose failure is an internal error.
                    if (edge_id == 0xFFFFFFFFu) continue;
                    if (!dual_graph->is_valid_edge_id(edge_id)) l_internal_error("is_valid_edge_id(edge_id)", __LINE__);
                    const RTM_DRIX_SLOT slot =
                        slot_mgr->get_slot_from_slot_id(dual_graph->get_edge(edge_id).get_drix_slot_id());
                    const RNL_NODE_P keeper = slot.get_keeper_site(*slot_mgr);
                    if (!keeper.is_present()) l_internal_error("edge_node != nullptr", __LINE__);
                    record.m_support_keepers.push_back(keeper);
                    if (verbose) support_text += "\n\t\t" + slot.get_detailed_string(*slot_mgr);
                }
                if (verbose) RTM_DBG::msg("The support set: %s", support_text.c_str());
                info.m_power_up_restrictions.push_back(std::move(record));
            }

            // 6.3: an entry without node reaches the row builder's error.
            if (node.is_present()) {
                const CDB_ATOM_NODE* atom = rnl->get_atom_from_node(node);
                const RTM_NODE_TYPE t = slot_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node);
                // True for a site that can hold a register, even if none is used there. That is
                // why sites that are neither register nor pin can still get a bypassed text below.
                const bool keeper_site = t != RTM_NODE_TYPE_UNKNOWN;
                // 6.4
                if (keeper_site) {
                    if (node.is_reg_or_latch()) {
                        const int slot_id = slot_mgr->get_id_from_keeper_site(node);
                        // A negative id stands for no dual-graph edge, also when there is no dual
                        // graph. The tests below check it before using the edge, and such a
                        // register can't be shown as required.
                        const int rdg_edge_id = dual_graph != nullptr ? dual_graph->find_edge(slot_id) : -1;
                        // Buried registers are tested first, so one that also belongs to a
                        // synchronizer is labelled by its atom and stays out of
                        // m_synchronizer_regs.
                        if (node.is_reg() && t == RTM_NODE_TYPE_BURIED) {
                            reg_text = l_buried_register_text(atom);
                            reg_tooltip = RTM_REPORT_STRINGS::REG_TOOLTIP;
                        } else if (synchronizer != nullptr && synchronizer->is_synchronizer_slot(slot_id)) {
                            reg_text = "REG (Metastability required)";
                            reg_tooltip = RTM_REPORT_STRINGS::SYNCH_REG_REQUIRED_TOOLTIP;
                            // For a path-limited chain the register keeps its text but is not
                            // collected for the recommendations.
                            if (chain_type != RTM_CHAIN::PATH_LIMIT_TYPE) info.m_synchronizer_regs.push_back(node);
                            if (!RTM_CFG::is_dev_ie_disabled())
                                RTM_DEV_ASSERT(rdg_edge_id < 0 || dual_graph->get_edge(rdg_edge_id).get_reg_min() > 0,
                                               "rdg_edge_id == (0x7fffffff * 2U + 1U) || "
                                               "dual_graph->get_edge(rdg_edge_id).get_reg_min() > 0");
                        } else if (rdg_edge_id >= 0 && dual_graph->get_edge(rdg_edge_id).get_reg_min() > 0) {
                            reg_text = "REG (required)";
                            reg_tooltip = RTM_REPORT_STRINGS::REG_REQUIRED_TOOLTIP;
                            // The text is given in every compile, but the list is filled only in a
                            // skyhop compile, for FF and FREE_FF sites and for chains that are not
                            // path-limited.
                            if (is_skyhop_compile() && chain_type != RTM_CHAIN::PATH_LIMIT_TYPE &&
                                (t == RTM_NODE_TYPE_FF || t == RTM_NODE_TYPE_FREE_FF))
                                info.m_required_regs.push_back(node);
                        } else {
                            reg_text = t == RTM_NODE_TYPE_FF   ? RDB_RTM_BLE_REGISTER
                                       : t == RTM_NODE_TYPE_RE ? RDB_RTM_TESSO_REGISTER
                                                               : "REG";
                            reg_tooltip = RTM_REPORT_STRINGS::REG_TOOLTIP;
                        }
                    } else if (node.is_pin()) {
                        reg_text = "PIN";
                        reg_tooltip = RTM_REPORT_STRINGS::PIN_TOOLTIP;
                    } else {
                        if (entry.m_is_unusable) {
                            reg_text = "unusable (hold)";
                            reg_tooltip = RTM_REPORT_STRINGS::UNUSABLE_HOLD_TOOLTIP;
                        }
                        // A missing clock takes precedence over the bypassed names, and either of
                        // them replaces the unusable text set just above.
                        if (entry.m_is_restricted) {
                            reg_text = std::string(RDB_RTM_BYPASSED_TESSO_REGISTER) + " (No Clock)";
                            reg_tooltip = RTM_REPORT_STRINGS::NO_CLOCK_ON_DRIX_TOOLTIP;
                            info.m_no_clock_regs.push_back(node);
                        } else if (t == RTM_NODE_TYPE_FF || t == RTM_NODE_TYPE_FREE_FF) {
                            reg_text = RDB_RTM_BYPASSED_BLE_REGISTER;
                            reg_tooltip = RTM_REPORT_STRINGS::BYPASSED_BLE_TOOLTIP;
                        } else if (t == RTM_NODE_TYPE_RE) {
                            reg_text = RDB_RTM_BYPASSED_TESSO_REGISTER;
                            reg_tooltip = RTM_REPORT_STRINGS::BYPASSED_TESSO_REGISTER_TOOLTIP;
                        }
                    }
                    // 6.5
                    if (is_kelshift_taps_keeper(node)) info.m_kelshift_taps_keepers.push_back(node);
                    if (is_unregistered_dsp_node(node)) info.m_unregistered_dsp_nodes.push_back(node);
                    if (is_unregistered_ram_node(node)) info.m_unregistered_ram_nodes.push_back(node);
                    if (is_slowfifo_keeper(node)) info.m_slowfifo_keepers.push_back(node);
                    // Names are appended without removing duplicates: a register that ends one
                    // critical path and starts the next can be listed twice.
                    if (CFG::RTM_REPORT_GENERATE_REPORT_TIMING_TCL.m_value && node.is_keeper() && entry.m_is_long &&
                        entry.m_is_critical)
                        report_timing_registers.push_back(node.get_string_name(rnl));
                }
                // 6.6
                if (is_lpm_deprecated_node(node)) info.m_lpm_deprecated_nodes.push_back(node);
                if (is_boundary_port(node)) info.m_boundary_ports.push_back(node);
                if (atom != nullptr && bport != nullptr && bport->on_bport(atom))
                    info.m_cross_partition_nodes.push_back(node);
                // 6.7
                element_text = node.get_string_name(rnl);
                // 6.8
                if (keeper_site && node.is_reg_or_latch()) {
                    // Numbers go by name, so a register met again keeps its number and the reader
                    // can see where paths join. If one path runs through r1 and r2 and the next
                    // through r2 and r1, the IDs read #1, #2, then #2, #1.
                    auto it = m_register_numbers.find(element_text);
                    int number = 0;
                    if (it != m_register_numbers.end()) {
                        number = it->second;
                    } else {
                        number = next_reg_id++;
                        m_register_numbers[element_text] = number;
                        // A new buried register in a RAM, LUTRAM or DSP block also files its
                        // number under the block's own path, so a later register entry named by
                        // that path shows the same ID.
                        if (slot_mgr->is_buried_reg(node) && l_is_block_atom(atom))
                            m_register_numbers[atom->get_string_hpath()] = number;
                    }
                    reg_id_text = "#" + std::to_string(number);
                }
                // 6.9
                const CDB_ATOM_OTERM* oterm = node.get_oterm();
                // This test is on the node's output terminal, not on its keeper site, so
                // combinational drivers of global nets are collected too.
                if (oterm != nullptr && dont_touch_mgr != nullptr &&
                    dont_touch_mgr->get_global_net_helper().oterm_is_global_net_driver(oterm))
                    info.m_global_net_driver_atoms.push_back(oterm->get_my_node());
            }
            // 6.10
            if (!l_is_lsim_element(element_text))
                add_row_to_path_seg(node, path_info, "", reg_text, reg_tooltip, element_text, reg_id_text, segs.back());
        }
    }

    // 7.
    add_cycle_path_table_rows(table, segs, l_separator, critical_path_index);

    // 8.
    const size_t rows = table->get_number_of_rows();
    // Widths can be taken only now that all rows are in place. Each column is measured in full
    // before its separators are replaced: if the widest text is the 11 characters of Register ID,
    // the separators there become 11 dashes.
    const size_t columns = table->get_number_of_columns();
    for (size_t c = 0; c < columns; ++c) {
        size_t width = 0;
        for (size_t r = 0; r < rows; ++r) width = std::max(width, table->get_cell_text(r, c).size());
        for (size_t r = 0; r < rows; ++r)
            if (table->get_cell_text(r, c) == l_separator)
                table->set_cell(r, c, new RDB_TABLE_STRING_ELEMENT(std::string(width, '-')));
    }
}

// Builds the same table only for its text and appends the result to lines without clearing them.
// The chain info and register names are dropped, but m_register_numbers is rebuilt as a side
// effect.
void RTM_REPORT::get_critical_chain_table_text(RTM_CHAIN::TYPE chain_type, const RTM_NC_PATHS& paths,
                                               std::vector<std::string>& lines)
{
    RTM_CRITICAL_CHAIN_INFO info;
    std::vector<std::string> names;
    // The scratch table is never placed in a folder: it is freed here.
    RDB_TCL_TABLE_OBJECT* raw = nullptr;
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> table;
    try {
        build_critical_chain_table(raw, chain_type, paths, info, names);
    } catch (...) {
        // The builder sets raw before filling the table, so it may point to a partial table here.
        // If nothing was created it is still null, and deleting null does nothing.
        delete raw;
        throw;
    }
    table.reset(raw);
    std::istringstream text(table->to_text());
    std::string line;
    while (std::getline(text, line)) lines.push_back(line);
}

// Numbers the first and last entry of each path, skipping those already known, so an end shared by
// two paths gets one number. Paths from A to B and from B to A give A 1 and B 2. With an empty
// hash and list at the start, number k is found at joint_points[k - 1]. Empty paths have no ends
// and are passed over.
void RTM_REPORT::find_critical_chain_joint_points(
    const RTM_NC_PATHS& paths, KTL_HASH_LITE<RTM_NC_PATH_ENTRY, int, RTM_NC_PATH_ENTRY::KTL_OPS>& joint_point_hash,
    std::vector<RTM_NC_PATH_ENTRY>& joint_points) const
{
    int next = 1;
    for (const RTM_NC_PATH& path : paths) {
        if (path.empty()) continue;
        for (const RTM_NC_PATH_ENTRY* entry : {&path.front(), &path.back()}) {
            if (joint_point_hash.exists(*entry)) continue;
            joint_point_hash[*entry] = next++;
            joint_points.push_back(*entry);
        }
    }
}

void RTM_REPORT::add_row_to_path_seg(RNL_NODE_P node, const std::string& path_info,
                                     const std::string& path_info_tooltip, const std::string& reg_text,
                                     const std::string& reg_tooltip, const std::string& element_text,
                                     const std::string& reg_id_text, PATH_SEG& seg) const
{
    // An entry without a node gets this far on purpose: the table builder leaves the error to this
    // check.
    if (!node.is_present()) l_internal_error("node", __LINE__);
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    if (slot_mgr == nullptr) l_internal_error("slot_mgr", __LINE__);
    const HDB_INSTANCE_NAME* iname = rtm_get_instance_name_for_node(node, *slot_mgr, true);
    // A node without instance name (a routing-element site) still gets its
    // element cell, without hierarchy path.
    std::unique_ptr<RDB_TABLE_LOCATION_SCHEMA_ELEMENT> element(
        iname != nullptr ? rdb_create_table_element_from_iname(iname) : new RDB_TABLE_LOCATION_SCHEMA_ELEMENT());
    element->set_text(element_text);
    // For an FF site that holds no register, the displayed name also serves as the hierarchy path.
    if (slot_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) == RTM_NODE_TYPE_FF && !node.is_keeper())
        element->set_hierarchy_path(element_text);

    auto info_cell = std::make_unique<RDB_TABLE_STRING_ELEMENT>(path_info);
    if (!path_info_tooltip.empty()) info_cell->set_tooltip(path_info_tooltip);
    auto reg_cell = std::make_unique<RDB_TABLE_STRING_ELEMENT>(reg_text);
    if (!reg_tooltip.empty()) reg_cell->set_tooltip(reg_tooltip);
    auto id_cell = std::make_unique<RDB_TABLE_STRING_ELEMENT>(reg_id_text);
    // The row joins the segment before it owns anything, so the caller's guard can reach its cells
    // if a later step throws.
    seg.emplace_back();
    PATH_SEG_ROW& row = seg.back();
    // Reserving first means the four push_backs can't reallocate and throw, so no pointer is lost
    // after its release. Their order has to match the header: Path Info, Register, Register ID,
    // Element.
    row.reserve(4);
    row.push_back(info_cell.release());
    row.push_back(reg_cell.release());
    row.push_back(id_cell.release());
    row.push_back(element.release());
}

void RTM_REPORT::add_cycle_path_table_rows(RDB_TCL_TABLE_OBJECT* table, std::vector<PATH_SEG>& segs,
                                           const std::string& separator, size_t start) const
{
    if (segs.empty()) return;
    const size_t n = segs.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) table->add_string_row(separator, separator, separator, separator, RDB_ROW_END);
        // Walks the segments as a ring from start, keeping the cycle order. With three segments
        // and start 1 the order is 1, 2, 0, with a separator row before the second and the third.
        PATH_SEG& seg = segs[(start + i) % n];
        for (PATH_SEG_ROW& row : seg) {
            // The cells are copied out and the row emptied before the table receives them.
            // Otherwise SEGS_GUARD would delete cells that the table already holds.
            const PATH_SEG_ROW cells = row;
            row.clear();
            table->add_row(cells);
        }
        seg.clear();
    }
}
