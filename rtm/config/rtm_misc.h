// Shared predicates, lookups and run utilities of the engine. One header;
// the definitions are split by topic into rtm_misc_re_predicates.cpp,
// rtm_misc_atom_predicates.cpp, rtm_misc_ram_dsp.cpp,
// rtm_misc_node_predicates.cpp, rtm_misc_slot_lookups.cpp,
// rtm_misc_delay_edits.cpp, rtm_misc_run_utils.cpp (with the compile-stage
// queries) and rtm_misc_atom_dump.cpp.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/pti/pti_delay_annotator.h"
#include "ktl_hash_set_lite_sys.h"

// Compile-stage queries: where in the host's compile the engine runs, from
// the current target snapshot of the current design. Each call asks the host
// again. An empty or unknown snapshot name is an internal error.

// The value of the current target snapshot: the index of its name in the
// host's table ("none" 0, ..., "routed" 9, "retimed" 10, "skyhop" 11,
// "final" 12, ..., "invalid" 16). Used by the queries below.
int get_current_target_snapshot();

bool rtm_is_in_tesso_retimer();  // "retimed", "skyhop" or "final"
bool rtm_is_kfit_skyhop();       // "skyhop"
bool rtm_is_kfit_retime();       // "retimed" or "final"
bool rtm_is_kfit_finalize();     // "final"
bool rtm_is_kfit_route();        // "routed"

// Whether the current design has a partial-reconfiguration partition.
bool rtm_has_a_pr_partition();

// ---------------------------------------------------------------------------
// Shared predicates on atoms, RAMs, DSPs and routing elements. All of them
// only read host objects (except where stated) and may run in parallel loops.
//
// Input-term states, used with these meanings throughout: present (the atom
// has an input term of the port type, index 0); connected (present and
// marked connected); tied to a constant (connected without a source output
// term); tied to VCC (tied and not inverted); tied to GND (tied and
// inverted); driven (connected with a source output term). Connectivity
// queries look through hierarchy ports (CDB_TRAVERSE::FLATTEN).
// ---------------------------------------------------------------------------

enum DEV_ELEMENT_ENUM : unsigned short;
class TDB_NETLIST;
class TDB_NODE;
class HDB_INSTANCE_NAME;
class AMM_ATOM_MOD_MANAGER;

// Routing-element kinds. The kind forms compare the low 16 bits of the kind:
// DIM 271-278, 292-300, 1112, 1637, 1638; LIM 279; LEIM 282.
bool rtm_is_dim_re(DEV_ELEMENT_ENUM element);
bool rtm_is_lim_re(DEV_ELEMENT_ENUM element);
bool rtm_is_leim_re(DEV_ELEMENT_ENUM element);
// The element kind of a location gid of the current device, through its
// route graph; an invalid kind is an internal error. Nothing is cached
// between calls.
DEV_ELEMENT_ENUM rtm_get_enum_from_gid(unsigned int gid);
bool rtm_is_dim_re(unsigned int gid);
bool rtm_is_lim_re(unsigned int gid);
bool rtm_is_leim_re(unsigned int gid);
// A carry routing element: route index 133 (its kind is read only then).
bool rtm_is_carry_re(unsigned int gid);

// Flip-flops of a logic block (element kind 392) and those marked for a
// routing-fabric register; false for null.
bool rtm_atom_is_lab_ff(const CDB_ATOM_NODE* atom);
bool rtm_atom_is_lab_or_drix_ff(const CDB_ATOM_NODE* atom);
// Atoms that take part in retiming: logic-block and routing-fabric
// flip-flops, logic modules, logic cells, RAMs, LUT-RAMs and DSPs.
bool rtm_atom_is_retimable(const CDB_ATOM_NODE* atom);
// A PLL: black-box type 248 or 95.
bool rtm_atom_is_pll(const CDB_ATOM_NODE* atom);
// A logic cell created by partial reconfiguration (atom bit 55).
bool rtm_is_pr_created_atom(const CDB_ATOM_NODE* atom);
// The register's power-up value is don't care (per-atom setting 240).
bool rtm_is_reg_power_up_dc(const CDB_ATOM_NODE* atom);
// A carry input (port type 2, 3 or 273) of a logic cell.
bool rtm_is_carry_iterm(const CDB_ATOM_ITERM* iterm);
// A routing-fabric register whose output feeds exactly one sink, the carry
// input of a logic cell.
bool rtm_is_carry_chain_drix(const CDB_ATOM_NODE* atom);
// An asynchronous reset: a clear (6) not used as a synchronous clear, or
// port type 39 (40 does not count here).
bool rtm_is_reset_iterm(const CDB_ATOM_ITERM* iterm);
// A clock input, or a reset as above.
bool rtm_is_clk_reset_iterm(const CDB_ATOM_ITERM* iterm);
// A primary data input: none of the clock, enable, clear, load and other
// secondary port types (1, 6, 7, 8, 30, 31, 33, 35, 36, 39-44, 183, 778, 786).
bool rtm_is_primary_signal_iterm(const CDB_ATOM_ITERM* iterm);
// Driven by an atom that has non-constant fan-in itself.
bool rtm_is_iterm_truly_connected(const CDB_ATOM_ITERM* iterm);
// Feeds a real sink through hierarchy ports.
bool rtm_is_oterm_truly_connected(const CDB_ATOM_OTERM* oterm);
// Some output term (in slot order) feeds a real sink.
bool rtm_does_atom_have_true_fanout(const CDB_ATOM_NODE* atom);
// The input of the type is connected (false when absent); the output of the
// type exists and has fan-out. A null atom or a port type outside
// [0, dsym_get_max_enum) is an internal error.
bool rtm_is_connected(const CDB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port_type);
bool rtm_is_connected(const CDB_ATOM_NODE* node, DB_OUTPUT_PORT_TYPE port_type);
// The printable primitive name; "UNKNOWN" for the maximum primitive type.
// A generic atom is an internal error.
std::string rtm_get_atom_type_string(const CDB_ATOM_NODE* atom);

// Atom-to-cluster metadata. The three queries need the host instance
// (internal error "a2c" without it); callers that may run first create it
// with rtm_create_a2c_inst_if_needed. set_rtm_lock_a2c changes host state.
void rtm_create_a2c_inst_if_needed();
// "RETIMER_NO_TOUCH" is "LOCKED" or "IGNORE_EXCEPTIONS".
bool rtm_is_locked_by_a2c(const CDB_ATOM_NODE* atom);
// Sets "RETIMER_NO_TOUCH" to "LOCKED".
void set_rtm_lock_a2c(CDB_ATOM_NODE* atom);
// A periphery/core crossing register: "P2C_DRIX" is set to anything but
// "PIB_ERAM_C2P_ORIG".
bool rtm_is_c2p_p2c(const CDB_ATOM_NODE* atom);

// The register node fed by the flip-flop's clock node when that node has
// exactly one fan-out edge; null without a clock input, its node, or with
// another fan-out count. The atom must be a flip-flop.
TDB_NODE* rtm_get_keeper_for_ff(const CDB_ATOM_NODE* atom, TDB_NETLIST* netlist);
// A connected input, not tied to GND, of type 39 or 40, or a clear (6) that
// is not used as a synchronous clear; false for null.
bool rtm_has_asynch_clear(const CDB_ATOM_NODE* atom);
// Synchronous clear: input 30, else 31, driven or tied to VCC (always
// clearing). The atom must be a flip-flop.
bool rtm_ff_has_synch_clear(const CDB_ATOM_NODE* atom);
// Clock enable: input 8 driven or tied to GND (an enable tied to VCC is no
// enable). The atom must be a flip-flop.
bool rtm_ff_has_enable(const CDB_ATOM_NODE* atom);
// The real driver behind a hierarchy port: the term itself for an atom that
// is no port; for an input port, the driver of its boundary (the term itself
// when it has none); for an output port, the driver of its first input.
const CDB_ATOM_OTERM* rtm_get_equivalent_non_hierarchical_oterm(const CDB_ATOM_OTERM* oterm);
// The parent of the highest "auto_generated" level above the name (the root
// is not examined), or the name itself when there is none.
const HDB_INSTANCE_NAME* strip_auto_generated(const HDB_INSTANCE_NAME* name);
// Gets or creates the host atom-modification manager for the netlist and
// makes sure it is started (in the incremental mode when `incremental`),
// ending and restarting it when needed.
AMM_ATOM_MOD_MANAGER* rtm_initialize_amm(CDB_ATOM_NETLIST* netlist, bool incremental);

// Holds the atom-modification manager in its rule mode for the scope and
// restores the previous mode on every way out; a null manager is left alone.
class RTM_AMM_RULE_MODE_SCOPE
{
public:
    explicit RTM_AMM_RULE_MODE_SCOPE(AMM_ATOM_MOD_MANAGER* amm);
    ~RTM_AMM_RULE_MODE_SCOPE();
    RTM_AMM_RULE_MODE_SCOPE(const RTM_AMM_RULE_MODE_SCOPE&) = delete;
    RTM_AMM_RULE_MODE_SCOPE& operator=(const RTM_AMM_RULE_MODE_SCOPE&) = delete;

private:
    AMM_ATOM_MOD_MANAGER* m_amm;
    bool m_previous = false;
};

// A host timing node's name in the default hierarchy-path format; empty for
// none.
std::string rtm_tdb_node_name(const TDB_NODE* node);

// The debug line of a step whose component is not part of the engine yet and
// that the run passes over: "not built yet: NAME (skipped)".
void rtm_skip_not_built(const char* name);

// Clocking mode of a RAM or LUT-RAM: which internal edge joins its clock
// domains.
enum RTM_RAM_MODE : int
{
    RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_Z20A = 0,
    RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_LUTRAM = 1,
    RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_Z20A = 2,
    RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM = 3,
    RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM_PACKED_OREG = 4,
    RTM_RAM_MODE_TRUE_DUAL_PORT_AB_CLKS_Z20A = 5,
    RTM_RAM_MODE_TRUE_DUAL_PORT_IO_CLKS_Z20A = 6,
    RTM_RAM_MODE_UNSUPPORTED = 7,
};

// Whether registers may be retimed through the RAM (or LUT-RAM) under the
// RAM options: single-clock block RAMs and LUT-RAMs, without an
// initialisation file, ECC, mixed widths or forwarding unless allowed, and
// never a RAM with an initialisation file and a write enable tied to VCC.
bool rtm_is_retimeable_ram(const CDB_ATOM_NODE* atom);
// Whether registers may be retimed through the DSP under the DSP options.
bool rtm_is_retimeable_dsp(const CDB_ATOM_NODE* atom);
// An initialisation file other than "none" (in any case).
bool rtm_ram_has_mif(const CDB_ATOM_NODE* atom);
// A flip-flop whose register output feeds only LUT-RAMs (through hierarchy
// ports); false without fan-out.
bool rtm_is_lutram_reg(const CDB_ATOM_NODE* atom);
// A routing-fabric register whose output feeds exactly one sink, the data
// input (83) of a LUT-RAM; false for null.
bool rtm_is_lutram_datain_drix_reg(const CDB_ATOM_NODE* atom);

// ---------------------------------------------------------------------------
// Timing-netlist node predicates and names. They only read the netlists and
// the slot manager, and run in parallel loops.
// ---------------------------------------------------------------------------

class TDB_EDGE;
class TDB_NETLIST_CELL;

// Whether a synchronous fan-in edge, else a clock fan-in edge, of the node
// comes from a node whose atom input term serves as the port type.
bool rtm_tdb_node_implements_input_type(const TDB_NODE* node, DB_INPUT_PORT_TYPE type);
// Whether a fan-out edge leads to a node whose atom output term serves as the
// port type.
bool rtm_tdb_node_implements_output_type(const TDB_NODE* node, DB_OUTPUT_PORT_TYPE type);
// Whether the edge is the edge from src to dst, or one of the two edges of a
// path src -> x -> dst (for the second edge, src must feed x through one of
// x's synchronous inputs).
bool rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(const TDB_EDGE* edge, const TDB_NODE* src,
                                                           const TDB_NODE* dst);
// Appends the cell's internal edges (fan-outs of its input, output and
// internal nodes, in that order, that end inside the cell).
void rtm_get_tdb_netlist_cell_edges(const TDB_NETLIST_CELL* cell, const TDB_NETLIST* tdb_netlist,
                                    std::vector<const TDB_EDGE*>& out);

class RNL_NODE_P;
class RTM_DRIX_SLOT_MGR;
class RTM_NODE;

// The cell's internal register nodes whose unified-view node the slot
// manager records as BURIED, appended in cell order (an unmirrored register
// is an internal error); the second form takes every internal node of that
// type, register or not. Neither clears `out`.
void rtm_get_buried_registers(const TDB_NETLIST_CELL* cell, const TDB_NETLIST* tdb_netlist,
                              const RTM_DRIX_SLOT_MGR& mgr, std::vector<const TDB_NODE*>& out);
void rtm_get_buried_type_drix_keepers(const TDB_NETLIST_CELL* cell, const TDB_NETLIST* tdb_netlist,
                                      const RTM_DRIX_SLOT_MGR& mgr, std::vector<const TDB_NODE*>& out);

// A keeper that must hold a register but may move: with `early`, an FF slot
// whose flip-flop the early-retiming support requires; a register whose atom
// is locked by an atom-to-cluster constraint; a buried register of a RAM,
// DSP or DDIO block that the retiming options let retime. `slot_id` selects
// the slot type (-1: UNKNOWN).
bool rtm_get_node_must_register_but_can_move(RNL_NODE_P node, int slot_id, const RTM_DRIX_SLOT_MGR& mgr, bool early);
// 1 for a must-register keeper or a buried register, else 0.
int rtm_get_node_min_reg(RNL_NODE_P node, int slot_id, const RTM_DRIX_SLOT_MGR& mgr, bool early);
// A register node whose unified-view node is recorded as BURIED. For
// `const RTM_NODE*`, `const TDB_NODE*` and RNL_NODE_P; a node without a
// counterpart in the manager's view is an internal error.
template <class NODE>
bool rtm_get_node_must_register_buried_type(NODE node, const RTM_DRIX_SLOT_MGR& mgr);

// The hierarchy instance a node is reported by, null when none: for a pin
// (or, with `buried_by_atom`, a buried register) its atom's; otherwise the
// node's own, its output term's, its input term's driver's, its atom's, the
// first found. A retiming-only node answers its atom's.
const HDB_INSTANCE_NAME* rtm_get_instance_name_for_node(const TDB_NODE* node, const RTM_DRIX_SLOT_MGR& mgr,
                                                        bool buried_by_atom);
const HDB_INSTANCE_NAME* rtm_get_instance_name_for_node(const RTM_NODE* node, const RTM_DRIX_SLOT_MGR& mgr,
                                                        bool buried_by_atom);
const HDB_INSTANCE_NAME* rtm_get_instance_name_for_node(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& mgr,
                                                        bool buried_by_atom);
// The instance's short hierarchy path, else the node's own netlist name.
std::string rtm_get_instance_based_string_for_node(const TDB_NODE* node, const RTM_DRIX_SLOT_MGR& mgr,
                                                   bool buried_by_atom);
std::string rtm_get_instance_based_string_for_node(const RTM_NODE* node, const RTM_DRIX_SLOT_MGR& mgr,
                                                   bool buried_by_atom);
std::string rtm_get_instance_based_string_for_node(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& mgr, bool buried_by_atom);

// ---------------------------------------------------------------------------
// RAM edges and register-slot lookups. They only read the netlists and the
// slot manager, and run in parallel loops.
// ---------------------------------------------------------------------------

class CDB_ATOM_OTERM;
class DYGR_DIE_INFO;
class RNL_EDGE_P;
class RTM_DRIX_SLOT;
class RTM_EDGE;

// The clocking mode of a RAM or LUT-RAM from its configuration, the clocks of
// the flip-flops around a LUT-RAM and the buried registers of its cell;
// UNSUPPORTED at once for a null atom or one that is no RAM. Each
// classification writes the line "RTM RAM MODE! The node NAME is MODE!".
RTM_RAM_MODE rtm_get_ram_mode(const CDB_ATOM_NODE* atom, const TDB_NETLIST* netlist, const RTM_DRIX_SLOT_MGR& slots);
// The mode of the RAM both ends of an edge belong to (host, retiming or view
// edge); UNSUPPORTED when they belong to no common RAM.
RTM_RAM_MODE rtm_get_ram_mode(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots);
RTM_RAM_MODE rtm_get_ram_mode(const RTM_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots);
RTM_RAM_MODE rtm_get_ram_mode(RNL_EDGE_P edge, const RTM_DRIX_SLOT_MGR& slots);
// An edge between the two buried-type keepers (within two hops, either way)
// of a single-clock simple dual-port RAM or a LUT-RAM.
bool rtm_is_sc_ram_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots);
bool rtm_is_sc_ram_edge(const RTM_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots);
bool rtm_is_sc_ram_edge(RNL_EDGE_P edge, const RTM_DRIX_SLOT_MGR& slots);
// Edges between the buried registers of the RAM cell the edge leaves, each
// within two hops: write to read, read to write, output to input, input to
// output, and either buried register to the other.
bool rtm_is_write_to_read_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots);
bool rtm_is_read_to_write_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots);
bool rtm_is_output_to_input_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots);
bool rtm_is_input_to_output_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots);
bool rtm_is_buried_to_buried_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots);
// The first other buried-type keeper of the node's cell that is not joined to
// it within two edges either way and whose id is not lower; null when none
// (so of two unconnected registers only the lower finds the other).
const TDB_NODE* rtm_get_unconnected_other_reg(const TDB_NODE* node, const RTM_DRIX_SLOT_MGR& slots);

// The atom output term a slot stands for: the slot's own term (none for the
// loop-back and feedback pseudo terms), the driver of an input-term slot,
// the register output of a pre-placed routing register, and for another
// routing slot the driver of the block input downstream (a block-input
// register site) or the output term upstream of its keeper. The die
// information is not consulted.
CDB_ATOM_OTERM* rtm_get_atom_oterm_from_slot(const RTM_DRIX_SLOT& slot, const RTM_DRIX_SLOT_MGR& mgr,
                                             DYGR_DIE_INFO* die_info);
// The report category of the slot at a keeper node ("FF", "CARRY", "LEIM",
// "CE/SC", "DIM", "LIM", "RE?", "RE??", "BURIED", "LATCH", "ITERM_TERM",
// "OTERM_TERM", "BURIED_TERM"); null for a node that is no keeper site.
const char* rtm_slot_cat_string(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& mgr);

class RTM_DUAL_GRAPH;

// The register capacity of a keeper node's slot: the capacity of the slot's
// dual-graph edge. The slot model's own checks apply to the node; a slot
// without an edge in the graph is an internal error.
int rtm_node_capacity(RNL_NODE_P node, const RTM_DUAL_GRAPH* graph, const RTM_DRIX_SLOT_MGR& mgr);

// ---------------------------------------------------------------------------
// Fmax summaries and run utilities
// ---------------------------------------------------------------------------

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_CHIP_DB_ENTRY;
class CMP_FACADE;
class RTM_FLOW_STATE;
namespace DTRAIT {
namespace DETAIL {
class DEFINITION;
}
}  // namespace DTRAIT

// Brackets a phase of the run with fmax summaries in the debug log and, when
// the INI key "report_fmax_to_file" names a file, in that file: a start
// marker, the host's fmax summary (and, with "report_wc_per_fmax_summary",
// the worst setup path of every clock), an end marker. Does nothing unless
// "report_fmax_per_phase" is on (the three keys are read once per process).
// With a flow state the host is switched to the default corner and the
// run's instruction counter is paused meanwhile. The timing analyzer leaves
// TDC mode for the summary and returns to the mode it was in. flow_state and
// subtitle may be null.
void rtm_report_fmax_summary(const char* title, RTM_FLOW_STATE* flow_state, const char* subtitle);

// Appends the text and a line break to the file named by "report_fmax_to_file"
// (read once per process); nothing when it is empty. A file that cannot be
// opened costs the debug line "open failed: %s".
void rtm_report_fmax_to_file(std::string text);

// Writes "Fmax Summary:" and one "    FMAX: %s %s %s" line per clock (name,
// fmax, restricted fmax) of a fresh fmax record of the run to the debug log
// (defined with the report's fmax records).
void rtm_print_fmax_summary(RTM_FLOW_STATE* flow_state);

// A host fmax text in whole MHz ("312.45 MHz" gives "312 MHz"); a text the
// host time type does not accept ("INF", "N/A") is returned unchanged.
std::string remove_fmax_sig_dig(const std::string& text);

// The chip database entry of the facade's compile point; each missing link
// of the chain (compile point, its database entries, the chip entry) is the
// internal error naming it.
CDB_CHIP_DB_ENTRY* rtm_get_chip_db_entry(CMP_FACADE* facade);
// The atom netlist of the facade's compile point; the chain down to it must
// be complete (internal errors otherwise).
CDB_ATOM_NETLIST* rtm_get_atom_netlist(CMP_FACADE* facade);
// Writes the compile point's atom netlist to the file named by the revision
// name followed by `suffix`, in the current directory.
void rtm_dump_atom_netlist(CMP_FACADE* facade, const char* suffix);

// Adds the atom and every atom that reaches it through input terms (its
// whole fan-in cone, looking through hierarchy ports) to atom_ids. Atoms
// already in the set are not walked again, so feedback ends the walk.
// (Despite its name, the set grows upstream.)
void rtm_add_atom_and_all_downstream_to_iterm_expansion(const CDB_ATOM_NODE* atom, std::unordered_set<int>& atom_ids);

// The name of the current project's current revision; none, or an empty
// name, is an internal error.
std::string rtm_get_revision_name();

// Creates every directory along the path: the text before each "/" and the
// whole path when its last component is not empty. Failures (such as an
// existing directory) are ignored.
void rtm_create_directory(const std::string& path);

// The calling thread's stack (at most 30 frames) as text of at most 9999
// characters.
std::string rtm_get_stack_trace();

// The definition of the per-atom design trait "auto_pipeline" (namespace
// "rtm", an integer trait of CDB_ATOM_NODE) in the host's global trait
// table, created on first use; the same definition on every call.
DTRAIT::DETAIL::DEFINITION rtm_get_auto_pipeline_trait_definition();

// ---------------------------------------------------------------------------
// Atom neighbourhood dump
// ---------------------------------------------------------------------------

// Writes, as a JSON file replacing file_name, the neighbourhood of every atom
// whose id is RTM_CFG::RTM_DUMP_JSON_BY_ATOM_ID (which must not be negative):
// the atoms reached by rtm_expand_atom_list_around_atom, plus the fan-in
// cones of the clock buffers and clock selects that feed them. The atoms of
// the neighbourhood are the exporter's focus. No matching atom is an internal
// error; a file that cannot be created costs one debug line.
void rtm_dump_json_file_around_atom_id(CDB_ATOM_NETLIST* netlist, const char* file_name);

// Appends the atom to list unless it is there already, and then its
// neighbourhood: along chains of registers marked for routing-fabric
// locations and along carry chains, the data-input driver and every fan-out
// of each marked register, and one ordinary flip-flop on the clock of each
// marked register. Ordinary logic ends the walk. Walks with an explicit
// stack, in depth-first order.
void rtm_expand_atom_list_around_atom(const CDB_ATOM_NODE* atom, std::vector<const CDB_ATOM_NODE*>& list);

// For a marked register: expands around the first flip-flop on its clock net
// (in fan-out order) that is not marked itself; nothing when there is none.
// The register must be given and have a connected clock (internal errors).
void rtm_expand_atom_list_to_include_a_non_drix_ff_on_same_clock(const CDB_ATOM_NODE* drix_ff,
                                                                 std::vector<const CDB_ATOM_NODE*>& list);

// ---------------------------------------------------------------------------
// Delay edits of the host timing netlist, in every corner of the corner
// manager's list
// ---------------------------------------------------------------------------

class RTM_CORNER_MGR;
class RTM_TDB_NETLIST_MGR;
class TDB_EDGE;
class TDB_NETLIST;
class TDB_NODE;
class TDB_TIMING_MODEL;

// All four delays of the edge become `delay` (0 for the zero form).
void rtm_set_fixed_edge_delay_all_corners(TDB_EDGE* edge, int delay, RTM_CORNER_MGR* corners);
void rtm_zero_edge_delay_all_corners(TDB_EDGE* edge, RTM_CORNER_MGR* corners);

// Positive delays of the edge become 0; zero, negative and missing
// (0x80000001) delays stay. A null edge and an edge flagged cut, added_tpd
// or scc are left alone.
void rtm_remove_edge_delay(TDB_EDGE* edge, RTM_CORNER_MGR* corners);

// Raises the register's tmin micro delay to `tmin` (with force: sets it to
// exactly `tmin`). A tmin below 1 does nothing, without looking at the node.
void rtm_set_node_tmin_delay(TDB_NODE* node, int tmin, bool force, RTM_CORNER_MGR* corners);

// Strips the timing cell of a RAM or DSP atom: every edge reached from the
// cell's input nodes, without passing an output node or leaving the cell,
// loses its positive delays once, and every register so reached (the input
// nodes among them) gets the tmin of the atom's kind, forced: the INI keys
// "pti_drix_rz_dsp_min_tmin_delay_in_ps" (1000), ".._fp_dsp_.." (1333) and
// "pti_drix_rz_ram_tmin_delay_in_ps" (1000), read once per process. Setting
// a tmin requires RTM_ENABLE_SH_TESSOOPTIMIZATIONS.
void rtm_remove_delays_and_update_tmin_in_atom(TDB_NETLIST* netlist, RTM_CORNER_MGR* corners,
                                               const CDB_ATOM_NODE* atom);
// The walk of one input node, with the stop nodes (the cell's output nodes)
// and the edges already stripped, shared by the walks of one cell. Uses an
// explicit stack; visits depth first in fan-out order.
void rtm_remove_delays_and_update_tmin_in_atom_helper(TDB_NETLIST* netlist, RTM_CORNER_MGR* corners,
                                                      const CDB_ATOM_NODE* atom, TDB_NODE* node,
                                                      const KTL_HASH_SET_LITE<int>& stop_nodes,
                                                      KTL_HASH_SET_LITE<int>& visited_edges);

// Gives every live synchronous data edge of the register the hold value th
// in every corner, through the timing-netlist manager's input-side load and
// store. Instantiated for host timing nodes.
template <class NODE, class NETLIST>
void rtm_set_th_on_node(NODE* node, int th, NETLIST* netlist, RTM_TDB_NETLIST_MGR* tdb_netlist_mgr);

// Runs the host delay annotator on the project for the model (the facade's
// default model when null), with its retimer setting from annotator_option,
// and returns whether it succeeded; logs "Forcing DAT" and "DAT returned bool
// True" or "False". The fourth argument is not used.
bool rtm_force_dat(CMP_FACADE* facade, PTI_DELAY_ANNOTATOR::INVOKE_MODE mode, bool annotator_option, bool,
                   const TDB_TIMING_MODEL* model);
