// Host design partitions: each partition of the current design keeps one
// model store per revision (khd_models.cpp).
//
// Calling thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/kdb/kdb.h"

class CDB_ATOM_NETLIST;
class HDB_INSTANCE_NAME;
class KHD_PARTITION;

// A partition's database state. While it is read-only, the partition's atom
// netlists are not modifiable.
class KHD_DB_STATE
{
public:
    bool is_read_only() const { return m_read_only; }
    KHD_PARTITION* get_partition() const { return m_partition; }

private:
    friend class KHD_PARTITION;
    friend struct KHD_UTILS;
    explicit KHD_DB_STATE(KHD_PARTITION* partition) : m_partition(partition) {}

    KHD_PARTITION* m_partition;
    bool m_read_only = false;
};

struct KHD_UTILS
{
    // Sets the state's read-only status; every atom netlist of its
    // partition becomes modifiable exactly when the state is not read-only
    // (khd_models.cpp).
    static void set_read_only_status(KHD_DB_STATE* state, bool read_only);
};

class KHD_PARTITION
{
public:
    // The revision name of the stores that belong to no named revision.
    static const std::string s_unspecified;

    explicit KHD_PARTITION(std::string name) : m_name(std::move(name)) {}
    KHD_PARTITION(const KHD_PARTITION&) = delete;
    KHD_PARTITION& operator=(const KHD_PARTITION&) = delete;

    const std::string& get_name() const { return m_name; }
    KHD_DB_STATE* get_db_state() { return &m_db_state; }
    // The store of the revision, created empty on first use.
    KDB_MODEL_STORE* get_model_store(const std::string& revision);

    // The partition hierarchy: the enclosing partition (null for a top
    // partition), whether this is a partial-reconfiguration partition, and
    // the hierarchy instances whose subtrees the partition holds.
    KHD_PARTITION* get_parent() const { return m_parent; }
    bool is_pr_partition() const { return m_is_pr; }
    bool holds_instance_root(const HDB_INSTANCE_NAME* instance) const
    {
        for (const HDB_INSTANCE_NAME* r : m_instance_roots)
            if (r == instance) return true;
        return false;
    }
    // The partition's atom netlist of a revision, null when the host
    // registered none (not owned).
    CDB_ATOM_NETLIST* get_atom_netlist(const std::string& revision) const
    {
        auto it = m_atom_netlists.find(revision);
        return it == m_atom_netlists.end() ? nullptr : it->second;
    }
    // Every registered atom netlist, by revision.
    const std::map<std::string, CDB_ATOM_NETLIST*>& get_atom_netlists() const { return m_atom_netlists; }
    // Host-side API. A netlist registered under a read-only state becomes
    // unmodifiable (khd_models.cpp).
    void set_atom_netlist(const std::string& revision, CDB_ATOM_NETLIST* netlist);
    void set_parent(KHD_PARTITION* parent) { m_parent = parent; }
    void set_is_pr_partition(bool on) { m_is_pr = on; }
    void add_instance_root(const HDB_INSTANCE_NAME* instance) { m_instance_roots.push_back(instance); }

private:
    std::string m_name;
    KHD_PARTITION* m_parent = nullptr;
    bool m_is_pr = false;
    std::vector<const HDB_INSTANCE_NAME*> m_instance_roots;
    std::map<std::string, std::unique_ptr<KDB_MODEL_STORE>> m_stores;
    std::map<std::string, CDB_ATOM_NETLIST*> m_atom_netlists;
    KHD_DB_STATE m_db_state{this};
};
