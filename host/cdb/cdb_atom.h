// Host atom netlist: atoms.
#pragma once

// An atom of the host netlist, known to the engine by its numeric id.
class CDB_ATOM_NODE
{
public:
    explicit CDB_ATOM_NODE(int id) : m_id(id) {}
    CDB_ATOM_NODE(const CDB_ATOM_NODE&) = delete;
    CDB_ATOM_NODE& operator=(const CDB_ATOM_NODE&) = delete;

    int get_id() const { return m_id; }

private:
    int m_id;
};
