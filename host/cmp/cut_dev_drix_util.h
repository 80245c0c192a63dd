// Host device utility: the project's routing-register (DRIX) switches.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CMP_FACADE;

struct CUT_DEV_DRIX_UTIL
{
    // Per-project switches, from the facade's settings (the netlist is not
    // consulted by the stand-in).
    static bool is_drix_depopulation_enabled(const CMP_FACADE* facade, const CDB_ATOM_NETLIST* netlist);
    static bool is_drix_depopulation_enabled_by_instance(const CMP_FACADE* facade, const CDB_ATOM_NETLIST* netlist);
    static bool is_leim_drix_depopulation_enabled(const CMP_FACADE* facade, const CDB_ATOM_NETLIST* netlist);
    static bool is_early_retiming_enabled(const CMP_FACADE* facade);
    // Routing-fabric-aware register placement.
    static bool is_rfpar_enabled(const CMP_FACADE* facade, const CDB_ATOM_NETLIST* netlist);

    // An input that plainly enters a logic block through its input
    // multiplexers: a LUT data input (12 to 19) or the data input (20) of a
    // flip-flop.
    static bool is_iterm_obvious_lab_leim_type(const CDB_ATOM_ITERM* iterm);

    // Process-wide switches.
    static bool is_tesso_aware_optimize_timing_enabled();
    // The INI key "rtm_enable_skyhop_emulate" (default off).
    static bool is_tesso_retimer_skyhop_emulate_enabled();

    // Host-side API.
    static void set_tesso_aware_optimize_timing_enabled(bool on);
};

// The reasons why a register slot or node may not be retimed: a set of
// reason types 0 to 63 (bit n = type n). The host names each type; unnamed
// types print as "DT_<n>".
class CUT_DEV_DRIX_DONT_TOUCH_REASONS
{
public:
    using TYPE = int;
    static constexpr int NUM_TYPES = 64;

    CUT_DEV_DRIX_DONT_TOUCH_REASONS() = default;
    explicit CUT_DEV_DRIX_DONT_TOUCH_REASONS(uint64_t bits) : m_bits(bits) {}

    bool test(TYPE type) const { return type >= 0 && type < NUM_TYPES && (m_bits >> type & 1u) != 0; }
    void set(TYPE type)
    {
        if (type >= 0 && type < NUM_TYPES) m_bits |= uint64_t{1} << type;
    }
    void reset(TYPE type)
    {
        if (type >= 0 && type < NUM_TYPES) m_bits &= ~(uint64_t{1} << type);
    }
    void reset() { m_bits = 0; }
    bool none() const { return m_bits == 0; }
    bool any() const { return m_bits != 0; }
    uint64_t to_ullong() const { return m_bits; }
    bool operator==(const CUT_DEV_DRIX_DONT_TOUCH_REASONS& o) const { return m_bits == o.m_bits; }
    bool operator!=(const CUT_DEV_DRIX_DONT_TOUCH_REASONS& o) const { return m_bits != o.m_bits; }

    // The name of one type.
    static std::string get_type_string(TYPE type);
    // The names of the set's types in ascending order, joined by ", ".
    std::string get_string() const;

private:
    uint64_t m_bits = 0;
};

// Location texts of routing-register assignments: "FF_X<x>_Y<y>_N<n>" a
// flip-flop site of a logic block (element kind 643), "RE_X<x>_Y<y>_I<i>" the
// routing element numbered i, which lies at (x, y). The answer holds the gid
// in bits 0 to 31 and the element kind in bits 32 to 47; a text that names
// nothing answers gid 0xFFFFFFFF and kind 0.
class CUT_DEV_DRIX_CONSTRAINT_UTIL
{
public:
    // The part's device is the current device; `use_device_names` must be
    // true (the stand-in knows no other names).
    CUT_DEV_DRIX_CONSTRAINT_UTIL(const std::string& part, bool use_device_names);

    uint64_t translate_location_string_to_gid(const std::string& text) const;

private:
    std::string m_part;
};

// The incremental (Quickmend) flow's permissions of routing resources for
// routing-fabric registers. Outside a user Quickmend flow every resource
// allows them. Process-wide records; calling thread only.
struct QUICKMEND_OP
{
    static bool is_user_quickmend_flow();
    // Records the routing-register use of a resource (-1: any use).
    static void set_routing_resource_for_drixs(unsigned int gid, int use);
    // False only inside a user Quickmend flow for a resource the flow
    // forbids.
    static bool is_routing_resource_allowing_drixs(unsigned int gid);

    // Host-side API.
    static void set_user_quickmend_flow(bool on);
    static void forbid_routing_resource(unsigned int gid);
    // The recorded (gid, use) pairs in call order.
    static const std::vector<std::pair<unsigned int, int>>& get_recorded_resources();
    static void reset();
};
