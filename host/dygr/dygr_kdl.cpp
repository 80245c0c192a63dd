#include "host/dygr/dygr_kdl.h"

#include <atomic>

#include "host/mem/mem.h"

namespace {
std::atomic<int> s_allow_unload_count{0};
}

void DYGR_KDL::EMULATOR::allow_unload(const DEV_DEVICE* device)
{
    if (device == nullptr) return;
    ++s_allow_unload_count;
    mem_info_set_owner_bytes("KDL", 0);
}

int DYGR_KDL::EMULATOR::get_allow_unload_count() { return s_allow_unload_count.load(); }

void DYGR_KDL::EMULATOR::reset() { s_allow_unload_count.store(0); }
