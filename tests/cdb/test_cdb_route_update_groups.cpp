// The route update at routing registers on many nets at once: chains of
// registers placed along one route (made driver first or sink first),
// branches, routes sharing an element and routes with a node that is no
// routing element. The update gives the same routes on one worker and on
// all, and leaves each register's input at its element and its output's
// route led by it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_re_routing.h"
#include "host/put/put.h"

namespace {

unsigned int l_gid(size_t n) { return 0x80000000u | static_cast<unsigned int>(n); }

struct L_DESIGN
{
    std::unique_ptr<CDB_ATOM_NETLIST> nl = std::make_unique<CDB_ATOM_NETLIST>();
    // Placed registers: data input, output and element.
    struct REG
    {
        const CDB_ATOM_ITERM* d;
        const CDB_ATOM_OTERM* q;
        unsigned int gid;
    };
    std::vector<REG> regs;
};

CDB_ATOM_NODE* l_lut(CDB_ATOM_NETLIST& nl, const std::string& name)
{
    CDB_ATOM_NODE* a = nl.create_atom(CDB_ATOM_KIND_LUT, name);
    nl.add_iterm(a, DB_IPORT_DATAIN, 0, "in");
    nl.add_oterm(a, DB_OPORT_COMBOUT, 0, "out");
    return a;
}

// Net k: driver -> e0 -> ... -> e7 -> sink a; every third net branches at e1
// to e8 -> sink b. Registers sit at e2 and e5 (and at e8 on a branch), made
// in an order that varies with k; net k with k % 97 == 6 shares its e6 with
// the net before, and one with k % 89 == 7, or every other net sharing, has
// a node that is no routing element at e4.
L_DESIGN l_design(size_t nets)
{
    L_DESIGN out;
    CDB_ATOM_NETLIST& nl = *out.nl;
    CDB_RE_ROUTING& routing = nl.get_routing();
    for (size_t k = 0; k < nets; ++k) {
        const std::string n = std::to_string(k);
        CDB_ATOM_OTERM* drv = l_lut(nl, "drv" + n)->oterms()[0].get();
        CDB_ATOM_ITERM* a = l_lut(nl, "a" + n)->iterms()[0].get();
        const bool branch = k % 3 == 0;
        CDB_ATOM_ITERM* b = branch ? l_lut(nl, "b" + n)->iterms()[0].get() : nullptr;
        nl.connect(drv, a);
        if (b != nullptr) nl.connect(drv, b);
        const size_t base = 16 * k + 1;
        const auto el = [&](size_t i) { return l_gid(k % 97 == 6 && i == 6 ? base - 16 + 6 : base + i); };
        CDB_RE_ROUTE_TREE& tree = routing.tree(drv);
        tree.nodes.push_back({el(0), -1});
        for (int i = 1; i < 8; ++i) tree.nodes.push_back({el(static_cast<size_t>(i)), i - 1});
        if (k % 89 == 7 || (k % 97 == 6 && k % 2 == 0)) tree.nodes[4].gid = 77;
        tree.sink_leaf[a] = 7;
        if (branch) {
            tree.nodes.push_back({el(8), 1});
            tree.sink_leaf[b] = 8;
        }
        // Registers (element, sink moved to it); the next one feeds from it.
        std::vector<std::pair<size_t, CDB_ATOM_ITERM*>> chain{{2, a}, {5, a}};
        if (branch) chain.push_back({8, b});
        const auto place = [&](size_t i, CDB_ATOM_OTERM* from, const std::string& name) {
            CDB_ATOM_NODE* r = nl.create_atom(CDB_ATOM_KIND_FF, name);
            CDB_ATOM_ITERM* d = nl.add_iterm(r, DB_IPORT_D, 0, "d");
            CDB_ATOM_OTERM* q = nl.add_oterm(r, DB_OPORT_REG_OUT, 0, "q");
            r->set_location(401, static_cast<int>(el(i)));
            nl.connect(from, d);
            out.regs.push_back({d, q, el(i)});
            return q;
        };
        CDB_ATOM_OTERM* q2 = nullptr;
        CDB_ATOM_OTERM* q5 = nullptr;
        if (k % 2 == 0) {
            q2 = place(2, drv, "r2_" + n);
            q5 = place(5, q2, "r5_" + n);
        } else {
            // Sink first: the lower register exists before its driver does.
            CDB_ATOM_NODE* r5 = nl.create_atom(CDB_ATOM_KIND_FF, "r5_" + n);
            CDB_ATOM_ITERM* d5 = nl.add_iterm(r5, DB_IPORT_D, 0, "d");
            q5 = nl.add_oterm(r5, DB_OPORT_REG_OUT, 0, "q");
            r5->set_location(401, static_cast<int>(el(5)));
            q2 = place(2, drv, "r2_" + n);
            nl.connect(q2, d5);
            out.regs.push_back({d5, q5, el(5)});
        }
        nl.disconnect(a);
        nl.connect(q5, a);
        if (branch) {
            CDB_ATOM_OTERM* q8 = place(8, drv, "r8_" + n);
            nl.disconnect(b);
            nl.connect(q8, b);
        }
    }
    return out;
}

// Per route: driver atom id, then (gid, parent) per node, then (sink atom
// id, node) per leaf.
std::vector<std::vector<long long>> l_dump(const CDB_RE_ROUTING& routing)
{
    std::vector<std::vector<long long>> out;
    for (const auto& net : routing.trees()) {
        std::vector<long long> row{net.first->get_my_node()->get_id()};
        for (const CDB_RE_ROUTE_TREE::NODE& n : net.second.nodes) {
            row.push_back(n.gid);
            row.push_back(n.parent);
        }
        for (const auto& l : net.second.sink_leaf) {
            row.push_back(l.first->get_my_node()->get_id());
            row.push_back(l.second);
        }
        out.push_back(row);
    }
    return out;
}

}  // namespace

TEST(CdbRouteUpdateGroups, ManyNetsSplitAlikeOnOneWorkerAndOnAllAndPutEachRegisterInLine)
{
    constexpr size_t L_NETS = 1500;
    L_DESIGN one = l_design(L_NETS);
    L_DESIGN all = l_design(L_NETS);
    ASSERT_GT(all.regs.size(), 3000u);
    {
        const PUT_SCOPED_PARALLEL_CLAIM claim(1, 0, false);
        cdb_update_routes_at_routing_registers(one.nl->get_routing());
    }
    cdb_update_routes_at_routing_registers(all.nl->get_routing());
    const std::vector<std::vector<long long>> dumped = l_dump(all.nl->get_routing());
    EXPECT_TRUE(l_dump(one.nl->get_routing()) == dumped);

    const CDB_RE_ROUTING& routing = all.nl->get_routing();
    size_t in_line = 0;
    for (const L_DESIGN::REG& r : all.regs) {
        SCOPED_TRACE(r.q->get_my_node()->get_string_hpath());
        const CDB_RE_ROUTE_TREE* upper = routing.find_tree(r.d->get_source());
        const CDB_RE_ROUTE_TREE* lower = routing.find_tree(r.q);
        ASSERT_NE(upper, nullptr);
        ASSERT_NE(lower, nullptr);
        ASSERT_EQ(upper->sink_leaf.count(r.d), 1u);
        const int leaf = upper->sink_leaf.at(r.d);
        ASSERT_GE(leaf, 0);
        EXPECT_EQ(upper->nodes[static_cast<size_t>(leaf)].gid, r.gid);
        EXPECT_EQ(lower->nodes.front().gid, r.gid);
        in_line += upper->nodes[static_cast<size_t>(leaf)].gid == r.gid && lower->nodes.front().gid == r.gid;
    }
    EXPECT_EQ(in_line, all.regs.size());
    // Each route keeps the leaves of its own sinks only, and a second update
    // changes nothing.
    for (const auto& net : routing.trees())
        for (const auto& l : net.second.sink_leaf) EXPECT_EQ(l.first->get_source(), net.first);
    cdb_update_routes_at_routing_registers(all.nl->get_routing());
    EXPECT_TRUE(l_dump(routing) == dumped);
}

// One driver fanning out to many sinks, each through elements x0 -> x1 -> x2
// below the root element: registers at x0 (fed by the driver) and at x2 (fed
// by the one at x0) drive the sink, made driver first or sink first; every
// fifth sink has no register. The driver's route keeps x0 of every branch
// with its register's input there, and the whole branch of a sink without
// one; the register at x0 leads x0 -> x1 -> x2 with the lower register's
// input at x2, which leads x2 with the sink. Few branches, and enough for
// the branches to split on several threads; one worker splits alike.
void l_high_fanout(size_t sinks, std::vector<std::vector<long long>>* dumped)
{
    const size_t L_SINKS = sinks;
    CDB_ATOM_NETLIST nl;
    CDB_RE_ROUTING& routing = nl.get_routing();
    CDB_ATOM_OTERM* drv = l_lut(nl, "drv")->oterms()[0].get();
    CDB_RE_ROUTE_TREE& hub = routing.tree(drv);
    hub.nodes.push_back({l_gid(1), -1});
    const auto x = [](size_t j, size_t i) { return l_gid(8 + 3 * j + i); };
    struct BRANCH
    {
        CDB_ATOM_ITERM* sink;
        CDB_ATOM_ITERM* d0 = nullptr;
        CDB_ATOM_ITERM* d2 = nullptr;
        CDB_ATOM_OTERM* q0 = nullptr;
        CDB_ATOM_OTERM* q2 = nullptr;
    };
    std::vector<BRANCH> branches;
    const auto reg = [&](const std::string& name, unsigned int gid, CDB_ATOM_ITERM*& d, CDB_ATOM_OTERM*& q) {
        CDB_ATOM_NODE* r = nl.create_atom(CDB_ATOM_KIND_FF, name);
        d = nl.add_iterm(r, DB_IPORT_D, 0, "d");
        q = nl.add_oterm(r, DB_OPORT_REG_OUT, 0, "q");
        r->set_location(401, static_cast<int>(gid));
    };
    for (size_t j = 0; j < L_SINKS; ++j) {
        const std::string n = std::to_string(j);
        BRANCH b{l_lut(nl, "s" + n)->iterms()[0].get()};
        nl.connect(drv, b.sink);
        for (size_t i = 0; i < 3; ++i)
            hub.nodes.push_back({x(j, i), i == 0 ? 0 : static_cast<int>(hub.nodes.size()) - 1});
        hub.sink_leaf[b.sink] = static_cast<int>(hub.nodes.size()) - 1;
        if (j % 5 != 4) {
            if (j % 2 == 0) {
                reg("r0_" + n, x(j, 0), b.d0, b.q0);
                reg("r2_" + n, x(j, 2), b.d2, b.q2);
            } else {
                reg("r2_" + n, x(j, 2), b.d2, b.q2);
                reg("r0_" + n, x(j, 0), b.d0, b.q0);
            }
            nl.connect(drv, b.d0);
            nl.connect(b.q0, b.d2);
            nl.disconnect(b.sink);
            nl.connect(b.q2, b.sink);
        }
        branches.push_back(b);
    }
    cdb_update_routes_at_routing_registers(routing);

    const CDB_RE_ROUTE_TREE& up = *routing.find_tree(drv);
    const auto gid_at = [](const CDB_RE_ROUTE_TREE& t, const CDB_ATOM_ITERM* s) {
        const int leaf = t.sink_leaf.at(s);
        return leaf < 0 ? 0u : t.nodes[static_cast<size_t>(leaf)].gid;
    };
    size_t hub_nodes = 1;
    for (size_t j = 0; j < L_SINKS; ++j) {
        SCOPED_TRACE(j);
        const BRANCH& b = branches[j];
        if (b.d0 == nullptr) {
            hub_nodes += 3;
            EXPECT_EQ(gid_at(up, b.sink), x(j, 2));
            continue;
        }
        hub_nodes += 1;
        EXPECT_EQ(gid_at(up, b.d0), x(j, 0));
        EXPECT_EQ(up.sink_leaf.count(b.sink), 0u);
        const CDB_RE_ROUTE_TREE* mid = routing.find_tree(b.q0);
        const CDB_RE_ROUTE_TREE* low = routing.find_tree(b.q2);
        ASSERT_NE(mid, nullptr);
        ASSERT_NE(low, nullptr);
        ASSERT_EQ(mid->nodes.size(), 3u);
        EXPECT_EQ(mid->nodes.front().gid, x(j, 0));
        EXPECT_EQ(mid->sink_leaf.size(), 1u);
        EXPECT_EQ(gid_at(*mid, b.d2), x(j, 2));
        ASSERT_EQ(low->nodes.size(), 1u);
        EXPECT_EQ(low->nodes.front().gid, x(j, 2));
        EXPECT_EQ(low->sink_leaf.size(), 1u);
        EXPECT_EQ(gid_at(*low, b.sink), x(j, 2));
    }
    EXPECT_EQ(up.nodes.size(), hub_nodes);
    EXPECT_EQ(up.sink_leaf.size(), L_SINKS);
    *dumped = l_dump(routing);
}

TEST(CdbRouteUpdateGroups, AHighFanoutNetSplitsAtEveryBranch)
{
    for (const size_t sinks : {size_t(300), size_t(12000)}) {
        SCOPED_TRACE(sinks);
        std::vector<std::vector<long long>> one;
        std::vector<std::vector<long long>> all;
        {
            const PUT_SCOPED_PARALLEL_CLAIM claim(1, 0, false);
            l_high_fanout(sinks, &one);
        }
        l_high_fanout(sinks, &all);
        EXPECT_TRUE(one == all);
    }
}
