// The constraint graph over timing-netlist nodes used by the retiming-aware
// timing prediction. For a host timing netlist of N nodes the graph has
// 2N + 1 nodes, the host node being 2N; each constraint is one EDGE_TDB_CG
// record, identified by its position in the graph's edge array, with its
// kind, weight and clock transfers in a side record.
#pragma once

#include <cstdint>

class RTM_TDB_CG_ADAPTER
{
public:
    // One constraint: four 32-bit fields, copied by value and sorted.
    class EDGE_TDB_CG
    {
    public:
        using SECONDARY_IDX = uint32_t;

        EDGE_TDB_CG(int32_t src_node_id, int32_t dst_node_id, int32_t edge_id, SECONDARY_IDX secondary_idx)
            : m_secondary_idx(secondary_idx),
              m_edge_id(edge_id),
              m_src_node_id(src_node_id),
              m_dst_node_id(dst_node_id)
        {}

        int32_t get_src_node_id() const { return m_src_node_id; }
        int32_t get_dst_node_id() const { return m_dst_node_id; }
        // The timing-netlist edge the constraint comes from; -1 for none.
        int32_t get_edge_id() const { return m_edge_id; }
        // The index of the edge's side record in the graph.
        SECONDARY_IDX get_secondary_idx() const { return m_secondary_idx; }

    private:
        SECONDARY_IDX m_secondary_idx;
        int32_t m_edge_id;
        int32_t m_src_node_id;
        int32_t m_dst_node_id;
    };
};

static_assert(sizeof(RTM_TDB_CG_ADAPTER::EDGE_TDB_CG) == 16, "EDGE_TDB_CG is four 32-bit fields");
