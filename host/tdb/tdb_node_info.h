// Host term information of a timing node: the atom term a node stands for,
// and the text the host writes for it when it names objects after the node;
// and the node information, the port name a node carries.
#pragma once

#include <memory>
#include <string>

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class TDB_NODE;

class TDB_NODE_TERM_INFO
{
public:
    TDB_NODE_TERM_INFO(const CDB_ATOM_ITERM* iterm, const CDB_ATOM_OTERM* oterm) : m_iterm(iterm), m_oterm(oterm) {}

    const CDB_ATOM_ITERM* get_iterm() const { return m_iterm; }
    const CDB_ATOM_OTERM* get_oterm() const { return m_oterm; }
    // The term's port name on its atom (the input's when the node has both).
    void write_string(std::string& out) const;

private:
    const CDB_ATOM_ITERM* m_iterm;
    const CDB_ATOM_OTERM* m_oterm;
};

// The node's term information; null for a null node or a node that stands
// for no atom term.
std::unique_ptr<TDB_NODE_TERM_INFO> tdb_get_node_term_info(const TDB_NODE* node);

// The clock-network description of a clock source node: the 5-bit
// global-signal kind of the atom input term the node stands for (as the
// atom netlist records it; 0 unless the host set one). False, with `kind`
// untouched, for a null node or a node that stands for no input term.
bool tdb_get_clock_network_kind(const TDB_NODE* node, int& kind);

// The node information of a timing node: the name of the port it stands for.
class TDB_NODE_INFO
{
public:
    explicit TDB_NODE_INFO(std::string name) : m_name(std::move(name)) {}
    const std::string& get_name() const { return m_name; }

private:
    std::string m_name;
};

// For a node that stands for an atom term, the term's port name; for a
// buried node named "<cell>~<port>" (a register site inside a cell), the
// part after the last '~'; null for a null node and any other node.
std::unique_ptr<TDB_NODE_INFO> tdb_get_node_info(const TDB_NODE* node);
