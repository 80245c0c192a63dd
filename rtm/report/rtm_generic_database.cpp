/*
 * Keeps one persistent object, holding a cycle map, as a model of the current design. Reading and
 * writing both start in l_service_and_path, which makes sure a handler is registered and works out
 * the model's path. Reading then returns the stored object or null, while writing opens the model
 * for write access, copies the map in and saves it. The class record s_thunk ties the object to
 * the segment transfer functions.
 */
#include "rtm/report/rtm_generic_database.h"

#include "host/kdb/kdb_pdb_model.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "pdb_stl_sys.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

const char* const RTM_GENERIC_DATABASE::s_model_type = "generic_rtm";

namespace {

using L_HANDLER = KDB_PDB_MODEL_HANDLER<RTM_GENERIC_DATABASE, (CLW_COMPRESSION_TYPE)0>;
using L_MODEL = KDB_PDB_MODEL<RTM_GENERIC_DATABASE>;

const char* const l_segment_extension = ".rtm";

[[noreturn]] void l_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

KDB_FLAT_STATE* l_get_flat_kdb_state()
{
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    if (design == nullptr) l_error("design", __LINE__);
    return design->get_flat_view()->get_state();
}

// Steps shared by both exported functions: the service with the handler
// registered, and the model's path.
KDB_MODEL_SERVICE* l_service_and_path(KDB_PATH& path)
{
    KDB_MODEL_SERVICE* service = KHD_ROOT::get()->get_model_service();
    if (service == nullptr) l_error("kdb_service", __LINE__);
    if (!service->has_handler(RTM_GENERIC_DATABASE::s_model_type)) {
        L_HANDLER* handler = new L_HANDLER(RTM_GENERIC_DATABASE::s_model_type, rtm_generic_database_type_extension());
        // Asked again because building the handler runs other code, including the extension
        // lookup. If a handler is registered by now, the new one is deleted instead of being
        // registered a second time.
        if (!service->has_handler(RTM_GENERIC_DATABASE::s_model_type))
            service->register_handler(handler);
        else
            delete handler;
    }
    path = l_get_flat_kdb_state()->get_current_model_path();
    path.set_model(RTM_GENERIC_DATABASE::s_model_type);
    return service;
}

}  // namespace

void RTM_GENERIC_DATABASE::operator<<(PDB_SEGMENT_TEMPLATE<PDB_RTM_SEG_BASE>& segment)
{
    // The begin and end calls must bracket the fields and name the same record and object. A new
    // persistent member needs its own transfer between them.
    segment.xfr_begin_object(s_thunk, this);
    segment.set_field("m_c_cycle_map", __LINE__);
    pdb_xfr_hash_lite(segment, m_c_cycle_map);
    segment.xfr_end_object(s_thunk, this);
}

template <>
void pdb_xfr_ptr_func<PDB_SEGMENT_TEMPLATE<PDB_RTM_SEG_BASE>, RTM_GENERIC_DATABASE>(PDB_BASE_SEGMENT& segment,
                                                                                    void*& object)
{
    segment.set_field("ptr", __LINE__);
    // The pointer travels through a local and is written back, so a change made by the transfer
    // reaches the caller.
    void* address = object;
    segment.xfr_ptr(address, RTM_GENERIC_DATABASE::s_thunk);
    object = address;
}

std::string rtm_generic_database_type_extension()
{
    // The name is only a sample: the archive is opened so that the library can derive a segment
    // file name, and the extension is cut from that.
    const std::string name = gen_generate_pdb_filename("foo", "", nullptr);
    PDB_ARCHIVE archive;
    archive.open(name);
    const std::string segment_file = PDB_BASE_SEGMENT::filename(archive, "", l_segment_extension);
    archive.close();
    return FIO_PATH(segment_file).extension();
}

RTM_GENERIC_DATABASE* rtm_get_generic_rtm_db()
{
    KDB_PATH path;
    KDB_MODEL_SERVICE* service = l_service_and_path(path);
    KDB_MODEL* model = service->find_model(path, RTM_GENERIC_DATABASE::s_model_type);
    // Null covers both a missing model and one of another class. Otherwise the pointer leads to
    // the model's own object, not a copy.
    if (model == nullptr) return nullptr;
    L_MODEL* typed = dynamic_cast<L_MODEL*>(model);
    return typed == nullptr ? nullptr : typed->get_object();
}

void rtm_write_to_generic_rtm_db(RTM_GENERIC_DATABASE& database)
{
    KDB_PATH path;
    KDB_MODEL_SERVICE* service = l_service_and_path(path);
    L_MODEL* model = dynamic_cast<L_MODEL*>(
        service->get_model(path, RTM_GENERIC_DATABASE::s_model_type, KDB_MODEL_SERVICE::ACCESS_WRITE));
    if (model == nullptr) l_error("kdb_model", __LINE__);
    // A caller may pass the very object it got from rtm_get_generic_rtm_db, and then there is
    // nothing to copy. Otherwise the map is copied, so the caller keeps its own database.
    if (model->get_object() != &database) {
        if (model->get_object() == nullptr) model->set_object(new RTM_GENERIC_DATABASE());
        model->get_object()->m_c_cycle_map = database.m_c_cycle_map;
    }
    // Starts as false, so a write that leaves the flag untouched counts as failed.
    bool write_ok = false;
    service->write_model(model, write_ok);
    if (!write_ok) l_error("write_ok", __LINE__);
}
