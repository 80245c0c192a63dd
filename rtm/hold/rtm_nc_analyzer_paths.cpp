// Negative-cycle analyzer: path editing and the driver that builds the
// explanation of a cycle.
#include <algorithm>
#include <unordered_map>

#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/constraint_graph/rtm_rbf_edge_info.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/hold/rtm_nc_analyzer_internal.h"
#include "rtm/netlist/rtm_drix_slot.h"

RTM_FILE_INIT();

namespace {

constexpr int l_invalid_id = -1;

// An absent node yields -1, so the mismatch report in simple_merge_paths can print both sides
// without asking a missing node for its id.
int l_node_id(RNL_NODE_P node) { return node.is_present() ? node.get_id() : -1; }

// Two entries count as the same step of a loop when node and exception status agree. Constraints
// are not compared: loop_reduce merges the entries of a dropped copy into the first one, so copies
// with different constraints still match.
bool l_same_key(const RTM_NC_PATH_ENTRY& a, const RTM_NC_PATH_ENTRY& b)
{
    return a.get_rnl_node() == b.get_rnl_node() && a.is_exception_entry() == b.is_exception_entry();
}

}  // namespace

// ---------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------

int RTM_NC_ANALYZER::simple_merge_paths(RTM_NC_PATH& dst, const RTM_NC_PATH& src) const
{
    // Appends src to dst and returns the index in dst at which src's first entry ended up. With
    // dst = [a b c] and src = [c d] the shared c is merged, dst becomes [a b c d] and the result
    // is 2. Without a shared entry the result is the old size, and for an empty dst it is 0. An
    // empty src is not accepted, so callers test for it first.
    RTM_ASSERT(!src.empty());
    if (dst.empty()) {
        dst = src;
        return 0;
    }
    const int old_size = static_cast<int>(dst.size());
    // Two ordinary ends must name the same node, because they become one entry. When dst ends in
    // an absent node, or src begins with an exception entry, nothing is shared and src is appended
    // whole.
    if (dst.back().get_rnl_node().is_present() && !src.front().is_exception_entry()) {
        if (dst.back().get_rnl_node() != src.front().get_rnl_node())
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "%d != %d", l_node_id(dst.back().get_rnl_node()),
                                            l_node_id(src.front().get_rnl_node()));
        const RTM_NC_PATH_ENTRY joint = src.front();
        l_merge_entry(dst.back(), joint);
        // src's first entry is already folded into dst.back(), so copying it as well would list
        // the node twice.
        dst.insert(dst.end(), src.begin() + 1, src.end());
        return old_size - 1;
    }
    dst.insert(dst.end(), src.begin(), src.end());
    return old_size;
}

// Cuts everything after the last timing node of the path. With 6 entries and timing nodes at 0 and
// 3, entries 4 and 5 go. find_appropriate_endpoints calls this before it extends the end of a path
// whose last entry carries a VLAT_LIMIT.
void RTM_NC_ANALYZER::trim_path_forward(RTM_NC_PATH& path) const
{
    const RNL_NETLIST* view = l_view();
    int last = -1;
    int count = 0;
    for (size_t k = 0; k < path.size(); ++k) {
        const RNL_NODE_P node = path[k].get_rnl_node();
        if (node.is_present() && rtm_is_timing_node(node, view)) {
            last = static_cast<int>(k);
            ++count;
        }
    }
    // At least two timing nodes are required, so that the remaining path still has one at its end
    // and another before it. A path that already ends in a timing node stays as it is.
    if (count < 2 || last == static_cast<int>(path.size()) - 1) return;
    // The node constraint belongs to the end of the path, not to the entry being erased. It is
    // saved here and put on the new last entry, replacing whatever that entry held in the slot.
    const RBF_EDGE* kept = path.back().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT];
    path.erase(path.begin() + last + 1, path.end());
    path.back().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT] = kept;
}

// Mirror image of trim_path_forward: drops the entries before the first timing node and moves the
// front entry's node constraint to the new front.
void RTM_NC_ANALYZER::trim_path_backward(RTM_NC_PATH& path) const
{
    const RNL_NETLIST* view = l_view();
    int first = -1;
    int count = 0;
    for (size_t k = 0; k < path.size(); ++k) {
        const RNL_NODE_P node = path[k].get_rnl_node();
        if (node.is_present() && rtm_is_timing_node(node, view)) {
            if (first < 0) first = static_cast<int>(k);
            ++count;
        }
    }
    // Zero means the path already begins at a timing node. The count test also covers first == -1,
    // since no timing node was found then and the erase range would be invalid.
    if (count < 2 || first == 0) return;
    const RBF_EDGE* kept = path.front().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT];
    path.erase(path.begin(), path.begin() + first);
    path.front().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT] = kept;
}

// The occurrences of each entry are looked up in an index by (node,
// exception status), rebuilt after each removal, so a long path is not
// rescanned for every entry.
void RTM_NC_ANALYZER::loop_reduce(RTM_NC_PATH& path) const
{
    // For each entry the method finds directly repeated copies of the segment that starts there,
    // merges their constraints into the first copy and erases them. In [A B A B A C] with no
    // critical section, A occurs at 0, 2 and 4, so the period is 2. The copy at 2 matches, while
    // the one at 4 fails because C is not B. The path becomes [A B A C].
    const std::vector<std::pair<uint32_t, uint32_t>> sections = l_find_critical_sections(path);
    std::unordered_map<std::uintptr_t, std::vector<uint32_t>> index[2];
    auto rebuild = [&]() {
        index[0].clear();
        index[1].clear();
        for (uint32_t k = 0; k < path.size(); ++k)
            index[path[k].is_exception_entry() ? 1 : 0][path[k].get_rnl_node().get_word()].push_back(k);
    };
    rebuild();
    // Sections are inclusive at both ends, so a copy starting on the last entry of a section
    // counts as inside it.
    auto is_inside = [](uint32_t at, const std::pair<uint32_t, uint32_t>& s) {
        return at >= s.first && at <= s.second;
    };

    for (size_t i = 0; i < path.size(); ++i) {
        // a. The occurrences of entry i from i on.
        const std::vector<uint32_t>& all =
            index[path[i].is_exception_entry() ? 1 : 0].at(path[i].get_rnl_node().get_word());
        // rebuild() appends positions in rising order, which the binary search relies on. Position
        // i is itself in the list, so occ[0] == i, and the merge below can address the first copy
        // as path[i + t].
        const auto from = std::lower_bound(all.begin(), all.end(), static_cast<uint32_t>(i));
        const std::vector<uint32_t> occ(from, all.end());
        size_t counted = occ.size();
        if (counted < 2) continue;
        const uint32_t period = occ[1] - occ[0];
        // b. A repetition whose copy enters a critical section stays.
        for (const auto& s : sections) {
            // If the very next occurrence lies in a critical section, counted drops to 1: the
            // merge loop does not run, k stays 0 and nothing is erased. If a later occurrence
            // does, only the ones before it remain candidates.
            if (counted <= 1 || is_inside(occ[1], s)) {
                counted = 1;
                continue;
            }
            for (size_t k = 2; k < counted; ++k)
                if (is_inside(occ[k], s)) {
                    counted = k;
                    break;
                }
        }
        // c. Merge each following copy of the segment into the first one.
        size_t k = 0;
        for (; k + 1 < counted; ++k) {
            const uint32_t a = occ[k];
            const uint32_t b = occ[k + 1];
            // The copy at b needs entries up to b + (b - a), which is 2b - a, so a copy cut off by
            // the end of the path is rejected: a = 2 and b = 4 need 6 entries. The 64-bit factor
            // keeps 2 * b from wrapping. The spacing must also equal the first period.
            if (2ull * b - a > path.size() || b - a != period) break;
            // Two neighbouring exception entries on one node are not a loop of length one, and
            // both must stay.
            if (period == 1 && path[a].is_exception_entry() && path[b].is_exception_entry()) break;
            bool same = true;
            // Starts at 1 because the heads at a and b come from the same index list and are equal
            // already.
            for (uint32_t t = 1; t < period && same; ++t) same = l_same_key(path[a + t], path[b + t]);
            if (!same) break;
            // When another candidate occurrence follows directly, its head is merged too, into the
            // entry that closes the first copy. In [A B A B A C] the length is 3, so the A at 4 is
            // merged into the A at 2.
            const uint32_t length = period + ((k + 2 < counted && occ[k + 2] == b + period) ? 1 : 0);
            for (uint32_t t = 0; t < length; ++t) l_merge_entry(path[i + t], path[b + t]);
        }
        // d. Remove the merged copies.
        if (k >= 1) {
            uint32_t begin = occ[1];
            // One past the last merged copy. After the loop, k is the number of merged copies and
            // occ[k] is the head of the last of them.
            uint32_t end = occ[k] + (occ[k] - occ[k - 1]);
            // Shifting the range by one keeps the closing entry right after the first copy, which
            // took over the merged constraints, and drops the later head instead. In the example,
            // [2, 4) becomes [3, 5).
            if (k + 1 < counted && occ[k + 1] == end) {
                ++begin;
                ++end;
            }
            RTM_DBG::msg("Removed %d repeated segments, range [%d:%d] of %lu TDB node entries. There were %lu "
                         "duplicate(s) total seen.",
                         static_cast<int>(k), static_cast<int>(begin), static_cast<int>(end),
                         static_cast<unsigned long>(path.size()), static_cast<unsigned long>(counted));
            RTM_ASSERT(begin <= end && end <= path.size());
            path.erase(path.begin() + begin, path.begin() + end);
            rebuild();
        }
    }
}

// Replaces all paths by one loop around a critical section, if such a loop exists. The first
// section that qualifies wins, searching the paths in order; if none does, the paths stay
// unchanged.
void RTM_NC_ANALYZER::loop_prune(RTM_NC_PATHS& paths) const
{
    for (size_t p = 0; p < paths.size(); ++p) {
        RTM_NC_PATH& path = paths[p];
        for (const auto& section : l_find_critical_sections(path)) {
            const size_t s = section.first;
            const size_t e = section.second;
            size_t keep_first = 0;
            size_t keep_last = 0;
            bool found = false;
            // First choice: the section's start node shows up again after its end. For [A B C D B]
            // with the section at 1 to 2, the B at 4 closes the loop and [B C D B] is kept. The
            // nearest recurrence is taken.
            for (size_t j = e + 1; j < path.size() && !found; ++j)
                if (path[j].get_rnl_node() == path[s].get_rnl_node()) {
                    keep_first = s;
                    keep_last = j;
                    found = true;
                }
            // Second choice: the section's end node already appeared before its start, again
            // taking the nearest one. The decrement inside the condition visits s - 1 down to 0
            // and runs no step for s == 0, so the unsigned index is not used after it wraps.
            for (size_t j = s; j-- > 0 && !found;)
                if (path[j].get_rnl_node() == path[e].get_rnl_node()) {
                    keep_first = j;
                    keep_last = e;
                    found = true;
                }
            if (!found) continue;
            RTM_NC_PATH loop(path.begin() + static_cast<std::ptrdiff_t>(keep_first),
                             path.begin() + static_cast<std::ptrdiff_t>(keep_last) + 1);
            // The loop was copied out beforehand because clear() destroys the entries that path
            // refers to. For the same reason the method returns at once and does not go on to the
            // next section.
            paths.clear();
            paths.push_back(std::move(loop));
            return;
        }
    }
}

// Finishes one piece cut by split_single_path_into_connected_paths. A backward piece is turned
// round and loses its critical marks. The direction flag is the same on every entry of the piece,
// which lets later steps read it from either end.
void RTM_NC_ANALYZER::get_path_for_negative_cycle_finalize_helper(RTM_NC_PATH& tmp_path, bool reversed) const
{
    RTM_ASSERT(!tmp_path.empty());
    if (reversed) l_reverse_path(tmp_path);
    for (RTM_NC_PATH_ENTRY& e : tmp_path) {
        e.m_is_on_bwd_path = reversed;
        if (reversed) e.m_is_critical = false;
    }
}

// Cuts the path wherever m_is_bwd changes between steps, and lets neighbouring pieces share the
// node at the cut. Forward a, b followed by backward c, d gives [a b] and, after reversal, [d c
// b]. An empty path adds nothing.
void RTM_NC_ANALYZER::split_single_path_into_connected_paths(const RTM_NC_PATH& path, RTM_NC_PATHS& paths) const
{
    RTM_NC_PATH piece;
    const size_t n = path.size();
    size_t i = 0;
    while (i < n) {
        // One step: the entry and the exception entries right after it.
        const size_t step = i;
        piece.push_back(path[i]);
        size_t j = i + 1;
        while (j < n && path[j].is_exception_entry()) piece.push_back(path[j++]);
        const bool is_bwd = path[step].m_is_bwd;
        if (j >= n) {
            get_path_for_negative_cycle_finalize_helper(piece, is_bwd);
            paths.push_back(std::move(piece));
            return;
        }
        // No cut is made after the first step. A cut-off first piece therefore has at least two
        // steps, and later pieces have the joint plus at least one step, which satisfies the size
        // asserts in try_merge_first_and_last_paths.
        if (step != 0 && is_bwd != path[j].m_is_bwd) {
            get_path_for_negative_cycle_finalize_helper(piece, is_bwd);
            paths.push_back(std::move(piece));
            // A moved-from vector has no guaranteed content, so it is cleared before reuse.
            piece.clear();
            // Without exception entries behind the step, the step's own entry starts the next
            // piece.
            if (j - 1 == step) {
                piece.push_back(path[step]);
            } else {
                RTM_NC_PATH_ENTRY joint = path[j - 1];
                // Otherwise the last exception entry is the joint, and its copy drops the node
                // constraint so that it is not carried by both pieces.
                joint.m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT] = nullptr;
                piece.push_back(joint);
            }
        }
        i = j;
    }
}

// The cycle was opened at an arbitrary seam, so the first and last pieces can be two halves of one
// path. They are joined when they run the same way and meet at the same ordinary node. Two paths
// or fewer are left alone.
void RTM_NC_ANALYZER::try_merge_first_and_last_paths(RTM_NC_PATHS& paths) const
{
    if (paths.size() <= 2) return;
    RTM_NC_PATH& first_path = paths.front();
    RTM_NC_PATH& last_path = paths.back();
    RTM_ASSERT(first_path.size() >= 2);
    RTM_ASSERT(last_path.size() >= 2);
    auto meet = [](const RTM_NC_PATH_ENTRY& x, const RTM_NC_PATH_ENTRY& y) {
        return !x.is_exception_entry() && !y.is_exception_entry() && x.get_rnl_node().is_present() &&
               x.get_rnl_node() == y.get_rnl_node();
    };
    // For forward pieces the walk ends at the back of the last path and resumes at the front of
    // the first: [a b], ..., [x a] becomes ..., [x a b]. The joined path takes the last position.
    if (!first_path.front().is_on_bwd_path() && !last_path.back().is_on_bwd_path() &&
        meet(first_path.front(), last_path.back())) {
        l_merge_entry(last_path.back(), first_path.front());
        last_path.insert(last_path.end(), first_path.begin() + 1, first_path.end());
        // Erasing comes after the copy, since it shifts the vector and first_path would then refer
        // to another path.
        paths.erase(paths.begin());
        return;
    }
    // Backward pieces are stored reversed, so the seam lies between the back of the first path and
    // the front of the last. Here the joined path keeps the first position.
    if (first_path.back().is_on_bwd_path() && last_path.front().is_on_bwd_path() &&
        meet(first_path.back(), last_path.front())) {
        l_merge_entry(first_path.back(), last_path.front());
        first_path.insert(first_path.end(), last_path.begin() + 1, last_path.end());
        paths.pop_back();
    }
}

// Removes exception entries from each path by moving their constraints to the nearest keeper.
// Exceptions are handled in pairs: counted from the front, odd ones look back and even ones look
// ahead, so the constraints move to the outer sides of the pair. The count must therefore be even.
void RTM_NC_ANALYZER::simplify_exception_paths(RTM_NC_PATHS& paths) const
{
    for (RTM_NC_PATH& path : paths) {
        std::vector<size_t> exceptions;
        for (size_t k = 0; k < path.size(); ++k)
            if (path[k].is_exception_entry()) exceptions.push_back(k);
        const size_t num_of_exception_entries = exceptions.size();
        MSG_CHECK_IN((num_of_exception_entries % 2) == 0, "RTM", __FILE__);
        // The nearest keeper from `at` (itself included) in the direction; -1 when none.
        auto nearest_keeper = [&](long at, int direction) {
            // The index is signed so that a search towards the front can step to -1 and end there.
            // Absent nodes are passed over.
            for (long k = at; k >= 0 && k < static_cast<long>(path.size()); k += direction) {
                const RNL_NODE_P node = path[static_cast<size_t>(k)].get_rnl_node();
                if (node.is_present() && node.is_keeper()) return k;
            }
            return -1L;
        };

        // 1. Mark the keepers the exception constraints move to.
        std::vector<bool> marked(path.size(), false);
        bool unterminated = false;
        for (size_t n = 1; n <= exceptions.size(); ++n) {
            const size_t keeper_entry_id = exceptions[n - 1];
            MSG_CHECK_IN(path[keeper_entry_id].get_rnl_node() != nullptr, "RTM", __FILE__);
            const long k = nearest_keeper(static_cast<long>(keeper_entry_id), n % 2 == 1 ? -1 : +1);
            if (k < 0) {
                unterminated = true;
                continue;
            }
            const RTM_NC_PATH_ENTRY& keeper = path[static_cast<size_t>(k)];
            // Only a keeper that already holds a constraint needs a second copy: one copy takes
            // the exception's constraints and the other keeps its own. An exception that sits on a
            // keeper uses its own entry and needs no copy.
            if (static_cast<size_t>(k) != keeper_entry_id &&
                (keeper.m_constraints[0] != nullptr || keeper.m_constraints[1] != nullptr ||
                 keeper.m_constraints[2] != nullptr))
                marked[static_cast<size_t>(k)] = true;
        }
        // 2. The path's first keeper, and its last unless the path is unterminated.
        const long first_keeper = nearest_keeper(0, +1);
        // The outermost keepers are the ends of the path and must not be listed twice. The last
        // one keeps its mark if some exception found no keeper.
        if (first_keeper >= 0) marked[static_cast<size_t>(first_keeper)] = false;
        if (!unterminated) {
            const long last_keeper = nearest_keeper(static_cast<long>(path.size()) - 1, -1);
            if (last_keeper >= 0) marked[static_cast<size_t>(last_keeper)] = false;
        }
        // 3. Duplicate the marked entries in place.
        RTM_NC_PATH doubled;
        doubled.reserve(path.size() + exceptions.size());
        for (size_t k = 0; k < path.size(); ++k) {
            if (marked[k]) doubled.push_back(path[k]);
            doubled.push_back(path[k]);
        }
        // Duplication shifts the positions, so neither marked nor exceptions fits the path any
        // more. The next pass searches again instead of using them.
        path.swap(doubled);
        // 4. Move each exception onto its keeper, from the last one back.
        size_t n = 0;
        // Working from the back means that an erasure moves only entries at or behind the current
        // pair of positions; those still to be visited keep their index.
        for (long at = static_cast<long>(path.size()) - 1; at >= 0;) {
            if (!(at >= 0 && at < static_cast<long>(path.size())))
                MSG_INTERNAL_ERROR::report("path_entry_id >= 0 && path_entry_id < path.size()", "RTM", __FILE__,
                                           __LINE__);
            const size_t path_entry_id = static_cast<size_t>(at);
            if (!path[path_entry_id].is_exception_entry()) {
                --at;
                continue;
            }
            ++n;
            // Counting from the back flips the parity. With two exceptions the second is met
            // first, as n == 1, and searches ahead just as it did in step 1.
            const int search_direction = n % 2 == 1 ? +1 : -1;
            const long k = nearest_keeper(at, search_direction);
            // An exception without a keeper stays in the path, but it was counted in n, so the
            // directions of the remaining ones are still right.
            if (k < 0) {
                --at;
                continue;
            }
            // Must come before the erase, which removes the source entry.
            path[static_cast<size_t>(k)].copy_constraints_from(path[path_entry_id]);
            if (at < k) {
                MSG_CHECK_IN(search_direction == +1, "RTM", __FILE__);
                path.erase(path.begin() + at, path.begin() + k);
            } else if (at > k) {
                MSG_CHECK_IN(search_direction == -1, "RTM", __FILE__);
                path.erase(path.begin() + k + 1, path.begin() + at + 1);
            }
            // Both cases leave the keeper at min(at, k). For at = 5 and k = 7, entries 5 and 6 go
            // and the scan resumes at 4; for at = 5 and k = 3, entries 4 and 5 go and it resumes
            // at 2.
            at = std::min(at, k) - 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

RTM_CHAIN::TYPE RTM_NC_ANALYZER::analyze(const RTM_NC_CYCLE& cycle)
{
    const RTM_PROFILE_BIN bin("NC Analyzer", 0x7FFFFEFFu);
    RTM_NC_PATHS paths;
    get_path_for_negative_cycle(cycle, paths);
    print_detail(cycle, paths);
    RTM_DBG::msg("*** Negative Cycle Analysis Complete ***");
    // Set by get_path_for_negative_cycle above, so the path must be built before this value is
    // read.
    return m_chain_type;
}

RTM_CHAIN::TYPE RTM_NC_ANALYZER::analyze(const std::vector<RTM_TDB_CG_ADAPTER::EDGE_TDB_CG*>&)
{
    return RTM_CHAIN::NONE_TYPE;
}

RTM_CHAIN::TYPE RTM_NC_ANALYZER::get_summary_info(const RTM_NC_CYCLE& cycle, RTM_NC_PATHS& paths)
{
    print_nc(cycle);
    return get_path_for_negative_cycle(cycle, paths);
}

RTM_CHAIN::TYPE RTM_NC_ANALYZER::get_short_path_info(const RTM_NC_CYCLE& cycle, RTM_NC_PATHS& paths,
                                                     std::vector<RTM_NC_SHORT_PATH>& short_paths)
{
    const RTM_CHAIN::TYPE type = get_path_for_negative_cycle(cycle, paths);
    // Works on the finished paths, so it has to follow the call that fills them.
    find_short_paths(paths, short_paths);
    print_short_paths(short_paths, l_view());
    return type;
}

// Candidates, each the lowest position of its rule; the first set wins:
// A a node constraint from the host, B a kind that is neither a path kind
// nor an exception, C a short kind followed by basic, setup, h_setup or
// ram_latency, D a negative-weight setup, E anything but an exception.
int RTM_NC_ANALYZER::compute_starting_edge(const RTM_NC_CYCLE& cycle) const
{
    const uint32_t host = l_dual_graph()->get_host_node_id();
    const int n = static_cast<int>(cycle.size());
    int cand[5] = {l_invalid_id, l_invalid_id, l_invalid_id, l_invalid_id, l_invalid_id};
    // Scanning downwards lets lower positions overwrite higher ones, which leaves the lowest match
    // in each slot. For [negative setup, basic, arch, basic], C is 2, D is 0 and E is 0; C ranks
    // first, so the result is 2.
    for (int k = n - 1; k >= 0; --k) {
        const RBF_EDGE* e = l_edge(cycle[static_cast<size_t>(k)]);
        // The successor wraps round, so the last edge is paired with the first.
        const RBF_EDGE* next = l_edge(cycle[static_cast<size_t>((k + 1) % n)]);
        const int t = e->get_int_type();
        if (rtm_nc_is_node_kind(t) && e->get_src_node_id() == host) cand[0] = k;
        if (!rtm_nc_is_path_kind(t) && t != RBF_EDGE::EXCEPTION) cand[1] = k;
        if (rtm_nc_is_short_kind(e) &&
            rtm_nc_is_kind(
                next, {RBF_EDGE::BASIC, RBF_EDGE::SETUP, RBF_EDGE::HEURISTIC_SETUP, RBF_EDGE::RAM_RW_LATENCY_LIMIT}))
            cand[2] = k;
        if (rtm_nc_is_negative_setup(e)) cand[3] = k;
        if (t != RBF_EDGE::EXCEPTION) cand[4] = k;
    }
    int result = l_invalid_id;
    for (int c : cand)
        if (c != l_invalid_id) {
            result = c;
            break;
        }
    const int INVALID_ID = l_invalid_id;
    // Fails for an empty cycle or one made up solely of exceptions. No rule accepts an exception,
    // and the closing step of get_path_for_negative_cycle relies on that.
    MSG_CHECK_IN(result != INVALID_ID, "RTM", __FILE__);
    return result;
}

// Turns one path constraint into a piece of path, fills the gap between the existing path and that
// piece, appends it, and leaves in backward_fill the direction for the next gap. The caller's walk
// depends on that value being updated after each edge.
void RTM_NC_ANALYZER::l_handle_path_constraint(const RTM_NC_CYCLE& cycle, const RBF_EDGE* e, int c, RTM_NC_PATH& merged,
                                               bool& backward_fill)
{
    const RTM_DUAL_GRAPH* dual_graph = l_dual_graph();
    const RTM_DRIX_SLOT_MGR& slot_mgr = l_slot_mgr();
    const int t = e->get_int_type();
    if (t == RBF_EDGE::RAM_RW_LATENCY_LIMIT && !RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value)
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS", "RTM", __FILE__, __LINE__);
    const bool bidir_latency = RTM_CFG::RTM_ADD_PIPELINING_BIDIRECTIONAL.m_value;
    const uint32_t edge_id = e->get_edge1();
    const uint32_t edge_id2 = e->get_edge2();

    RTM_NC_PATH tmp;
    // These kinds have no path to search: the keepers of their two edges become two entries, both
    // carrying the constraint. With bidirectional pipelining enabled, a latency constraint takes
    // the single-entry branch instead.
    if (t == RBF_EDGE::TIED || (t == RBF_EDGE::LATENCY && !bidir_latency)) {
        MSG_CHECK_IN(edge_id != RDG_INVALID_EDGE_ID && edge_id2 != RDG_INVALID_EDGE_ID, "RTM", __FILE__);
        for (uint32_t id : {edge_id, edge_id2}) {
            const RNL_NODE_P rnl_node = l_keeper(id);
            RTM_ASSERT(rnl_node);
            tmp.emplace_back(rnl_node, dual_graph, slot_mgr, e);
        }
    } else if (t == RBF_EDGE::BASIC || t == RBF_EDGE::ARCHITECTURAL || t == RBF_EDGE::RESTRICT_SLOT_USE ||
               t == RBF_EDGE::LATENCY || (e->is_setup() && edge_id2 == RDG_INVALID_EDGE_ID)) {
        // One keeper is enough for these kinds, including a setup that has no second edge. What
        // remains, such as a setup with two edges or a hold, needs a path search.
        RTM_ASSERT(edge_id != RDG_INVALID_EDGE_ID);
        const RNL_NODE_P the_node = l_keeper(edge_id);
        RTM_ASSERT(the_node);
        tmp.emplace_back(the_node, dual_graph, slot_mgr, e);
    } else {
        find_path_for_edge(e, tmp, false);
    }
    // Short constraints are traversed against the direction of the long ones, so their piece is
    // turned round before it is joined.
    if (rtm_nc_is_short_kind(e)) l_reverse_path(tmp);

    const bool verbose = rtm_nc_verbose();
    if (verbose) {
        for (uint32_t id : {edge_id, edge_id2}) {
            if (id == RDG_INVALID_EDGE_ID || !dual_graph->is_valid_edge_id(id)) continue;
            const RNL_NODE_P keeper = l_keeper(id);
            if (!keeper) continue;
            if (id == edge_id) {
                RTM_DBG::msg("***** NC_ANALYZER: Processing RBF_EDGE (%s) *****", RBF_EDGE::get_type_name(t));
                RTM_DBG::msg("     TDB_NODE1:%s", l_name(keeper).c_str());
            } else {
                RTM_DBG::msg("     TDB_NODE2:%s", l_name(keeper).c_str());
            }
        }
        RTM_DBG::msg("     EXISTING PATH:");
        print_path(merged);
        RTM_DBG::msg("     TMP PATH:");
        print_path(tmp);
    }
    // The gap is filled first because simple_merge_paths expects ordinary ends to meet at the same
    // node.
    create_and_merge_fill_path(cycle, merged, tmp, backward_fill, c);
    if (verbose) {
        RTM_DBG::msg("***** After create_and_merge_fill_path:");
        print_path(merged);
    }
    // Tested after the fill, since simple_merge_paths asserts a non-empty source.
    if (!tmp.empty()) {
        simple_merge_paths(merged, tmp);
        if (verbose) {
            RTM_DBG::msg("***** After merge path:");
            print_path(merged);
        }
    }
    // Basic, latency and tied constraints make the next gap fill run forward; setup, the short
    // kinds and RAM latency make it run backward.
    backward_fill = !(t == RBF_EDGE::BASIC || t == RBF_EDGE::LATENCY || t == RBF_EDGE::TIED);
}

// Walks the cycle once against its order, gathers one merged path, closes it, then splits it into
// directed paths and marks them. The paths argument is rebuilt from scratch and the chain type is
// also kept in m_chain_type. An empty cycle gives NONE_TYPE and no paths.
RTM_CHAIN::TYPE RTM_NC_ANALYZER::get_path_for_negative_cycle(const RTM_NC_CYCLE& cycle, RTM_NC_PATHS& paths)
{
    paths.clear();
    if (cycle.empty()) {
        m_chain_type = RTM_CHAIN::NONE_TYPE;
        return m_chain_type;
    }
    // Every id must name a live edge before anything is built.
    for (unsigned long id : cycle) l_edge(id);

    // The failing edge: the last one of negative weight.
    int fail_i = -1;
    for (int k = static_cast<int>(cycle.size()) - 1; k >= 0 && fail_i < 0; --k)
        if (l_edge(cycle[static_cast<size_t>(k)])->get_weight() < 0) fail_i = k;
    // A cycle of negative total weight has at least one negative edge; an input without one is
    // refused here.
    RTM_ASSERT(fail_i >= 0);
    const RBF_EDGE* failing = l_edge(cycle[static_cast<size_t>(fail_i)]);
    // If both edge ids of the failing constraint are equal, the walk below leaves out each edge
    // whose weight is not negative.
    const bool fail_on_one_slot = failing->get_edge1() == failing->get_edge2();

    const int cycle_size = static_cast<int>(cycle.size());
    RTM_ASSERT(cycle_size > 0);
    const RTM_DUAL_GRAPH* dual_graph = l_dual_graph();
    const RTM_DRIX_SLOT_MGR& slot_mgr = l_slot_mgr();
    const uint32_t host = dual_graph->get_host_node_id();

    const int start = compute_starting_edge(cycle);
    RTM_DBG::msg("Cycle path generation will start at position %d (of %d)", start, cycle_size);

    RTM_NC_PATH merged;                 // M
    RTM_NC_PATH exceptions;             // X
    const RBF_EDGE* pending = nullptr;  // P
    bool backward_fill = false;         // B
    // Visits each position once, backwards from start. With start = 2 and 4 edges, c runs 6, 5, 4,
    // 3 and reads positions 2, 1, 0, 3. The added cycle size keeps c and c - 1 non-negative, as
    // the modulo needs.
    for (int c = start + cycle_size; c >= start + 1; --c) {
        const RBF_EDGE* e = l_edge(cycle[static_cast<size_t>(c % cycle_size)]);
        if (fail_on_one_slot && e->get_weight() >= 0) continue;
        const int t = e->get_int_type();
        if (e->is_disabled() || t < 0 || t >= RBF_EDGE::NUM_EDGE_TYPES)
            MSG_INTERNAL_ERROR::report("I don't support that edge type...", "RTM", __FILE__, __LINE__);
        if (rtm_nc_is_node_kind(t)) {
            const uint32_t edge_id = e->get_edge1();
            const RNL_NODE_P n = l_keeper(edge_id);
            if (merged.empty()) {
                // A node constraint hangs on an existing entry. With no path yet it waits in
                // pending and goes on the front entry as soon as one exists.
                pending = e;
            } else if (merged.back().is_exception_entry() && n) {
                // An exception entry at the end is not mixed with the node constraint; the node
                // gets an entry of its own.
                merged.emplace_back(n, dual_graph, slot_mgr, e);
            } else {
                merged.back().update_constraints(RTM_NC_PATH_ENTRY(n, dual_graph, slot_mgr, e));
            }
            if (edge_id != RDG_INVALID_EDGE_ID && e->get_src_node_id() == host) {
                const RDG_EDGE& rdg_edge = dual_graph->get_edge(edge_id);
                const uint32_t this_node_id = e->get_dst_node_id();
                // For a constraint from the host, the end of the dual-graph edge at which the
                // constrained node sits decides the next fill: source means backward, destination
                // means forward.
                if (rdg_edge.get_src_node_id() == this_node_id) {
                    backward_fill = true;
                } else {
                    MSG_CHECK_IN(dual_graph->get_edge(edge_id).get_dst_node_id() == this_node_id, "RTM", __FILE__);
                    backward_fill = false;
                }
            }
        } else if (t == RBF_EDGE::EXCEPTION) {
            const RNL_NODE_P node = l_keeper(e->get_edge2() != RDG_INVALID_EDGE_ID ? e->get_edge2() : e->get_edge1());
            exceptions.emplace_back(node, dual_graph, slot_mgr, e);
            const RBF_EDGE* next = l_edge(cycle[static_cast<size_t>((c - 1) % cycle_size)]);
            // Consecutive exceptions are collected and joined as one run, closed when the next
            // edge walked is of another kind. At c == start + 1 the next edge is the starting one,
            // which is no exception, so a run ends there too.
            if (next->get_int_type() != RBF_EDGE::EXCEPTION) {
                create_and_merge_fill_path(cycle, merged, exceptions, backward_fill, c);
                const RBF_EDGE_INFO_MGR* info_mgr = m_flow_state->rbf_edge_info_mgr();
                RTM_ASSERT(info_mgr != nullptr);
                const RBF_EDGE_INFO* rbf_edge_info = info_mgr->find(e->get_debug_id());
                if (rbf_edge_info == nullptr || !rbf_edge_info->is_exception())
                    MSG_INTERNAL_ERROR::report("rbf_edge_info->is_exception()", "RTM", __FILE__, __LINE__);
                // Evaluated after the fill, so the gap before the run uses the old direction and
                // the gap after it uses the side of the run's last exception.
                switch (rbf_edge_info->get_exception().m_edge_type) {
                    case RBF_EDGE_INFO_EXCEPTION::MIN_SIDE:
                        backward_fill = false;
                        break;
                    case RBF_EDGE_INFO_EXCEPTION::CAPACITY_SIDE:
                        backward_fill = true;
                        break;
                    default:
                        MSG_INTERNAL_ERROR::report("unsupported exception edge type", "RTM", __FILE__, __LINE__);
                }
                if (!exceptions.empty()) simple_merge_paths(merged, exceptions);
                exceptions.clear();
            }
        } else {
            l_handle_path_constraint(cycle, e, c, merged, backward_fill);
        }
        if (pending != nullptr && !merged.empty()) {
            merged.front().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT] = pending;
            pending = nullptr;
        }
    }

    // Close the merged path from its end back to its beginning.
    const RBF_EDGE* e0 = l_edge(cycle[static_cast<size_t>(start)]);
    const int edge_type = e0->get_int_type();
    MSG_CHECK_IN(edge_type != RBF_EDGE::EXCEPTION, "RTM", __FILE__);
    // Joins the end of the merged path to its own beginning. Path-limit cycles and cycles starting
    // at a node constraint stay open.
    if (!is_path_limit_nc(cycle, merged) && rtm_nc_is_path_kind(edge_type))
        create_and_merge_fill_path(cycle, merged, merged, backward_fill, start);

    mark_critical_nodes(merged);
    if (RTM_CFG::RTM_REPORT_CRITICAL_CHAIN_LOOP_REDUCE.m_value) loop_reduce(merged);
    KTL_HASH_SET_LITE<int> unusable;
    KTL_HASH_SET_LITE<int> restricted;
    // Both sets are gathered from the merged path before splitting, extension and pruning change
    // the entries. The marks are applied at the end, to the paths that are finally returned.
    find_unusable_nodes(merged, unusable);
    find_restricted_nodes(merged, restricted);
    split_single_path_into_connected_paths(merged, paths);
    try_merge_first_and_last_paths(paths);
    find_appropriate_endpoints(paths, e0);
    if (RTM_CFG::RTM_REPORT_CRITICAL_CHAIN_LOOP_PRUNE.m_value) loop_prune(paths);
    mark_shared_nodes(paths);
    mark_nodes_as_short_or_long(paths);
    m_chain_type = analyze_type_from_paths(cycle, paths);
    mark_simple_short_path_as_arch_limit(paths);
    mark_unusable_nodes(paths, unusable);
    mark_restricted_nodes(paths, restricted);

    // A single loop starts at its first keeper.
    if (m_chain_type == RTM_CHAIN::RTL_LOOP_TYPE && paths.size() == 1) {
        RTM_NC_PATH& loop = paths.front();
        const auto keeper = std::find_if(loop.begin(), loop.end(), [](const RTM_NC_PATH_ENTRY& x) {
            return x.get_rnl_node().is_present() && x.get_rnl_node().is_keeper();
        });
        // Rotation keeps the cyclic order and changes only where the listing begins: [g K h]
        // becomes [K h g]. A loop without a keeper is left as it is.
        if (keeper != loop.end()) std::rotate(loop.begin(), keeper, loop.end());
    }
    return m_chain_type;
}

// Extends the ends of the paths beyond the cycle, except at the seam of a closed cycle, where the
// walk simply continues in another path or in the same one.
void RTM_NC_ANALYZER::find_appropriate_endpoints(RTM_NC_PATHS& paths, const RBF_EDGE*)
{
    if (paths.empty()) return;
    for (const RTM_NC_PATH& p : paths) RTM_ASSERT(!p.empty());
    const RTM_NC_PATH& first = paths.front();
    const RTM_NC_PATH& last = paths.back();
    RNL_NODE_P s;
    RNL_NODE_P e;
    if (paths.size() == 1) {
        s = first.front().get_rnl_node();
        e = first.back().get_rnl_node();
    } else {
        s = first.front().is_on_bwd_path() ? first.back().get_rnl_node() : first.front().get_rnl_node();
        e = last.front().is_on_bwd_path() ? last.back().get_rnl_node() : last.front().get_rnl_node();
    }
    const bool closed = s == e && first.front().is_on_bwd_path() == last.front().is_on_bwd_path();
    const size_t last_k = paths.size() - 1;
    for (size_t k = 0; k < paths.size(); ++k) {
        RTM_NC_PATH& p = paths[k];
        const bool b = p.front().is_on_bwd_path();
        // Both flags are read before either end is edited, because trimming and extending change
        // which entries are front and back.
        const bool vlat_first =
            rtm_nc_is_kind(p.front().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT], {RBF_EDGE::VLAT_LIMIT});
        const bool vlat_last =
            rtm_nc_is_kind(p.back().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT], {RBF_EDGE::VLAT_LIMIT});
        // The seam is at the front of a forward first path or of a backward last path, since
        // backward paths are stored reversed. Those ends are skipped when the cycle is closed;
        // other fronts are extended.
        if (!closed || (b && k != last_k) || (!b && k != 0)) {
            if (vlat_first) trim_path_backward(p);
            extend_path_backward(p);
        }
        // The same rule for the back, where the seam belongs to a backward first path or a forward
        // last path. A single closed path is therefore extended at neither end.
        if (!closed || (b && k != 0) || (!b && k != last_k)) {
            if (vlat_last) trim_path_forward(p);
            RTM_NC_PATH ext;
            extend_helper(p, ext, p.back().get_rnl_node(), true);
            if (!ext.empty()) {
                for (RTM_NC_PATH_ENTRY& x : ext) {
                    // Extension entries take over the direction of the path so that it stays
                    // uniform, and are flagged to tell them from entries of the cycle itself.
                    x.m_is_on_bwd_path = p.back().m_is_on_bwd_path;
                    x.m_is_extension = true;
                }
                // The node constraint is lifted off the old end before the merge and set on the
                // new one afterwards, so that it stays on the last entry of the path.
                const RBF_EDGE* kept = p.back().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT];
                p.back().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT] = nullptr;
                simple_merge_paths(p, ext);
                p.back().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT] = kept;
            }
        }
    }
}
