// KTL::CTTI: a type identity that does not depend on the compiler's run-time
// type information: the type's name as the compiler spells it in a template
// signature, its length and its CRC-32. The host's design-trait table keys
// trait definitions by it.
//
// The name is cut out of the decorated signature of raw_name_impl<T>, which
// g++ spells "const char* KTL::CTTI::DETAIL::raw_name_impl() [with T = NAME]".
// raw_name_impl must stay non-constexpr: g++ would prefix "constexpr ".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ktl_assert.h"

namespace GEN {
namespace CONSTEXPR {

namespace DETAIL {
// Table of the reflected IEEE 802.3 polynomial 0xEDB88320.
constexpr std::array<std::uint32_t, 256> make_crc_table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
}  // namespace DETAIL

inline constexpr std::array<std::uint32_t, 256> crc_table = DETAIL::make_crc_table();

}  // namespace CONSTEXPR
}  // namespace GEN

namespace KTL {
namespace CTTI {

// Passed by value. m_name is not terminated after the name: read m_length
// characters.
struct TYPE_INFO
{
    const char* m_name;
    std::uint32_t m_length;
    std::uint32_t m_crc;
};

namespace DETAIL {

// Standard CRC-32 (reflected, initial value all ones, final complement); 0
// for an empty text.
constexpr std::uint32_t crc32(const char* text, std::size_t length)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i)
        crc = GEN::CONSTEXPR::crc_table[(crc ^ static_cast<unsigned char>(text[i])) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

constexpr std::string_view left_decoration() { return "const char* KTL::CTTI::DETAIL::raw_name_impl() [with T = "; }
constexpr std::string_view right_decoration() { return "]"; }

template <class T>
const char* raw_name_impl()
{
    return __PRETTY_FUNCTION__;
}

// The identity held in a decorated signature; the result points into
// raw_name_cache, which must outlive it.
inline TYPE_INFO type_info_from_raw_name(const std::string& raw_name_cache)
{
    KTL_ASSERT(raw_name_cache.size() >= left_decoration().size() + right_decoration().size(), "ktl_ctti_sys");
    KTL_ASSERT(raw_name_cache.substr(0, left_decoration().size()) == left_decoration(), "ktl_ctti_sys");
    const char* name = raw_name_cache.data() + left_decoration().size();
    const std::size_t length = raw_name_cache.size() - left_decoration().size() - right_decoration().size();
    return TYPE_INFO{name, static_cast<std::uint32_t>(length), crc32(name, length)};
}

template <class T>
TYPE_INFO type_id_impl()
{
    static const std::string raw_name_cache = raw_name_impl<T>();
    return type_info_from_raw_name(raw_name_cache);
}

}  // namespace DETAIL

// The identity of T, computed on the first call and kept for the process.
template <class T>
const TYPE_INFO& type_id()
{
    static const TYPE_INFO type_info_cache = DETAIL::type_id_impl<T>();
    return type_info_cache;
}

}  // namespace CTTI
}  // namespace KTL
