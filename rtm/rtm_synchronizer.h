// Synchronizer registers: the register slots of metastability synchronizer
// chains, and the slots of registers the host marks as clock-transfer
// sources. The edge-creation parameters give such slots a minimum register
// count; the constraint graph adds a synchronizer constraint per slot of the
// first set.
//
// The finders of both sets are not part of the engine yet: the constructor
// reports the (empty) result, which is the state of a design without
// synchronizers or flagged registers.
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

    // Finds both sets once; writes "Sync results: slots=%llu, ct=%llu".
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
