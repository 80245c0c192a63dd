// Host atom-modification utility: the edits a run makes to the atom
// netlist. Every operation works on the netlist that holds the atoms it is
// given and refuses, changing nothing, where the host would: an atom that may
// not be changed (the atom or its netlist is not modifiable), or a term that
// the named old source does not drive.
#pragma once

#include <string_view>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/ksym/ksym.h"

// A connection to make: a driving output term and the input term it is to
// drive.
struct AMM_CONNECTION_DESCRIPTOR
{
    CDB_ATOM_OTERM* m_source = nullptr;
    CDB_ATOM_ITERM* m_sink = nullptr;
};

class AMM_ATOM_MOD_UTILITY
{
public:
    AMM_ATOM_MOD_UTILITY() = default;
    virtual ~AMM_ATOM_MOD_UTILITY() = default;
    AMM_ATOM_MOD_UTILITY(const AMM_ATOM_MOD_UTILITY&) = delete;
    AMM_ATOM_MOD_UTILITY& operator=(const AMM_ATOM_MOD_UTILITY&) = delete;

    // A new atom of basic type 31 (a flip-flop) or 202 (a logic cell) in
    // `netlist`, named `iname` (its path is the name's path), with one output
    // term of the port type `oport` names (dsym_enum_to_symbol) at index 0
    // and no input term. Null for another basic type, an unknown symbol, no
    // name or netlist, or a netlist that is not modifiable. `path`, when not
    // empty, is the name's path as the caller made it already.
    virtual CDB_ATOM_NODE* create_atom(int basic_type, KSYM oport, const HDB_INSTANCE_NAME* iname,
                                       CDB_ATOM_NETLIST* netlist, std::string_view path = {});

    // A copy of a flip-flop in its netlist, returned in `copy`: the same
    // power-up value and settings, clock inversion, register kind and
    // parameters (the bypass setting among them); an input term for each of
    // the original's, of the same type, index, name and inversion, each
    // driven by (or tied like) the original's; the same output terms without
    // fanout; unplaced. With `keep_name` the copy shares the original's
    // instance name, else it gets a unique name made from it. False (and
    // `copy` null) for an atom that is not a flip-flop or may not be changed.
    virtual bool duplicate_atom(CDB_ATOM_NODE* atom, CDB_ATOM_NODE*& copy, bool keep_name);

    // Moves the input terms, each driven directly by `old_source`, to
    // `new_source`, in list order. An empty list succeeds. The terms' routing
    // stays where it is: the engine passes `move_routing` false, and true is
    // the internal error "!move_routing". False, and
    // nothing changes, when a term is driven by another source, a term's
    // atom or the new source's atom may not be changed, or the new source is
    // null with a non-empty list.
    virtual bool move_fanouts(std::vector<CDB_ATOM_ITERM*>& iterms, CDB_ATOM_OTERM* old_source,
                              CDB_ATOM_OTERM* new_source, bool move_routing);
    // Moves a driven input term to `driver`; `flags` must be 0. False for an
    // undriven term, a null driver or atoms that may not be changed.
    virtual bool move_iterm_to_oterm(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* driver, int flags);
    // Makes the register output (port type 10, index 0) of `atom` drive the
    // input term, which first leaves any driver or constant. False when the
    // atom has no register output or an atom may not be changed.
    virtual bool reconnect_iterm_to_atom(CDB_ATOM_ITERM* iterm, CDB_ATOM_NODE* atom);

    // Removes the atoms from their netlists (CDB_ATOM_NETLIST::delete_atom).
    // With a port type other than dsym_get_max_enum<DB_INPUT_PORT_TYPE>(),
    // each atom's sinks are first moved to the source of its input of that
    // type (which must be driven). False, and nothing changes, when an atom
    // is not live in a netlist or may not be changed.
    virtual bool remove_atoms(const std::vector<CDB_ATOM_NODE*>& atoms, DB_INPUT_PORT_TYPE bridge_port);
    // Deletes one atom. An atom that remove_atoms already took out counts as
    // deleted. With `require_unconnected` an atom that still has a
    // connection is refused. False for an atom of no netlist or one that may
    // not be changed.
    virtual bool delete_atom(CDB_ATOM_NODE* atom, bool require_unconnected);

    // The connection from the source that drives `iterm` directly; false
    // for an undriven term.
    virtual bool fill_connection_from_iterm(const CDB_ATOM_ITERM* iterm, AMM_CONNECTION_DESCRIPTOR& connection);
    // Disconnects the input term from its driver or constant; an
    // unconnected term succeeds. False when its atom may not be changed.
    virtual bool disconnect_iterm(CDB_ATOM_ITERM* iterm);
    // Makes the connection; the sink must be unconnected.
    virtual bool connect(const AMM_CONNECTION_DESCRIPTOR& connection);

    // Atoms that remove_atoms took out, in the order removed (host-side).
    const std::vector<const CDB_ATOM_NODE*>& get_removed_atoms() const { return m_removed; }

private:
    std::vector<const CDB_ATOM_NODE*> m_removed;
    // The output-port symbol create_atom last read and its port type.
    KSYM m_oport_symbol;
    int m_oport_type = -1;
};
