#include "rtm/restrictions/rtm_bport.h"

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_atom_iter.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

namespace {

// Global-signal kinds 0, 1, 3 and 4 are ordinary routing; every other kind
// is a global network, which never makes a boundary-port atom.
bool l_is_global(const CDB_ATOM_ITERM* iterm)
{
    const int kind = iterm->get_global_kind();
    return !(kind == 0 || kind == 1 || kind == 3 || kind == 4);
}

// Inside one level the raw and the flattened source agree; through a port
// the raw source is the port's inner term and the flattened one the driver.
bool l_crosses_port(const CDB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr || l_is_global(iterm)) return false;
    return iterm->get_source(CDB_TRAVERSE::FLATTEN) != iterm->get_source(CDB_TRAVERSE::LOCAL);
}

}  // namespace

RTM_BPORT::RTM_BPORT(const CDB_ATOM_NETLIST* atom_netlist)
{
    RTM_ASSERT(atom_netlist != nullptr);
    for (const CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        for (const auto& iterm : atom->iterms()) {
            if (l_crosses_port(iterm.get())) {
                m_input_bport_atoms.insert(atom->get_id());
                break;
            }
        }
        bool found = false;
        for (const auto& oterm : atom->oterms()) {
            if (oterm == nullptr) continue;
            for (const CDB_ATOM_ITERM* load : cdb_fanout_flatten(oterm.get())) {
                if (l_crosses_port(load)) {
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
        if (found) m_output_bport_atoms.insert(atom->get_id());
    }
}

bool RTM_BPORT::on_bport(const CDB_ATOM_NODE* atom) const
{
    if (atom == nullptr) return false;
    const int id = atom->get_id();
    if (!m_input_bport_atoms.empty() && m_input_bport_atoms.exists(id)) return true;
    return !m_output_bport_atoms.empty() && m_output_bport_atoms.exists(id);
}
