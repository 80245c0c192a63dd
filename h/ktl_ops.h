// Key policies of the hash containers: a hash (unsigned 32-bit) and an
// equality for each key type.
//
// A policy is a class with two static members:
//   static unsigned int hash(const K& key);
//   static bool equal(const K& a, const K& b);
// KTL_OPS<K, void> is the default policy; a key type may instead declare a
// nested policy of the same shape and name it as the container's policy
// argument. Further key types add a full specialisation of KTL_OPS<K, void>.
//
// All arithmetic is unsigned 32-bit and wraps, so the hashes (and with them
// the iteration order of every container) are the same on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

// No generic definition: a key type without a policy does not compile.
template <class K, class ENABLE = void>
struct KTL_OPS;

// One step of the tuple fold: h ^= e + 0x9e3779b9 + (h << 6) + (h >> 2).
inline unsigned int ktl_ops_hash_combine(unsigned int h, unsigned int e) noexcept
{
    return h ^ (e + 0x9e3779b9u + (h << 6) + (h >> 2));
}

// Integers, bool and enumerations: the value's low 32 bits. Signed types are
// sign-extended first, so int -1, short -1 and unsigned 4294967295 agree.
template <class K>
struct KTL_OPS<K, std::enable_if_t<std::is_integral<K>::value || std::is_enum<K>::value>>
{
    static unsigned int hash(const K& key) noexcept
    {
        if constexpr (std::is_enum<K>::value)
            return static_cast<unsigned int>(static_cast<std::underlying_type_t<K>>(key));
        else
            return static_cast<unsigned int>(key);
    }
    static bool equal(const K& a, const K& b) noexcept { return a == b; }
};

// Pointers: the address shifted right by 3 (objects are at least 8-aligned),
// low 32 bits; equal when the addresses are.
template <class T>
struct KTL_OPS<T*, void>
{
    static unsigned int hash(T* const& key) noexcept
    {
        return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(key) >> 3);
    }
    static bool equal(T* const& a, T* const& b) noexcept { return a == b; }
};

// Pairs: 7 * h(first) + h(second); equal member by member.
template <class A, class B>
struct KTL_OPS<std::pair<A, B>, void>
{
    static unsigned int hash(const std::pair<A, B>& key) noexcept
    {
        return 7u * KTL_OPS<A>::hash(key.first) + KTL_OPS<B>::hash(key.second);
    }
    static bool equal(const std::pair<A, B>& a, const std::pair<A, B>& b) noexcept
    {
        return KTL_OPS<A>::equal(a.first, b.first) && KTL_OPS<B>::equal(a.second, b.second);
    }
};

// Tuples: fold the elements, element 0 first, starting from 0.
template <class... T>
struct KTL_OPS<std::tuple<T...>, void>
{
    static unsigned int hash(const std::tuple<T...>& key) noexcept
    {
        return l_hash(key, std::index_sequence_for<T...>{});
    }
    static bool equal(const std::tuple<T...>& a, const std::tuple<T...>& b) noexcept
    {
        return l_equal(a, b, std::index_sequence_for<T...>{});
    }

private:
    template <std::size_t... I>
    static unsigned int l_hash(const std::tuple<T...>& key, std::index_sequence<I...>) noexcept
    {
        unsigned int h = 0;
        ((h = ktl_ops_hash_combine(h, KTL_OPS<T>::hash(std::get<I>(key)))), ...);
        return h;
    }
    template <std::size_t... I>
    static bool l_equal(const std::tuple<T...>& a, const std::tuple<T...>& b, std::index_sequence<I...>) noexcept
    {
        return (KTL_OPS<T>::equal(std::get<I>(a), std::get<I>(b)) && ...);
    }
};

// Strings: h ^= (h << 5) + (h >> 2) + c for each character, c taken as a
// signed byte, so a byte above 127 adds a negative amount.
template <>
struct KTL_OPS<std::string, void>
{
    static unsigned int hash(const std::string& key) noexcept
    {
        unsigned int h = 0;
        for (char ch : key) {
            const unsigned int c = static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(ch)));
            h ^= (h << 5) + (h >> 2) + c;
        }
        return h;
    }
    static bool equal(const std::string& a, const std::string& b) noexcept { return a == b; }
};
