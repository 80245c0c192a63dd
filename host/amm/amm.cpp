/*
 * Stores modification flags for atoms and output terms and answers from them whether an edit is
 * allowed. Flags are recorded per atom or term, kind of edit and tag; a query looks up that
 * triple, and a missing entry counts as zero, which means allowed. Queries need mode 1, whereas
 * recording works in either mode. The single manager also tracks whether a start is open, so start
 * and end must alternate.
 */
#include "host/amm/amm.h"

#include "host/amm/amm_atom_mod_utility.h"
#include "host/msg/msg.h"

namespace {
AMM_ATOM_MOD_MANAGER* s_manager = nullptr;  // the host's calling thread only
}  // namespace

void AMM_ATOM_MOD_MANAGER::create(AMM_FLOW_ENUM flow, CDB_ATOM_NETLIST* netlist)
{
    if (s_manager == nullptr) s_manager = new AMM_ATOM_MOD_MANAGER(flow, netlist);
}

AMM_ATOM_MOD_MANAGER* AMM_ATOM_MOD_MANAGER::get(bool create_if_missing)
{
    // A manager made here has no netlist, and a later create does not replace it, so a flow that
    // needs its netlist must call create first.
    if (s_manager == nullptr && create_if_missing) create(AMM_FLOW_RETIMER, nullptr);
    return s_manager;
}

AMM_ATOM_MOD_UTILITY* AMM_ATOM_MOD_MANAGER::get_atom_mod_utility(int kind) const
{
    return kind == AMM_UTILITY_KIND_RETIMER ? new AMM_ATOM_MOD_UTILITY() : nullptr;
}

void AMM_ATOM_MOD_MANAGER::start(bool incremental)
{
    MSG_CHECK_IN(!m_started, "RTM", __FILE__);
    m_started = true;
    m_incremental = incremental;
    ++m_starts;
}

void AMM_ATOM_MOD_MANAGER::end()
{
    MSG_CHECK_IN(m_started, "RTM", __FILE__);
    m_started = false;
    m_incremental = false;
    ++m_ends;
}

void AMM_ATOM_MOD_MANAGER::destroy()
{
    delete s_manager;
    s_manager = nullptr;
}

unsigned long long AMM_ATOM_MOD_MANAGER::get_atom_modification_flags(const CDB_ATOM_NODE* atom, int kind,
                                                                     const char* tag) const
{
    MSG_CHECK_IN(m_mode == 1, "RTM", __FILE__);
    // A null tag and an empty one give the same key.
    auto it = m_flags.find(std::make_tuple(atom, kind, std::string(tag == nullptr ? "" : tag)));
    return it == m_flags.end() ? 0ull : it->second;
}

void AMM_ATOM_MOD_MANAGER::set_atom_modification_flags(const CDB_ATOM_NODE* atom, int kind, const char* tag,
                                                       unsigned long long flags)
{
    m_flags[std::make_tuple(atom, kind, std::string(tag == nullptr ? "" : tag))] = flags;
}

// Passing the result back in later restores the earlier choice between mode 1 and mode 0.
bool AMM_ATOM_MOD_MANAGER::set_rule_mode(bool on)
{
    const bool was_on = m_mode == 1;
    m_mode = on ? 1 : 0;
    return was_on;
}

bool AMM_ATOM_MOD_MANAGER::is_modification_allowed(const CDB_ATOM_NODE* atom, int kind, const char* requester,
                                                   GEN_BITSET<unsigned long long>* flags, int, int) const
{
    const unsigned long long bits = get_atom_modification_flags(atom, kind, requester);
    if (flags != nullptr) flags->assign(bits);
    // Bits are tested from 0 up. With bits equal to 5, flags 0 and 2 are set, so two texts are
    // added and the query returns false.
    if (m_collect_reasons)
        for (int f = 0; f < 64; ++f)
            if ((bits >> f & 1u) != 0)
                m_reasons.push_back("modification flag " + std::to_string(f) + " (kind " + std::to_string(kind) + ", " +
                                    (requester == nullptr ? "" : requester) + ")");
    return bits == 0;
}

bool AMM_ATOM_MOD_MANAGER::set_reason_collection(bool on)
{
    const bool was = m_collect_reasons;
    m_collect_reasons = on;
    return was;
}

std::vector<std::string> AMM_ATOM_MOD_MANAGER::take_collected_reasons()
{
    std::vector<std::string> out;
    // Swapping with an empty vector hands the texts over and leaves the member empty, so no text
    // is returned twice.
    out.swap(m_reasons);
    return out;
}

bool AMM_ATOM_MOD_MANAGER::is_modification_allowed(const CDB_ATOM_OTERM* oterm, int kind, const char* requester,
                                                   GEN_BITSET<unsigned long long>* flags, int, int) const
{
    MSG_CHECK_IN(m_mode == 1, "RTM", __FILE__);
    auto it = m_oterm_flags.find(std::make_tuple(oterm, kind, std::string(requester == nullptr ? "" : requester)));
    const unsigned long long bits = it == m_oterm_flags.end() ? 0ull : it->second;
    if (flags != nullptr) flags->assign(bits);
    // Unlike the atom overload, this one records no reasons, even while collection is on.
    return bits == 0;
}

void AMM_ATOM_MOD_MANAGER::set_oterm_modification_flags(const CDB_ATOM_OTERM* oterm, int kind, const char* tag,
                                                        unsigned long long flags)
{
    m_oterm_flags[std::make_tuple(oterm, kind, std::string(tag == nullptr ? "" : tag))] = flags;
}
