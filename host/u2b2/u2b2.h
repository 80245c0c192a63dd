// Host routing port maps and timing utility. The port maps: for each mapped block type, the device port names
// its atom ports map to (U2B2_PORT_MAP_DB, one per device bundle), and the
// per-partition mapping model of the port mapper (U2B2_MAPPING_MODEL).
//
// The database can release its maps to save memory and take them back from
// a copy; it can write itself to a file and be read back from one (one line
// per map: the map id, the port count, then the port names, each written as
// its length, a colon and its text).
//
// The logical port maps: an atom term (U2B2_LOGICAL_PORT, made by
// U2B2_LOGICAL_PORT_FACTORY, naming the term's atom) maps to the device ports
// that carry it, in two
// map types: 0 the port of the atom's own cell in the timing model, 1 the
// port on the boundary of the enclosing block (the top-level port). The
// device names a mapped value (DEV_DEVICE::get_block_port_name). The
// stand-in's table covers LUTs, flip-flops, latches and I/O buffers; other
// terms map to nothing. The table's values are ports of a block kind; a
// value of block DEV_TOP_LEVEL_PORT_BLOCK, which only set_port_map gives,
// names one top-level port of the device (DEV_DEVICE::add_top_level_port,
// CUT_DEV_DYGR_DBCM_UTIL::get_top_level_dygr_port_gid).
//
// The timing utility (U2B2_TIMING_UTIL) finds logic-block register sites by
// the block port they sit on.
//
// Calling thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/kdb/kdb.h"
#include "ktl_hash_set_lite_sys.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

// An atom term as the port mapper knows it.
struct U2B2_LOGICAL_PORT
{
    short prim_type = -1;  // the atom's CDB_PRIM_TYPE
    bool is_output = false;
    int port_type = -1;  // DB_INPUT_PORT_TYPE or DB_OUTPUT_PORT_TYPE
    int index = 0;       // the term's index among its atom's terms of that type
    int atom_id = -1;    // the term's atom; -1 for the port of every atom of the primitive

    bool operator<(const U2B2_LOGICAL_PORT& o) const;
    bool operator==(const U2B2_LOGICAL_PORT& o) const
    {
        return prim_type == o.prim_type && is_output == o.is_output && port_type == o.port_type &&
               index == o.index && atom_id == o.atom_id;
    }
};

struct U2B2_LOGICAL_PORT_FACTORY
{
    // The logical port of a term; a null term is a host internal error.
    static U2B2_LOGICAL_PORT create(const CDB_ATOM_ITERM* term);
    static U2B2_LOGICAL_PORT create(const CDB_ATOM_OTERM* term);
};

// Map types of U2B2_PORT_MAP_DB::get.
enum U2B2_PORT_MAP_TYPE
{
    U2B2_PORT_MAP_TIMING = 0,
    U2B2_PORT_MAP_TOP_LEVEL = 1,
};

// A device port: a block kind (DEV_ELEMENT_ENUM value) and the port's
// number on that block.
struct U2B2_PORT_MAP_VALUE
{
    int block = 0;
    int port = -1;
};

// The device ports a logical port maps to, in map order; stored packed.
class U2B2_PORT_MAP_CONTAINER
{
public:
    using STORAGE = unsigned int;  // block << 16 | port

    U2B2_PORT_MAP_CONTAINER() = default;
    explicit U2B2_PORT_MAP_CONTAINER(std::vector<STORAGE> storage) : m_storage(std::move(storage)) {}

    bool empty() const { return m_storage.empty(); }
    size_t size() const { return m_storage.size(); }
    bool is_single_elem() const { return m_storage.size() == 1; }
    // The one element; a host internal error unless is_single_elem().
    STORAGE get_single_elem() const;
    std::vector<STORAGE>::const_iterator begin() const { return m_storage.begin(); }
    std::vector<STORAGE>::const_iterator end() const { return m_storage.end(); }

    static U2B2_PORT_MAP_VALUE storage_to_value(STORAGE storage)
    {
        return U2B2_PORT_MAP_VALUE{static_cast<int>(storage >> 16), static_cast<int>(storage & 0xFFFFu)};
    }
    // Blocks and ports outside 0..65535 are a host internal error.
    static STORAGE value_to_storage(const U2B2_PORT_MAP_VALUE& value);

private:
    std::vector<STORAGE> m_storage;
};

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

    // The device ports of a logical port in a map type (U2B2_PORT_MAP_TYPE):
    // what set_port_map gave this database for the port of that atom, else
    // for the port of every atom of the primitive, else the stand-in's table;
    // empty for a port none maps and for any other map type.
    U2B2_PORT_MAP_CONTAINER get(const U2B2_LOGICAL_PORT& port, int map_type) const;

    // Host side.
    void add_map(int map_id, std::vector<std::string> ports);
    // Maps a logical port in a map type (0 or 1; else a host internal error)
    // to device ports, replacing the table's entry; an empty list maps it to
    // nothing.
    void set_port_map(const U2B2_LOGICAL_PORT& port, int map_type, const std::vector<U2B2_PORT_MAP_VALUE>& values);
    // Drops the maps and every set_port_map entry.
    void clear();
    // Drops the set_port_map entries of one atom's terms (a design's, whose
    // atom ids the next design reuses).
    void clear_atom_port_maps();
    bool operator==(const U2B2_PORT_MAP_DB& o) const { return m_maps == o.m_maps && m_loaded == o.m_loaded; }

private:
    std::map<int, std::vector<std::string>> m_maps;
    bool m_loaded = true;
    std::map<std::pair<U2B2_LOGICAL_PORT, int>, std::vector<unsigned int>> m_port_maps;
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
