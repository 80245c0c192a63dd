// Host debug translator: printable names of port types and atom types.
#pragma once

#include <string>

#include "host/cdb/cdb_atom.h"

class DBS_TRANSLATOR
{
public:
    // Port types: the host symbol text (dsym_enum_to_string): the name of a
    // named value, "PORT_TYPE_<n>" for another value below the enum's
    // maximum, "???" otherwise.
    std::string get_debug_string_name(DB_INPUT_PORT_TYPE type) const;
    std::string get_debug_string_name(DB_OUTPUT_PORT_TYPE type) const;
    // Atom types: the name of a CDB_ATOM_TYPE value ("LUTCELL", "FF", ...),
    // "ATOM_TYPE_<n>" for another value below CDB_ATOM_TYPE_MAX, "???"
    // otherwise.
    std::string get_debug_string_name(CDB_ATOM_TYPE type) const;
};
