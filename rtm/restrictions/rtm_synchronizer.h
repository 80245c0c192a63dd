// Synchronizer registers: the register slots of metastability synchronizer
// chains, and the slots of registers the host marks as clock-transfer
// sources. The edge-creation parameters give such slots a minimum register
// count; the constraint graph adds a synchronizer constraint per slot of the
// first set.
//
// The constructor finds both sets once: the synchronizer list of the host
// timing engine gives the first (every register of a chain on a keeper
// site, or with RTM_ALL_SYNCHRONIZER_REG_MIN_1 off only the first of each
// chain); registers of FF, FREE_FF and O_TERMINAL slots whose output term
// the atom-modification manager flags (flags 6 and 10) give the second.
// The search over keeper sites is a parallel loop writing one flag byte per
// timing node; the sets are filled afterwards in increasing node order.
//
// Immutable after construction; membership tests and iteration are const
// reads, safe from any number of threads.
#pragma once

#include "ktl_hash_set_lite_sys.h"

class RTM_DRIX_SLOT_MGR;

class RTM_SYNCHRONIZER
{
public:
    using SLOT_SET = KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>;

    // Finds both sets once; writes "Sync results: slots=%llu, ct=%llu". The
    // slot manager's timing netlist, the host accessories and the
    // atom-modification manager must exist (internal errors "tdb_netlist",
    // "tdc", "amm"); the manager's mode is restored on return.
    explicit RTM_SYNCHRONIZER(const RTM_DRIX_SLOT_MGR& slot_mgr);
    RTM_SYNCHRONIZER(const RTM_SYNCHRONIZER&) = delete;
    RTM_SYNCHRONIZER& operator=(const RTM_SYNCHRONIZER&) = delete;

    // Slot ids (anchor node ids) of synchronizer registers.
    const SLOT_SET& get_synchronizer_slots() const { return m_synchronizer_slots; }
    // Slot ids of clock-transfer-source registers.
    const SLOT_SET& get_ct_source_slots() const { return m_ct_source_slots; }
    bool is_synchronizer_slot(int slot_id) const { return m_synchronizer_slots.exists(slot_id); }
    bool is_ct_source_slot(int slot_id) const { return m_ct_source_slots.exists(slot_id); }

    const RTM_DRIX_SLOT_MGR& get_slot_mgr() const { return m_slot_mgr; }

    // Constraint-family queries
    // Records a synchronizer slot found outside the finder (hosts and tests
    // that know their chains); the set is not changed once read.
    void add_synchronizer_slot(int slot_id) { m_synchronizer_slots.insert(slot_id); }

    // Records a clock-transfer-source slot likewise.
    void add_ct_source_slot(int slot_id) { m_ct_source_slots.insert(slot_id); }

private:
    SLOT_SET m_synchronizer_slots;
    SLOT_SET m_ct_source_slots;
    const RTM_DRIX_SLOT_MGR& m_slot_mgr;
};
