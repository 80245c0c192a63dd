// Host atom netlist: atoms (LUT, flip-flop, latch, I/O, RAM, DSP) with their
// input and output terms, connectivity, placement by location gid, power-up
// values, and the routed nets as routing trees of routing-element gids.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/cdb/cdb_re_array.h"
#include "host/cdb/cdb_re_routing.h"
#include "host/cfg/cfg.h"
#include "host/hdb/hdb.h"
#include "host/mem/mem_page_chunk.h"

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_ATOM_NETLIST;
class AMM_ATOM_MOD_UTILITY;

enum CDB_ATOM_KIND
{
    CDB_ATOM_KIND_LUT = 0,
    CDB_ATOM_KIND_FF = 1,
    CDB_ATOM_KIND_LATCH = 2,
    CDB_ATOM_KIND_INPUT = 3,
    CDB_ATOM_KIND_OUTPUT = 4,
    CDB_ATOM_KIND_RAM = 5,
    CDB_ATOM_KIND_DSP = 6,
};

// Host port-type numbers (the host's fixed values).
enum DB_INPUT_PORT_TYPE
{
    DB_IPORT_CARRY_IN = 2,  // carry input of a logic cell
    DB_IPORT_CLR = 6,       // clear: asynchronous unless used as a synchronous clear
    DB_IPORT_CLK = 7,
    DB_IPORT_ENA = 8,      // clock enable
    DB_IPORT_DATAIN = 12,  // DSP data inputs; LUT-cell input 0
    DB_IPORT_DATAB = 13,   // LUT-cell inputs 1 to 7 (each at index 0)
    DB_IPORT_DATAC = 14,
    DB_IPORT_DATAD = 15,
    DB_IPORT_DATAE = 16,
    DB_IPORT_DATAF = 17,
    DB_IPORT_DATAG = 18,
    DB_IPORT_DATAH = 19,
    DB_IPORT_D = 20,     // register data input
    DB_IPORT_SCLR = 30,  // synchronous clears
    DB_IPORT_SCLR1 = 31,
    DB_IPORT_ASDATA = 32,  // flip-flop alternate data
    DB_IPORT_SLOAD = 33,   // flip-flop select of the alternate data
    DB_IPORT_CLK0 = 35,    // RAM clock 0; a LUT-RAM's write clock
    DB_IPORT_CLK1 = 36,    // RAM clock 1; a LUT-RAM's read clock
    DB_IPORT_ACLR = 39,    // asynchronous clears
    DB_IPORT_ACLR1 = 40,
    DB_IPORT_LUTRAM_WE = 41,  // write enable of a LUT-RAM
    DB_IPORT_LUTRAM_DATA = 83,
    DB_IPORT_WE = 90,  // block RAM write enables
    DB_IPORT_WE_B = 102,
    DB_IPORT_DATA = 106,    // RAM data bits (111 in older design files)
    DB_IPORT_ADDR = 109,    // RAM address bits (port A)
    DB_IPORT_ADDR_B = 110,  // port B (read) address
    DB_IPORT_PADIN = 600,   // output pad
    // Logic-module inputs: LUT inputs 0 and 1 (each with an alternative
    // port), inputs 2 and 3 of the first (A) and second (B) LUT pairs, and
    // the two selects.
    DB_IPORT_LM_S1 = 3671,
    DB_IPORT_LM_B2 = 3673,
    DB_IPORT_LM_IN0_ALT = 3674,
    DB_IPORT_LM_S0 = 3675,
    DB_IPORT_LM_IN1 = 3676,
    DB_IPORT_LM_IN1_ALT = 3677,
    DB_IPORT_LM_A3 = 3678,
    DB_IPORT_LM_IN0 = 3679,
    DB_IPORT_LM_A2 = 3680,
    DB_IPORT_LM_B3 = 3681,
    DB_IPORT_MAX = 8000,  // dsym_get_max_enum<DB_INPUT_PORT_TYPE>()
};

enum DB_OUTPUT_PORT_TYPE
{
    DB_OPORT_CARRY_OUT = 0,
    DB_OPORT_SUMOUT = 8,  // sum output of a LUT cell in arithmetic mode
    DB_OPORT_COMBOUT = 9,
    DB_OPORT_REG_OUT = 10,
    DB_OPORT_DATAOUT_A = 41,     // RAM port A data output
    DB_OPORT_DATAOUT_B = 42,     // RAM port B data output (read data)
    DB_OPORT_SHAREOUT = 252,     // shared-arithmetic output of a LUT cell
    DB_OPORT_LM_SUMOUT0 = 4871,  // logic-module outputs
    DB_OPORT_LM_COMBOUT1 = 4873,
    DB_OPORT_LM_MUXOUT = 4874,
    DB_OPORT_LM_SUMOUT1 = 4875,
    DB_OPORT_LM_COMBOUT0 = 4876,
    DB_OPORT_MAX = 8000,  // dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>()
};

// A clock input: a register's or latch's (DB_IPORT_CLK), or a RAM's or
// LUT-RAM's clock 0 or 1.
constexpr bool cdb_is_clock_port_type(int type)
{
    return type == DB_IPORT_CLK || type == DB_IPORT_CLK0 || type == DB_IPORT_CLK1;
}

// The host's largest value of a port-type enum; no port has it.
template <class ENUM>
constexpr ENUM dsym_get_max_enum();
template <>
constexpr DB_INPUT_PORT_TYPE dsym_get_max_enum<DB_INPUT_PORT_TYPE>()
{
    return DB_IPORT_MAX;
}
template <>
constexpr DB_OUTPUT_PORT_TYPE dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>()
{
    return DB_OPORT_MAX;
}

// Traversal modes of connectivity queries: FLATTEN looks through hierarchy
// ports.
struct CDB_TRAVERSE
{
    enum : int
    {
        LOCAL = 0,
        FLATTEN = 1,
    };
};

// Traits that refine an atom's kind.
enum CDB_ATOM_TRAIT
{
    CDB_ATOM_TRAIT_LUTRAM = 0,   // a RAM atom that is a LUT-RAM
    CDB_ATOM_TRAIT_FP_MAC = 1,   // a DSP atom that is a floating-point DSP
    CDB_ATOM_TRAIT_BOX = 2,      // a black box (see get_atom_type)
    CDB_ATOM_TRAIT_GENERIC = 3,  // a generic (not yet mapped) atom
    CDB_ATOM_TRAIT_LOGIC_MODULE = 4,
    CDB_ATOM_TRAIT_CLKBUF = 5,
    CDB_ATOM_TRAIT_CLKSELECT = 6,
    CDB_ATOM_TRAIT_IOPLL = 7,          // an I/O PLL
    CDB_ATOM_TRAIT_DDIO_IN = 8,        // a double-data-rate input register block
    CDB_ATOM_TRAIT_DDIO_OUT = 9,       // a double-data-rate output register block
    CDB_ATOM_TRAIT_PRIMITIVE = 10,     // a user-instantiated primitive
    CDB_ATOM_TRAIT_PLL = 11,           // a core PLL
    CDB_ATOM_TRAIT_IO_12_LANE = 12,    // a 12-lane I/O block
    CDB_ATOM_TRAIT_SCM = 13,           // a secure device manager block
    CDB_ATOM_TRAIT_PERIPHERY_FF = 14,  // a flip-flop of the device periphery
    CDB_ATOM_TRAIT_UFI = 15,           // a periphery interface atom (UFI)
};

// Primitive types; CDB_PRIM_MAX is dsym_get_max_cdb_prim_type().
enum CDB_PRIM_TYPE : short
{
    CDB_PRIM_LCELL_COMB = 0,
    CDB_PRIM_FF = 1,
    CDB_PRIM_LATCH = 2,
    CDB_PRIM_IO_IBUF = 3,
    CDB_PRIM_IO_OBUF = 4,
    CDB_PRIM_RAM = 5,
    CDB_PRIM_LUTRAM = 6,
    CDB_PRIM_MAC = 7,
    CDB_PRIM_FP_MAC = 8,
    CDB_PRIM_BLACKBOX = 9,
    CDB_PRIM_MAX = 10,
};
inline short dsym_get_max_cdb_prim_type() { return CDB_PRIM_MAX; }

// Host atom-type numbers (CDB_ATOM_NODE::get_atom_type). Values not listed
// here (e.g. the PLL primitives 248 and 95) are set by the host on black
// boxes.
enum CDB_ATOM_TYPE : unsigned short
{
    CDB_ATOM_BLACKBOX_ENUM = 1,  // a black box the host gave no type
    CDB_ATOM_IO_ENUM = 2,        // an I/O pad or hierarchy port
    CDB_ATOM_HARNET_LUTCELL_ENUM = 45,
    CDB_ATOM_HARNET_FF_ENUM = 46,
    CDB_ATOM_HARNET_LOGIC_MODULE_ENUM = 62,
    CDB_ATOM_LATCH_ENUM = 80,
    CDB_ATOM_RAM_ENUM = 81,
    CDB_ATOM_LUTRAM_ENUM = 82,
    CDB_ATOM_MAC_ENUM = 83,
    CDB_ATOM_FP_MAC_ENUM = 84,
    CDB_ATOM_CLKBUF_ENUM = 85,
    CDB_ATOM_CLKSELECT_ENUM = 86,
    CDB_ATOM_IOPLL_ENUM = 87,
    CDB_ATOM_DDIO_IN_ENUM = 88,
    CDB_ATOM_DDIO_OUT_ENUM = 89,
    CDB_ATOM_PLL_ENUM = 95,
    CDB_ATOM_FRACTIONAL_PLL_ENUM = 248,
    CDB_ATOM_TYPE_MAX = 1000,
};

// Power-up values of registers.
enum CDB_POWER_UP
{
    CDB_POWER_UP_LOW = 0,
    CDB_POWER_UP_HIGH = 1,
    CDB_POWER_UP_DONT_CARE = 2,
    CDB_POWER_UP_UNKNOWN = 3,
};

// Port names are few and shared by many terms: each is kept once, for the
// life of the process, in one table that never moves, and a term keeps its
// 16-bit place there. Safe from several threads.
const std::string* cdb_intern_port_name(std::string name);
// The table's storage: CDB_PORT_NAMES_MAX names, made as they are interned.
constexpr size_t CDB_PORT_NAMES_MAX = size_t{1} << 16;
extern unsigned char g_cdb_port_names[CDB_PORT_NAMES_MAX * sizeof(std::string)];
inline const std::string* cdb_port_name_base()
{
    return std::launder(reinterpret_cast<const std::string*>(g_cdb_port_names));
}
// The place of a name from cdb_intern_port_name, and the name at a place.
inline unsigned short cdb_port_name_slot(const std::string* name)
{
    return static_cast<unsigned short>(name - cdb_port_name_base());
}
inline const std::string& cdb_port_name_at(unsigned short slot) { return cdb_port_name_base()[slot]; }
// Whether the name is one cdb_intern_port_name gave.
bool cdb_is_interned_port_name(const std::string* name);
// Instance names of atoms and output terms outside a netlist's tables, by
// address; null forgets one. Safe from several threads.
const HDB_INSTANCE_NAME* cdb_loose_instance_name(const void* owner);
void cdb_set_loose_instance_name(const void* owner, const HDB_INSTANCE_NAME* name);
// A term's index, kept in 24 bits (CDB_TERM_INDEX_MAX); a larger one is a
// host internal error.
constexpr int CDB_TERM_INDEX_MAX = (1 << 23) - 1;
[[noreturn]] void cdb_term_index_overflow(int index);
inline int cdb_term_index(int index)
{
    if (index < -CDB_TERM_INDEX_MAX - 1 || index > CDB_TERM_INDEX_MAX) cdb_term_index_overflow(index);
    return index;
}
// LUT covers likewise: most LUTs share a handful of functions; an atom keeps
// a 32-bit place (0 the empty cover). The rows are copied only when new: the
// caller's storage stays where it is.
const std::vector<std::string>* cdb_intern_cover(const std::vector<std::string>& rows);
// The place of a cover from cdb_intern_cover, and the cover at a place.
unsigned int cdb_cover_slot(const std::vector<std::string>* rows);
const std::vector<std::string>& cdb_cover_at(unsigned int slot);

// A store of objects in chunks: addresses are stable, and the memory goes
// with the store. Objects end their lives through their owners (see
// CDB_POOLED_DELETE), which the store must outlive.
template <class T>
class CDB_POOL
{
public:
    CDB_POOL() = default;
    CDB_POOL(const CDB_POOL&) = delete;
    CDB_POOL& operator=(const CDB_POOL&) = delete;
    ~CDB_POOL()
    {
        for (const auto& chunk : m_chunks) mem_page_chunk_free(chunk.first, chunk.second);
    }
    template <class... ARGS>
    T* make(ARGS&&... args)
    {
        if (m_used == m_capacity) add_chunk(std::min<size_t>(std::max<size_t>(16, m_capacity * 2), 4096));
        void* at = static_cast<char*>(m_chunks.back().first) + m_used++ * sizeof(T);
        return new (at) T(std::forward<ARGS>(args)...);
    }
    // Room for n more objects in one chunk; `touch`: its memory faulted in
    // now (mem_page_chunk_touch).
    void reserve(size_t n, bool touch = false)
    {
        if (m_capacity - m_used < n) add_chunk(n);
        if (touch && n != 0)
            mem_page_chunk_touch(static_cast<char*>(m_chunks.back().first) + m_used * sizeof(T), n * sizeof(T));
    }
    // Room for n objects side by side, taken now and made later in place by
    // the caller (null for none).
    void* claim(size_t n)
    {
        if (n == 0) return nullptr;
        if (m_capacity - m_used < n) add_chunk(n);
        void* at = static_cast<char*>(m_chunks.back().first) + m_used * sizeof(T);
        m_used += n;
        return at;
    }

private:
    void add_chunk(size_t capacity)
    {
        m_chunks.emplace_back(mem_page_chunk_allocate(capacity * sizeof(T)), capacity * sizeof(T));
        m_capacity = capacity;
        m_used = 0;
    }
    std::vector<std::pair<void*, size_t>> m_chunks;  // (memory, bytes)
    size_t m_capacity = 0, m_used = 0;
};

// Small blocks of pointer-sized slots carved from pages, with a free list
// per block size: atoms' term lists without one heap block each. Blocks
// above MAX_SLOTS are not served (null). The memory goes with the store.
class CDB_SLOT_PAGES
{
public:
    static constexpr size_t MAX_SLOTS = 64;
    CDB_SLOT_PAGES() = default;
    CDB_SLOT_PAGES(const CDB_SLOT_PAGES&) = delete;
    CDB_SLOT_PAGES& operator=(const CDB_SLOT_PAGES&) = delete;
    ~CDB_SLOT_PAGES()
    {
        for (const auto& page : m_pages) mem_page_chunk_free(page.first, page.second);
    }
    // A block of n slots (1 <= n <= MAX_SLOTS), null for a larger n.
    void* take(size_t n);
    // Room for blocks of this many slots in all in one page; `touch` as
    // CDB_POOL::reserve.
    void reserve(size_t slots, bool touch = false);
    // n slots side by side, for the caller to cut into blocks of at most
    // MAX_SLOTS (each given back as any other block).
    void** take_run(size_t n);
    // Gives back a block of n slots from take.
    void give(void* block, size_t n)
    {
        *static_cast<void**>(block) = m_free[n];
        m_free[n] = block;
    }

private:
    static constexpr size_t PAGE_SLOTS = 4096;
    void add_page(size_t slots);
    std::vector<std::pair<void*, size_t>> m_pages;  // (memory, bytes)
    void** m_next = nullptr;                        // the current page's unused slots
    size_t m_left = 0;
    void* m_free[MAX_SLOTS + 1] = {};
};

// Instance names by dense index (atom id, output-term uid), null where none
// is set or past the end. One block, cleared when made (a large one on the
// host's threads), that grows as a vector grows.
class CDB_NAME_ARRAY
{
public:
    CDB_NAME_ARRAY() = default;
    CDB_NAME_ARRAY(const CDB_NAME_ARRAY&) = delete;
    CDB_NAME_ARRAY& operator=(const CDB_NAME_ARRAY&) = delete;
    ~CDB_NAME_ARRAY()
    {
        if (m_data != nullptr) mem_page_chunk_free(m_data, m_size * sizeof(const HDB_INSTANCE_NAME*));
    }
    const HDB_INSTANCE_NAME* get(size_t i) const { return i < m_size ? m_data[i] : nullptr; }
    // Sets entry i; a block too small grows to at least `bound` entries.
    void set(size_t i, size_t bound, const HDB_INSTANCE_NAME* name)
    {
        if (i >= m_size) {
            if (name == nullptr) return;
            grow(std::max({i + 1, bound, 2 * m_size}));
        }
        m_data[i] = name;
    }
    // Room for n entries, made only once a name is set; `touch`: a block
    // made faulted in first (mem_page_chunk_touch).
    void reserve(size_t n, bool touch = false)
    {
        if (m_size != 0 && n > m_size) grow(n, touch);
    }

private:
    void grow(size_t size, bool touch = false);
    const HDB_INSTANCE_NAME** m_data = nullptr;
    size_t m_size = 0;
};

// Ends the life of a pooled object; its store frees the memory.
struct CDB_POOLED_DELETE
{
    template <class T>
    void operator()(T* object) const
    {
        object->~T();
    }
};

// An entry of an atom's term list: the term's address; the netlist's store
// owns the term.
template <class T>
class CDB_TERM_HANDLE
{
public:
    CDB_TERM_HANDLE() = default;
    explicit CDB_TERM_HANDLE(T* term) : m_term(term) {}
    T* get() const { return m_term; }
    T* operator->() const { return m_term; }
    T& operator*() const { return *m_term; }
    explicit operator bool() const { return m_term != nullptr; }
    friend bool operator==(const CDB_TERM_HANDLE& h, std::nullptr_t) { return h.m_term == nullptr; }
    friend bool operator!=(const CDB_TERM_HANDLE& h, std::nullptr_t) { return h.m_term != nullptr; }

private:
    T* m_term = nullptr;
};

// A read-only view of an atom's input or output terms, in creation order.
template <class HANDLE>
class CDB_TERM_LIST
{
public:
    using value_type = HANDLE;
    using const_iterator = const HANDLE*;
    using iterator = const HANDLE*;
    CDB_TERM_LIST(const HANDLE* first, size_t size) : m_first(first), m_size(size) {}
    const HANDLE* begin() const { return m_first; }
    const HANDLE* end() const { return m_first + m_size; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const HANDLE& operator[](size_t i) const { return m_first[i]; }
    const HANDLE& front() const { return m_first[0]; }
    const HANDLE& back() const { return m_first[m_size - 1]; }

private:
    const HANDLE* m_first;
    size_t m_size;
};

class CDB_ATOM_ITERM
{
public:
    CDB_ATOM_ITERM(CDB_ATOM_NODE* atom, int port_type, int index, std::string name, int uid = -1)
        : CDB_ATOM_ITERM(atom, port_type, index, cdb_intern_port_name(std::move(name)), uid)
    {}
    // `name` from cdb_intern_port_name.
    CDB_ATOM_ITERM(CDB_ATOM_NODE* atom, int port_type, int index, const std::string* name, int uid)
        : m_atom(atom),
          m_uid(uid),
          m_index(cdb_term_index(index)),
          m_hier_other(0),
          m_name(cdb_port_name_slot(name)),
          m_port_type(static_cast<short>(port_type)),
          m_tied(false),
          m_inverted(false),
          m_direct(false),
          m_global_kind(0)
    {}
    CDB_ATOM_NODE* get_my_node() const { return m_atom; }
    // Dense over the hierarchy's input terms in creation order, never
    // reused (-1 for a term made outside a netlist): the index of side
    // tables (CDB_ATOM_NETLIST::get_iterm_uid_bound).
    int get_uid() const { return m_uid; }
    int get_port_type() const { return m_port_type; }
    int get_index() const { return m_index; }
    const std::string& get_port_name() const { return cdb_port_name_at(m_name); }
    // The driving output term. Mode 0 gives the direct driver; mode 1
    // (CDB_TRAVERSE::FLATTEN) looks through hierarchy ports to the real
    // driver, null when the boundary is not driven.
    inline CDB_ATOM_OTERM* get_source(int mode = 0) const;
    // Connected: driven by an output term, or tied to a constant.
    bool is_connected() const { return m_source != nullptr || m_tied; }
    // Of a term tied to a constant: true for GND, false for VCC. Of a driven
    // term: the host inverts the signal at the input (e.g. an inverted clock).
    bool is_inverted() const { return m_inverted; }
    // Tied to GND.
    bool is_logical_gnd() const { return m_tied && m_source == nullptr && m_inverted; }
    // Tied to a constant.
    bool is_vcc_or_gnd() const { return m_tied && m_source == nullptr; }
    // Whether the term serves as the given port type (its own type unless the
    // host gave it another use, e.g. a clear used as a synchronous clear).
    bool is_used_as(int port_type) const { return (m_usage < 0 ? m_port_type : m_usage) == port_type; }
    // A direct connection (a dedicated path the router does not use);
    // false unless the host set it.
    bool is_direct_connection() const { return m_direct; }
    // The term's global-signal kind (5 bits; 0 unless the host set one).
    int get_global_kind() const { return m_global_kind; }
    // Host-side API.
    void set_usage(int port_type) { m_usage = static_cast<short>(port_type); }
    void set_global_kind(int kind) { m_global_kind = static_cast<unsigned char>(kind & 0x1F); }
    void set_inverted(bool on) { m_inverted = on; }
    void set_direct_connection(bool on) { m_direct = on; }

    // The next sink of the same driver in fanout order, null after the last
    // one and for an undriven term. `mode` is accepted for the host's
    // signature: the order is the driver's own.
    CDB_ATOM_ITERM* get_next_fanout(int mode = 1) const;
    // The host inverts the driven signal at the input, or stops doing so.
    void set_invert() { m_inverted = true; }
    void clear_invert() { m_inverted = false; }
    // The state byte; its low five bits are the connection state.
    unsigned char get_state_byte() const { return m_state; }
    void set_state_byte(unsigned char state) { m_state = state; }
    int get_connection_state() const { return m_state & 0x1F; }
    void set_connection_state(int state) { m_state = static_cast<unsigned char>((m_state & ~0x1Fu) | (state & 0x1F)); }
    // Whether the term's atom may be changed: the atom and its netlist are
    // modifiable.
    bool is_modifiable() const;
    // Host internal error "Atom %s may not be modified" unless the term's
    // atom may be changed.
    void check_is_modifiable_or_die() const;
    // The same check, skipped while the INI key
    // "cdb_skip_atom_is_modifiable_check_in_header" is on (read once).
    void check_is_modifiable_or_die_header() const
    {
        static const bool s_skip = cfg_is_on("cdb_skip_atom_is_modifiable_check_in_header", false);
        if (!s_skip) check_is_modifiable_or_die();
    }

private:
    friend class CDB_ATOM_NETLIST;
    friend class AMM_ATOM_MOD_UTILITY;
    friend class CDB_ATOM_OTERM;
    friend CDB_ATOM_OTERM* cdb_hier_get_equivalent_oterm(const CDB_ATOM_ITERM* iterm);
    CDB_ATOM_OTERM* hier_equivalent() const;
    // get_source's look through hierarchy ports from a port's output.
    CDB_ATOM_OTERM* flattened_source() const;
    CDB_ATOM_NODE* m_atom;
    CDB_ATOM_OTERM* m_source = nullptr;
    int m_uid;
    signed int m_index : 24;
    // A hierarchy boundary: 1 + the index among its atom's output terms of
    // the one on the other side of the port (below 255); 0 for none.
    unsigned int m_hier_other : 8;
    unsigned short m_name;  // cdb_port_name_at
    short m_port_type;
    short m_usage = -1;  // a port type, -1 for none
    bool m_tied : 1;
    bool m_inverted : 1;
    bool m_direct : 1;
    unsigned char m_global_kind : 5;
    unsigned char m_state = 0;
};

// An output term's sinks in connection order: up to two inline, more in one
// heap array. Pointers into the list stay valid until it grows.
class CDB_ATOM_FANOUT_LIST
{
public:
    using value_type = CDB_ATOM_ITERM*;
    using const_iterator = CDB_ATOM_ITERM* const*;
    using iterator = const_iterator;

    CDB_ATOM_FANOUT_LIST() = default;
    CDB_ATOM_FANOUT_LIST(const CDB_ATOM_FANOUT_LIST&) = delete;
    CDB_ATOM_FANOUT_LIST& operator=(const CDB_ATOM_FANOUT_LIST&) = delete;
    ~CDB_ATOM_FANOUT_LIST()
    {
        if (on_heap()) delete[] m_heap;
    }

    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_size; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    CDB_ATOM_ITERM* front() const { return data()[0]; }
    CDB_ATOM_ITERM* back() const { return data()[m_size - 1]; }
    CDB_ATOM_ITERM* operator[](size_t i) const { return data()[i]; }

    void push_back(CDB_ATOM_ITERM* sink)
    {
        if (m_size == m_capacity) grow(2 * static_cast<size_t>(m_capacity));
        mutable_data()[m_size++] = sink;
    }
    // Room for `n` sinks in all, exactly.
    void reserve(size_t n)
    {
        if (n > m_capacity) grow(n);
    }
    // Removes the sink at `pos`, keeping the order of the others.
    void erase(const_iterator pos);
    // Removes the sinks `pred` holds for, keeping the order of the others.
    template <class PRED>
    void erase_if(PRED pred)
    {
        CDB_ATOM_ITERM** d = mutable_data();
        m_size = static_cast<uint32_t>(std::remove_if(d, d + m_size, pred) - d);
    }
    void clear() { m_size = 0; }

private:
    static constexpr uint32_t l_inline = 2;
    bool on_heap() const { return m_capacity > l_inline; }
    CDB_ATOM_ITERM* const* data() const { return on_heap() ? m_heap : m_inline; }
    CDB_ATOM_ITERM** mutable_data() { return on_heap() ? m_heap : m_inline; }
    void grow(size_t capacity);

    union
    {
        CDB_ATOM_ITERM* m_inline[l_inline] = {};
        CDB_ATOM_ITERM** m_heap;
    };
    uint32_t m_size = 0;
    uint32_t m_capacity = l_inline;
};

class CDB_ATOM_OTERM
{
public:
    CDB_ATOM_OTERM(CDB_ATOM_NODE* atom, int port_type, int index, std::string name, int uid = -1)
        : CDB_ATOM_OTERM(atom, port_type, index, cdb_intern_port_name(std::move(name)), uid)
    {}
    // `name` from cdb_intern_port_name.
    CDB_ATOM_OTERM(CDB_ATOM_NODE* atom, int port_type, int index, const std::string* name, int uid)
        : m_atom(atom),
          m_uid(uid),
          m_index(cdb_term_index(index)),
          m_net_is_atom_name(false),
          m_in_netlist(false),
          m_loose_instance_name(false),
          m_has_net_name(false),
          m_name(cdb_port_name_slot(name)),
          m_port_type(static_cast<short>(port_type))
    {}
    CDB_ATOM_OTERM(const CDB_ATOM_OTERM&) = delete;
    CDB_ATOM_OTERM& operator=(const CDB_ATOM_OTERM&) = delete;
    ~CDB_ATOM_OTERM()
    {
        if (m_loose_instance_name || (m_has_net_name && !m_in_netlist)) forget_loose();
    }
    CDB_ATOM_NODE* get_my_node() const { return m_atom; }
    // Dense over the hierarchy's output terms in creation order, never
    // reused (-1 for a term made outside a netlist): the index of side
    // tables (CDB_ATOM_NETLIST::get_oterm_uid_bound).
    int get_uid() const { return m_uid; }
    int get_port_type() const { return m_port_type; }
    int get_index() const { return m_index; }
    // The port's name on the atom ("q", "out[3]", ...).
    const std::string& get_prim_port_name() const { return cdb_port_name_at(m_name); }
    // The atom's hierarchical path and the port name: "<path>|<port>".
    std::string get_string_hpath() const;
    // The signal the term drives.
    inline const std::string& get_net_name() const;
    void set_net_name(std::string name);
    // The same from a view, copied only when it is not the atom's name.
    // The atom's own name changes only the term: other terms may be named
    // on other threads meanwhile.
    void set_net_name_text(std::string_view name);
    bool is_registered() const { return m_port_type == DB_OPORT_REG_OUT; }
    // Sinks in connection order.
    const CDB_ATOM_FANOUT_LIST& fanout(int mode = 1) const
    {
        (void)mode;
        return m_fanout;
    }
    bool has_fanout(int mode = 1) const { return !fanout(mode).empty(); }
    bool has_fanout_exactly(size_t n, int mode = 1) const { return fanout(mode).size() == n; }
    // The first sink, or null.
    CDB_ATOM_ITERM* get_first_fanout(int mode = 1) const
    {
        return fanout(mode).empty() ? nullptr : fanout(mode).front();
    }
    CDB_ATOM_FANOUT_LIST::const_iterator end_raw_iterm_fanout() const { return m_fanout.end(); }
    // The direct sinks in fanout order.
    CDB_ATOM_FANOUT_LIST::const_iterator begin_iterm_fanout() const { return m_fanout.begin(); }
    CDB_ATOM_FANOUT_LIST::const_iterator end_iterm_fanout() const { return m_fanout.end(); }
    // More than n sinks: with CDB_TRAVERSE::FLATTEN the sinks reached through
    // hierarchy ports (CDB_ATOM_FANOUT_ITERATOR<true>), else the direct ones.
    bool has_fanout_greater_than(size_t n, int mode = 1) const;
    // Connects an unconnected input term as the last sink. False, and
    // nothing changes, for a null or connected term or when either atom may
    // not be changed.
    bool insert_fanout(CDB_ATOM_ITERM* iterm);
    // Disconnects a sink of this term; the term's connection state becomes
    // `state`. False, and nothing changes, when the term is not a sink of
    // this one or either atom may not be changed.
    bool delete_fanout(CDB_ATOM_ITERM* iterm, int state);
    // The use the host gives the output (its own type unless set otherwise).
    int get_any_usage_as() const { return m_usage < 0 ? m_port_type : m_usage; }
    bool is_used_as(int port_type) const { return get_any_usage_as() == port_type; }
    // The hierarchy instance the output belongs to, null when the host gave
    // none.
    inline const HDB_INSTANCE_NAME* get_instance_name() const;
    // Host-side API.
    void set_usage(int port_type) { m_usage = static_cast<short>(port_type); }
    void set_instance_name(const HDB_INSTANCE_NAME* name);

private:
    friend class CDB_ATOM_NETLIST;
    friend class CDB_ATOM_BATCH;
    friend class AMM_ATOM_MOD_UTILITY;
    friend class CDB_ATOM_ITERM;
    friend CDB_ATOM_ITERM* cdb_hier_get_equivalent_iterm(const CDB_ATOM_OTERM* oterm);
    CDB_ATOM_ITERM* hier_boundary() const;
    const std::string& own_net_name() const;
    void drop_net_name();
    // Drops the term's entries of the loose tables.
    void forget_loose();
    CDB_ATOM_NODE* m_atom;
    CDB_ATOM_FANOUT_LIST m_fanout;
    int m_uid;
    signed int m_index : 24;
    bool m_net_is_atom_name : 1;
    // Made by its netlist: the instance name is in the netlist's table by
    // uid; else (m_loose_instance_name) in the table of loose ones.
    bool m_in_netlist : 1;
    bool m_loose_instance_name : 1;
    // A net name that is not the atom's (m_net_is_atom_name), kept by the
    // netlist by uid, or (not m_in_netlist) in the loose table.
    bool m_has_net_name : 1;
    unsigned short m_name;  // cdb_port_name_at
    short m_port_type;
    short m_usage = -1;  // a port type, -1 for none
    // Of the output side of a hierarchy port: 1 + the index of the boundary
    // input term among its atom's input terms; 0 for none.
    unsigned short m_hier_other = 0;
};

CDB_ATOM_OTERM* CDB_ATOM_ITERM::get_source(int mode) const
{
    if (mode != CDB_TRAVERSE::FLATTEN || m_source == nullptr || m_source->m_hier_other == 0) return m_source;
    return flattened_source();
}

// An atom of the host netlist, known to the engine by its numeric id.
class CDB_ATOM_NODE
{
public:
    explicit CDB_ATOM_NODE(int id) : CDB_ATOM_NODE(id, CDB_ATOM_KIND_LUT, std::string()) {}
    CDB_ATOM_NODE(int id, CDB_ATOM_KIND kind, std::string name)
        : m_name(std::move(name)),
          m_id(id),
          m_kind(static_cast<unsigned char>(kind)),
          m_cmp_generated(false),
          m_modifiable(true),
          m_pooled(false),
          m_dont_care_set(false),
          m_dont_care_value(false),
          m_terms_on_heap(false),
          m_is_deleted(false),
          m_loose_instance_name(false)
    {}
    CDB_ATOM_NODE(const CDB_ATOM_NODE&) = delete;
    CDB_ATOM_NODE& operator=(const CDB_ATOM_NODE&) = delete;
    virtual ~CDB_ATOM_NODE();

    int get_id() const { return m_id; }
    CDB_ATOM_KIND get_kind() const { return static_cast<CDB_ATOM_KIND>(m_kind); }
    const std::string& get_string_hpath() const { return m_name; }

    bool is_ff() const { return get_kind() == CDB_ATOM_KIND_FF; }
    bool is_latch() const { return get_kind() == CDB_ATOM_KIND_LATCH; }
    bool is_lcell_comb() const { return get_kind() == CDB_ATOM_KIND_LUT && !has_trait(CDB_ATOM_TRAIT_BOX); }
    bool is_lutcell_comb() const { return is_lcell_comb(); }
    // A block RAM; a LUT-RAM (a RAM atom with the LUT-RAM trait) is not one.
    bool is_ram() const { return get_kind() == CDB_ATOM_KIND_RAM && !has_trait(CDB_ATOM_TRAIT_LUTRAM); }
    bool is_lutram() const { return get_kind() == CDB_ATOM_KIND_RAM && has_trait(CDB_ATOM_TRAIT_LUTRAM); }
    // Fixed-point and floating-point DSP blocks.
    bool is_mac() const { return get_kind() == CDB_ATOM_KIND_DSP && !has_trait(CDB_ATOM_TRAIT_FP_MAC); }
    bool is_fp_mac() const { return get_kind() == CDB_ATOM_KIND_DSP && has_trait(CDB_ATOM_TRAIT_FP_MAC); }
    bool is_io_ibuf() const { return get_kind() == CDB_ATOM_KIND_INPUT; }
    bool is_io_obuf() const { return get_kind() == CDB_ATOM_KIND_OUTPUT; }
    // Ports: I/O pads and hierarchy ports (whose input term is a boundary,
    // see CDB_ATOM_NETLIST::set_hier_boundary).
    bool is_port() const { return is_io_ibuf() || is_io_obuf(); }
    bool is_input() const { return is_io_ibuf(); }
    bool is_output() const { return is_io_obuf(); }
    bool is_box() const { return has_trait(CDB_ATOM_TRAIT_BOX); }
    bool is_ufi() const { return has_trait(CDB_ATOM_TRAIT_UFI); }
    bool is_generic() const { return has_trait(CDB_ATOM_TRAIT_GENERIC); }
    bool is_logic_module() const { return has_trait(CDB_ATOM_TRAIT_LOGIC_MODULE); }
    bool is_clkbuf() const { return has_trait(CDB_ATOM_TRAIT_CLKBUF); }
    bool is_clkselect() const { return has_trait(CDB_ATOM_TRAIT_CLKSELECT); }
    bool is_iopll() const { return has_trait(CDB_ATOM_TRAIT_IOPLL); }
    bool is_ddio_in() const { return has_trait(CDB_ATOM_TRAIT_DDIO_IN); }
    bool is_ddio_out() const { return has_trait(CDB_ATOM_TRAIT_DDIO_OUT); }
    bool is_primitive() const { return has_trait(CDB_ATOM_TRAIT_PRIMITIVE); }
    // A core PLL: the trait, or a PLL atom type the host set.
    bool is_pll() const
    {
        const unsigned short type = get_atom_type();
        return has_trait(CDB_ATOM_TRAIT_PLL) || type == CDB_ATOM_PLL_ENUM || type == CDB_ATOM_FRACTIONAL_PLL_ENUM;
    }
    bool is_io_12_lane() const { return has_trait(CDB_ATOM_TRAIT_IO_12_LANE); }
    bool is_scm() const { return has_trait(CDB_ATOM_TRAIT_SCM); }
    bool has_trait(CDB_ATOM_TRAIT trait) const { return (m_traits >> trait & 1u) != 0; }
    // The atom's basic type in the host's numbering: 2 a black box, 20/22
    // DDIO input/output, 31 a flip-flop, 32 a floating-point DSP, 202 a
    // logic cell, 213 a LUT-RAM, 215 a fixed-point DSP, 224 a block RAM; 0
    // for the kinds the stand-in gives no basic type (pins, latches).
    int get_basic_type() const
    {
        if (is_box()) return 2;
        if (is_ddio_in()) return 20;
        if (is_ddio_out()) return 22;
        if (is_ff()) return 31;
        if (is_fp_mac()) return 32;
        if (is_lcell_comb()) return 202;
        if (is_lutram()) return 213;
        if (is_mac()) return 215;
        if (is_ram()) return 224;
        return 0;
    }
    // Whether the atom's primitive has an input of the type: one of its
    // input terms, or an input declared by the host without a term.
    bool implements(int input_port_type) const;
    // Some input is driven by an output term (not only tied to constants).
    bool has_non_constant_fanin() const;
    // Some input term is connected (to a driver or a constant).
    bool has_fanin() const
    {
        for (const auto& iterm : iterms())
            if (iterm != nullptr && iterm->is_connected()) return true;
        return false;
    }
    // The element kind of the register: 392 an ordinary logic-block
    // flip-flop (the default of a flip-flop), 401 a routing-fabric register;
    // 0 for other atoms unless set.
    int get_element_kind() const { return m_element_kind >= 0 ? m_element_kind : is_ff() ? 392 : 0; }
    // The primitive type: derived from the kind and traits unless set.
    short get_prim_type() const;
    // The host atom type (CDB_ATOM_TYPE): the type the host set, else one
    // derived from the kind and traits (a black box: 1).
    unsigned short get_atom_type() const;
    // Atom bits 0..63; testing a bit that is not legal for the atom is a
    // host internal error. Every bit is legal unless the host says otherwise.
    bool bit_is_legal(int bit) const
    {
        return bit >= 0 && bit < 64 && (m_rare == nullptr || (m_rare->illegal_bits >> bit & 1u) == 0);
    }
    bool test_bit(int bit) const;
    // Parameters of the primitive (RAM modes, widths, initialisation file).
    const std::string* find_param(const std::string& key) const;
    const std::map<std::string, std::string>& get_params() const;
    bool is_modifiable() const { return m_modifiable; }
    void set_modifiable(bool on) { m_modifiable = on; }
    // The atom's hierarchy instance name, null when the host gave none.
    inline const HDB_INSTANCE_NAME* get_instance_name() const;
    // Host-side API: `name` is not owned and must outlive the atom's use.
    void set_instance_name(const HDB_INSTANCE_NAME* name);

    // Placement: the location gid, -1 when unplaced, and the device element
    // kind of the location (0 unless placed through set_location).
    int get_location_index() const { return m_location; }
    void set_location_index(int gid) { m_location = gid; }
    int get_location_element() const { return m_location_element; }
    void set_location(int element_kind, int gid)
    {
        m_location_element = element_kind;
        m_location = gid;
    }
    // The analytic placer's estimate of the atom's position; negative or NaN
    // (the default) when there is none.
    float get_analytic_x() const
    {
        return m_rare != nullptr ? m_rare->analytic_x : std::numeric_limits<float>::quiet_NaN();
    }
    float get_analytic_y() const
    {
        return m_rare != nullptr ? m_rare->analytic_y : std::numeric_limits<float>::quiet_NaN();
    }
    // Host-side API.
    void set_analytic_xy(float x, float y)
    {
        RARE& r = rare();
        r.analytic_x = x;
        r.analytic_y = y;
    }

    int powers_up() const { return m_power_up; }
    void set_powers_up(int value) { m_power_up = static_cast<signed char>(value); }
    // High (true) or Low (false); the don't-care setting is the atom's
    // assignment 240 (CGA_INTERFACE).
    virtual void set_powers_up(bool high) { m_power_up = high ? CDB_POWER_UP_HIGH : CDB_POWER_UP_LOW; }
    // Per-atom boolean assignments (CGA_INTERFACE). Host-side API.
    bool find_setting(int setting, bool& value) const
    {
        if (setting == SETTING_POWER_UP_DONT_CARE) {
            value = m_dont_care_value;
            return m_dont_care_set;
        }
        if (m_rare == nullptr) return false;
        auto it = m_rare->settings.find(setting);
        if (it == m_rare->settings.end()) return false;
        value = it->second;
        return true;
    }
    void set_setting(int setting, bool value)
    {
        if (setting == SETTING_POWER_UP_DONT_CARE) {
            m_dont_care_set = true;
            m_dont_care_value = value;
            return;
        }
        rare().settings[setting] = value;
    }
    // Marked as made by the compiler (CUT_ATOM_UTIL).
    bool is_cmp_generated() const { return m_cmp_generated; }
    void set_cmp_generated(bool on) { m_cmp_generated = on; }
    // The netlist that holds the atom (null once it is deleted).
    CDB_ATOM_NETLIST* get_parent_netlist() const { return m_is_deleted ? nullptr : m_parent; }
    // Registers clocked on the falling edge; latches transparent while low.
    // Kept as the inverted flag of the clock input term (port type
    // DB_IPORT_CLK, index 0), where the engine reads and sets it; without
    // that term the atom is not inverted and setting does nothing.
    bool is_clock_inverted() const;
    void set_clock_inverted(bool on);
    // The LUT function as cover rows ("01 1": inputs, then output bit).
    const std::vector<std::string>& get_cover() const { return cdb_cover_at(m_cover); }
    void set_cover(const std::vector<std::string>& rows) { m_cover = cdb_cover_slot(cdb_intern_cover(rows)); }
    // The same with rows from cdb_intern_cover.
    void set_interned_cover(const std::vector<std::string>* rows) { m_cover = cdb_cover_slot(rows); }
    // The adder mask of an arithmetic LUT cell (CUT_LUTCELL_UTIL::
    // get_adder_lutmask) and the four 16-bit LUT masks of a logic module as
    // one word (bits 0-15 the first LUT, ..., 48-63 the fourth); 0 unless
    // set.
    unsigned long long get_adder_lutmask_value() const { return m_rare != nullptr ? m_rare->adder_lutmask : 0; }
    void set_adder_lutmask_value(unsigned long long mask)
    {
        if (mask != 0 || m_rare != nullptr) rare().adder_lutmask = mask;
    }
    unsigned long long get_logic_module_lutmask() const { return m_rare != nullptr ? m_rare->lm_lutmask : 0; }
    void set_logic_module_lutmask(unsigned long long mask)
    {
        if (mask != 0 || m_rare != nullptr) rare().lm_lutmask = mask;
    }

    // Terms live in their netlist's stores.
    using ITERM_PTR = CDB_TERM_HANDLE<CDB_ATOM_ITERM>;
    using OTERM_PTR = CDB_TERM_HANDLE<CDB_ATOM_OTERM>;
    CDB_TERM_LIST<ITERM_PTR> iterms() const { return CDB_TERM_LIST<ITERM_PTR>(in_terms(), m_num_in); }
    CDB_TERM_LIST<OTERM_PTR> oterms() const { return CDB_TERM_LIST<OTERM_PTR>(out_terms(), m_num_out); }
    CDB_ATOM_ITERM* get_input_term_by_type(int port_type, int index = 0) const;
    CDB_ATOM_OTERM* get_output_term_by_type(int port_type, int index = 0) const;

    // Host-side API.
    void set_trait(CDB_ATOM_TRAIT trait, bool on)
    {
        m_traits = static_cast<unsigned short>(on ? m_traits | 1u << trait : m_traits & ~(1u << trait));
    }
    void set_element_kind(int kind) { m_element_kind = static_cast<short>(kind); }
    void set_prim_type(short type)
    {
        if (type >= 0 || m_rare != nullptr) rare().prim_type = type;
    }
    void set_atom_type(unsigned short type)
    {
        RARE& r = rare();
        r.atom_type = type;
        r.atom_type_set = true;
    }
    void set_bit(int bit, bool on);
    void set_bit_legal(int bit, bool legal);
    void add_implemented_input(int input_port_type) { rare().implemented_inputs.push_back(input_port_type); }
    void set_param(const std::string& key, const std::string& value) { rare().params[key] = value; }

private:
    friend class CDB_ATOM_NETLIST;
    friend class CDB_ATOM_BATCH;
    friend class AMM_ATOM_MOD_UTILITY;
    friend struct CDB_ATOM_DELETE;
    friend class CDB_ATOM_OTERM;
    // The power-up don't-care setting (CGA_SETTING_POWER_UP_DONT_CARE), set
    // on many registers, is kept in the atom itself.
    static constexpr int SETTING_POWER_UP_DONT_CARE = 240;
    // Fields few atoms use, made on first use.
    struct RARE
    {
        std::map<std::string, std::string> params;
        std::map<int, bool> settings;
        std::vector<int> implemented_inputs;
        unsigned long long adder_lutmask = 0;
        unsigned long long lm_lutmask = 0;
        unsigned long long illegal_bits = 0;
        unsigned long long bits = 0;  // the atom bits (test_bit)
        float analytic_x = std::numeric_limits<float>::quiet_NaN();
        float analytic_y = std::numeric_limits<float>::quiet_NaN();
        unsigned short atom_type = 0;  // when atom_type_set, else derived
        bool atom_type_set = false;
        short prim_type = -1;  // -1: derived
    };
    RARE& rare()
    {
        if (m_rare == nullptr) m_rare = std::make_unique<RARE>();
        return *m_rare;
    }
    // The term lists share one block: room for m_cap_in input terms, then
    // for m_cap_out output terms.
    ITERM_PTR* in_terms() const { return static_cast<ITERM_PTR*>(m_terms); }
    OTERM_PTR* out_terms() const
    {
        return reinterpret_cast<OTERM_PTR*>(static_cast<char*>(m_terms) + m_cap_in * sizeof(ITERM_PTR));
    }
    // Room for at least this many terms of each side.
    void reserve_term_lists(size_t in, size_t out);
    void append_term(CDB_ATOM_ITERM* term);
    void append_term(CDB_ATOM_OTERM* term);
    std::string m_name;
    void* m_terms = nullptr;
    unsigned short m_num_in = 0, m_cap_in = 0, m_num_out = 0, m_cap_out = 0;
    std::unique_ptr<RARE> m_rare;
    // The netlist that made or adopted the atom, kept once it is deleted:
    // its tables hold the atom's instance name.
    CDB_ATOM_NETLIST* m_parent = nullptr;
    unsigned int m_cover = 0;  // cdb_cover_at
    int m_id;
    int m_location = -1;
    int m_location_element = 0;
    unsigned short m_traits = 0;
    short m_element_kind = -1;
    unsigned char m_kind = CDB_ATOM_KIND_LUT;
    signed char m_power_up = CDB_POWER_UP_UNKNOWN;
    bool m_cmp_generated : 1;
    bool m_modifiable : 1;
    bool m_pooled : 1;  // made in its netlist's store
    bool m_dont_care_set : 1;
    bool m_dont_care_value : 1;
    bool m_terms_on_heap : 1;        // m_terms from the heap, not the netlist's pages
    bool m_is_deleted : 1;           // by its netlist (get_parent_netlist null)
    bool m_loose_instance_name : 1;  // with no netlist: in the loose table
};

const std::string& CDB_ATOM_OTERM::get_net_name() const
{
    static const std::string s_none;
    if (m_net_is_atom_name) return m_atom->get_string_hpath();
    return m_has_net_name ? own_net_name() : s_none;
}

// Ends the life of an atom: a pooled one in place, any other with delete.
struct CDB_ATOM_DELETE
{
    void operator()(CDB_ATOM_NODE* atom) const
    {
        if (atom->m_pooled)
            atom->~CDB_ATOM_NODE();
        else
            delete atom;
    }
};
using CDB_ATOM_PTR = std::unique_ptr<CDB_ATOM_NODE, CDB_ATOM_DELETE>;

// The routed sinks of one net and the route node each leaves from, kept as
// a vector in ascending input-term uid: a map from sink to node index with
// the lookups of std::map. Sinks must be terms of a netlist (uid >= 0).
class CDB_RE_SINK_LEAVES
{
public:
    struct LEAF
    {
        const CDB_ATOM_ITERM* first;  // the sink
        int second;                   // its route node, -1 at the driver
        int uid;                      // first->get_uid(), the order
    };
    using iterator = LEAF*;
    using const_iterator = const LEAF*;

    CDB_RE_SINK_LEAVES() = default;
    CDB_RE_SINK_LEAVES(std::initializer_list<std::pair<const CDB_ATOM_ITERM*, int>> leaves)
    {
        for (const auto& l : leaves) (*this)[l.first] = l.second;
    }

    size_t size() const { return m_leaves.size(); }
    size_t capacity() const { return m_leaves.capacity(); }
    bool empty() const { return m_leaves.empty(); }
    void reserve(size_t n) { m_leaves.reserve(n); }
    // The same with room lent by the store.
    void reserve(size_t n, CDB_RE_ARRAY_STORE& store) { store.lend(m_leaves, n); }
    iterator begin() { return m_leaves.data(); }
    iterator end() { return m_leaves.data() + m_leaves.size(); }
    const_iterator begin() const { return m_leaves.data(); }
    const_iterator end() const { return m_leaves.data() + m_leaves.size(); }

    iterator find(const CDB_ATOM_ITERM* sink)
    {
        const iterator at = lower(sink);
        return at != end() && at->first == sink ? at : end();
    }
    const_iterator find(const CDB_ATOM_ITERM* sink) const { return const_cast<CDB_RE_SINK_LEAVES*>(this)->find(sink); }
    size_t count(const CDB_ATOM_ITERM* sink) const { return find(sink) != end() ? 1 : 0; }
    // Throws std::out_of_range for a sink without a leaf.
    int at(const CDB_ATOM_ITERM* sink) const;
    // The sink's node, inserted as 0 when it has none.
    int& operator[](const CDB_ATOM_ITERM* sink);
    size_t erase(const CDB_ATOM_ITERM* sink);
    // Replaces the leaves by these (sink, node) pairs, given in any order; a
    // sink named twice keeps its last node.
    void assign(const std::vector<std::pair<const CDB_ATOM_ITERM*, int>>& leaves);
    iterator erase(iterator it) { return m_leaves.erase(it); }
    // Drops the leaves for which pred(leaf) holds, keeping the order.
    template <class PRED>
    void remove_if(PRED pred)
    {
        m_leaves.erase(std::remove_if(m_leaves.begin(), m_leaves.end(), pred), m_leaves.end());
    }

    bool operator==(const CDB_RE_SINK_LEAVES& o) const;
    bool operator!=(const CDB_RE_SINK_LEAVES& o) const { return !(*this == o); }

private:
    static int uid_of(const CDB_ATOM_ITERM* sink);
    iterator lower(const CDB_ATOM_ITERM* sink);

    CDB_RE_ARRAY<LEAF> m_leaves;
};

// The routing of one net: a tree of routing elements from the driver; each
// routed sink names the tree node it leaves from.
struct CDB_RE_ROUTE_TREE
{
    struct NODE
    {
        unsigned int gid;
        int parent;  // -1 at the root
    };
    CDB_RE_ARRAY<NODE> nodes;  // a parent precedes its children
    CDB_RE_SINK_LEAVES sink_leaf;
};

// Routed nets: the route tree of each driving output term as the design file
// holds it, and the node view of the chip database (CDB_RE_ROUTING_BASE),
// built from the trees on its first use (or by cdb_build_routing_nodes) and
// edited through CDB_RE_ROUTING_MODIFIER. Edits of the node view do not flow back into the
// route trees; an editor's commit brings the trees in line with the atom
// netlist's routing registers instead (cdb_update_routes_at_routing_registers).
//
// The trees sit in a table indexed by the driver's uid (CDB_ATOM_OTERM::
// get_uid); a driver must be a term of a netlist. A tree's address stays
// while it exists, whatever other trees are made or erased.
class CDB_RE_ROUTING : public CDB_RE_ROUTING_BASE
{
public:
    // One routed net, as trees() yields it.
    using ENTRY = std::pair<const CDB_ATOM_OTERM*, const CDB_RE_ROUTE_TREE&>;
    class TREE_ITERATOR
    {
    public:
        TREE_ITERATOR(const CDB_RE_ROUTING* r, size_t at) : m_r(r), m_at(at) { skip(); }
        ENTRY operator*() const { return ENTRY(m_r->m_owner[m_at], m_r->tree_at(m_at)); }
        TREE_ITERATOR& operator++()
        {
            ++m_at;
            skip();
            return *this;
        }
        bool operator!=(const TREE_ITERATOR& o) const { return m_at != o.m_at; }
        bool operator==(const TREE_ITERATOR& o) const { return m_at == o.m_at; }

    private:
        void skip()
        {
            while (m_at < m_r->m_owner.size() && m_r->m_owner[m_at] == nullptr) ++m_at;
        }
        const CDB_RE_ROUTING* m_r;
        size_t m_at;
    };
    struct TREE_RANGE
    {
        const CDB_RE_ROUTING* r;
        TREE_ITERATOR begin() const { return TREE_ITERATOR(r, 0); }
        TREE_ITERATOR end() const { return TREE_ITERATOR(r, r->m_owner.size()); }
    };

    void commit_route_trees() override;
    // The driver's tree, made empty when it has none.
    CDB_RE_ROUTE_TREE& tree(const CDB_ATOM_OTERM* driver);
    // The same with room for this many nodes and sinks in all: room the
    // tree lacks is lent by the routing's own store (kept while the routing
    // lives), not taken from the heap per tree.
    CDB_RE_ROUTE_TREE& tree(const CDB_ATOM_OTERM* driver, size_t nodes, size_t sinks);
    // Keeps the room `store` lent to trees of this routing while the
    // routing lives, as its own store's.
    void adopt_store(CDB_RE_ARRAY_STORE& store) { m_store.adopt(store); }
    // The driver's tree, null when it has none.
    const CDB_RE_ROUTE_TREE* find_tree(const CDB_ATOM_OTERM* driver) const
    {
        return find_tree_of_uid(driver->get_uid());
    }
    // The same by the driver's uid.
    const CDB_RE_ROUTE_TREE* find_tree_of_uid(int uid) const
    {
        return uid >= 0 && static_cast<size_t>(uid) < m_owner.size() && m_owner[static_cast<size_t>(uid)] != nullptr
                   ? &tree_at(static_cast<size_t>(uid))
                   : nullptr;
    }
    size_t num_trees() const { return m_num_trees; }
    // The routed nets in ascending driver uid.
    TREE_RANGE trees() const { return TREE_RANGE{this}; }
    // Drops the driver's tree and frees its storage.
    void erase(const CDB_ATOM_OTERM* driver);
    // Drops every tree and frees their storage, the routing's own store
    // included; the node view is left as it is.
    void erase_all();

protected:
    // The nodes from the trees (cdb_build_routing_nodes); false unbound.
    bool build_nodes() override;

private:
    // The trees by driver uid in blocks of TREE_BLOCK; a block is made with
    // its first tree and kept while the routing lives.
    static constexpr size_t TREE_BLOCK = 1024;
    CDB_RE_ROUTE_TREE& tree_at(size_t uid) const { return m_trees[uid / TREE_BLOCK][uid % TREE_BLOCK]; }
    CDB_RE_ARRAY_STORE m_store;  // before the trees: it outlives them
    std::vector<std::unique_ptr<CDB_RE_ROUTE_TREE[]>> m_trees;
    std::vector<const CDB_ATOM_OTERM*> m_owner;  // by driver uid, null without a tree
    size_t m_num_trees = 0;
};

class CDB_ATOM_BLACKBOX;

class CDB_ATOM_NETLIST
{
public:
    // The netlist's own routing is bound to it.
    CDB_ATOM_NETLIST();
    CDB_ATOM_NETLIST(const CDB_ATOM_NETLIST&) = delete;
    CDB_ATOM_NETLIST& operator=(const CDB_ATOM_NETLIST&) = delete;
    ~CDB_ATOM_NETLIST();

    // A new atom; ids come in creation order, dense unless black-box child
    // netlists draw from the same range: a child's atoms take their ids from
    // the top netlist, so ids are unique over the hierarchy.
    CDB_ATOM_NODE* create_atom(CDB_ATOM_KIND kind, std::string name);
    // Room for this many more atoms and terms; `touch`: their memory faulted
    // in now (mem_page_chunk_touch).
    void reserve(size_t atoms, size_t iterms, size_t oterms, bool touch = false);
    // A black-box atom with an empty child netlist of its own.
    CDB_ATOM_BLACKBOX* create_blackbox(const std::string& name);
    CDB_ATOM_ITERM* add_iterm(CDB_ATOM_NODE* atom, int port_type, int index, const std::string& name);
    CDB_ATOM_OTERM* add_oterm(CDB_ATOM_NODE* atom, int port_type, int index, const std::string& name);
    // The same with a name from cdb_intern_port_name.
    CDB_ATOM_ITERM* add_iterm(CDB_ATOM_NODE* atom, int port_type, int index, const std::string* name);
    CDB_ATOM_OTERM* add_oterm(CDB_ATOM_NODE* atom, int port_type, int index, const std::string* name);
    // Room for this many more terms on the atom, and for this many more
    // sinks of the driver.
    static void reserve_terms(CDB_ATOM_NODE* atom, size_t iterms, size_t oterms);
    static void reserve_fanout(CDB_ATOM_OTERM* driver, size_t sinks);
    // Connects the sink to the driver (an input has at most one driver).
    // Only the two terms change: connections of other drivers and sinks may
    // be made on other threads meanwhile.
    void connect(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* sink);
    // Ties an undriven input to VCC or GND (GND reads as inverted).
    void tie_to_constant(CDB_ATOM_ITERM* sink, bool vcc);
    // Disconnects the sink from its driver or constant; false when it was
    // not connected.
    bool disconnect(CDB_ATOM_ITERM* sink);
    // Deletes an own atom: its input terms leave their drivers, its output
    // terms' sinks become undriven, hierarchy boundaries through it are
    // dropped, and nodes(), get_atom and the counts no longer see it. The
    // atom object stays allocated (get_parent_netlist null) until the netlist
    // goes, so no later atom takes its address; its id is never reused.
    // False for an atom that is not an own live atom.
    bool delete_atom(CDB_ATOM_NODE* atom);
    // Atoms deleted so far.
    size_t num_deleted_atoms() const { return m_deleted.size(); }
    // Makes `boundary`, the input term of a hierarchy port atom, the
    // boundary whose other side is `equivalent` (that port's output term):
    // flattened queries look through it.
    void set_hier_boundary(CDB_ATOM_ITERM* boundary, CDB_ATOM_OTERM* equivalent);

    // The netlist's own atoms.
    int num_atoms() const { return static_cast<int>(m_atoms.size()); }
    // One past the largest id of an own atom, live or deleted: the size of
    // a table indexed by atom id.
    int get_id_bound() const { return static_cast<int>(m_by_id_dense ? m_atoms.size() : m_by_id.size()); }
    // One past the largest term uid handed out over the hierarchy: the size
    // of a table indexed by CDB_ATOM_ITERM::get_uid (get_oterm_uid_bound:
    // CDB_ATOM_OTERM::get_uid).
    int get_iterm_uid_bound() const { return m_id_source->m_next_iterm_uid; }
    int get_oterm_uid_bound() const { return m_id_source->m_next_oterm_uid; }
    // The atom count of a traversal: LOCAL counts the own atoms, any other
    // traversal also those of black-box child netlists.
    size_t size(int traversal = 1) const;
    // An own atom by id, null when the netlist has none with that id.
    CDB_ATOM_NODE* get_atom(int id) const;
    // The atoms in the order of CDB_ATOM_ITERATOR<false> with the traversal:
    // LOCAL the own atoms in creation order, any other traversal with the
    // black-box child netlists entered (cdb_atom_iter.h).
    std::vector<CDB_ATOM_NODE*> nodes(int traversal = 1) const;
    // The own atoms in creation order.
    const std::vector<CDB_ATOM_PTR>& atom_list() const { return m_atoms; }
    // False for the netlist of a read-only design partition.
    bool is_modifiable() const { return m_modifiable; }
    void set_modifiable(bool on) { m_modifiable = on; }

    CDB_RE_ROUTING& get_routing() { return m_routing; }
    const CDB_RE_ROUTING& get_routing() const { return m_routing; }

    // Host-side API: gives every atom of the hierarchy that has no instance
    // name the instance of its hierarchical path ("a|b|c": instance "c"
    // under "b" under "a"), and every output term without one its atom's.
    // The names are owned by this netlist.
    void assign_instance_names();
    // The netlist's instance names.
    HDB_NAME_TABLE& get_name_table() { return m_names; }
    const HDB_NAME_TABLE& get_name_table() const { return m_names; }

private:
    friend class CDB_ATOM_OTERM;
    friend class CDB_ATOM_BATCH;
    static const HDB_INSTANCE_NAME* name_at(const CDB_NAME_ARRAY& names, int at)
    {
        return names.get(static_cast<size_t>(at));
    }
    CDB_ATOM_NODE* adopt(CDB_ATOM_PTR atom);
    // Leaves the dense mode: m_by_id from m_atoms.
    void make_id_table();
    int take_id();

    // The stores outlive the atoms and terms they hold.
    friend class CDB_ATOM_NODE;
    CDB_SLOT_PAGES m_term_slots;  // the atoms' term lists
    CDB_POOL<CDB_ATOM_NODE> m_atom_pool;
    CDB_POOL<CDB_ATOM_ITERM> m_iterm_pool;
    CDB_POOL<CDB_ATOM_OTERM> m_oterm_pool;
    std::vector<CDB_ATOM_PTR> m_atoms;
    std::vector<CDB_ATOM_PTR> m_deleted;
    CDB_RE_ROUTING m_routing;
    // Own atoms by id (null where the id belongs elsewhere in the hierarchy
    // or to a deleted atom); left empty while m_atoms is that table itself
    // (m_by_id_dense: the ids are 0, 1, ... in creation order, none deleted).
    std::vector<CDB_ATOM_NODE*> m_by_id;
    bool m_by_id_dense = true;
    // The netlist whose counter hands out ids: this one at the top.
    CDB_ATOM_NETLIST* m_id_source = this;
    int m_next_id = 0;
    int m_next_iterm_uid = 0;
    int m_next_oterm_uid = 0;
    bool m_modifiable = true;
    HDB_NAME_TABLE m_names;
    // The instance names of the atoms (by id) and of the output terms (by
    // uid) made here: none in a loaded design, all of them in a session.
    CDB_NAME_ARRAY m_atom_instance_names;
    CDB_NAME_ARRAY m_oterm_instance_names;
    // The net names of the output terms made here that are not their atom's
    // name, by uid.
    std::unordered_map<int, std::string> m_net_names;
};

// Atoms made in bulk. The batch fixes at once the order, ids, term uids and
// storage of its atoms, as create_atom, add_iterm and add_oterm would give
// them out one after the other; each atom is then made, with its terms in
// their order, on any thread (an atom and its terms by one thread). Every
// atom is made before the netlist is used again.
class CDB_ATOM_BATCH
{
public:
    // `terms`: each atom's numbers of input and output terms, in creation
    // order.
    CDB_ATOM_BATCH(CDB_ATOM_NETLIST& netlist, const std::vector<std::pair<unsigned int, unsigned int>>& terms);
    CDB_ATOM_BATCH(const CDB_ATOM_BATCH&) = delete;
    CDB_ATOM_BATCH& operator=(const CDB_ATOM_BATCH&) = delete;

    size_t size() const { return m_first.size() - 1; }
    size_t num_iterms() const { return m_first.back().first; }
    // Atom i, made or not yet.
    CDB_ATOM_NODE* atom(size_t i) const { return m_atoms + i; }
    // Where atom i's input terms start among the batch's, and the batch's
    // input term at a place; atom i's k-th output term. Made or not yet:
    // connections can be planned ahead.
    size_t iterm_offset(size_t i) const { return m_first[i].first; }
    CDB_ATOM_ITERM* iterm_at(size_t offset) const { return m_iterms + offset; }
    CDB_ATOM_OTERM* oterm(size_t i, size_t k) const { return m_oterms + m_first[i].second + k; }

    CDB_ATOM_NODE* make_atom(size_t i, CDB_ATOM_KIND kind, std::string name);
    // Gives atom i its name, for names made apart from the atoms.
    void set_name(size_t i, std::string name) { atom(i)->m_name = std::move(name); }
    // Atom i's next input or output term; `name` from cdb_intern_port_name.
    CDB_ATOM_ITERM* add_iterm(size_t i, int port_type, int index, const std::string* name);
    CDB_ATOM_OTERM* add_oterm(size_t i, int port_type, int index, const std::string* name);

private:
    CDB_ATOM_NETLIST& m_netlist;
    // Per atom and one past the last: its first input and output terms
    // among the batch's.
    std::vector<std::pair<unsigned int, unsigned int>> m_first;
    CDB_ATOM_NODE* m_atoms;
    CDB_ATOM_ITERM* m_iterms;
    CDB_ATOM_OTERM* m_oterms;
    void** m_slots;        // the term lists, in creation order
    size_t m_first_index;  // of the first atom in the netlist's atom list
    int m_first_id, m_first_iterm_uid, m_first_oterm_uid;
};

const HDB_INSTANCE_NAME* CDB_ATOM_NODE::get_instance_name() const
{
    if (m_parent != nullptr) return CDB_ATOM_NETLIST::name_at(m_parent->m_atom_instance_names, m_id);
    return m_loose_instance_name ? cdb_loose_instance_name(this) : nullptr;
}

const HDB_INSTANCE_NAME* CDB_ATOM_OTERM::get_instance_name() const
{
    if (m_in_netlist) return CDB_ATOM_NETLIST::name_at(m_atom->m_parent->m_oterm_instance_names, m_uid);
    return m_loose_instance_name ? cdb_loose_instance_name(this) : nullptr;
}

// A black box: an atom standing for a child netlist.
class CDB_ATOM_BLACKBOX : public CDB_ATOM_NODE
{
public:
    CDB_ATOM_BLACKBOX(int id, std::string name, std::unique_ptr<CDB_ATOM_NETLIST> child);
    ~CDB_ATOM_BLACKBOX() override;
    CDB_ATOM_NETLIST* get_child_netlist() const { return m_child.get(); }

private:
    std::unique_ptr<CDB_ATOM_NETLIST> m_child;
};

int cdb_get_max_atom_id_from_atom_netlist(const CDB_ATOM_NETLIST* netlist, int traversal = 1);

// Hierarchy look-through. For a boundary input term (of a hierarchy port):
// the output term on the other side, else null.
CDB_ATOM_OTERM* cdb_hier_get_equivalent_oterm(const CDB_ATOM_ITERM* iterm);
// For the output term of a hierarchy port: its boundary input term, else
// null.
CDB_ATOM_ITERM* cdb_hier_get_equivalent_iterm(const CDB_ATOM_OTERM* oterm);
// Whether the output term feeds a real sink: with CDB_TRAVERSE::FLATTEN a
// sink reached through hierarchy ports (see CDB_ATOM_FANOUT_ITERATOR), with
// LOCAL any direct sink.
bool cdb_is_connected(const CDB_ATOM_OTERM* oterm, int traversal);
