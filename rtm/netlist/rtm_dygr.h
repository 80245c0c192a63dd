// The run's device-graph wrapper: the engine's one access point to the
// host's routing graph of the current die. For a location gid it answers the
// device element kind, whether the location is a routing-fabric register
// location and the location's user name.
//
// While the host's routing data is unloaded (the flow's memory relief), the
// answers for routing gids come from the host's route-info cache, which the
// wrapper fills with every routing gid of the design when asked to at
// construction. The wrapper owns none of the host's data: it keeps host
// pointers and a share of the cache.
//
// Gids as signed numbers: placement >= 0, routing <= -2, -1 none.
//
// Nothing is written after construction (except by an explicit refill), so
// the queries may run on several threads at once; whether routing data is
// loaded is checked at every query that needs it.
#pragma once

#include <memory>
#include <string>

#include "host/dygr/dygr.h"

class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;

// Whether a location gid is a routing gid (at most -2 as a signed number);
// false for placement gids and for -1 (none).
inline bool rtm_is_routing_gid(unsigned int gid) { return dygr_is_router_id(static_cast<int>(gid)); }

class RTM_DYGR
{
public:
    // Wraps the current device's die. With `use_cache` the die's shared
    // route-info cache is taken and filled from the chip database's routing;
    // the atom netlist must then be given.
    RTM_DYGR(bool use_cache, CDB_ATOM_NETLIST* atom_netlist, CDB_CHIP_DB_ENTRY* chip_db);
    RTM_DYGR(const RTM_DYGR&) = delete;
    RTM_DYGR& operator=(const RTM_DYGR&) = delete;

    // The element kind of a location; DEV_ELEMENT_INVALID for -1. Routing
    // gids are answered from the cache when there is one.
    DEV_ELEMENT_ENUM get_element_enum(unsigned int gid) const;
    // The same for a die and an optional cache, for callers without a wrapper.
    static DEV_ELEMENT_ENUM get_element_enum(unsigned int gid, const DYGR_DIE_INFO* die_info,
                                             const DYGR_ROUTE_INFO_CACHE* cache);
    // The kind of a routing gid from a route graph, and of a placement gid
    // from placement information; null elements answer DEV_ELEMENT_INVALID.
    static DEV_ELEMENT_ENUM get_element_enum(unsigned int gid, const DYGR_ROUTE_INFO* route_info);
    static DEV_ELEMENT_ENUM get_element_enum(unsigned int gid, const DYGR_PLACE_INFO* place_info);

    // A routing-fabric register location. A routing gid while the routing
    // data is unloaded must be in the cache.
    bool is_drix_gid(unsigned int gid) const;
    // A placement gid of logic-block register-location type.
    bool is_drix_lab_gid(unsigned int gid) const;
    // The die's routing data is not loaded.
    bool is_dygr_unloaded() const;

    // The user name of a location: for a routing gid while the routing data
    // is unloaded "NAME_X%d_Y%d_N%d_I%d" from its cache entry (which must
    // exist), otherwise the die's own text.
    void get_location_user_string(unsigned int gid, std::string& out) const;
    std::string get_location_user_string(unsigned int gid) const;
    // The same with a die and an optional cache; without one a temporary
    // share of the die's cache is used.
    static void get_location_user_string(unsigned int gid, std::string& out, const DYGR_DIE_INFO* die_info,
                                         const DYGR_ROUTE_INFO_CACHE* cache);
    // The same texts appended to `out`.
    void append_location_user_string(unsigned int gid, std::string& out) const;
    static void append_location_user_string(unsigned int gid, std::string& out, const DYGR_DIE_INFO* die_info,
                                            const DYGR_ROUTE_INFO_CACHE* cache);

    // The name of a die-information kind; "info_type:N" outside 0..13.
    static std::string die_info_str(DEV_DIE_INFO_TYPE_ENUM kind);
    // Logs the load state of the device data under the tag.
    void print_dev_die_info(const char* tag) const;
    // Clears the die's cache and fills it with every routing gid of the chip
    // database's routing. The routing data must be loaded.
    void populate_route_info_cache(CDB_ATOM_NETLIST* atom_netlist, CDB_CHIP_DB_ENTRY* chip_db);

    const DYGR_DIE_INFO* get_die_info() const { return m_die_info; }
    const DYGR_ROUTE_INFO* get_route_info() const { return m_route_info; }
    // Null unless the cache was requested or filled.
    const DYGR_ROUTE_INFO_CACHE* get_route_info_cache() const { return m_route_info_cache.get(); }
    const DRIX::UTIL& get_drix_util() const { return m_drix_util; }

private:
    const DYGR_DIE_INFO* m_die_info;
    DRIX::UTIL m_drix_util;
    const DYGR_ROUTE_INFO* m_route_info;
    std::shared_ptr<DYGR_ROUTE_INFO_CACHE> m_route_info_cache;
};
