/*
 * Holds one process-wide state, made on first use, with the model service and the host's
 * partitions. Partitions enter through add_partition and stay at a fixed address until
 * clear_partitions destroys them, so the raw pointers handed out are good until then. A project
 * database keeps just the path and type of its models; save and load take those pairs to the
 * shared service, which finds, writes or drops the models themselves.
 */
#include <memory>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/khd/khd.h"
#include "host/khd/khd_partition.h"
#include "host/msg/msg.h"

namespace {

struct KHD_MODEL_STATE
{
    KDB_MODEL_SERVICE service;
    std::vector<std::unique_ptr<KHD_PARTITION>> partitions;
    // The same partitions in the same order as raw pointers, so that get_partitions can return a
    // reference without building a list.
    std::vector<KHD_PARTITION*> partition_list;
};

// Never destroyed: the service may hold handlers whose code lives in a
// library that is unloaded before the process ends.
KHD_MODEL_STATE& l_state()
{
    static KHD_MODEL_STATE* state = new KHD_MODEL_STATE();
    return *state;
}

}  // namespace

const std::string KHD_PARTITION::s_unspecified = "<unspecified>";

void KHD_PARTITION::set_atom_netlist(const std::string& revision, CDB_ATOM_NETLIST* netlist)
{
    m_atom_netlists[revision] = netlist;
    // A writable state leaves the netlist's own flag as it is; only the read-only case changes it.
    if (netlist != nullptr && m_db_state.is_read_only()) netlist->set_modifiable(false);
}

void KHD_UTILS::set_read_only_status(KHD_DB_STATE* state, bool read_only)
{
    if (state == nullptr) MSG_INTERNAL_ERROR::report("state != nullptr", "KHD", __FILE__, __LINE__);
    state->m_read_only = read_only;
    for (const auto& entry : state->m_partition->get_atom_netlists())
        if (entry.second != nullptr) entry.second->set_modifiable(!read_only);
}

KDB_MODEL_STORE* KHD_PARTITION::get_model_store(const std::string& revision)
{
    // The reference is to the map's own slot, so filling it below is what registers the new store.
    std::unique_ptr<KDB_MODEL_STORE>& store = m_stores[revision];
    if (store == nullptr) store = std::make_unique<KDB_MODEL_STORE>();
    return store.get();
}

KDB_PATH KHD_DESIGN::get_model_path() const { return KDB_PATH("design"); }

KDB_MODEL_SERVICE* KHD_ROOT::get_model_service() { return &l_state().service; }

const std::vector<KHD_PARTITION*>& KHD_ROOT::get_partitions() { return l_state().partition_list; }

KHD_PARTITION* KHD_ROOT::add_partition(const std::string& name)
{
    KHD_MODEL_STATE& s = l_state();
    s.partitions.push_back(std::make_unique<KHD_PARTITION>(name));
    s.partition_list.push_back(s.partitions.back().get());
    return s.partition_list.back();
}

void KHD_ROOT::clear_partitions()
{
    KHD_MODEL_STATE& s = l_state();
    // The raw pointers go first, so the list at no time points at destroyed partitions.
    s.partition_list.clear();
    s.partitions.clear();
}

void KDB_PROJECT_DB::add_model(KDB_MODEL* model)
{
    if (model == nullptr) MSG_INTERNAL_ERROR::report("model != nullptr", "KDB", __FILE__, __LINE__);
    // The path alone decides: a second model with a known path is ignored even when its type
    // differs.
    for (const auto& entry : m_models)
        if (entry.first == model->get_path()) return;
    m_models.emplace_back(model->get_path(), model->get_type());
}

bool KDB_PROJECT_DB::save()
{
    KDB_MODEL_SERVICE* service = KHD_ROOT::get()->get_model_service();
    bool all = true;
    for (const auto& entry : m_models) {
        KDB_MODEL* model = service->find_model(entry.first, entry.second);
        bool ok = false;
        // A model the service does not find leaves ok false, so the result is false, yet the
        // remaining models are still written.
        if (model != nullptr) service->write_model(model, ok);
        all = all && ok;
    }
    return all;
}

bool KDB_PROJECT_DB::load()
{
    KDB_MODEL_SERVICE* service = KHD_ROOT::get()->get_model_service();
    bool all = true;
    for (const auto& entry : m_models) {
        KDB_FILE file(FIO_PATH(service->get_model_file_name(entry.first, entry.second)));
        if (!file.exists()) {
            all = false;
            continue;
        }
        // A model in memory is replaced by what its file holds.
        service->delete_model_from_memory(entry.first);
        // The lookup stands left of && so that it runs even after an earlier failure; swapped, the
        // later models would be deleted from memory and not looked up again.
        all = service->find_model(entry.first, entry.second) != nullptr && all;
    }
    return all;
}
