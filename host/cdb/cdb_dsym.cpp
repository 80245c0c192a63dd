/*
 * Turns port-type values into text, and output port types into interned symbols and back. A switch
 * yields a name or null, after which l_text applies the range limit and the numbered fallback. The
 * symbol table is built from those texts on first use and the reverse table from the symbols, so a
 * changed output name reaches all three conversions. Both tables are function-local statics that
 * stay unaltered once built.
 */
#include "host/cdb/cdb_dsym.h"

#include <unordered_map>
#include <vector>

namespace {

// Null means that a value has no name here and leaves l_text to produce a numbered text. Matching
// on enumerators keeps the names independent of numeric order, and two enumerators of equal value
// would not compile as cases. A new enumerator needs a case here, or it prints by number.
const char* l_input_name(int value)
{
    switch (value) {
        case DB_IPORT_CARRY_IN:
            return "CARRY_IN";
        case DB_IPORT_CLR:
            return "CLR";
        case DB_IPORT_CLK:
            return "CLK";
        case DB_IPORT_ENA:
            return "ENA";
        case DB_IPORT_DATAIN:
            return "DATAIN";
        case DB_IPORT_DATAB:
            return "DATAB";
        case DB_IPORT_DATAC:
            return "DATAC";
        case DB_IPORT_DATAD:
            return "DATAD";
        case DB_IPORT_DATAE:
            return "DATAE";
        case DB_IPORT_DATAF:
            return "DATAF";
        case DB_IPORT_DATAG:
            return "DATAG";
        case DB_IPORT_DATAH:
            return "DATAH";
        case DB_IPORT_D:
            return "D";
        case DB_IPORT_SCLR:
            return "SCLR";
        case DB_IPORT_SCLR1:
            return "SCLR1";
        case DB_IPORT_ASDATA:
            return "ASDATA";
        case DB_IPORT_SLOAD:
            return "SLOAD";
        case DB_IPORT_CLK0:
            return "CLK0";
        case DB_IPORT_CLK1:
            return "CLK1";
        case DB_IPORT_ACLR:
            return "ACLR";
        case DB_IPORT_ACLR1:
            return "ACLR1";
        case DB_IPORT_LUTRAM_WE:
            return "LUTRAM_WE";
        case DB_IPORT_LUTRAM_DATA:
            return "LUTRAM_DATA";
        case DB_IPORT_WE:
            return "WE";
        case DB_IPORT_WE_B:
            return "WE_B";
        case DB_IPORT_ADDR:
            return "ADDR";
        case DB_IPORT_ADDR_B:
            return "ADDR_B";
        case DB_IPORT_DATA:
            return "DATA";
        case DB_IPORT_PADIN:
            return "PADIN";
        case DB_IPORT_LM_S1:
            return "LM_S1";
        case DB_IPORT_LM_B2:
            return "LM_B2";
        case DB_IPORT_LM_IN0_ALT:
            return "LM_IN0_ALT";
        case DB_IPORT_LM_S0:
            return "LM_S0";
        case DB_IPORT_LM_IN1:
            return "LM_IN1";
        case DB_IPORT_LM_IN1_ALT:
            return "LM_IN1_ALT";
        case DB_IPORT_LM_A3:
            return "LM_A3";
        case DB_IPORT_LM_IN0:
            return "LM_IN0";
        case DB_IPORT_LM_A2:
            return "LM_A2";
        case DB_IPORT_LM_B3:
            return "LM_B3";
        default:
            return nullptr;
    }
}

// Works like l_input_name, but these texts also feed the symbols: renaming one changes which
// symbol dsym_enum_to_symbol interns.
const char* l_output_name(int value)
{
    switch (value) {
        case DB_OPORT_CARRY_OUT:
            return "CARRY_OUT";
        case DB_OPORT_SUMOUT:
            return "SUMOUT";
        case DB_OPORT_COMBOUT:
            return "COMBOUT";
        case DB_OPORT_REG_OUT:
            return "REG_OUT";
        case DB_OPORT_DATAOUT_A:
            return "DATAOUT_A";
        case DB_OPORT_DATAOUT_B:
            return "DATAOUT_B";
        case DB_OPORT_SHAREOUT:
            return "SHAREOUT";
        case DB_OPORT_LM_SUMOUT0:
            return "LM_SUMOUT0";
        case DB_OPORT_LM_COMBOUT1:
            return "LM_COMBOUT1";
        case DB_OPORT_LM_MUXOUT:
            return "LM_MUXOUT";
        case DB_OPORT_LM_SUMOUT1:
            return "LM_SUMOUT1";
        case DB_OPORT_LM_COMBOUT0:
            return "LM_COMBOUT0";
        default:
            return nullptr;
    }
}

std::string l_text(const char* name, int value, int max)
{
    if (value < 0 || value >= max) return "???";
    return name != nullptr ? std::string(name) : "PORT_TYPE_" + std::to_string(value);
}

}  // namespace

template <>
std::string dsym_enum_to_string<DB_INPUT_PORT_TYPE>(int value, int)
{
    // The name is looked up before l_text checks the range; the switch accepts any int because of
    // its default case.
    return l_text(l_input_name(value), value, dsym_get_max_enum<DB_INPUT_PORT_TYPE>());
}

template <>
std::string dsym_enum_to_string<DB_OUTPUT_PORT_TYPE>(int value, int)
{
    return l_text(l_output_name(value), value, dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>());
}

template <>
KSYM dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(int value)
{
    // Interned once: symbols live as long as the process.
    static const std::vector<KSYM> s_symbols = [] {
        std::vector<KSYM> symbols;
        // Pushing from 0 upwards without gaps makes the index equal the enum value, which the
        // final lookup relies on. Values without a name get a symbol too, with their numbered
        // text.
        for (int v = 0; v < dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>(); ++v)
            symbols.push_back(
                KSYM::use(CDB_RE_ROUTING_NAMESPACE_OUTPUT, dsym_enum_to_string<DB_OUTPUT_PORT_TYPE>(v).c_str()));
        return symbols;
    }();
    // Must precede the indexing below: a negative value would convert to a huge size_t.
    if (value < 0 || value >= dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>()) return KSYM();
    return s_symbols[static_cast<size_t>(value)];
}

template <>
int dsym_symbol_to_enum<DB_OUTPUT_PORT_TYPE>(KSYM symbol)
{
    // Interned texts are unique per name space, so their addresses key the
    // table.
    static const std::unordered_map<const char*, int> s_values = [] {
        // A const char* key is hashed and compared as a pointer, not by its characters, so only
        // the interned text pointer itself finds an entry; an equal string stored elsewhere would
        // miss.
        std::unordered_map<const char*, int> values;
        // The first call in this loop also builds the forward table if it does not exist yet.
        // Value 3 is stored under the text address of symbol 3, so converting there and back gives
        // 3 again.
        for (int v = 0; v < dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>(); ++v)
            values.emplace(dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(v).get_text(), v);
        return values;
    }();
    // Symbols of other name spaces are turned away before the lookup, even if their text reads
    // like an output port name.
    if (symbol.is_null() || symbol.get_namespace() != CDB_RE_ROUTING_NAMESPACE_OUTPUT) return -1;
    auto it = s_values.find(symbol.get_text());
    // A symbol of the output name space whose text belongs to no port type ends here with -1.
    return it == s_values.end() ? -1 : it->second;
}
