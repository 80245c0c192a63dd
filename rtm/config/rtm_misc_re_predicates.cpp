// Routing-element and device-element predicates of rtm_misc: the element
// kinds of routing elements and of location gids of the current device.
#include "rtm/config/rtm_misc.h"

#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/netlist/rtm_dygr.h"

RTM_FILE_INIT();

namespace {
// The route index of a carry element.
constexpr int CARRY_ROUTE_INDEX = 133;

const DYGR_DIE_INFO* l_current_dygr_die_info(const DEV_DEVICE* dev_device)
{
    const DEV_DIE_INFO* die = dev_device->get_die_info();
    return die == nullptr ? nullptr : die->get_dygr_die_info();
}
}  // namespace

bool rtm_is_dim_re(DEV_ELEMENT_ENUM element)
{
    const unsigned int kind = static_cast<unsigned int>(element) & 0xFFFFu;
    return (kind >= 271 && kind <= 278) || (kind >= 292 && kind <= 300) || kind == 1112 || kind == 1637 || kind == 1638;
}

bool rtm_is_lim_re(DEV_ELEMENT_ENUM element) { return (static_cast<unsigned int>(element) & 0xFFFFu) == 279; }

bool rtm_is_leim_re(DEV_ELEMENT_ENUM element)
{
    return (static_cast<unsigned int>(element) & 0xFFFFu) == DEV_ELEMENT_LEIM;
}

DEV_ELEMENT_ENUM rtm_get_enum_from_gid(unsigned int gid)
{
    const DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(dev_device != 0);
    const DYGR_DIE_INFO* die_info = l_current_dygr_die_info(dev_device);
    // Spelled out so that the message keeps the name NULL.
    MSG_CHECK_IN(die_info != NULL, "RTM", __FILE__);
    const DEV_ELEMENT_ENUM dev_enum = RTM_DYGR::get_element_enum(gid, die_info, nullptr);
    RTM_ASSERT(dev_enum != DEV_ELEMENT_INVALID);
    return dev_enum;
}

bool rtm_is_dim_re(unsigned int gid) { return rtm_is_dim_re(rtm_get_enum_from_gid(gid)); }

bool rtm_is_lim_re(unsigned int gid) { return rtm_is_lim_re(rtm_get_enum_from_gid(gid)); }

bool rtm_is_leim_re(unsigned int gid) { return rtm_is_leim_re(rtm_get_enum_from_gid(gid)); }

bool rtm_is_carry_re(unsigned int gid)
{
    const DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(dev_device != 0);
    const DYGR_DIE_INFO* die_info = l_current_dygr_die_info(dev_device);
    RTM_ASSERT(die_info);
    const DYGR_ROUTE_INFO* route_info = die_info->get_route_info();
    RTM_ASSERT(route_info);
    const DYGR_ROUTE_ELEMENT* route_element = route_info->get_route_element(gid);
    RTM_ASSERT(route_element);

    const DYGR_ROUTE_INFO_SINGLETON_MANAGER& manager = DYGR_ROUTE_INFO_SINGLETON_MANAGER::get();
    const int index = manager.get_index(route_element);
    if (index != CARRY_ROUTE_INDEX) return false;
    // The kind is read only now; its element type must exist.
    int element_type = 0;
    const bool success = route_info->find_element_type(manager.get_element_enum(route_element), index, element_type);
    RTM_ASSERT(success);
    return true;
}
