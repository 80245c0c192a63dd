// The clock-transfer view of the host's static timing analysis.
//
// For any edge or node of the unified netlist view it answers which clock
// transfers pass through it (ids of the analysis' own RTM_DOMAIN_MGR) and
// which timing requirements apply to it (EDGE_REQS). It keeps the worst
// slack of every clock transfer twice, against the analysed requirements
// and against requirements clamped into the configured range, and it groups
// clock transfers that meet at a common register site into super clock
// transfers.
//
// The class is abstract: the slack-calculator mode and the engine-callback
// mode derive from it and fill it from the host. There is no constructor of
// its own; each creator fills the members and installs its mode.
//
// Threads: the per-node predicates are read-only and may be called from the
// modes' parallel loops; everything else runs on the calling thread.
//
// The timing-node predicate rtm_is_timing_node is shared by every component
// and lives with the netlist view (rtm/netlist/rtm_rnl_netlist.h).
#pragma once

#include <functional>

#include "host/sta/sta.h"
#include "host/sta/sta_tdc.h"
#include "ktl_bool_vector_sys.h"
#include "ktl_small_vector.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/netlist/rtm_slack.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class NODE_TO_RDG_NODE_ID;
class RTM_CONSTRAINT_GRAPH;
class RTM_DONT_TOUCH_MGR;
class RTM_DRIX_SLOT_MGR;
class RTM_EDGE;
class RTM_KSF;
class RTM_NODE;
class RTM_SKIP;
class TDB_EDGE;
class TDB_NETLIST;
class TDB_NODE;

// Base of every slack-calculator callback of the engine. The host calls
// callback_on_valid_slack only for the records is_valid_slack accepts.
class RTM_SLACK_CALCULATOR_CALLBACK_BASE : public STA_SLACK_CALCULATOR_CALLBACK_BASE
{
public:
    // Does nothing; every derived callback overrides it.
    void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;
    // A record the host's timing-driven-compilation test accepts and that is
    // not a maximum-skew constraint.
    bool is_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) const override;
    ~RTM_SLACK_CALCULATOR_CALLBACK_BASE() override = default;
};

class RTM_COMMON_TIMING_ANALYSIS
{
public:
    // The side of a node whose edges contribute to get_cts_for_node. On the
    // fanin side a register or latch contributes only its synchronous data
    // inputs; other nodes contribute all fanin edges.
    enum DIRECTION
    {
        DIRECTION_FANOUT = 0,
        DIRECTION_FANIN = 1,
        DIRECTION_BOTH = 2,  // fanout side first
    };

    // The requirements of one edge.
    struct EDGE_REQS
    {
        static constexpr int NO_REQ = static_cast<int>(0x80000001u);

        int m_req1 = NO_REQ;  // the first requirement seen
        int m_req2 = NO_REQ;  // the latest requirement seen that differs from m_req1
        int m_count = 0;      // 0 none, 1 one, 2 or more: several distinct

        void set_to_no_req()
        {
            m_req1 = NO_REQ;
            m_req2 = NO_REQ;
            m_count = 0;
        }
        void set_to_single_req(int req)
        {
            m_req1 = req;
            m_req2 = NO_REQ;
            m_count = 1;
        }
        void set_second_req(int req)
        {
            ++m_count;
            m_req2 = req;
        }
        // The one rule every mode uses: a record without requirement takes
        // `req` as its single one; otherwise a requirement other than m_req1
        // is counted and becomes m_req2.
        void add_req(int req)
        {
            if (is_no_req())
                set_to_single_req(req);
            else if (req != m_req1)
                set_second_req(req);
        }
        bool is_no_req() const { return m_count == 0; }
        bool is_multi_req() const { return m_count > 1; }
        int get_first_req() const { return m_req1; }
        int get_second_req() const { return m_req2; }
        int get_count() const { return m_count; }
        bool operator==(const EDGE_REQS& o) const
        {
            return m_req1 == o.m_req1 && m_req2 == o.m_req2 && m_count == o.m_count;
        }
        bool operator!=(const EDGE_REQS& o) const { return !(*this == o); }
    };

    using CT_LIST = KTL_SMALL_VECTOR<unsigned int>;
    // Nodes identify_super_cts and the restriction passes pass over. An
    // empty function passes over nothing.
    using SKIP_NODE_FN = std::function<bool(RNL_NODE_P, const RNL_NETLIST*)>;

    // --- Virtual interface (slot order) -------------------------------------------------
    virtual ~RTM_COMMON_TIMING_ANALYSIS();

    // The clock transfers through an edge.
    virtual void get_ct_id_list(const TDB_EDGE* edge, CT_LIST& ct_list) const = 0;
    virtual void get_ct_id_list(const RTM_EDGE* edge, CT_LIST& ct_list) const = 0;
    virtual void get_ct_id_list(RNL_EDGE_P edge, CT_LIST& ct_list) const;
    // Asks the mode to collect per-edge clock data during the next analysis.
    virtual void set_obtain_ct_data() = 0;
    // Worst slack of a host edge for setup (true) or hold (false).
    virtual int get_wc_slack(const TDB_EDGE* edge, bool setup) const = 0;
    // The clock transfers seen on one side (or both) of a node, ascending and
    // without duplicates.
    virtual void get_cts_for_node(const TDB_NODE* node, CT_LIST& ct_list, DIRECTION direction) const = 0;
    virtual void get_cts_for_node(const RTM_NODE* node, CT_LIST& ct_list, DIRECTION direction) const = 0;
    virtual void get_cts_for_node(RNL_NODE_P node, CT_LIST& ct_list, DIRECTION direction) const;
    virtual EDGE_REQS get_edge_reqs(const TDB_EDGE* edge) const = 0;
    virtual EDGE_REQS get_edge_reqs(const RTM_EDGE* edge) const = 0;
    virtual EDGE_REQS get_edge_reqs(RNL_EDGE_P edge) const;

    // --- Requirements and sub-domains ---------------------------------------------------
    // The requirement clamp: below RTM_MIN_ALLOWABLE_REQUIREMENT (with the
    // minimum clamp on) the minimum, whatever the other flag; else, with the
    // maximum clamp on, at most RTM_MAX_ALLOWABLE_REQUIREMENT.
    int calculate_adjusted_sub_domain_requirement(int requirement) const;
    // Host sub-domain types the engine-callback mode analyses: 0 and 6. Type
    // 4 is passed over silently, any other after a developer assertion.
    static bool should_analyze_domain_type(e_tdc_accessories_domain_type domain_type);

    // --- Super clock transfers -------------------------------------------------------------
    // Groups the transfers of domain_mgr that meet at a common keeper site
    // (in a Skyhop compile a register's own clocks' self transfers join it)
    // and numbers the groups.
    void identify_super_cts(RTM_DOMAIN_MGR& domain_mgr);
    // One entry per super clock transfer: the minimum over its transfers of
    // the adjusted (clamped requirement) or original worst slacks.
    void get_adjusted_wc_slack_vec(RTM_SLACK_VEC& out) const;
    void get_original_wc_slack_vec(RTM_SLACK_VEC& out) const;

    // --- Node predicates -------------------------------------------------------------------
    // At least two clock transfers over both sides.
    bool is_node_super_ct_site(RNL_NODE_P node) const;
    // The host node's keeper site held a register before retiming (an FF or
    // pre-placed slot).
    bool is_node_original_ff(const TDB_NODE* node) const;
    // The atom skip states are in use (Skyhop compile, or
    // RTM_SETUP_CONSTRAINT_IGNORE_NON_MODIFIABLE).
    bool is_ini_for_atom_skip_on() const;
    // The atom's instance is in a Skyhop-enabled hierarchy.
    bool is_node_shc(const CDB_ATOM_NODE* atom) const;
    // A keeper site whose slot carries an unremovable don't-touch reason;
    // *has_slot (when given) tells whether the node is a keeper site.
    bool is_corresponding_slot_dont_touch_in_shc(RNL_NODE_P node, bool* has_slot) const;
    // The skip bit of an atom id (false outside the vector).
    bool is_atom_skipped(int atom_id) const
    {
        return atom_id >= 0 && static_cast<unsigned int>(atom_id) < m_atom_skip_states.size() &&
               m_atom_skip_states[static_cast<unsigned int>(atom_id)];
    }

    RTM_DONT_TOUCH_MGR* get_dont_touch_mgr() const;
    bool is_racad_mode() const { return m_racad_mode; }
    bool is_depop_mode() const { return m_depop_mode; }
    RTM_DOMAIN_MGR& get_domain_mgr() { return m_rtm_domain_mgr; }
    const RTM_DOMAIN_MGR& get_domain_mgr() const { return m_rtm_domain_mgr; }

    // --- Restrictions (rtm_common_timing_analysis_restrict.cpp) ---------------------------
    // Freezes cross-clock, multi-clock and multi-requirement sites, then the
    // isolated register slots. The retimer passes its constraint graph and
    // node map; prediction and depopulation pass neither and only don't-touch
    // records are made.
    void add_cross_clock_constraints_and_dont_touches(RTM_CONSTRAINT_GRAPH* constraint_graph,
                                                      const NODE_TO_RDG_NODE_ID* node_to_rdg_node_id);
    // The same without graph and node map.
    void identify_cross_clock_dont_touch_tdb_nodes();
    // Rebuilds m_atom_skip_states: one bit per atom id, set for atoms outside
    // Skyhop-enabled hierarchies (Skyhop compile) and for non-modifiable ones
    // (RTM_SETUP_CONSTRAINT_IGNORE_NON_MODIFIABLE).
    void get_skip_states_for_atoms();
    // Freezes every register slot where a clock transfer meets a register-side
    // clock without a transfer to itself.
    void make_isolated_slots_dont_touch(RTM_CONSTRAINT_GRAPH* constraint_graph);

    // --- Members (filled by the creator) -------------------------------------------------
    bool m_racad_mode = false;  // prediction mode
    bool m_depop_mode = false;  // depopulation mode
    bool m_clamp_min_requirement = false;
    bool m_clamp_max_requirement = false;
    TDB_NETLIST* m_tdb_netlist = nullptr;  // bound by the mode
    RTM_SKIP* m_skip = nullptr;
    RTM_DONT_TOUCH_MGR* m_dont_touch_mgr = nullptr;
    const RTM_DRIX_SLOT_MGR* m_drix_slot_mgr = nullptr;
    RNL_NETLIST* m_rnl_netlist = nullptr;  // the slot manager's view
    RTM_KSF* m_ksf = nullptr;
    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    RTM_DOMAIN_MGR m_rtm_domain_mgr;
    SKIP_NODE_FN m_skip_node_fn;
    // Per clock transfer {slack, clamped requirement} and {slack, requirement
    // as analysed}; always of equal length.
    RTM_SLACK_VEC m_adjusted_wc_slack_vec_per_ct;
    RTM_SLACK_VEC m_original_wc_slack_vec_per_ct;
    // One bit per atom id; set: the atom's original flip-flop is left out of
    // the worst slacks and of setup constraints.
    KTL_BOOL_VECTOR m_atom_skip_states;

protected:
    RTM_COMMON_TIMING_ANALYSIS() = default;
    RTM_COMMON_TIMING_ANALYSIS(const RTM_COMMON_TIMING_ANALYSIS&) = delete;
    RTM_COMMON_TIMING_ANALYSIS& operator=(const RTM_COMMON_TIMING_ANALYSIS&) = delete;

    // The node filter of the mode (false with none installed).
    bool skip_node(RNL_NODE_P node) const { return m_skip_node_fn && m_skip_node_fn(node, m_rnl_netlist); }
    // The node universe of the passes: the retiming netlist's node ids when
    // the view has one, else the host netlist's; ids without a node give a
    // null handle.
    int get_node_universe_size() const;
    RNL_NODE_P get_universe_node(int id) const;
};
