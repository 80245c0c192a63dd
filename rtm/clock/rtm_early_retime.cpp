#include "rtm/clock/rtm_early_retime.h"

#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

RTM_EARLY_RETIME* RTM_EARLY_RETIME::m_singleton = nullptr;

RTM_EARLY_RETIME::RTM_EARLY_RETIME(const ITERM_SET& dedicated_iterms, const ITERM_SET& shared_iterms)
    : m_dedicated_iterms(dedicated_iterms),
      m_shared_iterms(shared_iterms)
{}

bool RTM_EARLY_RETIME::is_iterm_dedicated(const CDB_ATOM_ITERM* iterm) const
{
    return !m_dedicated_iterms.empty() && m_dedicated_iterms.exists(iterm);
}

bool RTM_EARLY_RETIME::is_iterm_shared(const CDB_ATOM_ITERM* iterm) const
{
    return !m_shared_iterms.empty() && m_shared_iterms.exists(iterm);
}

bool RTM_EARLY_RETIME::is_atom_min_reg_for_early_retime(const CDB_ATOM_NODE* atom) const
{
    return !m_min_reg_ffs.empty() && m_min_reg_ffs.exists(atom);
}
