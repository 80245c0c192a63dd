#include "host/sta/sta.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <tuple>
#include <type_traits>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/put/put_ranges.h"

#define STA_CHECK(expr) MSG_CHECK_IN(expr, "RTM", __FILE__)

namespace {

// Working sentinels of the passes: arrivals start at l_neg, required times at
// l_pos; a value is live when it is well inside them.
constexpr int l_neg = INT_MIN / 4;
constexpr int l_pos = INT_MAX / 4;
inline bool l_live_arrival(int a) { return a > l_neg / 2; }
inline bool l_live_required(int q) { return q < l_pos / 2; }
// Times the passes compute stay within +-l_cap: sums of three of them fit an
// int, and a capped value is still live.
constexpr int l_cap = l_pos / 4;
inline int l_capped(std::int64_t t) { return static_cast<int>(std::clamp<std::int64_t>(t, -l_cap, l_cap)); }

enum L_NODE_KIND : unsigned char
{
    L_ABSENT = 0,
    L_COMB = 1,
    L_PIN = 2,
    L_REG = 3,  // register or latch
};

// Whether a data path may use a live edge of this shape (l_shape_of, below:
// cut flags in the low two bits, the fan-in type above), its destination
// being dst_kind.
bool l_is_data_shape(unsigned char shape, unsigned char dst_kind)
{
    if ((shape & 3u) != 0) return false;
    if (dst_kind == L_REG) return (shape >> 2) == static_cast<unsigned int>(TDB_EDGE_FANIN_TYPE_SYNCH);
    return true;
}

unsigned char l_kind_of(const TDB_NODE* n)
{
    if (n == nullptr) return L_ABSENT;
    if (n->is_reg_or_latch()) return L_REG;
    if (n->is_keeper()) return L_PIN;
    return L_COMB;
}

// An edge's maximum and minimum delay over its transitions, from its four
// delays (max rise, min rise, max fall, min fall); 0 for none.
void l_max_min(const std::array<int, 4>& d, int& dmax, int& dmin)
{
    const bool r = d[0] != TDB_MISSING_DELAY, f = d[2] != TDB_MISSING_DELAY;
    dmax = r && f ? std::max(d[0], d[2]) : r ? d[0] : f ? d[2] : 0;
    const bool rm = d[1] != TDB_MISSING_DELAY, fm = d[3] != TDB_MISSING_DELAY;
    dmin = rm && fm ? std::min(d[1], d[3]) : rm ? d[1] : fm ? d[3] : 0;
}

void l_edge_delays(const TDB_EDGE* e, const TDB_CORNER* corner, int& dmax, int& dmin)
{
    std::array<int, 4> d;
    e->get_4_delays(d[0], d[1], d[2], d[3], corner);
    l_max_min(d, dmax, dmin);
}

struct L_RELATIONSHIP
{
    int setup_launch = 0, setup_latch = 0;
    int hold_launch = 0, hold_latch = 0;
};

std::int64_t l_gcd(std::int64_t a, std::int64_t b)
{
    while (b != 0) {
        const std::int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Launch and latch edges of a clock pair: setup takes, over the launch edges
// of the common period, the closest later latch edge, and keeps the tightest
// pair; hold takes the latch edge before that one, or the same latch edge
// against the next launch edge, and keeps the loosest (largest) of those.
L_RELATIONSHIP l_relationship(const STA_CLOCK& src, bool src_inv, const STA_CLOCK& dst, bool dst_inv)
{
    const std::int64_t t1 = src.period, t2 = dst.period;
    const std::int64_t e1 = src_inv ? src.fall : src.rise;
    const std::int64_t e2 = dst_inv ? dst.fall : dst.rise;
    const std::int64_t lcm = t1 / l_gcd(t1, t2) * t2;
    // Edge times stay well inside an int.
    const std::int64_t launches =
        std::max<std::int64_t>(1, std::min<std::int64_t>({lcm / t1, 1000, (INT_MAX / 4 - e1) / t1 - 2}));
    L_RELATIONSHIP r;
    std::int64_t best_setup = LLONG_MAX, best_hold = LLONG_MIN;
    for (std::int64_t k = 0; k < launches; ++k) {
        const std::int64_t l = e1 + k * t1;
        // The first latch edge after l.
        std::int64_t m = (l - e2) / t2;
        if (e2 + m * t2 > l) --m;
        while (e2 + m * t2 <= l) ++m;
        const std::int64_t s = e2 + m * t2;
        if (s - l < best_setup) {
            best_setup = s - l;
            r.setup_launch = static_cast<int>(l);
            r.setup_latch = static_cast<int>(s);
        }
        if ((s - t2) - l > best_hold) {
            best_hold = (s - t2) - l;
            r.hold_launch = static_cast<int>(l);
            r.hold_latch = static_cast<int>(s - t2);
        }
        // The next launch edge counts only when its own setup edge is later.
        if (l + t1 >= s && s - (l + t1) > best_hold) {
            best_hold = s - (l + t1);
            r.hold_launch = static_cast<int>(l + t1);
            r.hold_latch = static_cast<int>(s);
        }
    }
    return r;
}

// The edge flags the graph's structure is built from, in one byte: the two
// cut flags and the fan-in type; 0xFF for a free id.
unsigned char l_shape_of(const TDB_EDGE* e)
{
    if (e == nullptr) return 0xFFu;
    const unsigned int f = e->get_flags();
    return static_cast<unsigned char>(((f & TDB_EDGE_FLAG_CUT) != 0 ? 1u : 0u) |
                                      ((f & TDB_EDGE_FLAG_CUT_BY_STA) != 0 ? 2u : 0u) |
                                      ((f & TDB_EDGE_FANIN_TYPE_MASK) >> TDB_EDGE_FANIN_TYPE_SHIFT) << 2);
}

bool l_contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

}  // namespace

// ---------------------------------------------------------------------------
// The analysis graph: dense arrays copied from the netlist
// ---------------------------------------------------------------------------

struct STA_TIMER_ENGINE::GRAPH
{
    std::uint64_t edit_count = 0;
    std::uint64_t delay_edit_count = 0;
    int num_nodes = 0;
    int num_edges = 0;
    std::vector<unsigned char> kind;
    std::vector<int> keepers;  // keeper ids, ascending
    // Positions of the passes: the combinational nodes in topological order
    // (0 .. num_comb - 1), then the keepers in id order; absent nodes have
    // none. The passes' arrays are indexed by position, so that they run
    // through memory in order (the nodes of a chain are neighbours).
    int num_comb = 0;
    int num_pos = 0;
    // The passes' slots: one per position, for what leaves the node, then
    // one per keeper, for what enters it: keeper position p has p and
    // p + keeper_offset.
    int num_slots = 0;
    int keeper_offset = 0;
    std::vector<int> pos_of;  // node id -> position, -1 for none
    std::vector<int> node_at;  // position -> node id
    // Data fan-outs by position: p's entries are [off[p], off[p+1]), by slot
    // and then edge id. Entry k leads into slot[k] of the passes' num_slots
    // slots: the position of a combinational node, the keeper slot of a
    // keeper (see num_slots). An edge's entry follows from its ends (see
    // entry_of); entries of one position sharing a slot, twins, are listed
    // as (edge id, entry), ids ascending.
    std::vector<int> off, slot;
    std::vector<std::pair<int, int>> twins;
    const TDB_NETLIST* netlist = nullptr;
    // From a graph's second run on (from its build when it replaces a
    // graph with runs), each edge id's entry, kept (as the written slacks
    // are) for the runs after it; empty before.
    std::vector<int> entry_by_id;
    // Built with entry_by_id: each entry's edge id (-1 for none), and
    // whether no entry is that of two edges. Read by a run's write of the
    // slacks alone: it goes at the end of the run, and a run on the same
    // graph makes it again from entry_by_id.
    std::vector<int> edge_by_entry;
    bool edge_by_entry_distinct = false;
    // One corner's delays by entry: 16 bits while every value fits, else 32;
    // read when a run needs them (loaded).
    struct DELAYS
    {
        std::vector<std::int16_t> narrow;
        std::vector<int> wide;  // in use when not empty
        bool loaded = false;

        void reset(size_t count)
        {
            std::vector<int>().swap(wide);
            narrow.assign(count, 0);
            loaded = true;
        }
        void release()
        {
            std::vector<std::int16_t>().swap(narrow);
            std::vector<int>().swap(wide);
            loaded = false;
        }
        void set(size_t k, int v)
        {
            if (wide.empty()) {
                if (v >= INT16_MIN && v <= INT16_MAX) {
                    narrow[k] = static_cast<std::int16_t>(v);
                    return;
                }
                wide.assign(narrow.begin(), narrow.end());
                std::vector<std::int16_t>().swap(narrow);
            }
            wide[k] = v;
        }
        // Calls f with a pointer to the values, of whichever width.
        template <class F>
        void with_values(F&& f) const
        {
            if (wide.empty())
                f(narrow.data());
            else
                f(wide.data());
        }
    };
    // Per corner; -dmin is the hold form. A graph's first run reads each
    // corner's delays for its own analysis only (without records, each
    // type's for its own analysis), and a later run keeps them until the
    // delays change.
    std::vector<DELAYS> dmax, neg_dmin;
    // Runs on this graph so far.
    int runs = 0;
    // Clock networks.
    std::vector<bool> in_clock_network;
    // The clocks whose networks hold a node, ascending: the i-th node of
    // clock_nodes (the network nodes, ascending) has entries
    // [clock_off[i], clock_off[i+1]) of network_clocks.
    std::vector<int> clock_nodes, clock_off, network_clocks;
    // Register clocks per corner: the keeper at position num_comb + i has
    // entries [reg_off[i], reg_off[i+1]).
    std::vector<int> reg_off;
    std::vector<std::vector<STA_REG_CLOCK>> reg_clocks;
    // Per clock: its cone in propagation order (source first, then
    // combinational nodes in topological order) and its register clock edges.
    struct CONE
    {
        std::vector<int> nodes;
        std::vector<int> reg_edges;
        // Per register clock edge and polarity: its register clock entry (-1
        // for none), valid while has_layout.
        std::vector<int> reg_pos;
    };
    std::vector<CONE> cones;
    bool has_layout = false;

    // Clock pessimism of one corner's run. The points are the nodes of each
    // clock's network and the hops of its edges; a point's parent is the
    // one its clock comes from, none at a top (a clock source, or a node
    // reached other than through one unate arc). late and early run from
    // the point's top, per transition at the point.
    struct CREDIT
    {
        std::vector<int> parent, depth;
        std::vector<unsigned char> parity;  // the arc from the parent inverts
        std::vector<std::array<int, 2>> late, early;
        // Per register clock entry: its credit point (-1: none) and the
        // transition there.
        std::vector<int> entry_point;
        std::vector<unsigned char> entry_t;

        int pessimism(int p, int t) const
        {
            return late[static_cast<size_t>(p)][static_cast<size_t>(t)] -
                   early[static_cast<size_t>(p)][static_cast<size_t>(t)];
        }
        // The credit of a launch at (a, ta) and a capture at (b, tb): the
        // pessimism of their deepest common point, when both reach it on the
        // same transition; 0 otherwise.
        int pair(int a, int ta, int b, int tb) const
        {
            if (a < 0 || b < 0) return 0;
            auto up = [&](int& p, int& t) {
                t ^= parity[static_cast<size_t>(p)];
                p = parent[static_cast<size_t>(p)];
            };
            while (depth[static_cast<size_t>(a)] > depth[static_cast<size_t>(b)]) up(a, ta);
            while (depth[static_cast<size_t>(b)] > depth[static_cast<size_t>(a)]) up(b, tb);
            while (a != b) {
                if (parent[static_cast<size_t>(a)] < 0 || parent[static_cast<size_t>(b)] < 0) return 0;
                up(a, ta);
                up(b, tb);
            }
            return ta == tb ? pessimism(a, ta) : 0;
        }
    };
    std::vector<CREDIT> credit;  // per corner
    // What the corners' credit points share, made once per analysis (by the
    // graph's build, when the analysis makes one) and freed at its end: per
    // cone, for each node after the source the edge
    // of its one unate arc from the cone (null: a top), and the registers
    // with a data path, ascending, each with its clock edges of the cone
    // (positions in reg_edges) and its one unate clock edge from the cone
    // (null: a top).
    // Each arc's source as a position in the cone, and its hops: the leaf of
    // the routed connection it carries, when that is the leaf of its own
    // sink term, else -1, as an index into credit_hop.
    struct CREDIT_SHAPE
    {
        std::vector<const TDB_EDGE*> arc;
        std::vector<const TDB_EDGE*> reg_arc;
        std::vector<int> arc_from, reg_arc_from;
        std::vector<int> arc_leaf, reg_arc_leaf;
        std::vector<size_t> reg_first;  // register i: reg_edge_pos [reg_first[i], reg_first[i + 1])
        std::vector<size_t> reg_edge_pos;
    };
    std::vector<CREDIT_SHAPE> credit_shape;  // per cone
    // The hops of the arcs' leaves and of their paths to the root, in id
    // order: each hop's id and the index of its parent (-1 at the root).
    std::vector<int> credit_hop, credit_hop_parent;
    bool credit_shape_valid = false;

    // The registers that launch and capture, with what their corners share,
    // made once per analysis: in keeper order, each with its exception
    // signatures and the cell whose record holds its register timing (null:
    // the timing sits on its edges).
    struct REG_FACTS
    {
        int node;
        std::uint64_t from_sig, to_sig;
        const TDB_NETLIST_CELL* timing_cell;
    };
    std::vector<REG_FACTS> reg_facts;

    // The slots a pass may have written, one range per band of the slot
    // space (combinational positions, keeper positions, keeper entry
    // slots), so that a pass touches the part of the graph its paths cover.
    struct BANDS
    {
        int lo[3] = {INT_MAX, INT_MAX, INT_MAX};
        int hi[3] = {INT_MIN, INT_MIN, INT_MIN};  // inclusive

        void add(int band, int s)
        {
            lo[band] = std::min(lo[band], s);
            hi[band] = std::max(hi[band], s);
        }
        void add(const BANDS& o)
        {
            for (int b = 0; b < 3; ++b) {
                lo[b] = std::min(lo[b], o.lo[b]);
                hi[b] = std::max(hi[b], o.hi[b]);
            }
        }
        bool covers(int s) const
        {
            return (lo[0] <= s && s <= hi[0]) || (lo[1] <= s && s <= hi[1]) || (lo[2] <= s && s <= hi[2]);
        }
        void fill(int* a, int v, int band) const
        {
            if (lo[band] <= hi[band]) std::fill(a + lo[band], a + hi[band] + 1, v);
        }
        void fill(int* a, int v) const
        {
            for (int b = 0; b < 3; ++b) fill(a, v, b);
        }
    };
    // A start group's forward slots: the values of the bands its pass
    // wrote over the positions, one band after another, and the keeper
    // entry slots it reached (band 2 holds their span), ascending, with
    // their values; every other slot holds l_neg.
    struct FORWARD
    {
        BANDS bands;
        std::vector<int> values;
        std::vector<int> entries;
        std::vector<int> entry_values;
    };
    // What the backward pass reads of one start group's forward slots.
    struct FORWARD_VIEW
    {
        const int* band[2];
        unsigned first[2];
        unsigned count[2];
        const int* entries;
        const int* entry_values;
        size_t num_entries;

        explicit FORWARD_VIEW(const FORWARD& f)
            : entries(f.entries.data()),
              entry_values(f.entry_values.data()),
              num_entries(f.entries.size())
        {
            const int* at = f.values.data();
            for (int b = 0; b < 2; ++b) {
                const bool any = f.bands.lo[b] <= f.bands.hi[b];
                band[b] = at;
                first[b] = any ? static_cast<unsigned>(f.bands.lo[b]) : 0u;
                count[b] = any ? static_cast<unsigned>(f.bands.hi[b] - f.bands.lo[b] + 1) : 0u;
                at += count[b];
            }
        }
        // Slot s of band 0 or 1 (a position).
        int get(int b, int s) const
        {
            const unsigned k = static_cast<unsigned>(s) - first[b];
            return k < count[b] ? band[b][k] : l_neg;
        }
        // Keeper entry slot s.
        int entry(int s) const
        {
            const int* const end = entries + num_entries;
            const int* const at = std::lower_bound(entries, end, s);
            return at != end && *at == s ? entry_values[at - entries] : l_neg;
        }
    };
    // The passes' work arrays, made by each run and freed at its end; the
    // analyses of the previous run lend their storage to the next (a run
    // without records keeps none of them).
    // One corner's analyses work in their own arrays: those of the first
    // corner, or of each corner of a run that analyses its corners at once.
    struct WORK
    {
        std::vector<FORWARD> forward;  // per start group
        // The pass of one start group, over every slot: l_neg outside the
        // bands a pass is writing.
        std::vector<int> forward_work;
        std::vector<int> backward;  // num_slots
        // Per sub-domain of the analysis being made: every node's worst
        // slack so far, over positions (freed at the end of a run).
        std::vector<STA_RECORD_VALUES> node_slack;
    };
    WORK work;
    std::vector<WORK> corner_work;  // the other corners' of a run at once
    std::vector<std::unique_ptr<ANALYSIS>> spare;
    // A run without records: each entry's worst setup slack over the
    // corners and the sub-domains that are no false path (freed at the end
    // of the run).
    STA_RECORD_VALUES setup_worst;
    // The worst slacks written to the edges last, and the netlist's count of
    // slack writes right after.
    STA_RECORD_VALUES written;
    std::uint64_t written_at = 0;

    // What the structure was built from besides the netlist's edits: per edge
    // id, the flags that decide cuts and fan-in types (l_shape_of); the
    // clocks' sources.
    std::vector<unsigned char> edge_shape;
    std::vector<int> clock_sources;

    // The register clock entries of node u: [first, last) of reg_clocks[c];
    // empty unless u is a keeper.
    // The fan-out entry of edge id, -1 for none: from its ends in the netlist
    // (fixed while the edge lives) and what the structure was built from.
    int entry_of(int id) const
    {
        if (id < 0 || id >= num_edges) return -1;
        if (!entry_by_id.empty()) return entry_by_id[static_cast<size_t>(id)];
        const unsigned char shape = edge_shape[static_cast<size_t>(id)];
        if (shape == 0xFFu || (shape & 3u) != 0) return -1;
        const TDB_EDGE* e = netlist->get_edge(id);
        return e == nullptr ? -1 : entry_of(*e, shape);
    }
    int entry_of(const TDB_EDGE& e, unsigned char shape) const
    {
        const int u = e.get_src_id(), v = e.get_dst_id();
        if (u < 0 || u >= num_nodes || v < 0 || v >= num_nodes) return -1;
        const unsigned char kv = kind[static_cast<size_t>(v)];
        if (kind[static_cast<size_t>(u)] == L_ABSENT || kv == L_ABSENT) return -1;
        if (kv == L_REG && (shape >> 2) != TDB_EDGE_FANIN_TYPE_SYNCH) return -1;
        return entry_at(e, pos_of[static_cast<size_t>(u)],
                        pos_of[static_cast<size_t>(v)] + (kv == L_COMB ? 0 : keeper_offset));
    }
    // The entries of the edges of ids [from, from + count) of one store page
    // into out.
    void entries_of(const TDB_EDGE* page, int from, int count, int* out) const
    {
        if (entry_by_id.empty()) {
            look_up_entries(page, from, count, out);
            return;
        }
        for (int i = 0; i < count; ++i) out[i] = from + i < num_edges ? entry_by_id[static_cast<size_t>(from + i)] : -1;
    }
    // The same from the edges' ends; consecutive edges often share their
    // destination.
    void look_up_entries(const TDB_EDGE* page, int from, int count, int* out) const
    {
        int last_v = -1, last_to = -1, last_u = -1, last_p = -1;
        for (int i = 0; i < count; ++i) {
            const int id = from + i;
            out[i] = -1;
            const unsigned char shape = id < num_edges ? edge_shape[static_cast<size_t>(id)] : 0xFFu;
            if (shape == 0xFFu || (shape & 3u) != 0) continue;
            const TDB_EDGE& e = page[i];
            const int u = e.get_src_id(), v = e.get_dst_id();
            if (u < 0 || u >= num_nodes || v < 0 || v >= num_nodes) continue;
            if (v != last_v) {
                last_v = v;
                const unsigned char kv = kind[static_cast<size_t>(v)];
                last_to = kv == L_ABSENT ? -1 : pos_of[static_cast<size_t>(v)] + (kv == L_COMB ? 0 : keeper_offset);
                // A register takes data on its synchronous fan-ins only.
                if (kv == L_REG) last_to = -2 - last_to;
            }
            int to = last_to;
            if (to == -1) continue;
            if (to < -1) {
                if ((shape >> 2) != TDB_EDGE_FANIN_TYPE_SYNCH) continue;
                to = -2 - to;
            }
            if (u != last_u) {
                last_u = u;
                last_p = pos_of[static_cast<size_t>(u)];
            }
            if (last_p < 0) continue;
            out[i] = entry_at(e, last_p, to);
        }
    }
    // The entry of edge e from position p into slot to, -1 for none.
    int entry_at(const TDB_EDGE& e, int p, int to) const
    {
        const int* const first = slot.data() + off[static_cast<size_t>(p)];
        const int* const last = slot.data() + off[static_cast<size_t>(p) + 1];
        const int* at = first;
        if (last - first <= 8) {
            while (at != last && *at < to) ++at;
        } else {
            at = std::lower_bound(first, last, to);
        }
        if (at == last || *at != to) return -1;
        const int k = static_cast<int>(at - slot.data());
        // The first entry into the slot: a twin follows it.
        if (at + 1 == last || at[1] != to) return k;
        const auto t = std::lower_bound(twins.begin(), twins.end(), std::make_pair(e.get_id(), INT_MIN));
        return t != twins.end() && t->first == e.get_id() ? t->second : -1;
    }

    void reg_range(int u, int& first, int& last) const
    {
        const int p = pos_of[static_cast<size_t>(u)];
        first = last = 0;
        if (p < num_comb) return;
        first = reg_off[static_cast<size_t>(p - num_comb)];
        last = reg_off[static_cast<size_t>(p - num_comb) + 1];
    }
};

namespace {

// Calls f(id, record) for each live record of ids [0, n) of a chunked store,
// in id order, page by page.
template <class T, class F>
void l_for_each_live(const TDB_CHUNKED_VECTOR<T>& store, int n, F&& f)
{
    using PAGES = typename TDB_CHUNKED_VECTOR<T>::PAGES;
    const std::vector<T*>& pages = store.pages().page_table();
    for (int base = 0; base < n; base += PAGES::PAGE_SIZE) {
        const size_t pi = static_cast<size_t>(PAGES::page_index_of(base));
        const T* const page = pi < pages.size() ? pages[pi] : nullptr;
        if (page == nullptr) continue;
        const int count = std::min(PAGES::PAGE_SIZE, n - base);
        for (int i = 0; i < count; ++i)
            if (page[i].get_id() != TDB_ILLEGAL_ID) f(base + i, page[i]);
    }
}

// Calls f(edges, id, count) for each run of the edge ids [first, last) that
// lies in one page of the store, in id order: `edges` is the run's first
// record, null where the page is missing.
template <class F>
void l_for_each_edge_run(const std::vector<TDB_EDGE*>& pages, size_t first, size_t last, F&& f)
{
    using PAGES = TDB_CHUNKED_VECTOR<TDB_EDGE>::PAGES;
    for (size_t id = first; id < last;) {
        const int in_page = PAGES::slot_of(static_cast<int>(id));
        const size_t pi = static_cast<size_t>(PAGES::page_index_of(static_cast<int>(id)));
        const int count = static_cast<int>(std::min(last - id, static_cast<size_t>(PAGES::PAGE_SIZE - in_page)));
        const TDB_EDGE* const page = pi < pages.size() ? pages[pi] : nullptr;
        f(page != nullptr ? page + in_page : nullptr, static_cast<int>(id), count);
        id += static_cast<size_t>(count);
    }
}

// f(first, last) over fixed ranges of [0, size) (`range` long), on the
// host's threads when it has several; the calls must write apart.
template <class F>
void l_for_ranges(size_t size, F&& f, size_t range = 16384)
{
    put_for_ranges(size, range, f);
}

// a() and b(), which touch apart state: at once on the host's threads when
// it has several (their own parallel loops keep every thread), else in turn.
template <class A, class B>
void l_at_once(A&& a, B&& b)
{
    put_for_ranges(size_t{2}, size_t{1}, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) i == 0 ? a() : b();
    });
}

// Whether the combinational nodes (live non-keepers) with the uncut edges
// between them are free of loops: they are when peeling the nodes without
// fan-ins off, one after the other, takes them all. The edges are counted
// over the stores' pages and nodes (on the host's threads when it has
// several), which is much faster than the loop breaker's walk; a netlist
// without a loop needs no walk, as the walk cuts only edges on loops. With
// `order`, the nodes in the order they are peeled off, a topological order:
// the last node made ready goes next, so that a chain's nodes follow each
// other.
// Reorders the peel stack `ready` (sources, smallest id on top) so that the
// sources of one connected component of the netlist (every uncut edge,
// clock edges included) lie together, components by their smallest node id,
// and by id within a component. Peeling then gives each component one band
// of positions: a pass over the nodes one clock domain reaches stays inside
// that domain's band, however the domains' new nodes interleave by id. With
// one component the order is unchanged.
// Each edge id's ends and shape (l_shape_of), as the graph's build reads
// them once: -1 and 0xFF for a free id.
struct L_EDGE_ENDS
{
    std::vector<int> src, dst;
    std::vector<unsigned char> shape;
};

// Each node's component root, its component's smallest id; empty when the
// netlist has at most one component.
std::vector<int> l_component_roots(int n, const L_EDGE_ENDS& ends)
{
    // Union-find whose root is the component's smallest id.
    std::vector<int> parent(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) parent[static_cast<size_t>(i)] = i;
    auto find = [&parent](int x) {
        while (parent[static_cast<size_t>(x)] != x) {
            int& p = parent[static_cast<size_t>(x)];
            p = parent[static_cast<size_t>(p)];
            x = p;
        }
        return x;
    };
    int components = n;
    auto join = [&](int u, int v) {
        if (u < 0 || v < 0 || u >= n || v >= n) return;
        const int a = find(u), b = find(v);
        if (a == b) return;
        parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
        --components;
    };
    for (size_t id = 0; id < ends.shape.size(); ++id)
        if (ends.shape[id] != 0xFFu && (ends.shape[id] & 3u) == 0) join(ends.src[id], ends.dst[id]);
    if (components <= 1) return {};
    for (int i = 0; i < n; ++i) parent[static_cast<size_t>(i)] = find(i);
    return parent;
}

// `roots` from l_component_roots.
void l_order_sources_by_component(int n, std::vector<int>& ready, const std::vector<int>& roots)
{
    if (roots.empty()) return;
    // By (component, id), descending, so that the stack's top is the
    // smallest: `ready` is by id, descending, and a stable counting sort
    // by component, descending, keeps that within each component.
    std::vector<int> root(ready.size());
    std::vector<int> start(static_cast<size_t>(n), 0);
    for (size_t i = 0; i < ready.size(); ++i) {
        root[i] = roots[static_cast<size_t>(ready[i])];
        ++start[static_cast<size_t>(root[i])];
    }
    for (int r = n - 1, at = 0; r >= 0; --r) {
        const int count = start[static_cast<size_t>(r)];
        start[static_cast<size_t>(r)] = at;
        at += count;
    }
    std::vector<int> sorted(ready.size());
    for (size_t i = 0; i < ready.size(); ++i)
        sorted[static_cast<size_t>(start[static_cast<size_t>(root[i])]++)] = ready[i];
    ready.swap(sorted);
}

// An order, when asked for, needs `ends`: the netlist's edges as they are
// now.
bool l_comb_order(const TDB_NETLIST* netlist, std::vector<int>* order, const L_EDGE_ENDS* ends = nullptr)
{
    const int n = netlist->get_node_count();
    using NODE_PAGES = TDB_CHUNKED_VECTOR<TDB_NODE>::PAGES;
    using EDGE_PAGES = TDB_CHUNKED_VECTOR<TDB_EDGE>::PAGES;
    const std::vector<TDB_NODE*>& node_pages = netlist->node_store().pages().page_table();
    const std::vector<TDB_EDGE*>& edge_pages = netlist->edge_store().pages().page_table();
    const size_t num_pages = (static_cast<size_t>(n) + NODE_PAGES::PAGE_SIZE - 1) / NODE_PAGES::PAGE_SIZE;
    // Two passes over ranges of whole pages (on the host's threads when it
    // has several). First whether each node is combinational: live, below
    // n, not a keeper. Then per combinational node its fan-ins from
    // combinational nodes not yet peeled off (sums, whatever the order of
    // the additions), and its counted fan-outs (uncut, into combinational
    // nodes) in list order, in the buffer of the call that visits its page.
    std::vector<unsigned char> comb(static_cast<size_t>(n), 0);
    std::vector<int> fanins(static_cast<size_t>(n), 0);
    std::vector<int> first_out(static_cast<size_t>(n), 0), last_out(static_cast<size_t>(n), 0);
    std::vector<std::vector<int>> outs(num_pages);
    std::vector<int> outs_of_page(num_pages, 0);
    auto count = [&] {
        l_for_ranges(
            num_pages,
            [&](size_t first_page, size_t last_page) {
                for (size_t pi = first_page; pi < std::min(last_page, node_pages.size()); ++pi) {
                    const TDB_NODE* const page = node_pages[pi];
                    if (page == nullptr) continue;
                    const int base = static_cast<int>(pi) * NODE_PAGES::PAGE_SIZE;
                    const int k = std::min(NODE_PAGES::PAGE_SIZE, n - base);
                    for (int i = 0; i < k; ++i)
                        comb[static_cast<size_t>(base + i)] =
                            page[i].get_id() != TDB_ILLEGAL_ID && !page[i].is_keeper();
                }
            },
            64);
        l_for_ranges(
            num_pages,
            [&](size_t first_page, size_t last_page) {
                if (first_page == last_page) return;  // an empty netlist's one call
                std::vector<int>& to = outs[first_page];
                for (size_t pi = first_page; pi < last_page; ++pi) {
                    outs_of_page[pi] = static_cast<int>(first_page);
                    const TDB_NODE* const page = pi < node_pages.size() ? node_pages[pi] : nullptr;
                    if (page == nullptr) continue;
                    const int base = static_cast<int>(pi) * NODE_PAGES::PAGE_SIZE;
                    const int k = std::min(NODE_PAGES::PAGE_SIZE, n - base);
                    for (int i = 0; i < k; ++i) {
                        const TDB_NODE& u = page[i];
                        if (u.get_id() == TDB_ILLEGAL_ID || u.is_keeper()) continue;
                        const size_t ui = static_cast<size_t>(u.get_id());
                        first_out[ui] = static_cast<int>(to.size());
                        for (int id = u.fanout_edges().head(); id != -1;) {
                            const TDB_EDGE& e =
                                edge_pages[static_cast<size_t>(EDGE_PAGES::page_index_of(id))][EDGE_PAGES::slot_of(id)];
                            id = e.get_next_fanout_id();
                            const int v = e.get_dst_id();
                            if (v < 0 || v >= n || e.is_cut() || comb[static_cast<size_t>(v)] == 0) continue;
                            __atomic_fetch_add(&fanins[static_cast<size_t>(v)], 1, __ATOMIC_RELAXED);
                            to.push_back(v);
                        }
                        last_out[ui] = static_cast<int>(to.size());
                    }
                }
            },
            64);
    };
    // With an order, the components of the sources are found beside the
    // counts.
    std::vector<int> roots;
    if (order != nullptr) {
        STA_CHECK(ends != nullptr);
        l_at_once(count, [&] { roots = l_component_roots(n, *ends); });
    } else {
        count();
    }
    if (order != nullptr) order->clear();
    std::vector<int> ready;
    int num_comb = 0, num_peeled = 0;
    for (int u = n - 1; u >= 0; --u) {
        if (comb[static_cast<size_t>(u)] == 0) continue;
        ++num_comb;
        if (fanins[static_cast<size_t>(u)] == 0) ready.push_back(u);
    }
    if (order != nullptr) l_order_sources_by_component(n, ready, roots);
    if (order != nullptr) order->reserve(static_cast<size_t>(num_comb));
    while (!ready.empty()) {
        const int u = ready.back();
        ready.pop_back();
        ++num_peeled;
        if (order != nullptr) order->push_back(u);
        const std::vector<int>& to =
            outs[static_cast<size_t>(outs_of_page[static_cast<size_t>(NODE_PAGES::page_index_of(u))])];
        for (int k = last_out[static_cast<size_t>(u)] - 1, first = first_out[static_cast<size_t>(u)]; k >= first; --k) {
            const int v = to[static_cast<size_t>(k)];
            if (--fanins[static_cast<size_t>(v)] == 0) ready.push_back(v);
        }
    }
    return num_peeled == num_comb;
}

// The loop breaker's walk (see sta_break_combinational_loops). With `post`,
// also the non-keeper nodes in the order the walk finishes them: after its
// cuts, the reverse of a topological order of the combinational nodes.
std::vector<int> l_break_loops(TDB_NETLIST* netlist, unsigned int flag, std::vector<int>* post)
{
    std::vector<int> cut;
    const int n = netlist->get_node_count();
    // Per node, read in store order: its state in the walk. Keepers and free
    // ids are never entered; keepers are roots.
    enum : unsigned char
    {
        L_NEW = 0,
        L_OPEN = 1,
        L_DONE = 2,
        L_KEEPER = 3,
        L_FREE = 4,
    };
    std::vector<unsigned char> state(static_cast<size_t>(n), L_FREE);
    using NODE_PAGES = TDB_CHUNKED_VECTOR<TDB_NODE>::PAGES;
    const std::vector<TDB_NODE*>& node_pages = netlist->node_store().pages().page_table();
    l_for_each_live(netlist->node_store(), n, [&state](int id, const TDB_NODE& r) {
        state[static_cast<size_t>(id)] = r.is_keeper() ? L_KEEPER : L_NEW;
    });
    if (post != nullptr) post->reserve(static_cast<size_t>(n));
    using EDGE_PAGES = TDB_CHUNKED_VECTOR<TDB_EDGE>::PAGES;
    const std::vector<TDB_EDGE*>& edge_pages = netlist->edge_store().pages().page_table();
    auto head = [&node_pages](int u) {
        return node_pages[static_cast<size_t>(NODE_PAGES::page_index_of(u))][NODE_PAGES::slot_of(u)]
            .fanout_edges()
            .head();
    };
    struct FRAME
    {
        int node;
        int edge;  // next fan-out edge id to look at
    };
    std::vector<FRAME> stack;
    for (int root = 0; root < n; ++root) {
        unsigned char& sr = state[static_cast<size_t>(root)];
        if (sr != L_NEW && sr != L_KEEPER) continue;
        if (sr == L_NEW) sr = L_OPEN;
        stack.push_back({root, head(root)});
        while (!stack.empty()) {
            FRAME& f = stack.back();
            if (f.edge == -1) {
                unsigned char& sf = state[static_cast<size_t>(f.node)];
                if (sf == L_OPEN) {
                    sf = L_DONE;
                    if (post != nullptr) post->push_back(f.node);
                }
                stack.pop_back();
                continue;
            }
            TDB_EDGE& e =
                edge_pages[static_cast<size_t>(EDGE_PAGES::page_index_of(f.edge))][EDGE_PAGES::slot_of(f.edge)];
            f.edge = e.get_next_fanout_id();
            const int v = e.get_dst_id();
            if (v < 0 || v >= n) continue;
            unsigned char& sv = state[static_cast<size_t>(v)];
            if (sv >= L_KEEPER || e.is_cut()) continue;
            if (sv == L_OPEN) {
                e.add_flags(flag);
                cut.push_back(e.get_id());
            } else if (sv == L_NEW) {
                sv = L_OPEN;
                stack.push_back({v, head(v)});
            }
        }
    }
    return cut;
}

}  // namespace

std::vector<int> sta_break_combinational_loops(TDB_NETLIST* netlist, unsigned int flag)
{
    if (l_comb_order(netlist, nullptr)) return {};
    return l_break_loops(netlist, flag, nullptr);
}

STA_TIMER_ENGINE::STA_TIMER_ENGINE(TDB_NETLIST* netlist, STA_CONSTRAINTS constraints)
    : m_netlist(netlist),
      m_constraints(std::move(constraints))
{
    STA_CHECK(netlist != nullptr);
}

STA_TIMER_ENGINE::~STA_TIMER_ENGINE() = default;

void STA_TIMER_ENGINE::l_prepare_graph()
{
    TDB_NETLIST* nl = m_netlist;
    // Loops left in the netlist are cut here, deterministically; the same
    // walk gives the combinational nodes' topological order (the reverse of
    // the order it finishes them in).
    // The nodes' kinds and the edges' ends and shapes, in one pass over the
    // ids of both, nodes first; the cuts update the shapes of their edges.
    const int n = nl->get_node_count();
    const int num_edges = nl->get_edge_count();
    std::vector<unsigned char> kind(static_cast<size_t>(n), L_ABSENT);
    L_EDGE_ENDS ends;
    ends.src.resize(static_cast<size_t>(num_edges));
    ends.dst.resize(static_cast<size_t>(num_edges));
    ends.shape.resize(static_cast<size_t>(num_edges));
    l_for_ranges(static_cast<size_t>(n) + static_cast<size_t>(num_edges), [&](size_t first, size_t last) {
        const size_t num_nodes = static_cast<size_t>(n);
        for (size_t i = first; i < std::min(last, num_nodes); ++i)
            kind[i] = l_kind_of(nl->get_node(static_cast<int>(i)));
        for (size_t id = std::max(first, num_nodes) - num_nodes; id + num_nodes < last; ++id) {
            const TDB_EDGE* e = nl->get_edge(static_cast<int>(id));
            ends.shape[id] = l_shape_of(e);
            ends.src[id] = e != nullptr ? e->get_src_id() : -1;
            ends.dst[id] = e != nullptr ? e->get_dst_id() : -1;
        }
    });
    // Clock networks: from each clock's source along fan-outs, never through
    // a keeper other than the source, to the clock fan-ins of registers. Each
    // cone's nodes as the walk meets them (the source first), its register
    // clock edges, and the (node, clock) pairs in clock order.
    std::vector<GRAPH::CONE> cones;
    std::vector<bool> in_clock_network;
    std::vector<std::pair<int, int>> node_clocks;
    auto walk_clocks = [&] {
        cones.assign(m_constraints.clocks.size(), {});
        in_clock_network.assign(static_cast<size_t>(n), false);
        node_clocks.clear();
        // The nodes the current clock has reached.
        std::vector<int> last_clock(static_cast<size_t>(n), -1);
        for (size_t c = 0; c < m_constraints.clocks.size(); ++c) {
            const int src = m_constraints.clocks[c].source_node;
            if (src < 0 || src >= n || kind[static_cast<size_t>(src)] == L_ABSENT) continue;
            GRAPH::CONE& cone = cones[c];
            std::vector<int> stack{src};
            std::vector<int>& members = cone.nodes;
            if (last_clock[static_cast<size_t>(src)] != static_cast<int>(c)) {
                last_clock[static_cast<size_t>(src)] = static_cast<int>(c);
                node_clocks.emplace_back(src, static_cast<int>(c));
            }
            while (!stack.empty()) {
                const int u = stack.back();
                stack.pop_back();
                members.push_back(u);
                for (TDB_EDGE_ITER it = nl->get_node(u)->begin_fanout(); it.m_edge_id != -1; ++it) {
                    const TDB_EDGE* e = *it;
                    if (e->is_cut()) continue;
                    const int v = e->get_dst_id();
                    if (v < 0 || v >= n) continue;
                    const unsigned char k = kind[static_cast<size_t>(v)];
                    if (k == L_REG && e->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK) {
                        cone.reg_edges.push_back(e->get_id());
                        continue;
                    }
                    if (k != L_COMB) continue;
                    int& last = last_clock[static_cast<size_t>(v)];
                    if (last == static_cast<int>(c)) continue;
                    last = static_cast<int>(c);
                    node_clocks.emplace_back(v, static_cast<int>(c));
                    stack.push_back(v);
                }
            }
            for (int u : members) in_clock_network[static_cast<size_t>(u)] = true;
        }
    };
    // The topological order and the walk read the netlist apart from each
    // other: two calls, at once on the host's threads when it has several.
    // Cuts of loops come after both, and the walk then goes again.
    std::vector<int> order;  // combinational nodes, topological order
    bool without_loops = true;
    l_at_once([&] { without_loops = l_comb_order(nl, &order, &ends); }, walk_clocks);
    if (!without_loops) {
        std::vector<int> post;
        for (int id : l_break_loops(nl, TDB_EDGE_FLAG_CUT_BY_STA, &post))
            ends.shape[static_cast<size_t>(id)] = l_shape_of(nl->get_edge(id));
        order.assign(post.rbegin(), post.rend());
        walk_clocks();
    }

    // A graph that replaces one with runs: the netlist is being edited
    // between analyses.
    const bool rebuilt = m_graph != nullptr && m_graph->runs > 0;
    // The old structure and the analyses kept on it are not read again: they
    // go before the new one is built.
    m_graph.reset();
    auto g = std::make_unique<GRAPH>();
    g->netlist = nl;
    g->num_nodes = n;
    g->num_edges = num_edges;
    g->kind = std::move(kind);
    g->edge_shape = std::move(ends.shape);
    // The graph's arrays stay for the runs on it: none has spare capacity.
    g->keepers.reserve(
        static_cast<size_t>(std::count_if(g->kind.begin(), g->kind.end(), [](unsigned char k) { return k >= L_PIN; })));
    for (int i = 0; i < n; ++i)
        if (g->kind[static_cast<size_t>(i)] >= L_PIN) g->keepers.push_back(i);

    // Positions, and the data fan-out arrays with per-corner delays.
    g->num_comb = static_cast<int>(order.size());
    const int num_pos = g->num_comb + static_cast<int>(g->keepers.size());
    g->num_pos = num_pos;
    g->keeper_offset = num_pos - g->num_comb;
    g->num_slots = num_pos + g->keeper_offset;
    // Each node at most once in the order or the keepers: the ranges write
    // apart.
    g->pos_of.assign(static_cast<size_t>(n), -1);
    l_for_ranges(static_cast<size_t>(num_pos), [&](size_t first, size_t last) {
        const size_t num_comb = static_cast<size_t>(g->num_comb);
        for (size_t p = first; p < last; ++p) {
            const int v = p < num_comb ? order[p] : g->keepers[p - num_comb];
            g->pos_of[static_cast<size_t>(v)] = static_cast<int>(p);
        }
    });
    g->node_at.reserve(static_cast<size_t>(num_pos));
    g->node_at = order;
    g->node_at.insert(g->node_at.end(), g->keepers.begin(), g->keepers.end());
    std::vector<int>().swap(order);
    g->edit_count = nl->get_edit_count();
    for (const STA_CLOCK& c : m_constraints.clocks) g->clock_sources.push_back(c.source_node);
    // The data fan-out arrays (from the edges' ends) and the clock networks
    // with their arrivals (from the netlist) fill apart members of the
    // graph: two calls, at once on the host's threads when it has several.
    auto build_entries = [&] {
        // Two passes over the edges' shapes and ends in id order: the count of
        // each position's data fan-outs, then the entries (a node's in id order).
        {
            const unsigned char* const kind = g->kind.data();
            const int* const pos_of = g->pos_of.data();
            // Calls f(source position, edge id, destination slot) for each data
            // edge.
            auto for_each_data_edge = [&](auto&& f) {
                for (int id = 0; id < g->num_edges; ++id) {
                    const unsigned char shape = g->edge_shape[static_cast<size_t>(id)];
                    if (shape == 0xFFu) continue;
                    const int u = ends.src[static_cast<size_t>(id)], v = ends.dst[static_cast<size_t>(id)];
                    if (u < 0 || u >= n || v < 0 || v >= n) continue;
                    const unsigned char kv = kind[v];
                    if (kind[u] == L_ABSENT || kv == L_ABSENT || !l_is_data_shape(shape, kv)) continue;
                    f(pos_of[u], id, kv == L_COMB ? pos_of[v] : pos_of[v] + g->keeper_offset);
                }
            };
            std::vector<int>& off = g->off;
            off.assign(static_cast<size_t>(num_pos) + 1, 0);
            for_each_data_edge([&](int pu, int, int) { ++off[static_cast<size_t>(pu) + 1]; });
            for (size_t i = 1; i < off.size(); ++i) off[i] += off[i - 1];
            // Slot and edge id per entry, then by slot (and id) within each position.
            g->slot.resize(static_cast<size_t>(off[static_cast<size_t>(num_pos)]));
            std::vector<int> ids(g->slot.size());
            // off[p] walks through p's entries, and then holds where p + 1's
            // begin.
            for_each_data_edge([&](int pu, int id, int to) {
                const size_t k = static_cast<size_t>(off[static_cast<size_t>(pu)]++);
                g->slot[k] = to;
                ids[k] = id;
            });
            for (size_t p = off.size() - 1; p > 0; --p) off[p] = off[p - 1];
            off[0] = 0;
            int* const slot = g->slot.data();
            l_for_ranges(static_cast<size_t>(num_pos), [&](size_t first, size_t last) {
                std::vector<std::pair<int, int>> run;
                for (size_t p = first; p < last; ++p) {
                    const int b = off[p], end = off[p + 1];
                    if (end - b <= 16) {
                        for (int k = b + 1; k < end; ++k)
                            for (int j = k;
                                 j > b && std::make_pair(slot[j], ids[j]) < std::make_pair(slot[j - 1], ids[j - 1]);
                                 --j) {
                                std::swap(slot[j], slot[j - 1]);
                                std::swap(ids[j], ids[j - 1]);
                            }
                        continue;
                    }
                    run.clear();
                    for (int k = b; k < end; ++k) run.emplace_back(slot[k], ids[k]);
                    std::sort(run.begin(), run.end());
                    for (int k = b; k < end; ++k) std::tie(slot[k], ids[k]) = run[static_cast<size_t>(k - b)];
                }
            });
            for (size_t p = 0; p < static_cast<size_t>(num_pos); ++p) {
                const size_t first = static_cast<size_t>(off[p]), last = static_cast<size_t>(off[p + 1]);
                for (size_t k = first; k < last; ++k) {
                    const bool twin = (k > first && slot[k - 1] == slot[k]) || (k + 1 < last && slot[k + 1] == slot[k]);
                    if (twin) g->twins.emplace_back(ids[k], static_cast<int>(k));
                }
            }
            std::sort(g->twins.begin(), g->twins.end());
            g->twins.shrink_to_fit();
            // A graph made again for an edited netlist keeps what its build
            // knows anyway: each edge id's entry and each entry's edge, so that
            // its runs look no entry up.
            if (rebuilt) {
                g->entry_by_id.assign(static_cast<size_t>(g->num_edges), -1);
                for (size_t k = 0; k < ids.size(); ++k)
                    g->entry_by_id[static_cast<size_t>(ids[k])] = static_cast<int>(k);
                g->edge_by_entry = std::move(ids);
                g->edge_by_entry_distinct = true;
            }
        }
        ends = L_EDGE_ENDS();
    };
    auto build_clocks = [&] {
        g->in_clock_network = std::move(in_clock_network);
        g->cones = std::move(cones);
        // Ids (or positions) marked in `mark`, ascending, read back by a
        // look along the marks; a list much shorter than the marks is sorted.
        std::vector<unsigned char> mark;
        auto sort_distinct = [&mark](std::vector<int>& v, size_t bound, auto&& key, auto&& value) {
            if (v.size() * 16 < bound) {
                std::sort(v.begin(), v.end(), [&](int a, int b) { return key(a) < key(b); });
                return;
            }
            mark.assign(bound, 0);
            for (int x : v) {
                const size_t k = static_cast<size_t>(key(x));
                STA_CHECK(k < bound);
                mark[k] = 1;
            }
            size_t at = 0;
            for (size_t i = 0; i < bound; ++i)
                if (mark[i] != 0) v[at++] = value(static_cast<int>(i));
        };
        for (size_t c = 0; c < g->cones.size(); ++c) {
            GRAPH::CONE& cone = g->cones[c];
            if (cone.nodes.empty()) continue;
            // The source first, then the combinational nodes by position:
            // the topological order.
            std::vector<int> rest(cone.nodes.begin() + 1, cone.nodes.end());
            sort_distinct(
                rest, static_cast<size_t>(g->num_comb), [&](int v) { return g->pos_of[static_cast<size_t>(v)]; },
                [&](int p) { return g->node_at[static_cast<size_t>(p)]; });
            std::copy(rest.begin(), rest.end(), cone.nodes.begin() + 1);
            cone.nodes.shrink_to_fit();
            cone.reg_edges.shrink_to_fit();
        }
        // By node, each node's clocks ascending: the pairs are distinct, and
        // each clock's follow the earlier clocks'.
        if (m_constraints.clocks.size() == 1) {
            std::vector<int> nodes(node_clocks.size());
            for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = node_clocks[i].first;
            sort_distinct(
                nodes, static_cast<size_t>(n), [](int v) { return v; }, [](int v) { return v; });
            for (size_t i = 0; i < nodes.size(); ++i) node_clocks[i].first = nodes[i];
        } else {
            std::sort(node_clocks.begin(), node_clocks.end());
        }
        std::vector<unsigned char>().swap(mark);
        g->network_clocks.resize(node_clocks.size());
        for (size_t i = 0; i < node_clocks.size(); ++i) {
            if (i == 0 || node_clocks[i].first != node_clocks[i - 1].first) {
                g->clock_nodes.push_back(node_clocks[i].first);
                g->clock_off.push_back(static_cast<int>(i));
            }
            g->network_clocks[i] = node_clocks[i].second;
        }
        g->clock_off.push_back(static_cast<int>(node_clocks.size()));
        g->clock_nodes.shrink_to_fit();
        g->clock_off.shrink_to_fit();
        std::vector<std::pair<int, int>>().swap(node_clocks);
        // The clock trees' shape reads the sorted cones and the netlist, not
        // the delays nor the layout the refresh fills: beside it.
        l_at_once([&] { l_refresh_delays(*g); }, [&] { l_credit_shape(*g); });
    };
    l_at_once(build_entries, build_clocks);
    m_graph = std::move(g);
}

bool STA_TIMER_ENGINE::l_same_shape(const GRAPH& g) const
{
    const TDB_NETLIST* nl = m_netlist;
    const int n = g.num_nodes;
    if (n != nl->get_node_count() || g.num_edges != nl->get_edge_count() || g.edit_count != nl->get_edit_count() ||
        static_cast<int>(g.dmax.size()) != nl->get_num_corners() ||
        g.clock_sources.size() != m_constraints.clocks.size())
        return false;
    for (size_t c = 0; c < g.clock_sources.size(); ++c)
        if (g.clock_sources[c] != m_constraints.clocks[c].source_node) return false;
    for (int u = 0; u < n; ++u)
        if (l_kind_of(nl->get_node(u)) != g.kind[static_cast<size_t>(u)]) return false;
    for (int id = 0; id < g.num_edges; ++id) {
        const TDB_EDGE* e = nl->get_edge(id);
        if (g.edge_shape[static_cast<size_t>(id)] != l_shape_of(e)) return false;
    }
    return true;
}

void STA_TIMER_ENGINE::l_refresh_delays(GRAPH& graph) const
{
    const TDB_NETLIST* nl = m_netlist;
    GRAPH* const g = &graph;
    const int n = g->num_nodes;
    const int corners = nl->get_num_corners();
    // The data delays are read again by the runs that need them.
    g->dmax.resize(static_cast<size_t>(corners));
    g->neg_dmin.resize(static_cast<size_t>(corners));
    for (int c = 0; c < corners; ++c) {
        g->dmax[static_cast<size_t>(c)].release();
        g->neg_dmin[static_cast<size_t>(c)].release();
    }
    std::vector<GRAPH::CONE>& cones = g->cones;
    // With a layout from an earlier refresh, arrivals go straight to their
    // entries; an arrival without one means the layout changed.
    const bool in_place = g->has_layout;
    if (in_place) {
        for (int c = 0; c < corners; ++c)
            g->reg_clocks[static_cast<size_t>(c)].assign(static_cast<size_t>(g->reg_off.back()),
                                                         STA_REG_CLOCK{-1, false, l_neg, l_pos});
    } else {
        g->reg_off.assign(g->keepers.size() + 1, 0);
        g->reg_clocks.assign(static_cast<size_t>(corners), {});
    }

    // Clock arrivals per corner: late and early, per polarity, through each
    // cone, over the cone's own nodes (local: node id -> its index in the
    // cone, -1 outside). A register's entries are keyed (register, clock * 2
    // + polarity). Without a layout, each corner's arrival per register
    // clock edge and polarity goes to `flat` (cone k's edges from
    // flat_base[k]), dead ones as {-1}.
    const STA_REG_CLOCK no_clock{-1, false, l_neg, l_pos};
    std::vector<size_t> flat_base(cones.size() + 1, 0);
    for (size_t k = 0; k < cones.size(); ++k) flat_base[k + 1] = flat_base[k] + 2 * cones[k].reg_edges.size();
    std::vector<std::vector<STA_REG_CLOCK>> flat(static_cast<size_t>(in_place ? 0 : corners));
    size_t widest = 0;
    for (const GRAPH::CONE& cone : cones) widest = std::max(widest, cone.nodes.size());
    // The arcs within each cone, which every corner reads: per node after
    // the source its uncut fan-ins from the cone in list order (node i's
    // from arc_off[i - 1]), and per register clock edge its source's index
    // (-1 outside the cone). Ranges of nodes (on the host's threads when it
    // has several) fill their own buffers, which go together in range order.
    struct ARC
    {
        const TDB_EDGE* e;
        int from;  // index of the source in the cone
    };
    struct CONE_ARCS
    {
        std::vector<ARC> arcs;
        std::vector<int> arc_off;
        std::vector<int> reg_from;
    };
    std::vector<CONE_ARCS> cone_arcs(cones.size());
    {
        constexpr size_t range = 2048;
        std::vector<int> local(static_cast<size_t>(n), -1);
        std::vector<std::vector<ARC>> parts;
        for (size_t k = 0; k < cones.size(); ++k) {
            const GRAPH::CONE& cone = cones[k];
            if (cone.nodes.empty()) continue;
            CONE_ARCS& ca = cone_arcs[k];
            const size_t size = cone.nodes.size();
            for (size_t i = 0; i < size; ++i) local[static_cast<size_t>(cone.nodes[i])] = static_cast<int>(i);
            // Node i + 1's arcs go to part i / range, whichever call visits it.
            const size_t num_parts = (size - 1 + range - 1) / range;
            parts.assign(num_parts, {});
            ca.arc_off.assign(size - 1, 0);
            l_for_ranges(
                size - 1,
                [&](size_t first, size_t last) {
                    for (size_t i = first; i < last; ++i) {
                        std::vector<ARC>& to = parts[i / range];
                        const int v = cone.nodes[i + 1];
                        for (TDB_EDGE_ITER it = nl->get_node(v)->begin_fanin(); it.m_edge_id != -1; ++it) {
                            const TDB_EDGE* e = *it;
                            if (e->is_cut()) continue;
                            const int src = e->get_src_id();
                            if (src < 0 || src >= n || local[static_cast<size_t>(src)] < 0) continue;
                            to.push_back(ARC{e, local[static_cast<size_t>(src)]});
                        }
                        ca.arc_off[i] = static_cast<int>(to.size());
                    }
                },
                range);
            ca.reg_from.resize(cone.reg_edges.size());
            for (size_t j = 0; j < cone.reg_edges.size(); ++j) {
                const int src = nl->get_edge(cone.reg_edges[j])->get_src_id();
                ca.reg_from[j] = src < 0 || src >= n ? -1 : local[static_cast<size_t>(src)];
            }
            size_t total = 0;
            for (size_t r = 0; r < num_parts; ++r) {
                const int base = static_cast<int>(total);
                for (size_t i = r * range; i < std::min(size - 1, (r + 1) * range); ++i) ca.arc_off[i] += base;
                total += parts[r].size();
            }
            ca.arcs.reserve(total);
            for (const std::vector<ARC>& part : parts) ca.arcs.insert(ca.arcs.end(), part.begin(), part.end());
            for (int v : cone.nodes) local[static_cast<size_t>(v)] = -1;
        }
    }
    // The corners are apart: each its own call, with its own scratch, in the
    // caller's arena (as the corners' loops of perform_analysis).
    std::vector<unsigned char> changed(static_cast<size_t>(corners), 0);
    auto corner_arrivals = [&](int c) {
        std::vector<int> late[2], early[2];
        for (int p = 0; p < 2; ++p) {
            late[p].assign(widest, l_neg);
            early[p].assign(widest, l_pos);
        }
        const TDB_CORNER* corner = nl->get_corner(c);
        if (!in_place) flat[static_cast<size_t>(c)].assign(flat_base.back(), no_clock);
        for (size_t k = 0; k < cones.size(); ++k) {
            const GRAPH::CONE& cone = cones[k];
            if (cone.nodes.empty()) continue;
            const CONE_ARCS& ca = cone_arcs[k];
            late[0][0] = 0;
            early[0][0] = 0;
            auto relax = [&](const TDB_EDGE* e, int from, int& lt_pos, int& ea_pos, int& lt_neg, int& ea_neg) {
                if (from < 0) return;
                const size_t u = static_cast<size_t>(from);
                int dmax, dmin;
                l_edge_delays(e, corner, dmax, dmin);
                const CDB_UNATENESS_ENUM un = e->get_unateness();
                for (int p = 0; p < 2; ++p) {
                    if (!l_live_arrival(late[p][u])) continue;
                    const int lt = late[p][u] + dmax, ea = early[p][u] + dmin;
                    for (int q = 0; q < 2; ++q) {
                        const bool reach = un == CDB_UNATENESS_NON || (un == CDB_UNATENESS_NEG ? q != p : q == p);
                        if (!reach) continue;
                        int& l = q == 0 ? lt_pos : lt_neg;
                        int& r = q == 0 ? ea_pos : ea_neg;
                        l = std::max(l, lt);
                        r = std::min(r, ea);
                    }
                }
            };
            for (size_t i = 1, a = 0; i < cone.nodes.size(); ++i)
                for (const size_t end = static_cast<size_t>(ca.arc_off[i - 1]); a < end; ++a)
                    relax(ca.arcs[a].e, ca.arcs[a].from, late[0][i], early[0][i], late[1][i], early[1][i]);
            for (size_t j = 0; j < cone.reg_edges.size(); ++j) {
                const TDB_EDGE* e = nl->get_edge(cone.reg_edges[j]);
                int lp = l_neg, ep = l_pos, ln = l_neg, en = l_pos;
                relax(e, ca.reg_from[j], lp, ep, ln, en);
                for (int q = 0; q < 2; ++q) {
                    const int l = q == 0 ? lp : ln, r = q == 0 ? ep : en;
                    if (!l_live_arrival(l)) continue;
                    if (in_place) {
                        const int at = cone.reg_pos[2 * j + static_cast<size_t>(q)];
                        if (at < 0) {
                            changed[static_cast<size_t>(c)] = 1;
                            continue;
                        }
                        STA_REG_CLOCK& rc = g->reg_clocks[static_cast<size_t>(c)][static_cast<size_t>(at)];
                        if (rc.clock < 0) {
                            rc = STA_REG_CLOCK{static_cast<int>(k), q == 1, l, r};
                        } else {
                            rc.late = std::max(rc.late, l);
                            rc.early = std::min(rc.early, r);
                        }
                        continue;
                    }
                    flat[static_cast<size_t>(c)][flat_base[k] + 2 * j + static_cast<size_t>(q)] =
                        STA_REG_CLOCK{static_cast<int>(k), q == 1, l, r};
                }
            }
            for (size_t i = 0; i < cone.nodes.size(); ++i) {
                for (int p = 0; p < 2; ++p) {
                    late[p][i] = l_neg;
                    early[p][i] = l_pos;
                }
            }
        }
    };
    put_for_ranges(static_cast<size_t>(corners), size_t{1}, [&](size_t first, size_t last) {
        for (size_t c = first; c < last; ++c) corner_arrivals(static_cast<int>(c));
    });
    const bool layout_changed = std::find(changed.begin(), changed.end(), 1) != changed.end();
    if (in_place) {
        if (layout_changed) {
            g->has_layout = false;
            l_refresh_delays(graph);
            return;
        }
        g->delay_edit_count = nl->get_delay_edit_count();
        return;
    }
    // The layout of the register clock entries is the same in every corner
    // (the delays alone differ): the keys live in any corner, ascending.
    // Registers are keepers, so their entries go by keeper, in id order;
    // a keeper's own keys (clock * 2 + polarity) are few and sorted in
    // place.
    const size_t num_keepers = g->keepers.size();
    auto keeper_of = [&](int reg) {
        const int p = g->pos_of[static_cast<size_t>(reg)];
        STA_CHECK(p >= g->num_comb);
        return static_cast<size_t>(p - g->num_comb);
    };
    auto live_anywhere = [&](size_t at) {
        for (int c = 0; c < corners; ++c)
            if (flat[static_cast<size_t>(c)][at].clock >= 0) return true;
        return false;
    };
    // The register of each register clock edge, read once.
    std::vector<int> reg_of(flat_base.back() / 2);
    for (size_t k = 0; k < cones.size(); ++k)
        for (size_t j = 0; j < cones[k].reg_edges.size(); ++j)
            reg_of[flat_base[k] / 2 + j] = nl->get_edge(cones[k].reg_edges[j])->get_dst_id();
    std::vector<int> first(num_keepers + 1, 0);
    for (size_t k = 0; k < cones.size(); ++k)
        for (size_t j = 0; j < cones[k].reg_edges.size(); ++j)
            for (size_t q = 0; q < 2; ++q)
                if (live_anywhere(flat_base[k] + 2 * j + q)) ++first[keeper_of(reg_of[flat_base[k] / 2 + j]) + 1];
    for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
    std::vector<int> keys(static_cast<size_t>(first.back()));
    {
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (size_t k = 0; k < cones.size(); ++k)
            for (size_t j = 0; j < cones[k].reg_edges.size(); ++j)
                for (size_t q = 0; q < 2; ++q)
                    if (live_anywhere(flat_base[k] + 2 * j + q))
                        keys[static_cast<size_t>(fill[keeper_of(reg_of[flat_base[k] / 2 + j])]++)] =
                            static_cast<int>(k * 2 + q);
    }
    // Each keeper's keys sorted and made distinct, packed towards the front.
    size_t kept = 0;
    for (size_t i = 0; i < num_keepers; ++i) {
        int* const b = keys.data() + first[i];
        int* const e = keys.data() + first[i + 1];
        std::sort(b, e);
        int* const u = std::unique(b, e);
        g->reg_off[i] = static_cast<int>(kept);
        for (int* at = b; at != u; ++at) keys[kept++] = *at;
    }
    g->reg_off[num_keepers] = static_cast<int>(kept);
    keys.resize(kept);
    auto index_of = [&](int reg, int key) {
        const size_t i = keeper_of(reg);
        for (int at = g->reg_off[i]; at < g->reg_off[i + 1]; ++at)
            if (keys[static_cast<size_t>(at)] == key) return at;
        return -1;
    };
    for (size_t k = 0; k < cones.size(); ++k) {
        GRAPH::CONE& cone = cones[k];
        cone.reg_pos.assign(2 * cone.reg_edges.size(), -1);
        for (size_t j = 0; j < cone.reg_edges.size(); ++j) {
            const int reg = reg_of[flat_base[k] / 2 + j];
            for (int q = 0; q < 2; ++q)
                cone.reg_pos[2 * j + static_cast<size_t>(q)] = index_of(reg, static_cast<int>(k) * 2 + q);
        }
    }
    // Each corner's entry per key: the latest late and the earliest early
    // arrival of the register edges that give it.
    for (int c = 0; c < corners; ++c) {
        std::vector<STA_REG_CLOCK>& out = g->reg_clocks[static_cast<size_t>(c)];
        out.assign(kept, no_clock);
        const std::vector<STA_REG_CLOCK>& in = flat[static_cast<size_t>(c)];
        for (size_t k = 0; k < cones.size(); ++k)
            for (size_t j = 0; j < 2 * cones[k].reg_edges.size(); ++j) {
                const STA_REG_CLOCK& rc = in[flat_base[k] + j];
                if (rc.clock < 0) continue;
                STA_REG_CLOCK& to = out[static_cast<size_t>(cones[k].reg_pos[j])];
                if (to.clock < 0) {
                    to = rc;
                } else {
                    to.late = std::max(to.late, rc.late);
                    to.early = std::min(to.early, rc.early);
                }
            }
    }
    g->has_layout = true;
    g->delay_edit_count = nl->get_delay_edit_count();
}

void STA_TIMER_ENGINE::l_read_delays(GRAPH& g, const std::vector<int>& corner_indexes, bool with_max,
                                     bool with_min) const
{
    const TDB_NETLIST* nl = m_netlist;
    struct READ
    {
        const TDB_CORNER* corner;
        GRAPH::DELAYS* dmax;
        GRAPH::DELAYS* neg_dmin;
        std::int16_t* narrow_max;
        std::int16_t* narrow_min;
        std::atomic<bool> wide{false};
    };
    std::vector<READ> reads(corner_indexes.size());
    for (size_t i = 0; i < reads.size(); ++i) {
        const int c = corner_indexes[i];
        READ& r = reads[i];
        r.corner = nl->get_corner(c);
        r.dmax = with_max ? &g.dmax[static_cast<size_t>(c)] : nullptr;
        r.neg_dmin = with_min ? &g.neg_dmin[static_cast<size_t>(c)] : nullptr;
        if (r.dmax != nullptr) r.dmax->reset(g.slot.size());
        if (r.neg_dmin != nullptr) r.neg_dmin->reset(g.slot.size());
        r.narrow_max = r.dmax != nullptr ? r.dmax->narrow.data() : nullptr;
        r.narrow_min = r.neg_dmin != nullptr ? r.neg_dmin->narrow.data() : nullptr;
    }
    // Edge by edge in id order, which keeps the reads in store order. In 16
    // bits over ranges of ids at once; a value that does not fit sends every
    // entry of its corner through the widening writes one by one. The
    // corners' ranges are read in one pass.
    using EDGE_PAGES = TDB_CHUNKED_VECTOR<TDB_EDGE>::PAGES;
    const std::vector<TDB_EDGE*>& pages = nl->edge_store().pages().page_table();
    // f(entry, max delay, min delay) for each entry of the edges of ids
    // [first, last) in the corner.
    auto for_each_entry = [&](const TDB_CORNER* corner, size_t first, size_t last, auto&& f) {
        int at[EDGE_PAGES::PAGE_SIZE];
        TDB_EDGE_DELAYS d[EDGE_PAGES::PAGE_SIZE];
        l_for_each_edge_run(pages, first, last, [&](const TDB_EDGE* edges, int from, int count) {
            if (edges == nullptr) return;
            g.entries_of(edges, from, count, at);
            nl->get_4_delays_of_ids(corner->get_index(), from, count, at, d);
            for (int i = 0; i < count; ++i) {
                if (at[i] < 0) continue;
                int mx, mn;
                l_max_min(d[i], mx, mn);
                f(static_cast<size_t>(at[i]), mx, mn);
            }
        });
    };
    const size_t num_edges = static_cast<size_t>(g.num_edges);
    const size_t range = static_cast<size_t>(16 * EDGE_PAGES::PAGE_SIZE);
    const size_t ranges_per_corner = (num_edges + range - 1) / range;
    put_for_ranges(reads.size() * ranges_per_corner, size_t{1}, [&](size_t first, size_t last) {
        for (size_t k = first; k < last; ++k) {
            READ& r = reads[k / ranges_per_corner];
            const size_t lo = (k % ranges_per_corner) * range;
            for_each_entry(r.corner, lo, std::min(num_edges, lo + range), [&](size_t e, int mx, int mn) {
                if ((r.narrow_max != nullptr && (mx < INT16_MIN || mx > INT16_MAX)) ||
                    (r.narrow_min != nullptr && (-mn < INT16_MIN || -mn > INT16_MAX))) {
                    r.wide.store(true, std::memory_order_relaxed);
                    return;
                }
                if (r.narrow_max != nullptr) r.narrow_max[e] = static_cast<std::int16_t>(mx);
                if (r.narrow_min != nullptr) r.narrow_min[e] = static_cast<std::int16_t>(-mn);
            });
        }
    });
    for (READ& r : reads) {
        if (!r.wide.load(std::memory_order_relaxed)) continue;
        for_each_entry(r.corner, 0, num_edges, [&](size_t e, int mx, int mn) {
            if (r.dmax != nullptr) r.dmax->set(e, mx);
            if (r.neg_dmin != nullptr) r.neg_dmin->set(e, -mn);
        });
    }
}

// ---------------------------------------------------------------------------
// One corner
// ---------------------------------------------------------------------------

void STA_TIMER_ENGINE::keep_atom_facts()
{
    if (m_atoms_forgotten) return;
    m_ff_cells.assign(static_cast<size_t>(m_netlist->get_cell_id_bound()), 0);
    l_for_ranges(m_ff_cells.size(), [&](size_t first, size_t last) {
        for (size_t id = first; id < last; ++id)
            m_ff_cells[id] = l_ff_state(m_netlist->get_cell_from_cell_id(static_cast<int>(id)));
    });
    m_own_leaf_edges.assign(static_cast<size_t>(m_netlist->get_edge_count()), 0);
    l_for_ranges(m_own_leaf_edges.size(), [&](size_t first, size_t last) {
        for (size_t id = first; id < last; ++id) {
            const TDB_EDGE* e = m_netlist->get_edge(static_cast<int>(id));
            if (e == nullptr) continue;
            const int leaf = m_netlist->get_re_hop_for_ic_edge(e);
            m_own_leaf_edges[id] = leaf != KGL::INVALID_ID && l_carries_own_leaf(e, leaf) ? 1 : 0;
        }
    });
    m_atoms_forgotten = true;
}

bool STA_TIMER_ENGINE::l_carries_own_leaf(const TDB_EDGE* e, int leaf) const
{
    if (m_atoms_forgotten) {
        const size_t id = static_cast<size_t>(e->get_id());
        return id < m_own_leaf_edges.size() && m_own_leaf_edges[id] != 0;
    }
    const TDB_NODE* sink = m_netlist->get_node(e->get_dst_id());
    const CDB_ATOM_ITERM* term = sink == nullptr ? nullptr : sink->get_iterm();
    return term != nullptr && m_netlist->get_re_hop_manager().get_leaf_hop_for_iterm(term) == leaf;
}

void STA_TIMER_ENGINE::forget_atoms()
{
    keep_atom_facts();
    m_netlist->forget_atoms();
}

unsigned char STA_TIMER_ENGINE::l_ff_state(const TDB_NETLIST_CELL* cell) const
{
    if (cell == nullptr) return 0;
    if (m_atoms_forgotten) {
        const size_t id = static_cast<size_t>(cell->get_cell_id());
        return id < m_ff_cells.size() ? m_ff_cells[id] : 0;
    }
    const CDB_ATOM_NODE* atom = cell->get_atom();
    if (atom == nullptr || !atom->is_ff()) return 0;
    return CUT_DRIX_UTIL::is_ff_bypassed(atom) ? FF_CELL | FF_BYPASSED : FF_CELL;
}

// ---------------------------------------------------------------------------
// Clock pessimism points
// ---------------------------------------------------------------------------

namespace {

// The credit points a clock keeps per corner: the analysis' passes grow
// with their pairs.
constexpr size_t STA_MAX_CREDIT_POINTS = 32;

// The larger of the maximum and the smaller of the minimum rise and fall
// values of a 4-value delay (max rise, min rise, max fall, min fall), as
// l_edge_delays reads an edge.
void l_late_early(const std::array<int, 4>& d, int& dmax, int& dmin)
{
    const bool r = d[0] != TDB_MISSING_DELAY, f = d[2] != TDB_MISSING_DELAY;
    dmax = r && f ? std::max(d[0], d[2]) : r ? d[0] : f ? d[2] : 0;
    const bool rm = d[1] != TDB_MISSING_DELAY, fm = d[3] != TDB_MISSING_DELAY;
    dmin = rm && fm ? std::min(d[1], d[3]) : rm ? d[1] : fm ? d[3] : 0;
}

// Whether a register has a data path in or out: a synchronous fan-in or a
// fan-out that is not cut.
bool l_register_takes_part(const TDB_NODE* r, int num_nodes)
{
    if (r == nullptr) return false;
    for (TDB_EDGE_ITER it = r->begin_fanin(); it.m_edge_id != -1; ++it) {
        const TDB_EDGE* e = *it;
        if (!e->is_cut() && e->get_fanin_type() == TDB_EDGE_FANIN_TYPE_SYNCH && e->get_src_id() >= 0 &&
            e->get_src_id() < num_nodes)
            return true;
    }
    for (TDB_EDGE_ITER it = r->begin_fanout(); it.m_edge_id != -1; ++it) {
        const TDB_EDGE* e = *it;
        if (!e->is_cut() && e->get_dst_id() >= 0 && e->get_dst_id() < num_nodes) return true;
    }
    return false;
}

}  // namespace

void STA_TIMER_ENGINE::l_credit_shape(GRAPH& g) const
{
    // Nodes or registers per range of the passes that read their edges, and
    // of those that only write an entry each (a cone of a few ten thousand
    // nodes takes less time alone than waking the threads).
    constexpr size_t l_shape_range = 128;
    constexpr size_t l_write_range = size_t(1) << 16;
    if (g.credit_shape_valid) return;
    const TDB_NETLIST* nl = m_netlist;
    const int n = g.num_nodes;
    std::vector<int> point(static_cast<size_t>(n), -1);
    g.credit_shape.assign(g.cones.size(), GRAPH::CREDIT_SHAPE());
    const TDB_RE_HOP_MANAGER& hops = nl->get_re_hop_manager();
    // The hops on the leaves' paths to the root, one bit each.
    std::vector<std::uint64_t> on_path((static_cast<size_t>(hops.num_hops()) + 63) / 64, 0);
    auto marked = [&](int h) { return (on_path[static_cast<size_t>(h) >> 6] >> (static_cast<unsigned>(h) & 63)) & 1; };
    std::vector<std::pair<int, size_t>> by_register;  // (register, clock edge of the cone)
    auto own_leaf = [&](const TDB_EDGE* e) {
        const int leaf = nl->get_re_hop_for_ic_edge(e);
        return leaf != KGL::INVALID_ID && leaf < hops.num_hops() && l_carries_own_leaf(e, leaf) ? leaf
                                                                                              : KGL::INVALID_ID;
    };
    for (size_t k = 0; k < g.cones.size(); ++k) {
        const GRAPH::CONE& cone = g.cones[k];
        GRAPH::CREDIT_SHAPE& shape = g.credit_shape[k];
        if (cone.nodes.empty()) continue;
        // point[v]: v's index in the cone (-1 outside). In propagation
        // order, a node reached through one unate arc from the nodes before
        // it hangs below that arc's source; each node apart, in ranges.
        const size_t size = cone.nodes.size();
        l_for_ranges(
            size,
            [&](size_t first, size_t last) {
                for (size_t i = first; i < last; ++i) point[static_cast<size_t>(cone.nodes[i])] = static_cast<int>(i);
            },
            l_write_range);
        shape.arc.resize(size - 1);
        shape.arc_from.resize(size - 1);
        shape.arc_leaf.resize(size - 1);
        l_for_ranges(
            size - 1,
            [&](size_t first, size_t last) {
                for (size_t i = first + 1; i < last + 1; ++i) {
                    const int v = cone.nodes[i];
                    const TDB_EDGE* only = nullptr;
                    int only_from = -1;
                    int count = 0;
                    for (TDB_EDGE_ITER it = nl->get_node(v)->begin_fanin(); it.m_edge_id != -1; ++it) {
                        const TDB_EDGE* e = *it;
                        if (e->is_cut()) continue;
                        const int u = e->get_src_id();
                        if (u < 0 || u >= n) continue;
                        const int at = point[static_cast<size_t>(u)];
                        if (at < 0 || static_cast<size_t>(at) >= i) continue;
                        only = e;
                        only_from = at;
                        ++count;
                    }
                    const bool tree = count == 1 && only->get_unateness() != CDB_UNATENESS_NON;
                    shape.arc[i - 1] = tree ? only : nullptr;
                    shape.arc_from[i - 1] = tree ? only_from : -1;
                    shape.arc_leaf[i - 1] = tree ? own_leaf(only) : KGL::INVALID_ID;
                }
            },
            l_shape_range);
        // A register reached through one unate clock edge of the cone
        // hangs below it; any other is a top. A register that takes no
        // data and drives nothing starts and ends no path: it has no
        // credit point and shares no point with another. The registers'
        // facts in ranges, then the shape in register order.
        by_register.resize(cone.reg_edges.size());
        l_for_ranges(
            by_register.size(),
            [&](size_t first, size_t last) {
                for (size_t j = first; j < last; ++j)
                    by_register[j] = std::make_pair(nl->get_edge(cone.reg_edges[j])->get_dst_id(), j);
            },
            l_write_range);
        // By register, then by edge: a list much shorter than the ids is
        // sorted, else the registers' counts place each edge (the edges are
        // in order within a register).
        if (by_register.size() * 16 < static_cast<size_t>(n)) {
            std::sort(by_register.begin(), by_register.end());
        } else {
            std::vector<int> at(static_cast<size_t>(n) + 1, 0);
            for (const auto& [r, j] : by_register) {
                STA_CHECK(r >= 0 && r < n);
                ++at[static_cast<size_t>(r) + 1];
            }
            for (size_t i = 1; i < at.size(); ++i) at[i] += at[i - 1];
            std::vector<std::pair<int, size_t>> sorted(by_register.size());
            for (const auto& entry : by_register)
                sorted[static_cast<size_t>(at[static_cast<size_t>(entry.first)]++)] = entry;
            by_register.swap(sorted);
        }
        std::vector<size_t> group_first;
        for (size_t i = 0; i < by_register.size(); ++i)
            if (i == 0 || by_register[i].first != by_register[i - 1].first) group_first.push_back(i);
        group_first.push_back(by_register.size());
        const size_t num_groups = group_first.size() - 1;
        std::vector<unsigned char> takes(num_groups, 0);
        std::vector<const TDB_EDGE*> group_arc(num_groups, nullptr);
        std::vector<int> group_from(num_groups, -1);
        std::vector<int> group_leaf(num_groups, KGL::INVALID_ID);
        l_for_ranges(
            num_groups,
            [&](size_t lo, size_t hi) {
                for (size_t gi = lo; gi < hi; ++gi) {
                    const size_t first = group_first[gi], last = group_first[gi + 1];
                    const int r = by_register[first].first;
                    if (!l_register_takes_part(nl->get_node(r), n)) continue;
                    takes[gi] = 1;
                    const TDB_EDGE* e = nl->get_edge(cone.reg_edges[by_register[first].second]);
                    const int u = e->get_src_id();
                    const bool tree = last - first == 1 && e->get_unateness() != CDB_UNATENESS_NON && u >= 0 && u < n &&
                                      point[static_cast<size_t>(u)] >= 0;
                    group_arc[gi] = tree ? e : nullptr;
                    group_from[gi] = tree ? point[static_cast<size_t>(u)] : -1;
                    group_leaf[gi] = tree ? own_leaf(e) : KGL::INVALID_ID;
                }
            },
            l_shape_range);
        shape.reg_first.push_back(0);
        for (size_t gi = 0; gi < num_groups; ++gi) {
            if (takes[gi] == 0) continue;
            shape.reg_arc.push_back(group_arc[gi]);
            shape.reg_arc_from.push_back(group_from[gi]);
            shape.reg_arc_leaf.push_back(group_leaf[gi]);
            for (size_t i = group_first[gi]; i < group_first[gi + 1]; ++i)
                shape.reg_edge_pos.push_back(by_register[i].second);
            shape.reg_first.push_back(shape.reg_edge_pos.size());
        }
        // A path up stops at the first hop marked before.
        auto mark = [&](int leaf) {
            for (int h = leaf; h != KGL::INVALID_ID && !marked(h); h = hops.get_parent(h))
                on_path[static_cast<size_t>(h) >> 6] |= std::uint64_t(1) << (static_cast<unsigned>(h) & 63);
        };
        for (int leaf : shape.arc_leaf) mark(leaf);
        for (int leaf : shape.reg_arc_leaf) mark(leaf);
        l_for_ranges(
            size,
            [&](size_t first, size_t last) {
                for (size_t i = first; i < last; ++i) point[static_cast<size_t>(cone.nodes[i])] = -1;
            },
            l_write_range);
    }
    // The marked hops in id order: a hop's index is the count of marked
    // hops below it.
    std::vector<int> rank(on_path.size() + 1, 0);
    for (size_t w = 0; w < on_path.size(); ++w) rank[w + 1] = rank[w] + __builtin_popcountll(on_path[w]);
    auto index = [&](int h) {
        const size_t w = static_cast<size_t>(h) >> 6;
        const std::uint64_t below = (std::uint64_t(1) << (static_cast<unsigned>(h) & 63)) - 1;
        return rank[w] + __builtin_popcountll(on_path[w] & below);
    };
    g.credit_hop.resize(static_cast<size_t>(rank.back()));
    g.credit_hop_parent.resize(g.credit_hop.size());
    for (size_t w = 0, x = 0; w < on_path.size(); ++w)
        for (std::uint64_t bits = on_path[w]; bits != 0; bits &= bits - 1, ++x) {
            const int h = static_cast<int>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
            const int up = hops.get_parent(h);
            g.credit_hop[x] = h;
            g.credit_hop_parent[x] = up == KGL::INVALID_ID ? -1 : index(up);
        }
    for (GRAPH::CREDIT_SHAPE& shape : g.credit_shape) {
        for (int& leaf : shape.arc_leaf)
            if (leaf != KGL::INVALID_ID) leaf = index(leaf);
        for (int& leaf : shape.reg_arc_leaf)
            if (leaf != KGL::INVALID_ID) leaf = index(leaf);
    }
    g.credit_shape_valid = true;
}

void STA_TIMER_ENGINE::l_clock_credit(GRAPH& g, int corner_index) const
{
    const TDB_NETLIST* nl = m_netlist;
    const TDB_CORNER* corner = nl->get_corner(corner_index);
    GRAPH::CREDIT& cr = g.credit[static_cast<size_t>(corner_index)];
    cr = GRAPH::CREDIT();
    const std::vector<STA_REG_CLOCK>& reg_clocks = g.reg_clocks[static_cast<size_t>(corner_index)];
    cr.entry_point.assign(reg_clocks.size(), -1);
    cr.entry_t.assign(reg_clocks.size(), 0);
    if (!g.has_layout) return;
    const TDB_RE_HOP_MANAGER& hops = nl->get_re_hop_manager();
    auto top = [&]() {
        cr.parent.push_back(-1);
        cr.depth.push_back(0);
        cr.parity.push_back(0);
        cr.late.push_back({0, 0});
        cr.early.push_back({0, 0});
        return static_cast<int>(cr.parent.size()) - 1;
    };
    // A point below `parent` whose arrival is that of `from` (the parent,
    // or the point an edge leaves) plus (dmax, dmin).
    auto child = [&](int parent, int from, bool invert, int dmax, int dmin) {
        const size_t f = static_cast<size_t>(from);
        std::array<int, 2> late{}, early{};
        for (size_t t = 0; t < 2; ++t) {
            const size_t s = invert ? 1 - t : t;
            late[t] = cr.late[f][s] + dmax;
            early[t] = cr.early[f][s] + dmin;
        }
        cr.parent.push_back(parent);
        cr.depth.push_back(cr.depth[static_cast<size_t>(parent)] + 1);
        cr.parity.push_back(invert ? 1 : 0);
        cr.late.push_back(late);
        cr.early.push_back(early);
        return static_cast<int>(cr.parent.size()) - 1;
    };
    STA_CHECK(g.credit_shape_valid);
    // The hops are those of the shape (credit_hop), by index there.
    const std::vector<int>& hop_parent = g.credit_hop_parent;
    const size_t num_hops = hop_parent.size();
    size_t most_nodes = 0, bound = num_hops;
    for (size_t k = 0; k < g.cones.size(); ++k) {
        most_nodes = std::max(most_nodes, g.cones[k].nodes.size());
        bound += g.cones[k].nodes.size() + g.credit_shape[k].reg_arc.size();
    }
    // Each cone node and register a point, and each hop at most one per
    // cone: without hops shared by cones, the points' count at most.
    cr.parent.reserve(bound);
    cr.depth.reserve(bound);
    cr.parity.reserve(bound);
    cr.late.reserve(bound);
    cr.early.reserve(bound);
    std::unique_ptr<int[]> point(new int[most_nodes]);  // cone position -> point
    std::vector<int> hop_point(num_hops, -1);           // within a cone
    std::vector<int> hops_met;                          // hops with a point, to reset
    // Per hop, its cumulative delays of this corner from the root down (an
    // index into cum, -1 before the first arc through it); a hop without
    // own delays adds none.
    std::vector<int> hop_cum(num_hops, -1);
    std::vector<std::array<int, 4>> cum;
    cum.reserve(num_hops);
    std::vector<int> chain;  // hops from the leaf up
    // The cumulative delays at hop h, summed from its nearest hop above
    // that has them.
    auto cum_at = [&](int h) -> const std::array<int, 4>& {
        chain.clear();
        int top = h;
        for (; top >= 0 && hop_cum[static_cast<size_t>(top)] < 0; top = hop_parent[static_cast<size_t>(top)])
            chain.push_back(top);
        std::array<int, 4> sum{0, 0, 0, 0};
        if (top >= 0) sum = cum[static_cast<size_t>(hop_cum[static_cast<size_t>(top)])];
        for (size_t i = chain.size(); i-- > 0;) {
            std::array<int, 4> own;
            hops.get_hop_delays(g.credit_hop[static_cast<size_t>(chain[i])], corner_index, own[0], own[1], own[2],
                                own[3]);
            if (own[0] != TDB_MISSING_DELAY)
                for (size_t q = 0; q < 4; ++q) sum[q] += own[q];
            hop_cum[static_cast<size_t>(chain[i])] = static_cast<int>(cum.size());
            cum.push_back(sum);
        }
        return cum[static_cast<size_t>(hop_cum[static_cast<size_t>(h)])];
    };
    // The point at the end of edge e from the point `from` of its source:
    // through the hops of a routed connection whose leaf is the leaf of the
    // edge's own sink term (`leaf`, from the shape) and whose cumulative
    // delays are the edge's, else straight. A leaf another term was routed
    // to is no route to this one: its delays may stand in for the
    // connection's, its hops are not shared.
    auto arc = [&](const TDB_EDGE* e, int leaf, int from) {
        std::array<int, 4> d;
        e->get_4_delays(d[0], d[1], d[2], d[3], corner);
        int dmax, dmin;
        l_late_early(d, dmax, dmin);
        int above = from;
        if (leaf >= 0 && cum_at(leaf) == d) {
            // The hops below the root that have no point yet, from the leaf
            // up: those above them have one (a point is made for every hop
            // of its chain), and the root hop has none of its own.
            chain.clear();
            int h = leaf;
            for (; hop_point[static_cast<size_t>(h)] < 0; h = hop_parent[static_cast<size_t>(h)]) {
                if (hop_parent[static_cast<size_t>(h)] < 0) {
                    h = -1;
                    break;
                }
                chain.push_back(h);
            }
            if (h >= 0) above = hop_point[static_cast<size_t>(h)];
            for (size_t i = chain.size(); i-- > 0;) {
                const size_t at = static_cast<size_t>(chain[i]);
                int hmax, hmin;
                l_late_early(cum[static_cast<size_t>(hop_cum[at])], hmax, hmin);
                above = child(above, from, false, hmax, hmin);
                hop_point[at] = above;
                hops_met.push_back(chain[i]);
            }
        }
        return child(above, from, e->get_unateness() == CDB_UNATENESS_NEG, dmax, dmin);
    };
    for (size_t k = 0; k < g.cones.size(); ++k) {
        const GRAPH::CONE& cone = g.cones[k];
        const GRAPH::CREDIT_SHAPE& shape = g.credit_shape[k];
        if (cone.nodes.empty()) continue;
        for (int h : hops_met) hop_point[static_cast<size_t>(h)] = -1;
        hops_met.clear();
        point[0] = top();
        for (size_t i = 1; i < cone.nodes.size(); ++i) {
            const TDB_EDGE* e = shape.arc[i - 1];
            point[i] =
                e != nullptr ? arc(e, shape.arc_leaf[i - 1], point[static_cast<size_t>(shape.arc_from[i - 1])]) : top();
        }
        for (size_t r = 0; r < shape.reg_arc.size(); ++r) {
            const TDB_EDGE* e = shape.reg_arc[r];
            const int rp =
                e != nullptr ? arc(e, shape.reg_arc_leaf[r], point[static_cast<size_t>(shape.reg_arc_from[r])]) : top();
            for (size_t i = shape.reg_first[r]; i < shape.reg_first[r + 1]; ++i) {
                const size_t j = shape.reg_edge_pos[i];
                for (size_t q = 0; q < 2; ++q) {
                    const int at = cone.reg_pos[2 * j + q];
                    if (at < 0 || reg_clocks[static_cast<size_t>(at)].clock != static_cast<int>(k)) continue;
                    cr.entry_point[static_cast<size_t>(at)] = rp;
                    cr.entry_t[static_cast<size_t>(at)] = static_cast<unsigned char>(q);
                }
            }
        }
    }
    // The points stay until the next analysis: no room past them.
    cr.parent.shrink_to_fit();
    cr.depth.shrink_to_fit();
    cr.parity.shrink_to_fit();
    cr.late.shrink_to_fit();
    cr.early.shrink_to_fit();
    // The registers whose clock paths pass each point: a point on two
    // registers' paths is shared.
    // A point follows its parent, so one pass from the last point adds each
    // point's count to its parent's.
    std::vector<int> under(cr.parent.size(), 0);
    for (int p : cr.entry_point)
        if (p >= 0) under[static_cast<size_t>(p)] = 1;
    for (size_t x = under.size(); x-- > 0;) {
        const int up = cr.parent[x];
        if (up >= 0) under[static_cast<size_t>(up)] += under[x];
    }
    // Each entry's credit point: of its top and the shared points of its
    // path, the one nearest the top that leaves at most the tolerance of the
    // entry's own pessimism uncredited; failing that, the deepest of them.
    const int tolerance = m_ccpp_tolerance;
    std::vector<std::pair<int, int>> path;  // (point, transition), the register's first
    for (size_t at = 0; at < cr.entry_point.size(); ++at) {
        const int rp = cr.entry_point[at];
        if (rp < 0) continue;
        path.clear();
        int t = cr.entry_t[at];
        for (int x = rp; x >= 0; x = cr.parent[static_cast<size_t>(x)]) {
            path.emplace_back(x, t);
            t ^= cr.parity[static_cast<size_t>(x)];
        }
        const int own = cr.pessimism(rp, cr.entry_t[at]);
        int chosen = -1, chosen_t = 0;
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            const int x = it->first;
            if (cr.parent[static_cast<size_t>(x)] >= 0 && under[static_cast<size_t>(x)] < 2) continue;
            chosen = x;
            chosen_t = it->second;
            if (own - cr.pessimism(x, it->second) <= tolerance) break;
        }
        cr.entry_point[at] = chosen;
        cr.entry_t[at] = static_cast<unsigned char>(chosen_t);
    }
    // The passes grow with the pairs of credit points: a clock keeps at most
    // STA_MAX_CREDIT_POINTS of them. While it has more, its deepest ones
    // move up to their parents.
    std::vector<std::vector<int>> of_clock(g.cones.size());  // entries with a point, by clock
    for (size_t at = 0; at < cr.entry_point.size(); ++at) {
        const int c = reg_clocks[at].clock;
        if (cr.entry_point[at] >= 0 && c >= 0 && static_cast<size_t>(c) < of_clock.size())
            of_clock[static_cast<size_t>(c)].push_back(static_cast<int>(at));
    }
    std::vector<int> seen(cr.parent.size(), 0);  // point -> the count that last met it
    int round = 0;
    for (const std::vector<int>& entries : of_clock) {
        for (;;) {
            ++round;
            size_t points = 0;
            int deepest = -1;
            for (int at : entries) {
                const int p = cr.entry_point[static_cast<size_t>(at)];
                if (p < 0) continue;  // moved above a top
                if (seen[static_cast<size_t>(p)] != round) {
                    seen[static_cast<size_t>(p)] = round;
                    ++points;
                }
                deepest = std::max(deepest, cr.depth[static_cast<size_t>(p)]);
            }
            if (points <= STA_MAX_CREDIT_POINTS) break;
            for (int at : entries) {
                int& p = cr.entry_point[static_cast<size_t>(at)];
                if (p < 0 || cr.depth[static_cast<size_t>(p)] != deepest) continue;
                cr.entry_t[static_cast<size_t>(at)] =
                    static_cast<unsigned char>(cr.entry_t[static_cast<size_t>(at)] ^ cr.parity[static_cast<size_t>(p)]);
                p = cr.parent[static_cast<size_t>(p)];
            }
        }
    }
}

void STA_TIMER_ENGINE::l_register_facts(GRAPH& g) const
{
    const std::vector<STA_EXCEPTION>& exceptions = m_constraints.exceptions;
    STA_CHECK(exceptions.size() <= 64);
    // The keepers in ranges on the host's threads, each range's facts in
    // its own list, joined in keeper order.
    constexpr size_t l_facts_range = 4096;
    const size_t num_keepers = g.keepers.size();
    std::vector<std::vector<GRAPH::REG_FACTS>> parts((num_keepers + l_facts_range - 1) / l_facts_range);
    put_for_ranges(parts.size(), size_t{1}, [&](size_t first_part, size_t last_part) {
        for (size_t part = first_part; part < last_part; ++part) {
            std::vector<GRAPH::REG_FACTS>& facts = parts[part];
            const size_t last = std::min(num_keepers, (part + 1) * l_facts_range);
            for (size_t at = part * l_facts_range; at < last; ++at) {
                const int r = g.keepers[at];
                if (g.kind[static_cast<size_t>(r)] != L_REG) continue;
                std::uint64_t from_sig = 0, to_sig = 0;
                for (size_t x = 0; x < exceptions.size(); ++x) {
                    if (l_contains(exceptions[x].from_nodes, r)) from_sig |= std::uint64_t(1) << x;
                    if (l_contains(exceptions[x].to_nodes, r)) to_sig |= std::uint64_t(1) << x;
                }
                // A flip-flop's register timing, and that of the register
                // bundles made in its cell, sits on its edges: the
                // clock-to-output on the fan-out, setup and hold (as hold
                // reduction - hold in the minimum delays) on the synchronous
                // fan-ins, taken in as path delays. Latches and RAM ports keep
                // theirs in the cell record.
                const TDB_NODE* node = m_netlist->get_node(r);
                const TDB_NETLIST_CELL* cell = m_netlist->get_cell_from_tdb_node(node);
                // A bypassed flip-flop is a wire: its own register, which
                // drives nothing, launches and captures nothing. Registers
                // made in its cell drive something and count.
                const unsigned char ff = l_ff_state(cell);
                if ((ff & FF_BYPASSED) != 0 && node->fanout_edges_size() == 0) continue;
                const bool in_cell = cell != nullptr && cell->get_sta_cell_info() != nullptr && (ff & FF_CELL) == 0;
                facts.push_back(GRAPH::REG_FACTS{r, from_sig, to_sig, in_cell ? cell : nullptr});
            }
        }
    });
    size_t total = 0;
    for (const std::vector<GRAPH::REG_FACTS>& facts : parts) total += facts.size();
    g.reg_facts.clear();
    g.reg_facts.reserve(total);
    for (const std::vector<GRAPH::REG_FACTS>& facts : parts)
        g.reg_facts.insert(g.reg_facts.end(), facts.begin(), facts.end());
}

void STA_TIMER_ENGINE::l_analyze_corner(int corner_index, unsigned int types, size_t work,
                                        std::vector<std::unique_ptr<ANALYSIS>>& spare,
                                        std::vector<std::unique_ptr<ANALYSIS>>& out)
{
    GRAPH& g = *m_graph;
    GRAPH::WORK& w = work == 0 ? g.work : g.corner_work[work - 1];
    const TDB_CORNER* corner = m_netlist->get_corner(corner_index);
    const int n = g.num_nodes;
    const std::vector<STA_CLOCK>& clocks = m_constraints.clocks;
    const std::vector<STA_EXCEPTION>& exceptions = m_constraints.exceptions;
    STA_CHECK(exceptions.size() <= 64);
    const std::vector<STA_REG_CLOCK>& reg_clocks = g.reg_clocks[static_cast<size_t>(corner_index)];

    // The clock pessimism points of this corner (perform_analysis): registers
    // of one group share their credit point.
    const GRAPH::CREDIT& credit = g.credit[static_cast<size_t>(corner_index)];

    // Start and end groups: (clock, polarity, exception-node signature,
    // credit point and transition there).
    struct POINT
    {
        int node;
        int setup_value;  // setup: launch arrival / capture required
        int hold_value;   // hold, negated: -(early launch) / -(late capture)
    };
    struct GROUP
    {
        int clock;
        bool inverted;
        std::uint64_t signature;
        int credit_point;
        int credit_t;
        std::vector<POINT> points;
    };
    std::vector<GROUP> starts, ends;
    using GROUP_KEY = std::tuple<int, int, std::uint64_t, int, int>;
    // Each kind's groups by key, and the last one found (registers of one
    // block follow each other and share their group).
    struct GROUP_INDEX
    {
        std::map<GROUP_KEY, int> by_key;
        GROUP_KEY last_key;
        int last = -1;
    };
    GROUP_INDEX start_index, end_index;
    auto group_of = [](std::vector<GROUP>& groups, GROUP_INDEX& index, int clock, bool inv, std::uint64_t sig,
                       int point = -1, int t = 0) -> GROUP& {
        const GROUP_KEY key = std::make_tuple(clock, inv ? 1 : 0, sig, point, t);
        if (index.last < 0 || key != index.last_key) {
            auto at = index.by_key.find(key);
            if (at == index.by_key.end()) {
                at = index.by_key.emplace(key, static_cast<int>(groups.size())).first;
                groups.push_back(GROUP{clock, inv, sig, point, t, {}});
            }
            index.last_key = key;
            index.last = at->second;
        }
        return groups[static_cast<size_t>(index.last)];
    };
    for (const GRAPH::REG_FACTS& facts : g.reg_facts) {
        const int r = facts.node;
        TDB_STA_REGISTER_TIMING t;
        if (facts.timing_cell != nullptr)
            t = facts.timing_cell->get_sta_cell_info()->reg[static_cast<size_t>(corner_index)];
        int first, last;
        g.reg_range(r, first, last);
        for (int k = first; k < last; ++k) {
            const STA_REG_CLOCK& rc = reg_clocks[static_cast<size_t>(k)];
            if (rc.clock < 0) continue;
            const int cp = credit.entry_point[static_cast<size_t>(k)], ct = credit.entry_t[static_cast<size_t>(k)];
            group_of(starts, start_index, rc.clock, rc.inverted, facts.from_sig, cp, ct)
                .points.push_back({r, rc.late + t.tco_max, -(rc.early + t.tco_min)});
            group_of(ends, end_index, rc.clock, rc.inverted, facts.to_sig, cp, ct)
                .points.push_back({r, rc.early - t.tsu, -(rc.late + t.th)});
        }
    }
    // I/O pins with external delays, their clock ideal at the pin: an input
    // launches at its delay after the edge, an output captures its delay
    // before it (hold: the minimum delay, negated, is its hold time). A
    // side without its delay gets a sentinel and so takes no part.
    for (const STA_IO_DELAY& io : m_constraints.io_delays) {
        if (io.node < 0 || io.node >= n || g.kind[static_cast<size_t>(io.node)] != L_PIN) continue;
        if (io.clock < 0 || static_cast<size_t>(io.clock) >= clocks.size()) continue;
        std::uint64_t sig = 0;
        for (size_t x = 0; x < exceptions.size(); ++x)
            if (l_contains(io.output ? exceptions[x].to_nodes : exceptions[x].from_nodes, io.node))
                sig |= std::uint64_t(1) << x;
        if (io.output)
            group_of(ends, end_index, io.clock, false, sig)
                .points.push_back({io.node, io.has_max ? -io.max : l_pos, io.has_min ? io.min : l_pos});
        else
            group_of(starts, start_index, io.clock, false, sig)
                .points.push_back({io.node, io.has_max ? io.max : l_neg, io.has_min ? -io.min : l_neg});
    }
    // The groups stay through the passes: no spare capacity.
    for (std::vector<GROUP>* groups : {&starts, &ends})
        for (GROUP& grp : *groups) grp.points.shrink_to_fit();

    // A first run without records reads each type's delays for its own
    // analysis, so that the two are never held at once.
    const bool keep = m_keep_records;
    const bool by_type = !keep && g.runs == 0;
    if (!by_type && !g.dmax[static_cast<size_t>(corner_index)].loaded) l_read_delays(g, {corner_index}, true, true);
    const GRAPH::DELAYS& dmax = g.dmax[static_cast<size_t>(corner_index)];
    const GRAPH::DELAYS& neg_dmin = g.neg_dmin[static_cast<size_t>(corner_index)];
    const int* const off = g.off.data();
    const int* const slot = g.slot.data();

    const int num_pos = g.num_pos;
    const int num_comb = g.num_comb;
    const int* const pos_of = g.pos_of.data();

    // Both passes index one space of num_slots slots: a combinational node
    // at position p has slot p; a keeper at p has slot p for what leaves it
    // (launch, required time out) and p + keeper_offset for what enters it
    // (arrival in, capture). Fan-out entry k leads into slot[k].
    const int num_slots = g.num_slots;
    const int keeper_offset = g.keeper_offset;
    // The pass of one start group, in the work array (l_neg outside the
    // slots being written); `written` gets the bands of positions it
    // wrote, `entries` the keeper entry slots it reached, as reached.
    auto forward_with = [&](const GROUP& grp, bool hold, int* a, GRAPH::BANDS& written, std::vector<int>& entries,
                            const auto* d) {
        written = GRAPH::BANDS();
        entries.clear();
        for (const POINT& p : grp.points) {
            int& v = a[pos_of[p.node]];
            v = std::max(v, hold ? p.hold_value : p.setup_value);
            written.add(1, pos_of[p.node]);
        }
        // The combinational positions reached so far: [comb_lo, comb_hi].
        int comb_lo = INT_MAX, comb_hi = -1;
        // Inlined, as visit below.
        auto relax = [&](int u) __attribute__((always_inline))
        {
            const int au = a[u];
            if (!l_live_arrival(au)) return;
            for (int k = off[u], end = off[u + 1]; k < end; ++k) {
                const int to_slot = slot[k];
                int& to = a[to_slot];
                const int t = l_capped(static_cast<std::int64_t>(au) + d[k]);
                if (to_slot < num_comb) {
                    comb_lo = std::min(comb_lo, to_slot);
                    comb_hi = std::max(comb_hi, to_slot);
                } else if (to == l_neg) {
                    // First reached (every arrival written is above l_neg).
                    entries.push_back(to_slot);
                }
                if (t > to) to = t;
            }
        };
        for (const POINT& p : grp.points) relax(pos_of[p.node]);
        // A register launching in several groups is relaxed once per group
        // it is in; repeats change nothing. Then the combinational nodes in
        // topological order, from the first one reached to the last: a node
        // feeds only nodes after it.
        for (int u = comb_lo; u <= comb_hi; ++u) relax(u);
        if (comb_lo <= comb_hi) {
            written.add(0, comb_lo);
            written.add(0, comb_hi);
        }
    };
    // A start group keeps what its pass wrote, and the work array is left
    // all l_neg again.
    auto forward = [&](size_t s, bool hold) {
        int* const a = w.forward_work.data();
        GRAPH::FORWARD& f = w.forward[s];
        (hold ? neg_dmin : dmax).with_values(
            [&](const auto* d) { forward_with(starts[s], hold, a, f.bands, f.entries, d); });
        size_t total = 0;
        for (int b = 0; b < 2; ++b)
            if (f.bands.lo[b] <= f.bands.hi[b]) total += static_cast<size_t>(f.bands.hi[b] - f.bands.lo[b] + 1);
        f.values.resize(total);
        int* out = f.values.data();
        for (int b = 0; b < 2; ++b)
            if (f.bands.lo[b] <= f.bands.hi[b]) {
                out = std::copy(a + f.bands.lo[b], a + f.bands.hi[b] + 1, out);
                f.bands.fill(a, l_neg, b);
            }
        // In order: a sort of the list, or a look along its span when it
        // fills much of it.
        if (!f.entries.empty()) {
            const auto [lo, hi] = std::minmax_element(f.entries.begin(), f.entries.end());
            const int first = *lo, last = *hi;
            if (f.entries.size() * 8 >= static_cast<size_t>(last - first + 1)) {
                f.entries.clear();
                for (int e = first; e <= last; ++e)
                    if (a[e] != l_neg) f.entries.push_back(e);
            } else {
                std::sort(f.entries.begin(), f.entries.end());
            }
        }
        f.entry_values.resize(f.entries.size());
        for (size_t i = 0; i < f.entries.size(); ++i) {
            int& v = a[f.entries[i]];
            f.entry_values[i] = v;
            v = l_neg;
        }
        if (!f.entries.empty()) {
            f.bands.add(2, f.entries.front());
            f.bands.add(2, f.entries.back());
        }
    };

    // One part of a sub-domain's records, in the analysis' width (the
    // other null): edge slacks from fan-out entry es_first on, node slacks,
    // arrivals and (false paths) required times from position node_first on.
    // The first holds the combinational positions, the second the keepers.
    struct PART
    {
        std::int16_t *es16, *ns16, *na16, *nr16;
        int *es32, *ns32, *na32, *nr32;
        int es_first, node_first;
    };
    // One start group's sub-domain with the end group of a backward pass.
    struct PAIR
    {
        GRAPH::FORWARD_VIEW a;  // the start group's forward slots
        PART part[2];
        int sdi;
        int rel;  // the requirement, with its sign flipped in the hold form
        int launch;
        bool false_path;
    };
    std::vector<PAIR> pairs;
    // Without records, the setup pairs that are no false path lower the
    // run's shared worst setup slacks per entry instead.
    std::vector<PAIR> edge_pairs;

    // The sub-domain of a start and an end group: their clocks and edges,
    // and the exception of the pairing, false paths first.
    auto sd_key = [&](const GROUP& sg, const GROUP& eg) {
        int exc = -1;
        for (int pass = 0; pass < 2 && exc < 0; ++pass) {
            for (size_t x = 0; x < exceptions.size(); ++x) {
                const STA_EXCEPTION& ex = exceptions[x];
                if ((pass == 0) != (ex.kind == STA_EXCEPTION_FALSE_PATH)) continue;
                const bool from_any = ex.from_clocks.empty() && ex.from_nodes.empty();
                const bool to_any = ex.to_clocks.empty() && ex.to_nodes.empty();
                const bool from = from_any || l_contains(ex.from_clocks, sg.clock) || (sg.signature >> x & 1u) != 0;
                const bool to = to_any || l_contains(ex.to_clocks, eg.clock) || (eg.signature >> x & 1u) != 0;
                if (from && to) {
                    exc = static_cast<int>(x);
                    break;
                }
            }
        }
        return std::make_tuple(sg.clock, sg.inverted ? 1 : 0, eg.clock, eg.inverted ? 1 : 0, exc);
    };
    using SD_KEY = std::tuple<int, int, int, int, int>;
    // A record array of count values, all v, stored over the ids of its
    // two parts alone: [first[i], last[i]) for part i.
    auto assign_parts = [](STA_RECORD_VALUES& r, size_t count, int v, const size_t* first, const size_t* last,
                           bool wide) {
        std::vector<std::pair<size_t, size_t>> runs;
        for (int i = 0; i < 2; ++i) {
            if (first[i] >= last[i]) continue;
            if (!runs.empty() && runs.back().second >= first[i])
                runs.back().second = std::max(runs.back().second, last[i]);
            else
                runs.emplace_back(first[i], last[i]);
        }
        r.assign_runs(count, v, runs, wide);
    };

    for (int type : {STA_ANALYSIS_SETUP, STA_ANALYSIS_HOLD}) {
        if ((types & static_cast<unsigned int>(type)) == 0) continue;
        const bool hold = type == STA_ANALYSIS_HOLD;
        if (by_type) l_read_delays(g, {corner_index}, !hold, hold);
        const GRAPH::DELAYS& delays = hold ? neg_dmin : dmax;
        const int sign = hold ? -1 : 1;
        // An analysis of the previous run lends its storage.
        std::unique_ptr<ANALYSIS> an;
        if (spare.empty()) {
            an = std::make_unique<ANALYSIS>();
        } else {
            an = std::move(spare.back());
            spare.pop_back();
            an->sub_domains.clear();
            an->clocks.clear();
        }
        an->has_records = keep;
        if (!keep) {
            std::vector<ANALYSIS::RECORDS>().swap(an->edges);
            std::vector<ANALYSIS::NODE_RECORDS>().swap(an->nodes);
        }
        an->type = type;
        an->corner = corner;
        an->graph = &g;
        // The start groups' forward slots, before the first end group.
        if (w.forward.size() < starts.size()) w.forward.resize(starts.size());
        if (w.forward_work.size() != static_cast<size_t>(num_slots))
            w.forward_work.assign(static_cast<size_t>(num_slots), l_neg);
        for (size_t s = 0; s < starts.size(); ++s) forward(s, hold);
        w.backward.resize(static_cast<size_t>(num_slots));
        int* const q = w.backward.data();

        // The pairings: per end group, the start groups a path joins to it,
        // each with its sub-domain. A pairing no path joins has no record
        // with a valid slack and adds nothing to the clock results: it gets
        // no sub-domain, so that records and passes grow with the pairings
        // that have paths, not with every pair of clocks. Sub-domains are
        // numbered as they first appear.
        struct PAIRING
        {
            int s;
            int sdi;
        };
        std::vector<PAIRING> pairings;
        std::vector<size_t> pairings_of(ends.size() + 1, 0);  // end group e's: [pairings_of[e], pairings_of[e + 1])
        // Per sub-domain: the end groups it first and last appears with, and
        // the bands of its start groups' passes, which its records cover.
        std::vector<int> sd_first_end, sd_last_end;
        std::vector<GRAPH::BANDS> sd_bands;
        {
            // Per keeper (by index past the combinational positions): the
            // start groups whose pass reaches its entry slot, ascending.
            std::vector<int> reach_off(static_cast<size_t>(keeper_offset) + 1, 0), reach;
            for (size_t s = 0; s < starts.size(); ++s) {
                const GRAPH::FORWARD& f = w.forward[s];
                for (size_t i = 0; i < f.entries.size(); ++i)
                    if (l_live_arrival(f.entry_values[i])) ++reach_off[static_cast<size_t>(f.entries[i] - num_pos) + 1];
            }
            for (size_t k = 1; k < reach_off.size(); ++k) reach_off[k] += reach_off[k - 1];
            reach.resize(static_cast<size_t>(reach_off.back()));
            {
                std::vector<int> next(reach_off.begin(), reach_off.end() - 1);
                for (size_t s = 0; s < starts.size(); ++s) {
                    const GRAPH::FORWARD& f = w.forward[s];
                    for (size_t i = 0; i < f.entries.size(); ++i)
                        if (l_live_arrival(f.entry_values[i]))
                            reach[static_cast<size_t>(next[static_cast<size_t>(f.entries[i] - num_pos)]++)] =
                                static_cast<int>(s);
                }
            }
            std::vector<size_t> seen_with(starts.size(), SIZE_MAX);  // the last end group that found each
            std::vector<size_t> joined;
            std::map<SD_KEY, int> sd_index;
            for (size_t e = 0; e < ends.size(); ++e) {
                const GROUP& eg = ends[e];
                // The start groups that reach an end point with a required
                // time, ascending: through the keepers' lists when they are
                // shorter than the list of start groups, else by a look at
                // each start group.
                joined.clear();
                size_t listed = 0;
                for (const POINT& p : eg.points) {
                    const size_t k = static_cast<size_t>(pos_of[p.node] - num_comb);
                    listed += static_cast<size_t>(reach_off[k + 1] - reach_off[k]);
                }
                if (listed < starts.size()) {
                    for (const POINT& p : eg.points) {
                        if (!l_live_required(hold ? p.hold_value : p.setup_value)) continue;
                        const size_t k = static_cast<size_t>(pos_of[p.node] - num_comb);
                        for (int r = reach_off[k]; r < reach_off[k + 1]; ++r) {
                            const size_t s = static_cast<size_t>(reach[static_cast<size_t>(r)]);
                            if (seen_with[s] == e) continue;
                            seen_with[s] = e;
                            joined.push_back(s);
                        }
                    }
                    std::sort(joined.begin(), joined.end());
                } else {
                    for (size_t s = 0; s < starts.size(); ++s) {
                        const GRAPH::FORWARD_VIEW a(w.forward[s]);
                        if (std::any_of(eg.points.begin(), eg.points.end(), [&](const POINT& p) {
                                return l_live_arrival(a.entry(pos_of[p.node] + keeper_offset)) &&
                                       l_live_required(hold ? p.hold_value : p.setup_value);
                            }))
                            joined.push_back(s);
                    }
                }
                for (const size_t s : joined) {
                    const GROUP& sg = starts[s];
                    const SD_KEY key = sd_key(sg, eg);
                    auto at = sd_index.find(key);
                    if (at == sd_index.end()) {
                        const int exc = std::get<4>(key);
                        STA_SUB_DOMAIN sd;
                        sd.src_clock = sg.clock;
                        sd.src_inverted = sg.inverted;
                        sd.dst_clock = eg.clock;
                        sd.dst_inverted = eg.inverted;
                        sd.exception = exc;
                        const STA_CLOCK& sc = clocks[static_cast<size_t>(sg.clock)];
                        const STA_CLOCK& dc = clocks[static_cast<size_t>(eg.clock)];
                        const L_RELATIONSHIP rel = l_relationship(sc, sg.inverted, dc, eg.inverted);
                        std::int64_t mc_setup = 0, mc_hold = 0;
                        if (exc >= 0) {
                            const STA_EXCEPTION& ex = exceptions[static_cast<size_t>(exc)];
                            sd.false_path = ex.kind == STA_EXCEPTION_FALSE_PATH;
                            sd.multicycle = ex.kind == STA_EXCEPTION_MULTICYCLE;
                            if (sd.false_path && ex.latency_insensitive) {
                                sd.latency_insensitive_false_path = true;
                                sd.exception_from_nodes = ex.from_nodes;
                                sd.exception_from_clocks = ex.from_clocks;
                            }
                            if (sd.multicycle) {
                                mc_setup = std::int64_t{ex.setup_multiplier - 1} * dc.period;
                                mc_hold = mc_setup - std::int64_t{ex.hold_multiplier} * dc.period;
                            }
                        }
                        sd.uncertainty = dc.uncertainty;
                        sd.launch = hold ? rel.hold_launch : rel.setup_launch;
                        const std::int64_t latch = hold ? rel.hold_latch + mc_hold : rel.setup_latch + mc_setup;
                        sd.latch = static_cast<int>(std::clamp<std::int64_t>(latch, INT_MIN / 2, INT_MAX / 2));
                        sd.requirement = l_capped(latch - sd.launch + (hold ? sd.uncertainty : -sd.uncertainty));
                        an->sub_domains.push_back(sd);
                        at = sd_index.emplace(key, static_cast<int>(sd_first_end.size())).first;
                        sd_first_end.push_back(static_cast<int>(e));
                        sd_last_end.push_back(static_cast<int>(e));
                        sd_bands.emplace_back();
                    }
                    const size_t sdi = static_cast<size_t>(at->second);
                    sd_last_end[sdi] = static_cast<int>(e);
                    sd_bands[sdi].add(w.forward[s].bands);
                    pairings.push_back(PAIRING{static_cast<int>(s), at->second});
                }
                pairings_of[e + 1] = pairings.size();
            }
        }
        const size_t num_sd = an->sub_domains.size();
        // The two parts of the sub-domains' records: the first over the
        // fan-out entries and positions of the combinational band, the second
        // over the entries of the launch band and the positions of both
        // keeper bands.
        struct SD_PARTS
        {
            size_t es_first[2] = {0, 0}, es_last[2] = {0, 0};
            size_t pos_first[2] = {0, 0}, pos_last[2] = {0, 0};
        };
        std::vector<SD_PARTS> sd_parts(num_sd);
        for (size_t i = 0; i < num_sd; ++i) {
            const GRAPH::BANDS& b = sd_bands[i];
            SD_PARTS& sp = sd_parts[i];
            for (int part = 0; part < 2; ++part)
                if (b.lo[part] <= b.hi[part]) {
                    sp.es_first[part] = static_cast<size_t>(off[b.lo[part]]);
                    sp.es_last[part] = static_cast<size_t>(off[b.hi[part] + 1]);
                }
            int lo[2] = {b.lo[0], b.lo[1]}, hi[2] = {b.hi[0], b.hi[1]};
            if (b.lo[2] <= b.hi[2]) {
                lo[1] = std::min(lo[1], b.lo[2] - keeper_offset);
                hi[1] = std::max(hi[1], b.hi[2] - keeper_offset);
            }
            for (int part = 0; part < 2; ++part)
                if (lo[part] <= hi[part]) {
                    sp.pos_first[part] = static_cast<size_t>(lo[part]);
                    sp.pos_last[part] = static_cast<size_t>(hi[part]) + 1;
                }
        }
        // Per sub-domain: the worst slack of its node records, and whether
        // this pass made its record arrays.
        std::vector<int> sd_worst;
        std::vector<char> made;
        // The records are written in 16 bits; when a value does not fit, the
        // passes stop and run again in 32. The passes' loops thus hold no
        // call and no change of width.
        // Without records only the shared setup slacks have a width: that of
        // the array.
        bool narrow = keep || hold || !g.setup_worst.is_wide();
        bool overflow = false;
        for (;;) {
            if (!keep && !hold && !narrow) g.setup_worst.widen();
            sd_worst.assign(num_sd, TDB_UNCONSTRAINED_SLACK);
            made.assign(num_sd, 0);
            overflow = false;
            for (size_t e = 0; e < ends.size() && !overflow; ++e) {
                const GROUP& eg = ends[e];
                pairs.clear();
                edge_pairs.clear();
                // The bands the start groups of the pairs, and of the edge
                // pairs, wrote: the backward pass covers them.
                GRAPH::BANDS pair_bands, edge_pair_bands;
                for (size_t k = pairings_of[e]; k < pairings_of[e + 1]; ++k) {
                    const size_t s = static_cast<size_t>(pairings[k].s);
                    const GROUP& sg = starts[s];
                    const int sdi = pairings[k].sdi;
                    const size_t i = static_cast<size_t>(sdi);
                    const STA_SUB_DOMAIN& sd = an->sub_domains[i];
                    // A new sub-domain's records, over the bands of its start
                    // groups' passes, reusing the arrays of the previous run
                    // where there are some.
                    if (keep && made[i] == 0) {
                        made[i] = 1;
                        if (an->edges.size() <= i) {
                            an->edges.resize(i + 1);
                            an->nodes.resize(i + 1);
                        }
                        if (w.node_slack.size() <= i) w.node_slack.resize(i + 1);
                        const SD_PARTS& sp = sd_parts[i];
                        const size_t np = static_cast<size_t>(num_pos);
                        assign_parts(an->edges[i].slack, g.slot.size(), STA_INVALID_SLACK, sp.es_first, sp.es_last,
                                     !narrow);
                        assign_parts(w.node_slack[i], np, STA_INVALID_SLACK, sp.pos_first, sp.pos_last, !narrow);
                        ANALYSIS::NODE_RECORDS& nr = an->nodes[i];
                        assign_parts(nr.arrival, np, 0, sp.pos_first, sp.pos_last, !narrow);
                        if (sd.false_path)
                            assign_parts(nr.required, np, 0, sp.pos_first, sp.pos_last, !narrow);
                        else
                            nr.required.release();
                    }
                    // The clock pessimism of the two groups' common clock
                    // path comes back in setup and in hold alike.
                    const int ccpp = sg.clock == eg.clock && sg.inverted == eg.inverted
                                         ? credit.pair(sg.credit_point, sg.credit_t, eg.credit_point, eg.credit_t)
                                         : 0;
                    const int rel = l_capped(std::int64_t{hold ? -sd.requirement : sd.requirement} + ccpp);
                    const GRAPH::FORWARD& f = w.forward[s];
                    pair_bands.add(f.bands);
                    if (!keep) {
                        const PART none{};
                        pairs.push_back(PAIR{GRAPH::FORWARD_VIEW(f), {none, none}, sdi, rel, sd.launch, sd.false_path});
                        if (hold || sd.false_path) continue;
                        STA_RECORD_VALUES& es = g.setup_worst;
                        edge_pair_bands.add(f.bands);
                        PART all{};
                        all.es16 = es.narrow_data();
                        all.es32 = es.wide_data();
                        edge_pairs.push_back(PAIR{GRAPH::FORWARD_VIEW(f), {all, all}, sdi, rel, sd.launch, false});
                        continue;
                    }
                    STA_RECORD_VALUES& es = an->edges[i].slack;
                    STA_RECORD_VALUES& ns = w.node_slack[i];
                    ANALYSIS::NODE_RECORDS& nr = an->nodes[i];
                    PAIR pr{GRAPH::FORWARD_VIEW(f), {}, sdi, rel, sd.launch, sd.false_path};
                    const SD_PARTS& sp = sd_parts[i];
                    for (int part = 0; part < 2; ++part) {
                        PART& pt = pr.part[part];
                        const size_t first_entry = sp.es_first[part], first_pos = sp.pos_first[part];
                        pt.es_first = static_cast<int>(first_entry);
                        pt.node_first = static_cast<int>(first_pos);
                        pt.es16 = es.narrow_from(first_entry);
                        pt.es32 = es.wide_from(first_entry);
                        pt.ns16 = ns.narrow_from(first_pos);
                        pt.ns32 = ns.wide_from(first_pos);
                        pt.na16 = nr.arrival.narrow_from(first_pos);
                        pt.na32 = nr.arrival.wide_from(first_pos);
                        pt.nr16 = nr.required.narrow_from(first_pos);
                        pt.nr32 = nr.required.wide_from(first_pos);
                    }
                    pairs.push_back(pr);
                }

                // Backward: the required times of the end group, and with them the
                // records of every pair, node by node in reverse topological
                // order (then the keepers), each node's and each edge's records in
                // pair order. A node's required time is the smallest over its
                // fan-outs of the required time there less the edge delay.
                //
                // Without records, the worst slack of a pair's nodes is that of
                // its end points (slack does not grow along the worst path
                // through a node), taken from the forward slots alone; only
                // the shared edge slacks need the backward pass.
                if (pairs.empty()) continue;
                if (!keep) {
                    for (const PAIR& pr : pairs) {
                        if (pr.false_path) continue;
                        int& w = sd_worst[static_cast<size_t>(pr.sdi)];
                        for (const POINT& p : eg.points) {
                            const int av = pr.a.entry(pos_of[p.node] + keeper_offset);
                            const int qv = hold ? p.hold_value : p.setup_value;
                            if (!l_live_arrival(av) || !l_live_required(qv)) continue;
                            w = std::min(w, pr.rel + qv - av);
                        }
                    }
                    if (edge_pairs.empty()) continue;
                }
                // The pass covers the bands the pairs' start groups wrote: a
                // node that some pair's paths reach feeds only nodes they
                // reach, and the rest has no records. What it reads of the
                // entry slots is written first: those the pairs reach, and
                // the end group's.
                const GRAPH::BANDS& bands = keep ? pair_bands : edge_pair_bands;
                bands.fill(q, l_pos, 0);
                bands.fill(q, l_pos, 1);
                for (const PAIR& pr : keep ? pairs : edge_pairs)
                    for (size_t i = 0; i < pr.a.num_entries; ++i) q[pr.a.entries[i]] = l_pos;
                for (const POINT& p : eg.points) q[pos_of[p.node] + keeper_offset] = l_pos;
                for (const POINT& p : eg.points) {
                    int& v = q[pos_of[p.node] + keeper_offset];
                    v = std::min(v, hold ? p.hold_value : p.setup_value);
                }
                auto record_node = [&](auto width, const PAIR& pr, int part, int p, int av, int qv) {
                    constexpr bool in16 = decltype(width)::value;
                    if (!l_live_arrival(av) || !l_live_required(qv)) return;
                    const int slack = pr.false_path ? TDB_UNCONSTRAINED_SLACK : pr.rel + qv - av;
                    int& w = sd_worst[static_cast<size_t>(pr.sdi)];
                    if (slack < w) w = slack;
                    // Reported with the launch edge time added, so that
                    // arrival = launch + clock + tco + path and
                    // required = latch + clock - tsu (hold: + th).
                    const int arrival = sign * av + pr.launch;
                    const PART& pt = pr.part[part];
                    const int u = p - pt.node_first;
                    if (!in16) {
                        int& cur = pt.ns32[u];
                        if (cur == STA_INVALID_SLACK || slack < cur) {
                            cur = slack;
                            pt.na32[u] = arrival;
                            if (pr.false_path) pt.nr32[u] = sign * (pr.rel + qv) + pr.launch;
                        }
                        return;
                    }
                    std::int16_t& cur = pt.ns16[u];
                    if (pr.false_path) {
                        const int required = sign * (pr.rel + qv) + pr.launch;
                        // Every record of a false path is unconstrained: the first stays.
                        if (cur != STA_RECORD_VALUES::NARROW_INVALID) return;
                        if (!STA_RECORD_VALUES::fits_narrow(arrival) || !STA_RECORD_VALUES::fits_narrow(required)) {
                            overflow = true;
                            return;
                        }
                        cur = STA_RECORD_VALUES::NARROW_UNCONSTRAINED;
                        pt.na16[u] = static_cast<std::int16_t>(arrival);
                        pt.nr16[u] = static_cast<std::int16_t>(required);
                        return;
                    }
                    if (slack >= cur && cur != STA_RECORD_VALUES::NARROW_INVALID) return;
                    if (!STA_RECORD_VALUES::fits_narrow(slack) || !STA_RECORD_VALUES::fits_narrow(arrival)) {
                        overflow = true;
                        return;
                    }
                    cur = static_cast<std::int16_t>(slack);
                    pt.na16[u] = static_cast<std::int16_t>(arrival);
                };
                // Without records the pass over the edges runs on the edge
                // pairs alone (swapped back after it).
                if (!keep) pairs.swap(edge_pairs);
                const size_t num_pairs = pairs.size();
                // Inlined into the loops below: as a call it reloads its
                // captures per edge. Position p lies in part `part` of the
                // slot space (0: combinational, 1: keepers).
                auto visit = [&](auto width, int part, int p, const auto* d, int* qa) __attribute__((always_inline))
                {
                    constexpr bool in16 = decltype(width)::value;
                    int m = l_pos;
                    for (int j = off[p], end = off[p + 1]; j < end; ++j) {
                        const int qv = qa[slot[j]];
                        if (!l_live_required(qv)) continue;
                        const int t = l_capped(static_cast<std::int64_t>(qv) - d[j]);
                        if (t < m) m = t;
                        for (size_t i = 0; i < num_pairs; ++i) {
                            const PAIR& pr = pairs[i];
                            const int au = pr.a.get(part, p);
                            if (!l_live_arrival(au)) continue;
                            const PART& pt = pr.part[part];
                            if (!in16) {
                                const int slack = pr.false_path ? TDB_UNCONSTRAINED_SLACK : pr.rel + t - au;
                                int& cur = pt.es32[j - pt.es_first];
                                if (cur == STA_INVALID_SLACK || slack < cur) cur = slack;
                                continue;
                            }
                            std::int16_t& cur = pt.es16[j - pt.es_first];
                            if (pr.false_path) {
                                cur = STA_RECORD_VALUES::NARROW_UNCONSTRAINED;
                                continue;
                            }
                            const int slack = pr.rel + t - au;
                            if (slack < cur) {
                                if (STA_RECORD_VALUES::fits_narrow(slack))
                                    cur = static_cast<std::int16_t>(slack);
                                else
                                    overflow = true;
                            } else if (cur == STA_RECORD_VALUES::NARROW_INVALID) {
                                overflow = true;
                            }
                        }
                    }
                    qa[p] = m;
                };
                // Each width has its own loops.
                auto visit_all = [&](auto width) {
                    int* const qa = q;
                    delays.with_values([&](const auto* d) {
                        for (int p = bands.hi[0]; p >= bands.lo[0] && p >= 0; --p) visit(width, 0, p, d, qa);
                        for (int p = bands.lo[1]; p <= bands.hi[1]; ++p) visit(width, 1, p, d, qa);
                    });
                };
                // The node records, at the combinational positions of the
                // pass' bands, then at the keepers each pair launches from
                // or reaches. The records of one node come in pair order,
                // the arrival at a keeper before its launch (on a tie the
                // first stays); those of different nodes are apart.
                auto record_all = [&](auto width) {
                    for (int p = std::max(bands.lo[0], 0); p <= bands.hi[0]; ++p) {
                        // No required time here: no pair has a record.
                        if (!l_live_required(q[p])) continue;
                        for (size_t i = 0; i < num_pairs; ++i) {
                            const PAIR& pr = pairs[i];
                            record_node(width, pr, 0, p, pr.a.get(0, p), q[p]);
                        }
                    }
                    for (size_t i = 0; i < num_pairs; ++i) {
                        const PAIR& pr = pairs[i];
                        // The launch positions and the reached entries, ascending.
                        int p = static_cast<int>(pr.a.first[1]);
                        const int launch_end = p + static_cast<int>(pr.a.count[1]);
                        size_t k = 0;
                        for (;;) {
                            const int next_entry = k < pr.a.num_entries ? pr.a.entries[k] - keeper_offset : INT_MAX;
                            const int at = std::min(p < launch_end ? p : INT_MAX, next_entry);
                            if (at == INT_MAX) break;
                            if (at == next_entry) {
                                record_node(width, pr, 1, at, pr.a.entry_values[k], q[at + keeper_offset]);
                                ++k;
                            }
                            if (at == p && p < launch_end) {
                                record_node(width, pr, 1, at, pr.a.get(1, at), q[at]);
                                ++p;
                            }
                        }
                    }
                };
                if (narrow) {
                    visit_all(std::true_type());
                    if (keep) record_all(std::true_type());
                } else {
                    visit_all(std::false_type());
                    if (keep) record_all(std::false_type());
                }
                if (!keep) pairs.swap(edge_pairs);
                // The records of a sub-domain are complete after its last
                // end group: each keeps the window its paths cover.
                if (keep && !overflow)
                    for (const PAIR& pr : pairs) {
                        const size_t i = static_cast<size_t>(pr.sdi);
                        if (sd_last_end[i] != static_cast<int>(e)) continue;
                        an->edges[i].slack.keep_filled_window();
                        STA_RECORD_VALUES& ns = w.node_slack[i];
                        ns.keep_filled_window();
                        ANALYSIS::NODE_RECORDS& nr = an->nodes[i];
                        nr.arrival.keep_runs_of(ns);
                        if (!nr.required.empty()) nr.required.keep_runs_of(ns);
                    }
            }
            if (!overflow || !narrow) break;
            narrow = false;
        }
        // Arrays a previous run needed beyond this one's sub-domains go; the
        // next run refills the others in place.
        if (keep) {
            an->edges.resize(num_sd);
            an->nodes.resize(num_sd);
        }
        // Of the node slacks, the keepers' are kept, by keeper index (a
        // keeper's position past the combinational ones), along the stored
        // runs, so that many small sub-domains cost their own size.
        for (size_t i = 0; keep && i < num_sd; ++i) {
            STA_RECORD_VALUES& ks = an->nodes[i].keeper_slack;
            ks.assign_slice(w.node_slack[i], static_cast<size_t>(num_comb), static_cast<size_t>(num_pos));
            ks.keep_filled_window();
        }

        // Per-clock figures: worst slack over the sub-domains latched by the
        // clock, and the period its own transfers need.
        an->clocks.resize(clocks.size());
        for (size_t c = 0; c < clocks.size(); ++c) an->clocks[c].clock = static_cast<int>(c);
        for (size_t sdi = 0; sdi < an->sub_domains.size(); ++sdi) {
            const STA_SUB_DOMAIN& sd = an->sub_domains[sdi];
            if (sd.false_path) continue;
            const int worst = sd_worst[sdi];
            if (worst == TDB_UNCONSTRAINED_SLACK) continue;
            STA_CLOCK_RESULT& cr = an->clocks[static_cast<size_t>(sd.dst_clock)];
            int& wns = hold ? cr.hold_wns : cr.setup_wns;
            wns = std::min(wns, worst);
            if (!hold && sd.src_clock == sd.dst_clock && sd.requirement > 0) {
                const double period = clocks[static_cast<size_t>(sd.dst_clock)].period;
                const double need = (static_cast<double>(sd.requirement) - worst) * period / sd.requirement;
                if (!cr.has_self_transfer || need > cr.min_period) cr.min_period = need;
                cr.has_self_transfer = true;
            }
        }
        for (STA_CLOCK_RESULT& cr : an->clocks) cr.fmax_text = format_fmax(cr.min_period, cr.has_self_transfer);
        an->index_records();
        out.push_back(std::move(an));
        // A first run's hold analysis needs only the minimum delays.
        if (g.runs == 0 && !hold) g.dmax[static_cast<size_t>(corner_index)].release();
    }
    if (g.runs == 0) {
        g.dmax[static_cast<size_t>(corner_index)].release();
        g.neg_dmin[static_cast<size_t>(corner_index)].release();
    }
}

void STA_RECORD_VALUES::assign(size_t count, int v, bool wide)
{
    const bool narrow = !wide && (fits_narrow(v) || v == STA_INVALID_SLACK || v == TDB_UNCONSTRAINED_SLACK);
    m_size = count;
    m_first = 0;
    m_stored = count;
    m_runs.clear();
    m_fill = v;
    m_is_wide = !narrow;
    // The width not in use goes first, so that the two are never held at once.
    if (narrow) {
        std::vector<int>().swap(m_wide);
        m_narrow.assign(count, l_fill_code());
    } else {
        std::vector<std::int16_t>().swap(m_narrow);
        m_wide.assign(count, v);
    }
}

void STA_RECORD_VALUES::assign_runs(size_t count, int v, const std::vector<std::pair<size_t, size_t>>& runs,
                                    bool wide)
{
    size_t total = 0;
    for (const auto& r : runs) total += r.second - r.first;
    assign(total, v, wide);
    m_size = count;
    if (runs.empty()) {
        m_stored = 0;
        return;
    }
    m_first = runs.front().first;
    m_stored = runs.back().second - m_first;
    if (runs.size() == 1) return;
    size_t at = 0;
    for (const auto& r : runs) {
        m_runs.push_back(RUN{r.first, r.second, at});
        at += r.second - r.first;
    }
}

void STA_RECORD_VALUES::assign_slice(const STA_RECORD_VALUES& other, size_t first, size_t last)
{
    std::vector<std::pair<size_t, size_t>> runs;
    other.for_each_stored_run([&](size_t lo, size_t hi) {
        lo = std::max(lo, first);
        hi = std::min(hi, last);
        if (lo < hi) runs.emplace_back(lo - first, hi - first);
    });
    assign_runs(last - first, other.m_fill, runs, other.m_is_wide);
    size_t to = 0;
    other.l_for_each_stored([&](size_t run_first, size_t count, size_t at) {
        const size_t lo = std::max(run_first, first), hi = std::min(run_first + count, last);
        if (lo >= hi) return;
        const size_t from = at + (lo - run_first);
        if (m_is_wide)
            std::copy_n(other.m_wide.begin() + static_cast<std::ptrdiff_t>(from), hi - lo,
                        m_wide.begin() + static_cast<std::ptrdiff_t>(to));
        else
            std::copy_n(other.m_narrow.begin() + static_cast<std::ptrdiff_t>(from), hi - lo,
                        m_narrow.begin() + static_cast<std::ptrdiff_t>(to));
        to += hi - lo;
    });
}

void STA_RECORD_VALUES::release()
{
    std::vector<std::int16_t>().swap(m_narrow);
    std::vector<int>().swap(m_wide);
    std::vector<RUN>().swap(m_runs);
    m_size = 0;
    m_first = 0;
    m_stored = 0;
    m_fill = 0;
    m_is_wide = false;
}

std::int16_t STA_RECORD_VALUES::l_fill_code() const
{
    return m_fill == STA_INVALID_SLACK         ? NARROW_INVALID
           : m_fill == TDB_UNCONSTRAINED_SLACK ? NARROW_UNCONSTRAINED
                                               : static_cast<std::int16_t>(m_fill);
}

bool STA_RECORD_VALUES::l_stored_at(size_t i, size_t& k) const
{
    // The last run starting at or before i.
    const auto r = std::upper_bound(m_runs.begin(), m_runs.end(), i,
                                    [](size_t id, const RUN& run) { return id < run.first; });
    if (r == m_runs.begin()) return false;
    const RUN& run = *(r - 1);
    if (i >= run.last) return false;
    k = run.at + (i - run.first);
    return true;
}

bool STA_RECORD_VALUES::l_run_in(size_t lo, size_t hi) const
{
    const auto r = std::upper_bound(m_runs.begin(), m_runs.end(), hi,
                                    [](size_t id, const RUN& run) { return id < run.first; });
    return r != m_runs.begin() && lo < (r - 1)->last;
}

void STA_RECORD_VALUES::widen()
{
    if (m_is_wide) return;
    m_wide.resize(m_narrow.size());
    for (size_t k = 0; k < m_narrow.size(); ++k) m_wide[k] = decode(m_narrow[k]);
    std::vector<std::int16_t>().swap(m_narrow);
    m_is_wide = true;
}

void STA_RECORD_VALUES::l_keep_ranges(const std::vector<std::pair<size_t, size_t>>& ranges)
{
    // The kept runs: the ranges where they meet the stored runs.
    std::vector<RUN> kept;
    size_t total = 0;
    std::vector<size_t> from;  // per kept run, its storage index now
    l_for_each_stored([&](size_t first, size_t count, size_t at) {
        const size_t last = first + count;
        auto r = std::upper_bound(ranges.begin(), ranges.end(), first,
                                  [](size_t id, const std::pair<size_t, size_t>& x) { return id < x.second; });
        for (; r != ranges.end() && r->first < last; ++r) {
            const size_t lo = std::max(first, r->first), hi = std::min(last, r->second);
            if (lo >= hi) continue;
            kept.push_back(RUN{lo, hi, total});
            from.push_back(at + (lo - first));
            total += hi - lo;
        }
    });
    if (kept.size() == 1 && m_runs.empty() && kept[0].first == m_first && kept[0].last == m_first + m_stored) return;
    auto gather = [&](auto& v) {
        using V = std::remove_reference_t<decltype(v)>;
        V out(total);
        for (size_t i = 0; i < kept.size(); ++i)
            std::copy_n(v.begin() + static_cast<std::ptrdiff_t>(from[i]), kept[i].last - kept[i].first,
                        out.begin() + static_cast<std::ptrdiff_t>(kept[i].at));
        v.swap(out);
    };
    if (m_is_wide)
        gather(m_wide);
    else
        gather(m_narrow);
    if (kept.empty()) {
        m_stored = 0;
        m_runs.clear();
        return;
    }
    m_first = kept.front().first;
    m_stored = kept.back().last - m_first;
    if (kept.size() == 1)
        m_runs.clear();
    else
        m_runs.swap(kept);
}

void STA_RECORD_VALUES::keep_window(size_t first, size_t last)
{
    if (last <= first) {
        l_keep_ranges({});
        return;
    }
    l_keep_ranges({{first, last}});
}

void STA_RECORD_VALUES::keep_runs_of(const STA_RECORD_VALUES& other)
{
    std::vector<std::pair<size_t, size_t>> ranges;
    other.for_each_stored_run([&ranges](size_t first, size_t last) { ranges.emplace_back(first, last); });
    l_keep_ranges(ranges);
}

void STA_RECORD_VALUES::keep_filled_window()
{
    // The stretches of other values than the fill, joined across fewer than
    // SPLIT_GAP fill values.
    std::vector<std::pair<size_t, size_t>> ranges;
    auto scan = [&](const auto* v, auto fill, size_t first, size_t count) {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(v)>>;
        // Blocks of fill values are passed over a block at a time.
        constexpr size_t block = 32;
        T pattern[block];
        std::fill(pattern, pattern + block, fill);
        for (size_t k = 0; k < count; ++k) {
            if (v[k] == fill) {
                while (k + block <= count && std::memcmp(v + k, pattern, sizeof pattern) == 0) k += block;
                if (k == count || v[k] == fill) continue;
            }
            const size_t id = first + k;
            if (!ranges.empty() && id - ranges.back().second < SPLIT_GAP)
                ranges.back().second = id + 1;
            else
                ranges.emplace_back(id, id + 1);
        }
    };
    l_for_each_stored([&](size_t first, size_t count, size_t at) {
        if (m_is_wide)
            scan(m_wide.data() + at, m_fill, first, count);
        else
            scan(m_narrow.data() + at, l_fill_code(), first, count);
    });
    l_keep_ranges(ranges);
}

void STA_RECORD_VALUES::expand()
{
    if (m_first == 0 && m_stored == m_size && m_runs.empty()) return;
    auto whole = [&](auto& v, auto fill) {
        using V = std::remove_reference_t<decltype(v)>;
        V all(m_size, fill);
        l_for_each_stored([&](size_t first, size_t count, size_t at) {
            std::copy_n(v.begin() + static_cast<std::ptrdiff_t>(at), count,
                        all.begin() + static_cast<std::ptrdiff_t>(first));
        });
        v.swap(all);
    };
    if (m_is_wide)
        whole(m_wide, m_fill);
    else
        whole(m_narrow, l_fill_code());
    m_first = 0;
    m_stored = m_size;
    m_runs.clear();
}

void STA_RECORD_VALUES::lower_at(int* w, const int* at, size_t count) const
{
    // Ids outside the runs hold the fill value: it lowers w only when it
    // is a plain value.
    if (fill_lowers() || !m_runs.empty()) {
        for (size_t i = 0; i < count; ++i)
            if (at[i] >= 0) {
                const int v = (*this)[static_cast<size_t>(at[i])];
                if (v != STA_INVALID_SLACK && v < w[i]) w[i] = v;
            }
        return;
    }
    const size_t first = m_first, stored = m_stored;
    if (m_is_wide) {
        const int* const v = m_wide.data();
        for (size_t i = 0; i < count; ++i) {
            const size_t k = static_cast<size_t>(at[i]) - first;
            if (at[i] >= 0 && k < stored && v[k] != STA_INVALID_SLACK && v[k] < w[i]) w[i] = v[k];
        }
    } else {
        // The two marker codes lie above every plain value; the unconstrained
        // one lowers nothing.
        const std::int16_t* const v = m_narrow.data();
        for (size_t i = 0; i < count; ++i) {
            const size_t k = static_cast<size_t>(at[i]) - first;
            if (at[i] >= 0 && k < stored && v[k] < NARROW_UNCONSTRAINED && v[k] < w[i]) w[i] = v[k];
        }
    }
}

int STA_TIMER_ENGINE::ANALYSIS::edge_entry(int edge_id) const { return graph->entry_of(edge_id); }

int STA_TIMER_ENGINE::ANALYSIS::num_edge_ids() const { return graph->num_edges; }

const int* STA_TIMER_ENGINE::ANALYSIS::edge_entry_map() const
{
    return graph->entry_by_id.empty() ? nullptr : graph->entry_by_id.data();
}

void STA_TIMER_ENGINE::ANALYSIS::edge_entries(int first, int count, int* out) const
{
    const GRAPH& g = *graph;
    if (!g.entry_by_id.empty()) {
        for (int i = 0; i < count; ++i) out[i] = g.entry_of(first + i);
        return;
    }
    const std::vector<TDB_EDGE*>& pages = g.netlist->edge_store().pages().page_table();
    l_for_ranges(
        static_cast<size_t>(count),
        [&](size_t from, size_t to) {
            l_for_each_edge_run(pages, static_cast<size_t>(first) + from, static_cast<size_t>(first) + to,
                                [&](const TDB_EDGE* edges, int id, int n) {
                                    int* const at = out + (id - first);
                                    if (edges == nullptr)
                                        std::fill(at, at + n, -1);
                                    else
                                        g.entries_of(edges, id, n, at);
                                });
        },
        4096);
}

void STA_TIMER_ENGINE::ANALYSIS::index_records()
{
    for (std::vector<int>* v : {&entry_sd_off, &entry_sd, &pos_sd_off, &pos_sd}) std::vector<int>().swap(*v);
    if (!has_records || sub_domains.size() < INDEXED_SUB_DOMAINS) return;
    const GRAPH& g = *graph;
    const size_t num_sd = sub_domains.size();
    // Counts, then the sub-domains in ascending order.
    auto build = [num_sd](size_t n, std::vector<int>& off, std::vector<int>& out, auto&& for_each_of_sd) {
        off.assign(n + 1, 0);
        for (size_t sd = 0; sd < num_sd; ++sd) for_each_of_sd(sd, [&off](size_t i) { ++off[i + 1]; });
        for (size_t i = 0; i < n; ++i) off[i + 1] += off[i];
        out.resize(static_cast<size_t>(off[n]));
        std::vector<int> next(off.begin(), off.end() - 1);
        for (size_t sd = 0; sd < num_sd; ++sd)
            for_each_of_sd(sd, [&](size_t i) { out[static_cast<size_t>(next[i]++)] = static_cast<int>(sd); });
    };
    build(g.slot.size(), entry_sd_off, entry_sd,
          [this](size_t sd, auto&& f) { edges[sd].slack.for_each_valid(f); });
    std::vector<int> keeper_off, keeper_sd;
    build(g.keepers.size(), keeper_off, keeper_sd,
          [this](size_t sd, auto&& f) { nodes[sd].keeper_slack.for_each_valid(f); });
    // A combinational node has a record where one of its fan-out entries
    // has one; a keeper where its keeper slack is valid.
    const size_t num_pos = static_cast<size_t>(g.num_pos);
    pos_sd_off.assign(num_pos + 1, 0);
    for (size_t p = 0; p < num_pos; ++p) {
        const size_t begin = pos_sd.size();
        if (p < static_cast<size_t>(g.num_comb)) {
            const int first = entry_sd_off[static_cast<size_t>(g.off[p])];
            const int last = entry_sd_off[static_cast<size_t>(g.off[p + 1])];
            pos_sd.insert(pos_sd.end(), entry_sd.begin() + first, entry_sd.begin() + last);
            std::sort(pos_sd.begin() + static_cast<std::ptrdiff_t>(begin), pos_sd.end());
            pos_sd.erase(std::unique(pos_sd.begin() + static_cast<std::ptrdiff_t>(begin), pos_sd.end()), pos_sd.end());
        } else {
            const size_t k = p - static_cast<size_t>(g.num_comb);
            pos_sd.insert(pos_sd.end(), keeper_sd.begin() + keeper_off[k], keeper_sd.begin() + keeper_off[k + 1]);
        }
        pos_sd_off[p + 1] = static_cast<int>(pos_sd.size());
    }
}

int STA_TIMER_ENGINE::ANALYSIS::position_of(int id) const
{
    const GRAPH& g = *graph;
    return id < 0 || id >= g.num_nodes ? -1 : g.pos_of[static_cast<size_t>(id)];
}

int STA_TIMER_ENGINE::ANALYSIS::node_slack(size_t sd, int id) const
{
    const int p = position_of(id);
    return p < 0 ? STA_INVALID_SLACK : node_slack_at(sd, p);
}

int STA_TIMER_ENGINE::ANALYSIS::node_slack_at(size_t sd, int p) const
{
    const GRAPH& g = *graph;
    if (p >= g.num_comb) return nodes[sd].keeper_slack[static_cast<size_t>(p - g.num_comb)];
    const STA_RECORD_VALUES& es = edges[sd].slack;
    const size_t first = static_cast<size_t>(g.off[static_cast<size_t>(p)]);
    const size_t last = static_cast<size_t>(g.off[static_cast<size_t>(p) + 1]);
    if (first == last || !es.stores_any_in(first, last - 1)) return STA_INVALID_SLACK;
    int worst = STA_INVALID_SLACK;
    for (size_t k = first; k < last; ++k) {
        const int v = es[k];
        if (v != STA_INVALID_SLACK && (worst == STA_INVALID_SLACK || v < worst)) worst = v;
    }
    return worst;
}

void STA_TIMER_ENGINE::ANALYSIS::node_slacks(size_t sd, std::vector<std::pair<int, int>>& out) const
{
    const GRAPH& g = *graph;
    out.clear();
    // Combinational nodes: those whose fan-out entries meet a stored run of
    // the edge records.
    const STA_RECORD_VALUES& es = edges[sd].slack;
    if (g.num_comb > 0) {
        const int* const off = g.off.data();
        int next = 0;  // the first position not looked at yet
        es.for_each_stored_run([&](size_t run_first, size_t run_last) {
            const int first = static_cast<int>(run_first), last = static_cast<int>(run_last);
            int p = static_cast<int>(std::upper_bound(off, off + g.num_pos + 1, first) - off) - 1;
            for (p = std::max(p, next); p < g.num_comb && off[p] < last; ++p) {
                const int slack = node_slack_at(sd, p);
                if (slack != STA_INVALID_SLACK) out.emplace_back(g.node_at[static_cast<size_t>(p)], slack);
            }
            next = std::max(next, p);
        });
    }
    const STA_RECORD_VALUES& ks = nodes[sd].keeper_slack;
    ks.for_each_valid([&](size_t k) { out.emplace_back(g.keepers[k], ks[k]); });
}

std::string STA_TIMER_ENGINE::format_fmax(double min_period_ps, bool has_self_transfer)
{
    if (!has_self_transfer) return "N/A";
    if (min_period_ps <= 0.0) return "INF";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f MHz", 1e6 / min_period_ps);
    return buf;
}

void STA_TIMER_ENGINE::l_write_worst_slacks()
{
    const int num_edges = m_netlist->get_edge_count();
    // Each edge's worst setup slack over the corners, gathered page by page
    // from the records and written to the edges, straight through the edge
    // store's pages. A free record gets TDB_UNCONSTRAINED_SLACK, the value it
    // holds anyway, as no record of the analysis has its id. When no slack
    // was written since this engine's last write (and the graph is the
    // same), the edges still hold what it wrote, and only the changed values
    // are written; otherwise every edge is compared. Either way unchanged
    // records are left untouched.
    GRAPH& g = *m_graph;
    std::vector<const STA_RECORD_VALUES*> setup;
    if (!m_keep_records) {
        if (!g.setup_worst.empty()) setup.push_back(&g.setup_worst);
        // The passes' work arrays are not kept from run to run.
        std::vector<GRAPH::FORWARD>().swap(g.work.forward);
        std::vector<int>().swap(g.work.forward_work);
        std::vector<GRAPH::WORK>().swap(g.corner_work);
    }
    for (const auto& a : m_analyses) {
        if (a->type != STA_ANALYSIS_SETUP || !a->has_records) continue;
        for (size_t sd = 0; sd < a->sub_domains.size(); ++sd)
            if (!a->sub_domains[sd].false_path) setup.push_back(&a->edges[sd].slack);
    }
    const size_t num_ids = static_cast<size_t>(std::max(num_edges, g.num_edges));
    // What was written is kept from a graph's second run on, for the runs
    // after it.
    const bool keep = g.runs > 0;
    const bool trusted = keep && g.written.size() == num_ids && g.written_at == m_netlist->get_wc_slack_write_count();
    if (!trusted) {
        if (keep)
            g.written.assign(num_ids, TDB_UNCONSTRAINED_SLACK);
        else
            g.written.release();
    }
    using EDGE_PAGES = TDB_CHUNKED_VECTOR<TDB_EDGE>::PAGES;
    const std::vector<TDB_EDGE*>& pages = m_netlist->edge_store().pages().page_table();
    // Each edge id's entry, into `out` (num_edges of the graph).
    auto look_up_all_entries = [&](int* out) {
        l_for_ranges(
            static_cast<size_t>(g.num_edges),
            [&](size_t first, size_t last) {
                l_for_each_edge_run(pages, first, last, [&](const TDB_EDGE* edges, int from, int count) {
                    int* const at = out + from;
                    if (edges == nullptr)
                        std::fill(at, at + count, -1);
                    else
                        g.look_up_entries(edges, from, count, at);
                });
            },
            static_cast<size_t>(16 * EDGE_PAGES::PAGE_SIZE));
    };
    if (keep && g.entry_by_id.empty() && g.num_edges > 0) {
        g.entry_by_id.resize(static_cast<size_t>(g.num_edges));
        look_up_all_entries(g.entry_by_id.data());
    }
    const bool mapped = !g.entry_by_id.empty();
    // Each entry's edge id (-1 for none); false when an entry is that of
    // two edges.
    auto invert = [&](const std::vector<int>& entry_by_id, std::vector<int>& edge_by_entry) {
        edge_by_entry.assign(g.slot.size(), -1);
        bool distinct = true;
        for (size_t id = 0; id < entry_by_id.size(); ++id) {
            const int k = entry_by_id[id];
            if (k < 0) continue;
            int& e = edge_by_entry[static_cast<size_t>(k)];
            if (e >= 0) distinct = false;
            e = static_cast<int>(id);
        }
        return distinct;
    };
    if (mapped && g.edge_by_entry.empty()) g.edge_by_entry_distinct = invert(g.entry_by_id, g.edge_by_entry);
    // The worst slacks are gathered along each record's stored runs, ranges
    // of entries on the host's threads: a record costs the ids it stores,
    // not a look at every edge (a design of many clocks has many small
    // records). Distinct edges have distinct entries, so the ranges write
    // apart; the minimum does not depend on the order. A graph's first run
    // looks its entries up for this run alone.
    std::vector<int> local_edge_by_entry;
    bool distinct = mapped && g.edge_by_entry_distinct;
    if (!mapped && !setup.empty() && g.num_edges > 0) {
        std::vector<int> entries(static_cast<size_t>(g.num_edges));
        look_up_all_entries(entries.data());
        distinct = invert(entries, local_edge_by_entry);
    }
    const std::vector<int>& edge_by_entry = mapped ? g.edge_by_entry : local_edge_by_entry;
    const bool by_entry = !setup.empty() && distinct &&
                          std::none_of(setup.begin(), setup.end(),
                                       [](const STA_RECORD_VALUES* r) { return r->fill_lowers(); });
    std::vector<int> worst_by_id;
    if (by_entry) {
        worst_by_id.assign(num_ids, TDB_UNCONSTRAINED_SLACK);
        l_for_ranges(edge_by_entry.size(), [&](size_t lo, size_t hi) {
            for (const STA_RECORD_VALUES* r : setup) {
                if (!r->stores_any_in(lo, hi - 1)) continue;
                r->for_each_stored_in(lo, hi, [&](size_t k, int v) {
                    const int e = edge_by_entry[k];
                    if (e >= 0 && v != STA_INVALID_SLACK && v < worst_by_id[static_cast<size_t>(e)])
                        worst_by_id[static_cast<size_t>(e)] = v;
                });
            }
        });
    }
    // Otherwise the worst slacks of a block of pages at once, page by page
    // (on the host's threads while the entries are looked up), then
    // written in id order.
    // The block's values go into the backward pass' work array, free by now.
    std::vector<int>& block_worst = g.work.backward;
    // Without records the passes had no backward array: the block gets the
    // size it would have had, in place of the forward arrays freed above.
    if (!m_keep_records) block_worst.resize(static_cast<size_t>(g.num_slots));
    if (block_worst.size() < static_cast<size_t>(EDGE_PAGES::PAGE_SIZE)) block_worst.resize(EDGE_PAGES::PAGE_SIZE);
    const int block = mapped ? EDGE_PAGES::PAGE_SIZE
                             : std::min<int>(256, static_cast<int>(block_worst.size()) / EDGE_PAGES::PAGE_SIZE) *
                                   EDGE_PAGES::PAGE_SIZE;
    for (int base = 0; base < num_edges; base += EDGE_PAGES::PAGE_SIZE) {
        TDB_EDGE* const page = pages[static_cast<size_t>(EDGE_PAGES::page_index_of(base))];
        if (!by_entry && base % block == 0) {
            const int in_block = std::min(block, num_edges - base);
            l_for_ranges(
                static_cast<size_t>(in_block),
                [&](size_t first, size_t last) {
                    const size_t from = static_cast<size_t>(base);
                    l_for_each_edge_run(pages, from + first, from + last,
                                        [&](const TDB_EDGE* edges, int id, int count) {
                                            int* const w = block_worst.data() + (id - base);
                                            std::fill(w, w + count, TDB_UNCONSTRAINED_SLACK);
                                            if (setup.empty() || edges == nullptr) return;
                                            int at[EDGE_PAGES::PAGE_SIZE];  // the records' entries of the run's edges
                                            g.entries_of(edges, id, count, at);
                                            // Records whose stored window the run's entries
                                            // miss lower nothing.
                                            int lo = INT_MAX, hi = -1;
                                            for (int i = 0; i < count; ++i)
                                                if (at[i] >= 0) {
                                                    lo = std::min(lo, at[i]);
                                                    hi = std::max(hi, at[i]);
                                                }
                                            if (hi < 0) return;
                                            for (const STA_RECORD_VALUES* r : setup)
                                                if (r->stores_any_in(static_cast<size_t>(lo), static_cast<size_t>(hi)))
                                                    r->lower_at(w, at, static_cast<size_t>(count));
                                        });
                },
                static_cast<size_t>(mapped ? block : 16 * EDGE_PAGES::PAGE_SIZE));
        }
        if (page == nullptr) continue;
        const int count = std::min(EDGE_PAGES::PAGE_SIZE, num_edges - base);
        const int* const w = by_entry ? worst_by_id.data() + base : block_worst.data() + base % block;
        if (trusted && !g.written.is_wide()) {
            // The common case: only the values that differ from the 16-bit
            // copy are looked at further.
            const std::int16_t* const before = g.written.narrow_data() + base;
            for (int i = 0; i < count; ++i) {
                const int b =
                    before[i] == STA_RECORD_VALUES::NARROW_UNCONSTRAINED ? TDB_UNCONSTRAINED_SLACK : before[i];
                if (b == w[i]) continue;
                page[i].set_wc_slack(w[i]);
                g.written.set(static_cast<size_t>(base + i), w[i]);
            }
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const size_t id = static_cast<size_t>(base + i);
            if (trusted) {
                if (g.written[id] == w[i]) continue;
                page[i].set_wc_slack(w[i]);
            } else if (page[i].get_wc_slack() != w[i]) {
                page[i].set_wc_slack(w[i]);
            }
            if (keep && (trusted || w[i] != TDB_UNCONSTRAINED_SLACK)) g.written.set(id, w[i]);
        }
    }
    g.written_at = m_netlist->get_wc_slack_write_count();
}

bool STA_TIMER_ENGINE::perform_analysis(unsigned int types, const std::vector<const TDB_CORNER*>& corners)
{
    return l_perform_analysis(types, corners, {});
}

bool STA_TIMER_ENGINE::l_perform_analysis(unsigned int types, const std::vector<const TDB_CORNER*>& corners,
                                          const std::function<void()>& beside)
{
    // A pending incremental update signs these records before they go.
    if (m_pending_deferred) l_take_pending_signatures();
    // The last run's analyses lend their storage to this one.
    if (m_graph != nullptr)
        for (std::unique_ptr<ANALYSIS>& a : m_analyses) m_graph->spare.push_back(std::move(a));
    m_analyses.clear();
    m_last_types = 0;
    ++m_run_serial;
    m_error.clear();
    if (!m_fail_next.empty()) {
        m_error = m_fail_next;
        m_fail_next.clear();
        return false;
    }
    for (const STA_CLOCK& c : m_constraints.clocks) {
        STA_CHECK(c.period > 0);
        (void)c;
    }
    if (m_graph == nullptr || m_prepare_graph_next || m_graph->edit_count != m_netlist->get_edit_count() ||
        m_graph->num_nodes != m_netlist->get_node_count() || (m_check_shape_next && !l_same_shape(*m_graph)))
        l_prepare_graph();
    else if (m_graph->delay_edit_count != m_netlist->get_delay_edit_count())
        l_refresh_delays(*m_graph);
    m_prepare_graph_next = false;
    m_check_shape_next = false;
    std::vector<int> which;
    if (corners.empty()) {
        for (int c = 0; c < m_netlist->get_num_corners(); ++c) which.push_back(c);
    } else {
        for (const TDB_CORNER* c : corners) {
            STA_CHECK(c != nullptr && m_netlist->get_corner(c->get_index()) == c);
            which.push_back(c->get_index());
        }
    }
    if (!m_keep_records) {
        m_graph->spare.clear();
        m_graph->setup_worst.assign(
            (types & static_cast<unsigned int>(STA_ANALYSIS_SETUP)) != 0 ? m_graph->slot.size() : 0, STA_INVALID_SLACK);
    }
    m_ccpp_tolerance = STA_DEFAULT_CCPP_TRADEOFF_TOLERANCE;
    if (const HDB_OPTION_INTERFACE* options = sta_get_db_mgr()->get_option_interface())
        if (const auto* tolerance = HDB_DERIVED_OPTION<int>::get_single_option(
                options, static_cast<ACF_VARIABLE_TYPE_ENUM>(STA_CCPP_TRADEOFF_TOLERANCE_VARIABLE), true))
            if (tolerance->get_value() >= 0) m_ccpp_tolerance = tolerance->get_value();
    // The corners' analyses are apart from each other: with records, on
    // distinct corners and several threads, each corner works in its own
    // arrays at once, with the spare analyses it would have taken in turn,
    // and its analyses follow the earlier corners'.
    const size_t per_corner = ((types & static_cast<unsigned int>(STA_ANALYSIS_SETUP)) != 0 ? 1u : 0u) +
                              ((types & static_cast<unsigned int>(STA_ANALYSIS_HOLD)) != 0 ? 1u : 0u);
    std::vector<int> distinct_corners = which;
    std::sort(distinct_corners.begin(), distinct_corners.end());
    const bool at_once =
        m_keep_records && which.size() > 1 && per_corner > 0 &&
        std::adjacent_find(distinct_corners.begin(), distinct_corners.end()) == distinct_corners.end() &&
        PUT_PROCESSOR_MANAGER::get_max_threads(0) > 1;
    // The corners' data delays a run reads, in one pass before the corners'
    // analyses: a later run's, and those of corners analysed at once (whose
    // delays are held at once anyway). The pass goes beside the clock
    // credits, which read apart members of the graph.
    std::vector<int> unread;
    if (m_graph->runs > 0 || at_once)
        for (int c : which)
            if (!m_graph->dmax[static_cast<size_t>(c)].loaded && !l_contains(unread, c)) unread.push_back(c);
    const size_t num_corners = static_cast<size_t>(m_netlist->get_num_corners());
    if (m_graph->credit.size() != num_corners) m_graph->credit.resize(num_corners);
    // The corners' clock credits are apart from each other: one corner a call.
    // The corners' loops here run in the caller's arena, whose workers are at
    // hand: an arena of their own would get none while the caller's (that of
    // an incremental update) holds them, and the corners would run in turn.
    auto credits = [&] {
        l_credit_shape(*m_graph);
        put_for_ranges(which.size(), size_t{1}, [&](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i) l_clock_credit(*m_graph, which[i]);
        });
    };
    // The registers' facts go beside the credits too: they fill their own
    // member and read only the graph's keepers and the netlist.
    l_at_once(credits, [&] {
        if (!unread.empty()) l_read_delays(*m_graph, unread, true, true);
        l_register_facts(*m_graph);
    });
    if (!at_once) {
        for (int c : which) l_analyze_corner(c, types, 0, m_graph->spare, m_analyses);
    } else {
        GRAPH& g = *m_graph;
        if (g.corner_work.size() < which.size() - 1) g.corner_work.resize(which.size() - 1);
        std::vector<std::vector<std::unique_ptr<ANALYSIS>>> spares(which.size()), outs(which.size());
        for (size_t i = 0; i < which.size(); ++i) {
            for (size_t k = 0; k < per_corner && !g.spare.empty(); ++k) {
                spares[i].push_back(std::move(g.spare.back()));
                g.spare.pop_back();
            }
            std::reverse(spares[i].begin(), spares[i].end());
        }
        put_for_ranges(which.size(), size_t{1}, [&](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i) l_analyze_corner(which[i], types, i, spares[i], outs[i]);
        });
        for (auto& out : outs)
            for (std::unique_ptr<ANALYSIS>& a : out) m_analyses.push_back(std::move(a));
    }
    // What the corners shared is made again by the next run.
    std::vector<GRAPH::REG_FACTS>().swap(m_graph->reg_facts);
    std::vector<GRAPH::CREDIT_SHAPE>().swap(m_graph->credit_shape);
    std::vector<int>().swap(m_graph->credit_hop);
    std::vector<int>().swap(m_graph->credit_hop_parent);
    m_graph->credit_shape_valid = false;
    m_last_types = types & 3u;
    m_last_corners = corners;

    // The keepers' signatures of an incremental update (`beside`) read the
    // records alone: they go beside the write of the edges' worst slacks,
    // which reads the records and writes only the edges and the graph's copy.
    if (beside)
        l_at_once([&] { l_write_worst_slacks(); }, beside);
    else
        l_write_worst_slacks();
    GRAPH& g = *m_graph;
    // The passes' work arrays are made again by the next run: they go with
    // this one, so that the memory serves the caller between runs.
    std::vector<GRAPH::FORWARD>().swap(g.work.forward);
    std::vector<int>().swap(g.work.forward_work);
    std::vector<int>().swap(g.work.backward);
    std::vector<STA_RECORD_VALUES>().swap(g.work.node_slack);
    std::vector<GRAPH::WORK>().swap(g.corner_work);
    std::vector<int>().swap(g.edge_by_entry);
    g.setup_worst.release();
    ++g.runs;
    return true;
}

bool STA_TIMER_ENGINE::is_last_analysis_current() const
{
    return m_graph != nullptr && !m_prepare_graph_next && !m_check_shape_next && !m_analyses.empty() &&
           m_graph->edit_count == m_netlist->get_edit_count() &&
           m_graph->delay_edit_count == m_netlist->get_delay_edit_count() &&
           m_graph->num_nodes == m_netlist->get_node_count();
}

int STA_TIMER_ENGINE::get_num_analyses() const { return static_cast<int>(m_analyses.size()); }

const STA_TIMER_ENGINE::ANALYSIS& STA_TIMER_ENGINE::l_analysis(int index) const
{
    STA_CHECK(index >= 0 && index < get_num_analyses());
    return *m_analyses[static_cast<size_t>(index)];
}

const STA_TIMER_ENGINE::ANALYSIS& STA_TIMER_ENGINE::get_analysis(int index) const
{
    const ANALYSIS& a = l_analysis(index);
    // A run without records answers no record query.
    STA_CHECK(a.has_records);
    return a;
}

int STA_TIMER_ENGINE::find_analysis(int type, const TDB_CORNER* corner) const
{
    for (size_t i = 0; i < m_analyses.size(); ++i)
        if (m_analyses[i]->type == type && m_analyses[i]->corner == corner) return static_cast<int>(i);
    return -1;
}

int STA_TIMER_ENGINE::get_analysis_type(int index) const { return l_analysis(index).type; }

const TDB_CORNER* STA_TIMER_ENGINE::get_analysis_corner(int index) const { return l_analysis(index).corner; }

const std::vector<STA_SUB_DOMAIN>& STA_TIMER_ENGINE::get_sub_domains(int index) const
{
    return l_analysis(index).sub_domains;
}

const std::vector<STA_CLOCK_RESULT>& STA_TIMER_ENGINE::get_clock_results(int index) const
{
    return l_analysis(index).clocks;
}

bool STA_TIMER_ENGINE::is_node_in_clock_network(int node_id) const
{
    if (m_graph == nullptr || node_id < 0 || node_id >= m_graph->num_nodes) return false;
    return m_graph->in_clock_network[static_cast<size_t>(node_id)];
}

std::vector<int> STA_TIMER_ENGINE::get_network_clocks(int node_id) const
{
    if (m_graph == nullptr || node_id < 0 || node_id >= m_graph->num_nodes) return {};
    const std::vector<int>& nodes = m_graph->clock_nodes;
    const auto at = std::lower_bound(nodes.begin(), nodes.end(), node_id);
    if (at == nodes.end() || *at != node_id) return {};
    const size_t i = static_cast<size_t>(at - nodes.begin());
    const std::vector<int>& off = m_graph->clock_off;
    return std::vector<int>(m_graph->network_clocks.begin() + off[i], m_graph->network_clocks.begin() + off[i + 1]);
}

std::vector<STA_REG_CLOCK> STA_TIMER_ENGINE::get_register_clocks(int node_id, const TDB_CORNER* corner) const
{
    std::vector<STA_REG_CLOCK> out;
    if (m_graph == nullptr || corner == nullptr || node_id < 0 || node_id >= m_graph->num_nodes) return out;
    const std::vector<STA_REG_CLOCK>& rc = m_graph->reg_clocks[static_cast<size_t>(corner->get_index())];
    int first, last;
    m_graph->reg_range(node_id, first, last);
    for (int k = first; k < last; ++k)
        if (rc[static_cast<size_t>(k)].clock >= 0) out.push_back(rc[static_cast<size_t>(k)]);
    return out;
}

int STA_TIMER_ENGINE::get_clock_pessimism(int launch_node, int capture_node, const STA_SUB_DOMAIN& sd,
                                          const TDB_CORNER* corner) const
{
    if (m_graph == nullptr || corner == nullptr || sd.src_clock != sd.dst_clock || sd.src_inverted != sd.dst_inverted)
        return 0;
    const size_t ci = static_cast<size_t>(corner->get_index());
    if (ci >= m_graph->credit.size() || ci >= m_graph->reg_clocks.size()) return 0;
    const GRAPH::CREDIT& cr = m_graph->credit[ci];
    const std::vector<STA_REG_CLOCK>& rc = m_graph->reg_clocks[ci];
    if (cr.entry_point.size() != rc.size()) return 0;
    // The node's entry of the clock and polarity, -1 for none.
    auto entry = [&](int node, bool inverted) {
        if (node < 0 || node >= m_graph->num_nodes || m_graph->kind[static_cast<size_t>(node)] != L_REG) return -1;
        int first, last;
        m_graph->reg_range(node, first, last);
        for (int k = first; k < last; ++k)
            if (rc[static_cast<size_t>(k)].clock == sd.src_clock && rc[static_cast<size_t>(k)].inverted == inverted)
                return k;
        return -1;
    };
    const int a = entry(launch_node, sd.src_inverted), b = entry(capture_node, sd.dst_inverted);
    if (a < 0 || b < 0) return 0;
    return cr.pair(cr.entry_point[static_cast<size_t>(a)], cr.entry_t[static_cast<size_t>(a)],
                   cr.entry_point[static_cast<size_t>(b)], cr.entry_t[static_cast<size_t>(b)]);
}

int STA_TIMER_ENGINE::find_clock(const std::string& name) const
{
    for (size_t i = 0; i < m_constraints.clocks.size(); ++i)
        if (m_constraints.clocks[i].name == name) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------
// Slack records and the calculator
// ---------------------------------------------------------------------------

int STA_SLACK_CALCULATOR_HELPER::compute_slack(int) const
{
    return m_sd->false_path ? TDB_UNCONSTRAINED_SLACK : m_slack;
}

bool STA_SLACK_CALCULATOR_HELPER::is_src_node_latency_insensitive_false_path(int src_node_id,
                                                                             std::unordered_set<int> clock_ids) const
{
    if (!m_sd->latency_insensitive_false_path) return false;
    if (m_sd->exception_from_nodes.empty() && m_sd->exception_from_clocks.empty()) return true;
    if (l_contains(m_sd->exception_from_nodes, src_node_id)) return true;
    for (int c : m_sd->exception_from_clocks)
        if (clock_ids.count(c) != 0) return true;
    return false;
}

void STA_SLACK_CALCULATOR_HELPER::get_launch_and_latch_times(int& launch, int& latch, int, bool include_uncertainty,
                                                             bool) const
{
    launch = m_sd->launch;
    latch = m_sd->latch;
    if (include_uncertainty) latch += m_type == STA_ANALYSIS_HOLD ? m_sd->uncertainty : -m_sd->uncertainty;
}

bool STA_SLACK_CALCULATOR::l_set_analysis_types(unsigned int type, const std::vector<const TDB_CORNER*>& corners, bool)
{
    m_analyses.clear();
    m_error.clear();
    if (m_engine == nullptr) {
        m_error = "no timing analysis";
        return false;
    }
    for (int t : {STA_ANALYSIS_SETUP, STA_ANALYSIS_HOLD}) {
        if ((type & static_cast<unsigned int>(t)) == 0) continue;
        for (const TDB_CORNER* c : corners) {
            const int a = m_engine->find_analysis(t, c);
            if (a >= 0) m_analyses.push_back(a);
        }
    }
    return !m_analyses.empty();
}

void STA_SLACK_CALCULATOR::iterate_over_edge_slacks(STA_SLACK_CALCULATOR_CALLBACK_BASE& cb, const TDB_EDGE* edge) const
{
    if (edge == nullptr) return;
    for (int a : m_analyses) {
        const int type = m_engine->get_analysis_type(a);
        const TDB_CORNER* corner = m_engine->get_analysis_corner(a);
        m_engine->for_each_edge_record(a, edge->get_id(), [&](const STA_SUB_DOMAIN& sd, int slack, int, int) {
            STA_SLACK_CALCULATOR_HELPER h(&sd, type, slack, 0, 0, corner);
            h.set_sta_dst_node(edge->get_dst_node());
            if (cb.is_valid_slack(h)) cb.callback_on_valid_slack(h);
        });
    }
}

void STA_SLACK_CALCULATOR::iterate_over_node_slacks(STA_SLACK_CALCULATOR_CALLBACK_BASE& cb, const TDB_NODE* node, bool,
                                                    bool) const
{
    if (node == nullptr) return;
    for (int a : m_analyses) {
        const int type = m_engine->get_analysis_type(a);
        const TDB_CORNER* corner = m_engine->get_analysis_corner(a);
        m_engine->for_each_node_record(a, node->get_id(),
                                       [&](const STA_SUB_DOMAIN& sd, int slack, int arrival, int required) {
                                           STA_SLACK_CALCULATOR_HELPER h(&sd, type, slack, arrival, required, corner);
                                           h.set_sta_dst_node(node);
                                           if (cb.is_valid_slack(h)) cb.callback_on_valid_slack(h);
                                       });
    }
}

int STA_SLACK_CALCULATOR::get_slack_for_edge(const TDB_EDGE* edge, bool) const
{
    int worst = TDB_UNCONSTRAINED_SLACK;
    if (edge == nullptr) return worst;
    for (int a : m_analyses)
        m_engine->for_each_edge_record(a, edge->get_id(), [&](const STA_SUB_DOMAIN& sd, int slack, int, int) {
            if (!sd.false_path && slack < worst) worst = slack;
        });
    return worst;
}

int STA_SLACK_CALCULATOR::get_slack_for_node(const TDB_NODE* node) const
{
    int worst = TDB_UNCONSTRAINED_SLACK;
    if (node == nullptr) return worst;
    for (int a : m_analyses)
        m_engine->for_each_node_record(a, node->get_id(), [&](const STA_SUB_DOMAIN& sd, int slack, int, int) {
            if (!sd.false_path && slack < worst) worst = slack;
        });
    return worst;
}

// ---------------------------------------------------------------------------
// The database manager and clock queries
// ---------------------------------------------------------------------------

STA_DB_MGR::STA_DB_MGR() = default;
STA_DB_MGR::~STA_DB_MGR() = default;

void STA_DB_MGR::set_current(TDB_NETLIST* netlist, STA_TIMER_ENGINE* engine)
{
    m_netlist = netlist;
    m_engine = engine;
    m_not_updatable.clear();
    m_clock_util = engine == nullptr ? nullptr : std::make_unique<STA_CLOCK_UTIL>(engine);
}

std::unique_ptr<STA_SLACK_CALCULATOR> STA_DB_MGR::create_slack_calculator() const
{
    return std::make_unique<STA_SLACK_CALCULATOR>(m_engine);
}

bool STA_DB_MGR::is_node_updatable_incrementally(const TDB_NODE* node) const
{
    if (node == nullptr) return false;
    const size_t id = static_cast<size_t>(node->get_id());
    return id >= m_not_updatable.size() || m_not_updatable[id] == 0;
}

void STA_DB_MGR::set_node_updatable_incrementally(int node_id, bool on)
{
    MSG_CHECK_IN(node_id >= 0, "RTM", __FILE__);
    const size_t id = static_cast<size_t>(node_id);
    if (id >= m_not_updatable.size()) m_not_updatable.resize(id + 1, 0);
    m_not_updatable[id] = on ? 0 : 1;
}

bool is_node_only_in_default_subdomain(const TDB_NODE* node, bool)
{
    const STA_TIMER_ENGINE* e = sta_get_db_mgr()->get_timer_engine();
    if (e == nullptr || node == nullptr) return true;
    bool only_default = true;
    for (int a = 0; a < e->get_num_analyses() && only_default; ++a)
        e->for_each_node_record(a, node->get_id(), [&only_default](const STA_SUB_DOMAIN& sd, int, int, int) {
            if (sd.exception != -1) only_default = false;
        });
    return only_default;
}

STA_DB_MGR* sta_get_db_mgr()
{
    static STA_DB_MGR s_mgr;
    return &s_mgr;
}

TDB_CORNER* sta_get_current_tdb_corner()
{
    TDB_NETLIST* nl = sta_get_db_mgr()->get_tdb_netlist();
    return nl == nullptr ? nullptr : nl->get_current_internal_corner();
}

void STA_DB_MGR::prepare_for_parallel_queries(int reserved)
{
    MSG_CHECK_IN(reserved == 0, "RTM", __FILE__);
    if (m_netlist != nullptr && m_not_updatable.size() < static_cast<size_t>(m_netlist->get_node_count()))
        m_not_updatable.resize(static_cast<size_t>(m_netlist->get_node_count()), 0);
}

bool sta_is_clock_source_thread_safe(const TDB_NODE* node)
{
    const STA_TIMER_ENGINE* e = sta_get_db_mgr()->get_timer_engine();
    if (e == nullptr || node == nullptr) return false;
    for (const STA_CLOCK& c : e->get_constraints().clocks)
        if (c.source_node == node->get_id()) return true;
    return false;
}

bool sta_is_node_in_clock_network(const TDB_NODE* node)
{
    const STA_TIMER_ENGINE* e = sta_get_db_mgr()->get_timer_engine();
    return e != nullptr && node != nullptr && e->is_node_in_clock_network(node->get_id());
}

bool STA_TDC_CLOCK_INTERFACE::has_a_clock(const TDB_NODE* node, std::vector<int>* clock_ids)
{
    if (!sta_is_node_in_clock_network(node)) return false;
    if (clock_ids != nullptr) {
        const std::vector<int> ids = sta_get_db_mgr()->get_timer_engine()->get_network_clocks(node->get_id());
        clock_ids->insert(clock_ids->end(), ids.begin(), ids.end());
    }
    return true;
}

std::vector<int> STA_CLOCK_UTIL::get_clock_ids(const TDB_NODE* node) const
{
    std::vector<int> ids;
    if (m_engine == nullptr || node == nullptr) return ids;
    const TDB_NETLIST* nl = m_engine->get_netlist();
    for (int c = 0; c < nl->get_num_corners(); ++c)
        for (const STA_REG_CLOCK& rc : m_engine->get_register_clocks(node->get_id(), nl->get_corner(c)))
            ids.push_back(rc.clock);
    if (node->is_pin())
        for (const STA_IO_DELAY& io : m_engine->get_constraints().io_delays)
            if (io.node == node->get_id() && io.clock >= 0) ids.push_back(io.clock);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void STA_CLOCK_UTIL::get_min_max_clock_delay(const TDB_NODE* node, int clock, int& min, int& max) const
{
    min = STA_INVALID_SLACK;
    max = STA_INVALID_SLACK;
    if (m_engine == nullptr || node == nullptr) return;
    bool found = false;
    const auto take = [&](int early, int late) {
        min = found ? std::min(min, early) : early;
        max = found ? std::max(max, late) : late;
        found = true;
    };
    const TDB_NETLIST* nl = m_engine->get_netlist();
    for (const STA_REG_CLOCK& rc : m_engine->get_register_clocks(node->get_id(), nl->get_current_internal_corner()))
        if (rc.clock == clock) take(rc.early, rc.late);
    if (node->is_pin())
        for (const STA_IO_DELAY& io : m_engine->get_constraints().io_delays)
            if (io.node == node->get_id() && io.clock == clock) take(0, 0);
}

std::vector<int> STA_CLOCK_UTIL::get_all_clock_ids() const
{
    std::vector<int> ids;
    if (m_engine == nullptr) return ids;
    const size_t n = m_engine->get_constraints().clocks.size();
    for (size_t i = 0; i < n; ++i) ids.push_back(static_cast<int>(i));
    return ids;
}

int STA_CLOCK_UTIL::get_self_transfer_requirement(int clock_id) const
{
    if (m_engine == nullptr || clock_id < 0 || clock_id >= static_cast<int>(m_engine->get_constraints().clocks.size()))
        return -1;
    return m_engine->get_constraints().clocks[static_cast<size_t>(clock_id)].period;
}

const STA_CLOCK_UTIL* tdc_get_clock_util() { return sta_get_db_mgr()->get_clock_util(); }
