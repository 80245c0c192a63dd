// The family clock legality check: the host's chip model of routing-fabric
// register locations judges every region's clock usage.
//
// Built once per post-fit run, it records the design as the fit left it:
// the clock of every logic block (under the free-flip-flop option), the
// registers the fit placed at routing-fabric locations, and the clock and
// polarity of the register in every slot. Each populate_clock_map then
// places the registers that retiming put into routing-element slots into
// the chip model, restricts free flip-flop slots whose clock differs from
// their block's, and bounds the moves that changed a register's clock;
// detect_clock_overuse hands every region the chip model reports to the
// victim choice.
//
// Calling thread only; populate_clock_map looks up the keepers of a large
// netlist on the workers, without locks.
#pragma once

#include <utility>

#include "host/lchip/lchip.h"
#include "ktl_hash_lite_sys.h"
#include "rtm/clock/rtm_clock_legality_check.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

class RTM_CLOCK_LEGALITY_CHECK_T10 : public RTM_CLOCK_LEGALITY_CHECK
{
public:
    using LAB_CLOCK_MAP = KTL_HASH_LITE<std::pair<int, int>, const CDB_ATOM_OTERM*>;

    // Builds the chip model on the run's chip entry and the three maps.
    // Flip-flops of one logic block on different clocks under the
    // free-flip-flop option are "m_lab_clock_map[xy] == phys_clk_oterm".
    explicit RTM_CLOCK_LEGALITY_CHECK_T10(RTM_FLOW_STATE* flow_state);
    ~RTM_CLOCK_LEGALITY_CHECK_T10() override;

    // Hands every region the chip model reports to the victim choice; true
    // when there was one or populate_clock_map added a constraint.
    bool detect_clock_overuse(const RTM_RETIMING_SOLUTION* solution) override;
    // Refills the chip model from the current netlist (see the file comment).
    void populate_clock_map(const RTM_RETIMING_SOLUTION* solution) override;

    // Whether the slot's register has another clock or polarity than the one
    // recorded at construction ("Unexpected change of clock" when it has and
    // fatal_if_changed is set). A slot without a record counts as changed.
    bool clock_changed(RNL_NODE_P keeper, const RTM_DRIX_SLOT& slot, const CDB_ATOM_OTERM* clock, bool inverted,
                       bool fatal_if_changed);
    // Bounds the slot's edge ends so that the next solve moves registers
    // across it the other way: an upper bound of -1 on the source when the
    // solution moved it forward, else a lower bound of 1 on the destination.
    void add_bounded_constraint(RNL_NODE_P keeper, const RTM_DRIX_SLOT& slot, const RTM_RETIMING_SOLUTION* solution);
    // Forbids registers in the slot for the rest of the run (not counted in
    // the run statistics).
    void restrict_slot(const RTM_DRIX_SLOT& slot);

    // --- State, for reports and tests ------------------------------------------------
    const LCHIP_DRIX_MANAGER& lchip_mgr() const { return m_lchip_mgr; }
    const KTL_HASH_LITE<unsigned int, CDB_ATOM_NODE*>& re_gid_atom_map() const { return m_re_gid_atom_map; }
    const KTL_HASH_LITE<int, RTM_CLOCK_INVERT_PAIR>& slot_clock_invert_map() const { return m_slot_clock_invert_map; }
    const LAB_CLOCK_MAP& lab_clock_map() const { return m_lab_clock_map; }
    bool is_overuse_found() const { return m_overuse_found; }

private:
    // A keeper site with a dual-graph edge, as populate_clock_map finds it.
    // m_redo: its lookups failed on a worker and are made again in turn.
    struct L_KEEPER
    {
        RNL_NODE_P m_node;
        RTM_DRIX_SLOT m_slot;
        unsigned int m_id = 0;
        bool m_is_reg = false;
        bool m_redo = false;
    };
    // Whether view node `id` is such a keeper (the walk's internal errors).
    bool l_keeper_facts(unsigned int id, L_KEEPER& keeper) const;
    // The keeper's registers into the chip model, or its check when it holds
    // none.
    void l_place_keeper(const L_KEEPER& keeper, const RTM_RETIMING_SOLUTION* solution, LAB_CLOCK_MAP& lab_clocks);
    // One clock edge of a register keeper (steps of populate_clock_map).
    void l_populate_clock_edge(RNL_NODE_P keeper, const RTM_DRIX_SLOT& slot, const CDB_ATOM_OTERM* clock, bool inverted,
                               const RTM_RETIMING_SOLUTION* solution, LAB_CLOCK_MAP& lab_clocks);
    // A keeper that holds no register.
    void l_check_non_register(RNL_NODE_P keeper, const RTM_DRIX_SLOT& slot) const;
    // The slot whose recorded clock a register's clock is compared with.
    RTM_DRIX_SLOT l_check_slot(const RTM_DRIX_SLOT& slot) const;

    LCHIP_DRIX_MANAGER m_lchip_mgr;
    KTL_HASH_LITE<unsigned int, CDB_ATOM_NODE*> m_re_gid_atom_map;
    KTL_HASH_LITE<int, RTM_CLOCK_INVERT_PAIR> m_slot_clock_invert_map;
    LAB_CLOCK_MAP m_lab_clock_map;
    bool m_overuse_found = false;
};
