/*
 * Stores the flow flags set for a run and logs the atom pairs reported during it, checking
 * arguments before either is recorded.
 */
#include "host/rtm_env/rtm_env.h"

#include "host/msg/msg.h"

// The range test short-circuits: -1 or 3 (BOOL_DATA_COUNT) answers false without touching the
// array.
bool RTM_ENV::get_bool_data(int flag) const { return flag >= 0 && flag < BOOL_DATA_COUNT && m_bool_data[flag]; }

void RTM_ENV::set_bool_data(int flag, bool on)
{
    if (flag < 0 || flag >= BOOL_DATA_COUNT)
        MSG_INTERNAL_ERROR::report("flag >= 0 && flag < BOOL_DATA_COUNT", "RTM_ENV", __FILE__, __LINE__);
    m_bool_data[flag] = on;
}

void RTM_ENV::report_new_atom(const CDB_ATOM_NODE* base, const CDB_ATOM_NODE* created, int reserved_1, int reserved_2)
{
    if (created == nullptr || reserved_1 != 0 || reserved_2 != 0)
        MSG_INTERNAL_ERROR::report("created != nullptr && reserved_1 == 0 && reserved_2 == 0", "RTM_ENV", __FILE__,
                                   __LINE__);
    // A null base is recorded as it is; only created is checked.
    m_new_atoms.push_back({base, created});
}
