#include "host/dspf/dspf.h"

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"

namespace {
[[noreturn]] void l_not_built(const char* name)
{
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "not built yet: %s", name);
}
}  // namespace

DSPF_DELAY DSPF_DELAY_CORNER::get_routing_delay_by_gid(unsigned int, unsigned int, bool, int) const
{
    l_not_built("DSPF_DELAY_CORNER::get_routing_delay_by_gid");
}

void DSPF_DELAY_CORNER::plant_marker(unsigned int, unsigned int, float, int)
{
    l_not_built("DSPF_DELAY_CORNER::plant_marker");
}

DSPF_DELAY_CORNER_MANAGER* DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager()
{
    static DSPF_DELAY_CORNER_MANAGER s_manager;
    return &s_manager;
}

bool DSPF_DELAY_CORNER_MANAGER::check_corner(int, int, int, int) const
{
    l_not_built("DSPF_DELAY_CORNER_MANAGER::check_corner");
}

const DSPF_DELAY_CORNER* DSPF_DELAY_CORNER_MANAGER::get_corner(int, int, int, int) const
{
    l_not_built("DSPF_DELAY_CORNER_MANAGER::get_corner");
}

void DSPF_DELAY_CORNER_MANAGER::remove_model_data(int) { l_not_built("DSPF_DELAY_CORNER_MANAGER::remove_model_data"); }

void DSPF_DELAY_CORNER_MANAGER::remove_model_data(const TDB_TIMING_MODEL& model)
{
    remove_model_data(model.get_corner());
}

void DSPF_DELAY_CORNER_MANAGER::plant_marker(unsigned int, unsigned int, float, int, int)
{
    l_not_built("DSPF_DELAY_CORNER_MANAGER::plant_marker");
}

void DSPF_DELAY_CORNER_MANAGER::reset()
{
    m_built = false;
    m_corners.clear();
}

void DSPF_DELAY_CORNER_MANAGER::l_ensure_corners() const { l_not_built("DSPF_DELAY_CORNER_MANAGER::l_ensure_corners"); }

const DSPF_DELAY_CORNER_MANAGER::CORNER_ENTRY* DSPF_DELAY_CORNER_MANAGER::l_find(int, int, int, int) const
{
    l_not_built("DSPF_DELAY_CORNER_MANAGER::l_find");
}
