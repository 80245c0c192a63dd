/*
 * Keeps two maps behind one reader-writer lock: metadata symbols per atom and key, and port name
 * lists per term. Input and output terms share the second map, keyed by address. The instance
 * pointer is atomic, so get_instance reads it without a lock, while creation and destruction take
 * turns on a separate mutex.
 */
#include "host/a2c/a2c.h"

#include <atomic>
#include <mutex>

namespace {
std::mutex s_instance_lock;
std::atomic<A2C_INTERFACE*> s_instance{nullptr};
}  // namespace

A2C_INTERFACE* A2C_INTERFACE::get_instance() { return s_instance.load(std::memory_order_acquire); }

A2C_INTERFACE* A2C_INTERFACE::create_instance()
{
    std::lock_guard<std::mutex> guard(s_instance_lock);
    // The mutex makes the test and the store one step, so two threads cannot both create. The
    // release store pairs with the acquire load in get_instance, which therefore sees a finished
    // object.
    if (s_instance.load() == nullptr) s_instance.store(new A2C_INTERFACE(), std::memory_order_release);
    return s_instance.load();
}

void A2C_INTERFACE::destroy_instance()
{
    std::lock_guard<std::mutex> guard(s_instance_lock);
    // The pointer is cleared before the delete runs. Pointers handed out earlier are dead
    // afterwards.
    delete s_instance.exchange(nullptr);
}

KSYM A2C_INTERFACE::get_atom_metadata(const CDB_ATOM_NODE* atom, KSYM key) const
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    auto it = m_metadata.find({atom, key.get_text()});
    // A key stored with the null symbol reads the same as a missing key.
    return it == m_metadata.end() ? KSYM() : it->second;
}

void A2C_INTERFACE::set_atom_metadata(const CDB_ATOM_NODE* atom, KSYM key, KSYM value)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    m_metadata[{atom, key.get_text()}] = value;
}

void A2C_INTERFACE::delete_atom_metadata(const CDB_ATOM_NODE* atom, KSYM key)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    m_metadata.erase({atom, key.get_text()});
}

std::vector<KSYM> A2C_INTERFACE::get_atom_mapping(const CDB_ATOM_OTERM* oterm) const
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    auto it = m_mappings.find(oterm);
    // The list is returned as a copy, which stays valid once the lock is released.
    return it == m_mappings.end() ? std::vector<KSYM>() : it->second;
}

std::vector<KSYM> A2C_INTERFACE::get_atom_mapping(const CDB_ATOM_ITERM* iterm) const
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    auto it = m_mappings.find(iterm);
    return it == m_mappings.end() ? std::vector<KSYM>() : it->second;
}

void A2C_INTERFACE::set_atom_mapping(const CDB_ATOM_OTERM* oterm, std::vector<KSYM> names)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    m_mappings[oterm] = std::move(names);
}

void A2C_INTERFACE::set_atom_mapping(const CDB_ATOM_ITERM* iterm, std::vector<KSYM> names)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    m_mappings[iterm] = std::move(names);
}

void A2C_INTERFACE::add_mapping(const void* term, KSYM name, bool replace)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // A term without a list gets an empty one here. With names a and b stored, adding c gives a,
    // b, c, or just c with replace.
    std::vector<KSYM>& names = m_mappings[term];
    if (replace) names.clear();
    names.push_back(name);
}

void A2C_INTERFACE::erase_mapping(const void* term)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_mappings.erase(term);
}

void A2C_INTERFACE::set_atom_mapping(const CDB_ATOM_OTERM* oterm, KSYM name, bool replace)
{
    add_mapping(oterm, name, replace);
}

void A2C_INTERFACE::set_atom_mapping(const CDB_ATOM_ITERM* iterm, KSYM name, bool replace)
{
    add_mapping(iterm, name, replace);
}

void A2C_INTERFACE::delete_atom_mapping(const CDB_ATOM_OTERM* oterm) { erase_mapping(oterm); }

void A2C_INTERFACE::delete_atom_mapping(const CDB_ATOM_ITERM* iterm) { erase_mapping(iterm); }
