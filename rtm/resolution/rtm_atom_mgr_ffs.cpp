// The flip-flop atoms of register slots: re-configured, chained with extra
// registers, or bypassed.
#include <string>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/amm/amm_atom_mod_utility.h"
#include "host/cga/cga.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_add_pipelining.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

using CFG = RTM_CFG;

// Port type numbers for the term lookups below, which pair them with index 0: 7 selects the clock
// input, 20 the data input and 10 the register output.
constexpr int l_iport_clk = 7;
constexpr int l_iport_d = 20;
constexpr int l_oport_reg_out = 10;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    // The caller passes its own __LINE__ because the macro, expanded here, would give this line
    // for every failure.
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// Both the config switch and debug level 2 must be on; handle_ffs reads the result once instead of
// asking per slot.
bool l_verbose() { return CFG::RTM_ATOM_MGR_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }

// The instance carries a positive add-pipelining stage count.
bool l_is_add_pipelining_ff(const CDB_ATOM_NODE* atom)
{
    // An atom that cannot be modified, or a run with the feature switched off, counts as not
    // add-pipelining before the option is even looked up.
    if (!atom->is_modifiable() || !CFG::RTM_SUPPORT_ADD_PIPELINING.m_value) return false;
    int stages = 0;
    // A missing option and a stage count of 0 or less give the same answer, false.
    return RTM_KSF::get_node_int_option(atom->get_instance_name(), ACF_ADD_PIPELINING, stages) && stages > 0;
}

}  // namespace

// A slot entry takes precedence over the hash, even when the hash holds the same id. Null means
// neither knows the slot. The pointer refers to storage kept elsewhere, so handle_ffs copies the
// records before it consumes them.
const std::vector<RTM_DRIX_CONVERT_INFO>* RTM_ATOM_MGR::find_convert_infos(int slot_id) const
{
    if (const SLOT_ENTRY* entry = find_slot_entry(slot_id)) return entry->m_records;
    const auto it = m_slot_to_convert_info_vec_hash.find(slot_id);
    return it == m_slot_to_convert_info_vec_hash.end() ? nullptr : &it->second;
}

// Looks up the one record a pseudo slot must have; `what` merely labels the error text. The final
// dereference relies on the reports above it not returning. The result is a reference into the
// stored records, so it must not outlive a change to them.
const RTM_DRIX_CONVERT_INFO& RTM_ATOM_MGR::pseudo_slot_record(const RTM_DRIX_SLOT& pseudo, const char* what) const
{
    const std::vector<RTM_DRIX_CONVERT_INFO>* records = find_convert_infos(pseudo.get_id());
    const std::string text = pseudo.get_detailed_string(*m_flow_state->drix_slot_mgr());
    if (records == nullptr || records->empty())
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Failed to find convert_info for %s %s", what,
                                        text.c_str());
    if (records->size() != 1)
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "%s slot %s convert_info_vec size %lu != 1", what,
                                        text.c_str(), static_cast<unsigned long>(records->size()));
    return (*records)[0];
}

// The records of a slot decide its path. No records leave the atom untouched, a register record
// keeps or enables the flip-flop and chains any further records as new registers, and a single
// non-register record bypasses it. During early retiming the bypassed atoms are also collected and
// ripped out or bypassed again after the loop, once the checker pairs that trace through them have
// been taken. Shapes that cannot be handled end in an internal error.
void RTM_ATOM_MGR::handle_ffs(RTM_NVD_DATABASE_BUILDER* nvd, CDB_RE_ROUTING_MODIFIER* modifier)
{
    RTM_PROFILE_BIN bin("handle_ffs", 0x7FFFFFFFu);
    RTM_DBG::msg("Handle FF state changes");
    AMM_ATOM_MOD_UTILITY* amu = m_flow_state->amm_atom_mod_utility();
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const bool early = m_flow_state->is_in_early_rtm();
    const bool fv = CFG::RTM_ENABLE_ONESPIN_FV.m_value;
    const bool verbose = l_verbose();

    std::vector<CDB_ATOM_NODE*> rip_out_list;
    std::vector<CDB_ATOM_NODE*> re_bypass_list;
    std::vector<int> fv_slot_list;
    // These count the CE loop and QFBK table entries met through m_ff_slots and are compared with
    // the table sizes after the loop, so an entry whose flip-flop is not in the slot list is
    // caught.
    size_t num_ce_loop = 0;
    size_t num_qfbk = 0;

    for (const int slot_id : m_ff_slots) {
        const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(slot_id);
        CDB_ATOM_NODE* ff_node = slot.get_atom_node(slot_mgr);
        if (ff_node == nullptr) l_internal_error("ff_node != nullptr", __LINE__);
        const std::vector<RTM_DRIX_CONVERT_INFO>* stored = find_convert_infos(slot_id);
        // A working copy: the register case pops the last record and add-pipelining may clear the
        // rest, while the stored records stay as they are. A null lookup becomes an empty list.
        std::vector<RTM_DRIX_CONVERT_INFO> records = stored != nullptr ? *stored : std::vector<RTM_DRIX_CONVERT_INFO>();

        // Looked up and counted before the empty-records exit, since a flip-flop without records
        // still has to count towards the totals checked at the end.
        const bool has_ce_loop = m_ff_ce_loops.exists(ff_node);
        const bool has_qfbk = m_ff_qfbks.exists(ff_node);
        if (has_ce_loop) {
            if (verbose) RTM_DBG::msg("        Found CE for %s", ff_node->get_string_hpath().c_str());
            ++num_ce_loop;
        }
        if (has_qfbk) {
            if (verbose) RTM_DBG::msg("         Found QFBK for %s", ff_node->get_string_hpath().c_str());
            ++num_qfbk;
        }
        if (records.empty()) continue;
        // Several records mean a chain of registers, so a bypass record at the front of a longer
        // list is rejected. The remaining extra records are tested one by one when they are
        // inserted.
        if (records.size() > 1 && !records[0].get_is_reg())
            l_internal_error("convert_info_vec[0].get_is_reg()", __LINE__);

        if (records.size() > 1 || records[0].get_is_reg()) {
            // Register case.
            if (CUT_DRIX_UTIL::is_ff_bypassed(ff_node)) {
                if (verbose)
                    RTM_DBG::msg("    FF was bypassed: %s (count %lu)", ff_node->get_string_hpath().c_str(),
                                 static_cast<unsigned long>(records.size()));
                // Pseudo slots first: a shape the edit cannot express stops
                // the run before the flip-flop changes.
                if (has_qfbk) {
                    const RTM_DRIX_SLOT qfbk = slot.get_qfbk_from_ff(slot_mgr);
                    const RTM_DRIX_CONVERT_INFO& info = pseudo_slot_record(qfbk, "qfbk");
                    const std::string text = qfbk.get_detailed_string(slot_mgr);
                    if (info.get_is_reg())
                        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                        "qfbk slot %s is not bypass when FF going from bypassed to reg",
                                                        text.c_str());
                    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                    "Need to merge QFBK/FF (%s and %s) co-placed atom together; NYI",
                                                    ff_node->get_string_hpath().c_str(), text.c_str());
                }
                if (has_ce_loop) {
                    const RTM_DRIX_SLOT ce_loop = slot.get_ce_loop_from_ff(slot_mgr);
                    // The CE loop slot has to carry exactly one record, and that record must be a
                    // bypass, before the flip-flop may be enabled.
                    const RTM_DRIX_CONVERT_INFO& info = pseudo_slot_record(ce_loop, "ce_loop");
                    if (info.get_is_reg())
                        MSG_INTERNAL_ERROR::report_varg(
                            "RTM", __FILE__, __LINE__,
                            "ce_loop slot %s is not bypass when FF going from bypassed to reg",
                            ce_loop.get_detailed_string(slot_mgr).c_str());
                }
                CUT_DRIX_UTIL::enable_ff(ff_node);
                m_modified_atoms.insert(ff_node);
            } else {
                if (verbose)
                    RTM_DBG::msg("    FF is still a reg: %s (count %lu)", ff_node->get_string_hpath().c_str(),
                                 static_cast<unsigned long>(records.size()));
                // A flip-flop that is already a register must have neither pseudo slot; both are
                // accepted as input just for one that starts out bypassed.
                if (has_qfbk)
                    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "REG %s is not bypassed but QFBK exists",
                                                    ff_node->get_string_hpath().c_str());
                if (has_ce_loop)
                    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                    "REG %s is not bypassed but CE_LOOP exists",
                                                    ff_node->get_string_hpath().c_str());
            }
            // Needed for the whole register case: its fanout is what the extra registers are
            // inserted into, and it drives the end of the chain afterwards.
            CDB_ATOM_OTERM* ff_node_q = ff_node->get_output_term_by_type(l_oport_reg_out, 0);
            if (ff_node_q == nullptr) l_internal_error("ff_node_q", __LINE__);

            // Guards against a register landing on a marked location. The check is waived with
            // debug checkpoints, with early retiming after placement, and for carry chain atoms
            // during early retiming.
            if (CFG::RTM_DEPOP_SANITY_CHECKS.m_value &&
                CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(ff_node, false) &&
                !CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value && !CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value &&
                !(early && rtm_is_carry_chain_drix(ff_node)))
                l_internal_error("ERROR in Depop Flow: pushed something into a DRIX location", __LINE__);

            // The existing flip-flop takes the last record, which places that record nearest the
            // driver. The reference into the vector is used before the pop below removes the
            // element.
            update_ff(ff_node, records.back());
            if (CFG::RTM_ENABLE_NAME_PRESERVING.m_value) add_ff_retime_suffix(ff_node, slot);
            records.pop_back();

            if (fv) {
                const RTM_RETIME_OFFSETS& offset = m_flow_state->get_retime_offset(slot_id);
                CDB_ATOM_OTERM* golden = const_cast<CDB_ATOM_OTERM*>(offset.m_oterm);
                // After the pop, records holds just the extra registers, and each one raises the
                // group number by one. With m_dst_r = 1 and three records, two remain and the pair
                // goes to group 3. Both sides name the same output.
                m_mapping_groups[offset.m_dst_r + static_cast<int>(records.size())].push_back({golden, golden, true});
            }

            std::vector<CDB_ATOM_ITERM*> sinks;
            // The fanout is copied to a list first because the insertions below rewire these very
            // inputs, which would disturb a live iteration.
            for (CDB_ATOM_FANOUT_ITERATOR<true> it(ff_node_q); !it.at_end(); ++it) sinks.push_back(*it);

            // Must run before the chain is built: with keep false it may clear the extra records,
            // and then no register is inserted below.
            if (CFG::RTM_SUPPORT_ADD_PIPELINING.m_value) handle_add_pipelining_ff(ff_node, records, false);

            // The chain is built from the sinks back to the flip-flop. With records A, B, C the
            // flip-flop already has C; EXTRA_0 takes A and feeds the original sinks, then EXTRA_1
            // takes B and feeds the data input of EXTRA_0. Data thus passes C, B, A.
            for (size_t i = 0; i < records.size(); ++i) {
                if (!records[i].get_is_reg()) l_internal_error("convert_info.get_is_reg() == true", __LINE__);
                std::string suffix = "EXTRA_" + std::to_string(i);
                CDB_ATOM_NODE* new_ff =
                    insert_ff_atom_for_promoted_re(sinks, static_cast<unsigned int>(ff_node->get_location_index()),
                                                   records[i], ff_node, suffix, slot, nvd, static_cast<int>(i), false);
                if (new_ff == nullptr) l_internal_error("new_ff != nullptr", __LINE__);
                if (new_ff->get_output_term_by_type(l_oport_reg_out, 0) == nullptr)
                    l_internal_error("ff_q != nullptr", __LINE__);
                CDB_ATOM_ITERM* new_ff_iterm = new_ff->get_input_term_by_type(l_iport_d, 0);
                if (new_ff_iterm == nullptr) l_internal_error("new_ff_iterm != nullptr", __LINE__);
                // The data input of the register just added becomes the one sink for the next
                // register, or for the flip-flop itself if this was the last.
                sinks.assign(1, new_ff_iterm);
            }
            // Closes the chain at the driver end. Without extra registers the list still holds the
            // original sinks, which stay on the same output.
            change_iterms_source_to_oterm(sinks, ff_node_q);
            continue;
        }

        // Bypass case.
        if (!CUT_DRIX_UTIL::is_ff_enabled(ff_node)) l_internal_error("CUT_DRIX_UTIL::is_ff_enabled(ff_node)", __LINE__);
        // The QFBK pseudo slot's shape is checked before the flip-flop changes.
        if (has_qfbk) {
            const RTM_DRIX_SLOT qfbk = slot.get_qfbk_from_ff(slot_mgr);
            const RTM_DRIX_CONVERT_INFO& info = pseudo_slot_record(qfbk, "qfbk");
            // The QFBK slot has to hold a register here, because the register leaves the flip-flop
            // proper and remains in the feedback slot.
            if (!info.get_is_reg())
                MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                "qfbk slot %s is not reg when FF going from reg to bypassed",
                                                qfbk.get_detailed_string(slot_mgr).c_str());
        }
        if (verbose) RTM_DBG::msg("    Bypassing FF atom %s", ff_node->get_string_hpath().c_str());
        convert_ff_to_bypass(ff_node);
        if (CFG::RTM_ENABLE_NAME_PRESERVING.m_value) m_ff_name_updates.emplace_back(ff_node, ".comb");

        CDB_ATOM_OTERM* qfbk_oterm = nullptr;
        if (has_qfbk) {
            // Runs once the flip-flop is bypassed; the returned output serves as the revised side
            // of a checker pair below.
            qfbk_oterm = handle_qfbk_for_bypassed_ff(ff_node, amu, a2c, modifier);
            if (qfbk_oterm == nullptr) l_internal_error("qfbk_oterm", __LINE__);
        }

        // Asked after the bypass and QFBK edits, so the answer describes the atom as it now
        // stands.
        const bool simple = CUT_DRIX_UTIL::is_ff_atom_a_simple_ff(ff_node);
        if (fv) {
            if (early && simple) {
                // The pair is postponed because its revised side is the real driver, which can be
                // found reliably only when all slots have been switched to their final state.
                fv_slot_list.push_back(slot_id);
            } else {
                const RTM_RETIME_OFFSETS& offset = m_flow_state->get_retime_offset(slot_id);
                CDB_ATOM_OTERM* golden = const_cast<CDB_ATOM_OTERM*>(offset.m_oterm);
                // The main pair goes to the group of m_dst_r, and a CE loop or QFBK adds one a
                // step lower. With m_dst_r = 2 and a CE loop, groups 2 and 1 both receive the
                // golden output, told apart by the flag that later selects the revised port name.
                m_mapping_groups[offset.m_dst_r].push_back({golden, golden, true});
                if (has_ce_loop) m_mapping_groups[offset.m_dst_r - 1].push_back({golden, golden, false});
                if (qfbk_oterm != nullptr) m_mapping_groups[offset.m_dst_r - 1].push_back({golden, qfbk_oterm, true});
            }
        }
        if (early) {
            // Simple flip-flops can be removed altogether. After placement that holds just for
            // atoms at a marked register location; the others stay in the netlist as bypassed
            // atoms.
            if (simple &&
                (!CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value || CUT_ATOM_UTIL::is_drix_marked_reg(ff_node)))
                rip_out_list.push_back(ff_node);
            else
                re_bypass_list.push_back(ff_node);
        }
        // With keep true no register is dropped, so the call just records the full stage count of
        // the group for this atom.
        if (CFG::RTM_SUPPORT_ADD_PIPELINING.m_value) handle_add_pipelining_ff(ff_node, records, true);
    }

    if (num_ce_loop != m_ff_ce_loops.size()) l_internal_error("num_ce_loop == m_ff_ce_loops.size()", __LINE__);
    if (num_qfbk != m_ff_qfbks.size()) l_internal_error("num_qfbk == m_ff_qfbks.size()", __LINE__);
    if (!early) return;

    // Has to come before the rip-out loop, since the walk goes through the data inputs of atoms
    // that loop removes.
    for (const int slot_id : fv_slot_list) {
        const RTM_RETIME_OFFSETS& offset = m_flow_state->get_retime_offset(slot_id);
        const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(slot_id);
        CDB_ATOM_NODE* node = slot.get_atom_node(slot_mgr);
        CDB_ATOM_OTERM* driver_oterm = nullptr;
        // Through the chain of bypassed flip-flops to the real driver.
        while (true) {
            CDB_ATOM_ITERM* ff_node_d = node->get_input_term_by_type(l_iport_d, 0);
            if (ff_node_d == nullptr) l_internal_error("ff_node_d != nullptr", __LINE__);
            driver_oterm = ff_node_d->get_source(1);
            if (driver_oterm == nullptr) l_internal_error("driver_oterm != nullptr", __LINE__);
            CDB_ATOM_NODE* driver_node = driver_oterm->get_my_node();
            if (driver_node == nullptr) l_internal_error("driver_node != nullptr", __LINE__);
            // The walk stops at the first driver that is not a flip-flop, or at an enabled one. If
            // X is bypassed and fed by bypassed Y, which is fed by a LUT, the output taken is that
            // of the LUT.
            if (!driver_node->is_ff() || CUT_DRIX_UTIL::is_ff_enabled(driver_node)) break;
            node = driver_node;
        }
        CDB_ATOM_OTERM* golden = const_cast<CDB_ATOM_OTERM*>(offset.m_oterm);
        m_mapping_groups[offset.m_dst_r].push_back({golden, driver_oterm, true});
    }
    for (CDB_ATOM_NODE* atom : rip_out_list)
        if (!rip_out_simple_ff_for_bypass(atom, modifier)) l_internal_error("success", __LINE__);
    // Outside these modes each bypassed atom is expected to be ripped out, so a leftover in the
    // second list is an internal error.
    const bool may_re_bypass = CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value ||
                               CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value ||
                               CFG::RTM_EARLY_RETIMING_DEMUX_SCLR.m_value || CFG::RTM_EARLY_RETIMING_DEMUX_ENA.m_value;
    for (CDB_ATOM_NODE* atom : re_bypass_list) {
        if (!may_re_bypass) l_internal_error("Unexpected call to create mux!", __LINE__);
        // These atoms were already bypassed in the main loop; the counter does not rise again
        // because their insertion into m_bypass_counted_atoms fails.
        convert_ff_to_bypass(atom);
    }
}

// Queues a name suffix telling how far the register moved, taken from r at the destination node of
// the slot's edge. The rename itself is not done here; the pair is added to m_ff_name_updates.
void RTM_ATOM_MGR::add_ff_retime_suffix(CDB_ATOM_NODE* ff_node, const RTM_DRIX_SLOT& slot)
{
    if (l_is_add_pipelining_ff(ff_node)) return;
    const RTM_DUAL_GRAPH* dual_graph = m_flow_state->dual_graph();
    RTM_ASSERT(dual_graph != nullptr);
    const int edge_id = dual_graph->find_edge(slot);
    // The sign is tested before the cast, as a negative id would turn into a huge unsigned one.
    if (edge_id < 0 || !dual_graph->is_valid_edge_id(static_cast<unsigned int>(edge_id)))
        l_internal_error("is_valid_edge_id(edge_id)", __LINE__);
    const RTM_RETIMING_SOLUTION* solution = nullptr;
    // With checkpoints on, the suffix follows the debug solution instead of the regular cumulative
    // one; whichever is chosen must exist.
    if (CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value) {
        solution = m_flow_state->debug_cumulative_solution();
        if (solution == nullptr) l_internal_error("m_debug_cumulative_solution", __LINE__);
    } else {
        solution = m_flow_state->cumulative_solution();
        if (solution == nullptr) l_internal_error("m_cumulative_solution", __LINE__);
    }
    const int r = solution->get_r(dual_graph->get_edge(static_cast<unsigned int>(edge_id)).get_dst_node_id());
    // An unmoved register keeps its name.
    if (r == 0) return;
    std::string suffix;
    // Early retiming uses one fixed suffix whatever the distance. Otherwise r = 2 gives
    // ".rtm_fwd_2" and r = -3 gives ".rtm_bwd_3", the sign being spelled as a direction.
    if (m_flow_state->is_in_early_rtm())
        suffix = "ERTM";
    else
        suffix = std::string(".rtm_") + (r > 0 ? "fwd_" : "bwd_") + std::to_string(r > 0 ? r : -r);
    m_ff_name_updates.emplace_back(ff_node, suffix);
}

// Makes the flip-flop match one record: power-up value, clock source and clock inversion. The
// normal flow edits the clock fanout directly, while early retiming copies a reference connection
// through the modification utility.
void RTM_ATOM_MGR::update_ff(CDB_ATOM_NODE* ff, const RTM_DRIX_CONVERT_INFO& info)
{
    if (ff == nullptr) l_internal_error("ff", __LINE__);
    if (!ff->is_ff()) l_internal_error("ff->is_ff()", __LINE__);
    m_modified_atoms.insert(ff);
    ff->set_powers_up(info.get_power_up());
    if (CFG::RTM_PRESERVE_DONT_CARE.m_value) m_cga->set_bool(ff, CGA_SETTING_POWER_UP_DONT_CARE, info.get_dont_care());
    if (CFG::RTM_ATOM_MGR_EXTRA_VERBOSE.m_value)
        RTM_DBG::msg("Overwrote power_up info node %s to %s", ff->get_string_hpath().c_str(),
                     ff->powers_up() == CDB_POWER_UP_HIGH ? "High" : "Low");

    // Both clock paths need the clock input.
    CDB_ATOM_ITERM* ff_clk = ff->get_input_term_by_type(l_iport_clk, 0);
    if (ff_clk == nullptr) l_internal_error("ff_clk", __LINE__);

    if (!m_flow_state->is_in_early_rtm()) {
        CDB_ATOM_OTERM* old_clk_oterm = ff_clk->get_source(0);
        CDB_ATOM_OTERM* new_clk_oterm =
            const_cast<CDB_ATOM_OTERM*>(RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_clk_node(
                info.m_clk_src_node, m_flow_state->drix_slot_mgr()->drix_util()));
        // The new clock is resolved before the old one is detached, so a failed lookup leaves the
        // pin connected.
        if (new_clk_oterm == nullptr) l_internal_error("new_clk_oterm != nullptr", __LINE__);
        // An unchanged clock source skips the rewiring, but the inversion below is still applied,
        // since a record can differ in polarity alone.
        if (old_clk_oterm != new_clk_oterm) {
            if (old_clk_oterm != nullptr && !old_clk_oterm->delete_fanout(ff_clk, 2))
                l_internal_error("delete_success", __LINE__);
            insert_fanout(new_clk_oterm, ff_clk);
        }
        ff_clk->check_is_modifiable_or_die_header();
        ff_clk->check_is_modifiable_or_die_header();
        ff_clk->set_connection_state(2);
        // Set or cleared explicitly, because the pin may hold the inversion of the register that
        // was here before.
        if (info.get_clock_inverted())
            ff_clk->set_invert();
        else
            ff_clk->clear_invert();
        return;
    }

    // Early retiming: the clock of the record's reference clock input.
    AMM_ATOM_MOD_UTILITY* amu = m_flow_state->amm_atom_mod_utility();
    AMM_CONNECTION_DESCRIPTOR connection;
    // The descriptor is filled from the reference pin before anything is disconnected, which
    // matters if the reference is this flip-flop's own clock input.
    if (info.m_clk_iterm == nullptr || !amu->fill_connection_from_iterm(info.m_clk_iterm, connection))
        l_internal_error("ref_clk_iterm", __LINE__);
    if (info.get_clock_inverted())
        ff_clk->set_invert();
    else
        ff_clk->clear_invert();
    // The copied descriptor still names the reference pin as its sink, so it is redirected to this
    // flip-flop before connecting.
    connection.m_sink = ff_clk;
    if (!amu->disconnect_iterm(ff_clk)) l_internal_error("disconnect_success", __LINE__);
    if (!amu->connect(connection)) l_internal_error("connect_success", __LINE__);
}

// Disables the flip-flop and marks the atom modified. Failures end in an internal error, so the
// result is true whenever the call returns.
bool RTM_ATOM_MGR::convert_ff_to_bypass(CDB_ATOM_NODE* ff_node)
{
    if (ff_node == nullptr) l_internal_error("ff_node", __LINE__);
    if (!ff_node->is_ff()) l_internal_error("ff_node->is_ff()", __LINE__);
    m_modified_atoms.insert(ff_node);
    CUT_DRIX_UTIL::disable_ff(ff_node);
    // An atom bypassed twice is counted once.
    if (m_bypass_counted_atoms.insert(ff_node).second) ++m_num_deleted_or_bypassed;
    return true;
}

// Updates the stage count stored for an add-pipelining flip-flop and returns at once for other
// atoms. Unless keep or the fixed-depth setting prevents it, the extra registers are dropped from
// extra_records, which the caller sees as an empty list.
void RTM_ATOM_MGR::handle_add_pipelining_ff(CDB_ATOM_NODE* ff_node, std::vector<RTM_DRIX_CONVERT_INFO>& extra_records,
                                            bool keep)
{
    if (!l_is_add_pipelining_ff(ff_node)) return;
    const HDB_INSTANCE_NAME* instance = ff_node->get_instance_name();
    int ignored = 0;
    if (!keep && !CFG::RTM_ADD_PIPELINING_FIXED_DEPTH.m_value && !extra_records.empty()) {
        ignored = static_cast<int>(extra_records.size());
        RTM_DBG::msg("Ignoring %d extra registers in node %s", ignored, ff_node->get_string_hpath().c_str());
        extra_records.clear();
    }
    ADD_PIPELINING_MGR* groups = m_flow_state->add_pipelining_mgr();
    ADD_PIPELINING_MGR::GROUP* group =
        groups != nullptr ? groups->find(ADD_PIPELINING_MGR::get_group_name(instance)) : nullptr;
    // The atom must already belong to a registered group; both a missing manager and a missing
    // group end here.
    if (group == nullptr) l_internal_error("ret", __LINE__);
    auto member = group->second.find(ff_node);
    if (member == group->second.end()) l_internal_error("ret", __LINE__);
    // The count is the group's total less the registers dropped: 5 stages with 2 ignored store 3,
    // and with nothing ignored 5 is stored.
    member->second = group->first - ignored;
}
