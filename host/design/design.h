// The stand-in's project database: a placed and routed design (device, atoms,
// nets with routing trees, clocks, exceptions, per-corner timing model,
// assignments), its JSON design file, the BLIF importer, and the build of the
// timing netlist and timing analysis from it.
#pragma once

#include <array>
#include <map>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/dev/dev_device.h"
#include "host/hdb/hdb_ip.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"

// The version written; version 1 files are read too.
constexpr int DESIGN_FILE_VERSION = 2;

// Bad input: the message names the file and, where there is one, the line
// ("FILE:LINE: problem" or "FILE: problem").
class DESIGN_INPUT_ERROR : public std::runtime_error
{
public:
    explicit DESIGN_INPUT_ERROR(const std::string& message) : std::runtime_error(message) {}
};

// Delays of one corner in ps: 4-value entries are max rise, min rise, max
// fall, min fall.
struct DESIGN_CORNER_TIMING
{
    std::string name;
    // The timing model the corner stands for: its process corner (empty:
    // the name), temperature in C and supply voltage in mV.
    std::string process;
    int temperature = 85;
    int voltage = 900;
    std::array<int, 4> lut{};          // LUT input to output
    std::array<int, 4> wire{};         // routing wire hop
    std::array<int, 4> local{};        // block output driver and input mux hops (a block line: none)
    std::array<int, 4> clock_base{};   // clock source to a block's clock leaf ...
    std::array<int, 4> clock_step{};   // ... plus this per block of x + y
    TDB_STA_REGISTER_TIMING reg;       // flip-flops and latches
    TDB_STA_REGISTER_TIMING ram;       // RAM port registers
    TDB_STA_REGISTER_TIMING drix;      // the register site of a routing element
    std::array<int, 4> drix_bypass{};  // what a bypassed register site adds to its element's hop
    std::array<int, 4> ff_bypass{};    // the delta of a bypassed flip-flop
    // The last clock hop, tap-off to a register location's clock mux:
    // flip-flop, RAM and kind-643 sites, and routing-register sites.
    std::array<int, 4> clock_last_hop{};
    std::array<int, 4> clock_last_hop_drix{};
    bool operator==(const DESIGN_CORNER_TIMING& o) const;
};

struct DESIGN_CLOCK
{
    std::string name;
    int source_atom = -1;  // the atom whose first output drives the clock
    // The source is an input pad the BLIF importer made for latches on the
    // file's global clock: the file never declared it, and a written BLIF
    // leaves it out of its inputs again.
    bool undeclared_pad = false;
    int period = 10000;
    int rise = 0;
    int fall = 5000;
};

struct DESIGN_EXCEPTION
{
    STA_EXCEPTION_KIND kind = STA_EXCEPTION_FALSE_PATH;
    std::vector<std::string> from_clocks;
    std::vector<std::string> to_clocks;
    std::vector<int> from_atoms;
    std::vector<int> to_atoms;
    int setup_multiplier = 1;
    int hold_multiplier = 0;
    // Only on a false path: latency does not matter under it.
    bool latency_insensitive = false;
};

// An external delay at an I/O pin (the design file's optional "io_delays"
// section: {"port": atom, "clock": name, "max": ps, "min": ps}, either
// delay optional). At an input pin the neighbour launches at the clock's
// edge, ideal at the pin, and the data arrives that much later; at an
// output pin it captures at the clock's edge, requiring the data that much
// earlier. The maximum is for setup, the minimum for hold; a pin without
// an entry stays unconstrained on that side.
struct DESIGN_IO_DELAY
{
    int atom = -1;  // an input or output atom
    std::string clock;
    bool has_max = false;
    int max = 0;
    bool has_min = false;
    int min = 0;
    bool operator==(const DESIGN_IO_DELAY& o) const
    {
        return atom == o.atom && clock == o.clock && has_max == o.has_max && max == o.max && has_min == o.has_min &&
               min == o.min;
    }
};

// What the design states about one hierarchy instance, by its path. The
// design file's optional "instances" section holds these:
//   {"path": P, "component": C, "synthesized_from": Q, "bidir": true,
//    "ip": {"component", "display", "description", "author", "group", "entity"},
//    "assignments": {"1208": 429, "1210": "RE_X1_Y2_I3", "1229": true, ...}}
// every field but the path optional; Q names another instance or atom path.
// The assignments are the instance's own settings by variable number, each
// of its variable's value type: 1208 and 1162 enumerations (numbers), 1210 a
// text, 1229 and 1231 booleans, 847 and 849 integers.
struct DESIGN_INSTANCE_ASSIGNMENT
{
    enum KIND
    {
        KIND_BOOL,
        KIND_INT,
        KIND_ENUM,
        KIND_STRING,
    };
    KIND kind = KIND_INT;
    long long number = 0;  // bool, int and enumeration values
    std::string text;      // string values
};

struct DESIGN_INSTANCE
{
    std::string component;         // the source component; empty when unknown
    std::string synthesized_from;  // the path of the origin; empty for none
    bool bidir = false;            // a top-level bidirectional port
    bool is_ip = false;
    HDB_IP_BASIC_INFO ip;
    std::map<int, DESIGN_INSTANCE_ASSIGNMENT> assignments;
};

// The value type of a per-instance assignment variable the design file
// holds; false for a variable it does not hold.
bool design_instance_assignment_kind(int variable, DESIGN_INSTANCE_ASSIGNMENT::KIND& kind);

// How far the compile has come with a design. A placed design has its atoms
// on sites and no routes: its device holds the placement fabric
// (design_add_placement_fabric) and its timing netlist the estimated
// interconnect delays (design_estimated_interconnect_delay). A routed design
// has a route per data connection. The design file records a placed
// design's stage; a file without one is routed.
enum DESIGN_STAGE
{
    DESIGN_STAGE_ROUTED,
    DESIGN_STAGE_PLACED,
};

// "placed" or "routed".
const char* design_stage_name(DESIGN_STAGE stage);

// Blocks a routing wire spans.
constexpr int DESIGN_WIRE_SPAN = 4;

class DESIGN
{
public:
    std::string name;
    DESIGN_STAGE stage = DESIGN_STAGE_ROUTED;
    std::unique_ptr<DEV_DEVICE> device;
    std::unique_ptr<CDB_ATOM_NETLIST> atoms;
    std::vector<DESIGN_CLOCK> clocks;
    std::vector<DESIGN_EXCEPTION> exceptions;
    std::vector<DESIGN_IO_DELAY> io_delays;
    std::vector<DESIGN_CORNER_TIMING> corners;
    std::map<std::string, std::string> assignments;
    std::map<std::string, DESIGN_INSTANCE> instances;

    int find_clock(const std::string& clock_name) const;
};

// Gives every atom and output term its instance name and derives the names'
// facts: the hierarchy root's source component is the design's name (its
// top model), top-level input and output atoms carry the port flags 4 and 8 (16
// for an instance stated bidirectional), names ending in index groups form
// buses, stated source components and synthesized origins are set, and the
// stated IP instances are entered into the IP catalogue. Returns the names
// catalogued, for design_forget_ip_instances.
std::vector<const HDB_INSTANCE_NAME*> design_assign_instance_names(DESIGN& design);
// Removes the catalogue entries design_assign_instance_names made.
void design_forget_ip_instances(const std::vector<const HDB_INSTANCE_NAME*>& names);

// The built-in timing model: corners "slow" (slow_1_900mv_85c), "fast"
// (fast_1_950mv_0c: the fast process at the high end of the supply) and
// "slow_cold" (slow_1_900mv_0c), the cold slow corner of
// design_slow_cold_timing. No two models share their operating conditions
// (device data such as DSPF delays are found by them).
std::vector<DESIGN_CORNER_TIMING> design_default_timing_model();
// The process corner of a corner's timing model.
const std::string& design_corner_process(const DESIGN_CORNER_TIMING& corner);
// A cold slow corner "slow_cold" derived from a slow and a fast corner: the
// slow process at its voltage and at the fast corner's temperature. Every
// delay, register timing and clock-network value lies a quarter of the way
// from the slow corner's towards the fast one's, so that every path's setup
// and hold slack lies between its slow and its fast slack: no setup check is
// worse than at the slow corner, and no hold check worse than at both.
DESIGN_CORNER_TIMING design_slow_cold_timing(const DESIGN_CORNER_TIMING& slow, const DESIGN_CORNER_TIMING& fast);

// A design without atoms, nets or clocks: the smallest valid device grid
// (3x1, one site per block) and the built-in timing model.
std::unique_ptr<DESIGN> design_empty();
class FDI_TIMING_MODEL;
// The device timing model of a corner (cell delays, wire delay records and
// scaling factor in seconds, computed from the corner's delays).
std::shared_ptr<FDI_TIMING_MODEL> design_fdi_timing_model(const DESIGN_CORNER_TIMING& timing);

// Reads a design file; DESIGN_INPUT_ERROR for a missing file, bad JSON, an
// unknown version, a dangling reference, a routing tree with a cycle or a
// duplicate id. Nothing is kept on failure.
std::unique_ptr<DESIGN> design_read_file(const std::string& path);
// The same, parsing a compact file of at least twice `piece_bytes` in pieces
// of about that size on the host's threads (the design and the messages do
// not depend on the size; the plain form takes 256 KB). Pieces are parsed
// while the text is still being cut, and a list of an object's member (the
// device's routing elements) is cut too.
std::unique_ptr<DESIGN> design_read_file(const std::string& path, size_t piece_bytes);
// The design file's text: version 2 compact (one line, records as arrays,
// routes and sinks as flat integer arrays), version 1 indented with one
// object per atom and net.
std::string design_write_text(const DESIGN& design, int version = DESIGN_FILE_VERSION);
// The same text given to `sink` piece by piece as it is made, in pieces of
// about a megabyte, so that it is never held whole.
void design_write_stream(const DESIGN& design, const std::function<void(const char*, size_t)>& sink,
                         int version = DESIGN_FILE_VERSION);
// Writes atomically (temporary file, then rename); DESIGN_INPUT_ERROR when the
// file cannot be written.
void design_write_file(const DESIGN& design, const std::string& path, int version = DESIGN_FILE_VERSION);

// How the BLIF importer places atoms: by wirelength (placement.h), or
// in file order along a snake of logic blocks.
enum BLIF_PLACEMENT
{
    BLIF_PLACEMENT_WIRELENGTH,
    BLIF_PLACEMENT_FILE_ORDER,
};

struct DESIGN_HOLD_FIX;

struct BLIF_IMPORT_OPTIONS
{
    // Periods (ps) by clock name; other clocks get 10 ns.
    std::map<std::string, int> clock_periods;
    BLIF_PLACEMENT placement = BLIF_PLACEMENT_WIRELENGTH;
    // Whether the input mux of a logic-block cell input holds a register
    // site (the route's leaf all the same); off, as before such sites were
    // routed, a connection inside one block has none.
    bool input_mux_sites = true;
    // Routed: the importer routes the placed design (design_route); placed:
    // it adds the placement fabric instead.
    DESIGN_STAGE stage = DESIGN_STAGE_ROUTED;
    // Routed: where the router's hold fix reports (none when null).
    DESIGN_HOLD_FIX* hold_fix = nullptr;
};

// Reads a BLIF netlist and builds the placed design, routed or not as the
// options' stage says. Warnings
// ("FILE:LINE: warning: ...") are appended to `warnings`.
std::unique_ptr<DESIGN> blif_import(const std::string& path, const BLIF_IMPORT_OPTIONS& options,
                                    std::vector<std::string>* warnings);

// The atom netlist as one BLIF model, in atom-id order, that blif_import
// reads back into the same atoms with the same connectivity:
//   - `.inputs` and `.outputs` from the pads, in atom-id order, with the
//     ports' names (an output's is its pad's without "~out"): an output's
//     driver takes the output's name, or a buffer drives the output when the
//     driver is an input or names another output; the pad of an undeclared
//     global clock (DESIGN_CLOCK::undeclared_pad) is left out, and its
//     registers take the importer's forms for that clock (`.latch IN OUT
//     INIT`, or `TYPE NIL` for other than a rising edge);
//   - one `.names` per LUT with its cover;
//   - `.latch IN OUT TYPE CLOCK INIT` per flip-flop (re, fe) or latch (ah,
//     al), INIT the power-up value 0 to 3; a bypassed flip-flop is a buffer;
//   - a RAM as `.subckt single_port_ram` or, with numbered ports (addr1,
//     we2, ...), `.subckt dual_port_ram`, with the atom's pin names;
//   - inputs tied to a constant read a constant `.names`; an unconnected
//     input reads 0, as the importer ties undriven signals.
// Signals take their driver's net name (the driving atom's name when it has
// none), made unique in atom-id order with "~K". `path` names the file in
// messages: an atom BLIF cannot express (a DSP block, an enable or clear in
// use, an inverted data input, a cover that does not fit its inputs) is a
// DESIGN_INPUT_ERROR naming it.
std::string blif_write_text(const DESIGN& design, const std::string& path);
// Writes atomically (temporary file, then rename).
void blif_write_file(const DESIGN& design, const std::string& path);

// The register nodes of each atom (by atom id), kept in one flat list with
// each atom's first position.
class DESIGN_ATOM_REGISTERS
{
public:
    // One atom's nodes.
    struct LIST
    {
        const int* b = nullptr;
        const int* e = nullptr;
        const int* begin() const { return b; }
        const int* end() const { return e; }
        size_t size() const { return static_cast<size_t>(e - b); }
        bool empty() const { return b == e; }
        int front() const { return *b; }
        int operator[](size_t i) const { return b[i]; }
    };

    DESIGN_ATOM_REGISTERS() = default;
    // From (atom id, node id) pairs with atom ids below num_atoms; each
    // atom's nodes keep the order of the pairs.
    DESIGN_ATOM_REGISTERS(size_t num_atoms, const std::vector<std::pair<int, int>>& pairs);

    size_t size() const { return m_first.empty() ? 0 : m_first.size() - 1; }
    LIST operator[](size_t atom) const
    {
        const int* d = m_nodes.data();
        return LIST{d + m_first[atom], d + m_first[atom + 1]};
    }
    void clear()
    {
        m_first.clear();
        m_nodes.clear();
    }
    bool operator==(const DESIGN_ATOM_REGISTERS& o) const { return m_first == o.m_first && m_nodes == o.m_nodes; }
    bool operator!=(const DESIGN_ATOM_REGISTERS& o) const { return !(*this == o); }

private:
    std::vector<int> m_first;  // size() + 1 positions in m_nodes
    std::vector<int> m_nodes;
};

// The timing netlist and analysis engine of a design.
struct DESIGN_TIMING
{
    std::unique_ptr<TDB_NETLIST> netlist;
    std::unique_ptr<STA_TIMER_ENGINE> engine;
    // Edges cut to break combinational loops, in the order they were found.
    std::vector<int> cut_edges;
    // The register nodes of each atom (by atom id).
    DESIGN_ATOM_REGISTERS atom_registers;
};

// Logic-block register sites. The device section may list them as
// "lab_register_sites": [[x, y, port], ...] (or [x, y, port, type]); without
// a type the port names it: "sclr<i>" synchronous clear (0), "ena<i>" clock
// enable (1), "carry<i>" carry (2). The timing netlist shows the sites a
// placed atom uses, as the route stage's pre-expanded logic blocks do:
//   - a flip-flop at flip-flop site i of block (x, y) whose block has site
//     "sclr<i>" (or "ena<i>") reaches its register from its clear pins
//     (input port types 30, 31) (or its enable pin, type 8) through one
//     buried node "<atom>~sclr<i>" (or "<atom>~ena<i>") of its cell;
//   - a LUT at LUT site i whose block has site "carry<i>" carries that
//     site's device port reference on its carry-output node (output port
//     type 0), whose text is "LAB_X<x>_Y<y>/carry<i>";
//   - a flip-flop placed at a carry-chain register site (type 2) whose data
//     input a carry output drives has, on a family with routing-fabric
//     registers, no node for that input: each arc into the carry-output node
//     continues into the register node, with the arc's, the connection's
//     and the register input's delays added; the carry-output node keeps
//     its fan-ins and has no fan-out.
// A bypassed flip-flop (CUT_DRIX_UTIL::is_ff_bypassed) keeps its register
// node with its clock and data inputs only and without fan-out, which the
// analysis neither launches from nor checks; its data pin drives the output
// node directly through an arc of its register's data-to-output delay (the
// shortest clock-to-output plus setup at the maximum, the longest
// clock-to-output minus hold at the minimum) plus the corner's "ff_bypass"
// delta. Its other pins have nodes without edges.
// U2B2_TIMING_UTIL finds a site from its port name and block.

// Builds the timing netlist (cells, pins, registers, logic-block register
// sites, clock leaves, interconnect edges with per-corner delays,
// routing-element hops) and the analysis constraints. Combinational loops are cut (edge flag cut) at the
// edges the deterministic loop breaker picks; cut or not, a loop's edges
// stay marked "scc" (its entries and exits "scc_entry", "scc_exit").
//
// Register timing: a flip-flop's sits on its own edges, its register ->
// output edge carrying the corner's `reg` clock-to-output (max, min; for a
// register in a routing element `drix`, the maximum plus `drix_bypass`, the
// element's hop with its register minus the hop without it) and each
// synchronous fan-in of its register node carrying setup in the maximum
// delays and H - hold in the minimum delays (rise and fall exchanged on a
// negative-unate edge), H being the INI key "tdb_global_hold_reduction"
// (default 0); the analysis takes them as path delays. Latches and RAM ports
// keep theirs in the cell's TDB_STA_CELL_INFO (`reg` and `ram`): a latch's
// register node is its term node, a RAM output's register node holds the
// output term, and a RAM input's pin node (the term) feeds the register
// behind it ("NAME~PORT") through a zero synchronous edge.
//
// Routed data connections are not expanded: each sink gets one interconnect
// edge from the driving output's node to the sink's node, carrying its
// route's whole delay at every corner; the route lives in the hop manager,
// laid out so that walking a sink's hops up to the root and taking
// differences of cumulative delays gives chain pieces that add up to the
// edge's delay:
//   - one root hop per routed driving output: no element (gid
//     DEV_ILLEGAL_GLOBAL_ID, unateness 2), cumulative delay 0;
//   - one hop per route node, unateness 0, its element's gid, below the root
//     or below its route parent;
//   - a first element (route parent -1; the block output driver on BLIF
//     routes) sits at the route start: cumulative 0;
//   - every later element's cumulative delay runs from the driving output to
//     the element's end, where its register site sits (the first element's
//     own delay is added into its children);
//   - a sink's leaf hop (set_leaf_hop_for_iterm, and the hop of its edge) is
//     the route's last element, on BLIF routes the sink block's input mux;
//     when that element has a register site and is not the sink's own place,
//     a hop of no device element below it, with no delay of its own; its
//     cumulative delay is the edge's delay. A sink whose leaf is a first
//     element therefore has a zero-delay edge, as has a sink without routing.
// Every hop between the root and a leaf has a device element. Clock sinks
// are laid out the same way: one interconnect edge from the clock source's
// node to the sink's clock pin, tied to the sink's leaf hop and carrying its
// cumulative delay; their hops form one tree per clock net (source root,
// spine tap, buffer, row-clock stage, tap-off, one leaf per sink, whose own
// delay is the last clock hop).
DESIGN_TIMING design_build_timing(const DESIGN& design);
// The same build for a design that only the analysis reads from then on:
// the design loses its route trees and its device, which go as soon as the
// build no longer reads them, and then its atoms (STA_TIMER_ENGINE::
// forget_atoms); the result has no atom register nodes. The
// timing netlist and the constraints are those of design_build_timing, less
// the data routes' hops and their edges' hop links (the net edges take their
// routes' delays without them; the clock trees' hops stay, with the clock
// sinks' leaves and links, for the analysis' clock pessimism) and the node
// names, which the analysis does not read: only the ends of the cut edges and
// the logic blocks' site nodes are named.
DESIGN_TIMING design_build_timing_for_analysis(DESIGN& design);

// The router: per net with data sinks a driver element at the source block,
// then per data sink a chain of wires toward it (x first, then y,
// DESIGN_WIRE_SPAN blocks each, each with a register site) and the sink
// block's input mux, the leaf; with input_mux_sites, the mux of a logic-block
// cell input holds a register site (but the paired flip-flop's data input
// from its LUT). Routing elements are
// numbered in atom order, output term order and sink order. Clock sinks use
// the clock network. The design must be placed and have no routing elements:
// a placed design's fabric is taken off first
// (DEV_DEVICE::clear_routing_elements). The stage becomes routed. Then the
// hold fix (design_fix_hold) runs; `report`, when given, takes what it did.
void design_route(DESIGN& design, bool input_mux_sites = true, DESIGN_HOLD_FIX* report = nullptr);

// The router's hold fix: the detours it laid (per sink "ATOM|PORT", the
// routing elements in route order), the sinks where setup (or a route with
// no element before its leaf) left hold failing, and the analyses it ran.
struct DESIGN_HOLD_DETOUR
{
    std::string sink;
    std::vector<unsigned int> elements;
};
struct DESIGN_HOLD_FIX
{
    int rounds = 0;
    std::vector<DESIGN_HOLD_DETOUR> detours;
    std::vector<std::string> setup_limited;
};
// Lengthens the routed data connections that fail hold at any corner by
// detours of wires with register sites in front of their sinks' leaves,
// round by round, until hold is met or the setup slack of the paths through
// a connection would fall below the worst setup slack of their clock
// transfer (rules in host/design/README.md). The routes stay ordinary
// routes; the result is deterministic.
DESIGN_HOLD_FIX design_fix_hold(DESIGN& design);

// The placement fabric of a placed design: the register-capable routing
// wires a placer may count on near each logic block before any route
// exists, where placement-time retiming finds its register locations.
// Every block location of the logic-block columns gets the same number of
// wires,
// 4 * ceil(data sinks / logic blocks) + 12 (a data connection takes at most
// four of them), route index 0, no route using them.
void design_add_placement_fabric(DESIGN& design);

// The interconnect delay a placer estimates for a data connection between
// blocks (xd, yd) and (xs, ys) at a corner, per value (max rise, min rise,
// max fall, min fall): the driver's and the input mux's local hops plus one
// wire hop per DESIGN_WIRE_SPAN blocks of Manhattan distance on each axis,
//   2 * local + (ceil(|xs - xd| / 4) + ceil(|ys - yd| / 4)) * wire,
// which is what the router's route between the two blocks costs.
std::array<int, 4> design_estimated_interconnect_delay(const DESIGN_CORNER_TIMING& t, int xd, int yd, int xs, int ys);

// Places the flip-flops that have no location (those a retiming made) at
// the free flip-flop site nearest to the block of their data input's driver
// (else of their first fan-out), searched ring by ring around it, in atom
// order, as logic-block flip-flops; returns how many it placed. DESIGN_INPUT_ERROR "WHAT: ..." when no
// flip-flop site is free.
int design_place_new_registers(DESIGN& design, const std::string& what);

// The input terms a placer hands to early retiming, in atom and term order
// (clock inputs and globally routed inputs left out): dedicated, the data
// inputs whose driver sits in the same block (the block's own local lines
// reach them, no input mux); shared, the other inputs of a cell that reads
// the same signal on another input as well (one line into the cell carries
// it to both).
void design_early_retime_iterms(const DESIGN& design, std::vector<CDB_ATOM_ITERM*>& dedicated,
                                std::vector<CDB_ATOM_ITERM*>& shared);

// Per clock of the design, in its order, the names of the routed nets that
// reach a register of that clock, in atom and output order: what the
// router knows of each clock domain when it hands over to router retiming.
std::vector<std::vector<std::string>> design_routed_nets_per_clock(const DESIGN& design);

// The route stage of a design whose marked registers (element kind 401)
// have no location: every net whose fan-out reaches such registers through
// their data inputs is routed again from its true driver to the final
// consumers, as design_route lays routes (a driver element, wires toward
// each consumer's block with a register site each, its input mux), with
// local wires with a register site before the input mux where the wires
// hold fewer sites than the marked registers on the path. The trees of the
// driver and of the marked registers go; the new elements are added to the
// device, and the top-level device ports follow the new routes
// (design_map_top_level_ports). Returns the number of nets routed again.
int design_route_around_marked_registers(DESIGN& design);

// The top-level device ports of the routed pads, made again in atom order:
// an input pad's port is the driver element at the root of its route, an
// output pad's the input mux at the leaf of its route; the pad's term then
// maps to that port alone (a top-level port map of that atom's term in the
// bundle's port maps, DEV_TOP_LEVEL_PORT_BLOCK). The ports the device had and
// the port maps of single atoms' terms go first. Returns the number of
// ports.
int design_map_top_level_ports(DESIGN& design);

// Brings the routed nets in line with the flip-flops placed in their routing
// elements, as the atom edits of a retiming leave them
// (cdb_update_routes_at_routing_registers): a net splits at a register newly
// placed in one of its elements, the route below going to the register's
// output (the element's delay stays with the route above); the route of a
// register deleted or moved out of its element rejoins the route above.
// The commit of a routing editor does the same; nets already in line are
// left as they are.
void design_update_routes_at_routing_registers(DESIGN& design);

// Whether (tapoff_gid, to_gid) is a last clock hop: a tap-off among the
// fan-ins of the clock mux that `to_gid` is, or that the register location
// `to_gid` has.
bool design_is_clock_last_hop(const DEV_DEVICE& d, unsigned int tapoff_gid, unsigned int to_gid);
// The delay (max rise, min rise, max fall, min fall) of a last clock hop: the
// corner's "clock_last_hop" (routing-register sites: "clock_last_hop_drix").
// A pair that is no last clock hop is a host internal error.
std::array<int, 4> design_clock_last_hop_delay(const DESIGN_CORNER_TIMING& t, const DEV_DEVICE& d,
                                               unsigned int tapoff_gid, unsigned int to_gid);
// The same delay, or null for a pair that is no last clock hop.
const std::array<int, 4>* design_find_clock_last_hop_delay(const DESIGN_CORNER_TIMING& t, const DEV_DEVICE& d,
                                                           unsigned int tapoff_gid, unsigned int to_gid);

// The analysis constraints of the design's clocks, exceptions and I/O
// delays on a netlist, with the register nodes of each atom (by atom id);
// an exception or I/O delay naming an I/O atom names its pin node.
STA_CONSTRAINTS design_constraints(const DESIGN& design, const TDB_NETLIST& netlist,
                                   const DESIGN_ATOM_REGISTERS& atom_registers);
