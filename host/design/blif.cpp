// BLIF importer: reads the first model of a BLIF file, with the models it
// instantiates flattened into it, and builds a placed and routed design on a
// device sized to fit.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string_view>

#include <oneapi/tbb/task_group.h>

#include "host/clk/clk.h"
#include "host/cut/cut_atom_util.h"
#include "host/design/design.h"
#include "host/design/design_file_text.h"
#include "host/design/placement.h"
#include "host/mem/mem.h"
#include "host/put/put.h"
#include "host/put/put_ranges.h"

namespace {

constexpr int l_sites_per_block = 10;
constexpr int l_default_period = 10000;

std::string l_str(std::string_view s) { return std::string(s); }

// White space of the C locale: ' ' and '\t' to '\r'.
bool l_space(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }

// The hash of a name, as the net table keeps it.
unsigned int l_name_hash(std::string_view name)
{
    return static_cast<unsigned int>(std::hash<std::string_view>()(name));
}

// Whether the physical line text[from, eol) (eol at its newline or the end)
// continues on the next one: a '\' ends it before any comment.
bool l_line_continues(const char* text, size_t from, size_t eol)
{
    size_t pos = eol;
    while (pos > from && text[pos - 1] != '\n') --pos;
    size_t end = eol;
    if (end > pos && text[end - 1] == '\r') --end;
    const void* hash = std::memchr(text + pos, '#', end - pos);
    if (hash != nullptr) end = static_cast<size_t>(static_cast<const char*>(hash) - text);
    return end > pos && text[end - 1] == '\\';
}

constexpr size_t l_piece_bytes = 1 << 16;        // text split on one thread at a time
constexpr size_t l_max_line = size_t{64} << 20;  // bytes of a physical line
constexpr size_t l_max_depth = 100;              // levels of .subckt nesting

enum L_DRIVER
{
    L_DRV_NONE = 0,
    L_DRV_INPUT,
    L_DRV_NAMES,
    L_DRV_LATCH,
    L_DRV_SUBCKT,
    L_DRV_TIE,
};

// Names view the file's text or the parser's store of hierarchical names;
// both outlive the parser's use of them.
struct L_NET
{
    std::string_view name;
    L_DRIVER driver = L_DRV_NONE;
    int driver_index = -1;
    int driver_line = 0;
    int first_use_line = 0;
    CDB_ATOM_OTERM* oterm = nullptr;
    unsigned int hash = 0;  // l_name_hash(name)
};

constexpr size_t l_max_lut_inputs = 6;

// The input nets of a .names, kept in place.
struct L_NAME_INPUTS
{
    int net[l_max_lut_inputs];
    unsigned char count = 0;
    size_t size() const { return count; }
    int operator[](size_t k) const { return net[k]; }
    void push_back(int id) { net[count++] = id; }
};

struct L_NAMES
{
    L_NAME_INPUTS inputs;
    int output;
    // The cover rows, interned once the .names is read (cdb_intern_cover).
    const std::vector<std::string>* cover = nullptr;
    int line;
};

struct L_LATCH
{
    int input, output;
    std::string_view type;  // "" for none
    int control;            // -1: the global clock
    int init;
    int line;
};

struct L_SUBCKT
{
    std::string_view model;
    std::vector<std::pair<std::string_view, int>> pins;
    int line;
};

// The pins of a RAM black box, as VTR names them: single_port_ram has
// clk, we, addr[K], data[K] and out[K]; dual_port_ram has clk and, per port
// P of 1 and 2, weP, addrP[K], dataP[K] and outP[K]. Each pin once; a bus
// has bits 0 to N-1; a port in use has an address, writes with both its
// write enable and data, reads with out, and does one or the other; the
// address buses, and the data and out buses, have one width each; the RAM
// has a clock and an output. The problem, or empty for a good list.
std::string l_ram_pin_problem(const L_SUBCKT& s)
{
    const std::string model(s.model);
    const bool dual = model == "dual_port_ram";
    const int ports = dual ? 2 : 1;
    enum
    {
        ADDR,
        DATA,
        OUT,
        BUSES
    };
    const char* const bus_names[BUSES] = {"addr", "data", "out"};
    std::vector<int> buses[2][BUSES];  // per port and bus: the bits given
    bool we[2] = {false, false}, clk = false;
    std::set<std::string_view> seen;
    auto port_suffix = [&](int port) { return dual ? std::to_string(port + 1) : std::string(); };
    for (const auto& pin : s.pins) {
        const std::string_view name = pin.first;
        if (!seen.insert(name).second) return "pin '" + l_str(name) + "' of " + model + " is connected twice";
        const size_t open = name.find('[');
        const std::string_view base = name.substr(0, open);
        int bit = -1;
        if (open != std::string_view::npos) {
            const std::string_view digits = name.substr(open + 1, name.size() - open - 2);
            bool ok = name.back() == ']' && !digits.empty() && digits.size() <= 6 && (digits[0] != '0' || digits.size() == 1);
            for (char c : digits) ok = ok && c >= '0' && c <= '9';
            if (!ok) return "pin '" + l_str(name) + "' of " + model + " is not NAME or NAME[BIT]";
            bit = std::stoi(l_str(digits));
        }
        bool known = false;
        if (base == "clk") {
            if (bit >= 0) return "pin '" + l_str(name) + "' of " + model + " is one bit: write clk";
            clk = known = true;
        }
        for (int port = 0; port < ports && !known; ++port) {
            const std::string suffix = port_suffix(port);
            if (base == "we" + suffix) {
                if (bit >= 0) return "pin '" + l_str(name) + "' of " + model + " is one bit: write we" + suffix;
                we[port] = known = true;
            }
            for (int b = 0; b < BUSES && !known; ++b)
                if (base == bus_names[b] + suffix) {
                    if (bit < 0)
                        return "pin '" + l_str(name) + "' of " + model + " is a bus: write " + l_str(name) + "[0], " +
                               l_str(name) + "[1], ...";
                    buses[port][b].push_back(bit);
                    known = true;
                }
        }
        if (!known) return "unknown pin '" + l_str(name) + "' of " + model;
    }
    if (!clk) return model + " without its clk pin";
    int width[BUSES] = {-1, -1, -1};
    bool reads = false;
    for (int port = 0; port < ports; ++port) {
        const std::string suffix = port_suffix(port);
        const std::string of_port = dual ? " of port " + suffix : std::string();
        std::vector<int>* bus = buses[port];
        const bool used = we[port] || !bus[ADDR].empty() || !bus[DATA].empty() || !bus[OUT].empty();
        if (!used) {
            if (!dual) return model + " without its addr pins";
            continue;
        }
        for (int b = 0; b < BUSES; ++b) {
            std::vector<int>& bits = bus[b];
            std::sort(bits.begin(), bits.end());
            for (size_t k = 0; k < bits.size(); ++k)
                if (bits[k] != static_cast<int>(k))
                    return model + " has pin " + bus_names[b] + suffix + "[" + std::to_string(bits.back()) +
                           "] but no " + bus_names[b] + suffix + "[" + std::to_string(k) + "]";
        }
        if (bus[ADDR].empty()) return model + " without its addr" + suffix + " pins" + of_port;
        if (we[port] && bus[DATA].empty()) return model + " has we" + suffix + " but no data" + suffix + " pins";
        if (!we[port] && !bus[DATA].empty()) return model + " has data" + suffix + " pins but no we" + suffix;
        if (!we[port] && bus[OUT].empty())
            return model + " port" + (dual ? " " + suffix : std::string()) + " neither writes (we" + suffix +
                   ", data" + suffix + ") nor reads (out" + suffix + ")";
        reads = reads || !bus[OUT].empty();
        // The address widths agree, and so do those of data and out, over
        // both ports.
        const int w[BUSES] = {static_cast<int>(bus[ADDR].size()), static_cast<int>(bus[DATA].size()),
                              static_cast<int>(bus[OUT].size())};
        for (int b = 0; b < BUSES; ++b) {
            if (w[b] == 0) continue;
            const int group = b == ADDR ? ADDR : DATA;
            if (width[group] >= 0 && width[group] != w[b])
                return model + " has " + std::to_string(w[b]) + " " + bus_names[b] + suffix + " pins, where " +
                       (group == ADDR ? "the other port's address has " : "its data and out buses have ") +
                       std::to_string(width[group]);
            width[group] = w[b];
        }
    }
    if (!reads) return model + " without out pins";
    return std::string();
}

enum L_ITEM_KIND
{
    L_ITEM_NAMES,
    L_ITEM_LATCH,
    L_ITEM_SUBCKT,
};

// What a logical line is, by its first word.
enum L_LINE_KIND : unsigned char
{
    L_LINE_ROW,  // no directive: a cover row
    L_LINE_NAMES,
    L_LINE_LATCH,
    L_LINE_SUBCKT,
    L_LINE_INPUTS,
    L_LINE_OUTPUTS,
    L_LINE_MODEL,
    L_LINE_END,
    L_LINE_BLACKBOX,
    L_LINE_OTHER,  // any other directive
};

L_LINE_KIND l_line_kind(std::string_view first)
{
    if (first[0] != '.') return L_LINE_ROW;
    static constexpr std::pair<std::string_view, L_LINE_KIND> kinds[] = {
        {".names", L_LINE_NAMES},   {".latch", L_LINE_LATCH},      {".subckt", L_LINE_SUBCKT},
        {".inputs", L_LINE_INPUTS}, {".outputs", L_LINE_OUTPUTS},  {".model", L_LINE_MODEL},
        {".end", L_LINE_END},       {".blackbox", L_LINE_BLACKBOX}};
    for (const auto& k : kinds)
        if (first == k.first) return k.second;
    return L_LINE_OTHER;
}

// Whether the words of a line are a cover row of a .names of n inputs.
bool l_cover_row(const std::string_view* t, size_t count, size_t n)
{
    if (n == 0) return count == 1 && (t[0] == "0" || t[0] == "1");
    if (count != 2 || t[0].size() != n || (t[1] != "0" && t[1] != "1")) return false;
    for (char c : t[0])
        if (c != '0' && c != '1' && c != '-') return false;
    return true;
}

// A word of the text.
struct L_WORD
{
    const char* text;
    size_t size;
};

// Memory about to be written, its pages faulted in ahead (on the host's
// threads): a hint, which does nothing where the system has no such call.
class L_PREFAULT
{
public:
    void add(const void* data, size_t bytes)
    {
        const uintptr_t page = 4096, at = reinterpret_cast<uintptr_t>(data);
        const uintptr_t last = (at + bytes) & ~(page - 1);
        for (uintptr_t first = (at + page - 1) & ~(page - 1); first < last; first += l_chunk)
            m_chunks.emplace_back(first, std::min<uintptr_t>(last, first + l_chunk));
    }
    size_t size() const { return m_chunks.size(); }
    // Faults in chunk k.
    void run(size_t k) const
    {
#ifdef MADV_POPULATE_WRITE
        ::madvise(reinterpret_cast<void*>(m_chunks[k].first), m_chunks[k].second - m_chunks[k].first,
                  MADV_POPULATE_WRITE);
#else
        (void)k;
#endif
    }

private:
    static constexpr uintptr_t l_chunk = 1 << 16;
    std::vector<std::pair<uintptr_t, uintptr_t>> m_chunks;
};

// The words of a logical line, with their hashes.
struct L_WORDS
{
    const L_WORD* first;
    const unsigned int* hash;
    size_t count;
    size_t size() const { return count; }
    std::string_view operator[](size_t k) const { return {first[k].text, first[k].size}; }
};

// Records of a trivial type, left uninitialized, with a range for each
// piece of the text: the pieces' threads fill their own and allocate nothing
// (their memory would stay with them after the parse). The ranges of
// consecutive pieces share allocations of up to l_block_bytes.
template <class T>
class L_PIECE_STORE
{
public:
    // Ranges of these sizes.
    void assign(const std::vector<size_t>& sizes)
    {
        release();
        constexpr size_t block = std::max<size_t>(1, l_block_bytes / sizeof(T));
        for (size_t k = 0; k < sizes.size();) {
            size_t end = k, total = 0;
            while (end < sizes.size() && (end == k || total + sizes[end] <= block)) total += sizes[end++];
            m_blocks.emplace_back(new T[total]);
            for (T* at = m_blocks.back().get(); k < end; at += sizes[k++]) m_pieces.push_back(at);
        }
    }
    void release()
    {
        std::vector<std::unique_ptr<T[]>>().swap(m_blocks);
        std::vector<T*>().swap(m_pieces);
    }
    T* piece(size_t k) { return m_pieces[k]; }
    const T* piece(size_t k) const { return m_pieces[k]; }

private:
    static constexpr size_t l_block_bytes = size_t{1} << 24;
    std::vector<std::unique_ptr<T[]>> m_blocks;
    std::vector<T*> m_pieces;
};

class L_PARSER
{
public:
    L_PARSER(std::string file, std::vector<std::string>* warnings) : m_file(std::move(file)), m_warnings(warnings)
    {
        rehash(16);
    }

    [[noreturn]] void fail(int line, const std::string& problem) const
    {
        throw DESIGN_INPUT_ERROR(m_file + ":" + std::to_string(line) + ": " + problem);
    }
    void warn(int line, const std::string& problem)
    {
        if (m_warnings != nullptr) m_warnings->push_back(m_file + ":" + std::to_string(line) + ": warning: " + problem);
    }

    // The net of a name that outlives the parser's nets (a view of the text,
    // the name store or a literal).
    int net(std::string_view name, int line) { return net(name, l_name_hash(name), line); }
    int net(std::string_view name, unsigned int hash, int line)
    {
        const size_t slot = find_slot(name, hash);
        if (m_net_slots[slot].id >= 0) return m_net_slots[slot].id;
        const int id = static_cast<int>(m_nets.size());
        m_nets.push_back(L_NET{name, L_DRV_NONE, -1, 0, line, nullptr, hash});
        m_net_slots[slot] = {name.data(), id, l_slot_tag(name, hash)};
        if (2 * m_nets.size() > m_slot_count) rehash(2 * m_slot_count);
        return id;
    }
    // The net of prefix + name, the name kept in the store when it is new.
    int net(const std::string& prefix, std::string_view name, int line)
    {
        if (prefix.empty()) return net(name, line);
        std::string full = prefix;
        full += name;
        const int id = m_net_slots[find_slot(full, l_name_hash(full))].id;
        if (id >= 0) return id;
        m_name_store.push_back(std::move(full));
        return net(std::string_view(m_name_store.back()), line);
    }
    int mark_use(int id, int line)
    {
        if (m_nets[static_cast<size_t>(id)].first_use_line == 0) m_nets[static_cast<size_t>(id)].first_use_line = line;
        return id;
    }
    void drive(int id, L_DRIVER kind, int index, int line)
    {
        L_NET& n = m_nets[static_cast<size_t>(id)];
        if (n.driver != L_DRV_NONE)
            fail(line, "signal '" + l_str(n.name) + "' is driven more than once (first driven at line " +
                           std::to_string(n.driver_line) + ")");
        n.driver = kind;
        n.driver_index = index;
        n.driver_line = line;
    }

    void parse();
    // Frees what only the parse reads: the words, lines and models.
    void release_lines()
    {
        m_words.release();
        m_hashes.release();
        m_lines.release();
        m_covers.release();
        m_cover_text.release();
        std::vector<KNOWN_COVER>().swap(m_known_covers);
        std::vector<size_t>().swap(m_line_start);
        std::vector<MODEL>().swap(m_models);
        m_model_index.clear();
        m_warned.clear();
    }
    // Frees the body's items, once the atoms are made of them.
    void release_items()
    {
        std::vector<L_NAMES>().swap(m_names);
        std::vector<L_LATCH>().swap(m_latches);
        std::vector<L_SUBCKT>().swap(m_subckts);
        std::vector<std::pair<L_ITEM_KIND, int>>().swap(m_items);
    }
    // Frees the table of nets by name; net() is not called after it.
    void release_net_table()
    {
        m_net_slots.reset();
        m_slot_count = 0;
    }
    // Frees the nets, the ports and the text and names they view.
    void release_nets()
    {
        std::vector<L_NET>().swap(m_nets);
        std::vector<int>().swap(m_inputs);
        std::vector<int>().swap(m_outputs);
        std::deque<std::string>().swap(m_name_store);
        m_text.release();
    }

    std::string m_file;
    std::vector<std::string>* m_warnings;
    std::string m_model;
    std::vector<L_NET> m_nets;
    // Nets by name: open addressing over a power-of-two table, at most half
    // full; a slot views its name and keeps a tag of it: the high half of its
    // hash and its size (l_tag_size for any size from there up).
    static constexpr unsigned int l_tag_size = 0xffff;
    static unsigned int l_slot_tag(std::string_view name, unsigned int hash)
    {
        return (hash & ~l_tag_size) | static_cast<unsigned int>(std::min<size_t>(name.size(), l_tag_size));
    }
    struct NET_SLOT
    {
        const char* text;
        int id;  // -1: empty
        unsigned int tag;
    };
    std::unique_ptr<NET_SLOT[]> m_net_slots;
    size_t m_slot_count = 0;
    size_t find_slot(std::string_view name, unsigned int hash) const
    {
        const size_t mask = m_slot_count - 1;
        const unsigned int tag = l_slot_tag(name, hash);
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const NET_SLOT& s = m_net_slots[slot];
            if (s.id < 0) return slot;
            if (s.tag != tag) continue;
            if ((tag & l_tag_size) < l_tag_size ? std::memcmp(s.text, name.data(), name.size()) == 0
                                                : m_nets[static_cast<size_t>(s.id)].name == name)
                return slot;
        }
    }
    // Brings the slot of a name of this hash closer ahead of its lookup.
    void prefetch_slot(unsigned int hash) const { __builtin_prefetch(&m_net_slots[hash & (m_slot_count - 1)]); }
    // Brings the name of the net in a name's first slot closer.
    void prefetch_name(unsigned int hash) const
    {
        const NET_SLOT& s = m_net_slots[hash & (m_slot_count - 1)];
        if (s.id >= 0) __builtin_prefetch(s.text);
    }
    void rehash(size_t size)
    {
        size_t capacity = 16;
        while (capacity < size) capacity *= 2;
        if (capacity <= m_slot_count) return;
        std::unique_ptr<NET_SLOT[]> old(new NET_SLOT[capacity]);
        std::fill(old.get(), old.get() + capacity, NET_SLOT{nullptr, -1, 0});
        old.swap(m_net_slots);
        const size_t old_count = m_slot_count;
        m_slot_count = capacity;
        for (size_t k = 0; k < old_count; ++k) {
            const NET_SLOT& s = old[k];
            if (s.id < 0) continue;
            size_t slot = m_nets[static_cast<size_t>(s.id)].hash & (capacity - 1);
            while (m_net_slots[slot].id >= 0) slot = (slot + 1) & (capacity - 1);
            m_net_slots[slot] = s;
        }
    }
    std::vector<int> m_inputs, m_outputs;
    std::vector<L_NAMES> m_names;
    std::vector<L_LATCH> m_latches;
    std::vector<L_SUBCKT> m_subckts;
    // The flattened body: the top model's items in file order, each .subckt
    // of a model the file defines replaced by that model's items.
    std::vector<std::pair<L_ITEM_KIND, int>> m_items;
    // Hierarchical instances by path, with their model names.
    std::map<std::string, std::string> m_instance_models;

private:
    // A model: its logical lines [first, end) from .model up to (without)
    // its .end.
    struct MODEL
    {
        std::string name;
        int line;
        size_t first, end;
        bool ended;
    };
    // Where a model's body is read: the prefix of its own signals ("" at the
    // top) and the parent's signal of each connected port.
    struct SCOPE
    {
        bool top;
        std::string prefix;
        std::map<std::string, int, std::less<>> ports;
        std::map<std::string, int, std::less<>> instances;  // per model, for the names
    };
    static constexpr unsigned int l_no_cover = ~0u;
    // A logical line: the number of its first physical line, its words in
    // its piece's and its kind.
    struct LINE
    {
        int number;
        unsigned int first, count;
        unsigned int cover;  // of a .names: its cover in the piece's, or l_no_cover
        L_LINE_KIND kind;
    };
    // The rows of a .names as read with its piece: their text, as
    // cdb_intern_cover keeps them and each but the first after a '\n', in
    // the piece's cover text. Only a cover of well-formed rows that ends
    // within the piece is ok, and its rows leave the piece's lines; the body
    // reads the rows of any other.
    struct COVER
    {
        size_t hash;  // of the text
        unsigned int offset, size, rows;
        bool ok;
    };
    // Covers by text, each interned once: open addressing over a
    // power-of-two table, at most half full.
    struct KNOWN_COVER
    {
        std::string_view text;
        size_t hash;
        const std::vector<std::string>* rows;  // null: empty
    };
    const std::vector<std::string>* known_cover(const COVER& c, size_t piece)
    {
        const std::string_view text(m_cover_text.piece(piece) + c.offset, c.size);
        size_t mask = m_known_covers.size() - 1;
        size_t at = c.hash & mask;
        for (; m_known_covers[at].rows != nullptr; at = (at + 1) & mask)
            if (m_known_covers[at].hash == c.hash && m_known_covers[at].text == text) return m_known_covers[at].rows;
        std::vector<std::string> rows;
        rows.reserve(c.rows);
        for (size_t from = 0; rows.size() < c.rows;) {
            const size_t eol = std::min(text.find('\n', from), text.size());
            rows.emplace_back(text.substr(from, eol - from));
            from = eol + 1;
        }
        const std::vector<std::string>* interned = cdb_intern_cover(rows);
        m_known_covers[at] = KNOWN_COVER{text, c.hash, interned};
        if (2 * ++m_known_count > m_known_covers.size()) {
            std::vector<KNOWN_COVER> old(2 * m_known_covers.size(), KNOWN_COVER{{}, 0, nullptr});
            old.swap(m_known_covers);
            mask = m_known_covers.size() - 1;
            for (const KNOWN_COVER& k : old) {
                if (k.rows == nullptr) continue;
                for (at = k.hash & mask; m_known_covers[at].rows != nullptr;) at = (at + 1) & mask;
                m_known_covers[at] = k;
            }
        }
        return interned;
    }
    size_t num_lines() const { return m_line_start.back(); }
    // Logical line i of the file; lines are mostly read in order, so the
    // piece of the last one is tried first.
    const LINE& line_at(size_t i) const
    {
        size_t k = m_line_piece;
        if (i < m_line_start[k] || i >= m_line_start[k + 1])
            k = static_cast<size_t>(std::upper_bound(m_line_start.begin(), m_line_start.end(), i) -
                                    m_line_start.begin()) -
                1;
        m_line_piece = k;
        return m_lines.piece(k)[i - m_line_start[k]];
    }
    L_WORDS words(size_t line) const
    {
        const LINE& l = line_at(line);
        return {m_words.piece(m_line_piece) + l.first, m_hashes.piece(m_line_piece) + l.first, l.count};
    }
    int scoped(const SCOPE& scope, std::string_view name, int line, bool is_use);
    // Word k of a line as a signal of the scope.
    int scoped(const SCOPE& scope, const L_WORDS& t, size_t k, int line, bool is_use)
    {
        if (!scope.top) return scoped(scope, t[k], line, is_use);
        const int id = net(t[k], t.hash[k], line);
        return is_use ? mark_use(id, line) : id;
    }
    void parse_body(size_t model, SCOPE& scope, std::vector<size_t>& open);
    void instantiate(const L_SUBCKT& s, const std::vector<std::string_view>& signals, size_t model, SCOPE& scope,
                     std::vector<size_t>& open);

    DESIGN_FILE_TEXT m_text;
    // The words of the text and their hashes (0 but for the words after a
    // directive), per piece of it.
    L_PIECE_STORE<L_WORD> m_words;
    L_PIECE_STORE<unsigned int> m_hashes;
    // The logical lines per piece of the text; those of piece k are lines
    // m_line_start[k] .. m_line_start[k + 1] of the file.
    L_PIECE_STORE<LINE> m_lines;
    // The covers of each piece's .names, and their text.
    L_PIECE_STORE<COVER> m_covers;
    L_PIECE_STORE<char> m_cover_text;
    std::vector<KNOWN_COVER> m_known_covers = std::vector<KNOWN_COVER>(64, KNOWN_COVER{{}, 0, nullptr});
    size_t m_known_count = 0;
    std::vector<size_t> m_line_start{0, 0};
    mutable size_t m_line_piece = 0;
    std::deque<std::string> m_name_store;
    int m_last_line = 1;
    std::vector<MODEL> m_models;
    std::map<std::string, size_t, std::less<>> m_model_index;
    std::set<std::string, std::less<>> m_warned;
};

void L_PARSER::parse()
{
    m_text.load(m_file, l_max_line);
    // Logical lines: comments stripped, '\' continuations joined; each keeps
    // the number of its first physical line. Words are split at the white
    // space of the C locale and never run across a continuation.
    const char* text = m_text.data();
    const size_t n = m_text.size();
    // Pieces of whole physical lines, each ending after a line that does not
    // continue, are split on the host's threads, each into words of its own.
    // A line that holds a search's start and runs on past l_max_line from
    // there is too long (a longer one always holds one).
    auto too_long = [&](size_t at) {
        fail(1 + static_cast<int>(std::count(text, text + at, '\n')),
             "line longer than " + std::to_string(l_max_line) + " bytes");
    };
    std::vector<size_t> cuts{0};
    for (size_t at = l_piece_bytes; at < n;) {
        const void* nl = std::memchr(text + at, '\n', std::min(n - at, l_max_line + 1));
        if (nl == nullptr) {
            if (n - at > l_max_line) too_long(at);
            break;
        }
        const size_t eol = static_cast<size_t>(static_cast<const char*>(nl) - text);
        if (eol - at > l_max_line) too_long(at);
        if (!l_line_continues(text, cuts.back(), eol)) {
            cuts.push_back(eol + 1);
            at = eol + 1 + l_piece_bytes;
        } else {
            at = eol + 1;
        }
    }
    if (cuts.back() < n || n == 0) cuts.push_back(n);
    const size_t pieces = cuts.size() - 1;
    // Room for what a piece can hold: a word or a logical line takes at
    // least one character and a separator, a .names line seven; a cover's
    // text is no longer than its rows.
    std::vector<size_t> room(pieces);
    for (size_t k = 0; k < pieces; ++k) room[k] = (cuts[k + 1] - cuts[k]) / 2 + 1;
    m_words.assign(room);
    m_hashes.assign(room);
    m_lines.assign(room);
    for (size_t k = 0; k < pieces; ++k) room[k] = (cuts[k + 1] - cuts[k]) / 7 + 1;
    m_covers.assign(room);
    for (size_t k = 0; k < pieces; ++k) room[k] = cuts[k + 1] - cuts[k];
    m_cover_text.assign(room);
    // What each piece holds: its logical and physical lines, its .names,
    // .latch and .model or .end lines, and its inputs.
    struct FILLED
    {
        size_t lines = 0;
        int physical = 0;
        std::array<size_t, 4> directives{0, 0, 0, 0};
        size_t nul = SIZE_MAX;  // the offset of its first NUL byte
    };
    std::vector<FILLED> filled(pieces);
    auto split = [&](size_t k) {
        const size_t from = cuts[k], to = cuts[k + 1];
        if (const void* nul = std::memchr(text + from, 0, to - from)) {
            filled[k].nul = static_cast<size_t>(static_cast<const char*>(nul) - text);
            return;
        }
        L_WORD* const words = m_words.piece(k);
        unsigned int* const hashes = m_hashes.piece(k);
        LINE* const lines = m_lines.piece(k);
        COVER* const covers = m_covers.piece(k);
        char* const cover_text = m_cover_text.piece(k);
        size_t word_count = 0, line_count = 0, cover_count = 0, text_size = 0;
        std::array<size_t, 4> counts{0, 0, 0, 0};
        // Line numbers count from the piece's start here; see below.
        int number = 0, start = 0;
        bool continued = false, directive = false;
        size_t line_words = 0;
        // The cover being read (the last of covers), its inputs and where
        // the words of its rows start.
        bool in_cover = false;
        size_t cover_inputs = 0, cover_words = 0;
        auto append = [&](std::string_view part) {
            std::memcpy(cover_text + text_size, part.data(), part.size());
            text_size += part.size();
        };
        // Closes the cover being read. Its rows, when it is ok, are read no
        // more: their lines are dropped, and the words of the line after
        // them move over theirs.
        auto close_cover = [&] {
            if (!in_cover) return;
            in_cover = false;
            COVER& c = covers[cover_count - 1];
            if (!c.ok) {
                text_size = c.offset;
                return;
            }
            c.size = static_cast<unsigned int>(text_size - c.offset);
            c.hash = std::hash<std::string_view>()(std::string_view(cover_text + c.offset, c.size));
            line_count -= c.rows;
            if (line_words == cover_words) return;
            std::copy(words + line_words, words + word_count, words + cover_words);
            std::copy(hashes + line_words, hashes + word_count, hashes + cover_words);
            word_count -= line_words - cover_words;
            line_words = cover_words;
        };
        // The logical line of the words from line_words on.
        auto end_line = [&] {
            const L_LINE_KIND kind = l_line_kind(std::string_view(words[line_words].text, words[line_words].size));
            if (kind != L_LINE_ROW) close_cover();
            const L_WORDS t{words + line_words, hashes + line_words, word_count - line_words};
            LINE l{start, static_cast<unsigned int>(line_words), static_cast<unsigned int>(t.size()), l_no_cover, kind};
            if (kind == L_LINE_ROW) {
                if (in_cover && covers[cover_count - 1].ok) {
                    COVER& c = covers[cover_count - 1];
                    const std::string_view row[2] = {t[0], t.size() >= 2 ? t[1] : std::string_view()};
                    if (l_cover_row(row, t.size(), cover_inputs)) {
                        if (c.rows > 0) append("\n");
                        append(row[0]);
                        if (cover_inputs > 0) {
                            append(" ");
                            append(row[1]);
                        }
                        ++c.rows;
                    } else {
                        c.ok = false;
                    }
                }
            } else {
                if (kind == L_LINE_NAMES) {
                    l.cover = static_cast<unsigned int>(cover_count);
                    covers[cover_count++] = COVER{0, static_cast<unsigned int>(text_size), 0, 0,
                                                  t.size() >= 2 && t.size() - 2 <= l_max_lut_inputs};
                    cover_inputs = t.size() >= 2 ? t.size() - 2 : 0;
                    cover_words = word_count;
                    in_cover = true;
                }
                counts[0] += kind == L_LINE_NAMES ? 1 : 0;
                counts[1] += kind == L_LINE_LATCH ? 1 : 0;
                counts[2] += kind == L_LINE_MODEL || kind == L_LINE_END ? 1 : 0;
                counts[3] += kind == L_LINE_INPUTS ? t.size() - 1 : 0;
            }
            lines[line_count++] = l;
        };
        for (size_t pos = from; pos < to;) {
            const void* nl = std::memchr(text + pos, '\n', to - pos);
            const size_t eol = nl == nullptr ? to : static_cast<size_t>(static_cast<const char*>(nl) - text);
            ++number;
            size_t end = eol;
            if (end > pos && text[end - 1] == '\r') --end;
            const void* hash = std::memchr(text + pos, '#', end - pos);
            if (hash != nullptr) end = static_cast<size_t>(static_cast<const char*>(hash) - text);
            if (!continued) {
                start = number;
                line_words = word_count;
            }
            continued = end > pos && text[end - 1] == '\\';
            if (continued) --end;
            for (size_t i = pos; i < end;) {
                while (i < end && l_space(text[i])) ++i;
                const size_t word = i;
                while (i < end && !l_space(text[i])) ++i;
                if (i > word) {
                    // Only the words after a directive are looked up by name.
                    const bool first = word_count == line_words;
                    if (first) directive = text[word] == '.';
                    words[word_count] = L_WORD{text + word, i - word};
                    hashes[word_count] =
                        directive && !first ? l_name_hash(std::string_view(text + word, i - word)) : 0u;
                    ++word_count;
                }
            }
            if (!continued && word_count > line_words) end_line();
            pos = eol + 1;
        }
        if (continued && word_count > line_words) end_line();
        // A cover open at the end may go on in the next piece.
        if (in_cover) {
            covers[cover_count - 1].ok = false;
            close_cover();
        }
        filled[k].lines = line_count;
        filled[k].physical = number;
        filled[k].directives = counts;
    };
    put_for_ranges(pieces, size_t{1}, [&](size_t first, size_t last) {
        for (size_t k = first; k < last; ++k) split(k);
    });
    // The text ends at its first NUL byte.
    for (const FILLED& f : filled)
        if (f.nul != SIZE_MAX) fail(1 + static_cast<int>(std::count(text, text + f.nul, '\n')), "NUL byte in the text");
    // The pieces' lines stay where they are, numbered from the file's start.
    std::vector<int> first_number(pieces, 0);
    m_line_start.assign(1, 0);
    int number = 0;
    for (size_t k = 0; k < pieces; ++k) {
        first_number[k] = number;
        number += filled[k].physical;
        m_line_start.push_back(m_line_start.back() + filled[k].lines);
    }
    m_last_line = std::max(number, 1);
    // About a net per driver (a .names, a .latch or an input), and at most
    // one per line. The body's items are as many as the file's directives
    // of their kinds (models instantiated more than once grow them further).
    size_t names = 0, latches = 0, drivers = 0;
    for (const FILLED& f : filled) {
        names += f.directives[0];
        latches += f.directives[1];
        drivers += f.directives[0] + f.directives[1] + f.directives[3];
    }
    // The table of nets by name is new: it is cleared on the host's threads,
    // as the lines are renumbered.
    size_t slots = 16;
    while (slots < 2 * drivers + 2) slots *= 2;
    m_net_slots.reset(new NET_SLOT[slots]);
    m_slot_count = slots;
    constexpr size_t slot_range = size_t{1} << 14;
    const size_t slot_ranges = (slots + slot_range - 1) / slot_range;
    m_nets.reserve(static_cast<size_t>(number) + 2);
    m_names.reserve(names);
    m_latches.reserve(latches);
    m_items.reserve(names + latches);
    // The body writes those records one at a time: their pages are faulted
    // in ahead on the host's threads too.
    L_PREFAULT prefault;
    prefault.add(m_nets.data(), std::min(drivers, m_nets.capacity()) * sizeof(L_NET));
    prefault.add(m_names.data(), names * sizeof(L_NAMES));
    prefault.add(m_latches.data(), latches * sizeof(L_LATCH));
    prefault.add(m_items.data(), (names + latches) * sizeof(m_items[0]));
    put_for_ranges(pieces + slot_ranges + prefault.size(), size_t{1}, [&](size_t first, size_t last) {
        for (size_t k = first; k < last; ++k) {
            if (k < pieces) {
                LINE* const lines = m_lines.piece(k);
                for (size_t i = 0; i < filled[k].lines; ++i) lines[i].number += first_number[k];
            } else if (k < pieces + slot_ranges) {
                const size_t from = (k - pieces) * slot_range;
                std::fill(m_net_slots.get() + from, m_net_slots.get() + std::min(slots, from + slot_range),
                          NET_SLOT{nullptr, -1, 0});
            } else {
                prefault.run(k - pieces - slot_ranges);
            }
        }
    });

    // The models. Text before the first model is an error; text between
    // models is ignored. A model is read only when it is used. Past the
    // first model, only the pieces with .model or .end lines are looked at.
    bool in_model = false;
    for (size_t k = 0; k < pieces; ++k) {
        if (!m_models.empty() && filled[k].directives[2] == 0) continue;
        for (size_t i = m_line_start[k]; i < m_line_start[k + 1]; ++i) {
            const LINE& l = line_at(i);
            const int line = l.number;
            const L_WORDS t = words(i);
            if (l.kind == L_LINE_MODEL) {
                if (in_model) fail(line, ".model inside model '" + m_models.back().name + "' (no .end before it)");
                const std::string name = t.size() >= 2 ? l_str(t[1]) : "";
                if (!m_model_index.emplace(name, m_models.size()).second)
                    fail(line, "model '" + name + "' is defined more than once");
                m_models.push_back(MODEL{name, line, i, num_lines(), false});
                in_model = true;
            } else if (in_model && l.kind == L_LINE_END) {
                m_models.back().end = i;
                m_models.back().ended = true;
                in_model = false;
            } else if (m_models.empty()) {
                if (l.kind == L_LINE_ROW) fail(line, "unexpected text '" + l_str(t[0]) + "' outside a .names cover");
                fail(line, "directive '" + l_str(t[0]) + "' before .model");
            }
        }
    }
    if (m_models.empty()) fail(m_last_line, "no .model in the file");
    m_model = m_models.front().name;
    SCOPE top{true, "", {}, {}};
    std::vector<size_t> open{0};
    parse_body(0, top, open);
}

int L_PARSER::scoped(const SCOPE& scope, std::string_view name, int line, bool is_use)
{
    auto it = scope.ports.find(name);
    if (it == scope.ports.end()) {
        const int id = net(scope.prefix, name, line);
        return is_use ? mark_use(id, line) : id;
    }
    L_NET& n = m_nets[static_cast<size_t>(it->second)];
    if (is_use && n.first_use_line == 0) n.first_use_line = line;
    return it->second;
}

void L_PARSER::parse_body(size_t model, SCOPE& scope, std::vector<size_t>& open)
{
    const MODEL& m = m_models[model];
    L_NAMES* names = nullptr;       // the .names whose cover rows follow
    std::vector<std::string> rows;  // its rows so far
    const auto end_cover = [&] {
        if (names == nullptr) return;
        names->cover = cdb_intern_cover(rows);
        rows.clear();
        names = nullptr;
    };
    // At the top, the net slots of the signals a few directives ahead are
    // fetched, and the names of those nearer.
    constexpr size_t slots_ahead = 8, names_ahead = 4;
    auto prefetch = [&](size_t at, bool slots) {
        if (at >= m.end) return;
        const L_WORDS t = words(at);
        if (line_at(at).kind == L_LINE_ROW) return;
        for (size_t k = 1; k < t.size() && k <= l_max_lut_inputs + 1; ++k) {
            if (slots)
                prefetch_slot(t.hash[k]);
            else
                prefetch_name(t.hash[k]);
        }
    };
    for (size_t i = m.first + 1; i < m.end; ++i) {
        if (scope.top) {
            prefetch(i + slots_ahead, true);
            prefetch(i + names_ahead, false);
        }
        const LINE& logical = line_at(i);
        const size_t piece = m_line_piece;
        const int line = logical.number;
        const L_WORDS t = words(i);
        if (logical.kind == L_LINE_ROW) {
            if (names == nullptr) fail(line, "unexpected text '" + l_str(t[0]) + "' outside a .names cover");
            const size_t n = names->inputs.size();
            std::string row(t[0]);
            if (n > 0 && t.size() >= 2) {
                row += ' ';
                row += t[1];
            }
            bool ok = n == 0 ? (t.size() == 1 && (t[0] == "0" || t[0] == "1"))
                             : (t.size() == 2 && t[0].size() == n && (t[1] == "0" || t[1] == "1"));
            if (ok && n > 0)
                for (char c : t[0]) ok = ok && (c == '0' || c == '1' || c == '-');
            if (!ok)
                fail(line, "cover row '" + row + "' does not match the " + std::to_string(n) + " inputs of .names " +
                               l_str(m_nets[static_cast<size_t>(names->output)].name));
            rows.push_back(std::move(row));
            continue;
        }
        end_cover();
        const std::string_view d = t[0];
        if (logical.kind == L_LINE_INPUTS) {
            // An instance's ports are its parent's signals (see instantiate).
            if (!scope.top) continue;
            for (size_t k = 1; k < t.size(); ++k) {
                const int id = net(t[k], t.hash[k], line);
                drive(id, L_DRV_INPUT, static_cast<int>(m_inputs.size()), line);
                m_inputs.push_back(id);
            }
        } else if (logical.kind == L_LINE_OUTPUTS) {
            if (!scope.top) continue;
            for (size_t k = 1; k < t.size(); ++k) m_outputs.push_back(mark_use(net(t[k], t.hash[k], line), line));
        } else if (logical.kind == L_LINE_NAMES) {
            if (t.size() < 2) fail(line, ".names without an output");
            const size_t n = t.size() - 2;
            if (n > l_max_lut_inputs)
                fail(line, ".names with " + std::to_string(n) +
                               " inputs: map the netlist to 6-input LUTs first (for example with ABC's 'if -K 6')");
            L_NAMES nm;
            for (size_t k = 1; k + 1 < t.size(); ++k) nm.inputs.push_back(scoped(scope, t, k, line, true));
            nm.output = scoped(scope, t, t.size() - 1, line, false);
            nm.line = line;
            drive(nm.output, L_DRV_NAMES, static_cast<int>(m_names.size()), line);
            m_items.emplace_back(L_ITEM_NAMES, static_cast<int>(m_names.size()));
            m_names.push_back(std::move(nm));
            names = &m_names.back();
            const COVER* c = logical.cover == l_no_cover ? nullptr : &m_covers.piece(piece)[logical.cover];
            if (c != nullptr && c->ok) {
                // Its rows were read with the piece.
                names->cover = known_cover(*c, piece);
                names = nullptr;
            }
        } else if (logical.kind == L_LINE_LATCH) {
            if (t.size() < 3 || t.size() > 6)
                fail(line, ".latch needs an input, an output and optionally a type, a control and an init value");
            L_LATCH l{scoped(scope, t, 1, line, true), scoped(scope, t, 2, line, false), "", -1, 3, line};
            size_t k = 3;
            auto is_type = [](std::string_view s) {
                return s == "fe" || s == "re" || s == "ah" || s == "al" || s == "as";
            };
            if (t.size() >= 5) {
                if (!is_type(t[3])) fail(line, "unknown latch type '" + l_str(t[3]) + "'");
                if (t[3] == "as") fail(line, "asynchronous latches (type 'as') are not supported");
                l.type = t[3];
                if (t[4] != "NIL") l.control = scoped(scope, t, 4, line, true);
                k = 5;
            } else if (t.size() == 4 && is_type(t[3])) {
                fail(line, "latch type '" + l_str(t[3]) + "' without a control signal");
            }
            if (k < t.size()) {
                if (t[k].size() != 1 || t[k][0] < '0' || t[k][0] > '3')
                    fail(line, "latch init value '" + l_str(t[k]) + "' is not 0, 1, 2 or 3");
                l.init = t[k][0] - '0';
                ++k;
            }
            if (k != t.size()) fail(line, "unexpected '" + l_str(t[k]) + "' after the .latch fields");
            drive(l.output, L_DRV_LATCH, static_cast<int>(m_latches.size()), line);
            m_items.emplace_back(L_ITEM_LATCH, static_cast<int>(m_latches.size()));
            m_latches.push_back(l);
        } else if (logical.kind == L_LINE_SUBCKT) {
            if (t.size() < 2) fail(line, ".subckt without a model");
            L_SUBCKT s{t[1], {}, line};
            std::vector<std::string_view> signals;
            for (size_t k = 2; k < t.size(); ++k) {
                const size_t eq = t[k].find('=');
                if (eq == std::string_view::npos || eq == 0 || eq + 1 == t[k].size())
                    fail(line, "subckt connection '" + l_str(t[k]) + "' is not PIN=SIGNAL");
                s.pins.emplace_back(t[k].substr(0, eq), -1);
                signals.push_back(t[k].substr(eq + 1));
            }
            // RAM black boxes become atoms; a model the file defines is
            // flattened in place; any other model is rejected.
            if (s.model == "single_port_ram" || s.model == "dual_port_ram") {
                const std::string problem = l_ram_pin_problem(s);
                if (!problem.empty()) fail(line, problem);
                for (size_t k = 0; k < s.pins.size(); ++k) {
                    const bool is_out = s.pins[k].first.compare(0, 3, "out") == 0;
                    s.pins[k].second = scoped(scope, signals[k], line, !is_out);
                }
                m_items.emplace_back(L_ITEM_SUBCKT, static_cast<int>(m_subckts.size()));
                m_subckts.push_back(s);
                continue;
            }
            auto def = m_model_index.find(s.model);
            if (def == m_model_index.end())
                fail(line, ".subckt of model '" + l_str(s.model) + "', which the file does not define");
            instantiate(s, signals, def->second, scope, open);
        } else {
            // Directives that carry logic, state or more netlist cannot be
            // skipped without changing the design; the rest carry nothing
            // the stand-in uses.
            struct REFUSED
            {
                std::string_view directive, what, fix;
            };
            static constexpr REFUSED refused[] = {
                {".gate", "a library cell",
                 "write the BLIF without '-gates', or map the netlist to LUTs first (for example with ABC's 'if -K 6')"},
                {".mlatch", "a library latch", "write the BLIF without '-gates', with '.latch' for the registers"},
                {".exdc", "an external don't-care network", "write the BLIF without it"},
                {".start_kiss", "a state machine", "encode it into logic first"},
                {".search", "a netlist in another file", "flatten the netlist into one file"},
                {".conn", "a direct connection", "write it as a buffer: '.names A B' with the row '1 1'"},
            };
            for (const REFUSED& r : refused)
                if (d == r.directive)
                    fail(line, "directive '" + l_str(d) + "' (" + std::string(r.what) + ") is not supported: " +
                                   std::string(r.fix));
            if (m_warned.insert(l_str(d)).second) warn(line, "directive '" + l_str(d) + "' is not used; skipped");
        }
    }
    end_cover();
    if (!m.ended) fail(m_last_line, "unexpected end of file: no .end");
}

void L_PARSER::instantiate(const L_SUBCKT& s, const std::vector<std::string_view>& signals, size_t model, SCOPE& scope,
                           std::vector<size_t>& open)
{
    const std::string model_name(s.model);
    if (std::find(open.begin(), open.end(), model) != open.end())
        fail(s.line, ".subckt of model '" + model_name + "' inside itself (recursive hierarchy)");
    if (open.size() >= l_max_depth)
        fail(s.line,
             ".subckt of model '" + model_name + "' nested more than " + std::to_string(l_max_depth) + " levels deep");
    const MODEL& m = m_models[model];
    // The model's ports, from its .inputs and .outputs.
    std::set<std::string_view> inputs, outputs;
    for (size_t i = m.first + 1; i < m.end; ++i) {
        const L_WORDS t = words(i);
        const L_LINE_KIND kind = line_at(i).kind;
        if (kind == L_LINE_BLACKBOX)
            fail(s.line, ".subckt of model '" + model_name + "', a black box the importer cannot place");
        for (size_t k = 1; k < t.size(); ++k) {
            if (kind == L_LINE_INPUTS) inputs.insert(t[k]);
            if (kind == L_LINE_OUTPUTS) outputs.insert(t[k]);
        }
    }
    const int k = scope.instances[model_name]++;
    // Instances are named model_k (the k-th of the model in its parent) and
    // nested with the host's hierarchy separator.
    SCOPE inner{false, scope.prefix + model_name + "_" + std::to_string(k) + "|", {}, {}};
    m_instance_models[inner.prefix.substr(0, inner.prefix.size() - 1)] = model_name;
    for (size_t i = 0; i < s.pins.size(); ++i) {
        const std::string_view pin = s.pins[i].first;
        const bool in = inputs.count(pin) != 0;
        if (!in && outputs.count(pin) == 0) fail(s.line, "model '" + model_name + "' has no port '" + l_str(pin) + "'");
        if (inner.ports.count(pin) != 0)
            fail(s.line, "port '" + l_str(pin) + "' of model '" + model_name + "' is connected twice");
        inner.ports.emplace(l_str(pin), scoped(scope, signals[i], s.line, in));
    }
    open.push_back(model);
    parse_body(model, inner, open);
    open.pop_back();
}

// A set of names kept elsewhere (the set only views them): open addressing
// over a power-of-two table, at most three quarters full.
class L_NAME_SET
{
public:
    explicit L_NAME_SET(size_t expected) { rebuild(expected); }
    // The slot of a name of this hash: its own when the set has it, else
    // where insert puts it.
    size_t find(std::string_view name, size_t hash) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            const SLOT& s = m_slots[at];
            if (s.text == nullptr ||
                (s.hash == static_cast<unsigned int>(hash) && std::string_view(s.text, s.size) == name))
                return at;
        }
    }
    bool taken(size_t slot) const { return m_slots[slot].text != nullptr; }
    // Brings the first slot of a name of this hash closer ahead of its find.
    void prefetch(size_t hash) const { __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]); }
    // Adds a name the set does not have at the slot find gave for it, with
    // nothing inserted in between.
    void insert(size_t slot, size_t hash, std::string_view name)
    {
        m_slots[slot] = SLOT{name.data(), static_cast<unsigned int>(name.size()), static_cast<unsigned int>(hash)};
        if (4 * ++m_size > 3 * m_slots.size()) rebuild(2 * m_size);
    }

private:
    struct SLOT
    {
        const char* text;  // null: empty
        unsigned int size, hash;
    };
    void rebuild(size_t n)
    {
        size_t capacity = 16;
        while (3 * capacity < 4 * n) capacity *= 2;
        std::vector<SLOT> old(capacity, SLOT{nullptr, 0, 0});
        old.swap(m_slots);
        for (const SLOT& s : old) {
            if (s.text == nullptr) continue;
            size_t at = s.hash & (capacity - 1);
            while (m_slots[at].text != nullptr) at = (at + 1) & (capacity - 1);
            m_slots[at] = s;
        }
    }
    std::vector<SLOT> m_slots;
    size_t m_size = 0;
};

int l_ram_port_type(std::string_view pin, bool& is_output)
{
    is_output = pin.compare(0, 3, "out") == 0;
    if (is_output) return DB_OPORT_REG_OUT;
    if (pin == "clk") return DB_IPORT_CLK0;
    if (pin.compare(0, 2, "we") == 0) return DB_IPORT_WE;
    if (pin.compare(0, 4, "addr") == 0) return DB_IPORT_ADDR;
    if (pin.compare(0, 4, "data") == 0) return DB_IPORT_DATA;
    return -1;
}

}  // namespace

static std::unique_ptr<DESIGN> l_blif_import(const std::string& path, const BLIF_IMPORT_OPTIONS& options,
                                             std::vector<std::string>* warnings)
{
    std::vector<std::string> local_warnings;
    L_PARSER p(path, &local_warnings);
    p.parse();
    p.release_lines();

    auto d = std::make_unique<DESIGN>();
    d->name = p.m_model;
    d->atoms = std::make_unique<CDB_ATOM_NETLIST>();
    d->corners = design_default_timing_model();
    for (const auto& instance : p.m_instance_models) d->instances[instance.first].component = instance.second;
    CDB_ATOM_NETLIST& nl = *d->atoms;
    // Clock nets: latch controls and RAM clocks, in order of appearance; the
    // global clock is the only one when there is exactly one, else "clk".
    std::vector<int> clock_nets;
    auto add_clock = [&](int net) {
        if (std::find(clock_nets.begin(), clock_nets.end(), net) == clock_nets.end()) clock_nets.push_back(net);
    };
    bool needs_global = false;
    for (const auto& item : p.m_items) {
        if (item.first == L_ITEM_LATCH) {
            const L_LATCH& l = p.m_latches[static_cast<size_t>(item.second)];
            if (l.control >= 0)
                add_clock(l.control);
            else
                needs_global = true;
        } else if (item.first == L_ITEM_SUBCKT) {
            for (const auto& pin : p.m_subckts[static_cast<size_t>(item.second)].pins)
                if (pin.first == "clk") add_clock(pin.second);
        }
    }
    int global_clock = -1;
    if (needs_global) {
        if (clock_nets.size() == 1) {
            global_clock = clock_nets.front();
        } else {
            global_clock = p.net("clk", 0);
            add_clock(global_clock);
        }
    }

    // Atoms: input pads, the implicit clock pad, the body in file order, ties
    // for undriven signals, then output pads. Their order, names and term
    // counts are settled first, in that order; the atoms and their terms are
    // then made on the host's threads in room the netlist sets aside.
    const bool clock_pad = global_clock >= 0 && p.m_nets[static_cast<size_t>(global_clock)].driver == L_DRV_NONE &&
                           p.m_nets[static_cast<size_t>(global_clock)].first_use_line == 0;
    if (clock_pad) p.m_nets[static_cast<size_t>(global_clock)].driver = L_DRV_INPUT;
    const size_t first_item = p.m_inputs.size() + (clock_pad ? 1 : 0);
    const size_t first_tie = first_item + p.m_items.size();
    // The names of the pads and the body, made meanwhile by a task of the
    // host's threads (the atoms' making allocates nothing from the heap). The
    // pads and the body but the RAMs take their nets' names.
    std::vector<std::string> names;
    tbb::task_group naming;
    // The names of atoms [first, last) of the pads and the body, `ram` the
    // number of RAMs before them.
    auto name_range = [&](size_t first, size_t last, size_t ram) {
        for (size_t i = first; i < last; ++i) {
            if (i < first_item) {
                names[i] = p.m_nets[static_cast<size_t>(i < p.m_inputs.size() ? p.m_inputs[i] : global_clock)].name;
                continue;
            }
            const auto& item = p.m_items[i - first_item];
            if (item.first == L_ITEM_NAMES)
                names[i] = p.m_nets[static_cast<size_t>(p.m_names[static_cast<size_t>(item.second)].output)].name;
            else if (item.first == L_ITEM_LATCH)
                names[i] = p.m_nets[static_cast<size_t>(p.m_latches[static_cast<size_t>(item.second)].output)].name;
            else
                names[i] = l_str(p.m_subckts[static_cast<size_t>(item.second)].model) + "_" + std::to_string(ram++);
        }
    };
    // In ranges on the host's threads, each told its RAMs' first number.
    auto name_body = [&] {
        constexpr size_t range = 4096;
        names.resize(first_tie);
        std::vector<size_t> rams_before(first_tie / range + 1, 0);
        for (size_t i = first_item, rams = 0; i < first_tie; ++i) {
            if (i % range == 0) rams_before[i / range] = rams;
            rams += p.m_items[i - first_item].first == L_ITEM_SUBCKT ? 1 : 0;
        }
        put_for_ranges(first_tie, range,
                       [&](size_t first, size_t last) { name_range(first, last, rams_before[first / range]); });
    };
    // Bad input found meanwhile throws: the task, which reads the locals
    // above, ends before they go.
    struct L_AWAIT
    {
        tbb::task_group& group;
        ~L_AWAIT()
        {
            try {
                group.wait();
            } catch (...) {
            }
        }
    } await_naming{naming};
    const bool name_apart = PUT_PROCESSOR_MANAGER::get_max_threads(0) > 1;
    if (name_apart) naming.run(name_body);
    const std::string* const port_o = cdb_intern_port_name("o");
    const std::string* const port_i = cdb_intern_port_name("i");
    const std::string* const port_out = cdb_intern_port_name("out");
    const std::string* const port_d = cdb_intern_port_name("d");
    const std::string* const port_clk = cdb_intern_port_name("clk");
    const std::string* const port_q = cdb_intern_port_name("q");
    std::vector<const std::string*> port_in;
    for (size_t k = 0; k <= 6; ++k) port_in.push_back(cdb_intern_port_name("in[" + std::to_string(k) + "]"));
    // Input and output term counts per atom. A RAM's pins are checked, and
    // its outputs drive their nets, in item order.
    std::vector<std::pair<unsigned int, unsigned int>> terms(first_tie, {0, 1});
    struct RAM_PIN
    {
        int net, type, index;
        bool is_out;
        const std::string* port;
    };
    struct RAM
    {
        size_t atom, first_pin;
        std::string name;
    };
    std::vector<RAM_PIN> ram_pins;
    std::vector<RAM> rams_made;
    for (size_t i = 0; i < p.m_items.size(); ++i) {
        const auto& item = p.m_items[i];
        if (item.first == L_ITEM_NAMES) {
            terms[first_item + i] = {
                static_cast<unsigned int>(p.m_names[static_cast<size_t>(item.second)].inputs.size()), 1};
        } else if (item.first == L_ITEM_LATCH) {
            terms[first_item + i] = {2, 1};
        } else {
            const L_SUBCKT& s = p.m_subckts[static_cast<size_t>(item.second)];
            rams_made.push_back(
                {first_item + i, ram_pins.size(), l_str(s.model) + "_" + std::to_string(rams_made.size())});
            std::map<int, int> index;
            unsigned int ins = 0, outs = 0;
            for (const auto& pin : s.pins) {
                bool is_out;
                const int type = l_ram_port_type(pin.first, is_out);
                if (type < 0) p.fail(s.line, "unknown pin '" + l_str(pin.first) + "' of " + l_str(s.model));
                const int k = index[type * 2 + (is_out ? 1 : 0)]++;
                if (is_out) p.drive(pin.second, L_DRV_SUBCKT, item.second, s.line);
                ram_pins.push_back({pin.second, type, k, is_out, cdb_intern_port_name(l_str(pin.first))});
                ++(is_out ? outs : ins);
            }
            terms[first_item + i] = {ins, outs};
        }
    }
    std::vector<std::string> output_names;
    output_names.reserve(p.m_outputs.size());
    for (int net : p.m_outputs) output_names.push_back(l_str(p.m_nets[static_cast<size_t>(net)].name) + "~out");
    // The other atoms take the names of their nets, one net each, so those
    // names are apart; the names of RAMs and output pads are looked up among
    // them and among one another. Signals used but not driven are tied to
    // constant 0.
    L_NAME_SET special(rams_made.size() + output_names.size());
    bool apart = true;
    auto add_special = [&](std::string_view name) {
        const unsigned int hash = l_name_hash(name);
        const size_t slot = special.find(name, hash);
        if (special.taken(slot))
            apart = false;
        else
            special.insert(slot, hash, name);
    };
    for (const RAM& r : rams_made) add_special(r.name);
    for (const std::string& name : output_names) add_special(name);
    const bool any_special = !rams_made.empty() || !output_names.empty();
    std::vector<int> tie_nets;
    for (size_t net = 0; net < p.m_nets.size(); ++net) {
        const L_NET& n = p.m_nets[net];
        if (any_special && special.taken(special.find(n.name, n.hash))) apart = false;
        if (n.driver != L_DRV_NONE || n.first_use_line == 0) continue;
        p.warn(n.first_use_line, "signal '" + l_str(n.name) + "' has no driver; tied to constant 0");
        tie_nets.push_back(static_cast<int>(net));
    }
    const size_t first_output = first_tie + tie_nets.size();
    terms.resize(first_output, {0, 1});
    terms.resize(first_output + p.m_outputs.size(), {1, 0});
    // The net an atom is named after and drives, -1 for a RAM or an output
    // pad.
    auto atom_net = [&](size_t i) {
        if (i < p.m_inputs.size()) return p.m_inputs[i];
        if (i < first_item) return global_clock;
        if (i < first_tie) {
            const auto& item = p.m_items[i - first_item];
            return item.first == L_ITEM_NAMES   ? p.m_names[static_cast<size_t>(item.second)].output
                   : item.first == L_ITEM_LATCH ? p.m_latches[static_cast<size_t>(item.second)].output
                                                : -1;
        }
        return i < first_output ? tie_nets[i - first_tie] : -1;
    };
    auto find_ram = [&](size_t i) {
        return std::lower_bound(rams_made.begin(), rams_made.end(), i,
                                [](const RAM& r, size_t atom) { return r.atom < atom; });
    };
    // The name an atom is given unless it is taken.
    auto base_name = [&](size_t i) -> std::string_view {
        const int net = atom_net(i);
        if (net >= 0) return p.m_nets[static_cast<size_t>(net)].name;
        return i < first_output ? std::string_view(find_ram(i)->name)
                                : std::string_view(output_names[i - first_output]);
    };
    // Names that clash: a taken name gets "~k" appended, the first k free,
    // in creation order.
    if (!apart) {
        naming.wait();
        names.clear();
        names.reserve(terms.size());
        L_NAME_SET taken(terms.size());
        for (size_t i = 0; i < terms.size(); ++i) {
            const std::string_view base = base_name(i);
            std::string name(base);
            size_t hash = l_name_hash(name);
            size_t slot = taken.find(name, hash);
            for (int k = 1; taken.taken(slot); ++k) {
                name.assign(base);
                name += '~';
                name += std::to_string(k);
                hash = l_name_hash(name);
                slot = taken.find(name, hash);
            }
            names.push_back(std::move(name));
            taken.insert(slot, hash, names.back());
        }
    }

    // The atoms; what only their making needs goes before the placer runs.
    std::vector<CDB_ATOM_NODE*> luts, ffs, ios, rams;
    {
        CDB_ATOM_BATCH batch(nl, terms);
        std::vector<std::pair<unsigned int, unsigned int>>().swap(terms);
        // The net of each of the batch's input terms, by place.
        std::vector<int> sink_net(batch.num_iterms());
        // The atoms are made without their names, on the host's threads.
        auto make_atom = [&](size_t i) {
            const size_t sinks = batch.iterm_offset(i);
            if (i < first_item) {
                batch.make_atom(i, CDB_ATOM_KIND_INPUT, std::string());
                batch.add_oterm(i, DB_OPORT_COMBOUT, 0, port_o);
            } else if (i < first_tie) {
                const auto& item = p.m_items[i - first_item];
                if (item.first == L_ITEM_NAMES) {
                    const L_NAMES& n = p.m_names[static_cast<size_t>(item.second)];
                    CDB_ATOM_NODE* a = batch.make_atom(i, CDB_ATOM_KIND_LUT, std::string());
                    for (size_t k = 0; k < n.inputs.size(); ++k) {
                        batch.add_iterm(i, DB_IPORT_DATAIN + static_cast<int>(k), 0, port_in[k]);
                        sink_net[sinks + k] = n.inputs[k];
                    }
                    batch.add_oterm(i, DB_OPORT_COMBOUT, 0, port_out);
                    a->set_interned_cover(n.cover);
                } else if (item.first == L_ITEM_LATCH) {
                    const L_LATCH& l = p.m_latches[static_cast<size_t>(item.second)];
                    const bool level = l.type == "ah" || l.type == "al";
                    CDB_ATOM_NODE* a =
                        batch.make_atom(i, level ? CDB_ATOM_KIND_LATCH : CDB_ATOM_KIND_FF, std::string());
                    batch.add_iterm(i, DB_IPORT_D, 0, port_d);
                    batch.add_iterm(i, DB_IPORT_CLK, 0, port_clk);
                    sink_net[sinks] = l.input;
                    sink_net[sinks + 1] = l.control >= 0 ? l.control : global_clock;
                    batch.add_oterm(i, DB_OPORT_REG_OUT, 0, port_q);
                    a->set_powers_up(l.init);
                    a->set_clock_inverted(l.type == "fe" || l.type == "al");
                } else {
                    const auto r = find_ram(i);
                    const size_t end = r + 1 == rams_made.end() ? ram_pins.size() : (r + 1)->first_pin;
                    batch.make_atom(i, CDB_ATOM_KIND_RAM, std::string());
                    size_t k = 0;
                    for (size_t pin = r->first_pin; pin < end; ++pin) {
                        const RAM_PIN& rp = ram_pins[pin];
                        if (rp.is_out) {
                            p.m_nets[static_cast<size_t>(rp.net)].oterm =
                                batch.add_oterm(i, rp.type, rp.index, rp.port);
                        } else {
                            batch.add_iterm(i, rp.type, rp.index, rp.port);
                            sink_net[sinks + k++] = rp.net;
                        }
                    }
                }
            } else if (i < first_output) {
                batch.make_atom(i, CDB_ATOM_KIND_LUT, std::string());
                batch.add_oterm(i, DB_OPORT_COMBOUT, 0, port_out);
            } else {
                batch.make_atom(i, CDB_ATOM_KIND_OUTPUT, std::string());
                batch.add_iterm(i, DB_IPORT_PADIN, 0, port_i);
                sink_net[sinks] = p.m_outputs[i - first_output];
            }
            // The net the atom is named after is the one it drives.
            const int net = atom_net(i);
            if (net >= 0) p.m_nets[static_cast<size_t>(net)].oterm = batch.oterm(i, 0);
        };
        put_for_ranges(batch.size(), size_t{256}, [&](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i) make_atom(i);
        });
        // Connections, in term order per driver: the drivers are split among the
        // host's threads by net, each part going over all the sinks. The fan-out
        // lists are sized in between, on this thread (one heap).
        {
            std::vector<char> is_clock(p.m_nets.size(), 0);
            for (int net : clock_nets) is_clock[static_cast<size_t>(net)] = 1;
            std::vector<unsigned int> fanout(p.m_nets.size(), 0);
            constexpr size_t sinks_per_part = 16384;
            const size_t parts =
                std::max<size_t>(1, std::min(static_cast<size_t>(PUT_PROCESSOR_MANAGER::get_max_threads(0)),
                                             sink_net.size() / sinks_per_part));
            auto part_nets = [&](size_t first_part, size_t last_part) {
                return std::make_pair(p.m_nets.size() * first_part / parts, p.m_nets.size() * last_part / parts);
            };
            put_for_ranges(parts, size_t{1}, [&](size_t first_part, size_t last_part) {
                const auto nets = part_nets(first_part, last_part);
                for (int net : sink_net)
                    if (static_cast<size_t>(net) >= nets.first && static_cast<size_t>(net) < nets.second)
                        ++fanout[static_cast<size_t>(net)];
            });
            // The names are awaited first: the heap is theirs till then.
            // Lists of up to two sinks are kept inline.
            naming.wait();
            for (size_t net = 0; net < fanout.size(); ++net)
                if (fanout[net] > 2 && p.m_nets[net].oterm != nullptr)
                    CDB_ATOM_NETLIST::reserve_fanout(p.m_nets[net].oterm, fanout[net]);
            put_for_ranges(parts, size_t{1}, [&](size_t first_part, size_t last_part) {
                const auto nets = part_nets(first_part, last_part);
                for (size_t j = 0; j < sink_net.size(); ++j) {
                    const int net = sink_net[j];
                    if (static_cast<size_t>(net) < nets.first || static_cast<size_t>(net) >= nets.second) continue;
                    CDB_ATOM_ITERM* s = batch.iterm_at(j);
                    nl.connect(p.m_nets[static_cast<size_t>(net)].oterm, s);
                    // Clocks reach their registers over the clock network
                    // (global-signal kind 2), as the timing netlist's clock
                    // leaves model them.
                    if (is_clock[static_cast<size_t>(net)] && CUT_ATOM_UTIL::is_iterm_clock(s)) s->set_global_kind(2);
                }
            });
        }
        // The names of the ties; the output pads' are made.
        std::vector<std::string> tie_names;
        if (apart) {
            if (!name_apart) name_body();
            tie_names.reserve(tie_nets.size());
            for (int net : tie_nets) tie_names.emplace_back(p.m_nets[static_cast<size_t>(net)].name);
        }
        auto take_name = [&](size_t i) -> std::string& {
            if (!apart || i < first_tie) return names[i];
            return i < first_output ? tie_names[i - first_tie] : output_names[i - first_output];
        };
        // The names; an output term's net name is set here when it is its atom's
        // name (the others below, in term order).
        put_for_ranges(batch.size(), size_t{256}, [&](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i) {
                batch.set_name(i, std::move(take_name(i)));
                const int net = atom_net(i);
                if (net < 0) continue;
                const std::string_view net_name = p.m_nets[static_cast<size_t>(net)].name;
                if (batch.atom(i)->get_string_hpath() == net_name) batch.oterm(i, 0)->set_net_name_text(net_name);
            }
        });
        std::vector<std::string>().swap(names);
        // Net names that are not their atoms' names, in term order: those of
        // RAM outputs and of atoms whose names were taken.
        auto name_nets = [&](size_t i) {
            CDB_ATOM_NODE* a = batch.atom(i);
            if (a->get_kind() != CDB_ATOM_KIND_RAM) {
                if (!a->oterms().empty())
                    a->oterms()[0]->set_net_name_text(p.m_nets[static_cast<size_t>(atom_net(i))].name);
                return;
            }
            const auto r = find_ram(i);
            size_t k = 0;
            for (size_t pin = r->first_pin; k < a->oterms().size(); ++pin)
                if (ram_pins[pin].is_out)
                    a->oterms()[k++]->set_net_name_text(p.m_nets[static_cast<size_t>(ram_pins[pin].net)].name);
        };
        if (apart) {
            for (const RAM& r : rams_made) name_nets(r.atom);
        } else {
            for (size_t i = 0; i < batch.size(); ++i) name_nets(i);
        }

        luts.reserve(p.m_names.size() + tie_nets.size());
        ffs.reserve(p.m_latches.size());
        for (size_t i = 0; i < p.m_items.size(); ++i) {
            const L_ITEM_KIND kind = p.m_items[i].first;
            (kind == L_ITEM_NAMES ? luts : kind == L_ITEM_LATCH ? ffs : rams).push_back(batch.atom(first_item + i));
        }
        for (size_t i = first_tie; i < first_output; ++i) luts.push_back(batch.atom(i));
        for (size_t i = first_output; i < batch.size(); ++i) ios.push_back(batch.atom(i));
        for (size_t i = 0; i < p.m_inputs.size(); ++i) ios.push_back(batch.atom(i));
        if (global_clock >= 0) {
            CDB_ATOM_NODE* g = p.m_nets[static_cast<size_t>(global_clock)].oterm->get_my_node();
            if (g->is_io_ibuf() && std::find(ios.begin(), ios.end(), g) == ios.end()) ios.push_back(g);
        }
    }

    // What only the atoms were made of. Freed before the placer runs: its
    // arrays then take this room instead of raising the import's peak.
    p.release_items();
    p.release_net_table();

    // Clocks.
    for (int net : clock_nets) {
        DESIGN_CLOCK c;
        c.name = l_str(p.m_nets[static_cast<size_t>(net)].name);
        c.source_atom = p.m_nets[static_cast<size_t>(net)].oterm->get_my_node()->get_id();
        c.undeclared_pad = clock_pad && net == global_clock;
        auto it = options.clock_periods.find(c.name);
        c.period = it == options.clock_periods.end() ? l_default_period : it->second;
        c.rise = 0;
        c.fall = c.period / 2;
        d->clocks.push_back(c);
    }
    // The nets and the text their names view go too; the parser only keeps
    // its warnings from here on.
    p.release_nets();

    // Device: a square of logic blocks, rows enough for the pads and RAMs.
    const int S = l_sites_per_block;
    std::unique_ptr<DESIGN_PLACER> placer;
    if (options.placement == BLIF_PLACEMENT_WIRELENGTH) placer = std::make_unique<DESIGN_PLACER>(nl, S);
    const int blocks =
        std::max<int>({1, static_cast<int>((luts.size() + S - 1) / S), static_cast<int>((ffs.size() + S - 1) / S),
                       placer != nullptr ? placer->get_num_logic_blocks() : 0});
    const int lab_cols = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(blocks)))));
    int rows = (blocks + lab_cols - 1) / lab_cols;
    rows =
        std::max<int>({rows, static_cast<int>((ios.size() + 2 * S - 1) / (2 * S)), static_cast<int>(rams.size()), 1});
    d->device = std::make_unique<DEV_DEVICE>(lab_cols + 2, rows, S);
    DEV_DEVICE& dev = *d->device;
    if (placer != nullptr) {
        placer->place(dev, path);
    } else {
        // File order: logic blocks in a snake order, a flip-flop next to the
        // LUT that feeds it when that site is free.
        auto block_xy = [&](int b, int& x, int& y) {
            const int col = b / rows;
            x = 1 + col;
            y = col % 2 == 0 ? b % rows : rows - 1 - b % rows;
        };
        std::vector<std::pair<int, int>> lut_site(static_cast<size_t>(nl.num_atoms()), {-1, -1});
        for (size_t i = 0; i < luts.size(); ++i) {
            int x, y;
            block_xy(static_cast<int>(i) / S, x, y);
            luts[i]->set_location_index(static_cast<int>(dev.get_lut_site(x, y, static_cast<int>(i) % S)));
            lut_site[static_cast<size_t>(luts[i]->get_id())] = {static_cast<int>(i) / S, static_cast<int>(i) % S};
        }
        std::vector<char> ff_taken(static_cast<size_t>(lab_cols * rows * S), 0);
        std::vector<CDB_ATOM_NODE*> unpaired;
        for (CDB_ATOM_NODE* f : ffs) {
            const CDB_ATOM_OTERM* src = f->get_input_term_by_type(DB_IPORT_D)->get_source();
            const std::pair<int, int> site =
                src == nullptr ? std::make_pair(-1, -1) : lut_site[static_cast<size_t>(src->get_my_node()->get_id())];
            if (site.first >= 0 && !ff_taken[static_cast<size_t>(site.first * S + site.second)]) {
                ff_taken[static_cast<size_t>(site.first * S + site.second)] = 1;
                int x, y;
                block_xy(site.first, x, y);
                f->set_location_index(static_cast<int>(dev.get_ff_site(x, y, site.second)));
            } else {
                unpaired.push_back(f);
            }
        }
        size_t cursor = 0;
        for (CDB_ATOM_NODE* f : unpaired) {
            while (ff_taken[cursor]) ++cursor;
            ff_taken[cursor] = 1;
            int x, y;
            block_xy(static_cast<int>(cursor) / S, x, y);
            f->set_location_index(static_cast<int>(dev.get_ff_site(x, y, static_cast<int>(cursor) % S)));
        }
        for (size_t i = 0; i < ios.size(); ++i)
            ios[i]->set_location_index(
                static_cast<int>(dev.get_site_gid(0, static_cast<int>(i) / (2 * S), static_cast<int>(i) % (2 * S))));
        for (size_t i = 0; i < rams.size(); ++i)
            rams[i]->set_location_index(static_cast<int>(dev.get_site_gid(lab_cols + 1, static_cast<int>(i), 0)));
    }

    // Clocks: no more in a sector's row segment than its clock channels.
    // Checked while the routes are built (the check reads placements only);
    // its error comes out once they are.
    const std::vector<CDB_ATOM_NODE*> placed = nl.nodes();
    // (first column of the segment, row, clock source atom), once each.
    std::vector<std::array<int, 3>> segment_clocks;
    segment_clocks.reserve(placed.size());
    auto check_clocks = [&] {
        const int sc = CLK::get_sector_columns();
        for (CDB_ATOM_NODE* a : placed) {
            DEV_PLACE_INFO pi;
            if (a->get_location_index() < 0 ||
                !dev.get_place_info(static_cast<unsigned int>(a->get_location_index()), pi))
                continue;
            for (const auto& t : a->iterms())
                if (cdb_is_clock_port_type(t->get_port_type()) && t->get_source() != nullptr)
                    segment_clocks.push_back({pi.x / sc * sc, pi.y, t->get_source()->get_my_node()->get_id()});
        }
        std::sort(segment_clocks.begin(), segment_clocks.end());
        segment_clocks.erase(std::unique(segment_clocks.begin(), segment_clocks.end()), segment_clocks.end());
        for (size_t k = 0; k < segment_clocks.size();) {
            size_t end = k;
            while (end < segment_clocks.size() && segment_clocks[end][0] == segment_clocks[k][0] &&
                   segment_clocks[end][1] == segment_clocks[k][1])
                ++end;
            const size_t clocks = end - k;
            if (static_cast<int>(clocks) > dev.get_clock_channels())
                throw DESIGN_INPUT_ERROR(path + ": row segment X" + std::to_string(segment_clocks[k][0]) + "-X" +
                                         std::to_string(std::min(dev.get_columns(), segment_clocks[k][0] + sc) - 1) +
                                         "_Y" + std::to_string(segment_clocks[k][1]) + " needs " +
                                         std::to_string(clocks) + " clocks but has " +
                                         std::to_string(dev.get_clock_channels()) + " clock channels");
            k = end;
        }
    };
    tbb::task_group clock_check;
    if (PUT_PROCESSOR_MANAGER::get_max_threads(0) > 1)
        clock_check.run(check_clocks);
    else
        check_clocks();

    // Routed: the router's routes; placed: the fabric a placer counts on.
    if (options.stage == DESIGN_STAGE_ROUTED)
        design_route(*d, options.input_mux_sites, options.hold_fix);
    else
        design_add_placement_fabric(*d);
    d->stage = options.stage;

    clock_check.wait();

    for (const auto& kv : options.clock_periods)
        if (d->find_clock(kv.first) < 0)
            throw DESIGN_INPUT_ERROR(path + ": --clock names '" + kv.first + "', which is not a clock of the design");
    if (warnings != nullptr) warnings->insert(warnings->end(), local_warnings.begin(), local_warnings.end());
    return d;
}

std::unique_ptr<DESIGN> blif_import(const std::string& path, const BLIF_IMPORT_OPTIONS& options,
                                    std::vector<std::string>* warnings)
{
    std::unique_ptr<DESIGN> d = l_blif_import(path, options, warnings);
    // The parse's memory, freed by now, goes back to the system.
    mem_release_free_heap();
    return d;
}
