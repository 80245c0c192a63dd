// The run's timing-netlist manager: the one object through which the
// retimer edits the host timing netlist.
//
// So far it holds the multi-corner delay storage: an edge's delays in every
// corner of the corner manager's list, loaded into an MC_MICRO_DELAYS value
// or stored from one. A value describes either the input side of a register
// (setup in the maximum pair, hold in the minimum pair) or an output side (a
// clock-to-output or ordinary path delay). On the input side the host keeps
// hold as "hold reduction - hold" and a non-positive-unate edge keeps rise
// and fall crossed; loads and stores undo and apply both, so with a hold
// reduction of 0 a load returns what the store of the same side wrote. The
// hold reduction is the INI key "tdb_global_hold_reduction" (default 0),
// read when the library loads. The marker 0x80000001 is never negated or
// subtracted.
//
// Calling thread only.
#pragma once

#include "ktl_hash_lite_sys.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class RTM_CORNER_MGR;
class RTM_DELAY_MODEL;
class RTM_FLOW_STATE;
class TDB_EDGE;
class TDB_NETLIST;

class RTM_TDB_NETLIST_MGR
{
public:
    // The manager of a timing netlist and a corner list, both borrowed; the
    // flow state may be null. The delay model is the flow state's.
    RTM_TDB_NETLIST_MGR(RTM_FLOW_STATE* flow_state, RTM_CORNER_MGR* corner_mgr, TDB_NETLIST* tdb_netlist);
    RTM_TDB_NETLIST_MGR(const RTM_TDB_NETLIST_MGR&) = delete;
    RTM_TDB_NETLIST_MGR& operator=(const RTM_TDB_NETLIST_MGR&) = delete;

    // The timing netlist being edited.
    TDB_NETLIST* tdb_netlist() const { return m_tdb_netlist; }
    RTM_CORNER_MGR* get_corner_mgr() const { return m_corner_mgr; }
    const RTM_DELAY_MODEL* get_delay_model() const { return m_delay_model; }

    // Writes corner i of the value into corner i of the manager's corner
    // list, for every corner of the list. A list longer than the value's
    // corner count is the internal error "index < s_num_corners" (the
    // corners before it are written).
    void store_mc_micro_delays(TDB_EDGE* edge, bool is_input, const MC_MICRO_DELAYS& value) const;
    // Reads every corner of `corners` into the value (the netlist is not
    // used); the same corner-count check.
    static void load_mc_micro_delays(const TDB_EDGE* edge, bool is_input, MC_MICRO_DELAYS& value,
                                     const RTM_CORNER_MGR* corners, const TDB_NETLIST* netlist);

    // The preparation that follows every build of the timing netlist:
    // mirrors the edges a host update added into the retiming netlist (with
    // `after_update`), tells the host analysis its corners and classifies
    // the register slots of the netlist. Steps whose components are not part
    // of the engine yet (incoming-delay adjustment, saved delays, the netlist
    // transformation, the report, the clock map, early-retiming gids, keeper
    // information) each leave a "not built yet: NAME (skipped)" debug line.
    // After the slot classification the run's clock map is scanned (grid
    // form) or skipped with its debug line (family form).
    // Needs a flow state with its slot manager and capacity policy.
    void post_initial_netlist_work_done(bool after_update);

    // The register delay of a node at a corner: for a node that stands for
    // an input term or has a routing-element gid, the delay model's maximum
    // tco or tsu of its keeper slot; for any other node the largest maximum
    // value of its fan-out edges (tco) or of its synchronous fan-in edges
    // (tsu; every fan-in of a node that is neither register nor latch),
    // taken from the saved original flip-flop delays where they hold the
    // edge. Markers are ignored; 0 when no edge gives a value.
    int get_drix_tco_or_tsu(RNL_NODE_P node, bool is_tco, unsigned long corner) const;

    // The original flip-flop delays by edge id, emptied by every preparation.
    const KTL_HASH_LITE<int, MC_MICRO_DELAYS>& original_ff_delays() const { return m_original_ff_delays; }

private:
    RTM_FLOW_STATE* m_flow_state;
    RTM_CORNER_MGR* m_corner_mgr;
    TDB_NETLIST* m_tdb_netlist;
    const RTM_DELAY_MODEL* m_delay_model = nullptr;
    KTL_HASH_LITE<int, MC_MICRO_DELAYS> m_original_ff_delays;
};
