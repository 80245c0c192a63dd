// The BLIF importer's wirelength placement: legal, deterministic, shorter than
// file order, and a clear error when the device is too small.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/design/design.h"
#include "host/design/placement.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "tests/support/rtm_test_generated_blif.h"

namespace {

const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";
const char* const l_names[] = {"s27", "s298", "s1196", "s5378", "s9234"};

std::string l_tmp(const std::string& name)
{
    return testing::TempDir() + "h6place_" + std::to_string(::getpid()) + "_" + name;
}

std::string l_read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::unique_ptr<DESIGN> l_import(const std::string& path, BLIF_PLACEMENT placement = BLIF_PLACEMENT_WIRELENGTH)
{
    BLIF_IMPORT_OPTIONS o;
    o.placement = placement;
    return blif_import(path, o, nullptr);
}

// Two clocks, a latch, LUT-register pairs, a LUT feeding a register and a
// LUT, and three RAMs.
std::string l_mixed_blif()
{
    const std::string path = l_tmp("mixed.blif");
    std::ofstream(path) << ".model mixed\n"
                           ".inputs a b c1 c2\n"
                           ".outputs o1 o2 o3 q3\n"
                           ".names a b n1\n11 1\n"
                           ".latch n1 q1 re c1 0\n"
                           ".names q1 b n2\n10 1\n"
                           ".latch n2 q2 re c2 1\n"
                           ".names n2 q2 n3\n01 1\n"
                           ".latch n3 q3 ah c1 0\n"
                           ".subckt single_port_ram clk=c1 we=q1 addr[0]=q2 data[0]=n3 out[0]=o1\n"
                           ".subckt single_port_ram clk=c1 we=a addr[0]=n1 data[0]=b out[0]=o2\n"
                           ".subckt single_port_ram clk=c2 we=b addr[0]=o1 data[0]=o2 out[0]=o3\n"
                           ".end\n";
    return path;
}

// Every atom on a site of its kind, one atom per site; a LUT whose only sink
// is a register's data input in that register's site pair.
void l_expect_legal(const CDB_ATOM_NETLIST& atoms, const DEV_DEVICE& device)
{
    std::set<int> used;
    for (const auto& a : atoms.atom_list()) {
        SCOPED_TRACE(a->get_string_hpath());
        DEV_PLACE_INFO p;
        ASSERT_TRUE(device.get_place_info(static_cast<unsigned int>(a->get_location_index()), p));
        EXPECT_TRUE(used.insert(a->get_location_index()).second);
        const std::map<CDB_ATOM_KIND, DEV_SITE_KIND> site = {
            {CDB_ATOM_KIND_LUT, DEV_SITE_LUT},  {CDB_ATOM_KIND_FF, DEV_SITE_FF},     {CDB_ATOM_KIND_LATCH, DEV_SITE_FF},
            {CDB_ATOM_KIND_INPUT, DEV_SITE_IO}, {CDB_ATOM_KIND_OUTPUT, DEV_SITE_IO}, {CDB_ATOM_KIND_RAM, DEV_SITE_RAM}};
        EXPECT_EQ(p.kind, site.at(a->get_kind()));
        if (a->get_kind() != CDB_ATOM_KIND_LUT) continue;
        const CDB_ATOM_OTERM* o = a->oterms().front().get();
        if (o->fanout().size() != 1 || o->fanout().front()->get_port_type() != DB_IPORT_D) continue;
        DEV_PLACE_INFO r;
        ASSERT_TRUE(device.get_place_info(
            static_cast<unsigned int>(o->fanout().front()->get_my_node()->get_location_index()), r));
        EXPECT_EQ(r.kind, DEV_SITE_FF);
        EXPECT_EQ(std::make_tuple(r.x, r.y, r.index), std::make_tuple(p.x, p.y, p.index));
    }
}

// The design's fmax (MHz): the worst self-transfer period over clocks and
// corners.
double l_fmax(const DESIGN& d)
{
    DESIGN_TIMING t = design_build_timing(d);
    t.engine->perform_analysis(STA_ANALYSIS_SETUP);
    double period = 0.0;
    for (int c = 0; c < t.netlist->get_num_corners(); ++c)
        for (const STA_CLOCK_RESULT& r :
             t.engine->get_clock_results(t.engine->find_analysis(STA_ANALYSIS_SETUP, t.netlist->get_corner(c))))
            if (r.has_self_transfer) period = std::max(period, r.min_period);
    return period > 0.0 ? 1e6 / period : 0.0;
}

// A netlist of `luts` 4-input LUTs, a quarter of them registered, each
// reading earlier signals mostly from near it in file order: large enough
// that the placer cuts, multiplies and times on several threads.
std::string l_generated_blif(int luts)
{
    const std::string path = l_tmp("generated.blif");
    rtm_test_write_generated_blif(path, luts, 32, 100);
    return path;
}

}  // namespace

TEST(HostPlacement, EveryAtomOnALegalSiteOfItsOwn)
{
    for (const char* name : l_names) {
        SCOPED_TRACE(name);
        std::unique_ptr<DESIGN> d = l_import(l_examples + name + ".blif");
        l_expect_legal(*d->atoms, *d->device);
    }
    const std::string mixed = l_mixed_blif();
    std::unique_ptr<DESIGN> d = l_import(mixed);
    l_expect_legal(*d->atoms, *d->device);
    int rams = 0;
    for (const auto& a : d->atoms->atom_list()) rams += a->is_ram() ? 1 : 0;
    EXPECT_EQ(rams, 3);
    std::remove(mixed.c_str());
}

TEST(HostPlacement, TwoImportsWriteByteIdenticalDesignFiles)
{
    for (const char* name : {"s1196", "s9234"}) {
        SCOPED_TRACE(name);
        const std::string a = l_tmp("a.design.json"), b = l_tmp("b.design.json");
        design_write_file(*l_import(l_examples + name + ".blif"), a);
        design_write_file(*l_import(l_examples + name + ".blif"), b);
        const std::string text = l_read(a);
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(text == l_read(b));
        // And the placement is not file order's.
        const std::string c = l_tmp("c.design.json");
        design_write_file(*l_import(l_examples + name + ".blif", BLIF_PLACEMENT_FILE_ORDER), c);
        EXPECT_FALSE(text == l_read(c));
        for (const std::string& p : {a, b, c}) std::remove(p.c_str());
    }
}

// Every atom's site, on one thread and on several, for an example and a
// netlist large enough for the placer's parallel steps.
TEST(HostPlacement, SitesAreTheSameOnOneThreadAndOnSeveral)
{
    const std::string generated = l_generated_blif(8000);
    for (const std::string& path : {l_examples + "s9234.blif", generated}) {
        SCOPED_TRACE(path);
        std::unique_ptr<DESIGN> d[2];
        std::vector<int> sites[2];
        for (int k = 0; k < 2; ++k) {
            PUT_SCOPED_PARALLEL_CLAIM claim(k == 0 ? 1 : 4, 0, false);
            d[k] = l_import(path);
            for (const auto& a : d[k]->atoms->atom_list()) sites[k].push_back(a->get_location_index());
        }
        EXPECT_FALSE(sites[0].empty());
        EXPECT_EQ(sites[0], sites[1]);
        l_expect_legal(*d[1]->atoms, *d[1]->device);
    }
    std::remove(generated.c_str());
}

TEST(HostPlacement, WirelengthAtMostHalfOfFileOrderOnTheLargerExamples)
{
    for (const char* name : {"s5378", "s9234"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<DESIGN> wl = l_import(l_examples + name + ".blif");
        std::unique_ptr<DESIGN> fo = l_import(l_examples + name + ".blif", BLIF_PLACEMENT_FILE_ORDER);
        const long long w = design_placement_wirelength(*wl->atoms, *wl->device);
        const long long f = design_placement_wirelength(*fo->atoms, *fo->device);
        EXPECT_GT(w, 0);
        EXPECT_LE(2 * w, f) << w << " vs " << f;
    }
}

TEST(HostPlacement, ADeviceTooSmallIsAClearErrorNotAnOverlap)
{
    // 3 LUTs and 3 registers (no pairs: each LUT has two sinks), 8 I/O
    // atoms, 3 RAMs.
    const std::string mixed = l_mixed_blif();
    std::unique_ptr<DESIGN> d = l_import(mixed, BLIF_PLACEMENT_FILE_ORDER);
    struct CASE
    {
        int columns, rows, sites;
        const char* error;
    } cases[] = {
        {3, 2, 1, "mixed: 3 logic blocks do not fit the device's 2 logic blocks"},
        {4, 3, 1, "mixed: 8 I/O atoms do not fit the device's 6 I/O sites"},
        {3, 2, 4, "mixed: 3 RAMs do not fit the device's 2 RAM sites"},
        {3, 4, 1, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.columns * 100 + c.rows * 10 + c.sites);
        DESIGN_PLACER placer(*d->atoms, c.sites);
        DEV_DEVICE device(c.columns, c.rows, c.sites);
        if (c.error == nullptr) {
            EXPECT_EQ(placer.get_num_logic_blocks(), 3);
            placer.place(device, "mixed");
            l_expect_legal(*d->atoms, device);
            continue;
        }
        try {
            placer.place(device, "mixed");
            ADD_FAILURE() << "placed";
        } catch (const DESIGN_INPUT_ERROR& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    std::remove(mixed.c_str());
}

TEST(HostPlacement, FmaxNeverBelowFileOrderAndWellAboveItOnTheLargerExamples)
{
    // The timing passes shorten the critical paths: the larger examples gain
    // at least half again over file order.
    const std::map<std::string, double> gain = {{"s5378", 1.5}, {"s9234", 1.5}};
    for (const char* name : l_names) {
        SCOPED_TRACE(name);
        const double wl = l_fmax(*l_import(l_examples + name + ".blif"));
        const double fo = l_fmax(*l_import(l_examples + name + ".blif", BLIF_PLACEMENT_FILE_ORDER));
        EXPECT_GT(fo, 0.0);
        EXPECT_GE(wl, fo);
        if (gain.count(name) != 0) {
            EXPECT_GE(wl, gain.at(name) * fo) << wl << " vs " << fo;
        }
    }
}
