#include "host/cdb/cdb_atom.h"

#include "host/msg/msg.h"

#define CDB_CHECK(expr) MSG_CHECK_IN(expr, "RTM", __FILE__)

CDB_ATOM_ITERM* CDB_ATOM_NODE::get_input_term_by_type(int port_type, int index) const
{
    for (const auto& t : m_iterms)
        if (t->get_port_type() == port_type && t->get_index() == index) return t.get();
    return nullptr;
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::get_output_term_by_type(int port_type, int index) const
{
    for (const auto& t : m_oterms)
        if (t->get_port_type() == port_type && t->get_index() == index) return t.get();
    return nullptr;
}

CDB_ATOM_NODE* CDB_ATOM_NETLIST::create_atom(CDB_ATOM_KIND kind, const std::string& name)
{
    m_atoms.push_back(std::make_unique<CDB_ATOM_NODE>(num_atoms(), kind, name));
    return m_atoms.back().get();
}

CDB_ATOM_ITERM* CDB_ATOM_NETLIST::add_iterm(CDB_ATOM_NODE* atom, int port_type, int index, const std::string& name)
{
    CDB_CHECK(atom != nullptr && get_atom(atom->get_id()) == atom);
    atom->m_iterms.push_back(std::make_unique<CDB_ATOM_ITERM>(atom, port_type, index, name));
    return atom->m_iterms.back().get();
}

CDB_ATOM_OTERM* CDB_ATOM_NETLIST::add_oterm(CDB_ATOM_NODE* atom, int port_type, int index, const std::string& name)
{
    CDB_CHECK(atom != nullptr && get_atom(atom->get_id()) == atom);
    atom->m_oterms.push_back(std::make_unique<CDB_ATOM_OTERM>(atom, port_type, index, name));
    return atom->m_oterms.back().get();
}

void CDB_ATOM_NETLIST::connect(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* sink)
{
    CDB_CHECK(driver != nullptr && sink != nullptr);
    CDB_CHECK(sink->m_source == nullptr);
    sink->m_source = driver;
    driver->m_fanout.push_back(sink);
}

CDB_ATOM_NODE* CDB_ATOM_NETLIST::get_atom(int id) const
{
    if (id < 0 || id >= num_atoms()) return nullptr;
    return m_atoms[static_cast<size_t>(id)].get();
}

std::vector<CDB_ATOM_NODE*> CDB_ATOM_NETLIST::nodes(int) const
{
    std::vector<CDB_ATOM_NODE*> out;
    out.reserve(m_atoms.size());
    for (const auto& a : m_atoms)
        out.push_back(a.get());
    return out;
}

int cdb_get_max_atom_id_from_atom_netlist(const CDB_ATOM_NETLIST* netlist, int)
{
    return netlist == nullptr ? -1 : netlist->num_atoms() - 1;
}
