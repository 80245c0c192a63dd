// The retiming-netlist slot converter: replays the timing-netlist
// converter's conversions on the retiming netlist. So far it holds its node
// cache and forgets it when the retiming netlist is rebuilt; the conversions
// themselves join later.
//
// Calling thread only.
#pragma once

#include <memory>

#include "rtm/conversion/rtm_tdb_drix_converter.h"

class RTM_NODE;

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

    RTM_NETLIST_BUILDER_DRIX_RZ_HELPER& node_cache() { return *m_rz_helper; }
    const RTM_NETLIST_BUILDER_DRIX_RZ_HELPER& node_cache() const { return *m_rz_helper; }
    RTM_TDB_DRIX_CONVERTER& tdb_converter() const { return m_tdb_converter; }

private:
    RTM_DRIX_SLOT_MGR& m_slot_mgr;
    RTM_TDB_DRIX_CONVERTER& m_tdb_converter;
    const RTM_CORNER_MGR& m_corner_mgr;
    bool m_is_early_retiming;
    std::unique_ptr<RTM_NETLIST_BUILDER_DRIX_RZ_HELPER> m_rz_helper;
};
