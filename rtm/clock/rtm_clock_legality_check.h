// The clock legality check: keeps each applied retiming solution within the
// clock-count limits of the routing fabric.
//
// A region of the fabric serves only a limited number of distinct clocks.
// After a solution has been applied, the check finds the regions whose
// registers need more clocks than that, chooses victim clocks there and
// forbids registers in every slot of those clocks, so that the next solve
// moves them elsewhere. The base holds the family-independent victim choice;
// create() builds the family implementation (rtm_clock_legality_check_t10).
//
// Calling thread only, between solves; no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CDB_ATOM_OTERM;
class LCHIP_DRIX_CONFLICT;
class RTM_CONSTRAINT_GRAPH;
class RTM_DRIX_SLOT_MGR;
class RTM_DUAL_GRAPH;
class RTM_FLOW_STATE;
class RTM_RETIMING_SOLUTION;

// A clock source as registers see it: the output term and the polarity.
struct RTM_CLOCK_INVERT_PAIR
{
    const CDB_ATOM_OTERM* clock_oterm = nullptr;
    bool inverted = true;

    RTM_CLOCK_INVERT_PAIR() = default;
    RTM_CLOCK_INVERT_PAIR(const CDB_ATOM_OTERM* oterm, bool inv) : clock_oterm(oterm), inverted(inv) {}
    bool operator==(const RTM_CLOCK_INVERT_PAIR& o) const
    {
        return clock_oterm == o.clock_oterm && inverted == o.inverted;
    }
    bool operator!=(const RTM_CLOCK_INVERT_PAIR& o) const { return !(*this == o); }
};

// The clock's hierarchical path, ", NEG" added when inverted; "<null>" for
// no clock.
std::string rtm_clock_invert_pair_name(const RTM_CLOCK_INVERT_PAIR& pair);

// One overused region of the routing fabric in slot terms: per clock of the
// region the slot ids of its registers there (-1 where a gid has no slot),
// the chip model's conflict type and how many clocks must leave.
struct RTM_DRIX_CONFLICT
{
    using CLOCK_SLOTS = std::pair<RTM_CLOCK_INVERT_PAIR, std::vector<int>>;

    RTM_DRIX_CONFLICT() = default;
    // Translates the chip model's record: clocks and gids keep their order,
    // the type and the count are copied. A gid that leads to no slot is -1
    // with "WARNING: No node for gid %u".
    RTM_DRIX_CONFLICT(const LCHIP_DRIX_CONFLICT& conflict, const RTM_DRIX_SLOT_MGR& drix_slot_mgr);

    std::vector<CLOCK_SLOTS> illegal_drix_slots;
    uint32_t conflict_type = 0;
    uint32_t num_excess_clocks = 0;
};

class RTM_CLOCK_LEGALITY_CHECK
{
public:
    // The family check on the run's structures; makes no device test.
    static std::unique_ptr<RTM_CLOCK_LEGALITY_CHECK> create(RTM_FLOW_STATE* flow_state);

    // Borrows the constraint graph, the dual graph and the slot manager.
    explicit RTM_CLOCK_LEGALITY_CHECK(RTM_FLOW_STATE* flow_state);
    virtual ~RTM_CLOCK_LEGALITY_CHECK() = 0;
    RTM_CLOCK_LEGALITY_CHECK(const RTM_CLOCK_LEGALITY_CHECK&) = delete;
    RTM_CLOCK_LEGALITY_CHECK& operator=(const RTM_CLOCK_LEGALITY_CHECK&) = delete;

    // True when the chip model reports overuse or the check added
    // constraints for the solution.
    virtual bool detect_clock_overuse(const RTM_RETIMING_SOLUTION* solution) = 0;
    // Fills the chip model from the netlist as the solution left it.
    virtual void populate_clock_map(const RTM_RETIMING_SOLUTION* solution) = 0;

    // populate_clock_map, then detect_clock_overuse. True means constraints
    // were added (or overuse found) and the netlist is not yet legal; a true
    // answer with get_num_unfixable_regions() above 0 may have added nothing.
    bool handle_conflicts(const RTM_RETIMING_SOLUTION* solution);

    // Victim choice for one region: the clocks with the fewest slots first,
    // at most 100 of them, each either restricted in all its slots or passed
    // over as a whole.
    void fix_single_clock_overuse(const RTM_DRIX_CONFLICT& conflict);

    // Regions of the last handle_conflicts call (and of later direct victim
    // choices) where every clock was passed over.
    unsigned int get_num_unfixable_regions() const { return m_num_unfixable_regions; }

protected:
    RTM_CONSTRAINT_GRAPH* m_constraint_graph;
    RTM_DUAL_GRAPH* m_dual_graph;
    const RTM_DRIX_SLOT_MGR* m_drix_slot_mgr;

private:
    // Whether the clock may leave: every slot id is acceptable; the kept
    // ids go to `kept`.
    bool l_victim_slots(const RTM_DRIX_CONFLICT::CLOCK_SLOTS& element, std::vector<int>& kept) const;

    unsigned int m_num_unfixable_regions = 0;
};
