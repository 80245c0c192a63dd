// Persistence transfers of the container library's maps.
//
// pdb_xfr_hash_lite moves a KTL_HASH_LITE from std::string to a signed
// 32-bit value through a segment: the entry count (u32), a begin mark, per
// entry the key length (u32), the key's bytes and the value (i32), and an
// end mark. Writing follows the map's iteration order. Reading empties the
// map first, and an archive that names a key twice is an internal error
// once all of its entries are read.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "host/msg/msg.h"
#include "host/pdb/pdb.h"
#include "ktl_hash_lite_sys.h"

template <class OPS>
void pdb_xfr_hash_lite(PDB_BASE_SEGMENT& segment, KTL_HASH_LITE<std::string, int, OPS>& map)
{
    const bool reading = segment.is_reading();
    uint32_t size = reading ? 0 : map.size();
    segment.xfr_u32(size);
    if (!(size < PDB_MAX_COLLECTION_SIZE))
        pdb_internal_error(&segment, "size < PDB_MAX_COLLECTION_SIZE", "h/pdb_stl_sys.h", __LINE__);
    // Key length, key and value: three items per entry at least.
    segment.check_collection_size(size, 3);
    segment.xfr_begin_collection();
    segment.set_element_index(0);
    if (!reading) {
        long index = 0;
        for (auto itr = map.begin(); itr != map.end(); ++itr) {
            std::string& key = const_cast<std::string&>(itr->first);
            if (!(key.size() < static_cast<unsigned int>(INT_MAX)))
                MSG_INTERNAL_ERROR::report("str.size() < static_cast<unsigned int>((STL_NUMERIC_LIMITS(int)::max)())",
                                           "RTM", "h/pdb_stl_sys.h", __LINE__);
            segment.set_field("const_cast<Key&>( itr->first )", __LINE__);
            uint32_t length = static_cast<uint32_t>(key.size());
            segment.xfr_u32(length);
            segment.xfr_string(key, length);
            segment.set_field("itr->second", __LINE__);
            int32_t value = itr->second;
            segment.xfr_i32(value);
            segment.set_element_index(++index);
        }
    } else {
        map.clear(false, false);
        map.reserve(size);
        for (uint32_t i = 0; i < size; ++i) {
            segment.set_field("pair.first", __LINE__);
            uint32_t length = 0;
            segment.xfr_u32(length);
            std::string key;
            segment.xfr_string(key, length);
            segment.set_field("entry.first->second", __LINE__);
            int32_t value = 0;
            segment.xfr_i32(value);
            map[key] = value;
            segment.set_element_index(static_cast<long>(i) + 1);
        }
        if (!(size == map.size()))
            MSG_INTERNAL_ERROR::report("size == (UINT)_hash_map.size()", "RTM", "h/pdb_stl_sys.h", __LINE__);
    }
    segment.set_element_index(-1);
    segment.xfr_end_collection();
}
