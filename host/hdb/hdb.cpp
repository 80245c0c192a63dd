#include "host/hdb/hdb.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <new>

#include "host/mem/mem_page_chunk.h"
#include "host/msg/msg.h"
#include "host/put/put_ranges.h"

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

namespace {
struct L_BY_VARIABLE
{
    bool operator()(const std::pair<int, std::unique_ptr<HDB_ASSIGNMENT>>& entry, int variable) const
    {
        return entry.first < variable;
    }
};
}  // namespace

const HDB_ASSIGNMENT* HDB_OPTION_INTERFACE::find_assignment(ACF_VARIABLE_TYPE_ENUM variable) const
{
    auto it = std::lower_bound(m_assignments.begin(), m_assignments.end(), static_cast<int>(variable), L_BY_VARIABLE());
    return it != m_assignments.end() && it->first == variable ? it->second.get() : nullptr;
}

void HDB_OPTION_INTERFACE::put(ACF_VARIABLE_TYPE_ENUM variable, std::unique_ptr<HDB_ASSIGNMENT> assignment,
                               bool user_specified)
{
    assignment->set_flag(HDB_ASSIGNMENT::FLAG_DEFAULT_VALUE, !user_specified);
    auto it = std::lower_bound(m_assignments.begin(), m_assignments.end(), static_cast<int>(variable), L_BY_VARIABLE());
    if (it != m_assignments.end() && it->first == variable)
        it->second = std::move(assignment);
    else
        m_assignments.emplace(it, variable, std::move(assignment));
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

void HDB_OPTION_INTERFACE::remove(ACF_VARIABLE_TYPE_ENUM variable)
{
    auto it = std::lower_bound(m_assignments.begin(), m_assignments.end(), static_cast<int>(variable), L_BY_VARIABLE());
    if (it != m_assignments.end() && it->first == variable) m_assignments.erase(it);
}

void HDB_OPTION_INTERFACE::clear() { m_assignments.clear(); }

namespace {
std::atomic<unsigned int> s_next_name_serial{1};
std::atomic<unsigned int> s_next_table_id{1};
}  // namespace

HDB_INSTANCE_NAME::HDB_INSTANCE_NAME(std::string name, const HDB_INSTANCE_NAME* parent)
    : m_text(nullptr),
      m_parent(parent),
      m_size(static_cast<unsigned int>(name.size())),
      m_serial(s_next_name_serial++),
      m_owns_text(true)
{
    char* text = new char[name.size() + 1];
    std::copy(name.begin(), name.end(), text);
    text[name.size()] = 0;
    m_text = text;
}

HDB_INSTANCE_NAME::HDB_INSTANCE_NAME(std::string_view text, const HDB_INSTANCE_NAME* parent, HDB_NAME_TABLE* table)
    : m_text(text.data()),
      m_parent(parent),
      m_table(table),
      m_size(static_cast<unsigned int>(text.size())),
      m_serial(s_next_name_serial++)
{}

const HDB_OPTION_INTERFACE* HDB_INSTANCE_NAME::no_options()
{
    static const HDB_OPTION_INTERFACE s_none;
    return &s_none;
}

namespace {
// FNV-1a over path text, extended level by level.
constexpr std::uint64_t l_fnv_basis = 14695981039346656037ull;
constexpr std::uint64_t l_fnv_prime = 1099511628211ull;

std::uint64_t l_fnv(std::uint64_t h, std::string_view text)
{
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * l_fnv_prime;
    return h;
}

std::uint64_t l_fnv(std::uint64_t h, char c) { return (h ^ static_cast<unsigned char>(c)) * l_fnv_prime; }

// The same over every piece of a unit name in turn.
template <class TEXT>
std::uint64_t l_fnv_pieces(std::uint64_t h, const TEXT& text)
{
    return l_fnv(l_fnv(l_fnv(h, text.a), text.b), text.c);
}

// The first slot to probe for a hash in a table of mask + 1 slots.
size_t l_home(std::uint64_t hash, size_t mask)
{
    hash ^= hash >> 31;
    hash *= 0xbf58476d1ce4e5b9ull;
    hash ^= hash >> 29;
    return static_cast<size_t>(hash) & mask;
}

bool l_top_level_parent(const HDB_INSTANCE_NAME* parent) { return parent == nullptr || parent->is_hierarchy_root(); }
}  // namespace

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::create_synthesized_name(const HDB_INSTANCE_NAME* base, const char* text,
                                                              bool unique, bool inherit_original, bool* created)
{
    if (created != nullptr) *created = false;
    if (base == nullptr || base->m_table == nullptr) return nullptr;
    HDB_NAME_TABLE* table = base->m_table;
    // The path's hash extends base's own (the hash runs over the path text);
    // the unit name is base's followed by the text, never joined for a try.
    const std::string_view extra = text != nullptr ? std::string_view(text) : std::string_view();
    const HDB_NAME_TABLE::UNIT_TEXT unit(base->unit(), extra);
    const std::uint64_t hash =
        base->m_is_root ? HDB_NAME_TABLE::path_hash(base->m_parent, unit) : l_fnv(base->m_path_hash, extra);
    bool added = false;
    HDB_INSTANCE_NAME* name = table->add_if_absent(unit, base->m_parent, hash, added);
    if (!added) {
        if (!unique) return name;
        char number[16] = {'_'};
        unsigned int& last = table->m_last_suffix[name];
        while (!added) {
            const char* end = std::to_chars(number + 1, number + sizeof(number), ++last).ptr;
            const std::string_view suffix(number, static_cast<size_t>(end - number));
            name = table->add_if_absent(HDB_NAME_TABLE::UNIT_TEXT(unit.a, unit.b, suffix), base->m_parent,
                                        l_fnv(hash, suffix), added);
        }
    }
    name->m_original = inherit_original ? base->get_original_iname() : base;
    if (created != nullptr) *created = true;
    return name;
}

void HDB_INSTANCE_NAME::prefetch_synthesized_name(const HDB_INSTANCE_NAME* base, std::string_view text)
{
    if (base == nullptr || base->m_table == nullptr || base->m_is_root) return;
    base->m_table->prefetch(l_fnv(base->m_path_hash, text));
}

const std::vector<const HDB_INSTANCE_NAME*>& HDB_INSTANCE_NAME::get_members() const
{
    static const std::vector<const HDB_INSTANCE_NAME*> s_none;
    return m_rare != nullptr ? m_rare->members : s_none;
}

bool HDB_INSTANCE_NAME::has_path(std::string_view path) const
{
    // From the last level up: each level's name, with a '|' before it unless
    // the level is top-level.
    size_t end = path.size();
    for (const HDB_INSTANCE_NAME* n = this;;) {
        const std::string_view unit = n->unit();
        if (unit.size() > end || path.compare(end - unit.size(), unit.size(), unit) != 0) return false;
        end -= unit.size();
        if (l_top_level_parent(n->m_parent)) return end == 0;
        if (end == 0 || path[end - 1] != '|') return false;
        --end;
        n = n->m_parent;
    }
}

HDB_NAME_TABLE::HDB_NAME_TABLE() : m_id(s_next_table_id++), m_root(std::make_unique<HDB_INSTANCE_NAME>(std::string()))
{
    m_root->m_is_root = true;
    m_root->m_table = this;
}

HDB_NAME_TABLE::~HDB_NAME_TABLE()
{
    for (size_t i = 0; i < m_count; ++i) name_at(i).~HDB_INSTANCE_NAME();
    for (const auto& block : m_blocks) mem_page_chunk_free(block.first, block.second);
}

std::string HDB_NAME_TABLE::UNIT_TEXT::joined() const
{
    std::string text;
    text.reserve(size());
    text.append(a.data(), a.size()).append(b.data(), b.size()).append(c.data(), c.size());
    return text;
}

std::uint64_t HDB_NAME_TABLE::path_hash(const HDB_INSTANCE_NAME* parent, const UNIT_TEXT& unit)
{
    return l_fnv_pieces(l_top_level_parent(parent) ? l_fnv_basis : l_fnv(parent->m_path_hash, '|'), unit);
}

HDB_INSTANCE_NAME* HDB_NAME_TABLE::lookup(std::uint64_t hash, const HDB_INSTANCE_NAME* parent, const UNIT_TEXT& unit,
                                          size_t& slot) const
{
    slot = 0;
    if (m_slots.empty()) return nullptr;
    const size_t mask = m_slots.size() - 1;
    const unsigned char tag = tag_of(hash);
    for (size_t i = l_home(hash, mask);; i = (i + 1) & mask) {
        const unsigned char t = m_slots.tag(i);
        if (t == 0) {
            slot = i;
            return nullptr;
        }
        if (t != tag) continue;
        const SLOT& s = m_slots[i];
        if (s.hash != hash) continue;
        const HDB_INSTANCE_NAME* p = s.name->m_parent;
        if (p == parent || (l_top_level_parent(p) && l_top_level_parent(parent))) {
            if (unit == s.name->unit()) return s.name;
            continue;
        }
        // Another parent with the same path text: names holding '|'.
        std::string path = l_top_level_parent(parent) ? std::string() : parent->get_short_hpath(0) + "|";
        path += unit.joined();
        if (s.name->has_path(path)) return s.name;
    }
}

void HDB_NAME_TABLE::rehash(size_t size, bool touch)
{
    SLOTS old(size, touch);
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    for (const SLOT& s : old) {
        if (s.name == nullptr) continue;
        size_t i = l_home(s.hash, mask);
        while (m_slots.tag(i) != 0) i = (i + 1) & mask;
        m_slots.set(i, s);
    }
}

HDB_INSTANCE_NAME* HDB_NAME_TABLE::insert_at(size_t slot, std::uint64_t hash, const UNIT_TEXT& unit,
                                             const HDB_INSTANCE_NAME* parent)
{
    if ((m_count + 1) * 4 > m_slots.size() * 3) {
        rehash(std::max<size_t>(64, m_slots.size() * 2));
        const size_t mask = m_slots.size() - 1;
        slot = l_home(hash, mask);
        while (m_slots.tag(slot) != 0) slot = (slot + 1) & mask;
    }
    if (m_count % CHUNK_NAMES == 0) {
        if (m_next_chunk == m_chunks.size()) add_chunks(1);
        ++m_next_chunk;
    }
    HDB_INSTANCE_NAME* name = new (&m_chunks[m_next_chunk - 1][m_count % CHUNK_NAMES])
        HDB_INSTANCE_NAME(std::string_view(store_text(unit), unit.size()), parent, this);
    ++m_count;
    name->m_path_hash = hash;
    m_slots.set(slot, SLOT{hash, name});
    return name;
}

HDB_NAME_TABLE::SLOTS::SLOTS(size_t size, bool touch)
    : m_data(static_cast<SLOT*>(mem_page_chunk_allocate(size * sizeof(SLOT)))),
      m_tags(static_cast<unsigned char*>(mem_page_chunk_allocate(size))),
      m_size(size)
{
    if (touch) {
        mem_page_chunk_touch(m_data, size * sizeof(SLOT));
        mem_page_chunk_touch(m_tags, size);
    }
    // A large table is cleared on the host's threads, in fixed ranges.
    put_for_ranges(size, size_t{1} << 16, [this](size_t first, size_t last) {
        std::fill(m_data + first, m_data + last, SLOT{0, nullptr});
        std::fill(m_tags + first, m_tags + last, 0);
    });
}

HDB_NAME_TABLE::SLOTS::~SLOTS()
{
    if (m_data == nullptr) return;
    mem_page_chunk_free(m_data, m_size * sizeof(SLOT));
    mem_page_chunk_free(m_tags, m_size);
}

void HDB_NAME_TABLE::add_chunks(size_t chunks)
{
    const size_t bytes = chunks * CHUNK_NAMES * sizeof(HDB_INSTANCE_NAME);
    void* block = mem_page_chunk_allocate(bytes);
    m_blocks.emplace_back(block, bytes);
    for (size_t i = 0; i < chunks; ++i) m_chunks.push_back(static_cast<HDB_INSTANCE_NAME*>(block) + i * CHUNK_NAMES);
}

void HDB_NAME_TABLE::reserve(size_t names, bool touch)
{
    const size_t want = m_count + names;
    size_t slots = std::max<size_t>(64, m_slots.size());
    while (want * 4 > slots * 3) slots *= 2;
    if (slots > m_slots.size()) rehash(slots, touch);
    // Text for twice the mean length of the names so far (names made from
    // others are longer), up to 512 bytes a name and at least one small
    // block; more is made on demand.
    const size_t mean = m_count != 0 ? (m_text_bytes + m_count - 1) / m_count : 16;
    if (names != 0) reserve_text(std::max(names * std::min<size_t>(2 * mean, 512), size_t{64} << 10), touch);
    const size_t have = m_chunks.size() * CHUNK_NAMES;
    if (want <= have) return;
    const size_t chunks = (want - have + CHUNK_NAMES - 1) / CHUNK_NAMES;
    add_chunks(chunks);
    if (touch) mem_page_chunk_touch(m_blocks.back().first, m_blocks.back().second);
}

HDB_INSTANCE_NAME* HDB_NAME_TABLE::add_if_absent(const UNIT_TEXT& unit, const HDB_INSTANCE_NAME* parent, bool& added)
{
    const std::uint64_t hash = path_hash(parent, unit);
    size_t slot = 0;
    HDB_INSTANCE_NAME* name = lookup(hash, parent, unit, slot);
    added = name == nullptr;
    return added ? insert_at(slot, hash, unit, parent) : name;
}

HDB_INSTANCE_NAME* HDB_NAME_TABLE::add_if_absent(const UNIT_TEXT& unit, const HDB_INSTANCE_NAME* parent,
                                                 std::uint64_t hash, bool& added)
{
    size_t slot = 0;
    HDB_INSTANCE_NAME* name = lookup(hash, parent, unit, slot);
    added = name == nullptr;
    return added ? insert_at(slot, hash, unit, parent) : name;
}

const char* HDB_NAME_TABLE::store_text(const UNIT_TEXT& text)
{
    // Blocks double from 64 KiB to 8 MiB; each text ends in a zero byte.
    const size_t need = text.size() + 1;
    if (m_text_left < need) {
        m_text_block = std::min<size_t>(std::max<size_t>(size_t{64} << 10, 2 * m_text_block), size_t{8} << 20);
        reserve_text(std::max(m_text_block, need), false);
    }
    char* at = m_text_next;
    char* end = std::copy(text.a.begin(), text.a.end(), at);
    end = std::copy(text.b.begin(), text.b.end(), end);
    end = std::copy(text.c.begin(), text.c.end(), end);
    *end = 0;
    m_text_next += need;
    m_text_left -= need;
    m_text_bytes += need;
    return at;
}

void HDB_NAME_TABLE::reserve_text(size_t bytes, bool touch)
{
    if (m_text_left >= bytes) return;
    m_text_next = static_cast<char*>(mem_page_chunk_allocate(bytes));
    m_blocks.emplace_back(m_text_next, bytes);
    m_text_left = bytes;
    if (touch) mem_page_chunk_touch(m_text_next, bytes);
}

void HDB_NAME_TABLE::prefetch(std::uint64_t hash) const
{
    if (m_slots.empty()) return;
    const size_t i = l_home(hash, m_slots.size() - 1);
    __builtin_prefetch(&m_slots.tag(i));
    __builtin_prefetch(&m_slots[i], 1);
}

HDB_INSTANCE_NAME* HDB_NAME_TABLE::find(const std::string& path) const
{
    if (m_slots.empty()) return nullptr;
    const std::uint64_t hash = l_fnv(l_fnv_basis, path);
    const size_t mask = m_slots.size() - 1;
    const unsigned char tag = tag_of(hash);
    for (size_t i = l_home(hash, mask); m_slots.tag(i) != 0; i = (i + 1) & mask)
        if (m_slots.tag(i) == tag && m_slots[i].hash == hash && m_slots[i].name->has_path(path)) return m_slots[i].name;
    return nullptr;
}

HDB_INSTANCE_NAME* HDB_NAME_TABLE::get_or_create(const std::string& path)
{
    // Each level of the path, its parents first, under the root; the hash
    // of each prefix extends the previous one.
    const HDB_INSTANCE_NAME* parent = m_root.get();
    std::uint64_t hash = l_fnv_basis;
    size_t begin = 0;
    while (true) {
        const size_t bar = path.find('|', begin);
        const std::string_view prefix(path.data(), bar == std::string::npos ? path.size() : bar);
        const std::string_view unit = prefix.substr(begin);
        if (begin > 0) hash = l_fnv(hash, '|');
        hash = l_fnv(hash, unit);
        HDB_INSTANCE_NAME* name = nullptr;
        size_t slot = 0;
        if (!m_slots.empty()) {
            const size_t mask = m_slots.size() - 1;
            const unsigned char tag = tag_of(hash);
            for (size_t i = l_home(hash, mask);; i = (i + 1) & mask) {
                const unsigned char t = m_slots.tag(i);
                if (t == 0) {
                    slot = i;
                    break;
                }
                if (t != tag) continue;
                const SLOT& s = m_slots[i];
                if (s.hash == hash &&
                    (s.name->m_parent == parent ? s.name->unit() == unit : s.name->has_path(prefix))) {
                    name = s.name;
                    break;
                }
            }
        }
        if (name == nullptr) name = insert_at(slot, hash, unit, parent);
        if (bar == std::string::npos) return name;
        parent = name;
        begin = bar + 1;
    }
}

std::string HDB_INSTANCE_NAME::get_short_hpath(int /*format*/) const
{
    if (m_parent == nullptr || m_parent->m_is_root) return std::string(m_text, m_size);
    size_t size = m_size;
    for (const HDB_INSTANCE_NAME* up = m_parent; up != nullptr && !up->m_is_root; up = up->m_parent)
        size += up->m_size + 1;
    std::string path(size, '|');
    char* const out = &path[0];
    size_t end = size;
    for (const HDB_INSTANCE_NAME* n = this;; n = n->m_parent) {
        end -= n->m_size;
        std::copy(n->m_text, n->m_text + n->m_size, out + end);
        if (n->m_parent == nullptr || n->m_parent->m_is_root) break;
        --end;
    }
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
        path += levels[i]->unit();
        if (i > 0) path += '|';
    }
}

namespace {
// The value and start of a unit name's last index group ("m[2][1]": 1 at 4);
// false when the name does not end in one.
bool l_last_index_group(std::string_view unit, int& value, size_t& start)
{
    if (unit.size() < 3 || unit.back() != ']') return false;
    const size_t open = unit.rfind('[');
    if (open == std::string_view::npos || open == 0) return false;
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
    if (const HDB_INSTANCE_NAME* old_bus = get_bus_iname()) {
        auto& old = const_cast<HDB_INSTANCE_NAME*>(old_bus)->rare().members;
        old.erase(std::remove(old.begin(), old.end(), this), old.end());
    }
    if (bus == nullptr) {
        if (m_rare != nullptr) m_rare->bus = nullptr;
        return;
    }
    rare().bus = bus;
    size_t start = 0;
    int& index = rare().bus_index;
    index = 0;
    l_last_index_group(unit(), index, start);
    auto& members = const_cast<HDB_INSTANCE_NAME*>(bus)->rare().members;
    auto at = members.begin();
    while (at != members.end() && !l_member_before(this, index, *at, (*at)->m_rare->bus_index)) ++at;
    members.insert(at, this);
}

void HDB_NAME_TABLE::derive_buses()
{
    // The names ending in an index group, by path (the order fixes the
    // serial numbers of the buses made here), then the buses made, as made.
    std::vector<std::pair<std::string, HDB_INSTANCE_NAME*>> work;
    for (size_t i = 0; i < m_count; ++i) {
        HDB_INSTANCE_NAME& name = name_at(i);
        if (name.m_rare != nullptr) {
            name.m_rare->bus = nullptr;
            name.m_rare->members.clear();
            name.m_rare->dimensions.clear();
        }
        int value = 0;
        size_t start = 0;
        if (l_last_index_group(name.unit(), value, start)) work.emplace_back(name.get_short_hpath(0), &name);
    }
    std::sort(work.begin(), work.end(),
              [](const std::pair<std::string, HDB_INSTANCE_NAME*>& a,
                 const std::pair<std::string, HDB_INSTANCE_NAME*>& b) { return a.first < b.first; });
    for (size_t w = 0; w < work.size(); ++w) {
        HDB_INSTANCE_NAME* name = work[w].second;
        int value = 0;
        size_t start = 0;
        if (!l_last_index_group(name->unit(), value, start)) continue;
        bool added = false;
        HDB_INSTANCE_NAME* bus = add_if_absent(name->unit().substr(0, start), name->m_parent, added);
        if (added) {
            const std::string& path = work[w].first;
            work.emplace_back(path.substr(0, path.size() - (name->m_size - start)), bus);
        }
        name->set_bus_iname(bus);
    }
    // Bounds per level of every outermost bus.
    for (size_t i = 0; i < m_count; ++i) {
        HDB_INSTANCE_NAME* top = &name_at(i);
        if (top->m_rare == nullptr || top->m_rare->bus != nullptr || top->m_rare->members.empty()) continue;
        std::vector<std::pair<int, int>> dims;
        std::vector<const HDB_INSTANCE_NAME*> level(top->m_rare->members.begin(), top->m_rare->members.end());
        while (!level.empty()) {
            const int first = level.front()->m_rare->bus_index;
            std::pair<int, int> bounds(first, first);
            std::vector<const HDB_INSTANCE_NAME*> next;
            for (const HDB_INSTANCE_NAME* m : level) {
                bounds.first = std::max(bounds.first, m->m_rare->bus_index);
                bounds.second = std::min(bounds.second, m->m_rare->bus_index);
                const std::vector<const HDB_INSTANCE_NAME*>& below = m->get_members();
                next.insert(next.end(), below.begin(), below.end());
            }
            dims.push_back(bounds);
            level.swap(next);
        }
        top->m_rare->dimensions = std::move(dims);
    }
}
