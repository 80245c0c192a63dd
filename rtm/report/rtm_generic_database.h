// The generic database: additional reset cycles per clock name, kept in the
// project database as the model "generic_rtm" so that later compiles and
// other host components see them.
//
// The model file is one archive segment (empty name, extension ".rtm") with
// one object-pointer transfer of the database: a begin-object mark, the map
// (entry count, begin mark, per entry key length, key bytes and value, end
// mark), an end-object mark.
//
// Calling thread only.
#pragma once

#include <string>

#include "host/pdb/pdb.h"
#include "ktl_hash_lite_sys.h"
#include "rtm/flow/rtm_export.h"

class RTM_GENERIC_DATABASE : public PDB_OBJECT
{
public:
    static const char* const s_model_type;  // "generic_rtm"
    static constexpr uint32_t s_class_id = 0xDE7EA868;
    // The class record (rtm__pdb.cpp).
    static const PDB_THUNK_INFO s_thunk;

    RTM_GENERIC_DATABASE() = default;

    // Clock name to additional reset cycles; any value is stored unchanged.
    KTL_HASH_LITE<std::string, int, KTL_OPS<std::string>> m_c_cycle_map;

    // Transfers the database, reading when the segment reads.
    void operator<<(PDB_SEGMENT_TEMPLATE<PDB_RTM_SEG_BASE>& segment);
};

template <>
void pdb_xfr_ptr_func<PDB_SEGMENT_TEMPLATE<PDB_RTM_SEG_BASE>, RTM_GENERIC_DATABASE>(PDB_BASE_SEGMENT& segment,
                                                                                    void*& object);

// The type extension of the model handler: the extension of the segment
// file the handler's segment (empty name, ".rtm") has in an archive.
std::string rtm_generic_database_type_extension();

// The database of the model "generic_rtm" at the current model path of the
// design's flat state; null when there is no such model (or it cannot be
// read) or it holds none. The model owns the object; a caller may change it
// and write it back with rtm_write_to_generic_rtm_db. Registers the model
// handler on first use. No model service: internal error "kdb_service".
RTM_EXPORT RTM_GENERIC_DATABASE* rtm_get_generic_rtm_db();

// Makes the model "generic_rtm" (created when absent) hold the entries of
// `database` and writes the model to its file. The caller keeps `database`;
// the model's own object is written without a copy. Internal errors: no
// service "kdb_service", no model "kdb_model", a failed write "write_ok".
RTM_EXPORT void rtm_write_to_generic_rtm_db(RTM_GENERIC_DATABASE& database);
