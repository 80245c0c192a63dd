// Moving input terms between drivers, and connecting one input term.
#include <vector>

#include "host/amm/amm_atom_mod_utility.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/msg/msg.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

}  // namespace

bool RTM_ATOM_MGR::change_iterms_source_to_oterm(std::vector<CDB_ATOM_ITERM*>& iterms, CDB_ATOM_OTERM* oterm)
{
    AMM_ATOM_MOD_UTILITY* amu = m_flow_state->amm_atom_mod_utility();
    if (iterms.empty()) return amu->move_fanouts(iterms, nullptr, oterm, false);
    CDB_ATOM_OTERM* old_oterm = iterms[0]->get_source(0);
    if (old_oterm == nullptr) l_internal_error("old_oterm != nullptr", __LINE__);
    bool one_driver = true;
    for (const CDB_ATOM_ITERM* iterm : iterms)
        if (iterm->get_source(0) != old_oterm) {
            one_driver = false;
            break;
        }
    if (one_driver) return amu->move_fanouts(iterms, old_oterm, oterm, false);
    for (CDB_ATOM_ITERM* iterm : iterms) {
        std::vector<CDB_ATOM_ITERM*> single{iterm};
        if (!amu->move_fanouts(single, iterm->get_source(0), oterm, false)) return false;
    }
    return true;
}

void RTM_ATOM_MGR::insert_fanout(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm)
{
    CDB_ATOM_OTERM* driver = oterm;
    const CDB_ATOM_NODE* atom = oterm->get_my_node();
    if (atom != nullptr && atom->is_port() && atom->is_output()) {
        // An output port stands for the signal that drives it.
        CDB_ATOM_VALID_ITERM_ITER first(atom, true);
        const CDB_ATOM_VALID_ITERM_ITER last(atom, false);
        if (first != last) {
            CDB_ATOM_OTERM* equivalent = cdb_hier_get_equivalent_oterm(*first);
            if (equivalent != nullptr) driver = equivalent;
        }
    }
    if (!driver->insert_fanout(iterm)) l_internal_error("success", __LINE__);
}
