// Early-retiming support: the facts that only exist while an early-retiming
// request runs. One object per request, reached through m_singleton (null
// outside early retiming).
//
// The membership queries only read and may run in parallel loops; nothing
// writes the sets while a retiming runs.
#pragma once

#include "ktl_hash_set_lite_sys.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;

class RTM_EARLY_RETIME
{
public:
    using ITERM_SET = KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>;

    // Copies the host's sets of dedicated and shared input terms.
    RTM_EARLY_RETIME(const ITERM_SET& dedicated_iterms, const ITERM_SET& shared_iterms);

    bool is_iterm_dedicated(const CDB_ATOM_ITERM* iterm) const;
    const ITERM_SET& get_dedicated_iterms() const { return m_dedicated_iterms; }
    bool is_iterm_shared(const CDB_ATOM_ITERM* iterm) const;
    // The flip-flop must keep a register during early retiming.
    bool is_atom_min_reg_for_early_retime(const CDB_ATOM_NODE* atom) const;

    // The current object while an early-retiming request runs, else null.
    static RTM_EARLY_RETIME* m_singleton;

private:
    ITERM_SET m_dedicated_iterms;
    ITERM_SET m_shared_iterms;
    KTL_HASH_SET_LITE<const CDB_ATOM_NODE*> m_min_reg_ffs;
};
