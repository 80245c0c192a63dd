// Host routing port maps and timing utility. The port maps: for each mapped block type, the device port names
// its atom ports map to (U2B2_PORT_MAP_DB, one per device bundle), and the
// per-partition mapping model of the port mapper (U2B2_MAPPING_MODEL).
//
// The database can release its maps to save memory and take them back from
// a copy; it can write itself to a file and be read back from one (one line
// per map: the map id, the port count, then the port names, each written as
// its length, a colon and its text).
//
// The timing utility (U2B2_TIMING_UTIL) finds logic-block register sites by
// the block port they sit on.
//
// Calling thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/kdb/kdb.h"
#include "ktl_hash_set_lite_sys.h"

class U2B2_PORT_MAP_DB
{
public:
    U2B2_PORT_MAP_DB() = default;
    U2B2_PORT_MAP_DB(const U2B2_PORT_MAP_DB&) = default;
    U2B2_PORT_MAP_DB& operator=(const U2B2_PORT_MAP_DB&) = default;

    // The device port names of a map; null for an unknown id or while the
    // maps are unloaded.
    const std::vector<std::string>* find_map(int map_id) const;
    bool are_maps_loaded() const { return m_loaded; }
    size_t num_maps() const { return m_maps.size(); }

    // Releases every map whose id is not in `keep`; the database counts as
    // unloaded afterwards.
    void unload_maps(const KTL_HASH_SET_LITE<int>& keep);
    // Takes the maps back from `saved` (a copy made while they were loaded);
    // the database counts as loaded afterwards.
    void reload_maps(const U2B2_PORT_MAP_DB* saved);

    // Writes the maps to the file at `path`; a file that cannot be written is
    // a host internal error.
    static void write_to_pdb(const U2B2_PORT_MAP_DB* db, const std::string& path);
    // A new database read from `path` (the caller owns it); null when the
    // file is missing or does not read.
    static U2B2_PORT_MAP_DB* read_from_pdb(const std::string& path);

    // Host side.
    void add_map(int map_id, std::vector<std::string> ports);
    void clear();
    bool operator==(const U2B2_PORT_MAP_DB& o) const { return m_maps == o.m_maps && m_loaded == o.m_loaded; }

private:
    std::map<int, std::vector<std::string>> m_maps;
    bool m_loaded = true;
};

// The port mapper's model of a partition, kept in the partition's store.
class U2B2_MAPPING_MODEL : public KDB_MODEL
{
public:
    static const std::string s_model_type_string;

    U2B2_MAPPING_MODEL() { get_header().set_type(s_model_type_string); }
};

// The host timing utility of a device family: finds the logic-block register
// site (DRIX::UTIL location type 1) on a port of a block of the current
// device.
class U2B2_TIMING_UTIL
{
public:
    // A utility for the family; the caller owns it.
    static std::unique_ptr<U2B2_TIMING_UTIL> create_util(int family);

    int get_family() const { return m_family; }
    // The gid of the register site on block port `port` ("sclr0", "ena1",
    // "carry3", ...; see DEV_LAB_REG_SITE) of the logic block at (x, y);
    // -1 when that block has none, when there is no current device or when
    // the current device is of another family.
    int find_lab_drix_gid(const std::string& port, int x, int y) const;

private:
    explicit U2B2_TIMING_UTIL(int family) : m_family(family) {}
    int m_family;
};
