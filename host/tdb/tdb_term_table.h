// TDB_TERM_TABLE: an int per atom term, in a table indexed by the term's uid.
//
// A slot keeps the term it was set for, so a term of another hierarchy whose
// uid is taken, or a term without a uid (-1), goes to a map instead; lookups
// give exactly what a map keyed by the term would.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

template <class TERM>
class TDB_TERM_TABLE
{
public:
    static constexpr int NONE = -1;

    // Room for the terms whose uids are below uid_bound.
    void reserve(size_t uid_bound)
    {
        if (uid_bound > m_slots.size()) m_slots.resize(uid_bound, SLOT{nullptr, NONE});
    }

    // The value of the term, NONE when it has none.
    int find(const TERM* term) const
    {
        const int uid = term == nullptr ? -1 : term->get_uid();
        if (uid >= 0 && static_cast<size_t>(uid) < m_slots.size()) {
            const SLOT& s = m_slots[static_cast<size_t>(uid)];
            if (s.term == term) return s.value;
        }
        if (m_other.empty()) return NONE;
        const auto it = m_other.find(term);
        return it == m_other.end() ? NONE : it->second;
    }

    void set(const TERM* term, int value)
    {
        if (SLOT* s = l_slot_for(term)) {
            if (s->term != term && !m_other.empty()) m_other.erase(term);
            *s = SLOT{term, value};
            return;
        }
        m_other[term] = value;
    }

    void erase(const TERM* term)
    {
        const int uid = term == nullptr ? -1 : term->get_uid();
        if (uid >= 0 && static_cast<size_t>(uid) < m_slots.size()) {
            SLOT& s = m_slots[static_cast<size_t>(uid)];
            if (s.term == term) {
                s = SLOT{nullptr, NONE};
                return;
            }
        }
        if (!m_other.empty()) m_other.erase(term);
    }

    void clear()
    {
        m_slots.clear();
        m_other.clear();
    }

    size_t size() const
    {
        size_t n = m_other.size();
        for (const SLOT& s : m_slots) n += s.term != nullptr;
        return n;
    }

    // Calls f(term, value) for every entry, slots in uid order first.
    template <class F>
    void for_each(F&& f) const
    {
        for (const SLOT& s : m_slots)
            if (s.term != nullptr) f(s.term, s.value);
        for (const auto& kv : m_other) f(kv.first, kv.second);
    }

private:
    struct SLOT
    {
        const TERM* term;
        int value;
    };

    // The term's slot when it has a uid and the slot is free or its own.
    SLOT* l_slot_for(const TERM* term)
    {
        const int uid = term == nullptr ? -1 : term->get_uid();
        if (uid < 0) return nullptr;
        const size_t at = static_cast<size_t>(uid);
        if (at >= m_slots.size()) m_slots.resize(at + 1, SLOT{nullptr, NONE});
        SLOT& s = m_slots[at];
        return s.term == nullptr || s.term == term ? &s : nullptr;
    }

    std::vector<SLOT> m_slots;
    std::unordered_map<const TERM*, int> m_other;
};

// TDB_TERM_INDEX: the same for values whose holder names its term (a node
// and its term, say): a slot keeps only the value, and holder(value) tells
// whose it is, so a slot costs an int.
template <class TERM>
class TDB_TERM_INDEX
{
public:
    static constexpr int NONE = -1;

    void reserve(size_t uid_bound)
    {
        if (uid_bound > m_slots.size()) m_slots.resize(uid_bound, NONE);
    }

    // holder(value) gives the term a value was set for, null for none.
    template <class HOLDER>
    int find(const TERM* term, HOLDER&& holder) const
    {
        const int uid = term == nullptr ? -1 : term->get_uid();
        if (uid >= 0 && static_cast<size_t>(uid) < m_slots.size()) {
            const int v = m_slots[static_cast<size_t>(uid)];
            if (v != NONE && holder(v) == term) return v;
        }
        if (m_other.empty()) return NONE;
        const auto it = m_other.find(term);
        return it == m_other.end() ? NONE : it->second;
    }

    // holder(value) must already give term.
    template <class HOLDER>
    void set(const TERM* term, int value, HOLDER&& holder)
    {
        const int uid = term == nullptr ? -1 : term->get_uid();
        if (uid >= 0) {
            const size_t at = static_cast<size_t>(uid);
            if (at >= m_slots.size()) m_slots.resize(at + 1, NONE);
            int& v = m_slots[at];
            const TERM* had = v == NONE ? nullptr : holder(v);
            if (had == nullptr || had == term || had->get_uid() != uid) {
                if (had != term && !m_other.empty()) m_other.erase(term);
                v = value;
                return;
            }
        }
        m_other[term] = value;
    }

    template <class HOLDER>
    void erase(const TERM* term, HOLDER&& holder)
    {
        const int uid = term == nullptr ? -1 : term->get_uid();
        if (uid >= 0 && static_cast<size_t>(uid) < m_slots.size()) {
            int& v = m_slots[static_cast<size_t>(uid)];
            if (v != NONE && holder(v) == term) {
                v = NONE;
                return;
            }
        }
        if (!m_other.empty()) m_other.erase(term);
    }

    // Calls f(term, value) for every entry, slots in uid order first.
    template <class HOLDER, class F>
    void for_each(HOLDER&& holder, F&& f) const
    {
        for (size_t uid = 0; uid < m_slots.size(); ++uid) {
            const int v = m_slots[uid];
            if (v == NONE) continue;
            const TERM* term = holder(v);
            if (term != nullptr && static_cast<size_t>(term->get_uid()) == uid) f(term, v);
        }
        for (const auto& kv : m_other) f(kv.first, kv.second);
    }

private:
    std::vector<int> m_slots;
    std::unordered_map<const TERM*, int> m_other;
};
