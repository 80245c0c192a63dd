// Names and coordinates of routing elements (element texts, interconnect
// names, route coordinates), the texts a design file gives them, and the
// port maps that name atom terms by device port.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/design/design.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/u2b2/u2b2.h"
#include "tests/support/rtm_test_input_error.h"

namespace {

const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";

// The process id in the name keeps test processes that run at the same time off each other's
// files. A test removes its own files at its end.
std::string l_tmp(const std::string& name)
{
    return testing::TempDir() + "hrnames_" + std::to_string(::getpid()) + "_" + name;
}

// A file that can't be opened gives an empty text and no error; the JSON parser then throws on it
// in the callers.
std::string l_read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The reference points into the data of the design, so the design must outlive it.
const DYGR_DIE_INFO& l_die(const DESIGN& d) { return *d.device->get_die_info()->get_dygr_die_info(); }

// The type is what stands before the first colon: "LAB_DRIX:X1_Y0_I1" gives "LAB_DRIX". A text
// without a colon comes back whole.
std::string l_type_of(const std::string& element_text) { return element_text.substr(0, element_text.find(':')); }

// Runs `f` and returns the text of the internal check that failed, so that a test can tell which
// check it was and not just that something was thrown. If nothing is thrown, the test is marked as
// failed and the empty result fails the caller's comparison too. Other exceptions pass through.
std::string l_expect_internal_error(const std::function<void()>& f)
{
    try {
        f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.expression();
    }
    ADD_FAILURE() << "no internal error";
    return std::string();
}

}  // namespace

TEST(HostRouteNames, ImportedWiresAreNamedByTheirShapeAndStartWhereTheirParentIs)
{
    std::unique_ptr<DESIGN> d = blif_import(l_examples + "s298.blif", BLIF_IMPORT_OPTIONS{}, nullptr);
    const DYGR_DIE_INFO& die = l_die(*d);
    const DYGR_ROUTE_INFO& route = *die.get_route_info();
    int wires = 0;
    for (const auto& net : d->atoms->get_routing().trees()) {
        const CDB_RE_ROUTE_TREE& tree = net.second;
        for (const CDB_RE_ROUTE_TREE::NODE& node : tree.nodes) {
            DEV_ROUTE_INFO ri;
            ASSERT_TRUE(d->device->get_route_info(node.gid, ri));
            const std::string text = die.get_element_string(node.gid);
            const std::string ic = die.get_interconnect_name(node.gid, 1);
            // The number in the names is the gid without its routing bit. Element 12 of type H4 at
            // x 3, y 5 is "H4:X3_Y5_I12" as element text and "H4_C3_R5:12" as interconnect name,
            // where C carries x and R carries y.
            const std::string n = std::to_string(node.gid & ~DEV_RE_GID_BIT);
            const std::string type = l_type_of(text);
            EXPECT_EQ(text, type + ":X" + std::to_string(ri.x) + "_Y" + std::to_string(ri.y) + "_I" + n);
            EXPECT_EQ(ic, type + "_C" + std::to_string(ri.x) + "_R" + std::to_string(ri.y) + ":" + n);
            EXPECT_EQ(die.get_interconnect_name(node.gid, 0), type);
            int x = -1, y = -1;
            // End 0 of an element is its own block; end 1, used for wires below, is the block it
            // comes from.
            ASSERT_TRUE(route.get_xy(node.gid, 0, x, y));
            EXPECT_EQ(x, ri.x);
            EXPECT_EQ(y, ri.y);
            if (ri.element == DEV_RE_KIND_DRIVER) {
                EXPECT_EQ(type, "DRIVER");
            }
            if (ri.element == DEV_RE_KIND_LEIM) {
                EXPECT_EQ(type, "LEIM");
            }
            if (ri.element != DEV_RE_KIND_WIRE) continue;
            ++wires;
            // A wire runs from its parent's block to its own.
            ASSERT_GE(node.parent, 0);
            DEV_ROUTE_INFO from;
            // `parent` is an index into the nodes of the same tree, not a gid, so the gid has to
            // be looked up there first.
            ASSERT_TRUE(d->device->get_route_info(tree.nodes[static_cast<size_t>(node.parent)].gid, from));
            ASSERT_TRUE(route.get_xy(node.gid, 1, x, y));
            EXPECT_EQ(x, from.x);
            EXPECT_EQ(y, from.y);
            // The length is the distance in blocks and the letter tells the direction. From x 2, y
            // 5 to x 6, y 5 the type is "H4"; from x 2, y 5 to x 2, y 3 it is "V2".
            const int span = std::abs(ri.x - from.x) + std::abs(ri.y - from.y);
            EXPECT_EQ(type, std::string(ri.x != from.x ? "H" : "V") + std::to_string(span)) << text;
        }
    }
    // Guards against a pass without any work: with no wire in the routing, the shape checks above
    // would never run.
    EXPECT_GT(wires, 0);
}

TEST(HostRouteNames, RegisterSitesAndOtherGids)
{
    std::unique_ptr<DESIGN> d = blif_import(l_examples + "s27.blif", BLIF_IMPORT_OPTIONS{}, nullptr);
    const DYGR_DIE_INFO& die = l_die(*d);
    d->device->add_lab_reg_site(1, 0, 0);
    // Second site in the same block; its names must end in 1 to tell it from the first, with x and
    // y taken from the block.
    const unsigned int site = d->device->add_lab_reg_site(1, 0, 1);
    EXPECT_EQ(die.get_element_string(site), "LAB_DRIX:X1_Y0_I1");
    EXPECT_EQ(die.get_interconnect_name(site, 1), "LAB_DRIX_C1_R0:1");
    int x = -1, y = -1;
    ASSERT_TRUE(die.get_route_info()->get_xy(site, 0, x, y));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
    // Placement gids, the no-location gid and unused routing gids name no
    // element: empty texts, no coordinates.
    for (unsigned int gid : {d->device->get_ff_site(1, 0, 0), DEV_ILLEGAL_GLOBAL_ID, DEV_RE_GID_BIT | 0xFFFFFu}) {
        EXPECT_EQ(die.get_element_string(gid), "");
        EXPECT_EQ(die.get_interconnect_name(gid, 1), "");
        // The value -7 is a marker: a refused lookup must leave the caller's x as it was.
        x = y = -7;
        EXPECT_FALSE(die.get_route_info()->get_xy(gid, 0, x, y));
        EXPECT_EQ(x, -7);
    }
}

TEST(HostRouteNames, InterconnectNamesNeedTheirDataAndRequestsLoadIt)
{
    std::unique_ptr<DESIGN> d = blif_import(l_examples + "s27.blif", BLIF_IMPORT_OPTIONS{}, nullptr);
    DEV_DIE_INFO* info = d->device->get_die_info();
    // The accessor gives a const reference, but unloading data changes the object, hence the cast.
    DYGR_DIE_INFO& die = const_cast<DYGR_DIE_INFO&>(*info->get_dygr_die_info());
    const unsigned int gid = DEV_RE_GID_BIT | 0u;
    die.unload_data(DEV_DIE_INFO_TYPE_ROUTE_IC_NAME);
    // Asking for a name whose data is not loaded is an internal error, unlike an unknown gid,
    // which gets an empty text.
    EXPECT_EQ(l_expect_internal_error([&] { die.get_interconnect_name(gid, 1); }),
              "is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE_IC_NAME)");
    EXPECT_FALSE(die.get_element_string(gid).empty());  // the element text needs only the routing data
    // A request for a subset is refused, and the check after it shows that the refused request has
    // loaded nothing.
    EXPECT_EQ(l_expect_internal_error([&] { info->request_data(DEV_DIE_INFO_TYPE_ROUTE_IC_NAME, "part"); }),
              "subset.empty()");
    EXPECT_FALSE(die.is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE_IC_NAME));
    info->request_data(DEV_DIE_INFO_TYPE_ROUTE_IC_NAME, "");
    EXPECT_TRUE(die.is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE_IC_NAME));
    // The expected name is built from the device's own coordinates for element 0, so the test does
    // not depend on where placement put it. At x 2, y 1 it would be "DRIVER_C2_R1:0".
    EXPECT_EQ(die.get_interconnect_name(gid, 1), "DRIVER_C" + std::to_string(d->device->find_route_info(gid)->x) +
                                                     "_R" + std::to_string(d->device->find_route_info(gid)->y) + ":0");
    // The element text depends on the routing data itself, so unloading that makes it fail as
    // well; the request for all types then brings everything back.
    die.unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    EXPECT_EQ(l_expect_internal_error([&] { die.get_element_string(gid); }), "is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE)");
    info->request_data(DEV_DIE_INFO_TYPE_ALL, "");
    EXPECT_TRUE(die.is_data_loaded(DEV_DIE_INFO_TYPE_ALL));
}

TEST(HostRouteNames, DesignFileNamesAndShapesRoundTripAndWin)
{
    std::unique_ptr<DESIGN> d = blif_import(l_examples + "s27.blif", BLIF_IMPORT_OPTIONS{}, nullptr);
    const std::string a = l_tmp("a.design.json"), b = l_tmp("b.design.json"), c = l_tmp("c.design.json");
    design_write_file(*d, a, 1);
    nlohmann::json j = nlohmann::json::parse(l_read(a));
    // Find a wire (it carries its shape) and a LEIM.
    int wire = -1, leim = -1;
    // This is a reference into `j`, so the edits below change `j` itself, which is written to `b`
    // and later compared with what is read back.
    nlohmann::json& res = j["device"]["routing_elements"];
    for (size_t i = 0; i < res.size(); ++i) {
        // The third item of an element is its kind. The first element of each kind is taken, and
        // its position in the array is kept, since that position is also its number in the gid.
        if (res[i][2] == DEV_RE_KIND_WIRE && wire < 0) wire = static_cast<int>(i);
        if (res[i][2] == DEV_RE_KIND_LEIM && leim < 0) leim = static_cast<int>(i);
    }
    ASSERT_GE(wire, 0);
    ASSERT_GE(leim, 0);
    // The fifth item is an optional object with extras. A wire already has one with its shape, so
    // the given names are added to it; the LEIM gets a new object appended.
    ASSERT_EQ(res[static_cast<size_t>(wire)].size(), 5u);
    EXPECT_TRUE(res[static_cast<size_t>(wire)][4].contains("direction"));
    res[static_cast<size_t>(wire)][4]["element_text"] = "LL:anything";
    res[static_cast<size_t>(wire)][4]["interconnect_name"] = "rt_labl_shared_c12:3";
    res[static_cast<size_t>(leim)].push_back({{"interconnect_name", "V4_C15_R2:0"}});
    {
        // The inner scope closes the stream, so the text is complete in the file before the reader
        // opens it.
        std::ofstream out(b);
        out << j.dump(1);
    }
    std::unique_ptr<DESIGN> back = design_read_file(b);
    const DYGR_DIE_INFO& die = l_die(*back);
    const unsigned int wire_gid = DEV_RE_GID_BIT | static_cast<unsigned int>(wire);
    const unsigned int leim_gid = DEV_RE_GID_BIT | static_cast<unsigned int>(leim);
    // Given texts win over the ones built from type and coordinates, even where they follow no
    // such pattern.
    EXPECT_EQ(die.get_element_string(wire_gid), "LL:anything");
    EXPECT_EQ(die.get_interconnect_name(wire_gid, 1), "rt_labl_shared_c12:3");
    // Form 0 of an interconnect name is the part before the colon, for a given name too.
    EXPECT_EQ(die.get_interconnect_name(wire_gid, 0), "rt_labl_shared_c12");
    EXPECT_EQ(l_type_of(die.get_element_string(leim_gid)), "LEIM");  // only its interconnect name is given
    EXPECT_EQ(die.get_interconnect_name(leim_gid, 1), "V4_C15_R2:0");
    design_write_file(*back, c, 1);
    // Comparing parsed JSON leaves layout out of it: the given names and the shapes must be
    // written back exactly as they were read.
    EXPECT_EQ(nlohmann::json::parse(l_read(c)), j);

    // Without the shapes, the wires take them from their routes.
    nlohmann::json bare = nlohmann::json::parse(l_read(a));
    for (nlohmann::json& re : bare["device"]["routing_elements"])
        if (re.size() > 4) re.erase(4);
    {
        std::ofstream out(b);
        out << bare.dump(1);
    }
    std::unique_ptr<DESIGN> derived = design_read_file(b);
    // Element texts begin with the type, such as "H4", so equal texts show that direction and
    // length were worked out again from the routes. The span is compared on its own as well.
    for (int i = 0; i < d->device->get_num_routing_elements(); ++i) {
        const unsigned int gid = DEV_RE_GID_BIT | static_cast<unsigned int>(i);
        EXPECT_EQ(l_die(*derived).get_element_string(gid), l_die(*d).get_element_string(gid));
        EXPECT_EQ(derived->device->find_route_info(gid)->span, d->device->find_route_info(gid)->span);
    }
    std::remove(a.c_str());
    std::remove(b.c_str());
    std::remove(c.c_str());
}

TEST(HostRouteNames, BadRoutingElementExtrasAreRejected)
{
    std::unique_ptr<DESIGN> d = blif_import(l_examples + "s27.blif", BLIF_IMPORT_OPTIONS{}, nullptr);
    const std::string good = l_tmp("good.design.json"), bad_path = l_tmp("bad.design.json");
    design_write_file(*d, good, 1);
    // Each case below edits a fresh copy of this valid text, so one bad extra is the sole cause of
    // its error.
    const nlohmann::json text = nlohmann::json::parse(l_read(good));
    // Element 0 is a driver, element 1 the first wire of its net.
    ASSERT_EQ(text["device"]["routing_elements"][0][2], DEV_RE_KIND_DRIVER);
    ASSERT_EQ(text["device"]["routing_elements"][1][2], DEV_RE_KIND_WIRE);
    // One bad fifth item: the element that gets it, the item itself, and the error text that must
    // follow the file's path.
    struct CASE
    {
        int element;
        nlohmann::json extra;
        std::string error;
    };
    // Some of these are well formed by themselves: the shape given to element 0 is valid, but that
    // element is a driver. A direction without a span is reported as "span null", so a missing
    // field and a null one read the same.
    const CASE cases[] = {
        {1, 7, ": routing element 1 has a fifth item that is not an object"},
        {1, {{"colour", "red"}}, ": routing element 1 has unknown field 'colour'"},
        {1, {{"direction", "D"}, {"span", 2}}, ": routing element 1 has direction \"D\", which is not \"H\" or \"V\""},
        {1, {{"direction", "H"}, {"span", 0}}, ": routing element 1 has span 0, which is not a non-zero block count"},
        {1, {{"direction", "H"}}, ": routing element 1 has span null, which is not a non-zero block count"},
        {0, {{"direction", "H"}, {"span", 1}}, ": routing element 0 has a shape but is no wire"},
        {1, {{"element_text", "H4"}}, ": routing element 1 has element_text \"H4\" without a ':' after its type"},
        {1,
         {{"interconnect_name", ""}},
         ": routing element 1 has interconnect_name \"\", which is not a non-empty text"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.error);
        nlohmann::json bad = text;
        nlohmann::json& re = bad["device"]["routing_elements"][static_cast<size_t>(c.element)];
        // Element 1 already has its shape as fifth item; it must go first, or the bad item would
        // become a sixth.
        if (re.size() > 4) re.erase(4);
        re.push_back(c.extra);
        {
            std::ofstream out(bad_path);
            out << bad.dump(1);
        }
        rtm_test_expect_input_error([&] { design_read_file(bad_path); }, bad_path + c.error);
    }
    std::remove(good.c_str());
    std::remove(bad_path.c_str());
}

TEST(HostPortMaps, TermsAreNamedByTheirTimingAndTopLevelPorts)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* lut = nl.create_atom(CDB_ATOM_KIND_LUT, "lut");
    CDB_ATOM_NODE* ff = nl.create_atom(CDB_ATOM_KIND_FF, "ff");
    CDB_ATOM_NODE* in = nl.create_atom(CDB_ATOM_KIND_INPUT, "in");
    CDB_ATOM_NODE* out = nl.create_atom(CDB_ATOM_KIND_OUTPUT, "out");
    CDB_ATOM_NODE* ram = nl.create_atom(CDB_ATOM_KIND_RAM, "ram");
    const DEV_DEVICE device(4, 2, 2);
    // Nothing is set in this database, so the answers come from its built-in table.
    const U2B2_PORT_MAP_DB db;
    // Both names through the database, as a reader of one term does.
    auto names = [&](const U2B2_LOGICAL_PORT& port) {
        std::string out_names[2];
        for (int type = 0; type < 2; ++type) {
            const U2B2_PORT_MAP_CONTAINER c = db.get(port, type);
            // A term without a map keeps an empty name, which is what the D input of the flip-flop
            // shows for type 1 and the RAM address for both.
            if (c.empty()) continue;
            // A stored element packs block and port into one value and has to be unpacked before
            // use. With several elements the first one is taken.
            const U2B2_PORT_MAP_VALUE v =
                U2B2_PORT_MAP_CONTAINER::storage_to_value(c.is_single_elem() ? c.get_single_elem() : *c.begin());
            // A port number has a meaning only together with its block. A mapped port must have a
            // name, so an empty name in the results can only mean that there was no map.
            out_names[type] = device.get_block_port_name(v.block, v.port);
            EXPECT_FALSE(out_names[type].empty());
        }
        return std::make_pair(out_names[0], out_names[1]);
    };
    struct CASE
    {
        const char* what;
        U2B2_LOGICAL_PORT port;
        const char* timing;
        const char* top;
    };
    // The two names of a term can differ: the clear input is "clrn" for timing but "aclr" at the
    // top level. Different atoms can also share a top-level name, as the LUT output and the
    // register output do with "lab_out". The pads turn round: an input pad is reached through an
    // output term of its atom.
    const CASE cases[] = {
        {"lut data 0", U2B2_LOGICAL_PORT_FACTORY::create(nl.add_iterm(lut, DB_IPORT_DATAIN, 0, "in[0]")), "dataa",
         "lab_in_a"},
        {"lut data 3", U2B2_LOGICAL_PORT_FACTORY::create(nl.add_iterm(lut, DB_IPORT_DATAIN, 3, "in[3]")), "datad",
         "lab_in_d"},
        {"lut out", U2B2_LOGICAL_PORT_FACTORY::create(nl.add_oterm(lut, DB_OPORT_COMBOUT, 0, "out")), "combout",
         "lab_out"},
        {"ff d", U2B2_LOGICAL_PORT_FACTORY::create(nl.add_iterm(ff, DB_IPORT_D, 0, "d")), "d", ""},
        {"ff clk", U2B2_LOGICAL_PORT_FACTORY::create(nl.add_iterm(ff, DB_IPORT_CLK, 0, "clk")), "clk", "clk"},
        {"ff ena", U2B2_LOGICAL_PORT_FACTORY::create(nl.add_iterm(ff, DB_IPORT_ENA, 0, "ena")), "ena", "ena"},
        {"ff clr", U2B2_LOGICAL_PORT_FACTORY::create(nl.add_iterm(ff, DB_IPORT_CLR, 0, "clr")), "clrn", "aclr"},
        {"ff q", U2B2_LOGICAL_PORT_FACTORY::create(nl.add_oterm(ff, DB_OPORT_REG_OUT, 0, "q")), "q", "lab_out"},
        {"input pad", U2B2_LOGICAL_PORT_FACTORY::create(nl.add_oterm(in, DB_OPORT_COMBOUT, 0, "o")), "o", "padin"},
        {"output pad", U2B2_LOGICAL_PORT_FACTORY::create(nl.add_iterm(out, DB_IPORT_PADIN, 0, "i")), "i", "padout"},
        {"ram", U2B2_LOGICAL_PORT_FACTORY::create(nl.add_iterm(ram, DB_IPORT_ADDR, 0, "a")), "", ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = names(c.port);
        EXPECT_EQ(got.first, c.timing);
        EXPECT_EQ(got.second, c.top);
    }
    // Reading with an unknown map type gives an empty container, whereas setting a map with one is
    // an internal error. Port numbers out of range and blocks without port names give an empty
    // name.
    EXPECT_TRUE(db.get(cases[0].port, 2).empty());
    EXPECT_EQ(device.get_block_port_name(DEV_ELEMENT_LAB_FF, 99), "");
    EXPECT_EQ(device.get_block_port_name(DEV_ELEMENT_RAM_BLOCK, 0), "");
}

TEST(HostPortMaps, SetMapsReplaceTheTableAndKeepTheirOrder)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* ff = nl.create_atom(CDB_ATOM_KIND_FF, "ff");
    const U2B2_LOGICAL_PORT q = U2B2_LOGICAL_PORT_FACTORY::create(nl.add_oterm(ff, DB_OPORT_REG_OUT, 0, "q"));
    U2B2_PORT_MAP_DB db;
    // Pairs are block and port. The I/O pad is put first on purpose, since a reader that takes the
    // first element depends on this order being kept.
    db.set_port_map(q, U2B2_PORT_MAP_TOP_LEVEL, {{DEV_ELEMENT_IO_PAD, 3}, {DEV_ELEMENT_LAB, 0}});
    const U2B2_PORT_MAP_CONTAINER c = db.get(q, U2B2_PORT_MAP_TOP_LEVEL);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_FALSE(c.is_single_elem());
    // Asking for the single element is allowed only when there is exactly one; with two it is an
    // internal error.
    EXPECT_EQ(l_expect_internal_error([&] { c.get_single_elem(); }), "is_single_elem()");
    const U2B2_PORT_MAP_VALUE first = U2B2_PORT_MAP_CONTAINER::storage_to_value(*c.begin());
    EXPECT_EQ(first.block, DEV_ELEMENT_IO_PAD);
    EXPECT_EQ(first.port, 3);
    EXPECT_TRUE(db.get(q, U2B2_PORT_MAP_TIMING).is_single_elem());  // the other map type keeps the table
    // An empty list is a map in its own right: the port then maps to nothing and does not fall
    // back to the table.
    db.set_port_map(q, U2B2_PORT_MAP_TIMING, {});
    EXPECT_TRUE(db.get(q, U2B2_PORT_MAP_TIMING).empty());
    const U2B2_PORT_MAP_DB copy = db;
    // The copy is checked before `db` is cleared and must carry the maps that were set, not just
    // the table.
    EXPECT_EQ(copy.get(q, U2B2_PORT_MAP_TOP_LEVEL).size(), 2u);
    // Clearing drops the set maps and not the table, so the port has its single built-in element
    // again.
    db.clear();
    EXPECT_TRUE(db.get(q, U2B2_PORT_MAP_TOP_LEVEL).is_single_elem());
    EXPECT_EQ(l_expect_internal_error([&] { db.set_port_map(q, 2, {}); }),
              "map_type == U2B2_PORT_MAP_TIMING || map_type == U2B2_PORT_MAP_TOP_LEVEL");
    // Block and port must each fit in 16 bits; 0x10000 is the first block number that does not.
    EXPECT_EQ(l_expect_internal_error([&] {
                  U2B2_PORT_MAP_CONTAINER::value_to_storage({0x10000, 0});
              }),
              "value.block >= 0 && value.block <= 0xFFFF && value.port >= 0 && value.port <= 0xFFFF");
}

TEST(HostPortMaps, OneAtomsTermMapsApartFromThePortOfItsPrimitive)
{
    CDB_ATOM_NETLIST nl;
    // The two terms have the same kind of atom, the same port and the same index, so only the atom
    // tells them apart.
    const CDB_ATOM_OTERM* q1 = nl.add_oterm(nl.create_atom(CDB_ATOM_KIND_FF, "ff1"), DB_OPORT_REG_OUT, 0, "q");
    const CDB_ATOM_OTERM* q2 = nl.add_oterm(nl.create_atom(CDB_ATOM_KIND_FF, "ff2"), DB_OPORT_REG_OUT, 0, "q");
    U2B2_PORT_MAP_DB db;
    // Gives the port of a term's single top-level map, or -1 when there is none or more than one,
    // so such a case fails the comparisons below.
    const auto port_of = [&](const CDB_ATOM_OTERM* q) {
        const U2B2_PORT_MAP_CONTAINER c = db.get(U2B2_LOGICAL_PORT_FACTORY::create(q), U2B2_PORT_MAP_TOP_LEVEL);
        return c.is_single_elem() ? U2B2_PORT_MAP_CONTAINER::storage_to_value(c.get_single_elem()).port : -1;
    };
    // The table's own answer is noted before any map is set, so the test needs no fixed port
    // number.
    const int table = port_of(q2);
    db.set_port_map(U2B2_LOGICAL_PORT_FACTORY::create(q1), U2B2_PORT_MAP_TOP_LEVEL, {{DEV_TOP_LEVEL_PORT_BLOCK, 5}});
    EXPECT_EQ(port_of(q1), 5);
    EXPECT_EQ(port_of(q2), table);
    // A map of the primitive's port reaches every atom without one of its own.
    U2B2_LOGICAL_PORT every = U2B2_LOGICAL_PORT_FACTORY::create(q2);
    // An atom id of -1 turns the key of one term into the key of that port on every atom of the
    // primitive.
    every.atom_id = -1;
    db.set_port_map(every, U2B2_PORT_MAP_TOP_LEVEL, {{DEV_TOP_LEVEL_PORT_BLOCK, 7}});
    // The lookup goes from the special to the general: a map of the atom itself, then one of the
    // primitive's port, then the table. So q1 keeps 5 while q2 moves to 7.
    EXPECT_EQ(port_of(q1), 5);
    EXPECT_EQ(port_of(q2), 7);
    // Only the maps of single atoms go; q1 now gets 7 from the primitive's map and not the table's
    // port.
    db.clear_atom_port_maps();
    EXPECT_EQ(port_of(q1), 7);
}

TEST(HostTopLevelPorts, RoutedPadsTakeTheEndsOfTheirRoutesAndFollowARouteAgain)
{
    // y is fed by register r1 straight; x only by its clocked register.
    const std::string blif = l_tmp("ports.blif");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before it is imported. The registers form a chain from x through r0, r1 and y to the output.
    std::ofstream(blif) << ".model ports\n.inputs x clk\n.outputs y\n.latch x r0 re clk 2\n"
                           ".latch r0 r1 re clk 2\n.latch r1 y re clk 2\n.end\n";
    std::unique_ptr<DESIGN> d = blif_import(blif, BLIF_IMPORT_OPTIONS{}, nullptr);
    ASSERT_NE(d, nullptr);
    // The port maps live in a shared bundle and not in the design; the mapping calls below fill
    // them for the design at hand.
    U2B2_PORT_MAP_DB* maps = DBCM_BUNDLE_SINGLETON::get_bundle()->get_u2b2_port_map_db();
    // Held by reference, so the checks after the registers are marked see the new routes.
    const CDB_RE_ROUTING& routing = d->atoms->get_routing();
    // Finds the output of a register by its name, which is the name of the latch output in the
    // BLIF text; null if there is no such register.
    const auto reg_out = [&](const char* name) -> const CDB_ATOM_OTERM* {
        for (const CDB_ATOM_NODE* a : d->atoms->nodes())
            if (a->is_ff() && a->get_string_hpath() == name) return a->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
        return nullptr;
    };
    // Every routed pad's term maps to one port at the end of its route; the
    // output pad's route is that of `feeding`.
    const auto check = [&](const char* feeding) {
        int routed = 0;
        for (const CDB_ATOM_NODE* a : d->atoms->nodes()) {
            if (!a->is_port()) continue;
            SCOPED_TRACE(a->get_string_hpath());
            U2B2_PORT_MAP_CONTAINER ids;
            unsigned int end = DEV_ILLEGAL_GLOBAL_ID;
            if (a->is_io_ibuf()) {
                const CDB_ATOM_OTERM* o = a->oterms().begin()->get();
                const CDB_RE_ROUTE_TREE* tree = routing.find_tree(o);
                if (tree == nullptr) continue;  // the clock pin
                // An input pad drives its route, so its end is the root of the tree.
                end = tree->nodes[0].gid;
                ids = maps->get(U2B2_LOGICAL_PORT_FACTORY::create(o), U2B2_PORT_MAP_TOP_LEVEL);
            } else {
                const CDB_ATOM_ITERM* i = a->get_input_term_by_type(DB_IPORT_PADIN, 0);
                ASSERT_NE(i, nullptr);
                const CDB_RE_ROUTE_TREE* tree = routing.find_tree(reg_out(feeding));
                ASSERT_NE(tree, nullptr);
                // An output pad is a sink, so its end is the leaf that feeds its input term;
                // `sink_leaf` gives the node index of that leaf.
                end = tree->nodes[static_cast<size_t>(tree->sink_leaf.at(i))].gid;
                ids = maps->get(U2B2_LOGICAL_PORT_FACTORY::create(i), U2B2_PORT_MAP_TOP_LEVEL);
            }
            ++routed;
            ASSERT_TRUE(ids.is_single_elem());
            const U2B2_PORT_MAP_VALUE v = U2B2_PORT_MAP_CONTAINER::storage_to_value(ids.get_single_elem());
            EXPECT_EQ(v.block, DEV_TOP_LEVEL_PORT_BLOCK);
            // The port number is looked up in the device and must lead back to the very element at
            // the end of the route.
            EXPECT_EQ(d->device->get_top_level_port_gid(v.port), end);
        }
        // The two are x and y; clk has no tree and is skipped. The device must also hold just two
        // ports, which shows that mapping again adds no duplicates.
        EXPECT_EQ(routed, 2);
        EXPECT_EQ(d->device->get_num_top_level_ports(), 2);
    };
    EXPECT_EQ(design_map_top_level_ports(*d), 2);
    // The output pad is fed by the register named y at this point.
    check("y");
    // Made again, the ports are the same ones.
    EXPECT_EQ(design_map_top_level_ports(*d), 2);
    check("y");

    // y's register marked: the output pad's port is the leaf of r1's new route.
    for (CDB_ATOM_NODE* a : d->atoms->nodes())
        if (a->is_ff() && a->get_string_hpath() == "y") {
            // Kind and location index are changed before the routing call, which looks for marked
            // registers; the result of 1 matches the one register marked here.
            a->set_element_kind(CUT_REGISTER_KIND_DRIX);
            a->set_location_index(-1);
        }
    ASSERT_EQ(design_route_around_marked_registers(*d), 1);
    // The ports are not mapped by hand this time, so routing again must itself have brought the
    // maps up to date. The pad's leaf is now looked up in the route of r1, since y is no longer
    // the register that feeds it.
    check("r1");
    std::remove(blif.c_str());
}
