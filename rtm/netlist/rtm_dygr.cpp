/*
 * Answers, for the die of the current device, which element sits at a location gid, whether it is
 * a drix location and what its user name is. Queries split on the sign of the gid and then on
 * whether routing data is loaded or a cache is at hand: placement gids go to the die's own data,
 * routing gids to the die or to cache entries. The cache must be filled while routing data is
 * still loaded, because filling reads that data; the entries then carry the answers after it is
 * unloaded. The member queries for kinds and names forward to static overloads with the wrapper's
 * die and cache.
 */
#include "rtm/netlist/rtm_dygr.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_dev_util.h"
#include "host/dmgr/dmgr.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

namespace {
// Value of a cache entry's slot when the location is no drix. Slot 0 counts as a real slot, so a
// test for zero would give wrong answers.
constexpr unsigned int NO_DRIX_SLOT = 0xFFFFFFFFu;

const DEV_DEVICE* l_current_device()
{
    const DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(dev_device != 0);
    return dev_device;
}

const DYGR_DIE_INFO* l_dygr_die_info(const DEV_DEVICE* device)
{
    // A missing die and a die without this information both end up as a null result, so the one
    // assertion below covers the two cases.
    const DEV_DIE_INFO* die = device->get_die_info();
    const DYGR_DIE_INFO* die_info = die == nullptr ? nullptr : die->get_dygr_die_info();
    RTM_ASSERT(die_info != nullptr);
    return die_info;
}

// Indexed by the numeric value of the kind, so the order here must follow the enumeration:
// "Invalid" is 0 and "Max" is 13. A kind inserted in the middle needs its name at the same
// position.
const char* const s_die_info_names[] = {
    "Invalid", "GID Database", "Route",          "Route IC Name",       "Place", "Floorplan", "Asm", "FLED",
    "Timing",  "Fitter Delay", "Asm and Timing", "Routing Timing Name", "All",   "Max",
};
}  // namespace

// Members are initialised in the order of their declaration, and m_route_info is read through
// m_die_info. The declaration of m_die_info must therefore stay ahead of it.
RTM_DYGR::RTM_DYGR(bool use_cache, CDB_ATOM_NETLIST* atom_netlist, CDB_CHIP_DB_ENTRY* chip_db)
    : m_die_info(l_dygr_die_info(l_current_device())),
      m_drix_util(l_current_device()),
      m_route_info(m_die_info->get_route_info())
{
    // Leaves the cache pointer null. Element kinds of routing gids are then read from the route
    // graph, which needs the routing data.
    if (!use_cache) return;
    m_route_info_cache = DYGR_ROUTE_INFO_CACHE::get_cache(m_die_info);
    RTM_ASSERT(atom_netlist);
    populate_route_info_cache(atom_netlist, chip_db);
}

DEV_ELEMENT_ENUM RTM_DYGR::get_element_enum(unsigned int gid) const
{
    return get_element_enum(gid, m_die_info, m_route_info_cache.get());
}

DEV_ELEMENT_ENUM RTM_DYGR::get_element_enum(unsigned int gid, const DYGR_DIE_INFO* die_info,
                                            const DYGR_ROUTE_INFO_CACHE* cache)
{
    // The order of the tests matters: -1 is neither a placement nor a routing gid and has to leave
    // first. For routing gids a given cache wins over the route graph even while the graph is
    // loaded.
    if (gid == DEV_ILLEGAL_GLOBAL_ID) return DEV_ELEMENT_INVALID;
    if (dygr_is_placer_id(static_cast<int>(gid))) return get_element_enum(gid, die_info->get_place_info());
    if (cache != nullptr) return cache->get_element_enum(gid);
    return get_element_enum(gid, die_info->get_route_info());
}

DEV_ELEMENT_ENUM RTM_DYGR::get_element_enum(unsigned int gid, const DYGR_ROUTE_INFO* route_info)
{
    RTM_ASSERT(dygr_is_router_id(gid));
    const DYGR_ROUTE_ELEMENT* element = route_info->get_route_element(gid);
    if (element == nullptr) return DEV_ELEMENT_INVALID;
    return DYGR_ROUTE_INFO_SINGLETON_MANAGER::get().get_element_enum(element);
}

DEV_ELEMENT_ENUM RTM_DYGR::get_element_enum(unsigned int gid, const DYGR_PLACE_INFO* place_info)
{
    RTM_ASSERT(dygr_is_placer_id(gid));
    return place_info->get_place_element(gid).get_element_enum();
}

bool RTM_DYGR::is_drix_gid(unsigned int gid) const
{
    if (gid == DEV_ILLEGAL_GLOBAL_ID) return false;
    // The drix helper can answer for placement gids at any time, but for routing gids only while
    // the routing data is loaded.
    if (!rtm_is_routing_gid(gid) || m_die_info->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE))
        return m_drix_util.is_drix(gid);
    // Reached for a routing gid with the routing data unloaded. A missing cache and a gid that is
    // not in it both leave the entry null and stop at the same assertion.
    const DYGR_ROUTE_INFO_CACHE_ENTRY* entry =
        m_route_info_cache == nullptr ? nullptr : m_route_info_cache->find_entry(gid);
    RTM_ASSERT(entry);
    return entry->m_drix_slot != NO_DRIX_SLOT;
}

bool RTM_DYGR::is_drix_lab_gid(unsigned int gid) const
{
    // The sign test keeps routing gids and -1 away from the location type lookup; a routing drix
    // therefore answers false here.
    if (!dygr_is_placer_id(static_cast<int>(gid))) return false;
    return m_drix_util.get_drix_loc_type(gid) == DRIX::LOC_TYPE_LAB;
}

bool RTM_DYGR::is_dygr_unloaded() const { return !m_die_info->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE); }

void RTM_DYGR::get_location_user_string(unsigned int gid, std::string& out) const
{
    get_location_user_string(gid, out, m_die_info, m_route_info_cache.get());
}

std::string RTM_DYGR::get_location_user_string(unsigned int gid) const
{
    std::string out;
    get_location_user_string(gid, out);
    return out;
}

void RTM_DYGR::append_location_user_string(unsigned int gid, std::string& out) const
{
    append_location_user_string(gid, out, m_die_info, m_route_info_cache.get());
}

void RTM_DYGR::get_location_user_string(unsigned int gid, std::string& out, const DYGR_DIE_INFO* die_info,
                                        const DYGR_ROUTE_INFO_CACHE* cache)
{
    out.clear();
    append_location_user_string(gid, out, die_info, cache);
}

void RTM_DYGR::append_location_user_string(unsigned int gid, std::string& out, const DYGR_DIE_INFO* die_info,
                                           const DYGR_ROUTE_INFO_CACHE* cache)
{
    if (!rtm_is_routing_gid(gid) || die_info->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE)) {
        die_info->append_location_user_string(gid, out);
        return;
    }
    // Without a cache of the caller's, a temporary share of the die's.
    std::shared_ptr<DYGR_ROUTE_INFO_CACHE> temporary;
    if (cache == nullptr) {
        // The share lives in a variable outside this block, so the raw pointer taken from it stays
        // valid until the text is written.
        temporary = DYGR_ROUTE_INFO_CACHE::get_cache(die_info);
        cache = temporary.get();
    }
    const DYGR_ROUTE_INFO_CACHE_ENTRY* entry = cache->find_entry(gid);
    RTM_ASSERT(entry);
    const DEV_ELEMENT_DESC* element_desc =
        l_current_device()->get_basic_info()->get_element_by_enum(entry->m_element_enum);
    RTM_ASSERT(element_desc != nullptr);
    dygr_append_route_location_text(out, element_desc->get_string_data(5), entry->m_x, entry->m_y, entry->m_n,
                                    entry->m_i);
}

std::string RTM_DYGR::die_info_str(DEV_DIE_INFO_TYPE_ENUM kind)
{
    const int value = static_cast<int>(kind);
    // The upper bound is included: 13 gives "Max", while 14 gives "info_type:14" and -1 gives
    // "info_type:-1".
    if (value >= 0 && value <= DEV_DIE_INFO_TYPE_MAX) return s_die_info_names[value];
    return "info_type:" + std::to_string(value);
}

void RTM_DYGR::print_dev_die_info(const char* tag) const
{
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    const DEV_DEVICE* device = bundle == nullptr ? nullptr : bundle->get_device();
    RTM_ASSERT(device);
    bool private_ref = false;
    const int count = cut_dev_get_count_dygr_dbcm_util(m_die_info, device, &private_ref);
    const bool route_loaded = m_die_info->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE);
    RTM_DBG::msg("DYGR_UNLOAD: %s: route_info loaded: %c ; dygr_dbcm_util count=%d private-ref=%c", tag,
                 route_loaded ? 'Y' : 'N', count, private_ref ? 'Y' : 'N');
    // The summary line above is logged in any case; the option adds the list by kind, which leaves
    // out "Invalid", "All" and "Max".
    if (!RTM_CFG::RTM_UNLOAD_DYGR_VERBOSE.m_value) return;
    for (int kind = DEV_DIE_INFO_TYPE_GID_DATABASE; kind <= DEV_DIE_INFO_TYPE_ROUTING_TIMING_NAME; ++kind) {
        const DEV_DIE_INFO_TYPE_ENUM k = static_cast<DEV_DIE_INFO_TYPE_ENUM>(kind);
        RTM_DBG::msg("%20s: %s", die_info_str(k).c_str(), m_die_info->is_data_loaded(k) ? "Yes" : "No");
    }
}

void RTM_DYGR::populate_route_info_cache(CDB_ATOM_NETLIST* /*atom_netlist*/, CDB_CHIP_DB_ENTRY* chip_db)
{
    // Filling asks the drix helper about routing gids, which it can answer only from loaded
    // routing data. The fill must therefore come before the unload.
    RTM_ASSERT(m_die_info->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    m_route_info_cache = DYGR_ROUTE_INFO_CACHE::get_cache(m_die_info);
    // The cache is shared by its holders, so they see this clearing and the refill too. Without
    // it, gids of an earlier fill would remain.
    m_route_info_cache->clear_cache();

    // The routed nets in a fixed order (driver atom id, port type, index), so
    // that the verbose log does not depend on addresses.
    const CDB_RE_ROUTING* routing = chip_db == nullptr ? nullptr : chip_db->get_routing();
    std::vector<std::pair<std::tuple<int, int, int>, const CDB_RE_ROUTE_TREE*>> trees;
    if (routing != nullptr)
        for (const auto& entry : routing->trees()) {
            const CDB_ATOM_OTERM* driver = entry.first;
            trees.push_back(
                {{driver->get_my_node()->get_id(), driver->get_port_type(), driver->get_index()}, &entry.second});
        }
    // Compares the key alone. Comparing whole pairs would let tree addresses decide between equal
    // keys.
    std::sort(trees.begin(), trees.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    int count = 0;
    for (const auto& tree : trees)
        for (const CDB_RE_ROUTE_TREE::NODE& node : tree.second->nodes) {
            // Placement gids and -1 (an unused record) are not routing.
            if (!rtm_is_routing_gid(node.gid)) continue;
            if (RTM_CFG::RTM_UNLOAD_DYGR_EXTRA_VERBOSE.m_value)
                RTM_DBG::msg("        Adding %s", get_location_user_string(node.gid).c_str());
            m_route_info_cache->add_entry(node.gid, m_drix_util.is_drix(node.gid));
            // Counts additions, not distinct gids: a gid that occurs in two trees counts twice in
            // the message.
            ++count;
        }
    RTM_DBG::msg("DYGR route info cache populated with %d gids", count);
}
