// The candidate heap, the chain-length limit and the restriction summary.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/depop/rtm_depop_util.h"
#include "rtm/depop/rtm_depopulation.h"

// Turns the candidate set into a heap, empties it in priority order while limiting chains of
// marked registers, and counts the restriction texts. Each acceptance sets the Drix kind at once,
// because the chain test reads those marks to measure what lies above and below the next register.
// The heap is used up either by the trial run, which clears its marks again, or by the real
// marking, and has to be rebuilt for the other. The summary belongs before real marking, while
// candidates still have the logic-block kind.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// A register this far (or farther) from its driver may join a chain.
constexpr float l_apl_exemption_distance = 20.0f;

bool l_is_marked(const CDB_ATOM_NODE* atom) { return CUT_ATOM_UTIL::is_drix_marked_reg(atom); }

// Compares the Manhattan distance between the two analytic positions with the limit. A register at
// (10, 5) and a driver at (22, 13) are 12 + 8 = 20 apart, which just qualifies.
bool l_is_apl_exempt(const CDB_ATOM_NODE* atom, const CDB_ATOM_NODE* driver)
{
    if (driver == nullptr) return false;
    const float x1 = atom->get_analytic_x(), y1 = atom->get_analytic_y();
    const float x2 = driver->get_analytic_x(), y2 = driver->get_analytic_y();
    // A negative coordinate on either end rules the exemption out; writing the test as a negated
    // conjunction makes a NaN fail as well.
    if (!(x1 >= 0.0f && y1 >= 0.0f && x2 >= 0.0f && y2 >= 0.0f)) return false;
    return std::fabs(x1 - x2) + std::fabs(y1 - y2) >= l_apl_exemption_distance;
}

}  // namespace

// The standard heap functions keep at the front an entry that is lower than no other, so true here
// sends a further back. The atom id as last key leaves no ties between distinct atoms and makes
// the pop order repeatable.
bool RTM_DEPOPULATION::is_lower_priority(const PRIORITY_ENTRY& a, const PRIORITY_ENTRY& b)
{
    if (a.m_forced != b.m_forced) return b.m_forced;
    if (a.m_depth != b.m_depth) return a.m_depth > b.m_depth;
    return static_cast<unsigned int>(a.m_atom->get_id()) > static_cast<unsigned int>(b.m_atom->get_id());
}

void RTM_DEPOPULATION::create_priority_queue_from_candidates()
{
    RTM_ASSERT(m_candidate_drix_priority_queue.empty());
    // A register's depth is the number of distinct candidates met walking
    // up its drivers until one is no candidate, the register itself, or one
    // already counted. Walking each register on its own is quadratic on a
    // long chain of candidates, so the depths are computed once per walk:
    // outside a loop a register is one deeper than its candidate driver; on
    // a loop of L candidates every register has depth L - 1.
    std::unordered_map<const CDB_ATOM_NODE*, int> depth_of;
    std::unordered_map<const CDB_ATOM_NODE*, size_t> on_walk;
    std::vector<const CDB_ATOM_NODE*> walk;
    const auto candidate_driver = [this](const CDB_ATOM_NODE* atom) -> const CDB_ATOM_NODE* {
        CDB_ATOM_NODE* driver = RTM_DEPOP_UTIL::get_driver_atom_of_register(atom);
        return driver != nullptr && m_candidates.count(driver) != 0 ? driver : nullptr;
    };
    // With A driving B and B driving C, a walk from C collects C, B, A and ends with base at -1;
    // the backward pass then gives A 0, B 1 and C 2. Later walks stop at those stored depths.
    for (CDB_ATOM_NODE* atom : m_candidates) {
        if (depth_of.count(atom) != 0) continue;
        walk.clear();
        on_walk.clear();
        const CDB_ATOM_NODE* node = atom;
        int base = -1;  // depth below the walk's end, -1 for none
        while (true) {
            on_walk.emplace(node, walk.size());
            walk.push_back(node);
            const CDB_ATOM_NODE* driver = candidate_driver(node);
            if (driver == nullptr) break;
            const auto known = depth_of.find(driver);
            if (known != depth_of.end()) {
                base = known->second;
                break;
            }
            const auto seen = on_walk.find(driver);
            // If D is fed by A, and A and B drive each other, the walk from D is D, A, B and meets
            // A again at index 1. Both loop members get 3 - 1 - 1 = 1, the walk shrinks to D, and
            // D gets 2.
            if (seen != on_walk.end()) {
                // A loop from walk[seen] to the end.
                const int loop_depth = static_cast<int>(walk.size() - seen->second) - 1;
                for (size_t i = seen->second; i < walk.size(); ++i) depth_of[walk[i]] = loop_depth;
                walk.resize(seen->second);
                base = loop_depth;
                break;
            }
            node = driver;
        }
        for (size_t i = walk.size(); i-- > 0;) {
            base += 1;
            depth_of[walk[i]] = base;
        }
    }
    for (CDB_ATOM_NODE* atom : m_candidates) {
        m_candidate_drix_priority_queue.push_back(PRIORITY_ENTRY{atom, depth_of[atom], atom_must_be_drix(atom)});
        std::push_heap(m_candidate_drix_priority_queue.begin(), m_candidate_drix_priority_queue.end(),
                       is_lower_priority);
    }
}

// Adds nothing when the atom is no flip-flop, or is unmarked and not the start of a fresh count.
// That exception lets the chain rule measure a register before it is marked, as if it already
// were.
void RTM_DEPOPULATION::count_max_drix_chain_length_forward_recusive(CDB_ATOM_NODE* atom, CDB_ATOM_NODE* start,
                                                                    int& count)
{
    if (atom == nullptr || !atom->is_ff()) return;
    if (!(count == 0 && atom == start) && !l_is_marked(atom)) return;

    // Depth-first over the marked loads with an explicit stack: each frame
    // keeps its next fanout and the longest branch seen so far. A load on
    // the current path (the start included) ends its branch uncounted.
    struct FRAME
    {
        CDB_ATOM_NODE* atom;
        const CDB_ATOM_OTERM* oterm;
        size_t next;
        int longest_branch;
    };
    std::vector<FRAME> stack;
    std::unordered_set<const CDB_ATOM_NODE*> on_path;
    const auto push = [&](CDB_ATOM_NODE* node) {
        stack.push_back(FRAME{node, RTM_DEPOP_UTIL::get_oterm_of_register(node), 0, 0});
        on_path.insert(node);
    };
    on_path.insert(start);
    push(atom);
    int result = 0;
    while (!stack.empty()) {
        FRAME& top = stack.back();
        const size_t num_fanouts = top.oterm != nullptr ? top.oterm->fanout(CDB_TRAVERSE::FLATTEN).size() : 0;
        if (top.next < num_fanouts) {
            const CDB_ATOM_ITERM* sink = top.oterm->fanout(CDB_TRAVERSE::FLATTEN)[top.next++];
            CDB_ATOM_NODE* load = sink != nullptr ? sink->get_my_node() : nullptr;
            if (load == nullptr || !load->is_ff() || !l_is_marked(load) || on_path.count(load) != 0) continue;
            // The push can reallocate the stack and leave top dangling, so the loop restarts and
            // fetches it anew; the fanout index was already advanced above.
            push(load);
            continue;
        }
        const int length = 1 + top.longest_branch;
        // A finished register leaves the path so that another branch reaching it can count it as
        // well; the start stays, so a loop back to it still ends there.
        if (top.atom != start) on_path.erase(top.atom);
        stack.pop_back();
        if (stack.empty())
            result = length;
        else
            stack.back().longest_branch = std::max(stack.back().longest_branch, length);
    }
    count += result;
}

bool RTM_DEPOPULATION::is_accepted_by_chain_rule(CDB_ATOM_NODE* atom, bool forced)
{
    if (forced) return true;
    CDB_ATOM_NODE* driver = RTM_DEPOP_UTIL::get_driver_atom_of_register(atom);
    if (CFG::RTM_DEPOPULATION_AGGRESSIVE_DEPOP_VIA_APL_DISTANCES.m_value && l_is_apl_exempt(atom, driver))
        return true;

    int up = 0;
    std::unordered_set<const CDB_ATOM_NODE*> counted;
    while (l_is_marked(driver)) {
        // Marking this register would close a ring in which every register is marked, so it is
        // refused whatever the limit is.
        if (driver->get_id() == atom->get_id()) return false;  // a marked loop through the register
        // A marked loop further up that does not contain the register would be walked forever; the
        // set ends the walk after each member has counted once.
        if (!counted.insert(driver).second) break;
        ++up;
        driver = RTM_DEPOP_UTIL::get_driver_atom_of_register(driver);
    }
    int down = 0;
    count_max_drix_chain_length_forward_recusive(atom, atom, down);
    // The downstream count includes the register itself, so the sum is the length of the whole
    // chain. Two marked registers above and one below give 2 + 2 = 4, accepted with a limit of 4
    // and refused with 3.
    return up + down <= CFG::RTM_DEPOPULATE_MAX_CHAIN_LENGTH.m_value;
}

void RTM_DEPOPULATION::apply_chain_length_limit_from_prio_queue(std::vector<CDB_ATOM_NODE*>* candidates)
{
    while (!m_candidate_drix_priority_queue.empty()) {
        std::pop_heap(m_candidate_drix_priority_queue.begin(), m_candidate_drix_priority_queue.end(),
                      is_lower_priority);
        const PRIORITY_ENTRY entry = m_candidate_drix_priority_queue.back();
        CDB_ATOM_NODE* atom = entry.m_atom;
        if (atom->get_element_kind() != CUT_REGISTER_KIND_LAB_FF)
            MSG_INTERNAL_ERROR::report("atom->get_mode() == DEV_PHYS_IMPL_LAB", "RTM", __FILE__, __LINE__);
        m_candidate_drix_priority_queue.pop_back();
        if (!is_accepted_by_chain_rule(atom, entry.m_forced)) continue;
        // Marked for the later chain checks only.
        atom->set_element_kind(CUT_REGISTER_KIND_DRIX);
        candidates->push_back(atom);
    }
    // The marks served only this trial; the kind is put back without telling the taint manager, as
    // the accepted registers end with the kind they came with.
    for (CDB_ATOM_NODE* atom : *candidates) atom->set_element_kind(CUT_REGISTER_KIND_LAB_FF);
}

// Applies the same chain rule as the trial run but leaves the marks in place, so each accepted
// register can lengthen the chains seen by the next one. Forced registers come out first and take
// their places before the limit is applied to the others.
int RTM_DEPOPULATION::mark_registers_as_drix()
{
    RTM_ASSERT(m_tdc_taint_mgr);
    RTM_DEPOPULATION_ATOMS marker(m_tdc_taint_mgr);
    int num_marked = 0;
    while (!m_candidate_drix_priority_queue.empty()) {
        std::pop_heap(m_candidate_drix_priority_queue.begin(), m_candidate_drix_priority_queue.end(),
                      is_lower_priority);
        const PRIORITY_ENTRY entry = m_candidate_drix_priority_queue.back();
        m_candidate_drix_priority_queue.pop_back();
        if (!is_accepted_by_chain_rule(entry.m_atom, entry.m_forced)) continue;
        marker.depopulate_atoms({entry.m_atom}, false);
        if (CFG::RTM_DEPOPULATION_VERBOSE_DEBUG.m_value)
            RTM_DBG::msg("RTM DEPOPULATION: marked DRIX on atom: (%s)", entry.m_atom->get_string_hpath().c_str());
        ++num_marked;
    }
    return num_marked;
}

void RTM_DEPOPULATION::create_summary_of_depopulation_restrictions(RDB_TABLE_OBJECT* table)
{
    // A register that became a candidate must not show up under a restriction, so a text left for
    // it is dropped before counting.
    for (const CDB_ATOM_NODE* atom : m_candidates) m_atom_id_to_depopulation_restriction_string.erase(atom->get_id());

    int total = 0, lab = 0, premarked = 0;
    KTL_HASH_LITE<std::string, int> counts;
    for (const CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (atom->is_ff()) ++total;
        if (rtm_atom_is_lab_ff(atom)) {
            ++lab;
            const auto it = m_atom_id_to_depopulation_restriction_string.find(atom->get_id());
            if (it != m_atom_id_to_depopulation_restriction_string.end()) ++counts[it->second];
        } else if (CUT_ATOM_UTIL::is_drix_marked_reg(atom)) {
            ++premarked;
        }
    }
    const unsigned long num_candidates = static_cast<unsigned long>(m_candidates.size());
    RTM_DBG::msg("RTM DEPOPULATION: Collected %lu DRIX candidates (out of %d FFs in design)", num_candidates, total);
    RTM_DBG::msg("\tOf the total design FFs %d were DRIX-able to begin with", lab);

    if (table == nullptr) {
        RTM_DBG::msg("RTM DEPOPULATION: Summary of restrictions on blocks that prevented depopulation in this design");
        for (const auto& entry : counts)
            RTM_DBG::msg("RTM DEPOPULATION:\tCount: %d\tRestriction: %s", entry.second, entry.first.c_str());
        return;
    }

    const auto text = [](const char* format, auto value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, format, value);
        return std::string(buffer);
    };
    if (table->get_row_count() == 0)
        table->add_string_row(RDB_TESSO_REGISTER_DESCRIPTION, RDB_TESSO_REGISTER_VALUE, RDB_ROW_END);
    // With 100 flip-flops, 30 candidates and 5 marked beforehand, 35 are reported as able to
    // retime and 100 - 35 = 65 as bound to a BLE.
    const unsigned long able = num_candidates + static_cast<unsigned long>(premarked);
    table->add_string_row("Total user registers", text("%d", total), RDB_ROW_END);
    table->add_string_row("Number of registers able to fully retime to Tesso-Register locations", text("%lu", able),
                          RDB_ROW_END);
    table->add_string_row("Number of registers that must occupy part of a BLE resource",
                          text("%lu", static_cast<unsigned long>(total) - able), RDB_ROW_END);
    for (const auto& entry : counts) {
        RTM_DBG::msg("RTM DEPOPULATION:\tCount: %d\tRestriction: %s", entry.second, entry.first.c_str());
        table->add_string_row(std::string(RDB_TAB) + RDB_INDENT + entry.first, text("%d", entry.second), RDB_ROW_END);
    }
}
