// Run-state tests on small designs given as BLIF text.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/design/design.h"
#include "host/design/design_session.h"

// A register chain a -> q1 -> q2 -> n -> q3 -> z: q1 -> q2 is routing only,
// n is a LUT (an inverter) between q2 and q3, z a buffer after q3.
inline const char* const s_register_chain_blif = R"(.model register_chain
.inputs a
.outputs z
.latch a q1 0
.latch q1 q2 0
.names q2 n
0 1
.latch n q3 0
.names q3 z
1 1
.end
)";

// Writes `blif` to `path` and opens the design with its timing netlist
// through the host's design session. The caller removes the file.
inline std::unique_ptr<DESIGN_SESSION> rtm_test_blif_session(const std::string& path, const char* blif)
{
    std::ofstream(path) << blif;
    std::unique_ptr<DESIGN> design = design_load(path, {}, nullptr);
    DESIGN_TIMING timing = design_build_timing(*design);
    return std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
}

// The session's atom with the hierarchical name; a test failure and null
// when there is none.
inline const CDB_ATOM_NODE* rtm_test_atom(DESIGN_SESSION& session, const std::string& name)
{
    for (const CDB_ATOM_NODE* a : session.design().atoms->nodes())
        if (a->get_string_hpath() == name) return a;
    ADD_FAILURE() << "no atom " << name;
    return nullptr;
}
