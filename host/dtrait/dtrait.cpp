#include "host/dtrait/dtrait.h"

#include <cstring>

#include "host/msg/msg.h"

namespace DTRAIT {

namespace {

bool l_same_type(const KTL::CTTI::TYPE_INFO& a, const KTL::CTTI::TYPE_INFO& b)
{
    return a.m_crc == b.m_crc && a.m_length == b.m_length && std::memcmp(a.m_name, b.m_name, a.m_length) == 0;
}

}  // namespace

const DETAIL::DEFINITION_RECORD* TRAIT_TABLE::l_find(const KTL::CTTI::TYPE_INFO& owner,
                                                     const DCL_TRAIT_NAME& name) const
{
    for (const auto& d : m_definitions)
        if (l_same_type(d->owner, owner) && d->name == name) return d.get();
    return nullptr;
}

DETAIL::DEFINITION TRAIT_TABLE::find_definition(const KTL::CTTI::TYPE_INFO& owner, const DCL_TRAIT_NAME& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return DETAIL::DEFINITION(l_find(owner, name));
}

DETAIL::DEFINITION TRAIT_TABLE::find_or_create_definition_impl(const KTL::CTTI::TYPE_INFO& owner,
                                                               const DCL_TRAIT_NAME& name, unsigned int attributes,
                                                               TYPE_ENUM type)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const DETAIL::DEFINITION_RECORD* found = l_find(owner, name)) {
        MSG_CHECK_IN(found->type == type, "DTRAIT", __FILE__);
        return DETAIL::DEFINITION(found);
    }
    m_definitions.push_back(
        std::make_unique<DETAIL::DEFINITION_RECORD>(DETAIL::DEFINITION_RECORD{owner, name, attributes, type}));
    return DETAIL::DEFINITION(m_definitions.back().get());
}

size_t TRAIT_TABLE::get_num_definitions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_definitions.size();
}

bool TRAIT_TABLE::get_value(const DETAIL::DEFINITION& def, const void* object, long long& value) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_values.find({def.get(), object});
    if (it == m_values.end()) return false;
    value = it->second;
    return true;
}

void TRAIT_TABLE::set_value(const DETAIL::DEFINITION& def, const void* object, long long value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[{def.get(), object}] = value;
}

void TRAIT_TABLE::reset_value(const DETAIL::DEFINITION& def, const void* object)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values.erase({def.get(), object});
}

bool TRAIT_TABLE::get_default_value(const DETAIL::DEFINITION& def, long long& value) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_defaults.find(def.get());
    if (it == m_defaults.end()) return false;
    value = it->second;
    return true;
}

void TRAIT_TABLE::set_default_value(const DETAIL::DEFINITION& def, long long value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_defaults[def.get()] = value;
}

void TRAIT_TABLE::clear_default_value(const DETAIL::DEFINITION& def)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_defaults.erase(def.get());
}

TRAIT_TABLE& GLOBAL_TRAIT_TABLE_ACCESSOR::get()
{
    static TRAIT_TABLE s_table;
    return s_table;
}

}  // namespace DTRAIT
