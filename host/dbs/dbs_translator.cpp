/*
 * Turns port and atom type values into printable names. Port types go straight to
 * dsym_enum_to_string, while atom types pass a range check and then a local switch, with a
 * numbered text for values the switch does not list.
 */
#include "host/dbs/dbs_translator.h"

#include "host/cdb/cdb_dsym.h"

namespace {

// An atom type without a case here still prints, but as its number.
const char* l_atom_type_name(int type)
{
    switch (type) {
        case CDB_ATOM_BLACKBOX_ENUM:
            return "BLACKBOX";
        case CDB_ATOM_IO_ENUM:
            return "IO";
        case CDB_ATOM_HARNET_LUTCELL_ENUM:
            return "LUTCELL";
        case CDB_ATOM_HARNET_FF_ENUM:
            return "FF";
        case CDB_ATOM_HARNET_LOGIC_MODULE_ENUM:
            return "LOGIC_MODULE";
        case CDB_ATOM_LATCH_ENUM:
            return "LATCH";
        case CDB_ATOM_RAM_ENUM:
            return "RAM";
        case CDB_ATOM_LUTRAM_ENUM:
            return "LUTRAM";
        case CDB_ATOM_MAC_ENUM:
            return "MAC";
        case CDB_ATOM_FP_MAC_ENUM:
            return "FP_MAC";
        case CDB_ATOM_CLKBUF_ENUM:
            return "CLKBUF";
        case CDB_ATOM_CLKSELECT_ENUM:
            return "CLKSELECT";
        case CDB_ATOM_IOPLL_ENUM:
            return "IOPLL";
        case CDB_ATOM_DDIO_IN_ENUM:
            return "DDIO_IN";
        case CDB_ATOM_DDIO_OUT_ENUM:
            return "DDIO_OUT";
        case CDB_ATOM_PLL_ENUM:
            return "PLL";
        case CDB_ATOM_FRACTIONAL_PLL_ENUM:
            return "FRACTIONAL_PLL";
        default:
            // Null tells the caller that the value has no name, which keeps the numbered text in
            // one place.
            return nullptr;
    }
}

}  // namespace

std::string DBS_TRANSLATOR::get_debug_string_name(DB_INPUT_PORT_TYPE type) const
{
    return dsym_enum_to_string<DB_INPUT_PORT_TYPE>(type);
}

std::string DBS_TRANSLATOR::get_debug_string_name(DB_OUTPUT_PORT_TYPE type) const
{
    return dsym_enum_to_string<DB_OUTPUT_PORT_TYPE>(type);
}

std::string DBS_TRANSLATOR::get_debug_string_name(CDB_ATOM_TYPE type) const
{
    const int value = static_cast<int>(type);
    // Checked before the lookup because the switch cannot tell an unnamed value from one out of
    // range; CDB_ATOM_TYPE_MAX itself is out.
    if (value < 0 || value >= CDB_ATOM_TYPE_MAX) return "???";
    const char* name = l_atom_type_name(value);
    // The null test comes first because a std::string must not be built from a null pointer.
    return name != nullptr ? std::string(name) : "ATOM_TYPE_" + std::to_string(value);
}
