// Host device utility: the project's routing-register (DRIX) switches.
#pragma once

class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CMP_FACADE;

struct CUT_DEV_DRIX_UTIL
{
    // Per-project switches, from the facade's settings (the netlist is not
    // consulted by the stand-in).
    static bool is_drix_depopulation_enabled(const CMP_FACADE* facade, const CDB_ATOM_NETLIST* netlist);
    static bool is_drix_depopulation_enabled_by_instance(const CMP_FACADE* facade,
                                                         const CDB_ATOM_NETLIST* netlist);
    static bool is_leim_drix_depopulation_enabled(const CMP_FACADE* facade, const CDB_ATOM_NETLIST* netlist);
    static bool is_early_retiming_enabled(const CMP_FACADE* facade);

    // An input that plainly enters a logic block through its input
    // multiplexers: a LUT data input (12 to 19) or the data input (20) of a
    // flip-flop.
    static bool is_iterm_obvious_lab_leim_type(const CDB_ATOM_ITERM* iterm);

    // Process-wide switches.
    static bool is_tesso_aware_optimize_timing_enabled();
    // The INI key "rtm_enable_skyhop_emulate" (default off).
    static bool is_tesso_retimer_skyhop_emulate_enabled();

    // Host-side API.
    static void set_tesso_aware_optimize_timing_enabled(bool on);
};
