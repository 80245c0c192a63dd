// CDB_TERM_TABLE: a value per atom term, in a table indexed by the term's uid
// (CDB_ATOM_ITERM::get_uid, CDB_ATOM_OTERM::get_uid); terms without a uid
// (-1, made outside a netlist) go to a map by address.
//
// Whose value a slot holds: a table whose terms all come from one hierarchy
// trusts the uid (no holder, CDB_TERM_BY_UID). A table that may see terms of
// several hierarchies passes a holder: holder(value) gives the term a value
// was set for (null for a free slot), and a term whose slot another live
// term of that uid holds goes to the map too. Lookups give exactly what a
// map keyed by the term would.
#pragma once

#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// The holder of tables that trust the uid.
struct CDB_TERM_BY_UID
{};

template <class TERM, class VALUE = int>
class CDB_TERM_TABLE
{
public:
    explicit CDB_TERM_TABLE(VALUE none = VALUE(-1)) : m_none(std::move(none)) {}

    // The value of a term that has none.
    const VALUE& none() const { return m_none; }

    // Room for the terms whose uids are below uid_bound.
    void reserve(size_t uid_bound)
    {
        if (uid_bound > m_slots.size()) m_slots.resize(uid_bound, m_none);
    }
    // The value of the term, none() when it has none.
    template <class HOLDER = CDB_TERM_BY_UID>
    const VALUE& find(const TERM* term, const HOLDER& holder = HOLDER()) const
    {
        const int uid = uid_of(term);
        if (uid >= 0) {
            const size_t at = static_cast<size_t>(uid);
            if constexpr (by_uid<HOLDER>) {
                return at < m_slots.size() ? m_slots[at] : m_none;
            } else if (at < m_slots.size() && holder(m_slots[at]) == term) {
                return m_slots[at];
            }
        }
        if (m_loose.empty()) return m_none;
        const auto it = m_loose.find(term);
        return it == m_loose.end() ? m_none : it->second;
    }
    // Setting none() forgets the term's value.
    template <class HOLDER = CDB_TERM_BY_UID>
    void set(const TERM* term, VALUE value, const HOLDER& holder = HOLDER())
    {
        const int uid = uid_of(term);
        if (uid >= 0) {
            const size_t at = static_cast<size_t>(uid);
            if constexpr (by_uid<HOLDER>) {
                if (at >= m_slots.size()) {
                    if (value == m_none) return;
                    m_slots.resize(at + 1, m_none);
                }
                m_slots[at] = std::move(value);
                return;
            } else {
                if (at >= m_slots.size()) m_slots.resize(at + 1, m_none);
                VALUE& v = m_slots[at];
                const TERM* had = holder(v);
                if (had == nullptr || had == term || had->get_uid() != uid) {
                    if (had != term && !m_loose.empty()) m_loose.erase(term);
                    v = std::move(value);
                    return;
                }
            }
        }
        if constexpr (by_uid<HOLDER>) {
            if (value == m_none) {
                m_loose.erase(term);
                return;
            }
        }
        m_loose[term] = std::move(value);
    }
    template <class HOLDER = CDB_TERM_BY_UID>
    void erase(const TERM* term, const HOLDER& holder = HOLDER())
    {
        if constexpr (by_uid<HOLDER>) {
            set(term, m_none);
        } else {
            const int uid = uid_of(term);
            if (uid >= 0 && static_cast<size_t>(uid) < m_slots.size()) {
                VALUE& v = m_slots[static_cast<size_t>(uid)];
                if (holder(v) == term) {
                    v = m_none;
                    return;
                }
            }
            if (!m_loose.empty()) m_loose.erase(term);
        }
    }
    void clear()
    {
        m_slots.clear();
        m_loose.clear();
    }
    // Calls f(term, value) for every entry of a table with a holder, slots
    // in uid order first.
    template <class HOLDER, class F>
    void for_each(const HOLDER& holder, F&& f) const
    {
        static_assert(!by_uid<HOLDER>, "a table that trusts the uid does not know its terms");
        for (size_t uid = 0; uid < m_slots.size(); ++uid) {
            const TERM* term = holder(m_slots[uid]);
            if (term != nullptr && static_cast<size_t>(term->get_uid()) == uid) f(term, m_slots[uid]);
        }
        for (const auto& kv : m_loose) f(kv.first, kv.second);
    }

private:
    template <class HOLDER>
    static constexpr bool by_uid = std::is_same<HOLDER, CDB_TERM_BY_UID>::value;
    static int uid_of(const TERM* term) { return term == nullptr ? -1 : term->get_uid(); }

    std::vector<VALUE> m_slots;
    std::unordered_map<const TERM*, VALUE> m_loose;
    VALUE m_none;
};
