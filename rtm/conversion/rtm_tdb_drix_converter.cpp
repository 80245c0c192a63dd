/*
 * Converts slots of the timing netlist between register and combinational form by rewiring nodes
 * and edges around them. Each conversion record names a slot and the state it leaves and enters.
 * The dispatchers pick a routine from those flags, and that routine moves the data edges, sets up
 * the clock and stores the resulting node back in the record. Depending on the slot, a replaced
 * node is either parked in a helper for reuse or torn down with its private neighbours. Deletions
 * may be queued, so clean_up_deleted_lists has to run before the netlist is free of the old edges
 * and nodes. clean_up finally removes the parked nodes that ended up idle.
 */
#include "rtm/conversion/rtm_tdb_drix_converter.h"

#include <algorithm>
#include <string>
#include <vector>

#include <cstdarg>
#include <cstdio>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/dbs/dbs_translator.h"
#include "host/gen/gen_profile_bins.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/conversion/rtm_tdb_drix_utils.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

namespace {

// Read once at load.
const bool s_workaround_case_339560 = ::cfg_is_on("workaround_case_339560", true);
// When on, set_clock_edge_delay_if_changed takes the same branch as early retiming: no hop is
// assigned, and the record must carry an invalid hop id.
const bool s_skip_clock_re = ::cfg_is_on("rtm_skip_clock_re", false);
// When on, the converter only rewires clock sources; set_clock_edge_delay_if_changed returns
// before it writes any delay or hop to the clock edge.
const bool s_apply_clock_delays_in_retimer = ::cfg_is_on("rtm_apply_clock_delays_in_retimer", true);
const bool s_check_clock_verbose = ::cfg_is_on("a2t_drix_check_clock_verbose", false);

// Shared by all converters in the process, so the warning about multiple clocks appears once per
// run and not once per node.
bool s_hack_banner_written = false;

// The location reported is that of this helper, not of the caller, so the text is what identifies
// the failed condition. Keep each text distinct enough to search for.
void l_check(bool ok, const char* text)
{
    if (!ok) MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__);
}

// The format attribute lets the compiler check the arguments against the format string. noreturn
// lets callers go on without a fallback path, which relies on report not coming back.
[[noreturn]] void l_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void l_error(const char* format, ...)
{
    // vsnprintf cuts longer messages at 2047 characters plus the terminator, so a very long
    // hierarchical name can lose its tail but cannot overrun the buffer.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__);
}

// A null node gives an empty string, so error messages can name a slot's node without testing
// first whether it has one.
std::string l_name(const TDB_NODE* node)
{
    std::string name;
    if (node != nullptr) node->get_string_name(name, 0);
    return name;
}

std::string l_edge_name(const TDB_EDGE* edge, const TDB_NETLIST* netlist)
{
    std::string text;
    edge_string_name<const TDB_EDGE*, TDB_NETLIST>(edge, netlist, text);
    return text;
}

// The fan-ins of one kind; a node that is neither register nor latch has
// only the any kind.
TDB_EDGE_ITER l_begin_fanin(const TDB_NODE* node, TDB_EDGE_FANIN_TYPE type)
{
    if (!node->is_reg_or_latch()) type = TDB_EDGE_FANIN_TYPE_ANY;
    return node->fanin_edges().begin(type);
}

// Folds the kind in the same way as l_begin_fanin, so that a count and the walk that follows it
// refer to the same set of edges.
int l_fanin_size(const TDB_NODE* node, TDB_EDGE_FANIN_TYPE type)
{
    if (!node->is_reg_or_latch()) type = TDB_EDGE_FANIN_TYPE_ANY;
    return node->fanin_edges().size(type);
}

// The input edge of a clock node: its first asynch fan-in.
TDB_EDGE* l_clock_input_edge(const TDB_NODE* clk_node)
{
    // A clock node that is neither register nor latch has its kind widened to any, so this is
    // simply its first fan-in. Null means the node has no input yet: set_clocks treats that as an
    // error, while set_up_bundle_clock creates the edge.
    const TDB_EDGE_ITER it = l_begin_fanin(clk_node, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    return it == TDB_NODE::end_edges() ? nullptr : *it;
}

void l_write_hack_banner()
{
    if (s_hack_banner_written) return;
    s_hack_banner_written = true;
    rtm_hack_warning(__FILE__, __LINE__, 339560u, "Handling tdb node with more than one clock which shouldn't exist");
}

// Returns the node that drives the register's clock pin, not the clock source behind it; the
// source is one edge further back. With the workaround on, several clock edges are tolerated and
// the first one wins. With it off, exactly one is required.
TDB_NODE* l_get_clock_node_from_keeper_node(const TDB_NETLIST*, const TDB_NODE* keeper_node)
{
    const int n = keeper_node->deprecated_clock_edges_size();
    if (s_workaround_case_339560) {
        l_check(n != 0, "keeper_node->deprecated_clock_edges_size(netlist) != 0");
        if (n > 1) l_write_hack_banner();
    } else {
        l_check(n == 1, "keeper_node->deprecated_clock_edges_size(netlist) == 1");
    }
    const TDB_EDGE_ITER it = keeper_node->begin_clock_edges();
    const TDB_EDGE* clk_edge = it == TDB_NODE::end_edges() ? nullptr : *it;
    l_check(clk_edge != nullptr, "clk_edge != nullptr");
    TDB_NODE* clk_node = clk_edge->get_src_node();
    l_check(clk_node != nullptr, "clk_node != nullptr");
    return clk_node;
}

// Used for arcs inside a bundle. Because they add nothing, the delay of a path through the
// register sits entirely on the edges outside it. The loop covers the netlist's own corners, not
// those of the corner manager.
void l_zero_edge_delays(TDB_EDGE* edge, CDB_UNATENESS_ENUM unateness, const TDB_NETLIST* netlist)
{
    edge->set_unateness(unateness);
    for (int c = 0; c < netlist->get_num_corners(); ++c) edge->set_4_delays(0, 0, 0, 0, netlist->get_corner(c));
}

// The edge's delays at every loaded corner, each value first missing.
MC_MICRO_DELAYS_WITH_UNATENESS l_read_corner_delays(const TDB_EDGE* edge, const RTM_CORNER_MGR& corner_mgr)
{
    if (MC_MICRO_DELAYS::s_num_corners == 0)
        MSG_INTERNAL_ERROR::report("s_num_corners > 0", "RTM", "rtm_mc_micro_delays", __LINE__);
    // Starting from the invalid value keeps a corner that yields no delay distinguishable from one
    // whose delay is truly zero.
    MC_MICRO_DELAYS_WITH_UNATENESS delays(MC_MICRO_DELAYS::INVALID_DELAY,
                                          static_cast<unsigned char>(edge->get_unateness()));
    for (unsigned long c = 0; c < MC_MICRO_DELAYS::s_num_corners; ++c) {
        MICRO_DELAYS& d = delays[c];
        edge->get_4_delays(d.max_rise, d.min_rise, d.max_fall, d.min_fall, corner_mgr.get_corner(c));
    }
    return delays;
}

// Tells whether any level of the atom's hierarchical name contains a tilde;
// find_or_create_register_bundle then changes the name it generates. Without an instance name, the
// full path string is searched instead.
bool l_has_tilde(const CDB_ATOM_NODE* atom)
{
    const HDB_INSTANCE_NAME* iname = atom->get_instance_name();
    if (iname == nullptr) return atom->get_string_hpath().find('~') != std::string::npos;
    // The levels get_hpath_to_root joins with '|', looked at in place.
    if (iname->is_hierarchy_root()) return false;
    // The walk goes from the instance up through its parents and stops at the top level, whose own
    // name is not examined.
    for (const HDB_INSTANCE_NAME* n = iname; !n->is_top_level(); n = n->get_parent())
        if (n->get_unit_name_str().find('~') != std::string_view::npos) return true;
    return false;
}

bool l_verbose() { return RTM_CFG::RTM_DRIX_CONVERT_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }
bool l_extra_verbose()
{
    return RTM_CFG::RTM_DRIX_CONVERT_EXTRA_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2);
}

// The items in id order, each once.
template <class T>
std::vector<T*>& l_by_id(std::vector<T*>& items)
{
    // unique drops only adjacent repeats, so the sort has to come first. Repeats are normal here:
    // with queued deletion, an edge between two nodes of a bundle is queued once from each end.
    // Without this step it would be deleted twice. Sorting by id also makes the deletion order
    // independent of pointer values.
    std::sort(items.begin(), items.end(), [](const T* a, const T* b) { return a->get_id() < b->get_id(); });
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return items;
}

}  // namespace

RTM_TDB_DRIX_CONVERTER::RTM_TDB_DRIX_CONVERTER(RTM_DRIX_SLOT_MGR& slot_mgr, const RTM_CORNER_MGR& corner_mgr,
                                               bool is_early_retiming)
    : m_slot_mgr(slot_mgr),
      m_corner_mgr(corner_mgr),
      m_is_early_retiming(is_early_retiming),
      m_rz_helper(std::make_unique<RTM_TDB_BUILDER_DRIX_RZ_HELPER>())
{}

// The helper holds node pointers and a bit vector indexed by node id, both tied to the netlist
// that was replaced. Keeping them would let a later conversion pick up nodes of the old netlist.
void RTM_TDB_DRIX_CONVERTER::tdb_netlist_rebuilt(CMP_FACADE*) { m_rz_helper->forget(); }

// Asks the slot manager on every call and keeps no copy, so the converter follows a netlist that
// has been exchanged.
TDB_NETLIST* RTM_TDB_DRIX_CONVERTER::tdb_netlist() const { return m_slot_mgr.tdb_netlist(); }

// Converts the records in collection order and leaves each result in the record's m_new_tdb_node.
// A slot that was a register and remains one keeps its node; only its clock source and inversion
// are updated.
void RTM_TDB_DRIX_CONVERTER::drix_convert(RTM_DRIX_CONVERT_INFO_COLLECTION& collection)
{
    GEN_SCOPED_PROFILE_BIN bin("drix_convert", "RTM");
    RTM_DBG::msg("RTM_TDB_DRIX_CONVERTER: drix_convert (size %lu) [%s]", static_cast<unsigned long>(collection.size()),
                 RTM_CFG::RTM_DRIX_CACHE_NODES.m_value ? "CACHE NODES" : "FREE NODES");
    for (RTM_DRIX_CONVERT_INFO& info : collection) {
        if (l_verbose()) RTM_DBG::msg("   converting %s", info.get_string(m_slot_mgr).c_str());
        if (!info.get_is_reg()) {
            convert_to_comb(info);
        } else if (info.get_was_reg()) {
            TDB_NODE* keeper = keeper_tdb_node(info.m_slot_id);
            l_check(keeper != nullptr && keeper->is_reg(), "keeper_node->is_reg()");
            // The source is set before the inversion, because the inversion is judged along the
            // path back to the clock source and would otherwise be measured against the old one.
            set_clocks(keeper, info);
            set_clock_inversion(keeper, info.get_clock_inverted());
            info.m_new_tdb_node = keeper;
        } else {
            convert_to_reg(info);
        }
        // Flushed after each record, not once at the end. Until then queued edges are still
        // attached, and a later conversion touching the same nodes would count them in its checks
        // on fan-in and fan-out sizes.
        clean_up_deleted_lists();
    }
    RTM_DBG::msg("rtm_tdb_drix_convert: done");
}

// Carries out the deletions that delete_edge and delete_node queued. Edges go before nodes, so no
// queued edge pointer is used after its end node has been removed. A null netlist is an error only
// when something is waiting to be deleted.
void RTM_TDB_DRIX_CONVERTER::clean_up_deleted_lists()
{
    TDB_NETLIST* netlist = m_slot_mgr.tdb_netlist();
    if (!m_deleted_edges.empty()) {
        if (netlist == nullptr) MSG_INTERNAL_ERROR::report("tdb_netlist != nullptr", "RTM", __FILE__, __LINE__);
        for (TDB_EDGE* edge : l_by_id(m_deleted_edges)) {
            if (l_extra_verbose()) {
                std::string text;
                edge_string_name<const TDB_EDGE*, TDB_NETLIST>(edge, netlist, text);
                RTM_DBG::msg("TDB: deleting edge %s", text.c_str());
            }
            netlist->delete_edge(edge);
        }
        m_deleted_edges.clear();
    }
    if (!m_deleted_nodes.empty()) {
        if (netlist == nullptr) MSG_INTERNAL_ERROR::report("tdb_netlist != nullptr", "RTM", __FILE__, __LINE__);
        for (TDB_NODE* node : l_by_id(m_deleted_nodes)) {
            if (l_extra_verbose()) {
                std::string name;
                node->get_string_name(name, 0);
                RTM_DBG::msg("TDB: deleting node %d: %s", node->get_id(), name.c_str());
            }
            netlist->delete_node(node, true);
        }
        m_deleted_nodes.clear();
    }
}

// Converts a single record without flushing the deletion queues. Edges and nodes queued here stay
// in the netlist until clean_up_deleted_lists runs.
void RTM_TDB_DRIX_CONVERTER::drix_convert_one(RTM_DRIX_CONVERT_INFO& info)
{
    if (l_verbose()) RTM_DBG::msg("   converting %s", info.get_string(m_slot_mgr).c_str());
    if (info.get_is_reg())
        convert_to_reg(info);
    else
        convert_to_comb(info);
}

// A register that stays one only needs its clock updated. Otherwise the slot's kind decides: a
// flip-flop slot swaps its node for a register, while any other slot keeps its node and gets a
// register bundle inserted in front of it.
void RTM_TDB_DRIX_CONVERTER::convert_to_reg(RTM_DRIX_CONVERT_INFO& info)
{
    if (info.get_was_reg())
        convert_reg_to_reg(info);
    else if (info.get_is_ff())
        ff_convert_back_to_reg(info);
    else
        non_ff_convert_to_reg(info);
}

void RTM_TDB_DRIX_CONVERTER::convert_to_comb(RTM_DRIX_CONVERT_INFO& info)
{
    if (info.get_is_ff())
        ff_convert_to_comb(info);
    else
        non_ff_convert_back_to_comb(info);
}

// Removes the parked nodes that are idle at the end. Only registers and combinational nodes carry
// the unused mark; the data, clock and output nodes of a register bundle are found from the
// register by clean_up_bundle.
void RTM_TDB_DRIX_CONVERTER::clean_up()
{
    RTM_DBG::msg("RTM_TDB_DRIX_CONVERTER::clean_up");
    TDB_NETLIST* netlist = tdb_netlist();
    std::vector<TDB_NODE*> unused;
    if (netlist != nullptr) {
        const KTL_BOOL_VECTOR& bits = m_rz_helper->unused_nodes();
        for (unsigned int id = 0; id < bits.size(); ++id) {
            if (!bits[id]) continue;
            // The bit vector is indexed by node id, and an id that no longer has a node is passed
            // over.
            if (TDB_NODE* node = netlist->get_node(static_cast<int>(id))) unused.push_back(node);
        }
    }
    for (TDB_NODE* node : unused) clean_up_bundle(node);
    // Forgetting comes after the teardown, so the helper does not keep pointers to deleted nodes.
    // Nodes marked as used stay in the netlist but are no longer known to the cache.
    m_rz_helper->forget();
    // Deferred deletions would otherwise leave the idle bundles in the
    // host netlist when this is the last call.
    clean_up_deleted_lists();
    RTM_DBG::msg("RTM_TDB_DRIX_CONVERTER::clean_up -- DONE");
}

// Returns the node that now stands for the slot, whether or not it is a register:
// ff_convert_back_to_reg gets its combinational node from here. The handle may wrap a retiming
// node or a timing node directly, and both lead to the timing node. Null if the slot has no
// keeper.
TDB_NODE* RTM_TDB_DRIX_CONVERTER::keeper_tdb_node(int slot_id) const
{
    const RNL_NODE_P keeper = m_slot_mgr.get_keeper_from_slot_id(slot_id);
    if (!keeper) return nullptr;
    if (keeper.is_rtm()) return const_cast<TDB_NODE*>(keeper.get_rtm_node()->get_tdb_node());
    return const_cast<TDB_NODE*>(keeper.get_tdb_node());
}

// Decides who owns a node that a conversion takes out of use. True means it is parked in the
// helper and reused; false means clean_up_bundle removes it at once. The answer must not change
// for a slot while its nodes are parked, since finding a cached node for a slot that should not
// cache is reported as an error.
bool RTM_TDB_DRIX_CONVERTER::cache_slot_nodes(int slot_id) const
{
    if (RTM_CFG::RTM_DRIX_CACHE_NODES.m_value) return true;
    const RTM_DRIX_SLOT slot = m_slot_mgr.get_slot_from_slot_id(slot_id);
    switch (slot.get_type()) {
        case RTM_NODE_TYPE_FF: {
            const RTM_INVARIANT_OTERM& oterm = slot.get_invariant_oterm();
            return !oterm.is_pseudo_type();
        }
        case RTM_NODE_TYPE_RE:
            return slot.is_drix_pre_placed();
        default:
            return false;
    }
}

bool RTM_TDB_DRIX_CONVERTER::is_ff_reg_node(const TDB_NODE* node) const
{
    if (node == nullptr) return false;
    const TDB_NETLIST* netlist = tdb_netlist();
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_tdb_node(node);
    if (cell == nullptr || cell->get_atom() == nullptr) return false;
    const CDB_ATOM_NODE* atom = cell->get_atom();
    if (!atom->is_ff()) return false;
    const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(10, 0);
    if (oterm == nullptr || node->fanout_edges_size() != 1) return false;
    const TDB_EDGE* edge = *node->begin_fanout();
    return edge != nullptr && edge->get_dst_node() != nullptr &&
           edge->get_dst_node() == netlist->get_tdb_node_from_oterm(oterm);
}

// Tells whether the node after the register belongs to the register itself. If not, the first
// fan-out is already the downstream logic, and callers must not treat it as part of the bundle.
bool RTM_TDB_DRIX_CONVERTER::have_q_node(const TDB_NODE* node) const
{
    return RTM_CFG::RTM_DRIX_INCLUDE_Q_NODE.m_value || is_ff_reg_node(node);
}

TDB_NODE* RTM_TDB_DRIX_CONVERTER::create_non_reg_buried_node(CDB_ATOM_NODE* atom, const std::string& name)
{
    TDB_NODE* node = RTM_TDB_DRIX_UTILS::create_non_reg_buried_node(atom, name, tdb_netlist(), true);
    l_check(node != nullptr, "node");
    if (l_extra_verbose()) RTM_DBG::msg("TDB: created node %d: %s", node->get_id(), l_name(node).c_str());
    return node;
}

TDB_NODE* RTM_TDB_DRIX_CONVERTER::create_reg_node(CDB_ATOM_NODE* atom, const std::string& name)
{
    TDB_NODE* node = RTM_TDB_DRIX_UTILS::create_reg_node(atom, name, tdb_netlist(), true);
    l_check(node != nullptr, "node");
    if (l_extra_verbose()) RTM_DBG::msg("TDB: created node %d: %s", node->get_id(), l_name(node).c_str());
    return node;
}

TDB_EDGE* RTM_TDB_DRIX_CONVERTER::create_edge(TDB_NODE* src, TDB_NODE* dst, int input_port_type)
{
    // The port type matters only if the destination is a register or latch. For any other
    // destination the edge is combinational, so the 10 passed for the edge into a non-flip-flop
    // slot's plain node has no effect.
    const TDB_EDGE_FANIN_TYPE type = dst->is_reg_or_latch()
                                         ? TDB_EDGE::deprecated_get_edge_fanin_type_for_input_type(input_port_type)
                                         : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    TDB_EDGE* edge = tdb_netlist()->create_edge_internal(src, dst, type, -1);
    if (l_extra_verbose()) RTM_DBG::msg("TDB: created edge %s", l_edge_name(edge, tdb_netlist()).c_str());
    return edge;
}

// Deletes at once or queues, depending on the setting. In queued mode the node and its edges stay
// visible in the netlist until clean_up_deleted_lists, so code that runs in between must not
// assume they are gone.
void RTM_TDB_DRIX_CONVERTER::delete_node(TDB_NODE* node)
{
    if (RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value) {
        if (l_extra_verbose()) RTM_DBG::msg("TDB: deleting node %d: %s", node->get_id(), l_name(node).c_str());
        tdb_netlist()->delete_node(node, true);
    } else {
        if (l_extra_verbose()) RTM_DBG::msg("TDB: delaying deleting node %d: %s", node->get_id(), l_name(node).c_str());
        m_deleted_nodes.push_back(node);
    }
}

void RTM_TDB_DRIX_CONVERTER::delete_edge(TDB_EDGE* edge)
{
    if (RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value) {
        if (l_extra_verbose()) RTM_DBG::msg("TDB: deleting edge %s", l_edge_name(edge, tdb_netlist()).c_str());
        tdb_netlist()->delete_edge(edge);
    } else {
        if (l_extra_verbose()) RTM_DBG::msg("TDB: delaying deleting edge %s", l_edge_name(edge, tdb_netlist()).c_str());
        m_deleted_edges.push_back(edge);
    }
}

// The edges are copied first because an immediate deletion changes the very list being walked. The
// copy lives in the shared m_edge_buffer, which is cleared here, so a caller must not be looping
// over that buffer when it calls this.
void RTM_TDB_DRIX_CONVERTER::clean_up_edge_list(TDB_EDGE_ITER begin, TDB_EDGE_ITER end)
{
    m_edge_buffer.clear();
    for (TDB_EDGE_ITER it = begin; it != end; ++it) m_edge_buffer.push_back(*it);
    for (TDB_EDGE* edge : m_edge_buffer) delete_edge(edge);
    m_edge_buffer.clear();
}

// Deletes the node's edges and then the node. For a node that is neither register nor latch, the
// three fan-in passes cover the same edges. In immediate mode the later passes find nothing; in
// queued mode an edge is queued up to three times and reduced to one by l_by_id.
void RTM_TDB_DRIX_CONVERTER::clean_up_node(TDB_NODE* node)
{
    if (l_extra_verbose()) RTM_DBG::msg("TDB: cleaning up node %d: %s", node->get_id(), l_name(node).c_str());
    clean_up_edge_list(l_begin_fanin(node, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB), TDB_NODE::end_edges());
    clean_up_edge_list(node->begin_fanout(), TDB_NODE::end_edges());
    clean_up_edge_list(l_begin_fanin(node, TDB_EDGE_FANIN_TYPE_SYNCH), TDB_NODE::end_edges());
    clean_up_edge_list(l_begin_fanin(node, TDB_EDGE_FANIN_TYPE_CLOCK), TDB_NODE::end_edges());
    delete_node(node);
}

// Deletes a register with its data, clock, asynchronous and output nodes, or a lone combinational
// node. A combinational node must already have lost all its edges, which proves that its
// connections were handed over and are not being thrown away.
void RTM_TDB_DRIX_CONVERTER::clean_up_bundle(TDB_NODE* node)
{
    if (!node->is_reg()) {
        l_check(node->fanin_edges_size() == 0, "tdb_node->fanin_edges_size(tdb_netlist()) == 0");
        l_check(node->fanout_edges_size() == 0, "tdb_node->fanout_edges_size(tdb_netlist()) == 0");
        clean_up_node(node);
        return;
    }
    auto first_source = [](TDB_EDGE_ITER it) -> TDB_NODE* {
        return it == TDB_NODE::end_edges() || *it == nullptr ? nullptr : (*it)->get_src_node();
    };
    l_check(node->deprecated_synch_edges_size() <= 1, "tdb_node->deprecated_synch_edges_size(tdb_netlist()) <= 1");
    // The neighbours are looked up before anything is deleted, because clean_up_node removes the
    // edges that lead to them.
    TDB_NODE* d = first_source(l_begin_fanin(node, TDB_EDGE_FANIN_TYPE_SYNCH));
    l_check(node->deprecated_clock_edges_size() <= 1, "tdb_node->deprecated_clock_edges_size(tdb_netlist()) <= 1");
    TDB_NODE* c = first_source(l_begin_fanin(node, TDB_EDGE_FANIN_TYPE_CLOCK));
    l_check(l_fanin_size(node, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB) <= 1,
            "tdb_node->fanin_edges_size(tdb_netlist()) <= 1");
    TDB_NODE* a = first_source(l_begin_fanin(node, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB));
    TDB_NODE* q = nullptr;
    // Guards the downstream logic: in a bundle without an output node, the register's fan-out may
    // still lead to the slot's own node. For a flip-flop whose fan-outs have moved to the
    // combinational node, the test fails or finds no edge, so the output term's node survives.
    if (have_q_node(node)) {
        l_check(node->fanout_edges_size() <= 1, "tdb_node->fanout_edges_size(tdb_netlist()) <= 1");
        if (node->fanout_edges_size() == 1) q = (*node->begin_fanout())->get_dst_node();
    }
    clean_up_node(node);
    if (d != nullptr) clean_up_node(d);
    if (c != nullptr) {
        if (!m_is_early_retiming) {
            // Outside early retiming, the hop assigned to the clock's input edge is overridden
            // with -1 while the edge still exists, since clean_up_node(c) deletes it. A clock node
            // without an input edge is an error here.
            TDB_EDGE* clk_input_edge = l_clock_input_edge(c);
            if (clk_input_edge == nullptr) l_error("clk node id %d", c->get_id());
            tdb_netlist()->override_re_hop_for_ic_edge(clk_input_edge, -1);
        }
        clean_up_node(c);
    }
    if (a != nullptr) clean_up_node(a);
    if (q != nullptr) clean_up_node(q);
}

// Counterpart of l_read_corner_delays: both use the corner manager's numbering and the same order
// of the four values, so delays read from one edge can be written to another unchanged.
void RTM_TDB_DRIX_CONVERTER::write_corner_delays(TDB_EDGE* edge, const MC_MICRO_DELAYS_WITH_UNATENESS& delays) const
{
    edge->set_unateness(static_cast<CDB_UNATENESS_ENUM>(delays.unateness));
    for (unsigned long c = 0; c < MC_MICRO_DELAYS::s_num_corners; ++c) {
        const MICRO_DELAYS& d = delays[c];
        edge->set_4_delays(d.max_rise, d.min_rise, d.max_fall, d.min_fall, m_corner_mgr.get_corner(c));
    }
}

// Returns the slot's register and whether it came from somewhere other than the cache. When the
// flag is true, a caller that caches must register the node with the helper. A flip-flop site gets
// only a register and a clock node, since its data edges attach to the register directly. Other
// sites also get a data node and, if configured, an output node.
std::pair<TDB_NODE*, bool> RTM_TDB_DRIX_CONVERTER::find_or_create_register_bundle(RTM_DRIX_CONVERT_INFO& info,
                                                                                  bool ff_site)
{
    const int slot_id = info.m_slot_id;
    if (TDB_NODE* cached = m_rz_helper->get_reg_node_from_slot_id(slot_id)) {
        if (cache_slot_nodes(slot_id)) return {cached, false};
        l_error("Found keeper node for comb %d/%s in cache", slot_id, l_name(keeper_tdb_node(slot_id)).c_str());
    }
    TDB_NETLIST* netlist = tdb_netlist();
    const bool is_ff = ff_site && is_ff_reg_node(keeper_tdb_node(slot_id));
    const RNL_NODE_P keeper = m_slot_mgr.get_keeper_from_slot_id(slot_id);
    CDB_ATOM_NODE* atom = const_cast<CDB_ATOM_NODE*>(m_slot_mgr.rnl_netlist()->get_atom_from_node(keeper));
    l_check(atom != nullptr, "atom_node != nullptr");

    // Only a flip-flop's bundle uses the atom's clock input.
    CDB_ATOM_ITERM* clk_iterm = is_ff ? atom->get_input_term_by_type(7, 0) : nullptr;
    // A flip-flop's clock pin node with exactly one fan-out already leads to a register, which is
    // reused instead of creating a second one. It still counts as new, because the helper did not
    // know about it.
    if (ff_site && is_ff && clk_iterm != nullptr) {
        const TDB_NODE* clk_node = netlist->get_tdb_node_from_iterm(clk_iterm);
        if (clk_node != nullptr && clk_node->fanout_edges_size() == 1) {
            TDB_NODE* keeper_node = (*clk_node->begin_fanout())->get_dst_node();
            l_check(keeper_node != nullptr && keeper_node->is_reg(),
                    "(keeper_node != nullptr) && keeper_node->is_reg()");
            return {keeper_node, true};
        }
    }

    const RTM_DRIX_SLOT slot = m_slot_mgr.get_slot_from_slot_id(slot_id);
    std::string name = slot.get_partial_suffix(m_slot_mgr, m_is_early_retiming);
    if (!is_ff) {
        name += "_dff";
        // The altered name also becomes the stem of the bundle's other nodes. With the suffix "x",
        // a plain atom gives "x_dff" and "x_dff.clk", while one with a tilde in its name gives
        // "_x_dff" and "_x_dff.clk".
        if (l_has_tilde(atom)) name = "_" + name;
    }
    TDB_NODE* reg = RTM_TDB_DRIX_UTILS::create_reg_node(atom, name, netlist, true);
    if (reg == nullptr) {
        const DBS_TRANSLATOR translator;
        l_error("CANNOT CREATE KEEPER node: ATOM_TYPE = %s, ATOM_NAME: %s",
                translator.get_debug_string_name(static_cast<CDB_ATOM_TYPE>(atom->get_atom_type())).c_str(),
                atom->get_string_hpath().c_str());
    }
    if (l_extra_verbose()) RTM_DBG::msg("TDB: created node %d: %s", reg->get_id(), l_name(reg).c_str());

    TDB_NODE* clk = nullptr;
    if (is_ff) {
        l_check(clk_iterm != nullptr, "iterm != nullptr");
        clk = netlist->get_tdb_node_from_iterm(clk_iterm);
        // The pin's node can be absent, because tearing down an uncached flip-flop also deletes
        // its clock node; it is then created again from the input term.
        if (clk == nullptr) clk = netlist->create_node(clk_iterm);
    } else {
        clk = create_non_reg_buried_node(atom, name + ".clk");
    }
    TDB_EDGE* clk_edge = create_edge(clk, reg, 7);
    // The requested inversion is put on the arc from clock node to register. set_clock_inversion
    // later corrects it if the path in front of it inverts as well.
    l_zero_edge_delays(clk_edge, info.get_clock_inverted() ? CDB_UNATENESS_NEG : CDB_UNATENESS_POS, netlist);
    if (ff_site) return {reg, true};

    TDB_NODE* d = create_non_reg_buried_node(atom, name + ".d");
    l_zero_edge_delays(create_edge(d, reg, 10), CDB_UNATENESS_POS, netlist);
    if (RTM_CFG::RTM_DRIX_INCLUDE_Q_NODE.m_value) {
        TDB_NODE* q = create_non_reg_buried_node(atom, name + ".q");
        l_zero_edge_delays(netlist->create_edge_internal(reg, q, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, -1),
                           CDB_UNATENESS_POS, netlist);
    }
    return {reg, true};
}

// Makes the polarity between the logical clock source and the register match the request by
// flipping only the last clock edge. Example: with invert true and a path reported as 0, a
// positive edge becomes negative; if the path already reports 1, nothing changes.
void RTM_TDB_DRIX_CONVERTER::set_clock_inversion(TDB_NODE* keeper, bool invert)
{
    const TDB_EDGE_ITER it = keeper->is_reg_or_latch() ? keeper->begin_clock_edges() : keeper->begin_fanin();
    l_check(it != TDB_NODE::end_edges(), "clock_it != tdb_node->end_clock_edges()");
    TDB_EDGE* clk_edge = *it;
    l_check(clk_edge != nullptr, "clk_edge != nullptr");
    const int u = RTM_NEAREST_CLOCK_MAP::get_unateness_to_logical_clock_source(clk_edge, tdb_netlist(),
                                                                               m_slot_mgr.drix_util(), true);
    if (u == (invert ? 1 : 0)) return;
    clk_edge->set_unateness(clk_edge->get_unateness() == CDB_UNATENESS_POS ? CDB_UNATENESS_NEG : CDB_UNATENESS_POS);
}

// Tells set_clocks whether the clock edge may need a new source and, unless the retimer applies
// clock delays itself, also writes the record's delays and hop. False outside the first branch and
// the early branch means that hop and delays already match.
bool RTM_TDB_DRIX_CONVERTER::set_clock_edge_delay_if_changed(TDB_EDGE* clk_input_edge,
                                                             const RTM_DRIX_CONVERT_INFO& info)
{
    // In this mode only the source is compared. A missing edge counts as changed, and nothing is
    // written.
    if (s_apply_clock_delays_in_retimer)
        return clk_input_edge == nullptr || clk_input_edge->get_src_node() != info.m_clk_src_node;
    l_check(clk_input_edge != nullptr, "clk_input_edge != nullptr");
    const bool source_changed = clk_input_edge->get_src_node() != info.m_clk_src_node;
    const TDB_CORNER* corner = m_corner_mgr.get_default_corner();
    const int re_hop_id = info.m_clk_re_hop_id;
    auto write_record = [&] {
        // Maps the record's order of the eight delays to the order of the netlist's delay set:
        // entry 0 goes to position 4, entry 4 to position 0, entry 7 to position 1. Both orders
        // must stay in step with this table, or values end up in the wrong place without any
        // error.
        static constexpr int l_order[8] = {4, 6, 7, 5, 0, 2, 3, 1};
        TDB_ALL_DELAYS all;
        for (int i = 0; i < 8; ++i) all[static_cast<size_t>(l_order[i])] = info.m_delays.m_delays[i];
        clk_input_edge->set_or_add_all_delays(all, false, corner);
        clk_input_edge->set_unateness(static_cast<CDB_UNATENESS_ENUM>(info.m_delays.m_unateness));
    };
    if (m_is_early_retiming || s_skip_clock_re) {
        l_check(re_hop_id == KGL::INVALID_ID, "re_hop_id == KGL::INVALID_ID");
        write_record();
        return source_changed;
    }
    TDB_NETLIST* netlist = tdb_netlist();
    l_check(netlist->get_re_hop_manager().get_gid(re_hop_id) != DEV_ILLEGAL_GLOBAL_ID,
            "re_hop_mgr->get_gid(re_hop_id) != DEV_ILLEGAL_GLOBAL_ID");
    // Read before the hop is overridden, so the comparison below uses the delays the edge had
    // until now.
    const RTM_DRIX_DELAYS current(clk_input_edge, corner);
    if (netlist->get_re_hop_for_ic_edge(clk_input_edge) != re_hop_id) {
        netlist->override_re_hop_for_ic_edge(clk_input_edge, re_hop_id);
        bool differs = current.m_unateness != info.m_delays.m_unateness;
        for (int i = 0; i < 8; ++i) differs = differs || current.m_delays[i] != info.m_delays.m_delays[i];
        if (differs) write_record();
        return true;
    }
    bool same = current.m_unateness == info.m_delays.m_unateness;
    // Only every second value is compared, chosen by unateness: entries 0, 2, 4 and 6 when it is
    // 0, otherwise 1, 3, 5 and 7. The same hop with different values in that half is an internal
    // error, not a reason to rewrite the edge.
    const int first = info.m_delays.m_unateness == 0 ? 0 : 1;
    for (int i = first; i < 8; i += 2) same = same && current.m_delays[i] == info.m_delays.m_delays[i];
    if (same) return false;
    RTM_DBG::msg("delay mismatch on re_hop_id %u for edge %s: %s != %s", static_cast<unsigned int>(re_hop_id),
                 l_edge_name(clk_input_edge, netlist).c_str(), info.m_delays.get_string().c_str(),
                 current.get_string().c_str());
    MSG_INTERNAL_ERROR::report("Delay mismatch on converted clock edge", "RTM", __FILE__, __LINE__);
}

// Moves an existing register's clock to the source in the record. The clock pin node stays, and
// only the edge feeding it changes its source. It requires that input edge to exist;
// set_up_bundle_clock handles registers that may lack one.
void RTM_TDB_DRIX_CONVERTER::set_clocks(TDB_NODE* keeper, const RTM_DRIX_CONVERT_INFO& info)
{
    l_check(keeper != nullptr, "tdb_node != nullptr");
    l_check(keeper->is_reg(), "tdb_node->is_reg()");
    TDB_NODE* clk_node = l_get_clock_node_from_keeper_node(tdb_netlist(), keeper);
    TDB_EDGE* clk_input_edge = l_clock_input_edge(clk_node);
    if (clk_input_edge == nullptr) l_error("clk node id %d", clk_node->get_id());
    TDB_NODE* new_src = const_cast<TDB_NODE*>(info.m_clk_src_node);
    // Early retiming changes only the source; delays and hop of the clock edge are left alone.
    if (m_is_early_retiming) {
        l_check(new_src != nullptr, "new_clk_tdb_node != nullptr");
        if (clk_input_edge->get_src_node() != new_src) {
            if (s_check_clock_verbose)
                RTM_DBG::msg("early RTM reg_to_reg conversion for %d/%s", keeper->get_id(), l_name(keeper).c_str());
            clk_input_edge->swap_src_node(tdb_netlist(), new_src);
        }
        return;
    }
    l_check(new_src != nullptr, "new_clk_src != nullptr");
    const TDB_NODE* cur_src = clk_input_edge->get_src_node();
    if (set_clock_edge_delay_if_changed(clk_input_edge, info)) {
        if (cur_src != new_src) clk_input_edge->swap_src_node(tdb_netlist(), new_src);
    } else {
        // An unchanged hop with unchanged delays implies an unchanged source; anything else means
        // the record contradicts the netlist.
        l_check(cur_src == new_src, "new_clk_src == cur_clk_src");
    }
}

// A new bundle usually has a clock node without input, so the edge from the source is created
// here. A register taken from the cache kept its clock edge while idle, because conversion to
// combinational form moves only data edges, and is therefore updated through set_clocks.
void RTM_TDB_DRIX_CONVERTER::set_up_bundle_clock(TDB_NODE* keeper, const RTM_DRIX_CONVERT_INFO& info)
{
    TDB_NODE* clk_node = l_get_clock_node_from_keeper_node(tdb_netlist(), keeper);
    if (l_clock_input_edge(clk_node) == nullptr) {
        TDB_NODE* new_src = const_cast<TDB_NODE*>(info.m_clk_src_node);
        l_check(new_src != nullptr, "clock_node_fanin_node != nullptr");
        TDB_EDGE* edge = tdb_netlist()->create_edge_internal(new_src, clk_node, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, -1);
        // The edge runs from the clock source to the bundle, not inside one cell, so the in-cell
        // flag is removed. The return value of the next call is not needed, as the edge was
        // created from the new source.
        edge->clear_flags(TDB_EDGE_FLAG_IN_CELL);
        set_clock_edge_delay_if_changed(edge, info);
    } else {
        set_clocks(keeper, info);
    }
    set_clock_inversion(keeper, info.get_clock_inverted());
}

void RTM_TDB_DRIX_CONVERTER::convert_reg_to_reg(RTM_DRIX_CONVERT_INFO& info)
{
    l_check(info.get_was_reg(), "convert_info.get_was_reg()");
    TDB_NODE* keeper = keeper_tdb_node(info.m_slot_id);
    l_check(keeper != nullptr && keeper->is_reg(), "keeper_node->is_reg()");
    set_clocks(keeper, info);
    set_clock_inversion(keeper, info.get_clock_inverted());
    info.m_new_tdb_node = keeper;
}

// Replaces a flip-flop's register with a combinational node by moving the synchronous fan-ins and
// all fan-outs onto it. The clock edge stays with the register, so a cached register can return
// with its clock still connected.
void RTM_TDB_DRIX_CONVERTER::ff_convert_to_comb(RTM_DRIX_CONVERT_INFO& info)
{
    const int slot_id = info.m_slot_id;
    const bool cache = cache_slot_nodes(slot_id);
    const RNL_NODE_P rnl_keeper = m_slot_mgr.get_keeper_from_slot_id(slot_id);
    l_check(rnl_keeper && rnl_keeper->is_reg(), "rnl_keeper != nullptr && rnl_keeper->is_reg()");
    TDB_NODE* keeper = keeper_tdb_node(slot_id);
    l_check(keeper != nullptr && keeper->is_reg(), "keeper != nullptr && keeper->is_reg()");
    TDB_NETLIST* netlist = tdb_netlist();
    CDB_ATOM_NODE* atom = tdb_get_atom_from_node(netlist, keeper);

    const TDB_EDGE_ITER clk_it = keeper->begin_clock_edges();
    if (clk_it == TDB_NODE::end_edges() || *clk_it == nullptr || (*clk_it)->get_src_node() == nullptr) {
        RTM_DBG::msg("Warning: No clock input found on FF when trying to convert to comb.  Skipping...");
        // Returning here or at the next test happens before anything is changed, so the netlist
        // stays as it was and m_new_tdb_node is not written.
        return;
    }
    if (keeper->fanout_edges_empty()) {
        RTM_DBG::msg("Warning: No output found on FF when trying to convert to comb.  Skipping...");
        return;
    }
    TDB_NODE* comb = m_rz_helper->get_comb_node_from_slot_id(slot_id);
    if (comb != nullptr && !cache) l_error("Found comb node for slot %d/%s in cache", slot_id, l_name(keeper).c_str());
    if (comb == nullptr) {
        const RTM_DRIX_SLOT slot = m_slot_mgr.get_slot_from_slot_id(slot_id);
        comb = create_non_reg_buried_node(atom, slot.get_partial_suffix(m_slot_mgr, m_is_early_retiming) + ".comb");
        l_check(comb != nullptr, "comb_node != nullptr");
    }
    // The edges are collected before the first swap, because every swap takes an edge out of the
    // list being walked.
    m_edge_buffer.clear();
    for (TDB_EDGE_ITER it = keeper->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it)
        m_edge_buffer.push_back(*it);
    for (TDB_EDGE* edge : m_edge_buffer) edge->swap_dst_node(netlist, comb, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    m_edge_buffer.clear();
    for (TDB_EDGE_ITER it = keeper->begin_fanout(); it != TDB_NODE::end_edges(); ++it) m_edge_buffer.push_back(*it);
    for (TDB_EDGE* edge : m_edge_buffer) edge->swap_src_node(netlist, comb);
    m_edge_buffer.clear();
    if (cache) {
        m_rz_helper->insert_reg_node_from_slot_id(slot_id, keeper);
        m_rz_helper->insert_comb_node_from_slot_id(slot_id, comb);
        // Both nodes stay in the helper and only the marks trade places. The marks decide which of
        // the two clean_up removes.
        m_rz_helper->set_unused(keeper);
        m_rz_helper->set_used(comb);
    } else {
        // Comes after the swaps: the register has lost its data edges by now, so the teardown
        // reaches its clock and asynchronous nodes but not the logic around the slot.
        clean_up_bundle(keeper);
    }
    info.m_new_tdb_node = comb;
}

// Reverse of ff_convert_to_comb: every fan-in of the combinational node becomes a synchronous
// input of the register, and every fan-out leaves from the register.
void RTM_TDB_DRIX_CONVERTER::ff_convert_back_to_reg(RTM_DRIX_CONVERT_INFO& info)
{
    const int slot_id = info.m_slot_id;
    const bool cache = cache_slot_nodes(slot_id);
    const RNL_NODE_P rnl_comb = m_slot_mgr.get_keeper_from_slot_id(slot_id);
    l_check(static_cast<bool>(rnl_comb), "rnl_comb_node != nullptr");
    TDB_NODE* comb = keeper_tdb_node(slot_id);
    l_check(comb != nullptr, "comb_node != nullptr");
    TDB_NETLIST* netlist = tdb_netlist();

    TDB_NODE* reg = m_rz_helper->get_reg_node_from_slot_id(slot_id);
    if (reg != nullptr) {
        if (!cache) l_error("Found keeper node for comb %s in cache", l_name(reg).c_str());
    } else {
        const std::pair<TDB_NODE*, bool> made = find_or_create_register_bundle(info, true);
        // The cache was already searched above, so a register that is reported as cached at this
        // point would mean the two lookups disagree.
        l_check(made.second, "first_time");
        reg = made.first;
        l_check(reg != nullptr, "keeper != nullptr");
        if (cache) {
            m_rz_helper->insert_reg_node_from_slot_id(slot_id, reg);
            if (m_rz_helper->get_comb_node_from_slot_id(slot_id) == nullptr)
                m_rz_helper->insert_comb_node_from_slot_id(slot_id, comb);
        }
    }
    m_edge_buffer.clear();
    for (TDB_EDGE_ITER it = comb->begin_fanin(); it != TDB_NODE::end_edges(); ++it) m_edge_buffer.push_back(*it);
    for (TDB_EDGE* edge : m_edge_buffer) edge->swap_dst_node(netlist, reg, TDB_EDGE_FANIN_TYPE_SYNCH);
    m_edge_buffer.clear();
    for (TDB_EDGE_ITER it = comb->begin_fanout(); it != TDB_NODE::end_edges(); ++it) m_edge_buffer.push_back(*it);
    for (TDB_EDGE* edge : m_edge_buffer) edge->swap_src_node(netlist, reg);
    m_edge_buffer.clear();
    // Runs for cached registers too, since the clock in the record may differ from the one the
    // register had when it was parked.
    set_up_bundle_clock(reg, info);
    if (cache) {
        m_rz_helper->set_unused(comb);
        m_rz_helper->set_used(reg);
    } else {
        clean_up_bundle(comb);
    }
    info.m_new_tdb_node = reg;
}

// Inserts a register in front of the slot's node. A path source -> site becomes source -> d -> reg
// -> site, with q after reg if there is an output node. The site keeps its fan-outs and stays in
// use, so it is never marked unused here.
void RTM_TDB_DRIX_CONVERTER::non_ff_convert_to_reg(RTM_DRIX_CONVERT_INFO& info)
{
    const int slot_id = info.m_slot_id;
    const bool cache = cache_slot_nodes(slot_id);
    const RNL_NODE_P rnl_node = m_slot_mgr.get_keeper_from_slot_id(slot_id);
    l_check(static_cast<bool>(rnl_node), "rnl_node != nullptr");
    TDB_NODE* site = keeper_tdb_node(slot_id);
    l_check(site != nullptr, "tdb_node != nullptr");
    TDB_NETLIST* netlist = tdb_netlist();

    const std::pair<TDB_NODE*, bool> made = find_or_create_register_bundle(info, false);
    TDB_NODE* reg = made.first;
    if (cache && made.second) {
        m_rz_helper->insert_reg_node_from_slot_id(slot_id, reg);
        m_rz_helper->insert_comb_node_from_slot_id(slot_id, site);
    }
    // The data node is found through the register's only synchronous edge. That holds for new and
    // cached bundles alike, as parking a bundle leaves its inner edges in place.
    l_check(reg->deprecated_synch_edges_size() == 1, "keeper_node->deprecated_synch_edges_size(tdb_netlist()) == 1");
    TDB_NODE* d = (*reg->begin_synch_edges())->get_src_node();
    m_edge_buffer.clear();
    for (TDB_EDGE_ITER it = site->begin_fanin(); it != TDB_NODE::end_edges(); ++it) m_edge_buffer.push_back(*it);
    for (TDB_EDGE* edge : m_edge_buffer) edge->swap_dst_node(netlist, d, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    m_edge_buffer.clear();
    // The output is determined before the edge to the site is created, since both have_q_node and
    // the first fan-out depend on the edges present at that moment.
    TDB_NODE* out = have_q_node(reg) ? (*reg->begin_fanout())->get_dst_node() : reg;
    l_zero_edge_delays(create_edge(out, site, 10), CDB_UNATENESS_POS, netlist);
    set_up_bundle_clock(reg, info);
    if (cache) m_rz_helper->set_used(reg);
    info.m_new_tdb_node = reg;
}

// Takes the register out again: the edges entering the data node go back to the slot's own node,
// which is found by walking forward from the register.
void RTM_TDB_DRIX_CONVERTER::non_ff_convert_back_to_comb(RTM_DRIX_CONVERT_INFO& info)
{
    const int slot_id = info.m_slot_id;
    const TDB_CORNER* corner = m_corner_mgr.get_default_corner();
    const bool cache = cache_slot_nodes(slot_id);
    const RNL_NODE_P rnl_keeper = m_slot_mgr.get_keeper_from_slot_id(slot_id);
    l_check(rnl_keeper && rnl_keeper->is_reg(), "rnl_keeper != nullptr && rnl_keeper->is_reg()");
    TDB_NODE* reg = keeper_tdb_node(slot_id);
    l_check(reg != nullptr && reg->is_reg(), "keeper != nullptr && keeper->is_reg()");
    TDB_NETLIST* netlist = tdb_netlist();

    l_check(reg->fanout_edges_size() == 1, "keeper->fanout_edges_size(tdb_netlist()) == 1");
    const bool has_q = have_q_node(reg);
    TDB_NODE* site = (*reg->begin_fanout())->get_dst_node();
    // At this point site still holds the register's direct successor. With an output node that is
    // q, so one more step is needed to reach the slot's node.
    if (has_q && site != nullptr) {
        const TDB_EDGE_ITER it = site->begin_fanout();
        site = it == TDB_NODE::end_edges() ? nullptr : (*it)->get_dst_node();
    }
    l_check(site != nullptr, "tdb_node != nullptr");
    if (reg->deprecated_synch_edges_size() != 1) l_error("keeper id %d", reg->get_id());
    TDB_NODE* d = (*reg->begin_synch_edges())->get_src_node();
    l_check(d != nullptr, "data_node != nullptr");

    // The edges from the register into the site are removed before the data node's fan-ins are
    // moved there. In the other order, the restored inputs would be collected and deleted as well.
    m_edge_buffer.clear();
    for (TDB_EDGE_ITER it = site->begin_fanin(); it != TDB_NODE::end_edges(); ++it) m_edge_buffer.push_back(*it);
    for (TDB_EDGE* edge : m_edge_buffer) {
        if (has_q) {
            int a = 0, b = 0, c = 0, e = 0;
            edge->get_4_delays(a, b, c, e, corner);
            // The connecting edge was created with zero delays, and deleting it must not lose
            // timing. Therefore any nonzero value at the default corner stops the conversion.
            if (a != 0 || b != 0 || c != 0 || e != 0)
                l_error("Delay wasn't zero for edge %s  =>  %s", l_name(edge->get_src_node()).c_str(),
                        l_name(edge->get_dst_node()).c_str());
        }
        l_check(edge->get_dst_node() == site, "edge->get_dst_node(tdb_netlist()) == tdb_node");
        delete_edge(edge);
    }
    m_edge_buffer.clear();
    for (TDB_EDGE_ITER it = d->begin_fanin(); it != TDB_NODE::end_edges(); ++it) m_edge_buffer.push_back(*it);
    for (TDB_EDGE* edge : m_edge_buffer) edge->swap_dst_node(netlist, site, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    m_edge_buffer.clear();
    if (cache) {
        m_rz_helper->insert_reg_node_from_slot_id(slot_id, reg);
        m_rz_helper->insert_comb_node_from_slot_id(slot_id, site);
        m_rz_helper->set_unused(reg);
    } else {
        clean_up_bundle(reg);
    }
    info.m_new_tdb_node = site;
}

// Inserts a register where the netlist has no node for the slot, only direct edges from source to
// sinks. The source gets one new edge to the data node, and each listed sink's edge is moved to
// the register's output. The caller supplies the delays of both halves. Fan-outs of the source
// that are not listed keep their direct edge.
void RTM_TDB_DRIX_CONVERTER::re_convert_to_reg_no_tdb_re(RTM_DRIX_CONVERT_INFO& info, const DELAYED_NODE& source,
                                                         const std::vector<DELAYED_NODE>& sinks)
{
    const int slot_id = info.m_slot_id;
    const bool cache = cache_slot_nodes(slot_id);
    TDB_NETLIST* netlist = tdb_netlist();
    const std::pair<TDB_NODE*, bool> made = find_or_create_register_bundle(info, false);
    TDB_NODE* reg = made.first;
    // Only the register is recorded, because this kind of slot has no combinational node to go
    // with it.
    if (cache && made.second) m_rz_helper->insert_reg_node_from_slot_id(slot_id, reg);
    l_check(reg->deprecated_synch_edges_size() == 1, "keeper_node->deprecated_synch_edges_size(tdb_netlist()) == 1");
    TDB_NODE* d = (*reg->begin_synch_edges())->get_src_node();
    TDB_NODE* out = have_q_node(reg) ? (*reg->begin_fanout())->get_dst_node() : reg;

    TDB_EDGE* input = create_edge(source.first, d, 10);
    input->clear_flags(TDB_EDGE_FLAG_IN_CELL);
    write_corner_delays(input, source.second);
    for (const DELAYED_NODE& sink : sinks) {
        // A register or latch sink is searched among its data inputs only, so a clock or
        // asynchronous edge from the same source is not picked up by mistake.
        const TDB_EDGE_FANIN_TYPE type =
            sink.first->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ANY;
        TDB_EDGE* edge = sink.first->fanin_edges().find_edge_with_source(netlist, source.first, type);
        l_check(edge != nullptr, "tdb_edge");
        // An edge flagged as part of a loop must not be split; the conversion stops before this
        // edge is moved.
        if ((edge->get_flags() & TDB_EDGE_FLAG_SCC) != 0)
            l_error("Inserting DRIX in the middle of scc edge %s", l_edge_name(edge, netlist).c_str());
        edge->swap_src_node(netlist, out);
        write_corner_delays(edge, sink.second);
    }
    set_up_bundle_clock(reg, info);
    if (cache) m_rz_helper->set_used(reg);
    info.m_new_tdb_node = reg;
}

// Restores the direct edges from source to sinks and leaves the slot without a node, hence the
// null result. An output node is required, since the sink edges are collected from its fan-out.
void RTM_TDB_DRIX_CONVERTER::re_convert_to_comb_no_tdb_re(RTM_DRIX_CONVERT_INFO& info)
{
    const int slot_id = info.m_slot_id;
    const bool cache = cache_slot_nodes(slot_id);
    const RNL_NODE_P rnl_keeper = m_slot_mgr.get_keeper_from_slot_id(slot_id);
    l_check(rnl_keeper && rnl_keeper->is_reg(), "rnl_keeper != nullptr && rnl_keeper->is_reg()");
    TDB_NODE* reg = keeper_tdb_node(slot_id);
    l_check(reg != nullptr && reg->is_reg(), "keeper != nullptr && keeper->is_reg()");
    TDB_NETLIST* netlist = tdb_netlist();

    l_check(reg->fanout_edges_size() == 1, "keeper->fanout_edges_size(tdb_netlist()) == 1");
    l_check(have_q_node(reg), "have_q_node(keeper)");
    TDB_NODE* q = (*reg->begin_fanout())->get_dst_node();
    l_check(q != nullptr, "q_node != nullptr");
    if (reg->deprecated_synch_edges_size() != 1) l_error("keeper id %d", reg->get_id());
    TDB_NODE* d = (*reg->begin_synch_edges())->get_src_node();
    l_check(d != nullptr, "d_node != nullptr");
    l_check(d->deprecated_synch_edges_size() == 1, "d_node->deprecated_synch_edges_size(tdb_netlist()) == 1");
    TDB_EDGE* input = *d->begin_synch_edges();
    TDB_NODE* source = input->get_src_node();

    // Read before the deletion, because in immediate mode the edge no longer exists afterwards.
    const MC_MICRO_DELAYS_WITH_UNATENESS input_delays = l_read_corner_delays(input, m_corner_mgr);
    delete_edge(input);
    m_edge_buffer.clear();
    for (TDB_EDGE_ITER it = q->begin_fanout(); it != TDB_NODE::end_edges(); ++it) m_edge_buffer.push_back(*it);
    const std::vector<TDB_EDGE*> fanouts(m_edge_buffer.begin(), m_edge_buffer.end());
    m_edge_buffer.clear();
    for (TDB_EDGE* edge : fanouts) {
        edge->swap_src_node(netlist, source);
        // Each sink starts from a fresh copy of the input delays, so one sink's sum does not leak
        // into the next. The arcs inside the bundle were created with zero delays, so the input
        // and output halves together give the full delay of the direct edge.
        MC_MICRO_DELAYS_WITH_UNATENESS combined = input_delays;
        combined.sum_with_unateness(l_read_corner_delays(edge, m_corner_mgr));
        write_corner_delays(edge, combined);
    }
    if (cache) {
        m_rz_helper->insert_reg_node_from_slot_id(slot_id, reg);
        // The parked register keeps its data, clock and output nodes but has neither a data source
        // nor sinks, and is ready for re_convert_to_reg_no_tdb_re to connect again.
        m_rz_helper->set_unused(reg);
    } else {
        clean_up_bundle(reg);
    }
    info.m_new_tdb_node = nullptr;
}
