// KTL_HASH_LITE: chained hash map from K to V with key policy OPS.
//
// Entries never move: references to keys and values stay valid until the
// entry is erased or the map is cleared or destroyed, whatever growth happens
// meanwhile. Iteration visits buckets in increasing index and each chain from
// its head (newest first); a copy keeps every entry in its bucket but reverses
// each chain. Any rehash invalidates iterators, and advancing one made before
// it is an internal error. See ktl_hash_lite_table.h for the storage rules.
//
// No locks: concurrent readers are fine, every modification needs exclusive
// access.
#pragma once

#include "host/msg/msg.h"
#include "ktl_hash_lite_table.h"
#include "ktl_ops.h"

#include <cstddef>
#include <iterator>
#include <new>
#include <stdexcept>
#include <tuple>
#include <utility>

template <class K, class V, class OPS = KTL_OPS<K, void>>
class KTL_HASH_LITE;
template <class K, class V, class OPS>
class KTL_HASH_LITE_CONST_ITERATOR;

// Key, value and chain link; the entry is built in place and destroyed
// explicitly, the link outlives it while the node sits on the free list.
template <class K, class V>
struct KTL_HASH_LITE_NODE
{
    using value_type = std::pair<const K, V>;

    alignas(value_type) unsigned char m_entry[sizeof(value_type)];
    KTL_HASH_LITE_NODE* m_next;

    value_type& entry() { return *std::launder(reinterpret_cast<value_type*>(m_entry)); }
    const value_type& entry() const { return *std::launder(reinterpret_cast<const value_type*>(m_entry)); }
    const K& key() const { return entry().first; }

    // Key from key, value from args (value-initialised when there are none).
    template <class KEY, class... ARGS>
    void construct(KEY&& key, ARGS&&... args)
    {
        ::new (static_cast<void*>(m_entry))
            value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<KEY>(key)),
                       std::forward_as_tuple(std::forward<ARGS>(args)...));
    }
    void construct_copy(const KTL_HASH_LITE_NODE& other)
    {
        ::new (static_cast<void*>(m_entry)) value_type(other.entry());
    }
    // Value first, then key.
    void destroy() { entry().~value_type(); }
};

template <class K, class V, class OPS>
class KTL_HASH_LITE_ITERATOR
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<const K, V>;
    using difference_type = std::ptrdiff_t;
    using pointer = value_type*;
    using reference = value_type&;

    KTL_HASH_LITE_ITERATOR() = default;

    reference operator*() const { return m_node->entry(); }
    pointer operator->() const { return &m_node->entry(); }

    KTL_HASH_LITE_ITERATOR& operator++();
    KTL_HASH_LITE_ITERATOR operator++(int)
    {
        KTL_HASH_LITE_ITERATOR before = *this;
        ++*this;
        return before;
    }

    // Iterators are equal when they stand on the same node; every iterator
    // without a node is the end.
    friend bool operator==(const KTL_HASH_LITE_ITERATOR& a, const KTL_HASH_LITE_ITERATOR& b)
    {
        return a.m_node == b.m_node;
    }
    friend bool operator!=(const KTL_HASH_LITE_ITERATOR& a, const KTL_HASH_LITE_ITERATOR& b)
    {
        return a.m_node != b.m_node;
    }

private:
    using HASH = KTL_HASH_LITE<K, V, OPS>;
    using NODE = KTL_HASH_LITE_NODE<K, V>;

    friend HASH;
    friend class KTL_HASH_LITE_CONST_ITERATOR<K, V, OPS>;

    KTL_HASH_LITE_ITERATOR(HASH* hash, NODE* node, unsigned int bucket, unsigned int bucket_cnt)
        : m_hash(hash),
          m_node(node),
          m_bucket(bucket),
          m_bucket_cnt(bucket_cnt)
    {}

    HASH* m_hash = nullptr;
    NODE* m_node = nullptr;
    unsigned int m_bucket = 0;
    unsigned int m_bucket_cnt = 0;
};

template <class K, class V, class OPS>
class KTL_HASH_LITE_CONST_ITERATOR
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<const K, V>;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    KTL_HASH_LITE_CONST_ITERATOR() = default;
    KTL_HASH_LITE_CONST_ITERATOR(const KTL_HASH_LITE_ITERATOR<K, V, OPS>& it)
        : m_hash(it.m_hash),
          m_node(it.m_node),
          m_bucket(it.m_bucket),
          m_bucket_cnt(it.m_bucket_cnt)
    {}

    reference operator*() const { return m_node->entry(); }
    pointer operator->() const { return &m_node->entry(); }

    KTL_HASH_LITE_CONST_ITERATOR& operator++();
    KTL_HASH_LITE_CONST_ITERATOR operator++(int)
    {
        KTL_HASH_LITE_CONST_ITERATOR before = *this;
        ++*this;
        return before;
    }

    friend bool operator==(const KTL_HASH_LITE_CONST_ITERATOR& a, const KTL_HASH_LITE_CONST_ITERATOR& b)
    {
        return a.m_node == b.m_node;
    }
    friend bool operator!=(const KTL_HASH_LITE_CONST_ITERATOR& a, const KTL_HASH_LITE_CONST_ITERATOR& b)
    {
        return a.m_node != b.m_node;
    }

private:
    using HASH = KTL_HASH_LITE<K, V, OPS>;
    using NODE = KTL_HASH_LITE_NODE<K, V>;

    friend HASH;
    template <class, class, unsigned int>
    friend class KTL_HASH_LITE_TABLE;

    KTL_HASH_LITE_CONST_ITERATOR(const HASH* hash, const NODE* node, unsigned int bucket, unsigned int bucket_cnt)
        : m_hash(hash),
          m_node(node),
          m_bucket(bucket),
          m_bucket_cnt(bucket_cnt)
    {}

    const HASH* m_hash = nullptr;
    const NODE* m_node = nullptr;
    unsigned int m_bucket = 0;
    unsigned int m_bucket_cnt = 0;
};

template <class K, class V, class OPS>
class KTL_HASH_LITE : public KTL_HASH_LITE_TABLE<KTL_HASH_LITE_NODE<K, V>, OPS, 512>
{
    using NODE = KTL_HASH_LITE_NODE<K, V>;
    using TABLE = KTL_HASH_LITE_TABLE<NODE, OPS, 512>;

protected:
    // Derived classes (tests among them) may look at the storage.
    using TABLE::m_buckets;
    using TABLE::m_max_load;
    using TABLE::m_num_buckets;
    using TABLE::m_size;

private:
    friend class KTL_HASH_LITE_ITERATOR<K, V, OPS>;
    friend class KTL_HASH_LITE_CONST_ITERATOR<K, V, OPS>;
    friend TABLE;

public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<const K, V>;
    using iterator = KTL_HASH_LITE_ITERATOR<K, V, OPS>;
    using const_iterator = KTL_HASH_LITE_CONST_ITERATOR<K, V, OPS>;

    // Empty, without storage, with the default bucket count.
    KTL_HASH_LITE() = default;

    // Same bucket count and load limit as src; an empty source gives a copy
    // without storage.
    KTL_HASH_LITE(const KTL_HASH_LITE& src) : TABLE()
    {
        m_num_buckets = src.m_num_buckets;
        m_max_load = src.m_max_load;
        if (src.m_size != 0) this->template copy_entries_from<const_iterator>(src);
    }

    // From (key, value) pairs, sized for all of them; storage comes with the
    // first insertion. The first value given for a key wins.
    template <class IT>
    KTL_HASH_LITE(IT first, IT last) : TABLE()
    {
        const auto n = static_cast<unsigned long long>(std::distance(first, last));
        m_num_buckets = TABLE::l_count_for(static_cast<unsigned int>(n > 0xFFFFFFFFull ? 0xFFFFFFFFull : n));
        m_max_load = TABLE::l_max_load(m_num_buckets);
        for (; first != last; ++first) insert((*first).first, (*first).second);
    }

    // Releases everything first; an empty source leaves the count the clear
    // gave.
    KTL_HASH_LITE& operator=(const KTL_HASH_LITE& src)
    {
        if (this == &src) return *this;
        clear(false, false);
        if (src.m_size == 0) return *this;
        m_num_buckets = src.m_num_buckets;
        m_max_load = src.m_max_load;
        this->template copy_entries_from<const_iterator>(src);
        return *this;
    }

    // Stores (key, value) unless the key is present; an existing entry keeps
    // its value. The flag is true when the entry was created.
    template <class VV = V>
    std::pair<iterator, bool> insert(const K& key, VV&& value)
    {
        return insert_impl(key, std::forward<VV>(value));
    }
    template <class VV = V>
    std::pair<iterator, bool> insert(K&& key, VV&& value)
    {
        return insert_impl(std::move(key), std::forward<VV>(value));
    }

    // The value under key, stored as V() first when the key is absent.
    V& operator[](const K& key) { return subscript_impl(key); }
    V& operator[](K&& key) { return subscript_impl(std::move(key)); }

    V& at(const K& key) { return at_impl(key); }
    const V& at(const K& key) const { return at_impl(key); }

    iterator find(const K& key)
    {
        const auto found = find_impl(key);
        return iterator(this, const_cast<NODE*>(found.first), found.second, m_num_buckets);
    }
    const_iterator find(const K& key) const
    {
        const auto found = find_impl(key);
        return const_iterator(this, found.first, found.second, m_num_buckets);
    }

    bool exists(const K& key) const { return this->find_node(key) != nullptr; }

    // Number of entries removed, 0 or 1. The node is reused by the next
    // insertion.
    unsigned int erase(const K& key) { return this->erase_node(key); }

    // Rehashes to n buckets; 0 means the next growth count. Smaller counts
    // are allowed.
    void resize_hash(unsigned int n) { this->rehash(n); }

    // Room for n entries without growth.
    void reserve(unsigned int n) { this->reserve_entries(n); }

    // keep_buckets keeps the bucket array and its count (else the default
    // count); keep_nodes keeps the pool and puts the entries' nodes on the
    // free list (else the pool is released). (false, false) gives the state
    // of a default-constructed map.
    void clear(bool keep_buckets = false, bool keep_nodes = false) { this->clear_table(keep_buckets, keep_nodes); }

    // First half of destruction; only destruction may follow.
    using TABLE::delete_node_pool;

    iterator begin()
    {
        if (m_size == 0) return iterator(this, nullptr, 0, m_num_buckets);
        const unsigned int b = this->first_bucket();
        return iterator(this, m_buckets[b], b, m_num_buckets);
    }
    const_iterator begin() const
    {
        if (m_size == 0) return const_iterator(this, nullptr, 0, m_num_buckets);
        const unsigned int b = this->first_bucket();
        return const_iterator(this, m_buckets[b], b, m_num_buckets);
    }
    iterator end() { return iterator(this, nullptr, m_num_buckets, m_num_buckets); }
    const_iterator end() const { return const_iterator(this, nullptr, m_num_buckets, m_num_buckets); }

private:
    template <class KEY, class... ARGS>
    std::pair<iterator, bool> insert_impl(KEY&& key, ARGS&&... value)
    {
        const auto r = this->insert_node(std::forward<KEY>(key), std::forward<ARGS>(value)...);
        return {iterator(this, r.node, r.bucket, m_num_buckets), r.inserted};
    }

    template <class KEY>
    V& subscript_impl(KEY&& key)
    {
        return this->insert_node(std::forward<KEY>(key)).node->entry().second;
    }

    V& at_impl(const K& key) const
    {
        NODE* node = this->find_node(key);
        if (node == nullptr) throw std::out_of_range("KTL_HASH_LITE key-not-found");
        return node->entry().second;
    }

    // The entry's node (null when absent) and the key's bucket; an empty map
    // answers without touching the buckets.
    std::pair<const NODE*, unsigned int> find_impl(const K& key) const
    {
        if (m_size == 0) return {nullptr, m_num_buckets};
        const unsigned int b = this->bucket_of(key);
        for (const NODE* node = m_buckets[b]; node != nullptr; node = node->m_next) {
            if (OPS::equal(node->key(), key)) return {node, b};
        }
        return {nullptr, b};
    }
};

template <class K, class V, class OPS>
KTL_HASH_LITE_ITERATOR<K, V, OPS>& KTL_HASH_LITE_ITERATOR<K, V, OPS>::operator++()
{
    if (!((m_hash != nullptr) && (m_bucket_cnt == m_hash->bucket_count())))
        MSG_INTERNAL_ERROR::report("(m_hash != 0) && (m_bucket_cnt == m_hash->bucket_count())", "RTM",
                                   "ktl_hash_lite_sys", 177);
    m_node = ktl_hash_lite_advance(m_hash->m_buckets, m_node, m_bucket, m_bucket_cnt);
    return *this;
}

template <class K, class V, class OPS>
KTL_HASH_LITE_CONST_ITERATOR<K, V, OPS>& KTL_HASH_LITE_CONST_ITERATOR<K, V, OPS>::operator++()
{
    if (!((m_hash != nullptr) && (m_bucket_cnt == m_hash->bucket_count())))
        MSG_INTERNAL_ERROR::report("(m_hash != 0) && (m_bucket_cnt == m_hash->bucket_count())", "RTM",
                                   "ktl_hash_lite_sys", 278);
    const NODE* const* buckets = m_hash->m_buckets;
    m_node = ktl_hash_lite_advance(buckets, m_node, m_bucket, m_bucket_cnt);
    return *this;
}
