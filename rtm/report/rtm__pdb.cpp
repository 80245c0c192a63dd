// Persistence class records of the engine.
#include "host/pdb/pdb_class_thunk.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/report/rtm_generic_database.h"

RTM_FILE_INIT();

// The record that the transfer code passes to a segment to describe this class: functions to
// allocate, construct, destroy and serialize it, with its type and size. Its first argument is its
// own address, which may be taken before construction ends.
const PDB_THUNK_INFO RTM_GENERIC_DATABASE::s_thunk(
    &RTM_GENERIC_DATABASE::s_thunk, RTM_GENERIC_DATABASE::s_class_id, &PDB_CLASS_THUNK<RTM_GENERIC_DATABASE>::malloc_fn,
    &PDB_CLASS_THUNK<RTM_GENERIC_DATABASE>::allocate_fn, &PDB_CLASS_THUNK<RTM_GENERIC_DATABASE>::allocate_array_fn,
    &PDB_CLASS_THUNK<RTM_GENERIC_DATABASE>::constructor_fn, &PDB_CLASS_THUNK<RTM_GENERIC_DATABASE>::destructor_fn,
    &PDB_CLASS_THUNK<RTM_GENERIC_DATABASE>::serializer_fn, &PDB_CLASS_THUNK<RTM_GENERIC_DATABASE>::virtual_thunk_fn,
    &PDB_CLASS_THUNK<RTM_GENERIC_DATABASE>::this_ptr_fn, false, false, typeid(RTM_GENERIC_DATABASE),
    sizeof(RTM_GENERIC_DATABASE), "RTM", __FILE__, __LINE__);
