// KTL::DENSE_HASH (map) and KTL::DENSE_HASH_SET (set): open-addressing hash
// containers for small trivially copyable keys (32-bit integers in practice).
//
// All entries live in one power-of-two slot array with two state bits per
// slot and no per-entry allocation. The host builds such maps itself and the
// engine reads their arrays directly, so the layout, the hash and the probe
// sequence are fixed:
//   fields      slots, size, capacity, states, deleted (in this order)
//   states      four slots per byte; slot i's used bit is bit 2i % 8 of byte
//               2i / 8, its deleted bit the next bit up
//   home slot   (hash(key) * 37) & (capacity - 1), 32-bit unsigned
//   probe       offsets 0, 1, 3, 6, 10, ... (triangular numbers) from home;
//               passes over used slots of other keys and deleted slots, ends
//               at a never-used slot. Deleted slots are never reused; only a
//               rebuild drops them. A probe stops after capacity slots (the
//               triangular walk has then visited every slot once), so a
//               table without a never-used slot cannot loop forever.
//   growth      before an insertion of the (size + 1)-th entry: rebuild unless
//               capacity >= ceil(4n / 3) and capacity > 8 * deleted; the new
//               capacity is the smallest power of two >= ceil(4n / 3).
//               Filled from empty: 2, 4 at the 2nd entry, 8 at the 4th, 16 at
//               the 7th, 32 at the 13th, 64 at the 25th.
//
// A rebuild moves every entry: slot indexes, iterators and references taken
// before an insertion are invalid after it whenever the table was rebuilt,
// which may happen even when the key was already present. Lookups never
// change the table. No lock: one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "ktl_ops.h"

namespace KTL {

// A map slot: key first, then value.
template <class K, class V>
struct DENSE_HASH_ENTRY
{
    K first;
    V second;
};

// Storage, probe and growth shared by the map and the set. SLOT is the slot
// type, KEY_OF::key(slot) its key. The derived containers add no fields.
template <class SLOT, class K, class OPS, class KEY_OF>
class DENSE_HASH_TABLE
{
    static_assert(std::is_trivially_copyable<SLOT>::value, "slots are moved bytewise on rebuild");

public:
    unsigned int size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    unsigned int capacity() const { return m_capacity; }
    unsigned int deleted_count() const { return m_deleted; }

    bool exists(const K& key) const { return find_index(key) != m_capacity; }

    // Makes room for n entries (never fewer than the ones held). Returns true
    // when it rebuilt the table: the capacity was below ceil(4n / 3), or
    // deleted slots reached an eighth of it.
    bool grow_if_necessary(unsigned int n)
    {
        // Taken in 64 bits: near the top of the 32-bit range 4n + 2 would wrap
        // and let the table fill beyond three quarters.
        const std::uint64_t wanted = n < m_size ? m_size : n;
        const std::uint64_t required = (4 * wanted + 2) / 3;
        if (m_capacity >= required && m_capacity > std::uint64_t(8) * m_deleted) return false;
        if (required == 0) {
            // Nothing to hold: an empty table of deleted marks is released.
            if (m_capacity == 0) return false;
            release();
            return true;
        }
        if (required > (std::uint64_t(1) << 31)) throw std::length_error("KTL::DENSE_HASH too large");
        rebuild(l_power_of_two(static_cast<unsigned int>(required)));
        return true;
    }

    // Marks the key's slot deleted. Returns the number of entries removed.
    unsigned int erase(const K& key)
    {
        if (m_size == 0) return 0;
        const unsigned int i = find_index(key);
        if (i == m_capacity) return 0;
        m_states[i / 4] =
            static_cast<unsigned char>((m_states[i / 4] & ~(1u << l_used_bit(i))) | (1u << (l_used_bit(i) + 1)));
        --m_size;
        ++m_deleted;
        return 1;
    }

    // Back to the empty state: no arrays, capacity 0.
    void clear() { release(); }
    // Empty, keeping the arrays while they hold at most max_capacity slots
    // (larger ones are released): a table emptied and refilled often takes
    // no new room for small contents.
    void clear_keeping(unsigned int max_capacity)
    {
        if (m_capacity == 0 || m_capacity > max_capacity) return release();
        std::fill(m_states, m_states + l_state_bytes(m_capacity), static_cast<unsigned char>(0));
        m_size = 0;
        m_deleted = 0;
    }

    // The state bits, as the host's readers see them.
    bool slot_used(unsigned int i) const { return l_used(m_states, i); }
    bool slot_deleted(unsigned int i) const { return l_deleted(m_states, i); }

protected:
    DENSE_HASH_TABLE() = default;
    ~DENSE_HASH_TABLE() { release(); }

    DENSE_HASH_TABLE(const DENSE_HASH_TABLE& other)
        : m_size(other.m_size),
          m_capacity(other.m_capacity),
          m_deleted(other.m_deleted)
    {
        if (m_capacity == 0) return;
        std::unique_ptr<SLOT[]> slots(new SLOT[m_capacity]);
        const std::size_t bytes = l_state_bytes(m_capacity);
        m_states = new unsigned char[bytes];
        for (std::size_t b = 0; b < bytes; ++b) m_states[b] = other.m_states[b];
        for (unsigned int i = 0; i < m_capacity; ++i)
            if (l_used(m_states, i)) slots[i] = other.m_slots[i];
        m_slots = slots.release();
    }

    DENSE_HASH_TABLE(DENSE_HASH_TABLE&& other) noexcept { swap(other); }

    DENSE_HASH_TABLE& operator=(const DENSE_HASH_TABLE& other)
    {
        if (this != &other) {
            DENSE_HASH_TABLE copy(other);
            swap(copy);
        }
        return *this;
    }

    DENSE_HASH_TABLE& operator=(DENSE_HASH_TABLE&& other) noexcept
    {
        if (this != &other) {
            release();
            swap(other);
        }
        return *this;
    }

    void swap(DENSE_HASH_TABLE& other) noexcept
    {
        std::swap(m_slots, other.m_slots);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_states, other.m_states);
        std::swap(m_deleted, other.m_deleted);
    }

    // The probe: the slot holding key (found = true), else the first
    // never-used slot of its sequence, or capacity when there is none.
    unsigned int probe(const K& key, bool& found) const { return l_probe(m_slots, m_states, m_capacity, key, found); }

    // Slot of key, or capacity when absent.
    unsigned int find_index(const K& key) const
    {
        if (m_size == 0) return m_capacity;
        bool found = false;
        const unsigned int i = probe(key, found);
        return found ? i : m_capacity;
    }

    // Slot where key can be stored after the growth test for size + 1:
    // 'probed' is the slot an earlier probe answered, kept unless the table
    // was rebuilt meanwhile.
    unsigned int insertion_slot(const K& key, bool rebuilt, bool probed, unsigned int slot)
    {
        bool found = false;
        if (rebuilt || !probed) slot = probe(key, found);
        // Only a table whose counts disagree with its state bits has no
        // never-used slot here; a rebuild at twice the size makes room.
        while (slot == m_capacity) {
            rebuild(m_capacity == 0 ? 2 : m_capacity * 2);
            slot = probe(key, found);
        }
        return slot;
    }

    // Stores a new entry in the never-used slot i.
    void occupy(unsigned int i, const SLOT& slot)
    {
        m_slots[i] = slot;
        m_states[i / 4] = static_cast<unsigned char>(m_states[i / 4] | (1u << l_used_bit(i)));
        ++m_size;
    }

    // First used slot at or after i, or capacity.
    unsigned int next_used(unsigned int i) const
    {
        while (i < m_capacity && !l_used(m_states, i)) ++i;
        return i;
    }

    SLOT* m_slots = nullptr;
    unsigned int m_size = 0;
    unsigned int m_capacity = 0;
    unsigned char* m_states = nullptr;
    unsigned int m_deleted = 0;

private:
    static unsigned int l_used_bit(unsigned int i) { return (2 * i) % 8; }
    static std::size_t l_state_bytes(unsigned int capacity) { return (2 * std::size_t(capacity) + 7) / 8; }
    static bool l_used(const unsigned char* states, unsigned int i)
    {
        return (states[2 * std::size_t(i) / 8] >> l_used_bit(i)) & 1u;
    }
    static bool l_deleted(const unsigned char* states, unsigned int i)
    {
        return (states[2 * std::size_t(i) / 8] >> (l_used_bit(i) + 1)) & 1u;
    }

    // Smallest power of two >= required (1 <= required <= 2^31).
    static unsigned int l_power_of_two(unsigned int required)
    {
        unsigned int v = required - 1;
        v |= v >> 1;
        v |= v >> 2;
        v |= v >> 4;
        v |= v >> 8;
        v |= v >> 16;
        return v + 1;
    }

    static unsigned int l_probe(const SLOT* slots, const unsigned char* states, unsigned int capacity, const K& key,
                                bool& found)
    {
        found = false;
        const unsigned int mask = capacity - 1;
        unsigned int i = (OPS::hash(key) * 37u) & mask;
        // The first capacity triangular offsets are distinct modulo a power of two.
        for (unsigned int step = 1; step <= capacity; ++step) {
            if (l_used(states, i)) {
                if (OPS::equal(KEY_OF::key(slots[i]), key)) {
                    found = true;
                    return i;
                }
            } else if (!l_deleted(states, i)) {
                return i;
            }
            i = (i + step) & mask;
        }
        return capacity;
    }

    // Re-inserts every used slot, in increasing index, into a fresh table of
    // the given power-of-two capacity. On an allocation failure the old
    // table stays as it was.
    void rebuild(unsigned int capacity)
    {
        std::unique_ptr<SLOT[]> slots(new SLOT[capacity]);
        std::unique_ptr<unsigned char[]> states(new unsigned char[l_state_bytes(capacity)]());
        unsigned int size = 0;
        for (unsigned int i = 0; i < m_capacity; ++i) {
            if (!l_used(m_states, i)) continue;
            bool found = false;
            const unsigned int j = l_probe(slots.get(), states.get(), capacity, KEY_OF::key(m_slots[i]), found);
            slots[j] = m_slots[i];
            states[j / 4] = static_cast<unsigned char>(states[j / 4] | (1u << l_used_bit(j)));
            ++size;
        }
        delete[] m_slots;
        delete[] m_states;
        m_slots = slots.release();
        m_states = states.release();
        m_capacity = capacity;
        m_size = size;
        m_deleted = 0;
    }

    void release()
    {
        delete[] m_slots;
        delete[] m_states;
        m_slots = nullptr;
        m_states = nullptr;
        m_size = 0;
        m_capacity = 0;
        m_deleted = 0;
    }
};

template <class K, class V>
struct DENSE_HASH_MAP_KEY
{
    static const K& key(const DENSE_HASH_ENTRY<K, V>& slot) { return slot.first; }
};

template <class K>
struct DENSE_HASH_SET_KEY
{
    static const K& key(const K& slot) { return slot; }
};

template <class K, class V, class OPS = KTL_OPS<K>>
class DENSE_HASH : public DENSE_HASH_TABLE<DENSE_HASH_ENTRY<K, V>, K, OPS, DENSE_HASH_MAP_KEY<K, V>>
{
public:
    using ENTRY = DENSE_HASH_ENTRY<K, V>;

    // Slot-order iterator. Dereferencing gives the slot read-only; value()
    // writes the value through a non-const map.
    template <class MAP>
    class DENSE_HASH_ITERATOR
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ENTRY;
        using difference_type = std::ptrdiff_t;
        using pointer = const ENTRY*;
        using reference = const ENTRY&;

        DENSE_HASH_ITERATOR() = default;
        DENSE_HASH_ITERATOR(unsigned int index, MAP* map) : m_index(index), m_map(map) {}

        reference operator*() const { return m_map->m_slots[m_index]; }
        pointer operator->() const { return &m_map->m_slots[m_index]; }
        const K& key() const { return m_map->m_slots[m_index].first; }
        auto& value() const { return m_map->m_slots[m_index].second; }
        unsigned int index() const { return m_index; }

        DENSE_HASH_ITERATOR& operator++()
        {
            m_index = m_map->next_used(m_index + 1);
            return *this;
        }
        DENSE_HASH_ITERATOR operator++(int)
        {
            DENSE_HASH_ITERATOR old = *this;
            ++*this;
            return old;
        }
        bool operator==(const DENSE_HASH_ITERATOR& o) const { return m_index == o.m_index && m_map == o.m_map; }
        bool operator!=(const DENSE_HASH_ITERATOR& o) const { return !(*this == o); }

    private:
        unsigned int m_index = 0;
        MAP* m_map = nullptr;
    };
    using iterator = DENSE_HASH_ITERATOR<DENSE_HASH>;
    using const_iterator = DENSE_HASH_ITERATOR<const DENSE_HASH>;

    DENSE_HASH() = default;

    // The slot holding key, or else the first never-used slot of its probe
    // sequence (capacity when the probe meets none). Requires capacity > 0.
    unsigned int get_insertion_index(const K& key) const
    {
        bool found = false;
        return this->probe(key, found);
    }

    // The value of key; throws std::out_of_range "Key not found" when the map
    // is empty or the key is absent.
    const V& at(const K& key) const { return this->m_slots[checked_index(key)].second; }
    V& at(const K& key) { return this->m_slots[checked_index(key)].second; }

    // The value of key; an absent key is stored with value 0 (V()) first.
    V& operator[](const K& key)
    {
        bool probed = false;
        unsigned int slot = 0;
        if (this->m_size > 0) {
            bool found = false;
            slot = this->probe(key, found);
            if (found) return this->m_slots[slot].second;
            probed = true;
        }
        const bool rebuilt = this->grow_if_necessary(this->m_size + 1);
        slot = this->insertion_slot(key, rebuilt, probed, slot);
        this->occupy(slot, ENTRY{key, V()});
        return this->m_slots[slot].second;
    }

    iterator find(const K& key) { return iterator(this->find_index(key), this); }
    const_iterator find(const K& key) const { return const_iterator(this->find_index(key), this); }

    iterator begin() { return iterator(this->next_used(0), this); }
    iterator end() { return iterator(this->m_capacity, this); }
    const_iterator begin() const { return const_iterator(this->next_used(0), this); }
    const_iterator end() const { return const_iterator(this->m_capacity, this); }

private:
    unsigned int checked_index(const K& key) const
    {
        const unsigned int i = this->find_index(key);
        if (i == this->m_capacity) throw std::out_of_range("Key not found");
        return i;
    }
};

template <class K, class OPS = KTL_OPS<K>>
class DENSE_HASH_SET : public DENSE_HASH_TABLE<K, K, OPS, DENSE_HASH_SET_KEY<K>>
{
public:
    // Slot-order iterator: {slot index, set}; the end position is index ==
    // capacity.
    class DENSE_HASH_SET_ITERATOR
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = K;
        using difference_type = std::ptrdiff_t;
        using pointer = const K*;
        using reference = const K&;

        DENSE_HASH_SET_ITERATOR() = default;
        DENSE_HASH_SET_ITERATOR(unsigned int index, const DENSE_HASH_SET* set) : m_index(index), m_set(set) {}

        reference operator*() const { return m_set->m_slots[m_index]; }
        pointer operator->() const { return &m_set->m_slots[m_index]; }
        unsigned int index() const { return m_index; }

        DENSE_HASH_SET_ITERATOR& operator++()
        {
            m_index = m_set->next_used(m_index + 1);
            return *this;
        }
        DENSE_HASH_SET_ITERATOR operator++(int)
        {
            DENSE_HASH_SET_ITERATOR old = *this;
            ++*this;
            return old;
        }
        bool operator==(const DENSE_HASH_SET_ITERATOR& o) const { return m_index == o.m_index && m_set == o.m_set; }
        bool operator!=(const DENSE_HASH_SET_ITERATOR& o) const { return !(*this == o); }

    private:
        unsigned int m_index = 0;
        const DENSE_HASH_SET* m_set = nullptr;
    };
    using iterator = DENSE_HASH_SET_ITERATOR;
    using const_iterator = DENSE_HASH_SET_ITERATOR;

    DENSE_HASH_SET() = default;

    // The growth test for size + 1 comes first, so inserting a key that is
    // already present may still rebuild. Returns the key's slot and whether
    // the key was added.
    std::pair<iterator, bool> insert(const K& key)
    {
        this->grow_if_necessary(this->m_size + 1);
        bool found = false;
        unsigned int slot = this->probe(key, found);
        if (found) return {iterator(slot, this), false};
        slot = this->insertion_slot(key, false, true, slot);
        this->occupy(slot, key);
        return {iterator(slot, this), true};
    }
    std::pair<iterator, bool> insert(K&& key) { return insert(static_cast<const K&>(key)); }

    iterator find(const K& key) const { return iterator(this->find_index(key), this); }

    iterator begin() const { return iterator(this->next_used(0), this); }
    iterator end() const { return iterator(this->m_capacity, this); }
};

}  // namespace KTL
