// Equivalence checks with the cycle simulator: a reference atom netlist
// against another netlist, or against a design and the forms it is written
// in (the design file read back, the BLIF imported again). A retimed
// session, or the files a retime wrote, are checked the same way against the
// original design.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/design/design.h"
#include "tests/support/rtm_test_cycle_sim.h"

// Both netlists simulated from power-up with the same seeded inputs give the
// same outputs on each of `cycles` cycles; the failure names the first cycle
// and output that differ.
inline testing::AssertionResult rtm_test_same_cycles(const CDB_ATOM_NETLIST& reference, const CDB_ATOM_NETLIST& other,
                                                     int cycles, unsigned seed)
{
    RTM_TEST_CYCLE_SIM a(reference);
    RTM_TEST_CYCLE_SIM b(other);
    if (!a.error().empty()) return testing::AssertionFailure() << "reference: " << a.error();
    if (!b.error().empty()) return testing::AssertionFailure() << "other: " << b.error();
    const auto listed = [](const std::vector<std::string>& names) {
        std::string s;
        for (const std::string& n : names) s += " " + n;
        return s;
    };
    if (a.input_names() != b.input_names())
        return testing::AssertionFailure()
               << "the input ports differ:" << listed(a.input_names()) << " vs" << listed(b.input_names());
    if (a.output_names() != b.output_names())
        return testing::AssertionFailure()
               << "the output ports differ:" << listed(a.output_names()) << " vs" << listed(b.output_names());
    const std::vector<std::vector<int>> x = a.run(cycles, seed);
    const std::vector<std::vector<int>> y = b.run(cycles, seed);
    if (x.size() != static_cast<size_t>(cycles) || y.size() != x.size())
        return testing::AssertionFailure() << "a run stopped early: " << a.error() << b.error();
    const std::vector<std::string> names = a.output_names();
    for (size_t c = 0; c < x.size(); ++c)
        for (size_t k = 0; k < names.size(); ++k)
            if (x[c][k] != y[c][k])
                return testing::AssertionFailure()
                       << "cycle " << c << ", output " << names[k] << ": " << x[c][k] << " vs " << y[c][k];
    return testing::AssertionSuccess();
}

// A design as the host writes and reads it back: through the design file
// (design_write_file, design_read_file) and through BLIF (blif_write_file,
// blif_import). Files go to the test's temporary directory and are removed.
struct RTM_TEST_WRITTEN_FORMS
{
    std::unique_ptr<DESIGN> design_file;
    std::unique_ptr<DESIGN> blif;
};

inline RTM_TEST_WRITTEN_FORMS rtm_test_written_forms(const DESIGN& design, const std::string& tag)
{
    const std::string base = testing::TempDir() + "rtm_forms_" + tag + "_" + std::to_string(::getpid());
    RTM_TEST_WRITTEN_FORMS forms;
    const std::string json = base + ".design.json";
    const std::string blif = base + ".blif";
    try {
        design_write_file(design, json);
        forms.design_file = design_read_file(json);
        blif_write_file(design, blif);
        BLIF_IMPORT_OPTIONS options;
        options.placement = BLIF_PLACEMENT_FILE_ORDER;
        std::vector<std::string> warnings;
        forms.blif = blif_import(blif, options, &warnings);
    } catch (const std::exception& e) {
        ADD_FAILURE() << tag << ": " << e.what();
    }
    std::remove(json.c_str());
    std::remove(blif.c_str());
    return forms;
}

// `design` (a session's, e.g. after a retime), its design file read back and
// its BLIF imported again each behave like `reference` for `cycles` cycles.
inline void rtm_test_expect_equivalent_forms(const CDB_ATOM_NETLIST& reference, const DESIGN& design,
                                             const std::string& tag, int cycles, unsigned seed)
{
    SCOPED_TRACE(tag);
    EXPECT_TRUE(rtm_test_same_cycles(reference, *design.atoms, cycles, seed)) << "the design itself";
    const RTM_TEST_WRITTEN_FORMS forms = rtm_test_written_forms(design, tag);
    ASSERT_TRUE(forms.design_file && forms.blif);
    EXPECT_TRUE(rtm_test_same_cycles(reference, *forms.design_file->atoms, cycles, seed)) << "the design file";
    EXPECT_TRUE(rtm_test_same_cycles(reference, *forms.blif->atoms, cycles, seed)) << "the BLIF";
}

// The files a run wrote (a design file and a BLIF, either path may be empty)
// each behave like `reference`.
inline void rtm_test_expect_equivalent_files(const CDB_ATOM_NETLIST& reference, const std::string& design_path,
                                             const std::string& blif_path, int cycles, unsigned seed)
{
    try {
        if (!design_path.empty()) {
            EXPECT_TRUE(rtm_test_same_cycles(reference, *design_read_file(design_path)->atoms, cycles, seed))
                << design_path;
        }
        if (!blif_path.empty()) {
            BLIF_IMPORT_OPTIONS options;
            options.placement = BLIF_PLACEMENT_FILE_ORDER;
            std::vector<std::string> warnings;
            EXPECT_TRUE(
                rtm_test_same_cycles(reference, *blif_import(blif_path, options, &warnings)->atoms, cycles, seed))
                << blif_path;
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}
