// The hand-over of the register-property database to the project database:
// the model "rtm", kept by a handler that writes the database as one
// pointer segment (empty name, suffix ".nvd").
//
// Calling thread only.
#pragma once

#include <string>

#include "host/kdb/kdb_pdb_model.h"
#include "host/nvd/nvd_rtm_database.h"

using RTM_NVD_MODEL_HANDLER = KDB_PDB_MODEL_HANDLER<NVD_RTM_DATABASE, (CLW_COMPRESSION_TYPE)0>;
using RTM_NVD_MODEL = KDB_PDB_MODEL<NVD_RTM_DATABASE>;

// The model name and type of the register-property database.
extern const char* const RTM_NVD_MODEL_TYPE;  // "rtm"

// The extension of the segment file the handler's segment (empty name,
// ".nvd") has in an archive.
template <>
std::string KDB_PDB_MODEL<NVD_RTM_DATABASE>::get_pdb_type_extension();

// The pointer transfer of the segment: item "ptr" of kind 245, through the
// database's class record.
template <>
void pdb_xfr_ptr_func<PDB_SEGMENT_TEMPLATE<PDB_NVD_SEG_BASE>, NVD_RTM_DATABASE>(PDB_BASE_SEGMENT& segment,
                                                                                void*& object);
