/*
 * Releases large in-memory data between uses and brings it back later: the u2b2 port maps, the
 * die's route data (dygr) and the u2b2 mapping models. RTM_UNLOAD drives this, each step guarded
 * by its own configuration flag and by the record of what is currently released. Port maps are
 * first saved through RTM_TEMP_MODEL, whose handler reads and writes the file, and a reload
 * restores them from that copy; dygr is loaded again through the die info, and mapping models have
 * no reload here. The "if necessary" calls come in pairs, reload first and unload after, and use
 * stacks to return to the state found on entry.
 */
#include "rtm/flow/rtm_unload.h"

#include <exception>
#include <memory>

#include "host/cut/cut_dev_unload.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/fio/fio_file_system.h"
#include "host/fio/fio_path.h"
#include "host/gen/gen_profile_bins.h"
#include "host/khd/khd.h"
#include "host/khd/khd_partition.h"
#include "host/mem/mem.h"
#include "host/u2b2/u2b2.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_profile_bin.h"

RTM_FILE_INIT();

std::atomic<uint64_t> RTM_MEM::m_curr_peak{0};

namespace {

// One divided by 2^30, so 3221225472 bytes print as 3.0000.
constexpr double l_bytes_to_gib = 9.313225746154785e-10;

// Looks the database up through the current bundle on each call, so no pointer to it is kept
// between an unload and a reload.
U2B2_PORT_MAP_DB* l_bundle_port_map_db()
{
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    RTM_ASSERT(bundle != nullptr);
    return bundle->get_u2b2_port_map_db();
}

// The device-graph die information of the current device.
DYGR_DIE_INFO* l_current_dygr_die_info(const DEV_DEVICE* device)
{
    if (device == nullptr) MSG_INTERNAL_ERROR::report("device", "RTM", __FILE__, __LINE__);
    // The cast gives null for a die info of another class as well as for a null one, and the
    // assertion below stops both.
    DYGR_DIE_INFO* die_info = dynamic_cast<DYGR_DIE_INFO*>(device->get_die_info());
    RTM_ASSERT(die_info != nullptr);
    return die_info;
}

KDB_MODEL_SERVICE* l_model_service()
{
    KDB_MODEL_SERVICE* service = KHD_ROOT::get()->get_model_service();
    RTM_ASSERT(service != nullptr);
    return service;
}

// The service hands out models as its base type; a model of this type that
// is not ours means another library registered the type.
RTM_TEMP_MODEL* l_as_temp_model(KDB_MODEL* model)
{
    if (model == nullptr) MSG_INTERNAL_ERROR::report("temp_model != nullptr", "RTM", __FILE__, __LINE__);
    RTM_ASSERT(model->get_type() == RTM_TEMP_MODEL::s_model_type_string);
    RTM_TEMP_MODEL* temp_model = dynamic_cast<RTM_TEMP_MODEL*>(model);
    RTM_ASSERT(temp_model != nullptr);
    return temp_model;
}

}  // namespace

// Prints the process's current and peak virtual memory beside the peak recorded in RTM_MEM, all in
// GiB, with the label last.
void rtm_log_memory_line(const std::string& label)
{
    const double current = static_cast<double>(mem_info_get_process_current_virtual_used()) * l_bytes_to_gib;
    const double peak = static_cast<double>(mem_info_get_process_peak_virtual_used()) * l_bytes_to_gib;
    const double recorded = static_cast<double>(RTM_MEM::m_curr_peak.load()) * l_bytes_to_gib;
    RTM_DBG::msg("Allocated: %-8.4f Peak: %-8.4f RTM_MEM::peak %-8.4f- %s", current, peak, recorded, label.c_str());
}

// ---------------------------------------------------------------------------
// RTM_UNLOAD
// ---------------------------------------------------------------------------

RTM_UNLOAD::RTM_UNLOAD(bool is_early_retime, const RTM_DYGR* dygr) : m_rtm_dygr(dygr)
{
    // An early retime leaves the three flags at their class defaults, whatever the configuration
    // says.
    if (is_early_retime) return;
    m_unload_u2b2_port_map_db = RTM_CFG::RTM_UNLOAD_U2B2_PORT_MAP_DB.m_value;
    m_unload_u2b2_model = RTM_CFG::RTM_UNLOAD_U2B2_MODEL.m_value;
    m_unload_dygr = RTM_CFG::RTM_UNLOAD_DYGR.m_value;
}

// Does nothing unless a copy was saved. Each step has its own try block because an exception
// leaving a destructor ends the process, and because a failed reload must not prevent the copy
// from being deleted.
RTM_UNLOAD::~RTM_UNLOAD()
{
    if (!m_is_u2b2_port_map_saved) return;
    // The saved copy is the only full copy while the maps are released:
    // bring them back before the copy goes.
    try {
        if (m_is_u2b2_port_map_unloaded) reload_u2b2_port_map_db();
    } catch (const std::exception& e) {
        RTM_DBG::msg("Could not reload u2b2 port maps before deleting their copy: %s", e.what());
    }
    try {
        RTM_TEMP_MODEL::delete_temp_kdb_model();
    } catch (const std::exception& e) {
        RTM_DBG::msg("Could not delete the temporary port-map model: %s", e.what());
    }
}

void RTM_UNLOAD::unload(const std::string& tag)
{
    RTM_PROFILE_BIN bin("unload");
    rtm_log_memory_line("Pre-Unload: " + tag);
    unload_u2b2_port_map_db();
    unload_dygr();
    unload_u2b2_mapping_model();
    rtm_log_memory_line("Post-Unload: " + tag);
}

// Call this only after an unload: with port-map unloading enabled, the port-map step asserts that
// the maps are released. The dygr step accepts data that is already loaded.
void RTM_UNLOAD::reload(const std::string& tag)
{
    RTM_PROFILE_BIN bin("reload");
    rtm_log_memory_line("Pre-Reload: " + tag);
    reload_u2b2_port_map_db();
    reload_dygr();
    rtm_log_memory_line("Post-Reload: " + tag);
}

// Opens a section that needs the data in memory; unload_if_necessary closes it. Sections can nest.
// If the data is released, the outer call pushes true and reloads, and an inner call pushes false.
// The inner close pops false and leaves the data loaded, then the outer close pops true and
// releases it again.
void RTM_UNLOAD::reload_if_necessary(const std::string& tag)
{
    RTM_PROFILE_BIN bin("reload_if_necessary");
    rtm_log_memory_line("Pre-Reload-if-necessary: " + tag);
    reload_u2b2_port_map_db_if_necessary();
    reload_dygr_if_necessary();
    rtm_log_memory_line("Post-Reload-if-necessary: " + tag);
}

void RTM_UNLOAD::unload_if_necessary(const std::string& tag)
{
    RTM_PROFILE_BIN bin("unload_if_necessary");
    rtm_log_memory_line("Pre-Unload-if-necessary: " + tag);
    unload_u2b2_port_map_db_if_necessary();
    unload_dygr_if_necessary();
    unload_u2b2_mapping_model();
    rtm_log_memory_line("Post-Unload-if-necessary: " + tag);
}

void RTM_UNLOAD::unload_u2b2_port_map_db()
{
    RTM_PROFILE_BIN bin("unload_u2b2_port_map_db");
    if (!m_unload_u2b2_port_map_db || m_is_u2b2_port_map_unloaded) return;
    RTM_DBG::msg("Unloading u2b2 port maps");
    U2B2_PORT_MAP_DB* db = l_bundle_port_map_db();
    // Saved once per run, at the first unload; later unloads reuse the copy.
    if (!m_is_u2b2_port_map_saved) {
        // The save must come before unload_maps, which drops the contents being saved. The flag is
        // set only once the write has returned, so an exception here leaves the maps in place and
        // the next unload saves again.
        RTM_TEMP_MODEL::write_to_temp_kdb_model(db);
        m_is_u2b2_port_map_saved = true;
    }
    const KTL_HASH_SET_LITE<int, KTL_OPS<int, void>> keep;
    db->unload_maps(keep);
    m_is_u2b2_port_map_unloaded = true;
}

void RTM_UNLOAD::reload_u2b2_port_map_db()
{
    RTM_PROFILE_BIN bin("reload_u2b2_port_map_db");
    if (!m_unload_u2b2_port_map_db) return;
    RTM_ASSERT(m_is_u2b2_port_map_unloaded);
    RTM_DBG::msg("Reloading u2b2 port maps");
    // The read hands over ownership, so the copy is freed when this function ends, after
    // reload_maps has used it.
    std::unique_ptr<U2B2_PORT_MAP_DB> saved(RTM_TEMP_MODEL::read_from_temp_kdb_model());
    l_bundle_port_map_db()->reload_maps(saved.get());
    // Cleared last, so if the read or the reload throws, the maps still count as released and the
    // destructor tries once more.
    m_is_u2b2_port_map_unloaded = false;
}

void RTM_UNLOAD::unload_dygr()
{
    RTM_PROFILE_BIN bin("unload_dygr");
    if (!m_unload_dygr) return;
    RTM_ASSERT(m_rtm_dygr);
    // The loaded state is asked of m_rtm_dygr rather than kept in a flag here, so a repeated call
    // returns without touching the die info.
    if (m_rtm_dygr->is_dygr_unloaded()) return;

    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    const DEV_DEVICE* device = bundle != nullptr ? bundle->get_device() : nullptr;
    DYGR_DIE_INFO* die_info = l_current_dygr_die_info(device);

    RTM_DBG::msg("Unloading dygr");
    m_rtm_dygr->print_dev_die_info("pre-destroy");
    cut_dev_allow_unload_dygr_dbcm_util(die_info, device);
    // Releasing the route data also takes down the die's route graph.
    die_info->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    m_rtm_dygr->print_dev_die_info("post-destroy");
}

// Does not test m_unload_dygr. The die info is fetched before the loaded check, so a current
// device is required even when there is nothing to reload.
void RTM_UNLOAD::reload_dygr()
{
    RTM_PROFILE_BIN bin("reload_dygr");
    DYGR_DIE_INFO* die_info = l_current_dygr_die_info(DMGR_UTILITY::get_current_device());
    RTM_ASSERT(m_rtm_dygr);
    if (!m_rtm_dygr->is_dygr_unloaded()) return;
    RTM_DBG::msg("Reloading dygr");
    m_rtm_dygr->print_dev_die_info("pre-reload");
    die_info->load_data(DEV_DIE_INFO_TYPE_ROUTE);
    m_rtm_dygr->print_dev_die_info("post-reload");
}

void RTM_UNLOAD::unload_u2b2_mapping_model()
{
    RTM_PROFILE_BIN bin("unload_u2b2_mapping_model");
    if (!m_unload_u2b2_model || m_is_u2b2_model_unloaded) return;
    RTM_DBG::msg("Unloading U2B2 model");
    const std::string& type = U2B2_MAPPING_MODEL::s_model_type_string;
    for (KHD_PARTITION* partition : KHD_ROOT::get()->get_partitions()) {
        KDB_MODEL_STORE* store = partition->get_model_store(KHD_PARTITION::s_unspecified);
        // A partition without a model store is passed over, as is one whose store returns no model
        // of this type.
        const KDB_MODEL* model = store != nullptr ? store->get_model(type, type, false) : nullptr;
        if (model != nullptr && model->get_type() == type) store->unload_model(type);
    }
    // Set even when no partition held such a model, so later calls do not search the partitions
    // again.
    m_is_u2b2_model_unloaded = true;
}

void RTM_UNLOAD::reload_dygr_if_necessary()
{
    RTM_PROFILE_BIN bin("reload_dygr_if_necessary");
    if (!m_unload_dygr) return;
    RTM_ASSERT(m_rtm_dygr);
    const bool was_unloaded = m_rtm_dygr->is_dygr_unloaded();
    // Pushed on every enabled call, loaded or not, so that the matching unload_dygr_if_necessary
    // always has an entry to pop.
    m_dygr_was_unloaded.push_back(was_unloaded);
    if (was_unloaded) reload_dygr();
}

void RTM_UNLOAD::unload_dygr_if_necessary()
{
    RTM_PROFILE_BIN bin("unload_dygr_if_necessary");
    if (!m_unload_dygr) return;
    RTM_ASSERT(m_rtm_dygr);
    // Fails when this call has no earlier reload_dygr_if_necessary to match.
    RTM_ASSERT(!m_dygr_was_unloaded.empty());
    const bool was_unloaded = m_dygr_was_unloaded.back();
    m_dygr_was_unloaded.pop_back();
    // Releases only what the matching reload brought back; data that was loaded on entry stays
    // loaded.
    if (was_unloaded && !m_rtm_dygr->is_dygr_unloaded()) unload_dygr();
}

void RTM_UNLOAD::reload_u2b2_port_map_db_if_necessary()
{
    RTM_PROFILE_BIN bin("reload_u2b2_port_map_db_if_necessary");
    if (!m_unload_u2b2_port_map_db) return;
    const bool was_unloaded = m_is_u2b2_port_map_unloaded;
    m_u2b2_port_map_was_unloaded.push_back(was_unloaded);
    // The test matters because reload_u2b2_port_map_db asserts that the maps are released.
    if (was_unloaded) reload_u2b2_port_map_db();
}

void RTM_UNLOAD::unload_u2b2_port_map_db_if_necessary()
{
    RTM_PROFILE_BIN bin("unload_u2b2_port_map_db_if_necessary");
    if (!m_unload_u2b2_port_map_db) return;
    RTM_ASSERT(!m_u2b2_port_map_was_unloaded.empty());
    const bool was_unloaded = m_u2b2_port_map_was_unloaded.back();
    m_u2b2_port_map_was_unloaded.pop_back();
    // Releasing again is cheap in file work, since the copy saved at the first unload is reused.
    if (was_unloaded && !m_is_u2b2_port_map_unloaded) unload_u2b2_port_map_db();
}

// ---------------------------------------------------------------------------
// RTM_TEMP_MODEL
// ---------------------------------------------------------------------------

const std::string RTM_TEMP_MODEL::s_model_type_string = "rtm_temp";

// Stamps the type that l_as_temp_model and write_model_to_file check before they cast.
RTM_TEMP_MODEL::RTM_TEMP_MODEL() { get_header().set_type(s_model_type_string); }

// Writing, reading and deleting all build their path here, which keeps them on the same model.
KDB_PATH RTM_TEMP_MODEL::get_temp_kdb_model_path()
{
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    RTM_ASSERT(design != nullptr);
    KDB_PATH path = design->get_model_path();
    path.set_model(s_model_type_string);
    return path;
}

void RTM_TEMP_MODEL::write_to_temp_kdb_model(U2B2_PORT_MAP_DB* db)
{
    RTM_PROFILE_BIN bin("write_to_temp_kdb_model");
    KDB_MODEL_SERVICE* service = l_model_service();
    // Registered at the first write only. Reading and deleting do not register a handler, so they
    // rely on a write having come first.
    if (!service->has_handler(s_model_type_string)) service->register_handler(new RTM_TEMP_MODEL_HANDLER());
    const KDB_PATH path = get_temp_kdb_model_path();
    RTM_TEMP_MODEL* model =
        l_as_temp_model(service->get_model(path, s_model_type_string, KDB_MODEL_SERVICE::ACCESS_READ_WRITE));
    // A model read back from an earlier copy still holds that copy, which
    // nobody else owns.
    delete model->get_port_map_db();
    // The database is only lent to the model for the write. The pointer is cleared before the
    // result is asserted, because the bundle's live database left in the model would be freed by
    // the delete above at the next write.
    model->set_port_map_db(db);
    bool ok = false;
    service->write_model(model, ok);
    model->set_port_map_db(nullptr);
    RTM_ASSERT(ok);
}

// Passes ownership of the port maps to the caller and clears the model's pointer, so that a later
// write cannot delete what the caller now owns.
U2B2_PORT_MAP_DB* RTM_TEMP_MODEL::read_from_temp_kdb_model()
{
    RTM_PROFILE_BIN bin("read_from_temp_kdb_model");
    RTM_TEMP_MODEL* model = l_as_temp_model(l_model_service()->get_model(get_temp_kdb_model_path()));
    U2B2_PORT_MAP_DB* port_map = model->get_port_map_db();
    model->set_port_map_db(nullptr);
    RTM_ASSERT(port_map);
    return port_map;
}

void RTM_TEMP_MODEL::delete_temp_kdb_model()
{
    RTM_PROFILE_BIN bin("delete_temp_kdb_model");
    l_model_service()->delete_model(get_temp_kdb_model_path());
}

// ---------------------------------------------------------------------------
// RTM_TEMP_MODEL_HANDLER
// ---------------------------------------------------------------------------

RTM_TEMP_MODEL_HANDLER::RTM_TEMP_MODEL_HANDLER() : m_type_name(RTM_TEMP_MODEL::s_model_type_string), m_extension("cdb")
{}

KDB_MODEL* RTM_TEMP_MODEL_HANDLER::create_new_model(const KDB_PATH& /*path*/) { return new RTM_TEMP_MODEL(); }

KDB_MODEL* RTM_TEMP_MODEL_HANDLER::read_model_from_file(const KDB_PATH& model_path, const KDB_FILE& file)
{
    RTM_PROFILE_BIN bin("read_model_from_file");
    // The port-map reader takes the path without its extension, so "a/b.cdb" is read as "a/b".
    // write_model_to_file strips it the same way, and the two must stay in step.
    const std::string path = FIO_PATH(file.get_path().fullpath()).no_extension();
    auto model = std::make_unique<RTM_TEMP_MODEL>();
    model->set_port_map_db(U2B2_PORT_MAP_DB::read_from_pdb(path));
    model->set_path(model_path);
    // Until this release the unique_ptr owns the model, so an exception while reading does not
    // leak it.
    return model.release();
}

// Returns false for a null model or one of another type, before any file is touched.
bool RTM_TEMP_MODEL_HANDLER::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool /*flag*/)
{
    RTM_PROFILE_BIN bin("write_model_to_file");
    if (model == nullptr || model->get_type() != RTM_TEMP_MODEL::s_model_type_string) return false;
    const RTM_TEMP_MODEL* temp_model = dynamic_cast<const RTM_TEMP_MODEL*>(model);
    if (temp_model == nullptr) return false;
    FIO_FILE_SYSTEM::touch(file.get_path().get_string());
    const std::string path = FIO_PATH(file.get_path().fullpath()).no_extension();
    U2B2_PORT_MAP_DB::write_to_pdb(temp_model->get_port_map_db(), path);
    return true;
}
