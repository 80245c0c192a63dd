// Host compile context: the project facade of the running compile, its
// project assignments and the compile-point chain down to the chip database
// entry that holds the atom netlist.
//
// Set up by the host (and by tests) before the engine runs; the engine only
// reads it, on the host's calling thread.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/hdb/hdb.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_OTERM;
class CDB_RE_ROUTING;

// A routing-element network of a chip: the routing whose nets it carries,
// null for an empty network.
struct CDB_RE_NETWORK
{
    const CDB_RE_ROUTING* routing = nullptr;
};

// The chip database entry of a compile point.
class CDB_CHIP_DB_ENTRY
{
public:
    CDB_ATOM_NETLIST* get_atom_netlist() const { return m_atom_netlist; }
    // The routed nets of the compile point (those of its atom netlist), null
    // without an atom netlist.
    const CDB_RE_ROUTING* get_routing() const;
    // The chip's three routing-element networks: the stand-in's routed nets
    // are all in the crf network; the blc and fcd networks are empty.
    CDB_RE_NETWORK get_crf_re_network() const { return CDB_RE_NETWORK{get_routing()}; }
    CDB_RE_NETWORK get_blc_re_network() const { return CDB_RE_NETWORK{}; }
    CDB_RE_NETWORK get_fcd_re_network() const { return CDB_RE_NETWORK{}; }

    // Host-side API: the netlist is not owned.
    void set_atom_netlist(CDB_ATOM_NETLIST* netlist) { m_atom_netlist = netlist; }

    // The routing-register clocks committed for the chip (host/lchip):
    // (gid, clock output term, inverted) in commit order.
    using COMMITTED_DRIX_CLOCK = std::tuple<unsigned int, const CDB_ATOM_OTERM*, bool>;
    std::vector<COMMITTED_DRIX_CLOCK>& committed_drix_clocks() const { return m_committed_drix_clocks; }

private:
    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    mutable std::vector<COMMITTED_DRIX_CLOCK> m_committed_drix_clocks;
};

// The database entries of a compile point.
class CDB_DB_ENTRIES
{
public:
    CDB_DB_ENTRIES() : m_chip_db_entry(std::make_unique<CDB_CHIP_DB_ENTRY>()) {}

    CDB_CHIP_DB_ENTRY* get_chip_db_entry() const { return m_chip_db_entry.get(); }

    // Host-side API: drops the chip entry (a compile point without one).
    void remove_chip_db_entry() { m_chip_db_entry.reset(); }

private:
    std::unique_ptr<CDB_CHIP_DB_ENTRY> m_chip_db_entry;
};

// The compile action point of the running compile.
class CDB_CMP_ENTRY
{
public:
    CDB_CMP_ENTRY() : m_db_entries(std::make_unique<CDB_DB_ENTRIES>()) {}

    CDB_DB_ENTRIES* get_db_entries() const { return m_db_entries.get(); }

    // Host-side API.
    void remove_db_entries() { m_db_entries.reset(); }

private:
    std::unique_ptr<CDB_DB_ENTRIES> m_db_entries;
};

// The project facade. A new facade has an empty project, a complete
// compile-point chain (with no atom netlist) and the revision name "top".
class CMP_FACADE
{
public:
    CMP_FACADE();
    CMP_FACADE(const CMP_FACADE&) = delete;
    CMP_FACADE& operator=(const CMP_FACADE&) = delete;

    // The project's global assignments.
    const HDB_OPTION_INTERFACE* get_option_interface() const { return &m_options; }
    // Makes new project assignments; null after remove_assignment_instance.
    HDB_ASGN_INSTANCE* get_assignment_instance() { return m_has_asgn_instance ? &m_asgn_instance : nullptr; }
    CDB_CMP_ENTRY* get_cmp_action_point_instance() const { return m_cmp_entry.get(); }
    const std::string& get_revision_name() const { return m_revision_name; }
    // Records the compile's progress in percent.
    void report_progress(int percent) { m_progress.push_back(percent); }

    // Routing-register settings of the project, read through
    // CUT_DEV_DRIX_UTIL.
    struct DRIX_SETTINGS
    {
        bool m_depopulation = false;
        bool m_depopulation_by_instance = false;
        bool m_leim_depopulation = false;
        bool m_early_retiming = false;
        // Routing-fabric-aware register placement (the placer asks for the
        // depopulation candidate list).
        bool m_rfpar = false;
    };
    const DRIX_SETTINGS& get_drix_settings() const { return m_drix_settings; }
    // The base device family of the project: the current device's family,
    // -1 while there is no current device.
    int get_base_family_enum() const;

    // Host-side API.
    HDB_OPTION_INTERFACE* get_option_interface() { return &m_options; }
    void remove_cmp_action_point_instance() { m_cmp_entry.reset(); }
    void remove_assignment_instance() { m_has_asgn_instance = false; }
    void set_revision_name(const std::string& name) { m_revision_name = name; }
    const std::vector<int>& get_reported_progress() const { return m_progress; }
    DRIX_SETTINGS& get_drix_settings() { return m_drix_settings; }

private:
    HDB_OPTION_INTERFACE m_options;
    HDB_ASGN_INSTANCE m_asgn_instance{&m_options};
    bool m_has_asgn_instance = true;
    std::unique_ptr<CDB_CMP_ENTRY> m_cmp_entry;
    std::string m_revision_name;
    std::vector<int> m_progress;
    DRIX_SETTINGS m_drix_settings;
};
