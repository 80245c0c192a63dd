#include "host/dmgr/dmgr.h"

#include <atomic>

#include "host/tdb/tdb_netlist.h"

namespace {
std::atomic<DEV_DEVICE*> s_current_device{nullptr};
}  // namespace

DEV_DEVICE* DMGR_UTILITY::get_current_device() { return s_current_device.load(std::memory_order_acquire); }

void DMGR_UTILITY::set_current_device(DEV_DEVICE* device) { s_current_device.store(device, std::memory_order_release); }

int DMGR_UTILITY::get_grade_revision_enum_for_model(const TDB_TIMING_MODEL&) { return DMGR_GRADE_REVISION_NONE; }

std::string DMGR_UTILITY::get_speed_grade_timing_model_string(const TDB_TIMING_MODEL& model, bool with_voltage)
{
    std::string text = "-" + std::to_string(model.get_speed_grade()) + "_" + model.get_corner_name();
    if (with_voltage) text += "_" + std::to_string(model.get_voltage()) + "mv";
    return text + "_" + std::to_string(model.get_temperature()) + "c";
}
