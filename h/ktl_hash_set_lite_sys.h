// KTL_HASH_SET_LITE: chained hash set of K with key policy OPS.
//
// The set counterpart of KTL_HASH_LITE (ktl_hash_lite_sys.h), with the same
// storage, growth, iteration order and iterator check; keys never move and
// are read-only through its iterator.
#pragma once

#include "host/msg/msg.h"
#include "ktl_hash_lite_table.h"
#include "ktl_ops.h"

#include <cstddef>
#include <iterator>
#include <new>
#include <utility>

template <class K, class OPS = KTL_OPS<K, void>>
class KTL_HASH_SET_LITE;

// Key and chain link; the key is built in place and destroyed explicitly,
// the link outlives it while the node sits on the free list.
template <class K>
struct KTL_HASH_SET_LITE_NODE
{
    alignas(K) unsigned char m_key[sizeof(K)];
    KTL_HASH_SET_LITE_NODE* m_next;

    const K& key() const { return *std::launder(reinterpret_cast<const K*>(m_key)); }

    template <class KEY>
    void construct(KEY&& key)
    {
        ::new (static_cast<void*>(m_key)) K(std::forward<KEY>(key));
    }
    void construct_copy(const KTL_HASH_SET_LITE_NODE& other) { ::new (static_cast<void*>(m_key)) K(other.key()); }
    void destroy() { std::launder(reinterpret_cast<K*>(m_key))->~K(); }
};

template <class K, class OPS>
class KTL_HASH_SET_LITE_CONST_ITERATOR
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = K;
    using difference_type = std::ptrdiff_t;
    using pointer = const K*;
    using reference = const K&;

    KTL_HASH_SET_LITE_CONST_ITERATOR() = default;

    reference operator*() const { return m_node->key(); }
    pointer operator->() const { return &m_node->key(); }

    KTL_HASH_SET_LITE_CONST_ITERATOR& operator++();
    KTL_HASH_SET_LITE_CONST_ITERATOR operator++(int)
    {
        KTL_HASH_SET_LITE_CONST_ITERATOR before = *this;
        ++*this;
        return before;
    }

    // Iterators are equal when they stand on the same node; every iterator
    // without a node is the end.
    friend bool operator==(const KTL_HASH_SET_LITE_CONST_ITERATOR& a, const KTL_HASH_SET_LITE_CONST_ITERATOR& b)
    {
        return a.m_node == b.m_node;
    }
    friend bool operator!=(const KTL_HASH_SET_LITE_CONST_ITERATOR& a, const KTL_HASH_SET_LITE_CONST_ITERATOR& b)
    {
        return a.m_node != b.m_node;
    }

private:
    using SET = KTL_HASH_SET_LITE<K, OPS>;
    using NODE = KTL_HASH_SET_LITE_NODE<K>;

    friend SET;
    template <class, class, unsigned int>
    friend class KTL_HASH_LITE_TABLE;

    KTL_HASH_SET_LITE_CONST_ITERATOR(const SET* set, const NODE* node, unsigned int bucket, unsigned int bucket_cnt)
        : m_set(set),
          m_node(node),
          m_bucket(bucket),
          m_bucket_cnt(bucket_cnt)
    {}

    const SET* m_set = nullptr;
    const NODE* m_node = nullptr;
    unsigned int m_bucket = 0;
    unsigned int m_bucket_cnt = 0;
};

template <class K, class OPS>
class KTL_HASH_SET_LITE : public KTL_HASH_LITE_TABLE<KTL_HASH_SET_LITE_NODE<K>, OPS, 256>
{
    using NODE = KTL_HASH_SET_LITE_NODE<K>;
    using TABLE = KTL_HASH_LITE_TABLE<NODE, OPS, 256>;

protected:
    // Derived classes (tests among them) may look at the storage.
    using TABLE::m_buckets;
    using TABLE::m_max_load;
    using TABLE::m_num_buckets;
    using TABLE::m_size;

private:
    friend class KTL_HASH_SET_LITE_CONST_ITERATOR<K, OPS>;
    friend TABLE;

public:
    using key_type = K;
    using value_type = K;
    using const_iterator = KTL_HASH_SET_LITE_CONST_ITERATOR<K, OPS>;
    using iterator = const_iterator;

    // Empty, without storage, with the default bucket count.
    KTL_HASH_SET_LITE() = default;

    // Same bucket count and load limit as src; an empty source gives a copy
    // without storage.
    KTL_HASH_SET_LITE(const KTL_HASH_SET_LITE& src) : TABLE()
    {
        m_num_buckets = src.m_num_buckets;
        m_max_load = src.m_max_load;
        if (src.m_size != 0) this->template copy_entries_from<const_iterator>(src);
    }

    // From keys, inserted in range order with the default bucket count; the
    // storage is created at once, even for an empty range.
    template <class IT>
    KTL_HASH_SET_LITE(IT first, IT last) : TABLE()
    {
        this->create_storage();
        for (; first != last; ++first) insert(*first);
    }

    // Releases everything first; an empty source leaves the count the clear
    // gave.
    KTL_HASH_SET_LITE& operator=(const KTL_HASH_SET_LITE& src)
    {
        if (this == &src) return *this;
        clear(false, false);
        if (src.m_size == 0) return *this;
        m_num_buckets = src.m_num_buckets;
        m_max_load = src.m_max_load;
        this->template copy_entries_from<const_iterator>(src);
        return *this;
    }

    // Stores key unless present; the flag is true when it was added.
    std::pair<const_iterator, bool> insert(const K& key) { return insert_impl(key); }
    std::pair<const_iterator, bool> insert(K&& key) { return insert_impl(std::move(key)); }

    const_iterator find(const K& key) const
    {
        if (m_size == 0) return end();
        const unsigned int b = this->bucket_of(key);
        for (const NODE* node = m_buckets[b]; node != nullptr; node = node->m_next) {
            if (OPS::equal(node->key(), key)) return const_iterator(this, node, b, m_num_buckets);
        }
        return const_iterator(this, nullptr, b, m_num_buckets);
    }

    bool exists(const K& key) const { return this->find_node(key) != nullptr; }

    // Number of keys removed, 0 or 1. The node is reused by the next
    // insertion.
    unsigned int erase(const K& key) { return this->erase_node(key); }

    // Rehashes to n buckets; 0 means the next growth count.
    void resize_set(unsigned int n) { this->rehash(n); }

    // Room for n keys without growth.
    void reserve(unsigned int n) { this->reserve_entries(n); }

    // See KTL_HASH_LITE::clear.
    void clear(bool keep_buckets = false, bool keep_nodes = false) { this->clear_table(keep_buckets, keep_nodes); }

    // First half of destruction; only destruction may follow.
    using TABLE::delete_node_pool;

    const_iterator begin() const
    {
        if (m_size == 0) return const_iterator(this, nullptr, 0, m_num_buckets);
        const unsigned int b = this->first_bucket();
        return const_iterator(this, m_buckets[b], b, m_num_buckets);
    }
    const_iterator end() const { return const_iterator(this, nullptr, m_num_buckets, m_num_buckets); }

private:
    template <class KEY>
    std::pair<const_iterator, bool> insert_impl(KEY&& key)
    {
        const auto r = this->insert_node(std::forward<KEY>(key));
        return {const_iterator(this, r.node, r.bucket, m_num_buckets), r.inserted};
    }
};

template <class K, class OPS>
KTL_HASH_SET_LITE_CONST_ITERATOR<K, OPS>& KTL_HASH_SET_LITE_CONST_ITERATOR<K, OPS>::operator++()
{
    if (!((m_set != nullptr) && (m_bucket_cnt == m_set->bucket_count())))
        MSG_INTERNAL_ERROR::report("(m_set != 0) && (m_bucket_cnt == m_set->bucket_count())", "RTM",
                                   "ktl_hash_set_lite_sys", 160);
    const NODE* const* buckets = m_set->m_buckets;
    m_node = ktl_hash_lite_advance(buckets, m_node, m_bucket, m_bucket_cnt);
    return *this;
}
