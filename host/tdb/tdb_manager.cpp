/*
 * Keeps one timing netlist current in STA_DB_MGR and moves it to and from a single file in the
 * work directory. Both a netlist read from disk and one handed in by the host become current
 * through install_tdb_netlist, which swaps engine, netlist and owner in a fixed order. Disk
 * failures arrive as TDB_DISK_COPY_ERROR and leave as host errors. The work directory and atom
 * netlist must be set before a read that needs them.
 */
#include "host/tdb/tdb_manager.h"

#include <cstdio>
#include <sys/stat.h>

#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_corner_manager.h"
#include "host/tdb/tdb_disk_copy.h"

namespace {

// The copy's file name in the work directory.
constexpr const char* l_copy_name = "timing_netlist.tdb";

[[noreturn]] void l_host_error(const std::string& text)
{
    // __FILE__ and __LINE__ name this helper, so callers put their own method name in the text.
    MSG_INTERNAL_ERROR::report(text.c_str(), "TDB", __FILE__, __LINE__);
}

}  // namespace

TDB_MANAGER* TDB_MANAGER::get()
{
    static TDB_MANAGER s_manager;
    return &s_manager;
}

TDB_NETLIST* TDB_MANAGER::get_tdb_netlist() const { return sta_get_db_mgr()->get_tdb_netlist(); }

std::string TDB_MANAGER::get_disk_copy_path() const
{
    return m_work_directory.empty() ? std::string() : m_work_directory + "/" + l_copy_name;
}

bool TDB_MANAGER::has_disk_copy() const
{
    struct stat st;
    const std::string path = get_disk_copy_path();
    // Tests only that the path exists; the contents are first checked by TDB_DISK_COPY::read.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

void TDB_MANAGER::discard_disk_copy()
{
    const std::string path = get_disk_copy_path();
    // The result is ignored, so a copy that is already gone is no error.
    if (!path.empty()) std::remove(path.c_str());
}

void TDB_MANAGER::write_tdb_netlist_to_disk()
{
    const TDB_NETLIST* netlist = get_tdb_netlist();
    if (netlist == nullptr) l_host_error("write_tdb_netlist_to_disk: no timing netlist is current");
    if (m_work_directory.empty()) l_host_error("write_tdb_netlist_to_disk: the design has no work directory");
    try {
        TDB_DISK_COPY::write(*netlist, get_disk_copy_path());
    } catch (const TDB_DISK_COPY_ERROR& e) {
        l_host_error(std::string("write_tdb_netlist_to_disk: ") + e.what());
    }
}

void TDB_MANAGER::read_tdb_netlist_from_disk(bool make_current)
{
    std::unique_ptr<TDB_NETLIST> copy;
    if (has_disk_copy()) {
        try {
            copy = TDB_DISK_COPY::read(get_disk_copy_path(), m_atoms);
        } catch (const TDB_DISK_COPY_ERROR& e) {
            // Does not return, so a failed read never reaches the install below and the current
            // netlist stays.
            l_host_error(std::string("read_tdb_netlist_from_disk: ") + e.what());
        }
    }
    // With no copy on disk this installs null; with make_current false the netlist just read is
    // freed on return.
    if (make_current) install_tdb_netlist(std::move(copy));
}

void TDB_MANAGER::install_tdb_netlist(std::unique_ptr<TDB_NETLIST> netlist)
{
    STA_DB_MGR* db = sta_get_db_mgr();
    TDB_NETLIST* raw = netlist.get();
    if (TDB_NETLIST* old = db->get_tdb_netlist()) {
        // Saved while the old netlist still exists, so get_part_timing_models can answer when none
        // is current.
        if (old != raw) m_part_models = old->get_corner_manager()->get_part_timing_models();
    }
    // The engine goes before its netlist does.
    STA_TIMER_ENGINE* engine = db->get_timer_engine();
    if (engine != nullptr && engine->get_netlist() != raw) {
        db->install_timer_engine(nullptr);
        engine = nullptr;
    }
    // STA_DB_MGR must point to the new netlist before the old one can be freed below.
    db->set_current(raw, engine);
    if (m_holder) {
        // Frees a netlist kept here from before the holder was set.
        m_owned.reset();
        m_holder(std::move(netlist));
    } else {
        m_owned = std::move(netlist);
    }
}

void TDB_MANAGER::set_netlist_holder(NETLIST_HOLDER holder) { m_holder = std::move(holder); }

std::vector<TDB_TIMING_MODEL> TDB_MANAGER::get_part_timing_models() const
{
    if (const TDB_NETLIST* netlist = get_tdb_netlist()) return netlist->get_corner_manager()->get_part_timing_models();
    return m_part_models;
}
