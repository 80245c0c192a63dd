// Host DSPF delay data: the routing delays of the clock network's last
// connections (from a row-clock tap-off to a register location's clock mux
// or a leaf site), one delay corner per timing model of the open design.
//
// A corner answers what the timing build gives the connection in its
// model's corner (design_clock_last_hop_delay), in single-precision
// picoseconds. The corners are made on first use from the open design
// session and dropped when a session opens or closes.
//
// Calling thread only.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

class TDB_TIMING_MODEL;

// Markers the DSPF data holds in place of a delay.
constexpr float DSPF_ILLEGAL_DELAY = -3e38f;
constexpr float DSPF_INVALID_DELAY = -2.9e38f;

// The delays of one connection in ps.
struct DSPF_DELAY
{
    float min_rise = 0.0f;
    float min_fall = 0.0f;
    float max_rise = 0.0f;
    float max_fall = 0.0f;

    float get_min_rise() const { return min_rise; }
    float get_min_fall() const { return min_fall; }
    float get_max_rise() const { return max_rise; }
    float get_max_fall() const { return max_fall; }
};

// The data kinds of a DSPF corner; the stand-in holds routing data only.
enum DSPF_DATA_MODE
{
    DSPF_DATA_MODE_ROUTING = 0,
};

class DSPF_DELAY_CORNER
{
public:
    // The corner of design corner `corner_index` of the open design.
    explicit DSPF_DELAY_CORNER(int corner_index) : m_corner_index(corner_index) {}

    int get_corner_index() const { return m_corner_index; }

    // The delay of the connection from `from` to `to`: a planted marker,
    // else the open design's last-hop clock delay of the corner. A pair that
    // is no connection (`from` a row-clock tap-off among the fan-ins of the
    // clock mux `to`, or of the clock mux of the register location `to`) is
    // DSPF_ILLEGAL_DELAY in all four places. The base-device flag
    // selects no other data on the stand-in; a data mode other than 0 is a
    // host internal error.
    DSPF_DELAY get_routing_delay_by_gid(unsigned int from, unsigned int to, bool is_dspf_base_device,
                                        int data_mode) const;

    // Host-side API: the connection answers `value` in one place (0 min
    // rise, 1 min fall, 2 max rise, 3 max fall) or, with -1, in all four.
    void plant_marker(unsigned int from, unsigned int to, float value, int place = -1);

private:
    int m_corner_index;
    // Planted values by connection: the four places, NaN where none.
    std::map<std::pair<unsigned int, unsigned int>, DSPF_DELAY> m_planted;
};

class DSPF_DELAY_CORNER_MANAGER
{
public:
    static DSPF_DELAY_CORNER_MANAGER* get_dspf_delay_corner_manager();

    // Whether a corner of these conditions has data: one of the open
    // design's timing models has them (speed grade, the operating
    // conditions of its corner, DMGR_UTILITY::get_grade_revision_enum_for_model)
    // and its data was not removed.
    bool check_corner(int speed_grade, int voltage, int temperature, int grade_revision) const;
    // That corner; null when check_corner fails. Valid until reset.
    const DSPF_DELAY_CORNER* get_corner(int speed_grade, int voltage, int temperature, int grade_revision) const;

    // Host-side API. Removes the data of a model (by its corner index);
    // plants a marker (DSPF_DELAY_CORNER::plant_marker) in the corner of a
    // design corner, or with corner -1 in every corner.
    void remove_model_data(int corner_index);
    void remove_model_data(const TDB_TIMING_MODEL& model);
    void plant_marker(unsigned int from, unsigned int to, float value, int corner_index = -1, int place = -1);
    // Drops the corners, removals and markers; the next query makes the
    // corners of the open design again.
    void reset();

    // One line per corner, in corner order: "DSPF corner I: NAME, speed
    // grade G, V mV, T C, grade revision R", followed by ", data removed"
    // when it was removed; "No DSPF corners loaded" without a design.
    void print_loaded_corners(std::ostream& out) const;

private:
    struct CORNER_ENTRY
    {
        // The model's speed grade and grade revision; its conditions are
        // read at each look-up.
        int speed_grade;
        int grade_revision;
        std::unique_ptr<DSPF_DELAY_CORNER> corner;
        bool removed = false;
    };
    // Makes the corners of the open design when there are none.
    void l_ensure_corners() const;
    const CORNER_ENTRY* l_find(int speed_grade, int voltage, int temperature, int grade_revision) const;

    mutable bool m_built = false;
    mutable std::vector<CORNER_ENTRY> m_corners;
};
