// Host design traits: named, typed properties that the host attaches to
// design objects. A trait definition is keyed by the owning object type (its
// KTL::CTTI identity) and the trait name {name, namespace, category}; the
// global table holds one definition per key for the life of the process.
//
// The table is thread-safe; definitions never move once created.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ktl_ctti_sys.h"

class DCL_TRAIT_NAME
{
public:
    DCL_TRAIT_NAME(std::string name, std::string name_space, int category)
        : m_name(std::move(name)),
          m_namespace(std::move(name_space)),
          m_category(category)
    {}

    const std::string& get_name() const { return m_name; }
    const std::string& get_namespace() const { return m_namespace; }
    int get_category() const { return m_category; }
    bool operator==(const DCL_TRAIT_NAME& o) const
    {
        return m_name == o.m_name && m_namespace == o.m_namespace && m_category == o.m_category;
    }

private:
    std::string m_name;
    std::string m_namespace;
    int m_category;
};

namespace DTRAIT {

// Value kinds of traits (the host's numbering).
enum TYPE_ENUM
{
    TYPE_UNKNOWN = 0,
    TYPE_INT = 1,
    TYPE_BOOL = 2,
    TYPE_STRING = 3,
};

namespace DETAIL {

struct DEFINITION_RECORD
{
    KTL::CTTI::TYPE_INFO owner;
    DCL_TRAIT_NAME name;
    unsigned int attributes;
    TYPE_ENUM type;
};

// A handle on a definition of the table; null when none.
class DEFINITION
{
public:
    DEFINITION() = default;
    explicit DEFINITION(const DEFINITION_RECORD* record) : m_record(record) {}

    bool is_valid() const { return m_record != nullptr; }
    const DEFINITION_RECORD* get() const { return m_record; }
    const DEFINITION_RECORD* operator->() const { return m_record; }
    bool operator==(const DEFINITION& o) const { return m_record == o.m_record; }
    bool operator!=(const DEFINITION& o) const { return m_record != o.m_record; }

private:
    const DEFINITION_RECORD* m_record = nullptr;
};

}  // namespace DETAIL

class TRAIT_TABLE
{
public:
    // The definition of the key, or a null handle.
    DETAIL::DEFINITION find_definition(const KTL::CTTI::TYPE_INFO& owner, const DCL_TRAIT_NAME& name) const;
    // The definition of the key, created with the attributes and value kind
    // when missing. A definition of the key with another value kind is an
    // internal error.
    DETAIL::DEFINITION find_or_create_definition_impl(const KTL::CTTI::TYPE_INFO& owner, const DCL_TRAIT_NAME& name,
                                                      unsigned int attributes, TYPE_ENUM type);
    size_t get_num_definitions() const;

    // Values of a trait on design objects (by address). An object without
    // a value of its own reads the trait's default, when one is set.
    // True and the value when the object has one of its own.
    bool get_value(const DETAIL::DEFINITION& def, const void* object, long long& value) const;
    void set_value(const DETAIL::DEFINITION& def, const void* object, long long value);
    void reset_value(const DETAIL::DEFINITION& def, const void* object);
    // True and the default when the trait has one.
    bool get_default_value(const DETAIL::DEFINITION& def, long long& value) const;
    void set_default_value(const DETAIL::DEFINITION& def, long long value);
    void clear_default_value(const DETAIL::DEFINITION& def);

private:
    const DETAIL::DEFINITION_RECORD* l_find(const KTL::CTTI::TYPE_INFO& owner, const DCL_TRAIT_NAME& name) const;

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<DETAIL::DEFINITION_RECORD>> m_definitions;
    std::map<std::pair<const DETAIL::DEFINITION_RECORD*, const void*>, long long> m_values;
    std::map<const DETAIL::DEFINITION_RECORD*, long long> m_defaults;
};

struct GLOBAL_TRAIT_TABLE_ACCESSOR
{
    // The process-wide table.
    static TRAIT_TABLE& get();
};

}  // namespace DTRAIT
