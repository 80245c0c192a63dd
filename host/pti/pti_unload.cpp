#include <atomic>

#include "host/mem/mem.h"
#include "host/pti/pti_delay_annotator.h"

namespace {
std::atomic<int> s_unload_all_count{0};
}

void PTI_DELAY_ANNOTATOR::unload_all_models(bool /*reserved*/)
{
    ++s_unload_all_count;
    mem_info_set_owner_bytes("PTI", 0);
}

int PTI_DELAY_ANNOTATOR::get_unload_all_count() { return s_unload_all_count.load(); }
