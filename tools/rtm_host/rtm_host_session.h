// The command-line host's open design: a design and its timing analysis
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
//     already holds the logic-block register-site nodes.
// The destructor takes everything out again. One session at a time.
#pragma once

#include <memory>
#include <string>

#include "host/amm/amm_atom_mod_utility.h"
#include "host/cmp/cmp.h"
#include "host/design/design.h"
#include "host/rtm_env/rtm_env.h"

class RTM_HOST_SESSION
{
public:
    RTM_HOST_SESSION(std::unique_ptr<DESIGN> design, DESIGN_TIMING timing);
    ~RTM_HOST_SESSION();
    RTM_HOST_SESSION(const RTM_HOST_SESSION&) = delete;
    RTM_HOST_SESSION& operator=(const RTM_HOST_SESSION&) = delete;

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
