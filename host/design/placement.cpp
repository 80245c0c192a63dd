#include "host/design/placement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <tuple>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>

#include "host/design/design.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/put/put_ranges.h"

namespace {

constexpr int l_max_cluster_net = 256;      // larger nets do not attract in packing
constexpr int l_fill_scan = 64;             // unattached units tried to fill a block
constexpr double l_pack_crit_weight = 2.0;  // packing gain of a connection of criticality 1
constexpr int l_max_clique_net = 6;         // larger nets pull their sinks to the driver in the solve
constexpr int l_max_swap_net = 256;         // larger nets are left out of swap gains
constexpr int l_span_pins = 8;              // larger nets keep their extremes in swaps
constexpr int l_spread_rounds = 4;
constexpr int l_swap_passes = 1;
constexpr double l_timing_weight = 4.0;           // weight of a connection of criticality 1
constexpr double l_timing_exponent = 4.0;         // how fast the weight falls with slack
constexpr double l_timed_floor = 0.6;             // connections less critical are not timed
constexpr int l_unit_rounds = 3;                  // rounds of timing-driven unit moves
constexpr double l_unit_crit = 0.95;              // units less critical do not move
constexpr double l_unit_share = 0.1;              // share of the units that may move in a round
constexpr size_t l_unit_neighbours = 3;           // timed neighbours whose blocks a unit tries
constexpr int l_unit_swaps = 2;                   // least critical units of a block a unit tries to swap with
constexpr int l_max_unit_net = 32;                // larger nets are left out of unit move gains
constexpr int l_wire_span = DESIGN_WIRE_SPAN;     // blocks a routing wire spans
constexpr size_t l_parallel_bisect = 512;         // smaller ranges are cut serially
constexpr size_t l_parallel_rows_entries = 8192;  // smaller systems are multiplied serially
constexpr int l_nets_per_chunk = 2048;            // nets timed on one thread at a time
constexpr int l_atoms_per_chunk = 2048;           // atoms one thread turns into units and nets at a time

bool l_is_logic(const CDB_ATOM_NODE* a)
{
    return a->get_kind() == CDB_ATOM_KIND_LUT || a->get_kind() == CDB_ATOM_KIND_FF ||
           a->get_kind() == CDB_ATOM_KIND_LATCH;
}

bool l_is_io(const CDB_ATOM_NODE* a)
{
    return a->get_kind() == CDB_ATOM_KIND_INPUT || a->get_kind() == CDB_ATOM_KIND_OUTPUT;
}

// The data sinks of a driver: clock inputs use the clock network.
template <typename F>
void l_for_each_data_net(const CDB_ATOM_NETLIST& nl, F&& f)
{
    for (const auto& a : nl.atom_list())
        for (const auto& o : a->oterms()) {
            bool any = false;
            for (const CDB_ATOM_ITERM* s : o->fanout()) any = any || !cdb_is_clock_port_type(s->get_port_type());
            if (any) f(*o);
        }
}

// Compressed rows: the items of row r are items[first[r] .. first[r + 1]).
struct L_ROWS
{
    std::vector<int> first{0};
    std::vector<int> items;
    int size() const { return static_cast<int>(first.size()) - 1; }
    int begin(int r) const { return first[static_cast<size_t>(r)]; }
    int end(int r) const { return first[static_cast<size_t>(r) + 1]; }
    int count(int r) const { return end(r) - begin(r); }
    int at(int k) const { return items[static_cast<size_t>(k)]; }
    void close_row() { first.push_back(static_cast<int>(items.size())); }
};

L_ROWS l_transpose(const L_ROWS& rows, int columns)
{
    L_ROWS t;
    t.first.assign(static_cast<size_t>(columns) + 1, 0);
    for (int v : rows.items) ++t.first[static_cast<size_t>(v) + 1];
    for (size_t i = 1; i < t.first.size(); ++i) t.first[i] += t.first[i - 1];
    t.items.resize(rows.items.size());
    std::vector<int> fill(t.first.begin(), t.first.end() - 1);
    for (int r = 0; r < rows.size(); ++r)
        for (int k = rows.begin(r); k < rows.end(r); ++k)
            t.items[static_cast<size_t>(fill[static_cast<size_t>(rows.at(k))]++)] = r;
    return t;
}

// Order-preserving assignment of items, sorted by their wanted row, to rows
// of `capacity` slots: each item takes its wanted row or the first later one
// with room, never so late that the rest cannot fit.
std::vector<int> l_assign_rows(const std::vector<double>& wanted, int rows, int capacity)
{
    std::vector<int> order(wanted.size()), row(wanted.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return wanted[static_cast<size_t>(a)] != wanted[static_cast<size_t>(b)]
                   ? wanted[static_cast<size_t>(a)] < wanted[static_cast<size_t>(b)]
                   : a < b;
    });
    int cur = 0, used = 0;
    const int n = static_cast<int>(order.size());
    for (int k = 0; k < n; ++k) {
        const int want = std::clamp(
            static_cast<int>(std::floor(wanted[static_cast<size_t>(order[static_cast<size_t>(k)])])), 0, rows - 1);
        const int latest = rows - (n - k + capacity - 1) / capacity;
        const int r = std::max(cur, std::min(want, latest));
        if (r != cur) {
            cur = r;
            used = 0;
        }
        row[static_cast<size_t>(order[static_cast<size_t>(k)])] = cur;
        if (++used == capacity) {
            ++cur;
            used = 0;
        }
    }
    return row;
}

}  // namespace

struct DESIGN_PLACER::IMPL
{
    CDB_ATOM_NETLIST& nl;
    int S;
    // Units: a LUT, a flip-flop or latch, or a LUT with the one register it
    // feeds (same site pair).
    struct UNIT
    {
        CDB_ATOM_NODE* lut = nullptr;
        CDB_ATOM_NODE* reg = nullptr;
    };
    std::vector<UNIT> units;
    // Fixed-column atoms: I/O, then RAMs (and any other non-logic atom).
    std::vector<CDB_ATOM_NODE*> ios, rams;
    // Objects: units, then ios, then rams. Nets over objects: the driver,
    // then the other objects in order.
    L_ROWS nets;
    // Blocks: the units of each logic block.
    L_ROWS blocks;
    std::vector<int> block_of_unit;

    // Timing order: the drivers of the nets into each object, the nets out
    // of each object, and the combinational units (lone LUTs) in
    // topological order, those on loops last in index order.
    L_ROWS in_drivers, out_nets;
    // Per object, its sink slots in `nets`, in the order of in_drivers.
    L_ROWS in_slots;
    std::vector<int> topo;
    // Per object, its timing kind: a lone LUT, a unit with a LUT and a
    // register, a lone register, a pad or a RAM.
    enum : unsigned char
    {
        L_COMB,
        L_LUT_REG,
        L_REG,
        L_PAD,
        L_RAM,
    };
    std::vector<unsigned char> kind;
    // By kind: the delay from an endpoint's input to its register (setup
    // included) and the time its output starts paths at.
    double through_of[5] = {}, start_of[5] = {};
    // Slow-corner delays, the larger of rise and fall.
    double lut_delay = 0.0, local_delay = 0.0, wire_delay = 0.0;
    double reg_tco = 0.0, reg_tsu = 0.0, ram_tco = 0.0, ram_tsu = 0.0;

    IMPL(CDB_ATOM_NETLIST& atoms, int sites) : nl(atoms), S(sites) {}
    int num_units() const { return static_cast<int>(units.size()); }
    int num_objects() const { return num_units() + static_cast<int>(ios.size() + rams.size()); }
    bool comb(int o) const { return kind[static_cast<size_t>(o)] == L_COMB; }
    bool is_io(int o) const { return o >= num_units() && o < num_units() + static_cast<int>(ios.size()); }
    // Delay from an endpoint's input to its register (setup included).
    double through(int o) const { return through_of[kind[static_cast<size_t>(o)]]; }
    void build_units_and_nets();
    void build_timing_order();
    template <typename CONN>
    void criticality(CONN&& conn, std::vector<double>& crit, double* longest_path = nullptr) const;
    // The estimate's arrays, kept from one estimate to the next.
    mutable std::vector<double> delay_work, out_work, req_work;
    // Per object, the nets it is on (made with the timing order); per unit,
    // its register's clock (null for none, made by pack).
    L_ROWS nets_of;
    std::vector<const CDB_ATOM_OTERM*> clock_of;
    void pack();
};

void DESIGN_PLACER::IMPL::build_timing_order()
{
    const std::vector<DESIGN_CORNER_TIMING> model = design_default_timing_model();
    const DESIGN_CORNER_TIMING& slow = model[0];
    lut_delay = std::max(slow.lut[0], slow.lut[2]);
    local_delay = 2.0 * std::max(slow.local[0], slow.local[2]);
    wire_delay = std::max(slow.wire[0], slow.wire[2]);
    reg_tco = slow.reg.tco_max;
    reg_tsu = slow.reg.tsu;
    ram_tco = slow.ram.tco_max;
    ram_tsu = slow.ram.tsu;
    const int NO = num_objects();
    kind.resize(static_cast<size_t>(NO));
    put_for_ranges(NO, l_atoms_per_chunk, [&](int lo, int hi) {
        for (int o = lo; o < hi; ++o) {
            if (o >= num_units()) {
                kind[static_cast<size_t>(o)] = is_io(o) ? L_PAD : L_RAM;
                continue;
            }
            const UNIT& u = units[static_cast<size_t>(o)];
            kind[static_cast<size_t>(o)] = u.reg == nullptr ? L_COMB : u.lut != nullptr ? L_LUT_REG : L_REG;
        }
    });
    through_of[L_COMB] = through_of[L_LUT_REG] = lut_delay + reg_tsu;
    through_of[L_REG] = reg_tsu;
    through_of[L_PAD] = 0.0;
    through_of[L_RAM] = ram_tsu;
    start_of[L_LUT_REG] = start_of[L_REG] = reg_tco;
    start_of[L_RAM] = ram_tco;
    // The sink slots of each object with their nets' drivers, the nets each
    // object drives and the nets each object is on, side by side.
    auto sinks_of = [&] {
        in_drivers.first.assign(static_cast<size_t>(NO) + 1, 0);
        for (int net = 0; net < nets.size(); ++net)
            for (int k = nets.begin(net) + 1; k < nets.end(net); ++k)
                ++in_drivers.first[static_cast<size_t>(nets.at(k)) + 1];
        for (size_t i = 1; i < in_drivers.first.size(); ++i) in_drivers.first[i] += in_drivers.first[i - 1];
        in_slots.first = in_drivers.first;
        in_drivers.items.resize(nets.items.size() - static_cast<size_t>(nets.size()));
        in_slots.items.resize(in_drivers.items.size());
        std::vector<int> fill(in_drivers.first.begin(), in_drivers.first.end() - 1);
        for (int net = 0; net < nets.size(); ++net) {
            const int drv = nets.at(nets.begin(net));
            for (int k = nets.begin(net) + 1; k < nets.end(net); ++k) {
                const size_t at = static_cast<size_t>(fill[static_cast<size_t>(nets.at(k))]++);
                in_drivers.items[at] = drv;
                in_slots.items[at] = k;
            }
        }
    };
    auto driven_by = [&] {
        out_nets.first.assign(static_cast<size_t>(NO) + 1, 0);
        for (int net = 0; net < nets.size(); ++net) ++out_nets.first[static_cast<size_t>(nets.at(nets.begin(net))) + 1];
        for (size_t i = 1; i < out_nets.first.size(); ++i) out_nets.first[i] += out_nets.first[i - 1];
        out_nets.items.resize(static_cast<size_t>(nets.size()));
        std::vector<int> fill(out_nets.first.begin(), out_nets.first.end() - 1);
        for (int net = 0; net < nets.size(); ++net)
            out_nets.items[static_cast<size_t>(fill[static_cast<size_t>(nets.at(nets.begin(net)))]++)] = net;
    };
    if (PUT_PROCESSOR_MANAGER::get_max_threads(0) > 1)
        tbb::parallel_invoke(sinks_of, driven_by, [&] { nets_of = l_transpose(nets, NO); });
    else {
        sinks_of();
        driven_by();
        nets_of = l_transpose(nets, NO);
    }
    std::vector<int> indeg(static_cast<size_t>(NO), 0);
    std::vector<char> done(static_cast<size_t>(NO), 0);
    for (int o = 0; o < NO; ++o)
        if (comb(o))
            for (int k = in_drivers.begin(o); k < in_drivers.end(o); ++k)
                indeg[static_cast<size_t>(o)] += comb(in_drivers.at(k)) ? 1 : 0;
    for (int o = 0; o < NO; ++o)
        if (comb(o) && indeg[static_cast<size_t>(o)] == 0) topo.push_back(o);
    for (size_t k = 0; k < topo.size(); ++k) {
        done[static_cast<size_t>(topo[k])] = 1;
        for (int q = out_nets.begin(topo[k]); q < out_nets.end(topo[k]); ++q) {
            const int net = out_nets.at(q);
            for (int s = nets.begin(net) + 1; s < nets.end(net); ++s) {
                const int v = nets.at(s);
                if (comb(v) && --indeg[static_cast<size_t>(v)] == 0) topo.push_back(v);
            }
        }
    }
    for (int o = 0; o < NO; ++o)
        if (comb(o) && !done[static_cast<size_t>(o)]) topo.push_back(o);
}

// The criticality (0 to 1) of every sink slot of `nets` (0 at driver slots)
// from a longest-path estimate: a LUT adds its delay, a connection
// conn(driver, sink); registers and RAMs start paths (after their clock to
// output) and end them (with their setup), pads start and end them too.
// Logic fed by constants alone is not timed.
template <typename CONN>
void DESIGN_PLACER::IMPL::criticality(CONN&& conn, std::vector<double>& crit, double* longest_path) const
{
    constexpr double none = 1e30;
    const int NO = num_objects();
    // The delay of every connection, by its sink slot; connections and
    // their criticalities are found per chunk of nets on the host's threads.
    // Driver slots keep their 0.
    std::vector<double>& delay = delay_work;
    if (delay.size() != nets.items.size()) delay.assign(nets.items.size(), 0.0);
    put_for_ranges(nets.size(), l_nets_per_chunk, [&](int lo, int hi) {
        for (int net = lo; net < hi; ++net) {
            const int drv = nets.at(nets.begin(net));
            for (int s = nets.begin(net) + 1; s < nets.end(net); ++s)
                delay[static_cast<size_t>(s)] = conn(drv, nets.at(s));
        }
    });
    std::vector<double>& out = out_work;
    out.resize(static_cast<size_t>(NO));
    for (int o = 0; o < NO; ++o) out[static_cast<size_t>(o)] = start_of[kind[static_cast<size_t>(o)]];
    for (int o : topo) {
        double a = -none;
        for (int k = in_drivers.begin(o); k < in_drivers.end(o); ++k) {
            const int drv = in_drivers.at(k);
            if (out[static_cast<size_t>(drv)] > -none)
                a = std::max(a, out[static_cast<size_t>(drv)] + delay[static_cast<size_t>(in_slots.at(k))]);
        }
        out[static_cast<size_t>(o)] = a > -none ? a + lut_delay : -none;
    }
    // The longest path: the largest per chunk of nets, then of those.
    std::vector<double> chunk_longest(
        static_cast<size_t>(std::max(1, (nets.size() + l_nets_per_chunk - 1) / l_nets_per_chunk)), 1e-9);
    put_for_ranges(nets.size(), l_nets_per_chunk, [&](int lo, int hi) {
        double m = 1e-9;
        for (int net = lo; net < hi; ++net) {
            const int drv = nets.at(nets.begin(net));
            if (out[static_cast<size_t>(drv)] <= -none) continue;
            for (int s = nets.begin(net) + 1; s < nets.end(net); ++s)
                if (!comb(nets.at(s)))
                    m = std::max(m,
                                 out[static_cast<size_t>(drv)] + delay[static_cast<size_t>(s)] + through(nets.at(s)));
        }
        chunk_longest[static_cast<size_t>(lo / l_nets_per_chunk)] = m;
    });
    double longest = 1e-9;
    for (const double m : chunk_longest) longest = std::max(longest, m);
    // Required times at outputs, backwards.
    if (longest_path != nullptr) *longest_path = longest;
    // Per object, the required time at its inputs (none while unknown).
    std::vector<double>& req = req_work;
    req.resize(static_cast<size_t>(NO));
    for (int o = 0; o < NO; ++o) req[static_cast<size_t>(o)] = comb(o) ? none : longest - through(o);
    auto req_in = [&](int o) { return req[static_cast<size_t>(o)]; };
    for (size_t k = topo.size(); k-- > 0;) {
        const int o = topo[k];
        double r = none;
        for (int q = out_nets.begin(o); q < out_nets.end(o); ++q) {
            const int net = out_nets.at(q);
            for (int s = nets.begin(net) + 1; s < nets.end(net); ++s) {
                const double ri = req_in(nets.at(s));
                if (ri < none) r = std::min(r, ri - delay[static_cast<size_t>(s)]);
            }
        }
        req[static_cast<size_t>(o)] = r < none ? r - lut_delay : none;
    }
    crit.assign(nets.items.size(), 0.0);
    put_for_ranges(nets.size(), l_nets_per_chunk, [&](int lo, int hi) {
        for (int net = lo; net < hi; ++net) {
            const int drv = nets.at(nets.begin(net));
            if (out[static_cast<size_t>(drv)] <= -none) continue;
            for (int s = nets.begin(net) + 1; s < nets.end(net); ++s) {
                const double ri = req_in(nets.at(s));
                if (ri >= none) continue;
                const double slack = ri - out[static_cast<size_t>(drv)] - delay[static_cast<size_t>(s)];
                crit[static_cast<size_t>(s)] = std::clamp(1.0 - slack / longest, 0.0, 1.0);
            }
        }
    });
}

void DESIGN_PLACER::IMPL::build_units_and_nets()
{
    const std::vector<CDB_ATOM_PTR>& atoms = nl.atom_list();
    const int n = nl.num_atoms();
    const int chunks = std::max(1, (n + l_atoms_per_chunk - 1) / l_atoms_per_chunk);
    std::vector<int> object(static_cast<size_t>(n), -1);
    std::vector<CDB_ATOM_NODE*> partner(static_cast<size_t>(n), nullptr);
    // Per chunk of atoms, its units, pads and RAMs; a register whose data
    // input is a LUT's only sink is that LUT's partner, not a unit.
    std::vector<std::array<int, 3>> counts(static_cast<size_t>(chunks), {0, 0, 0});
    std::vector<char> paired(static_cast<size_t>(n), 0);
    put_for_ranges(n, l_atoms_per_chunk, [&](int lo, int hi) {
        std::array<int, 3>& c = counts[static_cast<size_t>(lo / l_atoms_per_chunk)];
        for (int i = lo; i < hi; ++i) {
            CDB_ATOM_NODE* a = atoms[static_cast<size_t>(i)].get();
            if (!l_is_logic(a)) {
                ++c[l_is_io(a) ? 1 : 2];
                continue;
            }
            if (a->get_kind() == CDB_ATOM_KIND_LUT) {
                ++c[0];
                continue;
            }
            const CDB_ATOM_ITERM* d = a->get_input_term_by_type(DB_IPORT_D);
            const CDB_ATOM_OTERM* src = d == nullptr ? nullptr : d->get_source();
            if (src == nullptr || src->get_my_node()->get_kind() != CDB_ATOM_KIND_LUT || src->fanout().size() != 1) {
                ++c[0];
                continue;
            }
            partner[static_cast<size_t>(src->get_my_node()->get_id())] = a;
            paired[static_cast<size_t>(a->get_id())] = 1;
        }
    });
    // Each chunk's first unit, pad and RAM.
    std::vector<std::array<int, 3>> base(static_cast<size_t>(chunks));
    std::array<int, 3> total = {0, 0, 0};
    for (int c = 0; c < chunks; ++c)
        for (int k = 0; k < 3; ++k) {
            base[static_cast<size_t>(c)][static_cast<size_t>(k)] = total[static_cast<size_t>(k)];
            total[static_cast<size_t>(k)] += counts[static_cast<size_t>(c)][static_cast<size_t>(k)];
        }
    units.resize(static_cast<size_t>(total[0]));
    ios.resize(static_cast<size_t>(total[1]));
    rams.resize(static_cast<size_t>(total[2]));
    const int U = total[0], first_ram = total[0] + total[1];
    put_for_ranges(n, l_atoms_per_chunk, [&](int lo, int hi) {
        std::array<int, 3> next = base[static_cast<size_t>(lo / l_atoms_per_chunk)];
        for (int i = lo; i < hi; ++i) {
            CDB_ATOM_NODE* x = atoms[static_cast<size_t>(i)].get();
            const size_t id = static_cast<size_t>(x->get_id());
            if (!l_is_logic(x)) {
                if (l_is_io(x)) {
                    object[id] = U + next[1];
                    ios[static_cast<size_t>(next[1]++)] = x;
                } else {
                    object[id] = first_ram + next[2];
                    rams[static_cast<size_t>(next[2]++)] = x;
                }
                continue;
            }
            if (x->get_kind() == CDB_ATOM_KIND_LUT) {
                const UNIT u{x, partner[id]};
                object[id] = next[0];
                if (u.reg != nullptr) object[static_cast<size_t>(u.reg->get_id())] = next[0];
                units[static_cast<size_t>(next[0]++)] = u;
            } else if (!paired[id]) {
                object[id] = next[0];
                units[static_cast<size_t>(next[0]++)] = UNIT{nullptr, x};
            }
        }
    });
    // The data nets of each chunk's drivers, joined in chunk order.
    std::vector<L_ROWS> parts(static_cast<size_t>(chunks));
    put_for_ranges(n, l_atoms_per_chunk, [&](int lo, int hi) {
        L_ROWS& part = parts[static_cast<size_t>(lo / l_atoms_per_chunk)];
        std::vector<int> pins;
        for (int i = lo; i < hi; ++i)
            for (const auto& o : atoms[static_cast<size_t>(i)]->oterms()) {
                pins.clear();
                for (const CDB_ATOM_ITERM* s : o->fanout())
                    if (!cdb_is_clock_port_type(s->get_port_type()))
                        pins.push_back(object[static_cast<size_t>(s->get_my_node()->get_id())]);
                if (pins.empty()) continue;
                const int driver = object[static_cast<size_t>(o->get_my_node()->get_id())];
                std::sort(pins.begin(), pins.end());
                pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
                pins.erase(std::remove(pins.begin(), pins.end(), driver), pins.end());
                if (pins.empty()) continue;
                part.items.push_back(driver);
                part.items.insert(part.items.end(), pins.begin(), pins.end());
                part.close_row();
            }
    });
    std::vector<std::array<int, 2>> at(static_cast<size_t>(chunks) + 1, {0, 0});
    for (int c = 0; c < chunks; ++c) {
        at[static_cast<size_t>(c) + 1][0] = at[static_cast<size_t>(c)][0] + parts[static_cast<size_t>(c)].size();
        at[static_cast<size_t>(c) + 1][1] =
            at[static_cast<size_t>(c)][1] + static_cast<int>(parts[static_cast<size_t>(c)].items.size());
    }
    nets.first.resize(static_cast<size_t>(at[static_cast<size_t>(chunks)][0]) + 1);
    nets.items.resize(static_cast<size_t>(at[static_cast<size_t>(chunks)][1]));
    nets.first.back() = at[static_cast<size_t>(chunks)][1];
    put_for_ranges(chunks, 1, [&](int lo, int hi) {
        for (int c = lo; c < hi; ++c) {
            const L_ROWS& part = parts[static_cast<size_t>(c)];
            const int row = at[static_cast<size_t>(c)][0], item = at[static_cast<size_t>(c)][1];
            for (int r = 0; r < part.size(); ++r) nets.first[static_cast<size_t>(row + r)] = item + part.begin(r);
            std::copy(part.items.begin(), part.items.end(), nets.items.begin() + item);
        }
    });
}

namespace {
void l_sort_by_position(const double* pos, int n, std::vector<int>& order,
                        std::vector<std::pair<unsigned long long, int>>& keys);

// The clock of a register (its clock input's source), null for none.
const CDB_ATOM_OTERM* l_clock_of(const CDB_ATOM_NODE* reg)
{
    if (reg == nullptr) return nullptr;
    for (const auto& t : reg->iterms())
        if (cdb_is_clock_port_type(t->get_port_type())) return t->get_source();
    return nullptr;
}
}  // namespace

// Greedy packing: a block grows from a seed (the most critical unpacked
// unit, ties in file order) by the unit most attached to it (sum of
// 1/(pins-1) over shared nets, plus the criticality of its most critical
// connection into the block), else by the next unpacked unit in file order
// (after the seed, else from the first), while its LUT and register sites
// last; the registers of a block share one clock. Criticality comes from a
// delay estimate of one wire per connection.
void DESIGN_PLACER::IMPL::pack()
{
    const int U = num_units();
    std::vector<double> crit;
    criticality([&](int, int) { return local_delay + wire_delay; }, crit);
    // Per object, what packing reads of it together: its gains while the
    // block's nets reach it (never read once it is packed, nor of pads and
    // RAMs), its clock and the sites it needs (1 a LUT's, 2 a register's).
    enum : unsigned char
    {
        L_UNSEEN,
        L_SEEN,
        L_PACKED,  // or a pad or RAM
    };
    struct L_CANDIDATE
    {
        double gain = 0.0;
        double crit_gain = 0.0;
        const CDB_ATOM_OTERM* clock = nullptr;
        unsigned char needs = 0;
        unsigned char state = L_PACKED;
    };
    std::vector<L_CANDIDATE> cand(static_cast<size_t>(num_objects()));
    // Per unit, the criticality of its most critical connection, negated.
    std::vector<double> minus_crit(static_cast<size_t>(U), 0.0);
    block_of_unit.assign(static_cast<size_t>(U), -1);
    clock_of.assign(static_cast<size_t>(U), nullptr);
    put_for_ranges(U, l_atoms_per_chunk, [&](int lo, int hi) {
        for (int u = lo; u < hi; ++u) {
            double c = 0.0;
            for (int k = in_slots.begin(u); k < in_slots.end(u); ++k)
                c = std::max(c, crit[static_cast<size_t>(in_slots.at(k))]);
            for (int q = out_nets.begin(u); q < out_nets.end(u); ++q) {
                const int net = out_nets.at(q);
                for (int k = nets.begin(net) + 1; k < nets.end(net); ++k) c = std::max(c, crit[static_cast<size_t>(k)]);
            }
            minus_crit[static_cast<size_t>(u)] = -c;
            const UNIT& x = units[static_cast<size_t>(u)];
            clock_of[static_cast<size_t>(u)] = l_clock_of(x.reg);
            L_CANDIDATE& cu = cand[static_cast<size_t>(u)];
            cu.clock = clock_of[static_cast<size_t>(u)];
            cu.needs = static_cast<unsigned char>((x.lut != nullptr ? 1 : 0) | (x.reg != nullptr ? 2 : 0));
            cu.state = L_UNSEEN;
        }
    });
    // Seeds: the more critical first, ties in file order.
    std::vector<int> seeds;
    {
        std::vector<std::pair<unsigned long long, int>> keys;
        l_sort_by_position(minus_crit.data(), U, seeds, keys);
    }
    // Units the block's nets reach; of those, the ones that may still join
    // it (a unit that does not fit never fits later: sites only fill and the
    // block's clock stays). Each unit is in either at most once.
    std::vector<int> touched(static_cast<size_t>(U)), open(static_cast<size_t>(U));
    size_t num_touched = 0, num_open = 0;
    // The first unpacked unit at or after each unit (U: none), followed
    // through the packed ones with path halving.
    std::vector<int> unpacked(static_cast<size_t>(U) + 1);
    std::iota(unpacked.begin(), unpacked.end(), 0);
    auto next_unpacked = [&](int v) {
        while (unpacked[static_cast<size_t>(v)] != v) {
            const int up = unpacked[static_cast<size_t>(unpacked[static_cast<size_t>(v)])];
            unpacked[static_cast<size_t>(v)] = up;
            v = up;
        }
        return v;
    };
    size_t next_seed = 0;
    int lowest = 0;  // no unit below is unpacked
    while (true) {
        while (next_seed < seeds.size() && block_of_unit[static_cast<size_t>(seeds[next_seed])] >= 0) ++next_seed;
        if (next_seed >= seeds.size()) break;
        const int seed = seeds[next_seed];
        const int b = blocks.size();
        int luts = 0, regs = 0;
        const CDB_ATOM_OTERM* block_clock = nullptr;
        // The sites a unit needs that the block has no more of: 1 a LUT's,
        // 2 a register's.
        int full = 0;
        auto fits = [&](const L_CANDIDATE& c) {
            return ((c.needs & full) == 0) &
                   ((c.clock == nullptr) | (block_clock == nullptr) | (c.clock == block_clock));
        };
        auto add = [&](int u) {
            L_CANDIDATE& cu = cand[static_cast<size_t>(u)];
            if (cu.clock != nullptr) block_clock = cu.clock;
            block_of_unit[static_cast<size_t>(u)] = b;
            cu.state = L_PACKED;
            unpacked[static_cast<size_t>(u)] = u + 1;
            blocks.items.push_back(u);
            luts += cu.needs & 1;
            regs += cu.needs >> 1;
            full = (luts + 1 > S ? 1 : 0) | (regs + 1 > S ? 2 : 0);
            // The unit's nets lie apart: their loads start together.
            for (int k = nets_of.begin(u); k < nets_of.end(u); ++k)
                __builtin_prefetch(&nets.first[static_cast<size_t>(nets_of.at(k))]);
            for (int k = nets_of.begin(u); k < nets_of.end(u); ++k) {
                const int first = nets.begin(nets_of.at(k));
                __builtin_prefetch(&nets.items[static_cast<size_t>(first)]);
                __builtin_prefetch(&crit[static_cast<size_t>(first)]);
            }
            // The unit's nets and its sink slots both go in net order.
            int sink_at = in_slots.begin(u);
            for (int k = nets_of.begin(u); k < nets_of.end(u); ++k) {
                const int net = nets_of.at(k);
                const int size = nets.count(net);
                const int first = nets.begin(net);
                const bool drives = nets.at(first) == u;
                const int slot = drives ? first : in_slots.at(sink_at++);
                if (size > l_max_cluster_net) continue;
                const double share = 1.0 / (size - 1);
                for (int q = first; q < nets.end(net); ++q) {
                    const int v = nets.at(q);
                    L_CANDIDATE& c = cand[static_cast<size_t>(v)];
                    const bool fresh = c.state == L_UNSEEN;
                    c.state = static_cast<unsigned char>(c.state + fresh);
                    touched[num_touched] = v;
                    open[num_open] = v;
                    num_touched += fresh;
                    num_open += fresh;
                    c.gain += share;
                    const double cq =
                        drives ? crit[static_cast<size_t>(q)] : (q == first ? crit[static_cast<size_t>(slot)] : 0.0);
                    c.crit_gain = std::max(c.crit_gain, cq);
                }
            }
        };
        add(seed);
        while (luts < S || regs < S) {
            int best = -1;
            double best_score = 0.0;
            // Open units are unpacked: the one that joins leaves the list.
            // The best is the same in any order of the list.
            size_t kept = 0, best_at = 0;
            for (size_t i = 0; i < num_open; ++i) {
                const int v = open[i];
                const L_CANDIDATE& c = cand[static_cast<size_t>(v)];
                const bool fit = fits(c);
                const double sv = c.gain + l_pack_crit_weight * c.crit_gain;
                // Without branches: the larger score, ties to the lower index.
                const bool better = fit & ((best < 0) | (sv > best_score) | ((sv == best_score) & (v < best)));
                best = better ? v : best;
                best_score = better ? sv : best_score;
                best_at = better ? kept : best_at;
                open[kept] = v;
                kept += fit;
            }
            num_open = kept;
            if (best >= 0) open[best_at] = open[--num_open];
            // Nothing attached fits: the next unpacked units in file order fill
            // the block, after the seed, else from the first unpacked one.
            // l_fill_scan unpacked units are tried on each side.
            for (int v = next_unpacked(seed + 1), tried = 0; best < 0 && v < U && tried < l_fill_scan;
                 v = next_unpacked(v + 1), ++tried)
                if (fits(cand[static_cast<size_t>(v)])) best = v;
            lowest = next_unpacked(lowest);
            for (int v = lowest, tried = 0; best < 0 && v < seed && tried < l_fill_scan;
                 v = next_unpacked(v + 1), ++tried)
                if (fits(cand[static_cast<size_t>(v)])) best = v;
            if (best < 0) break;
            add(best);
        }
        // Packed units stay packed.
        for (size_t i = 0; i < num_touched; ++i) {
            L_CANDIDATE& c = cand[static_cast<size_t>(touched[i])];
            c.gain = c.crit_gain = 0.0;
            c.state &= L_PACKED;
        }
        num_touched = num_open = 0;
        blocks.close_row();
    }
}

DESIGN_PLACER::DESIGN_PLACER(CDB_ATOM_NETLIST& atoms, int sites_per_block) : m(new IMPL(atoms, sites_per_block))
{
    m->build_units_and_nets();
    m->build_timing_order();
    m->pack();
}

DESIGN_PLACER::~DESIGN_PLACER() = default;

int DESIGN_PLACER::get_num_logic_blocks() const { return m->blocks.size(); }

namespace {

// The element at n / 2 of v[0 .. n) in ascending order (n > 0; their
// order is lost): counted when all are whole numbers in [0, range), else
// selected.
double l_median(double* v, size_t n, int range, std::vector<int>& counts)
{
    const size_t half = n / 2;
    bool whole = true;
    for (size_t i = 0; i < n; ++i)
        whole = whole && v[i] >= 0.0 && v[i] < range && v[i] == static_cast<double>(static_cast<int>(v[i]));
    if (!whole) {
        std::nth_element(v, v + half, v + n);
        return v[half];
    }
    counts.assign(static_cast<size_t>(range), 0);
    for (size_t i = 0; i < n; ++i) ++counts[static_cast<size_t>(v[i])];
    size_t below = 0;
    int at = 0;
    while (below + static_cast<size_t>(counts[static_cast<size_t>(at)]) <= half)
        below += static_cast<size_t>(counts[static_cast<size_t>(at++)]);
    return at;
}

// The quadratic placement of the blocks: a sparse symmetric system per axis,
// fixed pins on the right-hand side, solved by preconditioned conjugate
// gradients.
struct L_SYSTEM
{
    int n = 0;  // variables: the blocks
    std::vector<double> diag;
    L_ROWS cols;  // off-diagonal entries
    std::vector<double> vals;
    // Per fixed object: the (variable, weight) pairs tying it to variables.
    std::vector<std::vector<std::pair<int, double>>> fixed_links;
    // The rows by entry count (ties by index): rows of one length in a row
    // keep the loop over entries predictable.
    std::vector<int> by_length;

    void order_rows()
    {
        by_length.resize(static_cast<size_t>(n));
        std::iota(by_length.begin(), by_length.end(), 0);
        std::stable_sort(by_length.begin(), by_length.end(),
                         [&](int a, int b) { return cols.count(a) < cols.count(b); });
    }

    // ys[a] = (d - A) xs[a] for each of the N axes: d the diagonal (the
    // system's plus the solve's extra), A the off-diagonal entries. The axes
    // share the passes over the entries; each row adds up in entry order.
    template <int N>
    void multiply(const double* const* xs, const double* d, double* const* ys) const
    {
        // Rows are independent: large systems split them over threads.
        auto rows = [&](int lo, int hi) {
            const int* col = cols.items.data();
            const double* val = vals.data();
            for (int j = lo; j < hi; ++j) {
                const int i = by_length[static_cast<size_t>(j)];
                double s[N];
                for (int a = 0; a < N; ++a) s[a] = d[i] * xs[a][i];
                for (int k = cols.begin(i), e = cols.end(i); k < e; ++k) {
                    const double v = val[k];
                    const int c = col[k];
                    for (int a = 0; a < N; ++a) s[a] -= v * xs[a][c];
                }
                for (int a = 0; a < N; ++a) ys[a][i] = s[a];
            }
        };
        if (vals.size() < l_parallel_rows_entries) {
            rows(0, n);
            return;
        }
        tbb::parallel_for(tbb::blocked_range<int>(0, n, 256),
                          [&](const tbb::blocked_range<int>& r) { rows(r.begin(), r.end()); });
    }

    // The solver's vectors, taken by the caller (threads solving keep no
    // memory of their own).
    struct WORK
    {
        std::vector<double> r, z, p, q;
        explicit WORK(int n)
            : r(static_cast<size_t>(n)),
              z(static_cast<size_t>(n)),
              p(static_cast<size_t>(n)),
              q(static_cast<size_t>(n))
        {}
    };

    // One conjugate-gradient step of the N axes still iterating: the
    // product, then per axis the step length, the update and the next
    // direction. An axis whose p.q is not positive stops before its update.
    template <int N>
    void step(const double* inv, const double* d, std::vector<double>* const* x, WORK* const* w, double* rz, double* rr,
              bool* stop) const
    {
        const double* ps[N];
        double* qs[N];
        for (int a = 0; a < N; ++a) {
            ps[a] = w[a]->p.data();
            qs[a] = w[a]->q.data();
        }
        multiply<N>(ps, d, qs);
        double pq[N];
        for (int a = 0; a < N; ++a) pq[a] = 0.0;
        for (int i = 0; i < n; ++i)
            for (int a = 0; a < N; ++a) pq[a] += ps[a][i] * qs[a][i];
        for (int a = 0; a < N; ++a) stop[a] = pq[a] <= 0.0;
        if constexpr (N == 2) {
            if (stop[0] != stop[1]) {
                // One axis goes on alone this step.
                const int a = stop[0] ? 1 : 0;
                update<1>(inv, &x[a], &w[a], &pq[a], &rz[a], &rr[a]);
                return;
            }
        }
        if (!stop[0]) update<N>(inv, x, w, pq, rz, rr);
    }

    template <int N>
    void update(const double* inv, std::vector<double>* const* x, WORK* const* w, const double* pq, double* rz,
                double* rr) const
    {
        double alpha[N], rz_next[N];
        double *xs[N], *rs[N], *zs[N], *ps[N];
        const double* qs[N];
        for (int a = 0; a < N; ++a) {
            alpha[a] = rz[a] / pq[a];
            rz_next[a] = 0.0;
            rr[a] = 0.0;
            xs[a] = x[a]->data();
            rs[a] = w[a]->r.data();
            zs[a] = w[a]->z.data();
            ps[a] = w[a]->p.data();
            qs[a] = w[a]->q.data();
        }
        for (int i = 0; i < n; ++i)
            for (int a = 0; a < N; ++a) {
                xs[a][i] += alpha[a] * ps[a][i];
                rs[a][i] -= alpha[a] * qs[a][i];
                zs[a][i] = rs[a][i] * inv[i];
                rz_next[a] += rs[a][i] * zs[a][i];
                rr[a] += rs[a][i] * rs[a][i];
            }
        double beta[N];
        for (int a = 0; a < N; ++a) {
            beta[a] = rz_next[a] / rz[a];
            rz[a] = rz_next[a];
        }
        for (int i = 0; i < n; ++i)
            for (int a = 0; a < N; ++a) ps[a][i] = zs[a][i] + beta[a] * ps[a][i];
    }

    // Solves (d - A) x = b for both axes (b[a], x[a]), d = diag + extra, by
    // preconditioned conjugate gradients from the given x; each axis stops
    // on its own.
    void solve(const std::vector<double>* const* b, const std::vector<double>& extra, std::vector<double>* const* x,
               WORK* const* w, std::vector<double>& inv, std::vector<double>& d) const
    {
        for (int i = 0; i < n; ++i) {
            const size_t k = static_cast<size_t>(i);
            d[k] = diag[k] + extra[k];
            inv[k] = 1.0 / d[k];
        }
        {
            const double* xs[2] = {x[0]->data(), x[1]->data()};
            double* qs[2] = {w[0]->q.data(), w[1]->q.data()};
            multiply<2>(xs, d.data(), qs);
        }
        double rz[2], rr[2], tol[2];
        for (int a = 0; a < 2; ++a) {
            const std::vector<double>& bv = *b[a];
            std::vector<double>&r = w[a]->r, &z = w[a]->z, &p = w[a]->p, &q = w[a]->q;
            double bnorm = 0.0;
            rz[a] = rr[a] = 0.0;
            for (int i = 0; i < n; ++i) {
                const size_t k = static_cast<size_t>(i);
                r[k] = bv[k] - q[k];
                z[k] = r[k] * inv[k];
                p[k] = z[k];
                rz[a] += r[k] * z[k];
                bnorm += bv[k] * bv[k];
                rr[a] += r[k] * r[k];
            }
            tol[a] = 1e-6 * std::max(bnorm, 1e-30);
        }
        bool on[2] = {true, true};
        for (int it = 0; it < 200; ++it) {
            for (int a = 0; a < 2; ++a) on[a] = on[a] && !(rr[a] <= tol[a]);
            bool stop[2] = {false, false};
            if (on[0] && on[1]) {
                step<2>(inv.data(), d.data(), x, w, rz, rr, stop);
                on[0] = !stop[0];
                on[1] = !stop[1];
            } else if (on[0] || on[1]) {
                const int a = on[0] ? 0 : 1;
                step<1>(inv.data(), d.data(), &x[a], &w[a], &rz[a], &rr[a], stop);
                on[a] = !stop[0];
            } else {
                break;
            }
        }
    }
};

// order = [0, n) in (pos, index) order (-0.0 and 0.0 alike): a stable radix
// sort of the positions' bits, ordered as the numbers, 8 bits a pass, passes
// all items agree on left out. keys is scratch.
void l_sort_by_position(const double* pos, int n, std::vector<int>& order,
                        std::vector<std::pair<unsigned long long, int>>& keys)
{
    const size_t N = static_cast<size_t>(n);
    keys.resize(2 * N);
    std::pair<unsigned long long, int>*from = keys.data(), *to = keys.data() + N;
    for (size_t i = 0; i < N; ++i) {
        const double x = pos[i] + 0.0;
        unsigned long long u;
        std::memcpy(&u, &x, sizeof u);
        u = (u >> 63) != 0 ? ~u : u | (1ull << 63);
        from[i] = {u, static_cast<int>(i)};
    }
    for (int shift = 0; shift < 64; shift += 8) {
        size_t count[257] = {};
        for (size_t i = 0; i < N; ++i) ++count[((from[i].first >> shift) & 255) + 1];
        if (N == 0 || count[((from[0].first >> shift) & 255) + 1] == N) continue;
        for (int d = 1; d <= 256; ++d) count[d] += count[d - 1];
        for (size_t i = 0; i < N; ++i) to[count[(from[i].first >> shift) & 255]++] = from[i];
        std::swap(from, to);
    }
    order.resize(N);
    for (size_t i = 0; i < N; ++i) order[i] = from[i].second;
}

// Recursive bisection of blocks into the cells of a rectangle, one block per
// cell: the longer side is cut, the blocks ordered along it (ties by index)
// and split where their positions fall, within what each side holds.
// Blocks are ordered once per axis; a cut keeps both orders within each
// half, so no range is sorted again.
class L_BISECTION
{
public:
    // Places blocks [0, n) into [x0, x1) x [y0, y1) by the positions px, py
    // (cells centred on integer coordinates).
    void run(int n, int x0, int x1, int y0, int y1, const std::vector<double>& px, const std::vector<double>& py,
             std::vector<int>& cx, std::vector<int>& cy)
    {
        m_pos[0] = px.data();
        m_pos[1] = py.data();
        m_cx = cx.data();
        m_cy = cy.data();
        spare.resize(static_cast<size_t>(n));
        side.resize(static_cast<size_t>(n));
        auto sort_axis = [&](int a) { l_sort_by_position(m_pos[a], n, order[a], keys[a]); };
        if (static_cast<size_t>(n) >= l_parallel_bisect)
            tbb::parallel_invoke([&] { sort_axis(0); }, [&] { sort_axis(1); });
        else
            for (int a = 0; a < 2; ++a) sort_axis(a);
        cut(0, static_cast<size_t>(n), x0, x1, y0, y1);
    }

private:
    // Per axis, the range's blocks in (position, index) order.
    std::vector<int> order[2];
    std::vector<std::pair<unsigned long long, int>> keys[2];
    std::vector<int> spare;
    std::vector<unsigned char> side;
    const double* m_pos[2] = {nullptr, nullptr};
    int *m_cx = nullptr, *m_cy = nullptr;

    void cut(size_t lo, size_t hi, int x0, int x1, int y0, int y1)
    {
        const size_t n = hi - lo;
        if (n == 0) return;
        if (n == 1) {
            // A lone block takes the side of each cut its position is on.
            const int b = order[0][lo];
            while (x1 - x0 > 1 || y1 - y0 > 1) {
                const int w = x1 - x0, h = y1 - y0;
                if (w >= h) {
                    const int c = x0 + w / 2;
                    (m_pos[0][b] < c - 0.5 ? x1 : x0) = c;
                } else {
                    const int c = y0 + h / 2;
                    (m_pos[1][b] < c - 0.5 ? y1 : y0) = c;
                }
            }
            m_cx[b] = x0;
            m_cy[b] = y0;
            return;
        }
        const int w = x1 - x0, h = y1 - y0;
        const int a = w >= h ? 0 : 1;
        const int c = a == 0 ? x0 + w / 2 : y0 + h / 2;
        const size_t cap_lo = static_cast<size_t>(a == 0 ? (c - x0) * h : (c - y0) * w);
        const size_t cap_hi = static_cast<size_t>(w * h) - cap_lo;
        // The cut lies at c - 0.5: the first half takes the k first blocks
        // along the axis.
        const double at = c - 0.5;
        const double* p = m_pos[a];
        int* along = order[a].data();
        size_t k = 0;
        if (n <= 32)
            for (size_t i = lo; i < hi; ++i) k += p[along[i]] < at ? 1 : 0;
        else
            k = static_cast<size_t>(
                std::lower_bound(along + lo, along + hi, at, [p](int b, double v) { return p[b] < v; }) - (along + lo));
        k = std::clamp(k, n > cap_hi ? n - cap_hi : 0, std::min(n, cap_lo));
        if (k > 0 && k < n) {
            // The other axis's order, split stably by side.
            for (size_t i = lo; i < lo + k; ++i) side[static_cast<size_t>(along[i])] = 0;
            for (size_t i = lo + k; i < hi; ++i) side[static_cast<size_t>(along[i])] = 1;
            int* other = order[1 - a].data();
            size_t first = lo, second = lo + k;
            for (size_t i = lo; i < hi; ++i) {
                const int b = other[i];
                const size_t s = side[static_cast<size_t>(b)];
                // Without a branch: the second cursor when s is 1.
                spare[first + ((second - first) & (0 - s))] = b;
                first += 1 - s;
                second += s;
            }
            std::copy(spare.begin() + static_cast<long>(lo), spare.begin() + static_cast<long>(hi), other + lo);
        }
        // The halves own disjoint ranges of blocks and cells: large ones are
        // cut side by side.
        auto first = [&] {
            if (a == 0)
                cut(lo, lo + k, x0, c, y0, y1);
            else
                cut(lo, lo + k, x0, x1, y0, c);
        };
        auto second = [&] {
            if (a == 0)
                cut(lo + k, hi, c, x1, y0, y1);
            else
                cut(lo + k, hi, x0, x1, c, y1);
        };
        if (n >= l_parallel_bisect) {
            tbb::parallel_invoke(first, second);
        } else {
            first();
            second();
        }
    }
};

}  // namespace

void DESIGN_PLACER::place(const DEV_DEVICE& device, const std::string& what)
{
    IMPL& p = *m;
    const int cols = device.get_columns(), rows = device.get_rows();
    const int B = p.blocks.size(), U = p.num_units();
    const int NI = static_cast<int>(p.ios.size()), NR = static_cast<int>(p.rams.size());
    const int pads = device.get_sites_per_block() * 2;
    MSG_CHECK_IN(device.get_sites_per_block() == p.S, "RTM", __FILE__);
    if (B > (cols - 2) * rows)
        throw DESIGN_INPUT_ERROR(what + ": " + std::to_string(B) + " logic blocks do not fit the device's " +
                                 std::to_string((cols - 2) * rows) + " logic blocks");
    if (NI > rows * pads)
        throw DESIGN_INPUT_ERROR(what + ": " + std::to_string(NI) + " I/O atoms do not fit the device's " +
                                 std::to_string(rows * pads) + " I/O sites");
    if (NR > rows)
        throw DESIGN_INPUT_ERROR(what + ": " + std::to_string(NR) + " RAMs do not fit the device's " +
                                 std::to_string(rows) + " RAM sites");

    // Block-level nets: objects are blocks [0, B), then I/O and RAM atoms.
    // Each keeps the weight of the net it comes from.
    std::vector<int> unit_block = p.block_of_unit;
    auto obj = [&](int o) { return o < U ? unit_block[static_cast<size_t>(o)] : o - U + B; };
    L_ROWS bnets;
    std::vector<int> bnet_of_net(static_cast<size_t>(p.nets.size()), -1), net_of_bnet;
    std::vector<int> pins;
    for (int net = 0; net < p.nets.size(); ++net) {
        pins.clear();
        for (int k = p.nets.begin(net); k < p.nets.end(net); ++k) pins.push_back(obj(p.nets.at(k)));
        std::sort(pins.begin(), pins.end());
        pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
        if (pins.size() < 2) continue;
        bnet_of_net[static_cast<size_t>(net)] = bnets.size();
        net_of_bnet.push_back(net);
        bnets.items.insert(bnets.items.end(), pins.begin(), pins.end());
        bnets.close_row();
    }
    std::vector<double> weight(static_cast<size_t>(bnets.size()), 1.0);
    // Timing weights of the unit-level connections (per sink slot of p.nets):
    // a cost per wire hop in the refinement.
    std::vector<double> tw(p.nets.items.size(), 0.0);
    // Calls f(driver, sink, weight) for every timed connection between two
    // different objects.
    auto for_each_timed_connection = [&](auto&& f) {
        for (int net = 0; net < p.nets.size(); ++net) {
            const int drv = obj(p.nets.at(p.nets.begin(net)));
            for (int k = p.nets.begin(net) + 1; k < p.nets.end(net); ++k) {
                const double w = tw[static_cast<size_t>(k)];
                const int snk = obj(p.nets.at(k));
                if (w > 0.0 && snk != drv) f(drv, snk, w);
            }
        }
    };
    const int NO = B + NI + NR;
    const L_ROWS nets_of = l_transpose(bnets, NO);

    // Positions of every object; fixed ones start spread along their column.
    std::vector<double> px(static_cast<size_t>(NO)), py(static_cast<size_t>(NO));
    for (int i = 0; i < NI; ++i) {
        px[static_cast<size_t>(B + i)] = 0.0;
        py[static_cast<size_t>(B + i)] = (i + 0.5) * rows / NI - 0.5;
    }
    for (int i = 0; i < NR; ++i) {
        px[static_cast<size_t>(B + NI + i)] = cols - 1;
        py[static_cast<size_t>(B + NI + i)] = (i + 0.5) * rows / NR - 0.5;
    }
    std::vector<int> cx(static_cast<size_t>(B)), cy(static_cast<size_t>(B));
    // An object's position: its legal block's for a block, its own otherwise.
    auto pos_x = [&](int o) { return o < B ? cx[static_cast<size_t>(o)] : px[static_cast<size_t>(o)]; };
    auto pos_y = [&](int o) { return o < B ? cy[static_cast<size_t>(o)] : py[static_cast<size_t>(o)]; };
    std::vector<int> io_row(static_cast<size_t>(NI)), ram_row(static_cast<size_t>(NR));
    L_BISECTION bisection;
    auto legalize = [&]() { bisection.run(B, 1, cols - 1, 0, rows, px, py, cx, cy); };
    // Fixed objects follow the legal blocks they connect to (mean row).
    auto place_fixed = [&]() {
        auto wanted_row = [&](int o) {
            double s = 0.0;
            int c = 0;
            for (int k = nets_of.begin(o); k < nets_of.end(o); ++k) {
                const int net = nets_of.at(k);
                for (int q = bnets.begin(net); q < bnets.end(net); ++q)
                    if (bnets.at(q) < B) {
                        s += cy[static_cast<size_t>(bnets.at(q))];
                        ++c;
                    }
            }
            return c == 0 ? py[static_cast<size_t>(o)] + 0.5 : s / c + 0.5;
        };
        std::vector<double> want(static_cast<size_t>(NI));
        for (int i = 0; i < NI; ++i) want[static_cast<size_t>(i)] = wanted_row(B + i);
        io_row = l_assign_rows(want, rows, pads);
        want.assign(static_cast<size_t>(NR), 0.0);
        for (int i = 0; i < NR; ++i) want[static_cast<size_t>(i)] = wanted_row(B + NI + i);
        ram_row = l_assign_rows(want, rows, 1);
        for (int i = 0; i < NI; ++i) py[static_cast<size_t>(B + i)] = io_row[static_cast<size_t>(i)];
        for (int i = 0; i < NR; ++i) py[static_cast<size_t>(B + NI + i)] = ram_row[static_cast<size_t>(i)];
    };
    auto hpwl = [&](int net) {
        double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
        for (int q = bnets.begin(net); q < bnets.end(net); ++q) {
            const int o = bnets.at(q);
            const double x = pos_x(o);
            const double y = pos_y(o);
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        return weight[static_cast<size_t>(net)] * ((x1 - x0) + (y1 - y0));
    };
    // Wire hops between two objects.
    auto hops = [&](int a, int b) {
        const double xa = pos_x(a);
        const double ya = pos_y(a);
        const double xb = pos_x(b);
        const double yb = pos_y(b);
        return std::ceil(std::abs(xa - xb) / l_wire_span - 1e-9) + std::ceil(std::abs(ya - yb) / l_wire_span - 1e-9);
    };
    // The weighted wirelength, in blocks.
    auto total = [&]() {
        double s = 0.0;
        for (int net = 0; net < bnets.size(); ++net) s += hpwl(net);
        return s;
    };

    // The quadratic system over blocks [0, B): a clique per small net and
    // driver-to-pin springs for larger nets.
    auto build_system = [&](L_SYSTEM& sys) {
        // Off-diagonal entries (row, column, weight) in the order linked.
        struct ENTRY
        {
            int row, col;
            double w;
        };
        std::vector<ENTRY> entries;
        {
            // At most two entries per link: room for them all at once.
            size_t room = 0;
            for (int net = 0; net < bnets.size(); ++net) {
                const size_t k = static_cast<size_t>(bnets.count(net));
                room += k <= l_max_clique_net ? k * (k - 1) : 2 * k;
            }
            entries.reserve(room);
        }
        sys = L_SYSTEM();
        sys.fixed_links.resize(static_cast<size_t>(NI + NR));
        std::vector<double> diag(static_cast<size_t>(B), 0.0);
        // a is a variable; b a variable or a fixed object (as -1 - index).
        auto link = [&](int a, int b, double w) {
            diag[static_cast<size_t>(a)] += w;
            if (b >= 0) {
                diag[static_cast<size_t>(b)] += w;
                entries.push_back({a, b, w});
                entries.push_back({b, a, w});
            } else {
                sys.fixed_links[static_cast<size_t>(-1 - b)].emplace_back(a, w);
            }
        };
        auto var = [&](int o) { return o < B ? o : -1 - (o - B); };
        for (int net = 0; net < bnets.size(); ++net) {
            const int k = bnets.count(net);
            const int first = bnets.begin(net);
            // Pins are sorted: blocks first. Nets of fixed pins only are left out.
            if (bnets.at(first) >= B) continue;
            const double nw = weight[static_cast<size_t>(net)];
            if (k <= l_max_clique_net) {
                const double w = nw / (k - 1);
                for (int a = first; a < bnets.end(net); ++a)
                    for (int b = a + 1; b < bnets.end(net); ++b) {
                        const int va = var(bnets.at(a)), vb = var(bnets.at(b));
                        if (va >= 0) link(va, vb, w);
                    }
            } else {
                // A larger net: a spring from its driver to each other pin,
                // as each sink's route starts at the driver.
                const int drv = obj(p.nets.at(p.nets.begin(net_of_bnet[static_cast<size_t>(net)])));
                for (int q = first; q < bnets.end(net); ++q) {
                    const int o = bnets.at(q);
                    if (o == drv) continue;
                    int va = var(drv), vb = var(o);
                    if (va < 0) std::swap(va, vb);
                    if (va >= 0) link(va, vb, nw);
                }
            }
        }
        sys.n = B;
        sys.diag = diag;
        // Rows by counting, each sorted by (column, weight); entries of one
        // column add up in that order. Entries go by column, then stably by
        // row: each row in column order, a column's entries as linked.
        std::vector<size_t> start(static_cast<size_t>(B) + 1, 0);
        std::vector<ENTRY> by_col(entries.size());
        {
            for (const ENTRY& e : entries) ++start[static_cast<size_t>(e.col) + 1];
            for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
            for (const ENTRY& e : entries) by_col[start[static_cast<size_t>(e.col)]++] = e;
        }
        std::fill(start.begin(), start.end(), 0);
        for (const ENTRY& e : entries) ++start[static_cast<size_t>(e.row) + 1];
        for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
        std::vector<std::pair<int, double>> rows_flat(entries.size());
        {
            std::vector<size_t> fill(start.begin(), start.end() - 1);
            for (const ENTRY& e : by_col) rows_flat[fill[static_cast<size_t>(e.row)]++] = {e.col, e.w};
        }
        sys.cols.items.reserve(entries.size());
        sys.vals.reserve(entries.size());
        for (int r = 0; r < B; ++r) {
            const auto first = rows_flat.begin() + static_cast<long>(start[static_cast<size_t>(r)]);
            const auto last = rows_flat.begin() + static_cast<long>(start[static_cast<size_t>(r) + 1]);
            for (auto run = first; run != last;) {
                auto end = run + 1;
                while (end != last && end->first == run->first) ++end;
                if (end - run > 1) std::sort(run, end);
                double v = run->second;
                for (auto it = run + 1; it != end; ++it) v += it->second;
                sys.cols.items.push_back(run->first);
                sys.vals.push_back(v);
                run = end;
            }
            sys.cols.close_row();
        }
        sys.order_rows();
    };

    // Spreading rounds: solve with anchors to the last legal spots (weak to
    // a spread start in the first round), legalise, keep the legal placement
    // of the least wirelength.
    auto global = [&]() {
        L_SYSTEM sys;
        build_system(sys);
        std::vector<double> x(static_cast<size_t>(sys.n)), y(static_cast<size_t>(sys.n));
        std::vector<double> ax(static_cast<size_t>(B)), ay(static_cast<size_t>(B));
        std::vector<double> extra(static_cast<size_t>(sys.n), 0.0);
        for (int b = 0; b < B; ++b) {
            x[static_cast<size_t>(b)] = 1.0 + (cols - 2) * (b + 0.5) / B - 0.5;
            y[static_cast<size_t>(b)] = (rows - 1) * 0.5;
        }
        for (int b = 0; b < B; ++b) {
            ax[static_cast<size_t>(b)] = x[static_cast<size_t>(b)];
            ay[static_cast<size_t>(b)] = y[static_cast<size_t>(b)];
        }
        double mean_diag = 0.0;
        for (int b = 0; b < B; ++b) mean_diag += sys.diag[static_cast<size_t>(b)];
        mean_diag = std::max(mean_diag / B, 1e-3);
        std::vector<double> bx(static_cast<size_t>(sys.n)), by(static_cast<size_t>(sys.n));
        L_SYSTEM::WORK work_x(sys.n), work_y(sys.n);
        std::vector<double> inv(static_cast<size_t>(sys.n)), d(static_cast<size_t>(sys.n));
        const std::vector<double>* rhs[2] = {&bx, &by};
        std::vector<double>* sol[2] = {&x, &y};
        L_SYSTEM::WORK* work[2] = {&work_x, &work_y};
        std::vector<int> best_x = cx, best_y = cy;
        double best = 1e300;
        // The total of the last legal placement is worked out beside the
        // next solve, which reads none of what it reads.
        bool pending = false;
        auto settle = [&](double t) {
            if (t < best) {
                best = t;
                best_x = cx;
                best_y = cy;
            }
        };
        for (int round = 0; round <= l_spread_rounds; ++round) {
            const double w = round == 0 ? 1e-3 * mean_diag : 0.1 * mean_diag * round;
            for (int b = 0; b < B; ++b) extra[static_cast<size_t>(b)] = w;
            std::fill(bx.begin(), bx.end(), 0.0);
            std::fill(by.begin(), by.end(), 0.0);
            for (int b = 0; b < B; ++b) {
                bx[static_cast<size_t>(b)] = w * ax[static_cast<size_t>(b)];
                by[static_cast<size_t>(b)] = w * ay[static_cast<size_t>(b)];
            }
            for (int f = 0; f < NI + NR; ++f)
                for (const auto& l : sys.fixed_links[static_cast<size_t>(f)]) {
                    bx[static_cast<size_t>(l.first)] += l.second * px[static_cast<size_t>(B + f)];
                    by[static_cast<size_t>(l.first)] += l.second * py[static_cast<size_t>(B + f)];
                }
            // The axes are independent systems, solved in shared passes.
            double last = 0.0;
            if (pending) {
                tbb::parallel_invoke([&] { sys.solve(rhs, extra, sol, work, inv, d); }, [&] { last = total(); });
                settle(last);
            } else {
                sys.solve(rhs, extra, sol, work, inv, d);
            }
            for (int b = 0; b < B; ++b) {
                px[static_cast<size_t>(b)] = x[static_cast<size_t>(b)];
                py[static_cast<size_t>(b)] = y[static_cast<size_t>(b)];
            }
            legalize();
            place_fixed();
            for (int b = 0; b < B; ++b) {
                ax[static_cast<size_t>(b)] = cx[static_cast<size_t>(b)];
                ay[static_cast<size_t>(b)] = cy[static_cast<size_t>(b)];
            }
            pending = true;
        }
        settle(total());
        cx = best_x;
        cy = best_y;
        place_fixed();
    };

    // Greedy refinement: each block tries the cell at the median of its nets'
    // other pins and that cell's neighbours; a swap (or a move to a free cell)
    // is kept when it shortens the (weighted) nets it touches.
    std::vector<int> touched;
    int epoch = 0;
    auto refine = [&]() {
        // Every object's position, kept along with the moves.
        std::vector<std::pair<double, double>> at(static_cast<size_t>(NO));
        auto fill_at = [&](int from) {
            for (int o = from; o < NO; ++o) at[static_cast<size_t>(o)] = {pos_x(o), pos_y(o)};
        };
        fill_at(0);
        // As hpwl and hops, on those positions.
        auto net_length = [&](int net) {
            double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
            for (int q = bnets.begin(net); q < bnets.end(net); ++q) {
                const std::pair<double, double>& xy = at[static_cast<size_t>(bnets.at(q))];
                x0 = std::min(x0, xy.first);
                x1 = std::max(x1, xy.first);
                y0 = std::min(y0, xy.second);
                y1 = std::max(y1, xy.second);
            }
            return weight[static_cast<size_t>(net)] * ((x1 - x0) + (y1 - y0));
        };
        auto hops_at = [&](int a, int b) {
            const std::pair<double, double>&pa = at[static_cast<size_t>(a)], &pb = at[static_cast<size_t>(b)];
            return std::ceil(std::abs(pa.first - pb.first) / l_wire_span - 1e-9) +
                   std::ceil(std::abs(pa.second - pb.second) / l_wire_span - 1e-9);
        };
        std::vector<int> cell(static_cast<size_t>(cols * rows), -1);
        for (int b = 0; b < B; ++b)
            cell[static_cast<size_t>(cx[static_cast<size_t>(b)] * rows + cy[static_cast<size_t>(b)])] = b;
        std::vector<double> xs, ys;
        std::vector<int> counts;
        // Timed connections per block: the object at the other end and the
        // weight.
        std::vector<std::vector<std::pair<int, double>>> timed(static_cast<size_t>(B));
        for_each_timed_connection([&](int drv, int snk, double w) {
            if (drv < B) timed[static_cast<size_t>(drv)].emplace_back(snk, w);
            if (snk < B) timed[static_cast<size_t>(snk)].emplace_back(drv, w);
        });
        // The nets' lengths as last computed on the current positions.
        std::vector<double> len(static_cast<size_t>(bnets.size()), 0.0), fresh;
        std::vector<char> len_known(static_cast<size_t>(bnets.size()), 0);
        // Per net of the block at hand (visit): the box of its other pins;
        // nets of the other block of a trial carry its epoch.
        std::vector<std::array<double, 4>> box(static_cast<size_t>(bnets.size()));
        std::vector<int> box_visit(static_cast<size_t>(bnets.size()), -1),
            other_net(static_cast<size_t>(bnets.size()), -1);
        int visit = 0;
        // Per net of more than l_span_pins pins: its extremes on the current
        // positions, per axis, with the pins at each; known until a pin moves.
        struct SPAN
        {
            double lo[2], hi[2];
            int at_lo[2], at_hi[2];
        };
        std::vector<SPAN> spans(static_cast<size_t>(bnets.size()));
        std::vector<char> span_known(static_cast<size_t>(bnets.size()), 0);
        auto span_of = [&](int net) -> const SPAN& {
            SPAN& r = spans[static_cast<size_t>(net)];
            if (span_known[static_cast<size_t>(net)]) return r;
            r = SPAN{{1e30, 1e30}, {-1e30, -1e30}, {0, 0}, {0, 0}};
            for (int q = bnets.begin(net); q < bnets.end(net); ++q) {
                const std::pair<double, double>& xy = at[static_cast<size_t>(bnets.at(q))];
                for (int a = 0; a < 2; ++a) {
                    const double v = a == 0 ? xy.first : xy.second;
                    if (v < r.lo[a]) {
                        r.lo[a] = v;
                        r.at_lo[a] = 1;
                    } else if (v == r.lo[a]) {
                        ++r.at_lo[a];
                    }
                    if (v > r.hi[a]) {
                        r.hi[a] = v;
                        r.at_hi[a] = 1;
                    } else if (v == r.hi[a]) {
                        ++r.at_hi[a];
                    }
                }
            }
            span_known[static_cast<size_t>(net)] = 1;
            return r;
        };
        // As net_length, from the extremes.
        auto span_length = [&](int net, const SPAN& r) {
            return weight[static_cast<size_t>(net)] * ((r.hi[0] - r.lo[0]) + (r.hi[1] - r.lo[1]));
        };
        // The length of a net of known span once n of its pins have left
        // `from` for `to` (positions already moved); as net_length.
        auto moved_length = [&](int net, int n, const std::array<double, 2>* from, const std::array<double, 2>* to) {
            SPAN r = spans[static_cast<size_t>(net)];
            for (int i = 0; i < n; ++i)
                for (size_t a = 0; a < 2; ++a) {
                    if (from[i][a] == r.lo[a] && --r.at_lo[a] == 0) return net_length(net);
                    if (from[i][a] == r.hi[a] && --r.at_hi[a] == 0) return net_length(net);
                }
            for (int i = 0; i < n; ++i)
                for (size_t a = 0; a < 2; ++a) {
                    r.lo[a] = std::min(r.lo[a], to[i][a]);
                    r.hi[a] = std::max(r.hi[a], to[i][a]);
                }
            return span_length(net, r);
        };
        auto timed_cost = [&](int o) {
            double s = 0.0;
            for (const auto& t : timed[static_cast<size_t>(o)]) s += t.second * hops_at(o, t.first);
            return s * l_wire_span;
        };
        auto known_len = [&](int net) {
            if (bnets.count(net) > l_span_pins) {
                const SPAN& r = span_of(net);
                if (!len_known[static_cast<size_t>(net)]) len[static_cast<size_t>(net)] = span_length(net, r);
                len_known[static_cast<size_t>(net)] = 1;
            } else if (!len_known[static_cast<size_t>(net)]) {
                len[static_cast<size_t>(net)] = net_length(net);
                len_known[static_cast<size_t>(net)] = 1;
            }
            return len[static_cast<size_t>(net)];
        };
        // The nets of the block at hand (visit), their lengths added in that
        // order and its timed cost, which all its trials share.
        std::vector<int> own_nets;
        double own_sum = 0.0, own_timed = 0.0;
        // The cost of the nets of the block at hand and of `other` (its
        // nets first, each net once, added in that order) plus both timed
        // costs; `touched` gets those nets.
        auto cost_of = [&](int other) {
            ++epoch;
            touched.resize(own_nets.size() + (other >= 0 ? static_cast<size_t>(nets_of.count(other)) : 0));
            std::copy(own_nets.begin(), own_nets.end(), touched.begin());
            size_t n = own_nets.size();
            double s = own_sum;
            if (other >= 0)
                for (int k = nets_of.begin(other); k < nets_of.end(other); ++k) {
                    const int net = nets_of.at(k);
                    other_net[static_cast<size_t>(net)] = epoch;
                    if (bnets.count(net) > l_max_swap_net || box_visit[static_cast<size_t>(net)] == visit) continue;
                    touched[n++] = net;
                    s += known_len(net);
                }
            touched.resize(n);
            s += own_timed;
            if (other >= 0) s += timed_cost(other);
            return s;
        };
        for (int pass = 0; pass < l_swap_passes; ++pass) {
            int moved = 0;
            // Fixed objects moved since the last pass.
            std::fill(len_known.begin(), len_known.end(), 0);
            std::fill(span_known.begin(), span_known.end(), 0);
            for (int b = 0; b < B; ++b) {
                {
                    const size_t room =
                        2 * static_cast<size_t>(nets_of.count(b)) + timed[static_cast<size_t>(b)].size();
                    if (xs.size() < room) {
                        xs.resize(room);
                        ys.resize(room);
                    }
                }
                size_t medians = 0;
                ++visit;
                own_nets.clear();
                own_sum = 0.0;
                for (int k = nets_of.begin(b); k < nets_of.end(b); ++k) {
                    const int net = nets_of.at(k);
                    if (bnets.count(net) > l_max_swap_net) continue;
                    own_nets.push_back(net);
                    own_sum += known_len(net);
                    double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
                    // A large net's span is that of its other pins unless b
                    // alone lies on one of its sides.
                    bool spanned = false;
                    if (bnets.count(net) > l_span_pins) {
                        const SPAN& r = span_of(net);
                        const double v[2] = {at[static_cast<size_t>(b)].first, at[static_cast<size_t>(b)].second};
                        spanned = true;
                        for (int a = 0; a < 2; ++a)
                            spanned = spanned && !(v[a] == r.lo[a] && r.at_lo[a] == 1) &&
                                      !(v[a] == r.hi[a] && r.at_hi[a] == 1);
                        if (spanned) {
                            x0 = r.lo[0];
                            x1 = r.hi[0];
                            y0 = r.lo[1];
                            y1 = r.hi[1];
                        }
                    }
                    for (int q = bnets.begin(net); !spanned && q < bnets.end(net); ++q) {
                        const int o = bnets.at(q);
                        if (o == b) continue;
                        const double ox = at[static_cast<size_t>(o)].first;
                        const double oy = at[static_cast<size_t>(o)].second;
                        x0 = std::min(x0, ox);
                        x1 = std::max(x1, ox);
                        y0 = std::min(y0, oy);
                        y1 = std::max(y1, oy);
                    }
                    xs[medians] = x0;
                    ys[medians++] = y0;
                    xs[medians] = x1;
                    ys[medians++] = y1;
                    box[static_cast<size_t>(net)] = {x0, x1, y0, y1};
                    box_visit[static_cast<size_t>(net)] = visit;
                }
                for (const auto& t : timed[static_cast<size_t>(b)]) {
                    xs[medians] = at[static_cast<size_t>(t.first)].first;
                    ys[medians++] = at[static_cast<size_t>(t.first)].second;
                }
                if (medians == 0) continue;
                own_timed = timed_cost(b);
                const int tx =
                    std::clamp(static_cast<int>(std::lround(l_median(xs.data(), medians, cols, counts))), 1, cols - 2);
                const int ty =
                    std::clamp(static_cast<int>(std::lround(l_median(ys.data(), medians, rows, counts))), 0, rows - 1);
                static const int l_dx[] = {0, 1, -1, 0, 0}, l_dy[] = {0, 0, 0, 1, -1};
                for (int d = 0; d < 5; ++d) {
                    const int nx = tx + l_dx[d], ny = ty + l_dy[d];
                    if (nx < 1 || nx > cols - 2 || ny < 0 || ny >= rows) continue;
                    const int ox = cx[static_cast<size_t>(b)], oy = cy[static_cast<size_t>(b)];
                    if (nx == ox && ny == oy) break;
                    const int other = cell[static_cast<size_t>(nx * rows + ny)];
                    const double before = cost_of(other);
                    auto put = [&](int o, int x1, int y1) {
                        if (o < 0) return;
                        cx[static_cast<size_t>(o)] = x1;
                        cy[static_cast<size_t>(o)] = y1;
                        at[static_cast<size_t>(o)] = {pos_x(o), pos_y(o)};
                    };
                    put(b, nx, ny);
                    put(other, ox, oy);
                    double after = 0.0;
                    const double bar = before - 1e-9;
                    fresh.resize(touched.size());
                    // The moves: b from its cell to the trial's, the other
                    // block back.
                    const std::array<double, 2> from[2] = {{static_cast<double>(ox), static_cast<double>(oy)},
                                                           {static_cast<double>(nx), static_cast<double>(ny)}},
                                                to[2] = {from[1], from[0]};
                    for (size_t t = 0; t < touched.size(); ++t) {
                        // A net of b alone: the box of its other pins and b's
                        // new cell.
                        const int net = touched[t];
                        const size_t i = static_cast<size_t>(net);
                        const bool of_b = box_visit[i] == visit, of_other = other_net[i] == epoch;
                        if (of_b && !of_other) {
                            const std::array<double, 4>& r = box[i];
                            const double x = nx, y = ny;
                            fresh[t] = weight[i] * ((std::max(r[1], x) - std::min(r[0], x)) +
                                                    (std::max(r[3], y) - std::min(r[2], y)));
                        } else if (bnets.count(net) > l_span_pins) {
                            fresh[t] = of_b ? moved_length(net, 2, from, to) : moved_length(net, 1, from + 1, to + 1);
                        } else {
                            fresh[t] = net_length(net);
                        }
                        after += fresh[t];
                        // Lengths and timed costs are not negative: a sum
                        // this long only grows.
                        if (!(after < bar)) break;
                    }
                    if (after < bar) after += timed_cost(b) + (other >= 0 ? timed_cost(other) : 0.0);
                    if (after < bar) {
                        for (size_t i = 0; i < touched.size(); ++i) {
                            len[static_cast<size_t>(touched[i])] = fresh[i];
                            span_known[static_cast<size_t>(touched[i])] = 0;
                        }
                        cell[static_cast<size_t>(nx * rows + ny)] = b;
                        cell[static_cast<size_t>(ox * rows + oy)] = other;
                        ++moved;
                        break;
                    }
                    put(b, ox, oy);
                    put(other, nx, ny);
                }
            }
            place_fixed();
            fill_at(B);
            if (moved * 100 < B) break;
        }
    };

    // Timing weights from the unit-level delay estimate on the current
    // placement (the local hops plus a wire per span of blocks in x and in
    // y): a connection of criticality c above l_timed_floor wants
    // l_timing_weight * c^l_timing_exponent, averaged with its last weight.
    // Returns the estimate's longest path.
    std::vector<double> crit;
    auto reweigh = [&]() {
        double longest = 0.0;
        p.criticality([&](int a, int b) { return p.local_delay + p.wire_delay * hops(obj(a), obj(b)); }, crit,
                      &longest);
        for (size_t k = 0; k < crit.size(); ++k) {
            const double c = crit[k];
            const double want = c > l_timed_floor ? l_timing_weight * std::pow(c, l_timing_exponent) : 0.0;
            tw[k] = 0.5 * (tw[k] + want);
        }
        return longest;
    };

    // Timing-driven unit moves: a unit on a critical connection tries the
    // blocks at and around the weighted centre of its timed neighbours and
    // swaps with a unit of its own shape there (LUT, register, clock) when
    // that shortens the two units' timed connections and nets. Rounds end
    // when nothing moves; the unit blocks of the shortest estimated longest
    // path are kept.
    std::vector<std::vector<int>> members(static_cast<size_t>(B));
    auto fill_members = [&]() {
        for (auto& m : members) m.clear();
        for (int u = 0; u < U; ++u) members[static_cast<size_t>(unit_block[static_cast<size_t>(u)])].push_back(u);
    };
    // `estimated`: the longest path of the estimate in `crit`, which is that
    // of the current placement; null for none.
    auto move_units = [&](const double* estimated) {
        const L_ROWS& unit_nets = p.nets_of;
        std::vector<double> w(p.nets.items.size(), 0.0), unit_crit(static_cast<size_t>(U));
        // The positions of blocks and fixed objects, which unit moves leave
        // as they are; as xy and hops over them.
        std::vector<std::pair<double, double>> at(static_cast<size_t>(NO));
        for (int o = 0; o < NO; ++o) at[static_cast<size_t>(o)] = {pos_x(o), pos_y(o)};
        auto xy = [&](int o, double& x, double& y) {
            const std::pair<double, double>& q = at[static_cast<size_t>(obj(o))];
            x = q.first;
            y = q.second;
        };
        auto hops_at = [&](int a, int b) {
            const std::pair<double, double>&pa = at[static_cast<size_t>(a)], &pb = at[static_cast<size_t>(b)];
            return std::ceil(std::abs(pa.first - pb.first) / l_wire_span - 1e-9) +
                   std::ceil(std::abs(pa.second - pb.second) / l_wire_span - 1e-9);
        };
        // Per unit: its nets of at most l_max_unit_net pins, and its timed
        // connections (the object at the other end, the weight).
        L_ROWS small_nets;
        small_nets.first.reserve(static_cast<size_t>(U) + 1);
        small_nets.items.reserve(unit_nets.items.size());
        for (int u = 0; u < U; ++u) {
            for (int k = unit_nets.begin(u); k < unit_nets.end(u); ++k)
                if (p.nets.count(unit_nets.at(k)) <= l_max_unit_net) small_nets.items.push_back(unit_nets.at(k));
            small_nets.close_row();
        }
        // Those of unit u: timed_items[timed_first[u] .. timed_first[u + 1]).
        std::vector<int> timed_first(static_cast<size_t>(U) + 1, 0), timed_fill;
        std::vector<std::pair<int, double>> timed_items;
        struct L_TIMED
        {
            const std::pair<int, double>*first, *last;
            const std::pair<int, double>* begin() const { return first; }
            const std::pair<int, double>* end() const { return last; }
        };
        auto timed_of = [&](int u) {
            return L_TIMED{timed_items.data() + timed_first[static_cast<size_t>(u)],
                           timed_items.data() + timed_first[static_cast<size_t>(u) + 1]};
        };
        auto unit_cost = [&](int u) {
            double s = 0.0;
            for (int k = small_nets.begin(u); k < small_nets.end(u); ++k) {
                const int net = small_nets.at(k);
                double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
                for (int q = p.nets.begin(net); q < p.nets.end(net); ++q) {
                    double x, y;
                    xy(p.nets.at(q), x, y);
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
                s += (x1 - x0) + (y1 - y0);
            }
            for (const auto& t : timed_of(u)) s += t.second * l_wire_span * hops_at(obj(u), obj(t.first));
            return s;
        };
        // A unit's shape: its LUT, its register and the register's clock.
        std::vector<std::tuple<bool, bool, const CDB_ATOM_OTERM*>> shapes(static_cast<size_t>(U));
        for (int u = 0; u < U; ++u) {
            const IMPL::UNIT& x = p.units[static_cast<size_t>(u)];
            shapes[static_cast<size_t>(u)] =
                std::make_tuple(x.lut != nullptr, x.reg != nullptr, p.clock_of[static_cast<size_t>(u)]);
        }
        auto shape = [&](int u) -> const std::tuple<bool, bool, const CDB_ATOM_OTERM*>& {
            return shapes[static_cast<size_t>(u)];
        };
        std::vector<int> cell(static_cast<size_t>(cols * rows), -1);
        for (int b = 0; b < B; ++b)
            cell[static_cast<size_t>(cx[static_cast<size_t>(b)] * rows + cy[static_cast<size_t>(b)])] = b;
        fill_members();
        double best = 1e300;
        std::vector<int> best_blocks = unit_block;
        std::vector<int> candidates, tried;
        std::vector<std::pair<int, double>> heavy;
        heavy.reserve(l_unit_neighbours);
        for (int round = 0;; ++round) {
            double longest = 0.0;
            if (round == 0 && estimated != nullptr)
                longest = *estimated;
            else
                p.criticality([&](int a, int b) { return p.local_delay + p.wire_delay * hops_at(obj(a), obj(b)); },
                              crit, &longest);
            if (longest < best) {
                best = longest;
                best_blocks = unit_block;
            }
            if (round == l_unit_rounds) break;
            std::fill(unit_crit.begin(), unit_crit.end(), 0.0);
            for (int net = 0; net < p.nets.size(); ++net) {
                const int drv = p.nets.at(p.nets.begin(net));
                for (int k = p.nets.begin(net) + 1; k < p.nets.end(net); ++k) {
                    const double c = crit[static_cast<size_t>(k)];
                    w[static_cast<size_t>(k)] =
                        c > l_timed_floor ? l_timing_weight * std::pow(c, l_timing_exponent) : 0.0;
                    for (int o : {drv, p.nets.at(k)})
                        if (o < U) unit_crit[static_cast<size_t>(o)] = std::max(unit_crit[static_cast<size_t>(o)], c);
                }
            }
            // Counted, then filled in the same order.
            std::fill(timed_first.begin(), timed_first.end(), 0);
            for (int pass = 0; pass < 2; ++pass) {
                for (int net = 0; net < p.nets.size(); ++net) {
                    const int drv = p.nets.at(p.nets.begin(net));
                    for (int k = p.nets.begin(net) + 1; k < p.nets.end(net); ++k) {
                        const double wk = w[static_cast<size_t>(k)];
                        if (wk <= 0.0) continue;
                        const int snk = p.nets.at(k);
                        if (pass == 0) {
                            if (drv < U) ++timed_first[static_cast<size_t>(drv) + 1];
                            if (snk < U) ++timed_first[static_cast<size_t>(snk) + 1];
                            continue;
                        }
                        if (drv < U)
                            timed_items[static_cast<size_t>(timed_fill[static_cast<size_t>(drv)]++)] = {snk, wk};
                        if (snk < U)
                            timed_items[static_cast<size_t>(timed_fill[static_cast<size_t>(snk)]++)] = {drv, wk};
                    }
                }
                if (pass == 0) {
                    for (size_t i = 1; i < timed_first.size(); ++i) timed_first[i] += timed_first[i - 1];
                    timed_items.resize(static_cast<size_t>(timed_first.back()));
                    timed_fill.assign(timed_first.begin(), timed_first.end() - 1);
                }
            }
            candidates.clear();
            for (int u = 0; u < U; ++u)
                if (unit_crit[static_cast<size_t>(u)] >= l_unit_crit) candidates.push_back(u);
            std::stable_sort(candidates.begin(), candidates.end(), [&](int a, int b) {
                return unit_crit[static_cast<size_t>(a)] > unit_crit[static_cast<size_t>(b)];
            });
            candidates.resize(std::min(candidates.size(), static_cast<size_t>(l_unit_share * U) + 1));
            int moved = 0;
            for (int u : candidates) {
                double sx = 0.0, sy = 0.0, sw = 0.0;
                for (const auto& t : timed_of(u)) {
                    double x, y;
                    xy(t.first, x, y);
                    sx += t.second * x;
                    sy += t.second * y;
                    sw += t.second;
                }
                if (sw <= 0.0) continue;
                // Nothing to gain when every timed neighbour is in the unit's block.
                bool local = true;
                for (const auto& t : timed_of(u)) local = local && obj(t.first) == obj(u);
                if (local) continue;
                const int tx = std::clamp(static_cast<int>(std::lround(sx / sw)), 1, cols - 2);
                const int ty = std::clamp(static_cast<int>(std::lround(sy / sw)), 0, rows - 1);
                const int home = unit_block[static_cast<size_t>(u)];
                double best_delta = -1e-9;
                int best_v = -1;
                const double cost_u = unit_cost(u);
                // Blocks tried: the centre's and its four neighbours', then
                // those of the unit's most heavily timed neighbours.
                tried.clear();
                static const int l_dx[] = {0, 1, -1, 0, 0}, l_dy[] = {0, 0, 0, 1, -1};
                for (int d = 0; d < 5; ++d) {
                    const int nx = tx + l_dx[d], ny = ty + l_dy[d];
                    if (nx >= 1 && nx <= cols - 2 && ny >= 0 && ny < rows)
                        tried.push_back(cell[static_cast<size_t>(nx * rows + ny)]);
                }
                // The heaviest timed neighbours, heaviest first, ties in list
                // order (the first entries of a stable sort by weight).
                heavy.clear();
                for (const auto& t : timed_of(u)) {
                    if (heavy.size() == l_unit_neighbours) {
                        if (!(t.second > heavy.back().second)) continue;
                        heavy.pop_back();
                    }
                    heavy.push_back(t);
                    size_t at = heavy.size() - 1;
                    for (; at > 0 && heavy[at - 1].second < t.second; --at) heavy[at] = heavy[at - 1];
                    heavy[at] = t;
                }
                for (size_t k = 0; k < heavy.size(); ++k)
                    if (heavy[k].first < U) tried.push_back(unit_block[static_cast<size_t>(heavy[k].first)]);
                for (size_t k = 0; k < tried.size(); ++k) {
                    const int there = tried[k];
                    if (there < 0 || there == home ||
                        std::find(tried.begin(), tried.begin() + static_cast<long>(k), there) !=
                            tried.begin() + static_cast<long>(k))
                        continue;
                    // The block's least critical units of the unit's shape.
                    int pick[l_unit_swaps];
                    int picked = 0;
                    for (int v : members[static_cast<size_t>(there)]) {
                        if (shape(v) != shape(u)) continue;
                        int at = std::min(picked, l_unit_swaps - 1);
                        if (picked == l_unit_swaps &&
                            unit_crit[static_cast<size_t>(v)] >= unit_crit[static_cast<size_t>(pick[at])])
                            continue;
                        for (;
                             at > 0 && unit_crit[static_cast<size_t>(pick[at - 1])] > unit_crit[static_cast<size_t>(v)];
                             --at)
                            pick[at] = pick[at - 1];
                        pick[at] = v;
                        picked = std::min(picked + 1, l_unit_swaps);
                    }
                    for (int i = 0; i < picked; ++i) {
                        const int v = pick[i];
                        const double before = cost_u + unit_cost(v);
                        std::swap(unit_block[static_cast<size_t>(u)], unit_block[static_cast<size_t>(v)]);
                        const double delta = unit_cost(u) + unit_cost(v) - before;
                        std::swap(unit_block[static_cast<size_t>(u)], unit_block[static_cast<size_t>(v)]);
                        if (delta < best_delta) {
                            best_delta = delta;
                            best_v = v;
                        }
                    }
                }
                if (best_v < 0) continue;
                const int there = unit_block[static_cast<size_t>(best_v)];
                std::swap(unit_block[static_cast<size_t>(u)], unit_block[static_cast<size_t>(best_v)]);
                std::replace(members[static_cast<size_t>(home)].begin(), members[static_cast<size_t>(home)].end(), u,
                             best_v);
                std::replace(members[static_cast<size_t>(there)].begin(), members[static_cast<size_t>(there)].end(),
                             best_v, u);
                ++moved;
            }
            if (moved == 0) break;
        }
        unit_block = best_blocks;
    };

    if (B > 0) {
        // A wirelength placement, swaps with timed costs (kept when its
        // estimated longest path is shorter), then unit moves.
        global();
        const double first = reweigh();
        const std::vector<int> first_x = cx, first_y = cy;
        refine();
        // The estimate of the kept placement starts the unit moves when no
        // block or fixed object has moved since.
        const double second = reweigh();
        bool kept = true;
        if (second > first) {
            cx = first_x;
            cy = first_y;
            kept = false;
        }
        const std::vector<double> fixed_y = py;
        place_fixed();
        move_units(kept && py == fixed_y ? &second : nullptr);
    } else {
        place_fixed();
    }

    fill_members();
    // Sites: a block's LUT-register pairs first (same index), then its lone
    // LUTs and lone registers in the free sites; I/O pads in row order.
    std::vector<char> lut_used, reg_used;
    for (int b = 0; b < B; ++b) {
        const int x = cx[static_cast<size_t>(b)], y = cy[static_cast<size_t>(b)];
        int next_pair = 0;
        lut_used.assign(static_cast<size_t>(p.S), 0);
        reg_used.assign(static_cast<size_t>(p.S), 0);
        for (int k = 0; k < static_cast<int>(members[static_cast<size_t>(b)].size()); ++k) {
            const IMPL::UNIT& u = p.units[static_cast<size_t>(members[static_cast<size_t>(b)][static_cast<size_t>(k)])];
            if (u.lut == nullptr || u.reg == nullptr) continue;
            lut_used[static_cast<size_t>(next_pair)] = reg_used[static_cast<size_t>(next_pair)] = 1;
            u.lut->set_location_index(static_cast<int>(device.get_lut_site(x, y, next_pair)));
            u.reg->set_location_index(static_cast<int>(device.get_ff_site(x, y, next_pair)));
            ++next_pair;
        }
        int lut = 0, reg = 0;
        for (int k = 0; k < static_cast<int>(members[static_cast<size_t>(b)].size()); ++k) {
            const IMPL::UNIT& u = p.units[static_cast<size_t>(members[static_cast<size_t>(b)][static_cast<size_t>(k)])];
            if (u.lut != nullptr && u.reg != nullptr) continue;
            if (u.lut != nullptr) {
                while (lut_used[static_cast<size_t>(lut)]) ++lut;
                lut_used[static_cast<size_t>(lut)] = 1;
                u.lut->set_location_index(static_cast<int>(device.get_lut_site(x, y, lut)));
            } else {
                while (reg_used[static_cast<size_t>(reg)]) ++reg;
                reg_used[static_cast<size_t>(reg)] = 1;
                u.reg->set_location_index(static_cast<int>(device.get_ff_site(x, y, reg)));
            }
        }
    }
    std::vector<int> used(static_cast<size_t>(rows), 0);
    for (int i = 0; i < NI; ++i) {
        const int r = io_row[static_cast<size_t>(i)];
        p.ios[static_cast<size_t>(i)]->set_location_index(
            static_cast<int>(device.get_site_gid(0, r, used[static_cast<size_t>(r)]++)));
    }
    for (int i = 0; i < NR; ++i)
        p.rams[static_cast<size_t>(i)]->set_location_index(
            static_cast<int>(device.get_site_gid(cols - 1, ram_row[static_cast<size_t>(i)], 0)));
}

long long design_placement_wirelength(const CDB_ATOM_NETLIST& atoms, const DEV_DEVICE& device)
{
    long long sum = 0;
    auto xy = [&](const CDB_ATOM_NODE* a, int& x, int& y) {
        DEV_PLACE_INFO pi;
        x = y = 0;
        if (a->get_location_index() >= 0 &&
            device.get_place_info(static_cast<unsigned int>(a->get_location_index()), pi)) {
            x = pi.x;
            y = pi.y;
        }
    };
    l_for_each_data_net(atoms, [&](const CDB_ATOM_OTERM& o) {
        int x0, y0;
        xy(o.get_my_node(), x0, y0);
        int x1 = x0, y1 = y0;
        for (const CDB_ATOM_ITERM* s : o.fanout()) {
            if (cdb_is_clock_port_type(s->get_port_type())) continue;
            int x, y;
            xy(s->get_my_node(), x, y);
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        sum += (x1 - x0) + (y1 - y0);
    });
    return sum;
}
