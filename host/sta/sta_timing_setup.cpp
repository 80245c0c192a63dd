/*
 * Adds edges for point-to-point constraints and marks combinational loops with flags on nodes and
 * edges. A depth-first search first gives each live node a component number; the marking pass then
 * decides which components are loops and flags edges by comparing the numbers of their two ends.
 * The set-up pass adds its edges before marking, since a new edge can close a loop.
 */
#include "host/sta/sta_timing_setup.h"

#include <algorithm>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"

namespace {

constexpr unsigned int l_scc_marks = TDB_EDGE_FLAG_SCC | TDB_EDGE_FLAG_SCC_ENTRY | TDB_EDGE_FLAG_SCC_EXIT;

// An edge cut for timing stays in the graph: the cut opens a loop for the
// analysis only, the logic still loops.
bool l_is_comb_edge(const TDB_NETLIST* netlist, const TDB_EDGE* e)
{
    const TDB_NODE* d = e->get_dst_node(netlist);
    // Edges into a keeper are left out, so no loop runs through a register; edges leaving one
    // still count.
    return d != nullptr && !d->is_keeper() && e->get_src_node(netlist) != nullptr;
}

// Component index per node id (-1 for dead ids); iterative Tarjan in id order.
std::vector<int> l_components(const TDB_NETLIST* netlist)
{
    const int n = netlist->get_node_count();
    std::vector<int> comp(static_cast<size_t>(n), -1);
    std::vector<int> index(static_cast<size_t>(n), -1);
    std::vector<int> low(static_cast<size_t>(n), 0);
    std::vector<char> on_stack(static_cast<size_t>(n), 0);
    std::vector<int> stack;
    // An explicit frame per open node replaces recursion, so a long logic chain cannot exhaust the
    // call stack.
    struct FRAME
    {
        int node;
        int edge;  // next fan-out edge id to look at
    };
    std::vector<FRAME> frames;
    int next_index = 0;
    int next_comp = 0;
    for (int root = 0; root < n; ++root) {
        const TDB_NODE* r = netlist->get_node(root);
        if (r == nullptr || index[static_cast<size_t>(root)] != -1) continue;
        frames.push_back({root, r->fanout_edges().head()});
        index[static_cast<size_t>(root)] = low[static_cast<size_t>(root)] = next_index++;
        stack.push_back(root);
        on_stack[static_cast<size_t>(root)] = 1;
        while (!frames.empty()) {
            // This reference is good only until a frame is pushed or popped; each turn of the loop
            // fetches it anew.
            FRAME& f = frames.back();
            const size_t v = static_cast<size_t>(f.node);
            if (f.edge != -1) {
                const TDB_EDGE* e = netlist->get_edge(f.edge);
                MSG_CHECK_IN(e != nullptr, "RTM", __FILE__);
                // Step on before the edge is examined: the branches below either continue or push
                // a frame, which can invalidate f.
                f.edge = e->get_next_fanout_id();
                if (!l_is_comb_edge(netlist, e)) continue;
                const int w = e->get_dst_id();
                const size_t wi = static_cast<size_t>(w);
                if (index[wi] == -1) {
                    index[wi] = low[wi] = next_index++;
                    stack.push_back(w);
                    on_stack[wi] = 1;
                    frames.push_back({w, netlist->get_node(w)->fanout_edges().head()});
                } else if (on_stack[wi] != 0) {
                    // Only nodes still on the stack can share a component with v; a finished one
                    // already has its number.
                    low[v] = std::min(low[v], index[wi]);
                }
                continue;
            }
            // v is the first-reached node of its component, and everything above it on the stack
            // belongs to it. With edges 0->1, 1->2 and 2->1, node 2 gets low 1 from node 1, so
            // nodes 2 and 1 pop together as component 0, and node 0 then becomes component 1.
            if (low[v] == index[v]) {
                for (;;) {
                    const int w = stack.back();
                    stack.pop_back();
                    on_stack[static_cast<size_t>(w)] = 0;
                    comp[static_cast<size_t>(w)] = next_comp;
                    if (w == f.node) break;
                }
                ++next_comp;
            }
            // Copied out because the pop destroys the frame f refers to.
            const int done = f.node;
            frames.pop_back();
            if (!frames.empty()) {
                const size_t p = static_cast<size_t>(frames.back().node);
                // Hands the child's low to its parent, as a recursive version would on return.
                low[p] = std::min(low[p], low[static_cast<size_t>(done)]);
            }
        }
    }
    return comp;
}

}  // namespace

void sta_mark_combinational_loops(TDB_NETLIST* netlist)
{
    MSG_CHECK_IN(netlist != nullptr, "RTM", __FILE__);
    const std::vector<int> comp = l_components(netlist);
    std::vector<int> comp_size;
    for (int c : comp) {
        if (c < 0) continue;
        // Component numbers are dense from 0, so the table ends with one non-zero count per
        // component.
        if (static_cast<size_t>(c) >= comp_size.size()) comp_size.resize(static_cast<size_t>(c) + 1, 0);
        ++comp_size[static_cast<size_t>(c)];
    }
    // A component is a loop when it has two or more nodes or a self-loop.
    std::vector<char> loop(comp_size.size(), 0);
    for (size_t c = 0; c < comp_size.size(); ++c) loop[c] = comp_size[c] > 1 ? 1 : 0;
    // A self-loop leaves its component at size one, so it needs this separate look at the edges.
    for (int id = 0; id < netlist->get_edge_count(); ++id) {
        const TDB_EDGE* e = netlist->get_edge(id);
        if (e != nullptr && l_is_comb_edge(netlist, e) && e->get_src_id() == e->get_dst_id())
            loop[static_cast<size_t>(comp[static_cast<size_t>(e->get_src_id())])] = 1;
    }
    for (int id = 0; id < netlist->get_node_count(); ++id) {
        TDB_NODE* n = netlist->get_node(id);
        if (n == nullptr) continue;
        n->clear_flags(TDB_NODE_FLAG_SCC);
        // The search starts from each live node not yet reached, so comp is never -1 here.
        if (loop[static_cast<size_t>(comp[static_cast<size_t>(id)])] != 0) n->add_flags(TDB_NODE_FLAG_SCC);
    }
    for (int id = 0; id < netlist->get_edge_count(); ++id) {
        TDB_EDGE* e = netlist->get_edge(id);
        if (e == nullptr) continue;
        e->clear_flags(l_scc_marks);
        if (!l_is_comb_edge(netlist, e)) continue;
        // The test above has established that both ends are live, so both indexes are valid.
        const int cs = comp[static_cast<size_t>(e->get_src_id())];
        const int cd = comp[static_cast<size_t>(e->get_dst_id())];
        if (cs == cd) {
            if (loop[static_cast<size_t>(cs)] != 0) e->add_flags(TDB_EDGE_FLAG_SCC);
            continue;
        }
        // Not exclusive: an edge from one loop straight into another gets both the exit and the
        // entry mark.
        if (loop[static_cast<size_t>(cs)] != 0) e->add_flags(TDB_EDGE_FLAG_SCC_EXIT);
        if (loop[static_cast<size_t>(cd)] != 0) e->add_flags(TDB_EDGE_FLAG_SCC_ENTRY);
    }
}

std::vector<int> sta_setup_timing_netlist(TDB_NETLIST* netlist, const std::vector<STA_TPD_CONSTRAINT>& tpd)
{
    MSG_CHECK_IN(netlist != nullptr, "RTM", __FILE__);
    std::vector<int> added;
    for (const STA_TPD_CONSTRAINT& c : tpd) {
        TDB_NODE* s = netlist->get_node(c.from_node);
        TDB_NODE* d = netlist->get_node(c.to_node);
        // A repeated constraint is skipped here as well, since its first occurrence has already
        // created the edge.
        if (s == nullptr || d == nullptr || netlist->find_edge(s, d) != nullptr) continue;
        const TDB_EDGE_FANIN_TYPE type =
            d->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
        TDB_EDGE* e = netlist->create_edge_internal(s, d, type);
        e->add_flags(TDB_EDGE_FLAG_ADDED_TPD);
        for (int k = 0; k < netlist->get_num_corners(); ++k) e->set_4_delays(0, 0, 0, 0, netlist->get_corner(k));
        added.push_back(e->get_id());
    }

    sta_mark_combinational_loops(netlist);
    return added;
}
