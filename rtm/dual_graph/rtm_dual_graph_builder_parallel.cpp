// The parallel dual-graph builder: concurrent EA-set searches, the commit
// pool and the single-threaded assembly of the committed sets.
#include <algorithm>
#include <exception>
#include <mutex>
#include <string>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_group.h>

#include "host/gen/gen_profile_bins.h"
#include "host/ktl/ktl_support.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph_builder.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/hold/rtm_vlat_info.h"

// Builds the retimer dual graph in which keeper slots become edges and the regions between them
// become nodes. Parallel passes first flag useless nodes and edges, then each candidate keeper
// starts a forward and a backward search that gathers one region's emitters, accepters and inner
// nodes. Finished regions go to the commit pool, which lets one thread win each region and sets
// claim bits that the other searches read. Once the searches are done, the pool sorts the regions
// by key and one thread turns them into graph nodes and edges. The phases must run in that order,
// because each reads flags, claims or sets that the phase before it completed.
RTM_FILE_INIT();

namespace {

// Both arms are void expressions, so the check works as an ordinary statement, and the report
// carries the file and line of the place that uses it.
#define RTM_PRL_CHECK(cond, text)                                                                                      \
    ((cond) ? static_cast<void>(0) : MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__))

using PRL = RTM_PRL_DUAL_GRAPH_BUILDER;
using TRAVERSAL_MODE = RTM_DUAL_GRAPH_COMMON::TRAVERSAL_MODE;
constexpr TRAVERSAL_MODE FORWARD = RTM_DUAL_GRAPH_COMMON::FORWARD_TRAVERSAL;
constexpr TRAVERSAL_MODE BACKWARD = RTM_DUAL_GRAPH_COMMON::BACKWARD_TRAVERSAL;

// This count sizes the pool's claim bits and key flags, so node ids handed to the pool must lie
// below it. A view without a TDB netlist counts as empty.
int l_view_node_count(const RNL_NETLIST& view)
{
    if (view.is_rtm_based()) return view.get_rtm_netlist()->get_num_nodes();
    return view.get_tdb_netlist() == nullptr ? 0 : view.get_tdb_netlist()->get_node_count();
}

// The view must hold a netlist here, since the null case is handled only by the node count above.
// The result can be empty for an unused id, which the edge pass tests for.
RNL_EDGE_P l_find_edge(const RNL_NETLIST& view, int id)
{
    if (view.is_rtm_based()) return RNL_EDGE_P(view.get_rtm_netlist()->find_edge(id));
    return RNL_EDGE_P(static_cast<const TDB_EDGE*>(view.get_tdb_netlist()->get_edge(id)));
}

// A build flag; an id beyond the array means the netlist changed after the
// flags were filled.
unsigned char l_flag(const RTM_BUILD_FLAGS& flags, int id)
{
    if (id < 0 || static_cast<size_t>(id) >= flags.size())
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "build flag index %d outside [0, %zu)", id,
                                        flags.size());
    return flags[static_cast<size_t>(id)];
}

// The loops' settings: grain 1, the auto partitioner, a context of their
// own. An empty range runs nothing.
template <class BODY>
void l_parallel_for(const char* bin_name, int n, const BODY& body)
{
    GEN_SCOPED_PROFILE_BIN bin(bin_name, "RTM");
    if (n <= 0) return;
    tbb::task_group_context context;
    // TBB cancels the rest of the loop when a body throws and rethrows the exception in the
    // calling thread, which is how an error in a search reaches the handlers in new_flow. The call
    // returns only after the ids have been worked through, so the next phase sees finished data.
    tbb::parallel_for(
        tbb::blocked_range<int>(0, n, 1),
        [&](const tbb::blocked_range<int>& range) {
            // A thread may get several consecutive ids in one range, but the order between ranges
            // is not fixed, so a body must not depend on another id's result.
            for (int id = range.begin(); id != range.end(); ++id) body(id);
        },
        tbb::auto_partitioner(), context);
}

// Sorting removes the hash set's iteration order, which can vary with the node a search began
// from. Two threads that found the same region therefore produce identical vectors.
template <class SET>
void l_sorted_copy(const SET& from, PRL::ID_VEC& to)
{
    to.clear();
    for (const int id : from) to.push_back(id);
    std::sort(to.begin(), to.end());
}

// Returns the smallest id, or the largest int for an empty set, so that an empty side loses the
// comparison when a commit key is chosen.
int l_min_or_max(const PRL::NODE_ID_SET& set)
{
    int m = 0x7FFFFFFF;
    for (const int id : set) m = std::min(m, id);
    return m;
}

}  // namespace

// =============================================================================
// Commit sets and the pool
// =============================================================================

PRL::EA_COMMIT_SET& PRL::EA_COMMIT_SET::operator=(const EA_SET& set)
{
    l_sorted_copy(set.m_emitters, m_emitters);
    l_sorted_copy(set.m_accepters, m_accepters);
    l_sorted_copy(set.m_nodes, m_nodes);
    m_cut_edges.clear();
    m_cut_edges.insert(m_cut_edges.end(), set.m_cut_edges.begin(), set.m_cut_edges.end());
    // Cut edges were appended in visiting order, which depends on the start node. Sorting them
    // makes the later keeper lookups run in the same order whichever thread won the region.
    std::sort(m_cut_edges.begin(), m_cut_edges.end());
    m_vlat_kinds = set.m_vlat_kinds;
    m_failed = set.m_failed;
    m_scc = set.m_scc;
    return *this;
}

// The negative test has to come before the cast, and an id past the end is reported rather than
// read. Claims go through this check before they write a bit.
bool PRL::EA_SET_COMMIT_POOL::l_test(const KTL_CONCURRENT_BOOL_VECTOR& bits, int id)
{
    if (id < 0 || static_cast<unsigned int>(id) >= bits.size())
        MSG_INTERNAL_ERROR::report("Out-of-range in KTL_BOOL_VECTOR", "RTM", __FILE__, __LINE__);
    return bits[static_cast<unsigned int>(id)];
}

// Each thread's committed sets, (key, set) in commit order.
struct PRL::EA_SET_COMMIT_POOL::BUFFERS
{
    using KEYED = std::vector<std::pair<int, EA_COMMIT_SET>>;
    // The two lists keep separate key spaces: key 7 here means the region whose smallest emitter
    // is 7, while key 7 in the other list names a region by its accepter. Thread-local vectors let
    // commits append without a lock.
    tbb::enumerable_thread_specific<KEYED> emitter_keyed;
    tbb::enumerable_thread_specific<KEYED> accepter_keyed;
};

PRL::EA_SET_COMMIT_POOL::EA_SET_COMMIT_POOL() : m_buffers(std::make_unique<BUFFERS>()) {}

// The destructor is defined here, after BUFFERS is complete, because unique_ptr needs the full
// type to delete it.
PRL::EA_SET_COMMIT_POOL::~EA_SET_COMMIT_POOL() = default;

// Must not run while searches are active, since it drops the buffers and replaces the arrays they
// use. A negative count is treated as zero, after which no key is in range.
void PRL::EA_SET_COMMIT_POOL::reset(int node_count)
{
    m_buffers->emitter_keyed.clear();
    m_buffers->accepter_keyed.clear();
    const unsigned int bits = static_cast<unsigned int>(std::max(node_count, 0));
    for (KTL_CONCURRENT_BOOL_VECTOR* v : {&m_emitter_claimed, &m_accepter_claimed, &m_node_claimed}) {
        // Shrinking to zero first makes each bit a newly added one that takes the false fill, so
        // no claim survives from an earlier run.
        v->resize(0, false);
        v->resize(bits, false);
    }
    for (auto* taken : {&m_emitter_key_taken, &m_accepter_key_taken}) {
        taken->reset(new std::atomic<unsigned char>[bits]);
        // The array comes from a plain new, so the flags are given their zero explicitly. Relaxed
        // stores are enough because no search is running yet.
        for (unsigned int i = 0; i < bits; ++i) (*taken)[i].store(0, std::memory_order_relaxed);
    }
    m_key_count = bits;
    m_committed_count.store(0);
}

bool PRL::EA_SET_COMMIT_POOL::try_commit_thread_safe(EA_SET&& set, bool keep_nodes)
{
    if (set.m_emitters.empty() && set.m_accepters.empty())
        MSG_INTERNAL_ERROR::report("Illegal operation: Trying to commit empty emitter-accepter set", "RTM", __FILE__,
                                   __LINE__);
    // The key is the region's smallest slot id, and ties go to the emitters. Emitters {12, 5} with
    // accepters {9} give min_e 5 and min_a 9, so the region is emitter-keyed with key 5. With no
    // emitters, min_e is the largest int and the key is accepter 9.
    const int min_e = l_min_or_max(set.m_emitters);
    const int min_a = l_min_or_max(set.m_accepters);
    const int key = std::min(min_e, min_a);
    const bool emitter_keyed = min_e <= min_a;
    if (key < 0 || static_cast<unsigned int>(key) >= m_key_count)
        MSG_INTERNAL_ERROR::report("Out-of-range in KTL_BOOL_VECTOR", "RTM", __FILE__, __LINE__);
    // One exchange decides which of the threads that found the region
    // commits it; the others found the same set.
    std::atomic<unsigned char>& taken = (emitter_keyed ? m_emitter_key_taken : m_accepter_key_taken)[key];
    // The losers leave before touching any claim bit, so the overlap assertion in commit_claimed
    // does not fire for two threads that found the same region.
    if (taken.exchange(1, std::memory_order_acq_rel) != 0) return false;
    EA_COMMIT_SET commit;
    if (!keep_nodes) {
        NODE_ID_SET nodes;
        // The nodes are swapped out so that the copy does not spend time sorting and storing them,
        // then swapped back because commit_claimed still has to claim them.
        std::swap(nodes, set.m_nodes);
        commit = set;
        std::swap(nodes, set.m_nodes);
    } else {
        commit = set;
    }
    commit_claimed(emitter_keyed, key, std::move(commit), set.m_nodes);
    return true;
}

// The caller must already have won the key. Nothing here arbitrates between threads: a bit that is
// already set is treated as a broken invariant, not as a lost race.
void PRL::EA_SET_COMMIT_POOL::commit_claimed(bool emitter_keyed, int key, EA_COMMIT_SET&& commit,
                                             const NODE_ID_SET& nodes)
{
    // A slot or node of another committed set: the regions overlap.
    auto claim = [](KTL_CONCURRENT_BOOL_VECTOR& bits, int id) {
        const bool committed_ref = l_test(bits, id);
        RTM_ASSERT(!committed_ref);
        bits._set(static_cast<unsigned int>(id), true);
    };
    // The bits appear one by one, so another search may see only some of them. That does no harm:
    // a search that meets one gives up, and one that meets none completes the region and loses the
    // key exchange.
    for (const int id : commit.m_emitters) claim(m_emitter_claimed, id);
    for (const int id : commit.m_accepters) claim(m_accepter_claimed, id);
    // Region nodes are claimed whether or not they are kept.
    for (const int id : nodes) claim(m_node_claimed, id);
    (emitter_keyed ? m_buffers->emitter_keyed : m_buffers->accepter_keyed).local().emplace_back(key, std::move(commit));
    m_committed_count.fetch_add(1);
}

// Sums over the threads' lists, so the figure is meaningful only when no thread is committing.
size_t PRL::EA_SET_COMMIT_POOL::emitter_keyed_count() const
{
    size_t n = 0;
    for (const BUFFERS::KEYED& b : m_buffers->emitter_keyed) n += b.size();
    return n;
}

size_t PRL::EA_SET_COMMIT_POOL::accepter_keyed_count() const
{
    size_t n = 0;
    for (const BUFFERS::KEYED& b : m_buffers->accepter_keyed) n += b.size();
    return n;
}

// Fixes the order of the regions, and with it the order in which graph nodes are created:
// emitter-keyed sets first, then accepter-keyed ones, each by rising key. Emitter keys 8 and 3
// with accepter key 2 come out as 3, 8, 2.
void PRL::EA_SET_COMMIT_POOL::indexify_ea_sets(std::vector<EA_COMMIT_SET>& out)
{
    GEN_SCOPED_PROFILE_BIN bin("indexify_ea_sets", "RTM");
    out.clear();
    out.reserve(static_cast<size_t>(m_committed_count.load()));
    for (tbb::enumerable_thread_specific<BUFFERS::KEYED>* buffers :
         {&m_buffers->emitter_keyed, &m_buffers->accepter_keyed}) {
        // Only keys and pointers are sorted, not the sets themselves. The pointers lead into the
        // thread buffers, which must stay unchanged until the sets have been moved out and may be
        // cleared only after that.
        std::vector<std::pair<int, EA_COMMIT_SET*>> entries;
        for (BUFFERS::KEYED& b : *buffers)
            for (auto& entry : b) entries.emplace_back(entry.first, &entry.second);
        // Keys are unique: the order is the key order, whichever thread
        // committed a set.
        tbb::parallel_sort(entries.begin(), entries.end(),
                           [](const std::pair<int, EA_COMMIT_SET*>& a, const std::pair<int, EA_COMMIT_SET*>& b) {
                               return a.first < b.first;
                           });
        for (const auto& entry : entries) out.push_back(std::move(*entry.second));
        buffers->clear();
    }
}

// =============================================================================
// The search
// =============================================================================

bool PRL::thread_safe_find_single_ea_set(EA_SET* out_ea_set, RNL_NODE_P start_keeper_node,
                                         TRAVERSAL_MODE start_dir) const
{
    // Walks depth first with an explicit stack. Forward crossings reach accepters, and each
    // accepter is then walked backward to find further emitters; inner nodes are walked both ways.
    // If e1 and e2 feed n and n feeds a1, a start at e1 finds n and a1, then n's backward pass
    // finds e2. False means that a committed set already covers part of the region, and the output
    // is then incomplete and must not be used.
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    RTM_ASSERT(start_keeper_node);
    RTM_ASSERT(m_drix_slot_mgr.is_node_keeper_site(start_keeper_node));
    RTM_ASSERT(out_ea_set);
    EA_SET& out = *out_ea_set;
    out.m_failed = false;
    out.m_scc = false;
    // The caller's set may come from the search before: small tables keep
    // their room.
    constexpr unsigned int kept_slots = 4096;
    out.m_emitters.clear_keeping(kept_slots);
    out.m_accepters.clear_keeping(kept_slots);
    out.m_nodes.clear_keeping(kept_slots);
    out.m_cut_edges.clear();
    out.m_vlat_kinds.fill(false);

    const int start_id = start_keeper_node.get_debug_id();
    if (start_dir == FORWARD) {
        // The claim tested depends on the direction, because one slot can be the emitter of one
        // region and the accepter of another.
        if (m_pool.is_emitter_claimed(start_id)) return false;
        // The start is entered by hand, since no edge has to lead back to it. A keeper without
        // usable edges thus still yields a region of its own.
        out.m_emitters.insert(start_id);
    } else {
        RTM_PRL_CHECK(start_dir == BACKWARD, "start_dir == BACKWARD_TRAVERSAL");
        if (m_pool.is_accepter_claimed(start_id)) return false;
        out.m_accepters.insert(start_id);
    }
    RTM_DUAL_GRAPH_COMMON::BACKTRACK_STACK stack;
    stack.push_node(start_keeper_node, view, start_dir, true);

    while (!stack.empty()) {
        RTM_DUAL_GRAPH_COMMON::BACKTRACK_STACK_ELEMENT& top = stack.top();
        if (top.fanout_exhausted() && top.synch_exhausted()) {
            stack.pop();
            continue;
        }
        const TRAVERSAL_MODE current_dir = top.m_mode;
        RTM_PRL_CHECK(current_dir == FORWARD || current_dir == BACKWARD,
                      "current_dir == FORWARD_TRAVERSAL || current_dir == BACKWARD_TRAVERSAL");
        RNL_EDGE_ITER& it = current_dir == FORWARD ? top.m_fanout_it : top.m_synch_it;
        const RNL_EDGE_ITER end = current_dir == FORWARD ? top.m_fanout_end : top.m_synch_end;
        if (it == end) {
            // The pop test above has ruled out both directions being spent, so the edges that
            // remain lie in the other direction.
            top.m_mode = current_dir == FORWARD ? BACKWARD : FORWARD;
            continue;
        }
        const RNL_EDGE_P rnl_edge = *it;
        RTM_ASSERT(rnl_edge);
        const int edge_id = rnl_edge.get_debug_id();
        // a., b. Neither kind of edge is crossed.
        if (l_flag(m_env.m_is_scc_edge, edge_id) != 0) {
            out.m_scc = true;
            ++it;
            continue;
        }
        if (l_flag(m_env.m_is_non_retimable_edge, edge_id) != 0) {
            out.m_failed = true;
            ++it;
            continue;
        }
        // c. Edges skipped for the dual graph; cut edges record their kind
        // now and their keepers later, on the calling thread.
        if (l_flag(m_env.m_should_skip_edge_for_dual_graph, edge_id) != 0) {
            bool cut = false;
            // The flag already says the edge is skipped; the call is repeated to learn whether it
            // is a cut edge. The assertion checks that the stored flag and the fresh answer agree.
            const bool skip = m_skip.should_skip_edge_for_dual_graph_building<RNL_EDGE_P>(rnl_edge, &cut, nullptr);
            RTM_ASSERT(skip);
            if (cut) {
                const VLAT_TYPE kind = l_get_vlat_type(rnl_edge, current_dir, m_skip, m_drix_slot_mgr);
                if (kind != MAX_VLAT) {
                    out.m_vlat_kinds[kind] = true;
                    // Edges are stored only when there is latency info to receive them, which the
                    // assembly later asserts. The kind is recorded either way.
                    if (m_vlat_info != nullptr) out.m_cut_edges.push_back(CUT_EDGE(edge_id, kind));
                }
            }
            // With this setting off, a skipped edge is still crossed below like any other, so the
            // region extends past it.
            if (RTM_CFG::RTM_SKIP_VLAT_EDGES.m_value) {
                ++it;
                continue;
            }
        }
        // e. Cross the edge.
        const RNL_NODE_P next_node = current_dir == FORWARD ? rnl_edge.get_dst_node(view) : rnl_edge.get_src_node(view);
        RTM_ASSERT(next_node);
        const int next_id = next_node.get_debug_id();
        // Reaching a useless node only logs a message; the walk still enters it.
        if (l_flag(m_env.m_is_useless_node, next_id) != 0) {
            const RNL_NODE_P other = current_dir == FORWARD ? rnl_edge.get_src_node(view) : rnl_edge.get_dst_node(view);
            RTM_DBG::msg("WARNING: Hit skipped node %s from %s", next_node.get_string_name(view).c_str(),
                         other ? other.get_string_name(view).c_str() : "<null>");
        }
        // The frame's iterator moves on before anything is pushed, so the walk resumes at the
        // following edge when the pushed node has been popped.
        ++it;
        // f., g. A slot or node claimed by a committed set ends the search.
        const bool keeper = m_drix_slot_mgr.is_node_keeper_site(next_node);
        NODE_ID_SET* target = nullptr;
        bool claimed = false;
        if (keeper && current_dir == FORWARD) {
            target = &out.m_accepters;
            claimed = m_pool.is_accepter_claimed(next_id);
        } else if (keeper) {
            target = &out.m_emitters;
            claimed = m_pool.is_emitter_claimed(next_id);
        } else {
            target = &out.m_nodes;
            claimed = m_pool.is_node_claimed(next_id);
        }
        // Tested before the insert, and even for ids this search already holds, because another
        // thread may commit the same region while this one is still walking it.
        if (claimed) return false;
        // An id already in its set is not pushed again, which is what ends the walk on loops and
        // reconvergent paths. A keeper may still be pushed twice, once as emitter and once as
        // accepter.
        if (!target->insert(next_id)) continue;
        if (keeper)
            stack.push_node(next_node, view, current_dir == FORWARD ? BACKWARD : FORWARD, true);
        else
            stack.push_node(next_node, view, current_dir, false);
    }
    return true;
}

// =============================================================================
// The flow
// =============================================================================

PRL::RTM_PRL_DUAL_GRAPH_BUILDER(RTM_DUAL_GRAPH_BUILDER& builder, const NODE_ID_SET_LITE& dt_node_set)
    : m_env(builder.get_env()),
      m_skip(builder.m_skip),
      m_drix_slot_mgr(builder.m_drix_slot_mgr),
      m_rdg(builder.m_rdg),
      m_vlat_info(builder.m_vlat_info),
      m_node_map(builder.m_node_map),
      m_dt_node_set(dt_node_set)
{}

void RTM_DUAL_GRAPH_BUILDER::new_flow(KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>* dt_node_set)
{
    GEN_SCOPED_PROFILE_BIN bin("new_flow", "RTM");
    RTM_PRL_CHECK(!RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value,
                  "!RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS");
    RTM_ASSERT(dt_node_set);
    RTM_ASSERT(m_rdg);
    try {
        // The set is filled before the builder is constructed with it, and it is read again when
        // buried nodes are marked during assembly.
        RTM_DUAL_GRAPH_COMMON::initialize_node_sets(dt_node_set, *rnl_netlist());
        RTM_PRL_DUAL_GRAPH_BUILDER prl(*this, *dt_node_set);
        prl.pool().reset(l_view_node_count(*rnl_netlist()));
        m_rdg->clear();
        prl.start_prl_dual_graph_construction();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION&) {
        // Internal errors pass through unchanged. This handler has to stand before the general
        // one, which would otherwise be able to wrap them in a second report.
        throw;
    } catch (const std::exception& e) {
        // Broken invariants of the containers reach the host as internal
        // errors.
        MSG_INTERNAL_ERROR::report(e.what(), "RTM", __FILE__, __LINE__);
    }
}

void PRL::start_prl_dual_graph_construction()
{
    GEN_SCOPED_PROFILE_BIN bin("start_prl_dual_graph_construction", "RTM");
    // Graph, pool and committed sets are emptied together, since leftover claims would make
    // searches give up on regions that the new graph lacks.
    m_rdg->clear();
    m_pool.reset(l_view_node_count(*m_drix_slot_mgr.rnl_netlist()));
    m_committed_sets.clear();
    prl_find_all_accepter_emitter_accepter_sets();
    build_dual_graph_from_ea_sets();
}

void PRL::prl_find_all_accepter_emitter_accepter_sets()
{
    GEN_SCOPED_PROFILE_BIN bin("prl_find_all_accepter_emitter_accepter_sets", "RTM");
    const RNL_NETLIST& view = *m_drix_slot_mgr.rnl_netlist();
    const int num_nodes = static_cast<int>(m_env.m_is_useless_node.size());
    const int num_edges = static_cast<int>(m_env.m_is_non_retimable_edge.size());
    // One byte per node rather than vector<bool>, whose packed bits would make neighbouring ids
    // share storage and race in the parallel pass.
    std::vector<unsigned char> candidates(static_cast<size_t>(num_nodes), 0);

    // Each id's bytes are written only by the iteration that owns the id.
    l_parallel_for("Node Check", num_nodes, [&](int id) {
        const RNL_NODE_P node = view.find_node(id);
        const size_t i = static_cast<size_t>(id);
        if (!node) {
            // Ids without a node are marked useless and stay out of the candidates.
            m_env.m_is_useless_node[i] = 1;
            return;
        }
        m_env.m_is_useless_node[i] = RTM_DUAL_GRAPH_COMMON::get_useless_node_flag(node, m_skip);
        candidates[i] = m_env.m_is_useless_node[i] == 0 && m_drix_slot_mgr.is_node_keeper_site(node) ? 1 : 0;
    });
    // This pass must finish before the searches begin, because a search reads the flags of any
    // edge it reaches, not just those of its own id.
    l_parallel_for("Edge Check", num_edges, [&](int id) {
        const RNL_EDGE_P edge = l_find_edge(view, id);
        if (edge) RTM_DUAL_GRAPH_COMMON::set_edge_build_flags(edge, m_env);
    });
    // Inner nodes are read after the commit only to fill the node map, so without a map they are
    // claimed but not stored.
    const bool keep_nodes = m_node_map != nullptr;
    // One search set a thread, reused: a commit copies what it keeps, and
    // the searches by the thousand take no room from a heap the threads may
    // share.
    tbb::enumerable_thread_specific<EA_SET> search_sets;
    l_parallel_for("Parallel Processing", num_nodes, [&](int id) {
        if (candidates[static_cast<size_t>(id)] == 0) return;
        const RNL_NODE_P node = view.find_node(id);
        if (!node) return;
        for (const TRAVERSAL_MODE mode : {FORWARD, BACKWARD}) {
            // A cheap early exit that avoids repeating a finished search. It may miss a claim that
            // is just being made; the key exchange still settles who commits.
            if (mode == FORWARD ? m_pool.is_emitter_claimed(id) : m_pool.is_accepter_claimed(id)) continue;
            EA_SET& set = search_sets.local();
            // Skipping loses nothing: the claim that stopped the search belongs to a region that
            // another commit is already storing.
            if (!thread_safe_find_single_ea_set(&set, node, mode)) continue;
            if (set.m_emitters.empty() && set.m_accepters.empty()) continue;
            (void)m_pool.try_commit_thread_safe(std::move(set), keep_nodes);
        }
    });
    RTM_DBG::msg("Parallel Committed %llu Emitter-Accepter Sets in Total", m_pool.get_committed_count());
}

// Needs the final claim bits, so it runs after the searches. Records are indexed by node id, and a
// slot claimed both as emitter and as accepter gets a single record because it becomes a single
// edge. Ids that are not claimed keep their default record.
std::vector<PARAMS_FOR_EDGE_CREATION> PRL::figure_out_edge_creation_params(unsigned long long& num_valid) const
{
    GEN_SCOPED_PROFILE_BIN bin("figure_out_edge_creation_params", "RTM");
    const RNL_NETLIST& view = *m_drix_slot_mgr.rnl_netlist();
    const int num_nodes = static_cast<int>(m_env.m_is_useless_node.size());
    std::vector<PARAMS_FOR_EDGE_CREATION> params(static_cast<size_t>(num_nodes));
    l_parallel_for("figure_out_edge_creation_params loop", num_nodes, [&](int id) {
        if (!m_pool.is_emitter_claimed(id) && !m_pool.is_accepter_claimed(id)) return;
        const RNL_NODE_P rnl_node = view.find_node(id);
        RTM_ASSERT(rnl_node);
        PARAMS_FOR_EDGE_CREATION& record = params[static_cast<size_t>(id)];
        record.m_drix_slot_id = m_drix_slot_mgr.get_id_from_keeper_site(rnl_node);
        record.m_is_valid = true;
        record.figure_out_non_drix_slot_fields(rnl_node, m_env);
    });
    // Counted afterwards: one shared counter was a contended line per node.
    num_valid = 0;
    for (const PARAMS_FOR_EDGE_CREATION& record : params) num_valid += record.is_valid() ? 1 : 0;
    return params;
}

void PRL::build_dual_graph_from_ea_sets()
{
    GEN_SCOPED_PROFILE_BIN bin("build_dual_graph_from_ea_sets", "RTM");
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    RTM_DONT_TOUCH_MGR& dont_touch_mgr = m_env.m_dont_touch_mgr;
    m_rdg->clear();
    // The host node is created before any region, so the region nodes follow it.
    m_rdg->create_host_node();

    unsigned long long num_valid = 0;
    const std::vector<PARAMS_FOR_EDGE_CREATION> params = figure_out_edge_creation_params(num_valid);
    {
        GEN_SCOPED_PROFILE_BIN reserving("Reserving", "RTM");
        // Each valid slot becomes one edge, and that edge can stand in one node's out list and
        // another's in list, hence the factor of two: 100 valid slots reserve 100 edges and 200
        // list entries.
        m_rdg->reserve(m_rdg->get_num_nodes() + static_cast<unsigned int>(m_pool.get_committed_count()),
                       m_rdg->get_num_edges() + static_cast<unsigned int>(num_valid),
                       m_rdg->get_combined_edge_list_size() + 2 * static_cast<unsigned int>(num_valid));
    }
    m_pool.indexify_ea_sets(m_committed_sets);

    GEN_SCOPED_PROFILE_BIN adding("Adding Edges", "RTM");
    std::vector<int> node_to_edge;
    // Creates a slot's edge on first use and returns the same one afterwards, which is what joins
    // two regions. If slot 5 is an accepter of the first set and an emitter of the fourth, the
    // first set creates the edge and the fourth reuses it. Edge numbering thus follows the sorted
    // sets, not thread timing.
    auto edge_of = [&](int id) -> unsigned int {
        if (static_cast<size_t>(id) >= node_to_edge.size()) node_to_edge.resize(static_cast<size_t>(id) + 1, -1);
        // The reference is taken after the resize, which may move the storage.
        int& edge = node_to_edge[static_cast<size_t>(id)];
        if (edge == -1) {
            if (static_cast<size_t>(id) >= params.size())
                MSG_INTERNAL_ERROR::report("RTM_GENERIC_VECTOR_MAP: Value out of range!", "RTM", __FILE__, __LINE__);
            const PARAMS_FOR_EDGE_CREATION& record = params[static_cast<size_t>(id)];
            RTM_ASSERT(record.is_valid());
            edge = static_cast<int>(m_rdg->create_edge(record));
        }
        return static_cast<unsigned int>(edge);
    };
    std::vector<unsigned int> in_edges;
    std::vector<unsigned int> out_edges;
    for (const EA_COMMIT_SET& set : m_committed_sets) {
        in_edges.clear();
        out_edges.clear();
        // Emitters drive the region and so become its in-edges; accepters receive from it and
        // become its out-edges.
        for (const int id : set.m_emitters) in_edges.push_back(edge_of(id));
        for (const int id : set.m_accepters) out_edges.push_back(edge_of(id));
        const RDG_NODE_ID id = m_rdg->create_node(in_edges, out_edges).get_id();
        // A region that met both an SCC edge and a non-retimable edge is recorded only as an SCC.
        if (set.m_scc)
            dont_touch_mgr.add_non_slot_scc(id);
        else if (set.m_failed)
            dont_touch_mgr.add_failed_ea(id);

        RDG_NODE& node = m_rdg->get_node(id);
        for (int k = 0; k < 4; ++k)
            if (set.m_vlat_kinds[static_cast<size_t>(k)]) node.set_variable_latency_type(static_cast<VLAT_TYPE>(k));
        l_check_if_variable_latency_terminal(&node, m_vlat_info, set.m_emitters, set.m_accepters, dont_touch_mgr,
                                             m_drix_slot_mgr, false);
        l_check_if_variable_latency_terminal(&m_rdg->get_node(id), m_vlat_info, set.m_emitters, set.m_accepters,
                                             dont_touch_mgr, m_drix_slot_mgr, true);
        RTM_DUAL_GRAPH_COMMON::finish_region_dont_touches(id, !set.m_emitters.empty(), !set.m_accepters.empty(), *m_rdg,
                                                          dont_touch_mgr, m_drix_slot_mgr);
        if (m_node_map != nullptr) {
            // Worked out once per region, because the answer depends on the region's node and not
            // on the single inner node.
            const bool fed = l_fed_by_ram_or_dsp_buried_slot(m_rdg->get_node(id), *m_rdg, m_drix_slot_mgr);
            for (const int node_id : set.m_nodes) {
                m_node_map->set_id(node_id, id);
                // The node map is filled for each inner node, but only nodes in the don't-touch
                // set are marked as buried, and none are when the region is fed by such a slot.
                if (!m_dt_node_set.empty() && m_dt_node_set.exists(node_id) && !fed)
                    dont_touch_mgr.add_non_slot_buried(id, view->get_atom_from_node(view->find_node(node_id)));
            }
        }
        const CUT_EDGE_VEC& vlat_edge_vec = set.m_cut_edges;
        RTM_ASSERT(vlat_edge_vec.empty() || (m_vlat_info != nullptr));
        // The lookup the search put off. It updates the shared latency info and needs the region's
        // node id, which exists only now.
        for (const CUT_EDGE& cut : vlat_edge_vec)
            m_vlat_info->find_reachable_keepers(l_find_edge(*view, cut.first), id, cut.second);
    }

    // Runs after the last set, since any later region may still give an existing edge its second
    // end. The sort and the trimming follow once the graph's contents are fixed.
    m_rdg->finalize_edges();
    if (m_vlat_info != nullptr) m_vlat_info->finalize_info();
    m_rdg->topologic_sort();
    m_rdg->shrink_to_fit();
    RTM_DBG::msg("Created Retimer Dual Graph with %llu Nodes and %llu Edges",
                 static_cast<unsigned long long>(m_rdg->get_num_nodes()),
                 static_cast<unsigned long long>(m_rdg->get_num_edges()));
}
