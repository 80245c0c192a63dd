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

#include "host/ksym/ksym.h"

class CDB_ATOM_NODE;

class A2C_INTERFACE
{
public:
    // The instance, or null before create_instance.
    static A2C_INTERFACE* get_instance();
    // Creates the instance (keeps an existing one) and returns it.
    static A2C_INTERFACE* create_instance();

    // The value of `key` on the atom; the null symbol when absent.
    KSYM get_atom_metadata(const CDB_ATOM_NODE* atom, KSYM key) const;
    void set_atom_metadata(const CDB_ATOM_NODE* atom, KSYM key, KSYM value);

    // Host-side API: drops the instance and all its metadata.
    static void destroy_instance();

private:
    A2C_INTERFACE() = default;

    mutable std::shared_mutex m_lock;
    // (atom, key text) -> value; symbols compare by their interned text.
    std::map<std::pair<const CDB_ATOM_NODE*, const char*>, KSYM> m_metadata;
};
