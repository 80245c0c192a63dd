// The retiming-netlist slot converter: replays the timing-netlist
// converter's conversions on the retiming netlist, node for node and edge
// for edge, and writes each record's new retiming node.
//
// Calling thread only.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "rtm/conversion/rtm_tdb_drix_converter.h"

class RTM_EDGE;
class RTM_NETLIST;
class RTM_NODE;
struct RTM_EDGE_ITER;

using RTM_NETLIST_BUILDER_DRIX_RZ_HELPER = RTM_DRIX_RZ_NODE_CACHE<RTM_NODE>;

class RTM_NETLIST_DRIX_CONVERTER
{
public:
    RTM_NETLIST_DRIX_CONVERTER(RTM_DRIX_SLOT_MGR& slot_mgr, RTM_TDB_DRIX_CONVERTER& tdb_converter,
                               const RTM_CORNER_MGR& corner_mgr, bool is_early_retiming);
    RTM_NETLIST_DRIX_CONVERTER(const RTM_NETLIST_DRIX_CONVERTER&) = delete;
    RTM_NETLIST_DRIX_CONVERTER& operator=(const RTM_NETLIST_DRIX_CONVERTER&) = delete;

    // The retiming netlist was rebuilt: the cached nodes are forgotten.
    void rtm_netlist_rebuilt() { m_rz_helper->forget(); }
    // Deletes every unused node and bundle and empties the cache.
    void clean_up();

    // Mirrors the timing netlist's conversion of the collection and writes
    // each record's new retiming node.
    void drix_convert(RTM_DRIX_CONVERT_INFO_COLLECTION& collection);
    // Converts the collection in both netlists, record by record, for a
    // timing netlist without routing-element nodes; the timing converter's
    // deferred deletions are done after every record. Needs
    // RTM_DRIX_INCLUDE_Q_NODE.
    void drix_convert_no_tdb_re(RTM_DRIX_CONVERT_INFO_COLLECTION& collection);
    void drix_convert_one_no_tdb_re(RTM_DRIX_CONVERT_INFO& info);
    // One record's mirror.
    void drix_convert_one(RTM_DRIX_CONVERT_INFO& info);
    void convert_to_reg(RTM_DRIX_CONVERT_INFO& info);
    void convert_to_comb(RTM_DRIX_CONVERT_INFO& info);
    // A routing-register site outside a logic block becomes a register: the
    // timing nodes around its retiming-only chain are found (one source, at
    // least one distinct sink) and the timing converter splices the bundle
    // in between.
    void re_convert_to_reg_no_tdb_re(RTM_DRIX_CONVERT_INFO& info);

    // The single conversions of a record in the retiming netlist.
    void convert_reg_to_reg(RTM_DRIX_CONVERT_INFO& info);
    void ff_convert_back_to_reg(RTM_DRIX_CONVERT_INFO& info);
    void non_ff_convert_to_reg(RTM_DRIX_CONVERT_INFO& info);
    void ff_convert_to_comb(RTM_DRIX_CONVERT_INFO& info);
    void non_ff_convert_back_to_comb(RTM_DRIX_CONVERT_INFO& info);

    // Moves the register's clock input edge to the record's new clock
    // source, at the head of its fan-out list.
    void handle_possible_reg_clock_change(RTM_NODE* reg, const RTM_DRIX_CONVERT_INFO& info);
    // The slot's register node and whether it was made here (false only
    // when it came from the cache).
    std::pair<RTM_NODE*, bool> find_or_create_register_bundle(RTM_DRIX_CONVERT_INFO& info, bool is_ff);
    bool cache_slot_nodes(int slot_id) const;
    bool have_q_node(int slot_id) const;

    RTM_NETLIST_BUILDER_DRIX_RZ_HELPER& node_cache() { return *m_rz_helper; }
    const RTM_NETLIST_BUILDER_DRIX_RZ_HELPER& node_cache() const { return *m_rz_helper; }
    RTM_TDB_DRIX_CONVERTER& tdb_converter() const { return m_tdb_converter; }

private:
    RTM_NETLIST& rtm_netlist() const;
    void clean_up_bundle(RTM_NODE* node);
    void clean_up_node(RTM_NODE* node);
    void clean_up_edge_list(RTM_EDGE_ITER begin, RTM_EDGE_ITER end);

    RTM_DRIX_SLOT_MGR& m_slot_mgr;
    RTM_TDB_DRIX_CONVERTER& m_tdb_converter;
    const RTM_CORNER_MGR& m_corner_mgr;
    bool m_is_early_retiming;
    std::unique_ptr<RTM_NETLIST_BUILDER_DRIX_RZ_HELPER> m_rz_helper;
    // The edges of the list clean_up_edge_list deletes.
    std::vector<RTM_EDGE*> m_edge_buffer;
};
