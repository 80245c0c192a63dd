#include "rtm/config/rtm_disjoint_sets.h"

#include <vector>

#include "ktl_hash_lite_sys.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

DISJOINT_SETS::DISJOINT_SETS(unsigned n) { reset(n); }

DISJOINT_SETS::DISJOINT_SETS(const std::vector<unsigned>& ids) { reset(ids); }

void DISJOINT_SETS::reset(unsigned n)
{
    for (unsigned id = 0; id < n; ++id) make_singleton(id);
}

void DISJOINT_SETS::reset(const std::vector<unsigned>& ids)
{
    for (unsigned id : ids) make_singleton(id);
}

unsigned DISJOINT_SETS::find(unsigned id) const
{
    // Only the first lookup can fail: every parent is a known id.
    NODE* node = &m_nodes.at(id);
    unsigned root = id;
    while (node->parent != root) {
        root = node->parent;
        node = &m_nodes.find(root)->second;
    }
    // Second pass: point every node of the path straight at the root.
    unsigned current = id;
    while (current != root) {
        NODE& n = m_nodes.find(current)->second;
        current = n.parent;
        n.parent = root;
    }
    return root;
}

unsigned DISJOINT_SETS::make_union(unsigned a, unsigned b)
{
    const unsigned ra = find(a);
    const unsigned rb = find(b);
    if (ra == rb) return ra;
    NODE& na = m_nodes.find(ra)->second;
    NODE& nb = m_nodes.find(rb)->second;
    if (na.rank < nb.rank) {
        na.parent = rb;
        nb.size += na.size;
        return rb;
    }
    if (na.rank == nb.rank) ++na.rank;
    nb.parent = ra;
    na.size += nb.size;
    return ra;
}

void DISJOINT_SETS::dump() const
{
    for (const auto& entry : m_nodes) {
        const unsigned root = find(entry.first);
        if (m_nodes.find(root)->second.size != 1)
            RTM_DBG::msg("%d --> %d", static_cast<int>(entry.first), static_cast<int>(root));
    }
}

void DISJOINT_SETS::dump_hist() const
{
    RTM_DBG::msg("dump_hist:");
    KTL_HASH_LITE<unsigned, unsigned> counts;
    for (const auto& entry : m_nodes) ++counts[find(entry.first)];

    // bins[i]: sets whose member count has i + 1 decimal digits.
    std::vector<unsigned> bins;
    for (const auto& count : counts) {
        size_t bin = 0;
        for (unsigned c = count.second; c >= 10; c /= 10) ++bin;
        if (bin >= bins.size()) bins.resize(bin + 1, 0);
        ++bins[bin];
    }
    long long low = 1;
    for (unsigned sets : bins) {
        RTM_DBG::msg("Size %8lld-%8lld : %u", low, low * 10 - 1, sets);
        low *= 10;
    }
}
