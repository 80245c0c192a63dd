// Host atom-netlist dumper: a text listing of the atom netlist of a chip
// database entry, for debugging.
#pragma once

#include <string>

class CDB_CHIP_DB_ENTRY;

class CUT_ATOM_DUMPER
{
public:
    explicit CUT_ATOM_DUMPER(const CDB_CHIP_DB_ENTRY* chip_db_entry) : m_chip_db_entry(chip_db_entry) {}

    // Writes the entry's atom netlist to the file, replacing it: per atom in
    // id order a line "atom ID KIND NAME", then one line per input term
    // "  in PORT[INDEX] <- DRIVER" (the driving atom's id and output, "VCC",
    // "GND" or "-") and per output term "  out PORT[INDEX] -> SINKS". With
    // with_locations each atom line ends with " @GID". Returns false, and
    // writes nothing, when there is no netlist or the file cannot be opened.
    bool dump_current_atom_netlist(const std::string& file_name, bool with_locations) const;

private:
    const CDB_CHIP_DB_ENTRY* m_chip_db_entry;
};
