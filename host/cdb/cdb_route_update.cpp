#include "host/cdb/cdb_route_update.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/parallel_sort.h>
#include <type_traits>
#include <unordered_map>

#include "h/ktl_unmade_allocator.h"
#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/msg/msg.h"

// A flip-flop placed at a routing-element gid, with its data input and
// output; false for any other atom.
bool cdb_placed_register_terms(const CDB_ATOM_NODE* a, const CDB_ATOM_ITERM*& d, const CDB_ATOM_OTERM*& q)
{
    d = nullptr;
    q = nullptr;
    const unsigned int gid = static_cast<unsigned int>(a->get_location_index());
    if (!a->is_ff() || (gid & 0x80000000u) == 0 || gid == 0xFFFFFFFFu) return false;
    d = a->get_input_term_by_type(DB_IPORT_D);
    q = a->get_output_term_by_type(DB_OPORT_REG_OUT);
    return d != nullptr && q != nullptr;
}

namespace {

// Calls f(i, out) for i from 0 to n - 1 on the host's threads, in chunks
// of a fixed size, and returns what f appended to out, in index order. A
// vector V with unset elements is filled on the threads too.
template <class T, class V = std::vector<T>, class F>
V l_gather(size_t n, const F& f)
{
    constexpr size_t L_CHUNK = 4096;
    std::vector<std::vector<T>> parts((n + L_CHUNK - 1) / L_CHUNK);
    tbb::parallel_for(size_t(0), parts.size(), [&](size_t c) {
        for (size_t i = c * L_CHUNK; i < std::min(n, (c + 1) * L_CHUNK); ++i) f(i, parts[c]);
    });
    if constexpr (std::is_same<V, std::vector<T>>::value) {
        if (parts.size() == 1) return std::move(parts.front());
        size_t total = 0;
        for (const std::vector<T>& part : parts) total += part.size();
        V out;
        out.reserve(total);
        for (const std::vector<T>& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    } else {
        std::vector<size_t> at(parts.size() + 1, 0);
        for (size_t c = 0; c < parts.size(); ++c) at[c + 1] = at[c] + parts[c].size();
        V out;
        out.resize(at.back());
        tbb::parallel_for(size_t(0), parts.size(), [&](size_t c) {
            std::copy(parts[c].begin(), parts[c].end(), out.begin() + static_cast<std::ptrdiff_t>(at[c]));
        });
        return out;
    }
}

// Union-find over ids 0 to size() - 1 with path halving; a set's root is
// its lowest id.
struct L_UNION_FIND
{
    std::vector<int> up;

    explicit L_UNION_FIND(size_t n = 0) : up(n)
    {
        for (size_t i = 0; i < n; ++i) up[i] = static_cast<int>(i);
    }
    size_t size() const { return up.size(); }
    int add()
    {
        up.push_back(static_cast<int>(up.size()));
        return up.back();
    }
    int root(int x)
    {
        while (up[static_cast<size_t>(x)] != x) {
            up[static_cast<size_t>(x)] = up[static_cast<size_t>(up[static_cast<size_t>(x)])];
            x = up[static_cast<size_t>(x)];
        }
        return x;
    }
    void join(int a, int b)
    {
        a = root(a);
        b = root(b);
        if (a != b) up[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
    // Items 0 to n - 1, item i in the set of id set_of(i), set by set into
    // `items` (as item(i)): the sets numbered by their first item, each in
    // item order; `begin`: where each set starts, and the end.
    template <class SET, class ITEM>
    void buckets(size_t n, const SET& set_of, const ITEM& item, std::vector<size_t>& items, std::vector<size_t>& begin)
    {
        std::vector<int> number(up.size(), -1);
        std::vector<size_t> bucket(n);
        begin.clear();
        for (size_t i = 0; i < n; ++i) {
            int& g = number[static_cast<size_t>(root(set_of(i)))];
            if (g < 0) {
                g = static_cast<int>(begin.size());
                begin.push_back(0);
            }
            bucket[i] = static_cast<size_t>(g);
            ++begin[bucket[i]];
        }
        size_t at = 0;
        for (size_t& b : begin) {
            const size_t count = b;
            b = at;
            at += count;
        }
        begin.push_back(at);
        items.resize(n);
        std::vector<size_t> fill(begin.begin(), begin.end() - 1);
        for (size_t i = 0; i < n; ++i) items[fill[bucket[i]]++] = item(i);
    }
};

// The drivers of the routes, in uid order. The table is indexed by uid:
// spans of it below the netlist's bound are read on the host's threads;
// should a route lie beyond, the table is walked whole.
std::vector<const CDB_ATOM_OTERM*> l_route_drivers(const CDB_RE_ROUTING& routing)
{
    constexpr size_t L_SPAN = size_t(1) << 16;
    const CDB_ATOM_NETLIST* nl = routing.get_atom_netlist();
    const size_t bound = nl == nullptr ? 0 : static_cast<size_t>(nl->get_oterm_uid_bound());
    std::vector<std::vector<const CDB_ATOM_OTERM*>> parts((bound + L_SPAN - 1) / L_SPAN);
    tbb::parallel_for(size_t(0), parts.size(), [&](size_t c) {
        // Filled apart and stored at the end: the parts' records share
        // cache lines.
        std::vector<const CDB_ATOM_OTERM*> part;
        for (size_t u = c * L_SPAN; u < std::min(bound, (c + 1) * L_SPAN); ++u)
            if (routing.find_tree_of_uid(static_cast<int>(u)) != nullptr)
                part.push_back((*CDB_RE_ROUTING::TREE_ITERATOR(&routing, u)).first);
        parts[c] = std::move(part);
    });
    std::vector<const CDB_ATOM_OTERM*> drivers;
    drivers.reserve(routing.num_trees());
    for (const auto& part : parts) drivers.insert(drivers.end(), part.begin(), part.end());
    if (drivers.size() == routing.num_trees()) return drivers;
    drivers.clear();
    for (const auto& t : routing.trees()) drivers.push_back(t.first);
    return drivers;
}

// The data input of the register whose output q leads a route from the
// element it is no longer placed at (or that is deleted), else null.
const CDB_ATOM_ITERM* l_unplaced_register_input(const CDB_ATOM_OTERM* q, const CDB_RE_ROUTE_TREE& lower)
{
    if (lower.nodes.empty()) return nullptr;
    const unsigned int gid = lower.nodes.front().gid;
    const CDB_ATOM_NODE* r = q->get_my_node();
    if (!r->is_ff() || (gid & 0x80000000u) == 0 || q->get_port_type() != DB_OPORT_REG_OUT) return nullptr;
    if (r->get_parent_netlist() != nullptr && static_cast<unsigned int>(r->get_location_index()) == gid) return nullptr;
    return r->get_input_term_by_type(DB_IPORT_D);
}

// The outputs that have a route, deleted atoms' among them, in atom-id and
// output order.
std::vector<const CDB_ATOM_OTERM*> l_routed_outputs(const CDB_RE_ROUTING& routing)
{
    using KEY = std::pair<decltype(std::declval<const CDB_ATOM_NODE&>().get_id()), std::ptrdiff_t>;
    using KEYED = std::pair<KEY, const CDB_ATOM_OTERM*>;
    const std::vector<const CDB_ATOM_OTERM*> drivers = l_route_drivers(routing);
    std::vector<KEYED> keyed = l_gather<KEYED>(drivers.size(), [&drivers](size_t i, std::vector<KEYED>& out) {
        const CDB_ATOM_OTERM* o = drivers[i];
        const auto& own = o->get_my_node()->oterms();
        const auto at = std::find_if(own.begin(), own.end(), [o](const auto& p) { return p.get() == o; });
        out.push_back({KEY(o->get_my_node()->get_id(), at - own.begin()), o});
    });
    // The keys are distinct: the order does not depend on the threads.
    tbb::parallel_sort(keyed.begin(), keyed.end(), [](const KEYED& a, const KEYED& b) { return a.first < b.first; });
    std::vector<const CDB_ATOM_OTERM*> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed) out.push_back(k.second);
    return out;
}

// The node a split drops from a route stays in place, marked by this parent,
// until L_SPLITTER::finish: the indices of the others stay, so that splits
// of one route cost what lies below their element, not the whole route.
constexpr int L_DROPPED = -2;
// Likewise a leaf a split takes from a route keeps its place with this node
// until L_SPLITTER::finish, and reads as no leaf.
constexpr int L_GONE = -3;

// A placed register whose route may split: its data input d, output q, and
// d's driver, with the uids of both outputs; gid: the element it is placed
// at.
struct L_REGISTER
{
    const CDB_ATOM_ITERM* d;
    const CDB_ATOM_OTERM* q;
    const CDB_ATOM_OTERM* driver;
    size_t driver_uid;
    size_t q_uid;
    unsigned int gid;
};
using L_REGISTERS = std::vector<L_REGISTER, KTL_UNMADE_ALLOCATOR<L_REGISTER>>;

// A group of registers of which many split one route, the hub's: the
// parts of the group that share nothing but the hub's route, each touching
// only the subtrees of the hub below its elements (and its inputs' leaves,
// given their slots beforehand so that the hub's leaves do not move), may
// split on several threads at once. regs: the parts' registers, each part
// ascending, the parts by their first register; begin: where each starts
// (and the end). No hub: the group stays whole.
struct L_HUB_PARTS
{
    size_t hub = std::numeric_limits<size_t>::max();
    std::vector<size_t> regs;
    std::vector<size_t> begin;
};

// What the splits of one update share: where each routing element sits in
// the routes (uid of the route's driver and index) and the placed registers.
// Splits of registers in different groups (L_GROUPING) touch disjoint
// entries, so the groups may split on several threads at once.
class L_SPLITS
{
public:
    explicit L_SPLITS(CDB_RE_ROUTING& routing) : m_routing(routing)
    {
        const std::vector<const CDB_ATOM_OTERM*> drivers = l_route_drivers(routing);
        CDB_ATOM_NETLIST* nl = routing.get_atom_netlist();
        m_drivers.assign(static_cast<size_t>(nl->get_oterm_uid_bound()), nullptr);
        const std::vector<size_t> sizes = l_gather<size_t>(drivers.size(), [&](size_t i, std::vector<size_t>& out) {
            m_drivers[static_cast<size_t>(drivers[i]->get_uid())] = drivers[i];
            if (out.empty()) out.push_back(0);
            out.back() += routing.find_tree(drivers[i])->nodes.size();
        });
        size_t total = 0;
        for (const size_t n : sizes) total += n;
        // Element numbers far beyond the node count are not indexed.
        m_limit = 4 * total + (1u << 20);
        m_aux_at.assign(m_drivers.size(), -1);
        m_unindexed.reserve(m_drivers.size());
        m_made.assign(m_drivers.size(), nullptr);
        // Splits only move elements between routes: the positions cover
        // every element of the routes from here on.
        const std::vector<size_t> tops = l_gather<size_t>(drivers.size(), [&](size_t i, std::vector<size_t>& out) {
            size_t top = 0;
            for (const CDB_RE_ROUTE_TREE::NODE& node : routing.find_tree(drivers[i])->nodes)
                if (indexed(node.gid)) top = std::max(top, (node.gid & ~0x80000000u) + size_t(1));
            if (out.empty()) out.push_back(top);
            out.back() = std::max(out.back(), top);
        });
        m_pos.resize(tops.empty() ? 0 : *std::max_element(tops.begin(), tops.end()));
        // Each route up to its first node that is no indexed element: an
        // element a single such node holds has its position, one that more
        // hold is looked up by scans, whatever the order of the routes.
        const std::unique_ptr<std::atomic<int>[]> holders(new std::atomic<int>[m_pos.size()]());
        m_unindexed_uids = l_gather<size_t>(drivers.size(), [&](size_t i, std::vector<size_t>& out) {
            const CDB_ATOM_OTERM* o = drivers[i];
            const CDB_RE_ROUTE_TREE& tree = *routing.find_tree(o);
            for (size_t k = 1; k < tree.nodes.size(); ++k) {
                const unsigned int gid = tree.nodes[k].gid;
                if (!indexed(gid)) {
                    m_unindexed.set(o, 1);
                    out.push_back(static_cast<size_t>(o->get_uid()));
                    return;
                }
                const size_t el = gid & ~0x80000000u;
                if (holders[el].fetch_add(1, std::memory_order_relaxed) == 0)
                    m_pos[el] = {o->get_uid(), static_cast<int>(k)};
            }
        });
        constexpr size_t L_BLOCK = size_t(1) << 16;
        tbb::parallel_for(size_t(0), (m_pos.size() + L_BLOCK - 1) / L_BLOCK, [&](size_t b) {
            for (size_t el = b * L_BLOCK; el < std::min(m_pos.size(), (b + 1) * L_BLOCK); ++el)
                if (holders[el].load(std::memory_order_relaxed) > 1) m_pos[el].owner = L_SHARED;
        });
    }

    // The driver uid of the route holding element el as the positions have
    // it: -1 for none or more than one.
    int owner(size_t el) const { return el < m_pos.size() ? std::max(m_pos[el].owner, -1) : -1; }
    // The uids of the routes whose elements are looked up by scans.
    const std::vector<size_t>& unindexed_uids() const { return m_unindexed_uids; }
    // The route of the driver with uid u, null when it has none; the routes
    // made by splits not yet handed on (L_SPLITTER::finish) included.
    const CDB_RE_ROUTE_TREE* find_route(size_t u) const
    {
        const CDB_RE_ROUTE_TREE* made = u < m_made.size() ? m_made[u] : nullptr;
        return made != nullptr ? made : m_routing.find_tree_of_uid(static_cast<int>(u));
    }
    // Whether gid is a routing element whose position is kept.
    bool indexed(unsigned int gid) const { return (gid & 0x80000000u) != 0 && (gid & ~0x80000000u) < m_limit; }

    // The index of `gid` in the route of the driver with uid u, -1 when the
    // route does not use it (the first such node, dropped nodes aside).
    int find(size_t u, const CDB_RE_ROUTE_TREE& tree, unsigned int gid) const
    {
        if (tree.nodes.empty()) return -1;
        if (tree.nodes.front().gid == gid) return 0;
        if (u < m_drivers.size() && m_unindexed.find(m_drivers[u]) != 0) return scan(tree, gid);
        const size_t el = gid & ~0x80000000u;
        if ((gid & 0x80000000u) == 0 || el >= m_pos.size()) return -1;
        if (m_pos[el].owner == L_SHARED) return scan(tree, gid);
        if (m_pos[el].owner != static_cast<int>(u)) return -1;
        const size_t i = static_cast<size_t>(m_pos[el].index);
        return i < tree.nodes.size() && tree.nodes[i].gid == gid && tree.nodes[i].parent != L_DROPPED
                   ? static_cast<int>(i)
                   : -1;
    }

    // The placed registers of the netlist.
    void add_registers(const L_REGISTERS& regs)
    {
        m_reg_by_q.assign(m_drivers.size(), -1);
        m_regs.reserve(regs.size());
        for (const L_REGISTER& r : regs) {
            if (m_reg_by_q.size() <= r.q_uid) m_reg_by_q.resize(r.q_uid + 1, -1);
            m_reg_by_q[r.q_uid] = static_cast<int>(m_regs.size());
            m_regs.push_back({r.gid, r.driver_uid});
        }
    }

private:
    friend class L_SPLITTER;

    // owner: the driver uid of the route holding the element, -1 none,
    // L_SHARED when more than one node holds it.
    static constexpr int L_SHARED = -2;
    struct POS
    {
        int owner = -1;
        int index = 0;
    };

    void index(const CDB_ATOM_OTERM* driver, const CDB_RE_ROUTE_TREE& tree)
    {
        const size_t u = static_cast<size_t>(driver->get_uid());
        for (size_t i = 1; i < tree.nodes.size(); ++i) {
            const unsigned int gid = tree.nodes[i].gid;
            // The positions cover the elements of every route already.
            if (!indexed(gid) || (gid & ~0x80000000u) >= m_pos.size()) {
                m_unindexed.set(driver, 1);
                return;
            }
            POS& pos = m_pos[gid & ~0x80000000u];
            if (pos.owner == L_SHARED) continue;
            // An element that another live node holds too: looked up by scans.
            if (pos.owner >= 0 && (pos.owner != static_cast<int>(u) || pos.index != static_cast<int>(i)) &&
                holds(pos, gid)) {
                pos.owner = L_SHARED;
                continue;
            }
            pos.owner = static_cast<int>(u);
            pos.index = static_cast<int>(i);
        }
    }
    // Whether the route of pos.owner still holds gid, live, at pos.index.
    bool holds(const POS& pos, unsigned int gid) const
    {
        const CDB_RE_ROUTE_TREE* t = find_route(static_cast<size_t>(pos.owner));
        const size_t i = static_cast<size_t>(pos.index);
        return t != nullptr && i < t->nodes.size() && t->nodes[i].gid == gid && t->nodes[i].parent != L_DROPPED;
    }
    static int scan(const CDB_RE_ROUTE_TREE& tree, unsigned int gid)
    {
        for (size_t i = 1; i < tree.nodes.size(); ++i)
            if (tree.nodes[i].gid == gid && tree.nodes[i].parent != L_DROPPED) return static_cast<int>(i);
        return -1;
    }

public:
    // The parts of the group members[0, count) around its hub, if it has one.
    // first: the registers by driver uid (driven[first[u]] up to
    // driven[first[u + 1]]).
    L_HUB_PARTS hub_parts(const L_REGISTERS& regs, const std::vector<size_t>& first, const size_t* members,
                          size_t count);
    // Drops the leaf slots hub_parts gave the hub's route.
    void end_hub(size_t hub);

private:
    bool fed_through_registers_below(const CDB_RE_ROUTE_TREE& tree, size_t live, int e, int leaf,
                                     const CDB_ATOM_ITERM* sink, size_t q_uid) const;
    // The route of the driver `o`, which has one.
    CDB_RE_ROUTE_TREE& route(const CDB_ATOM_OTERM* o)
    {
        CDB_RE_ROUTE_TREE* made = m_made[static_cast<size_t>(o->get_uid())];
        return made != nullptr ? *made : m_routing.tree(o);
    }

    CDB_RE_ROUTING& m_routing;
    size_t m_limit = 0;
    std::vector<const CDB_ATOM_OTERM*> m_drivers;         // by uid, routes' drivers
    std::vector<POS> m_pos;                               // by element number
    CDB_TERM_TABLE<CDB_ATOM_OTERM, char> m_unindexed{0};  // routes' drivers
    std::vector<size_t> m_unindexed_uids;                 // those unindexed at the start
    std::vector<int> m_aux_at;                            // by driver uid, index in its splitter's records or -1
    std::vector<int> m_reg_by_q;                          // by output uid, index in m_regs or -1
    std::vector<std::pair<unsigned int, size_t>> m_regs;  // element, driver uid
    // By driver uid: the route a splitter made and holds, or null.
    std::vector<CDB_RE_ROUTE_TREE*> m_made;
    // Held while routes made go into the routing.
    std::mutex m_made_mutex;
};

L_HUB_PARTS L_SPLITS::hub_parts(const L_REGISTERS& regs, const std::vector<size_t>& first, const size_t* members,
                                size_t count)
{
    L_HUB_PARTS out;
    if (!m_unindexed_uids.empty() || count == 0) return out;
    // The hub: the driver of the most registers, the lowest uid of those.
    size_t hub = 0, most = 0;
    for (size_t k = 0; k < count; ++k) {
        const size_t u = regs[members[k]].driver_uid;
        const size_t n = first[u + 1] - first[u];
        if (n > most || (n == most && u < hub)) {
            hub = u;
            most = n;
        }
    }
    const CDB_RE_ROUTE_TREE* tree = find_route(hub);
    if (most < 2 || tree == nullptr || tree->nodes.empty() || m_unindexed.find(m_drivers[hub]) != 0) return out;
    // Subtree ends in preorder.
    const size_t n = tree->nodes.size();
    std::vector<int> end(n, 0);
    std::vector<int> stack;
    for (size_t i = 0; i < n; ++i) {
        const int p = tree->nodes[i].parent;
        while (!stack.empty() && stack.back() != p) {
            end[static_cast<size_t>(stack.back())] = static_cast<int>(i);
            stack.pop_back();
        }
        if (p < -1 || (p >= 0 && stack.empty())) return out;
        stack.push_back(static_cast<int>(i));
    }
    for (const int k : stack) end[static_cast<size_t>(k)] = static_cast<int>(n);
    // Union-find over the uids the members name; a member stands for its
    // driver's route, or for its output's when the hub drives it.
    std::vector<int> local(m_drivers.size(), -1);
    L_UNION_FIND sets;
    const auto id = [&](size_t u) {
        int& at = local[u];
        if (at < 0) at = sets.add();
        return at;
    };
    const auto join = [&](int a, int b) { sets.join(a, b); };
    std::vector<std::pair<int, int>> in_hub;  // (index in the hub's route, member's id)
    std::vector<std::pair<const CDB_ATOM_ITERM*, int>> slots;
    const unsigned int front = tree->nodes.front().gid;
    for (size_t k = 0; k < count; ++k) {
        const L_REGISTER& r = regs[members[k]];
        const bool top = r.driver_uid == hub;
        if (r.q_uid == hub || (top && r.gid == front)) return out;
        const int self = id(top ? r.q_uid : r.driver_uid);
        join(self, id(r.q_uid));
        if (top) {
            const auto leaf = tree->sink_leaf.find(r.d);
            if (leaf != tree->sink_leaf.end() && leaf->second >= 0) return out;
            if (leaf == tree->sink_leaf.end()) slots.push_back({r.d, L_GONE});
        }
        if (!indexed(r.gid)) continue;
        const size_t el = r.gid & ~0x80000000u;
        if (el >= m_pos.size()) continue;
        // Elements held more than once are looked up by scans of whole
        // routes.
        if (m_pos[el].owner == L_SHARED) return out;
        const int o = owner(el);
        if (o == static_cast<int>(hub))
            in_hub.push_back({m_pos[el].index, self});
        else if (o >= 0)
            join(self, id(static_cast<size_t>(o)));
    }
    // Members at elements in one subtree of the hub's route go together.
    // Two at one element: the chains of registers a split follows down the
    // hub's route could run longer than its branch.
    std::sort(in_hub.begin(), in_hub.end());
    for (size_t k = 1; k < in_hub.size(); ++k)
        if (in_hub[k].first == in_hub[k - 1].first) return out;
    int open_end = -1, open = -1;
    for (const auto& h : in_hub) {
        if (h.first < open_end) {
            join(h.second, open);
            continue;
        }
        open = h.second;
        open_end = end[static_cast<size_t>(h.first)];
    }
    // Parts by their first member.
    sets.buckets(
        count,
        [&](size_t k) {
            const L_REGISTER& r = regs[members[k]];
            return local[r.driver_uid == hub ? r.q_uid : r.driver_uid];
        },
        [&](size_t k) { return members[k]; }, out.regs, out.begin);
    if (out.begin.size() < 3) {  // one part
        out.regs.clear();
        out.begin.clear();
        return out;
    }
    out.hub = hub;
    // Every input the hub drives gets its leaf slot, read as no leaf.
    if (!slots.empty()) {
        CDB_RE_ROUTE_TREE& hub_tree = route(m_drivers[hub]);
        std::vector<std::pair<const CDB_ATOM_ITERM*, int>> leaves;
        leaves.reserve(hub_tree.sink_leaf.size() + slots.size());
        for (const CDB_RE_SINK_LEAVES::LEAF& l : hub_tree.sink_leaf) leaves.push_back({l.first, l.second});
        leaves.insert(leaves.end(), slots.begin(), slots.end());
        hub_tree.sink_leaf.assign(leaves);
    }
    return out;
}

void L_SPLITS::end_hub(size_t hub)
{
    route(m_drivers[hub]).sink_leaf.remove_if([](const CDB_RE_SINK_LEAVES::LEAF& l) { return l.second == L_GONE; });
}

// The splits of one thread: each route's subtree ends while it is in
// preorder, its dropped nodes and its leaves by node, for the routes it split
// so far; scratch per split. The routes it makes and the leaves it adds take
// their room from `store`, which no other thread uses meanwhile and which
// the routing adopts after the splits.
class L_SPLITTER
{
public:
    L_SPLITTER(L_SPLITS& shared, CDB_RE_ARRAY_STORE& store)
        : m_shared(shared),
          m_routing(shared.m_routing),
          m_store(store)
    {}

    void split(const CDB_ATOM_OTERM* driver, int e, const CDB_ATOM_ITERM* d, const CDB_ATOM_OTERM* q);

    // Ends the splits: removes the dropped nodes of the routes split so far,
    // renumbering the others and the leaves, and hands the routes made on to
    // the routing.
    void finish();

private:
    // A leaf by its node. A leaf a split takes keeps its slot as a hole
    // (no sink) with a key in order, so that the list does not shift.
    struct AT
    {
        int node;
        int uid;
        const CDB_ATOM_ITERM* sink;
        bool operator<(const AT& o) const { return node != o.node ? node < o.node : uid < o.uid; }
    };
    // Per split route; its arrays sit in the pools m_ends and m_by.
    struct AUX
    {
        size_t driver_uid = 0;
        // Offset in m_ends of one past each node's subtree; -1: not in preorder.
        std::ptrdiff_t end = -1;
        size_t dropped = 0;
        bool gone = false;  // some leaf is L_GONE
        // The route's leaves, ascending: m_by[by, by + by_size), room for by_cap.
        size_t by = 0, by_size = 0, by_cap = 0;
    };

    // The route's record, made (with its subtree ends and sorted leaves) on
    // its first split.
    AUX& aux(const CDB_ATOM_OTERM* o, const CDB_RE_ROUTE_TREE& tree);
    void preorder_ends(const CDB_RE_ROUTE_TREE& tree, AUX& a);
    AT* by_begin(const AUX& a) { return m_by.data() + a.by; }
    AT* by_end(const AUX& a) { return m_by.data() + a.by + a.by_size; }
    // Inserts l into a's sorted list.
    void by_insert(AUX& a, const AT& l)
    {
        if (a.by_size == a.by_cap) {
            const size_t cap = 2 * a.by_cap + 4;
            const size_t at = m_by.size();
            m_by.resize(at + cap);
            std::copy(m_by.begin() + static_cast<std::ptrdiff_t>(a.by),
                      m_by.begin() + static_cast<std::ptrdiff_t>(a.by + a.by_size),
                      m_by.begin() + static_cast<std::ptrdiff_t>(at));
            a.by = at;
            a.by_cap = cap;
        }
        AT* b = by_begin(a);
        AT* pos = std::lower_bound(b, b + a.by_size, l);
        std::move_backward(pos, b + a.by_size, b + a.by_size + 1);
        *pos = l;
        ++a.by_size;
    }

    // q's route, made empty when it has none.
    CDB_RE_ROUTE_TREE& made_tree(const CDB_ATOM_OTERM* q);

    L_SPLITS& m_shared;
    CDB_RE_ROUTING& m_routing;
    CDB_RE_ARRAY_STORE& m_store;
    // The routes made, kept here (at stable addresses) until finish.
    std::deque<std::pair<const CDB_ATOM_OTERM*, CDB_RE_ROUTE_TREE>> m_made;
    std::vector<AUX> m_aux;        // routes split so far
    std::vector<int> m_ends;       // pool of the AUX subtree ends
    std::vector<AT> m_by;          // pool of the AUX leaf lists
    CDB_RE_ROUTE_TREE m_lower;     // scratch: the route a split makes
    std::vector<char> m_in_lower;  // scratch: which leaves it takes
    std::vector<char> m_below;     // zero between splits
    std::vector<int> m_to;
    std::vector<int> m_stack;
};

void L_SPLITTER::preorder_ends(const CDB_RE_ROUTE_TREE& tree, AUX& a)
{
    const size_t base = m_ends.size();
    m_ends.resize(base + tree.nodes.size(), 0);
    int* end = m_ends.data() + base;
    std::vector<int>& stack = m_stack;
    stack.clear();
    a.end = -1;
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        const int p = tree.nodes[i].parent;
        // A parent off the path from the root: not in preorder.
        if (p == L_DROPPED) {
            m_ends.resize(base);
            return;
        }
        while (!stack.empty() && stack.back() != p) {
            end[stack.back()] = static_cast<int>(i);
            stack.pop_back();
        }
        if (p >= 0 && stack.empty()) {
            m_ends.resize(base);
            return;
        }
        stack.push_back(static_cast<int>(i));
    }
    for (int k : stack) end[k] = static_cast<int>(tree.nodes.size());
    a.end = static_cast<std::ptrdiff_t>(base);
}

L_SPLITTER::AUX& L_SPLITTER::aux(const CDB_ATOM_OTERM* o, const CDB_RE_ROUTE_TREE& tree)
{
    const size_t u = static_cast<size_t>(o->get_uid());
    int& at = m_shared.m_aux_at[u];
    if (at >= 0) return m_aux[static_cast<size_t>(at)];
    at = static_cast<int>(m_aux.size());
    m_aux.emplace_back();
    AUX& a = m_aux.back();
    a.driver_uid = u;
    preorder_ends(tree, a);
    a.by = m_by.size();
    a.by_size = a.by_cap = tree.sink_leaf.size();
    for (const CDB_RE_SINK_LEAVES::LEAF& l : tree.sink_leaf) m_by.push_back({l.second, l.uid, l.first});
    std::sort(by_begin(a), by_end(a));
    return a;
}

// Whether `sink`, whose leaf in `tree` is below element index e, is driven
// by a chain of placed registers fed from the output with uid q_uid, each
// placed at an element on the path from the leaf up to e, above the one it
// feeds. `live` is the route's node count without the dropped ones.
bool L_SPLITS::fed_through_registers_below(const CDB_RE_ROUTE_TREE& tree, size_t live, int e, int leaf,
                                           const CDB_ATOM_ITERM* sink, size_t q_uid) const
{
    const CDB_ATOM_OTERM* first = sink->get_source();
    if (first == nullptr || first->get_uid() < 0) return false;
    size_t src = static_cast<size_t>(first->get_uid());
    int at = leaf;
    for (size_t steps = 0; src != q_uid && steps <= live; ++steps) {
        // Only placed registers with a driver lead on (without one, the
        // chain ends short of q).
        const int k = src < m_reg_by_q.size() ? m_reg_by_q[src] : -1;
        if (k < 0) return false;
        const unsigned int gid = m_regs[static_cast<size_t>(k)].first;
        while (at > e && tree.nodes[static_cast<size_t>(at)].gid != gid)
            at = tree.nodes[static_cast<size_t>(at)].parent;
        if (at <= e) return false;
        src = m_regs[static_cast<size_t>(k)].second;
    }
    return src == q_uid;
}

// Splits the route of `driver` at element index e for the register (d, q):
// d's leaf becomes the element; the route below it, with the leaves of q's
// sinks and of the sinks of registers q feeds further down, becomes q's
// route, led by the element. Route nodes below the element that no sink
// left on the upper route reaches are dropped from it.
void L_SPLITTER::split(const CDB_ATOM_OTERM* driver, int e, const CDB_ATOM_ITERM* d, const CDB_ATOM_OTERM* q)
{
    CDB_RE_ROUTE_TREE& upper = m_shared.route(driver);
    AUX& ua = aux(driver, upper);
    const size_t n = upper.nodes.size();
    const size_t live = n - ua.dropped;
    // A parent precedes its children: the nodes below the element follow
    // it, up to its subtree's end in preorder.
    const size_t stop =
        ua.end < 0 ? n : static_cast<size_t>(m_ends[static_cast<size_t>(ua.end) + static_cast<size_t>(e)]);
    if (m_below.size() < n) m_below.resize(n, 0);
    if (m_to.size() < n) m_to.resize(n);
    // below: 0 not below, 1 below, 2 below and kept on the upper route.
    std::vector<char>& below = m_below;
    std::vector<int>& to = m_to;
    size_t first_below = n;
    for (size_t i = static_cast<size_t>(e) + 1; i < stop; ++i) {
        const int p = upper.nodes[i].parent;
        if (p == L_DROPPED) continue;
        below[i] = p > e ? below[static_cast<size_t>(p)] : p == e;
        if (below[i] != 0 && first_below == n) first_below = i;
    }
    // Index in the lower route (e and the nodes below it).
    CDB_RE_ROUTE_TREE& lower = m_lower;
    lower.nodes.clear();
    lower.sink_leaf.remove_if([](const CDB_RE_SINK_LEAVES::LEAF&) { return true; });
    lower.nodes.push_back({upper.nodes[static_cast<size_t>(e)].gid, -1});
    to[static_cast<size_t>(e)] = 0;
    for (size_t i = first_below; i < stop; ++i) {
        if (below[i] == 0) continue;
        to[i] = static_cast<int>(lower.nodes.size());
        lower.nodes.push_back({upper.nodes[i].gid, to[static_cast<size_t>(upper.nodes[i].parent)]});
    }
    // Only the leaves from the element to its subtree's end can change:
    // the others stay as they are (d's aside).
    AT* by_node = by_begin(ua);
    const size_t lo = static_cast<size_t>(
        std::lower_bound(by_node, by_end(ua), AT{e, std::numeric_limits<int>::min(), nullptr}) - by_node);
    const size_t hi = static_cast<size_t>(
        std::lower_bound(by_node, by_end(ua), AT{static_cast<int>(stop), std::numeric_limits<int>::min(), nullptr}) -
        by_node);
    // The leaves at the element or below it go down with q's sinks, and
    // with the sinks of registers placed further down this route, fed from
    // q through them (their own splits take them).
    std::vector<char>& in_lower = m_in_lower;
    in_lower.assign(hi - lo, 0);
    for (size_t k = lo; k < hi; ++k) {
        const AT& l = by_node[k];
        const size_t at = static_cast<size_t>(l.node);
        if (l.sink == nullptr || (l.node != e && below[at] == 0)) continue;
        const CDB_ATOM_OTERM* source = l.sink->get_source();
        if (source == q || (l.node > e && m_shared.fed_through_registers_below(upper, live, e, l.node, l.sink,
                                                                               static_cast<size_t>(q->get_uid())))) {
            lower.sink_leaf[l.sink] = to[at];
            in_lower[k - lo] = 1;
        }
    }
    // What stays above: the sinks the driver still drives, the leaves above
    // or beside the element (those of other registers' sinks among them,
    // which their own splits take), and d (at the element). Nodes below the
    // element stay when a staying leaf needs them.
    size_t kept = lo;
    for (size_t k = lo; k < hi; ++k) {
        const AT l = by_node[k];
        if (l.sink == nullptr) continue;
        const int leaf = l.node;
        const bool outside = below[static_cast<size_t>(leaf)] == 0;
        const bool stays = l.sink != d && ((in_lower[k - lo] == 0 && outside) || l.sink->get_source() == driver);
        if (!stays) {
            upper.sink_leaf.find(l.sink)->second = L_GONE;
            ua.gone = true;
            continue;
        }
        by_node[kept++] = l;
        for (int at = leaf; at >= 0 && below[static_cast<size_t>(at)] == 1;
             at = upper.nodes[static_cast<size_t>(at)].parent)
            below[static_cast<size_t>(at)] = 2;
    }
    // The slots of the leaves taken are holes after the range's others.
    for (size_t k = kept; k < hi; ++k)
        by_node[k] = AT{static_cast<int>(stop) - 1, std::numeric_limits<int>::max(), nullptr};
    // d's own leaf, if any, goes for the one at the element.
    auto dl = upper.sink_leaf.find(d);
    if (dl != upper.sink_leaf.end() && dl->second != L_GONE) {
        AT* const at = std::lower_bound(by_begin(ua), by_end(ua), AT{dl->second, dl->uid, d});
        if (at != by_end(ua) && at->sink == d) at->sink = nullptr;
    }
    if (dl == upper.sink_leaf.end() && upper.sink_leaf.size() == upper.sink_leaf.capacity())
        upper.sink_leaf.reserve(2 * upper.sink_leaf.size() + 1, m_store);
    upper.sink_leaf[d] = e;
    // At the element, so within the range: into its first hole if it has one.
    const AT at_e{e, d->get_uid(), d};
    if (kept < hi) {
        AT* const pos = std::lower_bound(by_node + lo, by_node + kept, at_e);
        std::move_backward(pos, by_node + kept, by_node + kept + 1);
        *pos = at_e;
    } else {
        by_insert(ua, at_e);
    }
    // Nodes below that no staying leaf needs are dropped in place; their
    // elements now sit in the lower route.
    const size_t qu = static_cast<size_t>(q->get_uid());
    for (size_t i = first_below; i < stop; ++i) {
        if (below[i] == 1) {
            upper.nodes[i].parent = L_DROPPED;
            ++ua.dropped;
        }
        below[i] = 0;
    }
    // q's route is new (it may be the upper one): its positions and
    // subtree ends follow.
    CDB_RE_ROUTE_TREE& made = made_tree(q);
    m_store.lend(made.nodes, lower.nodes.size());
    made.nodes.assign(lower.nodes.begin(), lower.nodes.end());
    made.sink_leaf.reserve(lower.sink_leaf.size(), m_store);
    made.sink_leaf = lower.sink_leaf;
    m_shared.m_aux_at[qu] = -1;
    m_shared.m_unindexed.set(q, 0);
    m_shared.m_drivers[qu] = q;
    m_shared.index(q, made);
}

CDB_RE_ROUTE_TREE& L_SPLITTER::made_tree(const CDB_ATOM_OTERM* q)
{
    const size_t u = static_cast<size_t>(q->get_uid());
    if (m_shared.find_route(u) != nullptr) return m_shared.route(q);
    m_made.emplace_back(q, CDB_RE_ROUTE_TREE());
    m_shared.m_made[u] = &m_made.back().second;
    return m_made.back().second;
}

void L_SPLITTER::finish()
{
    for (size_t k = 0; k < m_aux.size(); ++k) {
        const AUX& a = m_aux[k];
        int& at = m_shared.m_aux_at[a.driver_uid];
        if (at != static_cast<int>(k)) continue;
        at = -1;
        if (a.dropped == 0 && !a.gone) continue;
        CDB_RE_ROUTE_TREE& tree = m_shared.route(m_shared.m_drivers[a.driver_uid]);
        if (a.gone) tree.sink_leaf.remove_if([](const CDB_RE_SINK_LEAVES::LEAF& l) { return l.second == L_GONE; });
        if (a.dropped == 0) continue;
        std::vector<int>& to = m_to;
        if (to.size() < tree.nodes.size()) to.resize(tree.nodes.size());
        size_t count = 0;
        for (size_t i = 0; i < tree.nodes.size(); ++i) {
            const int p = tree.nodes[i].parent;
            if (p == L_DROPPED) continue;
            to[i] = static_cast<int>(count);
            tree.nodes[count++] = {tree.nodes[i].gid, p < 0 ? p : to[static_cast<size_t>(p)]};
        }
        tree.nodes.resize(count);
        for (CDB_RE_SINK_LEAVES::LEAF& l : tree.sink_leaf)
            if (l.second >= 0) l.second = to[static_cast<size_t>(l.second)];
    }
    m_aux.clear();
    m_ends.clear();
    m_by.clear();
    // Only making a route changes the table the threads share.
    const std::lock_guard<std::mutex> lock(m_shared.m_made_mutex);
    for (auto& made : m_made) {
        m_routing.tree(made.first) = std::move(made.second);
        m_shared.m_made[static_cast<size_t>(made.first->get_uid())] = nullptr;
    }
    m_made.clear();
}

// Puts the route of `lower_driver`, led by the element at index e of the
// route of `upper_driver`, back below that element: its other nodes follow
// the element's node, its leaves join the upper route's (leaves at the
// element become the element), and `d`'s leaf and the lower route go.
void l_rejoin_route(CDB_RE_ROUTING& routing, const CDB_ATOM_OTERM* upper_driver, int e, const CDB_ATOM_ITERM* d,
                    const CDB_ATOM_OTERM* lower_driver)
{
    const CDB_RE_ROUTE_TREE lower = *routing.find_tree(lower_driver);
    CDB_RE_ROUTE_TREE& upper = routing.tree(upper_driver);
    std::vector<int> to_upper(lower.nodes.size(), -1);
    to_upper[0] = e;
    for (size_t i = 1; i < lower.nodes.size(); ++i) {
        const int p = lower.nodes[i].parent;
        to_upper[i] = static_cast<int>(upper.nodes.size());
        upper.nodes.push_back({lower.nodes[i].gid, p < 0 ? e : to_upper[static_cast<size_t>(p)]});
    }
    upper.sink_leaf.erase(d);
    for (const auto& l : lower.sink_leaf)
        upper.sink_leaf[l.first] = l.second < 0 ? -1 : to_upper[static_cast<size_t>(l.second)];
    routing.erase(lower_driver);
}

// One pass of rejoins, in output order: every route led by the element of a
// register that is deleted or no longer placed there, whose data input's
// leaf is that element in another route. A route that an earlier rejoin of
// the pass changed waits for the next pass. False when none was rejoined.
bool l_rejoin_pass(CDB_RE_ROUTING& routing)
{
    // The data inputs of the registers deleted or moved out of the element
    // that leads their route: only their leaves are looked up below. A set,
    // so gathered in table order; the outputs are sorted only when needed.
    std::unordered_map<const CDB_ATOM_ITERM*, std::vector<const CDB_ATOM_OTERM*>> holders;
    {
        const std::vector<const CDB_ATOM_OTERM*> drivers = l_route_drivers(routing);
        using LOWER = std::pair<const CDB_ATOM_ITERM*, const CDB_ATOM_OTERM*>;
        const std::vector<LOWER> inputs = l_gather<LOWER>(drivers.size(), [&](size_t i, std::vector<LOWER>& out) {
            const CDB_ATOM_ITERM* d = l_unplaced_register_input(drivers[i], *routing.find_tree(drivers[i]));
            if (d != nullptr) out.push_back({d, drivers[i]});
        });
        if (inputs.empty()) return false;
        // Without a leaf of such an input at the element leading its
        // register's route, in another route, nothing rejoins: the outputs
        // need no order then. By input uid: the first of its registers'
        // routes, and the next one of the same input.
        std::vector<int> first_of(static_cast<size_t>(routing.get_atom_netlist()->get_iterm_uid_bound()), -1);
        std::vector<int> next_of(inputs.size(), -1);
        bool by_uid = true;
        for (size_t k = 0; k < inputs.size() && by_uid; ++k) {
            const int uid = inputs[k].first->get_uid();
            by_uid = uid >= 0 && static_cast<size_t>(uid) < first_of.size();
            if (!by_uid) break;
            next_of[k] = first_of[static_cast<size_t>(uid)];
            first_of[static_cast<size_t>(uid)] = static_cast<int>(k);
        }
        const std::vector<char> joins =
            !by_uid ? std::vector<char>(1, 1) : l_gather<char>(drivers.size(), [&](size_t i, std::vector<char>& out) {
                if (!out.empty()) return;
                const CDB_RE_ROUTE_TREE& above = *routing.find_tree(drivers[i]);
                for (const auto& l : above.sink_leaf) {
                    if (l.second < 0 || l.uid < 0 || static_cast<size_t>(l.uid) >= first_of.size()) continue;
                    for (int k = first_of[static_cast<size_t>(l.uid)]; k >= 0; k = next_of[static_cast<size_t>(k)]) {
                        const LOWER& low = inputs[static_cast<size_t>(k)];
                        if (low.first == l.first && low.second != drivers[i] &&
                            above.nodes[static_cast<size_t>(l.second)].gid ==
                                routing.find_tree(low.second)->nodes.front().gid) {
                            out.push_back(1);
                            return;
                        }
                    }
                }
            });
        if (joins.empty()) return false;
        for (const LOWER& low : inputs) holders.emplace(low.first, std::vector<const CDB_ATOM_OTERM*>());
    }
    const std::vector<const CDB_ATOM_OTERM*> outputs = l_routed_outputs(routing);
    // The routes holding a leaf of each of those inputs, in output order;
    // and the outputs of the registers whose input holds one somewhere.
    using HELD = std::pair<const CDB_ATOM_ITERM*, const CDB_ATOM_OTERM*>;
    const std::vector<HELD> held_leaves = l_gather<HELD>(outputs.size(), [&](size_t i, std::vector<HELD>& out) {
        for (const auto& l : routing.find_tree(outputs[i])->sink_leaf)
            if (holders.count(l.first) != 0) out.push_back({l.first, outputs[i]});
    });
    for (const HELD& h : held_leaves) holders.find(h.first)->second.push_back(h.second);
    const std::vector<const CDB_ATOM_OTERM*> lowers =
        l_gather<const CDB_ATOM_OTERM*>(outputs.size(), [&](size_t i, std::vector<const CDB_ATOM_OTERM*>& out) {
            const CDB_ATOM_ITERM* d = l_unplaced_register_input(outputs[i], *routing.find_tree(outputs[i]));
            if (d != nullptr && !holders.find(d)->second.empty()) out.push_back(outputs[i]);
        });
    // By output uid.
    std::vector<char> changed(static_cast<size_t>(routing.get_atom_netlist()->get_oterm_uid_bound()), 0);
    const auto was_changed = [&changed](const CDB_ATOM_OTERM* o) {
        return static_cast<size_t>(o->get_uid()) < changed.size() && changed[static_cast<size_t>(o->get_uid())] != 0;
    };
    bool any = false;
    // A route a rejoin changed or erased waits for the next pass; the others
    // are as the candidates were found.
    for (const CDB_ATOM_OTERM* q : lowers) {
        const CDB_RE_ROUTE_TREE* lower = routing.find_tree(q);
        if (lower == nullptr || was_changed(q)) continue;
        const unsigned int gid = lower->nodes.front().gid;
        const CDB_ATOM_ITERM* d = l_unplaced_register_input(q, *lower);
        auto held = holders.find(d);
        for (const CDB_ATOM_OTERM* above : held->second) {
            const CDB_RE_ROUTE_TREE* upper = routing.find_tree(above);
            if (above == q || upper == nullptr || was_changed(above)) continue;
            auto leaf = upper->sink_leaf.find(d);
            if (leaf == upper->sink_leaf.end() || leaf->second < 0 ||
                upper->nodes[static_cast<size_t>(leaf->second)].gid != gid)
                continue;
            l_rejoin_route(routing, above, leaf->second, d, q);
            changed[static_cast<size_t>(above->get_uid())] = 1;
            changed[static_cast<size_t>(q->get_uid())] = 1;
            any = true;
            break;
        }
    }
    return any;
}

// The registers in groups whose splits share no route and no element entry:
// a split changes the routes of its register's driver and output alone and
// moves elements of the first into the second, and an element's entry
// changes only while a single route holds it. The groups are the connected
// parts of the graph of registers (their driver, output and element's
// single route) and of the routes without positions (their driver and their
// elements' routes); regs holds each group's registers ascending, the groups
// by their first register, and begin where each starts (and the end).
struct L_GROUPS
{
    std::vector<size_t> regs;
    std::vector<size_t> begin;
};

// The union-find over driver uids that makes the groups: first the
// joins of the routes without positions, which read the routes, then those
// of the registers, which read only the positions.
class L_GROUPING
{
public:
    L_GROUPING(const L_SPLITS& splits, size_t uids);
    L_GROUPS groups(const L_REGISTERS& regs);

private:
    void join(int a, int b) { m_up.join(a, b); }

    const L_SPLITS& m_splits;
    L_UNION_FIND m_up;
    // The elements of routes without positions, with the first such route:
    // their entries may read as held by one route, or by none, and still
    // change with splits of these.
    std::unordered_map<size_t, int> m_unindexed_holder;
};

L_GROUPING::L_GROUPING(const L_SPLITS& splits, size_t uids) : m_splits(splits), m_up(uids)
{
    for (const size_t u : splits.unindexed_uids()) {
        const CDB_RE_ROUTE_TREE& tree = *splits.find_route(u);
        for (size_t i = 1; i < tree.nodes.size(); ++i) {
            const unsigned int gid = tree.nodes[i].gid;
            if (!splits.indexed(gid)) continue;
            const size_t el = gid & ~0x80000000u;
            const int o = splits.owner(el);
            if (o >= 0) join(static_cast<int>(u), o);
            const auto h = m_unindexed_holder.emplace(el, static_cast<int>(u));
            if (!h.second) join(static_cast<int>(u), h.first->second);
        }
    }
}

L_GROUPS L_GROUPING::groups(const L_REGISTERS& regs)
{
    for (const L_REGISTER& r : regs) {
        const int u = static_cast<int>(r.driver_uid);
        join(u, static_cast<int>(r.q_uid));
        if (!m_splits.indexed(r.gid)) continue;
        const size_t el = r.gid & ~0x80000000u;
        const int o = m_splits.owner(el);
        if (o >= 0) join(u, o);
        if (!m_unindexed_holder.empty()) {
            const auto h = m_unindexed_holder.find(el);
            if (h != m_unindexed_holder.end()) join(u, h->second);
        }
    }
    // Groups numbered by their first register.
    L_GROUPS out;
    m_up.buckets(
        regs.size(), [&](size_t i) { return static_cast<int>(regs[i].driver_uid); }, [](size_t i) { return i; },
        out.regs, out.begin);
    return out;
}

// The passes over the registers of a group, in ascending order, each
// splitting the route of its data input's driver where it is not yet in
// line. A register's decision depends on that route alone, so a pass checks
// only the registers whose driver's route a split changed since their last
// check: later in the same pass, or in the next one (chains of new routes,
// whose registers come sink first, finish in the same pass). Groups share
// the tables by register and by uid, each using its own entries.
class L_SPLIT_PASSES
{
public:
    L_SPLIT_PASSES(const L_REGISTERS& regs, const std::vector<size_t>& first, const std::vector<size_t>& driven,
                   std::vector<char>& in_pass, std::vector<char>& in_next, std::vector<size_t>& queued)
        : m_regs(regs),
          m_first(first),
          m_driven(driven),
          m_in_pass(in_pass),
          m_in_next(in_next),
          m_queued(queued)
    {}

    // The splits of the route of driver uid `hub` go through `splitter`
    // with `lock` held, and the runs see only the hub's registers among
    // their members: parts of one group that share no data but the hub's
    // route run on several threads at once.
    void set_hub(size_t hub, L_SPLITTER* splitter, std::mutex* lock)
    {
        m_hub = hub;
        m_hub_splitter = splitter;
        m_hub_lock = lock;
    }

    void run(const size_t* members, size_t count, const L_SPLITS& splits, L_SPLITTER& splitter);

private:
    void take(size_t j)
    {
        m_in_pass[j] = 1;
        m_pushed.push_back(j);
        std::push_heap(m_pushed.begin(), m_pushed.end(), std::greater<size_t>());
    }
    void wait(size_t j)
    {
        m_in_next[j] = 1;
        m_next.push_back(j);
    }

    const L_REGISTERS& m_regs;
    // The registers by their driver's uid, ascending: m_driven[m_first[u]]
    // up to m_driven[m_first[u + 1]].
    const std::vector<size_t>& m_first;
    const std::vector<size_t>& m_driven;
    std::vector<char>& m_in_pass;
    std::vector<char>& m_in_next;
    // By driver uid: where the first pass's scan of its registers for the
    // next pass starts, counted from the first of them.
    std::vector<size_t>& m_queued;
    size_t m_hub = std::numeric_limits<size_t>::max();
    L_SPLITTER* m_hub_splitter = nullptr;
    std::mutex* m_hub_lock = nullptr;
    // The members the hub drives, ascending, and their scan start.
    std::vector<size_t> m_hub_driven;
    size_t m_hub_queued = 0;
    // The registers to check in this pass, taken in ascending order: those
    // of m_seq from the cursor on and those pushed since (a min-heap; each
    // is marked in_pass).
    std::vector<size_t> m_seq;
    std::vector<size_t> m_pushed;
    std::vector<size_t> m_next;
};

void L_SPLIT_PASSES::run(const size_t* members, size_t count, const L_SPLITS& splits, L_SPLITTER& splitter)
{
    const std::vector<size_t>& first = m_first;
    const std::vector<size_t>& driven = m_driven;
    m_seq.assign(members, members + count);
    m_pushed.clear();
    m_next.clear();
    m_hub_driven.clear();
    m_hub_queued = 0;
    if (m_hub_splitter != nullptr)
        for (size_t k = 0; k < count; ++k)
            if (m_regs[members[k]].driver_uid == m_hub) m_hub_driven.push_back(members[k]);
    // The registers driven by u: [b, e).
    const auto range = [&](size_t u, const size_t*& b, const size_t*& e) {
        if (u == m_hub) {
            b = m_hub_driven.data();
            e = b + m_hub_driven.size();
        } else {
            b = driven.data() + first[u];
            e = driven.data() + first[u + 1];
        }
    };
    bool all = true;
    size_t cursor = 0;
    constexpr size_t L_NONE = std::numeric_limits<size_t>::max();
    for (;;) {
        if (cursor >= m_seq.size() && m_pushed.empty()) {
            if (m_next.empty()) break;
            // The next pass.
            m_seq.swap(m_next);
            m_next.clear();
            std::sort(m_seq.begin(), m_seq.end());
            all = false;
            cursor = 0;
            for (size_t j : m_seq) {
                m_in_next[j] = 0;
                m_in_pass[j] = 1;
            }
            continue;
        }
        size_t i;
        const size_t head = cursor < m_seq.size() ? m_seq[cursor] : L_NONE;
        if (!m_pushed.empty() && m_pushed.front() < head) {
            std::pop_heap(m_pushed.begin(), m_pushed.end(), std::greater<size_t>());
            i = m_pushed.back();
            m_pushed.pop_back();
        } else {
            i = head;
            ++cursor;
        }
        m_in_pass[i] = 0;
        const L_REGISTER& r = m_regs[i];
        const CDB_RE_ROUTE_TREE* tree = splits.find_route(r.driver_uid);
        if (tree == nullptr) continue;
        const int e = splits.find(r.driver_uid, *tree, r.gid);
        if (e < 0) continue;
        auto it = tree->sink_leaf.find(r.d);
        if (it != tree->sink_leaf.end() && it->second == e) continue;
        if (r.driver_uid == m_hub && m_hub_splitter != nullptr) {
            const std::lock_guard<std::mutex> lock(*m_hub_lock);
            m_hub_splitter->split(r.driver, e, r.d, r.q);
        } else {
            splitter.split(r.driver, e, r.d, r.q);
        }
        const bool self = r.driver == r.q;
        // The group's registers the cursor has passed: those below the next
        // one it holds.
        const size_t passed = cursor < m_seq.size() ? m_seq[cursor] : L_NONE;
        for (const size_t u : {r.driver_uid, r.q_uid}) {
            if (u + 1 >= first.size()) continue;
            const size_t* b = nullptr;
            const size_t* end = nullptr;
            range(u, b, end);
            const size_t n = static_cast<size_t>(end - b);
            if (all && u == r.driver_uid) {
                // In the first pass only the registers checked so far are
                // out of it: the driver's up to this one wait for the next
                // pass (queued[u] passes those already waiting), those after
                // it that the cursor passed come again in this one.
                size_t& k = u == m_hub ? m_hub_queued : m_queued[u];
                while (k < n && m_in_next[b[k]] != 0) ++k;
                size_t at = k;
                for (; at < n && b[at] <= i; ++at) {
                    const size_t j = b[at];
                    if ((j != i || self) && m_in_next[j] == 0) wait(j);
                }
                for (; at < n && b[at] < passed; ++at) {
                    const size_t j = b[at];
                    if (m_in_pass[j] == 0) take(j);
                }
                continue;
            }
            // q's route is new: when every register it drives comes
            // before this one and has no route yet, nothing else reads
            // or changes those routes before the next pass would check
            // them, so they go next in this pass, ascending.
            bool now = u != r.driver_uid && n > 0 && b[n - 1] < i;
            for (size_t k = 0; now && k < n; ++k) now = splits.find_route(m_regs[b[k]].q_uid) == nullptr;
            for (size_t k = 0; k < n; ++k) {
                const size_t j = b[k];
                // Its own split leaves this register in line (unless
                // it drives itself: then the route is new).
                if (j == i && !self) continue;
                if ((j > i || now) && m_in_pass[j] == 0)
                    take(j);
                else if (j <= i && m_in_next[j] == 0)
                    wait(j);
            }
        }
    }
}

}  // namespace

void cdb_update_routes_at_routing_registers(CDB_RE_ROUTING& routing)
{
    CDB_ATOM_NETLIST* atoms = routing.get_atom_netlist();
    if (atoms == nullptr) MSG_INTERNAL_ERROR::report("m_atom_netlist", "RTM", "cdb_re_routing_sys", __LINE__);
    // A register below another on one route rejoins, or splits, once the
    // one above has: passes until nothing changes.
    while (l_rejoin_pass(routing)) {
    }
    // Passes over the placed registers in atom order, each splitting the
    // route of its data input's driver where it is not yet in line; the
    // groups of registers whose splits touch disjoint routes go on the
    // host's threads in fixed chunks, each group's passes in that order.
    // The registers and the element positions do not depend on each other:
    // the two are gathered side by side.
    L_REGISTERS regs;
    std::vector<size_t> first;
    std::vector<size_t> driven;
    std::unique_ptr<L_SPLITS> shared;
    tbb::parallel_invoke(
        [&] {
            // Without black boxes the walk is the netlist's own atom list.
            const bool flat = cdb_live_blackbox_count() == 0;
            const std::vector<CDB_ATOM_NODE*> nodes = flat ? std::vector<CDB_ATOM_NODE*>() : atoms->nodes();
            const std::vector<CDB_ATOM_PTR>& own = atoms->atom_list();
            regs = l_gather<L_REGISTER, L_REGISTERS>(
                flat ? own.size() : nodes.size(), [&](size_t i, std::vector<L_REGISTER>& out) {
                    const CDB_ATOM_NODE* a = flat ? own[i].get() : nodes[i];
                    const CDB_ATOM_ITERM* d = nullptr;
                    const CDB_ATOM_OTERM* q = nullptr;
                    if (!cdb_placed_register_terms(a, d, q)) return;
                    const CDB_ATOM_OTERM* driver = d->get_source();
                    if (driver == nullptr) return;
                    out.push_back({d, q, driver, static_cast<size_t>(driver->get_uid()),
                                   static_cast<size_t>(q->get_uid()),
                                   static_cast<unsigned int>(a->get_location_index())});
                });
            // A uid below 0 reads as one beyond the int range.
            constexpr size_t L_UID_MAX = static_cast<size_t>(std::numeric_limits<int>::max());
            for (const L_REGISTER& r : regs) {
                if (r.driver_uid > L_UID_MAX)
                    MSG_INTERNAL_ERROR::report("driver->get_uid() >= 0", "RTM", "cdb_re_routing_sys", __LINE__);
                if (r.q_uid > L_UID_MAX)
                    MSG_INTERNAL_ERROR::report("q->get_uid() >= 0", "RTM", "cdb_re_routing_sys", __LINE__);
            }
            // The registers by their driver's uid, ascending: driven[first[u]]
            // up to driven[first[u + 1]]. Counted at first[u], summed to the
            // ends, then filled from the back, which leaves each at its start.
            first.assign(static_cast<size_t>(atoms->get_oterm_uid_bound()) + 1, 0);
            for (const L_REGISTER& r : regs) ++first[r.driver_uid];
            for (size_t u = 1; u < first.size(); ++u) first[u] += first[u - 1];
            driven.resize(regs.size());
            for (size_t i = regs.size(); i-- > 0;) driven[--first[regs[i].driver_uid]] = i;
        },
        [&] { shared = std::make_unique<L_SPLITS>(routing); });
    L_SPLITS& splits = *shared;
    std::vector<char> in_pass;
    std::vector<char> in_next;
    std::vector<size_t> queued;
    // The routes are read for the grouping before the table grows; then the
    // growth, the register records and the rest of the grouping, which touch
    // disjoint data, go side by side.
    L_GROUPING grouping(splits, first.size() - 1);
    L_GROUPS groups;
    tbb::parallel_invoke(
        [&] {
            // The table of routes gets its size for every output here: the
            // threads then only fill its entries.
            if (regs.empty()) return;
            const auto top = std::max_element(
                regs.begin(), regs.end(), [](const L_REGISTER& a, const L_REGISTER& b) { return a.q_uid < b.q_uid; });
            if (routing.find_tree(top->q) == nullptr) {
                routing.tree(top->q);
                routing.erase(top->q);
            }
        },
        [&] {
            splits.add_registers(regs);
            in_pass.assign(regs.size(), 1);
            in_next.assign(regs.size(), 0);
            queued.assign(first.size() - 1, 0);
        },
        [&] { groups = grouping.groups(regs); });
    // Chunks of whole groups of about L_CHUNK registers; the large groups
    // go apart, each split around its hub where it has one.
    constexpr size_t L_CHUNK = 1024;
    constexpr size_t L_LARGE = 16 * L_CHUNK;
    const auto size_of = [&groups](size_t g) { return groups.begin[g + 1] - groups.begin[g]; };
    // The splitters' room: a store per thread, and one per hub, whose
    // splitter the part threads share; all go to the routing, errors too.
    struct L_LENT
    {
        CDB_RE_ROUTING& routing;
        tbb::enumerable_thread_specific<CDB_RE_ARRAY_STORE> per_thread;
        std::deque<CDB_RE_ARRAY_STORE> per_hub;
        ~L_LENT()
        {
            for (CDB_RE_ARRAY_STORE& s : per_thread) routing.adopt_store(s);
            for (CDB_RE_ARRAY_STORE& s : per_hub) routing.adopt_store(s);
        }
    } lent{routing, {}, {}};
    std::vector<size_t> plain;
    std::vector<size_t> large;
    for (size_t g = 0; g + 1 < groups.begin.size(); ++g) (size_of(g) >= L_LARGE ? large : plain).push_back(g);
    std::vector<size_t> chunks(1, 0);
    for (size_t k = 0, count = 0; k < plain.size(); ++k) {
        if (count >= L_CHUNK) {
            chunks.push_back(k);
            count = 0;
        }
        count += size_of(plain[k]);
    }
    chunks.push_back(plain.size());
    tbb::parallel_invoke(
        [&] {
            tbb::parallel_for(size_t(0), chunks.size() - 1, [&](size_t c) {
                L_SPLITTER splitter(splits, lent.per_thread.local());
                L_SPLIT_PASSES passes(regs, first, driven, in_pass, in_next, queued);
                for (size_t k = chunks[c]; k < chunks[c + 1]; ++k) {
                    const size_t g = plain[k];
                    passes.run(groups.regs.data() + groups.begin[g], size_of(g), splits, splitter);
                }
                splitter.finish();
            });
        },
        [&] {
            for (const size_t g : large) {
                const size_t* members = groups.regs.data() + groups.begin[g];
                const L_HUB_PARTS parts = splits.hub_parts(regs, first, members, size_of(g));
                if (parts.begin.empty()) {
                    L_SPLITTER splitter(splits, lent.per_thread.local());
                    L_SPLIT_PASSES passes(regs, first, driven, in_pass, in_next, queued);
                    passes.run(members, size_of(g), splits, splitter);
                    splitter.finish();
                    continue;
                }
                // Chunks of whole parts; the hub's splits one at a time.
                std::vector<size_t> part_chunks(1, 0);
                for (size_t p = 1; p + 1 < parts.begin.size(); ++p)
                    if (parts.begin[p] - parts.begin[part_chunks.back()] >= L_CHUNK) part_chunks.push_back(p);
                part_chunks.push_back(parts.begin.size() - 1);
                L_SPLITTER hub_splitter(splits, lent.per_hub.emplace_back());
                std::mutex hub_lock;
                tbb::parallel_for(size_t(0), part_chunks.size() - 1, [&](size_t c) {
                    L_SPLITTER splitter(splits, lent.per_thread.local());
                    L_SPLIT_PASSES passes(regs, first, driven, in_pass, in_next, queued);
                    passes.set_hub(parts.hub, &hub_splitter, &hub_lock);
                    for (size_t p = part_chunks[c]; p < part_chunks[c + 1]; ++p)
                        passes.run(parts.regs.data() + parts.begin[p], parts.begin[p + 1] - parts.begin[p], splits,
                                   splitter);
                    splitter.finish();
                });
                hub_splitter.finish();
                splits.end_hub(parts.hub);
            }
        });
    // Each route on its own, so on the host's threads; the routes of
    // deleted outputs go afterwards.
    const std::vector<const CDB_ATOM_OTERM*> routed = l_route_drivers(routing);
    const std::vector<const CDB_ATOM_OTERM*> deleted =
        l_gather<const CDB_ATOM_OTERM*>(routed.size(), [&](size_t i, std::vector<const CDB_ATOM_OTERM*>& out) {
            const CDB_ATOM_OTERM* o = routed[i];
            if (o->get_my_node()->get_parent_netlist() == nullptr) {
                out.push_back(o);
                return;
            }
            // The route exists: tree() only reads the table.
            routing.tree(o).sink_leaf.remove_if(
                [o](const CDB_RE_SINK_LEAVES::LEAF& l) { return l.first->get_source() != o; });
        });
    for (const CDB_ATOM_OTERM* o : deleted) routing.erase(o);
}
