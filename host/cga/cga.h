// Host per-atom assignment interface: the settings the compile applies to
// single atoms, read through the current interface.
#pragma once

class CDB_ATOM_NODE;

// Setting numbers (the host's fixed values).
enum CGA_SETTING_ENUM
{
    CGA_SETTING_POWER_UP_DONT_CARE = 240,
};

class CGA_INTERFACE
{
public:
    // A boolean setting of the atom as one byte (0 or 1): the value set with
    // set_bool; unset, the power-up don't-care setting follows the atom's
    // power-up value and every other setting is 0.
    unsigned char get_bool(const CDB_ATOM_NODE* atom, int setting) const;
    // Sets a boolean setting of the atom (kept with the atom).
    void set_bool(CDB_ATOM_NODE* atom, int setting, bool value) const;
    // An integer setting of the atom, kept as its parameter
    // "cga_setting_<setting>" (so the design file keeps it); unset: false.
    bool get_int(const CDB_ATOM_NODE* atom, int setting, int& value) const;
    void set_int(CDB_ATOM_NODE* atom, int setting, int value) const;

    // How often the family interface initialised its per-atom assignment
    // data lazily. The stand-in's data is always ready, so only host-side
    // code moves it.
    static unsigned int cga_family_interface_drl_data_init_counter;
};

// The interface of the running compile (never null).
const CGA_INTERFACE* cga_current_interface();
