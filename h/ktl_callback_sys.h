// KTL::OBSERVER_BASE: the base part of every host timing-netlist observer. It
// remembers the callback managers the observer is registered with and, when
// the observer is destroyed, removes it from all of them, so that no manager
// calls a dead observer.
//
// Registration is the host's (KTL::CALLBACK_MGR_BASE::attach_observer and
// detach_observer), which keeps m_active_callback_mgrs in step: an observer is
// listed at most once per list, and the count of a manager is the number of
// its lists that hold the observer.
//
// Not polymorphic: in the observer classes it sits after the virtual-table
// pointer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

#include "host/ktl/ktl_callback_mgr.h"
#include "ktl_assert.h"

namespace KTL {

class OBSERVER_BASE
{
protected:
    OBSERVER_BASE() = default;
    // A copy is registered nowhere; assignment keeps the target's own
    // registrations.
    OBSERVER_BASE(const OBSERVER_BASE&) {}
    OBSERVER_BASE& operator=(const OBSERVER_BASE&) { return *this; }
    ~OBSERVER_BASE() { detach_from_all_callback_mgrs(); }

    // Removes this observer from every list of every manager it is registered
    // with and empties m_active_callback_mgrs. Bookkeeping that disagrees with
    // the lists is an internal error; raised from the destructor, it ends the
    // process.
    void detach_from_all_callback_mgrs();

    // Each manager this observer is registered with, and in how many of its
    // lists.
    std::map<CALLBACK_MGR_BASE*, std::uint32_t> m_active_callback_mgrs;

private:
    friend class CALLBACK_MGR_BASE;
};

inline void OBSERVER_BASE::detach_from_all_callback_mgrs()
{
    for (auto entry = m_active_callback_mgrs.begin(); entry != m_active_callback_mgrs.end();) {
        // The entry goes when its count reaches 0.
        const auto next = std::next(entry);
        CALLBACK_MGR_BASE* mgr = entry->first;
        for (std::uint32_t k = 0; k < mgr->m_num_lists; ++k) {
            std::vector<OBSERVER_BASE*>& observers = mgr->m_callback_lists[k];
            if (std::find(observers.begin(), observers.end(), this) == observers.end()) continue;
            observers.erase(std::remove(observers.begin(), observers.end(), this), observers.end());
            auto i = m_active_callback_mgrs.find(mgr);
            KTL_ASSERT(i != m_active_callback_mgrs.end(), "ktl_callback_sys");
            if (--i->second == 0) m_active_callback_mgrs.erase(i);
        }
        entry = next;
    }
    KTL_ASSERT(m_active_callback_mgrs.empty(), "ktl_callback_sys");
}

}  // namespace KTL
