#include "host/design/design.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_group.h>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/cfg/cfg.h"
#include "host/clk/clk.h"
#include "host/cut/cut_atom_util.h"
#include "host/design/design_assignments.h"
#include "host/design/design_file_text.h"
#include "host/design/design_limits.h"
#include "host/dygr/dygr.h"
#include "host/fio/fio_file_system.h"
#include "host/fio/fio_temporaries.h"
#include "host/hdb/hdb.h"
#include "host/mem/mem.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/put/put_ranges.h"
#include "host/sta/sta_timing_setup.h"

using nlohmann::json;

bool DESIGN_CORNER_TIMING::operator==(const DESIGN_CORNER_TIMING& o) const
{
    return name == o.name && process == o.process && temperature == o.temperature && voltage == o.voltage &&
           lut == o.lut && wire == o.wire && local == o.local && clock_base == o.clock_base &&
           clock_step == o.clock_step && reg == o.reg && ram == o.ram && drix == o.drix &&
           drix_bypass == o.drix_bypass && ff_bypass == o.ff_bypass && clock_last_hop == o.clock_last_hop &&
           clock_last_hop_drix == o.clock_last_hop_drix;
}

namespace {
// The register location a last clock hop ends at (named by its clock mux or
// by itself) and that location's clock mux.
void l_clock_hop_end(const DEV_DEVICE& d, unsigned int to_gid, unsigned int& location, unsigned int& mux)
{
    DEV_CLOCK_ELEMENT element;
    const bool is_clock = d.get_clock_element(to_gid, element);
    location = is_clock ? element.location : to_gid;
    mux = is_clock ? to_gid : d.get_clock_mux_gid(to_gid);
}
}  // namespace

namespace {
// The register location a last clock hop ends at; DEV_ILLEGAL_GLOBAL_ID when
// the pair is no last clock hop.
unsigned int l_last_hop_location(const DEV_DEVICE& d, unsigned int tapoff_gid, unsigned int to_gid)
{
    DEV_ROUTE_INFO tapoff;
    if (!d.get_route_info(tapoff_gid, tapoff) || tapoff.element != DEV_ELEMENT_ROW_CLOCK_TAPOFF)
        return DEV_ILLEGAL_GLOBAL_ID;
    unsigned int location, mux;
    l_clock_hop_end(d, to_gid, location, mux);
    if (location == DEV_ILLEGAL_GLOBAL_ID || mux == DEV_ILLEGAL_GLOBAL_ID || !d.has_route_fanin(mux, tapoff_gid))
        return DEV_ILLEGAL_GLOBAL_ID;
    return location;
}
}  // namespace

bool design_is_clock_last_hop(const DEV_DEVICE& d, unsigned int tapoff_gid, unsigned int to_gid)
{
    return l_last_hop_location(d, tapoff_gid, to_gid) != DEV_ILLEGAL_GLOBAL_ID;
}

namespace {
// Whether a last clock hop (checked) ends at a routing-fabric register.
bool l_clock_last_hop_to_drix(const DEV_DEVICE& d, unsigned int tapoff_gid, unsigned int to_gid)
{
    const unsigned int location = l_last_hop_location(d, tapoff_gid, to_gid);
    MSG_CHECK_IN(location != DEV_ILLEGAL_GLOBAL_ID, "RTM", __FILE__);
    return d.is_routing_gid(location);
}
}  // namespace

const std::array<int, 4>* design_find_clock_last_hop_delay(const DESIGN_CORNER_TIMING& t, const DEV_DEVICE& d,
                                                           unsigned int tapoff_gid, unsigned int to_gid)
{
    // The corners of one hop are asked one after another: each thread keeps
    // the last hop's location for the device's clock network.
    struct MEMO
    {
        unsigned long long serial = 0;
        unsigned int tapoff_gid = 0;
        unsigned int to_gid = 0;
        unsigned int location = DEV_ILLEGAL_GLOBAL_ID;
    };
    thread_local MEMO t_memo;
    const unsigned long long serial = d.get_clock_network_serial();
    if (t_memo.serial != serial || t_memo.tapoff_gid != tapoff_gid || t_memo.to_gid != to_gid)
        t_memo = MEMO{serial, tapoff_gid, to_gid, l_last_hop_location(d, tapoff_gid, to_gid)};
    const unsigned int location = t_memo.location;
    if (location == DEV_ILLEGAL_GLOBAL_ID) return nullptr;
    return d.is_routing_gid(location) ? &t.clock_last_hop_drix : &t.clock_last_hop;
}

std::array<int, 4> design_clock_last_hop_delay(const DESIGN_CORNER_TIMING& t, const DEV_DEVICE& d,
                                               unsigned int tapoff_gid, unsigned int to_gid)
{
    const std::array<int, 4>* delay = design_find_clock_last_hop_delay(t, d, tapoff_gid, to_gid);
    MSG_CHECK_IN(delay != nullptr, "RTM", __FILE__);
    return *delay;
}

int DESIGN::find_clock(const std::string& clock_name) const
{
    for (size_t i = 0; i < clocks.size(); ++i)
        if (clocks[i].name == clock_name) return static_cast<int>(i);
    return -1;
}

std::unique_ptr<DESIGN> design_empty()
{
    auto d = std::make_unique<DESIGN>();
    d->device = std::make_unique<DEV_DEVICE>(3, 1, 1);
    d->atoms = std::make_unique<CDB_ATOM_NETLIST>();
    d->corners = design_default_timing_model();
    return d;
}

std::vector<DESIGN_CORNER_TIMING> design_default_timing_model()
{
    DESIGN_CORNER_TIMING slow;
    slow.name = "slow";
    slow.lut = {240, 190, 260, 200};
    slow.wire = {150, 120, 160, 125};
    slow.local = {60, 45, 65, 50};
    slow.clock_base = {800, 700, 800, 700};
    slow.clock_step = {6, 4, 6, 4};
    slow.reg = {110, 90, 70, 40};
    slow.ram = {400, 340, 150, 60};
    slow.drix = {100, 80, 60, 35};
    slow.drix_bypass = {20, 15, 22, 16};
    slow.ff_bypass = {30, 25, 32, 26};
    DESIGN_CORNER_TIMING fast;
    fast.name = "fast";
    fast.lut = {150, 120, 160, 125};
    fast.wire = {95, 75, 100, 80};
    fast.local = {38, 28, 40, 30};
    fast.clock_base = {500, 430, 500, 430};
    fast.clock_step = {4, 3, 4, 3};
    fast.reg = {70, 55, 45, 25};
    fast.ram = {250, 210, 95, 40};
    fast.drix = {64, 50, 40, 22};
    fast.drix_bypass = {12, 9, 14, 10};
    fast.ff_bypass = {19, 16, 20, 17};
    fast.temperature = 0;
    fast.voltage = 950;
    return {slow, fast, design_slow_cold_timing(slow, fast)};
}

const std::string& design_corner_process(const DESIGN_CORNER_TIMING& corner)
{
    return corner.process.empty() ? corner.name : corner.process;
}

DESIGN_CORNER_TIMING design_slow_cold_timing(const DESIGN_CORNER_TIMING& slow, const DESIGN_CORNER_TIMING& fast)
{
    // One blend for every value, the clock network's included: a path's
    // slack, a sum of the values, then lies between its slow and its fast
    // slack (up to the rounding of each value).
    auto at = [](int s, int f) { return s - (s - f) / 4; };
    auto four = [&](const std::array<int, 4>& s, const std::array<int, 4>& f) {
        return std::array<int, 4>{at(s[0], f[0]), at(s[1], f[1]), at(s[2], f[2]), at(s[3], f[3])};
    };
    auto reg = [&](const TDB_STA_REGISTER_TIMING& s, const TDB_STA_REGISTER_TIMING& f) {
        TDB_STA_REGISTER_TIMING r;
        r.tco_max = at(s.tco_max, f.tco_max);
        r.tco_min = at(s.tco_min, f.tco_min);
        r.tsu = at(s.tsu, f.tsu);
        r.th = at(s.th, f.th);
        return r;
    };
    DESIGN_CORNER_TIMING c = slow;
    c.name = "slow_cold";
    c.process = design_corner_process(slow);
    c.temperature = fast.temperature;
    c.lut = four(slow.lut, fast.lut);
    c.wire = four(slow.wire, fast.wire);
    c.local = four(slow.local, fast.local);
    c.reg = reg(slow.reg, fast.reg);
    c.ram = reg(slow.ram, fast.ram);
    c.drix = reg(slow.drix, fast.drix);
    c.drix_bypass = four(slow.drix_bypass, fast.drix_bypass);
    c.ff_bypass = four(slow.ff_bypass, fast.ff_bypass);
    c.clock_base = four(slow.clock_base, fast.clock_base);
    c.clock_step = four(slow.clock_step, fast.clock_step);
    c.clock_last_hop = four(slow.clock_last_hop, fast.clock_last_hop);
    c.clock_last_hop_drix = four(slow.clock_last_hop_drix, fast.clock_last_hop_drix);
    return c;
}

// ---------------------------------------------------------------------------
// Design file
// ---------------------------------------------------------------------------

namespace {

const char* const l_kind_names[] = {"lut", "ff", "latch", "input", "output", "ram", "dsp"};

const char* l_kind_name(CDB_ATOM_KIND k) { return l_kind_names[static_cast<int>(k)]; }

// A term's port type as design files give it. A RAM's clock and data inputs
// keep the types files have always given them (the flip-flop clock's and
// 111), which reading maps back; outside readers of the files rely on them.
int l_file_port_type(const CDB_ATOM_NODE* a, int type)
{
    if (!a->is_ram()) return type;
    if (type == DB_IPORT_CLK0) return DB_IPORT_CLK;
    if (type == DB_IPORT_DATA) return 111;
    return type;
}

// Atom traits in the design file, by trait number.
const char* const l_trait_names[] = {"lutram",    "fp_mac",    "box",        "generic", "logic_module",
                                     "clkbuf",    "clkselect", "iopll",      "ddio_in", "ddio_out",
                                     "primitive", "pll",       "io_12_lane", "scm",     "periphery_ff",
                                     "ufi"};
constexpr int l_num_trait_names = static_cast<int>(sizeof(l_trait_names) / sizeof(l_trait_names[0]));

bool l_kind_from_name(const std::string& s, CDB_ATOM_KIND& k)
{
    for (int i = 0; i < 7; ++i)
        if (s == l_kind_names[i]) {
            k = static_cast<CDB_ATOM_KIND>(i);
            return true;
        }
    return false;
}

// Empties a value's arrays and objects from the innermost out. The JSON
// library's own teardown of a non-empty array or object allocates (a stack
// of its children), in a noexcept destructor: out of memory that ends the
// process. Emptied this way, no step of the teardown allocates.
void l_release(json& v) noexcept
{
    if (v.is_array()) {
        json::array_t& a = *v.get_ptr<json::array_t*>();
        for (json& e : a) l_release(e);
        a.clear();
    } else if (v.is_object()) {
        json::object_t& o = *v.get_ptr<json::object_t*>();
        for (auto& kv : o) l_release(kv.second);
        o.clear();
    }
}

// Releases the values it names when it goes, thrown past or not.
template <class... T>
class L_RELEASED
{
public:
    explicit L_RELEASED(T&... values) : m_values(values...) {}
    ~L_RELEASED()
    {
        std::apply([](auto&... v) { (l_release(v), ...); }, m_values);
    }
    L_RELEASED(const L_RELEASED&) = delete;
    L_RELEASED& operator=(const L_RELEASED&) = delete;

private:
    std::tuple<T&...> m_values;
};

// A location gid as written: unsigned, as the device and the routing trees
// number it (a routing element's gid has the top bit set), or -1 for none.
json l_location_json(int location)
{
    return location == -1 ? json(-1) : json(static_cast<unsigned int>(location));
}

json l_reg_json(const TDB_STA_REGISTER_TIMING& r) { return json::array({r.tco_max, r.tco_min, r.tsu, r.th}); }

// Index of a term in its atom's list.
template <class LIST, class T>
int l_index_of(const LIST& list, const T* t)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == t) return static_cast<int>(i);
    return -1;
}

// The device's logic-block register sites and its region clock limit, the
// same in both file versions.
void l_write_device_sites(const DESIGN& d, json& dev)
{
    if (d.device->get_num_lab_reg_sites() > 0) {
        json sites = json::array();
        for (int n = 0; n < d.device->get_num_lab_reg_sites(); ++n) {
            const DEV_LAB_REG_SITE* s = d.device->find_lab_reg_site(DEV_LAB_REG_GID_BIT | static_cast<unsigned int>(n));
            sites.push_back(json::array({s->x, s->y, s->port, s->lab_type}));
        }
        dev["lab_register_sites"] = std::move(sites);
    }
    if (d.device->has_drix_region_clock_limit())
        dev["drix_region_clock_limit"] = d.device->get_drix_region_clock_limit();
}

// The sections that are the same in every version: clocks, exceptions, I/O
// delays, timing, assignments and instances.
void l_common_sections_json(const DESIGN& d, const std::vector<int>& file_id, json& j);

// Whether a file gives the atom's register element kind (401 for a
// routing-fabric register): when it is not the default or the atom is a
// flip-flop at a routing-element gid.
bool l_writes_element_kind(const DESIGN& d, const CDB_ATOM_NODE* a)
{
    return a->get_element_kind() != (a->is_ff() ? CUT_REGISTER_KIND_LAB_FF : 0) ||
           (a->is_ff() && d.device->is_routing_gid(static_cast<unsigned int>(a->get_location_index())));
}

// The element kinds an atom's placement carries beyond its gid: the
// register's element kind when the file gives it, and the device element
// kind of the location when set.
void l_write_placement_kinds(const DESIGN& d, const CDB_ATOM_NODE* a, json& fields)
{
    if (l_writes_element_kind(d, a)) fields["element_kind"] = a->get_element_kind();
    if (a->get_location_element() != 0) fields["location_element"] = a->get_location_element();
}

// The atoms' ids in the file: their positions in id order, dense where the
// netlist's ids have gaps (atoms a retime deleted), as the reader needs.
std::vector<int> l_file_atom_ids(const DESIGN& d)
{
    std::vector<int> ids(static_cast<size_t>(d.atoms->get_id_bound()), -1);
    int next = 0;
    for (const CDB_ATOM_NODE* a : d.atoms->nodes()) ids[static_cast<size_t>(a->get_id())] = next++;
    return ids;
}

// Version 1: one array or object per routing element, atom, net, sink and
// route node.
json l_design_json_v1(const DESIGN& d)
{
    json j;
    j["version"] = 1;
    j["name"] = d.name;
    json dev;
    dev["family"] = d.device->get_family_enum();
    dev["columns"] = d.device->get_columns();
    dev["rows"] = d.device->get_rows();
    dev["sites_per_block"] = d.device->get_sites_per_block();
    json res = json::array();
    for (int i = 0; i < d.device->get_num_routing_elements(); ++i) {
        DEV_ROUTE_INFO r;
        d.device->get_route_info(DEV_RE_GID_BIT | static_cast<unsigned int>(i), r);
        json re = json::array({r.x, r.y, r.element, r.has_register_site ? 1 : 0});
        json extra = json::object();
        if (r.direction != 0) {
            extra["direction"] = std::string(1, r.direction);
            extra["span"] = r.span;
        }
        if (const DEV_DEVICE::RE_NAMES* names =
                d.device->find_re_names(DEV_RE_GID_BIT | static_cast<unsigned int>(i))) {
            if (!names->element_text.empty()) extra["element_text"] = names->element_text;
            if (!names->interconnect_name.empty()) extra["interconnect_name"] = names->interconnect_name;
        }
        if (!extra.empty()) re.push_back(std::move(extra));
        res.push_back(std::move(re));
    }
    dev["routing_elements"] = std::move(res);
    l_write_device_sites(d, dev);
    j["device"] = std::move(dev);

    json atoms = json::array();
    json nets = json::array();
    const std::vector<int> file_id = l_file_atom_ids(d);
    auto id_of = [&](const CDB_ATOM_NODE* a) { return file_id[static_cast<size_t>(a->get_id())]; };
    for (const CDB_ATOM_NODE* a : d.atoms->nodes()) {
        json ja;
        ja["id"] = id_of(a);
        ja["kind"] = l_kind_name(a->get_kind());
        ja["name"] = a->get_string_hpath();
        ja["location"] = l_location_json(a->get_location_index());
        ja["power_up"] = a->powers_up();
        l_write_placement_kinds(d, a, ja);
        if (a->is_clock_inverted()) ja["clock_inverted"] = true;
        if (!std::isnan(a->get_analytic_x()) && !std::isnan(a->get_analytic_y()))
            ja["analytic"] = json::array({a->get_analytic_x(), a->get_analytic_y()});
        json in = json::array(), out = json::array();
        for (const auto& t : a->iterms())
            in.push_back(json::array({l_file_port_type(a, t->get_port_type()), t->get_index(), t->get_port_name()}));
        for (const auto& t : a->oterms())
            out.push_back(json::array({t->get_port_type(), t->get_index(), t->get_prim_port_name()}));
        ja["inputs"] = std::move(in);
        ja["outputs"] = std::move(out);
        if (a->is_lcell_comb()) ja["cover"] = a->get_cover();
        json traits = json::array();
        for (int t = 0; t < l_num_trait_names; ++t) {
            // Black boxes are their own atoms; a file lists no box trait.
            if (t == CDB_ATOM_TRAIT_BOX) continue;
            if (a->has_trait(static_cast<CDB_ATOM_TRAIT>(t))) traits.push_back(l_trait_names[t]);
        }
        if (!traits.empty()) ja["traits"] = std::move(traits);
        if (!a->get_params().empty()) ja["params"] = a->get_params();
        atoms.push_back(std::move(ja));
        for (size_t o = 0; o < a->oterms().size(); ++o) {
            const CDB_ATOM_OTERM* ot = a->oterms()[o].get();
            if (!ot->has_fanout()) continue;
            json jn;
            jn["name"] = ot->get_net_name();
            jn["driver"] = json::array({id_of(a), static_cast<int>(o)});
            const CDB_RE_ROUTE_TREE* tree = d.atoms->get_routing().find_tree(ot);
            json sinks = json::array();
            for (const CDB_ATOM_ITERM* s : ot->fanout()) {
                int leaf = -1;
                if (tree != nullptr) {
                    auto it = tree->sink_leaf.find(s);
                    if (it != tree->sink_leaf.end()) leaf = it->second;
                }
                sinks.push_back(
                    json::array({id_of(s->get_my_node()), l_index_of(s->get_my_node()->iterms(), s), leaf}));
            }
            jn["sinks"] = std::move(sinks);
            json route = json::array();
            if (tree != nullptr)
                for (const CDB_RE_ROUTE_TREE::NODE& n : tree->nodes) route.push_back(json::array({n.gid, n.parent}));
            jn["route"] = std::move(route);
            nets.push_back(std::move(jn));
        }
    }
    j["atoms"] = std::move(atoms);
    j["nets"] = std::move(nets);
    l_common_sections_json(d, file_id, j);
    return j;
}

// Atom ids in the sections go through `file_id` (the file's ids by netlist
// id, -1 for a deleted atom); an exception loses its deleted atoms, and one
// whose atoms were all deleted is left out.
void l_common_sections_json(const DESIGN& d, const std::vector<int>& file_id, json& j)
{
    auto id_in_file = [&](int id) {
        return id >= 0 && static_cast<size_t>(id) < file_id.size() ? file_id[static_cast<size_t>(id)] : id;
    };
    auto ids_in_file = [&](const std::vector<int>& ids) {
        std::vector<int> out;
        for (int id : ids)
            if (id_in_file(id) >= 0) out.push_back(id_in_file(id));
        return out;
    };
    json clocks = json::array();
    for (const DESIGN_CLOCK& c : d.clocks) {
        clocks.push_back({{"name", c.name},
                          {"source", id_in_file(c.source_atom)},
                          {"period", c.period},
                          {"waveform", json::array({c.rise, c.fall})}});
        if (c.undeclared_pad) clocks.back()["undeclared_pad"] = true;
    }
    j["clocks"] = std::move(clocks);
    json exc = json::array();
    for (const DESIGN_EXCEPTION& e : d.exceptions) {
        const std::vector<int> from = ids_in_file(e.from_atoms), to = ids_in_file(e.to_atoms);
        if ((from.empty() && !e.from_atoms.empty()) || (to.empty() && !e.to_atoms.empty())) continue;
        json je = {{"kind", e.kind == STA_EXCEPTION_FALSE_PATH ? "false_path" : "multicycle"},
                   {"from_clocks", e.from_clocks},
                   {"to_clocks", e.to_clocks},
                   {"from", from},
                   {"to", to},
                   {"setup", e.setup_multiplier},
                   {"hold", e.hold_multiplier}};
        if (e.latency_insensitive) je["latency_insensitive"] = true;
        exc.push_back(std::move(je));
    }
    j["exceptions"] = std::move(exc);
    // Written only when there are some: a design without them keeps the
    // text of the files before the section.
    if (!d.io_delays.empty()) {
        json io = json::array();
        for (const DESIGN_IO_DELAY& x : d.io_delays) {
            json jx = {{"port", id_in_file(x.atom)}, {"clock", x.clock}};
            if (x.has_max) jx["max"] = x.max;
            if (x.has_min) jx["min"] = x.min;
            io.push_back(std::move(jx));
        }
        j["io_delays"] = std::move(io);
    }
    json corners = json::array();
    for (const DESIGN_CORNER_TIMING& c : d.corners)
        corners.push_back({{"name", c.name},
                           {"temperature", c.temperature},
                           {"voltage", c.voltage},
                           {"lut", c.lut},
                           {"wire", c.wire},
                           {"local", c.local},
                           {"clock_base", c.clock_base},
                           {"clock_step", c.clock_step},
                           {"reg", l_reg_json(c.reg)},
                           {"ram", l_reg_json(c.ram)},
                           {"drix", l_reg_json(c.drix)},
                           {"drix_bypass", c.drix_bypass},
                           {"ff_bypass", c.ff_bypass}});
    for (size_t i = 0; i < d.corners.size(); ++i) {
        const DESIGN_CORNER_TIMING& c = d.corners[i];
        if (!c.process.empty() && c.process != c.name) corners[i]["process"] = c.process;
        if (c.clock_last_hop != std::array<int, 4>{}) corners[i]["clock_last_hop"] = c.clock_last_hop;
        if (c.clock_last_hop_drix != std::array<int, 4>{}) corners[i]["clock_last_hop_drix"] = c.clock_last_hop_drix;
    }
    j["timing"] = {{"corners", std::move(corners)}};
    j["assignments"] = d.assignments;
    // A routed design writes no stage: its text is that of the files before
    // the field.
    if (d.stage == DESIGN_STAGE_PLACED) j["stage"] = design_stage_name(d.stage);
    if (!d.instances.empty()) {
        json instances = json::array();
        for (const auto& entry : d.instances) {
            const DESIGN_INSTANCE& i = entry.second;
            json ji = {{"path", entry.first}};
            if (!i.component.empty()) ji["component"] = i.component;
            if (!i.synthesized_from.empty()) ji["synthesized_from"] = i.synthesized_from;
            if (i.bidir) ji["bidir"] = true;
            if (i.is_ip)
                ji["ip"] = {{"component", i.ip.get_component_name()},
                            {"display", i.ip.get_display_name()},
                            {"description", i.ip.get_description()},
                            {"author", i.ip.get_author()},
                            {"group", i.ip.get_group()},
                            {"entity", i.ip.get_entity_name()}};
            if (!i.assignments.empty()) {
                json ja = json::object();
                for (const auto& [variable, a] : i.assignments) {
                    const std::string key = std::to_string(variable);
                    if (a.kind == DESIGN_INSTANCE_ASSIGNMENT::KIND_BOOL)
                        ja[key] = a.number != 0;
                    else if (a.kind == DESIGN_INSTANCE_ASSIGNMENT::KIND_STRING)
                        ja[key] = a.text;
                    else
                        ja[key] = a.number;
                }
                ji["assignments"] = std::move(ja);
            }
            instances.push_back(std::move(ji));
        }
        j["instances"] = std::move(instances);
    }
}

// Version 2, compact: the routing elements as one flat array of (x, y, kind,
// site) and their wire shapes and names in arrays of their own; an atom, a
// net as an array of fields; a net's sinks and route as flat integer arrays.
//   routing_elements: [x, y, kind, site, ...]; kind 279 a block's line from
//                     an input mux to its cell (no delay; older files), 280 a block's output
//                     driver, 281 a wire, 282 a block's input mux; site 1 for
//                     an element with a register site (wires, and the input
//                     muxes of logic-block cells' inputs but a flip-flop's
//                     from its paired LUT; never a driver)
//   wire_shapes:      [element, direction (0 H, 1 V), span, ...]
//   routing_element_names: [[element, element_text, interconnect_name], ...]
//   atoms: [[id, kind, name, location, power_up, [type, index, port, ...],
//            [type, index, port, ...], {optional fields}], ...]
//   nets:  [[name, driver atom, driver output, [atom, input, leaf, ...],
//            [gid, parent, ...]], ...]
// The version field comes first in the text.
// Writes the compact text of values, as the values' own dump() writes
// them, to a sink in pieces of about a megabyte. Numbers, plain strings and
// arrays of them go straight to the text; other values through the JSON
// library's serializer.
class L_TEXT_WRITER
{
public:
    explicit L_TEXT_WRITER(const std::function<void(const char*, size_t)>& sink)
        : m_sink(sink),
          m_serializer(nlohmann::detail::output_adapter<char, std::string>(m_buffer), ' ')
    {
        m_buffer.reserve(l_piece + (l_piece >> 2));
    }
    void raw(std::string_view s)
    {
        m_buffer.append(s);
        spill();
    }
    void put(char c) { m_buffer.push_back(c); }
    void value(const json& v)
    {
        m_serializer.dump(v, false, false, 0);
        spill();
    }
    template <class INT>
    void number(INT v)
    {
        char text[24];
        const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
        m_buffer.append(text, r.ptr);
    }
    // A string value. Text of printable ASCII but quotes and backslashes is
    // written as it is; any other goes through the serializer, which escapes
    // it and refuses invalid UTF-8.
    void text(std::string_view s)
    {
        for (const char c : s) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') {
                m_serializer.dump(json(s), false, false, 0);
                return;
            }
        }
        m_buffer.push_back('"');
        m_buffer.append(s);
        m_buffer.push_back('"');
    }
    // A comma before every element of a list but its first.
    void comma(bool& first)
    {
        if (!first) put(',');
        first = false;
    }
    // A key and its colon, after a comma unless it is the first.
    void key(std::string_view k, bool& first)
    {
        comma(first);
        text(k);
        put(':');
    }
    // Writes the buffer out once it holds a piece.
    void spill()
    {
        if (m_buffer.size() >= l_piece) flush();
    }
    void flush()
    {
        if (!m_buffer.empty()) m_sink(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }

private:
    static constexpr size_t l_piece = size_t{1} << 20;
    const std::function<void(const char*, size_t)>& m_sink;
    std::string m_buffer;
    nlohmann::detail::serializer<json> m_serializer;
};

// The design file's sections but the atoms and the nets, which the text
// writer streams (placeholders here, so that the keys keep their order).
// Into `j`, which the caller releases.
void l_design_json_v2(const DESIGN& d, const std::vector<int>& file_id, json& j)
{
    json dev;
    json names = json::array();
    const L_RELEASED<json, json> release(dev, names);
    j["name"] = d.name;
    dev["family"] = d.device->get_family_enum();
    dev["columns"] = d.device->get_columns();
    dev["rows"] = d.device->get_rows();
    dev["sites_per_block"] = d.device->get_sites_per_block();
    const int num_res = d.device->get_num_routing_elements();
    for (int i = 0; i < num_res; ++i)
        if (const DEV_DEVICE::RE_NAMES* n = d.device->find_re_names(DEV_RE_GID_BIT | static_cast<unsigned int>(i)))
            if (!n->element_text.empty() || !n->interconnect_name.empty())
                names.push_back(json::array({i, n->element_text, n->interconnect_name}));
    // The routing elements and their wire shapes are written as they are
    // read from the device.
    dev["routing_elements"] = nullptr;
    dev["wire_shapes"] = nullptr;
    if (!names.empty()) dev["routing_element_names"] = std::move(names);
    l_write_device_sites(d, dev);
    j["device"] = std::move(dev);
    j["atoms"] = nullptr;
    j["nets"] = nullptr;
    l_common_sections_json(d, file_id, j);
}

// The device object: its routing elements and wire shapes, flat arrays of
// integers, straight from the device.
void l_write_device_v2(const DESIGN& d, const json& dev, L_TEXT_WRITER& out)
{
    const int num_res = d.device->get_num_routing_elements();
    auto each_element = [&](auto&& write) {
        for (int i = 0; i < num_res; ++i) {
            DEV_ROUTE_INFO r;
            d.device->get_route_info(DEV_RE_GID_BIT | static_cast<unsigned int>(i), r);
            write(i, r);
            out.spill();
        }
    };
    out.put('{');
    bool first = true;
    for (const auto& [key, value] : *dev.get_ptr<const json::object_t*>()) {
        out.key(key, first);
        if (key == "routing_elements") {
            out.put('[');
            each_element([&](int i, const DEV_ROUTE_INFO& r) {
                if (i > 0) out.put(',');
                out.number(r.x);
                out.put(',');
                out.number(r.y);
                out.put(',');
                out.number(r.element);
                out.raw(r.has_register_site ? ",1" : ",0");
            });
            out.put(']');
        } else if (key == "wire_shapes") {
            out.put('[');
            bool first_shape = true;
            each_element([&](int i, const DEV_ROUTE_INFO& r) {
                if (r.direction == 0) return;
                out.comma(first_shape);
                out.number(i);
                out.raw(r.direction == 'H' ? ",0," : ",1,");
                out.number(static_cast<int>(r.span));
            });
            out.put(']');
        } else {
            out.value(value);
        }
    }
    out.put('}');
}

// The atoms array, an atom at a time. An atom's optional fields are an
// object whose keys come sorted, as the JSON library's object holds them.
void l_write_atoms_v2(const DESIGN& d, const std::vector<int>& file_id, L_TEXT_WRITER& out)
{
    auto id_of = [&](const CDB_ATOM_NODE* a) { return file_id[static_cast<size_t>(a->get_id())]; };
    out.put('[');
    bool first = true;
    for (const CDB_ATOM_NODE* a : d.atoms->nodes()) {
        out.comma(first);
        out.put('[');
        out.number(id_of(a));
        out.put(',');
        out.text(l_kind_name(a->get_kind()));
        out.put(',');
        out.text(a->get_string_hpath());
        out.put(',');
        const int location = a->get_location_index();
        if (location == -1)
            out.number(-1);
        else
            out.number(static_cast<unsigned int>(location));
        out.put(',');
        out.number(a->powers_up());
        out.put(',');
        // A term: its port type, index and port name.
        bool first_term = true;
        auto term = [&](auto type, auto index, const std::string& name) {
            out.comma(first_term);
            out.number(type);
            out.put(',');
            out.number(index);
            out.put(',');
            out.text(name);
        };
        out.put('[');
        for (const auto& t : a->iterms())
            term(l_file_port_type(a, t->get_port_type()), t->get_index(), t->get_port_name());
        out.raw("],[");
        first_term = true;
        for (const auto& t : a->oterms()) term(t->get_port_type(), t->get_index(), t->get_prim_port_name());
        out.put(']');
        // The optional fields, in key order.
        bool first_field = true;
        auto field = [&](std::string_view key) {
            out.put(',');
            if (first_field) out.put('{');
            first_field = false;
            out.text(key);
            out.put(':');
        };
        if (!std::isnan(a->get_analytic_x()) && !std::isnan(a->get_analytic_y())) {
            field("analytic");
            out.put('[');
            out.value(json(a->get_analytic_x()));
            out.put(',');
            out.value(json(a->get_analytic_y()));
            out.put(']');
        }
        if (a->is_clock_inverted()) {
            field("clock_inverted");
            out.raw("true");
        }
        if (a->is_lcell_comb()) {
            field("cover");
            out.put('[');
            bool first_row = true;
            for (const std::string& row : a->get_cover()) {
                out.comma(first_row);
                out.text(row);
            }
            out.put(']');
        }
        if (l_writes_element_kind(d, a)) {
            field("element_kind");
            out.number(a->get_element_kind());
        }
        if (a->get_location_element() != 0) {
            field("location_element");
            out.number(a->get_location_element());
        }
        if (!a->get_params().empty()) {
            field("params");
            out.put('{');
            bool first_param = true;
            for (const auto& [name, value] : a->get_params()) {
                out.key(name, first_param);
                out.text(value);
            }
            out.put('}');
        }
        bool first_trait = true;
        for (int t = 0; t < l_num_trait_names; ++t) {
            // Black boxes are their own atoms; a file lists no box trait.
            if (t == CDB_ATOM_TRAIT_BOX || !a->has_trait(static_cast<CDB_ATOM_TRAIT>(t))) continue;
            if (first_trait) {
                field("traits");
                out.put('[');
            } else {
                out.put(',');
            }
            first_trait = false;
            out.text(l_trait_names[t]);
        }
        if (!first_trait) out.put(']');
        if (!first_field) out.put('}');
        out.put(']');
        out.spill();
    }
    out.put(']');
}

// The nets array, a net at a time: each atom's driving outputs in turn.
void l_write_nets_v2(const DESIGN& d, const std::vector<int>& file_id, L_TEXT_WRITER& out)
{
    auto id_of = [&](const CDB_ATOM_NODE* a) { return file_id[static_cast<size_t>(a->get_id())]; };
    out.put('[');
    bool first = true;
    for (const CDB_ATOM_NODE* a : d.atoms->nodes()) {
        for (size_t o = 0; o < a->oterms().size(); ++o) {
            const CDB_ATOM_OTERM* ot = a->oterms()[o].get();
            if (!ot->has_fanout()) continue;
            const CDB_RE_ROUTE_TREE* tree = d.atoms->get_routing().find_tree(ot);
            out.comma(first);
            out.put('[');
            out.text(ot->get_net_name());
            out.put(',');
            out.number(id_of(a));
            out.put(',');
            out.number(static_cast<int>(o));
            out.raw(",[");
            bool first_sink = true;
            for (const CDB_ATOM_ITERM* s : ot->fanout()) {
                int leaf = -1;
                if (tree != nullptr) {
                    auto it = tree->sink_leaf.find(s);
                    if (it != tree->sink_leaf.end()) leaf = it->second;
                }
                out.comma(first_sink);
                out.number(id_of(s->get_my_node()));
                out.put(',');
                out.number(l_index_of(s->get_my_node()->iterms(), s));
                out.put(',');
                out.number(leaf);
            }
            out.raw("],[");
            if (tree != nullptr) {
                bool first_node = true;
                for (const CDB_RE_ROUTE_TREE::NODE& n : tree->nodes) {
                    out.comma(first_node);
                    out.number(n.gid);
                    out.put(',');
                    out.number(n.parent);
                }
            }
            out.raw("]]");
        }
    }
    out.put(']');
}

// The text of a string value without a copy; any other value throws as
// get<std::string>() does.
const std::string& l_text(const json& v)
{
    if (!v.is_string()) (void)v.get<std::string>();
    return v.get_ref<const std::string&>();
}

// The text of a string value, moved out of it; any other value throws as
// get<std::string>() does.
std::string l_take_text(json& v)
{
    if (!v.is_string()) (void)v.get<std::string>();
    return std::move(v.get_ref<std::string&>());
}

// The value of an object's field, null when it has none (or is no object).
const json* l_field(const json& o, const char* key)
{
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

struct L_READER
{
    std::string file;
    [[noreturn]] void fail(const std::string& problem) const { throw DESIGN_INPUT_ERROR(file + ": " + problem); }
};

// An instance's "assignments": variable numbers the file holds, each with a
// value of its variable's type.
void l_read_instance_assignments(const json& section, const std::string& path, DESIGN_INSTANCE& instance,
                                 const L_READER& r)
{
    const std::string item = "instance '" + path + "'";
    if (!section.is_object()) r.fail(item + ": \"assignments\" is not an object");
    for (auto it = section.begin(); it != section.end(); ++it) {
        const std::string& key = it.key();
        int variable = -1;
        DESIGN_INSTANCE_ASSIGNMENT::KIND kind{};
        const bool digits = !key.empty() && key.size() < 9 &&
                            std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) variable = std::stoi(key);
        if (!digits || !design_instance_assignment_kind(variable, kind))
            r.fail(item + ": assignment '" + key + "' is no per-instance assignment variable");
        const json& v = it.value();
        DESIGN_INSTANCE_ASSIGNMENT a;
        a.kind = kind;
        bool ok = false;
        switch (kind) {
            case DESIGN_INSTANCE_ASSIGNMENT::KIND_BOOL:
                ok = v.is_boolean();
                if (ok) a.number = v.get<bool>() ? 1 : 0;
                break;
            case DESIGN_INSTANCE_ASSIGNMENT::KIND_INT:
                ok = v.is_number_integer() && v.get<long long>() >= INT_MIN && v.get<long long>() <= INT_MAX;
                if (ok) a.number = v.get<long long>();
                break;
            case DESIGN_INSTANCE_ASSIGNMENT::KIND_ENUM:
                ok = v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= 65535;
                if (ok) a.number = v.get<long long>();
                break;
            case DESIGN_INSTANCE_ASSIGNMENT::KIND_STRING:
                ok = v.is_string();
                if (ok) a.text = v.get<std::string>();
                break;
        }
        if (!ok) {
            static const char* const s_kinds[] = {"a boolean", "an integer", "an enumeration value", "a text"};
            r.fail(item + ": assignment " + key + " must be " + s_kinds[kind]);
        }
        instance.assignments[variable] = a;
    }
}

// The "instances" section; a synthesized origin must name an instance of the
// section or an atom's path or one of its levels.
void l_read_instances(const json& section, DESIGN& d, const L_READER& r)
{
    for (const json& ji : section) {
        const std::string path = ji.at("path").get<std::string>();
        if (path.empty() || path.front() == '|' || path.back() == '|' || path.find("||") != std::string::npos)
            r.fail("instance path '" + path + "' is not a hierarchy path");
        if (d.instances.count(path) != 0) r.fail("duplicate instance '" + path + "'");
        DESIGN_INSTANCE& i = d.instances[path];
        i.component = ji.value("component", std::string());
        i.synthesized_from = ji.value("synthesized_from", std::string());
        i.bidir = ji.value("bidir", false);
        if (ji.contains("ip")) {
            const json& ip = ji["ip"];
            i.is_ip = true;
            i.ip = HDB_IP_BASIC_INFO(ip.value("component", std::string()), ip.value("display", std::string()),
                                     ip.value("description", std::string()), ip.value("author", std::string()),
                                     ip.value("group", std::string()), ip.value("entity", std::string()));
        }
        if (ji.contains("assignments")) l_read_instance_assignments(ji["assignments"], path, i, r);
    }
    std::set<std::string> known;
    for (const auto& entry : d.instances) known.insert(entry.first);
    for (const CDB_ATOM_NODE* a : d.atoms->nodes(CDB_TRAVERSE::FLATTEN)) {
        const std::string& name = a->get_string_hpath();
        for (size_t bar = name.find('|'); bar != std::string::npos; bar = name.find('|', bar + 1))
            known.insert(name.substr(0, bar));
        known.insert(name);
    }
    for (const auto& entry : d.instances)
        if (!entry.second.synthesized_from.empty() && known.count(entry.second.synthesized_from) == 0)
            r.fail("instance '" + entry.first + "' is synthesized from '" + entry.second.synthesized_from +
                   "', which names no instance");
}

// Delays, periods and times of the file are picoseconds within these
// bounds: the analysis adds them up in 32 bits.
constexpr long long l_max_delay = 1000000;
constexpr long long l_max_period = DESIGN_MAX_TIME_PS;

// Four integers of a timing field, value i of at least low[i] and at most
// l_max_delay in magnitude; "FILE: problem" naming the corner and the field
// otherwise.
std::array<int, 4> l_four_checked(const json& c, const char* field, const std::string& corner, const L_READER& r,
                                  std::array<long long, 4> low = {0, 0, 0, 0})
{
    const json& v = c.at(field);
    if (!v.is_array() || v.size() != 4) r.fail("corner '" + corner + "' field " + field + " is not four integers");
    std::array<int, 4> out{};
    for (size_t i = 0; i < 4; ++i) {
        if (!v[i].is_number_integer())
            r.fail("corner '" + corner + "' field " + field + " value " + v[i].dump() + " is not an integer");
        if (v[i].get<long long>() < low[i] || v[i].get<long long>() > l_max_delay)
            r.fail("corner '" + corner + "' field " + field + " value " + v[i].dump() + " is out of range");
        out[i] = v[i].get<int>();
    }
    return out;
}

// A register's (tco_max, tco_min, tsu, th): setup and hold times may be
// negative.
TDB_STA_REGISTER_TIMING l_reg_checked(const json& c, const char* field, const std::string& corner, const L_READER& r)
{
    const std::array<int, 4> v = l_four_checked(c, field, corner, r, {0, 0, -l_max_delay, -l_max_delay});
    return {v[0], v[1], v[2], v[3]};
}

// An integer field of a record (a whole number written as a fraction too)
// of at least low and at most high; "FILE: WHAT VALUE, which is not an
// integer of LOW to HIGH" otherwise.
long long l_int_checked(const json& v, long long low, long long high, const std::string& what, const L_READER& r)
{
    const bool ok = v.is_number_float()
                        ? v.get<double>() >= static_cast<double>(low) && v.get<double>() <= static_cast<double>(high) &&
                              std::floor(v.get<double>()) == v.get<double>()
                        : v.is_number_integer() &&
                              !(v.is_number_unsigned() && v.get<unsigned long long>() > LLONG_MAX) &&
                              v.get<long long>() >= low && v.get<long long>() <= high;
    if (!ok)
        r.fail(what + " " + v.dump() + ", which is not an integer of " + std::to_string(low) + " to " +
               std::to_string(high));
    return v.is_number_float() ? static_cast<long long>(v.get<double>()) : v.get<long long>();
}

// The register-site fields of a corner: "drix" defaults to the corner's
// flip-flop timing, the bypass fields to 0. A bypass value must lie within
// every hop a register site sits on (wire and block input mux).
void l_read_register_site_timing(const json& c, DESIGN_CORNER_TIMING& t, const L_READER& r)
{
    t.drix = t.reg;
    if (c.contains("drix")) t.drix = l_reg_checked(c, "drix", t.name, r);
    // (Negative values get their own message below.)
    constexpr std::array<long long, 4> any = {-l_max_delay, -l_max_delay, -l_max_delay, -l_max_delay};
    if (c.contains("drix_bypass")) t.drix_bypass = l_four_checked(c, "drix_bypass", t.name, r, any);
    if (c.contains("ff_bypass")) t.ff_bypass = l_four_checked(c, "ff_bypass", t.name, r, any);
    for (size_t i = 0; i < 4; ++i) {
        const int b = t.drix_bypass[i];
        if (b < 0 || b > t.wire[i] || b > t.local[i])
            r.fail("corner '" + t.name + "' field drix_bypass value " + std::to_string(b) +
                   " is negative or larger than its hop delay");
        if (t.ff_bypass[i] < 0)
            r.fail("corner '" + t.name + "' field ff_bypass value " + std::to_string(t.ff_bypass[i]) + " is negative");
    }
}

// Logic-block register sites: [x, y, port] or [x, y, port, type]. Without a
// type the port names it: "sclr<i>" 0, "ena<i>" 1, "carry<i>" 2.
void l_read_lab_register_sites(const json& sites, DEV_DEVICE& device, const L_READER& r)
{
    if (!sites.is_array()) r.fail("lab_register_sites is not a list");
    for (size_t n = 0; n < sites.size(); ++n) {
        const json& s = sites[n];
        const std::string what = "logic-block register site " + std::to_string(n);
        if (!s.is_array() || s.size() < 3 || s.size() > 4 || !s[0].is_number_integer() || !s[1].is_number_integer() ||
            !s[2].is_string() || (s.size() == 4 && !s[3].is_number_integer()))
            r.fail(what + " is not [x, y, port] or [x, y, port, type]");
        const int x = s[0].get<int>(), y = s[1].get<int>();
        const std::string port = s[2].get<std::string>();
        if (x < 0 || x >= device.get_columns() || y < 0 || y >= device.get_rows() ||
            device.get_block_kind(x) != DEV_SITE_LUT)
            r.fail(what + " does not lie in a logic block");
        int type = -1;
        if (s.size() == 4) {
            type = s[3].get<int>();
        } else {
            const std::pair<const char*, int> prefixes[] = {
                {DEV_LAB_REG_PORT_SCLR, 0}, {DEV_LAB_REG_PORT_ENA, 1}, {DEV_LAB_REG_PORT_CARRY, 2}};
            for (const auto& pre : prefixes) {
                const std::string p = pre.first;
                if (port.size() > p.size() && port.compare(0, p.size(), p) == 0 &&
                    port.find_first_not_of("0123456789", p.size()) == std::string::npos)
                    type = pre.second;
            }
            if (type < 0) r.fail(what + " has port '" + port + "', which names no type");
        }
        if (port.empty()) r.fail(what + " has an empty port name");
        if (device.find_lab_reg_site_on_port(x, y, port) != DEV_ILLEGAL_GLOBAL_ID)
            r.fail(what + " repeats port '" + port + "' of block " + std::to_string(x) + "," + std::to_string(y));
        device.add_lab_reg_site(x, y, type, port);
    }
}

// The optional fifth item of a routing element: its wire shape and the
// names it carries instead of the derived ones.
void l_read_routing_element_extra(const json& extra, unsigned int gid, DEV_DEVICE& device, const L_READER& r)
{
    const std::string what = "routing element " + std::to_string(gid & ~DEV_RE_GID_BIT);
    if (!extra.is_object()) r.fail(what + " has a fifth item that is not an object");
    for (auto it = extra.begin(); it != extra.end(); ++it)
        if (it.key() != "direction" && it.key() != "span" && it.key() != "element_text" &&
            it.key() != "interconnect_name")
            r.fail(what + " has unknown field '" + it.key() + "'");
    if (extra.contains("direction") || extra.contains("span")) {
        DEV_ROUTE_INFO info;
        device.get_route_info(gid, info);
        if (info.element != DEV_RE_KIND_WIRE) r.fail(what + " has a shape but is no wire");
        const json& dir = extra.contains("direction") ? extra["direction"] : json();
        const json& span = extra.contains("span") ? extra["span"] : json();
        if (!dir.is_string() || (dir.get<std::string>() != "H" && dir.get<std::string>() != "V"))
            r.fail(what + " has direction " + dir.dump() + ", which is not \"H\" or \"V\"");
        if (!span.is_number_integer() || span.get<long long>() == 0 || span.get<long long>() < -0x7FFF ||
            span.get<long long>() > 0x7FFF)
            r.fail(what + " has span " + span.dump() + ", which is not a non-zero block count");
        device.set_wire_shape(gid, dir.get<std::string>()[0], span.get<int>());
    }
    std::string texts[2];
    const char* keys[2] = {"element_text", "interconnect_name"};
    for (int k = 0; k < 2; ++k) {
        if (!extra.contains(keys[k])) continue;
        const json& v = extra[keys[k]];
        if (!v.is_string() || v.get<std::string>().empty())
            r.fail(what + " has " + keys[k] + " " + v.dump() + ", which is not a non-empty text");
        texts[k] = v.get<std::string>();
    }
    if (!texts[0].empty() && texts[0].find(':') == std::string::npos)
        r.fail(what + " has element_text \"" + texts[0] + "\" without a ':' after its type");
    if (!texts[0].empty() || !texts[1].empty()) device.set_re_names(gid, texts[0], texts[1]);
}

// A wire of unknown shape takes it from its parent in a routing tree: the
// one axis along which the two differ.
void l_derive_wire_shapes(DESIGN& d)
{
    DEV_DEVICE& dev = *d.device;
    // Files that keep the shapes leave none unknown: the trees need no walk.
    std::atomic<bool> unknown{false};
    put_for_ranges(static_cast<size_t>(dev.get_num_routing_elements()), size_t{16384}, [&](size_t first, size_t last) {
        DEV_ROUTE_INFO info;
        for (size_t i = first; i < last && !unknown.load(std::memory_order_relaxed); ++i)
            if (dev.get_route_info(DEV_RE_GID_BIT | static_cast<unsigned int>(i), info) &&
                info.element == DEV_RE_KIND_WIRE && info.direction == 0)
                unknown.store(true, std::memory_order_relaxed);
    });
    if (!unknown.load()) return;
    for (const auto& net : d.atoms->get_routing().trees()) {
        const CDB_RE_ROUTE_TREE& tree = net.second;
        for (const CDB_RE_ROUTE_TREE::NODE& node : tree.nodes) {
            if (node.parent < 0) continue;
            DEV_ROUTE_INFO wire, from;
            if (!dev.get_route_info(node.gid, wire) ||
                !dev.get_route_info(tree.nodes[static_cast<size_t>(node.parent)].gid, from) ||
                wire.element != DEV_RE_KIND_WIRE || wire.direction != 0)
                continue;
            const int dx = wire.x - from.x, dy = wire.y - from.y;
            if ((dx != 0) == (dy != 0)) continue;
            dev.set_wire_shape(node.gid, dx != 0 ? 'H' : 'V', dx != 0 ? dx : dy);
        }
    }
}

// What is wrong with a wire's shape from the design file (direction 'H' or
// 'V', a non-zero span), to follow "routing element N"; empty when nothing.
std::string l_wire_shape_problem(unsigned int gid, char direction, long long span, const DEV_DEVICE& device)
{
    DEV_ROUTE_INFO info;
    if (!device.get_route_info(gid, info) || info.element != DEV_RE_KIND_WIRE) return " has a shape but is no wire";
    if (direction != 'H' && direction != 'V') return " has a direction that is not \"H\" or \"V\"";
    if (span == 0 || span < -0x7FFF || span > 0x7FFF)
        return " has span " + std::to_string(span) + ", which is not a non-zero block count";
    return {};
}

// What is wrong with routing element (x, y, kind, site flag) of `device`, to
// follow "routing element N"; empty when nothing.
std::string l_routing_element_problem(long long x, long long y, long long kind, long long site,
                                      const DEV_DEVICE& device)
{
    if (x < 0 || x >= device.get_columns() || y < 0 || y >= device.get_rows()) return " lies outside the grid";
    if (kind != DEV_RE_KIND_DRIVER && kind != DEV_RE_KIND_WIRE && kind != DEV_RE_KIND_LEIM && kind != DEV_RE_KIND_LIM)
        return " has unknown kind " + std::to_string(kind);
    if (site != 0 && kind == DEV_RE_KIND_DRIVER) return " of kind DRIVER cannot hold a register site";
    return {};
}

unsigned int l_add_routing_element(long long x, long long y, long long kind, long long site, DEV_DEVICE& device,
                                   const L_READER& r)
{
    const std::string problem = l_routing_element_problem(x, y, kind, site, device);
    if (!problem.empty()) r.fail("routing element " + std::to_string(device.get_num_routing_elements()) + problem);
    return device.add_routing_element(static_cast<int>(x), static_cast<int>(y), static_cast<DEV_RE_KIND>(kind),
                                      site != 0);
}

// The version 2 parser: the JSON value as nlohmann-json's DOM parser builds
// it, except for the flat integer arrays (the device's routing_elements and
// wire_shapes, a net record's sinks and route), which go to a side store:
// the value holds a binary placeholder in their place whose subtype is the
// store index (JSON text has no binary values). Capture starts once the
// top-level version field has read 2. A placeholder's subtype is the
// parser's tag plus the store index, so that the stores of several parsers
// can be told apart.
class L_DESIGN_SAX
{
public:
    // One flat array: [begin, end) of the shared value pool, of 32-bit
    // values unless one of them does not fit (`wide`). A list of terms
    // (type, index, port) keeps three values a term: type, index and the
    // port's index among the parser's distinct port names.
    struct FLAT
    {
        size_t begin = 0, end = 0;
        bool wide = false;
        bool integers = true;  // false: a value of another kind or layout came
        bool terms = false;
        bool atoms = false;  // [begin, end) of the atom records instead
        bool nets = false;   // [begin, end) of the net records instead
    };
    // A version 2 atom record of the usual layout, kept without a JSON
    // value: its id, kind, location and power-up of int range, its name and
    // its terms (flats of the parser that read it), its optional fields.
    struct ATOM
    {
        int id = 0;
        CDB_ATOM_KIND kind = CDB_ATOM_KIND_LUT;
        std::string name;
        int location = 0, power_up = 0;
        size_t inputs = 0, outputs = 0;
        const L_DESIGN_SAX* part = nullptr;
        json fields;  // null when the record has none
        // The cover rows, kept apart from the fields.
        bool has_cover = false;
        std::vector<std::string> cover;
    };
    // A version 2 net record, kept without a JSON value: its name, driver
    // (of int range) and its sinks and route (flats of the parser that read
    // it).
    struct NET
    {
        std::string name;
        int atom = 0, output = 0;
        size_t sinks = 0, route = 0;
        const L_DESIGN_SAX* part = nullptr;
    };

    // With `records`, the top-level atoms and nets lists of a version 2 text
    // are kept as records, each list under a placeholder; a record of
    // another layout stops the parse (records_failed()).
    L_DESIGN_SAX(json& root, std::uint64_t tag, bool records = true) : m_root(root), m_tag(tag), m_records(records)
    {
        m_dom.emplace(root);
    }
    // Parses a text, again without records when a record of another layout
    // came. False when the handler stopped; a syntax error throws.
    bool parse(std::string_view text)
    {
        if (json::sax_parse(text, this)) return true;
        if (!m_records || !m_records_failed) return false;
        restart(false);
        return json::sax_parse(text, this);
    }
    bool records_failed() const { return m_records_failed; }
    // Back to the state before any event, the root null again.
    void restart(bool records)
    {
        m_records = records;
        m_records_failed = false;
        m_atoms.clear();
        m_nets.clear();
        m_net_list = false;
        m_net_field = -1;
        m_atom_list = false;
        m_atom_field = -1;
        m_fields_dom.reset();
        m_fields_depth = 0;
        m_cover = 0;
        m_root = json();
        m_dom.emplace(m_root);
        m_frames.clear();
        m_depth = 0;
        m_flats.clear();
        m_pool.clear();
        m_wide.clear();
        m_ports.clear();
        m_port_ids.clear();
        m_interned.clear();
        m_version_2 = false;
        m_capture = false;
        m_nested = 0;
    }
    const std::vector<FLAT>& flats() const { return m_flats; }
    // The atom records; their names and fields move out as the atoms are
    // made.
    ATOM* atoms() const { return const_cast<ATOM*>(m_atoms.data()); }
    std::vector<ATOM> take_atoms() { return std::move(m_atoms); }
    NET* nets() const { return const_cast<NET*>(m_nets.data()); }
    std::vector<NET> take_nets() { return std::move(m_nets); }
    // Appends the records of nets (atoms) flat `from` of `other` to nets
    // (atoms) flat `to`, which must end the records.
    bool append_nets(size_t to, L_DESIGN_SAX& other, size_t from)
    {
        return append_records(&FLAT::nets, &L_DESIGN_SAX::m_nets, to, other, from);
    }
    bool append_atoms(size_t to, L_DESIGN_SAX& other, size_t from)
    {
        return append_records(&FLAT::atoms, &L_DESIGN_SAX::m_atoms, to, other, from);
    }
    template <class RECORD>
    bool append_records(bool FLAT::*kind, std::vector<RECORD> L_DESIGN_SAX::*records, size_t to, L_DESIGN_SAX& other,
                        size_t from)
    {
        if (to >= m_flats.size() || from >= other.m_flats.size()) return false;
        FLAT& f = m_flats[to];
        const FLAT& o = other.m_flats[from];
        std::vector<RECORD>& mine = this->*records;
        std::vector<RECORD>& theirs = other.*records;
        if (!(f.*kind) || !(o.*kind) || f.end != mine.size()) return false;
        // Grown geometrically when the joiner did not make room.
        const size_t need = mine.size() + (o.end - o.begin);
        if (need > mine.capacity()) mine.reserve(std::max(need, 2 * mine.capacity()));
        for (size_t k = o.begin; k < o.end; ++k) mine.push_back(std::move(theirs[k]));
        f.end = mine.size();
        // The moved-from records go once none is left.
        if (o.begin == 0 && o.end == theirs.size()) std::vector<RECORD>().swap(theirs);
        return true;
    }
    // Room for `more` records after those of records flat `list`.
    void reserve_records(size_t list, size_t more)
    {
        if (list >= m_flats.size()) return;
        if (m_flats[list].atoms) m_atoms.reserve(m_atoms.size() + more);
        if (m_flats[list].nets) m_nets.reserve(m_nets.size() + more);
    }
    // Appends flat `from` of `other` to flat `to`, which must end its pool;
    // other's pool goes when that flat was all of it.
    bool append_flat(size_t to, L_DESIGN_SAX& other, size_t from)
    {
        if (to + 1 != m_flats.size() || from >= other.m_flats.size()) return false;
        const FLAT& o = other.m_flats[from];
        if (m_flats[to].terms || o.terms || m_flats[to].end != pool_end(m_flats[to])) return false;
        if (o.wide && !m_flats[to].wide) widen_last();
        FLAT& f = m_flats[to];
        if (f.wide)
            for (size_t k = o.begin; k < o.end; ++k) m_wide.push_back(o.wide ? other.m_wide[k] : other.m_pool[k]);
        else
            m_pool.insert(m_pool.end(), other.m_pool.begin() + static_cast<std::ptrdiff_t>(o.begin),
                          other.m_pool.begin() + static_cast<std::ptrdiff_t>(o.end));
        f.end = pool_end(f);
        f.integers = f.integers && o.integers;
        if (!o.wide && o.begin == 0 && o.end == other.m_pool.size()) std::vector<std::int32_t>().swap(other.m_pool);
        if (o.wide && o.begin == 0 && o.end == other.m_wide.size()) std::vector<long long>().swap(other.m_wide);
        return true;
    }
    const std::vector<std::int32_t>& pool() const { return m_pool; }
    const std::vector<long long>& wide_pool() const { return m_wide; }
    // Room for `values` more after the last flat.
    void reserve_more(size_t values)
    {
        if (!m_flats.empty() && m_flats.back().wide)
            m_wide.reserve(m_wide.size() + values);
        else
            m_pool.reserve(m_pool.size() + values);
    }
    // A port name by its index, interned (cdb_intern_port_name) on first use.
    const std::string* port(long long id) const
    {
        if (m_interned.size() < m_ports.size()) m_interned.resize(m_ports.size(), nullptr);
        const std::string*& p = m_interned[static_cast<size_t>(id)];
        if (p == nullptr) p = cdb_intern_port_name(m_ports[static_cast<size_t>(id)]);
        return p;
    }
    // Room for the values of `text`: each ends at a comma or a bracket.
    void reserve_for(std::string_view text)
    {
        size_t bound = 1;
        for (const char c : text) bound += (c == ',') + (c == ']');
        m_pool.reserve(bound);
    }
    // Lets the room beyond a quarter more than the values go.
    void trim()
    {
        if (m_pool.capacity() > m_pool.size() + m_pool.size() / 4) m_pool.shrink_to_fit();
        m_wide.shrink_to_fit();
        m_flats.shrink_to_fit();
    }

    bool null()
    {
        if (m_capture) return bad();
        if (m_cover != 0) return record_failed();
        if (m_fields_depth > 0) return m_fields_dom->null();
        if (m_atom_list || m_net_list) return record_failed();
        element();
        return m_dom->null();
    }
    bool boolean(bool v)
    {
        if (m_capture) return bad();
        if (m_cover != 0) return record_failed();
        if (m_fields_depth > 0) return m_fields_dom->boolean(v);
        if (m_atom_list || m_net_list) return record_failed();
        element();
        return m_dom->boolean(v);
    }
    bool number_integer(json::number_integer_t v)
    {
        if (m_capture) return add(v);
        if (m_cover != 0) return record_failed();
        if (m_fields_depth > 0) return m_fields_dom->number_integer(v);
        if (m_atom_list || m_net_list) return record_int(v >= INT_MIN && v <= INT_MAX, static_cast<int>(v));
        note_version(v);
        element();
        return m_dom->number_integer(v);
    }
    bool number_unsigned(json::number_unsigned_t v)
    {
        if (m_capture)
            return v > static_cast<json::number_unsigned_t>(LLONG_MAX) ? bad() : add(static_cast<long long>(v));
        if (m_cover != 0) return record_failed();
        if (m_fields_depth > 0) return m_fields_dom->number_unsigned(v);
        if (m_atom_list || m_net_list)
            return record_int(v <= INT_MAX, static_cast<int>(std::min<json::number_unsigned_t>(v, INT_MAX)));
        note_version(static_cast<long long>(std::min<json::number_unsigned_t>(v, LLONG_MAX)));
        element();
        return m_dom->number_unsigned(v);
    }
    bool number_float(json::number_float_t v, const json::string_t& text)
    {
        if (m_capture) return bad();
        if (m_cover != 0) return record_failed();
        if (m_fields_depth > 0) return m_fields_dom->number_float(v, text);
        if (m_atom_list || m_net_list) return record_failed();
        element();
        return m_dom->number_float(v, text);
    }
    bool string(json::string_t& v)
    {
        if (m_capture) {
            FLAT& f = m_flats.back();
            if (!f.terms || m_count++ % 3 != 2) return bad();
            // Port names repeat: each distinct one is kept once.
            auto it = m_port_ids.find(v);
            if (it == m_port_ids.end()) {
                it = m_port_ids.emplace(v, static_cast<long long>(m_ports.size())).first;
                m_ports.push_back(v);
            }
            push(it->second);
            return true;
        }
        if (m_cover == 2) {
            m_atom.cover.push_back(std::move(v));
            return true;
        }
        if (m_cover != 0) return record_failed();
        if (m_fields_depth > 0) return m_fields_dom->string(v);
        if (m_net_list) {
            if (m_net_field != 0) return record_failed();
            m_net.name = std::move(v);
            ++m_net_field;
            return true;
        }
        if (m_atom_list) {
            if (m_atom_field == 1) {
                if (!l_kind_from_name(v, m_atom.kind)) return record_failed();
            } else if (m_atom_field == 2) {
                m_atom.name = std::move(v);
            } else {
                return record_failed();
            }
            ++m_atom_field;
            return true;
        }
        element();
        return m_dom->string(v);
    }
    bool binary(json::binary_t& v)
    {
        if (m_cover != 0) return record_failed();
        if (m_fields_depth > 0) return m_fields_dom->binary(v);
        if (m_atom_list || m_net_list) return record_failed();
        element();
        return m_dom->binary(v);
    }
    bool start_object(std::size_t n)
    {
        if (m_capture) {
            ++m_nested;
            return bad();
        }
        if (m_cover != 0) return record_failed();
        if (m_fields_depth > 0) {
            ++m_fields_depth;
            return m_fields_dom->start_object(n);
        }
        if (m_net_list) return record_failed();
        if (m_atom_list) {
            if (m_atom_field != 7) return record_failed();
            m_fields_dom.emplace(m_atom.fields);
            m_fields_depth = 1;
            return m_fields_dom->start_object(n);
        }
        element();
        push_frame(false);
        return m_dom->start_object(n);
    }
    bool key(json::string_t& k)
    {
        if (m_capture) return true;
        if (m_fields_depth == 1 && k == "cover") {
            // Its rows go to the record; a second cover takes the JSON values.
            if (m_atom.has_cover) return record_failed();
            m_cover = 1;
            return true;
        }
        if (m_fields_depth > 0) return m_fields_dom->key(k);
        m_frames[m_depth - 1].key = k;
        return m_dom->key(k);
    }
    bool end_object()
    {
        if (m_capture) {
            --m_nested;
            return true;
        }
        if (m_cover != 0) return record_failed();
        if (m_fields_depth > 0) return end_fields(m_fields_dom->end_object());
        --m_depth;
        return m_dom->end_object();
    }
    bool start_array(std::size_t n)
    {
        if (m_capture) {
            ++m_nested;
            return bad();
        }
        if (m_cover == 1) {
            m_cover = 2;
            m_atom.has_cover = true;
            return true;
        }
        if (m_cover != 0) return record_failed();
        if (m_fields_depth > 0) {
            ++m_fields_depth;
            return m_fields_dom->start_array(n);
        }
        if (m_net_list) {
            if (m_net_field < 0) {
                m_net = NET();
                m_net_field = 0;
                return true;
            }
            if (m_net_field != 3 && m_net_field != 4) return record_failed();
            start_flat(false);
            return true;
        }
        if (m_atom_list) {
            if (m_atom_field < 0) {
                m_atom = ATOM();
                m_atom_field = 0;
                return true;
            }
            if (m_atom_field != 5 && m_atom_field != 6) return record_failed();
            start_flat(true);
            return true;
        }
        if (m_records && m_version_2 && m_depth == 1 && !m_frames[0].array &&
            (m_frames[0].key == "atoms" || m_frames[0].key == "nets")) {
            const bool atoms = m_frames[0].key == "atoms";
            element();
            (atoms ? m_atom_list : m_net_list) = true;
            (atoms ? m_atom_field : m_net_field) = -1;
            m_flats.emplace_back();
            FLAT& f = m_flats.back();
            f.begin = f.end = atoms ? m_atoms.size() : m_nets.size();
            f.integers = false;
            f.atoms = atoms;
            f.nets = !atoms;
            return true;
        }
        const bool terms = m_version_2 && at_terms();
        const bool flat = terms || (m_version_2 && at_flat_array());
        element();
        if (flat) {
            start_flat(terms);
            return true;
        }
        push_frame(true);
        return m_dom->start_array(n);
    }
    bool end_array()
    {
        if (m_capture && m_nested > 0) {
            --m_nested;
            return true;
        }
        if (m_capture) {
            m_capture = false;
            FLAT& f = m_flats.back();
            f.end = pool_end(f);
            if (f.terms && m_count % 3 != 0) f.integers = false;
            if (m_net_list) {
                (m_net_field == 3 ? m_net.sinks : m_net.route) = m_flats.size() - 1;
                ++m_net_field;
                return true;
            }
            if (m_atom_list) {
                (m_atom_field == 5 ? m_atom.inputs : m_atom.outputs) = m_flats.size() - 1;
                ++m_atom_field;
                return true;
            }
            json::binary_t placeholder(std::vector<std::uint8_t>(), m_tag + m_flats.size() - 1);
            return m_dom->binary(placeholder);
        }
        if (m_cover == 2) {
            m_cover = 0;
            return true;
        }
        if (m_fields_depth > 0) return end_fields(m_fields_dom->end_array());
        if (m_net_list) {
            if (m_net_field < 0) {
                m_net_list = false;
                const size_t list = last_flat(&FLAT::nets);
                m_flats[list].end = m_nets.size();
                json::binary_t placeholder(std::vector<std::uint8_t>(), m_tag + list);
                return m_dom->binary(placeholder);
            }
            if (m_net_field != 5) return record_failed();
            m_net.part = this;
            m_nets.push_back(std::move(m_net));
            m_net_field = -1;
            return true;
        }
        if (m_atom_list) {
            if (m_atom_field < 0) {
                // The list ends: its placeholder goes in the value.
                m_atom_list = false;
                const size_t list = last_flat(&FLAT::atoms);
                m_flats[list].end = m_atoms.size();
                json::binary_t placeholder(std::vector<std::uint8_t>(), m_tag + list);
                return m_dom->binary(placeholder);
            }
            if (m_atom_field != 7 && m_atom_field != 8) return record_failed();
            m_atom.part = this;
            m_atoms.push_back(std::move(m_atom));
            m_atom_field = -1;
            return true;
        }
        --m_depth;
        return m_dom->end_array();
    }
    // Takes the exception's own type, so that the one thrown is not cut to its base.
    template <class EXCEPTION>
    bool parse_error(std::size_t position, const std::string& token, const EXCEPTION& e)
    {
        return m_dom->parse_error(position, token, e);
    }

private:
    struct FRAME
    {
        bool array = false;
        std::string key;   // an object's current key
        size_t index = 0;  // an array's elements so far
    };

    void start_flat(bool terms)
    {
        m_capture = true;
        m_nested = 0;
        m_count = 0;
        m_flats.emplace_back();
        m_flats.back().begin = m_flats.back().end = m_pool.size();
        m_flats.back().terms = terms;
    }
    // The flat of the open list: the last one of its kind.
    size_t last_flat(bool FLAT::*kind) const
    {
        size_t k = m_flats.size();
        while (k > 0 && !(m_flats[k - 1].*kind)) --k;
        return k - 1;
    }
    bool record_failed()
    {
        m_records_failed = true;
        return false;
    }
    // Fields 0, 3 and 4 of an atom record (id, location, power-up), 1 and 2
    // of a net record (driver atom and output).
    bool record_int(bool fits, int v)
    {
        if (m_net_list) {
            if (!fits || (m_net_field != 1 && m_net_field != 2)) return record_failed();
            (m_net_field == 1 ? m_net.atom : m_net.output) = v;
            ++m_net_field;
            return true;
        }
        if (!fits || (m_atom_field != 0 && m_atom_field != 3 && m_atom_field != 4)) return record_failed();
        (m_atom_field == 0 ? m_atom.id : m_atom_field == 3 ? m_atom.location : m_atom.power_up) = v;
        ++m_atom_field;
        return true;
    }
    // A container inside a record's fields closed; the fields end with the
    // last.
    bool end_fields(bool ok)
    {
        if (--m_fields_depth == 0) {
            m_fields_dom.reset();
            m_atom_field = 8;
        }
        return ok;
    }
    bool add(long long v)
    {
        FLAT& f = m_flats.back();
        if (f.terms && m_count % 3 == 2) return bad();
        ++m_count;
        push(v);
        return true;
    }
    // Where the pool of flat `f` ends.
    size_t pool_end(const FLAT& f) const { return f.wide ? m_wide.size() : m_pool.size(); }
    // A value of the open flat, the last one.
    void push(long long v)
    {
        if (m_flats.back().wide) {
            m_wide.push_back(v);
            return;
        }
        if (v >= INT32_MIN && v <= INT32_MAX) {
            m_pool.push_back(static_cast<std::int32_t>(v));
            return;
        }
        widen_last();
        m_wide.push_back(v);
    }
    // The last flat's values move to the wide pool.
    void widen_last()
    {
        FLAT& f = m_flats.back();
        const size_t begin = m_wide.size();
        m_wide.insert(m_wide.end(), m_pool.begin() + static_cast<std::ptrdiff_t>(f.begin), m_pool.end());
        m_pool.resize(f.begin);
        f.begin = begin;
        f.end = m_wide.size();
        f.wide = true;
    }
    bool bad()
    {
        m_flats.back().integers = false;
        return true;
    }
    // Frames below the depth are kept, so that their keys keep their room.
    void push_frame(bool array)
    {
        if (m_depth == m_frames.size()) m_frames.emplace_back();
        FRAME& f = m_frames[m_depth++];
        f.array = array;
        f.key.clear();
        f.index = 0;
    }
    // A value starts: one more element of the array it is in.
    void element()
    {
        if (m_depth > 0 && m_frames[m_depth - 1].array) ++m_frames[m_depth - 1].index;
    }
    void note_version(long long v)
    {
        if (m_depth == 1 && m_frames[0].key == "version") m_version_2 = v == 2;
    }
    bool at_flat_array() const
    {
        const size_t n = m_depth;
        if (n == 2)
            return !m_frames[0].array && m_frames[0].key == "device" && !m_frames[1].array &&
                   (m_frames[1].key == "routing_elements" || m_frames[1].key == "wire_shapes");
        return n == 3 && !m_frames[0].array && m_frames[0].key == "nets" && m_frames[1].array && m_frames[2].array &&
               (m_frames[2].index == 3 || m_frames[2].index == 4);
    }

    // An atom record's inputs or outputs.
    bool at_terms() const
    {
        return m_depth == 3 && !m_frames[0].array && m_frames[0].key == "atoms" && m_frames[1].array &&
               m_frames[2].array && (m_frames[2].index == 5 || m_frames[2].index == 6);
    }

    json& m_root;
    std::optional<nlohmann::detail::json_sax_dom_parser<json>> m_dom;
    std::uint64_t m_tag = 0;
    std::vector<FRAME> m_frames;
    size_t m_depth = 0;  // frames open
    std::vector<FLAT> m_flats;
    std::vector<std::int32_t> m_pool;
    std::vector<long long> m_wide;  // the wide flats' values
    std::vector<std::string> m_ports;
    std::unordered_map<std::string, long long> m_port_ids;
    mutable std::vector<const std::string*> m_interned;  // by port index; filled by the serial build
    bool m_version_2 = false;
    bool m_capture = false;
    int m_nested = 0;
    size_t m_count = 0;  // values of the open flat so far
    // Records: whether they are kept, whether one of another layout came;
    // per kind the list open, the next field of the open record (-1: none).
    bool m_records = true, m_records_failed = false;
    std::vector<ATOM> m_atoms;
    bool m_atom_list = false;
    int m_atom_field = -1;
    ATOM m_atom;
    std::optional<nlohmann::detail::json_sax_dom_parser<json>> m_fields_dom;
    int m_fields_depth = 0;  // containers open in the record's fields
    int m_cover = 0;         // 1: the fields' cover comes next; 2: its rows
    std::vector<NET> m_nets;
    bool m_net_list = false;
    int m_net_field = -1;
    NET m_net;
};

// A flat array of a parser and where its values are.
struct L_FLAT_REF
{
    const L_DESIGN_SAX::FLAT* flat = nullptr;
    const std::int32_t* narrow = nullptr;  // its first value, when not wide
    const long long* wide = nullptr;       // its first value, when wide
    const L_DESIGN_SAX* part = nullptr;

    size_t size() const { return flat->end - flat->begin; }
    long long at(size_t i) const { return narrow != nullptr ? narrow[i] : wide[i]; }
};

// Flat `index` of parser `p`.
L_FLAT_REF l_flat_ref(const L_DESIGN_SAX& p, size_t index)
{
    const L_DESIGN_SAX::FLAT& f = p.flats()[index];
    L_FLAT_REF ref;
    ref.flat = &f;
    ref.part = &p;
    if (f.atoms || f.nets) return ref;
    if (f.wide)
        ref.wide = p.wide_pool().data() + f.begin;
    else
        ref.narrow = p.pool().data() + f.begin;
    return ref;
}

// The flat arrays of one or more parsers; parser k has the tag
// k << L_PART_SHIFT.
struct L_FLATS
{
    static constexpr int L_PART_SHIFT = 40;
    static constexpr std::uint64_t L_INDEX_MASK = (std::uint64_t(1) << L_PART_SHIFT) - 1;
    std::vector<const L_DESIGN_SAX*> parts;

    // The flat array a placeholder stands for; a null flat for any other value.
    L_FLAT_REF find(const json& v) const
    {
        if (!v.is_binary() || !v.get_binary().has_subtype()) return {};
        const std::uint64_t sub = v.get_binary().subtype();
        const std::uint64_t part = sub >> L_PART_SHIFT, index = sub & ((std::uint64_t(1) << L_PART_SHIFT) - 1);
        if (part >= parts.size() || parts[part] == nullptr || index >= parts[part]->flats().size()) return {};
        return l_flat_ref(*parts[part], index);
    }
};

// A flat integer array of records of `width` values: a placeholder of the
// parser or a JSON array; "FILE: problem" otherwise.
class L_FLAT_VIEW
{
public:
    // `name`, when given, is quoted after `what`.
    L_FLAT_VIEW(const json& v, size_t width, const char* what, const char* field, const L_FLATS& flats,
                const L_READER& r, const std::string* name = nullptr)
        : L_FLAT_VIEW(&v, flats.find(v), width, what, field, r, name)
    {}
    // A flat read apart.
    L_FLAT_VIEW(const L_FLAT_REF& ref, size_t width, const char* what, const char* field, const L_READER& r,
                const std::string* name)
        : L_FLAT_VIEW(nullptr, ref, width, what, field, r, name)
    {}
    L_FLAT_VIEW(const L_FLAT_VIEW&) = delete;
    L_FLAT_VIEW& operator=(const L_FLAT_VIEW&) = delete;
    size_t size() const { return m_size; }
    long long operator[](size_t i) const { return m_narrow != nullptr ? m_narrow[i] : m_values[i]; }

private:
    // `ref`: the flat `v` stands for, if any.
    L_FLAT_VIEW(const json* v, const L_FLAT_REF& ref, size_t width, const char* what, const char* field,
                const L_READER& r, const std::string* name)
    {
        bool ok = false;
        if (ref.flat != nullptr) {
            const L_DESIGN_SAX::FLAT* f = ref.flat;
            ok = f->integers && !f->terms && !f->atoms && !f->nets;
            m_narrow = ref.narrow;
            m_values = ref.wide;
            m_size = f->end - f->begin;
        } else if (v != nullptr && v->is_array()) {
            ok = true;
            m_own.reserve(v->size());
            for (const json& x : *v) {
                ok = ok && x.is_number_integer();
                m_own.push_back(ok ? x.get<long long>() : 0);
            }
            m_values = m_own.data();
            m_size = m_own.size();
        }
        if (!ok || size() % width != 0)
            r.fail(std::string(what) + (name != nullptr ? " '" + *name + "'" : std::string()) + " field " + field +
                   " is not a flat list of " + std::to_string(width) + "-value integer records");
    }

    const std::int32_t* m_narrow = nullptr;
    const long long* m_values = nullptr;
    size_t m_size = 0;
    std::vector<long long> m_own;
};

// Version 2 device records: routing elements, wire shapes, element names.
void l_read_routing_elements_v2(const json& dev, DEV_DEVICE& device, const L_FLATS& flats, const L_READER& r)
{
    const L_FLAT_VIEW res(dev.at("routing_elements"), 4, "device", "routing_elements", flats, r);
    // Checked on the host's threads: a problem names the first bad element,
    // as when they are read one by one.
    const size_t count = res.size() / 4, before = static_cast<size_t>(device.get_num_routing_elements());
    auto element_problem = [&](size_t e) {
        return l_routing_element_problem(res[4 * e], res[4 * e + 1], res[4 * e + 2], res[4 * e + 3], device);
    };
    const size_t range = size_t{1} << 14;
    if (const size_t bad = put_find_first(count, range, [&](size_t e) { return !element_problem(e).empty(); });
        bad < count)
        r.fail("routing element " + std::to_string(before + bad) + element_problem(bad));
    const unsigned int first = device.add_routing_elements(count);
    put_for_ranges(count, range, [&](size_t lo, size_t hi) {
        for (size_t e = lo; e < hi; ++e)
            device.set_routing_element(first + static_cast<unsigned int>(e), static_cast<int>(res[4 * e]),
                                       static_cast<int>(res[4 * e + 1]), static_cast<DEV_RE_KIND>(res[4 * e + 2]),
                                       res[4 * e + 3] != 0);
    });
    const int num_res = device.get_num_routing_elements();
    auto element_gid = [&](long long e) {
        if (e < 0 || e >= num_res)
            r.fail("device names routing element " + std::to_string(e) + ", which does not exist");
        return DEV_RE_GID_BIT | static_cast<unsigned int>(e);
    };
    if (dev.contains("wire_shapes")) {
        const L_FLAT_VIEW shapes(dev["wire_shapes"], 3, "device", "wire_shapes", flats, r);
        const size_t n = shapes.size() / 3;
        auto direction = [&](size_t i) {
            const long long dir = shapes[3 * i + 1];
            return dir == 0 ? 'H' : dir == 1 ? 'V' : '?';
        };
        // The checks read no shape, so all come first, on the host's threads.
        auto problem = [&](size_t i) {
            return l_wire_shape_problem(element_gid(shapes[3 * i]), direction(i), shapes[3 * i + 2], device);
        };
        const size_t bad = put_find_first(
            n, range, [&](size_t i) { return shapes[3 * i] < 0 || shapes[3 * i] >= num_res || !problem(i).empty(); });
        if (bad < n) {
            const unsigned int gid = element_gid(shapes[3 * bad]);
            r.fail("routing element " + std::to_string(gid & ~DEV_RE_GID_BIT) + problem(bad));
        }
        // In file order: a later shape of the same wire wins.
        for (size_t i = 0; i < n; ++i)
            device.set_wire_shape(DEV_RE_GID_BIT | static_cast<unsigned int>(shapes[3 * i]), direction(i),
                                  static_cast<int>(shapes[3 * i + 2]));
    }
    if (dev.contains("routing_element_names"))
        for (const json& n : dev["routing_element_names"]) {
            if (!n.is_array() || n.size() != 3)
                r.fail("device has a routing element name that is not [element, text, name]");
            json extra = json::object();
            if (!n[1].get<std::string>().empty()) extra["element_text"] = n[1];
            if (!n[2].get<std::string>().empty()) extra["interconnect_name"] = n[2];
            l_read_routing_element_extra(extra, element_gid(n[0].get<long long>()), device, r);
        }
}

// What the reader finds out about an atom's record before it is read: its
// name repeats an earlier atom's; its numbers of inputs and outputs.
struct L_ATOM_HINTS
{
    bool repeated = false;
    size_t inputs = 0, outputs = 0;
};

// One atom, created as the next id. `fields` holds the optional fields
// (element_kind, location_element, clock_inverted, analytic, cover, traits,
// params); a flip-flop at a routing-element gid without an element kind is a
// routing-fabric register. `inputs` and `outputs`
// list (type, index, port) as arrays (version 1) or flat (version 2).
// An atom record's terms: a JSON value, or a flat of terms read apart.
struct L_TERMS
{
    const json* list = nullptr;
    L_FLAT_REF flat;
};

// `kind_text`: the kind's JSON value, or null for `known_kind`; `cover_rows`:
// the cover of a record read apart, when it has one.
void l_read_atom(DESIGN& dd, int id, int version, const json* kind_text, CDB_ATOM_KIND known_kind,
                 std::string text_name, int loc, int power_up, const L_TERMS& inputs, const L_TERMS& outputs,
                 const json& fields, const std::vector<std::string>* cover_rows, const L_ATOM_HINTS& hints,
                 const L_FLATS& flats, const L_READER& r)
{
    DESIGN* d = &dd;
    CDB_ATOM_KIND kind = known_kind;
    if (kind_text != nullptr && !l_kind_from_name(l_text(*kind_text), kind))
        r.fail("atom " + std::to_string(id) + " has unknown kind " + kind_text->dump());
    if (hints.repeated) r.fail("duplicate atom name '" + text_name + "'");
    CDB_ATOM_NODE* atom = d->atoms->create_atom(kind, std::move(text_name));
    const std::string& name = atom->get_string_hpath();
    CDB_ATOM_NETLIST::reserve_terms(atom, hints.inputs, hints.outputs);
    if (loc != -1) {
        DEV_PLACE_INFO p;
        const unsigned int g = static_cast<unsigned int>(loc);
        DEV_ROUTE_INFO ri;
        if (!d->device->get_place_info(g, p) && !d->device->get_route_info(g, ri) &&
            d->device->find_lab_reg_site(g) == nullptr)
            r.fail("atom '" + name + "' is placed at gid " + std::to_string(loc) + ", which names no location");
    }
    // An element kind is an integer of at least 0.
    auto kind_field = [&](const char* key, const char* what) {
        const json* f = l_field(fields, key);
        if (f == nullptr) return -1;
        const json& v = *f;
        if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > INT_MAX)
            r.fail("atom '" + name + "' has " + what + " " + v.dump() + ", which is not an integer of at least 0");
        return v.get<int>();
    };
    const int location_element = kind_field("location_element", "location element kind");
    const int element_kind = kind_field("element_kind", "element kind");
    atom->set_location(location_element < 0 ? 0 : location_element, loc);
    if (element_kind >= 0)
        atom->set_element_kind(element_kind);
    else if (kind == CDB_ATOM_KIND_FF && d->device->is_routing_gid(static_cast<unsigned int>(loc)))
        atom->set_element_kind(CUT_REGISTER_KIND_DRIX);  // files that did not keep the kind
    if (power_up < 0 || power_up > CDB_POWER_UP_UNKNOWN)
        r.fail("atom '" + name + "' has power-up value " + std::to_string(power_up) + ", which is not 0, 1, 2 or 3");
    atom->set_powers_up(power_up);
    if (const json* analytic = l_field(fields, "analytic")) {
        const json& v = *analytic;
        float xy[2] = {0.0f, 0.0f};
        bool ok = v.is_array() && v.size() == 2;
        for (size_t i = 0; ok && i < 2; ++i) {
            ok = v[i].is_number();
            if (ok) xy[i] = static_cast<float>(v[i].get<double>());
            ok = ok && std::isfinite(xy[i]);
        }
        if (!ok) r.fail("atom '" + name + "' has analytic coordinates " + v.dump() + ", which are not two numbers");
        atom->set_analytic_xy(xy[0], xy[1]);
    }
    // `add` takes (type, index, interned port name); a type fits 16 bits,
    // an index 24.
    auto for_terms = [&](const L_TERMS& terms, const char* what, auto&& add_term) {
        auto add = [&](long long type, long long index, const std::string* port) {
            const std::string term = std::string(what) == "inputs" ? "an input" : "an output";
            if (type < -0x8000 || type > 0x7FFF)
                r.fail("atom '" + name + "' has " + term + " of port type " + std::to_string(type) +
                       ", which does not fit 16 bits");
            if (index < -CDB_TERM_INDEX_MAX - 1 || index > CDB_TERM_INDEX_MAX)
                r.fail("atom '" + name + "' has " + term + " of index " + std::to_string(index) +
                       ", which does not fit 24 bits");
            add_term(static_cast<int>(type), static_cast<int>(index), port);
        };
        if (version == 1) {
            for (const json& t : *terms.list)
                add(t.at(0).get<long long>(), t.at(1).get<long long>(), cdb_intern_port_name(l_text(t.at(2))));
            return;
        }
        auto bad = [&] {
            r.fail("atom '" + name + "' has " + what + " that are not a flat list of (type, index, port)");
        };
        if (const L_FLAT_REF ref = terms.flat.flat != nullptr ? terms.flat : flats.find(*terms.list);
            ref.flat != nullptr) {
            const L_DESIGN_SAX::FLAT* f = ref.flat;
            if (!f->terms || !f->integers) bad();
            for (size_t k = 0; k < ref.size(); k += 3) add(ref.at(k), ref.at(k + 1), ref.part->port(ref.at(k + 2)));
            return;
        }
        const json& list = *terms.list;
        if (!list.is_array() || list.size() % 3 != 0) bad();
        for (size_t k = 0; k < list.size(); k += 3) {
            if (!list[k].is_number_integer() || !list[k + 1].is_number_integer() || !list[k + 2].is_string()) bad();
            add(list[k].get<long long>(), list[k + 1].get<long long>(), cdb_intern_port_name(l_text(list[k + 2])));
        }
    };
    for_terms(inputs, "inputs", [&](int type, int index, const std::string* port) {
        // LUT-cell inputs have one port type each (12 to 19, index 0);
        // older files give them type 12 with index k.
        if (atom->is_lutcell_comb() && type == DB_IPORT_DATAIN && index > 0 && index < 8) {
            type = DB_IPORT_DATAIN + index;
            index = 0;
        }
        // Older files give a RAM's clock the flip-flop clock's type and its
        // data inputs 111.
        if (atom->is_ram() && type == DB_IPORT_CLK) type = DB_IPORT_CLK0;
        if (atom->is_ram() && type == 111) type = DB_IPORT_DATA;
        d->atoms->add_iterm(atom, type, index, port);
    });
    for_terms(outputs, "outputs",
              [&](int type, int index, const std::string* port) { d->atoms->add_oterm(atom, type, index, port); });
    // On the clock input term, made above.
    if (const json* clock_inverted = l_field(fields, "clock_inverted"))
        atom->set_clock_inverted(clock_inverted->get<bool>());
    if (const json* cover = l_field(fields, "cover"))
        atom->set_cover(cover->get<std::vector<std::string>>());
    else if (cover_rows != nullptr)
        atom->set_cover(*cover_rows);
    if (const json* traits = l_field(fields, "traits"))
        for (const json& t : *traits) {
            const std::string& text = l_text(t);
            int trait = 0;
            while (trait < l_num_trait_names && (trait == CDB_ATOM_TRAIT_BOX || text != l_trait_names[trait])) ++trait;
            if (trait == l_num_trait_names) r.fail("atom '" + name + "' has unknown trait " + t.dump());
            atom->set_trait(static_cast<CDB_ATOM_TRAIT>(trait), true);
        }
    if (const json* params = l_field(fields, "params"))
        for (const auto& param : params->get<std::map<std::string, std::string>>())
            atom->set_param(param.first, param.second);
}

// The hints of the atom records by id, found on the host's threads. Records
// of the wrong shape get no hints; reading them reports the problem.
// `facts(id, hints, name)` gives an atom's numbers of terms and whether it
// has a text name, and which.
template <class FACTS>
std::vector<L_ATOM_HINTS> l_atom_hints(size_t n, FACTS&& facts)
{
    std::vector<L_ATOM_HINTS> hints(n);
    std::vector<std::string_view> names(n);
    std::vector<std::pair<size_t, size_t>> by_hash(n);  // (hash of the name, id)
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 1024), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t id = range.begin(); id != range.end(); ++id) {
            const bool text = facts(id, hints[id], names[id]);
            by_hash[id] = {text ? std::hash<std::string_view>()(names[id]) : 0, text ? id : n};
        }
    });
    // Equal names have equal hashes: in a run of equal hashes ordered by
    // name and id, an id repeats the name before it.
    tbb::parallel_sort(by_hash.begin(), by_hash.end());
    for (size_t b = 0, e = 0; b < n; b = e) {
        for (e = b + 1; e < n && by_hash[e].first == by_hash[b].first; ++e) {
        }
        if (e - b < 2) continue;
        std::vector<size_t> run;
        for (size_t k = b; k < e; ++k)
            if (by_hash[k].second != n) run.push_back(by_hash[k].second);
        std::sort(run.begin(), run.end(),
                  [&](size_t x, size_t y) { return names[x] != names[y] ? names[x] < names[y] : x < y; });
        for (size_t k = 1; k < run.size(); ++k)
            if (names[run[k]] == names[run[k - 1]]) hints[run[k]].repeated = true;
    }
    return hints;
}

std::vector<L_ATOM_HINTS> l_atom_hints(const std::vector<json*>& by_id, int version, const L_FLATS& flats)
{
    auto count = [&](const json* list) -> size_t {
        if (list == nullptr) return 0;
        if (version == 1) return list->is_array() ? list->size() : 0;
        if (const L_FLAT_REF ref = flats.find(*list); ref.flat != nullptr)
            return ref.flat->terms ? (ref.flat->end - ref.flat->begin) / 3 : 0;
        return list->is_array() ? list->size() / 3 : 0;
    };
    return l_atom_hints(by_id.size(), [&](size_t id, L_ATOM_HINTS& h, std::string_view& text_name) {
        const json& a = *by_id[id];
        const bool v1 = version == 1;
        const json* name = v1 ? l_field(a, "name") : a.is_array() && a.size() > 6 ? &a[2] : nullptr;
        const json* in = v1 ? l_field(a, "inputs") : name != nullptr ? &a[5] : nullptr;
        const json* out = v1 ? l_field(a, "outputs") : name != nullptr ? &a[6] : nullptr;
        h.inputs = count(in);
        h.outputs = count(out);
        // Without a text name the record fails before its name counts.
        const bool text = name != nullptr && name->is_string();
        if (text) text_name = name->get_ref<const std::string&>();
        return text;
    });
}

// The atom records by id (ids unique and dense) and their hints.
void l_index_atoms(json& atoms, int version, const L_FLATS& flats, const L_READER& r, std::vector<json*>& by_id,
                   std::vector<L_ATOM_HINTS>& hints)
{
    const json& records = atoms;
    const int n = static_cast<int>(records.size());
    by_id.assign(static_cast<size_t>(n), nullptr);
    for (json& record : atoms) {
        const json& a = record;
        if (version > 1 && (!a.is_array() || a.size() < 7 || a.size() > 8))
            r.fail("atom record " + std::to_string(&a - &records[0]) + " is not an array of 7 or 8 fields");
        const int id = version == 1 ? a.at("id").get<int>() : a[0].get<int>();
        if (id < 0 || id >= n) r.fail("atom id " + std::to_string(id) + " out of range 0.." + std::to_string(n - 1));
        if (by_id[static_cast<size_t>(id)] != nullptr) r.fail("duplicate atom id " + std::to_string(id));
        by_id[static_cast<size_t>(id)] = &record;
    }
    hints = l_atom_hints(by_id, version, flats);
}

// The atom records read apart (list: their placeholder's flat) by id and
// their hints.
void l_index_atom_records(const L_FLAT_REF& list, const L_READER& r, std::vector<L_DESIGN_SAX::ATOM*>& by_id,
                          std::vector<L_ATOM_HINTS>& hints)
{
    L_DESIGN_SAX::ATOM* const first = list.part->atoms() + list.flat->begin;
    const int n = static_cast<int>(list.flat->end - list.flat->begin);
    by_id.assign(static_cast<size_t>(n), nullptr);
    for (int k = 0; k < n; ++k) {
        const int id = first[k].id;
        if (id < 0 || id >= n) r.fail("atom id " + std::to_string(id) + " out of range 0.." + std::to_string(n - 1));
        if (by_id[static_cast<size_t>(id)] != nullptr) r.fail("duplicate atom id " + std::to_string(id));
        by_id[static_cast<size_t>(id)] = first + k;
    }
    hints = l_atom_hints(by_id.size(), [&](size_t id, L_ATOM_HINTS& h, std::string_view& name) {
        const L_DESIGN_SAX::ATOM& a = *by_id[id];
        auto count = [&](size_t flat) {
            const L_DESIGN_SAX::FLAT& f = a.part->flats()[flat];
            return f.terms ? (f.end - f.begin) / 3 : 0;
        };
        h.inputs = count(a.inputs);
        h.outputs = count(a.outputs);
        name = a.name;
        return true;
    });
}

// What the nets read so far have used: driven outputs (by the atom's first
// output slot) and, per routing element index, the last net through it.
struct L_NET_MARKS
{
    std::vector<size_t> first_output;  // per atom id, then the total
    std::vector<char> driven;
    std::vector<size_t> element_net;  // net ordinal + 1
    size_t net = 0;
    std::vector<int> driver_location;  // per net ordinal + 1
};

// The inputs of the sinks of version 2 net records, looked up on the host's
// threads: those of record k from first[k] on. A record that is not a net of
// flat sinks has none; a sink on an input that does not exist has null.
struct L_NET_INPUTS
{
    std::vector<size_t> first;  // per record, then the total
    std::vector<CDB_ATOM_ITERM*> inputs;

    // Record k's inputs when it has `count` sinks, else null.
    CDB_ATOM_ITERM* const* of(size_t k, size_t count) const
    {
        if (k + 1 >= first.size() || first[k + 1] - first[k] != count || count == 0) return nullptr;
        return inputs.data() + first[k];
    }
};

// `sinks_of(k)`: the flat of record k's sinks, if any, of `n` records.
template <class SINKS_OF>
L_NET_INPUTS l_net_inputs(size_t n, SINKS_OF&& sinks_of, const CDB_ATOM_NETLIST& atoms)
{
    L_NET_INPUTS out;
    std::vector<L_FLAT_REF> sinks(n);
    out.first.reserve(n + 1);
    out.first.push_back(0);
    for (size_t k = 0; k < n; ++k) {
        size_t count = 0;
        const L_FLAT_REF ref = sinks_of(k);
        const L_DESIGN_SAX::FLAT* f = ref.flat;
        if (f != nullptr && f->integers && !f->terms && !f->atoms && !f->nets && (f->end - f->begin) % 3 == 0) {
            sinks[k] = ref;
            count = (f->end - f->begin) / 3;
        }
        out.first.push_back(out.first.back() + count);
    }
    out.inputs.assign(out.first.back(), nullptr);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 256), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t k = range.begin(); k != range.end(); ++k) {
            if (sinks[k].flat == nullptr) continue;
            const L_FLAT_REF& v = sinks[k];
            for (size_t s = 0; s < out.first[k + 1] - out.first[k]; ++s) {
                const long long sa = v.at(3 * s), sin = v.at(3 * s + 1);
                CDB_ATOM_NODE* a = sa >= 0 && sa <= INT_MAX ? atoms.get_atom(static_cast<int>(sa)) : nullptr;
                if (a != nullptr && sin >= 0 && sin < static_cast<long long>(a->iterms().size()))
                    out.inputs[out.first[k] + s] = a->iterms()[static_cast<size_t>(sin)].get();
            }
        }
    });
    return out;
}

L_NET_INPUTS l_net_inputs(const json& nets, const CDB_ATOM_NETLIST& atoms, const L_FLATS& flats)
{
    if (!nets.is_array()) return L_NET_INPUTS();
    return l_net_inputs(
        nets.size(),
        [&](size_t k) {
            const json& jn = nets[k];
            return jn.is_array() && jn.size() == 5 ? flats.find(jn[3]) : L_FLAT_REF();
        },
        atoms);
}

// One net: its route of `route_size` nodes (gid_at, parent_at) and its
// `num_sinks` sinks (sink_at(k, atom, input, leaf)); `inputs`, when given,
// holds each sink's input as looked up before, null where there is none.
template <class GID, class PARENT, class SINK>
void l_read_net(DESIGN& dd, std::string& net, int da, int dout, size_t route_size, GID gid_at, PARENT parent_at,
                size_t num_sinks, SINK sink_at, CDB_ATOM_ITERM* const* inputs, L_NET_MARKS& marks, const L_READER& r)
{
    DESIGN* d = &dd;
    CDB_ATOM_NODE* driver_atom = d->atoms->get_atom(da);
    if (driver_atom == nullptr)
        r.fail("net '" + net + "' is driven by atom " + std::to_string(da) + ", which does not exist");
    if (dout < 0 || dout >= static_cast<int>(driver_atom->oterms().size()))
        r.fail("net '" + net + "' is driven by output " + std::to_string(dout) + " of atom '" +
               driver_atom->get_string_hpath() + "', which does not exist");
    char& driven = marks.driven[marks.first_output[static_cast<size_t>(da)] + static_cast<size_t>(dout)];
    if (driven != 0)
        r.fail("duplicate net for output " + std::to_string(dout) + " of atom '" + driver_atom->get_string_hpath() +
               "'");
    driven = 1;
    CDB_ATOM_OTERM* ot = driver_atom->oterms()[static_cast<size_t>(dout)].get();
    CDB_RE_ROUTE_TREE* tree = route_size == 0 ? nullptr : &d->atoms->get_routing().tree(ot);
    if (tree != nullptr) tree->nodes.reserve(route_size);
    const size_t ordinal = ++marks.net;
    marks.driver_location.resize(ordinal + 1, -1);
    marks.driver_location[ordinal] = driver_atom->get_location_index();
    for (size_t i = 0; i < route_size; ++i) {
        const long long gid_value = gid_at(i);
        const long long parent = parent_at(i);
        const unsigned int gid = gid_value >= 0 && gid_value <= 0xFFFFFFFFLL ? static_cast<unsigned int>(gid_value) : 0;
        DEV_ROUTE_INFO ri;
        if (!d->device->get_route_info(gid, ri))
            r.fail("net '" + net + "' is routed through gid " + std::to_string(gid_value) +
                   ", which is no routing element");
        const size_t element = gid & ~DEV_RE_GID_BIT;
        if (element >= marks.element_net.size()) marks.element_net.resize(element + 1, 0);
        if (marks.element_net[element] == ordinal)
            r.fail("net '" + net + "' uses routing element " + std::to_string(gid) + " twice");
        // Only a register in the element starts a net of its own there.
        if (const size_t other = marks.element_net[element]; other != 0 &&
                                                             marks.driver_location[ordinal] != static_cast<int>(gid) &&
                                                             marks.driver_location[other] != static_cast<int>(gid))
            r.fail("net '" + net + "' uses routing element " + std::to_string(gid) + ", which another net uses");
        marks.element_net[element] = ordinal;
        const long long n = static_cast<long long>(route_size);
        if (parent >= static_cast<long long>(i) && parent < n) {
            // Parents must precede; a parent chain that comes back here
            // is a cycle (bounded: a chain without one ends in n steps).
            long long at = parent;
            for (size_t step = 0; step <= route_size && at >= 0 && at < n; ++step) {
                if (at == static_cast<long long>(i))
                    r.fail("net '" + net + "' has a routing tree with a cycle through routing node " +
                           std::to_string(i));
                at = parent_at(static_cast<size_t>(at));
            }
        }
        if (parent < -1 || parent >= static_cast<long long>(i))
            r.fail("net '" + net + "' has routing node " + std::to_string(i) + " with parent " +
                   std::to_string(parent) + ", which does not precede it");
        tree->nodes.push_back({gid, static_cast<int>(parent)});
    }
    // One buffer per thread for all trees.
    static thread_local std::vector<std::pair<const CDB_ATOM_ITERM*, int>> leaves;
    leaves.clear();
    if (tree != nullptr) leaves.reserve(num_sinks);
    CDB_ATOM_NETLIST::reserve_fanout(ot, num_sinks);
    for (size_t k = 0; k < num_sinks; ++k) {
        long long sa, sin, leaf;
        sink_at(k, sa, sin, leaf);
        CDB_ATOM_ITERM* it = inputs != nullptr ? inputs[k] : nullptr;
        if (inputs != nullptr && k + 8 < num_sinks) __builtin_prefetch(inputs[k + 8]);
        if (it == nullptr) {
            CDB_ATOM_NODE* sink_atom = sa >= 0 && sa <= INT_MAX ? d->atoms->get_atom(static_cast<int>(sa)) : nullptr;
            if (sink_atom == nullptr)
                r.fail("net '" + net + "' has a sink on atom " + std::to_string(sa) + ", which does not exist");
            if (sin < 0 || sin >= static_cast<long long>(sink_atom->iterms().size()))
                r.fail("net '" + net + "' has a sink on input " + std::to_string(sin) + " of atom '" +
                       sink_atom->get_string_hpath() + "', which does not exist");
            it = sink_atom->iterms()[static_cast<size_t>(sin)].get();
        }
        if (it->is_connected())
            r.fail("input " + std::to_string(sin) + " of atom '" + it->get_my_node()->get_string_hpath() +
                   "' is driven twice");
        if (leaf < -1 || leaf >= static_cast<long long>(route_size))
            r.fail("net '" + net + "' names routing node " + std::to_string(leaf) + ", which does not exist");
        d->atoms->connect(ot, it);
        if (leaf >= 0) leaves.emplace_back(it, static_cast<int>(leaf));
    }
    if (tree != nullptr) tree->sink_leaf.assign(leaves);
    ot->set_net_name(std::move(net));
}

// One net of a version 2 record: its route as (gid, parent) pairs and its
// sinks as (atom, input, leaf) triples.
template <class VIEW>
void l_read_flat_net(DESIGN& dd, std::string& net, int da, int dout, const VIEW& route, const VIEW& sinks,
                     CDB_ATOM_ITERM* const* inputs, L_NET_MARKS& marks, const L_READER& r)
{
    l_read_net(
        dd, net, da, dout, route.size() / 2, [&](size_t i) { return route[2 * i]; },
        [&](size_t i) { return route[2 * i + 1]; }, sinks.size() / 3,
        [&](size_t k, long long& sa, long long& sin, long long& leaf) {
            sa = sinks[3 * k];
            sin = sinks[3 * k + 1];
            leaf = sinks[3 * k + 2];
        },
        inputs, marks, r);
}

// Frees a large value on the host's threads: the elements of a list, or of
// an object's lists, and the object's other members, at once.
void l_free_parallel(json& j)
{
    std::vector<json*> values;
    auto add_list = [&](json& v) {
        for (json& x : v) values.push_back(&x);
    };
    if (j.is_array()) {
        add_list(j);
    } else if (j.is_object()) {
        for (auto& e : j.items()) {
            if (e.value().is_array())
                add_list(e.value());
            else
                values.push_back(&e.value());
        }
    }
    tbb::parallel_for(tbb::blocked_range<size_t>(0, values.size(), 1024), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t k = range.begin(); k != range.end(); ++k) *values[k] = json();
    });
    j = json();
}

// Frees the parsed sections, and the parsers' flat arrays, on the host's
// threads while the design is built from the rest. A section is released
// once nothing reads it; the other members of its object stay readable.
class L_RELEASER
{
public:
    explicit L_RELEASER(std::vector<std::unique_ptr<L_DESIGN_SAX>>& parsers) : m_parsers(parsers) {}
    ~L_RELEASER() { wait(); }
    L_RELEASER(const L_RELEASER&) = delete;
    L_RELEASER& operator=(const L_RELEASER&) = delete;
    void release(json& section)
    {
        m_tasks.run([&section] { l_free_parallel(section); });
    }
    // Frees `count` list elements from `first` on; the list's other
    // elements stay readable.
    void release_elements(json* first, size_t count)
    {
        m_tasks.run([first, count] {
            tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 1024), [&](const tbb::blocked_range<size_t>& range) {
                for (size_t k = range.begin(); k != range.end(); ++k) first[k] = json();
            });
        });
    }
    // Frees the parsers' atom records (of the single parse: none parses
    // meanwhile).
    void release_atoms()
    {
        auto taken = std::make_shared<std::vector<std::vector<L_DESIGN_SAX::ATOM>>>();
        for (const auto& p : m_parsers)
            if (p != nullptr) taken->push_back(p->take_atoms());
        m_tasks.run([taken] {
            tbb::parallel_for(size_t(0), taken->size(),
                              [&](size_t k) { std::vector<L_DESIGN_SAX::ATOM>().swap((*taken)[k]); });
        });
    }
    void release_flats()
    {
        m_tasks.run(
            [this] { tbb::parallel_for(size_t(0), m_parsers.size(), [this](size_t k) { m_parsers[k].reset(); }); });
    }
    // Frees parsers that are done with, their atom records in ranges.
    void release_parsers(std::vector<std::unique_ptr<L_DESIGN_SAX>> parsers)
    {
        auto held = std::make_shared<std::vector<std::unique_ptr<L_DESIGN_SAX>>>(std::move(parsers));
        m_tasks.run([held] {
            tbb::parallel_for(size_t(0), held->size(), [&](size_t k) {
                std::vector<L_DESIGN_SAX::ATOM> atoms = (*held)[k]->take_atoms();
                tbb::parallel_for(tbb::blocked_range<size_t>(0, atoms.size(), 1024),
                                  [&](const tbb::blocked_range<size_t>& range) {
                                      for (size_t i = range.begin(); i != range.end(); ++i)
                                          atoms[i] = L_DESIGN_SAX::ATOM();
                                  });
                (*held)[k].reset();
            });
        });
    }
    // Frees what `owned` holds.
    template <class T>
    void release_owned(T&& owned)
    {
        auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(owned));
        m_tasks.run([held] { const std::decay_t<T> gone = std::move(*held); });
    }
    void wait() { m_tasks.wait(); }

private:
    std::vector<std::unique_ptr<L_DESIGN_SAX>>& m_parsers;
    tbb::task_group m_tasks;
};

// What the atoms' records can each be and yet not be together, or not be in
// the design: an atom on a site of another kind or on another atom's site, a
// LUT of more inputs than a cell has or with a cover that does not fit them,
// a RAM without a clock or an output.
void l_check_atoms(const DESIGN& d, const L_READER& r)
{
    const DEV_DEVICE& device = *d.device;
    std::vector<std::pair<unsigned int, int>> sites;  // (gid, atom id)
    for (int id = 0; id < d.atoms->num_atoms(); ++id) {
        const CDB_ATOM_NODE* a = d.atoms->get_atom(id);
        const std::string atom = "atom '" + a->get_string_hpath() + "'";
        const int loc = a->get_location_index();
        const CDB_ATOM_KIND kind = a->get_kind();
        if (loc != -1) {
            const unsigned int g = static_cast<unsigned int>(loc);
            sites.emplace_back(g, id);
            DEV_PLACE_INFO p;
            DEV_ROUTE_INFO ri;
            const bool placed = device.get_place_info(g, p);
            const bool register_kind = kind == CDB_ATOM_KIND_FF || kind == CDB_ATOM_KIND_LATCH;
            if (register_kind && device.get_route_info(g, ri)) {
                if (!ri.has_register_site)
                    r.fail(atom + " is placed at routing element " + std::to_string(g) +
                           ", which has no register site");
                if (kind == CDB_ATOM_KIND_FF && a->get_element_kind() != CUT_REGISTER_KIND_DRIX)
                    r.fail(atom + " at routing element " + std::to_string(g) + " has element kind " +
                           std::to_string(a->get_element_kind()) + ", which is no routing register's");
            } else {
                const DEV_SITE_KIND want = kind == CDB_ATOM_KIND_LUT                                     ? DEV_SITE_LUT
                                           : register_kind                                               ? DEV_SITE_FF
                                           : kind == CDB_ATOM_KIND_INPUT || kind == CDB_ATOM_KIND_OUTPUT ? DEV_SITE_IO
                                           : kind == CDB_ATOM_KIND_RAM                                   ? DEV_SITE_RAM
                                                                       : DEV_SITE_NONE;
                const bool lab_register = register_kind && device.find_lab_reg_site(g) != nullptr;
                if (want != DEV_SITE_NONE && !lab_register && (!placed || p.kind != want))
                    r.fail(atom + " of kind " + l_kind_name(kind) + " is placed at gid " + std::to_string(g) +
                           ", which is no site of its kind");
            }
        }
        if (kind == CDB_ATOM_KIND_LUT) {
            size_t n = 0;
            for (const auto& t : a->iterms())
                n += t->get_port_type() >= DB_IPORT_DATAIN && t->get_port_type() <= DB_IPORT_DATAH ? 1 : 0;
            if (n > 6) r.fail(atom + " is a LUT of " + std::to_string(n) + " inputs, more than 6");
            char out = 0;
            for (const std::string& row : a->get_cover()) {
                bool ok = n == 0 ? row == "0" || row == "1"
                                 : row.size() == n + 2 && row[n] == ' ' && (row[n + 1] == '0' || row[n + 1] == '1');
                for (size_t i = 0; ok && i < n; ++i) ok = row[i] == '0' || row[i] == '1' || row[i] == '-';
                if (!ok)
                    r.fail(atom + " has cover row '" + row + "', which does not fit its " + std::to_string(n) +
                           " inputs");
                if (out != 0 && row.back() != out) r.fail(atom + " has cover rows of output 0 and of output 1");
                out = row.back();
            }
        } else if (kind == CDB_ATOM_KIND_RAM && (!a->iterms().empty() || !a->oterms().empty())) {
            // (A RAM of no pins at all is unused.)
            bool clock = false;
            for (const auto& t : a->iterms())
                clock = clock || cdb_is_clock_port_type(t->get_port_type());
            if (!clock) r.fail(atom + " is a RAM without a clock input");
            if (a->oterms().empty()) r.fail(atom + " is a RAM without an output");
        }
    }
    std::sort(sites.begin(), sites.end());
    for (size_t k = 1; k < sites.size(); ++k)
        if (sites[k].first == sites[k - 1].first)
            r.fail("atom '" + d.atoms->get_atom(sites[k].second)->get_string_hpath() + "' is placed at gid " +
                   std::to_string(sites[k].first) + ", as atom '" +
                   d.atoms->get_atom(sites[k - 1].second)->get_string_hpath() + "' is");
}

// How the reader reaches the sections of a text: parsed whole (what this
// base does), or piece by piece.
class L_SECTIONS
{
public:
    virtual ~L_SECTIONS() = default;
    // Comes before section `key` (null: all the others) is read.
    virtual void need(const char*) {}
    // Section `key` is read: what holds its parsed text may go (the atoms'
    // records among it).
    virtual void done(const char*) {}
    // Calls read(value) on each part of list section `key`, in text order,
    // each let go once read; false, without a call, when the section is not
    // read in parts.
    virtual bool parts(const char*, const std::function<void(json&)>&) { return false; }
};

std::unique_ptr<DESIGN> l_design_from_json(json& j, const L_FLATS& flats, const L_READER& r, L_RELEASER& release,
                                           L_SECTIONS& sections)
{
    auto need = [&](const char* key) { sections.need(key); };
    if (!j.is_object()) r.fail("not a design file (no JSON object)");
    if (!j.contains("version")) r.fail("no version field");
    if (!j["version"].is_number_integer() ||
        (j["version"].get<long long>() != 1 && j["version"].get<long long>() != DESIGN_FILE_VERSION))
        r.fail("unknown design file version " + j["version"].dump());
    const int version = j["version"].get<int>();
    auto d = std::make_unique<DESIGN>();

    // The atom records by id and their hints are found while the device is
    // read; a problem with them is reported after the device's.
    std::vector<json*> by_id;
    std::vector<L_DESIGN_SAX::ATOM*> atom_records;  // by id, when the atoms were read as records
    std::vector<L_ATOM_HINTS> hints;
    std::exception_ptr atoms_problem;
    tbb::task_group index_task;
    need("atoms");
    json* atoms = nullptr;
    try {
        atoms = &j.at("atoms");
    } catch (...) {
        atoms_problem = std::current_exception();
    }
    const L_FLAT_REF atom_list = atoms != nullptr ? flats.find(*atoms) : L_FLAT_REF();
    const bool as_records = atom_list.flat != nullptr && atom_list.flat->atoms;
    if (atoms != nullptr)
        index_task.run([&] {
            try {
                if (as_records)
                    l_index_atom_records(atom_list, r, atom_records, hints);
                else
                    l_index_atoms(*atoms, version, flats, r, by_id, hints);
            } catch (...) {
                atoms_problem = std::current_exception();
            }
        });
    struct L_WAIT
    {
        tbb::task_group& tasks;
        ~L_WAIT() { tasks.wait(); }
    } wait_for_index{index_task};

    need("device");
    const json& dev = j.at("device");
    if (dev.at("family").get<int>() != DEV_FAMILY_28) r.fail("device family " + dev["family"].dump() + " is not 28");
    const int columns = dev.at("columns").get<int>(), rows = dev.at("rows").get<int>(),
              sites = dev.at("sites_per_block").get<int>();
    if (columns < 3 || rows < 1 || sites < 1 || static_cast<long long>(columns) * rows * 2 * sites >= 0x40000000LL)
        r.fail("device grid " + std::to_string(columns) + "x" + std::to_string(rows) + " is not valid");
    d->device = std::make_unique<DEV_DEVICE>(columns, rows, sites);
    if (version == 1) {
        for (const json& re : dev.at("routing_elements")) {
            const unsigned int gid = l_add_routing_element(re.at(0).get<int>(), re.at(1).get<int>(),
                                                           re.at(2).get<int>(), re.at(3).get<int>(), *d->device, r);
            if (re.size() > 4) l_read_routing_element_extra(re.at(4), gid, *d->device, r);
        }
    } else {
        l_read_routing_elements_v2(dev, *d->device, flats, r);
    }

    if (dev.contains("lab_register_sites")) l_read_lab_register_sites(dev["lab_register_sites"], *d->device, r);
    if (dev.contains("drix_region_clock_limit")) {
        const json& v = dev["drix_region_clock_limit"];
        if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > INT_MAX)
            r.fail("device field drix_region_clock_limit value " + v.dump() + " is not an integer of at least 1");
        d->device->set_drix_region_clock_limit(v.get<int>());
    }

    release.release(j.at("device"));
    sections.done("device");

    // Atoms, created in id order.
    index_task.wait();
    if (atoms_problem) std::rethrow_exception(atoms_problem);
    const int n = static_cast<int>(as_records ? atom_records.size() : by_id.size());
    d->atoms = std::make_unique<CDB_ATOM_NETLIST>();
    {
        size_t inputs = 0, outputs = 0;
        for (const L_ATOM_HINTS& h : hints) {
            inputs += h.inputs;
            outputs += h.outputs;
        }
        d->atoms->reserve(static_cast<size_t>(n), inputs, outputs);
    }
    const json no_fields = json::object();
    for (int id = 0; id < n && as_records; ++id) {
        L_DESIGN_SAX::ATOM& a = *atom_records[static_cast<size_t>(id)];
        auto terms = [&](size_t flat) {
            return L_TERMS{nullptr, l_flat_ref(*a.part, flat)};
        };
        l_read_atom(*d, id, 2, nullptr, a.kind, std::move(a.name), a.location, a.power_up, terms(a.inputs),
                    terms(a.outputs), a.fields.is_null() ? no_fields : a.fields, a.has_cover ? &a.cover : nullptr,
                    hints[static_cast<size_t>(id)], flats, r);
    }
    // A location is a gid, routing-element gids written as unsigned or as
    // their int, or -1; a power-up value is checked with the atom.
    const json no_location = -1, unknown_power_up = static_cast<int>(CDB_POWER_UP_UNKNOWN);
    auto location_of = [&](const json& v, int id) {
        return static_cast<int>(static_cast<unsigned int>(
            l_int_checked(v, INT_MIN, 0xFFFFFFFFLL, "atom " + std::to_string(id) + " has location", r)));
    };
    auto power_up_of = [&](const json& v, int id) {
        return static_cast<int>(l_int_checked(v, INT_MIN, INT_MAX, "atom " + std::to_string(id) + " has power-up", r));
    };
    for (int id = 0; id < n && !as_records; ++id) {
        json& a = *by_id[static_cast<size_t>(id)];
        const L_ATOM_HINTS& h = hints[static_cast<size_t>(id)];
        if (version == 1) {
            const json* location = l_field(a, "location");
            const json* power_up = l_field(a, "power_up");
            l_read_atom(*d, id, 1, &a.at("kind"), CDB_ATOM_KIND_LUT, l_take_text(a.at("name")),
                        location_of(location != nullptr ? *location : no_location, id),
                        power_up_of(power_up != nullptr ? *power_up : unknown_power_up, id),
                        L_TERMS{&a.at("inputs"), {}}, L_TERMS{&a.at("outputs"), {}}, a, nullptr, h, flats, r);
        } else {
            const json& fields = a.size() > 7 ? a[7] : no_fields;
            if (!fields.is_object())
                r.fail("atom " + std::to_string(id) + " has an eighth field that is not an object");
            l_read_atom(*d, id, 2, &a[1], CDB_ATOM_KIND_LUT, l_take_text(a[2]), location_of(a[3], id),
                        power_up_of(a[4], id), L_TERMS{&a[5], {}}, L_TERMS{&a[6], {}}, fields, nullptr, h, flats, r);
        }
    }
    l_check_atoms(*d, r);

    release.release(j.at("atoms"));
    sections.done("atoms");
    // Their room goes back before the nets are read: it was the workers'.
    release.wait();
    mem_release_free_heap();
    // Nets.
    L_NET_MARKS marks;
    marks.first_output.reserve(static_cast<size_t>(n) + 1);
    for (int id = 0; id < n; ++id) {
        marks.first_output.push_back(marks.driven.size());
        marks.driven.resize(marks.driven.size() + d->atoms->get_atom(id)->oterms().size(), 0);
    }
    marks.first_output.push_back(marks.driven.size());
    marks.element_net.resize(static_cast<size_t>(d->device->get_num_routing_elements()), 0);
    // The net names move from the parsed text to the nets: the section
    // whole, its records freed as they are read, or part by part.
    auto read_nets = [&](json& nets, bool whole) {
        // The nets may have been read as records.
        const L_FLAT_REF net_list = flats.find(nets);
        const bool nets_as_records = net_list.flat != nullptr && net_list.flat->nets;
        L_DESIGN_SAX::NET* const net_records = nets_as_records ? net_list.part->nets() + net_list.flat->begin : nullptr;
        const size_t num_net_records = nets_as_records ? net_list.flat->end - net_list.flat->begin : 0;
        auto flat_of = [](const L_DESIGN_SAX::NET& net, size_t flat) {
            return l_flat_ref(*net.part, flat);
        };
        // (On one thread the look-up before gains nothing.)
        const L_NET_INPUTS inputs =
            version == 1 || PUT_PROCESSOR_MANAGER::get_max_threads(0) <= 1 ? L_NET_INPUTS()
            : nets_as_records
                ? l_net_inputs(
                      num_net_records, [&](size_t k) { return flat_of(net_records[k], net_records[k].sinks); }, *d->atoms)
                : l_net_inputs(nets, *d->atoms, flats);
        for (size_t k = 0; k < num_net_records; ++k) {
            L_DESIGN_SAX::NET& net = net_records[k];
            const L_FLAT_VIEW sinks(flat_of(net, net.sinks), 3, "net", "sinks", r, &net.name);
            const L_FLAT_VIEW route(flat_of(net, net.route), 2, "net", "route", r, &net.name);
            l_read_flat_net(*d, net.name, net.atom, net.output, route, sinks, inputs.of(k, sinks.size() / 3), marks, r);
        }
        // The records read are freed while the others are read (a part goes
        // whole once read).
        json::array_t* records = whole && nets.is_array() ? nets.get_ptr<json::array_t*>() : nullptr;
        size_t released = 0;
        size_t net_index = 0;
        json no_nets = json::array();
        for (json& jn : nets_as_records ? no_nets : nets) {
            const size_t k = net_index++;
            if (records != nullptr && k - released >= 4096) {
                release.release_elements(records->data() + released, k - released);
                released = k;
            }
            if (version == 1) {
                const json& route = jn.at("route");
                const json& sinks = jn.at("sinks");
                std::string name = jn.at("name").get<std::string>();
                l_read_net(
                    *d, name, jn.at("driver").at(0).get<int>(), jn.at("driver").at(1).get<int>(), route.size(),
                    [&](size_t i) { return route[i].at(0).get<unsigned int>(); },
                    [&](size_t i) { return route[i].at(1).get<int>(); }, sinks.size(),
                    [&](size_t k, long long& sa, long long& sin, long long& leaf) {
                        const json& s = sinks[k];
                        sa = s.at(0).get<int>();
                        sin = s.at(1).get<int>();
                        leaf = s.at(2).get<int>();
                    },
                    nullptr, marks, r);
                continue;
            }
            if (!jn.is_array() || jn.size() != 5) r.fail("net record is not an array of 5 fields");
            std::string net = l_take_text(jn[0]);
            const L_FLAT_VIEW sinks(jn[3], 3, "net", "sinks", flats, r, &net);
            const L_FLAT_VIEW route(jn[4], 2, "net", "route", flats, r, &net);
            l_read_flat_net(*d, net, jn[1].get<int>(), jn[2].get<int>(), route, sinks, inputs.of(k, sinks.size() / 3),
                            marks, r);
        }
        if (!whole) return;
        if (records != nullptr)
            release.release_elements(records->data() + released, records->size() - released);
        else
            release.release(nets);
    };
    if (!sections.parts("nets", [&](json& part) { read_nets(part, false); })) {
        need("nets");
        read_nets(j.at("nets"), true);
    }
    need(nullptr);  // the rest, the name among it (its piece parses late)
    d->name = j.value("name", std::string());
    release.release_flats();
    std::set<std::string> clock_names;
    for (const json& c : j.at("clocks")) {
        DESIGN_CLOCK k;
        k.name = c.at("name").get<std::string>();
        k.source_atom = c.at("source").get<int>();
        const std::string what = "clock '" + k.name + "' has ";
        k.period = static_cast<int>(l_int_checked(c.at("period"), 1, l_max_period, what + "period", r));
        k.rise = static_cast<int>(l_int_checked(c.at("waveform").at(0), 0, l_max_period, what + "rise", r));
        k.fall = static_cast<int>(l_int_checked(c.at("waveform").at(1), 0, l_max_period, what + "fall", r));
        if (const auto u = c.find("undeclared_pad"); u != c.end()) k.undeclared_pad = u->get<bool>();
        if (!clock_names.insert(k.name).second) r.fail("duplicate clock '" + k.name + "'");
        const CDB_ATOM_NODE* src = d->atoms->get_atom(k.source_atom);
        if (k.source_atom != -1 && (src == nullptr || src->oterms().empty()))
            r.fail("clock '" + k.name + "' has source atom " + std::to_string(k.source_atom) +
                   ", which does not exist");
        if (k.period <= 0) r.fail("clock '" + k.name + "' has period " + std::to_string(k.period) + " ps");
        d->clocks.push_back(k);
    }
    // Clock pins fed by a clock's source reach it over the clock network
    // (global-signal kind 2), as the BLIF importer marks them.
    for (const DESIGN_CLOCK& k : d->clocks) {
        CDB_ATOM_NODE* src = k.source_atom < 0 ? nullptr : d->atoms->get_atom(k.source_atom);
        if (src == nullptr) continue;
        for (const auto& o : src->oterms())
            for (CDB_ATOM_ITERM* s : o->fanout())
                if (CUT_ATOM_UTIL::is_iterm_clock(s)) s->set_global_kind(2);
    }
    for (const json& e : j.at("exceptions")) {
        DESIGN_EXCEPTION x;
        const std::string kind = e.at("kind").get<std::string>();
        if (kind == "false_path")
            x.kind = STA_EXCEPTION_FALSE_PATH;
        else if (kind == "multicycle")
            x.kind = STA_EXCEPTION_MULTICYCLE;
        else
            r.fail("unknown exception kind '" + kind + "'");
        x.from_clocks = e.value("from_clocks", std::vector<std::string>());
        x.to_clocks = e.value("to_clocks", std::vector<std::string>());
        x.from_atoms = e.value("from", std::vector<int>());
        x.to_atoms = e.value("to", std::vector<int>());
        if (e.contains("setup"))
            x.setup_multiplier = static_cast<int>(l_int_checked(e["setup"], 1, 1000, "exception has setup", r));
        if (e.contains("hold"))
            x.hold_multiplier = static_cast<int>(l_int_checked(e["hold"], 0, 1000, "exception has hold", r));
        x.latency_insensitive = e.value("latency_insensitive", false);
        if (x.latency_insensitive && x.kind != STA_EXCEPTION_FALSE_PATH)
            r.fail("exception of kind '" + kind + "' cannot be latency insensitive");
        for (const auto* list : {&x.from_clocks, &x.to_clocks})
            for (const std::string& c : *list)
                if (!clock_names.count(c)) r.fail("exception names clock '" + c + "', which does not exist");
        for (const auto* list : {&x.from_atoms, &x.to_atoms})
            for (int a : *list)
                if (d->atoms->get_atom(a) == nullptr)
                    r.fail("exception names atom " + std::to_string(a) + ", which does not exist");
        d->exceptions.push_back(x);
    }
    if (j.contains("io_delays")) {
        for (const json& e : j.at("io_delays")) {
            DESIGN_IO_DELAY x;
            x.atom = e.at("port").get<int>();
            x.clock = e.at("clock").get<std::string>();
            x.has_max = e.contains("max");
            const std::string what = "I/O delay of atom " + std::to_string(x.atom) + " has ";
            if (x.has_max)
                x.max = static_cast<int>(l_int_checked(e["max"], -l_max_period, l_max_period, what + "max", r));
            x.has_min = e.contains("min");
            if (x.has_min)
                x.min = static_cast<int>(l_int_checked(e["min"], -l_max_period, l_max_period, what + "min", r));
            const CDB_ATOM_NODE* a = d->atoms->get_atom(x.atom);
            if (a == nullptr || (a->get_kind() != CDB_ATOM_KIND_INPUT && a->get_kind() != CDB_ATOM_KIND_OUTPUT))
                r.fail("I/O delay names atom " + std::to_string(x.atom) + ", which is not an I/O pin");
            if (!clock_names.count(x.clock)) r.fail("I/O delay names clock '" + x.clock + "', which does not exist");
            if (!x.has_max && !x.has_min) r.fail("I/O delay of atom " + std::to_string(x.atom) + " has no delay");
            d->io_delays.push_back(x);
        }
    }
    for (const json& c : j.at("timing").at("corners")) {
        DESIGN_CORNER_TIMING t;
        t.name = c.at("name").get<std::string>();
        if (c.contains("process")) t.process = c.at("process").get<std::string>();
        if (t.process == t.name) t.process.clear();
        // Older files name no operating conditions: their fast corner is the
        // built-in model's.
        const bool fast = design_corner_process(t) == "fast";
        t.temperature = fast ? 0 : 85;
        t.voltage = fast ? 950 : 900;
        const struct
        {
            const char* field;
            int* value;
            long long low, high;
        } conditions[] = {{"temperature", &t.temperature, -273, 1000}, {"voltage", &t.voltage, 1, 100000}};
        for (const auto& f : conditions) {
            if (!c.contains(f.field)) continue;
            const json& v = c.at(f.field);
            if (!v.is_number_integer() || v.get<long long>() < f.low || v.get<long long>() > f.high)
                r.fail("corner '" + t.name + "' field " + f.field + " value " + v.dump() + " is out of range");
            *f.value = v.get<int>();
        }
        t.lut = l_four_checked(c, "lut", t.name, r);
        t.wire = l_four_checked(c, "wire", t.name, r);
        t.local = l_four_checked(c, "local", t.name, r);
        t.clock_base = l_four_checked(c, "clock_base", t.name, r);
        t.clock_step = l_four_checked(c, "clock_step", t.name, r);
        t.reg = l_reg_checked(c, "reg", t.name, r);
        t.ram = l_reg_checked(c, "ram", t.name, r);
        l_read_register_site_timing(c, t, r);
        if (c.contains("clock_last_hop")) t.clock_last_hop = l_four_checked(c, "clock_last_hop", t.name, r);
        if (c.contains("clock_last_hop_drix"))
            t.clock_last_hop_drix = l_four_checked(c, "clock_last_hop_drix", t.name, r);
        for (const DESIGN_CORNER_TIMING& o : d->corners) {
            if (o.name == t.name) r.fail("duplicate corner '" + t.name + "'");
            if (design_corner_process(o) == design_corner_process(t) && o.temperature == t.temperature &&
                o.voltage == t.voltage)
                r.fail("corners '" + o.name + "' and '" + t.name + "' stand for one timing model");
        }
        d->corners.push_back(t);
    }
    if (d->corners.empty() || d->corners.size() > static_cast<size_t>(TDB_MAX_CORNERS))
        r.fail("the timing section must name 1 to " + std::to_string(TDB_MAX_CORNERS) + " corners");
    // A part of two or more corners has a cold slow model: the first
    // corner's process at the second corner's temperature. Files without
    // one (the older two-corner files) get it derived from those two.
    if (d->corners.size() >= 2 && d->corners.size() < static_cast<size_t>(TDB_MAX_CORNERS)) {
        const DESIGN_CORNER_TIMING cold = design_slow_cold_timing(d->corners[0], d->corners[1]);
        bool present = false, name_taken = false;
        for (const DESIGN_CORNER_TIMING& o : d->corners) {
            present = present || (design_corner_process(o) == cold.process && o.temperature == cold.temperature &&
                                  o.voltage == cold.voltage);
            name_taken = name_taken || o.name == cold.name;
        }
        if (!present && !name_taken) d->corners.push_back(cold);
    }
    if (j.contains("assignments")) d->assignments = j["assignments"].get<std::map<std::string, std::string>>();
    bool on = false;
    for (const auto& [name, text] : d->assignments)
        if (design_find_project_assignment(name) != nullptr && !design_parse_assignment_value(text, on))
            r.fail("assignment '" + name + "': " + design_assignment_value_problem(text));
    if (j.contains("instances")) l_read_instances(j["instances"], *d, r);
    if (j.contains("stage")) {
        const json& v = j["stage"];
        if (v == "placed")
            d->stage = DESIGN_STAGE_PLACED;
        else if (v != "routed")
            r.fail("stage " + v.dump() + " is neither \"placed\" nor \"routed\"");
        if (d->stage == DESIGN_STAGE_PLACED && d->atoms->get_routing().num_trees() != 0)
            r.fail("a placed design has no routes, but this one has");
    }
    return d;
}

// One piece of a version 2 text that parses on its own: a top-level
// member, or a run of whole elements of a top-level list or object. In an
// object, the elements of a member's list may be cut too: a piece then
// starts or ends inside that list. Only the body is a view of the text,
// so that a piece read touches no text outside its body.
struct L_PIECE
{
    std::string key;
    std::string_view body;     // the value, or the elements without brackets
    char open = 0;             // '[' or '{' around the elements; 0: a whole value
    bool continues = false;    // more elements of the previous piece's member
    std::string from_list;     // starts with more elements of this member's list
    bool to_list = false;      // ends inside this member's list

    // The piece as a text of its own.
    std::string text() const
    {
        std::string t;
        t.reserve(body.size() + key.size() + from_list.size() + 24);
        t.append("{\"version\":2,\"").append(key).append("\":");
        if (open != 0) t.push_back(open);
        if (!from_list.empty()) t.append("\"").append(from_list).append("\":[");
        t.append(body);
        if (to_list) t.push_back(']');
        if (open != 0) t.push_back(open == '[' ? ']' : '}');
        t.push_back('}');
        return t;
    }
};

// The first index in [i, end) whose byte opens or closes a string, a list
// or an object (one of "[]{}), or `end`. Sixteen bytes at a time where the
// target has SSE2: most of a design file is long runs of numbers.
size_t l_find_nested(const char* t, size_t i, size_t end)
{
#if defined(__SSE2__)
    // b | 0x20 is '{' for '[' and '{' only, and '}' for ']' and '}' only.
    const __m128i quote = _mm_set1_epi8('"'), open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}'),
                  fold = _mm_set1_epi8(0x20);
    for (; i + 16 <= end; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        const __m128i folded = _mm_or_si128(v, fold);
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, quote),
                                         _mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)));
        if (const int mask = _mm_movemask_epi8(hit); mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
    }
#endif
    for (; i < end; ++i) {
        const char c = t[i];
        if (c == '"' || c == '[' || c == ']' || c == '{' || c == '}') return i;
    }
    return end;
}

// Pieces of about `chunk` bytes of a text as the writer makes it: it starts
// with the version 2 field, every member name is plain, and in an object
// value every member holding a list or object has a plain, unique name. Each
// piece goes to `emit` as soon as it is cut. False for any other text (which
// then takes the single parse, with its messages).
template <class EMIT>
bool l_split_text(std::string_view text, size_t chunk, EMIT&& emit)
{
    static const std::string_view head = "{\"version\":2,";
    const std::string_view t(text);
    if (t.substr(0, head.size()) != head) return false;
    const size_t n = t.size();
    size_t i = head.size();
    auto space = [&](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    auto skip_space = [&] {
        while (i < n && space(t[i])) ++i;
    };
    auto trim = [&](size_t b, size_t e) {
        while (b < e && space(t[b])) ++b;
        while (e > b && space(t[e - 1])) --e;
        return t.substr(b, e - b);
    };
    // The characters that matter between strings; commas only where they may
    // end a value or make a cut.
    auto table = [](std::string_view chars) {
        std::array<bool, 256> m{};
        for (unsigned char c : chars) m[c] = true;
        return m;
    };
    static const std::array<bool, 256> special = table("\"[]{},");
    std::set<std::string_view> keys{"version"};
    for (;;) {
        skip_space();
        if (i >= n || t[i] != '"') return false;
        const size_t kb = ++i;
        while (i < n && t[i] != '"' && t[i] != '\\') ++i;
        if (i >= n || t[i] != '"') return false;
        const std::string_view key = t.substr(kb, i - kb);
        if (!keys.insert(key).second) return false;
        ++i;
        skip_space();
        if (i >= n || t[i] != ':') return false;
        ++i;
        skip_space();
        const size_t vb = i;
        const char open = i < n && (t[i] == '[' || t[i] == '{') ? t[i] : 0;
        const bool object = open == '{';
        // The piece being cut: its first byte, whether it follows a cut, and
        // the member whose list it starts inside.
        size_t b = vb + 1;
        bool continues = false;
        std::string_view from_list;
        // In an object value: its member names, the last string at depth 1
        // (a member name when a ':' follows) and the member whose list is
        // open at depth 2.
        std::set<std::string_view> members;
        std::string_view name;
        bool name_plain = false;
        size_t name_end = 0;
        std::string_view list;
        int depth = 0;
        auto cut = [&](size_t at, std::string_view to_list) {
            const std::string_view body = trim(b, at);
            if (body.empty()) return false;
            emit(L_PIECE{std::string(key), body, open, continues, std::string(from_list), !to_list.empty()});
            b = at + 1;
            continues = true;
            from_list = to_list;
            return true;
        };
        for (; i < n; ++i) {
            // Commas matter where they end the value, and where they may cut
            // once the piece is long enough.
            const bool cuttable = (open != 0 && depth == 1) || (!list.empty() && depth == 2);
            const size_t far = b - 1 + chunk;  // where a comma may cut
            if (depth != 0 && cuttable && i < far) {
                i = l_find_nested(t.data(), i, std::min(far, n));
                if (i == far) {
                    --i;  // on from `far` with the commas
                    continue;
                }
            } else if (depth == 0 || cuttable) {
                while (i < n && !special[static_cast<unsigned char>(t[i])]) ++i;
            } else {
                i = l_find_nested(t.data(), i, n);
            }
            if (i >= n) break;
            const char c = t[i];
            if (c == '"') {
                const size_t sb = i + 1;
                bool plain = true;
                for (++i; i < n && t[i] != '"'; ++i)
                    if (t[i] == '\\') {
                        ++i;
                        plain = false;
                    }
                if (i >= n) return false;
                if (object && depth == 1) {
                    name = t.substr(sb, i - sb);
                    name_plain = plain;
                    name_end = i + 1;
                }
            } else if (c == '[' || c == '{') {
                if (object && depth == 1 && name_end != 0) {
                    // A member's value: its name must be new; a list may be cut.
                    const std::string_view between = trim(name_end, i);
                    if (between == ":") {
                        if (!name_plain || !members.insert(name).second) return false;
                        if (c == '[') list = name;
                    }
                }
                name_end = 0;
                ++depth;
            } else if (c == ']' || c == '}') {
                if (depth == 0) break;
                if (--depth < 2) list = std::string_view();
            } else if (c == ',') {
                if (depth == 0) break;
                const bool inner = !list.empty() && depth == 2;
                if (cuttable && i >= far && !cut(i, inner ? list : std::string_view())) return false;
            }
        }
        if (i >= n || depth != 0) return false;
        const std::string_view value = trim(vb, i);
        if (value.empty()) return false;
        if (!continues) {
            emit(L_PIECE{std::string(key), value, 0, false, {}, false});
        } else {
            // The value runs from its bracket to the matching one.
            const size_t ve = vb + value.size();
            if (t[ve - 1] != (open == '[' ? ']' : '}')) return false;
            if (!cut(ve - 1, std::string_view())) return false;
        }
        if (t[i] == '}') {
            ++i;
            skip_space();
            return i == n;
        }
        if (t[i] != ',') return false;
        ++i;
    }
}

// A piece of the text that failed to parse: the text takes the single parse.
struct L_PIECE_FAILED
{};

// The pieces of a version 2 text, parsed on the host's threads while the
// text is still being cut, and joined section by section (a top-level
// member) in text order once the reader needs it, so that the design is
// built from the first sections while the last ones are still parsed. A
// piece's pages of the mapped text go once the piece is copied for its
// parse. The pieces of a streamed section (the nets) parse only a window
// ahead of the reader, which takes them one by one and lets each go once
// read, so that their parsed values are never all held at once.
class L_PIECES
{
public:
    explicit L_PIECES(const DESIGN_FILE_TEXT& file) : m_file(file) {}
    L_PIECES(const L_PIECES&) = delete;
    L_PIECES& operator=(const L_PIECES&) = delete;
    ~L_PIECES()
    {
        for (size_t k = 0; k < m_tasks.size(); ++k)
            if (m_scheduled[k] != 0) m_tasks[k].wait();
    }

    // Cuts the file's text (which must outlive the parsing) and starts the
    // parsing of its pieces: of a streamed section only its first ones, the
    // others `window` ahead of the reader. False when the text does not cut.
    bool start(size_t chunk, size_t window)
    {
        m_window = std::max<size_t>(window, 1);
        bool cut = false;
        try {
            cut = l_split_text(m_file.view(), chunk, [&](const L_PIECE& p) {
                const size_t k = m_pieces.size();
                if (m_sections.empty() || m_sections.back().key != p.key)
                    m_sections.emplace_back(p.key, k, p.key == "nets");
                SECTION& s = m_sections.back();
                s.end = k + 1;
                m_pieces.push_back(p);
                m_roots.emplace_back();
                m_ok.push_back(0);
                m_scheduled.push_back(0);
                m_tasks.emplace_back();
                m_parsers.push_back(std::make_unique<L_DESIGN_SAX>(m_roots.back(), static_cast<std::uint64_t>(k)
                                                                                       << L_FLATS::L_PART_SHIFT));
                if (!s.streamed || k - s.first < L_STREAM_HEAD)
                    schedule(k);
                else
                    m_file.drop(p.body);  // read again when its parse comes
            });
        } catch (...) {
            for (size_t k = 0; k < m_tasks.size(); ++k)
                if (m_scheduled[k] != 0) m_tasks[k].wait();
            throw;
        }
        if (!cut || m_sections.empty()) return false;
        // Every section has its place from the start, so that joining one
        // later adds no member while others are read.
        wait(m_sections.front());
        if (m_ok[0] == 0) return false;
        m_root = json::object();
        m_root["version"] = std::move(m_roots[0]["version"]);
        for (const SECTION& s : m_sections) m_root[s.key] = json();
        for (const auto& p : m_parsers) m_flats.parts.push_back(p.get());
        return true;
    }

    json& root() { return m_root; }
    const L_FLATS& flats() const { return m_flats; }
    std::vector<std::unique_ptr<L_DESIGN_SAX>>& parsers() { return m_parsers; }

    // Joins section `key` (if the text has it) into the root; L_PIECE_FAILED
    // when one of its pieces failed.
    void need(const std::string& key)
    {
        for (SECTION& s : m_sections)
            if (s.key == key && !s.joined) join(s);
    }
    void need_all()
    {
        for (SECTION& s : m_sections)
            if (!s.joined) join(s);
    }
    // The parsers of section `key`, which is read: they may go.
    std::vector<std::unique_ptr<L_DESIGN_SAX>> take_parsers(const std::string& key)
    {
        std::vector<std::unique_ptr<L_DESIGN_SAX>> taken;
        for (SECTION& s : m_sections)
            if (s.key == key && s.joined)
                for (size_t k = s.first; k < s.end; ++k) take(k, taken);
        return taken;
    }
    // Calls read(value) on each piece's value of streamed section `key`, in
    // text order, and then let_go(its parser, its root); false when `key`
    // is no streamed section the reader has not taken yet. L_PIECE_FAILED
    // when a piece failed, before its value is read.
    template <class READ, class LET_GO>
    bool stream(const std::string& key, READ&& read, LET_GO&& let_go)
    {
        SECTION* s = nullptr;
        for (SECTION& x : m_sections)
            if (x.key == key && x.streamed && !x.joined) s = &x;
        if (s == nullptr) return false;
        s->joined = true;
        for (size_t k = s->first; k < s->end; ++k) {
            for (size_t a = k; a < std::min(s->end, k + m_window); ++a) schedule(a);
            m_tasks[k].wait();
            if (m_ok[k] == 0) throw L_PIECE_FAILED();
            read(m_roots[k][s->key]);
            std::vector<std::unique_ptr<L_DESIGN_SAX>> parser;
            take(k, parser);
            let_go(std::move(parser), std::move(m_roots[k]));
            m_roots[k] = json();
        }
        return true;
    }
    // Whether every piece parsed, once all have.
    bool all_parsed()
    {
        wait_all();
        return std::find(m_ok.begin(), m_ok.end(), 0) == m_ok.end();
    }

private:
    // The pieces of a streamed section parsed from the start, so that its
    // reading need not wait for the first.
    static constexpr size_t L_STREAM_HEAD = 2;

    struct SECTION
    {
        SECTION(std::string_view k, size_t first, bool streamed)
            : key(k), first(first), end(first), streamed(streamed)
        {}
        std::string key;
        size_t first, end;  // its pieces
        bool streamed;
        bool joined = false;
    };

    void schedule(size_t k)
    {
        if (m_scheduled[k] != 0) return;
        m_scheduled[k] = 1;
        const L_PIECE* piece = &m_pieces[k];
        L_DESIGN_SAX* parser = m_parsers[k].get();
        char* ok = &m_ok[k];
        const DESIGN_FILE_TEXT* file = &m_file;
        m_tasks[k].run([piece, parser, ok, file] {
            // Any failure (memory included) sends the text to the single
            // parse, which reports it.
            try {
                const std::string t = piece->text();
                file->drop(piece->body);
                parser->reserve_for(t);
                *ok = parser->parse(t) ? 1 : 0;
                parser->trim();
            } catch (...) {
                *ok = 0;
            }
        });
    }
    void take(size_t k, std::vector<std::unique_ptr<L_DESIGN_SAX>>& taken)
    {
        if (m_parsers[k] == nullptr) return;
        if (k < m_flats.parts.size()) m_flats.parts[k] = nullptr;
        taken.push_back(std::move(m_parsers[k]));
    }
    void wait(SECTION& s)
    {
        for (size_t k = s.first; k < s.end; ++k) schedule(k);
        for (size_t k = s.first; k < s.end; ++k) m_tasks[k].wait();
    }
    void wait_all()
    {
        for (SECTION& s : m_sections) wait(s);
    }

    void join(SECTION& s)
    {
        wait(s);
        s.joined = true;
        for (size_t k = s.first; k < s.end; ++k)
            if (m_ok[k] == 0) throw L_PIECE_FAILED();
        // Room for the later elements: of the section's list, and of each
        // member list's flat array.
        size_t elements = 0, records = 0;
        std::map<std::string_view, size_t> flat_values;
        for (size_t k = s.first; k < s.end; ++k) {
            const json& v = m_roots[k][s.key];
            if (v.is_array()) elements += v.size();
            if (const L_FLAT_REF ref = m_flats.find(v); k > s.first && ref.flat != nullptr)
                records += ref.flat->atoms || ref.flat->nets ? ref.flat->end - ref.flat->begin : 0;
            const std::string_view list = m_pieces[k].from_list;
            if (!list.empty() && v.is_object() && v.contains(list))
                if (const L_FLAT_REF ref = m_flats.find(v[std::string(list)]); ref.flat != nullptr)
                    flat_values[list] += ref.flat->end - ref.flat->begin;
        }
        // A list's later elements: appended to its array, or to its flat
        // array (which ends its piece's store) in that store.
        auto append = [&](json& to, json& from, std::string_view list) {
            if (to.is_array() && from.is_array()) {
                for (json& e : from) to.push_back(std::move(e));
                return;
            }
            if (!to.is_binary() || !from.is_binary()) throw L_PIECE_FAILED();
            const std::uint64_t a = to.get_binary().subtype(), b = from.get_binary().subtype();
            const std::uint64_t mask = (std::uint64_t(1) << L_FLATS::L_PART_SHIFT) - 1;
            const size_t pa = a >> L_FLATS::L_PART_SHIFT, pb = b >> L_FLATS::L_PART_SHIFT;
            if (pa >= m_parsers.size() || pb >= m_parsers.size() || pa == pb || m_parsers[pa] == nullptr ||
                m_parsers[pb] == nullptr)
                throw L_PIECE_FAILED();
            if ((a & mask) < m_parsers[pa]->flats().size() && m_parsers[pa]->flats()[a & mask].atoms) {
                if (!m_parsers[pa]->append_atoms(a & mask, *m_parsers[pb], b & mask)) throw L_PIECE_FAILED();
                return;
            }
            if ((a & mask) < m_parsers[pa]->flats().size() && m_parsers[pa]->flats()[a & mask].nets) {
                if (!m_parsers[pa]->append_nets(a & mask, *m_parsers[pb], b & mask)) throw L_PIECE_FAILED();
                return;
            }
            if (const auto room = flat_values.find(list); room != flat_values.end()) {
                m_parsers[pa]->reserve_more(room->second);
                flat_values.erase(room);
            }
            if (!m_parsers[pa]->append_flat(a & mask, *m_parsers[pb], b & mask)) throw L_PIECE_FAILED();
        };
        json& section = m_root[s.key];
        for (size_t k = s.first; k < s.end; ++k) {
            const L_PIECE& p = m_pieces[k];
            json& v = m_roots[k][s.key];
            if (!p.continues) {
                section = std::move(v);
                if (section.is_array()) section.get_ref<json::array_t&>().reserve(elements);
                if (section.is_binary() && records != 0)
                    m_parsers[k]->reserve_records(section.get_binary().subtype() & L_FLATS::L_INDEX_MASK, records);
            } else if (v.is_array() || v.is_binary()) {
                append(section, v, {});
            } else {
                // A later member of the same name wins, as in the single parse.
                for (auto& e : v.items()) {
                    if (!p.from_list.empty() && e.key() == p.from_list)
                        append(section[e.key()], e.value(), p.from_list);
                    else
                        section[e.key()] = std::move(e.value());
                }
            }
            m_roots[k] = json();
        }
    }

    const DESIGN_FILE_TEXT& m_file;
    size_t m_window = 1;
    // Deques keep their elements in place while the cutting adds more.
    std::deque<L_PIECE> m_pieces;
    std::deque<json> m_roots;
    std::deque<char> m_ok, m_scheduled;
    std::deque<tbb::task_group> m_tasks;  // a piece's parse
    std::deque<SECTION> m_sections;
    std::vector<std::unique_ptr<L_DESIGN_SAX>> m_parsers;
    L_FLATS m_flats;
    json m_root;
};

}  // namespace

std::unique_ptr<DESIGN> design_read_file(const std::string& path) { return design_read_file(path, 1 << 18); }

std::unique_ptr<DESIGN> design_read_file(const std::string& path, size_t piece_bytes)
{
    const L_READER r{path};
    DESIGN_FILE_TEXT file;
    file.load(path);
    const std::string_view text = file.view();
    std::unique_ptr<DESIGN> d;
    // With more than one thread, the sections of a large file are parsed in
    // pieces at once, and the design is built from the first ones while the
    // others are parsed. Any other text, or a piece that fails, takes the
    // single parse; so does a problem the build finds before every piece
    // has parsed (a piece's problem comes first).
    const bool parallel = PUT_PROCESSOR_MANAGER::get_max_threads(0) > 1;
    piece_bytes = std::max<size_t>(piece_bytes, 1);
    if (parallel && text.size() / 2 >= piece_bytes) {
        L_PIECES pieces(file);
        // As many net pieces ahead of the reader as keep the threads busy.
        const size_t window = static_cast<size_t>(std::max(2, PUT_PROCESSOR_MANAGER::get_max_threads(0) / 2));
        if (pieces.start(piece_bytes, window)) {

            L_RELEASER release(pieces.parsers());
            struct L_PIECE_SECTIONS : L_SECTIONS
            {
                L_PIECES& pieces;
                L_RELEASER& release;
                L_PIECE_SECTIONS(L_PIECES& p, L_RELEASER& r) : pieces(p), release(r) {}
                void need(const char* key) override
                {
                    if (key == nullptr)
                        pieces.need_all();
                    else
                        pieces.need(key);
                }
                void done(const char* key) override { release.release_parsers(pieces.take_parsers(key)); }
                bool parts(const char* key, const std::function<void(json&)>& read) override
                {
                    return pieces.stream(key, read, [&](std::vector<std::unique_ptr<L_DESIGN_SAX>> parser, json root) {
                        release.release_owned(std::make_pair(std::move(parser), std::move(root)));
                    });
                }
            } sections(pieces, release);
            try {
                d = l_design_from_json(pieces.root(), pieces.flats(), r, release, sections);
            } catch (const L_PIECE_FAILED&) {
                d.reset();
            } catch (const DESIGN_INPUT_ERROR&) {
                if (pieces.all_parsed()) throw;
                d.reset();
            } catch (const json::exception& e) {
                if (pieces.all_parsed()) r.fail(std::string("malformed design file: ") + e.what());
                d.reset();
            }
            // While the parsed text is freed.
            if (d != nullptr) l_derive_wire_shapes(*d);

        }
    }
    if (d == nullptr) {
        json j;
        std::vector<std::unique_ptr<L_DESIGN_SAX>> parsers;
        parsers.push_back(std::make_unique<L_DESIGN_SAX>(j, 0));
        parsers[0]->reserve_for(text);
        try {
            parsers[0]->parse(text);
        } catch (const json::exception& e) {
            r.fail(std::string("not valid JSON: ") + e.what());
        }
        file.release();
        parsers[0]->trim();
        L_FLATS flats;
        flats.parts.push_back(parsers[0].get());
        L_RELEASER release(parsers);
        try {
            // The one parser's atom records go once read.
            struct L_WHOLE : L_SECTIONS
            {
                L_RELEASER& release;
                explicit L_WHOLE(L_RELEASER& r) : release(r) {}
                void done(const char* key) override
                {
                    if (std::string_view(key) == "atoms") release.release_atoms();
                }
            } whole(release);
            d = l_design_from_json(j, flats, r, release, whole);
        } catch (const json::exception& e) {
            r.fail(std::string("malformed design file: ") + e.what());
        }
        l_derive_wire_shapes(*d);
    }
    // The parse's records were made and freed on the workers' heaps: their
    // room goes back, so that what is built next does not stand beside it.
    mem_release_free_heap();
    return d;
}

void design_write_stream(const DESIGN& design, const std::function<void(const char*, size_t)>& sink, int version)
{
    MSG_CHECK_IN(version == 1 || version == DESIGN_FILE_VERSION, "RTM", __FILE__);
    // Values thrown past are released innermost first (L_RELEASED); the
    // reserve covers the temporaries the library tears down itself.
    const MEM_FAILURE_RESERVE reserve;
    json j;
    const L_RELEASED<json> release(j);
    if (version == 1) {
        j = l_design_json_v1(design);
        const std::string text = j.dump(1) + "\n";
        sink(text.data(), text.size());
        return;
    }
    // The version goes first, so that the reader knows the layout before
    // the flat arrays come; the other keys follow sorted, as the object
    // holds them. The atoms and the nets are written as they are made, not
    // held whole beside their text.
    const std::vector<int> file_id = l_file_atom_ids(design);
    l_design_json_v2(design, file_id, j);
    L_TEXT_WRITER out(sink);
    out.raw("{\"version\":" + std::to_string(DESIGN_FILE_VERSION));
    for (const auto& [key, value] : *j.get_ptr<const json::object_t*>()) {
        out.raw(",");
        out.value(key);
        out.raw(":");
        if (key == "device")
            l_write_device_v2(design, value, out);
        else if (key == "atoms")
            l_write_atoms_v2(design, file_id, out);
        else if (key == "nets")
            l_write_nets_v2(design, file_id, out);
        else
            out.value(value);
    }
    out.raw("}\n");
    out.flush();
}

std::string design_write_text(const DESIGN& design, int version)
{
    std::string text;
    design_write_stream(
        design, [&text](const char* data, size_t size) { text.append(data, size); }, version);
    return text;
}

namespace {

// The text goes to a new temporary file beside `path` (a name no other file
// has), which is then renamed over it.
void l_write_atomically(const std::string& path, const std::string& text)
{
    // Registered until renamed or removed: a signal that ends the run
    // removes it.
    std::string temporary;
    const int fd = fio_make_temporary(path, temporary);
    if (fd < 0) throw DESIGN_INPUT_ERROR(path + ": cannot write: " + std::strerror(errno));
    int error = FIO_FILE_SYSTEM::write_replacement(fd, path, text.data(), text.size());
    if (error == 0) error = fio_rename_temporary(temporary, path);
    if (error != 0) {
        fio_drop_temporary(temporary);
        throw DESIGN_INPUT_ERROR(path + ": cannot write: " + std::strerror(error));
    }
}

}  // namespace

void design_write_file(const DESIGN& design, const std::string& path, int version)
{
    l_write_atomically(path, design_write_text(design, version));
}

void blif_write_file(const DESIGN& design, const std::string& path)
{
    l_write_atomically(path, blif_write_text(design, path));
}

// ---------------------------------------------------------------------------
// Timing netlist
// ---------------------------------------------------------------------------

namespace {

// An edge's four delays in every corner.
using L_CORNER_DELAYS = std::array<std::array<int, 4>, TDB_MAX_CORNERS>;

// The register timing of a flip-flop: a routing element's register site
// for one placed in a routing element, else the flip-flop timing.
TDB_STA_REGISTER_TIMING DESIGN_CORNER_TIMING::*l_ff_timing(const DESIGN& design, const CDB_ATOM_NODE* a)
{
    return design.device->is_routing_gid(static_cast<unsigned int>(a->get_location_index()))
               ? &DESIGN_CORNER_TIMING::drix
               : &DESIGN_CORNER_TIMING::reg;
}

// A flip-flop's clock-to-output on its register -> output edge: the maximum
// and minimum delays of both transitions. A register in a routing element
// leaves through the element's register output instead of its bypass: the
// element's hop with the register site minus the hop without it (the
// corner's "drix_bypass") adds to the maximum delays; a negative part would
// lower the minimum ones, and the bypass is never negative.
L_CORNER_DELAYS l_tco(const DESIGN& design, TDB_STA_REGISTER_TIMING DESIGN_CORNER_TIMING::*timing)
{
    L_CORNER_DELAYS d{};
    const bool in_element = timing == &DESIGN_CORNER_TIMING::drix;
    for (size_t c = 0; c < design.corners.size(); ++c) {
        const TDB_STA_REGISTER_TIMING& r = design.corners[c].*timing;
        const std::array<int, 4> delta = in_element ? design.corners[c].drix_bypass : std::array<int, 4>{};
        d[c] = {r.tco_max + std::max(delta[0], 0), r.tco_min + std::min(delta[1], 0), r.tco_max + std::max(delta[2], 0),
                r.tco_min + std::min(delta[3], 0)};
    }
    return d;
}

// The data-to-output arc of a bypassed flip-flop: its register's data to
// output, the shortest clock-to-output plus setup at the maximum and the
// longest clock-to-output minus hold at the minimum, plus the corner's
// "ff_bypass" delta.
L_CORNER_DELAYS l_bypass_arc(const DESIGN& design, int hold_reduction,
                             TDB_STA_REGISTER_TIMING DESIGN_CORNER_TIMING::*timing)
{
    L_CORNER_DELAYS d{};
    for (size_t c = 0; c < design.corners.size(); ++c) {
        const TDB_STA_REGISTER_TIMING& r = design.corners[c].*timing;
        const std::array<int, 4>& b = design.corners[c].ff_bypass;
        const int max = r.tco_min + r.tsu, min = r.tco_max - (r.th - hold_reduction);
        d[c] = {max + b[0], min + b[1], max + b[2], min + b[3]};
    }
    return d;
}

// A flip-flop's setup and hold on a synchronous fan-in edge of its register
// node, in the input-side form: setup in the maximum pair, hold_reduction -
// hold in the minimum pair, rise and fall exchanged on an edge that is not
// positive-unate.
L_CORNER_DELAYS l_tsu_th(const DESIGN& design, int hold_reduction,
                         TDB_STA_REGISTER_TIMING DESIGN_CORNER_TIMING::*timing, bool positive_unate)
{
    L_CORNER_DELAYS d{};
    for (size_t c = 0; c < design.corners.size(); ++c) {
        const TDB_STA_REGISTER_TIMING& r = design.corners[c].*timing;
        // Rise, fall.
        int setup[2] = {r.tsu, r.tsu};
        int hold[2] = {r.th, r.th};
        if (!positive_unate) {
            std::swap(setup[0], setup[1]);
            std::swap(hold[0], hold[1]);
        }
        d[c] = {setup[0], hold_reduction - hold[0], setup[1], hold_reduction - hold[1]};
    }
    return d;
}

// The port of the logic-block register site on a path of an atom placed at
// site i of a logic block: "sclr<i>" for the synchronous clears and
// "ena<i>" for the clock enable of a flip-flop (input port types 30, 31 and
// 8), "carry<i>" for the carry output of a LUT (output port type 0). Empty
// when the atom sits elsewhere or the block has no site there.
std::string l_lab_site_port(const DEV_DEVICE& device, const CDB_ATOM_NODE* a, int port_type, bool is_output)
{
    if (is_output ? port_type != DB_OPORT_CARRY_OUT
                  : port_type != DB_IPORT_SCLR && port_type != DB_IPORT_SCLR1 && port_type != DB_IPORT_ENA)
        return std::string();
    DEV_PLACE_INFO p;
    if (a->get_location_index() < 0 || !device.get_place_info(static_cast<unsigned int>(a->get_location_index()), p))
        return std::string();
    const char* prefix = nullptr;
    if (is_output) {
        if (p.kind == DEV_SITE_LUT && port_type == DB_OPORT_CARRY_OUT) prefix = DEV_LAB_REG_PORT_CARRY;
    } else if (p.kind == DEV_SITE_FF && (port_type == DB_IPORT_SCLR || port_type == DB_IPORT_SCLR1)) {
        prefix = DEV_LAB_REG_PORT_SCLR;
    } else if (p.kind == DEV_SITE_FF && port_type == DB_IPORT_ENA) {
        prefix = DEV_LAB_REG_PORT_ENA;
    }
    if (prefix == nullptr) return std::string();
    const std::string site = prefix + std::to_string(p.index);
    return device.find_lab_reg_site_on_port(p.x, p.y, site) == DEV_ILLEGAL_GLOBAL_ID ? std::string() : site;
}

// A flip-flop placed at a carry-chain register site and fed from a carry
// output: on a family with routing-fabric registers the host keeps no node
// for its data input; the arcs into the carry output continue straight into
// the register, each carrying its own, the connection's and the register
// input's delays. The carry output keeps its fan-ins and loses its fan-out.
//
// The flip-flops so placed and fed, in atom order: the design alone decides.
std::vector<CDB_ATOM_NODE*> l_carry_site_registers(const DESIGN& design)
{
    std::vector<CDB_ATOM_NODE*> out;
    const DEV_DEVICE& dev = *design.device;
    if (!DRIX::is_drix_family(dev.get_family_enum())) return out;
    for (CDB_ATOM_NODE* a : design.atoms->nodes()) {
        if (!a->is_ff() || a->get_location_index() < 0) continue;
        const DEV_LAB_REG_SITE* site = dev.find_lab_reg_site(static_cast<unsigned int>(a->get_location_index()));
        if (site == nullptr || site->lab_type != DRIX::LAB_DRIX_TYPE::CARRY_CHAIN) continue;
        CDB_ATOM_ITERM* d = a->get_input_term_by_type(DB_IPORT_D, 0);
        const CDB_ATOM_OTERM* src = d != nullptr ? d->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
        if (src == nullptr || src->get_port_type() != DB_OPORT_CARRY_OUT) continue;
        out.push_back(a);
    }
    return out;
}

// The arcs of those flip-flops (l_carry_site_registers).
void l_carry_site_register_arcs(const std::vector<CDB_ATOM_NODE*>& registers, TDB_NETLIST* nl,
                                const std::vector<TDB_CORNER*>& corners)
{
    for (CDB_ATOM_NODE* a : registers) {
        CDB_ATOM_ITERM* d = a->get_input_term_by_type(DB_IPORT_D, 0);
        const CDB_ATOM_OTERM* src = d->get_source(CDB_TRAVERSE::FLATTEN);
        TDB_NODE* d_node = nl->get_tdb_node_from_iterm(d);
        TDB_NODE* cout = nl->get_tdb_node_from_oterm(src);
        if (d_node == nullptr || cout == nullptr) continue;
        const TDB_EDGE* conn = cout->fanout_edges_find_edge_with_destination(d_node);
        std::vector<const TDB_EDGE*> ins, outs;
        for (TDB_EDGE_ITER it = cout->begin_fanin(); it != TDB_NODE::end_edges(); ++it) ins.push_back(*it);
        for (TDB_EDGE_ITER it = d_node->begin_fanout(); it != TDB_NODE::end_edges(); ++it) outs.push_back(*it);
        for (const TDB_EDGE* in : ins) {
            for (const TDB_EDGE* out : outs) {
                TDB_NODE* reg = out->get_dst_node(nl);
                if (reg == nullptr) continue;
                TDB_EDGE* e = nl->create_edge_internal(in->get_src_node(nl), reg, out->get_fanin_type());
                e->add_flags(TDB_EDGE_FLAG_IN_CELL);
                for (const TDB_CORNER* c : corners) {
                    int v[3][4] = {};
                    const TDB_EDGE* parts[3] = {in, conn, out};
                    for (int k = 0; k < 3; ++k)
                        if (parts[k] != nullptr) parts[k]->get_4_delays(v[k][0], v[k][1], v[k][2], v[k][3], c);
                    e->set_4_delays(v[0][0] + v[1][0] + v[2][0], v[0][1] + v[1][1] + v[2][1],
                                    v[0][2] + v[1][2] + v[2][2], v[0][3] + v[1][3] + v[2][3], c);
                }
            }
        }
        nl->delete_node(d_node);
    }
}

}  // namespace

STA_CONSTRAINTS design_constraints(const DESIGN& design, const TDB_NETLIST& netlist,
                                   const DESIGN_ATOM_REGISTERS& atom_registers)
{
    STA_CONSTRAINTS sc;
    for (const DESIGN_CLOCK& c : design.clocks) {
        STA_CLOCK k;
        k.name = c.name;
        k.period = c.period;
        k.rise = c.rise;
        k.fall = c.fall;
        const CDB_ATOM_NODE* src = design.atoms->get_atom(c.source_atom);
        if (src != nullptr && !src->oterms().empty()) {
            const TDB_NODE* n = netlist.get_tdb_node_from_oterm(src->oterms().front().get());
            k.source_node = n == nullptr ? -1 : n->get_id();
        }
        sc.clocks.push_back(k);
    }
    // The pin node of an input or output atom; -1 for other atoms.
    auto pin_node = [&](int atom) {
        const CDB_ATOM_NODE* a = design.atoms->get_atom(atom);
        const TDB_NODE* n = nullptr;
        if (a != nullptr && a->get_kind() == CDB_ATOM_KIND_INPUT && !a->oterms().empty())
            n = netlist.get_tdb_node_from_oterm(a->oterms().front().get());
        else if (a != nullptr && a->get_kind() == CDB_ATOM_KIND_OUTPUT && !a->iterms().empty())
            n = netlist.get_tdb_node_from_iterm(a->iterms().front().get());
        return n != nullptr && n->is_pin() ? n->get_id() : -1;
    };
    auto keepers = [&atom_registers, &pin_node](const std::vector<int>& atoms, std::vector<int>& out) {
        for (int a : atoms) {
            if (a >= 0 && static_cast<size_t>(a) < atom_registers.size())
                out.insert(out.end(), atom_registers[static_cast<size_t>(a)].begin(),
                           atom_registers[static_cast<size_t>(a)].end());
            const int pin = pin_node(a);
            if (pin >= 0) out.push_back(pin);
        }
    };
    for (const DESIGN_EXCEPTION& e : design.exceptions) {
        STA_EXCEPTION x;
        x.kind = e.kind;
        x.setup_multiplier = e.setup_multiplier;
        x.hold_multiplier = e.hold_multiplier;
        x.latency_insensitive = e.latency_insensitive;
        for (const std::string& c : e.from_clocks) x.from_clocks.push_back(design.find_clock(c));
        for (const std::string& c : e.to_clocks) x.to_clocks.push_back(design.find_clock(c));
        keepers(e.from_atoms, x.from_nodes);
        keepers(e.to_atoms, x.to_nodes);
        sc.exceptions.push_back(x);
    }
    for (const DESIGN_IO_DELAY& io : design.io_delays) {
        STA_IO_DELAY x;
        x.node = pin_node(io.atom);
        x.clock = design.find_clock(io.clock);
        if (x.node < 0 || x.clock < 0) continue;
        x.output = design.atoms->get_atom(io.atom)->get_kind() == CDB_ATOM_KIND_OUTPUT;
        x.has_max = io.has_max;
        x.max = io.max;
        x.has_min = io.has_min;
        x.min = io.min;
        sc.io_delays.push_back(x);
    }
    return sc;
}

namespace {

// The data input and register output of a flip-flop placed in a routing
// element; false for any other atom.
bool l_routing_register_terms(const DEV_DEVICE& dev, const CDB_ATOM_NODE* a, const CDB_ATOM_ITERM*& d,
                              const CDB_ATOM_OTERM*& q)
{
    d = nullptr;
    q = nullptr;
    if (!a->is_ff() || !dev.is_routing_gid(static_cast<unsigned int>(a->get_location_index()))) return false;
    for (const auto& t : a->iterms())
        if (t->get_port_type() == DB_IPORT_D) d = t.get();
    for (const auto& o : a->oterms())
        if (o->is_registered()) q = o.get();
    return d != nullptr && q != nullptr;
}

// Whether a data sink's route ends at an element with a register site that
// is not the sink's own place (a routing register's data input ends at its
// element).
bool l_leaf_site_above_sink(const DEV_DEVICE& dev, unsigned int leaf_gid, const CDB_ATOM_ITERM* sink)
{
    DEV_ROUTE_INFO ri;
    return dev.get_route_info(leaf_gid, ri) && ri.has_register_site &&
           static_cast<unsigned int>(sink->get_my_node()->get_location_index()) != leaf_gid;
}

// The routing register of `q` sits at the start of the route above it: its
// element's delay was not counted there.
bool l_register_at_route_start(const DESIGN& design, const CDB_ATOM_OTERM* q)
{
    const CDB_ATOM_ITERM* d = nullptr;
    const CDB_ATOM_OTERM* q2 = nullptr;
    if (!l_routing_register_terms(*design.device, q->get_my_node(), d, q2) || q2 != q) return false;
    const CDB_ATOM_OTERM* above = d->get_source();
    const CDB_RE_ROUTE_TREE* tree = above == nullptr ? nullptr : design.atoms->get_routing().find_tree(above);
    if (tree == nullptr) return true;
    auto it = tree->sink_leaf.find(d);
    return it == tree->sink_leaf.end() || it->second < 0 || tree->nodes[static_cast<size_t>(it->second)].parent < 0;
}

}  // namespace

void design_update_routes_at_routing_registers(DESIGN& design)
{
    cdb_update_routes_at_routing_registers(design.atoms->get_routing());
}

DESIGN_ATOM_REGISTERS::DESIGN_ATOM_REGISTERS(size_t num_atoms, const std::vector<std::pair<int, int>>& pairs)
    : m_first(num_atoms + 1, 0),
      m_nodes(pairs.size())
{
    for (const auto& p : pairs) {
        MSG_CHECK_IN(p.first >= 0 && static_cast<size_t>(p.first) < num_atoms, "RTM", __FILE__);
        ++m_first[static_cast<size_t>(p.first) + 1];
    }
    for (size_t a = 0; a < num_atoms; ++a) m_first[a + 1] += m_first[a];
    std::vector<int> at(m_first.begin(), m_first.end() - 1);
    for (const auto& p : pairs) m_nodes[static_cast<size_t>(at[static_cast<size_t>(p.first)]++)] = p.second;
}

namespace {

// design_clock_last_hop_delay in every corner, the hop checked once.
void l_clock_last_hop_delays(const DESIGN& design, unsigned int tapoff_gid, unsigned int to_gid,
                             std::vector<std::array<int, 4>>& out)
{
    const bool drix = l_clock_last_hop_to_drix(*design.device, tapoff_gid, to_gid);
    for (size_t c = 0; c < design.corners.size(); ++c)
        out[c] = drix ? design.corners[c].clock_last_hop_drix : design.corners[c].clock_last_hop;
}

// The name the timing build gives a node other than a logic block site's
// (see l_build_timing's cells).
std::string l_node_name(const TDB_NODE& n, const CDB_ATOM_NETLIST& atoms)
{
    const CDB_ATOM_NODE* a = atoms.get_atom(n.get_atom_id());
    std::string name = a->get_string_hpath();
    const CDB_ATOM_KIND kind = a->get_kind();
    if (const CDB_ATOM_ITERM* t = n.get_iterm()) {
        if (kind != CDB_ATOM_KIND_OUTPUT) name += '|' + t->get_port_name();
    } else if (const CDB_ATOM_OTERM* o = n.get_oterm()) {
        const bool whole = kind == CDB_ATOM_KIND_INPUT || kind == CDB_ATOM_KIND_LATCH ||
                           ((kind == CDB_ATOM_KIND_LUT || kind == CDB_ATOM_KIND_DSP) && a->oterms().size() == 1);
        if (!whole) name += '|' + o->get_prim_port_name();
    }
    return name;
}

// A cell's list of nodes: room for a few in place, the others on the heap.
class L_NODE_LIST
{
public:
    void clear()
    {
        m_size = 0;
        m_more.clear();
    }
    void push_back(TDB_NODE* n)
    {
        if (m_more.empty() && m_size < m_few.size()) {
            m_few[m_size++] = n;
            return;
        }
        if (m_more.empty()) m_more.assign(m_few.begin(), m_few.end());
        m_more.push_back(n);
        ++m_size;
    }
    TDB_NODE* const* begin() const { return m_more.empty() ? m_few.data() : m_more.data(); }
    TDB_NODE* const* end() const { return begin() + m_size; }

private:
    std::array<TDB_NODE*, 32> m_few{};
    size_t m_size = 0;
    std::vector<TDB_NODE*> m_more;
};

// The makers of l_build_timing's two walks of a cell: the first makes the
// nodes and counts the edges, the second gives the nodes and makes the edges
// with their delays (sets[set(edge)]).
struct L_CELL_NODES
{
    static constexpr bool NODES = true;
    TDB_NETLIST* nl;
    int atom_id;
    int edges;
    L_NODE_LIST ins;
    // Node names are made here and copied by the netlist.
    std::string text;
    template <class NAME>
    TDB_NODE* node(NAME&& name, unsigned int flags)
    {
        return nl->create_node(name(), flags, atom_id);
    }
    template <class SET>
    void edge(TDB_NODE*, TDB_NODE*, TDB_EDGE_FANIN_TYPE, SET&&)
    {
        ++edges;
    }
};

struct L_CELL_EDGES
{
    static constexpr bool NODES = false;
    TDB_NETLIST* nl;
    TDB_NETLIST::EDGE_DELAY_BATCH& batch;
    const std::vector<TDB_CORNER*>& corners;
    const L_CORNER_DELAYS* sets;
    int next_node;
    int next_edge;
    L_NODE_LIST ins;
    std::string text;  // names are not made here
    template <class NAME>
    TDB_NODE* node(NAME&&, unsigned int)
    {
        return nl->get_node(next_node++);
    }
    template <class SET>
    void edge(TDB_NODE* src, TDB_NODE* dst, TDB_EDGE_FANIN_TYPE type, SET&& set)
    {
        TDB_EDGE* e = nl->make_reserved_edge(next_edge++, src, dst, type);
        e->add_flags(TDB_EDGE_FLAG_IN_CELL);
        const L_CORNER_DELAYS& d = sets[set(e)];
        for (size_t c = 0; c < corners.size(); ++c)
            batch.set_4_delays(e, d[c][0], d[c][1], d[c][2], d[c][3], corners[c]);
    }
};

// The timing build; with `consumed` (the design itself) what the analysis
// does not read goes as soon as the build is done with it.
DESIGN_TIMING l_build_timing(const DESIGN& design, DESIGN* consumed)
{
    DESIGN_TIMING out;
    // The analysis reads no node names: only the loop-cut report does, and
    // the ends of the cut edges are named once they are known.
    const bool unnamed = consumed != nullptr;
    out.netlist = std::make_unique<TDB_NETLIST>();
    TDB_NETLIST* nl = out.netlist.get();
    std::vector<TDB_CORNER*> corners;
    for (const DESIGN_CORNER_TIMING& c : design.corners)
        corners.push_back(nl->add_corner(c.name, design_corner_process(c), c.temperature, c.voltage));
    nl->set_current_corner(corners.front());
    const size_t nc = corners.size();
    auto model = [&](std::array<int, 4> DESIGN_CORNER_TIMING::*field) {
        std::vector<std::array<int, 4>> v;
        for (const DESIGN_CORNER_TIMING& c : design.corners) v.push_back(c.*field);
        return v;
    };
    const auto lut = model(&DESIGN_CORNER_TIMING::lut);
    const auto wire = model(&DESIGN_CORNER_TIMING::wire);
    const auto local = model(&DESIGN_CORNER_TIMING::local);
    const int hold_reduction = ::cfg_get_int_value("tdb_global_hold_reduction", 0);
    // Each in-cell edge carries one of a few delay sets.
    enum CELL_DELAYS : unsigned char
    {
        CELL_ZERO,
        CELL_LUT,
        CELL_TCO,                       // + 1 in a routing element
        CELL_TSU_TH = CELL_TCO + 2,     // + 1 in a routing element, + 2 not positive-unate
        CELL_BYPASS = CELL_TSU_TH + 4,  // + 1 in a routing element
        CELL_SETS = CELL_BYPASS + 2,
    };
    std::array<L_CORNER_DELAYS, CELL_SETS> cell_sets{};
    for (size_t c = 0; c < nc; ++c) cell_sets[CELL_LUT][c] = lut[c];
    for (int in_element = 0; in_element < 2; ++in_element) {
        const auto timing = in_element != 0 ? &DESIGN_CORNER_TIMING::drix : &DESIGN_CORNER_TIMING::reg;
        cell_sets[CELL_TCO + in_element] = l_tco(design, timing);
        cell_sets[CELL_TSU_TH + in_element] = l_tsu_th(design, hold_reduction, timing, true);
        cell_sets[CELL_TSU_TH + 2 + in_element] = l_tsu_th(design, hold_reduction, timing, false);
        cell_sets[CELL_BYPASS + in_element] = l_bypass_arc(design, hold_reduction, timing);
    }
    auto tsu_th = [](const TDB_EDGE* e, int in_element) {
        return CELL_TSU_TH + in_element + (e->get_unateness() != CDB_UNATENESS_POS ? 2 : 0);
    };
    const CDB_ATOM_NETLIST& atoms = *design.atoms;
    // The atoms in netlist order, read by every step; they go with the
    // net edges made.
    std::vector<CDB_ATOM_NODE*> atom_nodes = atoms.nodes();
    const bool parallel = PUT_PROCESSOR_MANAGER::get_max_threads(0) > 1;
    // (atom id, register node) pairs, made flat when the cells are built.
    std::vector<std::pair<int, int>> atom_registers;
    nl->reserve_term_nodes(static_cast<size_t>(atoms.get_iterm_uid_bound()),
                           static_cast<size_t>(atoms.get_oterm_uid_bound()));

    const DEV_DEVICE& dev = *design.device;
    // The block of a clock sink: its placement site, register site or
    // routing element; block (0, 0) for an unplaced atom.
    auto block_of = [&](const CDB_ATOM_NODE* a, int& x, int& y) {
        DEV_PLACE_INFO p;
        x = y = 0;
        const unsigned int loc = static_cast<unsigned int>(a->get_location_index());
        if (loc == DEV_ILLEGAL_GLOBAL_ID) return;
        if (const DEV_LAB_REG_SITE* r = dev.find_lab_reg_site(loc)) {
            x = r->x;
            y = r->y;
        } else if (DEV_ROUTE_INFO re; dev.get_route_info(loc, re)) {
            x = re.x;
            y = re.y;
        } else if (dev.get_place_info(loc, p)) {
            x = p.x;
            y = p.y;
        }
    };
    const CLK::BLOCK_DB* clock_db = CLK::obtain_block_db(&dev, false);
    // Cells: pins, registers and their internal edges.
    // A cell is walked twice: once making its nodes, their terms and its
    // timing (atom by atom on this thread), once making its edges (ranges of
    // atoms on the host's threads, from the ids the first walk counted): a
    // cell's edges join its own nodes alone. `m.node(name, flags)` makes the
    // next node (named name() when named) or gives it, `m.edge(src, dst,
    // type, set)` counts the next edge or makes it, in the cell and with the
    // delay set set(edge) gives; M::NODES tells the walks apart.
    auto walk_cell = [&](CDB_ATOM_NODE* a, auto& m) {
        constexpr bool nodes = std::decay_t<decltype(m)>::NODES;
        const std::string& name = a->get_string_hpath();
        const int id = a->get_id();
        TDB_NETLIST_CELL* cell = nodes ? nl->create_cell(id, a) : nullptr;
        auto whole = [&] { return unnamed ? std::string_view() : std::string_view(name); };
        auto named = [&](char separator, const std::string& part) {
            return [&m, &name, unnamed, separator, &part] {
                if (unnamed && separator == '|') return std::string_view();
                m.text.assign(name);
                m.text += separator;
                m.text += part;
                return std::string_view(m.text);
            };
        };
        auto reg_info = [&](TDB_STA_REGISTER_TIMING DESIGN_CORNER_TIMING::*field) {
            if (!nodes) return;
            auto info = std::make_unique<TDB_STA_CELL_INFO>();
            for (size_t c = 0; c < nc; ++c) info->reg[c] = design.corners[c].*field;
            cell->set_sta_cell_info(std::move(info));
        };
        auto in_node = [&](CDB_ATOM_ITERM* t, unsigned int flags) {
            TDB_NODE* n = m.node(named('|', t->get_port_name()), flags);
            if (nodes) nl->set_node_iterm(n, t);
            return n;
        };
        auto out_node = [&](TDB_NODE* n, CDB_ATOM_OTERM* o) {
            if (nodes) nl->set_node_oterm(n, o);
            return n;
        };
        switch (a->get_kind()) {
            case CDB_ATOM_KIND_LUT:
            case CDB_ATOM_KIND_DSP: {
                m.ins.clear();
                for (const auto& t : a->iterms()) m.ins.push_back(in_node(t.get(), 0));
                for (const auto& o : a->oterms()) {
                    TDB_NODE* out = out_node(a->oterms().size() == 1 ? m.node(whole, 0)
                                                                     : m.node(named('|', o->get_prim_port_name()), 0),
                                             o.get());
                    // A carry output leaves through the block's carry register
                    // site, when it has one: the node carries its port.
                    if (nodes) {
                        const std::string site = l_lab_site_port(*design.device, a, o->get_port_type(), true);
                        if (!site.empty()) {
                            DEV_PLACE_INFO p;
                            design.device->get_place_info(static_cast<unsigned int>(a->get_location_index()), p);
                            out->set_device_port_ref(design.device->get_lab_reg_port_ref(
                                design.device->find_lab_reg_site_on_port(p.x, p.y, site)));
                        }
                    }
                    for (TDB_NODE* in : m.ins)
                        m.edge(in, out, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, [](TDB_EDGE*) { return CELL_LUT; });
                }
                break;
            }
            case CDB_ATOM_KIND_FF:
            case CDB_ATOM_KIND_LATCH: {
                // A flip-flop keeps its register timing on its edges; a
                // latch, whose register node is its output node, in its cell.
                if (!a->is_ff()) reg_info(&DESIGN_CORNER_TIMING::reg);
                TDB_NODE* reg = m.node(whole, a->is_ff() ? TDB_NODE_FLAG_REG : TDB_NODE_FLAG_LATCH);
                // A bypassed flip-flop's register drives nothing: its data
                // input reaches the output node around it.
                const bool bypassed = CUT_DRIX_UTIL::is_ff_bypassed(a);
                const int in_element = a->is_ff() && l_ff_timing(design, a) == &DESIGN_CORNER_TIMING::drix ? 1 : 0;
                TDB_NODE* bypass_to = nullptr;
                if (a->is_ff()) {
                    // A flip-flop's output term has a node of its own behind the
                    // register node, as in the host's netlists.
                    for (const auto& o : a->oterms()) {
                        TDB_NODE* out = out_node(m.node(named('|', o->get_prim_port_name()), 0), o.get());
                        if (bypassed) {
                            if (o->get_port_type() == DB_OPORT_REG_OUT && bypass_to == nullptr) bypass_to = out;
                            continue;
                        }
                        m.edge(reg, out, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB,
                               [&](TDB_EDGE*) { return CELL_TCO + in_element; });
                    }
                } else if (!a->oterms().empty()) {
                    out_node(reg, a->oterms().front().get());
                }
                if (nodes) atom_registers.emplace_back(id, reg->get_id());
                // The clear and enable paths of a flip-flop in a logic block
                // with a register site on them pass through the site's node.
                // (Of the ports named for the atom's site, sclr<i> and ena<i>.)
                std::array<std::pair<std::string, TDB_NODE*>, 2> sites;
                size_t num_sites = 0;
                for (const auto& t : a->iterms()) {
                    const bool clk = t->get_port_type() == DB_IPORT_CLK;
                    TDB_NODE* pin = in_node(t.get(), 0);
                    // Of a bypassed register only the clock and data matter.
                    if (bypassed && !clk && t->get_port_type() != DB_IPORT_D) continue;
                    TDB_NODE* into = reg;
                    const std::string site =
                        a->is_ff() ? l_lab_site_port(*design.device, a, t->get_port_type(), false) : "";
                    if (!site.empty()) {
                        size_t k = 0;
                        while (k < num_sites && sites[k].first != site) ++k;
                        if (k == num_sites) {
                            MSG_CHECK_IN(num_sites < sites.size(), "RTM", __FILE__);
                            sites[num_sites++].first = site;
                        }
                        TDB_NODE*& n = sites[k].second;
                        if (n == nullptr) {
                            n = m.node(named('~', site), 0);
                            m.edge(n, reg, TDB_EDGE_FANIN_TYPE_SYNCH,
                                   [&](TDB_EDGE* e) { return tsu_th(e, in_element); });
                        }
                        into = n;
                    }
                    m.edge(pin, into,
                           clk                       ? TDB_EDGE_FANIN_TYPE_CLOCK
                           : into->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH
                                                     : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB,
                           [&](TDB_EDGE* e) {
                               if (clk && a->is_clock_inverted()) e->set_unateness(CDB_UNATENESS_NEG);
                               return a->is_ff() && !clk && into == reg ? tsu_th(e, in_element) : CELL_ZERO;
                           });
                    if (bypass_to != nullptr && t->get_port_type() == DB_IPORT_D)
                        m.edge(pin, bypass_to, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB,
                               [&](TDB_EDGE*) { return CELL_BYPASS + in_element; });
                }
                break;
            }
            case CDB_ATOM_KIND_INPUT:
                for (const auto& o : a->oterms()) out_node(m.node(whole, TDB_NODE_FLAG_PIN), o.get());
                break;
            case CDB_ATOM_KIND_OUTPUT:
                for (const auto& t : a->iterms()) {
                    TDB_NODE* n = m.node(whole, TDB_NODE_FLAG_PIN);
                    if (nodes) nl->set_node_iterm(n, t.get());
                }
                break;
            case CDB_ATOM_KIND_RAM: {
                // Registered ports: every data-side pin feeds its own register
                // on clk, as a flip-flop's pins feed its register (the engine
                // takes a register behind an input term for the cell's own and
                // a register on the term node for none); every output is a
                // register on clk.
                reg_info(&DESIGN_CORNER_TIMING::ram);
                TDB_NODE* clk = nullptr;
                m.ins.clear();  // the registers
                for (const auto& t : a->iterms()) {
                    if (cdb_is_clock_port_type(t->get_port_type())) {
                        clk = in_node(t.get(), 0);
                    } else {
                        TDB_NODE* pin = in_node(t.get(), 0);
                        TDB_NODE* reg = m.node(named('~', t->get_port_name()), TDB_NODE_FLAG_REG);
                        m.edge(pin, reg, TDB_EDGE_FANIN_TYPE_SYNCH, [](TDB_EDGE*) { return CELL_ZERO; });
                        m.ins.push_back(reg);
                    }
                }
                for (const auto& o : a->oterms())
                    m.ins.push_back(out_node(m.node(named('|', o->get_prim_port_name()), TDB_NODE_FLAG_REG), o.get()));
                for (TDB_NODE* r : m.ins) {
                    if (nodes) atom_registers.emplace_back(id, r->get_id());
                    if (clk != nullptr) m.edge(clk, r, TDB_EDGE_FANIN_TYPE_CLOCK, [](TDB_EDGE*) { return CELL_ZERO; });
                }
                break;
            }
        }
    };
    // Per range of cell_range atoms, its first node id and the count of
    // edges before it.
    constexpr size_t cell_range = 512;
    std::vector<std::pair<int, int>> cell_starts;  // per range: first node id, edges before it
    auto build_cell_nodes = [&] {
        L_CELL_NODES m{nl, -1, 0, {}, {}};
        for (size_t i = 0; i < atom_nodes.size(); ++i) {
            if (i % cell_range == 0) cell_starts.emplace_back(nl->get_node_count(), m.edges);
            CDB_ATOM_NODE* a = atom_nodes[i];
            m.atom_id = a->get_id();
            // The cell's nodes are made one after another: consecutive ids.
            walk_cell(a, m);
        }
        cell_starts.emplace_back(nl->get_node_count(), m.edges);
        out.atom_registers = DESIGN_ATOM_REGISTERS(static_cast<size_t>(atoms.get_id_bound()), atom_registers);
        std::vector<std::pair<int, int>>().swap(atom_registers);
    };
    auto build_cell_edges = [&] {
        const int base = nl->reserve_edges(cell_starts.back().second);
        put_for_ranges(atom_nodes.size(), cell_range, [&](size_t begin, size_t end) {
            for (size_t r = begin / cell_range; r * cell_range < end; ++r) {
                TDB_NETLIST::EDGE_DELAY_BATCH batch(nl);
                L_CELL_EDGES m{nl, batch, corners, cell_sets.data(), cell_starts[r].first, base + cell_starts[r].second,
                               {}, {}};
                for (size_t i = r * cell_range; i < std::min(end, (r + 1) * cell_range); ++i)
                    walk_cell(atom_nodes[i], m);
                MSG_CHECK_IN(m.next_node == cell_starts[r + 1].first && m.next_edge == base + cell_starts[r + 1].second,
                             "RTM", __FILE__);
            }
        });
        std::vector<std::pair<int, int>>().swap(cell_starts);
    };
    auto build_cells = [&] {
        build_cell_nodes();
        build_cell_edges();
    };
    // Hops: a root and the route nodes per routed net; per clock net a
    // root, a leaf per sink and at most a tap-off and three row hops per
    // block it reaches. Counted while the cells are built: it reads the
    // design only.
    size_t hop_count = 0;
    auto count_hops = [&] {
        for (const auto& net : atoms.get_routing().trees())
            hop_count += 1 + net.second.nodes.size() + net.second.sink_leaf.size();
        std::vector<long long> blocks;
        for (const CDB_ATOM_NODE* a : atom_nodes)
            for (const auto& o : a->oterms()) {
                blocks.clear();
                for (const CDB_ATOM_ITERM* s : o->fanout()) {
                    if (!cdb_is_clock_port_type(s->get_port_type())) continue;
                    int x, y;
                    block_of(s->get_my_node(), x, y);
                    blocks.push_back(static_cast<long long>(x) * dev.get_rows() + y);
                }
                if (blocks.empty()) continue;
                std::sort(blocks.begin(), blocks.end());
                hop_count += 1 + blocks.size() +
                             4 * static_cast<size_t>(std::unique(blocks.begin(), blocks.end()) - blocks.begin());
            }
    };

    // Nets: clock sinks through one clock leaf per block; every data sink by
    // one interconnect edge from the driver carrying its route's whole delay,
    // the route itself kept as hops (layout in design.h). The hops read the
    // design and write the hop manager only: they are made beside the cells
    // and edges, and the edges' hops and clock delays are set once both are
    // done.
    TDB_RE_HOP_MANAGER& hops = nl->get_re_hop_manager();
    // A first route element sits at the route start: its delay goes to the
    // elements below it, unless the route is split at its register (that
    // element's delay then belongs to the route above).
    // A block's line to its cell (older design files) adds no delay: the
    // input mux above it carries the local hop.
    const std::vector<std::array<int, 4>> no_delay(local.size(), std::array<int, 4>{});
    auto element_delays = [&](unsigned int gid) -> const std::vector<std::array<int, 4>>& {
        DEV_ROUTE_INFO ri;
        if (!design.device->get_route_info(gid, ri)) return local;
        return ri.element == DEV_RE_KIND_WIRE ? wire : ri.element == DEV_RE_KIND_LIM ? no_delay : local;
    };
    auto split_start = [&](const CDB_ATOM_NODE* a, const CDB_ATOM_OTERM* o, const CDB_RE_ROUTE_TREE& tree) {
        return static_cast<unsigned int>(a->get_location_index()) == tree.nodes.front().gid &&
               !l_register_at_route_start(design, o);
    };
    // The own delays of route node i in every corner: none for the first node.
    using CORNER_DELAYS = std::array<std::array<int, 4>, TDB_MAX_CORNERS>;
    auto own_delays = [&](const CDB_RE_ROUTE_TREE& tree, size_t i, bool split, CORNER_DELAYS& own) {
        const CDB_RE_ROUTE_TREE::NODE& rn = tree.nodes[i];
        if (rn.parent < 0) {
            own = CORNER_DELAYS{};
            return;
        }
        const size_t p = static_cast<size_t>(rn.parent);
        const std::vector<std::array<int, 4>>& d = element_delays(rn.gid);
        const std::vector<std::array<int, 4>>* dp =
            tree.nodes[p].parent < 0 && !split ? &element_delays(tree.nodes[p].gid) : nullptr;
        for (size_t c = 0; c < nc; ++c)
            for (size_t k = 0; k < 4; ++k) own[c][k] = d[c][k] + (dp != nullptr ? (*dp)[c][k] : 0);
    };
    const int channels = dev.get_clock_channels();
    auto reserve_hops = [&] {
        hops.reserve_hops(hop_count, static_cast<size_t>(atoms.get_iterm_uid_bound()),
                          static_cast<size_t>(atoms.get_oterm_uid_bound()));
    };
    // The hop tree of a driving output term: a root (made when first
    // needed), the nodes of its route and, per clock sink, its clock path:
    // root -> spine tap -> buffer -> row-clock stage -> tap-off -> one leaf
    // per sink (its location's clock mux). Each sink's input edge carries its
    // leaf's cumulative delays (a clock sink's: the clock tree's to its block
    // and its own last-hop delay). `maker` makes the hops: `root(oterm)`,
    // `child(parent, gid, own)` with the own delays of every corner,
    // `leaf(sink, hop)`, and `leaf_child(sink, parent, gid, own)` for a
    // clock sink's own leaf (HOP_MAKER, or DELAY_SUMS where only the sums
    // are kept). A row's clock channel depends on the clock terms met before it
    // in the row: the clock paths of the terms go in atom order. `sinks`
    // picks the data sinks (with the route), the clock sinks or both.
    enum WALK_SINKS
    {
        WALK_DATA = 1,
        WALK_CLOCK = 2,
        WALK_ALL = 3,
    };
    struct CLOCK_ROWS
    {
        // The clocks of each sector row in the order they are first met.
        std::map<int, std::vector<const CDB_ATOM_OTERM*>> clocks;
        // A clock sink's last-hop delays per corner.
        std::vector<std::array<int, 4>> last;
    };
    auto walk_hops = [&](auto& maker, CDB_ATOM_NODE* a, const CDB_ATOM_OTERM* o, CLOCK_ROWS& rows, auto& route_hops,
                         int sinks) {
        using HOP = typename std::decay_t<decltype(maker)>::HOP;
        const CDB_RE_ROUTE_TREE* tree = (sinks & WALK_DATA) != 0 ? atoms.get_routing().find_tree(o) : nullptr;
        route_hops.clear();
        bool rooted = false;
        HOP root{};
        auto make_root = [&] {
            if (rooted) return;
            root = maker.root(o);
            rooted = true;
        };
        if (tree != nullptr && !tree->nodes.empty()) {
            make_root();
            const bool split = split_start(a, o, *tree);
            CORNER_DELAYS own;
            for (size_t i = 0; i < tree->nodes.size(); ++i) {
                const CDB_RE_ROUTE_TREE::NODE& rn = tree->nodes[i];
                own_delays(*tree, i, split, own);
                route_hops.push_back(
                    maker.child(rn.parent < 0 ? root : route_hops[static_cast<size_t>(rn.parent)], rn.gid, own));
            }
        }
        struct ROW
        {
            HOP spine, buffer, stage;
            unsigned int stage_gid;
        };
        std::map<int, ROW> row_hops;                                          // sector row
        std::map<std::pair<int, int>, std::pair<HOP, unsigned int>> tapoffs;  // block -> hop, gid
        auto own_of = [&](auto&& value) {
            CORNER_DELAYS v;
            for (size_t c = 0; c < nc; ++c)
                for (size_t k = 0; k < 4; ++k) v[c][k] = value(c, k);
            return v;
        };
        // The row clock of a sector row: spine tap, buffer and row-clock
        // stage, on the channel of the clock's place among the row's clocks.
        auto make_row = [&](int sector, int sx, int y) {
            const int row = y * clock_db->get_num_sector_columns() + sx;
            const int x0 = sx * CLK::get_sector_columns();
            std::vector<const CDB_ATOM_OTERM*>& list = rows.clocks[row];
            auto it = std::find(list.begin(), list.end(), o);
            if (it == list.end()) it = list.insert(list.end(), o);
            const int channel = static_cast<int>(it - list.begin()) % channels;
            const HOP spine = maker.child(root, dev.get_spine_tap_gid(sector, y), own_of([&](size_t c, size_t k) {
                                              const DESIGN_CORNER_TIMING& t = design.corners[c];
                                              return t.clock_base[k] - t.clock_last_hop[k] + t.clock_step[k] * y;
                                          }));
            const HOP buffer =
                maker.child(spine, dev.get_clock_buffer_gid(sector, y, channel),
                            own_of([&](size_t c, size_t k) { return design.corners[c].clock_step[k] * x0; }));
            const unsigned int stage_gid = dev.get_row_clock_stage_gid(sector, y, channel);
            const HOP stage = maker.child(buffer, stage_gid, own_of([](size_t, size_t) { return 0; }));
            return row_hops.emplace(row, ROW{spine, buffer, stage, stage_gid}).first;
        };
        for (CDB_ATOM_ITERM* s : o->fanout()) {
            if (cdb_is_clock_port_type(s->get_port_type())) {
                if ((sinks & WALK_CLOCK) == 0) continue;
                int x, y;
                block_of(s->get_my_node(), x, y);
                const int sector = clock_db->get_sclk_region_for_block(x, y);
                const int sx = sector % clock_db->get_num_sector_columns();
                const int row = y * clock_db->get_num_sector_columns() + sx;
                const int x0 = sx * CLK::get_sector_columns();
                make_root();
                auto rit = row_hops.find(row);
                if (rit == row_hops.end()) rit = make_row(sector, sx, y);
                auto tit = tapoffs.find({x, y});
                if (tit == tapoffs.end()) {
                    DEV_CLOCK_ELEMENT st;
                    dev.get_clock_element(rit->second.stage_gid, st);
                    const unsigned int gid = dev.get_tapoff_gid(x, y, st.channel);
                    const HOP hop = maker.child(rit->second.stage, gid, own_of([&](size_t c, size_t k) {
                                                    return design.corners[c].clock_step[k] * (x - x0);
                                                }));
                    tit = tapoffs.emplace(std::make_pair(x, y), std::make_pair(hop, gid)).first;
                }
                const unsigned int mux =
                    dev.get_clock_mux_gid(static_cast<unsigned int>(s->get_my_node()->get_location_index()));
                rows.last.assign(nc, std::array<int, 4>{0, 0, 0, 0});
                if (mux != DEV_ILLEGAL_GLOBAL_ID) l_clock_last_hop_delays(design, tit->second.second, mux, rows.last);
                maker.leaf_child(s, tit->second.first, mux,
                                 own_of([&](size_t c, size_t k) { return rows.last[c][k]; }));
                continue;
            }
            if (tree == nullptr) continue;
            auto it = tree->sink_leaf.find(s);
            if (it == tree->sink_leaf.end() || it->second < 0) continue;
            const HOP hop = route_hops[static_cast<size_t>(it->second)];
            // A leaf element with a register site that the sink does not
            // sit in gets a hop of no element below it, with no delay of its
            // own: the sink's edge then leaves that element, whose site a
            // register can take.
            if (l_leaf_site_above_sink(*design.device, tree->nodes[static_cast<size_t>(it->second)].gid, s))
                maker.leaf(s, maker.child(hop, DEV_ILLEGAL_GLOBAL_ID, CORNER_DELAYS{}));
            else
                maker.leaf(s, hop);
        }
        // A clock router enables the row clocks of the whole region that a
        // clock's registers use, so that every register site in it reaches
        // the clock: the bounding box of the sinks' rows and of the rows of
        // the register sites on the routes that the sinks' cells drive. Rows
        // without a sink get their row clock too (tap-offs and leaves serve
        // sinks only).
        if (!std::decay_t<decltype(maker)>::sums_only() && !row_hops.empty()) {
            const int ncols = clock_db->get_num_sector_columns();
            int sx_lo = ncols, sx_hi = -1, y_lo = -1, y_hi = -1;
            auto cover = [&](int sx, int y) {
                sx_lo = std::min(sx_lo, sx);
                sx_hi = std::max(sx_hi, sx);
                if (y_lo < 0 || y < y_lo) y_lo = y;
                y_hi = std::max(y_hi, y);
            };
            for (const auto& r : row_hops) cover(r.first % ncols, r.first / ncols);
            DEV_ROUTE_INFO info;
            for (CDB_ATOM_ITERM* s : o->fanout()) {
                if (!cdb_is_clock_port_type(s->get_port_type())) continue;
                for (const auto& out : s->get_my_node()->oterms()) {
                    const CDB_RE_ROUTE_TREE* driven = atoms.get_routing().find_tree(out.get());
                    if (driven == nullptr) continue;
                    for (const CDB_RE_ROUTE_TREE::NODE& rn : driven->nodes) {
                        if (!dev.get_route_info(rn.gid, info) || !info.has_register_site) continue;
                        const int sector = clock_db->get_sclk_region_for_block(info.x, info.y);
                        if (sector == CLK::INVALID_CLOCK_REGION_ID) continue;
                        cover(sector % ncols, info.y);
                    }
                }
            }
            for (int y = y_lo; y <= y_hi; ++y)
                for (int sx = sx_lo; sx <= sx_hi; ++sx)
                    if (row_hops.find(y * ncols + sx) == row_hops.end())
                        make_row(clock_db->get_sclk_region_for_block(sx * CLK::get_sector_columns(), y), sx, y);
        }
    };
    struct HOP_MAKER
    {
        using HOP = int;
        static constexpr bool sums_only() { return false; }
        TDB_RE_HOP_MANAGER& hops;
        HOP root(const CDB_ATOM_OTERM* o)
        {
            const int hop = hops.create_hop(KGL::INVALID_ID, DEV_ILLEGAL_GLOBAL_ID, CDB_UNATENESS_NON);
            hops.set_all_hop_delays(hop, CORNER_DELAYS{}.data());
            hops.set_root_hop_for_oterm(o, hop);
            return hop;
        }
        HOP child(HOP parent, unsigned int gid, const CORNER_DELAYS& own)
        {
            const int hop = hops.create_hop(parent, gid, 0);
            hops.set_all_hop_delays(hop, own.data());
            return hop;
        }
        void leaf(const CDB_ATOM_ITERM* sink, HOP hop) { hops.set_leaf_hop_for_iterm(sink, hop); }
        void leaf_child(const CDB_ATOM_ITERM* sink, HOP parent, unsigned int gid, const CORNER_DELAYS& own)
        {
            leaf(sink, child(parent, gid, own));
        }
    };
    auto make_hops = [&] {
        HOP_MAKER maker{hops};
        CLOCK_ROWS rows;
        std::vector<int> route_hops;  // per route node of the net at hand
        for (CDB_ATOM_NODE* a : atom_nodes)
            for (const auto& o : a->oterms())
                if (o->has_fanout()) walk_hops(maker, a, o.get(), rows, route_hops, WALK_ALL);
    };
    // The cumulative delays of the sinks' leaves alone, corner by corner per
    // input term uid, as the hop manager would give them (own delays marked
    // missing add none). A hop is the index of its sums, nc entries, in the
    // net's scratch.
    struct DELAY_SUMS
    {
        using HOP = unsigned int;
        // Only the sinks' leaves count: no row clock without a sink, and no
        // route is read for one (a consumed design drops its routes while
        // the clock sums run).
        static constexpr bool sums_only() { return true; }
        size_t nc;
        std::array<int, 4>* sums;
        std::vector<unsigned char>& has_leaf;
        std::vector<std::array<int, 4>> scratch;
        HOP root(const CDB_ATOM_OTERM*)
        {
            scratch.assign(nc, std::array<int, 4>{0, 0, 0, 0});
            return 0;
        }
        // The parent's sums plus the own delays, into out[0, nc).
        void add(HOP parent, const CORNER_DELAYS& own, std::array<int, 4>* out) const
        {
            for (size_t c = 0; c < nc; ++c) {
                std::array<int, 4> sum = scratch[parent * nc + c];
                if (own[c][0] != TDB_MISSING_DELAY)
                    for (size_t k = 0; k < 4; ++k) sum[k] += own[c][k];
                out[c] = sum;
            }
        }
        HOP child(HOP parent, unsigned int, const CORNER_DELAYS& own)
        {
            const HOP hop = static_cast<HOP>(scratch.size() / nc);
            scratch.resize(scratch.size() + nc);
            add(parent, own, scratch.data() + hop * nc);
            return hop;
        }
        void leaf(const CDB_ATOM_ITERM* sink, HOP hop)
        {
            const size_t uid = static_cast<size_t>(sink->get_uid());
            std::copy(scratch.begin() + static_cast<std::ptrdiff_t>(hop * nc),
                      scratch.begin() + static_cast<std::ptrdiff_t>((hop + 1) * nc), sums + uid * nc);
            has_leaf[uid] = 1;
        }
        // A leaf that is no hop's parent keeps no scratch.
        void leaf_child(const CDB_ATOM_ITERM* sink, HOP parent, unsigned int, const CORNER_DELAYS& own)
        {
            const size_t uid = static_cast<size_t>(sink->get_uid());
            add(parent, own, sums + uid * nc);
            has_leaf[uid] = 1;
        }
    };
    // Written only where has_leaf is set.
    std::unique_ptr<std::array<int, 4>[]> leaf_sums;
    std::vector<unsigned char> has_leaf;
    // The sums of every sink. A data sink's depend on its own net's route
    // alone: ranges of atoms go on the host's threads. The clock sinks' read
    // no route and go in atom order. Sums of the nets of atoms [begin, end)
    // whose routes have from `least` to `most` nodes (any, for the clock
    // sinks).
    auto sum_walk = [&](size_t begin, size_t end, int sinks, size_t least, size_t most) {
        DELAY_SUMS maker{nc, leaf_sums.get(), has_leaf, {}};
        CLOCK_ROWS rows;
        std::vector<unsigned int> route_hops;
        for (size_t i = begin; i < end; ++i)
            for (const auto& o : atom_nodes[i]->oterms()) {
                if (!o->has_fanout()) continue;
                if (sinks == WALK_DATA) {
                    const CDB_RE_ROUTE_TREE* tree = atoms.get_routing().find_tree(o.get());
                    if (tree == nullptr || tree->nodes.size() < least || tree->nodes.size() > most) continue;
                    if (maker.scratch.capacity() < (tree->nodes.size() + 1) * nc)
                        maker.scratch.reserve((tree->nodes.size() + 1) * nc);
                }
                walk_hops(maker, atom_nodes[i], o.get(), rows, route_hops, sinks);
            }
    };
    // Nets with longer routes go apart, one after another, so that the
    // ranges' scratch stays small.
    constexpr size_t long_route = 2048;
    auto sum_setup = [&] {
        leaf_sums.reset(new std::array<int, 4>[static_cast<size_t>(atoms.get_iterm_uid_bound()) * nc]);
        has_leaf.assign(static_cast<size_t>(atoms.get_iterm_uid_bound()), 0);
    };
    auto sum_data_delays = [&] {
        auto short_routes = [&] {
            put_for_ranges(atom_nodes.size(), size_t{512},
                           [&](size_t begin, size_t end) { sum_walk(begin, end, WALK_DATA, 0, long_route); });
        };
        if (parallel) {
            tbb::task_group others;
            others.run(short_routes);
            sum_walk(0, atom_nodes.size(), WALK_DATA, long_route + 1, SIZE_MAX);
            others.wait();
        } else {
            short_routes();
            sum_walk(0, atom_nodes.size(), WALK_DATA, long_route + 1, SIZE_MAX);
        }
    };
    auto sum_clock_delays = [&] { sum_walk(0, atom_nodes.size(), WALK_CLOCK, 0, 0); };
    // A consumed design keeps its clock trees' hops, which the analysis
    // credits clock pessimism by: the sinks' leaves only, no route read.
    struct CLOCK_HOP_MAKER : HOP_MAKER
    {
        static constexpr bool sums_only() { return true; }
    };
    auto make_clock_hops = [&] {
        CLOCK_HOP_MAKER maker{{hops}};
        CLOCK_ROWS rows;
        std::vector<int> route_hops;
        for (CDB_ATOM_NODE* a : atom_nodes)
            for (const auto& o : a->oterms())
                if (o->has_fanout()) walk_hops(maker, a, o.get(), rows, route_hops, WALK_CLOCK);
    };
    // A consumed design's net edge into `s` carries the sums of the sink's
    // leaf (none for a data sink without one).
    auto set_summed_delays = [&](TDB_EDGE* e, const CDB_ATOM_ITERM* s, TDB_NETLIST::EDGE_DELAY_BATCH& batch) {
        CORNER_DELAYS cum{};
        const size_t uid = static_cast<size_t>(s->get_uid());
        if (has_leaf[uid])
            std::copy(leaf_sums.get() + uid * nc, leaf_sums.get() + (uid + 1) * nc, cum.begin());
        else
            MSG_CHECK_IN(!cdb_is_clock_port_type(s->get_port_type()), "RTM", __FILE__);
        for (size_t c = 0; c < nc; ++c) batch.set_4_delays(e, cum[c][0], cum[c][1], cum[c][2], cum[c][3], corners[c]);
    };
    // The edges of the nets, one per sink in driver order from
    // first_net_edge on: made here, their delays and hops set once the hops
    // are made (net_delays), or here from the sums for a consumed design. An
    // edge's source names its driver's output term and its destination its
    // sink's input term.
    int first_net_edge = 0;
    // A consumed design's clock edges take their leaves' hops.
    auto link_clock_hops = [&] {
        for (int id = first_net_edge, end = nl->get_edge_count(); id < end; ++id) {
            TDB_EDGE* e = nl->get_edge(id);
            const CDB_ATOM_ITERM* s = e->get_dst_node(nl)->get_iterm();
            if (s == nullptr || !cdb_is_clock_port_type(s->get_port_type())) continue;
            const int leaf = hops.get_leaf_hop_for_iterm(s);
            if (leaf != KGL::INVALID_ID) nl->override_re_hop_for_ic_edge(e, leaf);
        }
    };
    auto make_edges = [&] {
        first_net_edge = nl->get_edge_count();
        if (atom_nodes.empty()) return;
        // The edges of ranges of atoms' drivers are made on the host's
        // threads, with the ids made one after another would give: a
        // driver's node is an end of its own net edges alone, and a sink's
        // of its driver's one.
        constexpr size_t range = 2048;
        std::vector<int> first((atom_nodes.size() + range - 1) / range + 1, 0);
        put_for_ranges(atom_nodes.size(), range, [&](size_t begin, size_t end) {
            size_t n = 0;
            for (size_t i = begin; i < end; ++i)
                for (const auto& o : atom_nodes[i]->oterms()) n += o->fanout().size();
            first[begin / range + 1] = static_cast<int>(n);
        });
        for (size_t r = 1; r < first.size(); ++r) first[r] += first[r - 1];
        const int base = nl->reserve_edges(first.back());
        put_for_ranges(atom_nodes.size(), range, [&](size_t begin, size_t end) {
            int id = base + first[begin / range];
            TDB_NETLIST::EDGE_DELAY_BATCH batch(nl);
            for (size_t i = begin; i < end; ++i)
                for (const auto& o : atom_nodes[i]->oterms()) {
                    if (!o->has_fanout()) continue;
                    TDB_NODE* drv = nl->get_tdb_node_from_oterm(o.get());
                    MSG_CHECK_IN(drv != nullptr && drv->get_oterm() == o.get(), "RTM", __FILE__);
                    for (CDB_ATOM_ITERM* s : o->fanout()) {
                        TDB_NODE* sink = nl->get_tdb_node_from_iterm(s);
                        MSG_CHECK_IN(sink != nullptr && sink->get_iterm() == s, "RTM", __FILE__);
                        TDB_EDGE* e = nl->make_reserved_edge(
                            id++, drv, sink,
                            sink->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
                        if (consumed != nullptr) set_summed_delays(e, s, batch);
                    }
                }
        });
    };
    // The delays and hops of the net edges [begin, end) of a design with
    // hops: each edge takes its sink's leaf hop and carries the leaf's
    // cumulative delays (for a clock sink the clock tree's delays to its
    // block and the leaf's own last-hop delay); a data sink without a leaf
    // has none. The hops alone give them: neither the routes nor the device
    // are read. The edges are apart and the hop table is sized: ranges may
    // run in parallel.
    const bool placed_stage = design.stage == DESIGN_STAGE_PLACED;
    auto net_delays = [&](int begin, int end) {
        CORNER_DELAYS cum{};
        TDB_NETLIST::EDGE_DELAY_BATCH batch(nl);
        for (int id = begin; id < end; ++id) {
            TDB_EDGE* e = nl->get_edge(id);
            const CDB_ATOM_ITERM* s = e->get_dst_node(nl)->get_iterm();
            const int leaf = hops.get_leaf_hop_for_iterm(s);
            if (leaf != KGL::INVALID_ID) {
                nl->override_re_hop_for_ic_edge(e, leaf);
                hops.get_cumulative_hop_delays(leaf, cum.data());
            } else if (placed_stage) {
                // No route yet: the placer's estimate between the blocks.
                MSG_CHECK_IN(!cdb_is_clock_port_type(s->get_port_type()), "RTM", __FILE__);
                int xd, yd, xs, ys;
                block_of(e->get_src_node(nl)->get_oterm()->get_my_node(), xd, yd);
                block_of(s->get_my_node(), xs, ys);
                for (size_t c = 0; c < nc; ++c)
                    cum[c] = design_estimated_interconnect_delay(design.corners[c], xd, yd, xs, ys);
            } else {
                MSG_CHECK_IN(!cdb_is_clock_port_type(s->get_port_type()), "RTM", __FILE__);
                cum = CORNER_DELAYS{};
            }
            for (size_t c = 0; c < nc; ++c)
                batch.set_4_delays(e, cum[c][0], cum[c][1], cum[c][2], cum[c][3], corners[c]);
        }
    };
    // Once the hops (or the sums) are made the routes are read no more, and
    // once the cells are built too neither is the device (which the sums
    // spare the net delays); the sums go once the net edges are made, before
    // the loop cuts.
    auto release_routes = [&] {
        if (consumed != nullptr) consumed->atoms->get_routing().erase_all();
    };
    auto release_device = [&] {
        if (consumed != nullptr) consumed->device.reset();
    };
    auto release_sums = [&] {
        leaf_sums.reset();
        std::vector<unsigned char>().swap(has_leaf);
    };
    // The flip-flops whose arcs go around their data input
    // (l_carry_site_register_arcs): the design alone decides.
    std::vector<CDB_ATOM_NODE*> carry_registers;
    if (consumed != nullptr) {
        // The data sinks' sums first (in the room the load leaves, beside the
        // cells on several threads), so that the routes go early and the
        // cells take their room; the edges take the device's.
        sum_setup();
        if (parallel) {
            tbb::task_group beside, data;
            data.run([&] {
                sum_data_delays();
                release_routes();
            });
            beside.run([&] {
                sum_clock_delays();
                make_clock_hops();
            });
            beside.run([&] { carry_registers = l_carry_site_registers(design); });
            build_cell_nodes();
            // The routes go before the edges take their room, and the free
            // room they leave goes back.
            data.wait();
            mem_release_free_heap();
            build_cell_edges();
            beside.wait();
        } else {
            sum_data_delays();
            release_routes();
            mem_release_free_heap();
            build_cells();
            sum_clock_delays();
            make_clock_hops();
            carry_registers = l_carry_site_registers(design);
        }
        release_device();
        // The routes and the device leave free room across the heap, more
        // than the edges take: its pages go back first.
        mem_release_free_heap();
        make_edges();
        link_clock_hops();
    } else if (parallel) {
        // The cells and edges on this thread: the netlist's memory stays
        // with it.
        tbb::task_group beside;
        beside.run([&] {
            count_hops();
            reserve_hops();
            make_hops();
        });
        beside.run([&] { carry_registers = l_carry_site_registers(design); });
        build_cells();
        make_edges();
        beside.wait();
    } else {
        build_cells();
        count_hops();
        reserve_hops();
        make_hops();
        carry_registers = l_carry_site_registers(design);
        make_edges();
    }
    std::vector<CDB_ATOM_NODE*>().swap(atom_nodes);
    // The hop table starts at the first net edge with a hop and covers every
    // edge from there on before the ranges set their hops.
    const int net_edges_end = nl->get_edge_count();
    for (int id = first_net_edge; consumed == nullptr && id < net_edges_end; ++id) {
        TDB_EDGE* e = nl->get_edge(id);
        const int leaf = hops.get_leaf_hop_for_iterm(e->get_dst_node(nl)->get_iterm());
        if (leaf == KGL::INVALID_ID) continue;
        nl->override_re_hop_for_ic_edge(e, leaf);
        break;
    }
    // Without carry-site registers the structure is complete once the net
    // edges are made: its loops are cut on this thread (whose memory the
    // analysis reuses) while the net delays, which change no edge's ends or
    // flags, are set on the others. A consumed design's edges came with their
    // delays: its cuts come after the sums go, into their room.
    auto all_net_delays = [&] {
        constexpr int grain = 16384;
        if (parallel && net_edges_end - first_net_edge > grain) {
            tbb::parallel_for(
                tbb::blocked_range<int>(first_net_edge, net_edges_end, grain),
                [&](const tbb::blocked_range<int>& range) { net_delays(range.begin(), range.end()); },
                tbb::simple_partitioner());
        } else {
            net_delays(first_net_edge, net_edges_end);
        }
        // The edges' hop table covers every net edge, however the links were set.
        if (TDB_EDGE* last = nl->get_edge(nl->get_edge_count() - 1))
            nl->override_re_hop_for_ic_edge(last, nl->get_re_hop_for_ic_edge(last));
    };
    if (consumed != nullptr) {
        release_sums();
        mem_release_free_heap();
        l_carry_site_register_arcs(carry_registers, nl, corners);
        out.cut_edges = sta_break_combinational_loops(nl, TDB_EDGE_FLAG_CUT);
    } else if (parallel && carry_registers.empty()) {
        tbb::task_group delays;
        delays.run(all_net_delays);
        out.cut_edges = sta_break_combinational_loops(nl, TDB_EDGE_FLAG_CUT);
        delays.wait();
    } else {
        all_net_delays();
        l_carry_site_register_arcs(carry_registers, nl, corners);
        out.cut_edges = sta_break_combinational_loops(nl, TDB_EDGE_FLAG_CUT);
    }
    // The loops stay marked as loops though cut for timing.
    if (!out.cut_edges.empty()) sta_mark_combinational_loops(nl);

    if (unnamed)
        for (int id : out.cut_edges) {
            TDB_EDGE* e = nl->get_edge(id);
            for (TDB_NODE* n : {e->get_src_node(nl), e->get_dst_node(nl)})
                if (n->get_name().empty()) nl->set_node_name(n, l_node_name(*n, atoms));
        }
    STA_CONSTRAINTS sc = design_constraints(design, *nl, out.atom_registers);
    if (consumed != nullptr) out.atom_registers = DESIGN_ATOM_REGISTERS();
    out.engine = std::make_unique<STA_TIMER_ENGINE>(nl, std::move(sc));
    // The analysis reads no atoms but the few facts the engine keeps; it
    // takes the room they leave. The netlist forgets them on another thread
    // while they go on this one, whose heap holds them (with one thread, in
    // the wait after).
    if (consumed != nullptr) {
        out.engine->keep_atom_facts();
        tbb::task_group forget;
        forget.run([&] { out.engine->forget_atoms(); });
        consumed->atoms.reset();
        forget.wait();
    }
    return out;
}

}  // namespace

DESIGN_TIMING design_build_timing(const DESIGN& design) { return l_build_timing(design, nullptr); }

// A placed design's estimates read the device while the net delays are set:
// it is built whole.
DESIGN_TIMING design_build_timing_for_analysis(DESIGN& design)
{
    return l_build_timing(design, design.stage == DESIGN_STAGE_PLACED ? nullptr : &design);
}

std::vector<const HDB_INSTANCE_NAME*> design_assign_instance_names(DESIGN& design)
{
    CDB_ATOM_NETLIST& atoms = *design.atoms;
    atoms.assign_instance_names();
    HDB_NAME_TABLE& names = atoms.get_name_table();
    // The root stands for the design's top model.
    if (!design.name.empty()) names.get_hierarchy_root()->set_source_component(design.name);
    for (CDB_ATOM_NODE* atom : atoms.nodes(CDB_TRAVERSE::LOCAL)) {
        HDB_INSTANCE_NAME* iname = names.find(atom->get_string_hpath());
        if (iname == nullptr) continue;
        if (atom->is_io_ibuf()) iname->set_port_flags(HDB_INSTANCE_NAME::PORT_FLAG_INPUT);
        if (atom->is_io_obuf()) iname->set_port_flags(HDB_INSTANCE_NAME::PORT_FLAG_OUTPUT);
    }
    std::vector<const HDB_INSTANCE_NAME*> catalogued;
    for (const auto& entry : design.instances) {
        const DESIGN_INSTANCE& i = entry.second;
        HDB_INSTANCE_NAME* iname = names.get_or_create(entry.first);
        if (!i.component.empty()) iname->set_source_component(i.component);
        if (!i.synthesized_from.empty()) iname->set_synthesized_from(names.get_or_create(i.synthesized_from));
        if (i.bidir) iname->set_port_flags(HDB_INSTANCE_NAME::PORT_FLAG_BIDIR);
        if (i.is_ip) {
            HDB_IP::set_ip_instance(iname, i.ip);
            catalogued.push_back(iname);
        }
        HDB_OPTION_INTERFACE* options = iname->get_option_interface();
        for (const auto& [number, a] : i.assignments) {
            const ACF_VARIABLE_TYPE_ENUM variable = static_cast<ACF_VARIABLE_TYPE_ENUM>(number);
            switch (a.kind) {
                case DESIGN_INSTANCE_ASSIGNMENT::KIND_BOOL: options->set_bool(variable, a.number != 0); break;
                case DESIGN_INSTANCE_ASSIGNMENT::KIND_INT: options->set_int(variable, static_cast<int>(a.number)); break;
                case DESIGN_INSTANCE_ASSIGNMENT::KIND_ENUM:
                    options->set_enum(variable, static_cast<ACF_ENUM_VALUE_ENUM>(a.number));
                    break;
                case DESIGN_INSTANCE_ASSIGNMENT::KIND_STRING: options->set_string(variable, a.text); break;
            }
        }
    }
    names.derive_buses();
    return catalogued;
}

bool design_instance_assignment_kind(int variable, DESIGN_INSTANCE_ASSIGNMENT::KIND& kind)
{
    switch (variable) {
        case 1208:
        case 1162: kind = DESIGN_INSTANCE_ASSIGNMENT::KIND_ENUM; return true;
        case 1210: kind = DESIGN_INSTANCE_ASSIGNMENT::KIND_STRING; return true;
        case 1229:
        case 1231: kind = DESIGN_INSTANCE_ASSIGNMENT::KIND_BOOL; return true;
        case 847:
        case 849: kind = DESIGN_INSTANCE_ASSIGNMENT::KIND_INT; return true;
        default: return false;
    }
}

void design_forget_ip_instances(const std::vector<const HDB_INSTANCE_NAME*>& names)
{
    for (const HDB_INSTANCE_NAME* iname : names) HDB_IP::remove_ip_instance(iname);
}
