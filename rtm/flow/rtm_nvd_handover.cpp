#include "rtm/flow/rtm_nvd_handover.h"

#include <memory>

#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_flow.h"

RTM_FILE_INIT();

const char* const RTM_NVD_MODEL_TYPE = "rtm";

namespace {

const char* const l_segment_suffix = ".nvd";
constexpr int l_ptr_item_kind = 245;

[[noreturn]] void l_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

// Makes `db` the content of the model "rtm" of the current project
// database, which owns it from then on (also when this ends in an internal
// error). The handler is registered on the first call of the process.
void register_nvd_to_khd(NVD_RTM_DATABASE* db)
{
    std::unique_ptr<NVD_RTM_DATABASE> owned(db);
    const char* const type = RTM_NVD_MODEL_TYPE;
    KHD_ROOT* root = KHD_ROOT::get();
    KDB_MODEL_SERVICE* service = root->get_model_service();
    if (service == nullptr) l_error("kdb_service", __LINE__);
    if (!service->has_handler(type) && !service->has_handler(type))
        service->register_handler(new RTM_NVD_MODEL_HANDLER(type, RTM_NVD_MODEL::get_pdb_type_extension()));

    KHD_DESIGN* design = root->get_design("");
    if (design == nullptr) l_error("design", __LINE__);
    KDB_PROJECT_DB* project_db = design->get_current_project_db();
    KDB_PATH path = project_db->get_path();
    path.set_model(type);

    RTM_NVD_MODEL* model = dynamic_cast<RTM_NVD_MODEL*>(service->get_model(path, type, KDB_MODEL_SERVICE::ACCESS_READ));
    if (model == nullptr) l_error("kdb_model", __LINE__);
    project_db->add_model(model);
    model->set_object(owned.release());
}

}  // namespace

template <>
std::string KDB_PDB_MODEL<NVD_RTM_DATABASE>::get_pdb_type_extension()
{
    const std::string name = gen_generate_pdb_filename("foo", "", nullptr);
    PDB_ARCHIVE archive;
    archive.open(name);
    const std::string segment_file = PDB_BASE_SEGMENT::filename(archive, "", l_segment_suffix);
    archive.close();
    return FIO_PATH(segment_file).extension();
}

template <>
void pdb_xfr_ptr_func<PDB_SEGMENT_TEMPLATE<PDB_NVD_SEG_BASE>, NVD_RTM_DATABASE>(PDB_BASE_SEGMENT& segment,
                                                                                void*& object)
{
    segment.set_item_kind(l_ptr_item_kind);
    segment.set_field("ptr", __LINE__);
    void* address = object;
    segment.xfr_ptr(address, NVD_RTM_DATABASE::s_thunk);
    object = address;
}

void RTM_FLOW::serialize_nvd_rtm_database(NVD_RTM_DATABASE* db) { register_nvd_to_khd(db); }
