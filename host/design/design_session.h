// An open design: a design and its timing analysis
// installed into the stand-in host services the way the host's compile
// sets them up for the retimer stage, so that the engine finds them:
//   - the current device, the project facade (with the host's default
//     project assignments and those the user set: the design file's and
//     the settings', design_resolve_project_assignments) and its compile
//     point holding the atom netlist,
//     the compile-utility framework's facade;
//   - the timing database manager's current netlist and engine;
//   - the current design at the "retimed" target snapshot ("placed" for a
//     placed design: the placer's stage, where early retiming runs), with
//     its top partition "|" holding the port mapper's model;
//   - the run context with the facade, the atom netlist, the host's
//     atom-modification utility and, for a routed design, flow flag 0 set:
//     routed designs are post-route designs whose timing netlist already
//     holds the logic-block register-site nodes;
//   - the device timing model of each corner (host/fdi);
//   - a work directory of its own (removed at close) for the timing
//     netlist's disk copy, of which there is none at open; the netlist
//     reports retimer mode on (its logic blocks are pre-expanded).
// The open design keeps the netlists and engines the host services make
// current (TDB_MANAGER, STA_DB_MGR), so timing() follows them, and it is
// where those services take the design's constraints from.
// The destructor takes everything out again. One session at a time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/amm/amm_atom_mod_utility.h"
#include "host/cmp/cmp.h"
#include "host/design/design.h"
#include "host/rtm_env/rtm_env.h"

// Reads a BLIF netlist (*.blif) or a design file; clock periods (ps) by
// name replace the design's own (a design file must have the clock). Reader
// warnings, and the design file's assignment names that are no project
// assignment, are appended to `warnings` when given. Bad input throws
// DESIGN_INPUT_ERROR.
std::unique_ptr<DESIGN> design_load(const std::string& path, const std::map<std::string, int>& clocks,
                                    std::vector<std::string>* warnings);

// Reader warnings as they are shown: at most `per_kind` of each kind (the
// text after "FILE:LINE: " with every quoted name as '...'), in order, then
// per kind with more one line "FILE: warning: ... and N more of the same
// (KIND)".
std::vector<std::string> design_capped_warnings(const std::vector<std::string>& warnings, size_t per_kind = 10);

// The design's clocks and exceptions for a timing netlist of it: clock
// sources by the source atoms' first output terms, exception keepers by the
// register and latch nodes of the named atoms' cells.
STA_CONSTRAINTS design_build_constraints(const DESIGN& design, const TDB_NETLIST& netlist);

// A fresh private directory "rtm-design-XXXXXX" under $TMPDIR (else /tmp).
std::string design_make_work_directory();
// What makes each session's work directory from now on (null: the
// default, design_make_work_directory).
void design_set_work_directory_maker(std::function<std::string()> maker);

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

    // The open session, null when none.
    static DESIGN_SESSION* get_open();

    DESIGN& design() { return *m_design; }
    // The current netlist and engine of the design (null when the host
    // services hold none), with the cut edges (ascending) and the register
    // nodes of each atom of the current netlist.
    DESIGN_TIMING& timing() { return m_timing; }
    const std::string& work_directory() const { return m_work_directory; }
    CMP_FACADE& facade() { return m_facade; }
    RTM_ENV& env() { return m_env; }

private:
    void l_adopt_netlist(std::unique_ptr<TDB_NETLIST> netlist);

    // Resolved first: a setting that does not parse refuses the design
    // before anything is set up.
    std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, bool>> m_project_assignments;
    std::string m_work_directory;
    std::unique_ptr<DESIGN> m_design;
    DESIGN_TIMING m_timing;
    std::vector<const HDB_INSTANCE_NAME*> m_ip_instances;  // catalogued by this session
    CMP_FACADE m_facade;
    AMM_ATOM_MOD_UTILITY m_amm_atom_mod_utility;
    RTM_ENV m_env;
};
