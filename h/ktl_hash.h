// KTL_HASH: the older chained hash table. Every node is its own heap
// allocation, chains are doubly linked and new entries go to the head of
// their chain. The only instantiation in use is
// KTL_HASH<char const*, int, KTL_CSTR_OPS>, the argument-name tables of the
// Tcl package: built once from static strings, then only read.
//
// Keys are stored as given and never copied or freed: a const char* key must
// outlive the table. Nodes never move (regrowth relinks them), so a reference
// to a value stays valid for the life of the table. There is no erase, no
// iteration and no copy.
//
// No lock: concurrent lookups are fine, concurrent operator[] or resize are not.
#pragma once

#include <cstdint>

#include "host/ktl/ktl_support.h"

// Key policy of NUL-terminated strings, compared by content.
struct KTL_CSTR_OPS
{
    // h ^= (h << 5) + (h >> 2) + c for each byte, c taken as a signed byte
    // (0x80..0xFF add -128..-1). The empty string hashes to 0. The key must
    // not be null.
    static unsigned int hash(const char* const& key) noexcept
    {
        unsigned int h = 0;
        for (const char* p = key; *p != '\0'; ++p) {
            const unsigned int c = static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(*p)));
            h ^= (h << 5) + (h >> 2) + c;
        }
        return h;
    }
    static bool equal(const char* const& a, const char* const& b) { return gen_strcmp(a, b) == 0; }
};

template <class K, class V>
struct KTL_HASH_NODE
{
    K m_key;
    V m_value;
    KTL_HASH_NODE* m_next;
    KTL_HASH_NODE* m_prev;
};

template <class K, class V, class OPS>
class KTL_HASH
{
public:
    using NODE = KTL_HASH_NODE<K, V>;

    static constexpr unsigned int s_initial_buckets = 61;

    KTL_HASH() : m_buckets(l_new_heads(s_initial_buckets)) {}

    ~KTL_HASH()
    {
        if (m_num_buckets == 0) return;
        for (unsigned int b = 0; b < m_num_buckets; ++b) {
            NODE* node = m_buckets[b];
            while (node) {
                NODE* next = node->m_next;
                delete node;
                node = next;
            }
            m_buckets[b] = nullptr;
        }
        delete[] m_buckets;
    }

    KTL_HASH(const KTL_HASH&) = delete;
    KTL_HASH& operator=(const KTL_HASH&) = delete;

    // The value under key; an absent key is added with value 0 (V()).
    V& operator[](const K& key)
    {
        const unsigned int b = OPS::hash(key) % m_num_buckets;
        for (NODE* node = m_buckets[b]; node; node = node->m_next)
            if (OPS::equal(node->m_key, key)) return node->m_value;

        NODE* head = m_buckets[b];
        // A failed allocation leaves the table as it was.
        NODE* node = new NODE{key, V(), head, nullptr};
        if (head) {
            head->m_prev = node;
            ++m_collisions;
        }
        m_buckets[b] = node;
        ++m_size;
        resize(m_size);
        return node->m_value;
    }

    // Prepares the table for n entries: regrows when 5 * (n / 4) exceeds the
    // bucket count. The product is taken in 64 bits so that a huge n cannot
    // wrap into a small request.
    void resize(unsigned int n)
    {
        const std::uint64_t wanted = std::uint64_t(5) * (n / 4);
        if (wanted <= m_num_buckets) return;
        const unsigned int m = wanted > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned int>(wanted);
        const unsigned int count = ktl_hash_50_percent_increase_size(m);
        // At the top of the host's range the count cannot grow any further.
        if (count <= m_num_buckets) return;

        NODE** heads = l_new_heads(count);
        for (unsigned int b = 0; b < m_num_buckets; ++b) {
            NODE* node = m_buckets[b];
            while (node) {
                NODE* next = node->m_next;
                NODE*& slot = heads[OPS::hash(node->m_key) % count];
                node->m_prev = nullptr;
                node->m_next = slot;
                if (slot) slot->m_prev = node;
                slot = node;
                node = next;
            }
        }
        delete[] m_buckets;
        m_buckets = heads;
        m_num_buckets = count;
        m_collisions = 0;
    }

    // Lookup without insertion: the stored value, or null when key is absent.
    const V* find(const K& key) const
    {
        for (const NODE* node = m_buckets[OPS::hash(key) % m_num_buckets]; node; node = node->m_next)
            if (OPS::equal(node->m_key, key)) return &node->m_value;
        return nullptr;
    }
    bool exists(const K& key) const { return find(key) != nullptr; }

    unsigned int size() const { return m_size; }
    unsigned int bucket_count() const { return m_num_buckets; }
    // Insertions that landed in a non-empty chain since the last regrowth.
    unsigned int collision_count() const { return m_collisions; }
    // Bucket of a key under the current bucket count.
    unsigned int bucket_of(const K& key) const { return OPS::hash(key) % m_num_buckets; }
    const NODE* bucket_head(unsigned int b) const { return m_buckets[b]; }

private:
    static NODE** l_new_heads(unsigned int count) { return new NODE*[count](); }

    unsigned int m_num_buckets = s_initial_buckets;
    unsigned int m_size = 0;
    NODE** m_buckets;
    unsigned int m_collisions = 0;
};
