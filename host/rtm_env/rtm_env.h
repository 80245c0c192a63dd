// Host run context handed to the engine: the project facade, the atom
// netlist and the atom-modification utility of the run, and numbered boolean
// flow flags set by the host's flow for the run that follows.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_NODE;
class CDB_ATOM_NETLIST;
class CMP_FACADE;

class RTM_ENV
{
public:
    enum BOOL_DATA
    {
        // The route stage has pre-expanded logic blocks.
        FIT_ROUTE_STAGE_PRE_EXPANDED_LABS = 0,
        SPAR_FLOW__RUN_RELAXED_RETIMER = 1,
        SPAR_FLOW__RUN_STRICT_RETIMER = 2,
        BOOL_DATA_COUNT = 3
    };

    RTM_ENV() = default;
    virtual ~RTM_ENV() = default;

    // False for a flag the host never set (or outside the known range).
    virtual bool get_bool_data(int flag) const;

    // The handles of the run; null for what the host did not give. None is
    // owned by the context.
    virtual CMP_FACADE* get_facade() const { return m_facade; }
    virtual CDB_ATOM_NETLIST* get_atom_netlist() const { return m_atom_netlist; }
    virtual AMM_ATOM_MOD_UTILITY* get_amm_atom_mod_utility() const { return m_amm_atom_mod_utility; }

    // The engine made `created` from `base` (may be null); the two trailing
    // arguments are reserved (0). The context records the pair.
    virtual void report_new_atom(const CDB_ATOM_NODE* base, const CDB_ATOM_NODE* created, int reserved_1,
                                 int reserved_2);
    struct NEW_ATOM
    {
        const CDB_ATOM_NODE* base;
        const CDB_ATOM_NODE* created;
    };
    // The reports in report order, in blocks of fixed size: a report never
    // moves the earlier ones.
    class NEW_ATOM_LIST
    {
    public:
        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        const NEW_ATOM& operator[](size_t i) const { return m_blocks[i / BLOCK][i % BLOCK]; }
        void push_back(const NEW_ATOM& report)
        {
            if (m_size % BLOCK == 0) m_blocks.emplace_back(new NEW_ATOM[BLOCK]);
            m_blocks.back()[m_size % BLOCK] = report;
            ++m_size;
        }

    private:
        static constexpr size_t BLOCK = 8192;
        std::vector<std::unique_ptr<NEW_ATOM[]>> m_blocks;
        size_t m_size = 0;
    };
    // Host-side API: the reported atoms in report order.
    const NEW_ATOM_LIST& get_reported_new_atoms() const { return m_new_atoms; }

    // Host-side API.
    void set_bool_data(int flag, bool on);
    void set_facade(CMP_FACADE* facade) { m_facade = facade; }
    void set_atom_netlist(CDB_ATOM_NETLIST* netlist) { m_atom_netlist = netlist; }
    void set_amm_atom_mod_utility(AMM_ATOM_MOD_UTILITY* utility) { m_amm_atom_mod_utility = utility; }

private:
    bool m_bool_data[BOOL_DATA_COUNT] = {};
    CMP_FACADE* m_facade = nullptr;
    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    AMM_ATOM_MOD_UTILITY* m_amm_atom_mod_utility = nullptr;
    NEW_ATOM_LIST m_new_atoms;
};
