// Host netlist-writer names: the name an atom has in the written netlist.
#pragma once

#include <string>

class CDB_ATOM_NODE;
class CMP_FACADE;

class WSC_NAME_GETTER
{
public:
    // For the project of the facade (may be null: the names need no more).
    explicit WSC_NAME_GETTER(CMP_FACADE* facade) : m_facade(facade) {}

    // The path of the atom's instance name, the atom's path when it has
    // none; empty for a null atom.
    std::string get_atom_name(const CDB_ATOM_NODE* atom) const;
    CMP_FACADE* get_facade() const { return m_facade; }

private:
    CMP_FACADE* m_facade;
};
