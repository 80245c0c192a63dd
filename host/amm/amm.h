// Host atom-modification manager: records the atom-netlist edits of a flow.
// One manager per process; it is created for a netlist and then started and
// ended around the edits of a flow step.
#pragma once

#include <map>
#include <string>
#include <vector>
#include <tuple>

#include "host/gen/gen_bitset.h"

class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

enum AMM_FLOW_ENUM
{
    AMM_FLOW_RETIMER = 0,
};

// The host's kind of atom modification that register retiming asks for
// (requester "DRIX").
constexpr int AMM_MOD_KIND_RETIME = 41;

// The kind of atom-modification utility a register-retiming run edits the
// atom netlist with.
constexpr int AMM_UTILITY_KIND_RETIMER = 7;

class AMM_ATOM_MOD_MANAGER
{
public:
    // Creates the process-wide manager for the netlist (an existing one is
    // kept).
    static void create(AMM_FLOW_ENUM flow, CDB_ATOM_NETLIST* netlist);
    // The manager, or null. With `create_if_missing` a missing manager is
    // created for no netlist.
    static AMM_ATOM_MOD_MANAGER* get(bool create_if_missing);

    virtual ~AMM_ATOM_MOD_MANAGER() = default;

    virtual bool is_started() const { return m_started; }
    // Started in the incremental mode (start(true)).
    virtual bool is_started_incremental() const { return m_started && m_incremental; }
    virtual void start(bool incremental);
    virtual void end();

    AMM_FLOW_ENUM get_flow() const { return m_flow; }

    // A new atom-modification utility of the kind, which the caller owns;
    // null for a kind other than AMM_UTILITY_KIND_RETIMER.
    AMM_ATOM_MOD_UTILITY* get_atom_mod_utility(int kind) const;

    // The query mode (0 by default). Modification flags are answered in
    // mode 1 only.
    int get_mode() const { return m_mode; }
    void set_mode(int mode) { m_mode = mode; }
    // The modification flags of the atom for a kind of modification and a
    // tag (0 when none were recorded); asking outside mode 1 is an internal
    // error.
    unsigned long long get_atom_modification_flags(const CDB_ATOM_NODE* atom, int kind, const char* tag) const;
    // Host-side API.
    void set_atom_modification_flags(const CDB_ATOM_NODE* atom, int kind, const char* tag, unsigned long long flags);
    CDB_ATOM_NETLIST* get_netlist() const { return m_netlist; }

    // Retimer rule queries. The boolean mode switch: on selects mode 1, off
    // mode 0; returns whether mode 1 was selected before.
    virtual bool set_rule_mode(bool on);
    // Whether the modification of that kind by the requester is allowed;
    // when it is not, *flags holds the forbidding flags (bit n = flag n),
    // else it is cleared. The two trailing arguments are reserved (0).
    // Asking outside mode 1 is an internal error.
    virtual bool is_modification_allowed(const CDB_ATOM_NODE* atom, int kind, const char* requester,
                                         GEN_BITSET<unsigned long long>* flags, int reserved_1, int reserved_2) const;
    // The same for one output term of an atom.
    virtual bool is_modification_allowed(const CDB_ATOM_OTERM* oterm, int kind, const char* requester,
                                         GEN_BITSET<unsigned long long>* flags, int reserved_1, int reserved_2) const;
    // Reason collection: while on, every refused atom query records one text
    // per forbidding flag ("modification flag <n> (kind <k>, <requester>)").
    // Returns whether it was on before.
    bool set_reason_collection(bool on);
    // The texts recorded since the last call, which are released.
    std::vector<std::string> take_collected_reasons();
    // Host-side API: the flags of one output term.
    void set_oterm_modification_flags(const CDB_ATOM_OTERM* oterm, int kind, const char* tag, unsigned long long flags);

    // Host-side API: how often start and end ran, and dropping the manager.
    int get_start_count() const { return m_starts; }
    int get_end_count() const { return m_ends; }
    static void destroy();

private:
    AMM_ATOM_MOD_MANAGER(AMM_FLOW_ENUM flow, CDB_ATOM_NETLIST* netlist) : m_flow(flow), m_netlist(netlist) {}

    AMM_FLOW_ENUM m_flow;
    CDB_ATOM_NETLIST* m_netlist;
    bool m_started = false;
    bool m_incremental = false;
    int m_starts = 0;
    int m_ends = 0;
    int m_mode = 0;
    std::map<std::tuple<const CDB_ATOM_NODE*, int, std::string>, unsigned long long> m_flags;
    std::map<std::tuple<const CDB_ATOM_OTERM*, int, std::string>, unsigned long long> m_oterm_flags;
    bool m_collect_reasons = false;
    mutable std::vector<std::string> m_reasons;
};
