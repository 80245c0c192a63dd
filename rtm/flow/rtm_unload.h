// Memory relief of a post-fit run: RTM_UNLOAD releases the device route
// graph, the host's routing port-map database and the per-partition mapping
// models for the solving phase and brings the first two back around the
// steps that need them. While the port maps are released, a copy of them
// lives on disk in a temporary project-database model (RTM_TEMP_MODEL, type
// "rtm_temp").
//
// Host's calling thread only, between the parallel sections of a run.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/kdb/kdb.h"

class RTM_DYGR;
class U2B2_PORT_MAP_DB;

// The engine's record of the process memory peak, in bytes. The host thread
// stores it directly; parallel retimers only raise it.
struct RTM_MEM
{
    static std::atomic<uint64_t> m_curr_peak;
    // m_curr_peak = max(m_curr_peak, bytes), safe on any thread.
    static void raise_peak(uint64_t bytes)
    {
        uint64_t seen = m_curr_peak.load(std::memory_order_relaxed);
        while (seen < bytes && !m_curr_peak.compare_exchange_weak(seen, bytes, std::memory_order_relaxed)) {
        }
    }
};

// One debug-log line "Allocated: A Peak: P RTM_MEM::peak R- LABEL" with the
// process's current and peak virtual memory and the recorded peak in GiB.
void rtm_log_memory_line(const std::string& label);

class RTM_UNLOAD
{
public:
    // Nothing is ever unloaded in an early retiming; otherwise the three
    // switches are RTM_UNLOAD_U2B2_PORT_MAP_DB, RTM_UNLOAD_U2B2_MODEL and
    // RTM_UNLOAD_DYGR as they are now. `dygr` is not owned and may be null
    // (then route-graph relief is an internal error once asked for).
    RTM_UNLOAD(bool is_early_retime, const RTM_DYGR* dygr);
    // Brings back port maps that are still released (their saved copy would
    // otherwise be lost), then deletes the temporary model if this object
    // wrote it. Failures here are logged, not raised.
    ~RTM_UNLOAD();
    RTM_UNLOAD(const RTM_UNLOAD&) = delete;
    RTM_UNLOAD& operator=(const RTM_UNLOAD&) = delete;

    // The tag only labels the memory lines.
    void unload(const std::string& tag);
    void reload(const std::string& tag);
    // A nestable pair: the reload records what was released and brings it
    // back; the matching unload releases only what its reload brought back.
    void reload_if_necessary(const std::string& tag);
    void unload_if_necessary(const std::string& tag);

    void unload_u2b2_port_map_db();
    void reload_u2b2_port_map_db();
    void unload_dygr();
    // Not gated by the route-graph switch: reloads route data that anyone
    // released.
    void reload_dygr();
    void unload_u2b2_mapping_model();
    void reload_dygr_if_necessary();
    void unload_dygr_if_necessary();
    void reload_u2b2_port_map_db_if_necessary();
    void unload_u2b2_port_map_db_if_necessary();

    bool is_u2b2_port_map_unloaded() const { return m_is_u2b2_port_map_unloaded; }
    bool is_u2b2_port_map_saved() const { return m_is_u2b2_port_map_saved; }
    bool is_u2b2_model_unloaded() const { return m_is_u2b2_model_unloaded; }

private:
    bool m_unload_u2b2_port_map_db = false;
    bool m_is_u2b2_port_map_unloaded = false;
    bool m_is_u2b2_port_map_saved = false;
    std::vector<bool> m_u2b2_port_map_was_unloaded;  // a stack, top at the end
    bool m_unload_dygr = false;
    std::vector<bool> m_dygr_was_unloaded;  // a stack, top at the end
    bool m_unload_u2b2_model = false;
    bool m_is_u2b2_model_unloaded = false;
    const RTM_DYGR* m_rtm_dygr;
};

// The temporary model that holds a copy of the port-map database. The model
// never owns the database: the pointer is set while the model is written
// and, for a model read from disk, until read_from_temp_kdb_model takes it.
class RTM_TEMP_MODEL : public KDB_MODEL
{
public:
    static const std::string s_model_type_string;  // "rtm_temp"

    RTM_TEMP_MODEL();

    U2B2_PORT_MAP_DB* get_port_map_db() const { return m_port_map_db; }
    void set_port_map_db(U2B2_PORT_MAP_DB* db) { m_port_map_db = db; }

    // Writes `db` through the temporary model of the current design,
    // registering the model type's handler with the model service first when
    // it has none. A write the service reports as failed is the internal
    // error "ok".
    static void write_to_temp_kdb_model(U2B2_PORT_MAP_DB* db);
    // The copy read back from disk; the caller owns it. A model without a
    // database is the internal error "port_map".
    static U2B2_PORT_MAP_DB* read_from_temp_kdb_model();
    // Removes the temporary model (and its files) from the model service.
    static void delete_temp_kdb_model();
    // The current design's model path with the model element "rtm_temp".
    static KDB_PATH get_temp_kdb_model_path();

private:
    U2B2_PORT_MAP_DB* m_port_map_db = nullptr;
};

class RTM_TEMP_MODEL_HANDLER : public KDB_MODEL_HANDLER
{
public:
    RTM_TEMP_MODEL_HANDLER();

    const std::string& name_of_handled_type() const override { return m_type_name; }
    const std::string& get_type_extension() const override { return m_extension; }
    // A new model without a database; the path is not used.
    KDB_MODEL* create_new_model(const KDB_PATH& path) override;
    // A new model holding the database read from the file's path without its
    // extension.
    KDB_MODEL* read_model_from_file(const KDB_PATH& model_path, const KDB_FILE& file) override;
    // Touches the model file and writes the model's database to the file's
    // path without its extension. False for a null model or one of another
    // type. `flag` is not used.
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) override;

private:
    std::string m_type_name;
    std::string m_extension;
};
