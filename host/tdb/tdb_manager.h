// Host timing-database manager: the current timing netlist of the open
// design (the one STA_DB_MGR reports) and its copy on disk, in the work
// directory of the open design (host/tdb/tdb_disk_copy.h).
//
// Calling thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/tdb/tdb_netlist.h"

class CDB_ATOM_NETLIST;

class TDB_MANAGER
{
public:
    static TDB_MANAGER* get();

    // The current netlist, null when none; always STA_DB_MGR's netlist.
    TDB_NETLIST* get_tdb_netlist() const;

    // make_current: the copy on disk becomes the current netlist, or none
    // is current when there is no copy. Otherwise the copy is only read, to
    // check it. A copy that cannot be read is a host error (an internal
    // error naming the file); the current netlist then stays.
    void read_tdb_netlist_from_disk(bool make_current);
    // Writes the current netlist to the disk copy, atomically. A host error
    // without a current netlist or a work directory, or when the file cannot
    // be written (an earlier copy then stays).
    void write_tdb_netlist_to_disk();

    // --- Host side -----------------------------------------------------------
    // Makes the netlist current (null: none) here and in STA_DB_MGR. The
    // timing engine is deleted first unless it is on the new netlist.
    // Ownership goes to the holder, or stays here when none is set.
    void install_tdb_netlist(std::unique_ptr<TDB_NETLIST> netlist);
    // Who keeps the netlists the manager makes current (the open design);
    // an empty function: the manager keeps them itself.
    using NETLIST_HOLDER = std::function<void(std::unique_ptr<TDB_NETLIST>)>;
    void set_netlist_holder(NETLIST_HOLDER holder);
    // The atom netlist the copy's atoms, terms and instance names refer to.
    void set_atom_netlist(const CDB_ATOM_NETLIST* atoms) { m_atoms = atoms; }

    // The directory of the disk copy; empty: none.
    void set_work_directory(const std::string& directory) { m_work_directory = directory; }
    const std::string& get_work_directory() const { return m_work_directory; }
    // The disk copy's path; empty without a work directory.
    std::string get_disk_copy_path() const;
    bool has_disk_copy() const;
    // Removes the disk copy, if any (a design was opened or closed).
    void discard_disk_copy();

    // The timing models of the part: those of the current netlist's corners,
    // else of the last netlist that was current (the project keeps its part
    // while no netlist is built).
    std::vector<TDB_TIMING_MODEL> get_part_timing_models() const;
    void set_part_timing_models(std::vector<TDB_TIMING_MODEL> models) { m_part_models = std::move(models); }

private:
    TDB_MANAGER() = default;

    std::string m_work_directory;
    const CDB_ATOM_NETLIST* m_atoms = nullptr;
    NETLIST_HOLDER m_holder;
    std::unique_ptr<TDB_NETLIST> m_owned;
    std::vector<TDB_TIMING_MODEL> m_part_models;
};
