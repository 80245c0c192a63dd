// Host timing-database manager: the current timing netlist of the open
// design (the one STA_DB_MGR reports) and its copy on disk, in the work
// directory of the open design.
//
// Calling thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

class TDB_NETLIST;

class TDB_MANAGER
{
public:
    static TDB_MANAGER* get();

    // The current netlist, null when none; always STA_DB_MGR's netlist.
    TDB_NETLIST* get_tdb_netlist() const;

    // Replaces the current netlist by the copy on disk, or by none when
    // there is no copy (make_current false only checks that the copy reads).
    // A copy that cannot be read is a host error naming the file; the
    // current netlist then stays.
    void read_tdb_netlist_from_disk(bool make_current);
    // Writes the current netlist to the disk copy, atomically (temporary
    // file, then rename). A host error without a netlist or work directory,
    // or when the file cannot be written.
    void write_tdb_netlist_to_disk();

    // --- Host side -----------------------------------------------------------
    // Makes the netlist current (null: none) in this manager and in
    // STA_DB_MGR. The timing engine goes first when it is not on the new
    // netlist. Ownership goes to the holder (set_netlist_holder), or stays
    // here when none is set.
    void install_tdb_netlist(std::unique_ptr<TDB_NETLIST> netlist);
    // Who keeps the netlists the manager makes current (the open design);
    // an empty function: the manager keeps them itself.
    using NETLIST_HOLDER = std::function<void(std::unique_ptr<TDB_NETLIST>)>;
    void set_netlist_holder(NETLIST_HOLDER holder);

    // The directory of the disk copy; empty: none (writes are an error).
    void set_work_directory(const std::string& directory);
    const std::string& get_work_directory() const { return m_work_directory; }
    // The disk copy's path; empty without a work directory.
    std::string get_disk_copy_path() const;
    bool has_disk_copy() const;
    // Removes the disk copy (a design was opened or closed).
    void discard_disk_copy();

private:
    TDB_MANAGER() = default;

    std::string m_work_directory;
    NETLIST_HOLDER m_holder;
    std::unique_ptr<TDB_NETLIST> m_owned;
};
