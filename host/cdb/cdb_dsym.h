// Host symbol names of the port-type enumerations.
#pragma once

#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/ksym/ksym.h"

// The host's symbol text of a port-type value: the enumerator's name for the
// values the stand-in names ("DATAIN", "REG_OUT", ...), "PORT_TYPE_<n>" for
// any other value below dsym_get_max_enum, "???" at or above it and for a
// negative value. `form` selects the host's text form; the stand-in has one.
template <class ENUM>
std::string dsym_enum_to_string(int value, int form = 1);
template <>
std::string dsym_enum_to_string<DB_INPUT_PORT_TYPE>(int value, int form);
template <>
std::string dsym_enum_to_string<DB_OUTPUT_PORT_TYPE>(int value, int form);

// The host symbol of an output port type: its symbol text interned in the
// routing's output name space (CDB_RE_ROUTING_NAMESPACE_OUTPUT); the null
// symbol for a value without a port (negative, or at or above the maximum).
template <class ENUM>
KSYM dsym_enum_to_symbol(int value);
template <>
KSYM dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(int value);
// The port type a symbol of dsym_enum_to_symbol stands for; -1 for any other
// symbol.
template <class ENUM>
int dsym_symbol_to_enum(KSYM symbol);
template <>
int dsym_symbol_to_enum<DB_OUTPUT_PORT_TYPE>(KSYM symbol);
