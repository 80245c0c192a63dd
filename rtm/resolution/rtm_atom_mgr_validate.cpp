// The shape check of the recorded decisions, run before the application
// edits anything: a record vector the edit steps would refuse halfway stops
// the run while the atom netlist is still untouched, with the text the step
// would raise.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "host/put/put_ranges.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

using RECORDS = std::vector<RTM_DRIX_CONVERT_INFO>;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// Whether ok(i) holds for every i below n, asked in fixed chunks on the
// host's threads; false as well when ok throws.
template <class OK>
bool l_all_of(size_t n, const OK& ok)
{
    // Set by any thread and never cleared, so the order in which chunks finish cannot change the
    // answer. With n equal to 0 the result is true.
    std::atomic<bool> failed(false);
    put_for_ranges(n, size_t{16384}, [&](size_t first, size_t last) {
        if (failed.load(std::memory_order_relaxed)) return;
        // A throw counts as "not proven" and stays inside the worker; the caller's ordered check
        // then meets the same problem and reports it.
        try {
            for (size_t i = first; i < last; ++i)
                if (!ok(i)) {
                    failed.store(true, std::memory_order_relaxed);
                    return;
                }
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);
        }
    });
    return !failed.load();
}

}  // namespace

// Answers true only when the flip-flop and routing checks of validate_records would pass. False is
// not an error, only a request for the full check, which goes in order and raises the proper text.
bool RTM_ATOM_MGR::records_pass_quick_check() const
{
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    // Flip-flop slots: a flip-flop with a pseudo slot, or a slot not made up
    // front, is left to the full check.
    const bool ffs = l_all_of(m_ff_slots.size(), [&](size_t i) {
        // Works only from slots already made, so the threads do not have to make any themselves.
        const SLOT_ENTRY* entry = find_slot_entry(m_ff_slots[i]);
        if (entry == nullptr || !entry->m_made) return false;
        const CDB_ATOM_NODE* ff_node = entry->m_slot.get_atom_node(slot_mgr);
        if (ff_node == nullptr) return false;
        CDB_ATOM_NODE* atom = const_cast<CDB_ATOM_NODE*>(ff_node);
        if ((!m_ff_qfbks.empty() && m_ff_qfbks.exists(atom)) || (!m_ff_ce_loops.empty() && m_ff_ce_loops.exists(atom)))
            return false;
        const RECORDS* records = entry->m_records;
        // No decision recorded means nothing to check for this flip-flop, as in the full check.
        if (records == nullptr || records->empty()) return true;
        if (records->size() > 1 && !(*records)[0].get_is_reg()) return false;
        // For a flip-flop that becomes a register, the full check refuses only over pseudo slots,
        // and those were ruled out above.
        if (records->size() > 1 || (*records)[0].get_is_reg()) return true;
        // One record that is no register means the flip-flop is to be bypassed, which requires it
        // to be in use now.
        return CUT_DRIX_UTIL::is_ff_enabled(ff_node);
    });
    // The full check compares its counts of pseudo slots with the sizes of these maps. No
    // flip-flop here has one, so the counts would be 0 and the maps must be empty too.
    if (!ffs || !m_ff_qfbks.empty() || !m_ff_ce_loops.empty()) return false;
    // Routing elements: the entries of the made routing-element slots, which
    // must be the map's.
    std::atomic<size_t> num_routing(0);
    const bool routing = l_all_of(m_slot_entries.size(), [&](size_t i) {
        const SLOT_ENTRY& entry = m_slot_entries[i];
        if (!entry.m_made) return false;
        // Other slot types, and routing elements whose id has the top bit clear, pass without
        // being counted.
        if (entry.m_slot.get_type() != RTM_NODE_TYPE_RE || (entry.m_slot.get_re_gid() & 0x80000000u) == 0) return true;
        num_routing.fetch_add(1, std::memory_order_relaxed);
        const RECORDS* records = entry.m_records;
        // Stricter than for flip-flops: a routing element must have at least one record.
        if (records == nullptr || records->empty()) return false;
        const bool convert_to_reg = (*records)[0].get_is_reg();
        for (const RTM_DRIX_CONVERT_INFO& info : *records)
            if (info.get_is_reg() != convert_to_reg) return false;
        // All records agree at this point. Turning the element into a register is accepted;
        // bypassing it is accepted only for a pre-placed one.
        return convert_to_reg || entry.m_slot.is_drix_pre_placed();
    });
    // The count ties the entries visited to the map the full check walks: 3 counted against 4 in
    // the map gives false. It is complete only if no chunk stopped early, hence `routing` is
    // tested first.
    return routing && num_routing.load() == m_routing_gid_to_slot_hash.size();
}

// Goes through flip-flops, logic-block sites, routing elements, then input terms and free
// flip-flops, raising an internal error at a broken rule. It changes no records, so a normal
// return means the decisions have the expected shape.
void RTM_ATOM_MGR::validate_records() const
{
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    // Nothing is edited yet: a slot made up front is the slot.
    auto slot_of = [this, &slot_mgr](int slot_id) {
        const SLOT_ENTRY* entry = find_slot_entry(slot_id);
        return entry != nullptr && entry->m_made ? entry->m_slot : slot_mgr.get_slot_from_slot_id(slot_id);
    };

    // The common case: every check below passes, as found on the host's
    // threads; the logic-block and remaining checks still run here.
    const bool quick = m_slot_entries_live && records_pass_quick_check();

    // Flip-flop slots and their pseudo slots.
    size_t num_ce_loop = 0;
    // On the quick path both counters stay 0, which matches the maps that the quick check found
    // empty, so the two comparisons after the loop hold.
    size_t num_qfbk = 0;
    const std::vector<int> none;
    for (const int slot_id : quick ? none : m_ff_slots) {
        const RTM_DRIX_SLOT slot = slot_of(slot_id);
        const CDB_ATOM_NODE* ff_node = slot.get_atom_node(slot_mgr);
        if (ff_node == nullptr) l_internal_error("ff_node != nullptr", __LINE__);
        const bool has_qfbk = m_ff_qfbks.exists(const_cast<CDB_ATOM_NODE*>(ff_node));
        const bool has_ce_loop = m_ff_ce_loops.exists(const_cast<CDB_ATOM_NODE*>(ff_node));
        // Counted before the records are looked at, so a pseudo slot is included even when its
        // flip-flop has no records.
        num_qfbk += has_qfbk;
        num_ce_loop += has_ce_loop;
        const RECORDS* records = find_convert_infos(slot_id);
        if (records == nullptr || records->empty()) continue;
        if (records->size() > 1 && !(*records)[0].get_is_reg())
            l_internal_error("convert_info_vec[0].get_is_reg()", __LINE__);
        const std::string& path = ff_node->get_string_hpath();
        // More than one record implies that the first is a register, by the check above. This
        // branch covers flip-flops that end as registers, the code after it those that end
        // bypassed.
        if (records->size() > 1 || (*records)[0].get_is_reg()) {
            // The flip-flop is already in use and stays a register; a pseudo slot beside it is
            // refused.
            if (!CUT_DRIX_UTIL::is_ff_bypassed(ff_node)) {
                if (has_qfbk)
                    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "REG %s is not bypassed but QFBK exists",
                                                    path.c_str());
                if (has_ce_loop)
                    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                    "REG %s is not bypassed but CE_LOOP exists", path.c_str());
                continue;
            }
            // A bypassed flip-flop with a qfbk slot cannot become a register in either case; the
            // record only decides which message is raised.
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
                                                path.c_str(), text.c_str());
            }
            if (has_ce_loop) {
                const RTM_DRIX_SLOT ce_loop = slot.get_ce_loop_from_ff(slot_mgr);
                if (pseudo_slot_record(ce_loop, "ce_loop").get_is_reg())
                    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                    "ce_loop slot %s is not bypass when FF going from bypassed to reg",
                                                    ce_loop.get_detailed_string(slot_mgr).c_str());
            }
            continue;
        }
        // The reverse direction, from register to bypassed, makes sense only for a flip-flop now
        // in use.
        if (!CUT_DRIX_UTIL::is_ff_enabled(ff_node)) l_internal_error("CUT_DRIX_UTIL::is_ff_enabled(ff_node)", __LINE__);
        if (has_qfbk) {
            const RTM_DRIX_SLOT qfbk = slot.get_qfbk_from_ff(slot_mgr);
            if (!pseudo_slot_record(qfbk, "qfbk").get_is_reg())
                MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                "qfbk slot %s is not reg when FF going from reg to bypassed",
                                                qfbk.get_detailed_string(slot_mgr).c_str());
        }
    }
    // Finds pseudo slots whose flip-flop is not among m_ff_slots: 2 met in the loop against 3 in
    // the map stops the run.
    if (num_ce_loop != m_ff_ce_loops.size()) l_internal_error("num_ce_loop == m_ff_ce_loops.size()", __LINE__);
    if (num_qfbk != m_ff_qfbks.size()) l_internal_error("num_qfbk == m_ff_qfbks.size()", __LINE__);

    // Logic-block register sites. The slots are made only where a check
    // needs them (populate_gid_to_slot_hash has made each one before).
    for (const auto& entry : m_lab_gid_to_slot_hash) {
        // Runs on the quick path as well, because the quick check does not look at this map. Every
        // site needs a record, even one that stays empty of registers.
        const RECORDS* records = find_convert_infos(entry.second);
        if (records == nullptr) l_internal_error("m_slot_to_convert_info_vec_hash.exists(slot.get_id())", __LINE__);
        if (records->empty()) l_internal_error("!convert_info_vec.empty()", __LINE__);
        if (!(*records)[0].get_is_reg()) {
            // Several records describe several registers, so a site without a register may have
            // just one.
            if (records->size() != 1) l_internal_error("convert_info_vec.size() == 1", __LINE__);
            continue;
        }
        const RTM_DRIX_SLOT slot = slot_of(entry.second);
        // A pre-placed routing element must already have been a register and may hold only one.
        // Any other site must be new as a register, so "was register" is refused there.
        if (slot.get_type() == RTM_NODE_TYPE_RE && slot.is_drix_pre_placed()) {
            if (!(*records)[0].get_was_reg()) l_internal_error("convert_info_vec[0].get_was_reg()", __LINE__);
            if (records->size() > 1)
                MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                "Don't support multiple registers in slot %s",
                                                slot.get_string(slot_mgr).c_str());
        } else if ((*records)[0].get_was_reg()) {
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Slot was reg: %s",
                                            slot.get_string(slot_mgr).c_str());
        }
    }

    // Routing elements.
    for (const auto& entry : m_routing_gid_to_slot_hash) {
        // The quick check has already applied these rules to the same slots.
        if (quick) break;
        const RECORDS* records = find_convert_infos(entry.second);
        if (records == nullptr || records->empty()) l_internal_error("!convert_info_vec.empty()", __LINE__);
        const bool convert_to_reg = (*records)[0].get_is_reg();
        for (const RTM_DRIX_CONVERT_INFO& info : *records)
            if (info.get_is_reg() != convert_to_reg)
                l_internal_error("convert_info.get_is_reg() == convert_to_reg", __LINE__);
        // The slot is fetched only for a bypass, since conversion to a register does not depend on
        // placement.
        if (!convert_to_reg && !slot_of(entry.second).is_drix_pre_placed())
            l_internal_error("slot.is_drix_pre_placed()", __LINE__);
    }

    // Input terms and free flip-flops.
    for (const std::vector<int>* slots : {&m_iterm_slots, &m_free_ff_slots}) {
        // Both kinds of slot exist only to hold a register, so a missing record is as wrong as a
        // first record that is none. This also runs on the quick path.
        for (const int slot_id : *slots) {
            const RECORDS* records = find_convert_infos(slot_id);
            if (records == nullptr || records->empty() || !(*records)[0].get_is_reg())
                l_internal_error("convert_info_vec[0].get_is_reg()", __LINE__);
        }
    }
}
