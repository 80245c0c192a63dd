// Clock-network walks of the clock-map component (internal header, shared
// by the component's sources only).
//
// They read the current device's routing graph, placement information and
// clock block database, keep no state and may run on several threads at
// once. Gids are unsigned 32-bit device ids: top bit set for a routing
// element, -1 (DEV_ILLEGAL_GLOBAL_ID) for none, anything else a placement
// location.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/clk/clk.h"
#include "host/dygr/dygr.h"
#include "rtm/delay/rtm_mc_micro_delays.h"

class DSPF_DELAY_CORNER;
class RTM_CORNER_MGR;
class TDB_RE_HOP_MANAGER;

namespace RTM_CLOCK_MAP_WALKS {

[[noreturn]] void l_clock_map_error(const std::string& text, const char* file, int line);

// Whether the extra-verbose lines of the clock map are written: the option
// and the host debug channel.
bool l_extra_verbose();

// Element kinds the clock map tests (the host's values).
constexpr int l_invalid_kind = DEV_ELEMENT_INVALID;
constexpr int l_wire_kind = DEV_ELEMENT_WIRE;
constexpr int l_rowclk_tapoff_kind = DEV_ELEMENT_ROW_CLOCK_TAPOFF;
constexpr int l_sclk_to_rowclk_buf_kind = DEV_ELEMENT_SCLK_TO_ROWCLK_BUF;
constexpr int l_spine_tap_kind = DEV_ELEMENT_SPINE_TAP;
constexpr int l_clock_invert_kind = DEV_ELEMENT_CLOCK_INVERT;
constexpr int l_lab_drix_kind = DEV_ELEMENT_LAB_DRIX;
constexpr int l_rowclk_kind = DEV_ELEMENT_ROWCLK;
constexpr int l_clkmux_pass_kind = DEV_ELEMENT_CLKMUX_PASS;
// Clock block database "none" values.
constexpr int l_no_node_direction = CLK::NODE_DIRECTION_NONE;

// The element kind of clock muxes (symbol "SCLKMUX_RE"), set at load.
extern const int SCLKMUX_RE_ENUM;

// The routing-graph die information of the current device, null without one.
const DYGR_DIE_INFO* l_get_die_info();

// (x, y) of a gid: a routing element's or a placement location's; false
// when the gid names neither.
bool l_get_gid_x_y(unsigned int gid, const DYGR_DIE_INFO* die, std::pair<int, int>& xy);
// The same, (-1, -1) when the gid names neither.
std::pair<int, int> l_get_gid_x_y(unsigned int gid, const DYGR_DIE_INFO* die);

// The printable name of a gid; "<unknown>" for -1.
std::string l_get_gid_string(unsigned int gid, const DYGR_DIE_INFO* die);
// The name of a hop's gid; "<unknown>" for hop -1, a deleted hop or a hop
// without gid.
std::string l_get_re_hop_id_string(int re_hop_id, const TDB_RE_HOP_MANAGER* re_hop_mgr, const DYGR_DIE_INFO* die);

// Element kind of a gid; 0 for -1.
int l_get_dev_element_enum(unsigned int gid, const DYGR_DIE_INFO* die);
// Element kind of a routing gid with clock muxes remapped by their block
// database node type: 18 -> 311, 21 -> 3246, 19/20/22/23/24 -> 3247,
// 25 -> 310, any other type unchanged.
int l_get_remapped_re_enum(unsigned int gid, const DYGR_ROUTE_INFO* route_info, const CLK::BLOCK_DB& block_db);
// The first fan-in of a routing gid whose remapped kind is not 3247; -1
// when none.
unsigned int l_get_first_fanin(unsigned int gid, const DYGR_ROUTE_INFO* route_info, const CLK::BLOCK_DB& block_db);
// The sector-clock buffer above a row-clock tap-off. Accepted chains: the
// buffer; a row clock or inverter, then the buffer; a clock mux, a row
// clock or inverter, then the buffer (a mux of node type 18 is the buffer).
// Anything else is an internal error.
unsigned int l_get_sclk_from_rowclk_tapoff(unsigned int rowclk_tapoff_gid, const DYGR_DIE_INFO* die,
                                           const CLK::BLOCK_DB& block_db);
// The clock block of a tap-off; no node or no block is an internal error.
int l_get_block_id_from_rowclk_tapoff(unsigned int rowclk_tapoff_gid, const CLK::BLOCK_DB& block_db,
                                      const DYGR_DIE_INFO* die);

// --- DSPF delays ------------------------------------------------------------------

using DSPF_CORNERS = std::vector<const DSPF_DELAY_CORNER*>;

// One DSPF corner per timing model of the run's corner manager, in model
// order; empty (after "WARNING: No DSPF data for model %s") when a model has
// no DSPF data.
DSPF_CORNERS l_get_dspf_delay_corners(const RTM_CORNER_MGR& corner_mgr);

// A DSPF delay in ps rounded half away from zero; false for NaN, infinity
// or a value outside the 32-bit range.
bool l_round_dspf_ps(float value, int& ps);

// The delays of one connection in every corner; found false (and zero
// delays) when a corner gives a DSPF marker or an invalid value.
MC_MICRO_DELAYS l_get_dspf_connection_delay(unsigned int from_gid, unsigned int to_gid, const DSPF_CORNERS& corners,
                                            bool is_dspf_base_device, const DYGR_DIE_INFO* die, bool& found);

// The last-hop delay of a clock leaf: from the first tap-off above the
// leaf to the hop below it (the tap-off itself when the leaf is one).
MC_MICRO_DELAYS l_get_clock_leaf_re_hop_id_last_hop_clock_delay(int leaf_re_hop_id,
                                                                const TDB_RE_HOP_MANAGER* re_hop_mgr,
                                                                const DYGR_DIE_INFO* die, const DSPF_CORNERS& corners,
                                                                bool is_dspf_base_device, bool& found);
// The last-in first-out search back from a clock mux: the first fan-in f
// of kind 310 of a popped gid g gives (f, g); kind 281 is not searched
// through, and each gid is explored once. False when there is none.
bool l_find_tapoff_above(unsigned int clk_mux_gid, const DYGR_DIE_INFO* die, unsigned int& from, unsigned int& to);
// The last-hop delay of a register-slot location: a last-in first-out
// search back from its first clock mux to the first tap-off, not through
// kind 281, each gid explored once.
MC_MICRO_DELAYS l_get_gid_last_hop_clock_delay(unsigned int gid, const DRIX::UTIL& drix_util, const DYGR_DIE_INFO* die,
                                               const DSPF_CORNERS& corners, bool is_dspf_base_device, bool& found);

// --- Gid self-check ------------------------------------------------------------------

// Checks the clock network of every register location and tap-off of the
// current device and writes the result to the debug log.
void l_check_all_valid_gids();

}  // namespace RTM_CLOCK_MAP_WALKS
