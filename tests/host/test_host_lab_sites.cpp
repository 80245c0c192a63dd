// Logic-block register sites of the stand-in: the device's sites and port
// references, their lookup by port and block, their classification, the
// clock sectors, and the design file and timing netlist that show them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/clk/clk.h"
#include "host/design/design.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/tdb/tdb_node_info.h"
#include "host/u2b2/u2b2.h"
#include "tests/support/rtm_test_input_error.h"
#include "tests/support/rtm_test_support.h"

namespace {

// The process id in the name keeps test processes running side by side out of each other's files.
// Within one process the same name gives the same path, so a second write under that name replaces
// the first.
std::string l_tmp(const std::string& name)
{
    return testing::TempDir() + "lab_" + std::to_string(::getpid()) + "_" + name;
}

std::string l_write(const std::string& name, const std::string& text)
{
    const std::string path = l_tmp(name);
    // The stream is a temporary that dies at the end of this statement, which flushes and closes
    // the file. A caller can therefore open the returned path at once.
    std::ofstream(path) << text;
    return path;
}

// Reads a whole file into a string. A file that can't be opened yields an empty string rather than
// an error, and the JSON parse in l_site_design would then throw.
std::string l_read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets the current device for one test.
struct CURRENT_DEVICE
{
    explicit CURRENT_DEVICE(DEV_DEVICE* d) { DMGR_UTILITY::set_current_device(d); }
    // The destructor leaves no current device instead of bringing back an earlier one, so these
    // guards must not be nested. Declare one after the device it points to: it then goes first,
    // and the current device never dangles.
    ~CURRENT_DEVICE() { DMGR_UTILITY::set_current_device(nullptr); }
};

// Sets the sector size for one test.
struct SECTOR_SIZE
{
    SECTOR_SIZE(int columns, int rows) { CLK::set_sector_size(columns, rows); }
    // Goes back to the default size, not to the size found on entry. Being a destructor, it also
    // runs when an ASSERT leaves the test early, so a small sector size can't leak into later
    // tests.
    ~SECTOR_SIZE() { CLK::set_sector_size(CLK::DEFAULT_SECTOR_COLUMNS, CLK::DEFAULT_SECTOR_ROWS); }
};

}  // namespace

// A 5x3 grid, two sites per block: logic blocks in columns 1 to 3.
class HostLabSites : public testing::Test
{
protected:
    // Members are built in the order they are declared, so m_dev exists before m_current publishes
    // it, and both exist before the sites below are added. On teardown m_current clears the
    // current device before m_dev is destroyed.
    HostLabSites() : m_current(&m_dev) {}

    // With 5 columns, the tests below find I/O at column 0 and RAM at column 4, which leaves
    // columns 1 to 3 for logic blocks.
    DEV_DEVICE m_dev{5, 3, 2};
    CURRENT_DEVICE m_current;
    // The arguments are column, row and type. With no port given, the device makes up the name
    // from the type and a running number in the block, so these two sites of type 0 become sclr0
    // and sclr1. Reordering the declarations changes the names and the order the tests expect.
    const unsigned int m_sclr = m_dev.add_lab_reg_site(1, 0, 0);
    const unsigned int m_sclr1 = m_dev.add_lab_reg_site(1, 0, 0);
    const unsigned int m_ena = m_dev.add_lab_reg_site(1, 0, 1);
    // The explicit port skips the automatic numbering: the block has carry1 but no carry0, which
    // the lookup test uses as a near miss.
    const unsigned int m_carry = m_dev.add_lab_reg_site(1, 0, 2, "carry1");
    // Type 7 has no port name of its own, so the site is called site0.
    const unsigned int m_other = m_dev.add_lab_reg_site(2, 1, 7);
    const unsigned int m_far = m_dev.add_lab_reg_site(3, 2, 1);
    // The last argument says whether the routing element has a register site. m_leim and m_wire
    // have one; m_bare does not, and serves as the counterexample.
    const unsigned int m_leim = m_dev.add_routing_element(1, 0, DEV_RE_KIND_LEIM, true);
    const unsigned int m_wire = m_dev.add_routing_element(2, 0, DEV_RE_KIND_WIRE, true);
    const unsigned int m_bare = m_dev.add_routing_element(2, 0, DEV_RE_KIND_WIRE, false);
};

TEST_F(HostLabSites, LookupByPortAndBlock)
{
    // The utility is made for a family and is given no device. Its lookup goes through the current
    // device, which the fixture has set.
    const std::unique_ptr<U2B2_TIMING_UTIL> util = U2B2_TIMING_UTIL::create_util(DEV_FAMILY_28);
    struct CASE
    {
        const char* port;
        int x, y;
        int gid;
    };
    // A hit needs the exact port name and the right block together. The misses vary one of these
    // at a time: ena0 exists at (1, 0) and (3, 2) but not at (2, 1), and a position off the grid
    // gives -1 instead of an error.
    const CASE cases[] = {
        {"sclr0", 1, 0, static_cast<int>(m_sclr)},
        {"sclr1", 1, 0, static_cast<int>(m_sclr1)},
        {"ena0", 1, 0, static_cast<int>(m_ena)},
        {"carry1", 1, 0, static_cast<int>(m_carry)},
        {"site0", 2, 1, static_cast<int>(m_other)},
        {"ena0", 3, 2, static_cast<int>(m_far)},
        {"carry0", 1, 0, -1},  // the block has carry1 only
        {"sclr0", 1, 1, -1},   // another block
        {"ena0", 2, 1, -1},
        {"", 1, 0, -1},
        {"f0~sclr0", 1, 0, -1},  // the whole node name
        {"sclr0", -1, 0, -1},
        {"sclr0", 9, 9, -1},
    };
    for (const CASE& c : cases) EXPECT_EQ(util->find_lab_drix_gid(c.port, c.x, c.y), c.gid) << c.port << c.x << c.y;

    // Another family, or no current device, finds nothing.
    EXPECT_EQ(U2B2_TIMING_UTIL::create_util(DEV_FAMILY_28 + 1)->find_lab_drix_gid("sclr0", 1, 0), -1);
    DMGR_UTILITY::set_current_device(nullptr);
    EXPECT_EQ(util->find_lab_drix_gid("sclr0", 1, 0), -1);
    // Puts the fixture's device back, so that what follows runs under the same conditions as the
    // start of the test.
    DMGR_UTILITY::set_current_device(&m_dev);

    // A port a block already has is refused; the same port elsewhere is not.
    EXPECT_NE(internal_error_text([&] { m_dev.add_lab_reg_site(1, 0, 0, "ena0"); }), "");
    // Port names are unique per block, not per device: ena0 is refused at (1, 0), which has it
    // already, yet accepted at (2, 0).
    EXPECT_NE(m_dev.add_lab_reg_site(2, 0, 0, "ena0"), DEV_ILLEGAL_GLOBAL_ID);
}

TEST_F(HostLabSites, OnlyLogicBlockSitesAreLabLocationsWithATypes)
{
    const DRIX::UTIL util(&m_dev);
    struct CASE
    {
        const char* what;
        unsigned int gid;
        DRIX::LOC_TYPE loc;
        int lab;
    };
    // A logic-block site reports its type number as it is, even a number without a name such as 7.
    // A routing element counts as a register location when it has a register site, but has no
    // logic-block type. The gid with number 99 has the marker bit of a site while the fixture adds
    // just six, so the bit alone must not be enough.
    const CASE cases[] = {
        {"sclr", m_sclr, DRIX::LOC_TYPE_LAB, DRIX::LAB_DRIX_TYPE::SCLR},
        {"sclr1", m_sclr1, DRIX::LOC_TYPE_LAB, DRIX::LAB_DRIX_TYPE::SCLR},
        {"ena", m_ena, DRIX::LOC_TYPE_LAB, DRIX::LAB_DRIX_TYPE::CEN},
        {"carry", m_carry, DRIX::LOC_TYPE_LAB, DRIX::LAB_DRIX_TYPE::CARRY_CHAIN},
        {"other kind", m_other, DRIX::LOC_TYPE_LAB, 7},
        {"flip-flop site", m_dev.get_ff_site(1, 0, 0), DRIX::LOC_TYPE_NONE, DRIX::LAB_DRIX_TYPE::NONE},
        {"LUT site", m_dev.get_lut_site(1, 0, 1), DRIX::LOC_TYPE_NONE, DRIX::LAB_DRIX_TYPE::NONE},
        {"I/O site", m_dev.get_site_gid(0, 0, 0), DRIX::LOC_TYPE_NONE, DRIX::LAB_DRIX_TYPE::NONE},
        {"block input with site", m_leim, DRIX::LOC_TYPE_ROUTING, DRIX::LAB_DRIX_TYPE::NONE},
        {"wire with site", m_wire, DRIX::LOC_TYPE_ROUTING, DRIX::LAB_DRIX_TYPE::NONE},
        {"wire without site", m_bare, DRIX::LOC_TYPE_NONE, DRIX::LAB_DRIX_TYPE::NONE},
        {"clock leaf", m_dev.get_clock_leaf_gid(1, 0), DRIX::LOC_TYPE_NONE, DRIX::LAB_DRIX_TYPE::NONE},
        {"site number past the end", DEV_LAB_REG_GID_BIT | 99u, DRIX::LOC_TYPE_NONE, DRIX::LAB_DRIX_TYPE::NONE},
        {"no gid", DEV_ILLEGAL_GLOBAL_ID, DRIX::LOC_TYPE_NONE, DRIX::LAB_DRIX_TYPE::NONE},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(util.get_drix_loc_type(c.gid), c.loc);
        EXPECT_EQ(util.is_drix(c.gid), c.loc != DRIX::LOC_TYPE_NONE);
        EXPECT_EQ(util.get_lab_drix_type(c.gid), c.lab);
        // Register locations and flip-flop sites are clocked by a tap-off of
        // their block, one stage above their clock mux; no other is.
        const unsigned int leaf = util.get_any_clk_re_gid_for_drix(c.gid, {DEV_ELEMENT_ROW_CLOCK_TAPOFF}, 1);
        // The flip-flop site is the one row that is clocked without being a register location,
        // hence the second half of the condition. The LUT site in the same block has no tap-off.
        EXPECT_EQ(leaf != DEV_ILLEGAL_GLOBAL_ID, c.loc != DRIX::LOC_TYPE_NONE || c.gid == m_dev.get_ff_site(1, 0, 0));
    }
    EXPECT_EQ(util.get_any_clk_re_gid_for_drix(m_far, {DEV_ELEMENT_ROW_CLOCK_TAPOFF}, 1),
              m_dev.get_tapoff_gid(3, 2, 0));
    // The expected order is the logic-block sites as they were added, then the routing elements
    // with a register site. m_bare has none and is left out.
    EXPECT_EQ(m_dev.get_register_location_gids(),
              (std::vector<unsigned int>{m_sclr, m_sclr1, m_ena, m_carry, m_other, m_far, m_leim, m_wire}));
}

TEST_F(HostLabSites, PortReferencesNameTheSitesPort)
{
    // The text is the block, a slash, and the port. The timing netlist test relies on this shape
    // when it cuts out the port after the last slash.
    EXPECT_EQ(m_dev.get_port_reference_text(m_dev.get_lab_reg_port_ref(m_carry)), "LAB_X1_Y0/carry1");
    EXPECT_EQ(m_dev.get_port_reference_text(m_dev.get_lab_reg_port_ref(m_far)), "LAB_X3_Y2/ena0");
    for (unsigned int gid : {m_dev.get_ff_site(1, 0, 0), m_leim, DEV_ILLEGAL_GLOBAL_ID})
        EXPECT_EQ(m_dev.get_lab_reg_port_ref(gid), -1) << gid;
    // Unknown references give an empty text. 1LL << 40 would become 0 if it were cut to 32 bits,
    // and so no longer be out of range on the high side; this row catches such narrowing.
    for (long long ref : {-1LL, 6LL, 1LL << 40}) EXPECT_EQ(m_dev.get_port_reference_text(ref), "") << ref;
    // The place view lists a block's sites after its flip-flops.
    const DYGR_PLACE_INFO* place = m_dev.get_die_info()->get_dygr_die_info()->get_place_info();
    std::vector<unsigned int> sites;
    // Blocks are numbered column by column: block (x, y) is x * rows + y, here 1 * 3 + 0 = 3. The
    // filter drops the block's flip-flops and other places, and m_leim does not appear although it
    // lies in this block, as it is a routing element.
    for (const DYGR_PLACE_SITE& s : place->get_place_block_sites(1 * m_dev.get_rows() + 0))
        if (s.m_is_register_site) sites.push_back(s.m_gid);
    EXPECT_EQ(sites, (std::vector<unsigned int>{m_sclr, m_sclr1, m_ena, m_carry}));
}

TEST_F(HostLabSites, SectorsAreFixedRectanglesOfBlocks)
{
    // Must live to the end of the test, since its destructor restores the default size for the
    // tests that follow.
    const SECTOR_SIZE size(2, 2);
    const CLK::BLOCK_DB* db = CLK::obtain_block_db(&m_dev, false);
    ASSERT_NE(db, nullptr);
    // The device has one block database: asking again, with either value of the flag, returns the
    // same pointer.
    EXPECT_EQ(CLK::obtain_block_db(&m_dev, true), db);
    EXPECT_EQ(CLK::obtain_block_db(nullptr, false), nullptr);
    // 5x3 blocks in 2x2 sectors: three sector columns, two sector rows.
    EXPECT_EQ(db->get_num_sector_columns(), 3);
    // Sizes round up: 5 columns in twos give 3, and 3 rows in twos give 2. The last sector column
    // and row are cut short by the edge of the grid.
    EXPECT_EQ(db->get_num_sector_rows(), 2);

    CDB_ATOM_NETLIST atoms;
    struct CASE
    {
        const char* what;
        int location;
        std::pair<int, int> sector;
    };
    // A sector is the block position divided by the sector size, rounding down: (4, 2) gives (2,
    // 1) and (3, 2) gives (1, 1). The clock leaf belongs to block (1, 0) and still gets no sector,
    // so having a block is not sufficient.
    const CASE cases[] = {
        {"flip-flop at (1, 0)", static_cast<int>(m_dev.get_ff_site(1, 0, 1)), {0, 0}},
        {"LUT at (2, 1)", static_cast<int>(m_dev.get_lut_site(2, 1, 0)), {1, 0}},
        {"I/O at (0, 2)", static_cast<int>(m_dev.get_site_gid(0, 2, 1)), {0, 1}},
        {"RAM at (4, 2)", static_cast<int>(m_dev.get_site_gid(4, 2, 0)), {2, 1}},
        {"register site at (3, 2)", static_cast<int>(m_far), {1, 1}},
        {"routing element at (2, 0)", static_cast<int>(m_wire), {1, 0}},
        {"unplaced", -1, {-1, -1}},
        {"clock leaf", static_cast<int>(m_dev.get_clock_leaf_gid(1, 0)), {-1, -1}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The atoms are flip-flops whatever the row says, because the region follows from the
        // location index and not from the atom's kind.
        CDB_ATOM_NODE* a = atoms.create_atom(CDB_ATOM_KIND_FF, c.what);
        a->set_location_index(c.location);
        const int region = db->get_sclk_region_for_atom(a);
        // A negative expected column marks the rows without a sector. For these the region must be
        // the invalid one, and its coordinates must come back as (-1, -1).
        EXPECT_EQ(region == CLK::INVALID_CLOCK_REGION_ID, c.sector.first < 0);
        EXPECT_EQ(db->get_sector_coordinates(region), c.sector);
    }
    EXPECT_EQ(db->get_sclk_region_for_atom(nullptr), CLK::INVALID_CLOCK_REGION_ID);
    // Three sector columns by two rows make six regions, so with numbering from 0 the first number
    // past the end is 6.
    for (int region : {-1, 6, 100}) EXPECT_EQ(db->get_sector_coordinates(region), std::make_pair(-1, -1)) << region;

    // The default size: four columns by four rows.
    CLK::set_sector_size(CLK::DEFAULT_SECTOR_COLUMNS, CLK::DEFAULT_SECTOR_ROWS);
    // The same database is asked again without being obtained anew, so a change of size must show
    // in its answers at once. At four by four, (3, 2) shares the sector of (0, 0), while column 4
    // starts the next sector column.
    EXPECT_EQ(db->get_sclk_region_for_block(3, 2), db->get_sclk_region_for_block(0, 0));
    EXPECT_EQ(db->get_sector_coordinates(db->get_sclk_region_for_block(4, 0)), std::make_pair(1, 0));
    EXPECT_NE(internal_error_text([] { CLK::set_sector_size(0, 1); }), "");
}

TEST(HostNodeInfo, NameOfThePortANodeStandsFor)
{
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_NODE* ff = atoms.create_atom(CDB_ATOM_KIND_FF, "f");
    CDB_ATOM_ITERM* sclr = atoms.add_iterm(ff, DB_IPORT_SCLR, 0, "sclr");
    CDB_ATOM_OTERM* q = atoms.add_oterm(ff, DB_OPORT_REG_OUT, 0, "q");
    TDB_NETLIST nl;
    TDB_NODE* pin = nl.create_node("f|sclr", 0, ff->get_id());
    // Ties the timing node to the atom's terminal. For such a node the port name comes from the
    // terminal; the nodes made in the table below have none and depend on their own names.
    nl.set_node_iterm(pin, sclr);
    TDB_NODE* out = nl.create_node("f|q", 0, ff->get_id());
    nl.set_node_oterm(out, q);
    struct CASE
    {
        const TDB_NODE* node;
        const char* name;  // null: no node information
    };
    // Without a terminal the name is what follows the last '~': "a~b|f~sclr0" gives "sclr0", not
    // "b|f~sclr0". "f~" still has information, with an empty name, whereas "f" has no '~' and so
    // no information at all.
    const CASE cases[] = {
        {pin, "sclr"},
        {out, "q"},
        {nl.create_node("a~b|f~sclr0", 0, ff->get_id()), "sclr0"},
        {nl.create_node("f~", 0), ""},
        {nl.create_node("f", TDB_NODE_FLAG_REG, ff->get_id()), nullptr},
        {nullptr, nullptr},
    };
    for (const CASE& c : cases) {
        const std::unique_ptr<TDB_NODE_INFO> info = tdb_get_node_info(c.node);
        ASSERT_EQ(info != nullptr, c.name != nullptr) << (c.node ? c.node->get_name() : "null");
        if (info) {
            EXPECT_EQ(info->get_name(), c.name);
        }
    }
    // A node nobody gave a port reference reports -1, the value the netlist test below treats as
    // none.
    EXPECT_EQ(out->get_device_port_ref(), -1);
}

// --- Design file and timing netlist -----------------------------------------

namespace {

// A 4x2 grid with two sites per block. Block (1, 0) has the clear, enable
// and carry sites of its first flip-flop and LUT; block (2, 0) has none.
//   f0 (flip-flop 0 of (1, 0)): d from add0, clears and enable from f1;
//   f1 (flip-flop 0 of (2, 0)): d from add1, clear from a;
//   add0 (LUT 0 of (1, 0)): carry out into add1's carry in;
//   add1 (LUT 1 of (1, 0)): its own carry out unconnected.
nlohmann::json l_site_design()
{
    // Starts from the file the writer makes for an empty design, so that the fields this test
    // doesn't care about are present in the form the reader expects.
    std::unique_ptr<DESIGN> empty = design_empty();
    const std::string path = l_tmp("empty.design.json");
    design_write_file(*empty, path, 1);
    nlohmann::json j = nlohmann::json::parse(l_read(path));
    std::remove(path.c_str());
    // This device is never part of the design; it just computes the gids of the atoms' locations.
    // Its size must match the columns, rows and sites written below, or the atoms would land on
    // other sites.
    DEV_DEVICE dev(4, 2, 2);
    j["device"]["columns"] = 4;
    j["device"]["rows"] = 2;
    j["device"]["sites_per_block"] = 2;
    // The entries leave out the type, which the reader then takes from the port name. No sclr1
    // site is declared, though f0 has an sclr1 input.
    j["device"]["lab_register_sites"] = {{1, 0, "sclr0"}, {1, 0, "ena0"}, {1, 0, "carry0"}, {1, 1, "sclr0"}};
    using J = nlohmann::json;
    // Builds one atom record. Inputs and outputs are lists of [port type, index, name], and the
    // nets below refer to a terminal by its position in these lists, so reordering a list rewires
    // the design.
    auto atom = [&](int id, const char* kind, const char* name, unsigned int loc, J in, J out) {
        return J{{"id", id},     {"kind", kind},  {"name", name}, {"location", static_cast<int>(loc)},
                 {"inputs", in}, {"outputs", out}};
    };
    j["atoms"] = J::array({
        atom(0, "input", "clk", dev.get_site_gid(0, 0, 0), J::array(), {{DB_OPORT_COMBOUT, 0, "o"}}),
        atom(1, "input", "a", dev.get_site_gid(0, 0, 1), J::array(), {{DB_OPORT_COMBOUT, 0, "o"}}),
        atom(2, "lut", "add0", dev.get_lut_site(1, 0, 0), {{DB_IPORT_DATAIN, 0, "a"}},
             {{DB_OPORT_COMBOUT, 0, "out"}, {DB_OPORT_CARRY_OUT, 0, "cout"}}),
        atom(3, "lut", "add1", dev.get_lut_site(1, 0, 1), {{DB_IPORT_CARRY_IN, 0, "cin"}},
             {{DB_OPORT_COMBOUT, 0, "out"}, {DB_OPORT_CARRY_OUT, 0, "cout"}}),
        atom(4, "ff", "f0", dev.get_ff_site(1, 0, 0),
             {{DB_IPORT_D, 0, "d"},
              {DB_IPORT_CLK, 0, "clk"},
              {DB_IPORT_SCLR, 0, "sclr"},
              {DB_IPORT_SCLR1, 0, "sclr1"},
              {DB_IPORT_ENA, 0, "ena"}},
             {{DB_OPORT_REG_OUT, 0, "q"}}),
        atom(5, "ff", "f1", dev.get_ff_site(2, 0, 0),
             {{DB_IPORT_D, 0, "d"}, {DB_IPORT_CLK, 0, "clk"}, {DB_IPORT_SCLR, 0, "sclr"}},
             {{DB_OPORT_REG_OUT, 0, "q"}}),
    });
    // Builds one net record from a driver and sinks given as [atom id, input position]. It adds
    // the -1 that completes a sink entry and leaves the route empty.
    auto net = [](const char* name, int atom, int out, J sinks) {
        J s = J::array();
        for (const J& k : sinks) s.push_back({k[0], k[1], -1});
        return J{{"name", name}, {"driver", {atom, out}}, {"sinks", s}, {"route", J::array()}};
    };
    // For example, q1 leaves output 0 of atom 5 (f1) and reaches inputs 2, 3 and 4 of atom 4 (f0),
    // which are sclr, sclr1 and ena. c0 leaves output 1 of atom 2, the carry out of add0.
    j["nets"] = J::array({
        net("clk", 0, 0, {{4, 1}, {5, 1}}),
        net("a", 1, 0, {{2, 0}, {5, 2}}),
        net("q1", 5, 0, {{4, 2}, {4, 3}, {4, 4}}),
        net("add0", 2, 0, {{4, 0}}),
        net("c0", 2, 1, {{3, 0}}),
        net("add1", 3, 0, {{5, 0}}),
    });
    j["clocks"] = J::array({{{"name", "clk"}, {"source", 0}, {"period", 1000}, {"waveform", {0, 500}}}});
    return j;
}

// Passes the design through a file because the reader takes a path. The file is gone on return, so
// a second call can reuse the name while the first design is still in use.
std::unique_ptr<DESIGN> l_read_json(const nlohmann::json& j)
{
    const std::string path = l_write("sites.design.json", j.dump(1));
    std::unique_ptr<DESIGN> d = design_read_file(path);
    std::remove(path.c_str());
    return d;
}

// Lets an edge without a source node show up as text in a comparison instead of crashing the test.
std::string l_name(const TDB_NODE* n) { return n == nullptr ? "<null>" : n->get_name(); }

}  // namespace

TEST(HostLabSiteDesign, SitesReadAndWriteBack)
{
    std::unique_ptr<DESIGN> d = l_read_json(l_site_design());
    // Refers to the design's own device, so the site added further down is visible through it as
    // well.
    const DEV_DEVICE& dev = *d->device;
    ASSERT_EQ(dev.get_num_lab_reg_sites(), 4);
    struct CASE
    {
        int x, y;
        const char* port;
        int type;
    };
    // The file gave no types, so the last column checks what the reader derived from the names: 0
    // for sclr0, 1 for ena0, 2 for carry0.
    const CASE cases[] = {{1, 0, "sclr0", 0}, {1, 0, "ena0", 1}, {1, 0, "carry0", 2}, {1, 1, "sclr0", 0}};
    for (const CASE& c : cases) {
        const DEV_LAB_REG_SITE* s = dev.find_lab_reg_site(dev.find_lab_reg_site_on_port(c.x, c.y, c.port));
        ASSERT_NE(s, nullptr) << c.port;
        EXPECT_EQ(s->lab_type, c.type) << c.port;
    }
    // A site of another type and an atom placed at a site survive a round trip.
    d->device->add_lab_reg_site(2, 1, 9, "spare");
    // Moves f1 from its flip-flop site to the register site in block (1, 1), so the location to be
    // kept is a gid with the register site bit.
    d->atoms->get_atom(5)->set_location_index(static_cast<int>(dev.find_lab_reg_site_on_port(1, 1, "sclr0")));
    const std::string path = l_tmp("round.design.json");
    design_write_file(*d, path);
    std::unique_ptr<DESIGN> back = design_read_file(path);
    std::remove(path.c_str());
    // The fifth site is the spare one. Its port names no type, so the type 9 can come back only if
    // the file states it.
    ASSERT_EQ(back->device->get_num_lab_reg_sites(), 5);
    for (int n = 0; n < 5; ++n) {
        // A site's gid is the marker bit plus its number in the order of declaration. The order
        // must survive the round trip too, or atom locations stored as gids would point at
        // different sites.
        const unsigned int gid = DEV_LAB_REG_GID_BIT | static_cast<unsigned int>(n);
        const DEV_LAB_REG_SITE* a = dev.find_lab_reg_site(gid);
        const DEV_LAB_REG_SITE* b = back->device->find_lab_reg_site(gid);
        EXPECT_EQ(std::tie(a->x, a->y, a->index, a->lab_type, a->port),
                  std::tie(b->x, b->y, b->index, b->lab_type, b->port));
    }
    EXPECT_EQ(back->atoms->get_atom(5)->get_location_index(), d->atoms->get_atom(5)->get_location_index());
}

TEST(HostLabSiteDesign, BadSiteDeclarationsAreRejected)
{
    const nlohmann::json good = l_site_design();
    struct CASE
    {
        nlohmann::json sites;
        std::string error;
    };
    // Entries are counted from 0, so an error in the second one names site 1. A port without a
    // type needs a known name followed by a number and nothing else: sclr and sclr0x both fail. A
    // given type does not excuse an empty port, nor a port the block already has.
    const CASE cases[] = {
        {"all", ": lab_register_sites is not a list"},
        {{{1, 0}}, ": logic-block register site 0 is not [x, y, port] or [x, y, port, type]"},
        {{{1, 0, "sclr0", 0, 1}}, ": logic-block register site 0 is not [x, y, port] or [x, y, port, type]"},
        {{{1, 0, "sclr0", "0"}}, ": logic-block register site 0 is not [x, y, port] or [x, y, port, type]"},
        {{{1, 0, "sclr0"}, {0, 0, "sclr0"}}, ": logic-block register site 1 does not lie in a logic block"},
        {{{3, 0, "sclr0"}}, ": logic-block register site 0 does not lie in a logic block"},  // RAM column
        {{{1, 2, "sclr0"}}, ": logic-block register site 0 does not lie in a logic block"},
        {{{1, 0, "sclr"}}, ": logic-block register site 0 has port 'sclr', which names no type"},
        {{{1, 0, "sclr0x"}}, ": logic-block register site 0 has port 'sclr0x', which names no type"},
        {{{1, 0, "", 1}}, ": logic-block register site 0 has an empty port name"},
        {{{1, 0, "ena0"}, {1, 0, "ena0", 1}}, ": logic-block register site 1 repeats port 'ena0' of block 1,0"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.sites.dump());
        // Works on a copy, so that each row has exactly one thing wrong and earlier rows leave no
        // trace.
        nlohmann::json bad = good;
        bad["device"]["lab_register_sites"] = c.sites;
        const std::string path = l_write("bad.design.json", bad.dump(1));
        // The message begins with the path of the file read, so the expected text is put together
        // here and not in the table.
        rtm_test_expect_input_error([&] { design_read_file(path); }, path + c.error);
        std::remove(path.c_str());
    }
}

// Every node the timing netlist shows as a site is found again the way the
// engine finds logic-block sites: by the node's name after its last '~', or
// else by the text after the last '/' of its device port reference, at its
// atom's block.
TEST(HostLabSiteDesign, TheTimingNetlistShowsTheSitesAtomsUse)
{
    std::unique_ptr<DESIGN> d = l_read_json(l_site_design());
    // The lookups below go through the current device. Declared after d, this guard clears it
    // before the design and its device are destroyed.
    const CURRENT_DEVICE current(d->device.get());
    const DESIGN_TIMING t = design_build_timing(*d);
    const TDB_NETLIST& nl = *t.netlist;
    const std::unique_ptr<U2B2_TIMING_UTIL> util = U2B2_TIMING_UTIL::create_util(d->device->get_family_enum());
    std::map<std::string, const TDB_NODE*> by_name;
    std::map<std::string, std::string> found;  // node name -> site port
    for (int id = 0; id < nl.get_node_count(); ++id) {
        const TDB_NODE* n = nl.get_node(id);
        if (n == nullptr) continue;
        by_name[n->get_name()] = n;
        const CDB_ATOM_NODE* a = tdb_get_atom_from_node(&nl, n);
        if (a == nullptr || a->get_location_index() < 0) continue;
        DEV_PLACE_INFO p;
        ASSERT_TRUE(d->device->get_place_info(static_cast<unsigned int>(a->get_location_index()), p));
        // Without a '~', rfind returns npos and adding 1 wraps to 0, so the whole name is kept.
        // "f0~sclr0" gives sclr0; "add0|cout" stays as it is, matches no port, and goes on to the
        // port reference.
        std::string name = n->get_name().substr(n->get_name().rfind('~') + 1);
        int gid = util->find_lab_drix_gid(name, p.x, p.y);
        // The second way in: the reference of add0|cout reads LAB_X1_Y0/carry0, which gives
        // carry0. A node with a reference must lead to a site, so a miss here is a failure and not
        // a skip.
        if (gid == -1 && n->get_device_port_ref() != -1) {
            const std::string text = d->device->get_port_reference_text(n->get_device_port_ref());
            name = text.substr(text.rfind('/') + 1);
            gid = util->find_lab_drix_gid(name, p.x, p.y);
            EXPECT_NE(gid, -1) << text;
        }
        if (gid != -1) {
            EXPECT_EQ(d->device->find_lab_reg_site(static_cast<unsigned int>(gid))->port, name);
            found[n->get_name()] = name;
        }
    }
    // f1's block has no site, add1's carry site is not declared, the block
    // (1, 1) site is used by nobody.
    EXPECT_EQ(found, (std::map<std::string, std::string>{
                         {"f0~sclr0", "sclr0"}, {"f0~ena0", "ena0"}, {"add0|cout", "carry0"}}));
    EXPECT_EQ(d->device->get_port_reference_text(by_name.at("add0|cout")->get_device_port_ref()), "LAB_X1_Y0/carry0");
    EXPECT_EQ(by_name.at("add1|cout")->get_device_port_ref(), -1);

    // The site nodes are buried nodes of f0's cell on the way into its register.
    auto fanins = [&](const TDB_NODE* n) {
        std::vector<std::pair<std::string, int>> out;
        for (TDB_EDGE_ITER it = n->begin_fanin(); it != TDB_NODE::end_edges(); ++it)
            out.push_back({l_name((*it)->get_src_node(&nl)), (*it)->get_fanin_type()});
        // Sorting makes the comparisons independent of the order in which edges were created. In
        // the expected lists '|' sorts before '~', so f0's pins come before its site nodes.
        std::sort(out.begin(), out.end());
        return out;
    };
    using F = std::vector<std::pair<std::string, int>>;
    for (const char* site : {"f0~sclr0", "f0~ena0"}) {
        const TDB_NODE* n = by_name.at(site);
        EXPECT_TRUE(n->is_sta_type(TDB_BURIED_TYPE)) << site;
        EXPECT_EQ(n->get_atom_id(), 4) << site;
        EXPECT_EQ(tdb_get_node_info(n)->get_name(), found[site]);
        EXPECT_EQ(n->fanout_edges_size(), 1) << site;
    }
    // Both clear pins of f0 meet in the one sclr0 node, which then has a single edge into the
    // register. The edges into the site are combinational, and the one out of it is synchronous.
    EXPECT_EQ(fanins(by_name.at("f0~sclr0")),
              (F{{"f0|sclr", TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB}, {"f0|sclr1", TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB}}));
    EXPECT_EQ(fanins(by_name.at("f0~ena0")), (F{{"f0|ena", TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB}}));
    EXPECT_EQ(fanins(by_name.at("f0")), (F{{"f0|clk", TDB_EDGE_FANIN_TYPE_CLOCK},
                                           {"f0|d", TDB_EDGE_FANIN_TYPE_SYNCH},
                                           {"f0~ena0", TDB_EDGE_FANIN_TYPE_SYNCH},
                                           {"f0~sclr0", TDB_EDGE_FANIN_TYPE_SYNCH}}));
    // With no site in its block, f1 has its clear pin connected straight to the register.
    EXPECT_EQ(fanins(by_name.at("f1")), (F{{"f1|clk", TDB_EDGE_FANIN_TYPE_CLOCK},
                                           {"f1|d", TDB_EDGE_FANIN_TYPE_SYNCH},
                                           {"f1|sclr", TDB_EDGE_FANIN_TYPE_SYNCH}}));

    // The sites add nothing to the timing: f1 to f0 through the clear and
    // enable paths times as without them.
    nlohmann::json plain = l_site_design();
    // The reference design differs in nothing but the missing sites, so any change in slack would
    // come from them.
    plain["device"].erase("lab_register_sites");
    const std::unique_ptr<DESIGN> p = l_read_json(plain);
    const DESIGN_TIMING pt = design_build_timing(*p);
    ASSERT_TRUE(t.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    ASSERT_TRUE(pt.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    for (int c = 0; c < nl.get_num_corners(); ++c) {
        // The design has one clock, so the first result is the one to compare.
        const STA_CLOCK_RESULT& r = t.engine->get_clock_results(t.engine->find_analysis(1, nl.get_corner(c)))[0];
        const STA_CLOCK_RESULT& q =
            pt.engine->get_clock_results(pt.engine->find_analysis(1, pt.netlist->get_corner(c)))[0];
        // Keeps the comparison from passing emptily: if no path were timed, both designs would
        // report the unconstrained value and be equal.
        EXPECT_NE(r.setup_wns, TDB_UNCONSTRAINED_SLACK);
        EXPECT_EQ(std::make_pair(r.setup_wns, r.hold_wns), std::make_pair(q.setup_wns, q.hold_wns));
    }
}

TEST(HostLabSiteDesign, AFlipFlopsRegisterTimingSitsOnItsOwnEdges)
{
    // f0 has its clear and enable paths through register sites, f1 none.
    std::unique_ptr<DESIGN> d = l_read_json(l_site_design());
    const CURRENT_DEVICE current(d->device.get());
    for (const int hold_reduction : {0, 40}) {
        SCOPED_TRACE(hold_reduction);
        cfg_set_value("tdb_global_hold_reduction", std::to_string(hold_reduction));
        const DESIGN_TIMING t = design_build_timing(*d);
        // The setting is global and is needed only while the timing is built, as the edges keep
        // the resulting delays. Clearing it here keeps it from reaching the next round and other
        // tests.
        cfg_unset_value("tdb_global_hold_reduction");
        const TDB_NETLIST& nl = *t.netlist;
        for (const int atom : {4, 5}) {
            const TDB_NODE* reg = nl.get_node(t.atom_registers[static_cast<size_t>(atom)].front());
            // No cell record to read besides the edges.
            EXPECT_EQ(nl.get_cell_from_tdb_node(reg)->get_sta_cell_info(), nullptr);
            for (int c = 0; c < nl.get_num_corners(); ++c) {
                const TDB_STA_REGISTER_TIMING& r = d->corners[static_cast<size_t>(c)].reg;
                auto delays = [&](const TDB_EDGE* e) {
                    // Collects the four delays of an edge at this corner. In the expected values
                    // below they form two pairs of maximum and minimum, and both pairs are the
                    // same.
                    std::array<int, 4> v{};
                    e->get_4_delays(v[0], v[1], v[2], v[3], nl.get_corner(c));
                    return v;
                };
                using D = std::array<int, 4>;
                int outs = 0, data = 0;
                for (TDB_EDGE_ITER it = reg->begin_fanout(); it != TDB_NODE::end_edges(); ++it, ++outs)
                    EXPECT_EQ(delays(*it), (D{r.tco_max, r.tco_min, r.tco_max, r.tco_min}));
                for (TDB_EDGE_ITER it = reg->begin_fanin(); it != TDB_NODE::end_edges(); ++it) {
                    const TDB_EDGE* e = *it;
                    if (e->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK) {
                        // The clock edge carries no delay, so the register's setup and hold
                        // figures are not counted twice.
                        EXPECT_EQ(delays(e), (D{0, 0, 0, 0}));
                        continue;
                    }
                    ++data;
                    // Setup is added to the maximum delay and hold taken from the minimum. With no
                    // reduction the minimum is -th; with 40 it is 40 - th, which raises the hold
                    // slack by 40. The edges from site nodes carry the same figures as those
                    // straight from a pin.
                    EXPECT_EQ(delays(e), (D{r.tsu, hold_reduction - r.th, r.tsu, hold_reduction - r.th}))
                        << l_name(e->get_src_node(&nl));
                    // The paths into a site carry nothing of the register.
                    const TDB_NODE* src = e->get_src_node(&nl);
                    // A source without an input terminal is a site node, since pins have theirs.
                    // Its incoming edges must be zero, or paths through a site would be longer
                    // than direct ones.
                    if (src->get_iterm() == nullptr) {
                        for (TDB_EDGE_ITER in = src->begin_fanin(); in != TDB_NODE::end_edges(); ++in)
                            EXPECT_EQ(delays(*in), (D{0, 0, 0, 0})) << l_name(src);
                    }
                }
                EXPECT_EQ(outs, 1);
                // f0 has four data pins but three data edges, d, sclr0 and ena0, because its two
                // clears share a site node. f1 has d and its clear.
                EXPECT_EQ(data, atom == 4 ? 3 : 2);
            }
        }
    }
}
