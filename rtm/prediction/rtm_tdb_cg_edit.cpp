// The constraint graph's adjacency index, its sort, chain condensation, the
// flip and the router-only don't-touch edges.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include "host/gen/gen_profile_bins.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_prl_grain.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_tdb_cg_adapter.h"
#include "rtm/prediction/rtm_tdb_cg_parallel.h"

namespace {

using CFG = RTM_CFG;
using CG = RTM_TDB_CG_ADAPTER;
using EDGE = CG::EDGE_TDB_CG;
using FACTOR = CG::WEIGHT_PERIOD_ADJ_FACTOR;

// A profile bin of the engine, open for a scope.
struct L_BIN : GEN_SCOPED_PROFILE_BIN
{
    explicit L_BIN(const char* name) : GEN_SCOPED_PROFILE_BIN(name, "RTM") {}
};

bool l_is_short(CG::EDGE_TDB_CG_TYPE t)
{
    return t == CG::EDGE_TDB_CG_TIMING_SHORT_PATH || t == CG::EDGE_TDB_CG_TIMING_SHORT_PATH_SIMPLE_PIPELINE;
}

bool l_is_long(CG::EDGE_TDB_CG_TYPE t) { return t == CG::EDGE_TDB_CG_TIMING_LONG_PATH; }

// Past this many edges a graph's records outgrow the cache: the merge
// passes then ask for more of them ahead.
constexpr size_t l_cache_edges = size_t{1} << 19;

// The sort's scatter takes at most this many workers: each walks all edges.
constexpr size_t l_max_scatter_ranges = 4;

using L_EDGE_ROOM = RTM_TDB_CG_ROOM<EDGE>;

}  // namespace

int CG::l_tdb_node_count() const
{
    if (m_tdb_netlist != nullptr) return m_tdb_netlist->get_node_count();
    return get_json_host_node_id() / 2;
}

bool CG::l_is_tdb_keeper(int id) const
{
    if (m_tdb_netlist == nullptr) return m_rtm_racad->get_racad_timing_analysis().is_json_tdb_node_keeper(id);
    if (!m_gen_keepers.empty()) return l_is_keeper_node(id);
    const TDB_NODE* n = m_tdb_netlist->get_node(id);
    return n != nullptr && n->get_id() != -1 && n->is_keeper();
}

// ---------------------------------------------------------------------------
// Adjacency index and sort
// ---------------------------------------------------------------------------

void CG::rebuild_adj_list()
{
    L_BIN bin("rebuild_adj_list");
    const size_t num_nodes = static_cast<size_t>(get_node_count());
    const uint32_t num_edges = static_cast<uint32_t>(m_edge_vec.size());
    m_adj_list.assign(num_nodes + 1, num_edges);
    int last = -1;
    for (uint32_t i = 0; i < num_edges; ++i) {
        const int s = m_edge_vec[i].get_src_node_id();
        if (s <= last) continue;
        const int pos = s;
        RTM_ASSERT(pos <= static_cast<int>(get_node_count()));
        for (int k = last + 1; k <= s; ++k) m_adj_list[static_cast<size_t>(k)] = i;
        last = s;
    }
}

void CG::sort_and_rebuild_adj_list()
{
    L_BIN bin("sort_and_rebuild_adj_list");
    RTM_DBG::msg("RTM_TDB_CG_ADAPTER::sort_and_rebuild_adj_list()");
    L_BIN sort_bin("sort primary");
    RTM_ASSERT(EDGE::s_tdb_cg == this);
    const std::vector<EDGE_SECONDARY>& side = m_edges_secondary;
    const auto less = [&side](const EDGE& x, const EDGE& y) { return EDGE::less(x, y, side); };
    const size_t num_nodes = static_cast<size_t>(get_node_count());
    const size_t num_edges = m_edge_vec.size();
    // Sources are counted into buckets, one per node, whose bounds are the
    // adjacency index; each bucket is then sorted on its own. A source out
    // of range takes the plain sort (and the index asserts on it).
    const int threads = rtm_tdb_cg_threads(num_edges, RTM_PRL_MIN_EDGES_SORTED);
    std::vector<uint32_t> start(num_nodes + 1, 0);
    bool grouped = true;
    int last = 0;
    for (const EDGE& e : m_edge_vec) {
        const int s = e.get_src_node_id();
        if (s < 0 || static_cast<size_t>(s) >= num_nodes) {
            tbb::parallel_sort(m_edge_vec.begin(), m_edge_vec.end(), less);
            rebuild_adj_list();
            return;
        }
        grouped = grouped && s >= last;
        last = s;
        ++start[static_cast<size_t>(s) + 1];
    }
    for (size_t k = 1; k <= num_nodes; ++k) start[k] += start[k - 1];
    if (!grouped && threads == 1) {
        std::vector<EDGE> by_source(num_edges, EDGE(0, 0, -1, 0));
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        for (const EDGE& e : m_edge_vec) by_source[next[static_cast<size_t>(e.get_src_node_id())]++] = e;
        m_edge_vec.swap(by_source);
    } else if (!grouped) {
        // A worker per range of sources, of about equal edge counts, walks
        // all edges and places those of its range: each bucket gets its
        // edges in edge order, as one walk places them.
        const size_t num_ranges = std::min<size_t>(static_cast<size_t>(threads), l_max_scatter_ranges);
        std::vector<size_t> bound(num_ranges + 1, num_nodes);
        for (size_t k = 0; k < num_ranges; ++k)
            bound[k] = static_cast<size_t>(
                std::lower_bound(start.begin(), start.end() - 1, static_cast<uint32_t>(k * num_edges / num_ranges)) -
                start.begin());
        const std::unique_ptr<L_EDGE_ROOM[]> by_source(new L_EDGE_ROOM[num_edges]);
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        tbb::parallel_for(tbb::blocked_range<size_t>(0, num_ranges, 1), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t k = r.begin(); k != r.end(); ++k) {
                const size_t first = bound[k], width = bound[k + 1] - first;
                for (const EDGE& e : m_edge_vec) {
                    const size_t s = static_cast<size_t>(e.get_src_node_id());
                    if (s - first < width) std::memcpy(by_source[next[s]++].bytes, &e, sizeof(EDGE));
                }
            }
        });
        rtm_tdb_cg_copy_rooms(m_edge_vec.data(), by_source.get(), num_edges);
    }
    // std::sort (libstdc++) orders a range of at most 16 by insertion alone,
    // which keeps equal edges in place: small buckets take that insertion
    // here, without the calls.
    const auto sort_buckets = [&](size_t begin, size_t end) {
        EDGE* const edges = m_edge_vec.data();
        for (size_t k = begin; k != end; ++k) {
            EDGE* const first = edges + start[k];
            EDGE* const last = edges + start[k + 1];
            if (last - first <= 1) continue;
            if (last - first > 16) {
                std::sort(first, last, less);
                continue;
            }
            for (EDGE* i = first + 1; i != last; ++i) {
                const EDGE e = *i;
                EDGE* j = i;
                for (; j != first && less(e, *(j - 1)); --j) *j = *(j - 1);
                *j = e;
            }
        }
    };
    // The buckets are disjoint: on the workers from RTM_PRL_MIN_EDGES_SORTED
    // edges, and from RTM_PRL_MIN_EDGES_WORKED when there are several, in
    // parts of fewer nodes below RTM_PRL_MIN_EDGES_SORTED.
    if (num_edges >= RTM_PRL_MIN_EDGES_SORTED || rtm_tdb_cg_threads(num_edges, RTM_PRL_MIN_EDGES_WORKED) > 1)
        tbb::parallel_for(tbb::blocked_range<size_t>(0, num_nodes, num_edges >= RTM_PRL_MIN_EDGES_SORTED ? 8192 : 1024),
                          [&](const tbb::blocked_range<size_t>& r) { sort_buckets(r.begin(), r.end()); });
    else
        sort_buckets(0, num_nodes);
    m_adj_list.assign(start.begin(), start.end());
}

// ---------------------------------------------------------------------------
// Condensation
// ---------------------------------------------------------------------------

void CG::condense_adj_list(int sct)
{
    L_BIN bin("condense_adj_list");
    RTM_DBG::msg("RTM_TDB_CG_ADAPTER::condense_adj_list()");
    const RTM_RACAD_TIMING_ANALYSIS& ta = m_rtm_racad->get_racad_timing_analysis();
    const int n = l_tdb_node_count();
    invalidate_pre_solve_wc_slacks();

    // Side records left by removed router-only edges would break the
    // compaction below, which expects one side record per edge: drop them
    // first, renumbering the survivors in edge order.
    if (m_edges_secondary.size() != m_edge_vec.size()) {
        std::vector<EDGE_SECONDARY> kept;
        kept.reserve(m_edge_vec.size());
        for (EDGE& e : m_edge_vec) {
            kept.push_back(m_edges_secondary[e.get_secondary_idx()]);
            e = EDGE(e.get_src_node_id(), e.get_dst_node_id(), e.get_edge_id(),
                     static_cast<EDGE::SECONDARY_IDX>(kept.size() - 1));
        }
        m_edges_secondary.swap(kept);
        m_num_orphan_secondaries = 0;
    }

    if (m_compressed_edges.empty())
        m_compressed_edges.reserve(m_tdb_netlist != nullptr ? static_cast<size_t>(m_tdb_netlist->get_edge_count()) : 0);
    else
        m_compressed_edges.reserve(2 * m_compressed_edges.size());

    const size_t num_nodes = static_cast<size_t>(get_node_count());
    const size_t num_edges = m_edge_vec.size();
    const auto in_scope = [&](const EDGE& e) {
        if (sct == ALL_CLOCK_TRANSFERS) return true;
        const short s = e.get_super_ct();
        return s == -1 || s == sct;
    };
    // The passes over all edges before and after the merges run in parts
    // on the workers when there are several of them; a part starts at the
    // counts of the parts before it, so that every result is the one a walk
    // of all edges in order gives.
    const size_t num_parts =
        rtm_tdb_cg_threads(num_edges, RTM_PRL_MIN_RECORDS) == 1 ? 1 : (num_edges + RTM_TDB_CG_PART - 1) / RTM_TDB_CG_PART;
    const size_t part_size = num_parts == 1 ? num_edges : RTM_TDB_CG_PART;
    const auto part_end = [&](size_t p) { return std::min(num_edges, (p + 1) * part_size); };
    const auto each_part = [&](const auto& fn) {
        if (num_parts == 1) {
            fn(size_t{0});
            return;
        }
        tbb::parallel_for(tbb::blocked_range<size_t>(0, num_parts, 1), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t p = r.begin(); p != r.end(); ++p) fn(p);
        });
    };
    // Per node: its count of in-scope timing out-edges, held at 2 (-1: an
    // end of a restriction edge, 0: blocked), small so that the visit of
    // every edge finds it in cache; its last in-scope out-edge and, for the
    // passes, that edge's fields they compare, read in one record.
    std::vector<int8_t> out_count(num_nodes, 0);
    struct L_NODE
    {
        int32_t last_out;
        int32_t edge_id;
        int16_t sct;
        EDGE_TDB_CG_TYPE type;
        FACTOR factor;
    };
    static constexpr L_NODE no_node{-1, -1, -1, EDGE_TDB_CG_NO_TYPE, FACTOR::ZERO};
    // Set here, on the workers with the parts: their pages are new.
    const std::unique_ptr<L_NODE[]> node(new L_NODE[num_nodes]);
    const auto reset_nodes = [&] {
        if (num_parts == 1) {
            std::fill(node.get(), node.get() + num_nodes, no_node);
            return;
        }
        tbb::parallel_for(tbb::blocked_range<size_t>(0, num_nodes, RTM_TDB_CG_PART),
                          [&](const tbb::blocked_range<size_t>& r) {
                              std::fill(node.get() + r.begin(), node.get() + r.end(), no_node);
                          });
    };
    reset_nodes();
    // The counts do not depend on the order of the edges, nor the last
    // out-edges on more than the edges of each source: on edges grouped by
    // source, as the sort leaves them, each part takes the sources whose
    // first edge it holds, and the restriction-edge destinations they mark
    // are marked after the parts. Edges out of that order take the walk.
    std::atomic<bool> in_parts{num_parts > 1};
    if (num_parts > 1) {
        std::vector<std::vector<uint32_t>> marked(num_parts);
        const auto src_of = [&](size_t i) { return m_edge_vec[i].get_src_node_id(); };
        each_part([&](size_t p) {
            const size_t begin = p * part_size, end = part_end(p);
            for (size_t i = std::max<size_t>(begin, 1); i < end; ++i)
                if (src_of(i) < src_of(i - 1)) {
                    in_parts.store(false, std::memory_order_relaxed);
                    return;
                }
            size_t i = begin;
            if (i > 0)
                while (i < end && src_of(i) == src_of(begin - 1)) ++i;
            while (i < end) {
                const int src = src_of(i);
                int8_t count = 0;
                int32_t last = -1;
                for (; i < num_edges && src_of(i) == src; ++i) {
                    const EDGE& e = m_edge_vec[i];
                    if (!in_scope(e)) continue;
                    if (!e.is_timing_edge()) {
                        count = -1;
                        marked[p].push_back(static_cast<uint32_t>(e.get_dst_node_id()));
                    } else if (count != -1 && count < 2) {
                        ++count;
                    }
                    last = static_cast<int32_t>(i);
                }
                out_count[static_cast<size_t>(src)] = count;
                node[static_cast<size_t>(src)].last_out = last;
            }
        });
        if (in_parts.load()) {
            for (const std::vector<uint32_t>& ends : marked)
                for (uint32_t d : ends) out_count[d] = -1;
        } else {
            std::fill(out_count.begin(), out_count.end(), 0);
            reset_nodes();
        }
    }
    if (!in_parts.load()) {
        for (size_t i = 0; i < num_edges; ++i) {
            const EDGE& e = m_edge_vec[i];
            if (!in_scope(e)) continue;
            const size_t src = static_cast<size_t>(e.get_src_node_id());
            if (e.is_timing_edge()) {
                if (out_count[src] != -1 && out_count[src] < 2) ++out_count[src];
            } else {
                out_count[src] = -1;
                out_count[static_cast<size_t>(e.get_dst_node_id())] = -1;
            }
            node[src].last_out = static_cast<int>(i);
        }
    }

    KTL_BOOL_VECTOR is_edge_merged;
    is_edge_merged.resize(static_cast<unsigned int>(num_edges), false);
    int searched = 0, special = 0;
    // Simple-pipeline single-fanin counts (only with the option).
    std::vector<int> single_fanin;
    if (CFG::RTM_RACAD_MERGE_SIMPLE_PIPELINE_EDGES.m_value) {
        single_fanin.assign(num_nodes, 0);
        for (size_t i = 0; i < num_edges; ++i) {
            const EDGE& e = m_edge_vec[i];
            if (!in_scope(e) || e.get_edge_type() != EDGE_TDB_CG_TIMING_LONG_PATH) continue;
            const int src = e.get_src_node_id(), dst = e.get_dst_node_id();
            bool counts = src < n && l_is_tdb_keeper(src);
            if (!counts && m_tdb_netlist != nullptr) {
                const TDB_NODE* m = m_tdb_netlist->get_node(dst % n);
                if (m != nullptr && m->fanout_edges_size() == 1) {
                    const TDB_EDGE* out = *m->begin_fanout();
                    counts = out != nullptr && l_is_tdb_keeper(out->get_dst_id());
                }
            }
            if (counts) ++single_fanin[static_cast<size_t>(dst)];
        }
        for (size_t i = 0; i < num_edges; ++i) {
            EDGE& e = m_edge_vec[i];
            if (!in_scope(e) || e.get_edge_type() != EDGE_TDB_CG_TIMING_LONG_PATH) continue;
            const int src = e.get_src_node_id();
            if (src >= n || !l_is_tdb_keeper(src)) continue;
            ++searched;
            const size_t m = static_cast<size_t>(e.get_dst_node_id());
            if (out_count[m] == 1 && single_fanin[m] == 1) {
                const int edge1_idx = node[m].last_out;
                RTM_ASSERT(edge1_idx != -1);
                const EDGE& e1 = m_edge_vec[static_cast<size_t>(edge1_idx)];
                if (e1.get_super_ct() == e.get_super_ct() && e1.get_edge_type() == EDGE_TDB_CG_TIMING_LONG_PATH) {
                    const size_t m2 = static_cast<size_t>(e1.get_dst_node_id());
                    if (out_count[m2] == 1 && single_fanin[m2] == 1) {
                        const int edge2_idx = node[m2].last_out;
                        RTM_ASSERT(edge2_idx != -1);
                        const EDGE& e2 = m_edge_vec[static_cast<size_t>(edge2_idx)];
                        if (e2.get_super_ct() == e.get_super_ct() &&
                            e2.get_edge_type() == EDGE_TDB_CG_TIMING_LONG_PATH &&
                            l_is_tdb_keeper(e2.get_dst_node_id())) {
                            e.merge_with_edge(e1, true);
                            is_edge_merged.set(static_cast<unsigned int>(edge1_idx));
                            e.merge_with_edge(e2, true);
                            is_edge_merged.set(static_cast<unsigned int>(edge2_idx));
                            special += 2;
                            RTM_ASSERT(m_edge_vec[i].get_adjustment_weight_period_factor() ==
                                       WEIGHT_PERIOD_ADJ_FACTOR::FULL);
                        }
                    }
                    single_fanin[m2] = 0;
                }
            }
            single_fanin[m] = 0;
        }
        RTM_ASSERT(static_cast<int>(is_edge_merged.count()) == special);
    }
    RTM_DBG::msg("Searched %d keepers and identified %d single-fanin-single-fanout edges (#conns = #/2)", searched,
                 special);

    // Kinds, SCTs, factors and timing edges stay as they are from here on.
    const auto fields = [&](size_t begin, size_t end) {
        for (size_t k = begin; k != end; ++k) {
            L_NODE& v = node[k];
            if (v.last_out == -1) continue;
            const EDGE& j = m_edge_vec[static_cast<size_t>(v.last_out)];
            const EDGE_SECONDARY& t = j.get_secondary();
            v.edge_id = j.get_edge_id();
            v.sct = t.m_super_ct;
            v.type = t.m_edge_type;
            v.factor = t.m_period_factor;
        }
    };
    if (num_parts == 1)
        fields(0, num_nodes);
    else
        tbb::parallel_for(tbb::blocked_range<size_t>(0, num_nodes, RTM_TDB_CG_PART),
                          [&](const tbb::blocked_range<size_t>& r) { fields(r.begin(), r.end()); });
    const auto blocks = [&](size_t m) {
        if (single_fanin.empty() || single_fanin[m] != 1) out_count[m] = 0;
    };
    // Passes in edge order until one merges nothing. An edge whose
    // destination has no single out-edge stays as it is: its destination
    // changes only by a merge, and an out-count never becomes 1 again. So
    // a pass after the first visits, in the same order, only the edges the
    // one before got past that test; the other visits changed nothing.
    const bool past_cache = num_edges >= l_cache_edges;
    std::vector<uint32_t> active, next_active;
    int merged = 0, passes = 0, candidates = 0, multi = 0, other = 0;
    for (;;) {
        ++passes;
        int merged_in_pass = 0;
        const bool first = passes == 1;
        const size_t num_visits = first ? num_edges : active.size();
        next_active.clear();
        for (size_t k = 0; k < num_visits; ++k) {
            // Some visits ahead, the records of the destination; nearer, on
            // a graph past the cache, the edge a merge would take, then the
            // side records of both.
            constexpr size_t near = 16, nearest = 6;
            const size_t ahead = past_cache ? 32 : 16;
            const auto visit_at = [&](size_t d) -> const EDGE& { return m_edge_vec[first ? k + d : active[k + d]]; };
            if (k + ahead < num_visits) {
                const size_t ma = static_cast<size_t>(visit_at(ahead).get_dst_node_id());
                __builtin_prefetch(&out_count[ma]);
                __builtin_prefetch(&node[ma]);
            }
            if (past_cache && k + near < num_visits) {
                const size_t ma = static_cast<size_t>(visit_at(near).get_dst_node_id());
                if (out_count[ma] == 1 && node[ma].last_out != -1)
                    __builtin_prefetch(&m_edge_vec[static_cast<size_t>(node[ma].last_out)]);
            }
            if (past_cache && k + nearest < num_visits) {
                const EDGE& a = visit_at(nearest);
                const size_t ma = static_cast<size_t>(a.get_dst_node_id());
                if (out_count[ma] == 1 && node[ma].last_out != -1) {
                    __builtin_prefetch(&m_edges_secondary[a.get_secondary_idx()]);
                    __builtin_prefetch(
                        &m_edges_secondary[m_edge_vec[static_cast<size_t>(node[ma].last_out)].get_secondary_idx()]);
                }
            }
            const size_t i = first ? k : active[k];
            EDGE& e = m_edge_vec[i];
            const size_t m = static_cast<size_t>(e.get_dst_node_id());
            if (out_count[m] != 1 || !in_scope(e)) continue;
            const L_NODE& v = node[m];
            next_active.push_back(static_cast<uint32_t>(i));
            const int edge_idx = v.last_out;
            RTM_ASSERT(edge_idx != -1);
            const EDGE_SECONDARY& s = e.get_secondary();
            const EDGE_TDB_CG_TYPE ti = s.m_edge_type, tj = v.type;
            if (v.sct != s.m_super_ct || !((l_is_long(ti) && l_is_long(tj)) || (l_is_short(ti) && l_is_short(tj))) ||
                s.m_period_factor != FACTOR::ZERO || v.factor != FACTOR::ZERO) {
                blocks(m);
                continue;
            }
            ++candidates;
            const int tdb_edge_id_from = e.get_edge_id(), tdb_edge_id = v.edge_id;
            RTM_ASSERT(tdb_edge_id_from != -1 && tdb_edge_id != -1);
            if (ta.does_edge_has_multi_reqs_or_cts(tdb_edge_id_from) || ta.does_edge_has_multi_reqs_or_cts(tdb_edge_id)) {
                ++multi;
                blocks(m);
                continue;
            }
            if (l_is_tdb_keeper(static_cast<int>(m % static_cast<size_t>(n)))) {
                ++other;
                out_count[m] = 0;
                continue;
            }
            e.merge_with_edge(m_edge_vec[static_cast<size_t>(edge_idx)], false);
            is_edge_merged.set(static_cast<unsigned int>(edge_idx));
            ++merged;
            ++merged_in_pass;
        }
        if (merged_in_pass == 0) break;
        active.swap(next_active);
    }
    RTM_DBG::msg("Relaxed %d edges in %d iteration(s).", merged, passes);
    RTM_DBG::msg("Edge profile: %d edges could have be merged =  %d merged + %d not merged because belonged to "
                 "multiple subdomains + %d other.",
                 candidates, merged, multi, other);

    // fn(i) for each merged edge i of part p, in order.
    const auto each_merged = [&](size_t p, const auto& fn) {
        const uint32_t* words = is_edge_merged.words();
        for (size_t w = p * part_size / 32, last = (part_end(p) + 31) / 32; w < last; ++w)
            for (uint32_t bits = words[w]; bits != 0; bits &= bits - 1)
                fn(w * 32 + static_cast<size_t>(__builtin_ctz(bits)));
    };
    // Per part: its first freed index of each kind, first new edge index and
    // first freed slot of each kind it takes; its share of the stats.
    struct L_PART
    {
        size_t freed_secondary = 0, freed_compressed = 0;
        size_t new_idx = 0, taken_secondary = 0, taken_compressed = 0;
        size_t num_kept = 0, num_listed = 0;
        int partial = 0, total_count = 0, svec_count = 0, max_size = 0;
    };
    std::vector<L_PART> parts(num_parts);

    // Removal set: merged edges whose source was not blocked later.
    each_part([&](size_t p) {
        L_PART& part = parts[p];
        each_merged(p, [&](size_t i) {
            const EDGE& e = m_edge_vec[i];
            if (out_count[static_cast<size_t>(e.get_src_node_id())] != 1) {
                is_edge_merged.set(static_cast<unsigned int>(i), false);
                ++part.partial;
                return;
            }
            ++part.freed_secondary;
            if (e.has_compressed_edge_list()) ++part.freed_compressed;
        });
    });
    size_t num_freed_secondary = 0, num_freed_compressed = 0;
    int partial = 0;
    for (L_PART& part : parts) {
        partial += part.partial;
        num_freed_secondary += std::exchange(part.freed_secondary, num_freed_secondary);
        num_freed_compressed += std::exchange(part.freed_compressed, num_freed_compressed);
    }
    std::vector<uint32_t> secondary_merged_edges(num_freed_secondary), compressed_merged_edges(num_freed_compressed);
    each_part([&](size_t p) {
        size_t secondary = parts[p].freed_secondary, compressed = parts[p].freed_compressed;
        each_merged(p, [&](size_t i) {
            const EDGE& e = m_edge_vec[i];
            secondary_merged_edges[secondary++] = e.get_secondary_idx();
            if (e.has_compressed_edge_list())
                compressed_merged_edges[compressed++] = e.get_secondary().m_compressed_edge_idx;
        });
    });
    // Distinct indices, ascending; those of side records in edge order
    // come so.
    for (std::vector<uint32_t>* freed : {&secondary_merged_edges, &compressed_merged_edges})
        if (!std::is_sorted(freed->begin(), freed->end())) tbb::parallel_sort(freed->begin(), freed->end());
    const int num_actual_edges_merged = static_cast<int>(is_edge_merged.count());
    RTM_ASSERT(is_edge_merged.count() == secondary_merged_edges.size());
    RTM_ASSERT(num_actual_edges_merged <= merged + special);
    RTM_ASSERT(compressed_merged_edges.size() <= is_edge_merged.count());
    const size_t new_size = num_edges - secondary_merged_edges.size();
    const size_t num_compressed_new_size = m_compressed_edges.size() - compressed_merged_edges.size();
    RTM_DBG::msg("Edges count: orig=%d new=%d (merged=%d removed=%d partial_merged=%d)", static_cast<int>(num_edges),
                 static_cast<int>(new_size), merged + special, num_actual_edges_merged, partial);
    RTM_DBG::msg("Compressed edges count: during=%d, final=%d", static_cast<int>(m_compressed_edges.size()),
                 static_cast<int>(num_compressed_new_size));

    // Compaction: survivors keep their order; side records and lists at or
    // above the new sizes move into the freed slots below them, smallest
    // first. A freed slot is read by no survivor and a moved record is
    // written by none, so the parts move them in place.
    const auto has_moved_list = [&](const EDGE_SECONDARY& s) {
        return s.m_compressed_edge_idx != NO_COMPRESSED_LIST && s.m_compressed_edge_idx >= num_compressed_new_size;
    };
    if (num_parts > 1) {
        each_part([&](size_t p) {
            L_PART& part = parts[p];
            for (size_t i = p * part_size; i < part_end(p); ++i) {
                if (is_edge_merged[static_cast<unsigned int>(i)]) continue;
                const EDGE& e = m_edge_vec[i];
                ++part.new_idx;
                if (e.get_secondary_idx() >= new_size) ++part.taken_secondary;
                if (has_moved_list(e.get_secondary())) ++part.taken_compressed;
            }
        });
        size_t new_idx = 0, taken_secondary = 0, taken_compressed = 0;
        for (L_PART& part : parts) {
            new_idx += std::exchange(part.new_idx, new_idx);
            taken_secondary += std::exchange(part.taken_secondary, taken_secondary);
            taken_compressed += std::exchange(part.taken_compressed, taken_compressed);
        }
    }
    // The survivors of part p, each handed with its new index to put.
    const auto compact = [&](size_t p, const auto& put) {
        L_PART& part = parts[p];
        size_t new_idx = part.new_idx, next_secondary = part.taken_secondary, next_compressed = part.taken_compressed;
        for (size_t i = p * part_size; i < part_end(p); ++i) {
            if (is_edge_merged[static_cast<unsigned int>(i)]) continue;
            EDGE e = m_edge_vec[i];
            if (e.get_secondary_idx() >= new_size) {
                RTM_ASSERT(next_secondary < secondary_merged_edges.size());
                const uint32_t new_secondary_idx = secondary_merged_edges[next_secondary++];
                RTM_ASSERT(new_secondary_idx < new_size);
                m_edges_secondary[new_secondary_idx] = m_edges_secondary[e.get_secondary_idx()];
                e = EDGE(e.get_src_node_id(), e.get_dst_node_id(), e.get_edge_id(), new_secondary_idx);
            }
            put(new_idx++, e);
            EDGE_SECONDARY& s = m_edges_secondary[e.get_secondary_idx()];
            if (s.m_compressed_edge_idx == NO_COMPRESSED_LIST) continue;
            ++part.num_listed;
            if (has_moved_list(s)) {
                RTM_ASSERT(next_compressed < compressed_merged_edges.size());
                const uint32_t new_compressed_idx = compressed_merged_edges[next_compressed++];
                RTM_ASSERT(new_compressed_idx < num_compressed_new_size);
                m_compressed_edges[new_compressed_idx] = std::move(m_compressed_edges[s.m_compressed_edge_idx]);
                s.m_compressed_edge_idx = new_compressed_idx;
            }
            const COMPRESSED_LIST& list = m_compressed_edges[s.m_compressed_edge_idx];
            ++part.total_count;
            if (list.is_inline()) ++part.svec_count;
            part.max_size = std::max(part.max_size, static_cast<int>(list.size()));
        }
        part.num_kept = new_idx - part.new_idx;
    };
    if (num_parts == 1) {
        compact(0, [&](size_t at, const EDGE& e) { m_edge_vec[at] = e; });
    } else {
        // Edges go out of place: in place, a part would overwrite edges of
        // the parts before it that they have not read yet.
        const std::unique_ptr<L_EDGE_ROOM[]> kept(new L_EDGE_ROOM[new_size]);
        each_part([&](size_t p) {
            compact(p, [&](size_t at, const EDGE& e) { std::memcpy(kept[at].bytes, &e, sizeof(EDGE)); });
        });
        rtm_tdb_cg_copy_rooms(m_edge_vec.data(), kept.get(), new_size);
    }
    int total_count = 0, svec_count = 0, max_size = 0;
    size_t num_kept = 0, num_edges_compressed_edges_count = 0;
    for (const L_PART& part : parts) {
        total_count += part.total_count;
        svec_count += part.svec_count;
        max_size = std::max(max_size, part.max_size);
        num_kept += part.num_kept;
        num_edges_compressed_edges_count += part.num_listed;
    }
    RTM_DBG::msg("Compressed edges stats: total_count=%d svec_count=%d max_size=%d", total_count, svec_count,
                 max_size);
    RTM_ASSERT(num_kept == new_size);
    RTM_ASSERT(num_edges_compressed_edges_count == num_compressed_new_size);
    m_edge_vec.resize(new_size, EDGE(0, 0, -1, 0));
    m_edges_secondary.resize(new_size);
    m_compressed_edges.resize(num_compressed_new_size);
}

// ---------------------------------------------------------------------------
// Flip and router-only edges
// ---------------------------------------------------------------------------

void CG::flip()
{
    L_BIN bin("flip");
    m_is_flipped = !m_is_flipped;
    if (!m_edge_vec_cache.empty()) {
        L_BIN hit("flip - cache hit");
        RTM_ASSERT(m_edge_vec_cache.size() == m_edge_vec.size() && "edge_cache_length_is_sane()");
        m_edge_vec.swap(m_edge_vec_cache);
        rebuild_adj_list();
        return;
    }
    L_BIN miss("flip - cache miss");
    if (!CFG::RTM_RACAD_TDB_CG_DONT_CACHE_FILP.m_value) {
        L_BIN copy("RACAD CG copy_edge_vec_to_cache");
        m_edge_vec_cache = m_edge_vec;
    }
    for (EDGE& e : m_edge_vec) e = EDGE(e.get_dst_node_id(), e.get_src_node_id(), e.get_edge_id(), e.get_secondary_idx());
    sort_and_rebuild_adj_list();
}

size_t CG::add_router_extra_dont_touch_edges(const KTL_HASH_SET_LITE<int>& dont_touch_list)
{
    L_BIN bin("add_router_extra_dont_touch_edges");
    m_edge_vec_cache.clear();
    const int host = get_host_node_id();
    size_t num_added_edges = 0;
    for (int node : dont_touch_list) {
        RACAD_DONT_TOUCH_TYPES type = RACAD_NOT_DONT_TOUCH;
        const bool is_dt = m_rtm_racad->is_tdb_node_dont_touch(node, &type);
        RTM_ASSERT(is_dt);
        if (convert_to_dt_edge_type(type) != EDGE_TDB_CG_DONT_TOUCH_RACAD_ROUTER_EXTRA) continue;
        const SCT_LIST* list = get_sct_list_for_tdb_node(node);
        create_tdb_cg_edge(node, host, *list, 0, -1, EDGE_TDB_CG_DONT_TOUCH_RACAD_ROUTER_EXTRA);
        create_tdb_cg_edge(host, node, *list, 0, -1, EDGE_TDB_CG_DONT_TOUCH_RACAD_ROUTER_EXTRA);
        num_added_edges += 2;
    }
    sort_and_rebuild_adj_list();
    RTM_ASSERT(num_added_edges <= 2 * dont_touch_list.size());
    dump_graph_if_needed("rtm_racad_cg_added_extra_final", 0);
    {
        L_BIN shrink("Shrink to fit edges");
        m_edge_vec.shrink_to_fit();
    }
    RTM_DBG::msg("Incrementally added router-only DT edges: num_added_edges=%lu (max_dt_edges=%u)",
                 static_cast<unsigned long>(num_added_edges), static_cast<unsigned int>(2 * dont_touch_list.size()));
    RTM_ASSERT(m_edge_vec.size() < std::numeric_limits<uint32_t>::max());
    return num_added_edges;
}

size_t CG::remove_router_extra_dont_touch_edges()
{
    L_BIN bin("remove_router_extra_dont_touch_edges");
    m_edge_vec_cache.clear();
    const size_t before = m_edge_vec.size();
    m_edge_vec.erase(std::remove_if(m_edge_vec.begin(), m_edge_vec.end(),
                                    [](const EDGE& e) {
                                        return e.get_edge_type() == EDGE_TDB_CG_DONT_TOUCH_RACAD_ROUTER_EXTRA;
                                    }),
                     m_edge_vec.end());
    const size_t removed = before - m_edge_vec.size();
    m_num_orphan_secondaries += removed;
    sort_and_rebuild_adj_list();
    dump_graph_if_needed("rtm_racad_cg_deleted_extra_final", 0);
    {
        L_BIN shrink("Shrink to fit edges");
        m_edge_vec.shrink_to_fit();
    }
    RTM_DBG::msg("Incrementally deleted router-only DT edges: %lu", static_cast<unsigned long>(removed));
    return removed;
}

size_t CG::remove_bounded_constraints()
{
    const size_t before = m_edge_vec.size();
    m_edge_vec.erase(std::remove_if(m_edge_vec.begin(), m_edge_vec.end(),
                                    [](const EDGE& e) { return e.get_edge_type() == EDGE_TDB_CG_BOUNDED; }),
                     m_edge_vec.end());
    const size_t removed = before - m_edge_vec.size();
    if (removed == 0) return 0;
    L_BIN bin("remove_bounded_constraints");
    m_edge_vec_cache.clear();
    m_num_orphan_secondaries += removed;
    sort_and_rebuild_adj_list();
    RTM_DBG::msg("Removed %lu bounded edges of the previous call", static_cast<unsigned long>(removed));
    return removed;
}
