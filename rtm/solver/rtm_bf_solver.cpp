// The multi-root Bellman-Ford solve, the all-SCT binary search, the
// negative-cycle handling and the per-SCT searches with their merge.
#include "rtm/solver/rtm_bf_solver.h"
#include "rtm/solver/rtm_bf_tdb_cg.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "host/fio/fio_path.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/prediction/rtm_tdb_cg_pre_solve.h"

RTM_FILE_INIT();

namespace {

using CPU_CLOCK = RTM_BF_RUNTIME_COMMON::THREAD_CPU_TIME;
using CPU_TIMER = RTM_BF_RUNTIME_COMMON::TIMER<CPU_CLOCK>;

// Consecutive phases of one solve on the thread's CPU clock. Phases that
// meet share one clock reading (each reading is a system call): next() ends
// the running phase and starts the following one at a single reading. The
// total runs from construction to finish().
class L_PHASE_TIMERS
{
public:
    // After construction the total alone is running. The owner must call begin() once, then next()
    // for each further phase and finish() last; next() and finish() assert that a phase is
    // running.
    explicit L_PHASE_TIMERS(CPU_TIMER& total) : m_total(total) { start_at(m_total, CPU_CLOCK::now()); }

    // Starts the first phase at a reading of its own (the work before it
    // belongs to the total only).
    void begin(CPU_TIMER& phase)
    {
        RTM_ASSERT(m_phase == nullptr);
        m_now = CPU_CLOCK::now();
        start_at(phase, m_now);
        m_phase = &phase;
    }
    // Ends the running phase and starts `phase` at one reading. `read` false
    // reuses the last reading (nothing ran since it: the phase is empty).
    void next(CPU_TIMER& phase, bool read = true)
    {
        // The running phase is closed first because end() refreshes m_now, and the new phase
        // starts at that same value. No time falls between two phases.
        end(read);
        start_at(phase, m_now);
        m_phase = &phase;
    }
    // Ends the running phase and the total at one reading.
    void finish()
    {
        end(true);
        stop_at(m_total, m_now);
    }

private:
    void end(bool read)
    {
        RTM_ASSERT(m_phase != nullptr);
        if (read) m_now = CPU_CLOCK::now();
        stop_at(*m_phase, m_now);
        m_phase = nullptr;
    }
    // TIMER::start and stop at the given reading.
    static void start_at(CPU_TIMER& timer, double now)
    {
        RTM_ASSERT(!timer.running);
        timer.started_at = now;
        ++timer.count;
        timer.running = true;
    }
    static void stop_at(CPU_TIMER& timer, double now)
    {
        RTM_ASSERT(timer.running);
        timer.total += now - timer.started_at;
        timer.running = false;
    }

    CPU_TIMER& m_total;
    CPU_TIMER* m_phase = nullptr;
    double m_now = 0.0;
};

// A host profile bin, open for the life of the object (closed on every way
// out, internal errors included). The outermost bin of an operation carries
// the tag "RTM".
class L_PROFILE_BIN
{
public:
    // The name pointer is kept, not the text, and is used again to close the bin, so the string
    // must outlive the object.
    L_PROFILE_BIN(const char* name, bool outer) : m_name(name)
    {
        if (outer)
            GEN_PROFILE_BINS::open_with_tag(name, "RTM", 0x7FFFFFFF);
        else
            GEN_PROFILE_BINS::open(name, 0x7FFFFEFF);
    }
    ~L_PROFILE_BIN() { close(); }
    L_PROFILE_BIN(const L_PROFILE_BIN&) = delete;
    L_PROFILE_BIN& operator=(const L_PROFILE_BIN&) = delete;
    // Ends a bin before its scope does. Clearing m_open makes the later call from the destructor
    // do nothing, so a bin is closed once.
    void close()
    {
        if (m_open) GEN_PROFILE_BINS::close(m_name);
        m_open = false;
    }

private:
    const char* m_name;
    bool m_open = true;
};

bool l_solver_verbose() { return RTM_CFG::RTM_SOLVER_VERBOSE.m_value; }

// The lines that also need the host's "RTM" channel at level 2.
bool l_solver_verbose_on_channel()
{
    return RTM_CFG::RTM_SOLVER_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2);
}

// The run statistic "Number of negative cycles found".
std::atomic<int64_t>& l_negative_cycles_counter()
{
    // C++ runs the initialiser of a local static once even when several threads arrive together,
    // so the table is searched a single time. A name that is not in it gives -1 and trips the
    // assert below.
    static const int s_index = [] {
        for (int i = 0; i < RTM_STATS::NUM_INT_STATS; ++i)
            if (std::strcmp(RTM_STATS::INT_STATS_NAMES[i], "Number of negative cycles found") == 0) return i;
        return -1;
    }();
    RTM_ASSERT(s_index >= 0);
    return RTM_STATS::INT_STATS[s_index];
}

// Limits a 64-bit difference to the int range. A label that falls from 10 to -2147483648 changes
// by -2147483658, which is returned as -2147483648 instead of wrapping to a positive number.
inline int32_t l_clamp_to_int32(int64_t v)
{
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, std::numeric_limits<int32_t>::min()),
                                                  std::numeric_limits<int32_t>::max()));
}

// ms stated at the relationship of `at`.
RTM_SLACK l_restate(const RTM_SLACK& ms, const RTM_SLACK& at)
{
    // Keeps the relationship of `at` and replaces its slack through the ratio of ms. A slack of
    // -50 at relationship 1000 hands over the ratio -0.05. A relationship below 1 would divide by
    // zero or flip the sign, so a very low ratio takes its place.
    RTM_SLACK out = at;
    out.set_slack_ratio(ms.m_relationship < 1 ? -2147483647.0 : static_cast<double>(ms.m_slack) / ms.m_relationship);
    return out;
}

// Same slacks, relationships and enabled bits.
bool l_same_bounds(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b)
{
    // The raw fields are compared, so a bound restated at another relationship counts as changed
    // even when its ratio is the same. binary_solve uses this to notice an iteration that moved
    // neither bound.
    if (a.size() != b.size() || !(a.m_ct_enabled == b.m_ct_enabled)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].m_slack != b[i].m_slack || a[i].m_relationship != b[i].m_relationship) return false;
    return true;
}

// Gives the plain vector behind a pointer to a unique_ptr, or null when the pointer is null, owns
// nothing or owns an empty vector. The last case arises for graphs that do not compute weights:
// the callers still create a vector, but nothing fills it.
template <class UPTR>
auto l_held_vector(const UPTR* weights) -> decltype(weights->get())
{
    if (weights == nullptr || !*weights || (*weights)->empty()) return nullptr;
    return weights->get();
}

// A guard on the all-SCT search, which has no natural iteration limit: 64
// iterations close any 32-bit target window with a sound pivot, for each SCT.
// A failed solve reports one negative cycle and so lowers the high bound of
// one SCT only: a search over n SCTs may need a failure per SCT before its
// first success, so the guard is 64 iterations per SCT.
constexpr int l_max_binary_solve_iterations_per_sct = 64;

}  // namespace

std::string BINARY_SEARCH_SETTINGS::stringify() const
{
    char buf[128];
    std::snprintf(buf, sizeof(buf), "P=%u D=%u I=%u M=%u", pivot, pivot_denom, adaptive_pivot_increment,
                  adaptive_pivot_max);
    return buf;
}

void rtm_bf_check_weight_arguments(const void* thread_edge_weight_vec_uptr_ptr,
                                   const void* global_adjusted_weights_raw_ptr)
{
    // The two null tests are equal when both sources are given and when both are missing. Either
    // case is an internal error, because solve would not know which weights to read.
    if ((thread_edge_weight_vec_uptr_ptr == nullptr) == (global_adjusted_weights_raw_ptr == nullptr)) {
        RTM_DBG::msg("thread_edge_weight_vec_uptr_ptr=%p, global_adjusted_weights_raw_ptr=%p",
                     thread_edge_weight_vec_uptr_ptr, global_adjusted_weights_raw_ptr);
        MSG_INTERNAL_ERROR::report("MBFCT Solver Complaints: One and only one must be provided: "
                                   "thread_edge_weight_vec_uptr_ptr or global_adjusted_weights_raw_ptr",
                                   "RTM", __FILE__, __LINE__);
    }
}

// ---------------------------------------------------------------------------
// The solve
// ---------------------------------------------------------------------------

template <class G>
template <class POLICY, class F>
void RTM_MBFCT_SOLVER<G>::for_each_copied_edge(const G& graph, short sct, uint32_t u, F&& f) const
{
    // Walks the out-edges of local node u in a fixed order until f returns false. copy_node stores
    // entries in this order and edge_id_at walks it again to turn an entry position back into an
    // edge id, so a change of order or filter must hold for both walks.
    const uint32_t g = POLICY::get_global_node_id_from_local(graph, sct, u);
    if constexpr (std::is_same_v<G, RTM_CONSTRAINT_GRAPH>) {
        // The host has edges into every SCT: walking them all in each SCT's
        // solve grows with the square of the SCT count.
        const RTM_DUAL_GRAPH* dual = graph.dual_graph();
        if (sct >= 0 && dual != nullptr && dual->has_host_node() && g == dual->get_host_node_id()) {
            // The shared_ptr is held for the length of the walk, which keeps the lists alive while
            // they are read. Disabled edges are left out before f sees them. An all-SCT solve
            // passes -1 and takes the general walk below.
            const std::shared_ptr<const RTM_CONSTRAINT_GRAPH::HOST_SCT_EDGES> host = graph.host_src_edges_by_super_ct();
            for (const RBF_EDGE* e : (*host)[static_cast<size_t>(sct)])
                if (!e->is_disabled() && !f(*e)) return;
            return;
        }
    }
    TRAITS::for_each_out_edge(graph, g, std::forward<F>(f));
}

template <class G>
template <class POLICY>
void RTM_MBFCT_SOLVER<G>::copy_node(const G& graph, short sct, const RTM_SLACK_VEC& thresholds, const WEIGHT* weights,
                                    uint32_t u)
{
    // Fills the range of one node on its first scan. With weights looked up by edge id, the slots
    // were reserved by prepare_edge_copy and are written in place; otherwise the entries are
    // appended, which may move m_copy_edges, so search() fetches its pointer again after this
    // call.
    COPY_RANGE& range = m_copy_ranges[u];
    if constexpr (s_weights_by_id) {
        uint32_t pos = range.m_begin;
        for_each_copied_edge<POLICY>(graph, sct, u, [&](const typename TRAITS::EDGE& e) {
            RTM_ASSERT(pos < range.m_end);
            m_copy_edges[pos] = copy_entry<POLICY>(graph, sct, thresholds, weights, e, pos);
            ++pos;
            return true;
        });
        RTM_ASSERT(pos == range.m_end);
        // Entry j of this node stands for edge id m_first_id + j, so the ids of a node's out-edges
        // must be consecutive and in walk order. Until this store the field holds NOT_COPIED.
        range.m_first_id = TRAITS::first_out_edge_id(graph, POLICY::get_global_node_id_from_local(graph, sct, u));
    } else {
        const uint32_t begin = static_cast<uint32_t>(m_copy_edges.size());
        for_each_copied_edge<POLICY>(graph, sct, u, [&](const typename TRAITS::EDGE& e) {
            const uint32_t pos = static_cast<uint32_t>(m_copy_edges.size());
            RTM_ASSERT(pos < NOT_COPIED);
            m_copy_edges.push_back(copy_entry<POLICY>(graph, sct, thresholds, weights, e, pos));
            return true;
        });
        range.m_begin = begin;
        range.m_end = static_cast<uint32_t>(m_copy_edges.size());
    }
}

template <class G>
template <class POLICY>
inline typename RTM_MBFCT_SOLVER<G>::COPY_EDGE
RTM_MBFCT_SOLVER<G>::copy_entry(const G& graph, short sct, const RTM_SLACK_VEC& thresholds, const WEIGHT* weights,
                                const typename TRAITS::EDGE& e, uint32_t pos)
{
    // Makes the entry for one edge. An edge that may not be used still gets an entry, marked
    // SKIPPED, so that the distance of an entry from the start of its range equals the edge's rank
    // in the walk; edge_id_at depends on that.
    const uint64_t k = TRAITS::edge_id(e);
    const auto entry = [&](uint32_t dst) {
        if constexpr (s_weights_by_id)
            return COPY_EDGE{dst};
        else
            return COPY_EDGE{dst, dst == SKIPPED ? 0 : POLICY::get_weight(graph, e, weights, k)};
    };
    // This verdict holds for the life of the copy, so no threshold record is made. Edges with a
    // threshold term are the ones whose verdict can change between solves.
    if (POLICY::skip_edge_fixed(graph, e, sct, k)) return entry(SKIPPED);
    const long v = POLICY::get_local_bf_node_id(graph, sct, TRAITS::edge_dst(e));
    const uint32_t dst = static_cast<uint32_t>(v);
    RTM_BF_THRESHOLD_TERM term;
    if (!TRAITS::threshold_term(e, term)) return entry(dst);
    // Records the real destination before the entry may be marked SKIPPED below.
    // reapply_thresholds needs it to bring the edge back when a later threshold keeps it.
    m_copy_thresholds.push_back({pos, dst, term});
    // The weight stays for a later solve whose thresholds keep the edge.
    COPY_EDGE c = entry(dst);
    if (rtm_bf_threshold_skip(term, thresholds)) c.m_dst = SKIPPED;
    return c;
}

template <class G>
template <class POLICY>
void RTM_MBFCT_SOLVER<G>::prepare_edge_copy(const G& graph, short sct, const RTM_SLACK_VEC& thresholds,
                                            const WEIGHT* weights, size_t node_count)
{
    // Weights computed per solve change with the thresholds; their graphs
    // keep the topology only inside a scope that says so.
    const uint64_t edit_count = TRAITS::edit_count(graph);
    const bool same_topology = TRAITS::s_computes_weights ? m_topology_scopes > 0 : m_copy_edit_count == edit_count;
    // Graph object, policy, SCT and node count must match as well, because they decide which edges
    // are skipped and how nodes are numbered. A match leaves only the threshold verdicts to
    // refresh.
    m_copy_reused = same_topology && m_copy_valid && m_copy_graph == &graph && m_copy_policy == policy_tag<POLICY>() &&
                    m_copy_sct == sct && m_copy_nodes == node_count;
    if (m_copy_reused) {
        reapply_thresholds(thresholds);
        return;
    }
    // The flag stays false until the last line of this function, so a rebuild that is left halfway
    // is not taken for a usable copy by the next solve.
    m_copy_valid = false;
    m_copy_edges.clear();
    m_copy_thresholds.clear();
    m_copy_thresholds_by_sct.clear();
    m_copy_thresholds_indexed = 0;
    m_copy_wide_ids.clear();
    m_chains.clear();
    remember_thresholds(thresholds);
    if constexpr (s_weights_by_id) {
        static_assert(!POLICY::s_graph_ids_for_all_scts, "a graph that computes weights copies on first pop");
        // Reserves one slot per out-edge and leaves the filling to copy_node. Out-edge counts of
        // 2, 0 and 3 give the ranges 0 to 2, 2 to 2 and 2 to 5, end excluded, and a total of 5.
        m_copy_ranges.resize(node_count);
        uint32_t total = 0;
        for (uint32_t u = 0; u < static_cast<uint32_t>(node_count); ++u) {
            const uint32_t count = TRAITS::out_edge_count(graph, POLICY::get_global_node_id_from_local(graph, sct, u));
            RTM_ASSERT(count < NOT_COPIED - total);
            m_copy_ranges[u] = {total, total + count, NOT_COPIED};
            total += count;
        }
        m_copy_edges.resize(total);
    } else if (sct == -1 && POLICY::s_graph_ids_for_all_scts && node_count == TRAITS::get_num_graph_nodes(graph)) {
        // An all-SCT solve whose node numbers are the graph's own copies everything in one pass.
        // The first callback sizes the storage for the entry count and returns it; the second
        // writes an entry at its position.
        TRAITS::copy_all_out_edges(
            graph, m_copy_ranges,
            [this](uint32_t n) {
                RTM_ASSERT(n < NOT_COPIED);
                m_copy_edges.resize(n);
                return m_copy_edges.data();
            },
            [&](COPY_EDGE* out, const typename TRAITS::EDGE& e, uint32_t pos) {
                out[pos] = copy_entry<POLICY>(graph, -1, thresholds, weights, e, pos);
            });
        if constexpr (std::is_same_v<G, RTM_CONSTRAINT_GRAPH>)
            if (m_split_at_host) build_chains(graph);
    } else {
        // Both ends at NOT_COPIED mean that nothing is stored for the node yet. search() copies a
        // node when it first scans it, so a search that stops early copies only what it scanned.
        m_copy_ranges.assign(node_count, {NOT_COPIED, NOT_COPIED});
    }
    m_copy_graph = &graph;
    m_copy_edit_count = edit_count;
    m_copy_policy = policy_tag<POLICY>();
    m_copy_sct = sct;
    m_copy_nodes = node_count;
    m_copy_valid = true;
}

template <class G>
void RTM_MBFCT_SOLVER<G>::remember_thresholds(const RTM_SLACK_VEC& thresholds)
{
    m_copy_applied.resize(thresholds.size());
    for (size_t i = 0; i < thresholds.size(); ++i) m_copy_applied[i] = thresholds[i];
}

template <class G>
void RTM_MBFCT_SOLVER<G>::reapply_thresholds(const RTM_SLACK_VEC& thresholds)
{
    // Sets entry k to the verdict of the given thresholds. It writes on a real change alone, which
    // keeps the remembered chain outcomes that do not depend on a flipped edge.
    const auto apply = [&](uint32_t k) {
        const COPY_THRESHOLD& t = m_copy_thresholds[k];
        const uint32_t dst = rtm_bf_threshold_skip(t.m_term, thresholds) ? SKIPPED : t.m_dst;
        if (m_copy_edges[t.m_pos].m_dst == dst) return;
        m_copy_edges[t.m_pos].m_dst = dst;
        if (!m_chains.empty()) drop_chain_outcomes(k);
    };
    if (thresholds.size() != m_copy_applied.size()) {
        for (uint32_t k = 0; k < m_copy_thresholds.size(); ++k) apply(k);
        remember_thresholds(thresholds);
        return;
    }
    // Every entry holds the verdict of the last solve's thresholds (entries
    // copied since were checked against that size), so only the entries of
    // SCTs whose threshold changed can change.
    for (uint32_t k = m_copy_thresholds_indexed; k < m_copy_thresholds.size(); ++k) {
        // The lists per SCT are extended with the entries recorded since the previous call, as
        // copying on demand adds entries during a search. m_copy_thresholds_indexed marks how far
        // the lists reach.
        const size_t sct = m_copy_thresholds[k].m_term.m_super_ct;
        if (sct >= m_copy_thresholds_by_sct.size()) m_copy_thresholds_by_sct.resize(sct + 1);
        m_copy_thresholds_by_sct[sct].push_back(k);
    }
    m_copy_thresholds_indexed = static_cast<uint32_t>(m_copy_thresholds.size());
    const size_t scts = std::min(thresholds.size(), m_copy_thresholds_by_sct.size());
    for (size_t sct = 0; sct < scts; ++sct) {
        const RTM_SLACK& now = thresholds[sct];
        RTM_SLACK& before = m_copy_applied[sct];
        // If SCT 1 of three moves from -100 to -50 and the others stay, the entries in list 1
        // alone are tested.
        if (now.m_slack == before.m_slack && now.m_relationship == before.m_relationship) continue;
        before = now;
        for (const uint32_t k : m_copy_thresholds_by_sct[sct]) apply(k);
    }
    // SCTs beyond the lists have no recorded entry yet. Their thresholds are stored all the same,
    // because an entry copied during the coming search is judged by them.
    for (size_t sct = scts; sct < thresholds.size(); ++sct) m_copy_applied[sct] = thresholds[sct];
}

// ---------------------------------------------------------------------------
// The split at the host
// ---------------------------------------------------------------------------

template <class G>
void RTM_MBFCT_SOLVER<G>::build_chains(const G& graph)
{
    // Prepares the split of an all-SCT search. Nodes that are connected without passing through
    // the host form a chain, and chains meet at the host alone, so the effect of one host scan on
    // a chain can be worked out by itself and remembered. m_chains stays empty on the early
    // returns below, which tells solve() to search the whole graph.
    m_chains.clear();
    const uint32_t num_nodes = static_cast<uint32_t>(m_copy_ranges.size());
    const uint32_t host = TRAITS::get_host_node_id(graph);
    if (host >= num_nodes || num_nodes < 2) return;
    // Components without the host over every entry a threshold may keep;
    // given up as soon as large ones hold half the nodes. A large chain holds
    // many threshold entries, so that most solves would simulate it again:
    // only small ones are split off (40 chains of 850 nodes solved 2x slower
    // split than whole).
    constexpr uint32_t MAX_CHAIN_NODES = 256;
    std::vector<uint32_t> up(num_nodes), size(num_nodes, 1);
    for (uint32_t u = 0; u < num_nodes; ++u) up[u] = u;
    uint64_t in_large = 0;
    const auto find = [&](uint32_t u) {
        while (up[u] != u) u = up[u] = up[up[u]];
        return u;
    };
    // Contributes n for a component over the limit and 0 otherwise. Joining 200 and 100 nodes adds
    // 300 - 0 - 0 to in_large; joining that with 50 more adds 350 - 300 - 0 = 50.
    const auto large = [&](uint32_t n) { return n > MAX_CHAIN_NODES ? n : 0; };
    // False once the chains cannot pay.
    const auto unite = [&](uint32_t a, uint32_t b) {
        // An edge into or out of the host joins nothing, and neither does an entry marked SKIPPED;
        // the true destinations of skipped threshold entries are joined separately further down.
        if (a == host || b == host || a == SKIPPED || b == SKIPPED) return true;
        a = find(a);
        b = find(b);
        if (a == b) return true;
        // The smaller index becomes the root, so a root is the first node of its component and the
        // later loop numbers chains by first node.
        if (a > b) std::swap(a, b);
        in_large += large(size[a] + size[b]) - large(size[a]) - large(size[b]);
        up[b] = a;
        size[a] += size[b];
        return 2 * in_large <= num_nodes;
    };
    for (uint32_t u = 0; u < num_nodes; ++u)
        for (uint32_t pos = m_copy_ranges[u].m_begin; pos < m_copy_ranges[u].m_end; ++pos)
            if (!unite(u, m_copy_edges[pos].m_dst)) return;
    // The source of each threshold entry: ranges sorted by start.
    std::vector<std::pair<uint32_t, uint32_t>> starts;
    starts.reserve(num_nodes);
    for (uint32_t u = 0; u < num_nodes; ++u)
        if (m_copy_ranges[u].m_end > m_copy_ranges[u].m_begin) starts.emplace_back(m_copy_ranges[u].m_begin, u);
    std::sort(starts.begin(), starts.end());
    const auto source_of = [&](uint32_t pos) {
        // Pairing pos with NO_CHAIN sorts the key behind a range that starts exactly at pos. With
        // starts 0 and 2, position 3 lies past both, and the range before the found place is the
        // one that starts at 2. Empty ranges are not in the list because they may share their
        // start with another node.
        const auto it = std::upper_bound(starts.begin(), starts.end(), std::make_pair(pos, NO_CHAIN));
        RTM_ASSERT(it != starts.begin());
        const uint32_t u = std::prev(it)->second;
        RTM_ASSERT(pos < m_copy_ranges[u].m_end);
        return u;
    };
    std::vector<uint32_t> sources(m_copy_thresholds.size());
    for (size_t k = 0; k < m_copy_thresholds.size(); ++k) {
        // Threshold entries are joined by their true destination even while they are skipped.
        // Otherwise a later threshold could bring back an edge between two separate chains, and
        // their outcomes would depend on each other.
        sources[k] = source_of(m_copy_thresholds[k].m_pos);
        if (!unite(sources[k], m_copy_thresholds[k].m_dst)) return;
    }

    // Chains in the order of their first node; large components stay whole.
    std::vector<uint32_t> chain_of_root(num_nodes, NO_CHAIN);
    uint32_t chains = 0, chain_nodes = 0;
    for (uint32_t u = 0; u < num_nodes; ++u) {
        // Counts a component once, at its root. The host is not in a chain, and components over
        // the limit keep NO_CHAIN and are searched in the usual way.
        if (u == host || up[u] != u || size[u] > MAX_CHAIN_NODES) continue;
        chain_of_root[u] = chains++;
        chain_nodes += size[u];
    }
    // Worth it only when most nodes lie in many small chains.
    if (chains < 16 || 2 * static_cast<uint64_t>(chain_nodes) < num_nodes) return;

    // At this point at least 16 chains hold at least half the nodes. m_chains becomes non-empty,
    // which solve() takes as the sign that the other chain tables are filled.
    m_chain_host = host;
    m_chains.assign(chains, CHAIN{});
    m_chain_of.assign(num_nodes, NO_CHAIN);
    m_chain_local.assign(num_nodes, 0);
    // Counting sort of nodes by chain: counts are stored one place to the right, so that the
    // running sum turns count[c] into the first slot of chain c. Sizes 3 and 2 give 0, 3, 5.
    std::vector<uint32_t> count(chains + 1, 0);
    for (uint32_t u = 0; u < num_nodes; ++u) {
        if (u == host) continue;
        const uint32_t c = chain_of_root[find(u)];
        m_chain_of[u] = c;
        if (c != NO_CHAIN) ++count[c + 1];
    }
    for (uint32_t c = 0; c < chains; ++c) count[c + 1] += count[c];
    m_chain_nodes.assign(chain_nodes, 0);
    for (uint32_t c = 0; c < chains; ++c) {
        m_chains[c].m_nodes_begin = count[c];
        m_chains[c].m_nodes_end = count[c];
    }
    for (uint32_t u = 0; u < num_nodes; ++u) {
        const uint32_t c = m_chain_of[u];
        if (c == NO_CHAIN) continue;
        CHAIN& chain = m_chains[c];
        m_chain_nodes[chain.m_nodes_end++] = u;
        // Local numbers start at 1 because 0 stands for the host. A chain with nodes 4, 9 and 12
        // numbers them 1, 2 and 3.
        m_chain_local[u] = chain.m_nodes_end - chain.m_nodes_begin;
    }
    // The host's entries per chain, each chain's in entry order.
    std::vector<std::pair<uint32_t, uint32_t>> host_entries;
    const auto add_host_entry = [&](uint32_t pos, uint32_t dst) {
        if (dst == SKIPPED || dst == host || m_chain_of[dst] == NO_CHAIN) return;
        host_entries.emplace_back(m_chain_of[dst], pos);
    };
    for (uint32_t pos = m_copy_ranges[host].m_begin; pos < m_copy_ranges[host].m_end; ++pos)
        add_host_entry(pos, m_copy_edges[pos].m_dst);
    // Notes for a threshold record which chain's outcome depends on it: the chain of the source,
    // or for an edge that leaves the host the chain of its destination.
    m_threshold_chain.assign(m_copy_thresholds.size(), NO_CHAIN);
    for (size_t k = 0; k < m_copy_thresholds.size(); ++k) {
        const COPY_THRESHOLD& t = m_copy_thresholds[k];
        if (sources[k] == host) {
            // Entries that are kept now were added by the loop over the host's range. The skipped
            // ones are added here under their true destination, so that a later threshold can
            // bring them back without rebuilding the lists.
            if (m_copy_edges[t.m_pos].m_dst == SKIPPED) add_host_entry(t.m_pos, t.m_dst);
            m_threshold_chain[k] = t.m_dst == host ? NO_CHAIN : m_chain_of[t.m_dst];
        } else {
            m_threshold_chain[k] = m_chain_of[sources[k]];
        }
    }
    std::sort(host_entries.begin(), host_entries.end());
    m_chain_host_pos.resize(host_entries.size());
    for (uint32_t c = 0, k = 0; c < chains; ++c) {
        m_chains[c].m_host_begin = k;
        while (k < host_entries.size() && host_entries[k].first == c) {
            m_chain_host_pos[k] = host_entries[k].second;
            ++k;
        }
        m_chains[c].m_host_end = k;
    }
    m_host_other_pos.clear();
    for (uint32_t pos = m_copy_ranges[host].m_begin; pos < m_copy_ranges[host].m_end; ++pos) {
        const uint32_t dst = m_copy_edges[pos].m_dst;
        if (dst != SKIPPED && (dst == host || m_chain_of[dst] == NO_CHAIN)) m_host_other_pos.push_back(pos);
    }
    for (size_t k = 0; k < m_copy_thresholds.size(); ++k) {
        const COPY_THRESHOLD& t = m_copy_thresholds[k];
        if (sources[k] == host && m_copy_edges[t.m_pos].m_dst == SKIPPED &&
            (t.m_dst == host || m_chain_of[t.m_dst] == NO_CHAIN))
            m_host_other_pos.push_back(t.m_pos);
    }
    std::sort(m_host_other_pos.begin(), m_host_other_pos.end());
    m_chain_touched.assign(chains, 0);
    m_threshold_src = std::move(sources);
    // The bounds are cleared before the loop below, which fills them through root_bound and sets
    // one bit per root to visit. Node 70 is bit 6 of word 1. Nodes outside the chains, the host
    // among them, get their bit whatever they relax.
    m_root_bound.assign(num_nodes, NO_BOUND);
    m_root_base.assign((num_nodes + 63) / 64, 0);
    m_dirty_roots.clear();
    for (uint32_t u = 0; u < num_nodes; ++u)
        if (m_chain_of[u] == NO_CHAIN || root_bound(u) < 0) m_root_base[u >> 6] |= uint64_t(1) << (u & 63);
    m_node_level.assign(num_nodes, 0);
    m_node_first.assign(num_nodes, 0);
}

template <class G>
void RTM_MBFCT_SOLVER<G>::drop_chain_outcomes(uint32_t threshold_index)
{
    // Called when a threshold entry flips. The source of the edge is queued for a new root bound,
    // and both remembered outcomes of the chain are dropped because they were simulated with the
    // old entry.
    RTM_ASSERT(threshold_index < m_threshold_chain.size());
    m_dirty_roots.push_back(m_threshold_src[threshold_index]);
    const uint32_t c = m_threshold_chain[threshold_index];
    if (c == NO_CHAIN) return;
    m_chains[c].m_outcome[0].m_valid = false;
    m_chains[c].m_outcome[1].m_valid = false;
}

template <class G>
template <class POLICY>
const typename RTM_MBFCT_SOLVER<G>::CHAIN_OUTCOME& RTM_MBFCT_SOLVER<G>::chain_outcome(const G& graph, uint32_t c,
                                                                                      int32_t label)
{
    // Looks up the chain's outcome for a host label, or simulates it. Two results are kept and
    // replaced in turn, so solves that alternate between two host labels do not simulate the chain
    // again while its threshold entries stay as they are.
    CHAIN& chain = m_chains[c];
    for (const CHAIN_OUTCOME& o : chain.m_outcome)
        if (o.m_valid && o.m_label == label) return o;
    CHAIN_OUTCOME& out = chain.m_outcome[chain.m_next_slot];
    chain.m_next_slot ^= 1;
    // The slot is filled before its label and valid flag are set. The returned reference points
    // into m_chains, and search() may hold it as the pending cycle until it ends, so the slot must
    // not be reused in that time.
    simulate_chain<POLICY>(graph, c, label, out);
    out.m_label = label;
    out.m_valid = true;
    return out;
}

// The chain's part of the solve from the host's scan at `label` on, with
// the solve's own steps on records of the chain's nodes (local 0 the host).
template <class G>
template <class POLICY>
void RTM_MBFCT_SOLVER<G>::simulate_chain(const G& graph, uint32_t c, int32_t label, CHAIN_OUTCOME& out) const
{
    using NODE = BF_NODE<G>;
    constexpr int32_t NONE = NODE::NONE;
    const CHAIN& chain = m_chains[c];
    const uint32_t n = chain.m_nodes_end - chain.m_nodes_begin;
    const uint32_t host = m_chain_host;
    // Two records more than the chain has nodes: one for the host and a spare at index -1 that
    // absorbs writes through unset links. The pointer below skips the spare, so indexes match the
    // local numbers.
    std::vector<NODE> records(n + 2);
    NODE* const nodes = records.data() + 1;
    for (uint32_t i = 0; i <= n; ++i) nodes[i].initialize(1, i);
    RTM_RETIMING_SOLUTION r(n + 1, 0);
    int* const labels = r.get_r_vector().data();
    labels[0] = label;
    std::vector<uint32_t> level(n + 1, 0), first(n + 1, 0);
    const auto global = [&](uint32_t i) { return i == 0 ? host : m_chain_nodes[chain.m_nodes_begin + i - 1]; };
    BF_QUEUE<G> queue(nodes);
    NEW_NEG_CYCLE cycle;
    const COPY_EDGE* const edges = m_copy_edges.data();
    bool relaxed_any = false;
    enum
    {
        GO_ON,
        CYCLE,
        OTHER
    };
    // One step of a scan, with the same label arithmetic as search(). It differs in one point: a
    // fall of the host's label ends the simulation, because that label feeds the other chains too.
    const auto relax = [&](uint32_t u, uint32_t pos) {
        const COPY_EDGE& e = edges[pos];
        if (e.m_dst == SKIPPED) return GO_ON;
        const uint32_t v = e.m_dst == host ? 0 : m_chain_local[e.m_dst];
        RTM_ASSERT(v == 0 || m_chain_of[e.m_dst] == c);
        const int64_t sum = static_cast<int64_t>(labels[u]) + e.m_weight;
        const int32_t old = labels[v];
        if (sum >= old) return GO_ON;
        const int32_t cand = sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
        // Reached when the sum was clamped and the label already sits at the smallest int; going
        // on would relax the same edge without end.
        if (cand == old) return GO_ON;
        labels[v] = cand;
        relaxed_any = true;
        NODE& nu = nodes[u];
        NODE& nv = nodes[v];
        nv.m_scanned = 0;
        // A node without children can move under its new parent directly. One with children, or an
        // edge from a node to itself, goes through subtree_disassembly, which fills `cycle` when u
        // hangs below v.
        if (nv.m_first_child == NONE && v != u) {
            if (v == 0) return OTHER;
            nv.change_parent(nu, pos, nodes);
        } else if (nv.subtree_disassembly(nu, pos, l_clamp_to_int32(static_cast<int64_t>(cand) - old), cycle, r, queue,
                                          graph) &&
                   !cycle.empty()) {
            return CYCLE;
        }
        if (v == 0) return OTHER;
        if (!queue.on_queue(&nv)) {
            queue.push_back(&nv, static_cast<int32_t>(v));
            // level counts the steps from the host to this node, and first is the host entry that
            // led here plus 1. Together they tell at which point of the whole search the node
            // would come up, which search() compares with its own queue.
            level[v] = level[u] + 1;
            first[v] = u == 0 ? pos + 1 : first[u];
        }
        return GO_ON;
    };

    int status = GO_ON;
    for (uint32_t k = chain.m_host_begin; k < chain.m_host_end && status == GO_ON; ++k)
        status = relax(0, m_chain_host_pos[k]);
    // Beyond this many pops the chain is left to the whole-graph solve.
    const uint64_t max_pops = 64 + 4 * static_cast<uint64_t>(n + 1) * (n + 1);
    uint64_t pops = 0;
    uint32_t u = 0;
    while (status == GO_ON && !queue.empty()) {
        // A chain of 9 nodes may take 64 + 4 * 10 * 10 = 464 pops. Beyond that the chain is
        // searched with the rest of the graph.
        if (++pops > max_pops) {
            status = OTHER;
            break;
        }
        NODE* next = queue.pop_front();
        u = static_cast<uint32_t>(next - nodes);
        next->m_scanned = 1;
        const COPY_RANGE range = m_copy_ranges[global(u)];
        for (uint32_t pos = range.m_begin; pos < range.m_end && status == GO_ON; ++pos) status = relax(u, pos);
    }
    out.m_cycle.clear();
    // The chain could not be settled in isolation, or the cycle was closed by the host's own scan.
    // leave_out_chains then keeps the chain's entries in the real host scan.
    if (status == OTHER || (status == CYCLE && u == 0)) {
        out.m_kind = CHAIN_OTHER;
        return;
    }
    if (status == GO_ON) {
        // Quiet means that labels changed but settled without a cycle and without lowering the
        // host. Untouched means that no host entry lowered a label, so leaving the chain out
        // changes nothing.
        out.m_kind = relaxed_any ? CHAIN_QUIET : CHAIN_UNTOUCHED;
        return;
    }
    // As take_cycle: entry j leaves the parent of the j-th record up from
    // u; the last one, the relaxed edge, leaves u.
    out.m_kind = CHAIN_CYCLE;
    out.m_level = level[u];
    out.m_first = first[u];
    const NODE* p = nodes + u;
    // A stored position must be read against the node its edge leaves, found by climbing the
    // parents in the local records; global() then gives the graph node for edge_id_at.
    for (size_t j = 0; j + 1 < cycle.size(); ++j) {
        const uint32_t src = static_cast<uint32_t>(p->m_parent);
        cycle[j] = edge_id_at<POLICY>(graph, -1, global(src), static_cast<uint32_t>(cycle[j]));
        p = nodes + src;
    }
    cycle.back() = edge_id_at<POLICY>(graph, -1, global(u), static_cast<uint32_t>(cycle.back()));
    out.m_cycle = std::move(cycle);
}

template <class G>
template <class POLICY>
bool RTM_MBFCT_SOLVER<G>::leave_out_chains(const G& graph, int32_t label, uint32_t stamp, const CHAIN_OUTCOME*& pending)
{
    // Decides at the host's scan which chains can be replaced by their outcome. It fills
    // m_host_scan with the host entries that still have to be scanned, sets pending to the
    // earliest cycle among the left-out chains, and returns whether one of them would have changed
    // a label.
    bool any = false;
    const CHAIN_OUTCOME* best = nullptr;
    m_host_scan = m_host_other_pos;
    for (uint32_t c = 0; c < m_chains.size(); ++c) {
        CHAIN& chain = m_chains[c];
        chain.m_left_out = 0;
        const auto keep = [&] {
            m_host_scan.insert(m_host_scan.end(), m_chain_host_pos.begin() + chain.m_host_begin,
                               m_chain_host_pos.begin() + chain.m_host_end);
        };
        // The simulation starts with the chain's labels at 0, which no longer holds once this
        // search has touched the chain.
        if (m_chain_touched[c] == stamp) {
            keep();
            continue;
        }
        const CHAIN_OUTCOME& o = chain_outcome<POLICY>(graph, c, label);
        if (o.m_kind == CHAIN_OTHER) {
            keep();
            continue;
        }
        chain.m_left_out = stamp;
        if (o.m_kind == CHAIN_UNTOUCHED) continue;
        any = true;
        // The cycle that the whole search would meet first wins: lower level, then earlier host
        // entry. Level 2 with entry 15 beats level 3 with entry 4 and level 2 with entry 20.
        if (o.m_kind == CHAIN_CYCLE &&
            (best == nullptr || o.m_level < best->m_level || (o.m_level == best->m_level && o.m_first < best->m_first)))
            best = &o;
    }
    // The kept positions come chain by chain and must return to entry order, because the order of
    // relaxations decides the queue order and with it which cycle is found first.
    std::sort(m_host_scan.begin(), m_host_scan.end());
    if (any) pending = best;
    return any;
}

template <class G>
int64_t RTM_MBFCT_SOLVER<G>::root_bound(uint32_t u)
{
    // Highest host label at which a scan of u as a root, with its own label at 0, relaxes nothing.
    // The value is computed once and kept until a threshold entry leaving u flips.
    int64_t& bound = m_root_bound[u];
    if (bound != NO_BOUND) return bound;
    // Labels are 0 until a scan lowers one: the root's scan relaxes an
    // entry into the chain of negative weight, or one into the host below
    // its label.
    bound = std::numeric_limits<int32_t>::max();
    const COPY_RANGE range = m_copy_ranges[u];
    for (uint32_t pos = range.m_begin; pos < range.m_end; ++pos) {
        const COPY_EDGE& e = m_copy_edges[pos];
        if (e.m_dst == SKIPPED) continue;
        if (e.m_dst == m_chain_host) {
            // An entry of weight -2 into the host relaxes when the host's label is above -2. With
            // weights 3 and -2 the bound is -2: the root is visited at host label 0 and left out
            // at -5.
            bound = std::min<int64_t>(bound, e.m_weight);
        } else if (e.m_weight < 0) {
            // A negative entry inside the chain relaxes at label 0 whatever the host's label is.
            // No int label is at or below this bound, so the test in search() does not leave the
            // root out.
            bound = std::numeric_limits<int64_t>::min();
            break;
        }
    }
    return bound;
}

template <class G>
template <class POLICY>
bool RTM_MBFCT_SOLVER<G>::solve(RTM_RETIMING_SOLUTION& r, NEW_NEG_CYCLES& neg_cycles, const RTM_SLACK_VEC& thresholds,
                                const G& graph, short sct, EDGE_WEIGHT_UPTR* thread_edge_weight_vec_uptr_ptr,
                                const WEIGHT_VEC* global_adjusted_weights_raw_ptr, RTM_BF_SOLVER_ITER_STATS* stats,
                                uint32_t max_cycles, uint32_t percent)
{
    // The steps are: clear the outputs, get node records, build or borrow weights, prepare the
    // edge copy, search, and normalise the labels of a feasible result. True means that the search
    // ran to its end without a negative cycle, so the labels in r satisfy the edges that were
    // kept.
    CPU_TIMER total, nodes_init, weight, main_loop, normalize;
    L_PHASE_TIMERS phases(total);

    const size_t node_count = POLICY::get_num_bf_nodes(graph, sct);
    const size_t num_edges = TRAITS::get_num_edges(graph);
    const long host_node_local_id = POLICY::get_local_bf_node_id(graph, sct, TRAITS::get_host_node_id(graph));
    RTM_ASSERT(host_node_local_id >= 0);

    neg_cycles.clear();
    r.set_host_node_id(static_cast<unsigned int>(host_node_local_id));
    // Each label starts at 0, as if a virtual source had an edge of weight 0 to each node. The
    // loop over roots in search() replaces that source.
    r.get_r_vector().assign(node_count, 0);

    // A new cookie turns the records of the previous solve stale at once, so they need no
    // clearing; search() initialises a record when it first relaxes with it.
    this->increment_cookie();
    phases.begin(nodes_init);
    // The records are allocated on the first solve and reused. A solver object is therefore bound
    // to one node count, and an SCT with another count needs a solver of its own.
    if (this->m_bf_nodes == nullptr) {
        this->allocate_bf_nodes(node_count);
    } else {
        const size_t m_node_count = this->m_node_count;
        RTM_ASSERT(m_node_count == node_count);
    }
    phases.next(weight);

    const uint64_t num_roots = POLICY::outer_loop_iter_max(graph, sct);
    // Roots that may still be tried after the first cycle was found. 25 percent of 1000 roots
    // gives 250; the product is formed in 64 bits.
    const uint64_t root_limit = static_cast<uint64_t>(percent) * num_roots / 100;

    const WEIGHT* weights = nullptr;
    if constexpr (TRAITS::s_computes_weights) {
        rtm_bf_check_weight_arguments(thread_edge_weight_vec_uptr_ptr, global_adjusted_weights_raw_ptr);
        if (thread_edge_weight_vec_uptr_ptr != nullptr) {
            // The weights depend on the thresholds and are rebuilt for this solve into the
            // caller's vector. `weights` borrows its storage, so the vector must not change until
            // the search ends.
            TRAITS::template build_weights<POLICY>(graph, **thread_edge_weight_vec_uptr_ptr, thresholds, sct);
            weights = (*thread_edge_weight_vec_uptr_ptr)->data();
        } else {
            weights = global_adjusted_weights_raw_ptr->data();
        }
    } else {
        // Nothing to compute: the phase is empty and ends at its start.
        (void)thread_edge_weight_vec_uptr_ptr;
        (void)global_adjusted_weights_raw_ptr;
    }

    phases.next(main_loop, TRAITS::s_computes_weights);
    prepare_edge_copy<POLICY>(graph, sct, thresholds, weights, node_count);
    SEARCH_COUNTERS counters;
    // Prefetching pays once the records and the copy outgrow a core's
    // cache (half a megabyte here).
    const bool warm =
        node_count * (sizeof(BF_NODE<G>) + sizeof(int)) + m_copy_edges.size() * sizeof(COPY_EDGE) > (size_t(1) << 19);
    const auto whole = [&] {
        return warm ? search<POLICY, true, false>(r, neg_cycles, thresholds, graph, sct, weights, num_roots, root_limit,
                                                  max_cycles, counters)
                    : search<POLICY, false, false>(r, neg_cycles, thresholds, graph, sct, weights, num_roots,
                                                   root_limit, max_cycles, counters);
    };
    bool interrupted = false;
    if constexpr (std::is_same_v<G, RTM_CONSTRAINT_GRAPH> && POLICY::s_graph_ids_for_all_scts) {
        // A split that mostly gives up only doubles the work: it stops.
        const bool split_pays = m_split_given_up < 16 || m_split_given_up < m_split_done;
        // The split knows the earliest cycle among the chains and no later one, so it serves
        // solves that stop at the first cycle and try the full set of roots. Fewer than 16
        // attempts that gave up are tolerated; from 16 on they must stay below the finished ones.
        if (sct == -1 && max_cycles == 1 && percent == 100 && !m_chains.empty() && split_pays) {
            interrupted = warm ? search<POLICY, true, true>(r, neg_cycles, thresholds, graph, sct, weights, num_roots,
                                                            root_limit, max_cycles, counters)
                               : search<POLICY, false, true>(r, neg_cycles, thresholds, graph, sct, weights, num_roots,
                                                             root_limit, max_cycles, counters);
            ++(counters.m_split_given_up ? m_split_given_up : m_split_done);
            // The attempt may have lowered labels and linked records. A new cookie, zero labels
            // and an empty cycle list put the search back to its start, and fresh counters keep
            // the abandoned work out of the statistics. The edge copy stays in use.
            if (counters.m_split_given_up) {
                // Afresh on the whole graph.
                this->increment_cookie();
                r.set_zero();
                neg_cycles.clear();
                counters = SEARCH_COUNTERS();
                interrupted = whole();
            }
        } else {
            interrupted = whole();
        }
    } else {
        interrupted = whole();
    }

    phases.next(normalize);
    const uint32_t num_cycles = counters.m_cycles;
    // An interrupted search proves nothing about the roots it did not reach, so its labels are not
    // reported as a solution and stay unnormalised.
    const bool result = num_cycles == 0 && !interrupted;
    if (result && node_count > 0) r.normalize();
    phases.finish();

    const uint64_t checked = counters.m_edge_iters - counters.m_skipped;
    std::string threshold_text;
    if (sct >= 0) {
        RTM_ASSERT(static_cast<size_t>(sct) < thresholds.size());
        threshold_text = std::to_string(thresholds[static_cast<size_t>(sct)].m_slack);
    } else if (thresholds.size() == 1) {
        threshold_text = std::to_string(thresholds[0].m_slack);
    } else {
        threshold_text = "multi_ct";
    }
    RTM_DBG::msg("BF Solver: SCT=%d, total=%fs, main_loop=%fs, weight=%FS, normalize=%fs, nodes_init=%fs "
                 "Skipped=%u, Checked=%u, Relaxed=%u, node_iters:%u, queue_iters:%u, edge_iters:%u, "
                 "num_edges=%lu, local_bf_node_count=%lu, threshold=%s, neg_cycles=%u",
                 sct, total.get(), main_loop.get(), weight.get(), normalize.get(), nodes_init.get(),
                 static_cast<unsigned>(counters.m_skipped), static_cast<unsigned>(checked),
                 static_cast<unsigned>(counters.m_relaxed), static_cast<unsigned>(counters.m_node_iters),
                 static_cast<unsigned>(counters.m_queue_iters), static_cast<unsigned>(counters.m_edge_iters),
                 static_cast<unsigned long>(num_edges), static_cast<unsigned long>(node_count), threshold_text.c_str(),
                 num_cycles);

    // The record belongs to the caller; zero cycles count as success. The root limit applies after
    // a first cycle, so a search without cycles was not cut short.
    if (stats != nullptr) {
        stats->ct = sct;
        RTM_BF_RUNTIME_COMMON::COMMON_STATS& s = stats->stats;
        s.timer = total;
        s.checked = checked;
        s.skipped = counters.m_skipped;
        s.relaxed = counters.m_relaxed;
        s.edge_iters = counters.m_edge_iters;
        s.queue_iters = counters.m_queue_iters;
        s.loop_iters = counters.m_node_iters;
        s.nodes = node_count;
        s.edges = num_edges;
        if (num_cycles == 0)
            s.success = 1;
        else
            s.fail = 1;
    }
    return result;
}

template <class G>
template <class POLICY>
uint64_t RTM_MBFCT_SOLVER<G>::edge_id_at(const G& graph, short sct, uint32_t u, uint32_t pos) const
{
    // The copy stores no ids; they are recovered from the rank of the entry within its node.
    const COPY_RANGE range = m_copy_ranges[u];
    RTM_ASSERT(range.m_begin <= pos && pos < range.m_end);
    uint32_t left = pos - range.m_begin;
    if constexpr (s_weights_by_id) return static_cast<uint64_t>(range.m_first_id) + left;
    // The copy keeps the graph's order, so the entry is the left-th edge. A
    // long list (the host's reaches every SCT) is walked once per copy.
    if (range.m_end - range.m_begin > WIDE_NODE) {
        // The id list of a wide node lives as long as the copy: prepare_edge_copy clears it on a
        // rebuild. A reused copy keeps the same edges in the same order, so the list stays right.
        std::vector<uint64_t>& ids = m_copy_wide_ids[u];
        if (ids.empty()) {
            ids.reserve(range.m_end - range.m_begin);
            for_each_copied_edge<POLICY>(graph, sct, u, [&](const typename TRAITS::EDGE& e) {
                ids.push_back(TRAITS::edge_id(e));
                return true;
            });
        }
        RTM_ASSERT(left < ids.size());
        return ids[left];
    }
    uint64_t id = 0;
    for_each_copied_edge<POLICY>(graph, sct, u, [&](const typename TRAITS::EDGE& e) {
        // Counts down to the wanted edge: with left = 2 two edges pass, and the third one gives
        // the id and stops the walk.
        if (left-- != 0) return true;
        id = TRAITS::edge_id(e);
        return false;
    });
    return id;
}

// Turns the cycle just found from n (entry positions) into edge ids, keeps it
// unless it is a duplicate, and empties it. Returns the count of kept cycles.
template <class G>
template <class POLICY>
uint32_t RTM_MBFCT_SOLVER<G>::take_cycle(const BF_NODE<G>& n, NEW_NEG_CYCLE& cycle, NEW_NEG_CYCLES& neg_cycles,
                                         const G& graph, short sct, bool chatty, uint32_t& num_cycles) const
{
    // The cycle runs backwards from n up the tree path, which the
    // disassembly leaves intact: entry j leaves the parent of the j-th record
    // on it; the last entry, the relaxed edge, leaves n.
    const BF_NODE<G>* const nodes = this->m_bf_nodes;
    const BF_NODE<G>* p = &n;
    // Take the tree path 2, 4, 7 and a relaxed edge from 7 back to 2. Entry 0 is the edge 4 to 7,
    // entry 1 the edge 2 to 4, and the last entry leaves 7. Positions are replaced by ids in
    // place. A self-loop has one entry and skips the loop.
    for (size_t j = 0; j + 1 < cycle.size(); ++j) {
        const uint32_t src = static_cast<uint32_t>(p->m_parent);
        cycle[j] = edge_id_at<POLICY>(graph, sct, src, static_cast<uint32_t>(cycle[j]));
        p = nodes + src;
    }
    cycle.back() =
        edge_id_at<POLICY>(graph, sct, static_cast<uint32_t>(&n - nodes), static_cast<uint32_t>(cycle.back()));
    // A cycle is a duplicate when its first edge is on a kept one.
    const uint64_t head = cycle.front();
    bool duplicate = false;
    for (const NEW_NEG_CYCLE& kept : neg_cycles) {
        if (std::find(kept.begin(), kept.end(), head) != kept.end()) {
            duplicate = true;
            break;
        }
    }
    if (duplicate) {
        if (chatty) RTM_DBG::msg("SCT%d Found duplicate negative cycle", sct);
    } else {
        ++num_cycles;
        neg_cycles.push_back(cycle);
    }
    cycle.clear();
    return num_cycles;
}

// The root loop of solve. Returns whether it was cut short (cycle count or
// root limit reached). WARM: the arrays outgrow the core's caches, so the
// loop prefetches what the next scans will read.
template <class G>
template <class POLICY, bool WARM, bool SPLIT>
bool RTM_MBFCT_SOLVER<G>::search(RTM_RETIMING_SOLUTION& r, NEW_NEG_CYCLES& neg_cycles, const RTM_SLACK_VEC& thresholds,
                                 const G& graph, short sct, const WEIGHT* weights, uint64_t num_roots,
                                 uint64_t root_limit, uint32_t max_cycles, SEARCH_COUNTERS& counters)
{
    using NODE = BF_NODE<G>;
    constexpr int32_t NONE = NODE::NONE;
    NODE* const nodes = this->m_bf_nodes;
    BF_QUEUE<G> queue(nodes);
    int* const labels = r.get_r_vector().data();
    const COPY_RANGE* const ranges = m_copy_ranges.data();
    const COPY_EDGE* edges = m_copy_edges.data();
    const bool chatty = l_solver_verbose_on_channel();
    uint16_t cookie = this->m_cookie;
    uint64_t skipped = 0, relaxed = 0, queue_iters = 0, edge_iters = 0, node_iters = 0;
    uint32_t num_cycles = 0;
    uint64_t roots_after_cycle = 0;
    bool new_search = true;
    bool interrupted = false;
    NEW_NEG_CYCLE cycle;

    // The split at the host: this search's stamp, whether chains are left
    // out, the earliest cycle among them.
    uint32_t stamp = 0;
    bool split = false;
    bool given_up = false;
    const CHAIN_OUTCOME* pending = nullptr;
    if constexpr (SPLIT) {
        // Stamps replace clearing the tables for each search. When the counter wraps to 0, old
        // stamps could match again, so the tables are cleared and counting restarts at 1.
        if (++m_chain_stamp == 0) {
            for (CHAIN& c : m_chains) c.m_left_out = 0;
            std::fill(m_chain_touched.begin(), m_chain_touched.end(), 0);
            m_chain_stamp = 1;
        }
        stamp = m_chain_stamp;
        // The roots to visit: those outside chains or whose scan may relax
        // at label 0, and every node of a chain once it is touched.
        for (const uint32_t u : m_dirty_roots) {
            // Threshold flips since the last split search may have changed what a root can relax.
            // The bound of such a root is computed afresh and its base bit follows; roots outside
            // the chains keep their bit.
            if (m_chain_of[u] == NO_CHAIN) continue;
            m_root_bound[u] = NO_BOUND;
            const uint64_t bit = uint64_t(1) << (u & 63);
            if (root_bound(u) < 0)
                m_root_base[u >> 6] |= bit;
            else
                m_root_base[u >> 6] &= ~bit;
        }
        m_dirty_roots.clear();
        m_root_work = m_root_base;
    }
    const auto touch = [&](uint32_t x) {
        if constexpr (SPLIT) {
            const uint32_t c = m_chain_of[x];
            // The root bounds assume that the labels of the chain are 0. Once the search uses a
            // record of the chain this no longer holds, so the chain's nodes all become roots to
            // visit. The stamp limits this to the first touch.
            if (c == NO_CHAIN || m_chain_touched[c] == stamp) return;
            m_chain_touched[c] = stamp;
            for (uint32_t k = m_chains[c].m_nodes_begin; k < m_chains[c].m_nodes_end; ++k) {
                const uint32_t w = m_chain_nodes[k];
                m_root_work[w >> 6] |= uint64_t(1) << (w & 63);
            }
        }
    };
    // The first root to visit from i on (num_roots when none).
    const auto next_root = [&](uint64_t i) {
        // For i = 70 the search begins in word 1 with bits 0 to 5 masked off; a word without bits
        // is passed over in one step. A set bit 9 there gives root 64 + 9 = 73.
        size_t word = static_cast<size_t>(i >> 6);
        if (word >= m_root_work.size()) return num_roots;
        uint64_t bits = m_root_work[word] & (~uint64_t(0) << (i & 63));
        while (bits == 0) {
            if (++word == m_root_work.size()) return num_roots;
            bits = m_root_work[word];
        }
        return std::min<uint64_t>(num_roots, (uint64_t(word) << 6) + static_cast<uint64_t>(__builtin_ctzll(bits)));
    };
    // The pending cycle comes before what is left: it is the search's
    // first, as take_cycle would keep it.
    const auto fire_pending = [&]() {
        // The cycle already holds edge ids, so it is stored without a conversion. A limit above
        // one cycle would trip the assert, because the search cannot go on after this.
        neg_cycles.push_back(pending->m_cycle);
        ++num_cycles;
        interrupted = num_cycles >= max_cycles;
        RTM_ASSERT(interrupted);
    };
    // A next root, or the end, with chains left out.
    const auto split_ends = [&]() {
        // The left-out chains were not relaxed in the real labels, so neither a further root nor
        // the final result can build on them. A pending cycle answers the solve; without one
        // solve() repeats the search on the whole graph.
        if (pending != nullptr)
            fire_pending();
        else
            given_up = true;
    };

    // A record's index is its node id, so the loop below works on indexes.
    for (uint64_t i = 0; i < num_roots; ++i) {
        if constexpr (SPLIT) {
            if (split) {
                split_ends();
                break;
            }
            i = next_root(i);
            if (i == num_roots) break;
        }
        node_iters = i + 1;
        if (new_search && chatty)
            RTM_DBG::msg("SCT%d Looking for negative cycle number %d starting from node %lu", sct,
                         static_cast<int>(num_cycles + 1), static_cast<unsigned long>(i));
        // Roots count against the limit only after a first cycle; stopping before that would leave
        // open whether the graph is feasible.
        if (num_cycles > 0 && ++roots_after_cycle > root_limit) {
            if (chatty)
                RTM_DBG::msg("SCT%d Hit limit of %lu nodes for searching for more negative cycles", sct,
                             static_cast<unsigned long>(root_limit));
            interrupted = true;
            break;
        }
        // A stale root is made current only when its scan relaxes an edge:
        // until then its record is not read.
        NODE* root = nodes + POLICY::outer_loop_idx_to_bf_id(graph, sct, static_cast<size_t>(i));
        new_search = false;
        if constexpr (SPLIT) {
            // The scan of a root in an untouched chain relaxes nothing when
            // the host's label is at most the root's bound.
            const uint32_t rid = static_cast<uint32_t>(root - nodes);
            const uint32_t c = m_chain_of[rid];
            if (c != NO_CHAIN && m_chain_touched[c] != stamp && labels[m_chain_host] <= root_bound(rid)) continue;
        }

        // The root joins the empty queue and leaves it at once: it is scanned
        // first, with its queue links unset, then the queue in order.
        for (NODE* next = root; next != nullptr; next = queue.empty() ? nullptr : queue.pop_front()) {
            ++queue_iters;
            NODE& n = *next;
            const uint32_t u = static_cast<uint32_t>(next - nodes);
            if constexpr (SPLIT) {
                if (pending != nullptr) {
                    // The queue runs in order of level and, within a level, of the host entry a
                    // node goes back to. Once the node at hand lies behind the pending cycle in
                    // that order, the whole search would have found the cycle by now, so it is
                    // reported.
                    const uint32_t level = m_node_level[u];
                    if (pending->m_level < level || (pending->m_level == level && pending->m_first < m_node_first[u])) {
                        fire_pending();
                        break;
                    }
                }
            }
            if constexpr (WARM) {
                // Data is fetched in three stages: for the third node in the queue its record and
                // range, for the second its entries and label, for the first the labels and
                // records its entries point to. A stage reads what an earlier one loaded.
                if (const NODE* const q1 = queue.front()) {
                    // The scans ahead are known: warm what they will read, a
                    // stage further per place in the queue.
                    const int32_t i2 = q1->m_queue_next;
                    if (i2 != NONE) {
                        const int32_t i3 = nodes[i2].m_queue_next;
                        if (i3 != NONE) {
                            __builtin_prefetch(nodes + i3);
                            __builtin_prefetch(ranges + i3);
                        }
                        const COPY_RANGE r2 = ranges[i2];
                        if (is_copied(r2)) {
                            __builtin_prefetch(edges + r2.m_begin);
                            if constexpr (s_weights_by_id) __builtin_prefetch(weights + r2.m_first_id);
                        }
                        __builtin_prefetch(labels + i2);
                    }
                    const COPY_RANGE r1 = ranges[q1 - nodes];
                    if (is_copied(r1))
                        for (const COPY_EDGE *e = edges + r1.m_begin, *end = edges + r1.m_end; e != end; ++e)
                            if (e->m_dst != SKIPPED) {
                                __builtin_prefetch(labels + e->m_dst);
                                __builtin_prefetch(nodes + e->m_dst);
                            }
                }
            }
            COPY_RANGE range = ranges[u];
            if (!is_copied(range)) {
                copy_node<POLICY>(graph, sct, thresholds, weights, u);
                edges = m_copy_edges.data();
                range = ranges[u];
            }
            const COPY_EDGE* const first = edges + range.m_begin;
            const COPY_EDGE* const last = edges + range.m_end;
            if (n.m_cookie == cookie) {
                // A root scanned since its label last fell relaxes nothing:
                // labels only fall, so every edge it keeps still holds.
                if (next == root && n.m_scanned != 0) {
                    // The scan is left out but its entries are still counted, so the statistics
                    // match those of a scan that relaxes nothing.
                    for (const COPY_EDGE* s = first; s != last; ++s) skipped += s->m_dst == SKIPPED;
                    edge_iters += static_cast<uint64_t>(last - first);
                    continue;
                }
                n.m_scanned = 1;
            }
            // The host's scan leaves out the chains whose way on is known: it
            // walks the positions of the others' entries.
            const uint32_t* host_pos = nullptr;
            const uint32_t* host_pos_end = nullptr;
            if constexpr (SPLIT) {
                if (u == m_chain_host) {
                    if (split) {
                        // The outcomes in use were simulated for the first scan of the host, so a
                        // second scan cannot be combined with them and the attempt is abandoned.
                        given_up = true;
                        break;
                    }
                    split = leave_out_chains<POLICY>(graph, labels[u], stamp, pending);
                    host_pos = m_host_scan.data();
                    host_pos_end = host_pos + m_host_scan.size();
                    if (split) {
                        m_node_level[u] = 0;
                        // Nodes that were waiting before the host's scan get level 1 and entry 0.
                        // What the host queues also gets level 1, but an entry of at least 1, so
                        // the older nodes rank first, as they do in the queue.
                        for (NODE* q = queue.front(); q != nullptr;
                             q = q->m_queue_next == NONE ? nullptr : nodes + q->m_queue_next) {
                            m_node_level[q - nodes] = 1;
                            m_node_first[q - nodes] = 0;
                        }
                    }
                }
            }
            // u's label holds during its scan: only a cycle through u could
            // lower it, and a cycle ends the scan.
            const int64_t ru = labels[u];
            const COPY_EDGE* e = first;
            // Entry first + j has the weight of edge id first id + j.
            const WEIGHT* first_weight = nullptr;
            if constexpr (s_weights_by_id) first_weight = weights + range.m_first_id;
            bool found = false;
            for (;; ++e) {
                if constexpr (SPLIT) {
                    if (host_pos != nullptr) {
                        if (host_pos == host_pos_end) break;
                        e = edges + *host_pos++;
                    } else if (e == last) {
                        break;
                    }
                } else if (e == last) {
                    break;
                }
                const uint32_t v = e->m_dst;
                if (v == SKIPPED) {
                    ++skipped;
                    continue;
                }
                // The sum in 64 bits, clamped at the int range (labels and
                // weights may be near its ends); only the low end can matter
                // once the sum is below a label.
                int32_t w;
                if constexpr (s_weights_by_id)
                    w = first_weight[e - first];
                else
                    w = e->m_weight;
                // Label -2147483640 plus weight -20 is clamped to -2147483648. If the label of v
                // already has that value, the edge counts as not relaxing; otherwise it would be
                // relaxed again and again.
                const int64_t sum = ru + w;
                const int32_t old = labels[v];
                if (sum >= old) continue;
                const int32_t cand = sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
                if (cand == old) continue;
                labels[v] = cand;
                ++relaxed;
                // The tree edge is the entry's position until a cycle needs ids.
                const uint32_t k = static_cast<uint32_t>(e - edges);
                NODE& nv = nodes[v];
                // Only a root can be stale here: a queued record is current.
                if (n.m_cookie != cookie) {
                    n.initialize(cookie);
                    touch(u);
                }
                if (nv.m_cookie != cookie) {
                    nv.initialize(cookie);
                    touch(v);
                }
                // The label of v fell, so an earlier scan of its edges no longer counts.
                nv.m_scanned = 0;
                if (nv.m_first_child == NONE && v != u) {
                    // The common case: v only moves under n (change_parent).
                    // Links of -1 reach the spare record nodes[-1], which
                    // absorbs the writes, so none is tested. A child without
                    // a previous sibling is its parent's first child, so the
                    // parent is written without being read.
                    const int32_t p = nv.m_parent, prev = nv.m_prev_sibling, next = nv.m_next_sibling;
                    // The write goes to the parent when v is its first child and to the spare
                    // record otherwise. With prev = -1, p = 4 and next = 9, node 4 gets 9 as its
                    // first child; with prev = 5 node 4 stays as it is.
                    nodes[prev == NONE ? p : NONE].m_first_child = next;
                    nodes[prev].m_next_sibling = next;
                    nodes[next].m_prev_sibling = prev;
                    // Read after the unlinking above. If v was already the first child of n, the
                    // head has just moved on to its sibling; an earlier read would give v itself
                    // and link v to v.
                    const int32_t head = n.m_first_child;
                    nv.m_parent = static_cast<int32_t>(u);
                    nv.m_prev_sibling = NONE;
                    nv.m_next_sibling = head;
                    nv.m_parent_edge = k;
                    nodes[head].m_prev_sibling = static_cast<int32_t>(v);
                    n.m_first_child = static_cast<int32_t>(v);
                } else if (nv.subtree_disassembly(n, k, l_clamp_to_int32(static_cast<int64_t>(cand) - old), cycle, r,
                                                  queue, graph) &&
                           !cycle.empty()) {
                    // u hangs below v in the tree, so the relaxed edge closes a loop whose weights
                    // sum to less than 0. The scan stops with e on that edge.
                    found = true;
                    break;
                }
                if constexpr (SPLIT) {
                    // The host's label fell without a cycle.
                    if (split && v == m_chain_host) {
                        given_up = true;
                        break;
                    }
                }
                // A node that is already waiting keeps its place, and its lower label is read when
                // it is popped. The level and entry recorded when it joined the queue stay too.
                if (!queue.on_queue(&nv)) {
                    queue.push_back(&nv, static_cast<int32_t>(v));
                    if constexpr (SPLIT) {
                        if (split) {
                            m_node_level[v] = m_node_level[u] + 1;
                            // Nodes queued by the host remember their entry as k + 1, as in
                            // simulate_chain, and deeper nodes inherit it. Both sides must use the
                            // same numbering to be comparable.
                            m_node_first[v] = u == m_chain_host ? k + 1 : m_node_first[u];
                        }
                    }
                }
            }
            if constexpr (SPLIT) {
                if (given_up) break;
            }
            if (!found) {
                edge_iters += static_cast<uint64_t>(last - first);
                continue;
            }
            // Entries up to and including the one that closed the cycle: if that is the third, e -
            // first is 2 and 3 is added.
            edge_iters += static_cast<uint64_t>(e - first) + 1;
            if (take_cycle<POLICY>(n, cycle, neg_cycles, graph, sct, chatty, num_cycles) >= max_cycles) {
                interrupted = true;
                break;
            }
            // A fresh search from the next root: empty tree and queue, all
            // labels 0.
            this->increment_cookie();
            cookie = this->m_cookie;
            queue.clear();
            r.set_zero();
            new_search = true;
            break;
        }
        if (interrupted || given_up) break;
    }
    if constexpr (SPLIT) {
        if (split && !interrupted && !given_up) split_ends();
    }
    counters.m_split_given_up = given_up;
    counters.m_skipped = skipped;
    counters.m_relaxed = relaxed;
    counters.m_queue_iters = queue_iters;
    counters.m_edge_iters = edge_iters;
    counters.m_node_iters = node_iters;
    counters.m_cycles = num_cycles;
    return interrupted;
}

// ---------------------------------------------------------------------------
// Negative cycles
// ---------------------------------------------------------------------------

template <class G>
bool get_super_cts_of_negative_cycle(const G& graph, const typename G::NEW_NEG_CYCLE& cycle, KTL_BOOL_VECTOR& scts,
                                     const typename RTM_MBFCT_SOLVER<G>::EDGE_WEIGHT_UPTR* weights)
{
    // Collects the SCTs that take part in the cycle. An empty set leaves no SCT whose bound could
    // be lowered to break the cycle, so the function logs it and returns false, and the caller has
    // to stop.
    graph.find_super_cts_from_negative_cycle(cycle, scts);
    if (scts.any()) return true;
    RTM_DBG::msg("Solver is illegal for this negative cycle!");
    graph.dump_negative_cycle(cycle, l_held_vector(weights));
    if (RTM_CFG::RTM_DUMP_GRAPHS.m_value) {
        RTM_DBG::msg("Dump CG graph rtm_illegal_solve_cg_graph before IE.");
        FIO_PATH path("rtm_illegal_solve_cg_graph");
        graph.dump(path);
    }
    return false;
}

template <class G, class POLICY>
bool handle_negative_cycle(const typename G::NEW_NEG_CYCLE& cycle, typename G::NEW_NEG_CYCLES& handled,
                           RTM_MBFCT_SOLVER<G>& solver, RTM_RETIMING_SOLUTION& solution, const G& graph,
                           RTM_SLACK_VEC& low, const RTM_SLACK_VEC& mid, RTM_SLACK_VEC& high,
                           typename RTM_MBFCT_SOLVER<G>::EDGE_WEIGHT_UPTR* weights)
{
    using SOLVER = RTM_MBFCT_SOLVER<G>;
    using EDGE_WEIGHT_UPTR = typename SOLVER::EDGE_WEIGHT_UPTR;
    using WEIGHT_VEC = typename SOLVER::WEIGHT_VEC;

    // Turns a negative cycle into tighter bounds. The graph gives the largest slack the cycle
    // allows, and that value becomes a new upper bound for the SCTs on it. False tells the caller
    // that the cycle cannot be used; true also covers the case that the bounds were tight enough
    // already, in which nothing is recorded in handled.
    KTL_BOOL_VECTOR scts;
    if (!get_super_cts_of_negative_cycle(graph, cycle, scts, weights)) return false;
    const bool verbose = l_solver_verbose();

    RTM_SLACK ms;
    if (scts.count() == 1) {
        const int ct_of_neg_cycle = static_cast<int>(*KTL_BOOL_VECTOR::set_bit_iterator(scts, false));
        ms = graph.get_max_slack_of_negative_cycle(cycle, mid, l_held_vector(weights), nullptr);
        if (ms == RTM_SLACK::ILLEGAL_SLACK) return false;
        // The cycle was negative at mid, so the slack it allows must lie below mid. Equality would
        // leave the search at the same target and is reported as an internal error.
        if (!(ms < mid[ct_of_neg_cycle]))
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                            "max_slack_of_neg_cycle(%s) < mid[ct_of_neg_cycle](%s), "
                                            "ct_of_neg_cycle=%d",
                                            ms.get_string().c_str(), mid[ct_of_neg_cycle].get_string().c_str(),
                                            ct_of_neg_cycle);
        // The bound is already as tight, so the cycle adds nothing: it is neither counted nor
        // added to handled.
        if (high[ct_of_neg_cycle] <= ms) return true;
        high[ct_of_neg_cycle] = ms;
        if (verbose)
            RTM_DBG::msg("  unsuccessful in clock transfer %d at slack %s. Found a negative cycle with slack %s "
                         "and adjusted high bound with it.",
                         ct_of_neg_cycle, mid[ct_of_neg_cycle].get_string().c_str(), ms.get_string().c_str());
    } else {
        const KTL_BOOL_VECTOR::set_bit_iterator end(scts, true);
        for (KTL_BOOL_VECTOR::set_bit_iterator it(scts, false); it != end; ++it) {
            // A cycle over several SCTs does not say which of them is at fault. They are solved
            // alone at the same target, one after the other, to find one that fails by itself.
            const short super_ct_index = rtm_safe_size_t_to_short(*it);
            if (verbose)
                RTM_DBG::msg("clock transfer %d: binary search target is %s from [%s, %s]", super_ct_index,
                             mid[super_ct_index].get_string().c_str(), low[super_ct_index].get_string().c_str(),
                             high[super_ct_index].get_string().c_str());
            // Re-solve SCT s alone on a solver of its own.
            SOLVER sct_solver;
            typename G::NEW_NEG_CYCLES sct_cycles;
            EDGE_WEIGHT_UPTR sct_weights = std::make_unique<WEIGHT_VEC>();
            if constexpr (SOLVER::TRAITS::s_computes_weights)
                SOLVER::TRAITS::template build_weights<POLICY>(graph, *sct_weights, mid, super_ct_index);
            // The labels go to the caller's solution object, which is scratch here and takes the
            // size of this SCT's node set. SCTs that are feasible alone are passed over.
            if (sct_solver.template solve<POLICY>(solution, sct_cycles, mid, graph, super_ct_index, &sct_weights,
                                                  nullptr, nullptr, 1, 100))
                continue;
            // SCT s alone is infeasible: its own cycles bound it. Their SCT
            // sets go into a set of their own; scts is still being walked.
            for (const typename G::NEW_NEG_CYCLE& c : sct_cycles) {
                KTL_BOOL_VECTOR super_cts_of_neg_cycle;
                get_super_cts_of_negative_cycle(graph, c, super_cts_of_neg_cycle, weights);
                RTM_ASSERT(super_cts_of_neg_cycle.count() == 1);
                if (rtm_safe_size_t_to_short(*KTL_BOOL_VECTOR::set_bit_iterator(super_cts_of_neg_cycle, false)) !=
                    super_ct_index)
                    MSG_INTERNAL_ERROR::report(
                        "rtm_safe_size_t_to_short(*super_cts_of_neg_cycle.begin_set_bits()) == super_ct_index", "RTM",
                        __FILE__, __LINE__);
                if (l_solver_verbose_on_channel())
                    RTM_DBG::msg("found a negative cycle in clock transfer %d", super_ct_index);
                // Recurses one level: the cycle has one SCT and so takes the first branch. That
                // call tightens the bounds and fills handled; the cycle over several SCTs is not
                // recorded itself.
                if (!handle_negative_cycle<G, POLICY>(c, handled, solver, solution, graph, low, mid, high, weights))
                    return false;
            }
            // Ends after the first SCT that fails alone. The others are left to later iterations,
            // if they still fail at the next target.
            return true;
        }
        // Every SCT is feasible alone: the cycle needs them together.
        ms = graph.get_max_slack_of_negative_cycle(cycle, mid, l_held_vector(weights), nullptr);
        if (ms == RTM_SLACK::ILLEGAL_SLACK) return false;
        bool lowered = false;
        for (KTL_BOOL_VECTOR::set_bit_iterator it(scts, false); it != end; ++it) {
            const unsigned int s = *it;
            // Bounds above the new slack come down, restated at their own relationship, since the
            // SCTs on the cycle may have different ones.
            if (!(high[s] > ms)) continue;
            if (!lowered && l_solver_verbose_on_channel())
                RTM_DBG::msg("  Adjust the clock transfers' high bounds with the largest slack.");
            lowered = true;
            high[s] = l_restate(ms, high[s]);
            if (l_solver_verbose_on_channel())
                RTM_DBG::msg("adjusted clock transfer %d's high to %s", static_cast<int>(s),
                             high[s].get_string().c_str());
        }
        if (!lowered) return true;
    }

    // Low bounds above the cycle's bound come down with it.
    const KTL_BOOL_VECTOR::set_bit_iterator end(scts, true);
    for (KTL_BOOL_VECTOR::set_bit_iterator it(scts, false); it != end; ++it) {
        const unsigned int s = *it;
        // At equal relationships and a cycle bound of -30, a low bound of 0 claims more than the
        // cycle allows and is lowered; one of -80 stays.
        if (!(low[s] > ms)) continue;
        if (l_solver_verbose_on_channel())
            RTM_DBG::msg("  Adjust the clock tranfers' low bounds with the largest slack.");
        low[s] = l_restate(ms, low[s]);
        if (l_solver_verbose_on_channel())
            RTM_DBG::msg("adjusted clock transfer %d's low to %s", static_cast<int>(s), low[s].get_string().c_str());
    }

    l_negative_cycles_counter().fetch_add(1, std::memory_order_relaxed);
    if (RTM_CFG::RTM_DUMP_NEGATIVE_CYCLES.m_value) graph.dump_negative_cycle(cycle, l_held_vector(weights));
    handled.push_back(cycle);
    return true;
}

// ---------------------------------------------------------------------------
// All-SCT binary search
// ---------------------------------------------------------------------------

template <class G>
template <class POLICY>
bool RTM_BF_SOLVER<G>::binary_solve(RTM_RETIMING_SOLUTION** current_solution, RTM_RETIMING_SOLUTION** temp_solution,
                                    RTM_SLACK_VEC& low, RTM_SLACK_VEC& high, const RTM_SLACK_VEC& epsilon,
                                    NEW_NEG_CYCLES& neg_cycles, bool& no_possible_solution,
                                    const BINARY_SEARCH_SETTINGS* settings)
{
    using RESOLVE_POLICY = typename POLICY::RESOLVE_POLICY;
    // Searches one set of targets for all SCTs at once. low rises to targets that were solved,
    // cycles push high down, and the search ends when the two are within epsilon, stop moving or
    // reach the iteration guard. The two solution objects trade roles on a success, so
    // *current_solution holds the labels of the latest one; without a success it stays zero.
    L_PROFILE_BIN outer_bin("Bellman Ford binary-solver", true);
    L_PROFILE_BIN prep_bin("Binary Solver Preparation", false);
    const BINARY_SEARCH_SETTINGS defaults;
    const BINARY_SEARCH_SETTINGS& set = settings != nullptr ? *settings : defaults;
    const size_t n = high.size();

    RTM_ASSERT((*temp_solution)->get_size() > 0);
    RTM_ASSERT((*temp_solution)->get_size() == (*current_solution)->get_size());
    (*current_solution)->set_zero();

    static unsigned long s_call_counter = 0;
    const unsigned long call = ++s_call_counter;
    // The slack vectors are formatted only for a log that takes them.
    const bool logs = RTM_DBG::writes();
    if (logs) {
        RTM_DBG::msg("BINARY_SOLVER: Call %lu, SCT count %lu, Binary Search Settings: %s", call,
                     static_cast<unsigned long>(n), set.stringify().c_str());
        RTM_DBG::msg("BINARY_SOLVER: Low: %s", low.get_string().c_str());
        RTM_DBG::msg("BINARY_SOLVER: High: %s", high.get_string().c_str());
        RTM_DBG::msg("BINARY_SOLVER: epsilon: %s", epsilon.get_string().c_str());
    }
    if (RTM_CFG::RTM_BINARY_SOLVE_VERBOSE_DUMP.m_value) {
        FIO_PATH path("binary_solve_cg_" + std::to_string(call));
        m_graph->dump(path);
    }

    // A negative epsilon could never be met once low <= high: count it as 0.
    RTM_SLACK_VEC eps = epsilon;
    for (size_t i = 0; i < eps.size(); ++i)
        if (eps[i].m_slack < 0) eps[i].m_slack = 0;

    prep_bin.close();
    L_PROFILE_BIN iter_bin("Binary Solver Iterations", false);
    no_possible_solution = false;
    // The solve writes into the temporary object, so a failed attempt does not spoil the last good
    // solution.
    m_solution = *temp_solution;
    uint32_t pivot = set.pivot;
    bool found_solution = false;
    unsigned long successes = 0, failures = 0;
    int iteration = 0;
    EDGE_WEIGHT_UPTR weights = std::make_unique<typename BASE::WEIGHT_VEC>();
    const bool verbose = l_solver_verbose();

    for (;;) {
        ++iteration;
        // Copies from before the solve: a success raises low, and cycles can lower both bounds.
        // The comparison further down uses them to detect an iteration without progress.
        const RTM_SLACK_VEC low_before = low;
        const RTM_SLACK_VEC high_before = high;
        // low weighs pivot_denom - pivot and high weighs pivot. With 1 over 4 low counts three
        // times and high once, which puts the target nearer to low.
        RTM_SLACK_VEC target = RTM_SLACK_VEC::weighted_average(low, high, static_cast<int>(set.pivot_denom - pivot),
                                                               static_cast<int>(pivot));
        for (size_t i = 0; i < target.size(); ++i)
            if (!target.is_ct_enabled(i)) target[i] = RTM_SLACK::ILLEGAL_SLACK;

        if (logs)
            RTM_DBG::msg("BINARY_SOLVER: Iter%d, Pivot %d, Threshold %s", iteration, static_cast<int>(pivot),
                         target.get_string().c_str());
        if (verbose)
            for (size_t i = 0; i < n; ++i)
                RTM_DBG::msg("BINARY_SOLVER: Iteration %d, clock transfer %lu: binary search target is %s from "
                             "[%s, %s] %s",
                             iteration, static_cast<unsigned long>(i), target[i].get_string().c_str(),
                             low[i].get_string().c_str(), high[i].get_string().c_str(),
                             low.is_ct_enabled(i) ? "" : "(ignored for search)");

        bool give_up = false;
        // SCT -1 stands for the whole graph. The solve stops at its first cycle, since one cycle
        // is enough to lower a bound.
        if (BASE::template solve<POLICY>(*m_solution, neg_cycles, target, *m_graph, -1, &weights, nullptr, nullptr, 1,
                                         100)) {
            ++successes;
            RTM_DBG::msg("BINARY_SOLVER: Iteration %d success", iteration);
            // After the swap the good labels are in *current_solution, and m_solution must follow
            // to the other object; otherwise the next solve would overwrite them.
            std::swap(*current_solution, *temp_solution);
            low = target;
            m_solution = *temp_solution;
            found_solution = true;
        } else {
            ++failures;
            RTM_DBG::msg("BINARY_SOLVER: Iteration %d fail", iteration);
            NEW_NEG_CYCLES handled;
            for (const NEW_NEG_CYCLE& cycle : neg_cycles) {
                if (!handle_negative_cycle<G, RESOLVE_POLICY>(cycle, handled, *this, *m_solution, *m_graph, low, target,
                                                              high, &weights)) {
                    no_possible_solution = true;
                    RTM_DBG::msg("BINARY_SOLVER: Gave up in iteration %d: Failed handling negative cycles.", iteration);
                    give_up = true;
                    break;
                }
            }
        }

        // Moves later targets closer to high. Pivot 2 with increment 1 and maximum 4 runs 2, 3, 4,
        // 4.
        pivot = std::min(pivot + set.adaptive_pivot_increment, set.adaptive_pivot_max);
        // A failure can push high below low; taking the minimum restores low <= high, which the
        // next average and the convergence test rely on.
        low = RTM_SLACK_VEC::element_wise_min(low, high);
        if ((high - low) <= eps) {
            RTM_DBG::msg("BINARY_SOLVER: Converged in iteration %d!!", iteration);
            break;
        }
        if (give_up) break;
        if (l_same_bounds(low, low_before) && l_same_bounds(high, high_before)) {
            RTM_DBG::msg("BINARY_SOLVER: Bounds not changing in iteration %d. Exiting...", iteration);
            break;
        }
        // For 3 SCTs the guard is 192 iterations; an empty vector counts as one SCT.
        if (iteration >= l_max_binary_solve_iterations_per_sct * static_cast<int>(std::max<size_t>(n, 1))) {
            RTM_DBG::msg("Binary solve stopped after %d iterations", iteration);
            break;
        }
    }

    RTM_DBG::msg("BINARY_SOLVER: Done in iteration %d!! success=%lu, fail=%lu, found_solution=%d, "
                 "no_possible_solution=%d",
                 iteration, successes, failures, found_solution ? 1 : 0, no_possible_solution ? 1 : 0);
    if (logs) {
        RTM_DBG::msg("BINARY_SOLVER: Low (effective): %s", low.get_string().c_str());
        RTM_DBG::msg("BINARY_SOLVER: High: %s", high.get_string().c_str());
        RTM_DBG::msg("BINARY_SOLVER: epsilon: %s", eps.get_string().c_str());
    }
    iter_bin.close();
    weights.reset();
    outer_bin.close();
    // True when at least one iteration succeeded, also if the search later gave up;
    // no_possible_solution reports that separately.
    return found_solution;
}

// ---------------------------------------------------------------------------
// Per-SCT search
// ---------------------------------------------------------------------------

void refine_next_iteration_target(RTM_SLACK& target, const RTM_SLACK& low, const RTM_SLACK& high,
                                  const RTM_SLACK& epsilon, bool found)
{
    // Keeps the next target at least one epsilon away from both bounds where the window allows it,
    // so that either result of the solve shrinks the window by a useful amount. The caller must
    // pass low <= target <= high.
    RTM_ASSERT(low <= high);
    RTM_ASSERT(low <= target);
    RTM_ASSERT(target <= high);
    const RTM_SLACK lo = low + epsilon;
    const RTM_SLACK hi = high - epsilon;
    // With low 0, high 100 and epsilon 10 the target is held between 10 and 90: 95 becomes 90 and
    // 4 becomes 10.
    if (hi > lo) {
        if (target > hi)
            target = hi;
        else if (target < lo)
            target = lo;
        RTM_ASSERT(target >= low);
        RTM_ASSERT(target <= high);
        return;
    }
    // The window is at most two epsilons wide. With low 0, high 15 and epsilon 10, lo is 10 and hi
    // is 5. After a success the target is the middle, 15 / 2 = 7, clamped to the bounds.
    if (found) {
        RTM_SLACK mid = low + high;
        mid.m_slack /= 2;
        if (mid < low)
            mid = low;
        else if (mid > high)
            mid = high;
        target = mid;
    } else {
        // Before a first success the search moves towards low: high 15 gives 5, while high 8 gives
        // hi = -2, below low, and the target is low itself. That settles whether even the low
        // bound can be met.
        target = hi > low ? hi : low;
    }
}

template <class G>
RTM_SERIAL_SOLVER_SINGLE_CT<G>::RTM_SERIAL_SOLVER_SINGLE_CT(const G& graph, short ct, short num_cts, size_t num_nodes,
                                                            size_t host_node_id)
    : m_graph(&graph),
      m_num_nodes(num_nodes),
      m_host_node_id(host_node_id),
      m_ct(ct),
      m_num_cts(num_cts)
{
    basic_initial_condition_checks();
}

template <class G>
void RTM_SERIAL_SOLVER_SINGLE_CT<G>::basic_initial_condition_checks() const
{
    // Runs at construction and again in run() after the reset, so the member initialisers and
    // reset_object_states must both produce the values tested here.
    RTM_ASSERT(m_num_cts > 0);
    RTM_ASSERT(m_ct >= 0 && m_ct < m_num_cts);
    RTM_ASSERT(m_num_nodes > 0);
    RTM_ASSERT(m_host_node_id < m_num_nodes);
    RTM_ASSERT(m_failed_handling_neg_cycle == false);
    RTM_ASSERT(m_success == false);
    RTM_ASSERT(m_final_target == RTM_SLACK::MIN_SLACK);
    RTM_ASSERT(m_worst_failed_target == RTM_SLACK::MAX_SLACK);
    RTM_ASSERT(m_final_low_target == RTM_SLACK::MIN_SLACK);
}

template <class G>
void RTM_SERIAL_SOLVER_SINGLE_CT<G>::reset_object_states()
{
    m_success = false;
    m_failed_handling_neg_cycle = false;
    m_final_target = RTM_SLACK::MIN_SLACK;
    m_worst_failed_target = RTM_SLACK::MAX_SLACK;
    m_final_low_target = RTM_SLACK::MIN_SLACK;
    if (!m_solution) m_solution = std::make_unique<RTM_RETIMING_SOLUTION>();
    if (!m_work_solution) m_work_solution = std::make_unique<RTM_RETIMING_SOLUTION>();
    m_solution->set_zero();
    m_work_solution->set_zero();
}

template <class G>
template <class POLICY>
bool RTM_SERIAL_SOLVER_SINGLE_CT<G>::run(const RTM_SLACK& low, const RTM_SLACK& high, const RTM_SLACK& epsilon,
                                         const BINARY_SEARCH_SETTINGS& settings, const WEIGHT_VEC* global_weight_vec,
                                         RTM_RACAD_BIN_STATS& stats, int id)
{
    using ITER_STATS = RTM_BF_SOLVER_ITER_STATS;

    // 1. This search's thread entry.
    RTM_RACAD_THD_STATS& thd = stats.concurrent_add_new_entry();
    // Stopped on every way out, so the entry stays readable after an error.
    RTM_BF_RUNTIME_COMMON::SCOPED_TIMER<RTM_BF_RUNTIME_COMMON::THREAD_CPU_TIME> thd_timer(thd.timer);
    thd_timer.activate();
    const double start_time = thd.info.start_time;
    // The entry must be fresh: a start time other than 0.0 would mean that another search had
    // already used it.
    RTM_ASSERT(start_time == 0.0);
    thd.info.start_time = RTM_BF_RUNTIME_COMMON::RTM_NOW_WC_TIME::now();
    thd.info.id = id;
    thd.info.sct = m_ct;

    // 2. Initial state and mode.
    reset_object_states();
    const RTM_SLACK& lowest_to_attempt = low;
    const RTM_SLACK& highest_to_attempt = high;
    RTM_ASSERT(lowest_to_attempt <= highest_to_attempt);
    // True when low and high have the same ratio, tested by cross products instead of a division.
    // -50 at 1000 and -100 at 2000 give 1000 * -100 = 2000 * -50. The window is then one point,
    // and one solve settles it.
    const bool single_iteration = static_cast<int64_t>(low.m_relationship) * high.m_slack ==
                                  static_cast<int64_t>(high.m_relationship) * low.m_slack;
    basic_initial_condition_checks();

    RTM_DBG::msg("Binary Solver SCT%d: Low=%d, High=%d, Epsilon=%d, LowRed=%d, HighReq=%d, EpReq=%d, SingleIter=%s, "
                 "Binary Search Settings: %s",
                 m_ct, low.m_slack, high.m_slack, epsilon.m_slack, low.m_relationship, high.m_relationship,
                 epsilon.m_relationship, single_iteration ? "true" : "false", settings.stringify().c_str());

    // 4. One enabled entry, m_ct; the others illegal and disabled.
    uint32_t pivot = settings.pivot;
    const size_t num_cts = static_cast<size_t>(m_num_cts);
    const size_t ct = static_cast<size_t>(m_ct);
    // The vectors span all SCTs because solve() and the cycle handling index by SCT, but this
    // search fills its own entry alone.
    RTM_SLACK_VEC lows(num_cts, ct, low, RTM_SLACK::ILLEGAL_SLACK);
    RTM_SLACK_VEC highs(num_cts, ct, high, RTM_SLACK::ILLEGAL_SLACK);
    RTM_SLACK_VEC targets(num_cts, ct, RTM_SLACK::ILLEGAL_SLACK, RTM_SLACK::ILLEGAL_SLACK);
    m_worst_failed_target = high;

    // 5. Weights.
    EDGE_WEIGHT_UPTR weight_holder;
    if constexpr (BASE::TRAITS::s_computes_weights) {
        // Weights given from outside are fixed and fit one target, so they go with a single
        // iteration. A search over several targets rebuilds the weights for each of them in a
        // vector of its own.
        if (global_weight_vec == nullptr) {
            weight_holder = std::make_unique<WEIGHT_VEC>();
            RTM_DBG::msg("Using thread level weight vector!");
        } else if (!single_iteration) {
            MSG_INTERNAL_ERROR::report("const global_weight_vec shall not be used in multi iteration mode - weights "
                                       "must be changed",
                                       "RTM", __FILE__, __LINE__);
        }
    }

    // References into the vectors: handle_negative_cycle changes lows and highs, and the change is
    // seen through low_work and high_work.
    RTM_SLACK& low_work = lows[ct];
    RTM_SLACK& high_work = highs[ct];
    RTM_SLACK& target_work = targets[ct];
    RTM_ASSERT(high_work >= low_work);
    unsigned long iteration = 1, successes = 0, failures = 0;
    bool found = false;
    // The graph is read only: a graph that computes its weights keeps one
    // edge copy over the search.
    std::optional<typename BASE::SAME_TOPOLOGY> same_topology;
    // The optional opens the scope in this branch but keeps it until run() returns, so that
    // prepare_edge_copy may reuse the copy from one target to the next.
    if constexpr (BASE::TRAITS::s_computes_weights) same_topology.emplace(*this);

    for (;;) {
        // 7.1 Target.
        if (single_iteration) {
            target_work = low_work;
        } else {
            target_work = RTM_SLACK::weighted_average(
                low_work, high_work, static_cast<int>(settings.pivot_denom - pivot), static_cast<int>(pivot));
            refine_next_iteration_target(target_work, low_work, high_work, epsilon, found);
        }
        // 7.2 Iteration record.
        ITER_STATS& rec = thd.entries.emplace_back();
        rec.target = target_work.m_slack;
        rec.low = low_work.m_slack;
        rec.high = high_work.m_slack;
        rec.pivot = static_cast<int32_t>(pivot);

        // 7.3 Solve.
        bool ok = BASE::template solve<POLICY>(*m_work_solution, m_neg_cycles, targets, *m_graph, m_ct,
                                               global_weight_vec != nullptr ? nullptr : &weight_holder,
                                               global_weight_vec, &rec, 1, 100);
        RTM_DBG::msg("Binary Solver SCT%d: Iter%lu %s! Threshold=%d Low=%d High=%d Pivot=%u", m_ct, iteration,
                     ok ? "Success" : "Fail", target_work.m_slack, low_work.m_slack, high_work.m_slack, pivot);

        // stuck means that a bound did not move, to_check that convergence may be tested,
        // single_exit that the one solve is done. The flags are weighed after both branches in a
        // fixed order, and convergence comes before the reasons to fail.
        bool stuck = false;
        bool to_check = false;
        bool single_exit = false;
        if (ok) {
            // 7.5 Success.
            ++successes;
            // The labels are kept by swapping the pointers, and only for a better target, so
            // m_solution and m_final_target stay a pair.
            if (target_work > m_final_target) {
                std::swap(m_solution, m_work_solution);
                m_final_target = target_work;
            }
            if (single_iteration) {
                found = true;
                single_exit = true;
            } else {
                // low rises to the solved target. A success at low itself does not raise it, which
                // marks the search as stuck, but the convergence step below still counts it as
                // found.
                if (m_final_target > low_work) {
                    low_work = m_final_target;
                    m_final_low_target = m_final_target;
                } else {
                    RTM_DBG::msg("SCT%d Failed because lower bounds are not changing! Low=%d->%d. Exiting...", m_ct,
                                 low_work.m_slack, m_final_target.m_slack);
                    stuck = true;
                }
                rec.low_new = low_work.m_slack;
                rec.high_new = high_work.m_slack;
                to_check = true;
            }
        } else {
            // 7.6 Failure.
            ++failures;
            if (single_iteration) {
                single_exit = true;
            } else {
                // The cycle handling may lower low as well. The lowered value is reported through
                // m_final_low_target, while the search itself goes on with the low bound it had.
                const RTM_SLACK saved_low = low_work;
                const RTM_SLACK prev_high = high_work;
                // From here on ok says whether the cycles could be handled, no longer whether the
                // solve succeeded.
                ok = true;
                NEW_NEG_CYCLES handled;
                for (const typename G::NEW_NEG_CYCLE& cycle : m_neg_cycles) {
                    if (!handle_negative_cycle<G, POLICY>(cycle, handled, *this, *m_work_solution, *m_graph, lows,
                                                          targets, highs, &weight_holder)) {
                        ok = false;
                        break;
                    }
                }
                m_final_low_target = low_work;
                low_work = saved_low;
                // The failed target is itself an upper limit, so the smaller of that target and
                // the bound from the cycle is used. With a target of -20 and a cycle bound of -35
                // it is -35.
                const RTM_SLACK x = high_work <= target_work ? high_work : target_work;
                if (x < m_worst_failed_target) m_worst_failed_target = x;
                // Compares with the high bound from before the cycle was handled; without a fall
                // the next round would have the same window.
                if (prev_high <= m_worst_failed_target) {
                    RTM_DBG::msg("SCT%d Failed because upper bounds are not changing! High=%s->%s. Exiting...", m_ct,
                                 prev_high.get_string().c_str(), m_worst_failed_target.get_string().c_str());
                    stuck = true;
                } else {
                    high_work = m_worst_failed_target;
                }
                rec.low_new = low_work.m_slack;
                rec.high_new = high_work.m_slack;
                // Convergence is tested after a failure only if an earlier target succeeded; a
                // small window without a success proves nothing. Before that, high falling below
                // low ends the search, since low itself cannot be met then.
                if (found) {
                    to_check = true;
                } else if (low_work > high_work) {
                    RTM_DBG::msg("SCT%d Failed on low target! Low=%d High=%d. Exiting...", m_ct, low_work.m_slack,
                                 high_work.m_slack);
                    rec.exit_status = ITER_STATS::FAIL_CONVERGE;
                    break;
                }
            }
        }

        // One solve decides this mode, so its status is CONVERGE also after a failure; found holds
        // the actual result.
        if (single_exit) {
            // 10. Single-iteration mode ends after its one solve.
            rec.low_new = low_work.m_slack;
            rec.high_new = high_work.m_slack;
            RTM_DBG::msg("SCT%d exiting due to Single Iteration Mode! Low=%d High=%d", m_ct, low_work.m_slack,
                         high_work.m_slack);
            rec.exit_status = ITER_STATS::CONVERGE;
            break;
        }
        if (to_check) {
            // 8. Convergence.
            if ((high_work - low_work) <= epsilon) {
                RTM_DBG::msg("SCT%d Converged! Low=%d High=%d", m_ct, low_work.m_slack, high_work.m_slack);
                rec.exit_status = ITER_STATS::CONVERGE;
                found = true;
                break;
            }
            found = true;
        }
        // 9. Decision.
        if (!ok) {
            // Reached after the convergence test, so a window that closed in the same round ends
            // as converged instead.
            m_failed_handling_neg_cycle = true;
            RTM_DBG::msg("SCT%d Failed handling negative cycle. Exiting...", m_ct);
            rec.exit_status = ITER_STATS::BAD_NEG_CYCLE;
            break;
        }
        if (stuck) {
            RTM_DBG::msg("SCT%d Bounds not changing: Low=%d High=%d. Exiting...", m_ct, low_work.m_slack,
                         high_work.m_slack);
            rec.exit_status = ITER_STATS::FAIL_CONVERGE;
            break;
        }
        rec.exit_status = ITER_STATS::CONT;
        pivot = std::min(pivot + settings.adaptive_pivot_increment, settings.adaptive_pivot_max);
        ++iteration;
        if (iteration == 1000)
            MSG_INTERNAL_ERROR::report("Looks like an infinite loop in RTM Binary Solve - You don't need 1000 "
                                       "iterations to converge",
                                       "RTM", __FILE__, __LINE__);
        RTM_ASSERT(high_work >= low_work);
    }

    // 11. Finish.
    thd.info.final_target = m_final_target.m_slack;
    // Starts as the initial high, so a search without a failure records that value.
    thd.info.final_fail = m_worst_failed_target.m_slack;
    thd.info.init_low = low.m_slack;
    thd.info.init_high = high.m_slack;
    RTM_DBG::msg("Binary Solver SCT%d: %s! Iters %lu, Success %lu, Fail %lu, Final: %d, Low initial: %d, High "
                 "initial: %d, Low final: %d, High final %d",
                 m_ct, found ? "Success" : "Fail", iteration, successes, failures, m_final_target.m_slack, low.m_slack,
                 high.m_slack, low_work.m_slack, high_work.m_slack);
    m_success = found;
    thd.info.mark_end_time();
    weight_holder.reset();
    return found;
}

// ---------------------------------------------------------------------------
// Per-SCT wrapper
// ---------------------------------------------------------------------------

template <class SOLVER, class POLICY, class G>
RTM_PER_SCT_BINARY_SOLVER_WRAPPER::RESULT<G> RTM_PER_SCT_BINARY_SOLVER_WRAPPER::run(
    const RTM_SLACK_VEC& low, const RTM_SLACK_VEC& high_ori, const RTM_SLACK_VEC& epsilon_ori,
    const BINARY_SEARCH_SETTINGS& settings, const G& graph, const typename SOLVER::WEIGHT_VEC* global_weight_vec,
    size_t num_nodes, size_t host_node_id, const CONFLICT_CALLBACK& assert_no_conflict_on_index,
    RTM_RACAD_BIN_STATS& stats, bool parallel)
{
    // Runs one search per SCT, on separate solver objects, and merges their labels and bounds. The
    // searches may run in parallel; the merge is serial and goes in SCT order, so its result does
    // not depend on which search finished first.
    L_PROFILE_BIN wrapper_bin("RTM_PER_SCT_BINARY_SOLVER_WRAPPER", true);
    RTM_BF_RUNTIME_COMMON::SCOPED_TIMER<RTM_BF_RUNTIME_COMMON::RTM_NOW_WC_TIME> bin_timer(stats.timer);
    bin_timer.activate();

    const size_t num_scts = low.size();
    const short short_num_scts = rtm_safe_size_t_to_short(num_scts);
    RTM_ASSERT(high_ori.size() == num_scts);
    RTM_ASSERT(epsilon_ori.size() == num_scts);
    RTM_DBG::msg("Running Per-SCT BF Solver on %d SCTs", static_cast<int>(num_scts));

    const RTM_SLACK_VEC high = high_ori;
    RTM_SLACK_VEC epsilon = epsilon_ori;
    const RTM_SLACK_VEC zero = low - low;
    if (epsilon < zero) epsilon = zero;

    std::vector<std::unique_ptr<SOLVER>> solvers(num_scts);
    unsigned int attempted = 0;
    for (size_t s = 0; s < num_scts; ++s) {
        // Disabled SCTs and those with an empty window keep a null solver. Later steps read null
        // as not attempted, which is different from failed.
        if (!low.is_ct_enabled(s) || !(low[s] <= high[s])) continue;
        ++attempted;
        solvers[s] = std::make_unique<SOLVER>(graph, static_cast<short>(s), short_num_scts, num_nodes, host_node_id);
    }

    // The tasks read the same graph, settings and given weights, and results stay in the solver of
    // the SCT. stats is shared for writing: a search adds its own entry through
    // concurrent_add_new_entry.
    auto run_one = [&](size_t s) {
        if (solvers[s])
            solvers[s]->template run<POLICY>(low[s], high[s], epsilon[s], settings, global_weight_vec, stats, -1);
    };
    if (parallel) {
        L_PROFILE_BIN bin("Solving Every SCT in parallel", false);
        tbb::task_group_context context;
        tbb::parallel_for(
            tbb::blocked_range<short>(0, short_num_scts, 1),
            [&](const tbb::blocked_range<short>& range) {
                for (short s = range.begin(); s != range.end(); ++s) run_one(static_cast<size_t>(s));
            },
            tbb::auto_partitioner(), context);
    } else {
        L_PROFILE_BIN bin("Solving every SCT serially", false);
        for (size_t s = 0; s < num_scts; ++s) run_one(s);
    }

    L_PROFILE_BIN merge_bin("Merge Solutions", false);
    // Illegal and disabled until a search succeeds, so a failed or skipped SCT is recognisable in
    // the result.
    RTM_SLACK_VEC final_targets(num_scts, RTM_SLACK::ILLEGAL_SLACK, false);
    RTM_SLACK_VEC final_lows(num_scts, RTM_SLACK::ILLEGAL_SLACK, false);
    RTM_SLACK_VEC final_highs(num_scts, RTM_SLACK::ILLEGAL_SLACK, false);
    auto merged = std::make_unique<RTM_RETIMING_SOLUTION>(static_cast<unsigned int>(num_nodes),
                                                          static_cast<unsigned int>(host_node_id));
    std::vector<int>& merged_r = merged->get_r_vector();
    typename G::NEW_NEG_CYCLES cycles;
    unsigned int succeeded = 0;
    bool all_succeeded = true;
    bool failed_cycle = false;
    for (size_t ict = 0; ict < num_scts; ++ict) {
        SOLVER* solver = solvers[ict].get();
        if (solver != nullptr && solver->success()) {
            ++succeeded;
            const RTM_RETIMING_SOLUTION* sct_solution_ptr = solver->get_solution();
            RTM_ASSERT(sct_solution_ptr != nullptr);
            const std::vector<int>& sct_r = sct_solution_ptr->get_r_vector();
            const short s = static_cast<short>(ict);
            for (size_t k = 0; k < sct_r.size(); ++k) {
                // A zero is not copied, so an SCT that leaves a node alone does not erase the
                // label another SCT gave it.
                if (sct_r[k] == 0) continue;
                const unsigned long global_node =
                    POLICY::get_global_node_id_from_local(graph, s, static_cast<uint32_t>(k));
                RTM_ASSERT(global_node < merged_r.size());
                // Two SCTs moved the same node. The callback decides whether that is a conflict:
                // true trips the assert, false lets the later SCT's label replace the earlier one.
                if (merged_r[global_node] != 0) RTM_ASSERT(!assert_no_conflict_on_index(global_node));
                merged_r[global_node] = sct_r[k];
            }
            const RTM_SLACK sct_final_slack = solver->get_solution_slack();
            const RTM_SLACK sct_final_low_slack = solver->get_final_low_slack();
            const RTM_SLACK sct_final_high_slack = solver->get_worst_fail_slack();
            RTM_ASSERT(sct_final_slack != RTM_SLACK::ILLEGAL_SLACK);
            RTM_ASSERT(sct_final_low_slack != RTM_SLACK::ILLEGAL_SLACK);
            RTM_ASSERT(sct_final_high_slack != RTM_SLACK::ILLEGAL_SLACK);
            final_targets[ict] = sct_final_slack;
            final_lows[ict] = sct_final_low_slack;
            final_highs[ict] = sct_final_high_slack;
            final_targets.set_ct_enabled(ict, true);
            final_lows.set_ct_enabled(ict, true);
            final_highs.set_ct_enabled(ict, true);
            if (solver->failed_handling_neg_cycle()) failed_cycle = true;
            // solve() clears the list first, so these are the cycles of the last solve of that
            // search, none if it succeeded.
            const typename G::NEW_NEG_CYCLES& sct_cycles = solver->get_neg_cycles();
            cycles.insert(cycles.end(), sct_cycles.begin(), sct_cycles.end());
        } else {
            // An SCT without a solver was not attempted and does not spoil all_succeeded.
            if (solver != nullptr) all_succeeded = false;
            RTM_ASSERT(final_targets[ict] == RTM_SLACK::ILLEGAL_SLACK);
            RTM_ASSERT(final_targets.is_ct_enabled(ict) == false);
        }
    }
    merge_bin.close();

    stats.info.num_sct = static_cast<uint32_t>(num_scts);
    stats.info.num_sct_enabled = attempted;
    stats.info.num_sct_succeeded = succeeded;
    RTM_DBG::msg("Per-SCT BF Solver saw %d SCTs, attempted on %d SCTs, succeeded on %d SCTs",
                 static_cast<int>(num_scts), static_cast<int>(attempted), static_cast<int>(succeeded));
    RESULT<G> result(std::move(merged), std::move(final_targets), std::move(final_lows), std::move(final_highs),
                     succeeded, all_succeeded, failed_cycle, std::move(cycles));
    solvers.clear();
    return result;
}

// ---------------------------------------------------------------------------
// Instances
// ---------------------------------------------------------------------------

using l_CG = RTM_CONSTRAINT_GRAPH;
using l_CG_SOLVER = RTM_MBFCT_SOLVER<l_CG>;
using l_DEFAULT = l_CG_SOLVER::SKIP_EDGE_DEFAULT;
using l_NO_CACHE = l_CG_SOLVER::SKIP_EDGE_PER_SCT_RETIMER_NO_CACHE;
using l_CACHED = l_CG_SOLVER::SKIP_EDGE_PER_SCT_RETIMER_CACHED;

// The template bodies are in a source file, so other files can link against the combinations
// instantiated here and no others. A new policy or graph type needs its own lines.
template bool l_CG_SOLVER::solve<l_DEFAULT>(RTM_RETIMING_SOLUTION&, NEW_NEG_CYCLES&, const RTM_SLACK_VEC&, const l_CG&,
                                            short, EDGE_WEIGHT_UPTR*, const WEIGHT_VEC*, RTM_BF_SOLVER_ITER_STATS*,
                                            uint32_t, uint32_t);
template bool l_CG_SOLVER::solve<l_NO_CACHE>(RTM_RETIMING_SOLUTION&, NEW_NEG_CYCLES&, const RTM_SLACK_VEC&, const l_CG&,
                                             short, EDGE_WEIGHT_UPTR*, const WEIGHT_VEC*, RTM_BF_SOLVER_ITER_STATS*,
                                             uint32_t, uint32_t);
template bool l_CG_SOLVER::solve<l_CACHED>(RTM_RETIMING_SOLUTION&, NEW_NEG_CYCLES&, const RTM_SLACK_VEC&, const l_CG&,
                                           short, EDGE_WEIGHT_UPTR*, const WEIGHT_VEC*, RTM_BF_SOLVER_ITER_STATS*,
                                           uint32_t, uint32_t);

template bool get_super_cts_of_negative_cycle<l_CG>(const l_CG&, const l_CG::NEW_NEG_CYCLE&, KTL_BOOL_VECTOR&,
                                                    const l_CG_SOLVER::EDGE_WEIGHT_UPTR*);
template bool handle_negative_cycle<l_CG, l_DEFAULT>(const l_CG::NEW_NEG_CYCLE&, l_CG::NEW_NEG_CYCLES&, l_CG_SOLVER&,
                                                     RTM_RETIMING_SOLUTION&, const l_CG&, RTM_SLACK_VEC&,
                                                     const RTM_SLACK_VEC&, RTM_SLACK_VEC&,
                                                     l_CG_SOLVER::EDGE_WEIGHT_UPTR*);
template bool handle_negative_cycle<l_CG, l_NO_CACHE>(const l_CG::NEW_NEG_CYCLE&, l_CG::NEW_NEG_CYCLES&, l_CG_SOLVER&,
                                                      RTM_RETIMING_SOLUTION&, const l_CG&, RTM_SLACK_VEC&,
                                                      const RTM_SLACK_VEC&, RTM_SLACK_VEC&,
                                                      l_CG_SOLVER::EDGE_WEIGHT_UPTR*);
template bool handle_negative_cycle<l_CG, l_CACHED>(const l_CG::NEW_NEG_CYCLE&, l_CG::NEW_NEG_CYCLES&, l_CG_SOLVER&,
                                                    RTM_RETIMING_SOLUTION&, const l_CG&, RTM_SLACK_VEC&,
                                                    const RTM_SLACK_VEC&, RTM_SLACK_VEC&,
                                                    l_CG_SOLVER::EDGE_WEIGHT_UPTR*);

// The all-SCT search is provided for the default policy; the single-SCT solves inside it use that
// policy's RESOLVE_POLICY.
template bool RTM_BF_SOLVER<l_CG>::binary_solve<l_DEFAULT>(RTM_RETIMING_SOLUTION**, RTM_RETIMING_SOLUTION**,
                                                           RTM_SLACK_VEC&, RTM_SLACK_VEC&, const RTM_SLACK_VEC&,
                                                           NEW_NEG_CYCLES&, bool&, const BINARY_SEARCH_SETTINGS*);

// Instantiates the ordinary members. run() is a member template and is not covered by this line,
// so it follows once per policy.
template class RTM_SERIAL_SOLVER_SINGLE_CT<l_CG>;
template bool RTM_SERIAL_SOLVER_SINGLE_CT<l_CG>::run<l_NO_CACHE>(const RTM_SLACK&, const RTM_SLACK&, const RTM_SLACK&,
                                                                 const BINARY_SEARCH_SETTINGS&, const WEIGHT_VEC*,
                                                                 RTM_RACAD_BIN_STATS&, int);
template bool RTM_SERIAL_SOLVER_SINGLE_CT<l_CG>::run<l_CACHED>(const RTM_SLACK&, const RTM_SLACK&, const RTM_SLACK&,
                                                               const BINARY_SEARCH_SETTINGS&, const WEIGHT_VEC*,
                                                               RTM_RACAD_BIN_STATS&, int);

// The weight type is spelled out and must match SOLVER::WEIGHT_VEC: a vector of short for this
// graph, of int for the timing-netlist graph below.
template RTM_PER_SCT_BINARY_SOLVER_WRAPPER::RESULT<l_CG>
RTM_PER_SCT_BINARY_SOLVER_WRAPPER::run<RTM_SERIAL_SOLVER_SINGLE_CT<l_CG>, l_NO_CACHE, l_CG>(
    const RTM_SLACK_VEC&, const RTM_SLACK_VEC&, const RTM_SLACK_VEC&, const BINARY_SEARCH_SETTINGS&, const l_CG&,
    const std::vector<short>*, size_t, size_t, const CONFLICT_CALLBACK&, RTM_RACAD_BIN_STATS&, bool);
template RTM_PER_SCT_BINARY_SOLVER_WRAPPER::RESULT<l_CG>
RTM_PER_SCT_BINARY_SOLVER_WRAPPER::run<RTM_SERIAL_SOLVER_SINGLE_CT<l_CG>, l_CACHED, l_CG>(
    const RTM_SLACK_VEC&, const RTM_SLACK_VEC&, const RTM_SLACK_VEC&, const BINARY_SEARCH_SETTINGS&, const l_CG&,
    const std::vector<short>*, size_t, size_t, const CONFLICT_CALLBACK&, RTM_RACAD_BIN_STATS&, bool);

// Timing-netlist graph instances.
using l_TG = RTM_TDB_CG_ADAPTER;
using l_TG_SOLVER = RTM_MBFCT_SOLVER<l_TG>;
using l_PER_SCT = l_TG_SOLVER::SKIP_EDGE_USE_CACHE_PER_SCT;
using l_ALL_SCT = l_TG_SOLVER::SKIP_EDGE_USE_CACHE_ALL_SCT;

// Two policies divide the work for this graph: one for solves of a single SCT, the other for the
// solve over all of them. handle_negative_cycle is instantiated for the per-SCT one, since its
// inner solves take one SCT at a time.
template bool l_TG_SOLVER::solve<l_PER_SCT>(RTM_RETIMING_SOLUTION&, NEW_NEG_CYCLES&, const RTM_SLACK_VEC&, const l_TG&,
                                            short, EDGE_WEIGHT_UPTR*, const WEIGHT_VEC*, RTM_BF_SOLVER_ITER_STATS*,
                                            uint32_t, uint32_t);
template bool l_TG_SOLVER::solve<l_ALL_SCT>(RTM_RETIMING_SOLUTION&, NEW_NEG_CYCLES&, const RTM_SLACK_VEC&, const l_TG&,
                                            short, EDGE_WEIGHT_UPTR*, const WEIGHT_VEC*, RTM_BF_SOLVER_ITER_STATS*,
                                            uint32_t, uint32_t);
template bool get_super_cts_of_negative_cycle<l_TG>(const l_TG&, const l_TG::NEW_NEG_CYCLE&, KTL_BOOL_VECTOR&,
                                                    const l_TG_SOLVER::EDGE_WEIGHT_UPTR*);
template bool handle_negative_cycle<l_TG, l_PER_SCT>(const l_TG::NEW_NEG_CYCLE&, l_TG::NEW_NEG_CYCLES&, l_TG_SOLVER&,
                                                     RTM_RETIMING_SOLUTION&, const l_TG&, RTM_SLACK_VEC&,
                                                     const RTM_SLACK_VEC&, RTM_SLACK_VEC&,
                                                     l_TG_SOLVER::EDGE_WEIGHT_UPTR*);
template bool RTM_BF_SOLVER<l_TG>::binary_solve<l_ALL_SCT>(RTM_RETIMING_SOLUTION**, RTM_RETIMING_SOLUTION**,
                                                           RTM_SLACK_VEC&, RTM_SLACK_VEC&, const RTM_SLACK_VEC&,
                                                           NEW_NEG_CYCLES&, bool&, const BINARY_SEARCH_SETTINGS*);
template class RTM_SERIAL_SOLVER_SINGLE_CT<l_TG>;
template bool RTM_SERIAL_SOLVER_SINGLE_CT<l_TG>::run<l_PER_SCT>(const RTM_SLACK&, const RTM_SLACK&, const RTM_SLACK&,
                                                                const BINARY_SEARCH_SETTINGS&, const WEIGHT_VEC*,
                                                                RTM_RACAD_BIN_STATS&, int);
template RTM_PER_SCT_BINARY_SOLVER_WRAPPER::RESULT<l_TG>
RTM_PER_SCT_BINARY_SOLVER_WRAPPER::run<RTM_SERIAL_SOLVER_SINGLE_CT<l_TG>, l_PER_SCT, l_TG>(
    const RTM_SLACK_VEC&, const RTM_SLACK_VEC&, const RTM_SLACK_VEC&, const BINARY_SEARCH_SETTINGS&, const l_TG&,
    const std::vector<int>*, size_t, size_t, const CONFLICT_CALLBACK&, RTM_RACAD_BIN_STATS&, bool);
