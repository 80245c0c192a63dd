/*
 * Builds, edits and looks up netlists of atoms, whose input and output terms are joined by links
 * kept on both the driver and the sink. A netlist shares its source of ids and term uids with the
 * netlists inside its black boxes, but has its own pools and pages. Atoms arrive singly through
 * adopt, or in bulk through a batch that claims ids and memory first and is then filled, atoms
 * before their terms. Instance and net names live outside the objects, in the netlist or, for
 * loose objects, in a locked process-wide table. Port names and covers are interned and never
 * freed.
 */
#include "host/cdb/cdb_atom.h"

#include "host/hdb/hdb.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>

#include "host/cdb/cdb_atom_iter.h"
#include "host/msg/msg.h"
#include "host/put/put_ranges.h"

#define CDB_CHECK(expr) MSG_CHECK_IN(expr, "RTM", __FILE__)

// Linear scan that returns the first term with this type and index, or null when the atom has
// none.
CDB_ATOM_ITERM* CDB_ATOM_NODE::get_input_term_by_type(int port_type, int index) const
{
    for (const auto& t : iterms())
        if (t->get_port_type() == port_type && t->get_index() == index) return t.get();
    return nullptr;
}

bool CDB_ATOM_NODE::is_clock_inverted() const
{
    const CDB_ATOM_ITERM* clk = get_input_term_by_type(DB_IPORT_CLK, 0);
    // A tie to ground is stored as tied plus inverted (see tie_to_constant), so the inverted flag
    // alone would report a grounded clock as an inverted one.
    return clk != nullptr && clk->is_inverted() && !clk->is_logical_gnd();
}

void CDB_ATOM_NODE::set_clock_inverted(bool on)
{
    if (CDB_ATOM_ITERM* clk = get_input_term_by_type(DB_IPORT_CLK, 0)) clk->set_inverted(on);
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::get_output_term_by_type(int port_type, int index) const
{
    for (const auto& t : oterms())
        if (t->get_port_type() == port_type && t->get_index() == index) return t.get();
    return nullptr;
}

CDB_ATOM_NODE::~CDB_ATOM_NODE()
{
    // The terms' memory goes with their netlist's stores.
    for (const auto& t : iterms()) t->~CDB_ATOM_ITERM();
    // Only the destructors run here: the terms were built with placement new, so deleting them
    // would free memory the atom does not own.
    for (const auto& t : oterms()) t->~CDB_ATOM_OTERM();
    // A list block taken from the netlist's slot pages is left alone, since the pages own it.
    if (m_terms_on_heap) ::operator delete(m_terms);
    // The loose table is keyed by address, so an entry left behind would be found by a later
    // object placed at the same address.
    if (m_loose_instance_name) cdb_set_loose_instance_name(this, nullptr);
}

// Replaces the array by a larger one. Every slot past the old size must read as null, because null
// means "no name yet" to assign_instance_names.
void CDB_NAME_ARRAY::grow(size_t size, bool touch)
{
    const HDB_INSTANCE_NAME** data =
        static_cast<const HDB_INSTANCE_NAME**>(mem_page_chunk_allocate(size * sizeof(const HDB_INSTANCE_NAME*)));
    if (touch) mem_page_chunk_touch(data, size * sizeof(const HDB_INSTANCE_NAME*));
    // The old entries and the cleared rest, a large block on the host's
    // threads in fixed ranges.
    const size_t old = m_size;
    const HDB_INSTANCE_NAME* const* from = m_data;
    put_for_ranges(size, size_t{1} << 16, [data, from, old](size_t first, size_t last) {
        // The first index of this range that has no old entry. With 70000 old entries, the range
        // 65536 to 131072 gets copied = 70000: it copies 4464 entries and clears the rest. A range
        // wholly below the old size only copies, one wholly above only clears.
        const size_t copied = std::min(std::max(first, old), last);
        std::copy(from + first, from + std::max(first, copied), data + first);
        std::fill(data + std::max(first, copied), data + last, nullptr);
    });
    // The old block is freed only after the copy, with the byte count it was allocated with, so
    // m_size must still hold the old size here.
    if (m_data != nullptr) mem_page_chunk_free(m_data, m_size * sizeof(const HDB_INSTANCE_NAME*));
    m_data = data;
    m_size = size;
}

// An atom in a netlist has its name in the netlist's array at its id; a loose atom has it in the
// address table, and the flag records whether an entry exists there.
void CDB_ATOM_NODE::set_instance_name(const HDB_INSTANCE_NAME* name)
{
    if (m_parent != nullptr) {
        // The next id of the shared source is above every id handed out so far, so it goes along
        // as the bound for the array's size.
        m_parent->m_atom_instance_names.set(static_cast<size_t>(m_id),
                                            static_cast<size_t>(m_parent->m_id_source->m_next_id), name);
        return;
    }
    m_loose_instance_name = name != nullptr;
    cdb_set_loose_instance_name(this, name);
}

// Works as for atoms, but is indexed by the term's uid and decided by m_in_netlist, since a term
// may belong to an atom without being made by a netlist.
void CDB_ATOM_OTERM::set_instance_name(const HDB_INSTANCE_NAME* name)
{
    if (m_in_netlist) {
        CDB_ATOM_NETLIST* netlist = m_atom->m_parent;
        netlist->m_oterm_instance_names.set(static_cast<size_t>(m_uid),
                                            static_cast<size_t>(netlist->m_id_source->m_next_oterm_uid), name);
        return;
    }
    m_loose_instance_name = name != nullptr;
    cdb_set_loose_instance_name(this, name);
}

namespace {
// Names of objects outside any netlist, keyed by address. Both maps are guarded by the one lock,
// and owners must remove their entries before their address can be used again.
struct L_LOOSE_NAMES
{
    std::mutex lock;
    std::unordered_map<const void*, const HDB_INSTANCE_NAME*> names;
    std::unordered_map<const CDB_ATOM_OTERM*, std::string> net_names;
};
L_LOOSE_NAMES& l_loose_names()
{
    static L_LOOSE_NAMES* s_names = new L_LOOSE_NAMES;  // never freed: atoms may outlive statics
    return *s_names;
}
}  // namespace

const HDB_INSTANCE_NAME* cdb_loose_instance_name(const void* owner)
{
    L_LOOSE_NAMES& t = l_loose_names();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto it = t.names.find(owner);
    return it == t.names.end() ? nullptr : it->second;
}

// A null name removes the entry, so the table never holds a null and a lookup that finds nothing
// means "unnamed".
void cdb_set_loose_instance_name(const void* owner, const HDB_INSTANCE_NAME* name)
{
    L_LOOSE_NAMES& t = l_loose_names();
    std::lock_guard<std::mutex> guard(t.lock);
    if (name == nullptr)
        t.names.erase(owner);
    else
        t.names[owner] = name;
}

// Hands out a block of exactly n slots, first from the free list for that size, then from the
// current page. Above MAX_SLOTS it returns null, and the caller goes to the heap.
void* CDB_SLOT_PAGES::take(size_t n)
{
    if (n > MAX_SLOTS) return nullptr;
    if (void* block = m_free[n]) {
        // A free block keeps the address of the next free block of its size in its own first slot,
        // so popping it just moves the list head.
        m_free[n] = *static_cast<void**>(block);
        return block;
    }
    if (m_left < n) add_page(PAGE_SLOTS);
    void* block = m_next;
    m_next += n;
    m_left -= n;
    return block;
}

void CDB_SLOT_PAGES::add_page(size_t slots)
{
    m_pages.emplace_back(mem_page_chunk_allocate(slots * sizeof(void*)), slots * sizeof(void*));
    m_next = static_cast<void**>(m_pages.back().first);
    m_left = slots;
}

// Like take, but with no upper size and without looking at the free lists: a run larger than a
// page gets a page of its own size. A batch uses it to hold the lists of all its atoms side by
// side.
void** CDB_SLOT_PAGES::take_run(size_t n)
{
    if (m_left < n) add_page(std::max(n, PAGE_SLOTS));
    void** run = m_next;
    m_next += n;
    m_left -= n;
    return run;
}

// Makes sure the next `slots` slots come from one page. Nothing is handed out, so a later take or
// take_run still starts at the same place.
void CDB_SLOT_PAGES::reserve(size_t slots, bool touch)
{
    if (m_left < slots) add_page(std::max(slots, PAGE_SLOTS));
    if (touch) mem_page_chunk_touch(m_next, slots * sizeof(void*));
}

// Grows one or both lists by moving them to a new block, inputs first and outputs right behind the
// input capacity. Going from 2 inputs and 1 output to 4 inputs takes 5 slots, and the outputs move
// from slot 2 to slot 4. Pointers into the old lists are invalid afterwards; the terms themselves
// do not move.
void CDB_ATOM_NODE::reserve_term_lists(size_t in, size_t out)
{
    if (in <= m_cap_in && out <= m_cap_out) return;
    in = std::max<size_t>(in, m_cap_in);
    // A list is never shrunk: asking for more of one kind keeps the capacity of the other.
    out = std::max<size_t>(out, m_cap_out);
    // Counts and capacities are kept in 16 bits.
    CDB_CHECK(in <= 0xFFFF && out <= 0xFFFF);
    static_assert(sizeof(ITERM_PTR) == sizeof(OTERM_PTR), "one block for both lists");
    static_assert(sizeof(ITERM_PTR) == sizeof(void*), "a term-list entry is one slot");
    // Blocks come from the netlist's pages (which outlive its atoms) while
    // they are small, else from the heap.
    void* block = m_parent != nullptr ? m_parent->m_term_slots.take(in + out) : nullptr;
    const bool on_heap = block == nullptr;
    if (on_heap) block = ::operator new((in + out) * sizeof(ITERM_PTR));
    ITERM_PTR* to_in = static_cast<ITERM_PTR*>(block);
    OTERM_PTR* to_out = reinterpret_cast<OTERM_PTR*>(to_in + in);
    // in_terms() and out_terms() still read the old block here, so m_terms and the capacities may
    // change only after both loops.
    for (unsigned short i = 0; i < m_num_in; ++i) new (to_in + i) ITERM_PTR(in_terms()[i]);
    for (unsigned short i = 0; i < m_num_out; ++i) new (to_out + i) OTERM_PTR(out_terms()[i]);
    // The old block goes back to where it came from. A page block is returned under its full old
    // capacity, not its term count, because the free lists are sorted by block size.
    if (m_terms_on_heap)
        ::operator delete(m_terms);
    else if (m_terms != nullptr && m_parent != nullptr)
        m_parent->m_term_slots.give(m_terms, size_t{m_cap_in} + m_cap_out);
    m_terms = block;
    m_terms_on_heap = on_heap;
    m_cap_in = static_cast<unsigned short>(in);
    m_cap_out = static_cast<unsigned short>(out);
}

void CDB_ATOM_NODE::append_term(CDB_ATOM_ITERM* term)
{
    // Doubles a full list, starting at 2 for inputs and 1 for outputs, so input capacity runs 0,
    // 2, 4, 8 when terms come one by one.
    if (m_num_in == m_cap_in) reserve_term_lists(std::max<size_t>(2, 2 * size_t{m_cap_in}), m_cap_out);
    new (in_terms() + m_num_in++) ITERM_PTR(term);
}

void CDB_ATOM_NODE::append_term(CDB_ATOM_OTERM* term)
{
    if (m_num_out == m_cap_out) reserve_term_lists(m_cap_in, std::max<size_t>(1, 2 * size_t{m_cap_out}));
    new (out_terms() + m_num_out++) OTERM_PTR(term);
}

CDB_ATOM_NETLIST::~CDB_ATOM_NETLIST() = default;

int CDB_ATOM_NETLIST::take_id() { return m_id_source->m_next_id++; }

// Takes ownership of an atom and makes it findable by id. While ids are dense, an atom's id equals
// its position in m_atoms and no table is needed. Example: a netlist holds atom 0 and box 1, and
// an atom in the box takes id 2; the next outer atom gets id 3 at position 2, which ends the dense
// state for good.
CDB_ATOM_NODE* CDB_ATOM_NETLIST::adopt(CDB_ATOM_PTR atom)
{
    const size_t id = static_cast<size_t>(atom->get_id());
    if (m_by_id_dense && id != m_atoms.size()) make_id_table();
    if (!m_by_id_dense) {
        if (id >= m_by_id.size()) m_by_id.resize(id + 1, nullptr);
        m_by_id[id] = atom.get();
    }
    atom->m_parent = this;
    m_atoms.push_back(std::move(atom));
    return m_atoms.back().get();
}

// Must run while each id still equals its position, so before the list is extended with an
// out-of-order atom, resized or erased from: the table is filled simply in list order.
void CDB_ATOM_NETLIST::make_id_table()
{
    m_by_id.reserve(std::max(m_atoms.capacity(), m_atoms.size() + 1));
    for (const auto& atom : m_atoms) m_by_id.push_back(atom.get());
    m_by_id_dense = false;
}

CDB_ATOM_NODE* CDB_ATOM_NETLIST::create_atom(CDB_ATOM_KIND kind, std::string name)
{
    CDB_ATOM_NODE* atom = m_atom_pool.make(take_id(), kind, std::move(name));
    atom->m_pooled = true;
    return adopt(CDB_ATOM_PTR(atom));
}

void CDB_ATOM_NETLIST::reserve(size_t atoms, size_t iterms, size_t oterms, bool touch)
{
    m_atom_pool.reserve(atoms, touch);
    m_iterm_pool.reserve(iterms, touch);
    m_oterm_pool.reserve(oterms, touch);
    m_term_slots.reserve(iterms + oterms, touch);
    // The pools and lists grow by the counts given, while the name arrays below are reserved from
    // the shared counters on, because ids and uids index them and other netlists may have used
    // some.
    m_atoms.reserve(m_atoms.size() + atoms);
    if (!m_by_id_dense) m_by_id.reserve(m_by_id.size() + atoms);
    m_atom_instance_names.reserve(static_cast<size_t>(m_id_source->m_next_id) + atoms, touch);
    m_oterm_instance_names.reserve(static_cast<size_t>(m_id_source->m_next_oterm_uid) + oterms, touch);
}

namespace {

// A new term's port type fits its 16 bits and its name is interned.
void l_check_term(int port_type, const std::string* name)
{
    CDB_CHECK(port_type >= -0x8000 && port_type <= 0x7FFF);
    CDB_CHECK(cdb_is_interned_port_name(name));
}

}  // namespace

// Claims everything the batch needs in one go: ids, uids, memory for atoms and terms, and list
// slots. `terms` gives the input and output count of each atom, which later calls may not exceed.
CDB_ATOM_BATCH::CDB_ATOM_BATCH(CDB_ATOM_NETLIST& netlist,
                               const std::vector<std::pair<unsigned int, unsigned int>>& terms)
    : m_netlist(netlist),
      m_first(terms.size() + 1)
{
    size_t in = 0, out = 0;
    for (size_t i = 0; i < terms.size(); ++i) {
        // Running totals before atom i, with one extra entry at the end so that i + 1 is always
        // valid. Counts (2,1) and (3,1) give (0,0), (2,1), (5,2): atom 1 owns inputs 2 to 4 and
        // output 1.
        m_first[i] = {static_cast<unsigned int>(in), static_cast<unsigned int>(out)};
        in += terms[i].first;
        out += terms[i].second;
    }
    m_first.back() = {static_cast<unsigned int>(in), static_cast<unsigned int>(out)};
    CDB_ATOM_NETLIST& ids = *netlist.m_id_source;
    constexpr size_t l_max = std::numeric_limits<int>::max();
    // Checked before any counter moves, by subtracting from the limit so that the test itself
    // cannot overflow.
    CDB_CHECK(terms.size() <= l_max - static_cast<size_t>(ids.m_next_id) &&
              in <= l_max - static_cast<size_t>(ids.m_next_iterm_uid) &&
              out <= l_max - static_cast<size_t>(ids.m_next_oterm_uid));
    // The old counter values become the batch's bases. Each id or uid is then a base plus a place,
    // whatever the order in which atoms and terms are made.
    m_first_id = ids.m_next_id;
    m_first_iterm_uid = ids.m_next_iterm_uid;
    m_first_oterm_uid = ids.m_next_oterm_uid;
    ids.m_next_id += static_cast<int>(terms.size());
    ids.m_next_iterm_uid += static_cast<int>(in);
    ids.m_next_oterm_uid += static_cast<int>(out);
    m_atoms = static_cast<CDB_ATOM_NODE*>(netlist.m_atom_pool.claim(terms.size()));
    m_iterms = static_cast<CDB_ATOM_ITERM*>(netlist.m_iterm_pool.claim(in));
    m_oterms = static_cast<CDB_ATOM_OTERM*>(netlist.m_oterm_pool.claim(out));
    m_slots = netlist.m_term_slots.take_run(in + out);
    // The atom list is filled in place; a batch that does not start at the
    // list's end leaves the dense ids, as adopt does.
    if (netlist.m_by_id_dense && static_cast<size_t>(m_first_id) != netlist.m_atoms.size()) netlist.make_id_table();
    m_first_index = netlist.m_atoms.size();
    // The new entries are null until make_atom fills them, and get_atom returns null for an atom
    // of the batch not made yet.
    netlist.m_atoms.resize(m_first_index + terms.size());
    if (!netlist.m_by_id_dense)
        netlist.m_by_id.resize(std::max(netlist.m_by_id.size(), static_cast<size_t>(ids.m_next_id)), nullptr);
    netlist.m_atom_instance_names.reserve(static_cast<size_t>(ids.m_next_id));
    netlist.m_oterm_instance_names.reserve(static_cast<size_t>(ids.m_next_oterm_uid));
}

// Builds atom i in the places claimed for it. It must come before add_iterm and add_oterm for the
// same i, which write into the lists set up here.
CDB_ATOM_NODE* CDB_ATOM_BATCH::make_atom(size_t i, CDB_ATOM_KIND kind, std::string name)
{
    const size_t in = m_first[i + 1].first - m_first[i].first;
    const size_t out = m_first[i + 1].second - m_first[i].second;
    CDB_CHECK(in <= 0xFFFF && out <= 0xFFFF);
    const int id = m_first_id + static_cast<int>(i);
    CDB_ATOM_NODE* atom = new (m_atoms + i) CDB_ATOM_NODE(id, kind, std::move(name));
    atom->m_pooled = true;
    atom->m_parent = &m_netlist;
    // Lists too long for a free list go to the heap, the same split that reserve_term_lists makes
    // through take. Their share of the batch's run stays unused.
    if (in + out > CDB_SLOT_PAGES::MAX_SLOTS) {
        atom->m_terms = ::operator new((in + out) * sizeof(CDB_ATOM_NODE::ITERM_PTR));
        atom->m_terms_on_heap = true;
    } else if (in + out > 0) {
        // The lists of earlier atoms take their inputs plus their outputs. With counts (2,1) and
        // (3,1), atom 1 starts at slot 2 + 1 = 3 and ends at slot 6, the last of 7.
        atom->m_terms = m_slots + m_first[i].first + m_first[i].second;
    }
    atom->m_cap_in = static_cast<unsigned short>(in);
    atom->m_cap_out = static_cast<unsigned short>(out);
    m_netlist.m_atoms[m_first_index + i] = CDB_ATOM_PTR(atom);
    if (!m_netlist.m_by_id_dense) m_netlist.m_by_id[static_cast<size_t>(id)] = atom;
    return atom;
}

CDB_ATOM_ITERM* CDB_ATOM_BATCH::add_iterm(size_t i, int port_type, int index, const std::string* name)
{
    CDB_ATOM_NODE* a = atom(i);
    // The term's place follows from the atom's offset and the inputs it already has. With counts
    // (2,1) and (3,1), the second input of atom 1 lands at 2 + 1 = 3, and its uid is the first uid
    // plus 3.
    const size_t at = m_first[i].first + a->m_num_in;
    // Without this bound a surplus input would overwrite the place of the next atom's first one.
    CDB_CHECK(at < m_first[i + 1].first);
    l_check_term(port_type, name);
    CDB_ATOM_ITERM* term =
        new (m_iterms + at) CDB_ATOM_ITERM(a, port_type, index, name, m_first_iterm_uid + static_cast<int>(at));
    new (a->in_terms() + a->m_num_in++) CDB_ATOM_NODE::ITERM_PTR(term);
    return term;
}

CDB_ATOM_OTERM* CDB_ATOM_BATCH::add_oterm(size_t i, int port_type, int index, const std::string* name)
{
    CDB_ATOM_NODE* a = atom(i);
    const size_t at = m_first[i].second + a->m_num_out;
    CDB_CHECK(at < m_first[i + 1].second);
    l_check_term(port_type, name);
    CDB_ATOM_OTERM* term =
        new (m_oterms + at) CDB_ATOM_OTERM(a, port_type, index, name, m_first_oterm_uid + static_cast<int>(at));
    // From here on the term's names go to the netlist's stores under its uid instead of the loose
    // table, so this must be set before the term is named.
    term->m_in_netlist = true;
    new (a->out_terms() + a->m_num_out++) CDB_ATOM_NODE::OTERM_PTR(term);
    return term;
}

// Moves the sinks to a heap block of the given capacity, which must be at least the current size.
void CDB_ATOM_FANOUT_LIST::grow(size_t capacity)
{
    CDB_CHECK(capacity <= std::numeric_limits<uint32_t>::max());
    CDB_ATOM_ITERM** heap = new CDB_ATOM_ITERM*[capacity];
    std::copy(data(), data() + m_size, heap);
    // The old entries are copied and the old block freed before m_heap and m_capacity change,
    // because data() and on_heap() describe the old storage until then.
    if (on_heap()) delete[] m_heap;
    m_heap = heap;
    m_capacity = static_cast<uint32_t>(capacity);
}

// Closes the gap by shifting the later sinks down, so their order is kept and the cost grows with
// their number. `pos` must point at an entry, not at the end.
void CDB_ATOM_FANOUT_LIST::erase(const_iterator pos)
{
    CDB_ATOM_ITERM** d = mutable_data();
    const size_t at = static_cast<size_t>(pos - d);
    std::copy(d + at + 1, d + m_size, d + at);
    --m_size;
}

// `sinks` counts the sinks to come, on top of those already connected.
void CDB_ATOM_NETLIST::reserve_fanout(CDB_ATOM_OTERM* driver, size_t sinks)
{
    driver->m_fanout.reserve(driver->m_fanout.size() + sinks);
}

void CDB_ATOM_NETLIST::reserve_terms(CDB_ATOM_NODE* atom, size_t iterms, size_t oterms)
{
    atom->reserve_term_lists(atom->m_num_in + iterms, atom->m_num_out + oterms);
}

CDB_ATOM_NETLIST::CDB_ATOM_NETLIST() { m_routing.bind_atom_netlist(this); }

// Names whatever the flattened walk reaches from this netlist's m_names. Names already set are
// kept, so running it again only fills in new atoms and outputs.
void CDB_ATOM_NETLIST::assign_instance_names()
{
    for (CDB_ATOM_NODE* atom : nodes(CDB_TRAVERSE::FLATTEN)) {
        if (atom->get_instance_name() == nullptr)
            atom->set_instance_name(m_names.get_or_create(atom->get_string_hpath()));
        // An unnamed output shares its atom's name, which is why the atom is named first.
        for (const auto& oterm : atom->oterms())
            if (oterm->get_instance_name() == nullptr) oterm->set_instance_name(atom->get_instance_name());
    }
}

CDB_ATOM_BLACKBOX* CDB_ATOM_NETLIST::create_blackbox(const std::string& name)
{
    auto child = std::make_unique<CDB_ATOM_NETLIST>();
    // Must be set before the child gets any atom: with one source for all nesting levels, ids and
    // uids are unique across the whole tree.
    child->m_id_source = m_id_source;
    CDB_ATOM_PTR box(new CDB_ATOM_BLACKBOX(take_id(), name, std::move(child)));
    return static_cast<CDB_ATOM_BLACKBOX*>(adopt(std::move(box)));
}

namespace {
std::atomic<long> s_live_blackboxes{0};
}  // namespace

long cdb_live_blackbox_count() { return s_live_blackboxes.load(std::memory_order_relaxed); }

// The LUT kind does not decide what a box reports: get_prim_type and get_atom_type ask is_box()
// before they look at the kind.
CDB_ATOM_BLACKBOX::CDB_ATOM_BLACKBOX(int id, std::string name, std::unique_ptr<CDB_ATOM_NETLIST> child)
    : CDB_ATOM_NODE(id, CDB_ATOM_KIND_LUT, std::move(name)),
      m_child(std::move(child))
{
    set_trait(CDB_ATOM_TRAIT_BOX, true);
    // Relaxed order is enough, as the number is only a count and no other data is published
    // through it.
    s_live_blackboxes.fetch_add(1, std::memory_order_relaxed);
}

CDB_ATOM_BLACKBOX::~CDB_ATOM_BLACKBOX() { s_live_blackboxes.fetch_sub(1, std::memory_order_relaxed); }

// Constant time for the local traversal; any other one walks all it reaches, so avoid calling it
// in a loop condition.
size_t CDB_ATOM_NETLIST::size(int traversal) const
{
    if (traversal == CDB_TRAVERSE::LOCAL) return m_atoms.size();
    size_t n = 0;
    for (CDB_ATOM_ITERATOR<false> it(this, traversal); !it.at_end(); ++it) ++n;
    return n;
}

namespace {
// The port name interned, from the few this thread interned last when it is
// one of them (edits add the same few ports again and again).
const std::string* l_intern_recent(const std::string& name)
{
    constexpr unsigned l_recent = 4;
    thread_local const std::string* s_recent[l_recent] = {};
    thread_local unsigned s_next = 0;
    // Returns without taking the intern lock. The kept pointers cannot dangle, since interned
    // names are never freed.
    for (const std::string* interned : s_recent)
        if (interned != nullptr && *interned == name) return interned;
    const std::string* interned = cdb_intern_port_name(name);
    // The four entries are replaced in turn, so a fifth new name overwrites the first.
    s_recent[s_next++ % l_recent] = interned;
    return interned;
}
}  // namespace

CDB_ATOM_ITERM* CDB_ATOM_NETLIST::add_iterm(CDB_ATOM_NODE* atom, int port_type, int index, const std::string& name)
{
    return add_iterm(atom, port_type, index, l_intern_recent(name));
}

CDB_ATOM_OTERM* CDB_ATOM_NETLIST::add_oterm(CDB_ATOM_NODE* atom, int port_type, int index, const std::string& name)
{
    return add_oterm(atom, port_type, index, l_intern_recent(name));
}

CDB_ATOM_ITERM* CDB_ATOM_NETLIST::add_iterm(CDB_ATOM_NODE* atom, int port_type, int index, const std::string* name)
{
    // The atom must be registered in this very netlist. An atom of a black box's child fails here,
    // because its id is not in this netlist's lookup.
    CDB_CHECK(atom != nullptr && get_atom(atom->get_id()) == atom);
    l_check_term(port_type, name);
    CDB_ATOM_ITERM* term = m_iterm_pool.make(atom, port_type, index, name, m_id_source->m_next_iterm_uid++);
    atom->append_term(term);
    return term;
}

CDB_ATOM_OTERM* CDB_ATOM_NETLIST::add_oterm(CDB_ATOM_NODE* atom, int port_type, int index, const std::string* name)
{
    CDB_CHECK(atom != nullptr && get_atom(atom->get_id()) == atom);
    l_check_term(port_type, name);
    CDB_ATOM_OTERM* term = m_oterm_pool.make(atom, port_type, index, name, m_id_source->m_next_oterm_uid++);
    term->m_in_netlist = true;
    atom->append_term(term);
    return term;
}

// Text equal to the atom's path is recorded as a flag only, an empty name leaves the term without
// one, and just the remaining case stores text.
void CDB_ATOM_OTERM::set_net_name(std::string name)
{
    m_net_is_atom_name = m_atom != nullptr && name == m_atom->get_string_hpath();
    if (m_net_is_atom_name || name.empty()) {
        drop_net_name();
        return;
    }
    if (m_in_netlist) {
        m_atom->m_parent->m_net_names[m_uid] = std::move(name);
    } else {
        L_LOOSE_NAMES& t = l_loose_names();
        std::lock_guard<std::mutex> guard(t.lock);
        t.net_names[this] = std::move(name);
    }
    // Set only once the text is stored, because own_net_name and drop_net_name rely on this flag
    // to know that an entry exists.
    m_has_net_name = true;
}

// Compares the view first, so a string is built only when the name differs from the atom's path.
void CDB_ATOM_OTERM::set_net_name_text(std::string_view name)
{
    if (m_atom != nullptr && name == m_atom->get_string_hpath()) {
        m_net_is_atom_name = true;
        drop_net_name();
        return;
    }
    set_net_name(std::string(name));
}

// Call it only while m_has_net_name is set, as the find result is used unchecked. For a loose term
// the reference outlives the lock: map entries do not move when others are added, but it ends when
// this name is dropped.
const std::string& CDB_ATOM_OTERM::own_net_name() const
{
    if (m_in_netlist) return m_atom->m_parent->m_net_names.find(m_uid)->second;
    L_LOOSE_NAMES& t = l_loose_names();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.net_names.find(this)->second;
}

void CDB_ATOM_OTERM::drop_net_name()
{
    if (!m_has_net_name) return;
    m_has_net_name = false;
    if (m_in_netlist) {
        m_atom->m_parent->m_net_names.erase(m_uid);
        return;
    }
    L_LOOSE_NAMES& t = l_loose_names();
    std::lock_guard<std::mutex> guard(t.lock);
    t.net_names.erase(this);
}

// Removes what the loose table holds under this term's address. A net name in a netlist is keyed
// by uid, which is never handed out twice, so it needs no removal here.
void CDB_ATOM_OTERM::forget_loose()
{
    if (m_loose_instance_name) cdb_set_loose_instance_name(this, nullptr);
    if (!m_in_netlist) drop_net_name();
}

// Links both sides, which must always agree: the sink names its driver and the driver lists the
// sink once. A sink that already has a driver is an internal error, while insert_fanout answers
// false for it.
void CDB_ATOM_NETLIST::connect(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* sink)
{
    CDB_CHECK(driver != nullptr && sink != nullptr);
    CDB_CHECK(sink->m_source == nullptr);
    sink->m_source = driver;
    driver->m_fanout.push_back(sink);
}

// Null for a negative, unknown or deleted id. Deleted atoms need no test here, since delete_atom
// leaves the dense state and clears the table entry.
CDB_ATOM_NODE* CDB_ATOM_NETLIST::get_atom(int id) const
{
    if (id < 0) return nullptr;
    const size_t at = static_cast<size_t>(id);
    if (m_by_id_dense) return at < m_atoms.size() ? m_atoms[at].get() : nullptr;
    return at < m_by_id.size() ? m_by_id[at] : nullptr;
}

// A snapshot: the caller may add or delete atoms while looping over it, as a deleted atom keeps
// its memory.
std::vector<CDB_ATOM_NODE*> CDB_ATOM_NETLIST::nodes(int traversal) const
{
    std::vector<CDB_ATOM_NODE*> out;
    out.reserve(m_atoms.size());
    for (CDB_ATOM_ITERATOR<false> it(this, traversal); !it.at_end(); ++it) out.push_back(*it);
    return out;
}

// Gives -1 for a null or empty netlist, so the result plus one is a valid size for an array
// indexed by atom id.
int cdb_get_max_atom_id_from_atom_netlist(const CDB_ATOM_NETLIST* netlist, int traversal)
{
    int max_id = -1;
    if (netlist == nullptr) return max_id;
    for (CDB_ATOM_ITERATOR<false> it(netlist, traversal); !it.at_end(); ++it)
        max_id = std::max(max_id, (*it)->get_id());
    return max_id;
}

// Port q of atom u1 gives "u1|q"; a term without an atom gives "|q".
std::string CDB_ATOM_OTERM::get_string_hpath() const
{
    return (m_atom != nullptr ? m_atom->get_string_hpath() : std::string()) + "|" + get_prim_port_name();
}

// Raw storage in which the interned names are built one after another, so a name's address also
// tells its slot.
alignas(std::string) unsigned char g_cdb_port_names[CDB_PORT_NAMES_MAX * sizeof(std::string)];

namespace {
std::atomic<size_t> s_port_name_count{0};
}  // namespace

const std::string* cdb_intern_port_name(std::string name)
{
    // Never freed: terms of any netlist may name them until the end. The
    // table's pages are touched only as names are added.
    static std::mutex* s_lock = new std::mutex;
    static auto* s_slots = new std::unordered_map<std::string_view, unsigned short>;
    std::string* table = std::launder(reinterpret_cast<std::string*>(g_cdb_port_names));
    std::lock_guard<std::mutex> guard(*s_lock);
    const auto it = s_slots->find(name);
    if (it != s_slots->end()) return table + it->second;
    const size_t slot = s_port_name_count.load(std::memory_order_relaxed);
    CDB_CHECK(slot < CDB_PORT_NAMES_MAX);
    const std::string* made = new (table + slot) std::string(std::move(name));
    // The map's key is a view of the text, so it must refer to the stored string and not to
    // `name`, which has been moved from and ends with this call.
    s_slots->emplace(*made, static_cast<unsigned short>(slot));
    // Published after the string is built. The release pairs with the acquire in
    // cdb_is_interned_port_name, which reads the count without the lock.
    s_port_name_count.store(slot + 1, std::memory_order_release);
    return made;
}

// Tests the address, not the text: an equal string stored elsewhere is refused, and so is a table
// slot not filled yet.
bool cdb_is_interned_port_name(const std::string* name)
{
    const std::string* base = cdb_port_name_base();
    return name >= base && name < base + s_port_name_count.load(std::memory_order_acquire);
}

void cdb_term_index_overflow(int index)
{
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Term index %d does not fit in 24 bits", index);
}

namespace {
// The chunks of the covers' table, each written under the table's lock
// before its first slot is handed out (static: pages untouched until used).
std::atomic<const std::vector<std::string>**> s_cover_chunks[size_t{1} << 14];

// The interned covers and their places: cover -> slot in a map whose keys
// never move, slot -> cover in chunks. Never freed, as the port names.
struct L_COVER_TABLE
{
    struct HASH
    {
        size_t operator()(const std::vector<std::string>& rows) const
        {
            // Starts from the row count and mixes the rows in order, so covers with the same rows
            // in another order are different entries.
            size_t h = rows.size();
            for (const std::string& row : rows) h = h * 1000003u ^ std::hash<std::string>()(row);
            return h;
        }
    };
    static constexpr unsigned CHUNK = 1024;
    static constexpr size_t MAX_CHUNKS = size_t{1} << 14;
    std::mutex lock;
    std::unordered_map<std::vector<std::string>, unsigned int, HASH> covers;

    L_COVER_TABLE() { intern({}); }  // slot 0: the empty cover
    // The entry of rows, made with the next slot when new.
    const std::pair<const std::vector<std::string>, unsigned int>& intern(const std::vector<std::string>& rows)
    {
        const auto found = covers.find(rows);
        if (found != covers.end()) return *found;
        // Slots are dense and follow the order of first use. Slot 2050 sits in chunk 2 at place 2,
        // and slot 1024 is the first to need chunk 1.
        const unsigned int slot = static_cast<unsigned int>(covers.size());
        const auto made = covers.emplace(rows, slot);
        if (made.second) {
            // 16384 chunks of 1024 allow 16777216 covers.
            CDB_CHECK(slot / CHUNK < MAX_CHUNKS);
            if (slot % CHUNK == 0)
                s_cover_chunks[slot / CHUNK].store(new const std::vector<std::string>*[CHUNK],
                                                   std::memory_order_release);
            s_cover_chunks[slot / CHUNK].load(std::memory_order_relaxed)[slot % CHUNK] = &made.first->first;
        }
        return *made.first;
    }
};

L_COVER_TABLE& l_cover_table()
{
    static L_COVER_TABLE* s_table = new L_COVER_TABLE;
    return *s_table;
}
}  // namespace

const std::vector<std::string>* cdb_intern_cover(const std::vector<std::string>& rows)
{
    L_COVER_TABLE& t = l_cover_table();
    std::lock_guard<std::mutex> guard(t.lock);
    return &t.intern(rows).first;
}

unsigned int cdb_cover_slot(const std::vector<std::string>* rows)
{
    // The places this thread found lately, by address: interned covers never
    // move or go, so an entry stays true.
    constexpr unsigned l_recent_bits = 8;
    thread_local std::pair<const std::vector<std::string>*, unsigned int> s_recent[1u << l_recent_bits] = {};
    // The top 8 bits of the product choose one of 256 entries. Two covers that fall on the same
    // entry just replace each other and cost a locked lookup.
    auto& recent = s_recent[(reinterpret_cast<uintptr_t>(rows) * 0x9E3779B97F4A7C15ull) >> (64 - l_recent_bits)];
    // Unused entries hold null, so the second test keeps a null `rows` from matching one of them.
    if (recent.first == rows && rows != nullptr) return recent.second;
    L_COVER_TABLE& t = l_cover_table();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto it = t.covers.find(*rows);
    // `rows` must be the pointer that cdb_intern_cover returned. A copy with equal rows is found
    // in the map but fails the address test.
    CDB_CHECK(it != t.covers.end() && &it->first == rows);
    recent = {rows, it->second};
    return it->second;
}

// Takes no lock. The slot must be one already handed out, since the pointer of a chunk not yet
// started is null.
const std::vector<std::string>& cdb_cover_at(unsigned int slot)
{
    static const L_COVER_TABLE& s_table = l_cover_table();  // slot 0 made
    (void)s_table;
    return *s_cover_chunks[slot / L_COVER_TABLE::CHUNK].load(std::memory_order_acquire)[slot % L_COVER_TABLE::CHUNK];
}

CDB_ATOM_OTERM* CDB_ATOM_ITERM::hier_equivalent() const
{
    // The field holds 1 + the partner's position in the same atom's other list, with 0 for none: 3
    // means output 2. This stays true because terms are only ever appended to a list.
    return m_hier_other == 0 ? nullptr : m_atom->oterms()[m_hier_other - 1u].get();
}

CDB_ATOM_ITERM* CDB_ATOM_OTERM::hier_boundary() const
{
    return m_hier_other == 0 ? nullptr : m_atom->iterms()[m_hier_other - 1u].get();
}

// Null when the chain ends at an unconnected input, whether this one or a boundary on the way.
CDB_ATOM_OTERM* CDB_ATOM_ITERM::flattened_source() const
{
    CDB_ATOM_OTERM* source = m_source;
    // Behind the output side of a hierarchy port lies its boundary input;
    // follow boundaries until a real driver (bounded: a cycle of ports is a
    // broken netlist).
    for (size_t steps = 0; source != nullptr && source->m_hier_other != 0; ++steps) {
        CDB_CHECK(steps < 1000000);
        source = source->hier_boundary()->m_source;
    }
    return source;
}

// True when such an input exists as a term, or is listed as implemented in the atom's rarely used
// data.
bool CDB_ATOM_NODE::implements(int input_port_type) const
{
    for (const auto& t : iterms())
        if (t != nullptr && t->get_port_type() == input_port_type) return true;
    if (m_rare != nullptr)
        for (int type : m_rare->implemented_inputs)
            if (type == input_port_type) return true;
    return false;
}

// An input tied to a constant has no source, so it does not count.
bool CDB_ATOM_NODE::has_non_constant_fanin() const
{
    for (const auto& t : iterms())
        if (t != nullptr && t->get_source() != nullptr) return true;
    return false;
}

// A type set explicitly (0 or above) wins, then the box test, then the kind.
short CDB_ATOM_NODE::get_prim_type() const
{
    if (m_rare != nullptr && m_rare->prim_type >= 0) return m_rare->prim_type;
    if (is_box()) return CDB_PRIM_BLACKBOX;
    switch (get_kind()) {
        case CDB_ATOM_KIND_LUT:
            return CDB_PRIM_LCELL_COMB;
        case CDB_ATOM_KIND_FF:
            return CDB_PRIM_FF;
        case CDB_ATOM_KIND_LATCH:
            return CDB_PRIM_LATCH;
        case CDB_ATOM_KIND_INPUT:
            return CDB_PRIM_IO_IBUF;
        case CDB_ATOM_KIND_OUTPUT:
            return CDB_PRIM_IO_OBUF;
        case CDB_ATOM_KIND_RAM:
            return is_lutram() ? CDB_PRIM_LUTRAM : CDB_PRIM_RAM;
        case CDB_ATOM_KIND_DSP:
            return is_fp_mac() ? CDB_PRIM_FP_MAC : CDB_PRIM_MAC;
    }
    return CDB_PRIM_MAX;
}

// An atom without rare data has all its bits off. An illegal bit is an internal error rather than
// false.
bool CDB_ATOM_NODE::test_bit(int bit) const
{
    CDB_CHECK(bit_is_legal(bit));
    return m_rare != nullptr && (m_rare->bits >> bit & 1u) != 0;
}

void CDB_ATOM_NODE::set_bit(int bit, bool on)
{
    CDB_CHECK(bit_is_legal(bit));
    // Turning a bit off where nothing is stored changes nothing, so the rare data is not created
    // for it.
    if (!on && m_rare == nullptr) return;
    unsigned long long& bits = rare().bits;
    bits = on ? bits | 1ull << bit : bits & ~(1ull << bit);
}

// The mask records the illegal bits, so an atom without rare data has none marked. The value of
// the bit itself is left as it was.
void CDB_ATOM_NODE::set_bit_legal(int bit, bool legal)
{
    CDB_CHECK(bit >= 0 && bit < 64);
    if (legal && m_rare == nullptr) return;
    unsigned long long& illegal = rare().illegal_bits;
    illegal = legal ? illegal & ~(1ull << bit) : illegal | 1ull << bit;
}

const std::string* CDB_ATOM_NODE::find_param(const std::string& key) const
{
    if (m_rare == nullptr) return nullptr;
    auto it = m_rare->params.find(key);
    return it == m_rare->params.end() ? nullptr : &it->second;
}

const std::map<std::string, std::string>& CDB_ATOM_NODE::get_params() const
{
    // One shared empty map lets atoms without rare data return a valid reference.
    static const std::map<std::string, std::string> s_none;
    return m_rare != nullptr ? m_rare->params : s_none;
}

void CDB_ATOM_NETLIST::tie_to_constant(CDB_ATOM_ITERM* sink, bool vcc)
{
    CDB_CHECK(sink != nullptr && !sink->is_connected());
    sink->m_tied = true;
    // The constant is held in the inverted flag: vcc is tied and not inverted, ground is tied and
    // inverted. disconnect undoes both.
    sink->m_inverted = !vcc;
}

// Pairs an input and an output of the same port atom, each of which may be paired once.
// flattened_source follows the pair from the output back to the input.
void CDB_ATOM_NETLIST::set_hier_boundary(CDB_ATOM_ITERM* boundary, CDB_ATOM_OTERM* equivalent)
{
    CDB_CHECK(boundary != nullptr && equivalent != nullptr);
    CDB_CHECK(boundary->get_my_node()->is_port() && boundary->get_my_node() == equivalent->get_my_node());
    CDB_CHECK(boundary->m_hier_other == 0 && equivalent->m_hier_other == 0);
    const CDB_ATOM_NODE* port = boundary->get_my_node();
    // An input term keeps 1 + the index in 8 bits, an output term in 16.
    const auto at = [](const auto& terms, const void* term, size_t limit) {
        size_t i = 0;
        while (i < terms.size() && terms[i].get() != term) ++i;
        CDB_CHECK(i < terms.size() && i < limit);
        return static_cast<unsigned short>(i + 1);
    };
    // Each side stores the other's position, so the input's 8 bits limit the outputs: the last
    // usable output is number 254, stored as 255.
    boundary->m_hier_other = at(port->oterms(), equivalent, 0xFF);
    equivalent->m_hier_other = at(port->iterms(), boundary, 0xFFFF);
}

// An explicit type wins, then the traits, then the kind. The order matters when several traits
// hold: an I/O PLL that also has the general PLL trait is reported as the former.
unsigned short CDB_ATOM_NODE::get_atom_type() const
{
    if (m_rare != nullptr && m_rare->atom_type_set) return m_rare->atom_type;
    if (is_box()) return CDB_ATOM_BLACKBOX_ENUM;
    if (is_logic_module()) return CDB_ATOM_HARNET_LOGIC_MODULE_ENUM;
    if (is_ddio_in()) return CDB_ATOM_DDIO_IN_ENUM;
    if (is_ddio_out()) return CDB_ATOM_DDIO_OUT_ENUM;
    if (is_iopll()) return CDB_ATOM_IOPLL_ENUM;
    if (has_trait(CDB_ATOM_TRAIT_PLL)) return CDB_ATOM_PLL_ENUM;
    if (is_clkbuf()) return CDB_ATOM_CLKBUF_ENUM;
    if (is_clkselect()) return CDB_ATOM_CLKSELECT_ENUM;
    switch (get_kind()) {
        case CDB_ATOM_KIND_LUT:
            return CDB_ATOM_HARNET_LUTCELL_ENUM;
        case CDB_ATOM_KIND_FF:
            return CDB_ATOM_HARNET_FF_ENUM;
        case CDB_ATOM_KIND_LATCH:
            return CDB_ATOM_LATCH_ENUM;
        case CDB_ATOM_KIND_INPUT:
        case CDB_ATOM_KIND_OUTPUT:
            return CDB_ATOM_IO_ENUM;
        case CDB_ATOM_KIND_RAM:
            return is_lutram() ? CDB_ATOM_LUTRAM_ENUM : CDB_ATOM_RAM_ENUM;
        case CDB_ATOM_KIND_DSP:
            return is_fp_mac() ? CDB_ATOM_FP_MAC_ENUM : CDB_ATOM_MAC_ENUM;
    }
    return CDB_ATOM_BLACKBOX_ENUM;
}

namespace {
// The position of a sink in its driver's fanout (end when absent), searched
// from both ends at once: edits mostly take sinks connected last, yet a
// long fanout's front is as cheap as before.
CDB_ATOM_FANOUT_LIST::const_iterator l_find_sink(const CDB_ATOM_FANOUT_LIST& fanout, const CDB_ATOM_ITERM* sink)
{
    size_t front = 0, back = fanout.size();
    // With 1000 sinks the last one is found at the second comparison. `back` is lowered before it
    // is used, so it may start one past the end, and an empty list skips the loop.
    while (front < back) {
        if (fanout[front] == sink) return fanout.begin() + front;
        if (fanout[--back] == sink) return fanout.begin() + back;
        ++front;
    }
    return fanout.end();
}
}  // namespace

// Returns whether there was anything to undo, either a driver or a constant tie.
bool CDB_ATOM_NETLIST::disconnect(CDB_ATOM_ITERM* sink)
{
    CDB_CHECK(sink != nullptr);
    if (sink->m_source != nullptr) {
        CDB_ATOM_FANOUT_LIST& fanout = sink->m_source->m_fanout;
        fanout.erase(l_find_sink(fanout, sink));
        sink->m_source = nullptr;
        return true;
    }
    if (!sink->m_tied) return false;
    sink->m_tied = false;
    // For a tie the flag encoded the constant, so it goes with the tie. A sink taken off a real
    // driver keeps its own inversion.
    sink->m_inverted = false;
    return true;
}

// Unlinks the atom on all sides and takes it out of the netlist. A null atom, or one not
// registered here, gives false and changes nothing.
bool CDB_ATOM_NETLIST::delete_atom(CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || get_atom(atom->get_id()) != atom) return false;
    for (const auto& iterm : atom->iterms()) {
        disconnect(iterm.get());
        // The partner is cleared first, because finding it needs this term's own m_hier_other.
        if (iterm->m_hier_other != 0) iterm->hier_equivalent()->m_hier_other = 0;
        iterm->m_hier_other = 0;
    }
    for (const auto& oterm : atom->oterms()) {
        for (CDB_ATOM_ITERM* sink : oterm->m_fanout) sink->m_source = nullptr;
        oterm->m_fanout.clear();
        if (oterm->m_hier_other != 0) oterm->hier_boundary()->m_hier_other = 0;
        oterm->m_hier_other = 0;
    }
    // Erasing below shifts later atoms to lower positions, so from now on ids must be looked up in
    // the table, built while the list is still whole.
    if (m_by_id_dense) make_id_table();
    m_by_id[static_cast<size_t>(atom->get_id())] = nullptr;
    auto it = std::find_if(m_atoms.begin(), m_atoms.end(), [atom](const auto& a) { return a.get() == atom; });
    atom->m_is_deleted = true;
    // The atom is kept, not destroyed, so pointers to it stay valid and show it as deleted. It
    // must be moved out before the erase, which would otherwise destroy it.
    m_deleted.push_back(std::move(*it));
    m_atoms.erase(it);
    return true;
}

// Searches the driver's fanout on each call, so stepping through a long list this way costs far
// more than looping over the list itself. Null after the last sink or without a driver.
CDB_ATOM_ITERM* CDB_ATOM_ITERM::get_next_fanout(int) const
{
    if (m_source == nullptr) return nullptr;
    const CDB_ATOM_FANOUT_LIST& fanout = m_source->m_fanout;
    auto it = l_find_sink(fanout, this);
    CDB_CHECK(it != fanout.end());
    return ++it == fanout.end() ? nullptr : *it;
}

// Both the atom and the netlist that holds it must allow changes; a loose atom has no netlist and
// is never modifiable here.
bool CDB_ATOM_ITERM::is_modifiable() const
{
    return m_atom != nullptr && m_atom->is_modifiable() && m_atom->get_parent_netlist() != nullptr &&
           m_atom->get_parent_netlist()->is_modifiable();
}

void CDB_ATOM_ITERM::check_is_modifiable_or_die() const
{
    if (!is_modifiable())
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Atom %s may not be modified",
                                        m_atom != nullptr ? m_atom->get_string_hpath().c_str() : "(none)");
}

namespace {
bool l_atom_modifiable(const CDB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_modifiable() && atom->get_parent_netlist() != nullptr &&
           atom->get_parent_netlist()->is_modifiable();
}
}  // namespace

// Stops as soon as the answer is known, so asking for more than 1 looks at no more than two sinks
// of a flattened fanout.
bool CDB_ATOM_OTERM::has_fanout_greater_than(size_t n, int mode) const
{
    if (mode != CDB_TRAVERSE::FLATTEN) return m_fanout.size() > n;
    size_t count = 0;
    for (CDB_ATOM_FANOUT_ITERATOR<true> it(this); !it.at_end(); ++it)
        if (++count > n) return true;
    return false;
}

// The checked form of connect: refusals give false and change nothing. Both the driver's atom and
// the sink must be modifiable.
bool CDB_ATOM_OTERM::insert_fanout(CDB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr || iterm->is_connected() || !l_atom_modifiable(m_atom) || !iterm->is_modifiable())
        return false;
    iterm->m_source = this;
    m_fanout.push_back(iterm);
    return true;
}

// Removes the sink only if this term drives it, then leaves the now unconnected sink in the
// connection state the caller chose.
bool CDB_ATOM_OTERM::delete_fanout(CDB_ATOM_ITERM* iterm, int state)
{
    if (iterm == nullptr || iterm->m_source != this || !l_atom_modifiable(m_atom) || !iterm->is_modifiable())
        return false;
    m_fanout.erase(l_find_sink(m_fanout, iterm));
    iterm->m_source = nullptr;
    iterm->set_connection_state(state);
    return true;
}

// These sizes are fixed on purpose: a new field that enlarges one of the types stops the build
// here.
static_assert(sizeof(CDB_RE_ROUTE_TREE) <= 32, "a route tree in 32 bytes");
static_assert(sizeof(CDB_ATOM_ITERM) == 32, "an input term in 32 bytes");
static_assert(sizeof(CDB_ATOM_OTERM) == 48, "an output term in 48 bytes");
static_assert(sizeof(CDB_ATOM_NODE) == 96, "an atom in 96 bytes");
