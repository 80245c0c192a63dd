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

// How another netlist's cycles compare with a reference's.
struct RTM_TEST_COMPARISON
{
    enum KIND
    {
        SAME,
        DIFFERENT,      // other ports, or an output bit that differs
        NOT_SIMULATED,  // a netlist the simulator refuses, or a run that stopped
    };
    KIND kind = SAME;
    std::string message;  // the first difference, or why not simulated
    size_t compared = 0;  // output bits compared
    size_t bits = 0;      // output bits of all cycles
};

// The cycles of a reference netlist, simulated once from power-up with
// seeded inputs, to compare other netlists with.
class RTM_TEST_REFERENCE_CYCLES
{
public:
    RTM_TEST_REFERENCE_CYCLES(const CDB_ATOM_NETLIST& reference, int cycles, unsigned seed)
        : m_cycles(cycles),
          m_seed(seed)
    {
        RTM_TEST_CYCLE_SIM sim(reference);
        m_error = sim.error();
        m_inputs = sim.input_names();
        m_outputs = sim.output_names();
        m_rows = sim.run(cycles, seed);
    }

    // `other` has the reference's ports and gives its outputs on every
    // cycle of the same inputs; the failure names the first cycle and
    // output that differ.
    testing::AssertionResult same_as(const CDB_ATOM_NETLIST& other) const
    {
        const RTM_TEST_COMPARISON c = compare(other, RTM_TEST_CYCLE_SIM::FROM_POWER_UP);
        if (c.kind == RTM_TEST_COMPARISON::SAME) return testing::AssertionSuccess();
        return testing::AssertionFailure() << c.message;
    }

    // `other` run from `start`: each output bit it knows on a cycle must
    // be the reference's (from power-up every bit is known). The message of
    // a difference names the first cycle and output: "cycle C, output O:
    // REFERENCE vs OTHER".
    RTM_TEST_COMPARISON compare(const CDB_ATOM_NETLIST& other, RTM_TEST_CYCLE_SIM::START start) const
    {
        RTM_TEST_COMPARISON c;
        const auto result = [&c](RTM_TEST_COMPARISON::KIND kind, const std::string& message) {
            c.kind = kind;
            c.message = message;
            return c;
        };
        if (!m_error.empty()) return result(RTM_TEST_COMPARISON::NOT_SIMULATED, "reference: " + m_error);
        RTM_TEST_CYCLE_SIM sim(other);
        if (!sim.error().empty()) return result(RTM_TEST_COMPARISON::NOT_SIMULATED, "other: " + sim.error());
        const auto listed = [](const std::vector<std::string>& names) {
            std::string s;
            for (const std::string& n : names) s += " " + n;
            return s;
        };
        if (sim.input_names() != m_inputs)
            return result(RTM_TEST_COMPARISON::DIFFERENT,
                          "the input ports differ:" + listed(m_inputs) + " vs" + listed(sim.input_names()));
        if (sim.output_names() != m_outputs)
            return result(RTM_TEST_COMPARISON::DIFFERENT,
                          "the output ports differ:" + listed(m_outputs) + " vs" + listed(sim.output_names()));
        const std::vector<std::vector<int>> rows = sim.run(m_cycles, m_seed, start);
        if (m_rows.size() != static_cast<size_t>(m_cycles) || rows.size() != m_rows.size())
            return result(RTM_TEST_COMPARISON::NOT_SIMULATED, "a run stopped early: " + sim.error());
        c.bits = rows.size() * m_outputs.size();
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t k = 0; k < m_outputs.size(); ++k) {
                if (rows[r][k] == RTM_TEST_CYCLE_SIM::X) continue;
                ++c.compared;
                if (rows[r][k] != m_rows[r][k])
                    return result(RTM_TEST_COMPARISON::DIFFERENT, "cycle " + std::to_string(r) + ", output " +
                                                                      m_outputs[k] + ": " + std::to_string(m_rows[r][k]) +
                                                                      " vs " + std::to_string(rows[r][k]));
            }
        return c;
    }

private:
    int m_cycles;
    unsigned m_seed;
    std::string m_error;
    std::vector<std::string> m_inputs, m_outputs;
    std::vector<std::vector<int>> m_rows;
};

// Both netlists simulated from power-up with the same seeded inputs give the
// same outputs on each of `cycles` cycles.
inline testing::AssertionResult rtm_test_same_cycles(const CDB_ATOM_NETLIST& reference, const CDB_ATOM_NETLIST& other,
                                                     int cycles, unsigned seed)
{
    return RTM_TEST_REFERENCE_CYCLES(reference, cycles, seed).same_as(other);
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
    const RTM_TEST_REFERENCE_CYCLES expected(reference, cycles, seed);
    EXPECT_TRUE(expected.same_as(*design.atoms)) << "the design itself";
    const RTM_TEST_WRITTEN_FORMS forms = rtm_test_written_forms(design, tag);
    ASSERT_TRUE(forms.design_file && forms.blif);
    EXPECT_TRUE(expected.same_as(*forms.design_file->atoms)) << "the design file";
    EXPECT_TRUE(expected.same_as(*forms.blif->atoms)) << "the BLIF";
}

// The files a run wrote (a design file and a BLIF, either path may be empty)
// each behave like `reference`.
inline void rtm_test_expect_equivalent_files(const CDB_ATOM_NETLIST& reference, const std::string& design_path,
                                             const std::string& blif_path, int cycles, unsigned seed)
{
    const RTM_TEST_REFERENCE_CYCLES expected(reference, cycles, seed);
    try {
        if (!design_path.empty()) {
            EXPECT_TRUE(expected.same_as(*design_read_file(design_path)->atoms)) << design_path;
        }
        if (!blif_path.empty()) {
            BLIF_IMPORT_OPTIONS options;
            options.placement = BLIF_PLACEMENT_FILE_ORDER;
            std::vector<std::string> warnings;
            EXPECT_TRUE(expected.same_as(*blif_import(blif_path, options, &warnings)->atoms)) << blif_path;
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}
