#include "rtm/clock/rtm_clock_map_walks.h"

#include <string>

#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/netlist/rtm_dygr.h"

namespace RTM_CLOCK_MAP_WALKS {

namespace {
[[noreturn]] void l_not_built(const char* name, int line)
{
    const std::string text = std::string("not built yet: ") + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, line);
}
}  // namespace

const int SCLKMUX_RE_ENUM = -1;

const DYGR_DIE_INFO* l_get_die_info()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr || device->get_die_info() == nullptr) return nullptr;
    return device->get_die_info()->get_dygr_die_info();
}

bool l_get_gid_x_y(unsigned int gid, const DYGR_DIE_INFO* die, std::pair<int, int>& xy)
{
    if (gid == DEV_ILLEGAL_GLOBAL_ID || die == nullptr) return false;
    if (rtm_is_routing_gid(gid)) {
        const DYGR_ROUTE_ELEMENT* re = die->get_route_info()->get_route_element(gid);
        if (re == nullptr) return false;
        xy = {re->x, re->y};
        return true;
    }
    const DYGR_PLACE_ELEMENT e = die->get_place_info()->get_place_element(gid);
    if (e.get_element_enum() == DEV_ELEMENT_INVALID) return false;
    xy = {e.m_x, e.m_y};
    return true;
}

std::pair<int, int> l_get_gid_x_y(unsigned int gid, const DYGR_DIE_INFO* die)
{
    std::pair<int, int> xy{-1, -1};
    l_get_gid_x_y(gid, die, xy);
    return xy;
}

std::string l_get_gid_string(unsigned int gid, const DYGR_DIE_INFO* die)
{
    if (gid == DEV_ILLEGAL_GLOBAL_ID || die == nullptr) return "<unknown>";
    std::string out;
    die->get_location_user_string(gid, out);
    return out;
}

std::string l_get_re_hop_id_string(int, const TDB_RE_HOP_MANAGER*, const DYGR_DIE_INFO*)
{
    l_not_built("l_get_re_hop_id_string", __LINE__);
}

int l_get_dev_element_enum(unsigned int gid, const DYGR_DIE_INFO* die)
{
    if (gid == DEV_ILLEGAL_GLOBAL_ID || die == nullptr) return l_invalid_kind;
    if (rtm_is_routing_gid(gid)) {
        const DYGR_ROUTE_ELEMENT* re = die->get_route_info()->get_route_element(gid);
        return re == nullptr ? l_invalid_kind : static_cast<int>(DYGR_ROUTE_ELEMENT_UDM_HIER::get_element_enum(re));
    }
    return static_cast<int>(die->get_place_info()->get_place_element(gid).get_element_enum());
}

int l_get_remapped_re_enum(unsigned int, const DYGR_ROUTE_INFO*, const CLK::BLOCK_DB&)
{
    l_not_built("l_get_remapped_re_enum", __LINE__);
}

unsigned int l_get_first_fanin(unsigned int, const DYGR_ROUTE_INFO*, const CLK::BLOCK_DB&)
{
    l_not_built("l_get_first_fanin", __LINE__);
}

unsigned int l_get_sclk_from_rowclk_tapoff(unsigned int, const DYGR_DIE_INFO*, const CLK::BLOCK_DB&)
{
    l_not_built("l_get_sclk_from_rowclk_tapoff", __LINE__);
}

int l_get_block_id_from_rowclk_tapoff(unsigned int, const CLK::BLOCK_DB&, const DYGR_DIE_INFO*)
{
    l_not_built("l_get_block_id_from_rowclk_tapoff", __LINE__);
}

DSPF_CORNERS l_get_dspf_delay_corners() { l_not_built("l_get_dspf_delay_corners", __LINE__); }

bool l_round_dspf_ps(float, int&) { l_not_built("l_round_dspf_ps", __LINE__); }

MC_MICRO_DELAYS l_get_dspf_connection_delay(unsigned int, unsigned int, const DSPF_CORNERS&, bool, const DYGR_DIE_INFO*,
                                            bool&)
{
    l_not_built("l_get_dspf_connection_delay", __LINE__);
}

MC_MICRO_DELAYS l_get_clock_leaf_re_hop_id_last_hop_clock_delay(int, const TDB_RE_HOP_MANAGER*, const DYGR_DIE_INFO*,
                                                                const DSPF_CORNERS&, bool, bool&)
{
    l_not_built("l_get_clock_leaf_re_hop_id_last_hop_clock_delay", __LINE__);
}

MC_MICRO_DELAYS l_get_gid_last_hop_clock_delay(unsigned int, const DRIX::UTIL&, const DYGR_DIE_INFO*,
                                               const DSPF_CORNERS&, bool, bool&)
{
    l_not_built("l_get_gid_last_hop_clock_delay", __LINE__);
}

}  // namespace RTM_CLOCK_MAP_WALKS
