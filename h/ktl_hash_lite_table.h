// Storage and algorithms shared by the chained hash map (ktl_hash_lite_sys)
// and set (ktl_hash_set_lite_sys).
//
// Entries live in nodes carved from a per-container KTL_MEM_POOL and never
// move; colliding entries are chained from a bucket array whose length is a
// prime from the host. A new entry is linked at the head of its chain, erased
// nodes go to a free list (most recently erased first) and are reused before
// the pool is asked again, and the table grows as soon as the size exceeds
// four fifths of the bucket count. The bucket array and the pool are created
// together by the first insertion and released together.
//
// NODE provides key() (the stored key), construct(args...),
// construct_copy(other) and destroy() for its entry, and a link m_next. The
// container classes derive from this and publish the operations under their
// own names.
#pragma once

#include "host/ktl/ktl_support.h"
#include "ktl_mem_pool.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

// One iterator step: along the chain, then to the head of the next non-empty
// bucket below cnt; at the end node is null and bucket equals cnt.
template <class NODE>
inline NODE* ktl_hash_lite_advance(NODE* const* buckets, NODE* node, unsigned int& bucket, unsigned int cnt)
{
    if (node != nullptr && node->m_next != nullptr) return node->m_next;
    if (buckets == nullptr) {
        bucket = cnt;
        return nullptr;
    }
    while (++bucket < cnt) {
        if (buckets[bucket] != nullptr) return buckets[bucket];
    }
    bucket = cnt;
    return nullptr;
}

template <class NODE, class OPS, unsigned int MIN_POOL_BLOCK>
class KTL_HASH_LITE_TABLE
{
    static_assert(alignof(NODE) <= 8, "pool chunks are 8-byte aligned");

public:
    unsigned int bucket_count() const { return m_num_buckets; }
    unsigned int size() const { return m_size; }
    bool empty() const { return m_size == 0; }

protected:
    // Result of an insertion: the entry's node, its bucket under the bucket
    // count in force after any growth, and whether it was created.
    struct INSERT_RESULT
    {
        NODE* node;
        unsigned int bucket;
        bool inserted;
    };

    KTL_HASH_LITE_TABLE() : m_num_buckets(ktl_hash_lite_get_next_prime(60)) { m_max_load = l_max_load(m_num_buckets); }

    // A container without storage releases and destroys nothing.
    ~KTL_HASH_LITE_TABLE()
    {
        if (m_pool != nullptr) delete_node_pool();
        delete[] m_buckets;
    }

    KTL_HASH_LITE_TABLE(const KTL_HASH_LITE_TABLE&) = delete;
    KTL_HASH_LITE_TABLE& operator=(const KTL_HASH_LITE_TABLE&) = delete;

    // Four fifths of a bucket count, rounded down. Computed in 64 bits so
    // that large counts cannot overflow.
    static unsigned int l_max_load(unsigned int count)
    {
        return static_cast<unsigned int>(4 * static_cast<std::uint64_t>(count) / 5);
    }

    // Bucket count that holds n entries without growth: the prime for
    // ceil(5n/4), computed in 64 bits and capped at the 32-bit range.
    static unsigned int l_count_for(unsigned int n)
    {
        const std::uint64_t want = (5 * static_cast<std::uint64_t>(n) + 3) / 4;
        return ktl_hash_lite_get_next_prime(static_cast<unsigned int>(std::min<std::uint64_t>(want, 0xFFFFFFFFu)));
    }

    // Index of the first non-empty bucket; only called when m_size > 0.
    unsigned int first_bucket() const
    {
        unsigned int b = 0;
        while (m_buckets[b] == nullptr) ++b;
        return b;
    }

    NODE** create_bucket_array() const { return new NODE*[m_num_buckets](); }

    static KTL_MEM_POOL* create_node_pool()
    {
        constexpr unsigned int ten_nodes = 10 * static_cast<unsigned int>(sizeof(NODE));
        return new KTL_MEM_POOL(std::max(MIN_POOL_BLOCK, ten_nodes), 4, 4096, 7);
    }

    // Creates the bucket array and the pool, both or neither.
    void create_storage()
    {
        NODE** buckets = create_bucket_array();
        try {
            m_pool = create_node_pool();
        } catch (...) {
            delete[] buckets;
            throw;
        }
        m_buckets = buckets;
    }

    // Takes a node from the free list or the pool, builds the entry in it,
    // links it to next and counts it. Does not link it into the buckets. If
    // the entry's construction throws, the node goes to the free list.
    template <class... ARGS>
    NODE* create_node(NODE* next, ARGS&&... args)
    {
        NODE* node = take_node();
        try {
            node->construct(std::forward<ARGS>(args)...);
        } catch (...) {
            give_back(node);
            throw;
        }
        node->m_next = next;
        ++m_size;
        return node;
    }

    NODE* create_node_copy(NODE* next, const NODE& from)
    {
        NODE* node = take_node();
        try {
            node->construct_copy(from);
        } catch (...) {
            give_back(node);
            throw;
        }
        node->m_next = next;
        ++m_size;
        return node;
    }

    NODE* take_node()
    {
        NODE* node = m_free_list;
        if (node != nullptr) {
            m_free_list = node->m_next;
            return node;
        }
        return ::new (m_pool->allocate(sizeof(NODE))) NODE;
    }

    void give_back(NODE* node)
    {
        node->m_next = m_free_list;
        m_free_list = node;
    }

    template <class KEY>
    NODE* find_node(const KEY& key) const
    {
        if (m_size == 0) return nullptr;
        for (NODE* node = m_buckets[OPS::hash(key) % m_num_buckets]; node != nullptr; node = node->m_next) {
            if (OPS::equal(node->key(), key)) return node;
        }
        return nullptr;
    }

    // The bucket a key belongs to under the current count.
    template <class KEY>
    unsigned int bucket_of(const KEY& key) const
    {
        return OPS::hash(key) % m_num_buckets;
    }

    // Inserts the entry built from (key, args...) unless the key is present.
    template <class KEY, class... ARGS>
    INSERT_RESULT insert_node(KEY&& key, ARGS&&... args)
    {
        if (m_buckets == nullptr) create_storage();
        const unsigned int h = OPS::hash(key);
        NODE*& head = m_buckets[h % m_num_buckets];
        for (NODE* node = head; node != nullptr; node = node->m_next) {
            if (OPS::equal(node->key(), key)) return {node, h % m_num_buckets, false};
        }
        NODE* node = create_node(head, std::forward<KEY>(key), std::forward<ARGS>(args)...);
        head = node;
        if (m_size > m_max_load) rehash(0);
        return {node, h % m_num_buckets, true};
    }

    template <class KEY>
    unsigned int erase_node(const KEY& key)
    {
        if (m_size == 0) return 0;
        NODE** link = &m_buckets[OPS::hash(key) % m_num_buckets];
        for (NODE* node = *link; node != nullptr; link = &node->m_next, node = *link) {
            if (OPS::equal(node->key(), key)) {
                *link = node->m_next;
                node->destroy();
                give_back(node);
                --m_size;
                return 1;
            }
        }
        return 0;
    }

    // Rehashes to n buckets (n = 0: the next growth count). The new array is
    // obtained before anything changes, so a failed allocation leaves the
    // container as it was. Old chains are walked in bucket order, each from
    // its head, and every node is pushed at the head of its new chain.
    void rehash(unsigned int n)
    {
        const unsigned int count = n != 0 ? n : ktl_hash_lite_50_percent_increase_size(m_num_buckets);
        if (m_buckets != nullptr) {
            NODE** buckets = new NODE*[count]();
            for (unsigned int b = 0; b < m_num_buckets; ++b) {
                NODE* node = m_buckets[b];
                while (node != nullptr) {
                    NODE* next = node->m_next;
                    NODE*& head = buckets[OPS::hash(node->key()) % count];
                    node->m_next = head;
                    head = node;
                    node = next;
                }
            }
            delete[] m_buckets;
            m_buckets = buckets;
        }
        m_num_buckets = count;
        m_max_load = l_max_load(count);
    }

    void reserve_entries(unsigned int n)
    {
        if (n > m_max_load) rehash(l_count_for(n));
    }

    // Destroys every entry, bucket by bucket and along each chain from its
    // head; with keep_nodes each node is pushed onto the free list right after
    // its entry, so the last one visited is reused first.
    void destroy_entries(bool keep_nodes)
    {
        if (m_size == 0) return;
        m_size = 0;
        for (unsigned int b = 0; b < m_num_buckets; ++b) {
            NODE* node = m_buckets[b];
            while (node != nullptr) {
                NODE* next = node->m_next;
                node->destroy();
                if (keep_nodes) give_back(node);
                node = next;
            }
        }
    }

    void clear_table(bool keep_buckets, bool keep_nodes)
    {
        if (m_pool == nullptr) {
            // No storage: only the size is reset.
            m_size = 0;
            return;
        }
        // Obtain what the table ends up needing first, so that a failed
        // allocation changes nothing.
        KTL_MEM_POOL* fresh_pool = nullptr;
        NODE** fresh_buckets = nullptr;
        unsigned int fresh_count = m_num_buckets;
        if (keep_buckets && !keep_nodes) {
            fresh_pool = create_node_pool();
        } else if (!keep_buckets && keep_nodes) {
            fresh_count = ktl_hash_lite_get_next_prime(60);
            fresh_buckets = new NODE*[fresh_count]();
        } else if (!keep_buckets) {
            fresh_count = ktl_hash_lite_get_next_prime(60);
        }

        if (!keep_nodes) m_free_list = nullptr;
        destroy_entries(keep_nodes);
        if (!keep_nodes) {
            delete m_pool;
            m_pool = fresh_pool;
        }
        if (keep_buckets) {
            std::fill(m_buckets, m_buckets + m_num_buckets, nullptr);
        } else {
            delete[] m_buckets;
            m_buckets = fresh_buckets;
            m_num_buckets = fresh_count;
            m_max_load = l_max_load(fresh_count);
        }
        m_size = 0;
    }

    // First half of destruction: destroys every entry and the pool. The
    // bucket heads still point at released nodes; only freeing the bucket
    // array may follow.
    void delete_node_pool()
    {
        m_free_list = nullptr;
        destroy_entries(false);
        delete m_pool;
        m_pool = nullptr;
    }

    // Copies the entries of src, walked by ITERATOR (which checks the walk),
    // into a table with src's bucket count: every entry lands in the same
    // bucket and each chain comes out reversed. No key is looked up and the
    // load limit is not tested.
    // The source's counts must already be in place.
    template <class ITERATOR, class SOURCE>
    void copy_entries_from(const SOURCE& src)
    {
        create_storage();
        for (ITERATOR it = src.begin(), end = src.end(); it != end; ++it) {
            const NODE& from = *it.m_node;
            NODE*& head = m_buckets[OPS::hash(from.key()) % m_num_buckets];
            head = create_node_copy(head, from);
        }
    }

    unsigned int m_size = 0;
    unsigned int m_num_buckets;
    unsigned int m_max_load;
    NODE** m_buckets = nullptr;
    NODE* m_free_list = nullptr;
    KTL_MEM_POOL* m_pool = nullptr;
};
