// Optional design-file values: the routing-register region clock limit of the
// device and the atoms' analytic-placement estimates. Read with defaults,
// written only when set, rejected whole when out of range.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/design/design.h"
#include "tests/support/rtm_test_input_error.h"

namespace {

// The trailing slash lets a bare file name be appended directly.
const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";

// The process id keeps test processes that run at the same time off each other's files, giving
// names such as opt_4711_a.design.json. Within one process the caller has to pass distinct names.
std::string l_tmp(const std::string& name)
{
    return testing::TempDir() + "opt_" + std::to_string(::getpid()) + "_" + name;
}

// A file that cannot be opened reads as empty text without an error here; the JSON parser then
// throws on it.
std::string l_read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Imports anew on each call, so a test may change its design without affecting another.
std::unique_ptr<DESIGN> l_s27() { return blif_import(l_examples + "s27.blif", BLIF_IMPORT_OPTIONS{}, nullptr); }

}  // namespace

TEST(HostDesignOptionalValues, UnsetValuesAreNotWrittenAndReadAsDefaults)
{
    std::unique_ptr<DESIGN> d = l_s27();
    const std::string path = l_tmp("plain.design.json");
    // With 1 as the third argument each atom is written as an object with named fields. The
    // default form writes an atom as a list, on which contains() is false whatever the list holds,
    // so the check below needs the named form.
    design_write_file(*d, path, 1);
    const nlohmann::json j = nlohmann::json::parse(l_read(path));
    EXPECT_FALSE(j["device"].contains("drix_region_clock_limit"));
    for (const nlohmann::json& a : j["atoms"]) EXPECT_FALSE(a.contains("analytic"));

    std::unique_ptr<DESIGN> back = design_read_file(path);
    EXPECT_FALSE(back->device->has_drix_region_clock_limit());
    for (const CDB_ATOM_NODE* a : back->atoms->nodes()) {
        // NaN marks an estimate that was never set. It compares unequal even to itself, so only
        // isnan can test for it.
        EXPECT_TRUE(std::isnan(a->get_analytic_x()));
        EXPECT_TRUE(std::isnan(a->get_analytic_y()));
    }
    std::remove(path.c_str());
}

TEST(HostDesignOptionalValues, SetValuesRoundTripExactly)
{
    std::unique_ptr<DESIGN> d = l_s27();
    d->device->set_drix_region_clock_limit(3);
    const std::vector<CDB_ATOM_NODE*> atoms = d->atoms->nodes();
    // The indexing below needs three atoms, so a smaller design has to stop the test here.
    ASSERT_GE(atoms.size(), 3u);
    // 2.75 is exact in binary but 1.1f is not, so it survives only if the file carries enough
    // digits to give back the same float.
    atoms[0]->set_analytic_xy(1.1f, 2.75f);
    atoms[1]->set_analytic_xy(-1.0f, 0.0f);          // negative: no estimate, still kept
    atoms[2]->set_analytic_xy(std::nanf(""), 4.0f);  // half an estimate is none
    const std::string a = l_tmp("a.design.json"), b = l_tmp("b.design.json");
    design_write_file(*d, a);
    std::unique_ptr<DESIGN> back = design_read_file(a);
    design_write_file(*back, b);
    // Writing what was read must reproduce the first file byte for byte, so a value lost, rounded
    // or reordered by the reader shows up even where no check below names it.
    EXPECT_EQ(l_read(a), l_read(b));

    EXPECT_EQ(back->device->get_drix_region_clock_limit(), 3);
    // Indexing the atoms as before the write relies on the file keeping their order.
    const std::vector<CDB_ATOM_NODE*> read = back->atoms->nodes();
    EXPECT_EQ(read[0]->get_analytic_x(), 1.1f);
    EXPECT_EQ(read[0]->get_analytic_y(), 2.75f);
    EXPECT_EQ(read[1]->get_analytic_x(), -1.0f);
    EXPECT_EQ(read[1]->get_analytic_y(), 0.0f);
    EXPECT_TRUE(std::isnan(read[2]->get_analytic_x()));
    // The y of 4.0 was set, yet it reads back as NaN: a pair with one NaN is dropped whole.
    EXPECT_TRUE(std::isnan(read[2]->get_analytic_y()));
    std::remove(a.c_str());
    std::remove(b.c_str());
}

TEST(HostDesignOptionalValues, OutOfRangeValuesRejectTheWholeFile)
{
    std::unique_ptr<DESIGN> d = l_s27();
    const std::string good = l_tmp("good.design.json");
    // The edits below address atom fields by name, which needs the form with named fields.
    design_write_file(*d, good, 1);
    const nlohmann::json text = nlohmann::json::parse(l_read(good));
    const std::string first = text["atoms"][0]["name"].get<std::string>();
    struct CASE
    {
        const char* what;
        std::function<void(nlohmann::json&)> edit;
        // Holds the message without its leading path, which is put in front when the case runs.
        std::string error;
    };
    // The messages quote the offending value as JSON text, so the string "4" keeps its quotes
    // while 2.5 stands bare.
    const CASE cases[] = {
        {"limit zero", [](nlohmann::json& j) { j["device"]["drix_region_clock_limit"] = 0; },
         ": device field drix_region_clock_limit value 0 is not an integer of at least 1"},
        {"limit negative", [](nlohmann::json& j) { j["device"]["drix_region_clock_limit"] = -2; },
         ": device field drix_region_clock_limit value -2 is not an integer of at least 1"},
        {"limit fraction", [](nlohmann::json& j) { j["device"]["drix_region_clock_limit"] = 2.5; },
         ": device field drix_region_clock_limit value 2.5 is not an integer of at least 1"},
        {"limit text", [](nlohmann::json& j) { j["device"]["drix_region_clock_limit"] = "4"; },
         ": device field drix_region_clock_limit value \"4\" is not an integer of at least 1"},
        {"coordinate text",
         [](nlohmann::json& j) {
             // A braced list becomes a JSON object only if every element is itself a pair starting
             // with a string; here it becomes the array ["1",2].
             j["atoms"][0]["analytic"] = {"1", 2};
         },
         ": atom '" + first + "' has analytic coordinates [\"1\",2], which are not two numbers"},
        {"coordinate null",
         [](nlohmann::json& j) {
             j["atoms"][0]["analytic"] = {1, nullptr};
         },
         ": atom '" + first + "' has analytic coordinates [1,null], which are not two numbers"},
        {"coordinate beyond float",
         [](nlohmann::json& j) {
             // 1e39 fits a double but exceeds the largest float, about 3.4e38, so being a JSON
             // number is not enough to be accepted.
             j["atoms"][0]["analytic"] = {1e39, 0};
         },
         ": atom '" + first + "' has analytic coordinates [1e+39,0], which are not two numbers"},
        {"one coordinate", [](nlohmann::json& j) { j["atoms"][0]["analytic"] = {3}; },
         ": atom '" + first + "' has analytic coordinates [3], which are not two numbers"},
        {"not a list", [](nlohmann::json& j) { j["atoms"][0]["analytic"] = 3; },
         ": atom '" + first + "' has analytic coordinates 3, which are not two numbers"},
        {"element kind text", [](nlohmann::json& j) { j["atoms"][0]["element_kind"] = "401"; },
         ": atom '" + first + "' has element kind \"401\", which is not an integer of at least 0"},
        {"element kind fraction", [](nlohmann::json& j) { j["atoms"][0]["element_kind"] = 401.5; },
         ": atom '" + first + "' has element kind 401.5, which is not an integer of at least 0"},
        {"location element negative", [](nlohmann::json& j) { j["atoms"][0]["location_element"] = -1; },
         ": atom '" + first + "' has location element kind -1, which is not an integer of at least 0"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case edits a fresh copy, so the file holds just that one bad value and the error
        // can come from nothing else.
        nlohmann::json bad = text;
        c.edit(bad);
        const std::string path = l_tmp("bad.design.json");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read.
        std::ofstream(path) << bad.dump(1);
        rtm_test_expect_input_error([&] { design_read_file(path); }, path + c.error);
        std::remove(path.c_str());
    }
    std::remove(good.c_str());
}
