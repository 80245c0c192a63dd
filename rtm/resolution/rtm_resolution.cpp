#include "rtm/resolution/rtm_resolution.h"

#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "host/tdb/tdb_node_info.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"

RTM_FILE_INIT();

namespace {

// A node the nearest-register search never enters.
constexpr unsigned int l_never_entered = TDB_NODE_FLAG_NEVER_ENTERED;

[[noreturn]] void l_not_built(const std::string& name)
{
    const std::string text = "not built yet: " + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

// Clock-network kinds 0, 1, 3 and 4 are not global.
bool l_is_global_kind(int kind) { return !(kind == 0 || kind == 1 || kind == 3 || kind == 4); }

enum class ENTER
{
    FOUND,   // the node is the answer
    STOP,    // nothing on this branch
    EXPAND,  // walk the node's edges
};

ENTER l_enter(RNL_NODE_P node, const RNL_NETLIST* netlist, const RTM_DRIX_SLOT_MGR& slots, bool any_keeper,
              const KTL_BOOL_VECTOR* start_cts, KTL_HASH_LITE<int, bool, KTL_OPS<int, void>>& visited,
              RTM_RESOLUTION* resolution)
{
    const int id = node.get_id();
    if (visited.exists(id)) return ENTER::STOP;
    visited[id] = true;
    if (resolution != nullptr && start_cts != nullptr) l_not_built("relevant clock transfers of the constraint graph");

    if (!node.is_keeper()) return ENTER::EXPAND;
    const TDB_NODE* tdb_node = node.is_rtm() ? node.get_rtm_node()->get_tdb_node() : node.get_tdb_node();
    if (tdb_node == nullptr) return ENTER::EXPAND;
    const bool has_clock = tdb_node->deprecated_clock_edges_size() != 0;
    if (!(tdb_node->is_reg() && has_clock) && !any_keeper) return ENTER::EXPAND;
    if (!has_clock) {
        // Any keeper: pins and latches count as found; a register without a
        // clock is no register to find.
        return (tdb_node->get_flags() & (TDB_NODE_FLAG_PIN | TDB_NODE_FLAG_LATCH)) != 0 ? ENTER::FOUND : ENTER::EXPAND;
    }
    const TDB_EDGE* clk_edge = *tdb_node->begin_clock_edges();
    RTM_ASSERT(clk_edge != nullptr);
    const TDB_NODE* clk_node = clk_edge->get_src_node();
    RTM_ASSERT(clk_node != nullptr);
    int kind = 0;
    const bool has_description = tdb_get_clock_network_kind(clk_node, kind);
    if ((has_description && l_is_global_kind(kind)) ||
        (!has_description && slots.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) == RTM_NODE_TYPE_RE))
        return ENTER::FOUND;
    RTM_DBG::msg("    Clock for %s is not global; skipping", node.get_string_name(netlist).c_str());
    return ENTER::STOP;
}

struct FRAME
{
    RNL_NODE_P m_node;
    RNL_EDGE_ITER m_it;
    bool m_fanins;  // walking the fanins (after the fanouts)
};

}  // namespace

RNL_NODE_P RTM_RESOLUTION::find_next_register(RNL_NODE_P start, const RNL_NETLIST* netlist, RTM_SKIP* skip,
                                              const RTM_DRIX_SLOT_MGR& slots, bool any_keeper,
                                              RTM_RESOLUTION* resolution)
{
    KTL_HASH_LITE<int, bool, KTL_OPS<int, void>> visited;
    if (resolution != nullptr) l_not_built("relevant clock transfers of the constraint graph");
    return find_next_register_recurse(start, netlist, skip, slots, any_keeper, nullptr, visited, resolution);
}

RNL_NODE_P RTM_RESOLUTION::find_next_register_recurse(RNL_NODE_P node, const RNL_NETLIST* netlist, RTM_SKIP* skip,
                                                      const RTM_DRIX_SLOT_MGR& slots, bool any_keeper,
                                                      const KTL_BOOL_VECTOR* start_cts,
                                                      KTL_HASH_LITE<int, bool, KTL_OPS<int, void>>& visited,
                                                      RTM_RESOLUTION* resolution)
{
    RTM_ASSERT(netlist != nullptr);
    RTM_ASSERT(skip != nullptr);
    if (!node.is_present()) return RNL_NODE_P();
    switch (l_enter(node, netlist, slots, any_keeper, start_cts, visited, resolution)) {
        case ENTER::FOUND:
            return node;
        case ENTER::STOP:
            return RNL_NODE_P();
        case ENTER::EXPAND:
            break;
    }
    std::vector<FRAME> stack;
    stack.push_back({node, node.fanouts(netlist).first, false});
    while (!stack.empty()) {
        FRAME& top = stack.back();
        if (top.m_it.m_edge_id == -1) {
            if (top.m_fanins) {
                stack.pop_back();
            } else {
                top.m_fanins = true;
                top.m_it = top.m_node.begin_synch_edges(netlist);
            }
            continue;
        }
        const RNL_EDGE_P edge = *top.m_it;
        const bool fanins = top.m_fanins;
        ++top.m_it;
        if (!edge.is_present() || skip->should_skip_edge_for_traversal(edge)) continue;
        const RNL_NODE_P next = fanins ? edge.get_src_node(netlist) : edge.get_dst_node(netlist);
        if (!next.is_present() || (next.get_flags() & l_never_entered) != 0) continue;
        switch (l_enter(next, netlist, slots, any_keeper, start_cts, visited, resolution)) {
            case ENTER::FOUND:
                return next;
            case ENTER::STOP:
                break;
            case ENTER::EXPAND:
                stack.push_back({next, next.fanouts(netlist).first, false});
                break;
        }
    }
    return RNL_NODE_P();
}
