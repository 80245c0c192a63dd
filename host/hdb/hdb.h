// Host project assignments: typed assignment holders addressed by the
// numeric assignment variable, the option interfaces that hold them (one for
// the project, one per hierarchy instance) and hierarchy instance names.
//
// Reads are safe from any thread while nobody writes; assignments are set up
// by the host (and by tests) before the engine runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Assignment variables, by the host's fixed numbers.
enum ACF_VARIABLE_TYPE_ENUM : int
{
};

// Values of enumerated assignments, by the host's fixed numbers. 49 is the
// host's "unset" value.
enum ACF_ENUM_VALUE_ENUM : unsigned short
{
};

// The host's text of an enumerated value: the name registered for it with
// hdb_set_enum_value_text, else its number in decimal.
std::string hdb_get_enum_value_text(ACF_ENUM_VALUE_ENUM value);

// The host's name of an assignment variable: the name registered for it with
// hdb_set_variable_type_text, else its number in decimal.
std::string acf_variable_type_to_string(ACF_VARIABLE_TYPE_ENUM variable);
void hdb_set_variable_type_text(ACF_VARIABLE_TYPE_ENUM variable, const std::string& text);

// One assignment of a variable. The value lives in the typed holder
// HDB_DERIVED_OPTION<T>.
class HDB_ASSIGNMENT
{
public:
    // Flag 9: the value is the project's default, not one the user gave.
    static constexpr int FLAG_DEFAULT_VALUE = 9;

    virtual ~HDB_ASSIGNMENT() = default;

    bool test_flag(int flag) const { return flag >= 0 && flag < 32 && (m_flags >> flag & 1u) != 0; }
    void set_flag(int flag, bool on);

    // Replaces the value by `value` read as the assignment's type (bool:
    // "on", "off", "true", "false", "1" or "0"; int and enumerated: a
    // decimal number; text as given). A text that does not read is a host
    // internal error. The stand-in has no namespaces; `name_space` is not
    // used (hdb_asgn.cpp).
    void set_value(const std::string& value, const char* name_space = nullptr);

protected:
    HDB_ASSIGNMENT() = default;

private:
    unsigned int m_flags = 0;
};

class HDB_OPTION_INTERFACE;

// An assignment whose value has type T (bool, int, ACF_ENUM_VALUE_ENUM or
// std::string).
template <class T>
class HDB_DERIVED_OPTION : public HDB_ASSIGNMENT
{
public:
    explicit HDB_DERIVED_OPTION(T value) : m_value(std::move(value)) {}

    const T& get_value() const { return m_value; }
    // The assignment object that holds the value (the option itself in the
    // stand-in).
    HDB_ASSIGNMENT* get_assignment() const { return const_cast<HDB_DERIVED_OPTION*>(this); }
    void set_stored_value(T value) { m_value = std::move(value); }

    // The assignment of `variable` held by `option_interface`, when there is
    // one of value type T; null otherwise. With `quiet` false, an assignment of
    // another value type is a host internal error instead.
    static const HDB_DERIVED_OPTION<T>* get_single_option(const HDB_OPTION_INTERFACE* option_interface,
                                                          ACF_VARIABLE_TYPE_ENUM variable, bool quiet);

private:
    T m_value;
};

// The assignments of one scope (the project or one hierarchy instance).
class HDB_OPTION_INTERFACE
{
public:
    HDB_OPTION_INTERFACE() = default;
    HDB_OPTION_INTERFACE(const HDB_OPTION_INTERFACE&) = delete;
    HDB_OPTION_INTERFACE& operator=(const HDB_OPTION_INTERFACE&) = delete;

    // The assignment of `variable`, or null.
    const HDB_ASSIGNMENT* find_assignment(ACF_VARIABLE_TYPE_ENUM variable) const;

    // Host-side API: each setter replaces any assignment of the variable.
    // `user_specified` false marks the value as the project's default (flag 9).
    void set_bool(ACF_VARIABLE_TYPE_ENUM variable, bool value, bool user_specified = true);
    void set_int(ACF_VARIABLE_TYPE_ENUM variable, int value, bool user_specified = true);
    void set_enum(ACF_VARIABLE_TYPE_ENUM variable, ACF_ENUM_VALUE_ENUM value, bool user_specified = true);
    void set_string(ACF_VARIABLE_TYPE_ENUM variable, const std::string& value, bool user_specified = true);
    void remove(ACF_VARIABLE_TYPE_ENUM variable);
    void clear();

private:
    void put(ACF_VARIABLE_TYPE_ENUM variable, std::unique_ptr<HDB_ASSIGNMENT> assignment, bool user_specified);

    // By ascending variable; most scopes hold none or a few.
    std::vector<std::pair<int, std::unique_ptr<HDB_ASSIGNMENT>>> m_assignments;
};

class HDB_NAME_TABLE;

// A hierarchy instance of the design, with its own assignments.
class HDB_INSTANCE_NAME
{
public:
    // A name of no table. `parent` (null for a top-level instance) must
    // outlive this name.
    explicit HDB_INSTANCE_NAME(std::string name, const HDB_INSTANCE_NAME* parent = nullptr);
    HDB_INSTANCE_NAME(const HDB_INSTANCE_NAME&) = delete;
    HDB_INSTANCE_NAME& operator=(const HDB_INSTANCE_NAME&) = delete;
    ~HDB_INSTANCE_NAME()
    {
        if (m_owns_text) delete[] m_text;
    }

    // A new name beside `base` (same parent) whose unit name is base's unit
    // name followed by `text`, made in base's table. Without `unique` an
    // existing name of that path is returned as it is; with `unique` the
    // result never names a path the table already holds: a taken path gets
    // "_<n>" appended, n the smallest number from 1 that frees it. The new
    // name was made from base's original name (`inherit_original`) or from
    // base itself. `created` (may be null) tells whether a name was made.
    // Null when base is null or belongs to no table.
    static HDB_INSTANCE_NAME* create_synthesized_name(const HDB_INSTANCE_NAME* base, const char* text, bool unique,
                                                      bool inherit_original, bool* created);
    // Starts loading what create_synthesized_name(base, text, ...) looks at
    // first; changes nothing.
    static void prefetch_synthesized_name(const HDB_INSTANCE_NAME* base, std::string_view text);
    // The name a synthesized name was made from; the name itself otherwise.
    const HDB_INSTANCE_NAME* get_original_iname() const { return m_original != nullptr ? m_original : this; }
    // The table that owns the name, null for a name of no table.
    HDB_NAME_TABLE* get_name_table() const { return m_table; }
    // A number unique among the process's names (from 1).
    unsigned int get_serial() const { return m_serial; }

    // A table's top-level instances have the table's hierarchy root as
    // parent, as in a real hierarchy; the root has none (nor has a name of
    // no table made without one).
    const HDB_INSTANCE_NAME* get_parent() const { return m_parent; }
    // Whether this is a table's hierarchy root: the level above its
    // top-level instances, with an empty name, which no path shows.
    bool is_hierarchy_root() const { return m_is_root; }
    // Whether this is a top-level instance: its parent is none or the root.
    bool is_top_level() const { return !m_is_root && (m_parent == nullptr || m_parent->m_is_root); }
    // The top-level instance above this one (itself when it is one; the root
    // for the root).
    const HDB_INSTANCE_NAME* get_root_iname() const
    {
        const HDB_INSTANCE_NAME* n = this;
        while (!n->m_is_root && !n->is_top_level()) n = n->m_parent;
        return n;
    }
    // This level's own name (the stand-in keeps one name per level).
    std::string_view get_unit_name_str() const { return unit(); }
    // The instance names from the top down to this one, joined by '|'. The
    // stand-in has one path form, whatever the format.
    std::string get_short_hpath(int format) const;
    // The path of this instance below the design's root: the names of the
    // levels under the top-level instance down to this one, joined by '|';
    // empty for the top-level instance itself.
    std::string get_hpath_to_root() const
    {
        std::string path;
        if (m_is_root) return path;
        for (const HDB_INSTANCE_NAME* n = this; !n->is_top_level(); n = n->m_parent)
            path = path.empty() ? std::string(n->unit()) : std::string(n->unit()) + "|" + path;
        return path;
    }

    const HDB_OPTION_INTERFACE* get_option_interface() const
    {
        return m_rare != nullptr ? &m_rare->options : no_options();
    }
    // Host-side API.
    HDB_OPTION_INTERFACE* get_option_interface() { return &rare().options; }

    // Port flags of a top-level I/O instance.
    static constexpr unsigned int PORT_FLAG_INPUT = 4;
    static constexpr unsigned int PORT_FLAG_OUTPUT = 8;
    static constexpr unsigned int PORT_FLAG_BIDIR = 16;
    bool test_port_flag(unsigned int flag) const { return m_rare != nullptr && (m_rare->port_flags & flag) != 0; }
    // Host-side API.
    void set_port_flags(unsigned int flags)
    {
        if (flags != 0 || m_rare != nullptr) rare().port_flags = flags;
    }

    // The next outer name of a bus member ("x[3]" -> "x", "m[2][1]" ->
    // "m[2]"), null when the name is no bus member.
    const HDB_INSTANCE_NAME* get_bus_iname() const { return m_rare != nullptr ? m_rare->bus : nullptr; }
    // Host-side API: links the name to `bus` (a member of it, after the
    // members of lower index); null unlinks it. The bus keeps a pointer to
    // the name: both must live as long as either is used (names of one table
    // do).
    void set_bus_iname(const HDB_INSTANCE_NAME* bus);
    // Host-side API: the bounds of the name's dimensions, outermost first.
    void set_dimensions(std::vector<std::pair<int, int>> dimensions) { rare().dimensions = std::move(dimensions); }

    // The bounds (first, second) of dimension `index` of an outermost bus
    // name, from the indexes its members carry (highest first): "m" over
    // "m[0][1]" and "m[3][0]" has (3, 0) and (1, 0). An index the name has
    // no dimension for gives (0, 0), one signal.
    std::pair<int, int> get_dimension(int index) const
    {
        return m_rare != nullptr && index >= 0 && static_cast<size_t>(index) < m_rare->dimensions.size()
                   ? m_rare->dimensions[index]
                   : std::pair<int, int>(0, 0);
    }
    int get_num_dimensions() const { return m_rare != nullptr ? static_cast<int>(m_rare->dimensions.size()) : 0; }
    // The names whose bus link is this name, by ascending index.
    const std::vector<const HDB_INSTANCE_NAME*>& get_members() const;

    // The name this one was synthesized from, as the design states it; null
    // when none is stated.
    const HDB_INSTANCE_NAME* get_synthesized_from() const
    {
        return m_rare != nullptr ? m_rare->synthesized_from : nullptr;
    }
    // Host-side API.
    void set_synthesized_from(const HDB_INSTANCE_NAME* from)
    {
        if (from != nullptr || m_rare != nullptr) rare().synthesized_from = from;
    }

    // Sets `path` to the hierarchy path from `root` (from the top-level
    // instance when `root` is null, the hierarchy root or no ancestor) down
    // to this instance, levels joined by '|'; `include_root` keeps root's own
    // level. The stand-in has one path form, whatever the format.
    void get_hierarchy_path(const HDB_INSTANCE_NAME* root, std::string& path, bool include_root, int format) const;

    // The design component this instance was made from (a hierarchical BLIF
    // instance's model name); null when unknown.
    const std::string* get_source_component() const
    {
        return m_rare != nullptr && m_rare->has_source_component ? &m_rare->source_component : nullptr;
    }
    // Host-side API.
    void set_source_component(std::string component)
    {
        rare().source_component = std::move(component);
        rare().has_source_component = true;
    }

private:
    friend class HDB_NAME_TABLE;
    // Bus, port, assignment and design facts few names carry, made on first
    // use.
    struct RARE
    {
        HDB_OPTION_INTERFACE options;
        const HDB_INSTANCE_NAME* bus = nullptr;
        unsigned int port_flags = 0;
        std::vector<const HDB_INSTANCE_NAME*> members;
        std::vector<std::pair<int, int>> dimensions;
        int bus_index = 0;  // the last index group's value, for member order
        const HDB_INSTANCE_NAME* synthesized_from = nullptr;
        std::string source_component;
        bool has_source_component = false;
    };
    RARE& rare()
    {
        if (m_rare == nullptr) m_rare = std::make_unique<RARE>();
        return *m_rare;
    }
    // A table's name: `text` lives in the table's text store.
    HDB_INSTANCE_NAME(std::string_view text, const HDB_INSTANCE_NAME* parent, HDB_NAME_TABLE* table);
    static const HDB_OPTION_INTERFACE* no_options();
    std::string_view unit() const { return std::string_view(m_text, m_size); }
    // Whether the name's path (get_short_hpath) is `path`.
    bool has_path(std::string_view path) const;

    // The unit name: in the table's text store, or owned by a name of no
    // table.
    const char* m_text;
    const HDB_INSTANCE_NAME* m_parent;
    std::unique_ptr<RARE> m_rare;
    HDB_NAME_TABLE* m_table = nullptr;
    const HDB_INSTANCE_NAME* m_original = nullptr;
    // Of a table's name: the hash of its path (HDB_NAME_TABLE).
    std::uint64_t m_path_hash = 0;
    unsigned int m_size;
    unsigned int m_serial;
    bool m_is_root = false;
    bool m_owns_text = false;
};

// The instance names of one design, by path ("a|b|c"); the table owns them.
// A path is looked up by its hash, kept with each name and extended level by
// level, so no path text is built for a lookup; the names live in chunks.
class HDB_NAME_TABLE
{
public:
    HDB_NAME_TABLE();
    HDB_NAME_TABLE(const HDB_NAME_TABLE&) = delete;
    HDB_NAME_TABLE& operator=(const HDB_NAME_TABLE&) = delete;
    ~HDB_NAME_TABLE();

    // The name of a path, made with its missing parents.
    HDB_INSTANCE_NAME* get_or_create(const std::string& path);
    // The name of a path, null when the table has none.
    HDB_INSTANCE_NAME* find(const std::string& path) const;
    size_t size() const { return m_count; }
    // Room for this many more names: neither the lookup table nor the name
    // storage grows until they are made; text room by the names' mean
    // length so far. `touch`: the name and text storage is faulted in now,
    // on several threads where the host allows.
    void reserve(size_t names, bool touch = false);
    // Links the names that end in index groups ("x[3]", "m[2][1]") to the
    // name without their last group under the same parent ("x", "m[2]"),
    // made when missing, and gives every outermost bus the bounds of the
    // indexes present at each level. Earlier links and bounds are replaced.
    void derive_buses();
    // A number unique among the process's tables (from 1).
    unsigned int get_table_id() const { return m_id; }
    // The parent of the table's top-level instances; not a table entry.
    const HDB_INSTANCE_NAME* get_hierarchy_root() const { return m_root.get(); }
    // Host-side API.
    HDB_INSTANCE_NAME* get_hierarchy_root() { return m_root.get(); }

private:
    friend class HDB_INSTANCE_NAME;
    struct SLOT
    {
        std::uint64_t hash;
        HDB_INSTANCE_NAME* name;  // null: free
    };
    static constexpr size_t CHUNK_NAMES = 256;
    // The lookup table's slots, all free when made; a large table in huge
    // pages, so that its lookups miss the TLB less, unless faulted in ahead
    // (in small pages: mem_page_chunk_touch). Beside the slots, one
    // byte each (0 when free, else a few bits of the hash, TAG_BIT set), a
    // table small enough to stay in the caches: a probe reads a slot only
    // where its byte matches.
    static constexpr unsigned char TAG_BIT = 0x80;
    static unsigned char tag_of(std::uint64_t hash) { return static_cast<unsigned char>(TAG_BIT | hash >> 57); }
    class SLOTS
    {
    public:
        SLOTS() = default;
        // `touch`: the memory faulted in first (mem_page_chunk_touch).
        explicit SLOTS(size_t size, bool touch = false);
        SLOTS(const SLOTS&) = delete;
        SLOTS& operator=(const SLOTS&) = delete;
        ~SLOTS();
        bool empty() const { return m_size == 0; }
        size_t size() const { return m_size; }
        const SLOT& operator[](size_t i) const { return m_data[i]; }
        const unsigned char& tag(size_t i) const { return m_tags[i]; }
        void set(size_t i, const SLOT& slot)
        {
            m_data[i] = slot;
            m_tags[i] = tag_of(slot.hash);
        }
        const SLOT* begin() const { return m_data; }
        const SLOT* end() const { return m_data + m_size; }
        void swap(SLOTS& o)
        {
            std::swap(m_data, o.m_data);
            std::swap(m_tags, o.m_tags);
            std::swap(m_size, o.m_size);
        }

    private:
        SLOT* m_data = nullptr;
        unsigned char* m_tags = nullptr;
        size_t m_size = 0;
    };

    // A unit name as up to three pieces read one after the other, so that
    // a synthesized name is looked up and stored without joining them.
    struct UNIT_TEXT
    {
        UNIT_TEXT(std::string_view first) : a(first) {}
        UNIT_TEXT(std::string_view first, std::string_view second, std::string_view third = {})
            : a(first),
              b(second),
              c(third)
        {}
        size_t size() const { return a.size() + b.size() + c.size(); }
        bool operator==(std::string_view text) const
        {
            return text.size() == size() && text.compare(0, a.size(), a) == 0 &&
                   text.compare(a.size(), b.size(), b) == 0 && text.compare(a.size() + b.size(), c.size(), c) == 0;
        }
        std::string joined() const;
        std::string_view a, b, c;
    };
    // The hash a name's path would have under `parent` with this unit name.
    static std::uint64_t path_hash(const HDB_INSTANCE_NAME* parent, const UNIT_TEXT& unit);
    // The name whose path has this hash and is `unit` under `parent`
    // (compared as path text), null when absent; `slot` is where it is or
    // would go.
    HDB_INSTANCE_NAME* lookup(std::uint64_t hash, const HDB_INSTANCE_NAME* parent, const UNIT_TEXT& unit,
                              size_t& slot) const;
    // A new name of the path hash at the free `slot` lookup gave; the text
    // is copied to the text store.
    HDB_INSTANCE_NAME* insert_at(size_t slot, std::uint64_t hash, const UNIT_TEXT& unit,
                                 const HDB_INSTANCE_NAME* parent);
    // The name `unit` under `parent`, made when the table has none (`added`
    // tells which).
    HDB_INSTANCE_NAME* add_if_absent(const UNIT_TEXT& unit, const HDB_INSTANCE_NAME* parent, bool& added);
    // The same with the path's hash (path_hash(parent, unit)) given.
    HDB_INSTANCE_NAME* add_if_absent(const UNIT_TEXT& unit, const HDB_INSTANCE_NAME* parent, std::uint64_t hash,
                                     bool& added);
    // A copy of the text in the text store.
    const char* store_text(const UNIT_TEXT& text);
    // Room for this many bytes of text in the text store's last block;
    // `touch` as in reserve.
    void reserve_text(size_t bytes, bool touch);
    // Starts loading the slot a lookup of the hash tries first.
    void prefetch(std::uint64_t hash) const;
    HDB_INSTANCE_NAME& name_at(size_t i) const { return m_chunks[i / CHUNK_NAMES][i % CHUNK_NAMES]; }
    // The lookup table with `size` slots (a power of two); `touch` as in
    // SLOTS.
    void rehash(size_t size, bool touch = false);
    // Storage for `chunks` more chunks of names, in one block.
    void add_chunks(size_t chunks);

    // The names in creation order, CHUNK_NAMES a chunk; the chunks from
    // m_next_chunk on are not used yet.
    std::vector<HDB_INSTANCE_NAME*> m_chunks;
    size_t m_next_chunk = 0;
    // The memory of the chunks and of the text store: (block, bytes).
    std::vector<std::pair<void*, size_t>> m_blocks;
    // The unused part of the text store's last block.
    char* m_text_next = nullptr;
    size_t m_text_left = 0;
    size_t m_text_block = 0;  // bytes of the last text block
    size_t m_text_bytes = 0;  // of the texts stored, their zero bytes included
    size_t m_count = 0;
    // Open addressing, linear probing; a power of two in size.
    SLOTS m_slots;
    // Per name taken by a unique synthesized name, the last number of the
    // "_N" forms tried: names are never removed, so those up to it are all
    // taken and the next try starts after it.
    std::unordered_map<const HDB_INSTANCE_NAME*, unsigned int> m_last_suffix;
    unsigned int m_id;
    std::unique_ptr<HDB_INSTANCE_NAME> m_root;
};

// The identity of an instance name in persisted records: the name's serial
// number and its table's number; (0, 0) for no name.
class HDB_NAME_GUID
{
public:
    HDB_NAME_GUID() = default;
    explicit HDB_NAME_GUID(const HDB_INSTANCE_NAME* name)
        : m_id(name != nullptr ? name->get_serial() : 0),
          m_ksym(name != nullptr && name->get_name_table() != nullptr ? name->get_name_table()->get_table_id() : 0)
    {}
    // A guid read back from a persisted record.
    HDB_NAME_GUID(unsigned int id, unsigned int ksym) : m_id(id), m_ksym(ksym) {}
    void get_id_ksym(unsigned int& id, unsigned int& ksym) const
    {
        id = m_id;
        ksym = m_ksym;
    }
    bool operator==(const HDB_NAME_GUID& o) const { return m_id == o.m_id && m_ksym == o.m_ksym; }
    bool operator!=(const HDB_NAME_GUID& o) const { return !(*this == o); }

private:
    unsigned int m_id = 0;
    unsigned int m_ksym = 0;
};

// Key policy of the hash containers keyed by HDB_NAME_GUID: the symbol and
// the id folded in 32-bit unsigned arithmetic, symbol first, from 0.
struct HDB_NAME_GUID_HASH_OPS
{
    static unsigned int hash(const HDB_NAME_GUID& key) noexcept
    {
        unsigned int id = 0;
        unsigned int ksym = 0;
        key.get_id_ksym(id, ksym);
        const unsigned int h = ksym + 0x9E3779B9u;
        return h ^ ((h << 6) + id + (h >> 2) + 0x9E3779B9u);
    }
    static bool equal(const HDB_NAME_GUID& a, const HDB_NAME_GUID& b) noexcept { return a == b; }
};

// What a new assignment is made from (hdb_asgn.cpp). Kind 13 is a global
// assignment of a variable from its value text; the arguments carry the
// host's optional entity and section names, empty by default.
struct HDB_ASGN_ARGUMENTS
{
    std::string m_entity;
    std::string m_section;
};

struct HDB_ASGN_DESCRIPTION
{
    static constexpr int KIND_GLOBAL_VARIABLE = 13;

    HDB_ASGN_DESCRIPTION(int kind, ACF_VARIABLE_TYPE_ENUM variable, std::string value,
                         HDB_ASGN_ARGUMENTS arguments = HDB_ASGN_ARGUMENTS())
        : m_kind(kind),
          m_variable(variable),
          m_value(std::move(value)),
          m_arguments(std::move(arguments))
    {}

    int m_kind;
    ACF_VARIABLE_TYPE_ENUM m_variable;
    std::string m_value;
    HDB_ASGN_ARGUMENTS m_arguments;
};

// The project's assignment instance: makes new assignments in the project's
// option interface.
class HDB_ASGN_INSTANCE
{
public:
    explicit HDB_ASGN_INSTANCE(HDB_OPTION_INTERFACE* options) : m_options(options) {}

    // Kind 13 with a decimal value text: a new user-given integer assignment
    // of the variable (replacing any other), returned. Null for another kind
    // or a text that is not a number.
    HDB_ASSIGNMENT* create_assignment(const HDB_ASGN_DESCRIPTION& description);

private:
    HDB_OPTION_INTERFACE* m_options;  // not owned
};

// Host-side API: the text hdb_get_enum_value_text gives for `value`.
void hdb_set_enum_value_text(ACF_ENUM_VALUE_ENUM value, const std::string& text);

extern template class HDB_DERIVED_OPTION<bool>;
extern template class HDB_DERIVED_OPTION<int>;
extern template class HDB_DERIVED_OPTION<ACF_ENUM_VALUE_ENUM>;
extern template class HDB_DERIVED_OPTION<std::string>;
