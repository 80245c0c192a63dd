// An open design: a design and its timing analysis
// installed into the stand-in host services the way the host's compile
// sets them up for the retimer stage, so that the engine finds them:
//   - the current device, the project facade (with the host's default
//     project assignments) and its compile point holding the atom netlist,
//     the compile-utility framework's facade;
//   - the timing database manager's current netlist and engine;
//   - the current design at the "retimed" target snapshot, with its top
//     partition "|" holding the port mapper's model;
//   - the run context with the facade, the atom netlist, the host's
//     atom-modification utility and flow flag 0 set:
//     the stand-in's designs are post-route designs whose timing netlist
//     already holds the logic-block register-site nodes;
//   - the device timing model of each corner (host/fdi).
// The destructor takes everything out again. One session at a time.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/amm/amm_atom_mod_utility.h"
#include "host/cmp/cmp.h"
#include "host/design/design.h"
#include "host/rtm_env/rtm_env.h"

// Reads a BLIF netlist (*.blif) or a design file; clock periods (ps) by
// name replace the design's own (a design file must have the clock). Reader
// warnings are appended to `warnings` when given. Bad input throws
// DESIGN_INPUT_ERROR.
std::unique_ptr<DESIGN> design_load(const std::string& path, const std::map<std::string, int>& clocks,
                                    std::vector<std::string>* warnings);

class DESIGN_SESSION
{
public:
    DESIGN_SESSION(std::unique_ptr<DESIGN> design, DESIGN_TIMING timing);
    // A session of the empty design (design_empty): the project of a host
    // that has opened no design yet.
    static std::unique_ptr<DESIGN_SESSION> open_empty();
    ~DESIGN_SESSION();
    DESIGN_SESSION(const DESIGN_SESSION&) = delete;
    DESIGN_SESSION& operator=(const DESIGN_SESSION&) = delete;

    DESIGN& design() { return *m_design; }
    DESIGN_TIMING& timing() { return m_timing; }
    CMP_FACADE& facade() { return m_facade; }
    RTM_ENV& env() { return m_env; }

private:
    std::unique_ptr<DESIGN> m_design;
    DESIGN_TIMING m_timing;
    CMP_FACADE m_facade;
    AMM_ATOM_MOD_UTILITY m_amm_atom_mod_utility;
    RTM_ENV m_env;
};
