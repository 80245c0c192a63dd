// Host timing netlist: id stores, ordered fan-in lists, delays, hops, gids and
// observers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"

namespace {

struct REC
{
    int id = TDB_ILLEGAL_ID;
    int value = 0;
    int get_debug_id() const { return id; }
    void set_debug_id(int i) { id = i; }
};

std::string l_internal_error(const std::function<void()>& f)
{
    try {
        f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.expression();
    }
    return "";
}

}  // namespace

TEST(HostTdbChunkedVector, ReusesSmallestFreeIdAndGivesBackTrailingIds)
{
    TDB_CHUNKED_VECTOR<REC> store;
    int id = -1;
    for (int i = 0; i < 600; ++i) {
        store.alloc(id).value = i;
        EXPECT_EQ(id, i);
    }
    EXPECT_EQ(store.size(), 600);
    store.free(10);
    store.free(3);
    store.free(300);
    EXPECT_EQ(store.find(3), nullptr);
    EXPECT_EQ(store.size(), 600);
    store.alloc(id);
    EXPECT_EQ(id, 3);
    // Freeing the top id also gives back the free ids right below it.
    for (int i = 598; i >= 301; --i) store.free(i);
    EXPECT_EQ(store.size(), 600);
    store.free(599);
    EXPECT_EQ(store.size(), 300);
    EXPECT_EQ(store.free_ids(), std::vector<int>({10}));
    // A record keeps its address while the store grows.
    REC* r5 = store.find(5);
    for (int i = 0; i < 2000; ++i) store.alloc(id);
    EXPECT_EQ(store.find(5), r5);
    EXPECT_EQ(r5->value, 5);

    for (int bad : {-1, store.size(), store.size() + 1000}) EXPECT_EQ(store.find(bad), nullptr) << bad;
    EXPECT_EQ(l_internal_error([&] { store.free(-1); }), "id >= 0 && id < m_size");
    store.clear();
    EXPECT_EQ(store.size(), 0);
    EXPECT_EQ(store.find(5), nullptr);
    store.alloc(id);
    EXPECT_EQ(id, 0);
}

// Random allocs and frees, spread over many words of the free set and
// emptying the store now and then, against a plain model: the smallest free
// id first, the trailing free ids given back.
TEST(HostTdbChunkedVector, HandsOutIdsAsAnOrderedFreeSetWould)
{
    TDB_CHUNKED_VECTOR<REC> store;
    std::set<int> model_free, model_live;
    int model_size = 0;
    unsigned seed = 12345;
    const auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 40000; ++step) {
        const bool do_free = !model_live.empty() && next(100) < (step / 4000 % 2 == 0 ? 35u : 65u);
        if (do_free) {
            auto it = model_live.begin();
            std::advance(it, next(static_cast<unsigned>(std::min<size_t>(model_live.size(), 64))));
            if (next(2) == 0) it = std::prev(model_live.end());
            const int id = *it;
            model_live.erase(it);
            store.free(id);
            if (id + 1 == model_size) {
                model_size = id;
                while (!model_free.empty() && *model_free.rbegin() + 1 == model_size)
                    model_free.erase(--model_size);
            } else {
                model_free.insert(id);
            }
        } else {
            int id = -1;
            store.alloc(id).value = step;
            int want = model_size;
            if (!model_free.empty()) {
                want = *model_free.begin();
                model_free.erase(model_free.begin());
            } else {
                ++model_size;
            }
            ASSERT_EQ(id, want) << "step " << step;
            model_live.insert(id);
        }
        ASSERT_EQ(store.size(), model_size) << "step " << step;
        ASSERT_EQ(store.num_free(), static_cast<int>(model_free.size())) << "step " << step;
        if (step % 997 == 0) {
            ASSERT_EQ(store.free_ids(), std::vector<int>(model_free.begin(), model_free.end())) << "step " << step;
            for (int id : model_live) ASSERT_NE(store.find(id), nullptr) << id;
            for (int id : model_free) ASSERT_EQ(store.find(id), nullptr) << id;
        }
    }
}

TEST(HostTdbNetlist, FaninListsStayInTypeOrderNewestFirst)
{
    TDB_NETLIST nl;
    TDB_NODE* reg = nl.create_node("r", TDB_NODE_FLAG_REG);
    std::vector<TDB_NODE*> src;
    for (int i = 0; i < 6; ++i) src.push_back(nl.create_node("s" + std::to_string(i), 0));
    const TDB_EDGE_FANIN_TYPE types[] = {TDB_EDGE_FANIN_TYPE_SYNCH, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB,
                                         TDB_EDGE_FANIN_TYPE_CLOCK, TDB_EDGE_FANIN_TYPE_SYNCH,
                                         TDB_EDGE_FANIN_TYPE_CLOCK, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB};
    std::vector<TDB_EDGE*> e;
    for (int i = 0; i < 6; ++i) e.push_back(nl.create_edge_internal(src[i], reg, types[i]));
    std::vector<int> order;
    for (TDB_EDGE_ITER it = reg->begin_fanin(); it != TDB_NODE::end_edges(); ++it) order.push_back((*it)->get_id());
    EXPECT_EQ(order, std::vector<int>({e[4]->get_id(), e[2]->get_id(), e[3]->get_id(), e[0]->get_id(), e[5]->get_id(),
                                       e[1]->get_id()}));
    struct CASE
    {
        TDB_EDGE_FANIN_TYPE type;
        int size;
    } cases[] = {{TDB_EDGE_FANIN_TYPE_CLOCK, 2},
                 {TDB_EDGE_FANIN_TYPE_SYNCH, 2},
                 {TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, 2},
                 {TDB_EDGE_FANIN_TYPE_ANY, 6}};
    for (const CASE& c : cases) EXPECT_EQ(reg->fanin_edges().size(c.type), c.size) << c.type;
    EXPECT_EQ(reg->deprecated_synch_edges_size(), 2);
    EXPECT_EQ(reg->fanin_edges().find_edge_with_source(src[3], TDB_EDGE_FANIN_TYPE_SYNCH), e[3]);
    EXPECT_EQ(reg->fanin_edges().find_edge_with_source(src[3], TDB_EDGE_FANIN_TYPE_CLOCK), nullptr);
    // For a node that is not a register, the synch walk covers every fan-in.
    TDB_NODE* comb = nl.create_node("c", 0);
    nl.create_edge_internal(src[0], comb, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    nl.create_edge_internal(src[1], comb, TDB_EDGE_FANIN_TYPE_SYNCH);
    EXPECT_EQ(comb->deprecated_synch_edges_size(), 2);
    // Fan-outs: newest first; removing keeps the list linked.
    TDB_EDGE* extra = nl.create_edge_internal(src[0], src[1], TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    EXPECT_EQ(src[0]->fanout_edges().head(), extra->get_id());
    EXPECT_EQ(src[0]->fanout_edges_size(), 3);
    nl.delete_edge(e[3]);
    EXPECT_EQ(reg->fanin_edges().size(TDB_EDGE_FANIN_TYPE_SYNCH), 1);
    EXPECT_EQ(reg->fanin_edges_size(), 5);
}

TEST(HostTdbNetlist, LookupsOfDeletedObjectsGiveNull)
{
    TDB_NETLIST nl;
    TDB_NODE* a = nl.create_node("a", 0);
    TDB_NODE* b = nl.create_node("b", 0);
    TDB_NODE* c = nl.create_node("c", 0);
    TDB_EDGE* ab = nl.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    TDB_EDGE* bc = nl.create_edge_internal(b, c, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    const int bc_id = bc->get_id();
    nl.register_node_with_re_gid(b, 0x80000005u);
    EXPECT_EQ(nl.get_node_for_re_gid(0x80000005u), b);
    EXPECT_EQ(nl.get_re_gid_for_node(b), 0x80000005u);
    EXPECT_TRUE(nl.has_drix_res());
    // Registering the gid for another node moves it (one to one).
    nl.register_node_with_re_gid(c, 0x80000005u);
    EXPECT_EQ(nl.get_re_gid_for_node(b), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(nl.get_node_for_re_gid(0x80000005u), c);

    nl.delete_node(c);
    EXPECT_EQ(nl.get_node(2), nullptr);
    EXPECT_EQ(nl.get_edge(bc_id), nullptr);
    EXPECT_EQ(nl.get_node_for_re_gid(0x80000005u), nullptr);
    EXPECT_EQ(nl.get_node_count(), 2);  // trailing ids are given back
    EXPECT_EQ(nl.get_node(-1), nullptr);
    EXPECT_EQ(nl.get_node(1000), nullptr);
    EXPECT_EQ(ab->get_dst_node(&nl), b);
    EXPECT_TRUE(b->fanout_edges_empty());
}

TEST(HostTdbNetlist, DelaysPerCornerAndCurrentCornerSwitch)
{
    TDB_NETLIST nl;
    TDB_CORNER* slow = nl.add_corner("slow");
    TDB_CORNER* fast = nl.add_corner("fast");
    TDB_NODE* a = nl.create_node("a", 0);
    TDB_NODE* b = nl.create_node("b", 0);
    TDB_EDGE* e = nl.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    int d[4];
    e->get_4_delays(d[0], d[1], d[2], d[3], slow);
    for (int v : d) EXPECT_EQ(v, TDB_MISSING_DELAY);
    e->set_4_delays(100, 80, 120, 90, slow);
    e->set_4_delays(60, 50, 70, 55, fast);
    struct CASE
    {
        TDB_MAXMIN mm;
        TDB_DELAY_EDGE edge;
        const TDB_CORNER* corner;
        int value;
    } cases[] = {{TDB_MAX, TDB_DELAY_EDGE_RISE, slow, 100},        {TDB_MIN, TDB_DELAY_EDGE_RISE, slow, 80},
                 {TDB_MAX, TDB_DELAY_EDGE_FALL, slow, 120},        {TDB_MIN, TDB_DELAY_EDGE_FALL, slow, 90},
                 {TDB_MAX, TDB_DELAY_EDGE_RISE_OR_FALL, fast, 70}, {TDB_MIN, TDB_DELAY_EDGE_RISE_OR_FALL, fast, 55}};
    for (const CASE& c : cases) EXPECT_EQ(e->get_delay(c.mm, c.edge, c.corner), c.value);

    nl.set_current_corner(fast);
    EXPECT_EQ(nl.get_current_internal_corner(), fast);
    nl.enable_ie_on_current_corner(true);
    EXPECT_EQ(l_internal_error([&] { nl.get_current_internal_corner(); }),
              "Referenced current corner with enable_ie_on_current_corner()=true");
}

// Delays, micro delays, instance names and device ports live beside the
// records: a freed id must come back without them, a corner added after the
// edges has none, and a clone into another netlist takes them along.
TEST(HostTdbNetlist, SideFieldsFollowTheirRecords)
{
    TDB_NETLIST nl;
    TDB_CORNER* slow = nl.add_corner("slow");
    TDB_NODE* a = nl.create_node("a", TDB_NODE_FLAG_REG);
    TDB_NODE* b = nl.create_node("b", 0);
    TDB_NODE* c = nl.create_node("c", 0);
    TDB_EDGE* ab = nl.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    nl.create_edge_internal(b, c, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    ab->set_4_delays(10, 8, 12, 9, slow);
    const HDB_INSTANCE_NAME top("top");
    const HDB_INSTANCE_NAME* iname = &top;
    a->set_micro_delay(TDB_MICRO_TSU, 33, slow);
    a->set_iname(iname);
    EXPECT_EQ(a->get_iname(), iname);
    // Nodes after the last named one, and one cleared, have none.
    EXPECT_EQ(c->get_iname(), nullptr);
    c->set_iname(iname);
    c->set_iname(nullptr);
    EXPECT_EQ(c->get_iname(), nullptr);
    a->set_device_port_ref(77);
    TDB_CORNER* fast = nl.add_corner("fast");
    int d[4];
    ab->get_4_delays(d[0], d[1], d[2], d[3], fast);
    for (int v : d) EXPECT_EQ(v, TDB_MISSING_DELAY);
    ab->set_4_delays(5, 4, 6, 3, fast);

    // Into another netlist with its own corners.
    TDB_NETLIST other;
    TDB_CORNER* other_slow = other.add_corner("slow");
    other.add_corner("fast");
    TDB_NODE* x = other.create_node("x", 0);
    TDB_NODE* y = other.create_node("y", 0);
    TDB_EDGE* copy = ab->clone(&other, x, y, TDB_EDGE_FANIN_TYPE_ANY);
    EXPECT_EQ(copy->get_delay(TDB_MAX, TDB_DELAY_EDGE_FALL, other_slow), 12);
    EXPECT_EQ(copy->get_delay(TDB_MIN, TDB_DELAY_EDGE_FALL, other.get_corner(1)), 3);

    std::string full;
    a->get_string_name(full);
    EXPECT_EQ(full, "top~a");
    EXPECT_EQ(a->get_name(), "a");

    // Freed ids come back bare.
    const int a_id = a->get_id();
    const int ab_id = ab->get_id();
    nl.delete_node(a);
    TDB_NODE* again = nl.create_node("again", TDB_NODE_FLAG_REG);
    ASSERT_EQ(again->get_id(), a_id);
    EXPECT_EQ(again->get_micro_delay(TDB_MICRO_TSU, slow), 0);
    EXPECT_EQ(again->get_iname(), nullptr);
    EXPECT_EQ(again->get_device_port_ref(), -1);
    EXPECT_EQ(again->get_netlist(), &nl);
    EXPECT_EQ(again->get_name(), "again");
    TDB_EDGE* e = nl.create_edge_internal(again, c, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    ASSERT_EQ(e->get_id(), ab_id);
    for (const TDB_CORNER* corner : {slow, fast}) {
        e->get_4_delays(d[0], d[1], d[2], d[3], corner);
        for (int v : d) EXPECT_EQ(v, TDB_MISSING_DELAY);
    }
}

// Names are kept as characters and made into strings when asked for: every
// thread gets the same string, names longer than a block of the table and
// empty ones included.
TEST(HostTdbNetlist, NamesAreMadeOnceForEveryThread)
{
    TDB_NETLIST nl;
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i)
        names.push_back("n" + std::to_string(i) + std::string(static_cast<size_t>(i % 40), 'x'));
    names[7] = "";
    names[1500] = std::string(70000, 'L');
    std::vector<TDB_NODE*> nodes;
    for (const std::string& n : names) nodes.push_back(nl.create_node(n, 0));
    std::vector<const std::string*> seen[2];
    auto ask = [&](int t) {
        for (const TDB_NODE* n : nodes) seen[t].push_back(&n->get_name());
    };
    std::thread other(ask, 1);
    ask(0);
    other.join();
    for (size_t i = 0; i < nodes.size(); ++i) {
        ASSERT_EQ(seen[0][i], seen[1][i]) << i;
        ASSERT_EQ(*seen[0][i], names[i]) << i;
    }
    // Names stay with their nodes after others go and come.
    nl.delete_node(nodes[1]);
    EXPECT_EQ(nl.create_node("fresh", 0)->get_name(), "fresh");
    EXPECT_EQ(nodes[1500]->get_name(), names[1500]);
    EXPECT_EQ(nodes[2999]->get_name(), names[2999]);
    // An empty name keeps no record: the node is still the netlist's, and
    // names given and cleared later read back.
    TDB_NODE* bare = nl.create_node("", 0);
    EXPECT_EQ(bare->get_netlist(), &nl);
    EXPECT_EQ(bare->get_name(), "");
    nl.set_node_name(bare, "named");
    EXPECT_EQ(bare->get_name(), "named");
    nl.set_node_name(bare, "");
    EXPECT_EQ(bare->get_name(), "");
    EXPECT_EQ(nodes[2999]->get_name(), names[2999]);
}

TEST(HostTdbNetlist, HopDelaysAreCumulativeInTableOrder)
{
    TDB_NETLIST nl;
    TDB_CORNER* slow = nl.add_corner("slow");
    TDB_RE_HOP_MANAGER& hops = nl.get_re_hop_manager();
    const int root = hops.create_hop(KGL::INVALID_ID, 0x80000001u, 0);
    const int mid = hops.create_hop(root, 0x80000002u, 0);
    const int leaf = hops.create_hop(mid, 0x80000003u, 1);
    const int bare = hops.create_hop(KGL::INVALID_ID, DEV_ILLEGAL_GLOBAL_ID, 2);
    // Setter order: max rise, min rise, max fall, min fall.
    hops.set_hop_delays(root, 0, 100, 80, 110, 90);
    hops.set_hop_delays(mid, 0, 50, 40, 60, 45);
    hops.set_hop_delays(leaf, 0, 10, 5, 20, 15);
    const TDB_RE_HOP_DELAYS& t = nl.get_re_hop_delays(slow);
    ASSERT_TRUE(t.has_re_hop(leaf));
    const std::array<float, 4>& v = t.get_re_hop(leaf);
    // Table order: max rise, max fall, min rise, min fall.
    EXPECT_NEAR(v[0], 160e-12f, 1e-15f);
    EXPECT_NEAR(v[1], 190e-12f, 1e-15f);
    EXPECT_NEAR(v[2], 125e-12f, 1e-15f);
    EXPECT_NEAR(v[3], 150e-12f, 1e-15f);
    EXPECT_FALSE(t.has_re_hop(bare));
    EXPECT_FALSE(t.has_re_hop(99));
    EXPECT_EQ(l_internal_error([&] { t.get_re_hop(bare); }), "has_re_hop(hop_id)");
    EXPECT_EQ(hops.get_parent(root), KGL::INVALID_ID);
    EXPECT_EQ(hops.get_parent(leaf), mid);
    EXPECT_EQ(hops.get_gid(-1), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(hops.get_unateness(bare), 2);
    // A later change is seen by the next read.
    hops.set_hop_delays(root, 0, 200, 80, 110, 90);
    EXPECT_NEAR(nl.get_re_hop_delays(slow).get_re_hop(leaf)[0], 260e-12f, 1e-15f);
}

// Each corner's table is made on its first read. After an edit, a read of any
// corner makes every table read before again in place, so that a reference
// held to one sees the edit; overrides land in their own corner only.
TEST(HostTdbNetlist, HopDelayTablesOfEachCornerFollowTheEdits)
{
    TDB_NETLIST nl;
    TDB_CORNER* corner[3] = {nl.add_corner("slow"), nl.add_corner("fast"), nl.add_corner("slow_cold")};
    TDB_RE_HOP_MANAGER& hops = nl.get_re_hop_manager();
    const int root = hops.create_hop(KGL::INVALID_ID, 0x80000001u, 0);
    const int leaf = hops.create_hop(root, 0x80000002u, 0);
    for (int c = 0; c < 3; ++c) {
        hops.set_hop_delays(root, c, 100 * (c + 1), 0, 0, 0);
        hops.set_hop_delays(leaf, c, 10 * (c + 1), 0, 0, 0);
    }
    const auto max_rise = [&](int c) { return nl.get_re_hop_delays(corner[c]).get_re_hop(leaf)[0]; };
    const TDB_RE_HOP_DELAYS& slow = nl.get_re_hop_delays(corner[0]);
    EXPECT_NEAR(slow.get_re_hop(leaf)[0], 110e-12f, 1e-15f);

    // Only the fast corner is read after the edit; the slow table held here
    // follows it, and the cold corner's first read sees it as well.
    for (int c = 0; c < 3; ++c) hops.set_hop_delays(root, c, 1000 * (c + 1), 0, 0, 0);
    EXPECT_NEAR(max_rise(1), 2020e-12f, 1e-14f);
    EXPECT_NEAR(slow.get_re_hop(leaf)[0], 1010e-12f, 1e-14f);
    EXPECT_NEAR(max_rise(2), 3030e-12f, 1e-14f);
    EXPECT_EQ(&nl.get_re_hop_delays(corner[0]), &slow);

    hops.override_re_hop_delay(leaf, 2, 0, 5e-12f);
    EXPECT_NEAR(max_rise(1), 2020e-12f, 1e-14f);
    EXPECT_NEAR(slow.get_re_hop(leaf)[0], 1010e-12f, 1e-14f);
    EXPECT_NEAR(max_rise(2), 5e-12f, 1e-15f);
}

// The integer sums along the parents, every corner at once; a corner whose
// own delays a hop lacks adds nothing there. Released hops leave no trace.
TEST(HostTdbNetlist, CumulativeHopDelaysSumTheParentsAndGoWithTheHops)
{
    TDB_NETLIST nl;
    nl.add_corner("slow");
    nl.add_corner("fast");
    TDB_RE_HOP_MANAGER& hops = nl.get_re_hop_manager();
    const int root = hops.create_hop(KGL::INVALID_ID, DEV_ILLEGAL_GLOBAL_ID, 2);
    const int mid = hops.create_hop(root, 0x80000002u, 0);
    const int leaf = hops.create_hop(mid, 0x80000003u, 0);
    const std::array<int, 4> own[3][2] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}}, {{50, 40, 60, 45}, {-5, -7, 3, 2}}, {{10, 5, 20, 15}, {1, 2, 3, 4}}};
    hops.set_all_hop_delays(root, own[0]);
    hops.set_all_hop_delays(mid, own[1]);
    hops.set_hop_delays(leaf, 0, 10, 5, 20, 15);
    std::array<int, 4> cum[TDB_MAX_CORNERS];
    hops.get_cumulative_hop_delays(leaf, cum);
    EXPECT_EQ(cum[0], (std::array<int, 4>{60, 45, 80, 60}));
    EXPECT_EQ(cum[1], (std::array<int, 4>{-5, -7, 3, 2}));
    hops.set_all_hop_delays(leaf, own[2]);
    hops.get_cumulative_hop_delays(leaf, cum);
    EXPECT_EQ(cum[1], (std::array<int, 4>{-4, -5, 6, 6}));
    hops.get_cumulative_hop_delays(root, cum);
    EXPECT_EQ(cum[0], (std::array<int, 4>{}));

    TDB_NODE* a = nl.create_node("a", 0);
    TDB_NODE* b = nl.create_node("b", 0);
    TDB_EDGE* e = nl.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    nl.override_re_hop_for_ic_edge(e, leaf);
    ASSERT_EQ(nl.get_re_hop_for_ic_edge(e), leaf);
    nl.release_re_hops();
    EXPECT_EQ(hops.num_hops(), 0);
    EXPECT_EQ(nl.get_re_hop_for_ic_edge(e), KGL::INVALID_ID);
    EXPECT_EQ(hops.get_gid(root), DEV_ILLEGAL_GLOBAL_ID);
    // Hops made afresh start from id 0 and keep their delays.
    const int again = hops.create_hop(KGL::INVALID_ID, 0x80000004u, 0);
    EXPECT_EQ(again, 0);
    hops.set_all_hop_delays(again, own[1]);
    hops.get_cumulative_hop_delays(again, cum);
    EXPECT_EQ(cum[0], own[1][0]);
    EXPECT_EQ(cum[1], own[1][1]);
}

namespace {

// Records deletions; can detach itself on the first one.
class RECORDER : public TDB_CALLBACK_INTERFACE
{
public:
    RECORDER(TDB_NETLIST* nl, bool detach_on_first) : m_nl(nl), m_detach(detach_on_first) {}
    void tdb_callback_edge_delete(TDB_EDGE* edge, TDB_NETLIST* nl) override
    {
        // The edge is still in the netlist while observers hear of it.
        EXPECT_EQ(nl->get_edge(edge->get_id()), edge);
        m_deleted.push_back(edge->get_id());
        if (m_detach) nl->attach_or_detach_observer(TDB_CALLBACK_TYPE_NETLIST, this, false);
    }
    void tdb_callback_edge_create(TDB_EDGE* edge, TDB_NETLIST*) override { m_created.push_back(edge->get_id()); }
    std::vector<int> m_deleted;
    std::vector<int> m_created;

private:
    TDB_NETLIST* m_nl;
    bool m_detach;
};

}  // namespace

TEST(HostTdbNetlist, ObserversHearOfEdgeDeletionsWhileAttached)
{
    TDB_NETLIST nl;
    TDB_NODE* a = nl.create_node("a", 0);
    TDB_NODE* b = nl.create_node("b", 0);
    std::vector<TDB_EDGE*> e;
    for (int i = 0; i < 4; ++i) e.push_back(nl.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB));
    RECORDER stay(&nl, false);
    RECORDER leave(&nl, true);
    nl.attach_or_detach_observer(TDB_CALLBACK_TYPE_NETLIST, &stay, true);
    nl.attach_or_detach_observer(TDB_CALLBACK_TYPE_NETLIST, &stay, true);  // once only
    nl.attach_or_detach_observer(TDB_CALLBACK_TYPE_NETLIST, &leave, true);
    nl.delete_edge(e[1]);
    nl.delete_edge(e[2]);
    EXPECT_EQ(stay.m_deleted, std::vector<int>({1, 2}));
    EXPECT_EQ(leave.m_deleted, std::vector<int>({1}));
    {
        RECORDER scoped(&nl, false);
        nl.attach_or_detach_observer(TDB_CALLBACK_TYPE_NETLIST, &scoped, true);
        nl.create_edge_internal(b, a, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        EXPECT_EQ(scoped.m_created.size(), 1u);
    }
    // The destroyed observer took itself out; deleting a node's edges reaches
    // the one still attached.
    nl.delete_node(b);
    EXPECT_EQ(stay.m_deleted.size(), 5u);
    nl.attach_or_detach_observer(TDB_CALLBACK_TYPE_NETLIST, &stay, false);
    nl.delete_edge(nl.create_edge_internal(a, a, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB));
    EXPECT_EQ(stay.m_deleted.size(), 5u);
}

TEST(HostTdbNetlist, CellsTieNodesToAtoms)
{
    TDB_NETLIST nl;
    TDB_NETLIST_CELL* cell = nl.create_cell(7, nullptr);
    TDB_NODE* r = nl.create_node("ff~reg", TDB_NODE_FLAG_REG, 7);
    TDB_NODE* d = nl.create_node("ff~d", 0, 7);
    EXPECT_EQ(nl.get_cell_from_tdb_node(r), cell);
    EXPECT_EQ(cell->find_node(&nl, "ff~reg", true), r);
    EXPECT_EQ(cell->find_node(&nl, "ff~reg", false), nullptr);
    nl.delete_node(d);
    EXPECT_EQ(cell->get_node_ids(), std::vector<int>({r->get_id()}));
    nl.delete_cell(7);
    EXPECT_EQ(nl.get_cell_from_atom_id(7), nullptr);
    EXPECT_EQ(r->get_atom_id(), -1);
}

TEST(HostTdbNetlist, DelaySelectorsAndTheEightValueView)
{
    TDB_NETLIST nl;
    TDB_CORNER* slow = nl.add_corner("slow");
    TDB_NODE* a = nl.create_node("a", 0);
    TDB_NODE* b = nl.create_node("b", 0);
    TDB_EDGE* e = nl.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    e->set_4_delays(100, 80, 120, 70, slow);
    // Selectors 0..6: rise, fall, the worse of both, the larger of both, and
    // 4..6 reading like fall, rise, fall.
    const int max_by_selector[7] = {100, 120, 120, 120, 120, 100, 120};
    const int min_by_selector[7] = {80, 70, 70, 80, 70, 80, 70};
    for (int t = 0; t < 7; ++t) {
        EXPECT_EQ(e->get_delay(TDB_MAX, static_cast<TDB_DELAY_EDGE>(t), slow), max_by_selector[t]) << t;
        EXPECT_EQ(e->get_delay(TDB_MIN, static_cast<TDB_DELAY_EDGE>(t), slow), min_by_selector[t]) << t;
    }
    EXPECT_EQ(l_internal_error([&] { e->get_delay(TDB_MAX, static_cast<TDB_DELAY_EDGE>(7), slow); }),
              "transition is a valid TDB_DELAY_EDGE");

    // Each output transition's delay for both input transitions.
    EXPECT_EQ(TDB_EDGE::get_all_delays(e, slow), (TDB_ALL_DELAYS{100, 120, 100, 120, 80, 70, 80, 70}));

    // Writing the view folds the two input transitions: larger max, smaller
    // min, a missing value ignored.
    TDB_EDGE* f = nl.create_edge_internal(b, a, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    const int M = TDB_MISSING_DELAY;
    f->set_or_add_all_delays({M, 130, 110, 125, 60, 95, 75, M}, false, slow);
    int d[4];
    f->get_4_delays(d[0], d[1], d[2], d[3], slow);
    EXPECT_EQ(std::vector<int>(d, d + 4), std::vector<int>({110, 60, 130, 95}));
    // Adding: missing template values leave a delay alone, a missing delay
    // counts as 0.
    f->set_4_delays(M, 10, 20, 30, slow);
    f->set_or_add_all_delays({5, 5, 5, 5, M, 5, M, 5}, true, slow);
    f->get_4_delays(d[0], d[1], d[2], d[3], slow);
    EXPECT_EQ(std::vector<int>(d, d + 4), std::vector<int>({5, 10, 25, 35}));
    // The view read from one edge and written to another copies its delays.
    f->set_or_add_all_delays(TDB_EDGE::get_all_delays(e, slow), false, slow);
    EXPECT_EQ(TDB_EDGE::get_all_delays(f, slow), TDB_EDGE::get_all_delays(e, slow));

    // Single delays: rise for 0 and 5, fall for 1, 4, 6, both for 2 and 3.
    f->set_or_add_delay(200, TDB_MAX, TDB_DELAY_EDGE_FALL, false, slow);
    f->set_or_add_delay(5, TDB_MIN, TDB_DELAY_EDGE_BOTH, true, slow);
    f->set_or_add_delay(150, TDB_MAX, static_cast<TDB_DELAY_EDGE>(5), false, slow);
    f->get_4_delays(d[0], d[1], d[2], d[3], slow);
    EXPECT_EQ(std::vector<int>(d, d + 4), std::vector<int>({150, 85, 200, 75}));
}

TEST(HostTdbNetlist, HopDelayTablesLiveInPagesAndKeepTheirAddress)
{
    TDB_NETLIST nl;
    TDB_CORNER* slow = nl.add_corner("slow");
    TDB_RE_HOP_MANAGER& hops = nl.get_re_hop_manager();
    int prev = KGL::INVALID_ID;
    for (int i = 0; i < 300; ++i) {
        prev = hops.create_hop(prev, 0x80000000u + static_cast<unsigned>(i), 0);
        if (i != 5) hops.set_hop_delays(prev, 0, 1, 1, 2, 2);
    }
    const TDB_RE_HOP_DELAYS& t = nl.get_re_hop_delays(slow);
    ASSERT_EQ(t.size(), 300);
    // Hop 299 is slot 43 of page 1; the rest of that page holds default
    // records without delays.
    const TDB_RE_HOP_DELAYS::STORE& store = t.get_store();
    ASSERT_EQ(store.page_count(), 2);
    EXPECT_EQ(&store.page_table()[1][43], &store[299]);
    EXPECT_EQ(store.page_table()[1][44][0], TDB_RE_HOP_DELAYS::NO_DELAY);
    // Hops 0..4 are cumulative; from hop 5 on (no delays of its own) none has
    // delays.
    EXPECT_TRUE(t.has_re_hop(4));
    EXPECT_NEAR(t.get_re_hop(4)[1], 10e-12f, 1e-16f);
    EXPECT_FALSE(t.has_re_hop(5));
    EXPECT_FALSE(t.has_re_hop(299));
    EXPECT_FALSE(t.has_re_hop(300));
    // After a change the table is rebuilt in place.
    hops.set_hop_delays(5, 0, 1, 1, 2, 2);
    const TDB_RE_HOP_DELAYS& again = nl.get_re_hop_delays(slow);
    EXPECT_EQ(&again, &t);
    EXPECT_TRUE(t.has_re_hop(299));
    EXPECT_NEAR(t.get_re_hop(299)[3], 600e-12f, 1e-14f);
}

TEST(HostTdbNetlist, ReservedEdgesMadeBySeveralTasksMatchEdgesMadeOneAfterAnother)
{
    // Groups of nodes, each joined by edges of its own (ids interleaved
    // across the groups, mixed fan-in types, pairs repeated), on nodes that
    // already have edges; one netlist makes them one after another, the
    // other reserves them and makes each group's on a thread of its own.
    constexpr int groups = 4, per_group = 5, edges = 96;
    struct END
    {
        int src, dst;
        TDB_EDGE_FANIN_TYPE type;
    };
    std::vector<END> ends;
    for (int k = 0; k < edges; ++k) {
        const int g = k % groups, j = k / groups;
        ends.push_back({g * per_group + j % per_group, g * per_group + (j * 3 + 1) % per_group,
                        static_cast<TDB_EDGE_FANIN_TYPE>((j * 7) % 3)});
    }
    TDB_NETLIST one, reserved;
    for (TDB_NETLIST* nl : {&one, &reserved}) {
        nl->add_corner("slow");
        nl->add_corner("fast");
        for (int i = 0; i < groups * per_group; ++i) nl->create_node("n" + std::to_string(i), 0);
        for (int i = 0; i + 1 < groups * per_group; i += 2)
            nl->create_edge_internal(nl->get_node(i), nl->get_node(i + 1), TDB_EDGE_FANIN_TYPE_SYNCH);
    }
    const int first = one.get_edge_count();
    for (const END& e : ends) one.create_edge_internal(one.get_node(e.src), one.get_node(e.dst), e.type);
    EXPECT_EQ(reserved.reserve_edges(edges), first);
    EXPECT_EQ(reserved.get_edge_count(), first + edges);
    std::vector<std::thread> tasks;
    for (int g = 0; g < groups; ++g)
        tasks.emplace_back([&, g] {
            for (int k = g; k < edges; k += groups)
                reserved.make_reserved_edge(first + k, reserved.get_node(ends[k].src), reserved.get_node(ends[k].dst),
                                            ends[k].type);
        });
    for (std::thread& t : tasks) t.join();

    auto lists = [](const TDB_NETLIST& nl) {
        std::vector<std::vector<int>> out;
        for (int i = 0; i < nl.get_node_count(); ++i) {
            const TDB_NODE* n = nl.get_node(i);
            std::vector<int> fanin, fanout;
            for (TDB_EDGE_ITER it = n->begin_fanin(); it != TDB_NODE::end_edges(); ++it)
                fanin.push_back((*it)->get_id());
            for (TDB_EDGE_ITER it = n->begin_fanout(); it != TDB_NODE::end_edges(); ++it)
                fanout.push_back((*it)->get_id());
            out.push_back(fanin);
            out.push_back(fanout);
        }
        for (int id = 0; id < nl.get_edge_count(); ++id) {
            const TDB_EDGE* e = nl.get_edge(id);
            out.push_back({e->get_src_id(), e->get_dst_id(), static_cast<int>(e->get_flags())});
        }
        return out;
    };
    EXPECT_EQ(lists(reserved), lists(one));
    EXPECT_EQ(reserved.get_edit_count(), one.get_edit_count());
    // The new edges have their delay pages in every corner, and a later
    // removal (which needs the back links of the fan-out lists) keeps the
    // lists alike.
    for (TDB_NETLIST* nl : {&one, &reserved}) {
        TDB_EDGE* last = nl->get_edge(nl->get_edge_count() - 1);
        last->set_4_delays(1, 2, 3, 4, nl->get_corner(1));
        int d[4];
        last->get_4_delays(d[0], d[1], d[2], d[3], nl->get_corner(1));
        EXPECT_EQ(std::vector<int>(d, d + 4), std::vector<int>({1, 2, 3, 4}));
        nl->delete_edge(nl->get_edge(first + 2 * groups));
        nl->create_edge_internal(nl->get_node(0), nl->get_node(1), TDB_EDGE_FANIN_TYPE_CLOCK);
    }
    EXPECT_EQ(lists(reserved), lists(one));

    // No reservation while an edge id is free or an observer hears of edits.
    reserved.delete_edge(reserved.get_edge(first));
    EXPECT_FALSE(l_internal_error([&] { reserved.reserve_edges(1); }).empty());
    TDB_NETLIST watched;
    RECORDER observer(&watched, false);
    watched.attach_or_detach_observer(TDB_CALLBACK_TYPE_NETLIST, &observer, true);
    EXPECT_FALSE(l_internal_error([&] { watched.reserve_edges(1); }).empty());
}
