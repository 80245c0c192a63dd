#include "host/hdb/hdb.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "host/msg/msg.h"

namespace {
std::mutex& l_enum_text_mutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

std::map<unsigned int, std::string>& l_enum_texts()
{
    static std::map<unsigned int, std::string> s_texts;
    return s_texts;
}
}  // namespace

std::string hdb_get_enum_value_text(ACF_ENUM_VALUE_ENUM value)
{
    std::lock_guard<std::mutex> lock(l_enum_text_mutex());
    auto it = l_enum_texts().find(value);
    return it != l_enum_texts().end() ? it->second : std::to_string(static_cast<unsigned int>(value));
}

void hdb_set_enum_value_text(ACF_ENUM_VALUE_ENUM value, const std::string& text)
{
    std::lock_guard<std::mutex> lock(l_enum_text_mutex());
    l_enum_texts()[value] = text;
}

namespace {
std::map<int, std::string>& l_variable_texts()
{
    static std::map<int, std::string> s_texts;
    return s_texts;
}
}  // namespace

std::string acf_variable_type_to_string(ACF_VARIABLE_TYPE_ENUM variable)
{
    std::lock_guard<std::mutex> lock(l_enum_text_mutex());
    auto it = l_variable_texts().find(variable);
    return it != l_variable_texts().end() ? it->second : std::to_string(static_cast<int>(variable));
}

void hdb_set_variable_type_text(ACF_VARIABLE_TYPE_ENUM variable, const std::string& text)
{
    std::lock_guard<std::mutex> lock(l_enum_text_mutex());
    l_variable_texts()[variable] = text;
}

void HDB_ASSIGNMENT::set_flag(int flag, bool on)
{
    if (flag < 0 || flag >= 32) MSG_INTERNAL_ERROR::report("flag >= 0 && flag < 32", "HDB", __FILE__, __LINE__);
    if (on)
        m_flags |= 1u << flag;
    else
        m_flags &= ~(1u << flag);
}

template <class T>
const HDB_DERIVED_OPTION<T>* HDB_DERIVED_OPTION<T>::get_single_option(const HDB_OPTION_INTERFACE* option_interface,
                                                                      ACF_VARIABLE_TYPE_ENUM variable, bool quiet)
{
    if (option_interface == nullptr) return nullptr;
    const HDB_ASSIGNMENT* assignment = option_interface->find_assignment(variable);
    if (assignment == nullptr) return nullptr;
    auto typed = dynamic_cast<const HDB_DERIVED_OPTION<T>*>(assignment);
    if (typed == nullptr && !quiet)
        MSG_INTERNAL_ERROR::report_varg("HDB", __FILE__, __LINE__, "Assignment %d is read with another value type",
                                        variable);
    return typed;
}

template class HDB_DERIVED_OPTION<bool>;
template class HDB_DERIVED_OPTION<int>;
template class HDB_DERIVED_OPTION<ACF_ENUM_VALUE_ENUM>;
template class HDB_DERIVED_OPTION<std::string>;

const HDB_ASSIGNMENT* HDB_OPTION_INTERFACE::find_assignment(ACF_VARIABLE_TYPE_ENUM variable) const
{
    auto it = m_assignments.find(variable);
    return it != m_assignments.end() ? it->second.get() : nullptr;
}

void HDB_OPTION_INTERFACE::put(ACF_VARIABLE_TYPE_ENUM variable, std::unique_ptr<HDB_ASSIGNMENT> assignment,
                               bool user_specified)
{
    assignment->set_flag(HDB_ASSIGNMENT::FLAG_DEFAULT_VALUE, !user_specified);
    m_assignments[variable] = std::move(assignment);
}

void HDB_OPTION_INTERFACE::set_bool(ACF_VARIABLE_TYPE_ENUM variable, bool value, bool user_specified)
{
    put(variable, std::make_unique<HDB_DERIVED_OPTION<bool>>(value), user_specified);
}

void HDB_OPTION_INTERFACE::set_int(ACF_VARIABLE_TYPE_ENUM variable, int value, bool user_specified)
{
    put(variable, std::make_unique<HDB_DERIVED_OPTION<int>>(value), user_specified);
}

void HDB_OPTION_INTERFACE::set_enum(ACF_VARIABLE_TYPE_ENUM variable, ACF_ENUM_VALUE_ENUM value, bool user_specified)
{
    put(variable, std::make_unique<HDB_DERIVED_OPTION<ACF_ENUM_VALUE_ENUM>>(value), user_specified);
}

void HDB_OPTION_INTERFACE::set_string(ACF_VARIABLE_TYPE_ENUM variable, const std::string& value, bool user_specified)
{
    put(variable, std::make_unique<HDB_DERIVED_OPTION<std::string>>(value), user_specified);
}

void HDB_OPTION_INTERFACE::remove(ACF_VARIABLE_TYPE_ENUM variable) { m_assignments.erase(variable); }

void HDB_OPTION_INTERFACE::clear() { m_assignments.clear(); }

namespace {
std::atomic<unsigned int> s_next_name_serial{1};
std::atomic<unsigned int> s_next_table_id{1};
}  // namespace

HDB_INSTANCE_NAME::HDB_INSTANCE_NAME(std::string name, const HDB_INSTANCE_NAME* parent)
    : m_name(std::move(name)),
      m_parent(parent),
      m_serial(s_next_name_serial++)
{}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::create_synthesized_name(const HDB_INSTANCE_NAME* base, const char* text,
                                                              bool unique, bool inherit_original, bool* created)
{
    if (created != nullptr) *created = false;
    if (base == nullptr || base->m_table == nullptr) return nullptr;
    HDB_NAME_TABLE* table = base->m_table;
    const std::string unit = base->m_name + (text != nullptr ? text : "");
    const std::string prefix = base->m_parent != nullptr && !base->m_parent->m_is_root
                                   ? base->m_parent->get_short_hpath(0) + "|"
                                   : std::string();
    std::string chosen = unit;
    bool added = false;
    HDB_INSTANCE_NAME* name = table->add_if_absent(prefix + chosen, chosen, base->m_parent, added);
    if (!added) {
        if (!unique) return name;
        for (unsigned int n = 1; !added; ++n) {
            chosen = unit + "_" + std::to_string(n);
            name = table->add_if_absent(prefix + chosen, chosen, base->m_parent, added);
        }
    }
    name->m_original = inherit_original ? base->get_original_iname() : base;
    if (created != nullptr) *created = true;
    return name;
}

HDB_NAME_TABLE::HDB_NAME_TABLE() : m_id(s_next_table_id++), m_root(std::make_unique<HDB_INSTANCE_NAME>(""))
{
    m_root->m_is_root = true;
    m_root->m_table = this;
}

HDB_NAME_TABLE::~HDB_NAME_TABLE() = default;

HDB_INSTANCE_NAME* HDB_NAME_TABLE::add(const std::string& path, const std::string& unit,
                                       const HDB_INSTANCE_NAME* parent)
{
    std::unique_ptr<HDB_INSTANCE_NAME>& slot = m_names[path];
    if (slot != nullptr) MSG_INTERNAL_ERROR::report("slot == nullptr", "HDB", __FILE__, __LINE__);
    slot = std::make_unique<HDB_INSTANCE_NAME>(unit, parent);
    slot->m_table = this;
    return slot.get();
}

HDB_INSTANCE_NAME* HDB_NAME_TABLE::add_if_absent(std::string path, const std::string& unit,
                                                 const HDB_INSTANCE_NAME* parent, bool& added)
{
    // One descent of the map: the position found serves the insertion.
    auto it = m_names.lower_bound(path);
    added = it == m_names.end() || it->first != path;
    if (!added) return it->second.get();
    auto name = std::make_unique<HDB_INSTANCE_NAME>(unit, parent);
    name->m_table = this;
    return m_names.emplace_hint(it, std::move(path), std::move(name))->second.get();
}

HDB_INSTANCE_NAME* HDB_NAME_TABLE::find(const std::string& path) const
{
    auto it = m_names.find(path);
    return it == m_names.end() ? nullptr : it->second.get();
}

HDB_INSTANCE_NAME* HDB_NAME_TABLE::get_or_create(const std::string& path)
{
    // Each level of the path, its parents first, under the root.
    const HDB_INSTANCE_NAME* parent = m_root.get();
    size_t begin = 0;
    while (true) {
        const size_t bar = path.find('|', begin);
        const std::string prefix = path.substr(0, bar);
        HDB_INSTANCE_NAME* name = find(prefix);
        if (name == nullptr)
            name = add(prefix, path.substr(begin, bar == std::string::npos ? bar : bar - begin), parent);
        if (bar == std::string::npos) return name;
        parent = name;
        begin = bar + 1;
    }
}

std::string HDB_INSTANCE_NAME::get_short_hpath(int /*format*/) const
{
    std::string path = m_name;
    for (const HDB_INSTANCE_NAME* up = m_parent; up != nullptr && !up->m_is_root; up = up->m_parent)
        path = up->m_name + "|" + path;
    return path;
}

void HDB_INSTANCE_NAME::get_hierarchy_path(const HDB_INSTANCE_NAME* root, std::string& path, bool include_root,
                                           int /*format*/) const
{
    std::vector<const HDB_INSTANCE_NAME*> levels;
    for (const HDB_INSTANCE_NAME* n = this; n != nullptr && !n->m_is_root; n = n->m_parent) {
        if (n == root) {
            if (include_root) levels.push_back(n);
            break;
        }
        levels.push_back(n);
    }
    path.clear();
    for (size_t i = levels.size(); i-- > 0;) {
        path += levels[i]->m_name;
        if (i > 0) path += '|';
    }
}

namespace {
// The value and start of a unit name's last index group ("m[2][1]": 1 at 4);
// false when the name does not end in one.
bool l_last_index_group(const std::string& unit, int& value, size_t& start)
{
    if (unit.size() < 3 || unit.back() != ']') return false;
    const size_t open = unit.rfind('[');
    if (open == std::string::npos || open == 0) return false;
    size_t i = open + 1;
    const bool negative = unit[i] == '-';
    if (negative) ++i;
    if (i + 1 > unit.size() - 1) return false;
    long long v = 0;
    for (; i < unit.size() - 1; ++i) {
        if (unit[i] < '0' || unit[i] > '9') return false;
        v = v * 10 + (unit[i] - '0');
        if (v > 0x7fffffff) return false;
    }
    value = static_cast<int>(negative ? -v : v);
    start = open;
    return true;
}

bool l_member_before(const HDB_INSTANCE_NAME* a, int a_index, const HDB_INSTANCE_NAME* b, int b_index)
{
    if (a_index != b_index) return a_index < b_index;
    return a->get_unit_name_str() < b->get_unit_name_str();
}
}  // namespace

void HDB_INSTANCE_NAME::set_bus_iname(const HDB_INSTANCE_NAME* bus)
{
    if (m_bus != nullptr) {
        auto& old = const_cast<HDB_INSTANCE_NAME*>(m_bus)->m_members;
        old.erase(std::remove(old.begin(), old.end(), this), old.end());
    }
    m_bus = bus;
    if (bus == nullptr) return;
    size_t start = 0;
    m_bus_index = 0;
    l_last_index_group(m_name, m_bus_index, start);
    auto& members = const_cast<HDB_INSTANCE_NAME*>(bus)->m_members;
    auto at = members.begin();
    while (at != members.end() && !l_member_before(this, m_bus_index, *at, (*at)->m_bus_index)) ++at;
    members.insert(at, this);
}

void HDB_NAME_TABLE::derive_buses()
{
    for (auto& entry : m_names) {
        entry.second->m_bus = nullptr;
        entry.second->m_members.clear();
        entry.second->m_dimensions.clear();
    }
    std::vector<std::pair<std::string, HDB_INSTANCE_NAME*>> work;
    for (auto& entry : m_names) work.emplace_back(entry.first, entry.second.get());
    for (size_t w = 0; w < work.size(); ++w) {
        HDB_INSTANCE_NAME* name = work[w].second;
        int value = 0;
        size_t start = 0;
        if (!l_last_index_group(name->m_name, value, start)) continue;
        const std::string& path = work[w].first;
        const std::string bus_path = path.substr(0, path.size() - (name->m_name.size() - start));
        HDB_INSTANCE_NAME* bus = find(bus_path);
        if (bus == nullptr) {
            bus = add(bus_path, name->m_name.substr(0, start), name->m_parent);
            work.emplace_back(bus_path, bus);
        }
        name->set_bus_iname(bus);
    }
    // Bounds per level of every outermost bus.
    for (auto& entry : m_names) {
        HDB_INSTANCE_NAME* top = entry.second.get();
        if (top->m_bus != nullptr || top->m_members.empty()) continue;
        std::vector<std::pair<int, int>> dims;
        std::vector<const HDB_INSTANCE_NAME*> level(top->m_members.begin(), top->m_members.end());
        while (!level.empty()) {
            std::pair<int, int> bounds(level.front()->m_bus_index, level.front()->m_bus_index);
            std::vector<const HDB_INSTANCE_NAME*> next;
            for (const HDB_INSTANCE_NAME* m : level) {
                bounds.first = std::max(bounds.first, m->m_bus_index);
                bounds.second = std::min(bounds.second, m->m_bus_index);
                next.insert(next.end(), m->m_members.begin(), m->m_members.end());
            }
            dims.push_back(bounds);
            level.swap(next);
        }
        top->m_dimensions = std::move(dims);
    }
}
