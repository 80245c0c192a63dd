// Host compile utilities over atoms: register marks and clear uses
// (CUT_ATOM_UTIL), routing-register and DSP queries (CUT_DRIX_UTIL), RAM
// configuration (CUT_RAM_UTIL) and the flow's atom-modification manager
// (CUT_UTIL). Every query only reads the atom and is safe from any thread.
#pragma once

#include <string>

#include "host/cdb/cdb_atom.h"

class AMM_ATOM_MOD_MANAGER;

// Register kinds (the atom's element kind) of flip-flops.
enum CUT_REGISTER_KIND
{
    CUT_REGISTER_KIND_LAB_FF = 392,  // an ordinary logic-block flip-flop
    CUT_REGISTER_KIND_DRIX = 401,    // marked for a routing-fabric register
};

struct CUT_ATOM_UTIL
{
    // A flip-flop marked for a routing-fabric (Drix) register.
    static bool is_drix_marked_reg(const CDB_ATOM_NODE* atom);
    // Marked, and with `place_check` also placed at a routing-fabric
    // location (a routing-element gid as its location index).
    static bool is_drix_marked_reg_with_place_check(const CDB_ATOM_NODE* atom, bool place_check);
    // A marked register that is to be a latch (its parameter "drix_latch" is
    // "true").
    static bool is_latch_marked_reg(const CDB_ATOM_NODE* atom);
    // Whether a clear input (port type 6) serves as a synchronous clear (its
    // use is port type 30 or 31). The plain form is meant for the calling
    // thread; the thread-safe form may run in parallel loops (`use_cache` is
    // accepted for the host's signature; the stand-in keeps no cache).
    static bool is_clear_iterm_sclear(const CDB_ATOM_ITERM* iterm);
    static bool is_clear_iterm_sclear_thread_safe(const CDB_ATOM_ITERM* iterm, bool use_cache);
    // The input serves as a clock (port type 7, 35 or 36).
    static bool is_iterm_clock(const CDB_ATOM_ITERM* iterm);
    // Marks the atom as made by the compiler (CDB_ATOM_NODE::
    // is_cmp_generated); not thread-safe.
    static void set_atom_with_cmp_generated_flag(CDB_ATOM_NODE* atom);
    // A flip-flop of the device periphery (atom trait "periphery_ff").
    static bool is_periphery_ff(const CDB_ATOM_NODE* atom);
    // Whether the atom may sit in the device core: every atom but the I/O
    // buffers, the PLLs and the periphery flip-flops. False for null.
    static bool can_be_in_core(const CDB_ATOM_NODE* atom);
    // An atom of the device periphery: the I/O buffers, the PLLs and the
    // UFI atoms. False for null.
    static bool must_be_in_periphery(const CDB_ATOM_NODE* atom);
};

struct CUT_DRIX_UTIL
{
    // A DSP block, fixed- or floating-point.
    static bool is_a_mac(const CDB_ATOM_NODE* atom);
    // A RAM or LUT-RAM that uses two clocks: both clock inputs (35, 36) are
    // connected.
    static bool is_dual_clock_ram(const CDB_ATOM_NODE* atom);
    // A flip-flop the host bypasses (its parameter "bypassed" is "true").
    static bool is_ff_bypassed(const CDB_ATOM_NODE* atom);
    // A flip-flop whose register is in use: one that is not bypassed.
    static bool is_ff_enabled(const CDB_ATOM_NODE* atom);
    // Switch a flip-flop to its register ("bypassed" "false") or its bypass
    // configuration ("bypassed" "true"); false, and nothing changes, for an
    // atom that is not a flip-flop. Not thread-safe.
    static bool enable_ff(CDB_ATOM_NODE* atom);
    static bool disable_ff(CDB_ATOM_NODE* atom);
    // A LUT-RAM used as a ROM (operation mode "rom").
    static bool is_lutram_intrinsic_rom(const CDB_ATOM_NODE* atom);
    // A flip-flop without secondary signals: no input other than its data
    // (20) and clock (7) is in use. An input is in use when an output term
    // drives it, or when it is tied to the constant that activates it (GND
    // for the clock enable, VCC for any other input).
    static bool is_ff_atom_a_simple_ff(const CDB_ATOM_NODE* atom);
    // A DSP block (fixed- or floating-point) that lacks its input or output
    // pipeline registers: its parameters "input_register" and
    // "output_register" are not both "true".
    static bool is_dsp_not_sufficiently_registered(const CDB_ATOM_NODE* atom);
    // Whether a DSP block's input port of that type, or its output port of
    // that usage, has no pipeline register: the stand-in's DSP blocks
    // register all inputs ("input_register" "true") or none, and the same
    // for their outputs ("output_register"). False for any other atom.
    static bool is_dsp_input_port_unregistered(const CDB_ATOM_NODE* atom, int input_port_type);
    static bool is_dsp_output_port_unregistered(const CDB_ATOM_NODE* atom, int output_port_type);
    // A block RAM (not a LUT-RAM) whose data outputs are not registered: both
    // "port_a_data_out_clock" and "port_b_data_out_clock" are "none".
    static bool is_unregistered_ram_node(const CDB_ATOM_NODE* atom);
    // A secure device manager block (atom trait "scm").
    static bool is_a_scm(const CDB_ATOM_NODE* atom);
    // A block RAM with ECC on at a port ("port_a_enable_ecc" or
    // "port_b_enable_ecc" "true") whose ECC pipeline stage is off
    // ("ecc_pipeline_stage_enabled" not "true").
    static bool is_ram_with_unpipelined_ecc(const CDB_ATOM_NODE* atom);
};

enum CDB_RAM_PORT_ENUM
{
    CDB_RAM_PORT_A = 0,
    CDB_RAM_PORT_B = 1,
};

// RAM operating modes and port mode flags (the host's fixed values).
enum CUT_RAM_MODE_ENUM
{
    CUT_RAM_MODE_SINGLE_PORT = 1,
    CUT_RAM_MODE_ROM = 2,
    CUT_RAM_MODE_SIMPLE_DUAL_PORT = 3,
    CUT_RAM_MODE_TRUE_DUAL_PORT = 30,
    CUT_RAM_MODE_ECC = 82,  // a port flag only
};

// Reads the RAM's primitive parameters:
//   "operation_mode"          "single_port" (default), "rom", "simple_dual_port", "true_dual_port"
//   "port_a_data_width", "port_b_data_width"   decimal, default 0
//   "port_a_enable_ecc", "port_b_enable_ecc"   "true" sets flag 82 on the port
//   "enable_coherent_read"    decimal, default 1
//   "init_file"               memory-initialisation file name, default ""
//   "port_a_address_clock", "port_b_address_clock", "port_a_data_out_clock",
//   "port_b_data_out_clock"   "clock0" (input 35), "clock1" (input 36) or "none" (default)
struct CUT_RAM_UTIL
{
    static int get_ram_mode(const CDB_ATOM_NODE* atom);
    // The host's text of the operating mode: "Single Port", "ROM", "Simple
    // Dual Port" or "True Dual Port".
    static std::string get_ram_mode_string(const CDB_ATOM_NODE* atom);
    // A block RAM used as a ROM (operation mode "rom").
    static bool is_intrinsic_rom(const CDB_ATOM_NODE* atom);
    // The operating mode (3, 30) or, for flag 82, the port's ECC setting.
    static bool ram_mode_is(const CDB_ATOM_NODE* atom, CDB_RAM_PORT_ENUM port, int flag);
    static int get_data_width(const CDB_ATOM_NODE* atom, CDB_RAM_PORT_ENUM port);
    static int get_enable_coherent_read(const CDB_ATOM_NODE* atom);
    static std::string get_mif_filename(const CDB_ATOM_NODE* atom);
    // The clock input that registers the port (address inputs 109 and 110,
    // data outputs 41 and 42); dsym_get_max_enum<DB_INPUT_PORT_TYPE>() when
    // the port is not registered or is none of those.
    static DB_INPUT_PORT_TYPE get_physical_port_clock(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port);
    static DB_INPUT_PORT_TYPE get_physical_port_clock(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port);
};

// DSP basic modes (the host's fixed values), read from the DSP's parameter
// "operation_mode": "m18x18_full" 2, "m18x18_plus36" 4, "m18x18_systolic" 5,
// "m18x18_sumof2" 7, "m27x27" 9; any other text or none is 0.
enum CUT_MAC_BASIC_MODE
{
    CUT_MAC_BASIC_MODE_UNKNOWN = 0,
    CUT_MAC_BASIC_MODE_M18X18_FULL = 2,
    CUT_MAC_BASIC_MODE_M18X18_PLUS36 = 4,
    CUT_MAC_BASIC_MODE_M18X18_SYSTOLIC = 5,
    CUT_MAC_BASIC_MODE_M18X18_SUMOF2 = 7,
    CUT_MAC_BASIC_MODE_M27X27 = 9,
};

struct CUT_MAC_UNIFIED_UTIL
{
    // The basic mode of a DSP atom; 0 for any other atom.
    static int get_basic_mode(const CDB_ATOM_NODE* atom);
};

struct CUT_UTIL
{
    // The flow's atom-modification manager, or null before it is created.
    static AMM_ATOM_MOD_MANAGER* get_atom_mod_manager();
};

// The upper-case name of an atom kind in dumps and exports ("LUT", "FF", ...).
const char* cut_atom_kind_name(CDB_ATOM_KIND kind);
