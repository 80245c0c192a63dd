/*
 * Keeps the two sides of an observer link in step: the manager's list per callback type, and the
 * observer's count of how many of that manager's lists hold it. Attaching and detaching change
 * both sides together, and the manager's destructor undoes its share of the counts before it frees
 * the lists.
 */
#include "host/ktl/ktl_callback_mgr.h"

#include <algorithm>

#include "h/ktl_callback_sys.h"
#include "host/msg/msg.h"

namespace KTL {

CALLBACK_MGR_BASE::CALLBACK_MGR_BASE(unsigned int num_lists)
    : m_callback_lists(new std::vector<OBSERVER_BASE*>[num_lists]),
      m_num_lists(num_lists)
{}

CALLBACK_MGR_BASE::~CALLBACK_MGR_BASE()
{
    for (unsigned int k = 0; k < m_num_lists; ++k) {
        for (OBSERVER_BASE* observer : m_callback_lists[k]) {
            // The count falls once per list: an observer in three lists goes 3, 2, 1, 0, and its
            // entry for this manager is erased at the last.
            auto i = observer->m_active_callback_mgrs.find(this);
            if (i != observer->m_active_callback_mgrs.end() && --i->second == 0)
                observer->m_active_callback_mgrs.erase(i);
        }
    }
    delete[] m_callback_lists;
}

const std::vector<OBSERVER_BASE*>& CALLBACK_MGR_BASE::get_observers(unsigned int list) const
{
    MSG_CHECK_IN(list < m_num_lists, "KTL", __FILE__);
    return m_callback_lists[list];
}

void CALLBACK_MGR_BASE::attach_observer(unsigned int list, OBSERVER_BASE* observer)
{
    MSG_CHECK_IN(list < m_num_lists, "KTL", __FILE__);
    std::vector<OBSERVER_BASE*>& observers = m_callback_lists[list];
    // A second entry would raise the count again, while detach_observer removes a single entry per
    // call.
    if (std::find(observers.begin(), observers.end(), observer) != observers.end()) return;
    observers.push_back(observer);
    ++observer->m_active_callback_mgrs[this];
}

void CALLBACK_MGR_BASE::detach_observer(unsigned int list, OBSERVER_BASE* observer)
{
    MSG_CHECK_IN(list < m_num_lists, "KTL", __FILE__);
    std::vector<OBSERVER_BASE*>& observers = m_callback_lists[list];
    auto at = std::find(observers.begin(), observers.end(), observer);
    if (at == observers.end()) return;
    observers.erase(at);
    auto i = observer->m_active_callback_mgrs.find(this);
    MSG_CHECK_IN(i != observer->m_active_callback_mgrs.end(), "KTL", __FILE__);
    if (--i->second == 0) observer->m_active_callback_mgrs.erase(i);
}

}  // namespace KTL
