// Setting and clearing the Drix mark: forced depopulation and
// undepopulation.
#include <memory>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/ksym/ksym.h"
#include "host/msg/msg.h"
#include "host/sta/tdc_accessories.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_msgs.h"
#include "rtm/depop/rtm_depopulation.h"

// Moves flip-flops between the logic-block kind and the Drix kind by rewriting the element kind of
// the atom, which is the whole of the mark. Both directions skip atoms already in the wanted state
// and report each real change to the taint manager. Marking requires that manager, while clearing
// can run without one.
RTM_FILE_INIT();

namespace {
constexpr int l_a2c_namespace = 4;
}  // namespace

bool RTM_DEPOPULATION_ATOMS::depopulate_atoms(const std::vector<CDB_ATOM_NODE*>& atoms, bool forced)
{
    RTM_ASSERT(m_tdc_taint_mgr);
    bool ok = true;
    int num_marked = 0;
    for (CDB_ATOM_NODE* ff_atom : atoms) {
        RTM_ASSERT(ff_atom && ff_atom->is_ff());
        // An atom marked earlier is left out of the verdict too, so a list of only marked atoms
        // returns true even if none is a simple flip-flop.
        if (CUT_ATOM_UTIL::is_drix_marked_reg(ff_atom)) continue;
        const bool simple = CUT_DRIX_UTIL::is_ff_atom_a_simple_ff(ff_atom);
        // One register that is not simple turns the result false for the whole call, but the loop
        // goes on and marks the rest.
        ok = ok && simple;
        if (!simple && forced) {
            RTM_DBG::msg("FF is being forced into a Tesso-register but uses control signals that are unsupported");
            std::unique_ptr<MSG_BASE> message(
                MSG_RTM::E::TESSO_RETIMER_FAILED_DRIX_ASSIGNMENT(ff_atom->get_string_hpath().c_str()));
            if (message != nullptr) message->post();
        }
        ff_atom->set_element_kind(CUT_REGISTER_KIND_DRIX);
        m_tdc_taint_mgr->indicate_that_atom_netlist_is_modified(ff_atom->get_id());
        ++num_marked;
    }
    if (forced) {
        RTM_DBG::msg("RTM FORCE DEPOPULATION: Committed %d to DRIX locations", num_marked);
        RTM_DBG::msg("RTM FORCE DEPOPULATION CHECK: %s", ok ? "PASSED" : "FAILED");
    }
    return ok;
}

void RTM_UNDEPOP::undepopulate_atom_netlist()
{
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    RTM_ASSERT(a2c);
    RTM_ASSERT(m_atom_netlist);
    static const KSYM s_retimer_no_touch = KSYM::use(l_a2c_namespace, "RETIMER_NO_TOUCH");
    static const KSYM s_locked = KSYM::use(l_a2c_namespace, "LOCKED");
    int num_undone = 0;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        // Testing the mark first leaves atoms of other kinds alone, so the write below cannot turn
        // them into logic-block registers.
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
        // Only "LOCKED" keeps the mark ("IGNORE_EXCEPTIONS" does not).
        if (a2c->get_atom_metadata(atom, s_retimer_no_touch) == s_locked) continue;
        atom->set_element_kind(CUT_REGISTER_KIND_LAB_FF);
        ++num_undone;
        if (m_tdc_taint_mgr != nullptr) m_tdc_taint_mgr->indicate_that_atom_netlist_is_modified(atom->get_id());
    }
    RTM_DBG::msg("RTM UNDEPOP: Undepop'ed %d from DRIX locations", num_undone);
}
