// The clock-domain manager: dense indexes for clock transfers and for super
// clock transfers.
//
// A clock transfer is an ordered pair (source clock id, destination clock
// id) of the host timing analyser's clock ids; -1 stands for the top-level
// input ports as a source and the top-level output ports as a destination.
// Transfers are numbered 0, 1, ... in the order their pairs are first asked
// for; an index is never removed or renumbered. Transfers that must be
// retimed together form a super clock transfer (SCT), numbered by
// finalize_super_ct_sets from a union-find over the transfer indexes.
//
// No lock: const queries may run on several threads while nobody changes
// the manager; numbering, grouping and assignment run on one thread with no
// concurrent reader.
#pragma once

#include <utility>
#include <vector>

#include "ktl_hash_lite_sys.h"

class DISJOINT_SETS;

class RTM_DOMAIN_MGR
{
public:
    // Empty; copies carry every member (the map with its bucket count).
    RTM_DOMAIN_MGR() = default;

    // The index of (src_clk_id, dst_clk_id), created when the pair is new
    // (found is then false): counted in the run statistics and logged. The
    // clock ids are not checked, and the SCT tables are not extended.
    unsigned int find_or_create_ct_index(int src_clk_id, int dst_clk_id, bool& found);
    // found and the index of a stored pair; found false and 0xFFFFFFFF when
    // the pair is not stored.
    void find_ct_index(int src_clk_id, int dst_clk_id, unsigned int& ct_index, bool& found) const;

    unsigned int get_num_ct() const { return m_ct_mapper.size(); }
    unsigned int get_num_superct() const { return m_num_superct; }

    // Numbers the groups of `sets`, which holds the ids 0 to n-1 (one per
    // clock transfer), as SCTs in order of their lowest member: SCT 0 is the
    // group of transfer 0, SCT 1 that of the lowest transfer outside it, and
    // so on; the choice of roots does not change the numbering. Replaces the
    // previous grouping as a whole.
    void finalize_super_ct_sets(const DISJOINT_SETS& sets);
    // The SCT of a transfer; an internal error for a transfer the last
    // grouping did not cover.
    unsigned int find_super_ct_index(unsigned int ct_index) const;

protected:
    // Derived classes (tests among them) may look at the tables.

    // (source, destination) -> transfer index; its size is the transfer count.
    KTL_HASH_LITE<std::pair<int, int>, unsigned int> m_ct_mapper;
    // The pair of each transfer index.
    std::vector<std::pair<int, int>> m_reverse_ct_mapper;
    // The SCT of each transfer index; empty until the first grouping.
    std::vector<unsigned int> m_ct_to_super_ct_mapper;
    // The union-find root (a transfer index) of each transfer's group.
    std::vector<unsigned int> m_ct_to_parent_ct_mapper;
    unsigned int m_num_superct = 0;
};
