// The stand-in's router and its hold fix, the placement fabric of a placed design, the
// placer's interconnect delay estimate and the placement of new registers.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/cdb/cdb_re_routing.h"
#include "host/cdb/cdb_routing_nodes.h"
#include "host/cut/cut_atom_util.h"
#include "host/design/design.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/put/put_ranges.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "host/u2b2/u2b2.h"

const char* design_stage_name(DESIGN_STAGE stage) { return stage == DESIGN_STAGE_PLACED ? "placed" : "routed"; }

void design_route(DESIGN& design, bool input_mux_sites, DESIGN_HOLD_FIX* report)
{
    CDB_ATOM_NETLIST& nl = *design.atoms;
    DEV_DEVICE& dev = *design.device;
    MSG_CHECK_IN(dev.get_num_routing_elements() == 0, "RTM", __FILE__);
    const std::vector<CDB_ATOM_NODE*> placed = nl.nodes();
    // Block coordinates by atom id, (0, 0) for an unplaced atom; the chunks of
    // atoms write apart.
    std::vector<std::pair<int, int>> atom_xy(static_cast<size_t>(nl.get_id_bound()), {0, 0});
    put_for_ranges(nl.atom_list().size(), size_t{4096}, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            const CDB_ATOM_NODE* a = nl.atom_list()[i].get();
            DEV_PLACE_INFO pi;
            if (a->get_location_index() >= 0 &&
                dev.get_place_info(static_cast<unsigned int>(a->get_location_index()), pi))
                atom_xy[static_cast<size_t>(a->get_id())] = {pi.x, pi.y};
        }
    });
    auto xy_of = [&](const CDB_ATOM_NODE* a, int& x, int& y) {
        const std::pair<int, int>& xy = atom_xy[static_cast<size_t>(a->get_id())];
        x = xy.first;
        y = xy.second;
    };
    // Whether a data sink enters its cell through a register site: every
    // input of a logic-block cell passes the block's input mux, which holds
    // one, except the data input of the flip-flop paired with its driving
    // LUT (their own connection inside the site pair). Pads and RAM ports
    // have no register site at their mux.
    auto enters_through_site = [&](const CDB_ATOM_NODE* driver, const CDB_ATOM_ITERM* sink) {
        if (!input_mux_sites) return false;
        auto place = [&](const CDB_ATOM_NODE* a, DEV_PLACE_INFO& pi) {
            return a->get_location_index() >= 0 &&
                   dev.get_place_info(static_cast<unsigned int>(a->get_location_index()), pi);
        };
        DEV_PLACE_INFO to, from;
        if (!place(sink->get_my_node(), to) || (to.kind != DEV_SITE_LUT && to.kind != DEV_SITE_FF)) return false;
        const bool paired = to.kind == DEV_SITE_FF && sink->get_port_type() == DB_IPORT_D && place(driver, from) &&
                            from.kind == DEV_SITE_LUT && from.x == to.x && from.y == to.y && from.index == to.index;
        return !paired;
    };
    // The elements of a data sink's route from (xd, yd) to (xs, ys): the
    // wires toward it and its input mux, the route's leaf.
    auto sink_elements = [](int xd, int yd, int xs, int ys) {
        return 1 + static_cast<size_t>((std::abs(xs - xd) + DESIGN_WIRE_SPAN - 1) / DESIGN_WIRE_SPAN +
                                       (std::abs(ys - yd) + DESIGN_WIRE_SPAN - 1) / DESIGN_WIRE_SPAN);
    };
    // Routes take their driver and the elements of their data sinks,
    // numbered in the order walked. The trees (of the routed output terms,
    // in that order) and their room are made here, and where each chunk of
    // atoms starts in both, so that the chunks are laid on the host's
    // threads without allocating.
    constexpr size_t atoms_per_chunk = 256;
    const size_t chunks = (placed.size() + atoms_per_chunk - 1) / atoms_per_chunk;
    // The sizes are counted on the host's threads, a list per chunk of
    // (routed output term, elements, data sinks); the trees are made from
    // them on this thread.
    struct ROUTE_SIZE
    {
        const CDB_ATOM_OTERM* driver;
        size_t elements, sinks;
    };
    std::vector<std::vector<ROUTE_SIZE>> sizes(chunks);
    put_for_ranges(chunks, size_t{1}, [&](size_t first, size_t last) {
        for (size_t c = first; c < last; ++c)
            for (size_t i = c * atoms_per_chunk; i < std::min(placed.size(), (c + 1) * atoms_per_chunk); ++i) {
                const CDB_ATOM_NODE* a = placed[i];
                int xd, yd;
                xy_of(a, xd, yd);
                for (const auto& o : a->oterms()) {
                    size_t elements = 0, sinks = 0;
                    for (const CDB_ATOM_ITERM* s : o->fanout()) {
                        if (cdb_is_clock_port_type(s->get_port_type())) continue;
                        int xs, ys;
                        xy_of(s->get_my_node(), xs, ys);
                        elements += sink_elements(xd, yd, xs, ys);
                        ++sinks;
                    }
                    if (elements != 0) sizes[c].push_back({o.get(), elements, sinks});
                }
            }
    });
    std::vector<CDB_RE_ROUTE_TREE*> trees;
    std::vector<std::pair<size_t, size_t>> chunk_first(chunks);  // (element, tree)
    size_t count = 0;
    for (size_t c = 0; c < chunks; ++c) {
        chunk_first[c] = {count, trees.size()};
        for (const ROUTE_SIZE& r : sizes[c]) {
            trees.push_back(&nl.get_routing().tree(r.driver, 1 + r.elements, r.sinks));
            count += 1 + r.elements;
        }
    }
    std::vector<std::vector<ROUTE_SIZE>>().swap(sizes);
    const unsigned int first_gid = dev.add_routing_elements(count);
    auto lay_chunk = [&](size_t c) {
        unsigned int gid = first_gid + static_cast<unsigned int>(chunk_first[c].first);
        size_t next_tree = chunk_first[c].second;
        for (size_t i = c * atoms_per_chunk; i < std::min(placed.size(), (c + 1) * atoms_per_chunk); ++i) {
            const CDB_ATOM_NODE* a = placed[i];
            int xd, yd;
            xy_of(a, xd, yd);
            for (const auto& o : a->oterms()) {
                bool routed = false;
                for (const CDB_ATOM_ITERM* s : o->fanout())
                    routed = routed || !cdb_is_clock_port_type(s->get_port_type());
                if (!routed) continue;
                CDB_RE_ROUTE_TREE& tree = *trees[next_tree++];
                dev.set_routing_element(gid, xd, yd, DEV_RE_KIND_DRIVER, false);
                tree.nodes.push_back({gid++, -1});
                // Sinks were connected in term order, the leaves' order: each
                // leaf goes at the end.
                for (const CDB_ATOM_ITERM* s : o->fanout()) {
                    if (cdb_is_clock_port_type(s->get_port_type())) continue;
                    int xs, ys;
                    xy_of(s->get_my_node(), xs, ys);
                    int x = xd, y = yd, parent = 0;
                    while (x != xs || y != ys) {
                        char direction;
                        int span;
                        if (x != xs) {
                            const int step = std::min(DESIGN_WIRE_SPAN, std::abs(xs - x));
                            span = xs > x ? step : -step;
                            x += span;
                            direction = 'H';
                        } else {
                            const int step = std::min(DESIGN_WIRE_SPAN, std::abs(ys - y));
                            span = ys > y ? step : -step;
                            y += span;
                            direction = 'V';
                        }
                        dev.set_routing_element(gid, x, y, DEV_RE_KIND_WIRE, true);
                        dev.set_wire_shape(gid, direction, span);
                        tree.nodes.push_back({gid++, parent});
                        parent = static_cast<int>(tree.nodes.size()) - 1;
                    }
                    dev.set_routing_element(gid, xs, ys, DEV_RE_KIND_LEIM, enters_through_site(a, s));
                    tree.nodes.push_back({gid++, parent});
                    tree.sink_leaf[s] = static_cast<int>(tree.nodes.size()) - 1;
                }
            }
        }
    };
    put_for_ranges(chunks, size_t{1}, [&](size_t first, size_t last) {
        for (size_t c = first; c < last; ++c) lay_chunk(c);
    });

    design.stage = DESIGN_STAGE_ROUTED;
    DESIGN_HOLD_FIX fix = design_fix_hold(design);
    if (report != nullptr) *report = std::move(fix);
}

void design_add_placement_fabric(DESIGN& design)
{
    DEV_DEVICE& dev = *design.device;
    MSG_CHECK_IN(dev.get_num_routing_elements() == 0, "RTM", __FILE__);
    size_t sinks = 0;
    for (const CDB_ATOM_NODE* a : design.atoms->nodes())
        for (const auto& o : a->oterms())
            for (const CDB_ATOM_ITERM* s : o->fanout()) sinks += !cdb_is_clock_port_type(s->get_port_type()) ? 1 : 0;
    const size_t blocks = static_cast<size_t>(dev.get_columns() - 2) * static_cast<size_t>(dev.get_rows());
    const size_t per_block = 4 * ((sinks + blocks - 1) / blocks) + 12;
    unsigned int gid = dev.add_routing_elements(per_block * blocks);
    for (int x = 1; x < dev.get_columns() - 1; ++x)
        for (int y = 0; y < dev.get_rows(); ++y)
            for (size_t i = 0; i < per_block; ++i) dev.set_routing_element(gid++, x, y, DEV_RE_KIND_WIRE, true);
}

std::array<int, 4> design_estimated_interconnect_delay(const DESIGN_CORNER_TIMING& t, int xd, int yd, int xs, int ys)
{
    const int wires = (std::abs(xs - xd) + DESIGN_WIRE_SPAN - 1) / DESIGN_WIRE_SPAN +
                      (std::abs(ys - yd) + DESIGN_WIRE_SPAN - 1) / DESIGN_WIRE_SPAN;
    std::array<int, 4> d{};
    for (size_t k = 0; k < 4; ++k) d[k] = 2 * t.local[k] + wires * t.wire[k];
    return d;
}

int design_place_new_registers(DESIGN& design, const std::string& what)
{
    DEV_DEVICE& dev = *design.device;
    const int columns = dev.get_columns(), rows = dev.get_rows(), sites = dev.get_sites_per_block();
    auto block_of = [&](const CDB_ATOM_NODE* a, int& x, int& y) {
        DEV_PLACE_INFO pi;
        if (a == nullptr || a->get_location_index() < 0 ||
            !dev.get_place_info(static_cast<unsigned int>(a->get_location_index()), pi))
            return false;
        x = pi.x;
        y = pi.y;
        return true;
    };
    // The flip-flop sites in use, by block and index.
    std::vector<char> taken(static_cast<size_t>(columns) * static_cast<size_t>(rows) * static_cast<size_t>(sites), 0);
    auto slot = [&](int x, int y, int i) {
        return (static_cast<size_t>(x) * static_cast<size_t>(rows) + static_cast<size_t>(y)) *
                   static_cast<size_t>(sites) +
               static_cast<size_t>(i);
    };
    std::vector<CDB_ATOM_NODE*> unplaced;
    for (CDB_ATOM_NODE* a : design.atoms->nodes()) {
        DEV_PLACE_INFO pi;
        if (a->get_location_index() >= 0 &&
            dev.get_place_info(static_cast<unsigned int>(a->get_location_index()), pi) && pi.kind == DEV_SITE_FF)
            taken[slot(pi.x, pi.y, pi.index)] = 1;
        else if (a->is_ff() && a->get_location_index() < 0)
            unplaced.push_back(a);
    }
    int count = 0;
    for (CDB_ATOM_NODE* f : unplaced) {
        // The anchor: the data driver's block, else the first fan-out's.
        int ax = 1, ay = 0;
        const CDB_ATOM_ITERM* d = f->get_input_term_by_type(DB_IPORT_D);
        const CDB_ATOM_OTERM* src = d != nullptr ? d->get_source() : nullptr;
        if (src == nullptr || !block_of(src->get_my_node(), ax, ay)) {
            bool found = false;
            for (const auto& o : f->oterms())
                for (const CDB_ATOM_ITERM* s : o->fanout())
                    if (!found) found = block_of(s->get_my_node(), ax, ay);
        }
        ax = std::min(std::max(ax, 1), columns - 2);
        // Rings of blocks at Manhattan distance r, in x then y order.
        bool done = false;
        for (int r = 0; !done && r <= columns + rows; ++r)
            for (int x = std::max(1, ax - r); !done && x <= std::min(columns - 2, ax + r); ++x) {
                const int dy = r - std::abs(x - ax);
                for (int y : {ay - dy, ay + dy}) {
                    if (done || y < 0 || y >= rows || (dy == 0 && y != ay - dy)) continue;
                    for (int i = 0; i < sites && !done; ++i)
                        if (!taken[slot(x, y, i)]) {
                            taken[slot(x, y, i)] = 1;
                            f->set_location_index(static_cast<int>(dev.get_ff_site(x, y, i)));
                            // At a logic-block site it is a logic-block
                            // flip-flop, whatever kind its maker gave it.
                            f->set_element_kind(CUT_REGISTER_KIND_LAB_FF);
                            done = true;
                        }
                }
            }
        if (!done) throw DESIGN_INPUT_ERROR(what + ": no free flip-flop site for " + f->get_string_hpath());
        ++count;
    }
    return count;
}

void design_early_retime_iterms(const DESIGN& design, std::vector<CDB_ATOM_ITERM*>& dedicated,
                                std::vector<CDB_ATOM_ITERM*>& shared)
{
    const DEV_DEVICE& dev = *design.device;
    auto block_of = [&](const CDB_ATOM_NODE* a, int& x, int& y) {
        DEV_PLACE_INFO pi;
        if (a->get_location_index() < 0 || !dev.get_place_info(static_cast<unsigned int>(a->get_location_index()), pi))
            return false;
        x = pi.x;
        y = pi.y;
        return true;
    };
    for (const CDB_ATOM_NODE* a : design.atoms->nodes()) {
        int xs = 0, ys = 0;
        const bool placed = block_of(a, xs, ys);
        for (const auto& t : a->iterms()) {
            const CDB_ATOM_OTERM* src = t->get_source();
            if (src == nullptr || cdb_is_clock_port_type(t->get_port_type()) || t->get_global_kind() == 2) continue;
            int xd = 0, yd = 0;
            if (placed && block_of(src->get_my_node(), xd, yd) && xd == xs && yd == ys) {
                dedicated.push_back(t.get());
                continue;
            }
            // Another input of the atom on the same signal enters the block
            // on the same line.
            for (const auto& u : a->iterms())
                if (u.get() != t.get() && u->get_source() == src && !cdb_is_clock_port_type(u->get_port_type())) {
                    shared.push_back(t.get());
                    break;
                }
        }
    }
}

std::vector<std::vector<std::string>> design_routed_nets_per_clock(const DESIGN& design)
{
    std::vector<std::vector<std::string>> nets(design.clocks.size());
    const CDB_ATOM_NETLIST& nl = *design.atoms;
    for (const CDB_ATOM_NODE* a : nl.nodes())
        for (const auto& o : a->oterms()) {
            if (nl.get_routing().find_tree(o.get()) == nullptr) continue;
            std::vector<char> reaches(design.clocks.size(), 0);
            for (const CDB_ATOM_ITERM* s : o->fanout()) {
                if (cdb_is_clock_port_type(s->get_port_type())) continue;
                const CDB_ATOM_ITERM* clk = nullptr;
                for (const auto& t : s->get_my_node()->iterms())
                    if (clk == nullptr && cdb_is_clock_port_type(t->get_port_type())) clk = t.get();
                const CDB_ATOM_OTERM* src = clk != nullptr ? clk->get_source() : nullptr;
                if (src == nullptr) continue;
                for (size_t c = 0; c < design.clocks.size(); ++c)
                    if (design.clocks[c].source_atom == src->get_my_node()->get_id()) reaches[c] = 1;
            }
            for (size_t c = 0; c < design.clocks.size(); ++c)
                if (reaches[c]) nets[c].push_back(o->get_net_name());
        }
    return nets;
}

namespace {

bool l_marked_unplaced(const CDB_ATOM_NODE* a)
{
    return a != nullptr && a->is_ff() && a->get_element_kind() == CUT_REGISTER_KIND_DRIX &&
           a->get_location_index() == -1;
}

// A final consumer of a net routed around marked registers and how many
// marked registers lie between it and the true driver.
struct L_CONSUMER
{
    const CDB_ATOM_ITERM* sink;
    int depth;
};

// The top-level device ports of the given pads, in their order
// (design_map_top_level_ports).
int l_map_top_level_ports(DESIGN& design, const std::vector<const CDB_ATOM_NODE*>& pads);

}  // namespace

int design_route_around_marked_registers(DESIGN& design)
{
    CDB_ATOM_NETLIST& nl = *design.atoms;
    DEV_DEVICE& dev = *design.device;
    CDB_RE_ROUTING& routing = nl.get_routing();
    auto xy_of = [&](const CDB_ATOM_NODE* a, int& x, int& y) {
        DEV_PLACE_INFO pi;
        x = y = 0;
        if (a->get_location_index() >= 0 &&
            dev.get_place_info(static_cast<unsigned int>(a->get_location_index()), pi)) {
            x = pi.x;
            y = pi.y;
        }
    };
    auto wires_between = [](int xd, int yd, int xs, int ys) {
        return (std::abs(xs - xd) + DESIGN_WIRE_SPAN - 1) / DESIGN_WIRE_SPAN +
               (std::abs(ys - yd) + DESIGN_WIRE_SPAN - 1) / DESIGN_WIRE_SPAN;
    };
    // The nets to route again, in atom and output order, with their
    // consumers and passed registers in flat lists, and the elements they
    // take: all elements are added at once and numbered in that order.
    struct L_NET
    {
        const CDB_ATOM_NODE* driver;
        const CDB_ATOM_OTERM* term;
        size_t first_consumer, first_passed, elements;
    };
    std::vector<L_NET> nets;
    std::vector<L_CONSUMER> consumers;
    std::vector<const CDB_ATOM_OTERM*> passed;
    std::vector<std::tuple<const CDB_ATOM_OTERM*, size_t, int>> stack;
    // One walk over the atoms finds each atom's place in atom order, the
    // pads and the drivers of marked registers' data inputs: only those
    // drivers' nets can reach a marked register through a data input.
    std::vector<int> position(static_cast<size_t>(nl.get_id_bound()), -1);
    std::vector<const CDB_ATOM_NODE*> pads, drivers;
    int at = 0;
    for (CDB_ATOM_ITERATOR<false> it(&nl, CDB_TRAVERSE::FLATTEN); !it.at_end(); ++it, ++at) {
        const CDB_ATOM_NODE* a = *it;
        const size_t id = static_cast<size_t>(a->get_id());
        // Child netlists' atoms may lie beyond the netlist's own ids.
        if (id >= position.size()) position.resize(std::max(id + 1, 2 * position.size()), -1);
        position[id] = at;
        if (a->is_io_ibuf() || a->is_io_obuf()) pads.push_back(a);
        if (!l_marked_unplaced(a) || a->get_output_term_by_type(DB_OPORT_REG_OUT, 0) == nullptr) continue;
        for (const auto& d : a->iterms()) {
            if (d == nullptr || d->get_port_type() != DB_IPORT_D) continue;
            const CDB_ATOM_OTERM* src = d->get_source(CDB_TRAVERSE::FLATTEN);
            const CDB_ATOM_NODE* driver = src != nullptr ? src->get_my_node() : nullptr;
            if (driver != nullptr && !l_marked_unplaced(driver)) drivers.push_back(driver);
        }
    }
    // In atom order; a driver outside the walk has no net routed again.
    const auto place_of = [&](const CDB_ATOM_NODE* a) {
        const size_t id = static_cast<size_t>(a->get_id());
        return id < position.size() ? position[id] : -1;
    };
    const auto outside = [&](const CDB_ATOM_NODE* a) { return place_of(a) < 0; };
    drivers.erase(std::remove_if(drivers.begin(), drivers.end(), outside), drivers.end());
    std::sort(drivers.begin(), drivers.end(),
              [&](const CDB_ATOM_NODE* x, const CDB_ATOM_NODE* y) { return place_of(x) < place_of(y); });
    drivers.erase(std::unique(drivers.begin(), drivers.end()), drivers.end());
    size_t total = 0;
    for (const CDB_ATOM_NODE* a : drivers) {
        for (const auto& o : a->oterms()) {
            // The consumers in depth-first fan-out order through the data
            // inputs of marked registers (each register once: a loop of them
            // ends where it closes).
            const size_t first_consumer = consumers.size(), first_passed = passed.size();
            stack.assign(1, {o.get(), 0, 0});
            while (!stack.empty()) {
                auto& [term, at, depth] = stack.back();
                const auto& fanout = term->fanout();
                if (at == fanout.size()) {
                    stack.pop_back();
                    continue;
                }
                const CDB_ATOM_ITERM* sink = fanout[at++];
                const int d = depth;
                if (cdb_is_clock_port_type(sink->get_port_type())) continue;
                const CDB_ATOM_NODE* s = sink->get_my_node();
                const CDB_ATOM_OTERM* q = l_marked_unplaced(s) && sink->get_port_type() == DB_IPORT_D
                                              ? s->get_output_term_by_type(DB_OPORT_REG_OUT, 0)
                                              : nullptr;
                if (q == nullptr || std::find(passed.begin() + static_cast<std::ptrdiff_t>(first_passed),
                                              passed.end(), q) != passed.end()) {
                    consumers.push_back({sink, d});
                    continue;
                }
                passed.push_back(q);
                stack.emplace_back(q, 0, d + 1);
            }
            if (passed.size() == first_passed) {
                consumers.resize(first_consumer);
                continue;
            }
            size_t elements = 0;
            if (consumers.size() != first_consumer) {
                int xd, yd;
                xy_of(a, xd, yd);
                elements = 1;
                for (size_t c = first_consumer; c < consumers.size(); ++c) {
                    int xs, ys;
                    xy_of(consumers[c].sink->get_my_node(), xs, ys);
                    elements += static_cast<size_t>(std::max(wires_between(xd, yd, xs, ys), consumers[c].depth)) + 1;
                }
            }
            nets.push_back({a, o.get(), first_consumer, first_passed, elements});
            total += elements;
        }
    }
    if (nets.empty()) return 0;
    unsigned int gid = total != 0 ? dev.add_routing_elements(total) : 0;
    std::vector<std::pair<const CDB_ATOM_ITERM*, int>> leaves;
    for (size_t n = 0; n < nets.size(); ++n) {
        const L_NET& net = nets[n];
        const size_t last_consumer = n + 1 < nets.size() ? nets[n + 1].first_consumer : consumers.size();
        const size_t last_passed = n + 1 < nets.size() ? nets[n + 1].first_passed : passed.size();
        routing.erase(net.term);
        for (size_t p = net.first_passed; p < last_passed; ++p) routing.erase(passed[p]);
        if (net.elements == 0) continue;
        int xd, yd;
        xy_of(net.driver, xd, yd);
        CDB_RE_ROUTE_TREE& tree = routing.tree(net.term, net.elements, last_consumer - net.first_consumer);
        dev.set_routing_element(gid, xd, yd, DEV_RE_KIND_DRIVER, false);
        tree.nodes.push_back({gid++, -1});
        leaves.clear();
        for (size_t c = net.first_consumer; c < last_consumer; ++c) {
            const L_CONSUMER& consumer = consumers[c];
            int xs, ys;
            xy_of(consumer.sink->get_my_node(), xs, ys);
            int x = xd, y = yd, parent = 0, sites = 0;
            auto add = [&](int ex, int ey, DEV_RE_KIND kind, bool site) {
                dev.set_routing_element(gid, ex, ey, kind, site);
                // The route graph's link into the new element.
                dev.add_route_fanout(tree.nodes[static_cast<size_t>(parent)].gid, gid);
                tree.nodes.push_back({gid, parent});
                parent = static_cast<int>(tree.nodes.size()) - 1;
                return gid++;
            };
            while (x != xs || y != ys) {
                const bool horizontal = x != xs;
                const int gap = horizontal ? xs - x : ys - y;
                const int step = std::min(DESIGN_WIRE_SPAN, std::abs(gap));
                const int span = gap > 0 ? step : -step;
                (horizontal ? x : y) += span;
                dev.set_wire_shape(add(x, y, DEV_RE_KIND_WIRE, true), horizontal ? 'H' : 'V', span);
                ++sites;
            }
            // A register-aware router's local wires where the path holds
            // fewer register sites than marked registers.
            for (; sites < consumer.depth; ++sites) add(xs, ys, DEV_RE_KIND_WIRE, true);
            add(xs, ys, DEV_RE_KIND_LEIM, false);
            leaves.emplace_back(consumer.sink, parent);
        }
        tree.sink_leaf.assign(leaves);
    }
    // The built nodes follow the nets routed again and the trees erased.
    std::vector<const CDB_ATOM_OTERM*> changed;
    changed.reserve(nets.size() + passed.size());
    for (const L_NET& net : nets) changed.push_back(net.term);
    changed.insert(changed.end(), passed.begin(), passed.end());
    cdb_update_routing_nodes(routing, changed);
    l_map_top_level_ports(design, pads);
    return static_cast<int>(nets.size());
}

int design_map_top_level_ports(DESIGN& design)
{
    std::vector<const CDB_ATOM_NODE*> pads;
    for (const CDB_ATOM_NODE* a : design.atoms->nodes())
        if (a->is_io_ibuf() || a->is_io_obuf()) pads.push_back(a);
    return l_map_top_level_ports(design, pads);
}

namespace {

int l_map_top_level_ports(DESIGN& design, const std::vector<const CDB_ATOM_NODE*>& pads)
{
    DEV_DEVICE& dev = *design.device;
    U2B2_PORT_MAP_DB* maps = DBCM_BUNDLE_SINGLETON::get_bundle()->get_u2b2_port_map_db();
    dev.clear_top_level_ports();
    maps->clear_atom_port_maps();
    const CDB_RE_ROUTING& routing = design.atoms->get_routing();
    int ports = 0;
    auto add = [&](const U2B2_LOGICAL_PORT& term, unsigned int gid) {
        maps->set_port_map(term, U2B2_PORT_MAP_TOP_LEVEL, {{DEV_TOP_LEVEL_PORT_BLOCK, dev.add_top_level_port(gid)}});
        ++ports;
    };
    for (const CDB_ATOM_NODE* a : pads) {
        if (a->is_io_ibuf()) {
            for (const auto& o : a->oterms()) {
                const CDB_RE_ROUTE_TREE* tree = routing.find_tree(o.get());
                if (tree != nullptr && !tree->nodes.empty())
                    add(U2B2_LOGICAL_PORT_FACTORY::create(o.get()), tree->nodes[0].gid);
            }
        } else if (a->is_io_obuf()) {
            for (const auto& i : a->iterms()) {
                const CDB_ATOM_OTERM* src = i != nullptr ? i->get_source() : nullptr;
                const CDB_RE_ROUTE_TREE* tree = src != nullptr ? routing.find_tree(src) : nullptr;
                // Routed around marked registers, the pad hangs in the tree
                // of the true driver (a loop of marks ends the walk).
                for (size_t hops = 0; tree == nullptr && src != nullptr && hops < design.atoms->atom_list().size();
                     ++hops) {
                    const CDB_ATOM_NODE* r = src->get_my_node();
                    if (!r->is_ff() || r->get_element_kind() != CUT_REGISTER_KIND_DRIX) break;
                    const CDB_ATOM_ITERM* d = r->get_input_term_by_type(DB_IPORT_D, 0);
                    src = d != nullptr ? d->get_source() : nullptr;
                    tree = src != nullptr ? routing.find_tree(src) : nullptr;
                }
                if (tree == nullptr) continue;
                const auto leaf = tree->sink_leaf.find(i.get());
                if (leaf != tree->sink_leaf.end() && leaf->second >= 0)
                    add(U2B2_LOGICAL_PORT_FACTORY::create(i.get()), tree->nodes[static_cast<size_t>(leaf->second)].gid);
            }
        }
    }
    return ports;
}

}  // namespace

// ---------------------------------------------------------------------------
// Hold fixing
// ---------------------------------------------------------------------------

namespace {

// A routed data connection: its tree and sink, and its edge in the timing
// netlist the fix analyses.
struct L_CONNECTION
{
    CDB_RE_ROUTE_TREE* tree;
    const CDB_ATOM_ITERM* sink;
    TDB_EDGE* edge;
    // Given up: setup allows no more delay, or the route has no element to
    // go around before its leaf.
    bool done = false;
};

std::string l_sink_name(const CDB_ATOM_ITERM* s) { return s->get_my_node()->get_string_hpath() + "|" + s->get_port_name(); }

// Per node of a route tree: whether other nodes hang below it, and how many
// sinks leave from it.
struct L_TREE_SHAPE
{
    std::vector<char> has_child;
    std::vector<int> sinks_at;
};

L_TREE_SHAPE l_tree_shape(const CDB_RE_ROUTE_TREE& tree)
{
    L_TREE_SHAPE shape;
    shape.has_child.assign(tree.nodes.size(), 0);
    shape.sinks_at.assign(tree.nodes.size(), 0);
    for (const CDB_RE_ROUTE_TREE::NODE& node : tree.nodes)
        if (node.parent >= 0) shape.has_child[static_cast<size_t>(node.parent)] = 1;
    for (const auto& l : tree.sink_leaf)
        if (l.second >= 0) ++shape.sinks_at[static_cast<size_t>(l.second)];
    return shape;
}

// A detour of n elements (gids first, first + 1, ...) laid in front of a
// tree's node `leaf`.
struct L_DETOUR
{
    CDB_RE_ROUTE_TREE* tree;
    int leaf;
    unsigned int first;
    int n;
};

// Puts the detours into their trees: each one's elements just before its
// leaf in the node order, the first one below the leaf's parent, the leaf
// below the last one; the other nodes keep their order. One pass per tree,
// whatever the number of its detours (at most one per leaf).
void l_insert_detours(std::vector<L_DETOUR>& detours)
{
    std::stable_sort(detours.begin(), detours.end(), [](const L_DETOUR& a, const L_DETOUR& b) {
        return a.tree != b.tree ? std::less<const CDB_RE_ROUTE_TREE*>()(a.tree, b.tree) : a.leaf < b.leaf;
    });
    std::vector<int> moved;
    std::vector<CDB_RE_ROUTE_TREE::NODE> nodes;
    std::vector<std::pair<const CDB_ATOM_ITERM*, int>> leaves;
    for (size_t first = 0, last = 0; first < detours.size(); first = last) {
        CDB_RE_ROUTE_TREE& tree = *detours[first].tree;
        for (last = first; last < detours.size() && detours[last].tree == &tree;) ++last;
        // Where each old node goes.
        const size_t size = tree.nodes.size();
        moved.resize(size);
        int shift = 0;
        for (size_t j = 0, k = first; j < size; ++j) {
            for (; k < last && static_cast<size_t>(detours[k].leaf) == j; ++k) shift += detours[k].n;
            moved[j] = static_cast<int>(j) + shift;
        }
        nodes.clear();
        nodes.reserve(size + static_cast<size_t>(shift));
        for (size_t j = 0, k = first; j < size; ++j) {
            const int parent = tree.nodes[j].parent;
            int above = parent < 0 ? parent : moved[static_cast<size_t>(parent)];
            if (k < last && static_cast<size_t>(detours[k].leaf) == j) {
                for (int e = 0; e < detours[k].n; ++e) {
                    nodes.push_back({detours[k].first + static_cast<unsigned int>(e), above});
                    above = static_cast<int>(nodes.size()) - 1;
                }
                ++k;
            }
            nodes.push_back({tree.nodes[j].gid, above});
        }
        tree.nodes.assign(nodes.begin(), nodes.end());
        leaves.clear();
        for (const auto& l : tree.sink_leaf)
            leaves.emplace_back(l.first, l.second < 0 ? l.second : moved[static_cast<size_t>(l.second)]);
        tree.sink_leaf.assign(leaves);
    }
    detours.clear();
}

}  // namespace

DESIGN_HOLD_FIX design_fix_hold(DESIGN& design)
{
    DESIGN_HOLD_FIX out;
    if (design.clocks.empty()) return out;
    DEV_DEVICE& dev = *design.device;
    DESIGN_TIMING timing = design_build_timing(design);
    TDB_NETLIST* nl = timing.netlist.get();
    STA_TIMER_ENGINE& engine = *timing.engine;
    const int nc = nl->get_num_corners();
    CDB_RE_ROUTING& routing = design.atoms->get_routing();

    std::vector<L_CONNECTION> connections;
    std::vector<int> connection_of(static_cast<size_t>(nl->get_edge_count()), -1);  // by edge id
    for (const CDB_ATOM_NODE* a : design.atoms->nodes())
        for (const auto& o : a->oterms()) {
            if (routing.find_tree(o.get()) == nullptr) continue;
            CDB_RE_ROUTE_TREE& tree = routing.tree(o.get());
            const TDB_NODE* drv = nl->get_tdb_node_from_oterm(o.get());
            if (drv == nullptr) continue;
            for (const CDB_ATOM_ITERM* s : o->fanout()) {
                if (cdb_is_clock_port_type(s->get_port_type()) || tree.sink_leaf.find(s) == tree.sink_leaf.end())
                    continue;
                const TDB_NODE* sn = nl->get_tdb_node_from_iterm(s);
                if (sn == nullptr) continue;
                for (TDB_EDGE_ITER it = sn->begin_fanin(); it.m_edge_id != -1; ++it)
                    if ((*it)->get_src_id() == drv->get_id()) {
                        connection_of[static_cast<size_t>((*it)->get_id())] = static_cast<int>(connections.size());
                        connections.push_back({&tree, s, *it});
                        break;
                    }
            }
        }

    // A detour element's delays per corner: the wire's.
    std::vector<int> wire_min(static_cast<size_t>(nc)), wire_max(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c) {
        const std::array<int, 4>& w = design.corners[static_cast<size_t>(c)].wire;
        wire_max[static_cast<size_t>(c)] = std::max(w[0], w[2]);
        wire_min[static_cast<size_t>(c)] = std::min(w[1], w[3]);
    }

    std::vector<char> candidate(connections.size(), 0);
    std::vector<std::vector<int>> hold(connections.size()), margin(connections.size());
    std::map<const CDB_ATOM_ITERM*, size_t> detour_of;  // sink -> its entry in out.detours
    std::vector<unsigned char> state;                   // per node: 0 unknown, 1 open, 2 clear, 3 blocked
    for (;;) {
        engine.perform_analysis(3);
        ++out.rounds;
        // The worst setup slack of each sub-domain, per corner.
        std::vector<int> setup_at(static_cast<size_t>(nc), -1), hold_at(static_cast<size_t>(nc), -1);
        std::vector<std::vector<int>> worst(static_cast<size_t>(nc));
        for (int c = 0; c < nc; ++c) {
            setup_at[static_cast<size_t>(c)] = engine.find_analysis(STA_ANALYSIS_SETUP, nl->get_corner(c));
            hold_at[static_cast<size_t>(c)] = engine.find_analysis(STA_ANALYSIS_HOLD, nl->get_corner(c));
            const STA_TIMER_ENGINE::ANALYSIS& a = engine.get_analysis(setup_at[static_cast<size_t>(c)]);
            std::vector<int>& w = worst[static_cast<size_t>(c)];
            w.assign(a.sub_domains.size(), TDB_UNCONSTRAINED_SLACK);
            std::vector<std::pair<int, int>> slacks;
            for (size_t sd = 0; sd < a.sub_domains.size(); ++sd) {
                a.node_slacks(sd, slacks);
                for (const auto& [node, slack] : slacks)
                    if (slack != STA_INVALID_SLACK) w[sd] = std::min(w[sd], slack);
            }
        }
        // Each connection's hold slack and setup margin (its setup slack
        // above its sub-domain's worst) per corner.
        bool any = false;
        for (size_t i = 0; i < connections.size(); ++i) {
            candidate[i] = 0;
            if (connections[i].done) continue;
            const int id = connections[i].edge->get_id();
            hold[i].assign(static_cast<size_t>(nc), TDB_UNCONSTRAINED_SLACK);
            margin[i].assign(static_cast<size_t>(nc), TDB_UNCONSTRAINED_SLACK);
            bool negative = false;
            for (int c = 0; c < nc; ++c) {
                int& h = hold[i][static_cast<size_t>(c)];
                engine.for_each_edge_record(hold_at[static_cast<size_t>(c)], id,
                                            [&](const STA_SUB_DOMAIN& sd, int slack, int, int) {
                                                if (!sd.false_path) h = std::min(h, slack);
                                            });
                negative = negative || h < 0;
                const STA_TIMER_ENGINE::ANALYSIS& a = engine.get_analysis(setup_at[static_cast<size_t>(c)]);
                int& m = margin[i][static_cast<size_t>(c)];
                engine.for_each_edge_record(setup_at[static_cast<size_t>(c)], id,
                                            [&](const STA_SUB_DOMAIN& sd, int slack, int, int) {
                                                if (sd.false_path) return;
                                                const size_t k = static_cast<size_t>(&sd - a.sub_domains.data());
                                                m = std::min(m, slack - worst[static_cast<size_t>(c)][k]);
                                            });
            }
            candidate[i] = negative ? 1 : 0;
            any = any || negative;
        }
        if (!any) break;
        // A candidate is fixed this round when no other candidate lies on its
        // paths before they reach a keeper: the fixes of a round then share
        // no path, and each one's slacks move by its own detour alone.
        state.assign(static_cast<size_t>(nl->get_node_count()), 0);
        auto data_fanout = [&](const TDB_EDGE* e) {
            if (e->is_cut()) return false;
            const TDB_NODE* d = e->get_dst_node(nl);
            return d != nullptr && (!d->is_reg_or_latch() || e->get_fanin_type() == TDB_EDGE_FANIN_TYPE_SYNCH);
        };
        auto blocked_below = [&](int start) {
            std::vector<int> stack{start};
            while (!stack.empty()) {
                const int v = stack.back();
                unsigned char& sv = state[static_cast<size_t>(v)];
                const TDB_NODE* node = nl->get_node(v);
                if (sv == 0) {
                    sv = 1;
                    if (node->is_keeper()) continue;
                    for (TDB_EDGE_ITER it = node->begin_fanout(); it.m_edge_id != -1; ++it) {
                        const TDB_EDGE* e = *it;
                        if (!data_fanout(e)) continue;
                        const int w = e->get_dst_id();
                        if (state[static_cast<size_t>(w)] == 0) stack.push_back(w);
                    }
                    continue;
                }
                stack.pop_back();
                if (sv != 1) continue;
                bool blocked = false;
                if (!node->is_keeper())
                    for (TDB_EDGE_ITER it = node->begin_fanout(); it.m_edge_id != -1 && !blocked; ++it) {
                        const TDB_EDGE* e = *it;
                        if (!data_fanout(e)) continue;
                        const int k = connection_of[static_cast<size_t>(e->get_id())];
                        // A node still open is on a loop the analysis cut.
                        blocked = (k >= 0 && candidate[static_cast<size_t>(k)]) ||
                                  state[static_cast<size_t>(e->get_dst_id())] == 3;
                    }
                sv = blocked ? 3 : 2;
            }
            return state[static_cast<size_t>(start)] == 3;
        };
        bool changed = false;
        TDB_NETLIST::EDGE_DELAY_BATCH batch(nl);
        std::vector<L_DETOUR> detours;
        std::map<const CDB_RE_ROUTE_TREE*, L_TREE_SHAPE> shapes;
        auto shape_of = [&](const CDB_RE_ROUTE_TREE* tree) -> const L_TREE_SHAPE& {
            auto [it, fresh] = shapes.try_emplace(tree);
            if (fresh) it->second = l_tree_shape(*tree);
            return it->second;
        };
        for (size_t i = 0; i < connections.size(); ++i) {
            if (!candidate[i]) continue;
            L_CONNECTION& cn = connections[i];
            if (blocked_below(cn.edge->get_dst_id())) continue;
            // Elements for hold at every corner, and what setup allows.
            int need = 0, allow = INT_MAX;
            for (int c = 0; c < nc; ++c) {
                const size_t k = static_cast<size_t>(c);
                if (hold[i][k] < 0 && wire_min[k] > 0) need = std::max(need, (-hold[i][k] + wire_min[k] - 1) / wire_min[k]);
                if (margin[i][k] != TDB_UNCONSTRAINED_SLACK && wire_max[k] > 0)
                    allow = std::min(allow, std::max(0, margin[i][k]) / wire_max[k]);
            }
            const int n = std::min(need, allow);
            // The detour goes in front of the sink's leaf, which must be an
            // element of its own below another. A round's detours leave the
            // other leaves' shape as it was, so the shape is read once per
            // tree and round and the tree rewritten once, after the round.
            CDB_RE_ROUTE_TREE& tree = *cn.tree;
            const int leaf = tree.sink_leaf.at(cn.sink);
            const L_TREE_SHAPE& shape = shape_of(cn.tree);
            const bool alone = leaf > 0 && tree.nodes[static_cast<size_t>(leaf)].parent >= 0 &&
                               !shape.has_child[static_cast<size_t>(leaf)] &&
                               shape.sinks_at[static_cast<size_t>(leaf)] == 1;
            if (n < need || !alone) {
                cn.done = true;
                out.setup_limited.push_back(l_sink_name(cn.sink));
            }
            if (n == 0 || !alone) continue;
            // n wires out and back at the sink's block, each with a register
            // site, between the leaf and its parent.
            DEV_ROUTE_INFO at;
            dev.get_route_info(tree.nodes[static_cast<size_t>(leaf)].gid, at);
            const int dx = at.x + 1 < dev.get_columns() - 1 ? 1 : -1;
            const unsigned int first = dev.add_routing_elements(static_cast<size_t>(n));
            for (int e = 0; e < n; ++e) {
                const unsigned int gid = first + static_cast<unsigned int>(e);
                dev.set_routing_element(gid, at.x, at.y, DEV_RE_KIND_WIRE, true);
                dev.set_wire_shape(gid, 'H', e % 2 == 0 ? dx : -dx);
            }
            detours.push_back({cn.tree, leaf, first, n});
            // The connection's edge takes the detour's delays.
            for (int c = 0; c < nc; ++c) {
                const TDB_CORNER* corner = nl->get_corner(c);
                const std::array<int, 4>& w = design.corners[static_cast<size_t>(c)].wire;
                int d[4];
                cn.edge->get_4_delays(d[0], d[1], d[2], d[3], corner);
                batch.set_4_delays(cn.edge, d[0] + n * w[0], d[1] + n * w[1], d[2] + n * w[2], d[3] + n * w[3],
                                   corner);
            }
            auto [entry, fresh] = detour_of.emplace(cn.sink, out.detours.size());
            if (fresh) out.detours.push_back({l_sink_name(cn.sink), {}});
            for (int e = 0; e < n; ++e)
                out.detours[entry->second].elements.push_back(first + static_cast<unsigned int>(e));
            changed = true;
        }
        l_insert_detours(detours);
        shapes.clear();
        if (!changed) break;
    }
    return out;
}
