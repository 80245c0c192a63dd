// The timing-netlist manager's preparation content: the incoming-delay
// adjustment of registers placed in routing elements, the saved original
// register delays and keeper records, and the register timing queries that
// read them.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_group.h>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_race_check.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_delay_model.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_dynamic_hold.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/restrictions/rtm_bport.h"

namespace {

// The one marker the arithmetic helpers below return, whichever marker they were given.
constexpr int l_no_delay = MC_MICRO_DELAYS::INVALID_DELAY;

// Both markers are plain int values, so arithmetic on them would give a number that looks like a
// real delay. The helpers test for them first.
bool l_is_marker(int v) { return v == MC_MICRO_DELAYS::INVALID_DELAY || v == MC_MICRO_DELAYS::UNBOUNDED_DELAY; }

bool l_verbose() { return RTM_CFG::RTM_TDB_NETLIST_MGR_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }

std::string l_name(const TDB_NODE* node)
{
    std::string out;
    node->get_string_name(out);
    return out;
}

std::string l_name(const RTM_NODE* node, const RTM_NETLIST* netlist) { return node->get_string_name(netlist); }

// a + b and a - b of one delay value: a marker operand gives the marker.
int l_add(int a, int b)
{
    // The kind of marker is not kept: UNBOUNDED_DELAY plus 5 gives INVALID_DELAY.
    if (l_is_marker(a) || l_is_marker(b)) return l_no_delay;
    // The sum is formed in unsigned arithmetic, where overflow wraps; overflow of a signed int
    // would be undefined behaviour.
    return static_cast<int>(static_cast<unsigned int>(a) + static_cast<unsigned int>(b));
}

// Negating through unsigned also covers the lowest int, whose signed negation would overflow.
// l_neg(300) is -300, and either marker gives INVALID_DELAY.
int l_neg(int a) { return l_is_marker(a) ? l_no_delay : static_cast<int>(0u - static_cast<unsigned int>(a)); }

// One value moved by a delta: a delta the model lacks moves nothing, and a
// marker on the edge stays a marker.
int l_shift(int value, int delta, bool add)
{
    // INVALID_DELAY alone counts as a missing delta. An UNBOUNDED_DELAY delta goes on to l_add and
    // turns the value into INVALID_DELAY. With real numbers, value 500 and delta 120 give 620 when
    // add is true and 380 when it is false.
    if (delta == l_no_delay) return value;
    return add ? l_add(value, delta) : l_add(value, l_neg(delta));
}

void l_shift_all(MC_MICRO_DELAYS& value, const MC_MICRO_DELAYS& delta, bool add)
{
    // Runs over the full fixed number of corners, not just those a corner manager lists, so value
    // and delta must hold sensible entries or markers in each of them.
    for (unsigned long i = 0; i < MC_MICRO_DELAYS::s_num_corners; ++i) {
        MICRO_DELAYS& v = value[i];
        const MICRO_DELAYS& d = delta[i];
        v.min_rise = l_shift(v.min_rise, d.min_rise, add);
        v.min_fall = l_shift(v.min_fall, d.min_fall, add);
        v.max_rise = l_shift(v.max_rise, d.max_rise, add);
        v.max_fall = l_shift(v.max_fall, d.max_fall, add);
    }
}

// The estimate of a register site's data-to-output delay per listed corner.
void l_compute_est_tdq_delays(const MC_MICRO_DELAYS& tsu_th, const MC_MICRO_DELAYS& tco, MC_MICRO_DELAYS& out,
                              const RTM_CORNER_MGR* corners)
{
    // Only the corners the manager lists are written; entries of out beyond them keep what the
    // caller had there.
    const unsigned long n = corners->get_corners().size();
    for (unsigned long i = 0; i < n; ++i) {
        const MICRO_DELAYS& s = tsu_th[i];
        const MICRO_DELAYS& t = tco[i];
        MICRO_DELAYS& o = out[i];
        // The pairing is crossed: a min field takes the max of tco less the min of tsu_th, and a
        // max field takes the min of tco plus the max of tsu_th. With tco 150 to 200 and tsu_th
        // min 30 and max 80, min_rise is 200 - 30 = 170 and max_rise is 150 + 80 = 230. A marker
        // in either operand marks that one field and leaves the other three alone.
        o.min_rise = l_add(t.max_rise, l_neg(s.min_rise));
        o.min_fall = l_add(t.max_fall, l_neg(s.min_fall));
        o.max_rise = l_add(t.min_rise, s.max_rise);
        o.max_fall = l_add(t.min_fall, s.max_fall);
    }
}

// The two netlists the incoming adjustment walks, behind one interface.
struct L_TDB_SIDE
{
    using NODE = const TDB_NODE;
    using EDGE = const TDB_EDGE;
    const TDB_NETLIST* netlist;

    // The walk is on the timing netlist itself, so the node needs no translation; L_RTM_SIDE has
    // to map it.
    NODE* q_node(const TDB_NODE* tdb) const { return tdb; }
    int fanin_size(NODE* n) const
    {
        // On a register or latch the synchronous inputs are left out and counted by synch_size
        // instead. first_fanin must choose the same edge type, or a count of 1 would not describe
        // the edge it returns.
        return n->fanin_edges().size(n->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB
                                                          : TDB_EDGE_FANIN_TYPE_ANY);
    }
    EDGE* first_fanin(NODE* n) const
    {
        // The iterator is dereferenced without a test for the end, so the caller must have seen a
        // fanin_size above 0.
        return *n->fanin_edges().begin(n->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB
                                                            : TDB_EDGE_FANIN_TYPE_ANY);
    }
    int synch_size(NODE* n) const { return n->fanin_edges().size(TDB_EDGE_FANIN_TYPE_SYNCH); }
    int fanout_size(NODE* n) const { return n->fanout_edges_size(); }
    std::vector<EDGE*> fanouts(NODE* n) const
    {
        // The edges are gathered in a vector because the adjustment goes over the same list twice,
        // first to settle the delta and then to apply it.
        std::vector<EDGE*> out;
        for (TDB_EDGE_ITER it = n->begin_fanout(); it != TDB_NODE::end_edges(); ++it)
            if (*it != nullptr) out.push_back(*it);
        return out;
    }
    NODE* src(EDGE* e) const { return e->get_src_node(netlist); }
    NODE* dst(EDGE* e) const { return e->get_dst_node(netlist); }
    unsigned int gid(NODE* n) const { return netlist->get_re_gid_for_node(n); }
    std::string name(NODE* n) const { return l_name(n); }
    std::string edge_name(EDGE* e) const { return edge_string_name(e, netlist); }
    bool is_reg(NODE* n) const { return n->is_reg(); }
};

// Has the same member names as L_TDB_SIDE, so that the template adjust_incoming_drix_delays
// compiles against either. Here the edges carry node ids and most calls need the netlist to
// resolve them. A member added to one struct for the template's use is needed in the other too.
struct L_RTM_SIDE
{
    using NODE = const RTM_NODE;
    using EDGE = const RTM_EDGE;
    const RTM_NETLIST* netlist;

    NODE* q_node(const TDB_NODE* tdb) const
    {
        // The caller finds its nodes through atoms in the timing netlist. A timing node with no
        // counterpart in the retiming netlist is an internal error, not a case to skip.
        NODE* q = netlist->rtm_node_from_tdb_node(tdb);
        RTM_ASSERT(q != nullptr);
        if (q == nullptr) MSG_INTERNAL_ERROR::report("q_node != nullptr", "RTM", __FILE__, __LINE__);
        return q;
    }
    TDB_EDGE_FANIN_TYPE fanin_type(NODE* n) const
    {
        // The same choice as in L_TDB_SIDE, kept in one place so that fanin_size and first_fanin
        // agree.
        return n->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB : TDB_EDGE_FANIN_TYPE_ANY;
    }
    int fanin_size(NODE* n) const { return n->fanin_edges().size(netlist, fanin_type(n)); }
    EDGE* first_fanin(NODE* n) const { return *n->fanin_edges().begin(netlist, fanin_type(n)); }
    int synch_size(NODE* n) const { return n->fanin_edges().size(netlist, TDB_EDGE_FANIN_TYPE_SYNCH); }
    int fanout_size(NODE* n) const { return n->fanout_edges_size(netlist); }
    std::vector<EDGE*> fanouts(NODE* n) const
    {
        std::vector<EDGE*> out;
        for (RTM_EDGE_ITER it = n->fanout_edges().begin(netlist); it != RTM_EDGE_ITER(); ++it)
            if (*it != nullptr) out.push_back(*it);
        return out;
    }
    // An id of -1 means the edge has no node at that end; it becomes a null pointer without a
    // lookup.
    NODE* src(EDGE* e) const { return e->get_src_id() == -1 ? nullptr : netlist->find_node(e->get_src_id()); }
    NODE* dst(EDGE* e) const { return e->get_dst_id() == -1 ? nullptr : netlist->find_node(e->get_dst_id()); }
    unsigned int gid(NODE* n) const { return netlist->get_re_gid_for_node(n); }
    std::string name(NODE* n) const { return l_name(n, netlist); }
    std::string edge_name(EDGE* e) const { return edge_string_name(e, netlist); }
    bool is_reg(NODE* n) const { return n->is_reg(); }
};

template <class T>
T* l_mut(const T* p)
{
    // The side structs hand out const edges, while storing a delay needs a mutable one. The cast
    // is used on edges of the netlist that adjust_incoming_drix_delays receives as non-const.
    return const_cast<T*>(p);
}

// Overload resolution on the netlist type picks the side struct, so the template needs no branch
// of its own.
L_TDB_SIDE l_side(const TDB_NETLIST* n) { return L_TDB_SIDE{n}; }
L_RTM_SIDE l_side(const RTM_NETLIST* n) { return L_RTM_SIDE{n}; }

// The setting of "rtm_parallel_save_all_keeper_node_info", read on the first
// call of the process.
bool l_parallel_keeper_info()
{
    // A function-local static is initialised once, even with several threads calling; a change of
    // the setting after that has no effect.
    static const bool s_parallel = ::cfg_is_on("rtm_parallel_save_all_keeper_node_info", true);
    return s_parallel;
}

}  // namespace

// ---------------------------------------------------------------------------
// Keeper records
// ---------------------------------------------------------------------------

RTM_ORIGINAL_NODE_INFO::RTM_ORIGINAL_NODE_INFO(const TDB_NODE* keeper, const RTM_DRIX_SLOT_MGR& mgr,
                                               const CDB_ATOM_NODE* site_atom)
{
    // The record is filled in two stages: first the atom, name and clock ids, which every keeper
    // gets, then the clock edge's data, which needs a register or latch with one traceable clock
    // path.
    if (keeper == nullptr) MSG_INTERNAL_ERROR::report("keeper", "RTM", __FILE__, __LINE__);
    const TDB_NETLIST* netlist = keeper->get_netlist();
    const CDB_ATOM_NODE* atom = nullptr;
    // The atom is looked for in a fixed order: the node's own output terminal, then site_atom for
    // a node outside every cell, then the node's cell. A site_atom passed for a node that does
    // belong to a cell is therefore ignored.
    if (keeper->is_pin() && keeper->get_oterm() != nullptr) {
        atom = keeper->get_oterm()->get_my_node();
    } else if (site_atom != nullptr && netlist->get_cell_from_tdb_node(keeper) == nullptr) {
        atom = site_atom;
    } else {
        const TDB_NETLIST_CELL* cell = netlist->get_cell_from_tdb_node(keeper);
        if (cell == nullptr) MSG_INTERNAL_ERROR::report("cell", "RTM", __FILE__, __LINE__);
        atom = cell->get_atom();
    }
    if (atom == nullptr) MSG_INTERNAL_ERROR::report("atom != nullptr", "RTM", __FILE__, __LINE__);
    m_atom_id = atom->get_id();
    // The node's own instance name wins; the atom's is the fallback for a node that has none.
    m_iname = keeper->get_iname() != nullptr ? keeper->get_iname() : atom->get_instance_name();
    if (const STA_CLOCK_UTIL* clock_util = ::tdc_get_clock_util())
        for (int id : clock_util->get_clock_ids(keeper)) m_clocks.push_back(id);

    // Zero or several clock edges leave no single path to record. The early return is not an
    // error: the clock members keep their initial values, and a reader has to allow for that.
    if (!keeper->is_reg_or_latch() || keeper->deprecated_clock_edges_size() != 1) return;
    const DRIX::UTIL& util = mgr.drix_util();
    // Steps back from the keeper: its clock edge, the source node of that edge, then the one edge
    // feeding that node. A null at one step makes the later ones null, and a single test ends the
    // search.
    const TDB_EDGE* clk_edge = RTM_NEAREST_CLOCK_MAP::get_clock_edge_from_keeper(keeper, netlist, util);
    const TDB_NODE* clk_node = clk_edge != nullptr ? clk_edge->get_src_node(netlist) : nullptr;
    const TDB_EDGE* clk_fanin =
        clk_node != nullptr ? RTM_NEAREST_CLOCK_MAP::get_first_fanin_edge_if_has_exactly_one_fanin(clk_node, util)
                            : nullptr;
    if (clk_fanin == nullptr) return;
    // The delays are read in the corner that is current at this moment, so the record depends on
    // the corner set when it is built.
    m_clk_delays = RTM_DRIX_DELAYS(clk_fanin, netlist->get_current_internal_corner());
    m_clk_re_hop_id = netlist->get_re_hop_for_ic_edge(clk_fanin);
    m_clk_oterm = RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_clk_node(clk_node, util);
}

void RTM_TDB_NETLIST_MGR::save_all_keeper_node_info()
{
    GEN_SCOPED_PROFILE_BIN bin("save_all_keeper_node_info", "RTM");
    // An early run saves no records, so a later get_original_node_info for one of its slots ends
    // in the internal error there.
    if (m_is_in_early_rtm) return;
    if (::tdc_get_clock_util() == nullptr) MSG_INTERNAL_ERROR::report("clock_util", "RTM", __FILE__, __LINE__);
    // The claim lives until the function returns, so it spans the whole walk; it is started only
    // when the parallel setting is off.
    PUT_SCOPED_PARALLEL_CLAIM claim(1, 0, true);
    if (!l_parallel_keeper_info()) claim.start();

    const TDB_NETLIST* netlist = m_tdb_netlist;
    // A second, non-const name for the same netlist, needed by rtm_get_keeper_for_ff in the loop.
    TDB_NETLIST* mutable_netlist = m_tdb_netlist;
    const RTM_NETLIST* rtm_netlist = m_rtm_netlist;
    const RTM_DRIX_SLOT_MGR& slots = *m_drix_slot_mgr;
    // Each thread keeps its records (node id, slot id, record); they enter
    // the map in node-id order after the walk, so the first record of a slot
    // is that of its lowest node.
    struct L_KEPT
    {
        int node;
        int slot;
        RTM_ORIGINAL_NODE_INFO record;
    };
    // One vector per thread lets the loop body append without a lock. The shared map is not
    // touched until the walk has ended.
    tbb::enumerable_thread_specific<std::vector<L_KEPT>> kept;
    tbb::task_group_context context;
    RTM_RACE_CHECK_ORDER race_order;
    race_order.fork();
    tbb::parallel_for(
        tbb::blocked_range<int>(0, netlist->get_node_count(), 1),
        [&](const tbb::blocked_range<int>& range) {
            race_order.enter();
            for (int id = range.begin(); id != range.end(); ++id) {
                const TDB_NODE* node = netlist->get_node(id);
                if (node == nullptr || !rtm_is_timing_node(node)) continue;
                // The slot manager is asked about the retiming node when that netlist exists and
                // about the timing node otherwise. The record itself is still built from a timing
                // node.
                RNL_NODE_P handle(node);
                if (rtm_netlist != nullptr) {
                    const RTM_NODE* rtm_node = rtm_netlist->rtm_node_from_tdb_node(node);
                    if (rtm_node == nullptr) MSG_INTERNAL_ERROR::report("rnl_node", "RTM", __FILE__, __LINE__);
                    handle = RNL_NODE_P(rtm_node);
                }
                // Filters out nodes that are not keepers, and has to run before a slot is built
                // from the handle.
                if (slots.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, handle) == RTM_NODE_TYPE_UNKNOWN) continue;
                const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, handle, slots);
                const TDB_NODE* source = node;
                if (slot.get_type() == RTM_NODE_TYPE_FF) {
                    if (!slot.is_rtm_invariant_oterm())
                        MSG_INTERNAL_ERROR::report("is_rtm_invariant_oterm()", "RTM", "rtm_drix_slot", __LINE__);
                    if (slot.get_invariant_oterm().is_pseudo_type()) {
                        source = rtm_get_keeper_for_ff(slot.get_atom_node(slots), mutable_netlist);
                        if (source == nullptr) {
                            RTM_DEV_ASSERT(false, "no FF keeper for virtual keeper %s", l_name(node).c_str());
                            continue;
                        }
                    }
                }
                // A site node outside every cell (a routing-element node of a
                // clock net) is named by the slot's atom; a site with no atom
                // at all gets no record.
                const CDB_ATOM_NODE* site_atom = nullptr;
                // Repeats the constructor's order of choice: a pin with an output terminal or a
                // node in a cell names its own atom. Without the null test below, a node with
                // neither would run into the constructor's internal error instead of being skipped
                // with a message.
                if (netlist->get_cell_from_tdb_node(source) == nullptr &&
                    !(source->is_pin() && source->get_oterm() != nullptr)) {
                    site_atom = slot.get_atom_node(slots);
                    if (site_atom == nullptr) {
                        RTM_DBG::msg("no atom for keeper site %s; no original node info saved", l_name(source).c_str());
                        continue;
                    }
                }
                kept.local().push_back(L_KEPT{id, slot.get_id(), RTM_ORIGINAL_NODE_INFO(source, slots, site_atom)});
            }
            race_order.leave();
        },
        tbb::auto_partitioner(), context);
    race_order.join();
    // Pointers into the per-thread vectors are sorted instead of the records themselves. They stay
    // valid because nothing is appended once the loop has joined.
    std::vector<L_KEPT*> order;
    for (std::vector<L_KEPT>& records : kept)
        for (L_KEPT& k : records) order.push_back(&k);
    // Each node id is visited once, so the ids are distinct and the order is the same however the
    // threads shared the work. If nodes 40 and 12 both belong to slot 7, the record of 12 reaches
    // the map first.
    std::sort(order.begin(), order.end(), [](const L_KEPT* a, const L_KEPT* b) { return a->node < b->node; });
    for (L_KEPT* k : order) m_original_node_info.insert(k->slot, std::move(k->record));
}

const RTM_ORIGINAL_NODE_INFO& RTM_TDB_NETLIST_MGR::get_original_node_info(int slot_id) const
{
    // A missing record is an internal error, so callers must ask for slots that
    // save_all_keeper_node_info covered. The slot is looked up again just to name it in the
    // message.
    const auto found = m_original_node_info.find(slot_id);
    if (found == m_original_node_info.end()) {
        const RTM_DRIX_SLOT slot = m_drix_slot_mgr->get_slot_from_slot_id(slot_id);
        MSG_INTERNAL_ERROR::report_varg("RTM", "rtm_tdb_netlist_mgr.h", __LINE__,
                                        "Could not find original node info for %s",
                                        slot.get_string(*m_drix_slot_mgr).c_str());
    }
    return found->second;
}

RTM_ORIGINAL_NODE_INFO& RTM_TDB_NETLIST_MGR::get_original_node_info(int slot_id)
{
    // Shares the const lookup and its error report. Dropping const is sound because this overload
    // runs on a non-const manager, whose map is itself mutable.
    return const_cast<RTM_ORIGINAL_NODE_INFO&>(
        static_cast<const RTM_TDB_NETLIST_MGR*>(this)->get_original_node_info(slot_id));
}

// ---------------------------------------------------------------------------
// Saved original register delays
// ---------------------------------------------------------------------------

void RTM_TDB_NETLIST_MGR::save_original_delays(const TDB_EDGE* edge, bool is_ff, const MC_MICRO_DELAYS& value)
{
    if (edge == nullptr) MSG_INTERNAL_ERROR::report("tdb_edge != nullptr", "RTM", "rtm_tdb_netlist_mgr.h", __LINE__);
    // Two stores keyed by edge id: one for delays at the register itself, one for data that passes
    // a bypassed register. The same edge id may occur in both with different values.
    KTL_HASH_LITE<int, MC_MICRO_DELAYS>& store = is_ff ? m_original_ff_delays : m_original_bypassed_ff_delays;
    // The first value saved for an edge stays; a second call with the same id changes nothing.
    if (store.find(edge->get_id()) == store.end()) store.insert(edge->get_id(), value);
}

void RTM_TDB_NETLIST_MGR::save_all_original_ff_delays()
{
    GEN_SCOPED_PROFILE_BIN bin("save_all_original_ff_delays", "RTM");
    // The values are read from the netlist's edges as they stand now. Once
    // adjust_incoming_drix_delays has run on this netlist, the edges it shifted would be saved
    // with the shift included, so the order of the two calls matters.
    const int count = m_tdb_netlist->get_node_count();
    for (int id = 0; id < count; ++id) {
        const TDB_NODE* node = m_tdb_netlist->get_node(id);
        if (node == nullptr) continue;
        const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(m_tdb_netlist, node);
        if (atom == nullptr || !atom->is_ff()) continue;
        // An FF can appear as a register node and as an output pin node. The register node goes
        // one way; the output pin is handled further down and matters just for a bypassed FF.
        if (node->is_reg()) {
            save_original_ff_delays(node);
            continue;
        }
        const CDB_ATOM_OTERM* oterm = node->get_oterm();
        if (oterm == nullptr) continue;
        // An FF's node that is not the register but has an output terminal must sit on the
        // register output; another terminal is an internal error.
        if (oterm != atom->get_output_term_by_type(::DB_OPORT_REG_OUT))
            MSG_INTERNAL_ERROR::report("oterm == atom->get_output_term_by_type(::DB_OPORT_REG_OUT)", "RTM", __FILE__,
                                       __LINE__);
        if (CUT_DRIX_UTIL::is_ff_bypassed(atom)) save_original_bypassed_ff_delays(node);
    }
}

void RTM_TDB_NETLIST_MGR::save_original_ff_delays(const TDB_NODE* reg_node)
{
    if (!reg_node->is_reg()) MSG_INTERNAL_ERROR::report("tdb_node->is_reg()", "RTM", __FILE__, __LINE__);
    const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(m_tdb_netlist, reg_node);
    RTM_ASSERT(atom != nullptr);
    // Bypassing changes both halves below: the output edges are not saved, and the input delays
    // are filed under a different edge.
    const bool bypassed = CUT_DRIX_UTIL::is_ff_bypassed(atom);
    const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(::DB_OPORT_REG_OUT);
    const TDB_NODE* out_node = oterm != nullptr ? m_tdb_netlist->get_tdb_node_from_oterm(oterm) : nullptr;

    if (!bypassed) {
        for (TDB_EDGE_ITER it = reg_node->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
            if (*it == nullptr) MSG_INTERNAL_ERROR::report("tdb_edge != nullptr", "RTM", __FILE__, __LINE__);
            // Tested before loading, so an edge that is already saved keeps its first value and
            // the load is spared.
            if (m_original_ff_delays.find((*it)->get_id()) != m_original_ff_delays.end()) continue;
            MC_MICRO_DELAYS value;
            // The false flag goes with output edges and the true flag with synchronous input edges
            // further down; get_tdq_delays uses the same flags when it reads the live netlist.
            load_mc_micro_delays(*it, false, value, m_corner_mgr, m_tdb_netlist);
            m_original_ff_delays.insert((*it)->get_id(), value);
        }
    } else {
        // With the output unconnected or without a node there is no bypass edge to file the delays
        // under, so nothing is saved for this register.
        if (oterm == nullptr || !::cdb_is_connected(oterm, 1) || out_node == nullptr) {
            RTM_DBG::msg("Found bypassed FF with no fanout: %s", l_name(reg_node).c_str());
            return;
        }
        RTM_DEV_ASSERT(reg_node->fanout_edges_empty(), "bypassed FF reg has fanout: %s", l_name(reg_node).c_str());
    }

    for (TDB_EDGE_ITER it = reg_node->fanin_edges().begin(TDB_EDGE_FANIN_TYPE_SYNCH); it != TDB_NODE::end_edges();
         ++it) {
        const TDB_EDGE* e = *it;
        if (e == nullptr) MSG_INTERNAL_ERROR::report("tdb_edge != nullptr", "RTM", __FILE__, __LINE__);
        // The key is normally the edge's own id. For a bypassed FF it becomes that of the sibling
        // edge running from the same source to the output node. If edge 31 enters the register and
        // edge 32 goes round it, the value read from 31 is stored under 32, and
        // get_ff_tsu_th_micro_delays finds it when asked about 32.
        int key = e->get_id();
        if (bypassed) {
            const TDB_NODE* src = e->get_src_node(m_tdb_netlist);
            RTM_ASSERT(src != nullptr);
            RTM_DEV_ASSERT(src->fanout_edges_size() == 2,
                           "bypassed FF reg input node does not have two fanout: %s (%lu)", l_name(src).c_str(),
                           static_cast<unsigned long>(src->fanout_edges_size()));
            const TDB_EDGE* other = nullptr;
            // Takes the first fan-out that is not the register's input edge; the assertion above
            // expects exactly two, which makes the choice unique.
            for (TDB_EDGE_ITER f = src->begin_fanout(); f != TDB_NODE::end_edges(); ++f)
                if (*f != nullptr && *f != e) {
                    other = *f;
                    break;
                }
            // Without a sibling the key stays the edge's own id, so the value is still saved.
            if (other != nullptr) {
                const TDB_NODE* other_dst = other->get_dst_node(m_tdb_netlist);
                RTM_DEV_ASSERT(other_dst == out_node,
                               "expected bypassed edge from %s does not feed oterm node: %s != %s", l_name(src).c_str(),
                               other_dst != nullptr ? l_name(other_dst).c_str() : "", l_name(out_node).c_str());
                key = other->get_id();
            }
        }
        if (m_original_ff_delays.find(key) != m_original_ff_delays.end()) continue;
        MC_MICRO_DELAYS value;
        // Read from the register's input edge even when key names its sibling.
        load_mc_micro_delays(e, true, value, m_corner_mgr, m_tdb_netlist);
        m_original_ff_delays.insert(key, value);
    }
}

void RTM_TDB_NETLIST_MGR::save_original_bypassed_ff_delays(const TDB_NODE* reg_out_node)
{
    if (reg_out_node == nullptr) MSG_INTERNAL_ERROR::report("tdb_node != nullptr", "RTM", __FILE__, __LINE__);
    if (reg_out_node->get_oterm() == nullptr)
        MSG_INTERNAL_ERROR::report("tdb_node->get_oterm() != nullptr", "RTM", __FILE__, __LINE__);
    // The input edges may sit one node further back. When the output node has a single input whose
    // source is not an input pin, that source is an inner node and its inputs are the ones to
    // save; otherwise the output node's own inputs are used.
    const TDB_NODE* start = reg_out_node;
    if (reg_out_node->fanin_edges_size() == 1) {
        const TDB_NODE* src = (*reg_out_node->begin_fanin())->get_src_node(m_tdb_netlist);
        if (src != nullptr && src->get_iterm() == nullptr) start = src;
    }
    // On a register or latch the synchronous edges are left out, since they end at the register
    // and do not pass through to the output.
    const TDB_EDGE_FANIN_TYPE type =
        start->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB : TDB_EDGE_FANIN_TYPE_ANY;
    for (TDB_EDGE_ITER it = start->fanin_edges().begin(type); it != TDB_NODE::end_edges(); ++it) {
        const TDB_EDGE* e = *it;
        if (e == nullptr) MSG_INTERNAL_ERROR::report("tdb_edge != nullptr", "RTM", __FILE__, __LINE__);
        const TDB_NODE* src = e->get_src_node(m_tdb_netlist);
        if (src == nullptr) MSG_INTERNAL_ERROR::report("src_node != nullptr", "RTM", __FILE__, __LINE__);
        // An edge that starts at the register carries no data round it, so it has no place in this
        // store.
        if (src->is_reg()) continue;
        if (m_original_bypassed_ff_delays.find(e->get_id()) != m_original_bypassed_ff_delays.end()) continue;
        MC_MICRO_DELAYS value;
        load_mc_micro_delays(e, false, value, m_corner_mgr, m_tdb_netlist);
        m_original_bypassed_ff_delays.insert(e->get_id(), value);
    }
}

void RTM_TDB_NETLIST_MGR::compute_est_tdq_delays(const MC_MICRO_DELAYS& tsu_th, const MC_MICRO_DELAYS& tco,
                                                 MC_MICRO_DELAYS& out, const RTM_CORNER_MGR* corners)
{
    // A public way to the estimate that get_tdq_delays uses, without the bypass delta added there.
    l_compute_est_tdq_delays(tsu_th, tco, out, corners);
}

// ---------------------------------------------------------------------------
// Incoming adjustment
// ---------------------------------------------------------------------------

template <typename NETLIST>
void RTM_TDB_NETLIST_MGR::adjust_incoming_drix_delays(NETLIST* netlist)
{
    GEN_SCOPED_PROFILE_BIN bin("adjust_incoming_drix_delays", "RTM");
    // A run state built with its netlist parts only has no atoms to adjust.
    if (m_is_in_early_rtm || m_atom_netlist == nullptr) return;
    RTM_ASSERT(netlist != nullptr);
    // The side's type follows from the netlist's, so everything below is resolved at compile time
    // for either netlist.
    const auto side = l_side(netlist);
    if (l_verbose()) RTM_DBG::msg("Adjusting incoming drix delays");
    const RTM_BPORT* bport = m_flow_state->bport();

    // The loop moves a delay across one routing-element node: the delta is added to the register's
    // output edge and taken off each edge leaving that node. With 400 on the output edge, 300
    // behind the node and a delta of 50 the result is 450 and 250, and the path still adds up to
    // 700.
    for (const CDB_ATOM_NODE* atom : m_atom_netlist->nodes(1)) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true) || !atom->is_modifiable() ||
            CUT_ATOM_UTIL::is_latch_marked_reg(atom) || (bport != nullptr && bport->on_bport(atom)))
            continue;
        const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(::DB_OPORT_REG_OUT);
        // Terminals are resolved in the timing netlist in both instantiations; side.q_node then
        // translates the result where that is needed.
        const TDB_NODE* tdb_q = oterm != nullptr ? m_tdb_netlist->get_tdb_node_from_oterm(oterm) : nullptr;
        if (tdb_q == nullptr || tdb_q->fanout_edges_empty()) continue;
        const auto* q_node = side.q_node(tdb_q);
        const std::string q_name = side.name(q_node);
        const int num_fanin = side.fanin_size(q_node);
        if (num_fanin == 0) {
            RTM_DEV_ASSERT(false, "No fanin for |q node %s", q_name.c_str());
            continue;
        }
        // The register must be the sole source of the output node, since its one edge is to take
        // the whole delta.
        if (num_fanin != 1) {
            RTM_DEV_ASSERT(false, "fanin not 1 (%lu) for |q node %s", static_cast<unsigned long>(num_fanin),
                           q_name.c_str());
            continue;
        }
        const auto* q_edge = side.first_fanin(q_node);
        const auto* keeper = q_edge != nullptr ? side.src(q_edge) : nullptr;
        if (keeper == nullptr) MSG_INTERNAL_ERROR::report("keeper != nullptr", "RTM", __FILE__, __LINE__);
        if (!side.is_reg(keeper)) {
            RTM_DEV_ASSERT(false, "DRIX is not reg: %s", side.name(keeper).c_str());
            continue;
        }
        // A register without a data input is reported and passed over with no assertion, unlike
        // the structural mismatches around it.
        if (side.synch_size(keeper) == 0) {
            RTM_DBG::msg("no input for DRIX %s", side.name(keeper).c_str());
            continue;
        }
        const int num_fanout = side.fanout_size(q_node);
        // A single fan-out makes the front element below the one routing-element node; with
        // several, no one gid would describe the delta.
        if (num_fanout != 1) {
            RTM_DEV_ASSERT(false, "fanout not 1 (%lu) for |q node %s", static_cast<unsigned long>(num_fanout),
                           q_name.c_str());
            continue;
        }
        const auto* re_node = side.dst(side.fanouts(q_node).front());
        if (re_node == nullptr) MSG_INTERNAL_ERROR::report("re_node != nullptr", "RTM", __FILE__, __LINE__);
        const unsigned int gid = side.gid(re_node);
        // The gid is the key to the model's delta, so without it the atom is left unadjusted.
        if (gid == DEV_ILLEGAL_GLOBAL_ID) {
            RTM_DEV_ASSERT(false, "No gid for what should be re-node %s [%s]", side.name(re_node).c_str(),
                           atom->get_string_hpath().c_str());
            continue;
        }
        const auto fanouts = side.fanouts(re_node);
        // With no edge to take the delta off, raising the output edge alone would change the
        // path's total.
        if (fanouts.empty()) continue;
        RTM_ASSERT(m_delay_model != nullptr);
        // A local copy for this atom, so changes made to it in the loop below do not reach the
        // model.
        MC_MICRO_DELAYS delta = m_delay_model->get_mc_pre_drix_tco_delta_gid(gid);

        // Limit a negative delta so that no fan-out minimum goes below 0. A
        // delta value the model lacks takes no part.
        for (const auto* e : fanouts) {
            MC_MICRO_DELAYS d;
            load_mc_micro_delays(e, false, d, m_corner_mgr, netlist);
            for (unsigned long i = 0; i < MC_MICRO_DELAYS::s_num_corners; ++i) {
                const MICRO_DELAYS& v = d[i];
                MICRO_DELAYS& dl = delta[i];
                if (l_is_marker(v.min_rise)) continue;
                if (v.min_rise < 0) {
                    RTM_DEV_ASSERT(false, "negative delay (%d) for min_rise edge %s (corner %s)", v.min_rise,
                                   side.edge_name(e).c_str(), m_corner_mgr->get_model(i).get_debug_string().c_str());
                    continue;
                }
                if (dl.min_rise != l_no_delay && v.min_rise < -static_cast<long long>(dl.min_rise)) {
                    if (l_verbose())
                        RTM_DBG::msg("min_rise %d < -(%d) (delta), for %s (corner %s)", v.min_rise, dl.min_rise,
                                     side.edge_name(e).c_str(), m_corner_mgr->get_model(i).get_debug_string().c_str());
                    dl.min_rise = -v.min_rise;
                }
                if (v.min_fall < 0) {
                    RTM_DEV_ASSERT(false, "negative delay (%d) for min_fall edge %s (corner %s)", v.min_fall,
                                   side.edge_name(e).c_str(), m_corner_mgr->get_model(i).get_debug_string().c_str());
                    continue;
                }
                if (dl.min_fall != l_no_delay && v.min_fall < -static_cast<long long>(dl.min_fall)) {
                    if (l_verbose())
                        RTM_DBG::msg("min_fall %d < -(%d) (delta), for %s (corner %s)", v.min_fall, dl.min_fall,
                                     side.edge_name(e).c_str(), m_corner_mgr->get_model(i).get_debug_string().c_str());
                    dl.min_fall = -v.min_fall;
                }
            }
        }
        // A separate pass, because the delta is settled only after every fan-out has been read.
        // The edges and the register's output edge must all move by the same final value.
        for (const auto* e : fanouts) {
            MC_MICRO_DELAYS d;
            load_mc_micro_delays(e, false, d, m_corner_mgr, netlist);
            l_shift_all(d, delta, false);
            store_mc_micro_delays(l_mut(e), false, d);
        }
        MC_MICRO_DELAYS q;
        load_mc_micro_delays(q_edge, false, q, m_corner_mgr, netlist);
        // The opposite sign to the loop above. Values missing from the delta leave both sides as
        // they were.
        l_shift_all(q, delta, true);
        store_mc_micro_delays(l_mut(q_edge), false, q);
    }
}

// The template's body is in this source file, so other translation units can link against just the
// two instantiations named here.
template void RTM_TDB_NETLIST_MGR::adjust_incoming_drix_delays<TDB_NETLIST>(TDB_NETLIST*);
template void RTM_TDB_NETLIST_MGR::adjust_incoming_drix_delays<RTM_NETLIST>(RTM_NETLIST*);

// ---------------------------------------------------------------------------
// Register timing queries
// ---------------------------------------------------------------------------

void RTM_TDB_NETLIST_MGR::get_ff_tsu_th_micro_delays(const TDB_EDGE* edge, MC_MICRO_DELAYS& out) const
{
    // The saved value comes first because the live edge may have been changed since. For a
    // bypassed FF the id to pass is that of the edge round the register, as
    // save_original_ff_delays files it.
    const auto saved = m_original_ff_delays.find(edge->get_id());
    if (saved != m_original_ff_delays.end()) {
        out = saved->second;
        return;
    }
    const TDB_NODE* iterm_node = edge->get_src_node(m_tdb_netlist);
    if (l_verbose())
        RTM_DBG::msg("Didn't find ff micro delays for %s; using FDI",
                     iterm_node != nullptr ? l_name(iterm_node).c_str() : "");
    if (iterm_node == nullptr)
        MSG_INTERNAL_ERROR::report("iterm_node != nullptr", "RTM", "rtm_tdb_netlist_mgr.h", __LINE__);
    // The fallback depends on which input the edge leaves from, so its source must be an input
    // pin; the port type picks the model's value.
    const CDB_ATOM_ITERM* iterm = iterm_node->get_iterm();
    if (iterm == nullptr) MSG_INTERNAL_ERROR::report("iterm != nullptr", "RTM", "rtm_tdb_netlist_mgr.h", __LINE__);
    RTM_ASSERT(m_delay_model != nullptr);
    out = m_delay_model->get_mc_ble_ff_tsu_th(static_cast<DB_INPUT_PORT_TYPE>(iterm->get_port_type()));
}

void RTM_TDB_NETLIST_MGR::get_ff_tco_micro_delays(const TDB_EDGE* edge, MC_MICRO_DELAYS& out) const
{
    const auto saved = m_original_ff_delays.find(edge->get_id());
    if (saved != m_original_ff_delays.end()) {
        out = saved->second;
        return;
    }
    const TDB_NODE* src = edge->get_src_node(m_tdb_netlist);
    RTM_DBG::msg("Didn't find ff micro delays for %s; using FDI", src != nullptr ? l_name(src).c_str() : "");
    RTM_ASSERT(m_delay_model != nullptr);
    // The fallback does not look at the edge: one fixed port type serves every request.
    out = m_delay_model->get_mc_ble_ff_tco(static_cast<DB_INPUT_PORT_TYPE>(20));
}

void RTM_TDB_NETLIST_MGR::get_tdq_delays(const TDB_EDGE* data_edge, const TDB_EDGE* /*output_edge*/,
                                         const MC_MICRO_DELAYS& tco, bool netlist_valid, MC_MICRO_DELAYS& out) const
{
    RTM_ASSERT(data_edge != nullptr);
    // The sources are tried in order: the saved bypass delay, the live edge if it does not end at
    // a keeper, and last an estimate from the register's input delays and tco. The first two
    // return at once, so tco and the bypass delta play no part in them.
    const auto bypass = m_original_bypassed_ff_delays.find(data_edge->get_id());
    if (bypass != m_original_bypassed_ff_delays.end()) {
        out = bypass->second;
        return;
    }
    const TDB_NODE* dst = data_edge->get_dst_node(m_tdb_netlist);
    // An edge that ends elsewhere than at a keeper is already the path through, so its own delay
    // is the answer.
    if (netlist_valid && dst != nullptr && !dst->is_keeper()) {
        load_mc_micro_delays(data_edge, false, out, m_corner_mgr, m_tdb_netlist);
        return;
    }
    MC_MICRO_DELAYS tsu_th(0);
    const auto saved = m_original_ff_delays.find(data_edge->get_id());
    // The saved input delays win over the live edge and are the one source left when netlist_valid
    // is false.
    if (saved != m_original_ff_delays.end()) {
        tsu_th = saved->second;
    } else {
        if (!netlist_valid) MSG_INTERNAL_ERROR::report("netlist_valid", "RTM", __FILE__, __LINE__);
        if (dst == nullptr || !dst->is_keeper())
            MSG_INTERNAL_ERROR::report("synch_edge->get_dst_node()->is_keeper()", "RTM", __FILE__, __LINE__);
        // The live edge is read as a synchronous one, which is why it has to end at a keeper.
        load_mc_micro_delays(data_edge, true, tsu_th, m_corner_mgr, m_tdb_netlist);
    }
    l_compute_est_tdq_delays(tsu_th, tco, out, m_corner_mgr);
    // The delta corrects the estimate alone; saved and live bypass delays have been returned above
    // without it.
    if (m_use_ff_bypass_delta) {
        RTM_ASSERT(m_delay_model != nullptr);
        out = out + m_delay_model->get_mc_bypass_ff_delta();
    }
}

int RTM_TDB_NETLIST_MGR::get_convert_info_th(const RTM_DRIX_CONVERT_INFO& info) const
{
    // The marker tells the caller there is no value to use, both when the setting is off and when
    // no rule below applies.
    if (!RTM_CFG::RTM_HOLD_MODIFY_TH.m_value) return l_no_delay;
    const RTM_DRIX_SLOT slot = m_drix_slot_mgr->get_slot_from_slot_id(info.m_slot_id);
    // The rules are tried in turn and a later match replaces an earlier one, so their order is
    // part of the result.
    int th = l_no_delay;
    if (!RTM_CFG::RTM_HOLD_LEIM_IS_TBFF.m_value && slot.is_leim()) th = -100;
    if (!RTM_CFG::RTM_HOLD_CARRY_IS_TBFF.m_value && slot.is_carry(*m_drix_slot_mgr)) th = -100;
    // The dynamic hold object may be absent, in which case no slot counts as disabled.
    if (const RTM_DYNAMIC_HOLD* hold = m_flow_state->dynamic_hold())
        if (hold->disabled_slots().find(slot.get_id()) != hold->disabled_slots().end()) th = -100;
    // Stands last so that it wins: a free FF whose slot is also disabled gets 0, not -100.
    if (RTM_CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value() && slot.get_type() == RTM_NODE_TYPE_FREE_FF) th = 0;
    return th;
}
