// The skip data of the constraint graph's solves, and the target-list skips
// of its generation.
#include <algorithm>
#include <cstddef>
#include <limits>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include "host/gen/gen_profile_bins.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_prl_grain.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_tdb_cg_adapter.h"

namespace {

using CG = RTM_TDB_CG_ADAPTER;
using MGR = CG::SKIP_EDGE_MGR;

// Opens a bin with the tag "RTM" and closes it on every way out.
class L_BIN
{
public:
    // Keeps the pointer, not a copy of the name, so the text must outlive the object; the callers
    // here pass literals.
    L_BIN(const char* name, bool outer) : m_name(name)
    {
        GEN_PROFILE_BINS::open_with_tag(name, "RTM", outer ? 0x7FFFFFFFu : 0x7FFFFEFFu);
    }
    ~L_BIN() { GEN_PROFILE_BINS::close(m_name); }
    // A copy would close the same bin a second time.
    L_BIN(const L_BIN&) = delete;
    L_BIN& operator=(const L_BIN&) = delete;

private:
    const char* m_name;
};

// Swapping with a fresh temporary gives the storage back when the temporary dies; clear() would
// keep the capacity.
template <class T>
void l_release(T& v)
{
    T().swap(v);
}

void l_release(KTL_BOOL_VECTOR& v) { v = KTL_BOOL_VECTOR(); }

}  // namespace

// Builds one edge bit map and one node bit map for each enabled SCT, then the node numbering made
// from them. A set bit means enabled here, the reverse of all_sct_load. Edge bits are indexed by
// the edge's position in the graph and node bits by global node id.
bool MGR::load(const CG& cg, const RTM_SLACK_VEC& targets)
{
    L_BIN bin("Loading Skip Edge Manager", true);
    reset();
    const size_t num_scts = targets.size();
    const size_t num_edges = cg.get_num_edges();
    const unsigned int num_nodes = static_cast<unsigned int>(cg.get_node_count());
    const unsigned int host = static_cast<unsigned int>(cg.get_host_node_id());
    RTM_DBG::msg("Total SCTs: %lu, Total Edges: %lu, Total Nodes: %lu", static_cast<unsigned long>(num_scts),
                 static_cast<unsigned long>(num_edges), static_cast<unsigned long>(num_nodes));

    m_sct_edge_enabled.resize(num_scts);
    m_sct_node_enabled.resize(num_scts);
    for (size_t s = 0; s < num_scts; ++s) {
        // A disabled SCT keeps empty bit maps, which build_per_sct_node_id_lookup takes as the
        // sign to give it no numbering.
        if (!targets.is_ct_enabled(s)) continue;
        m_sct_edge_enabled[s].resize(static_cast<unsigned int>(num_edges), false);
        m_sct_node_enabled[s].resize(num_nodes, false);
        RTM_ASSERT(host < m_sct_node_enabled[s].size());
        // The host node is enabled even when no enabled edge touches it, so it gets a local id in
        // each enabled SCT.
        m_sct_node_enabled[s].set(host);
    }
    // Counts for the debug table only; the bit maps do not depend on them.
    std::vector<unsigned int> unique(num_scts, 0), listed(num_scts, 0);
    // Enabling an edge brings in both its end nodes, so an enabled edge has no end without a local
    // id in that SCT.
    const auto enable = [&](size_t s, size_t i, const CG::EDGE_TDB_CG& e) {
        m_sct_edge_enabled[s].set(static_cast<unsigned int>(i));
        m_sct_node_enabled[s].set(static_cast<unsigned int>(e.get_src_node_id()));
        m_sct_node_enabled[s].set(static_cast<unsigned int>(e.get_dst_node_id()));
    };
    for (size_t i = 0; i < num_edges; ++i) {
        const CG::EDGE_TDB_CG& e = cg.get_edge(i);
        const short s0 = e.get_super_ct();
        // A negative super ct means that the edge belongs to a list of SCTs, and it is enabled in
        // each listed one that is in range and enabled. With list {0, 2} and SCT 2 disabled, only
        // the maps of SCT 0 change.
        if (s0 < 0) {
            const CG::SCT_LIST* list = e.get_sct_list();
            RTM_ASSERT(list != nullptr);
            for (short s : *list) {
                if (s < 0 || static_cast<size_t>(s) >= num_scts || !targets.is_ct_enabled(static_cast<size_t>(s)))
                    continue;
                enable(static_cast<size_t>(s), i, e);
                ++listed[static_cast<size_t>(s)];
            }
        } else if (static_cast<size_t>(s0) < num_scts && targets.is_ct_enabled(static_cast<size_t>(s0))) {
            enable(static_cast<size_t>(s0), i, e);
            ++unique[static_cast<size_t>(s0)];
        }
    }
    {
        L_BIN dump_bin("Skip Edge Manager Dump", false);
        RTM_DBG::msg("SCT\tnum_edges_unique\tnum_edges_sct_list\tnum_edges_total");
        for (size_t s = 0; s < num_scts; ++s)
            if (targets.is_ct_enabled(s))
                RTM_DBG::msg("%u\t%u\t%u\t%u", static_cast<unsigned int>(s), unique[s], listed[s],
                             unique[s] + listed[s]);
    }
    // Must follow the edge loop, because it numbers the nodes whose bits are set at this moment.
    build_per_sct_node_id_lookup();
    return true;
}

// Turns each SCT's node bits into a dense numbering in ascending global id. With bits set for
// nodes 1 and 3 out of 4, global to local becomes {-1, 0, -1, 1} and local to global becomes {1,
// 3}. Each SCT writes only its own two vectors, sized before the loop, so the workers share
// nothing they write.
void MGR::build_per_sct_node_id_lookup()
{
    L_BIN bin("build_per_sct_node_id_lookup", false);
    const size_t num_scts = m_sct_node_enabled.size();
    m_sct_global_to_local.resize(num_scts);
    m_sct_local_to_global.resize(num_scts);
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, num_scts, 1),
        [&](const tbb::blocked_range<size_t>& range) {
            for (size_t s = range.begin(); s != range.end(); ++s) {
                std::vector<int32_t>& forward = m_sct_global_to_local[s];
                std::vector<int32_t>& reverse = m_sct_local_to_global[s];
                forward.clear();
                reverse.clear();
                const KTL_BOOL_VECTOR& bits = m_sct_node_enabled[s];
                if (bits.empty()) continue;
                forward.assign(bits.size(), -1);
                for (unsigned int g = 0; g < bits.size(); ++g) {
                    if (!bits[g]) continue;
                    // The local id is the size before the push, which keeps the two maps inverse
                    // to each other.
                    forward[g] = static_cast<int32_t>(reverse.size());
                    reverse.push_back(static_cast<int32_t>(g));
                }
                reverse.shrink_to_fit();
            }
        },
        tbb::auto_partitioner());
    RTM_DBG::msg("SCT\tnum_nodes");
    for (size_t s = 0; s < num_scts; ++s)
        if (!m_sct_node_enabled[s].empty())
            RTM_DBG::msg("%u\t%lu", static_cast<unsigned int>(s),
                         static_cast<unsigned long>(m_sct_local_to_global[s].size()));
}

// Builds the data for a solve over all SCTs together, where a set edge bit means skipped. It
// replaces only the three m_all_sct members; the per-SCT maps made by load stay as they are, and
// reset does not touch what is built here.
void MGR::all_sct_load(const CG& cg, const RTM_SLACK_VEC& targets)
{
    L_BIN bin("Loading Skip Edge Manager - All SCT Flipped", true);
    l_release(m_all_sct_edge_skipped);
    l_release(m_all_sct_global_to_local);
    l_release(m_all_sct_local_to_global);
    const size_t num_scts = targets.size();
    size_t num_scts_enabled = 0;
    for (size_t s = 0; s < num_scts; ++s)
        if (targets.is_ct_enabled(s)) ++num_scts_enabled;
    RTM_ASSERT(num_scts >= num_scts_enabled);
    const size_t num_enabled = num_scts_enabled;
    const size_t num_edges = cg.get_num_edges();
    const unsigned int num_nodes = static_cast<unsigned int>(cg.get_node_count());

    size_t num_skipped = 0;
    // With no SCT enabled all edges are skipped, SCT-list edges too. With all enabled none are,
    // and the scan is left out. Only the mixed case looks at each edge.
    if (num_enabled == 0) {
        m_all_sct_edge_skipped.resize(static_cast<unsigned int>(num_edges), true);
        num_skipped = num_edges;
    } else {
        m_all_sct_edge_skipped.resize(static_cast<unsigned int>(num_edges), false);
        if (num_enabled != num_scts) {
            L_BIN partial("Loading Skip Edge Manager - All SCT Solver Partial Skipping", false);
            for (size_t i = 0; i < num_edges; ++i) {
                const short s = cg.get_edge(i).get_super_ct();
                // SCT-list edges are never skipped here.
                if (s < 0 || (static_cast<size_t>(s) < num_scts && targets.is_ct_enabled(static_cast<size_t>(s))))
                    continue;
                m_all_sct_edge_skipped.set(static_cast<unsigned int>(i));
                ++num_skipped;
            }
        }
    }

    L_BIN visible("Skip Invisible Nodes", false);
    // Edges handled by different workers can share a node, so the marks go into the concurrent bit
    // vector rather than a plain one.
    KTL_CONCURRENT_BOOL_VECTOR seen;
    seen.resize(num_nodes, false);
    seen._set(static_cast<unsigned int>(cg.get_host_node_id()), true);
    const auto mark = [&](size_t first, size_t last) {
        for (size_t i = first; i != last; ++i) {
            if (m_all_sct_edge_skipped[static_cast<unsigned int>(i)]) continue;
            const CG::EDGE_TDB_CG& e = cg.get_edge(i);
            seen._set(static_cast<unsigned int>(e.get_src_node_id()), true);
            seen._set(static_cast<unsigned int>(e.get_dst_node_id()), true);
        }
    };
    // The skip bits are final by now and only read from here on, so the workers need no lock for
    // them.
    if (num_edges < RTM_PRL_MIN_EDGES_WORKED)
        mark(0, num_edges);
    else
        tbb::parallel_for(
            tbb::blocked_range<size_t>(0, num_edges, 1),
            [&](const tbb::blocked_range<size_t>& range) { mark(range.begin(), range.end()); },
            tbb::auto_partitioner());
    // Numbered serially after the marking, in ascending global id, so the result does not depend
    // on how the workers ran. Nodes seen by no kept edge stay at -1, apart from the host, which
    // was marked up front.
    m_all_sct_global_to_local.assign(num_nodes, -1);
    for (unsigned int g = 0; g < num_nodes; ++g) {
        if (!seen[g]) continue;
        m_all_sct_global_to_local[g] = static_cast<int32_t>(m_all_sct_local_to_global.size());
        m_all_sct_local_to_global.push_back(static_cast<int32_t>(g));
    }
    m_all_sct_local_to_global.shrink_to_fit();
    RTM_DBG::msg("Skipping %lu/%lu edges on %lu/%lu SCTs, Enabled %lu/%lu nodes",
                 static_cast<unsigned long>(num_skipped), static_cast<unsigned long>(num_edges),
                 static_cast<unsigned long>(num_enabled), static_cast<unsigned long>(num_scts),
                 static_cast<unsigned long>(m_all_sct_local_to_global.size()), static_cast<unsigned long>(num_nodes));
}

void MGR::reset()
{
    l_release(m_sct_edge_enabled);
    l_release(m_sct_node_enabled);
    l_release(m_sct_global_to_local);
    l_release(m_sct_local_to_global);
}

// ---------------------------------------------------------------------------
// Target-list skips of generation
// ---------------------------------------------------------------------------

bool CG::should_skip_edge_for_target_sct_list(int tdb_edge_id, const SCT_LIST* target_scts,
                                              bool& has_single_sct) const
{
    // No target list means no filtering; has_single_sct is then left as the caller set it.
    if (target_scts == nullptr) return false;
    const RTM_RACAD_TIMING_ANALYSIS& ta = m_rtm_racad->get_racad_timing_analysis();
    const short ct = ta.edges_single_ct().at(static_cast<size_t>(tdb_edge_id));
    // Stays -1 for an edge without one valid clock transfer. The search below then looks for -1,
    // so such an edge is skipped unless the list itself holds -1, and has_single_sct tells the
    // caller which case it was.
    short edge_sct = -1;
    if (ct != RTM_RACAD_TIMING_ANALYSIS::NON_SINGLE_CLOCK_CT && ct != RTM_RACAD_TIMING_ANALYSIS::INVALID_CLOCK_CT) {
        const size_t u = ta.get_domain_mgr().find_super_ct_index(static_cast<unsigned int>(ct));
        // Checked before narrowing, since a larger index would not survive the cast to short.
        RTM_ASSERT(u <= (size_t) std::numeric_limits<short>::max());
        edge_sct = static_cast<short>(u);
    }
    has_single_sct = edge_sct >= 0;
    return std::find(target_scts->begin(), target_scts->end(), edge_sct) == target_scts->end();
}

// Decides from the node's SCTs whether its keeper is left out for these targets. A null list
// filters nothing, and a node with no SCT in the targets is skipped.
bool CG::should_skip_keeper_node_for_target_sct_list(int tdb_node_id, const SCT_LIST* target_scts,
                                                     bool skip_if_in_generated_sct) const
{
    if (target_scts == nullptr) return false;
    const RTM_RACAD_TIMING_ANALYSIS& ta = m_rtm_racad->get_racad_timing_analysis();
    const unsigned int u = ta.get_domain_mgr().get_num_superct();
    RTM_ASSERT(u < (unsigned) std::numeric_limits<short>::max());
    const auto in_targets = [&](short s) {
        return std::find(target_scts->begin(), target_scts->end(), s) != target_scts->end();
    };
    const SCT_LIST* own = ta.get_node_sct_list(tdb_node_id);
    // A node with exactly one SCT of its own is settled by that SCT alone; the flag and the wider
    // list play no part.
    if (own != nullptr && own->size() == 1) return !in_targets((*own)[0]);

    const SCT_LIST* list = get_sct_list_for_tdb_node(tdb_node_id);
    if (list->empty()) return true;
    // Targets {1} and node list {1, 3}, with SCT 3 not marked skipped, count one targeted and one
    // generated elsewhere: the node is skipped only if skip_if_in_generated_sct is set. If SCT 3
    // is marked skipped it counts for neither, and the node is kept.
    int targeted = 0, generated_elsewhere = 0;
    for (short s : *list) {
        if (in_targets(s))
            ++targeted;
        else if (!m_is_sct_skipped[static_cast<unsigned int>(s)])
            ++generated_elsewhere;
    }
    if (targeted == 0) return true;
    return skip_if_in_generated_sct && generated_elsewhere > 0;
}
