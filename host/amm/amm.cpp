#include "host/amm/amm.h"

#include "host/msg/msg.h"

namespace {
AMM_ATOM_MOD_MANAGER* s_manager = nullptr;  // the host's calling thread only
}  // namespace

void AMM_ATOM_MOD_MANAGER::create(AMM_FLOW_ENUM flow, CDB_ATOM_NETLIST* netlist)
{
    if (s_manager == nullptr) s_manager = new AMM_ATOM_MOD_MANAGER(flow, netlist);
}

AMM_ATOM_MOD_MANAGER* AMM_ATOM_MOD_MANAGER::get(bool create_if_missing)
{
    if (s_manager == nullptr && create_if_missing) create(AMM_FLOW_RETIMER, nullptr);
    return s_manager;
}

void AMM_ATOM_MOD_MANAGER::start(bool incremental)
{
    MSG_CHECK_IN(!m_started, "RTM", __FILE__);
    m_started = true;
    m_incremental = incremental;
    ++m_starts;
}

void AMM_ATOM_MOD_MANAGER::end()
{
    MSG_CHECK_IN(m_started, "RTM", __FILE__);
    m_started = false;
    m_incremental = false;
    ++m_ends;
}

void AMM_ATOM_MOD_MANAGER::destroy()
{
    delete s_manager;
    s_manager = nullptr;
}
