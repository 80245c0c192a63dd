#include "host/design/placement.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "host/design/design.h"
#include "host/msg/msg.h"

namespace {

constexpr int l_max_cluster_net = 256;  // larger nets do not attract in packing
constexpr int l_fill_scan = 64;         // unattached units tried to fill a block
constexpr int l_max_clique_net = 6;     // larger nets use a star in the solve
constexpr int l_max_swap_net = 256;     // larger nets are left out of swap gains
constexpr int l_spread_rounds = 6;
constexpr int l_swap_passes = 4;
constexpr int l_timing_passes = 1;        // re-placements with timing weights
constexpr double l_timing_weight = 20.0;  // extra weight of a net of zero slack
constexpr int l_wire_span = 4;            // blocks a routing wire spans (blif.cpp)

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
            for (const CDB_ATOM_ITERM* s : o->fanout()) any = any || s->get_port_type() != DB_IPORT_CLK;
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

    IMPL(CDB_ATOM_NETLIST& atoms, int sites) : nl(atoms), S(sites) {}
    int num_units() const { return static_cast<int>(units.size()); }
    void build_units_and_nets();
    void pack();
};

void DESIGN_PLACER::IMPL::build_units_and_nets()
{
    const int n = nl.num_atoms();
    std::vector<int> object(static_cast<size_t>(n), -1);
    std::vector<CDB_ATOM_NODE*> partner(static_cast<size_t>(n), nullptr);
    for (const auto& a : nl.atom_list()) {
        if (a->get_kind() != CDB_ATOM_KIND_FF && a->get_kind() != CDB_ATOM_KIND_LATCH) continue;
        const CDB_ATOM_ITERM* d = a->get_input_term_by_type(DB_IPORT_D);
        const CDB_ATOM_OTERM* src = d == nullptr ? nullptr : d->get_source();
        if (src == nullptr || src->get_my_node()->get_kind() != CDB_ATOM_KIND_LUT || src->fanout().size() != 1)
            continue;
        partner[static_cast<size_t>(src->get_my_node()->get_id())] = a.get();
    }
    std::vector<char> paired(static_cast<size_t>(n), 0);
    for (const auto& a : nl.atom_list()) {
        CDB_ATOM_NODE* p = partner[static_cast<size_t>(a->get_id())];
        if (p != nullptr) paired[static_cast<size_t>(p->get_id())] = 1;
    }
    for (const auto& a : nl.atom_list()) {
        CDB_ATOM_NODE* x = a.get();
        if (!l_is_logic(x)) {
            (l_is_io(x) ? ios : rams).push_back(x);
            continue;
        }
        if (x->get_kind() == CDB_ATOM_KIND_LUT) {
            UNIT u{x, partner[static_cast<size_t>(x->get_id())]};
            object[static_cast<size_t>(x->get_id())] = num_units();
            if (u.reg != nullptr) object[static_cast<size_t>(u.reg->get_id())] = num_units();
            units.push_back(u);
        } else if (!paired[static_cast<size_t>(x->get_id())]) {
            object[static_cast<size_t>(x->get_id())] = num_units();
            units.push_back(UNIT{nullptr, x});
        }
    }
    int next = num_units();
    for (CDB_ATOM_NODE* x : ios) object[static_cast<size_t>(x->get_id())] = next++;
    for (CDB_ATOM_NODE* x : rams) object[static_cast<size_t>(x->get_id())] = next++;
    std::vector<int> pins;
    l_for_each_data_net(nl, [&](const CDB_ATOM_OTERM& o) {
        pins.clear();
        const int driver = object[static_cast<size_t>(o.get_my_node()->get_id())];
        for (const CDB_ATOM_ITERM* s : o.fanout())
            if (s->get_port_type() != DB_IPORT_CLK)
                pins.push_back(object[static_cast<size_t>(s->get_my_node()->get_id())]);
        std::sort(pins.begin(), pins.end());
        pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
        pins.erase(std::remove(pins.begin(), pins.end(), driver), pins.end());
        if (pins.empty()) return;
        nets.items.push_back(driver);
        nets.items.insert(nets.items.end(), pins.begin(), pins.end());
        nets.close_row();
    });
}

namespace {
// The clock of a register (its clock input's source), null for none.
const CDB_ATOM_OTERM* l_clock_of(const CDB_ATOM_NODE* reg)
{
    if (reg == nullptr) return nullptr;
    for (const auto& t : reg->iterms())
        if (t->get_port_type() == DB_IPORT_CLK) return t->get_source();
    return nullptr;
}
}  // namespace

// Greedy packing: a block grows from a seed (the first unpacked unit) by the
// unit most attached to it (sum of 1/(pins-1) over shared nets), else by the
// next unpacked unit in file order, while its LUT and register sites last;
// the registers of a block share one clock.
void DESIGN_PLACER::IMPL::pack()
{
    const int U = num_units();
    const L_ROWS nets_of = l_transpose(nets, U + static_cast<int>(ios.size() + rams.size()));
    block_of_unit.assign(static_cast<size_t>(U), -1);
    std::vector<double> gain(static_cast<size_t>(U), 0.0);
    std::vector<int> touched;
    int seed = 0;
    while (true) {
        while (seed < U && block_of_unit[static_cast<size_t>(seed)] >= 0) ++seed;
        if (seed >= U) break;
        const int b = blocks.size();
        int luts = 0, regs = 0;
        const CDB_ATOM_OTERM* block_clock = nullptr;
        auto fits = [&](int u) {
            const UNIT& x = units[static_cast<size_t>(u)];
            const CDB_ATOM_OTERM* c = l_clock_of(x.reg);
            return luts + (x.lut != nullptr ? 1 : 0) <= S && regs + (x.reg != nullptr ? 1 : 0) <= S &&
                   (c == nullptr || block_clock == nullptr || c == block_clock);
        };
        auto add = [&](int u) {
            if (const CDB_ATOM_OTERM* c = l_clock_of(units[static_cast<size_t>(u)].reg)) block_clock = c;
            block_of_unit[static_cast<size_t>(u)] = b;
            blocks.items.push_back(u);
            luts += units[static_cast<size_t>(u)].lut != nullptr ? 1 : 0;
            regs += units[static_cast<size_t>(u)].reg != nullptr ? 1 : 0;
            for (int k = nets_of.begin(u); k < nets_of.end(u); ++k) {
                const int net = nets_of.at(k);
                const int size = nets.count(net);
                if (size > l_max_cluster_net) continue;
                for (int p = nets.begin(net); p < nets.end(net); ++p) {
                    const int v = nets.at(p);
                    if (v >= U || block_of_unit[static_cast<size_t>(v)] >= 0) continue;
                    if (gain[static_cast<size_t>(v)] == 0.0) touched.push_back(v);
                    gain[static_cast<size_t>(v)] += 1.0 / (size - 1);
                }
            }
        };
        add(seed);
        while (luts < S || regs < S) {
            int best = -1;
            for (int v : touched)
                if (block_of_unit[static_cast<size_t>(v)] < 0 && fits(v) &&
                    (best < 0 || gain[static_cast<size_t>(v)] > gain[static_cast<size_t>(best)] ||
                     (gain[static_cast<size_t>(v)] == gain[static_cast<size_t>(best)] && v < best)))
                    best = v;
            // Nothing attached fits: the next unpacked units in file order fill
            // the block.
            for (int v = seed + 1, tried = 0; best < 0 && v < U && tried < l_fill_scan; ++v)
                if (block_of_unit[static_cast<size_t>(v)] < 0 && ++tried && fits(v)) best = v;
            if (best < 0) break;
            add(best);
        }
        for (int v : touched) gain[static_cast<size_t>(v)] = 0.0;
        touched.clear();
        blocks.close_row();
    }
}

DESIGN_PLACER::DESIGN_PLACER(CDB_ATOM_NETLIST& atoms, int sites_per_block) : m(new IMPL(atoms, sites_per_block))
{
    m->build_units_and_nets();
    m->pack();
}

DESIGN_PLACER::~DESIGN_PLACER() = default;

int DESIGN_PLACER::get_num_logic_blocks() const { return m->blocks.size(); }

namespace {

// The quadratic placement of the blocks: a sparse symmetric system per axis
// (clique model for small nets, a star variable for larger ones), fixed
// pins on the right-hand side, solved by preconditioned conjugate gradients.
struct L_SYSTEM
{
    int n = 0;  // variables: blocks, then stars
    std::vector<double> diag;
    L_ROWS cols;  // off-diagonal entries
    std::vector<double> vals;
    // Per fixed object: the (variable, weight) pairs tying it to variables.
    std::vector<std::vector<std::pair<int, double>>> fixed_links;

    void multiply(const std::vector<double>& x, const std::vector<double>& extra, std::vector<double>& y) const
    {
        for (int i = 0; i < n; ++i) {
            double s = (diag[static_cast<size_t>(i)] + extra[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
            for (int k = cols.begin(i); k < cols.end(i); ++k)
                s -= vals[static_cast<size_t>(k)] * x[static_cast<size_t>(cols.at(k))];
            y[static_cast<size_t>(i)] = s;
        }
    }

    void solve(const std::vector<double>& b, const std::vector<double>& extra, std::vector<double>& x) const
    {
        std::vector<double> r(static_cast<size_t>(n)), z(static_cast<size_t>(n)), p(static_cast<size_t>(n)),
            q(static_cast<size_t>(n)), inv(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            inv[static_cast<size_t>(i)] = 1.0 / (diag[static_cast<size_t>(i)] + extra[static_cast<size_t>(i)]);
        multiply(x, extra, q);
        double bnorm = 0.0, rz = 0.0;
        for (int i = 0; i < n; ++i) {
            const size_t k = static_cast<size_t>(i);
            r[k] = b[k] - q[k];
            z[k] = r[k] * inv[k];
            p[k] = z[k];
            rz += r[k] * z[k];
            bnorm += b[k] * b[k];
        }
        const double tol = 1e-10 * std::max(bnorm, 1e-30);
        for (int it = 0; it < 200; ++it) {
            double rr = 0.0;
            for (double v : r) rr += v * v;
            if (rr <= tol) break;
            multiply(p, extra, q);
            double pq = 0.0;
            for (int i = 0; i < n; ++i) pq += p[static_cast<size_t>(i)] * q[static_cast<size_t>(i)];
            if (pq <= 0.0) break;
            const double alpha = rz / pq;
            double rz_next = 0.0;
            for (int i = 0; i < n; ++i) {
                const size_t k = static_cast<size_t>(i);
                x[k] += alpha * p[k];
                r[k] -= alpha * q[k];
                z[k] = r[k] * inv[k];
                rz_next += r[k] * z[k];
            }
            const double beta = rz_next / rz;
            rz = rz_next;
            for (int i = 0; i < n; ++i)
                p[static_cast<size_t>(i)] = z[static_cast<size_t>(i)] + beta * p[static_cast<size_t>(i)];
        }
    }
};

// Recursive bisection of blocks into the cells of a rectangle, one block per
// cell: the longer side is cut, the blocks sorted along it (ties by index)
// and split where their positions fall, within what each side holds.
void l_bisect(std::vector<int>& items, size_t lo, size_t hi, int x0, int x1, int y0, int y1,
              const std::vector<double>& px, const std::vector<double>& py, std::vector<int>& cx, std::vector<int>& cy)
{
    const size_t n = hi - lo;
    if (n == 0) return;
    const int w = x1 - x0, h = y1 - y0;
    if (w * h == 1) {
        cx[static_cast<size_t>(items[lo])] = x0;
        cy[static_cast<size_t>(items[lo])] = y0;
        return;
    }
    const bool vertical = w >= h;
    const std::vector<double>& pos = vertical ? px : py;
    auto less = [&](int a, int b) {
        return pos[static_cast<size_t>(a)] != pos[static_cast<size_t>(b)]
                   ? pos[static_cast<size_t>(a)] < pos[static_cast<size_t>(b)]
                   : a < b;
    };
    const int cut = vertical ? x0 + w / 2 : y0 + h / 2;
    const size_t cap_lo = static_cast<size_t>(vertical ? (cut - x0) * h : (cut - y0) * w);
    const size_t cap_hi = static_cast<size_t>(w * h) - cap_lo;
    std::sort(items.begin() + static_cast<long>(lo), items.begin() + static_cast<long>(hi), less);
    // Cells are centred on integer coordinates: the cut lies at cut - 0.5.
    size_t k = static_cast<size_t>(std::lower_bound(items.begin() + static_cast<long>(lo),
                                                    items.begin() + static_cast<long>(hi), cut - 0.5,
                                                    [&](int a, double v) { return pos[static_cast<size_t>(a)] < v; }) -
                                   (items.begin() + static_cast<long>(lo)));
    k = std::clamp(k, n > cap_hi ? n - cap_hi : 0, std::min(n, cap_lo));
    if (vertical) {
        l_bisect(items, lo, lo + k, x0, cut, y0, y1, px, py, cx, cy);
        l_bisect(items, lo + k, hi, cut, x1, y0, y1, px, py, cx, cy);
    } else {
        l_bisect(items, lo, lo + k, x0, x1, y0, cut, px, py, cx, cy);
        l_bisect(items, lo + k, hi, x0, x1, cut, y1, px, py, cx, cy);
    }
}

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
    auto obj = [&](int o) { return o < U ? p.block_of_unit[static_cast<size_t>(o)] : o - U + B; };
    L_ROWS bnets;
    std::vector<int> bnet_of_net(static_cast<size_t>(p.nets.size()), -1);
    std::vector<int> pins;
    for (int net = 0; net < p.nets.size(); ++net) {
        pins.clear();
        for (int k = p.nets.begin(net); k < p.nets.end(net); ++k) pins.push_back(obj(p.nets.at(k)));
        std::sort(pins.begin(), pins.end());
        pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
        if (pins.size() < 2) continue;
        bnet_of_net[static_cast<size_t>(net)] = bnets.size();
        bnets.items.insert(bnets.items.end(), pins.begin(), pins.end());
        bnets.close_row();
    }
    std::vector<double> weight(static_cast<size_t>(bnets.size()), 1.0);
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
    std::vector<int> io_row(static_cast<size_t>(NI)), ram_row(static_cast<size_t>(NR));
    std::vector<int> order(static_cast<size_t>(B));
    auto legalize = [&]() {
        std::iota(order.begin(), order.end(), 0);
        l_bisect(order, 0, order.size(), 1, cols - 1, 0, rows, px, py, cx, cy);
    };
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
            const double x = o < B ? cx[static_cast<size_t>(o)] : px[static_cast<size_t>(o)];
            const double y = o < B ? cy[static_cast<size_t>(o)] : py[static_cast<size_t>(o)];
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        return weight[static_cast<size_t>(net)] * ((x1 - x0) + (y1 - y0));
    };
    auto total = [&]() {
        double s = 0.0;
        for (int net = 0; net < bnets.size(); ++net) s += hpwl(net);
        return s;
    };

    // The quadratic system over blocks [0, B) and star variables after them,
    // for the current net weights.
    auto build_system = [&](L_SYSTEM& sys) {
        std::vector<std::vector<std::pair<int, double>>> adj(static_cast<size_t>(B));
        sys = L_SYSTEM();
        sys.fixed_links.resize(static_cast<size_t>(NI + NR));
        std::vector<double> diag(static_cast<size_t>(B), 0.0);
        // a is a variable; b a variable or a fixed object (as -1 - index).
        auto link = [&](int a, int b, double w) {
            diag[static_cast<size_t>(a)] += w;
            if (b >= 0) {
                diag[static_cast<size_t>(b)] += w;
                adj[static_cast<size_t>(a)].emplace_back(b, w);
                adj[static_cast<size_t>(b)].emplace_back(a, w);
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
                const int star = static_cast<int>(adj.size());
                adj.emplace_back();
                diag.push_back(0.0);
                const double w = nw * k / (k - 1);
                for (int q = first; q < bnets.end(net); ++q) link(star, var(bnets.at(q)), w);
            }
        }
        sys.n = static_cast<int>(adj.size());
        sys.diag = diag;
        for (auto& row : adj) {
            std::sort(row.begin(), row.end());
            for (size_t i = 0; i < row.size(); ++i) {
                if (i > 0 && row[i].first == row[i - 1].first) {
                    sys.vals.back() += row[i].second;
                    continue;
                }
                sys.cols.items.push_back(row[i].first);
                sys.vals.push_back(row[i].second);
            }
            sys.cols.close_row();
        }
    };

    // Spreading rounds: solve with anchors to the last legal spots (weak to
    // the start in a first round), legalise, keep the best legal placement.
    auto global = [&](int first_round) {
        L_SYSTEM sys;
        build_system(sys);
        std::vector<double> x(static_cast<size_t>(sys.n)), y(static_cast<size_t>(sys.n));
        std::vector<double> ax(static_cast<size_t>(B)), ay(static_cast<size_t>(B));
        std::vector<double> extra(static_cast<size_t>(sys.n), 0.0);
        for (int v = 0; v < sys.n; ++v) {
            const int b = v < B ? v : 0;
            if (first_round == 0) {
                x[static_cast<size_t>(v)] = 1.0 + (cols - 2) * (b + 0.5) / B - 0.5;
                y[static_cast<size_t>(v)] = (rows - 1) * 0.5;
            } else {
                x[static_cast<size_t>(v)] = cx[static_cast<size_t>(b)];
                y[static_cast<size_t>(v)] = cy[static_cast<size_t>(b)];
            }
        }
        for (int b = 0; b < B; ++b) {
            ax[static_cast<size_t>(b)] = x[static_cast<size_t>(b)];
            ay[static_cast<size_t>(b)] = y[static_cast<size_t>(b)];
        }
        double mean_diag = 0.0;
        for (int b = 0; b < B; ++b) mean_diag += sys.diag[static_cast<size_t>(b)];
        mean_diag = std::max(mean_diag / B, 1e-3);
        std::vector<double> bx(static_cast<size_t>(sys.n)), by(static_cast<size_t>(sys.n));
        std::vector<int> best_x = cx, best_y = cy;
        double best = first_round == 0 ? 1e300 : total();
        for (int round = first_round; round <= l_spread_rounds; ++round) {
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
            sys.solve(bx, extra, x);
            sys.solve(by, extra, y);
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
            const double t = total();
            if (t < best) {
                best = t;
                best_x = cx;
                best_y = cy;
            }
        }
        cx = best_x;
        cy = best_y;
        place_fixed();
    };

    // Greedy refinement: each block tries the cell at the median of its nets'
    // other pins and that cell's neighbours; a swap (or a move to a free cell)
    // is kept when it shortens the (weighted) nets it touches.
    std::vector<int> stamp(static_cast<size_t>(bnets.size()), -1), touched;
    int epoch = 0;
    auto refine = [&]() {
        std::vector<int> cell(static_cast<size_t>(cols * rows), -1);
        for (int b = 0; b < B; ++b)
            cell[static_cast<size_t>(cx[static_cast<size_t>(b)] * rows + cy[static_cast<size_t>(b)])] = b;
        std::vector<double> xs, ys;
        auto cost_of = [&](int a, int b) {
            ++epoch;
            touched.clear();
            for (int o : {a, b}) {
                if (o < 0) continue;
                for (int k = nets_of.begin(o); k < nets_of.end(o); ++k) {
                    const int net = nets_of.at(k);
                    if (bnets.count(net) > l_max_swap_net || stamp[static_cast<size_t>(net)] == epoch) continue;
                    stamp[static_cast<size_t>(net)] = epoch;
                    touched.push_back(net);
                }
            }
            double s = 0.0;
            for (int net : touched) s += hpwl(net);
            return s;
        };
        for (int pass = 0; pass < l_swap_passes; ++pass) {
            int moved = 0;
            for (int b = 0; b < B; ++b) {
                xs.clear();
                ys.clear();
                for (int k = nets_of.begin(b); k < nets_of.end(b); ++k) {
                    const int net = nets_of.at(k);
                    if (bnets.count(net) > l_max_swap_net) continue;
                    double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
                    for (int q = bnets.begin(net); q < bnets.end(net); ++q) {
                        const int o = bnets.at(q);
                        if (o == b) continue;
                        const double ox = o < B ? cx[static_cast<size_t>(o)] : px[static_cast<size_t>(o)];
                        const double oy = o < B ? cy[static_cast<size_t>(o)] : py[static_cast<size_t>(o)];
                        x0 = std::min(x0, ox);
                        x1 = std::max(x1, ox);
                        y0 = std::min(y0, oy);
                        y1 = std::max(y1, oy);
                    }
                    xs.push_back(x0);
                    xs.push_back(x1);
                    ys.push_back(y0);
                    ys.push_back(y1);
                }
                if (xs.empty()) continue;
                std::nth_element(xs.begin(), xs.begin() + static_cast<long>(xs.size() / 2), xs.end());
                std::nth_element(ys.begin(), ys.begin() + static_cast<long>(ys.size() / 2), ys.end());
                const int tx = std::clamp(static_cast<int>(std::lround(xs[xs.size() / 2])), 1, cols - 2);
                const int ty = std::clamp(static_cast<int>(std::lround(ys[ys.size() / 2])), 0, rows - 1);
                static const int l_dx[] = {0, 1, -1, 0, 0}, l_dy[] = {0, 0, 0, 1, -1};
                for (int d = 0; d < 5; ++d) {
                    const int nx = tx + l_dx[d], ny = ty + l_dy[d];
                    if (nx < 1 || nx > cols - 2 || ny < 0 || ny >= rows) continue;
                    const int ox = cx[static_cast<size_t>(b)], oy = cy[static_cast<size_t>(b)];
                    if (nx == ox && ny == oy) break;
                    const int other = cell[static_cast<size_t>(nx * rows + ny)];
                    const double before = cost_of(b, other);
                    auto put = [&](int o, int x1, int y1) {
                        if (o < 0) return;
                        cx[static_cast<size_t>(o)] = x1;
                        cy[static_cast<size_t>(o)] = y1;
                    };
                    put(b, nx, ny);
                    put(other, ox, oy);
                    double after = 0.0;
                    for (int net : touched) after += hpwl(net);
                    if (after < before - 1e-9) {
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
            if (moved * 100 < B) break;
        }
    };

    // Net weights from a unit-level timing estimate: LUTs and per-connection
    // delays of the stand-in's timing model (the local hops plus a wire per
    // span of blocks in x and in y); registers, pads and RAMs start and end
    // paths. A net weighs more the smaller the slack of its worst connection.
    const std::vector<DESIGN_CORNER_TIMING> model = design_default_timing_model();
    const double lut_delay = model[0].lut[0], local_delay = 2.0 * model[0].local[0], wire_delay = model[0].wire[0];
    auto reweigh = [&]() {
        const int NU = U + NI + NR;
        auto xy = [&](int o, double& x, double& y) {
            const int b = obj(o);
            x = b < B ? cx[static_cast<size_t>(b)] : px[static_cast<size_t>(b)];
            y = b < B ? cy[static_cast<size_t>(b)] : py[static_cast<size_t>(b)];
        };
        auto conn = [&](int a, int b) {
            double xa, ya, xb, yb;
            xy(a, xa, ya);
            xy(b, xb, yb);
            const double hops = std::ceil(std::abs(xa - xb) / l_wire_span) + std::ceil(std::abs(ya - yb) / l_wire_span);
            return local_delay + wire_delay * hops;
        };
        auto comb = [&](int o) { return o < U && p.units[static_cast<size_t>(o)].reg == nullptr; };
        // Delay from a sink object's input to its output (comb) or endpoint.
        auto through = [&](int o) { return o < U && p.units[static_cast<size_t>(o)].lut != nullptr ? lut_delay : 0.0; };
        const L_ROWS in_nets = [&]() {
            L_ROWS sinks;
            for (int net = 0; net < p.nets.size(); ++net) {
                for (int k = p.nets.begin(net) + 1; k < p.nets.end(net); ++k) sinks.items.push_back(p.nets.at(k));
                sinks.close_row();
            }
            return l_transpose(sinks, NU);
        }();
        std::vector<int> topo, indeg(static_cast<size_t>(NU), 0);
        std::vector<char> done(static_cast<size_t>(NU), 0);
        for (int o = 0; o < NU; ++o)
            if (comb(o))
                for (int k = in_nets.begin(o); k < in_nets.end(o); ++k)
                    indeg[static_cast<size_t>(o)] += comb(p.nets.at(p.nets.begin(in_nets.at(k)))) ? 1 : 0;
        for (int o = 0; o < NU; ++o)
            if (comb(o) && indeg[static_cast<size_t>(o)] == 0) topo.push_back(o);
        const L_ROWS out_nets = [&]() {
            L_ROWS drivers;
            for (int net = 0; net < p.nets.size(); ++net) {
                drivers.items.push_back(p.nets.at(p.nets.begin(net)));
                drivers.close_row();
            }
            return l_transpose(drivers, NU);
        }();
        for (size_t k = 0; k < topo.size(); ++k) {
            done[static_cast<size_t>(topo[k])] = 1;
            for (int q = out_nets.begin(topo[k]); q < out_nets.end(topo[k]); ++q) {
                const int net = out_nets.at(q);
                for (int s = p.nets.begin(net) + 1; s < p.nets.end(net); ++s) {
                    const int v = p.nets.at(s);
                    if (comb(v) && --indeg[static_cast<size_t>(v)] == 0) topo.push_back(v);
                }
            }
        }
        // Units on combinational loops: in index order after the rest.
        for (int o = 0; o < NU; ++o)
            if (comb(o) && !done[static_cast<size_t>(o)]) topo.push_back(o);
        std::vector<double> out(static_cast<size_t>(NU), 0.0);
        for (int o : topo) {
            double a = 0.0;
            for (int k = in_nets.begin(o); k < in_nets.end(o); ++k) {
                const int drv = p.nets.at(p.nets.begin(in_nets.at(k)));
                a = std::max(a, out[static_cast<size_t>(drv)] + conn(drv, o));
            }
            out[static_cast<size_t>(o)] = a + lut_delay;
        }
        double longest = 1.0;
        for (int net = 0; net < p.nets.size(); ++net) {
            const int drv = p.nets.at(p.nets.begin(net));
            for (int s = p.nets.begin(net) + 1; s < p.nets.end(net); ++s)
                if (!comb(p.nets.at(s)))
                    longest = std::max(longest,
                                       out[static_cast<size_t>(drv)] + conn(drv, p.nets.at(s)) + through(p.nets.at(s)));
        }
        // Required times at outputs, backwards.
        std::vector<double> req(static_cast<size_t>(NU), longest);
        auto req_in = [&](int o) { return comb(o) ? req[static_cast<size_t>(o)] - lut_delay : longest - through(o); };
        for (size_t k = topo.size(); k-- > 0;) {
            const int o = topo[k];
            double r = longest;
            for (int q = out_nets.begin(o); q < out_nets.end(o); ++q) {
                const int net = out_nets.at(q);
                for (int s = p.nets.begin(net) + 1; s < p.nets.end(net); ++s)
                    r = std::min(r, req_in(p.nets.at(s)) - conn(o, p.nets.at(s)));
            }
            req[static_cast<size_t>(o)] = r;
        }
        std::fill(weight.begin(), weight.end(), 1.0);
        for (int net = 0; net < p.nets.size(); ++net) {
            const int bn = bnet_of_net[static_cast<size_t>(net)];
            if (bn < 0) continue;
            const int drv = p.nets.at(p.nets.begin(net));
            double slack = longest;
            for (int s = p.nets.begin(net) + 1; s < p.nets.end(net); ++s)
                slack = std::min(slack, req_in(p.nets.at(s)) - out[static_cast<size_t>(drv)] - conn(drv, p.nets.at(s)));
            const double crit = std::clamp(1.0 - slack / longest, 0.0, 1.0);
            weight[static_cast<size_t>(bn)] += l_timing_weight * crit * crit * crit;
        }
    };

    if (B > 0) {
        global(0);
        refine();
        for (int pass = 0; pass < l_timing_passes; ++pass) {
            reweigh();
            global(1);
            refine();
        }
    } else {
        place_fixed();
    }

    // Sites: a block's LUT-register pairs first (same index), then its lone
    // LUTs and lone registers in the free sites; I/O pads in row order.
    for (int b = 0; b < B; ++b) {
        const int x = cx[static_cast<size_t>(b)], y = cy[static_cast<size_t>(b)];
        int next_pair = 0;
        std::vector<char> lut_used(static_cast<size_t>(p.S), 0), reg_used(static_cast<size_t>(p.S), 0);
        for (int k = p.blocks.begin(b); k < p.blocks.end(b); ++k) {
            const IMPL::UNIT& u = p.units[static_cast<size_t>(p.blocks.at(k))];
            if (u.lut == nullptr || u.reg == nullptr) continue;
            lut_used[static_cast<size_t>(next_pair)] = reg_used[static_cast<size_t>(next_pair)] = 1;
            u.lut->set_location_index(static_cast<int>(device.get_lut_site(x, y, next_pair)));
            u.reg->set_location_index(static_cast<int>(device.get_ff_site(x, y, next_pair)));
            ++next_pair;
        }
        int lut = 0, reg = 0;
        for (int k = p.blocks.begin(b); k < p.blocks.end(b); ++k) {
            const IMPL::UNIT& u = p.units[static_cast<size_t>(p.blocks.at(k))];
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
            if (s->get_port_type() == DB_IPORT_CLK) continue;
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
