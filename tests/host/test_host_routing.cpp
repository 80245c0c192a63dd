// Host atom netlist: the hierarchical atom order through black-box child
// netlists, and the routing's node view: building it from route trees, the
// view without routing-register pairs, partner lookups and the editor; the
// route trees kept by driver with their sink leaves.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/msg/msg.h"

namespace {

std::string l_internal_error(const std::function<void()>& f)
{
    try {
        f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.expression() + " @ " + e.file();
    }
    return "";
}

template <class RANGE>
std::vector<std::string> l_names(const RANGE& atoms)
{
    std::vector<std::string> out;
    for (const CDB_ATOM_NODE* a : atoms) out.push_back(a->get_string_hpath());
    return out;
}

}  // namespace

TEST(HostCdbAtomIterator, BlackBoxesComeAfterTheirChildNetlistsDepthFirst)
{
    // top: a0, B1 {B2 {d0, d1}, c0, c1}, a1, B3 {}, a2, B4 {e0}
    CDB_ATOM_NETLIST top;
    top.create_atom(CDB_ATOM_KIND_LUT, "a0");
    CDB_ATOM_NETLIST* b1 = top.create_blackbox("B1")->get_child_netlist();
    CDB_ATOM_NETLIST* b2 = b1->create_blackbox("B2")->get_child_netlist();
    b2->create_atom(CDB_ATOM_KIND_FF, "d0");
    b2->create_atom(CDB_ATOM_KIND_FF, "d1");
    b1->create_atom(CDB_ATOM_KIND_LUT, "c0");
    CDB_ATOM_NODE* c1 = b1->create_atom(CDB_ATOM_KIND_LUT, "c1");
    top.create_atom(CDB_ATOM_KIND_LUT, "a1");
    CDB_ATOM_BLACKBOX* b3 = top.create_blackbox("B3");
    top.create_atom(CDB_ATOM_KIND_LUT, "a2");
    top.create_blackbox("B4")->get_child_netlist()->create_atom(CDB_ATOM_KIND_LUT, "e0");

    const std::vector<std::string> flat = {"a0", "d0", "d1", "B2", "c0", "c1", "B1", "a1", "B3", "a2", "e0", "B4"};
    EXPECT_EQ(l_names(top.nodes(CDB_TRAVERSE::FLATTEN)), flat);
    EXPECT_EQ(l_names(top.nodes(2)), flat);
    EXPECT_EQ(l_names(top.nodes(CDB_TRAVERSE::LOCAL)), std::vector<std::string>({"a0", "B1", "a1", "B3", "a2", "B4"}));
    // The recursive form enters black boxes whatever the traversal.
    std::vector<CDB_ATOM_NODE*> all;
    for (CDB_ATOM_ITERATOR<true> it(&top, CDB_TRAVERSE::LOCAL); !it.at_end(); ++it) all.push_back(*it);
    EXPECT_EQ(l_names(all), flat);
    EXPECT_EQ(top.size(CDB_TRAVERSE::LOCAL), 6u);
    EXPECT_EQ(top.size(CDB_TRAVERSE::FLATTEN), 12u);

    // Ids are unique over the hierarchy; each netlist finds only its own.
    EXPECT_EQ(c1->get_id(), 6);
    EXPECT_EQ(top.get_atom(6), nullptr);
    EXPECT_EQ(b1->get_atom(6), c1);
    EXPECT_EQ(cdb_get_max_atom_id_from_atom_netlist(&top, CDB_TRAVERSE::FLATTEN), 11);
    EXPECT_EQ(cdb_get_max_atom_id_from_atom_netlist(&top, CDB_TRAVERSE::LOCAL), 10);
    EXPECT_TRUE(b3->is_box());
    EXPECT_FALSE(b3->is_lcell_comb());
    EXPECT_NE(b1->add_iterm(c1, DB_IPORT_DATAIN, 0, "in"), nullptr);
}

namespace {

// src -> g1 -> g2 -> ff1.d
//           -> g3 -> ff2.d, lut.in
// and a spare driver `alt` with no route: the route trees only.
struct L_ROUTED
{
    L_ROUTED()
    {
        auto lut = [&](const char* n) {
            CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_LUT, n);
            nl.add_iterm(a, DB_IPORT_DATAIN, 0, "in");
            nl.add_oterm(a, DB_OPORT_COMBOUT, 0, "out");
            return a;
        };
        auto ff = [&](const char* n) {
            CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_FF, n);
            nl.add_iterm(a, DB_IPORT_D, 0, "d");
            nl.add_oterm(a, DB_OPORT_REG_OUT, 0, "q");
            return a;
        };
        src = lut("src")->oterms()[0].get();
        alt = lut("alt")->oterms()[0].get();
        d1 = ff("ff1")->iterms()[0].get();
        d2 = ff("ff2")->iterms()[0].get();
        lin = lut("lut")->iterms()[0].get();
        drix = ff("drix");
        for (CDB_ATOM_ITERM* t : {d1, d2, lin}) nl.connect(src, t);
        CDB_RE_ROUTE_TREE& tree = nl.get_routing().tree(src);
        tree.nodes = {{0x80000001u, -1}, {0x80000002u, 0}, {0x80000003u, 0}};
        tree.sink_leaf = {{d1, 1}, {d2, 2}, {lin, 2}};
    }
    CDB_RE_ROUTING& r() { return nl.get_routing(); }
    int pin(const CDB_ATOM_ITERM* t)
    {
        return r().get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(t, CDB_ATOM_LOGICAL_PORT(t));
    }
    // The view's path from a node up to its top.
    std::vector<unsigned int> path_up(int node)
    {
        std::vector<unsigned int> gids;
        for (int n = r().get_parent(node, CDB_RE_ROUTING_DRIX_SKIP()); n != -1;
             n = r().get_parent(n, CDB_RE_ROUTING_DRIX_SKIP()))
            gids.push_back(r().is_routing_element(n) ? r().get_gid(n) : 0u);
        return gids;
    }
    std::vector<int> view_children(int node)
    {
        std::vector<int> out;
        for (int c = r().get_first_child(node, CDB_RE_ROUTING_DRIX_SKIP()); c != -1;
             c = r().get_next_sibling(c, CDB_RE_ROUTING_DRIX_SKIP()))
            out.push_back(c);
        return out;
    }

    CDB_ATOM_NETLIST nl;
    CDB_ATOM_OTERM *src = nullptr, *alt = nullptr;
    CDB_ATOM_ITERM *d1 = nullptr, *d2 = nullptr, *lin = nullptr;
    CDB_ATOM_NODE* drix = nullptr;
};

// The same with the nodes built.
class ROUTING_FIXTURE : public ::testing::Test, protected L_ROUTED
{
protected:
    void SetUp() override { cdb_build_routing_nodes(nl.get_routing()); }
};

// Every node's element and links, in id order.
std::vector<std::vector<int>> l_node_dump(const CDB_RE_ROUTING& r)
{
    std::vector<std::vector<int>> out;
    for (int n = 0; n < r.num_nodes(); ++n)
        out.push_back({r.get_element(n), r.get_parent(n), r.get_first_child(n), r.get_last_child(n),
                       r.get_prev_sibling(n), r.get_next_sibling(n)});
    return out;
}

}  // namespace

// Any first read, or an edit, builds the nodes, the same as an explicit
// build; reads from several threads at once build them once.
TEST(HostCdbRouting, FirstUseBuildsTheNodesFromTheTrees)
{
    L_ROUTED built;
    cdb_build_routing_nodes(built.r());
    const std::vector<std::vector<int>> expected = l_node_dump(built.r());
    ASSERT_EQ(expected.size(), 7u);
    struct L_CASE
    {
        const char* name;
        std::function<int(L_ROUTED&)> first_use;
    };
    const std::vector<L_CASE> cases = {
        {"node count", [](L_ROUTED& t) { return t.r().num_nodes(); }},
        {"first top", [](L_ROUTED& t) { return t.r().get_first_top(); }},
        {"node id", [](L_ROUTED& t) { return t.r().get_parent(1); }},
        {"source", [](L_ROUTED& t) { return t.r().get_source_node(t.src); }},
        {"sink",
         [](L_ROUTED& t) {
             return t.r().get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(t.lin, CDB_ATOM_LOGICAL_PORT(t.lin));
         }},
        {"elements with sink",
         [](L_ROUTED& t) { return t.r().get_elements_with_sink(t.d2, CDB_ATOM_LOGICAL_PORT(t.d2)).front(); }},
    };
    for (const L_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        L_ROUTED lazy;
        EXPECT_FALSE(lazy.r().nodes_built());
        EXPECT_EQ(c.first_use(lazy), c.first_use(built));
        EXPECT_TRUE(lazy.r().nodes_built());
        EXPECT_EQ(l_node_dump(lazy.r()), expected);
    }
    {
        // An edit first: the tree's nodes, then the edit's.
        L_ROUTED lazy;
        const int s = lazy.r().insert_source(lazy.alt).first;
        EXPECT_EQ(s, static_cast<int>(expected.size()));
        EXPECT_EQ(lazy.r().get_source_node(lazy.src), built.r().get_source_node(built.src));
        EXPECT_EQ(lazy.r().get_next_sibling(lazy.r().get_first_top()), s);
    }
    {
        L_ROUTED lazy;
        std::vector<std::vector<std::vector<int>>> seen(4);
        std::vector<std::thread> readers;
        for (auto& v : seen)
            readers.emplace_back([&lazy, &v] {
                lazy.r().get_source_node(lazy.src);
                v = l_node_dump(lazy.r());
            });
        for (std::thread& t : readers) t.join();
        for (const auto& v : seen) EXPECT_EQ(v, expected);
    }
}

// The nodes stand for the trees as they are at the first use; later tree
// edits reach them through an explicit build.
TEST(HostCdbRouting, NodesFollowTheTreesOfTheirFirstUse)
{
    L_ROUTED t;
    t.r().tree(t.src).sink_leaf.erase(t.lin);
    EXPECT_EQ(t.r().num_nodes(), 6);
    EXPECT_EQ(t.r().get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(t.lin, CDB_ATOM_LOGICAL_PORT(t.lin)), -1);
    t.r().erase(t.src);
    EXPECT_EQ(t.r().num_nodes(), 6);
    cdb_build_routing_nodes(t.r());
    EXPECT_EQ(t.r().num_nodes(), 0);
    EXPECT_EQ(t.r().get_first_top(), -1);
    EXPECT_EQ(t.r().get_source_node(t.src), -1);
}

// Terms made outside a netlist have no uid: their nodes are found all the
// same, and erased with their net.
TEST_F(ROUTING_FIXTURE, TermsWithoutUidHaveTheirNodesToo)
{
    CDB_ATOM_OTERM loose_out(src->get_my_node(), DB_OPORT_COMBOUT, 1, "loose_out");
    CDB_ATOM_ITERM loose_in(d1->get_my_node(), DB_IPORT_DATAIN, 1, "loose_in");
    ASSERT_EQ(loose_out.get_uid(), -1);
    ASSERT_EQ(loose_in.get_uid(), -1);
    const int s = r().insert_source(&loose_out).first;
    EXPECT_EQ(r().insert_source(&loose_out), std::make_pair(s, false));
    EXPECT_EQ(r().get_source_node(&loose_out), s);
    const int e = r().add_element_node(s, 0x80000021u);
    const int p = r().insert_sink(e, &loose_in);
    const int g3 = r().get_parent(pin(d2));
    const int p2 = r().insert_sink(g3, &loose_in);
    EXPECT_EQ(pin(&loose_in), p);
    EXPECT_EQ(r().get_elements_with_sink(&loose_in, CDB_ATOM_LOGICAL_PORT(&loose_in)), std::vector<int>({e, g3}));
    ASSERT_TRUE(r().erase_source(&loose_out));
    EXPECT_EQ(r().get_source_node(&loose_out), -1);
    EXPECT_EQ(pin(&loose_in), p2);
    EXPECT_NE(r().get_source_node(src), -1);
}

TEST_F(ROUTING_FIXTURE, NodesBuiltFromRouteTreesAndTheirLookups)
{
    const int s = r().get_source_node(src);
    ASSERT_NE(s, -1);
    EXPECT_EQ(r().get_parent(s), -1);
    EXPECT_EQ(r().get_first_top(), s);
    EXPECT_EQ(r().get_port(s)->port, CDB_ATOM_LOGICAL_PORT(src));
    EXPECT_EQ(r().get_port(s)->port.name_space, CDB_RE_ROUTING_NAMESPACE_OUTPUT);
    EXPECT_EQ(path_up(pin(d1)), std::vector<unsigned int>({0x80000002u, 0x80000001u, 0u}));
    EXPECT_EQ(path_up(pin(lin)), std::vector<unsigned int>({0x80000003u, 0x80000001u, 0u}));
    // Element values: negative gids for routing elements, port indexes else.
    EXPECT_LT(r().get_element(r().get_parent(pin(d1))), -1);
    EXPECT_GE(r().get_element(pin(d1)), 0);
    // A lookup with another port, or of a term without a node, finds none.
    EXPECT_EQ(r().get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(d1, CDB_ATOM_LOGICAL_PORT(d2)), -1);
    EXPECT_EQ(r().get_source_node(alt), -1);
    const int g3 = r().get_parent(pin(d2));
    EXPECT_EQ(r().get_elements_with_sink(d2, CDB_ATOM_LOGICAL_PORT(d2)), std::vector<int>({g3}));
    EXPECT_EQ(view_children(g3), std::vector<int>({pin(d2), pin(lin)}));
}

// An input term with pin nodes on three nets: erasing a net drops only its
// own pin, from the middle or the front of the term's list.
TEST_F(ROUTING_FIXTURE, ErasedNetsTakeOnlyTheirOwnPinsOfATerm)
{
    CDB_ATOM_NODE* other = nl.create_atom(CDB_ATOM_KIND_LUT, "other");
    CDB_ATOM_OTERM* third = nl.add_oterm(other, DB_OPORT_COMBOUT, 0, "out");
    const int g2 = r().get_parent(pin(d1));
    const int ea = r().add_element_node(r().insert_source(alt).first, 0x80000011u);
    const int eb = r().add_element_node(r().insert_source(third).first, 0x80000012u);
    r().insert_sink(ea, d1);
    const int pb = r().insert_sink(eb, d1);
    const CDB_ATOM_LOGICAL_PORT port(d1);
    EXPECT_EQ(r().get_elements_with_sink(d1, port), std::vector<int>({g2, ea, eb}));
    ASSERT_TRUE(r().erase_source(alt));
    EXPECT_EQ(r().get_elements_with_sink(d1, port), std::vector<int>({g2, eb}));
    ASSERT_TRUE(r().erase_source(src));
    EXPECT_EQ(r().get_elements_with_sink(d1, port), std::vector<int>({eb}));
    EXPECT_EQ(pin(d1), pb);
    EXPECT_EQ(pin(d2), -1);
    ASSERT_TRUE(r().erase_source(third));
    EXPECT_TRUE(r().get_elements_with_sink(d1, port).empty());
    EXPECT_EQ(pin(d1), -1);
}

TEST_F(ROUTING_FIXTURE, RoutingRegisterPairsAreTransparentInTheView)
{
    // A register placed in g3 drives both of g3's sinks, and a further sink
    // hangs below g3 after it.
    const int g3 = r().get_parent(pin(d2));
    const int p2 = pin(d2), pl = pin(lin);
    const std::pair<int, int> pair = r().add_drix_pair(g3, drix->iterms()[0].get(), drix->oterms()[0].get());
    r().move_node(p2, pair.second);
    r().move_node(pl, pair.second);
    CDB_ATOM_ITERM* extra = nl.add_iterm(drix, DB_IPORT_DATAIN, 1, "x");
    const int px = r().insert_sink(g3, extra);

    EXPECT_TRUE(r().is_drix_node(pair.first) && r().is_drix_node(pair.second));
    EXPECT_EQ(r().get_corresponding_drix_id(pair.first), pair.second);
    EXPECT_EQ(r().get_corresponding_drix_id(pair.second), pair.first);
    EXPECT_EQ(r().get_parent(p2, CDB_RE_ROUTING_DRIX_SKIP()), g3);
    EXPECT_EQ(view_children(g3), std::vector<int>({p2, pl, px}));
    EXPECT_EQ(r().get_next_sibling(pl, CDB_RE_ROUTING_DRIX_SKIP()), px);
    // The register's own terms map to routing-register nodes: no mapping.
    EXPECT_EQ(pin(drix->iterms()[0].get()), -1);
    EXPECT_EQ(r().get_source_node(drix->oterms()[0].get()), -1);

    // Partners kept in the hash map; a missing one is out of range.
    const int g2 = r().get_parent(pin(d1));
    const int p1 = pin(d1);
    CDB_ATOM_NODE* drix2 = nl.create_atom(CDB_ATOM_KIND_FF, "drix2");
    const std::pair<int, int> far = r().add_drix_pair(g2, nl.add_iterm(drix2, DB_IPORT_D, 0, "d"),
                                                      nl.add_oterm(drix2, DB_OPORT_REG_OUT, 0, "q"), true);
    r().move_node(p1, far.second);
    EXPECT_EQ(r().get_port(far.first)->drix_offset, CDB_RE_ROUTING_BASE::DRIX_OFFSET_IN_HASH);
    EXPECT_EQ(r().get_corresponding_drix_id(far.first), far.second);
    EXPECT_EQ(r().get_parent(p1, CDB_RE_ROUTING_DRIX_SKIP()), g2);
    r().forget_drix_partner(far.second);
    try {
        r().get_parent(p1, CDB_RE_ROUTING_DRIX_SKIP());
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Key not found");
    }
    EXPECT_THROW(r().get_corresponding_drix_id(g2), std::out_of_range);
}

TEST_F(ROUTING_FIXTURE, ReplaceSourceMovesTheNetAndCommitsOnDestruction)
{
    const int old_source = r().get_source_node(src);
    const int g1 = r().get_first_child(old_source);
    {
        CDB_RE_ROUTING_MODIFIER m(r(), "retimer_apply_changes_to_atom_netlist");
        EXPECT_EQ(m.replace_source(alt, src), -1);  // alt has no source node
        EXPECT_EQ(m.replace_source(src, src), old_source);
        EXPECT_FALSE(m.has_changes());

        const int s = m.replace_source(src, alt);
        ASSERT_NE(s, -1);
        EXPECT_EQ(r().get_source_node(alt), s);
        EXPECT_EQ(r().get_source_node(src), -1);
        EXPECT_FALSE(r().is_valid_node(old_source));
        EXPECT_EQ(view_children(s), std::vector<int>({g1}));
        EXPECT_EQ(path_up(pin(d1)), std::vector<unsigned int>({0x80000002u, 0x80000001u, 0u}));
        EXPECT_EQ(r().get_parent(g1), s);
        // New source, one child moved, the old source erased.
        EXPECT_EQ(r().get_change_count(), 3);
        EXPECT_TRUE(m.has_changes());
    }
    ASSERT_EQ(r().get_commits().size(), 1u);
    EXPECT_EQ(r().get_commits()[0].first, "retimer_apply_changes_to_atom_netlist");
    EXPECT_TRUE(r().get_commits()[0].second);

    // Erasing a net drops its sinks' mappings.
    {
        CDB_RE_ROUTING_MODIFIER m(r(), "erase");
        m.erase(alt);
    }
    EXPECT_EQ(pin(d1), -1);
    EXPECT_EQ(r().get_first_top(), -1);
}

TEST(HostCdbRouting, UnboundRoutingIsAnInternalError)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_LUT, "a");
    CDB_ATOM_OTERM* o = nl.add_oterm(a, DB_OPORT_COMBOUT, 0, "out");
    CDB_RE_ROUTING loose;
    // Unbound, the routing's trees name no terms yet: its view is empty.
    EXPECT_EQ(loose.num_nodes(), 0);
    EXPECT_FALSE(loose.nodes_built());
    EXPECT_EQ(l_internal_error([&] { loose.insert_source(o); }), "m_atom_netlist @ cdb_re_routing_sys");
    EXPECT_EQ(l_internal_error([&] { loose.get_source_node(o); }), "m_atom_netlist @ cdb_re_routing_sys");
    CDB_RE_ROUTING_MODIFIER m(loose, "x");
    EXPECT_EQ(l_internal_error([&] { m.replace_source(o, o); }), "m_atom_netlist @ cdb_re_routing_sys");
    EXPECT_EQ(nl.get_routing().get_atom_netlist(), &nl);
}

// Sink leaves behave as a map from sink to route node, listed in ascending
// term uid whatever the order of insertion; assign keeps a sink's last node.
TEST(HostRouteTrees, SinkLeavesAreAMapInTermUidOrder)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_LUT, "a");
    std::vector<const CDB_ATOM_ITERM*> t;
    for (int i = 0; i < 4; ++i) t.push_back(nl.add_iterm(a, DB_IPORT_DATAB, i, "in" + std::to_string(i)));
    auto listed = [](const CDB_RE_SINK_LEAVES& leaves) {
        std::vector<std::pair<const CDB_ATOM_ITERM*, int>> out;
        for (const auto& l : leaves) out.push_back({l.first, l.second});
        return out;
    };
    using LIST = std::vector<std::pair<const CDB_ATOM_ITERM*, int>>;

    CDB_RE_SINK_LEAVES leaves;
    leaves[t[2]] = 5;
    leaves[t[0]] = -1;
    leaves[t[3]] = 7;
    leaves[t[2]] = 6;
    EXPECT_EQ(listed(leaves), (LIST{{t[0], -1}, {t[2], 6}, {t[3], 7}}));
    EXPECT_EQ(leaves.count(t[1]), 0u);
    EXPECT_EQ(leaves.find(t[1]), leaves.end());
    EXPECT_EQ(leaves.at(t[3]), 7);
    EXPECT_THROW(leaves.at(t[1]), std::out_of_range);
    EXPECT_EQ(leaves.erase(t[2]), 1u);
    EXPECT_EQ(leaves.erase(t[2]), 0u);
    EXPECT_EQ(listed(leaves), (LIST{{t[0], -1}, {t[3], 7}}));
    leaves.remove_if([](const CDB_RE_SINK_LEAVES::LEAF& l) { return l.second < 0; });
    EXPECT_EQ(listed(leaves), (LIST{{t[3], 7}}));

    CDB_RE_SINK_LEAVES bulk;
    bulk.assign({{t[3], 1}, {t[1], 2}, {t[3], 4}, {t[0], 0}});
    EXPECT_EQ(listed(bulk), (LIST{{t[0], 0}, {t[1], 2}, {t[3], 4}}));
    EXPECT_EQ(bulk, (CDB_RE_SINK_LEAVES{{t[1], 2}, {t[0], 0}, {t[3], 4}}));
    EXPECT_NE(bulk, (CDB_RE_SINK_LEAVES{{t[1], 2}, {t[0], 0}, {t[3], 5}}));
}

// assign gives the same leaves as inserting one by one, last node winning,
// for lists already in order, short and long lists out of order, and repeats.
TEST(HostRouteTrees, SinkLeavesAssignMatchesInsertion)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_LUT, "a");
    std::vector<const CDB_ATOM_ITERM*> t;
    for (int i = 0; i < 50; ++i) t.push_back(nl.add_iterm(a, DB_IPORT_DATAB, i, "in" + std::to_string(i)));
    using LIST = std::vector<std::pair<const CDB_ATOM_ITERM*, int>>;
    auto make = [&](std::vector<int> order) {
        LIST out;
        for (size_t k = 0; k < order.size(); ++k)
            out.push_back({t[static_cast<size_t>(order[k])], static_cast<int>(k)});
        return out;
    };
    std::vector<int> up, down, mixed;
    for (int i = 0; i < 50; ++i) up.push_back(i);
    for (int i = 49; i >= 0; --i) down.push_back(i);
    for (int i = 0; i < 120; ++i) mixed.push_back((i * 37) % 45);
    const std::vector<LIST> cases = {make({}),   make({0, 0, 1, 1, 1}), make({3, 1, 3, 0}),      make(up),
                                     make(down), make(mixed),           make({5, 2, 2, 5, 9, 0})};
    for (const LIST& c : cases) {
        CDB_RE_SINK_LEAVES bulk, one;
        bulk.assign(c);
        for (const auto& l : c) one[l.first] = l.second;
        EXPECT_EQ(bulk, one) << c.size();
        bulk.assign({});
        EXPECT_TRUE(bulk.empty());
    }
}

// Route trees are found by their driver, listed in ascending driver uid, stay
// where they are while others come and go, and an empty tree still counts.
TEST(HostRouteTrees, TreesAreKeptByDriverUid)
{
    CDB_ATOM_NETLIST nl;
    std::vector<const CDB_ATOM_OTERM*> o;
    for (int i = 0; i < 40; ++i)
        o.push_back(nl.add_oterm(nl.create_atom(CDB_ATOM_KIND_LUT, "a" + std::to_string(i)), DB_OPORT_COMBOUT, 0, "o"));
    CDB_RE_ROUTING& r = nl.get_routing();
    CDB_RE_ROUTE_TREE& late = r.tree(o[30]);
    late.nodes = {{0x80000001u, -1}};
    r.tree(o[5]);
    for (int i = 31; i < 40; ++i) r.tree(o[static_cast<size_t>(i)]).nodes = {{0x80000002u + i, -1}};
    EXPECT_EQ(&late, r.find_tree(o[30]));
    ASSERT_EQ(late.nodes.size(), 1u);
    EXPECT_EQ(late.nodes[0].gid, 0x80000001u);
    ASSERT_NE(r.find_tree(o[5]), nullptr);
    EXPECT_TRUE(r.find_tree(o[5])->nodes.empty());
    EXPECT_EQ(r.find_tree(o[6]), nullptr);
    EXPECT_EQ(r.num_trees(), 11u);
    r.erase(o[31]);
    r.erase(o[6]);
    EXPECT_EQ(r.find_tree(o[31]), nullptr);
    EXPECT_EQ(r.num_trees(), 10u);
    std::vector<const CDB_ATOM_OTERM*> listed;
    for (const auto& net : r.trees()) listed.push_back(net.first);
    std::vector<const CDB_ATOM_OTERM*> want{o[5], o[30]};
    for (int i = 32; i < 40; ++i) want.push_back(o[static_cast<size_t>(i)]);
    EXPECT_EQ(listed, want);
    EXPECT_TRUE(r.tree(o[31]).nodes.empty());
}

// The small arrays of route trees act as vectors: inserts, erases, growth,
// and assignment from a range of their own.
TEST(HostRouteTrees, TreeArraysActAsVectors)
{
    CDB_RE_ARRAY<int> a{1, 2, 3};
    a.insert(a.begin() + 1, a[2]);
    a.push_back(a.front());
    a.erase(a.begin());
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{3, 2, 3, 1}));
    a.erase(a.begin() + 1, a.begin() + 3);
    a.resize(4, 9);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{3, 1, 9, 9}));
    a.assign(a.begin() + 1, a.end());
    EXPECT_EQ(a, (CDB_RE_ARRAY<int>{1, 9, 9}));
    for (int i = 0; i < 100; ++i) a.emplace_back(i);
    EXPECT_EQ(a.size(), 103u);
    EXPECT_EQ(a.back(), 99);
    CDB_RE_ARRAY<int> b = std::move(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b[3], 0);
    // An array without storage takes empty erases and a first insert.
    CDB_RE_ARRAY<int> e;
    e.erase(e.begin(), e.end());
    e.insert(e.end(), 5);
    EXPECT_EQ(e, (CDB_RE_ARRAY<int>{5}));
}

// Room lent by the routing's store: filled in place, grown past onto the
// heap, and copied or moved as any other tree.
TEST(HostRouteTrees, TreesWithLentRoomBehaveAsOthers)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_LUT, "a");
    const CDB_ATOM_OTERM* o = nl.add_oterm(a, DB_OPORT_COMBOUT, 0, "o");
    std::vector<const CDB_ATOM_ITERM*> t;
    for (int i = 0; i < 3; ++i) t.push_back(nl.add_iterm(a, DB_IPORT_DATAB, i, "in" + std::to_string(i)));
    CDB_RE_ROUTING& r = nl.get_routing();
    CDB_RE_ROUTE_TREE& tree = r.tree(o, 2, 1);
    EXPECT_EQ(&tree, r.find_tree(o));
    EXPECT_GE(tree.nodes.capacity(), 2u);
    const CDB_RE_ROUTE_TREE::NODE* room = tree.nodes.data();
    tree.nodes.push_back({7, -1});
    tree.nodes.push_back({8, 0});
    tree.sink_leaf[t[0]] = 1;
    EXPECT_EQ(tree.nodes.data(), room);
    const CDB_RE_ROUTE_TREE copy = tree;
    tree.nodes.push_back({9, 1});
    tree.sink_leaf[t[1]] = 2;
    EXPECT_NE(tree.nodes.data(), room);
    ASSERT_EQ(copy.nodes.size(), 2u);
    EXPECT_EQ(copy.nodes[1].gid, 8u);
    EXPECT_EQ(copy.sink_leaf, (CDB_RE_SINK_LEAVES{{t[0], 1}}));
    EXPECT_EQ(tree.sink_leaf, (CDB_RE_SINK_LEAVES{{t[0], 1}, {t[1], 2}}));
    CDB_RE_ROUTE_TREE moved = std::move(tree);
    EXPECT_EQ(moved.nodes.size(), 3u);
    r.tree(o, 4, 2) = copy;
    EXPECT_EQ(r.find_tree(o)->nodes.size(), 2u);
    r.erase(o);
    EXPECT_EQ(r.find_tree(o), nullptr);
}

// Room lent by another store that the routing adopts stays with the
// routing after that store goes (ASan catches a freed room); the store
// given up lends from fresh room again.
TEST(HostRouteTrees, AdoptedStoreRoomLivesWithTheRouting)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_LUT, "a");
    const CDB_ATOM_OTERM* o = nl.add_oterm(a, DB_OPORT_COMBOUT, 0, "o");
    const CDB_ATOM_ITERM* sink = nl.add_iterm(a, DB_IPORT_DATAB, 0, "in");
    CDB_RE_ROUTING& r = nl.get_routing();
    const CDB_RE_ROUTE_TREE::NODE* room = nullptr;
    {
        CDB_RE_ARRAY_STORE store;
        CDB_RE_ROUTE_TREE made;
        made.nodes.push_back({4, -1});
        store.lend(made.nodes, 3);
        made.sink_leaf.reserve(2, store);
        made.nodes.push_back({5, 0});
        made.sink_leaf[sink] = 1;
        room = made.nodes.data();
        r.tree(o) = std::move(made);
        r.adopt_store(store);
        CDB_RE_ARRAY<int> fresh;
        store.lend(fresh, 2);
        fresh.push_back(1);
        // Not carved from the adopted chunk, which holds at least 64 KiB.
        const char* f = reinterpret_cast<const char*>(fresh.data());
        const char* c = reinterpret_cast<const char*>(room);
        EXPECT_TRUE(f < c || f >= c + (64 << 10));
    }
    const CDB_RE_ROUTE_TREE& tree = *r.find_tree(o);
    EXPECT_EQ(tree.nodes.data(), room);
    ASSERT_EQ(tree.nodes.size(), 2u);
    EXPECT_EQ(tree.nodes[0].gid, 4u);
    EXPECT_EQ(tree.nodes[1].gid, 5u);
    EXPECT_EQ(tree.sink_leaf, (CDB_RE_SINK_LEAVES{{sink, 1}}));
    r.erase_all();
    EXPECT_EQ(r.find_tree(o), nullptr);
}

// Dropping every tree frees the lent room too; the routing takes new trees
// afterwards, lent from fresh room.
TEST(HostRouteTrees, EraseAllDropsEveryTree)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_LUT, "a");
    std::vector<const CDB_ATOM_OTERM*> o;
    for (int i = 0; i < 3; ++i) o.push_back(nl.add_oterm(a, DB_OPORT_COMBOUT, i, "o" + std::to_string(i)));
    const CDB_ATOM_ITERM* sink = nl.add_iterm(a, DB_IPORT_DATAB, 0, "in");
    CDB_RE_ROUTING& r = nl.get_routing();
    r.tree(o[0], 2, 1).nodes.push_back({5, -1});
    r.tree(o[2]).nodes.push_back({6, -1});
    r.erase_all();
    EXPECT_EQ(r.num_trees(), 0u);
    for (const CDB_ATOM_OTERM* t : o) EXPECT_EQ(r.find_tree(t), nullptr);
    EXPECT_EQ(r.trees().begin(), r.trees().end());
    CDB_RE_ROUTE_TREE& again = r.tree(o[1], 3, 1);
    again.nodes.push_back({7, -1});
    again.sink_leaf[sink] = 0;
    EXPECT_EQ(r.num_trees(), 1u);
    EXPECT_EQ(r.find_tree(o[1])->nodes[0].gid, 7u);
    EXPECT_EQ(r.find_tree(o[1])->sink_leaf, (CDB_RE_SINK_LEAVES{{sink, 0}}));
}
