// Add-pipelining groups: the registers a designer allows the tool to pipeline
// further, grouped so that every register of a group receives the same
// number of added stages.
//
// The table maps a group name to {group value, members}. The group value is
// the smallest adjusted count of the group's registers (assignment 1226 less
// the stages earlier runs added, the "auto_pipeline" trait); 0 or less means
// the group may receive no stages. Members are ordered by ascending atom id
// and all enter with the number 0.
//
// Built once on the run-state thread (RTM_FLOW_STATE::
// setup_add_pipelining_groups) and read-only afterwards, so readers on worker
// threads need no lock.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "host/amm/amm.h"
#include "host/hdb/hdb.h"

class AMM_ATOM_MOD_MANAGER;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class RTM_BPORT;

// Per-instance project assignments of add-pipelining (host assignment
// variables): the count of stages (integer) and the group name (string).
constexpr ACF_VARIABLE_TYPE_ENUM ACF_ADD_PIPELINING{1226};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_ADD_PIPELINING_GROUP{1228};

// The atom-modification query of the preserve and don't-touch flags:
// modification kind 41 for the client "DRIX"; flag 0x4 is preserve, 0x8
// user don't-touch.
constexpr int AMM_ADD_PIPELINING_MOD_KIND = AMM_MOD_KIND_RETIME;
constexpr unsigned long long AMM_FLAG_PRESERVE = 0x4;
constexpr unsigned long long AMM_FLAG_USER_DONT_TOUCH = 0x8;

class ADD_PIPELINING_MGR
{
public:
    // Member order: ascending atom id.
    struct MY_ATOM_COMP
    {
        bool operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const;
    };
    using MEMBER_MAP = std::map<CDB_ATOM_NODE*, int, MY_ATOM_COMP>;
    // {group value, members}.
    using GROUP = std::pair<int, MEMBER_MAP>;
    using TABLE = std::unordered_map<std::string, GROUP>;
    using const_iterator = TABLE::const_iterator;
    using iterator = TABLE::iterator;

    // The group name of a register instance: its string assignment 1228
    // when present, else "add_pipelining_group_" and the path to the root of
    // the instance's parent, or "add_pipelining_group" when that path is
    // empty (also for a null instance).
    static std::string get_group_name(const HDB_INSTANCE_NAME* instance);

    // Null when the group is absent.
    const GROUP* find(const std::string& name) const;
    GROUP* find(const std::string& name);
    bool exists(const std::string& name) const { return m_groups.count(name) != 0; }
    // The group value; an absent group is the internal error "get_ret".
    int get_group_value(const std::string& name) const;

    // Enters a register with its value: a new group takes the value, an
    // existing one keeps the smaller of both. True when the group was new.
    // `old_value` receives the group's value before the call (the new value
    // for a new group).
    bool add_member(const std::string& name, CDB_ATOM_NODE* atom, int value, int& old_value);

    // Replaces the table by the groups of the atom netlist's registers
    // (see RTM_FLOW_STATE::setup_add_pipelining_groups). `amm` gives the
    // preserve and don't-touch flags (it must be in query mode 1); it is
    // not asked in fixed-depth mode.
    void build(const CDB_ATOM_NETLIST* atom_netlist, const AMM_ATOM_MOD_MANAGER* amm, const RTM_BPORT& bport,
               bool is_in_early_rtm);

    size_t size() const { return m_groups.size(); }
    bool empty() const { return m_groups.empty(); }
    const_iterator begin() const { return m_groups.begin(); }
    const_iterator end() const { return m_groups.end(); }
    iterator begin() { return m_groups.begin(); }
    iterator end() { return m_groups.end(); }
    const TABLE& groups() const { return m_groups; }

private:
    TABLE m_groups;
};
