// Host callback managers: one list of observers per callback type.
//
// An observer (KTL::OBSERVER_BASE, h/ktl_callback_sys.h) counts, per manager,
// how many of the manager's lists hold it; attach_observer and detach_observer
// keep that count in step, and the observer's destructor takes itself out of
// every list it is still in. The observer lists are read and edited by that
// destructor, so their layout (an array of lists followed by the number of
// lists) is fixed.
#pragma once

#include <vector>

namespace KTL {

class OBSERVER_BASE;

class CALLBACK_MGR_BASE
{
public:
    explicit CALLBACK_MGR_BASE(unsigned int num_lists);
    // Observers still attached forget this manager, so that their destructors
    // do not touch it.
    ~CALLBACK_MGR_BASE();
    CALLBACK_MGR_BASE(const CALLBACK_MGR_BASE&) = delete;
    CALLBACK_MGR_BASE& operator=(const CALLBACK_MGR_BASE&) = delete;

    unsigned int get_num_lists() const { return m_num_lists; }
    // The observers of callback type `list`, in attachment order.
    const std::vector<OBSERVER_BASE*>& get_observers(unsigned int list) const;

    // Adds the observer to the list (once; attaching twice changes nothing).
    void attach_observer(unsigned int list, OBSERVER_BASE* observer);
    // Removes the observer from the list, if it is there.
    void detach_observer(unsigned int list, OBSERVER_BASE* observer);

private:
    friend class OBSERVER_BASE;

    std::vector<OBSERVER_BASE*>* m_callback_lists;
    unsigned int m_num_lists;
};

}  // namespace KTL
