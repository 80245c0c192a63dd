#include "rtm/rtm_synchronizer.h"

#include "host/gen/gen_profile_bins.h"
#include "rtm/rtm_dbg.h"
#include "rtm/rtm_drix_slot.h"
#include "rtm/rtm_file_init.h"

RTM_FILE_INIT();

RTM_SYNCHRONIZER::RTM_SYNCHRONIZER(const RTM_DRIX_SLOT_MGR& slot_mgr) : m_slot_mgr(slot_mgr)
{
    GEN_SCOPED_PROFILE_BIN bin("RTM_SYNCHRONIZER::ctor", "RTM");
    // The host lists no synchronizer chains and the clock-transfer-source
    // search is not part of the engine yet: both sets stay empty.
    RTM_DBG::msg("Sync results: slots=%llu, ct=%llu", static_cast<unsigned long long>(m_synchronizer_slots.size()),
                 static_cast<unsigned long long>(m_ct_source_slots.size()));
}
