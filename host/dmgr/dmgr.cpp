#include "host/dmgr/dmgr.h"

#include <atomic>

namespace {
std::atomic<DEV_DEVICE*> s_current_device{nullptr};
}  // namespace

DEV_DEVICE* DMGR_UTILITY::get_current_device() { return s_current_device.load(std::memory_order_acquire); }

void DMGR_UTILITY::set_current_device(DEV_DEVICE* device) { s_current_device.store(device, std::memory_order_release); }

int DMGR_UTILITY::get_grade_revision_enum_for_model(const TDB_TIMING_MODEL&) { return DMGR_GRADE_REVISION_NONE; }
