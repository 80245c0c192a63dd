// Host atom-to-cluster interface: per-atom metadata, a map from a key symbol
// to a value symbol. One instance per process, created on demand.
//
// Reads may run on several threads at once; writes take a lock and must not
// race with the engine's parallel sections in practice (the engine writes on
// its calling thread only).
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "host/ksym/ksym.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

class A2C_INTERFACE
{
public:
    // The instance, or null before create_instance.
    static A2C_INTERFACE* get_instance();
    // Creates the instance (keeps an existing one) and returns it.
    static A2C_INTERFACE* create_instance();
    static A2C_INTERFACE* get_or_create_instance() { return create_instance(); }

    // The value of `key` on the atom; the null symbol when absent.
    KSYM get_atom_metadata(const CDB_ATOM_NODE* atom, KSYM key) const;
    void set_atom_metadata(const CDB_ATOM_NODE* atom, KSYM key, KSYM value);
    // Removes `key` from the atom; nothing when it is absent.
    void delete_atom_metadata(const CDB_ATOM_NODE* atom, KSYM key);

    // The device port names an atom port maps to, in the host's order; empty
    // when the host has none for the term.
    std::vector<KSYM> get_atom_mapping(const CDB_ATOM_OTERM* oterm) const;
    std::vector<KSYM> get_atom_mapping(const CDB_ATOM_ITERM* iterm) const;
    // Appends one name to the term's mapping, or with `replace` makes it
    // the only one.
    void set_atom_mapping(const CDB_ATOM_OTERM* oterm, KSYM name, bool replace);
    void set_atom_mapping(const CDB_ATOM_ITERM* iterm, KSYM name, bool replace);
    // Drops the term's mapping; nothing when it has none.
    void delete_atom_mapping(const CDB_ATOM_OTERM* oterm);
    void delete_atom_mapping(const CDB_ATOM_ITERM* iterm);
    // Host-side API.
    void set_atom_mapping(const CDB_ATOM_OTERM* oterm, std::vector<KSYM> names);
    void set_atom_mapping(const CDB_ATOM_ITERM* iterm, std::vector<KSYM> names);

    // Host-side API: drops the instance and all its metadata.
    static void destroy_instance();

private:
    A2C_INTERFACE() = default;
    void add_mapping(const void* term, KSYM name, bool replace);
    void erase_mapping(const void* term);

    mutable std::shared_mutex m_lock;
    // (atom, key text) -> value; symbols compare by their interned text.
    std::map<std::pair<const CDB_ATOM_NODE*, const char*>, KSYM> m_metadata;
    // Port mappings by term address.
    std::map<const void*, std::vector<KSYM>> m_mappings;
};
