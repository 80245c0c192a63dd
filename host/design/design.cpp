#include "host/design/design.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "host/clk/clk.h"
#include "host/dygr/dygr.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"

using nlohmann::json;

bool DESIGN_CORNER_TIMING::operator==(const DESIGN_CORNER_TIMING& o) const
{
    return name == o.name && lut == o.lut && wire == o.wire && local == o.local && clock_base == o.clock_base &&
           clock_step == o.clock_step && reg == o.reg && ram == o.ram && drix == o.drix &&
           drix_bypass == o.drix_bypass && ff_bypass == o.ff_bypass && clock_last_hop == o.clock_last_hop &&
           clock_last_hop_drix == o.clock_last_hop_drix;
}

namespace {
// The register location a last clock hop ends at (named by its clock mux or
// by itself) and that location's clock mux.
void l_clock_hop_end(const DEV_DEVICE& d, unsigned int to_gid, unsigned int& location, unsigned int& mux)
{
    const DEV_CLOCK_ELEMENT* element = d.get_clock_element(to_gid);
    location = element != nullptr ? element->location : to_gid;
    mux = element != nullptr ? to_gid : d.get_clock_mux_gid(to_gid);
}
}  // namespace

bool design_is_clock_last_hop(const DEV_DEVICE& d, unsigned int tapoff_gid, unsigned int to_gid)
{
    const DEV_ROUTE_INFO* tapoff = d.find_route_info(tapoff_gid);
    if (tapoff == nullptr || tapoff->element != DEV_ELEMENT_ROW_CLOCK_TAPOFF) return false;
    unsigned int location, mux;
    l_clock_hop_end(d, to_gid, location, mux);
    if (location == DEV_ILLEGAL_GLOBAL_ID || mux == DEV_ILLEGAL_GLOBAL_ID) return false;
    const std::vector<unsigned int>& fanins = d.get_route_fanins(mux);
    return std::find(fanins.begin(), fanins.end(), tapoff_gid) != fanins.end();
}

std::array<int, 4> design_clock_last_hop_delay(const DESIGN_CORNER_TIMING& t, const DEV_DEVICE& d,
                                               unsigned int tapoff_gid, unsigned int to_gid)
{
    MSG_CHECK_IN(design_is_clock_last_hop(d, tapoff_gid, to_gid), "RTM", __FILE__);
    unsigned int location, mux;
    l_clock_hop_end(d, to_gid, location, mux);
    return d.is_routing_gid(location) ? t.clock_last_hop_drix : t.clock_last_hop;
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
    return {slow, fast};
}

// ---------------------------------------------------------------------------
// Design file
// ---------------------------------------------------------------------------

namespace {

const char* const l_kind_names[] = {"lut", "ff", "latch", "input", "output", "ram", "dsp"};

const char* l_kind_name(CDB_ATOM_KIND k) { return l_kind_names[static_cast<int>(k)]; }

// Atom traits in the design file, by trait number.
const char* const l_trait_names[] = {"lutram",    "fp_mac",    "box",        "generic", "logic_module",
                                     "clkbuf",    "clkselect", "iopll",      "ddio_in", "ddio_out",
                                     "primitive", "pll",       "io_12_lane", "scm",     "periphery_ff"};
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

json l_reg_json(const TDB_STA_REGISTER_TIMING& r) { return json::array({r.tco_max, r.tco_min, r.tsu, r.th}); }

TDB_STA_REGISTER_TIMING l_reg_from(const json& j)
{
    TDB_STA_REGISTER_TIMING r;
    r.tco_max = j.at(0).get<int>();
    r.tco_min = j.at(1).get<int>();
    r.tsu = j.at(2).get<int>();
    r.th = j.at(3).get<int>();
    return r;
}

std::array<int, 4> l_four(const json& j)
{
    if (!j.is_array() || j.size() != 4) throw json::type_error::create(302, "expected four delays", &j);
    return {j[0].get<int>(), j[1].get<int>(), j[2].get<int>(), j[3].get<int>()};
}

// Index of a term in its atom's list.
template <class T>
int l_index_of(const std::vector<std::unique_ptr<T>>& list, const T* t)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == t) return static_cast<int>(i);
    return -1;
}

json l_design_json(const DESIGN& d)
{
    json j;
    j["version"] = DESIGN_FILE_VERSION;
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
    j["device"] = std::move(dev);

    json atoms = json::array();
    json nets = json::array();
    for (const CDB_ATOM_NODE* a : d.atoms->nodes()) {
        json ja;
        ja["id"] = a->get_id();
        ja["kind"] = l_kind_name(a->get_kind());
        ja["name"] = a->get_string_hpath();
        ja["location"] = a->get_location_index();
        ja["power_up"] = a->powers_up();
        if (a->is_clock_inverted()) ja["clock_inverted"] = true;
        if (!std::isnan(a->get_analytic_x()) && !std::isnan(a->get_analytic_y()))
            ja["analytic"] = json::array({a->get_analytic_x(), a->get_analytic_y()});
        json in = json::array(), out = json::array();
        for (const auto& t : a->iterms())
            in.push_back(json::array({t->get_port_type(), t->get_index(), t->get_port_name()}));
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
            jn["driver"] = json::array({a->get_id(), static_cast<int>(o)});
            const CDB_RE_ROUTE_TREE* tree = d.atoms->get_routing().find_tree(ot);
            json sinks = json::array();
            for (const CDB_ATOM_ITERM* s : ot->fanout()) {
                int leaf = -1;
                if (tree != nullptr) {
                    auto it = tree->sink_leaf.find(s);
                    if (it != tree->sink_leaf.end()) leaf = it->second;
                }
                sinks.push_back(
                    json::array({s->get_my_node()->get_id(), l_index_of(s->get_my_node()->iterms(), s), leaf}));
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

    json clocks = json::array();
    for (const DESIGN_CLOCK& c : d.clocks)
        clocks.push_back({{"name", c.name},
                          {"source", c.source_atom},
                          {"period", c.period},
                          {"waveform", json::array({c.rise, c.fall})}});
    j["clocks"] = std::move(clocks);
    json exc = json::array();
    for (const DESIGN_EXCEPTION& e : d.exceptions) {
        json je = {{"kind", e.kind == STA_EXCEPTION_FALSE_PATH ? "false_path" : "multicycle"},
                   {"from_clocks", e.from_clocks},
                   {"to_clocks", e.to_clocks},
                   {"from", e.from_atoms},
                   {"to", e.to_atoms},
                   {"setup", e.setup_multiplier},
                   {"hold", e.hold_multiplier}};
        if (e.latency_insensitive) je["latency_insensitive"] = true;
        exc.push_back(std::move(je));
    }
    j["exceptions"] = std::move(exc);
    json corners = json::array();
    for (const DESIGN_CORNER_TIMING& c : d.corners)
        corners.push_back({{"name", c.name},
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
        if (c.clock_last_hop != std::array<int, 4>{}) corners[i]["clock_last_hop"] = c.clock_last_hop;
        if (c.clock_last_hop_drix != std::array<int, 4>{}) corners[i]["clock_last_hop_drix"] = c.clock_last_hop_drix;
    }
    j["timing"] = {{"corners", std::move(corners)}};
    j["assignments"] = d.assignments;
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
            instances.push_back(std::move(ji));
        }
        j["instances"] = std::move(instances);
    }
    return j;
}

struct L_READER
{
    std::string file;
    [[noreturn]] void fail(const std::string& problem) const { throw DESIGN_INPUT_ERROR(file + ": " + problem); }
};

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

// Four integers of an optional timing field; "FILE: problem" naming the
// corner and the field otherwise.
std::array<int, 4> l_four_checked(const json& c, const char* field, const std::string& corner, const L_READER& r)
{
    const json& v = c.at(field);
    if (!v.is_array() || v.size() != 4) r.fail("corner '" + corner + "' field " + field + " is not four integers");
    std::array<int, 4> out{};
    for (size_t i = 0; i < 4; ++i) {
        if (!v[i].is_number_integer() || v[i].get<long long>() < INT_MIN || v[i].get<long long>() > INT_MAX)
            r.fail("corner '" + corner + "' field " + field + " value " + v[i].dump() + " is not an integer");
        out[i] = v[i].get<int>();
    }
    return out;
}

// The register-site fields of a corner: "drix" defaults to the corner's
// flip-flop timing, the bypass fields to 0. A bypass value must lie within
// every hop a register site sits on (wire and block input mux).
void l_read_register_site_timing(const json& c, DESIGN_CORNER_TIMING& t, const L_READER& r)
{
    t.drix = t.reg;
    if (c.contains("drix")) {
        const std::array<int, 4> v = l_four_checked(c, "drix", t.name, r);
        t.drix = {v[0], v[1], v[2], v[3]};
    }
    if (c.contains("drix_bypass")) t.drix_bypass = l_four_checked(c, "drix_bypass", t.name, r);
    if (c.contains("ff_bypass")) t.ff_bypass = l_four_checked(c, "ff_bypass", t.name, r);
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
    for (const auto& net : d.atoms->get_routing().trees()) {
        const CDB_RE_ROUTE_TREE& tree = net.second;
        for (const CDB_RE_ROUTE_TREE::NODE& node : tree.nodes) {
            if (node.parent < 0) continue;
            const DEV_ROUTE_INFO* wire = dev.find_route_info(node.gid);
            const DEV_ROUTE_INFO* from = dev.find_route_info(tree.nodes[static_cast<size_t>(node.parent)].gid);
            if (wire == nullptr || from == nullptr || wire->element != DEV_RE_KIND_WIRE || wire->direction != 0)
                continue;
            const int dx = wire->x - from->x, dy = wire->y - from->y;
            if ((dx != 0) == (dy != 0)) continue;
            dev.set_wire_shape(node.gid, dx != 0 ? 'H' : 'V', dx != 0 ? dx : dy);
        }
    }
}

std::unique_ptr<DESIGN> l_design_from_json(const json& j, const L_READER& r)
{
    if (!j.is_object()) r.fail("not a design file (no JSON object)");
    if (!j.contains("version")) r.fail("no version field");
    if (!j["version"].is_number_integer() || j["version"].get<int>() != DESIGN_FILE_VERSION)
        r.fail("unknown design file version " + j["version"].dump());
    auto d = std::make_unique<DESIGN>();
    d->name = j.value("name", std::string());

    const json& dev = j.at("device");
    if (dev.at("family").get<int>() != DEV_FAMILY_28) r.fail("device family " + dev["family"].dump() + " is not 28");
    const int columns = dev.at("columns").get<int>(), rows = dev.at("rows").get<int>(),
              sites = dev.at("sites_per_block").get<int>();
    if (columns < 3 || rows < 1 || sites < 1 || static_cast<long long>(columns) * rows * 2 * sites >= 0x40000000LL)
        r.fail("device grid " + std::to_string(columns) + "x" + std::to_string(rows) + " is not valid");
    d->device = std::make_unique<DEV_DEVICE>(columns, rows, sites);
    for (const json& re : dev.at("routing_elements")) {
        const int x = re.at(0).get<int>(), y = re.at(1).get<int>(), kind = re.at(2).get<int>();
        if (x < 0 || x >= columns || y < 0 || y >= rows)
            r.fail("routing element " + std::to_string(d->device->get_num_routing_elements()) +
                   " lies outside the grid");
        if (kind != DEV_RE_KIND_DRIVER && kind != DEV_RE_KIND_WIRE && kind != DEV_RE_KIND_LEIM &&
            kind != DEV_RE_KIND_LIM)
            r.fail("routing element " + std::to_string(d->device->get_num_routing_elements()) + " has unknown kind " +
                   std::to_string(kind));
        const bool has_site = re.at(3).get<int>() != 0;
        if (has_site && kind == DEV_RE_KIND_DRIVER)
            r.fail("routing element " + std::to_string(d->device->get_num_routing_elements()) +
                   " of kind DRIVER cannot hold a register site");
        const unsigned int gid = d->device->add_routing_element(x, y, static_cast<DEV_RE_KIND>(kind), has_site);
        if (re.size() > 4) l_read_routing_element_extra(re.at(4), gid, *d->device, r);
    }

    if (dev.contains("lab_register_sites")) l_read_lab_register_sites(dev["lab_register_sites"], *d->device, r);
    if (dev.contains("drix_region_clock_limit")) {
        const json& v = dev["drix_region_clock_limit"];
        if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > INT_MAX)
            r.fail("device field drix_region_clock_limit value " + v.dump() + " is not an integer of at least 1");
        d->device->set_drix_region_clock_limit(v.get<int>());
    }

    // Atoms: ids unique and dense; created in id order.
    const json& atoms = j.at("atoms");
    const int n = static_cast<int>(atoms.size());
    std::vector<const json*> by_id(static_cast<size_t>(n), nullptr);
    for (const json& a : atoms) {
        const int id = a.at("id").get<int>();
        if (id < 0 || id >= n) r.fail("atom id " + std::to_string(id) + " out of range 0.." + std::to_string(n - 1));
        if (by_id[static_cast<size_t>(id)] != nullptr) r.fail("duplicate atom id " + std::to_string(id));
        by_id[static_cast<size_t>(id)] = &a;
    }
    d->atoms = std::make_unique<CDB_ATOM_NETLIST>();
    std::set<std::string> names;
    for (int id = 0; id < n; ++id) {
        const json& a = *by_id[static_cast<size_t>(id)];
        CDB_ATOM_KIND kind;
        if (!l_kind_from_name(a.at("kind").get<std::string>(), kind))
            r.fail("atom " + std::to_string(id) + " has unknown kind " + a["kind"].dump());
        const std::string name = a.at("name").get<std::string>();
        if (!names.insert(name).second) r.fail("duplicate atom name '" + name + "'");
        CDB_ATOM_NODE* atom = d->atoms->create_atom(kind, name);
        const int loc = a.value("location", -1);
        if (loc != -1) {
            DEV_PLACE_INFO p;
            DEV_ROUTE_INFO ri;
            const unsigned int g = static_cast<unsigned int>(loc);
            if (!d->device->get_place_info(g, p) && !d->device->get_route_info(g, ri) &&
                d->device->find_lab_reg_site(g) == nullptr)
                r.fail("atom '" + name + "' is placed at gid " + std::to_string(loc) + ", which names no location");
        }
        atom->set_location_index(loc);
        atom->set_powers_up(a.value("power_up", static_cast<int>(CDB_POWER_UP_UNKNOWN)));
        atom->set_clock_inverted(a.value("clock_inverted", false));
        if (a.contains("analytic")) {
            const json& v = a["analytic"];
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
        for (const json& t : a.at("inputs")) {
            int type = t.at(0).get<int>(), index = t.at(1).get<int>();
            // LUT-cell inputs have one port type each (12 to 19, index 0);
            // older files give them type 12 with index k.
            if (atom->is_lutcell_comb() && type == DB_IPORT_DATAIN && index > 0 && index < 8) {
                type = DB_IPORT_DATAIN + index;
                index = 0;
            }
            d->atoms->add_iterm(atom, type, index, t.at(2).get<std::string>());
        }
        for (const json& t : a.at("outputs"))
            d->atoms->add_oterm(atom, t.at(0).get<int>(), t.at(1).get<int>(), t.at(2).get<std::string>());
        if (a.contains("cover")) atom->set_cover(a["cover"].get<std::vector<std::string>>());
        if (a.contains("traits"))
            for (const json& t : a["traits"]) {
                const std::string text = t.get<std::string>();
                int trait = 0;
                while (trait < l_num_trait_names && (trait == CDB_ATOM_TRAIT_BOX || text != l_trait_names[trait]))
                    ++trait;
                if (trait == l_num_trait_names) r.fail("atom '" + name + "' has unknown trait " + t.dump());
                atom->set_trait(static_cast<CDB_ATOM_TRAIT>(trait), true);
            }
        if (a.contains("params"))
            for (const auto& param : a["params"].get<std::map<std::string, std::string>>())
                atom->set_param(param.first, param.second);
    }

    // Nets.
    std::set<std::pair<int, int>> drivers;
    for (const json& jn : j.at("nets")) {
        const std::string net = jn.at("name").get<std::string>();
        const int da = jn.at("driver").at(0).get<int>(), dout = jn.at("driver").at(1).get<int>();
        CDB_ATOM_NODE* driver_atom = d->atoms->get_atom(da);
        if (driver_atom == nullptr)
            r.fail("net '" + net + "' is driven by atom " + std::to_string(da) + ", which does not exist");
        if (dout < 0 || dout >= static_cast<int>(driver_atom->oterms().size()))
            r.fail("net '" + net + "' is driven by output " + std::to_string(dout) + " of atom '" +
                   driver_atom->get_string_hpath() + "', which does not exist");
        if (!drivers.insert({da, dout}).second)
            r.fail("duplicate net for output " + std::to_string(dout) + " of atom '" + driver_atom->get_string_hpath() +
                   "'");
        CDB_ATOM_OTERM* ot = driver_atom->oterms()[static_cast<size_t>(dout)].get();
        ot->set_net_name(net);
        const json& route = jn.at("route");
        CDB_RE_ROUTE_TREE* tree = route.empty() ? nullptr : &d->atoms->get_routing().tree(ot);
        std::set<unsigned int> gids;
        for (size_t i = 0; i < route.size(); ++i) {
            const unsigned int gid = route[i].at(0).get<unsigned int>();
            const int parent = route[i].at(1).get<int>();
            DEV_ROUTE_INFO ri;
            if (!d->device->get_route_info(gid, ri))
                r.fail("net '" + net + "' is routed through gid " + std::to_string(gid) +
                       ", which is no routing element");
            if (!gids.insert(gid).second)
                r.fail("net '" + net + "' uses routing element " + std::to_string(gid) + " twice");
            if (parent >= static_cast<int>(i) && parent < static_cast<int>(route.size())) {
                // Parents must precede; a parent chain that comes back here
                // is a cycle (bounded: a chain without one ends in n steps).
                int at = parent;
                for (size_t step = 0; step <= route.size() && at >= 0 && at < static_cast<int>(route.size()); ++step) {
                    if (at == static_cast<int>(i))
                        r.fail("net '" + net + "' has a routing tree with a cycle through routing node " +
                               std::to_string(i));
                    at = route[static_cast<size_t>(at)].at(1).get<int>();
                }
            }
            if (parent < -1 || parent >= static_cast<int>(i))
                r.fail("net '" + net + "' has routing node " + std::to_string(i) + " with parent " +
                       std::to_string(parent) + ", which does not precede it");
            tree->nodes.push_back({gid, parent});
        }
        for (const json& s : jn.at("sinks")) {
            const int sa = s.at(0).get<int>(), sin = s.at(1).get<int>(), leaf = s.at(2).get<int>();
            CDB_ATOM_NODE* sink_atom = d->atoms->get_atom(sa);
            if (sink_atom == nullptr)
                r.fail("net '" + net + "' has a sink on atom " + std::to_string(sa) + ", which does not exist");
            if (sin < 0 || sin >= static_cast<int>(sink_atom->iterms().size()))
                r.fail("net '" + net + "' has a sink on input " + std::to_string(sin) + " of atom '" +
                       sink_atom->get_string_hpath() + "', which does not exist");
            CDB_ATOM_ITERM* it = sink_atom->iterms()[static_cast<size_t>(sin)].get();
            if (it->is_connected())
                r.fail("input " + std::to_string(sin) + " of atom '" + sink_atom->get_string_hpath() +
                       "' is driven twice");
            if (leaf < -1 || leaf >= static_cast<int>(route.size()))
                r.fail("net '" + net + "' names routing node " + std::to_string(leaf) + ", which does not exist");
            d->atoms->connect(ot, it);
            if (leaf >= 0) tree->sink_leaf[it] = leaf;
        }
    }

    std::set<std::string> clock_names;
    for (const json& c : j.at("clocks")) {
        DESIGN_CLOCK k;
        k.name = c.at("name").get<std::string>();
        k.source_atom = c.at("source").get<int>();
        k.period = c.at("period").get<int>();
        k.rise = c.at("waveform").at(0).get<int>();
        k.fall = c.at("waveform").at(1).get<int>();
        if (!clock_names.insert(k.name).second) r.fail("duplicate clock '" + k.name + "'");
        const CDB_ATOM_NODE* src = d->atoms->get_atom(k.source_atom);
        if (k.source_atom != -1 && (src == nullptr || src->oterms().empty()))
            r.fail("clock '" + k.name + "' has source atom " + std::to_string(k.source_atom) +
                   ", which does not exist");
        if (k.period <= 0) r.fail("clock '" + k.name + "' has period " + std::to_string(k.period) + " ps");
        d->clocks.push_back(k);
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
        x.setup_multiplier = e.value("setup", 1);
        x.hold_multiplier = e.value("hold", 0);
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
    for (const json& c : j.at("timing").at("corners")) {
        DESIGN_CORNER_TIMING t;
        t.name = c.at("name").get<std::string>();
        t.lut = l_four(c.at("lut"));
        t.wire = l_four(c.at("wire"));
        t.local = l_four(c.at("local"));
        t.clock_base = l_four(c.at("clock_base"));
        t.clock_step = l_four(c.at("clock_step"));
        t.reg = l_reg_from(c.at("reg"));
        t.ram = l_reg_from(c.at("ram"));
        l_read_register_site_timing(c, t, r);
        if (c.contains("clock_last_hop")) t.clock_last_hop = l_four(c.at("clock_last_hop"));
        if (c.contains("clock_last_hop_drix")) t.clock_last_hop_drix = l_four(c.at("clock_last_hop_drix"));
        for (const DESIGN_CORNER_TIMING& o : d->corners)
            if (o.name == t.name) r.fail("duplicate corner '" + t.name + "'");
        d->corners.push_back(t);
    }
    if (d->corners.empty() || d->corners.size() > static_cast<size_t>(TDB_MAX_CORNERS))
        r.fail("the timing section must name 1 to " + std::to_string(TDB_MAX_CORNERS) + " corners");
    if (j.contains("assignments")) d->assignments = j["assignments"].get<std::map<std::string, std::string>>();
    if (j.contains("instances")) l_read_instances(j["instances"], *d, r);
    return d;
}

}  // namespace

std::unique_ptr<DESIGN> design_read_file(const std::string& path)
{
    const L_READER r{path};
    std::ifstream in(path);
    if (!in) r.fail("cannot open");
    json j;
    try {
        j = json::parse(in);
    } catch (const json::parse_error& e) {
        r.fail(std::string("not valid JSON: ") + e.what());
    }
    std::unique_ptr<DESIGN> d;
    try {
        d = l_design_from_json(j, r);
    } catch (const json::exception& e) {
        r.fail(std::string("malformed design file: ") + e.what());
    }
    l_derive_wire_shapes(*d);
    // The chip database's view of the routes.
    cdb_build_routing_nodes(d->atoms->get_routing());
    return d;
}

std::string design_write_text(const DESIGN& design) { return l_design_json(design).dump(1) + "\n"; }

namespace {

// The text goes to a new temporary file beside `path` (a name no other file
// has), which is then renamed over it.
void l_write_atomically(const std::string& path, const std::string& text)
{
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = (slash == std::string::npos ? std::string() : dir) + "." + base + ".tmp.XXXXXX";
    const int fd = ::mkstemp(&pattern[0]);
    if (fd < 0) throw DESIGN_INPUT_ERROR(path + ": cannot write");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0 || (n < 0 && errno == EINTR);
        if (n > 0) done += static_cast<size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(pattern.c_str(), path.c_str()) != 0) {
        std::remove(pattern.c_str());
        throw DESIGN_INPUT_ERROR(path + ": cannot write");
    }
}

}  // namespace

void design_write_file(const DESIGN& design, const std::string& path)
{
    l_write_atomically(path, design_write_text(design));
}

void blif_write_file(const DESIGN& design, const std::string& path)
{
    l_write_atomically(path, blif_write_text(design, path));
}

// ---------------------------------------------------------------------------
// Timing netlist
// ---------------------------------------------------------------------------

namespace {

void l_set_delays(TDB_EDGE* e, const std::vector<TDB_CORNER*>& corners, const std::vector<std::array<int, 4>>& d)
{
    for (size_t c = 0; c < corners.size(); ++c) e->set_4_delays(d[c][0], d[c][1], d[c][2], d[c][3], corners[c]);
}

// The port of the logic-block register site on a path of an atom placed at
// site i of a logic block: "sclr<i>" for the synchronous clears and
// "ena<i>" for the clock enable of a flip-flop (input port types 30, 31 and
// 8), "carry<i>" for the carry output of a LUT (output port type 0). Empty
// when the atom sits elsewhere or the block has no site there.
std::string l_lab_site_port(const DEV_DEVICE& device, const CDB_ATOM_NODE* a, int port_type, bool is_output)
{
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

}  // namespace

STA_CONSTRAINTS design_constraints(const DESIGN& design, const TDB_NETLIST& netlist,
                                   const std::vector<std::vector<int>>& atom_registers)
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
    auto keepers = [&atom_registers](const std::vector<int>& atoms, std::vector<int>& out) {
        for (int a : atoms)
            if (a >= 0 && static_cast<size_t>(a) < atom_registers.size())
                out.insert(out.end(), atom_registers[static_cast<size_t>(a)].begin(),
                           atom_registers[static_cast<size_t>(a)].end());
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
    return sc;
}

DESIGN_TIMING design_build_timing(const DESIGN& design)
{
    DESIGN_TIMING out;
    out.netlist = std::make_unique<TDB_NETLIST>();
    TDB_NETLIST* nl = out.netlist.get();
    std::vector<TDB_CORNER*> corners;
    for (const DESIGN_CORNER_TIMING& c : design.corners) corners.push_back(nl->add_corner(c.name));
    nl->set_current_corner(corners.front());
    const size_t nc = corners.size();
    const std::vector<std::array<int, 4>> zero(nc, std::array<int, 4>{0, 0, 0, 0});
    auto model = [&](std::array<int, 4> DESIGN_CORNER_TIMING::*field) {
        std::vector<std::array<int, 4>> v;
        for (const DESIGN_CORNER_TIMING& c : design.corners) v.push_back(c.*field);
        return v;
    };
    const auto lut = model(&DESIGN_CORNER_TIMING::lut);
    const auto wire = model(&DESIGN_CORNER_TIMING::wire);
    const auto local = model(&DESIGN_CORNER_TIMING::local);
    const CDB_ATOM_NETLIST& atoms = *design.atoms;
    out.atom_registers.assign(static_cast<size_t>(atoms.get_id_bound()), {});

    // Cells: pins, registers and their internal edges.
    for (CDB_ATOM_NODE* a : atoms.nodes()) {
        TDB_NETLIST_CELL* cell = nl->create_cell(a->get_id(), a);
        const std::string& name = a->get_string_hpath();
        const int id = a->get_id();
        auto reg_info = [&](TDB_STA_REGISTER_TIMING DESIGN_CORNER_TIMING::*field) {
            auto info = std::make_unique<TDB_STA_CELL_INFO>();
            for (size_t c = 0; c < nc; ++c) info->reg[c] = design.corners[c].*field;
            cell->set_sta_cell_info(std::move(info));
        };
        auto in_node = [&](CDB_ATOM_ITERM* t, unsigned int flags) {
            TDB_NODE* n = nl->create_node(name + "|" + t->get_port_name(), flags, id);
            nl->set_node_iterm(n, t);
            return n;
        };
        switch (a->get_kind()) {
            case CDB_ATOM_KIND_LUT:
            case CDB_ATOM_KIND_DSP: {
                std::vector<TDB_NODE*> ins;
                for (const auto& t : a->iterms()) ins.push_back(in_node(t.get(), 0));
                for (const auto& o : a->oterms()) {
                    TDB_NODE* out_node =
                        nl->create_node(a->oterms().size() == 1 ? name : name + "|" + o->get_prim_port_name(), 0, id);
                    nl->set_node_oterm(out_node, o.get());
                    // A carry output leaves through the block's carry register
                    // site, when it has one: the node carries its port.
                    const std::string site = l_lab_site_port(*design.device, a, o->get_port_type(), true);
                    if (!site.empty()) {
                        DEV_PLACE_INFO p;
                        design.device->get_place_info(static_cast<unsigned int>(a->get_location_index()), p);
                        out_node->set_device_port_ref(design.device->get_lab_reg_port_ref(
                            design.device->find_lab_reg_site_on_port(p.x, p.y, site)));
                    }
                    for (TDB_NODE* in : ins) {
                        TDB_EDGE* e = nl->create_edge_internal(in, out_node, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
                        e->add_flags(TDB_EDGE_FLAG_IN_CELL);
                        l_set_delays(e, corners, lut);
                    }
                }
                break;
            }
            case CDB_ATOM_KIND_FF:
            case CDB_ATOM_KIND_LATCH: {
                reg_info(&DESIGN_CORNER_TIMING::reg);
                TDB_NODE* reg = nl->create_node(name, a->is_ff() ? TDB_NODE_FLAG_REG : TDB_NODE_FLAG_LATCH, id);
                if (a->is_ff()) {
                    // A flip-flop's output term has a node of its own behind the
                    // register node, as in the host's netlists.
                    for (const auto& o : a->oterms()) {
                        TDB_NODE* out_node = nl->create_node(name + "|" + o->get_prim_port_name(), 0, id);
                        nl->set_node_oterm(out_node, o.get());
                        TDB_EDGE* e = nl->create_edge_internal(reg, out_node, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
                        e->add_flags(TDB_EDGE_FLAG_IN_CELL);
                        l_set_delays(e, corners, zero);
                    }
                } else if (!a->oterms().empty()) {
                    nl->set_node_oterm(reg, a->oterms().front().get());
                }
                out.atom_registers[static_cast<size_t>(id)].push_back(reg->get_id());
                // The clear and enable paths of a flip-flop in a logic block
                // with a register site on them pass through the site's node.
                std::map<std::string, TDB_NODE*> sites;
                for (const auto& t : a->iterms()) {
                    const bool clk = t->get_port_type() == DB_IPORT_CLK;
                    TDB_NODE* pin = in_node(t.get(), 0);
                    TDB_NODE* into = reg;
                    const std::string site =
                        a->is_ff() ? l_lab_site_port(*design.device, a, t->get_port_type(), false) : "";
                    if (!site.empty()) {
                        TDB_NODE*& n = sites[site];
                        if (n == nullptr) {
                            n = nl->create_node(name + "~" + site, 0, id);
                            TDB_EDGE* e = nl->create_edge_internal(n, reg, TDB_EDGE_FANIN_TYPE_SYNCH);
                            e->add_flags(TDB_EDGE_FLAG_IN_CELL);
                            l_set_delays(e, corners, zero);
                        }
                        into = n;
                    }
                    TDB_EDGE* e = nl->create_edge_internal(pin, into,
                                                           clk              ? TDB_EDGE_FANIN_TYPE_CLOCK
                                                           : into->is_reg() ? TDB_EDGE_FANIN_TYPE_SYNCH
                                                                            : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
                    e->add_flags(TDB_EDGE_FLAG_IN_CELL);
                    if (clk && a->is_clock_inverted()) e->set_unateness(CDB_UNATENESS_NEG);
                    l_set_delays(e, corners, zero);
                }
                break;
            }
            case CDB_ATOM_KIND_INPUT:
                for (const auto& o : a->oterms()) {
                    TDB_NODE* n = nl->create_node(name, TDB_NODE_FLAG_PIN, id);
                    nl->set_node_oterm(n, o.get());
                }
                break;
            case CDB_ATOM_KIND_OUTPUT:
                for (const auto& t : a->iterms()) {
                    TDB_NODE* n = nl->create_node(name, TDB_NODE_FLAG_PIN, id);
                    nl->set_node_iterm(n, t.get());
                }
                break;
            case CDB_ATOM_KIND_RAM: {
                // Registered ports: every data-side pin is a register on clk.
                reg_info(&DESIGN_CORNER_TIMING::ram);
                TDB_NODE* clk = nullptr;
                std::vector<TDB_NODE*> regs;
                for (const auto& t : a->iterms()) {
                    if (t->get_port_type() == DB_IPORT_CLK) {
                        clk = in_node(t.get(), 0);
                    } else {
                        regs.push_back(in_node(t.get(), TDB_NODE_FLAG_REG));
                    }
                }
                for (const auto& o : a->oterms()) {
                    TDB_NODE* n = nl->create_node(name + "|" + o->get_prim_port_name(), TDB_NODE_FLAG_REG, id);
                    nl->set_node_oterm(n, o.get());
                    regs.push_back(n);
                }
                for (TDB_NODE* r : regs) {
                    out.atom_registers[static_cast<size_t>(id)].push_back(r->get_id());
                    if (clk == nullptr) continue;
                    TDB_EDGE* e = nl->create_edge_internal(clk, r, TDB_EDGE_FANIN_TYPE_CLOCK);
                    e->add_flags(TDB_EDGE_FLAG_IN_CELL);
                    l_set_delays(e, corners, zero);
                }
                break;
            }
        }
    }

    // Nets: clock sinks through one clock leaf per block; every data sink by
    // one interconnect edge from the driver carrying its route's whole delay,
    // the route itself kept as hops (layout in design.h).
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
        } else if (const DEV_ROUTE_INFO* re = dev.find_route_info(loc)) {
            x = re->x;
            y = re->y;
        } else if (dev.get_place_info(loc, p)) {
            x = p.x;
            y = p.y;
        }
    };
    const CLK::BLOCK_DB* clock_db = CLK::obtain_block_db(&dev, false);
    const int channels = dev.get_clock_channels();
    // The channel of each clock in a sector row: clocks in the order they
    // are first met (more clocks than channels share channels round).
    std::map<int, std::vector<const CDB_ATOM_OTERM*>> row_clocks;
    auto channel_of = [&](const CDB_ATOM_OTERM* o, int row) {
        std::vector<const CDB_ATOM_OTERM*>& list = row_clocks[row];
        auto it = std::find(list.begin(), list.end(), o);
        if (it == list.end()) it = list.insert(list.end(), o);
        return static_cast<int>(it - list.begin()) % channels;
    };
    TDB_RE_HOP_MANAGER& hops = nl->get_re_hop_manager();
    for (CDB_ATOM_NODE* a : atoms.nodes()) {
        for (const auto& o : a->oterms()) {
            if (!o->has_fanout()) continue;
            TDB_NODE* drv = nl->get_tdb_node_from_oterm(o.get());
            MSG_CHECK_IN(drv != nullptr, "RTM", __FILE__);
            const CDB_RE_ROUTE_TREE* tree = atoms.get_routing().find_tree(o.get());
            // Per route node: its hop and its cumulative delays per corner.
            std::vector<int> re_hops;
            std::vector<std::vector<std::array<int, 4>>> re_cum;
            int root = KGL::INVALID_ID;
            auto make_root = [&] {
                if (root != KGL::INVALID_ID) return;
                root = hops.create_hop(KGL::INVALID_ID, DEV_ILLEGAL_GLOBAL_ID, CDB_UNATENESS_NON);
                for (size_t c = 0; c < nc; ++c) hops.set_hop_delays(root, static_cast<int>(c), 0, 0, 0, 0);
                hops.set_root_hop_for_oterm(o.get(), root);
            };
            if (tree != nullptr && !tree->nodes.empty()) {
                make_root();
                auto element_delays = [&](unsigned int gid) -> const std::vector<std::array<int, 4>>& {
                    DEV_ROUTE_INFO ri;
                    design.device->get_route_info(gid, ri);
                    return ri.element == DEV_RE_KIND_WIRE ? wire : local;
                };
                for (size_t i = 0; i < tree->nodes.size(); ++i) {
                    const CDB_RE_ROUTE_TREE::NODE& rn = tree->nodes[i];
                    std::vector<std::array<int, 4>> own = zero, cum = zero;
                    if (rn.parent >= 0) {
                        const size_t p = static_cast<size_t>(rn.parent);
                        // A first element sits at the route start: its delay
                        // goes to the elements below it.
                        const bool parent_first = tree->nodes[p].parent < 0;
                        const auto& d = element_delays(rn.gid);
                        const auto& dp = element_delays(tree->nodes[p].gid);
                        for (size_t c = 0; c < nc; ++c)
                            for (size_t k = 0; k < 4; ++k) {
                                own[c][k] = d[c][k] + (parent_first ? dp[c][k] : 0);
                                cum[c][k] = re_cum[p][c][k] + own[c][k];
                            }
                    }
                    const int hop =
                        hops.create_hop(rn.parent < 0 ? root : re_hops[static_cast<size_t>(rn.parent)], rn.gid, 0);
                    for (size_t c = 0; c < nc; ++c)
                        hops.set_hop_delays(hop, static_cast<int>(c), own[c][0], own[c][1], own[c][2], own[c][3]);
                    re_hops.push_back(hop);
                    re_cum.push_back(std::move(cum));
                }
            }
            // Clock sinks: a hop tree root -> spine tap -> buffer -> row-clock
            // stage -> tap-off -> one leaf per sink (its location's clock
            // mux). The timing netlist keeps one clock leaf node per block:
            // source to leaf carries the tap-off's cumulative delay, leaf to
            // sink the last hop.
            std::map<std::pair<int, int>, TDB_NODE*> leaves;
            std::map<int, std::array<int, 3>> row_hops;  // sector row -> spine, buffer, stage hops
            std::map<std::pair<int, int>, std::pair<int, unsigned int>> tapoff_hops;  // block -> hop, gid
            auto set_own = [&](int hop, const std::function<int(size_t, size_t)>& value) {
                for (size_t c = 0; c < nc; ++c)
                    hops.set_hop_delays(hop, static_cast<int>(c), value(c, 0), value(c, 1), value(c, 2), value(c, 3));
            };
            for (CDB_ATOM_ITERM* s : o->fanout()) {
                TDB_NODE* sink = nl->get_tdb_node_from_iterm(s);
                MSG_CHECK_IN(sink != nullptr, "RTM", __FILE__);
                const TDB_EDGE_FANIN_TYPE type =
                    sink->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
                if (s->get_port_type() == DB_IPORT_CLK) {
                    int x, y;
                    block_of(s->get_my_node(), x, y);
                    const int sector = clock_db->get_sclk_region_for_block(x, y);
                    const int sx = sector % clock_db->get_num_sector_columns();
                    const int row = y * clock_db->get_num_sector_columns() + sx;
                    const int x0 = sx * CLK::get_sector_columns();
                    make_root();
                    auto rit = row_hops.find(row);
                    if (rit == row_hops.end()) {
                        const int channel = channel_of(o.get(), row);
                        const int spine = hops.create_hop(root, dev.get_spine_tap_gid(sector, y), 0);
                        set_own(spine, [&](size_t c, size_t k) {
                            const DESIGN_CORNER_TIMING& t = design.corners[c];
                            return t.clock_base[k] - t.clock_last_hop[k] + t.clock_step[k] * y;
                        });
                        const int buffer = hops.create_hop(spine, dev.get_clock_buffer_gid(sector, y, channel), 0);
                        set_own(buffer, [&](size_t c, size_t k) { return design.corners[c].clock_step[k] * x0; });
                        const int stage = hops.create_hop(buffer, dev.get_row_clock_stage_gid(sector, y, channel), 0);
                        set_own(stage, [](size_t, size_t) { return 0; });
                        rit = row_hops.emplace(row, std::array<int, 3>{spine, buffer, stage}).first;
                    }
                    auto tit = tapoff_hops.find({x, y});
                    if (tit == tapoff_hops.end()) {
                        const int stage = rit->second[2];
                        const DEV_CLOCK_ELEMENT* st = dev.get_clock_element(hops.get_gid(stage));
                        const unsigned int gid = dev.get_tapoff_gid(x, y, st->channel);
                        const int hop = hops.create_hop(stage, gid, 0);
                        set_own(hop, [&](size_t c, size_t k) { return design.corners[c].clock_step[k] * (x - x0); });
                        tit = tapoff_hops.emplace(std::make_pair(x, y), std::make_pair(hop, gid)).first;
                    }
                    const unsigned int mux =
                        dev.get_clock_mux_gid(static_cast<unsigned int>(s->get_my_node()->get_location_index()));
                    std::vector<std::array<int, 4>> last(nc);
                    if (mux != DEV_ILLEGAL_GLOBAL_ID)
                        for (size_t c = 0; c < nc; ++c)
                            last[c] = design_clock_last_hop_delay(design.corners[c], dev, tit->second.second, mux);
                    const int leaf_hop = hops.create_hop(tit->second.first, mux, 0);
                    set_own(leaf_hop, [&](size_t c, size_t k) { return last[c][k]; });
                    TDB_NODE*& leaf = leaves[{x, y}];
                    if (leaf == nullptr) {
                        leaf = nl->create_node(
                            o->get_net_name() + "~" + dev.get_location_string(dev.get_clock_leaf_gid(x, y)), 0);
                        TDB_EDGE* e = nl->create_edge_internal(drv, leaf, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
                        std::vector<std::array<int, 4>> d(nc);
                        for (size_t c = 0; c < nc; ++c)
                            for (size_t k = 0; k < 4; ++k)
                                d[c][k] = design.corners[c].clock_base[k] + design.corners[c].clock_step[k] * (x + y) -
                                          design.corners[c].clock_last_hop[k];
                        l_set_delays(e, corners, d);
                        nl->override_re_hop_for_ic_edge(e, tit->second.first);
                    }
                    TDB_EDGE* to_sink = nl->create_edge_internal(leaf, sink, type);
                    l_set_delays(to_sink, corners, last);
                    nl->override_re_hop_for_ic_edge(to_sink, leaf_hop);
                    hops.set_leaf_hop_for_iterm(s, leaf_hop);
                    continue;
                }
                int leaf_index = -1;
                if (tree != nullptr) {
                    auto it = tree->sink_leaf.find(s);
                    if (it != tree->sink_leaf.end()) leaf_index = it->second;
                }
                TDB_EDGE* e = nl->create_edge_internal(drv, sink, type);
                if (leaf_index < 0) {
                    l_set_delays(e, corners, zero);
                    continue;
                }
                const size_t leaf = static_cast<size_t>(leaf_index);
                l_set_delays(e, corners, re_cum[leaf]);
                nl->override_re_hop_for_ic_edge(e, re_hops[leaf]);
                hops.set_leaf_hop_for_iterm(s, re_hops[leaf]);
            }
        }
    }

    out.cut_edges = sta_break_combinational_loops(nl, TDB_EDGE_FLAG_CUT);

    STA_CONSTRAINTS sc = design_constraints(design, *nl, out.atom_registers);
    out.engine = std::make_unique<STA_TIMER_ENGINE>(nl, std::move(sc));
    return out;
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
    }
    names.derive_buses();
    return catalogued;
}

void design_forget_ip_instances(const std::vector<const HDB_INSTANCE_NAME*>& names)
{
    for (const HDB_INSTANCE_NAME* iname : names) HDB_IP::remove_ip_instance(iname);
}
