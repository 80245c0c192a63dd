// Host hierarchical-design root: the designs of the running compile, the
// name of each design's current target snapshot and its partition facts.
//
// Set up by the host (and by tests); the engine only reads it, on the host's
// calling thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/kdb/kdb.h"

class CDB_ATOM_NETLIST;
class HDB_INSTANCE_NAME;
class KHD_PARTITION;

// A design's flat view of the project database.
class KHD_FLAT_VIEW
{
public:
    explicit KHD_FLAT_VIEW(KDB_PATH path) : m_state(std::move(path)) {}
    KDB_FLAT_STATE* get_state() { return &m_state; }

private:
    KDB_FLAT_STATE m_state;
};

// A design's current project database: its path (the design's model path)
// and the models added to it. The model service owns the models; the
// project database keeps their paths and types.
class KDB_PROJECT_DB
{
public:
    explicit KDB_PROJECT_DB(KDB_PATH path) : m_path(std::move(path)) {}

    const KDB_PATH& get_path() const { return m_path; }
    // Records the model (by path and type) as part of the project database;
    // a second add of the same path changes nothing.
    void add_model(KDB_MODEL* model);
    // Host side (khd_models.cpp).
    // Writes every model added, in the order added, through its type's
    // handler. Every model is tried; false when one is no longer in the
    // service or its write fails.
    bool save();
    // Reads every model added back from its file, replacing the one in
    // memory. False when one has no file or cannot be read.
    bool load();
    size_t get_model_count() const { return m_models.size(); }

private:
    std::vector<std::pair<KDB_PATH, std::string>> m_models;
    KDB_PATH m_path;
};

class KHD_DESIGN
{
public:
    // The design's current project database.
    KDB_PROJECT_DB* get_current_project_db() { return &m_project_db; }

    // The name of the compile's current target snapshot ("none" at first).
    const std::string& get_current_target_snapshot_name() const { return m_target_snapshot; }

    // The design's model path: the design element without a model element
    // (khd_models.cpp).
    KDB_PATH get_model_path() const;
    // The design's flat view; its state's current model path starts as the
    // design's model path.
    KHD_FLAT_VIEW* get_flat_view() { return &m_flat_view; }

    // Host-side API.
    void set_current_target_snapshot_name(const std::string& name) { m_target_snapshot = name; }
    void set_has_pr_partition(bool on) { m_has_pr_partition = on; }
    bool has_pr_partition() const { return m_has_pr_partition; }
    // The innermost partition holding the instance: the first partition (in
    // the root's order) holding the instance itself or, failing that, its
    // nearest enclosing instance; null when none does.
    KHD_PARTITION* get_partition_for_instance(const HDB_INSTANCE_NAME* instance) const;
    // The design's atom netlist (the partition of the root instance, data
    // of the unspecified revision); null until the host registers one. Not
    // owned.
    CDB_ATOM_NETLIST* get_atom_netlist() const { return m_atom_netlist; }
    void set_atom_netlist(CDB_ATOM_NETLIST* netlist) { m_atom_netlist = netlist; }

private:
    std::string m_target_snapshot = "none";
    bool m_has_pr_partition = false;
    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    KHD_FLAT_VIEW m_flat_view{get_model_path()};
    KDB_PROJECT_DB m_project_db{get_model_path()};
};

class KHD_ROOT
{
public:
    // The process-wide root.
    static KHD_ROOT* get();

    // The design of that name; the empty name is the current design, which
    // always exists. The stand-in holds no other design.
    KHD_DESIGN* get_design(const std::string& name);

    // The project database's model service, and the partitions of the
    // current design in the host's order (khd_models.cpp).
    KDB_MODEL_SERVICE* get_model_service();
    const std::vector<KHD_PARTITION*>& get_partitions();
    // Readies the model service for an engine that edits the design outside
    // the compiler's own flow. The four texts are the host's (the stand-in
    // records them); the answer is the host's (true unless set).
    bool prepare_model_service(const std::string& first, const std::string& second, const std::string& third,
                               const std::string& fourth);
    // Host-side API: the recorded preparations and the answer to give.
    const std::vector<std::vector<std::string>>& get_model_service_preparations() const { return m_preparations; }
    void set_prepare_model_service_result(bool ok) { m_prepare_result = ok; }

    // Host-side API: a new partition at the end of the list (the root owns
    // it), and dropping every partition and the service's models.
    KHD_PARTITION* add_partition(const std::string& name);
    void clear_partitions();

    // Host-side API: a fresh current design (the recorded preparations and
    // their answer are reset too).
    void reset();

private:
    KHD_ROOT();

    std::unique_ptr<KHD_DESIGN> m_current_design;
    std::vector<std::vector<std::string>> m_preparations;
    bool m_prepare_result = true;
};

struct KHD_DESIGN_UTILS
{
    // Whether the design has a partial-reconfiguration partition.
    static bool has_pr_partition(const KHD_DESIGN* design);
};
