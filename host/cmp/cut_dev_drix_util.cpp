#include "host/cmp/cut_dev_drix_util.h"

#include <atomic>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"

namespace
{
std::atomic<bool> s_tesso_aware_optimize_timing{false};
}

bool CUT_DEV_DRIX_UTIL::is_drix_depopulation_enabled(const CMP_FACADE* facade, const CDB_ATOM_NETLIST*)
{
    return facade != nullptr && facade->get_drix_settings().m_depopulation;
}

bool CUT_DEV_DRIX_UTIL::is_drix_depopulation_enabled_by_instance(const CMP_FACADE* facade,
                                                                 const CDB_ATOM_NETLIST*)
{
    return facade != nullptr && facade->get_drix_settings().m_depopulation_by_instance;
}

bool CUT_DEV_DRIX_UTIL::is_leim_drix_depopulation_enabled(const CMP_FACADE* facade, const CDB_ATOM_NETLIST*)
{
    return facade != nullptr && facade->get_drix_settings().m_leim_depopulation;
}

bool CUT_DEV_DRIX_UTIL::is_early_retiming_enabled(const CMP_FACADE* facade)
{
    return facade != nullptr && facade->get_drix_settings().m_early_retiming;
}

bool CUT_DEV_DRIX_UTIL::is_tesso_aware_optimize_timing_enabled() { return s_tesso_aware_optimize_timing; }

bool CUT_DEV_DRIX_UTIL::is_tesso_retimer_skyhop_emulate_enabled()
{
    return cfg_is_on("rtm_enable_skyhop_emulate", false);
}

void CUT_DEV_DRIX_UTIL::set_tesso_aware_optimize_timing_enabled(bool on) { s_tesso_aware_optimize_timing = on; }

bool CUT_DEV_DRIX_UTIL::is_iterm_obvious_lab_leim_type(const CDB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr || iterm->get_my_node() == nullptr) return false;
    const CDB_ATOM_NODE* atom = iterm->get_my_node();
    const int type = iterm->get_port_type();
    if (atom->is_lutcell_comb()) return type >= 12 && type <= 19;
    return atom->is_ff() && type == DB_IPORT_D;
}
