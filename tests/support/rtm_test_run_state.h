// Run-state tests on designs opened through the host's design session:
// small ones given as BLIF text and the bundled examples.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/flow/rtm_flow_state.h"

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

// A single-port RAM whose registered output q feeds a buffer to z.
inline const char* const s_rtm_test_ram_out_blif = R"(.model ram_out
.inputs clk a w
.outputs z
.subckt single_port_ram addr[0]=a clk=clk data[0]=w out[0]=o we=w
.latch o q re clk 0
.names q z
1 1
.end
)";

// Opens the design file with its timing netlist through the host's design
// session.
// `adjust`, when given, edits the design (its timing model, say) before the
// timing netlist is built.
inline std::unique_ptr<DESIGN_SESSION> rtm_test_session(const std::string& path,
                                                        const std::function<void(DESIGN&)>& adjust = {})
{
    std::unique_ptr<DESIGN> design = design_load(path, {}, nullptr);
    if (adjust) adjust(*design);
    DESIGN_TIMING timing = design_build_timing(*design);
    return std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
}

// Writes `blif` to `path` and opens it (rtm_test_session). The caller
// removes the file.
inline std::unique_ptr<DESIGN_SESSION> rtm_test_blif_session(const std::string& path, const char* blif,
                                                             const std::function<void(DESIGN&)>& adjust = {})
{
    std::ofstream(path) << blif;
    return rtm_test_session(path, adjust);
}

// The same with the importer's options (placement, clock periods).
inline std::unique_ptr<DESIGN_SESSION> rtm_test_blif_session(const std::string& path, const char* blif,
                                                             const BLIF_IMPORT_OPTIONS& options,
                                                             const std::function<void(DESIGN&)>& adjust = {})
{
    std::ofstream(path) << blif;
    std::unique_ptr<DESIGN> design = blif_import(path, options, nullptr);
    if (adjust) adjust(*design);
    DESIGN_TIMING timing = design_build_timing(*design);
    return std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
}

// The importer's options for a design routed without register sites at
// the input muxes of logic-block cells (connections inside a block then
// have none): for fixtures that name routed nodes, count slots or expect a
// retiming made on such blocks.
inline BLIF_IMPORT_OPTIONS rtm_test_no_input_mux_sites(BLIF_PLACEMENT placement = BLIF_PLACEMENT_WIRELENGTH)
{
    BLIF_IMPORT_OPTIONS options;
    options.placement = placement;
    options.input_mux_sites = false;
    return options;
}

// Opens a bundled example design (examples/iscas89/NAME.blif), placed as
// `placement` says (and without input mux sites when `input_mux_sites` is
// false).
inline std::unique_ptr<DESIGN_SESSION> rtm_test_example_session(const std::string& name,
                                                                BLIF_PLACEMENT placement = BLIF_PLACEMENT_WIRELENGTH,
                                                                bool input_mux_sites = true)
{
    const std::string path = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name + ".blif";
    if (placement == BLIF_PLACEMENT_WIRELENGTH && input_mux_sites) return rtm_test_session(path);
    BLIF_IMPORT_OPTIONS options;
    options.placement = placement;
    options.input_mux_sites = input_mux_sites;
    std::unique_ptr<DESIGN> design = blif_import(path, options, nullptr);
    DESIGN_TIMING timing = design_build_timing(*design);
    return std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
}

// A bundled example with the given clock periods (ps), placed as the
// importer places it by default.
inline std::unique_ptr<DESIGN_SESSION> rtm_test_example_session_at(const std::string& name,
                                                                   const std::map<std::string, int>& clock_periods)
{
    std::unique_ptr<DESIGN> design =
        design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name + ".blif", clock_periods, nullptr);
    DESIGN_TIMING timing = design_build_timing(*design);
    return std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
}

// A bundled example design open through the host's design session, with
// its parts at hand.
class RTM_TEST_OPEN_EXAMPLE
{
public:
    void open_example(const std::string& name, bool input_mux_sites = true)
    {
        m_session = rtm_test_example_session(name, BLIF_PLACEMENT_WIRELENGTH, input_mux_sites);
        m_design = &m_session->design();
        m_timing = &m_session->timing();
        m_facade = &m_session->facade();
        m_env = &m_session->env();
        m_amu = m_env->get_amm_atom_mod_utility();
    }
    // Closes the session; the parts are null again.
    void close_example() { *this = RTM_TEST_OPEN_EXAMPLE(); }

    std::unique_ptr<DESIGN_SESSION> m_session;
    DESIGN* m_design = nullptr;
    DESIGN_TIMING* m_timing = nullptr;
    CMP_FACADE* m_facade = nullptr;
    RTM_ENV* m_env = nullptr;
    AMM_ATOM_MOD_UTILITY* m_amu = nullptr;
};

// The session's atom with the hierarchical name; a test failure and null
// when there is none.
inline const CDB_ATOM_NODE* rtm_test_atom(DESIGN_SESSION& session, const std::string& name)
{
    for (const CDB_ATOM_NODE* a : session.design().atoms->nodes())
        if (a->get_string_hpath() == name) return a;
    ADD_FAILURE() << "no atom " << name;
    return nullptr;
}

// A post-fit run state built on the session; the build goes on until the
// first part of the engine that is not built yet (any other stop is a test
// failure).
inline std::unique_ptr<RTM_FLOW_STATE> rtm_test_build_post_fit_state(DESIGN_SESSION& session)
{
    auto state = std::make_unique<RTM_FLOW_STATE>(session.design().atoms.get(), &session.facade(), nullptr, nullptr);
    try {
        state->initialize(&session.env(), false);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(std::string(e.expression()).rfind("not built yet: ", 0), 0u) << e.expression();
    }
    return state;
}

// The register nodes of the session's flip-flops, atom by atom, in the
// session's own timing netlist.
inline std::vector<const TDB_NODE*> rtm_test_flip_flop_registers(DESIGN_SESSION& session)
{
    std::vector<const TDB_NODE*> out;
    for (const CDB_ATOM_NODE* a : session.design().atoms->nodes())
        if (a->is_ff())
            for (int id : session.timing().atom_registers[static_cast<size_t>(a->get_id())])
                out.push_back(session.timing().netlist->get_node(id));
    return out;
}
