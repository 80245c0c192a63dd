/*
 * Saves a timing netlist as one binary file and rebuilds it against an atom netlist. The writer
 * streams the sections in a fixed order and the reader takes them in the same order with the same
 * widths, since no section carries a tag; a change on one side needs the same change on the other.
 * Pointers to atoms, terms and instance names travel as ids, indices and paths, which RESOLVER
 * turns back into pointers. Problems found in the data go through READER::fail, which throws with
 * the path of the file.
 */
#include "host/tdb/tdb_disk_copy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <type_traits>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/hdb/hdb.h"
#include "host/tdb/tdb_corner_manager.h"
#include "host/tdb/tdb_netlist.h"

namespace {

constexpr char l_magic[8] = {'R', 'T', 'M', 'T', 'D', 'B', '\0', '\n'};
// The reader refuses any other number, so a change to the layout of the file needs a new one here.
constexpr std::uint32_t l_version = 2;
constexpr std::uint32_t l_end_mark = 0x454E4421u;  // "!DNE"

// A term by its atom id, port type and index; atom -1 for none.
struct TERM_REF
{
    int atom = -1;
    int port_type = 0;
    int index = 0;
    // Sorting by these numbers rather than by term pointers gives the term maps the same order in
    // the file from run to run.
    bool operator<(const TERM_REF& o) const
    {
        return std::tie(atom, port_type, index) < std::tie(o.atom, o.port_type, o.index);
    }
};

template <class TERM>
TERM_REF l_ref(const TERM* term)
{
    if (term == nullptr) return TERM_REF{};
    return TERM_REF{term->get_my_node()->get_id(), term->get_port_type(), term->get_index()};
}

// Writes through a buffer of its own to a file.
class WRITER
{
public:
    // The buffer holds 1048576 bytes. Nothing is flushed on destruction and the file is not closed
    // here, so the caller must call flush() and then close it.
    explicit WRITER(std::FILE* file) : m_file(file), m_bytes(1 << 20) {}

    template <class T>
    void put(T v)
    {
        static_assert(std::is_trivially_copyable<T>::value, "plain values only");
        // The bytes go out as they lie in memory, in the host's byte order.
        put_raw(&v, sizeof(T));
    }
    void put_str(const std::string& s)
    {
        put<std::uint32_t>(static_cast<std::uint32_t>(s.size()));
        put_raw(s.data(), s.size());
    }
    void put_ref(const TERM_REF& r)
    {
        const std::int32_t v[3] = {r.atom, r.port_type, r.index};
        put_raw(v, sizeof(v));
    }
    void put_raw(const void* data, size_t size)
    {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            // A value may straddle two buffers: with 10 bytes of room left, a 28-byte record puts
            // 10 in, flushes, then puts 18. The result of this flush can be ignored because
            // m_failed remembers it for the last one.
            if (m_size == m_bytes.size()) flush();
            const size_t n = std::min(size, m_bytes.size() - m_size);
            std::memcpy(&m_bytes[m_size], p, n);
            m_size += n;
            p += n;
            size -= n;
        }
    }
    // False once a write failed.
    bool flush()
    {
        if (m_size > 0 && std::fwrite(m_bytes.data(), 1, m_size, m_file) != m_size) m_failed = true;
        // The buffer is emptied even after a failed write, otherwise put_raw would find no room
        // and loop forever.
        m_size = 0;
        return !m_failed;
    }

private:
    std::FILE* m_file;
    std::vector<char> m_bytes;
    size_t m_size = 0;
    bool m_failed = false;
};

class READER
{
public:
    READER(const std::string& path, std::vector<char> bytes) : m_path(path), m_bytes(std::move(bytes)) {}

    [[noreturn]] void fail(const std::string& problem) const { throw TDB_DISK_COPY_ERROR(m_path + ": " + problem); }
    template <class T>
    T get()
    {
        // m_at stays at or below the size, so the subtraction cannot wrap. Testing the remainder
        // also avoids the overflow that m_at + sizeof(T) could have.
        if (m_bytes.size() - m_at < sizeof(T)) fail("the file is truncated");
        T v;
        std::memcpy(&v, &m_bytes[m_at], sizeof(T));
        m_at += sizeof(T);
        return v;
    }
    int get_int() { return get<std::int32_t>(); }
    // A count of records of at least `min_bytes` each that the rest of the
    // file can hold.
    int get_count(size_t min_bytes)
    {
        const int n = get_int();
        // Bounding a count by the bytes left keeps a damaged file from causing a huge allocation.
        // With 100 bytes left and records of at least 16, up to 6 are accepted. A min_bytes of 0
        // is treated as 1.
        if (n < 0 || static_cast<size_t>(n) > (m_bytes.size() - m_at) / std::max<size_t>(min_bytes, 1))
            fail("a count is out of range");
        return n;
    }
    std::string get_str()
    {
        const std::uint32_t n = get<std::uint32_t>();
        if (m_bytes.size() - m_at < n) fail("the file is truncated");
        std::string s(&m_bytes[m_at], n);
        m_at += n;
        return s;
    }
    TERM_REF get_ref()
    {
        TERM_REF r;
        r.atom = get_int();
        r.port_type = get_int();
        r.index = get_int();
        return r;
    }
    void get_raw(void* out, size_t size)
    {
        if (m_bytes.size() - m_at < size) fail("the file is truncated");
        std::memcpy(out, &m_bytes[m_at], size);
        m_at += size;
    }
    bool at_end() const { return m_at == m_bytes.size(); }

private:
    std::string m_path;
    std::vector<char> m_bytes;
    size_t m_at = 0;
};

// Atoms, terms and instance names of the atom netlist, by reference.
class RESOLVER
{
public:
    RESOLVER(READER& in, const CDB_ATOM_NETLIST* atoms) : m_in(in), m_atoms(atoms) {}

    CDB_ATOM_NODE* atom(int id) const
    {
        // A null atom netlist is accepted until something refers to an atom; then it fails like an
        // unknown id.
        CDB_ATOM_NODE* a = m_atoms == nullptr ? nullptr : m_atoms->get_atom(id);
        if (a == nullptr) m_in.fail("atom " + std::to_string(id) + " is not in the atom netlist");
        return a;
    }
    CDB_ATOM_ITERM* iterm(const TERM_REF& r) const
    {
        // The writer stores atom -1 for a null term, so this is a valid answer and not an error. A
        // reference to an existing atom without a matching term does fail.
        if (r.atom < 0) return nullptr;
        for (const auto& t : atom(r.atom)->iterms())
            if (t->get_port_type() == r.port_type && t->get_index() == r.index) return t.get();
        m_in.fail(l_term_text("input", r));
    }
    CDB_ATOM_OTERM* oterm(const TERM_REF& r) const
    {
        if (r.atom < 0) return nullptr;
        for (const auto& t : atom(r.atom)->oterms())
            if (t->get_port_type() == r.port_type && t->get_index() == r.index) return t.get();
        m_in.fail(l_term_text("output", r));
    }
    const HDB_INSTANCE_NAME* iname(const std::string& path)
    {
        // The traversal of all atoms is put off until a node with an instance name turns up, and
        // runs once.
        if (!m_have_inames) {
            m_have_inames = true;
            if (m_atoms != nullptr) {
                for (const CDB_ATOM_NODE* a : m_atoms->nodes(CDB_TRAVERSE::FLATTEN)) {
                    l_add_iname(a->get_instance_name());
                    for (const auto& o : a->oterms()) l_add_iname(o->get_instance_name());
                }
            }
        }
        auto it = m_inames.find(path);
        if (it == m_inames.end()) m_in.fail("instance " + path + " is not in the atom netlist");
        return it->second;
    }

private:
    static std::string l_term_text(const char* kind, const TERM_REF& r)
    {
        return std::string(kind) + " term (port type " + std::to_string(r.port_type) + ", index " +
               std::to_string(r.index) + ") of atom " + std::to_string(r.atom) + " is not in the atom netlist";
    }
    void l_add_iname(const HDB_INSTANCE_NAME* n)
    {
        for (; n != nullptr && !n->is_hierarchy_root(); n = n->get_parent())
            if (!m_inames.emplace(n->get_short_hpath(0), n).second) return;
    }

    READER& m_in;
    const CDB_ATOM_NETLIST* m_atoms;
    bool m_have_inames = false;
    std::map<std::string, const HDB_INSTANCE_NAME*> m_inames;
};

// Live ids of a store: size(), then the free ids below it.
template <class T>
void l_put_ids(WRITER& out, const TDB_CHUNKED_VECTOR<T>& store)
{
    out.put<std::int32_t>(store.size());
    out.put<std::int32_t>(store.num_free());
    for (int id : store.free_ids()) out.put<std::int32_t>(id);
}

// Re-creates the ids of a store (the holes freed again); returns which ids
// are live.
template <class T>
std::vector<char> l_get_ids(READER& in, TDB_CHUNKED_VECTOR<T>& store)
{
    // Each id below the size takes at least four bytes further on, as a record or as a free id, so
    // a real size passes the bound by bytes left.
    const int size = in.get_count(0);
    const int num_free = in.get_count(4);
    std::vector<char> live(static_cast<size_t>(size), 1);
    std::vector<int> holes;
    for (int i = 0; i < num_free; ++i) {
        const int id = in.get_int();
        // Ascending, and never the highest id (trailing free ids are given back).
        if (id < 0 || id >= size - 1 || (!holes.empty() && id <= holes.back())) in.fail("a free id is out of range");
        holes.push_back(id);
        live[static_cast<size_t>(id)] = 0;
    }
    // The store must be empty on entry, so that alloc hands out 0, 1, 2 and so on. The holes are
    // freed after all ids exist, because alloc would otherwise fill them again.
    for (int i = 0; i < size; ++i) {
        int id;
        store.alloc(id);
    }
    for (int id : holes) store.free(id);
    return live;
}

}  // namespace

void TDB_DISK_COPY::write(const TDB_NETLIST& nl, const std::string& path)
{
    // Everything goes to a temporary name that is renamed at the end, so a failure on the way
    // leaves an earlier file at path untouched.
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) throw TDB_DISK_COPY_ERROR(path + ": cannot be written");
    WRITER out(f);
    out.put_raw(l_magic, sizeof(l_magic));
    out.put<std::uint32_t>(l_version);
    out.put<std::uint64_t>(nl.m_edit_count);
    out.put<std::uint64_t>(nl.m_wc_slack_writes.load());
    out.put<std::uint8_t>(nl.m_retimer_mode ? 1 : 0);

    // Corners.
    out.put<std::int32_t>(static_cast<std::int32_t>(nl.m_corners.size()));
    for (const auto& c : nl.m_corners) {
        out.put_str(c->get_name());
        out.put_str(c->get_process());
        out.put<std::int32_t>(c->get_temperature());
        out.put<std::int32_t>(c->get_voltage());
    }
    out.put<std::int32_t>(nl.m_current_corner);
    out.put<std::uint8_t>(nl.m_ie_on_current_corner ? 1 : 0);
    const std::vector<char> no_erased;
    const std::vector<char>& erased = nl.m_corner_manager ? nl.m_corner_manager->m_erased : no_erased;
    out.put<std::int32_t>(static_cast<std::int32_t>(erased.size()));
    for (char e : erased) out.put<std::uint8_t>(e != 0 ? 1 : 0);

    // Nodes.
    l_put_ids(out, nl.m_nodes);
    for (int id = 0; id < nl.m_nodes.size(); ++id) {
        const TDB_NODE* n = nl.get_node(id);
        // Free ids get no record; the reader knows from the id lists above which ones to skip.
        if (n == nullptr) continue;
        out.put<std::uint32_t>(n->m_flags);
        out.put<std::int32_t>(n->m_fanin_head);
        out.put<std::int32_t>(n->m_fanout_head);
        out.put<std::int32_t>(n->m_atom_id);
        out.put_ref(l_ref(n->get_iterm()));
        out.put_ref(l_ref(n->get_oterm()));
        out.put_str(n->l_name().str());
        // A node without micro delays is written as zeros to keep the record's layout fixed. The
        // reader leaves zeros out of the map again.
        TDB_NETLIST::MICRO_DELAYS micro{};
        auto m = nl.m_micro_delays.find(id);
        if (m != nl.m_micro_delays.end()) micro = m->second;
        out.put_raw(micro.data(), sizeof(micro));
        out.put<std::int64_t>(n->get_device_port_ref());
        const HDB_INSTANCE_NAME* iname = n->get_iname();
        out.put<std::uint8_t>(iname != nullptr ? 1 : 0);
        if (iname != nullptr) out.put_str(iname->get_short_hpath(0));
    }

    // Edges, each with the edges before it on its fan-in and fan-out lists.
    std::vector<int> prev_fanin(static_cast<size_t>(nl.m_edges.size()), -1);
    std::vector<int> prev_fanout(static_cast<size_t>(nl.m_edges.size()), -1);
    for (int id = 0; id < nl.m_nodes.size(); ++id)
        if (const TDB_NODE* n = nl.get_node(id)) {
            // An edge stores just its next edge on each list, so the previous one is found by
            // walking the lists from every node. The reader uses these values to check the chains.
            for (int e = n->m_fanin_head, prev = -1; e != -1; prev = e, e = nl.get_edge(e)->m_next_fanin)
                prev_fanin[static_cast<size_t>(e)] = prev;
            for (int e = n->m_fanout_head, prev = -1; e != -1; prev = e, e = nl.get_edge(e)->m_next_fanout)
                prev_fanout[static_cast<size_t>(e)] = prev;
        }
    l_put_ids(out, nl.m_edges);
    for (int id = 0; id < nl.m_edges.size(); ++id) {
        const TDB_EDGE* e = nl.get_edge(id);
        if (e == nullptr) continue;
        // The order is part of the format: the reader picks these out by position, and its link
        // check relies on the four list links being at 3 to 6.
        const std::int32_t links[] = {e->m_wc_slack,
                                      e->m_src,
                                      e->m_dst,
                                      e->m_next_fanin,
                                      prev_fanin[static_cast<size_t>(id)],
                                      e->m_next_fanout,
                                      prev_fanout[static_cast<size_t>(id)]};
        out.put_raw(links, sizeof(links));
        out.put<std::uint32_t>(e->m_flags);
        std::array<TDB_EDGE_DELAYS, TDB_MAX_CORNERS> delays;
        // All TDB_MAX_CORNERS sets are written, however many corners the netlist has, which makes
        // the delay block the same size for each edge.
        for (int c = 0; c < TDB_MAX_CORNERS; ++c) nl.l_read_edge_delays(id, c, delays[static_cast<size_t>(c)]);
        out.put_raw(delays.data(), sizeof(delays));
    }

    // Cells.
    out.put<std::int32_t>(nl.m_cell_slots);
    for (int id = 0; id < nl.m_cell_slots; ++id) {
        const TDB_NETLIST_CELL* cell = nl.get_cell_from_cell_id(id);
        out.put<std::uint8_t>(cell != nullptr ? 1 : 0);
        if (cell == nullptr) continue;
        out.put<std::int32_t>(cell->m_atom == nullptr ? -1 : cell->m_atom->get_id());
        // A range cell is written out as plain ids, so the file does not depend on how the cell
        // holds them.
        const std::vector<int> node_ids = cell->get_node_ids();
        out.put<std::int32_t>(static_cast<std::int32_t>(node_ids.size()));
        out.put_raw(node_ids.data(), node_ids.size() * sizeof(int));
        const TDB_STA_CELL_INFO* info = cell->get_sta_cell_info();
        out.put<std::uint8_t>(info != nullptr ? 1 : 0);
        if (info != nullptr) out.put_raw(info->reg.data(), sizeof(info->reg));
    }

    // Term maps, sorted by term.
    // visit(f) calls f(term, value) for each entry.
    auto put_term_map = [&out](auto&& visit) {
        // The entries are collected and sorted first, so the order in which the map visits them
        // does not reach the file.
        std::vector<std::pair<TERM_REF, int>> entries;
        visit([&entries](const auto* term, int value) { entries.emplace_back(l_ref(term), value); });
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        out.put<std::int32_t>(static_cast<std::int32_t>(entries.size()));
        for (const auto& e : entries) {
            out.put_ref(e.first);
            out.put<std::int32_t>(e.second);
        }
    };
    put_term_map([&nl](auto&& f) { nl.m_iterm_node.for_each(nl.l_iterm_holder(), f); });
    put_term_map([&nl](auto&& f) { nl.m_oterm_node.for_each(nl.l_oterm_holder(), f); });

    // The gid registry, both directions, sorted.
    std::vector<std::pair<unsigned int, int>> by_gid(nl.m_gid_to_node.begin(), nl.m_gid_to_node.end());
    std::sort(by_gid.begin(), by_gid.end());
    out.put<std::int32_t>(static_cast<std::int32_t>(by_gid.size()));
    for (const auto& kv : by_gid) {
        out.put<std::uint32_t>(kv.first);
        out.put<std::int32_t>(kv.second);
    }
    std::vector<std::pair<int, unsigned int>> by_node(nl.m_node_to_gid.begin(), nl.m_node_to_gid.end());
    std::sort(by_node.begin(), by_node.end());
    out.put<std::int32_t>(static_cast<std::int32_t>(by_node.size()));
    for (const auto& kv : by_node) {
        out.put<std::int32_t>(kv.first);
        out.put<std::uint32_t>(kv.second);
    }

    // Hops.
    const TDB_RE_HOP_MANAGER& hops = nl.m_hops;
    {
        // The lock is held across the whole section, so that the parents, delays, leaves and
        // overrides written belong together.
        std::lock_guard<std::mutex> guard(hops.m_lock);
        out.put<std::int32_t>(hops.m_num_corners);
        out.put<std::int32_t>(static_cast<std::int32_t>(hops.m_hops.size()));
        for (size_t h = 0; h < hops.m_hops.size(); ++h) {
            out.put<std::int32_t>(hops.l_parent(h));
            out.put<std::uint32_t>(hops.m_hops[h].gid);
            out.put<std::int32_t>(hops.m_hops[h].unateness);
        }
        out.put<std::int32_t>(hops.m_num_corners);
        std::vector<std::array<int, 4>> own;
        for (int c = 0; c < hops.m_num_corners; ++c) {
            own.clear();
            // The delays are written as values, four per hop, and the reader interns them again.
            // It insists on one entry for each hop, so m_own must be as long as m_hops.
            for (size_t h = 0; h < hops.m_own.size(); ++h) own.push_back(hops.l_own(c, static_cast<int>(h)));
            out.put<std::int32_t>(static_cast<std::int32_t>(own.size()));
            out.put_raw(own.data(), own.size() * sizeof(own[0]));
        }
        put_term_map([&hops](auto&& f) { hops.m_iterm_leaf.for_each(hops.l_leaf_holder(), f); });
        out.put<std::int32_t>(static_cast<std::int32_t>(hops.m_overrides.size()));
        for (const auto& kv : hops.m_overrides) {
            out.put_raw(kv.first.data(), sizeof(kv.first));
            out.put<float>(kv.second);
        }
    }
    // Every edge id from 0 on.
    std::vector<int> edge_hops(static_cast<size_t>(nl.m_edge_hop.empty() ? 0 : nl.m_edge_hop_base), KGL::INVALID_ID);
    edge_hops.insert(edge_hops.end(), nl.m_edge_hop.begin(), nl.m_edge_hop.end());
    out.put<std::int32_t>(static_cast<std::int32_t>(edge_hops.size()));
    out.put_raw(edge_hops.data(), edge_hops.size() * sizeof(int));
    out.put<std::uint32_t>(l_end_mark);

    // Both results are taken before the test so that the file is closed even after a failed write.
    // Closing can itself report a write error, so it must succeed before the rename.
    const bool written = out.flush();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw TDB_DISK_COPY_ERROR(path + ": cannot be written");
    }
}

// The netlist is returned only after the last check; an exception before that destroys it. Cells
// keep plain pointers to atoms, so the atom netlist must outlive the result.
std::unique_ptr<TDB_NETLIST> TDB_DISK_COPY::read(const std::string& path, const CDB_ATOM_NETLIST* atoms)
{
    std::vector<char> bytes;
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) throw TDB_DISK_COPY_ERROR(path + ": cannot be opened");
        // Later steps are skipped once one has failed, but control still reaches fclose before the
        // throw.
        bool failed = std::fseek(f, 0, SEEK_END) != 0;
        const long size = failed ? -1 : std::ftell(f);
        failed = failed || size < 0 || std::fseek(f, 0, SEEK_SET) != 0;
        if (!failed) {
            bytes.resize(static_cast<size_t>(size));
            failed = std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size();
        }
        std::fclose(f);
        if (failed) throw TDB_DISK_COPY_ERROR(path + ": cannot be read");
    }
    READER in(path, std::move(bytes));
    RESOLVER resolve(in, atoms);

    char magic[sizeof(l_magic)];
    in.get_raw(magic, sizeof(magic));
    if (std::memcmp(magic, l_magic, sizeof(magic)) != 0) in.fail("not a timing netlist copy");
    const std::uint32_t version = in.get<std::uint32_t>();
    if (version != l_version) in.fail("unknown version " + std::to_string(version));

    auto nl = std::make_unique<TDB_NETLIST>();
    nl->m_edit_count = in.get<std::uint64_t>();
    nl->m_wc_slack_writes = in.get<std::uint64_t>();
    nl->m_retimer_mode = in.get<std::uint8_t>() != 0;

    const int num_corners = in.get_count(4);
    if (num_corners > TDB_MAX_CORNERS) in.fail("too many corners");
    for (int c = 0; c < num_corners; ++c) {
        const std::string name = in.get_str();
        const std::string process = in.get_str();
        const int temperature = in.get_int();
        const int voltage = in.get_int();
        if (nl->find_corner(name) != nullptr) in.fail("corner " + name + " is given twice");
        nl->add_corner(name, process, temperature, voltage);
    }
    nl->m_current_corner = in.get_int();
    // Index 0 is accepted even when there are no corners, which is how an empty netlist is stored.
    if (nl->m_current_corner < 0 || (nl->m_current_corner >= num_corners && nl->m_current_corner != 0))
        in.fail("the current corner is out of range");
    nl->m_ie_on_current_corner = in.get<std::uint8_t>() != 0;
    const int num_erased = in.get_count(1);
    if (num_erased > 0) {
        TDB_CORNER_MANAGER* cm = nl->get_corner_manager();
        cm->m_erased.resize(static_cast<size_t>(num_erased));
        for (char& e : cm->m_erased) e = in.get<std::uint8_t>() != 0 ? 1 : 0;
    }

    // Nodes.
    const std::vector<char> live_nodes = l_get_ids(in, nl->m_nodes);
    const int num_nodes = nl->m_nodes.size();
    for (int id = 0; id < num_nodes; ++id) {
        if (!live_nodes[static_cast<size_t>(id)]) continue;
        TDB_NODE* n = nl->get_node(id);
        n->m_flags = in.get<std::uint32_t>();
        n->m_fanin_head = in.get_int();
        n->m_fanout_head = in.get_int();
        n->m_atom_id = in.get_int();
        // The input term is read in its own statement because the order in which arguments are
        // evaluated is unspecified; two get_ref calls in one argument list could swap the terms.
        CDB_ATOM_ITERM* iterm = resolve.iterm(in.get_ref());
        nl->l_set_node_terms(*n, iterm, resolve.oterm(in.get_ref()));
        nl->l_name_node(*n, in.get_str());
        TDB_NETLIST::MICRO_DELAYS micro;
        in.get_raw(micro.data(), sizeof(micro));
        if (micro != TDB_NETLIST::MICRO_DELAYS{}) nl->m_micro_delays[id] = micro;
        n->set_device_port_ref(in.get<std::int64_t>());
        if (in.get<std::uint8_t>() != 0) n->set_iname(resolve.iname(in.get_str()));
    }

    // Edges.
    const std::vector<char> live_edges = l_get_ids(in, nl->m_edges);
    const int num_edges = nl->m_edges.size();
    auto edge_ok = [&](int id) {
        // Here -1 is valid because it ends a list. The live ids are all known before the first
        // edge is read, so links to later edges can be checked at once.
        return id == -1 || (id >= 0 && id < num_edges && live_edges[static_cast<size_t>(id)]);
    };
    auto node_ok = [&](int id) { return id >= 0 && id < num_nodes && live_nodes[static_cast<size_t>(id)]; };
    int live_edge_count = 0;
    std::vector<int> prev_fanin(static_cast<size_t>(num_edges), -1);
    std::vector<int> prev_fanout(static_cast<size_t>(num_edges), -1);
    for (int id = 0; id < num_edges; ++id) {
        if (!live_edges[static_cast<size_t>(id)]) continue;
        ++live_edge_count;
        TDB_EDGE* e = nl->get_edge(id);
        std::int32_t links[7];
        in.get_raw(links, sizeof(links));
        e->m_wc_slack = links[0];
        e->m_src = links[1];
        e->m_dst = links[2];
        e->m_next_fanin = links[3];
        prev_fanin[static_cast<size_t>(id)] = links[4];
        e->m_next_fanout = links[5];
        prev_fanout[static_cast<size_t>(id)] = links[6];
        e->m_flags = in.get<std::uint32_t>();
        std::array<TDB_EDGE_DELAYS, TDB_MAX_CORNERS> delays;
        in.get_raw(delays.data(), sizeof(delays));
        for (int c = 0; c < TDB_MAX_CORNERS; ++c)
            if (c < nl->get_num_corners() || delays[static_cast<size_t>(c)] != TDB_EDGE_DELAYS())
                nl->l_write_edge_delays(id, c, delays[static_cast<size_t>(c)]);
        // Links are checked here so that the list walks below can follow them without meeting a
        // missing edge.
        if (!node_ok(e->m_src) || !node_ok(e->m_dst)) in.fail("edge " + std::to_string(id) + " has a missing end");
        for (int k = 3; k < 7; ++k)
            if (!edge_ok(links[k])) in.fail("edge " + std::to_string(id) + " links to a missing edge");
    }
    // Every list is a chain of the node's own edges, and every edge is on
    // exactly one fan-in and one fan-out list.
    int on_fanin = 0;
    int on_fanout = 0;
    for (int id = 0; id < num_nodes; ++id) {
        if (!live_nodes[static_cast<size_t>(id)]) continue;
        const TDB_NODE* n = nl->get_node(id);
        if (!edge_ok(n->m_fanin_head) || !edge_ok(n->m_fanout_head))
            in.fail("node " + std::to_string(id) + " links to a missing edge");
        int prev = -1;
        for (int e = n->m_fanin_head; e != -1; e = nl->get_edge(e)->m_next_fanin) {
            const TDB_EDGE* edge = nl->get_edge(e);
            // The stored previous edge exposes a loop: in 5, 6, 5 the second visit to 5 comes from
            // 6, while its record says -1. The running total also bounds the walk, and the end
            // node check catches an edge on another node's list.
            if (++on_fanin > live_edge_count || edge->m_dst != id || prev_fanin[static_cast<size_t>(e)] != prev)
                in.fail("the fan-in list of node " + std::to_string(id) + " is broken");
            prev = e;
        }
        prev = -1;
        for (int e = n->m_fanout_head; e != -1; e = nl->get_edge(e)->m_next_fanout) {
            const TDB_EDGE* edge = nl->get_edge(e);
            if (++on_fanout > live_edge_count || edge->m_src != id || prev_fanout[static_cast<size_t>(e)] != prev)
                in.fail("the fan-out list of node " + std::to_string(id) + " is broken");
            prev = e;
        }
    }
    // The walks count an edge at most once per direction, so equal totals prove that none was left
    // off.
    if (on_fanin != live_edge_count || on_fanout != live_edge_count) in.fail("an edge is on no list of its ends");

    // Cells.
    const int num_cells = in.get_count(1);
    for (int id = 0; id < num_cells; ++id) {
        if (in.get<std::uint8_t>() == 0) continue;
        const int atom_id = in.get_int();
        TDB_NETLIST_CELL* cell = &nl->l_cell_slot(id);
        cell->m_id = id;
        cell->m_atom = atom_id < 0 ? nullptr : resolve.atom(atom_id);
        const size_t count = static_cast<size_t>(in.get_count(4));
        // The room must exist before the ids are read into it, and m_count is set afterwards
        // because l_cell_room would carry over that many old ids. Packing then turns ids such as
        // 12, 13, 14 into a range; a count of 0 takes no room.
        nl->l_cell_room(*cell, count);
        if (count > 0) in.get_raw(nl->l_cell_nodes(*cell), count * sizeof(int));
        cell->m_count = static_cast<std::uint32_t>(count);
        nl->l_cell_pack(*cell);
        if (in.get<std::uint8_t>() != 0) {
            auto info = std::make_unique<TDB_STA_CELL_INFO>();
            in.get_raw(info->reg.data(), sizeof(info->reg));
            nl->m_cell_infos[id] = std::move(info);
            cell->m_has_info = 1;
        }
    }
    // Absent cells at the end made no slot in the loop, so the stored slot count is restored here.
    nl->m_cell_slots = std::max(nl->m_cell_slots, num_cells);

    // Term maps.
    // put(term ref, value) for each entry.
    auto get_term_map = [&](auto put) {
        // An entry is 16 bytes: three 4-byte integers for the term and one for the value.
        const int n = in.get_count(16);
        for (int i = 0; i < n; ++i) {
            const TERM_REF r = in.get_ref();
            const int value = in.get_int();
            // The resolver answers null for a negative atom, which must not become a key of a term
            // map.
            if (r.atom < 0) in.fail("a term map names no term");
            put(r, value);
        }
    };
    get_term_map(
        [&](const TERM_REF& r, int node) { nl->m_iterm_node.set(resolve.iterm(r), node, nl->l_iterm_holder()); });
    get_term_map(
        [&](const TERM_REF& r, int node) { nl->m_oterm_node.set(resolve.oterm(r), node, nl->l_oterm_holder()); });

    // The gid registry.
    const int num_gids = in.get_count(8);
    nl->m_gid_to_node.reserve(static_cast<size_t>(num_gids));
    for (int i = 0; i < num_gids; ++i) {
        // The key is read in its own statement because an assignment evaluates its right side
        // first, which would take the two values in the wrong order.
        const unsigned int gid = in.get<std::uint32_t>();
        nl->m_gid_to_node[gid] = in.get_int();
    }
    const int num_node_gids = in.get_count(8);
    nl->m_node_to_gid.reserve(static_cast<size_t>(num_node_gids));
    for (int i = 0; i < num_node_gids; ++i) {
        const int node = in.get_int();
        nl->m_node_to_gid[node] = in.get<std::uint32_t>();
    }

    // Hops.
    TDB_RE_HOP_MANAGER& hops = nl->m_hops;
    hops.m_num_corners = in.get_int();
    if (hops.m_num_corners < 0 || hops.m_num_corners > TDB_MAX_CORNERS) in.fail("the hops' corners are out of range");
    const int num_hops = in.get_count(12);
    hops.m_hops.assign(static_cast<size_t>(num_hops), TDB_RE_HOP_MANAGER::HOP{0, 0, 0, false});
    hops.m_far_parents.clear();
    hops.m_hop_terms.assign(static_cast<size_t>(num_hops), 0);
    hops.m_far_terms.clear();
    hops.m_root_leaf_iterm.clear();
    for (int h = 0; h < num_hops; ++h) {
        auto& hop = hops.m_hops[static_cast<size_t>(h)];
        const int parent = in.get_int();
        hop.gid = in.get<std::uint32_t>();
        const int unateness = in.get_int();
        // The test comes before the narrowing to signed char, where 200 would turn into -56.
        if (unateness < -128 || unateness > 127) in.fail("hop " + std::to_string(h) + " has a bad unateness");
        hop.unateness = static_cast<signed char>(unateness);
        // A parent is always made before its children.
        if (parent != KGL::INVALID_ID && (parent < 0 || parent >= h))
            in.fail("hop " + std::to_string(h) + " has a bad parent");
        hops.l_set_parent(static_cast<size_t>(h), parent);
    }
    const int num_own = in.get_count(4);
    if (num_own != hops.m_num_corners) in.fail("the hops' delays do not match their corners");
    hops.m_own = TDB_RE_HOP_MANAGER::OWN_INDEX(static_cast<size_t>(num_hops));
    std::vector<std::array<int, 4>> own;
    for (int c = 0; c < num_own; ++c) {
        // Four integers per hop make 16 bytes, and each corner must cover exactly the hops read
        // above.
        if (in.get_count(16) != num_hops) in.fail("the hops' delays do not match the hops");
        own.resize(static_cast<size_t>(num_hops));
        in.get_raw(own.data(), own.size() * sizeof(own[0]));
        for (size_t h = 0; h < own.size(); ++h) hops.l_set_own(static_cast<int>(h), c, hops.l_intern(own[h]));
    }
    std::vector<std::pair<const CDB_ATOM_ITERM*, int>> leaves;
    get_term_map([&](const TERM_REF& r, int hop) {
        if (hop < 0 || hop >= num_hops) in.fail("a sink names a missing hop");
        leaves.emplace_back(resolve.iterm(r), hop);
    });
    // Children links and the leaf-to-term map follow from what was read. A
    // leaf shared by sinks names the last of them in uid order.
    hops.m_children_dirty = true;
    // The file lists sinks by atom, port type and index, so they are put in uid order before being
    // linked. Sinks with equal uids keep their file order.
    std::stable_sort(leaves.begin(), leaves.end(), [](const auto& a, const auto& b) {
        const unsigned int ua = static_cast<unsigned int>(a.first->get_uid());
        const unsigned int ub = static_cast<unsigned int>(b.first->get_uid());
        return ua < ub;
    });
    for (const auto& [iterm, hop] : leaves) {
        const CDB_ATOM_ITERM* had = hops.l_leaf_iterm(hop);
        // When a second sink arrives on the same leaf, rehome runs for the earlier one while the
        // leaf still names it; the next call replaces that name.
        if (had != nullptr && had != iterm) hops.m_iterm_leaf.rehome(had, hops.l_leaf_holder());
        hops.l_set_leaf_iterm(hop, iterm);
        hops.m_iterm_leaf.set(iterm, hop, hops.l_leaf_holder());
    }
    const int num_overrides = in.get_count(16);
    for (int i = 0; i < num_overrides; ++i) {
        std::array<int, 3> key;
        in.get_raw(key.data(), sizeof(key));
        // The key is corner, hop and which of the four delays, so its last part runs from 0 to 3.
        if (key[0] < 0 || key[0] >= hops.m_num_corners || key[1] < 0 || key[1] >= num_hops || key[2] < 0 || key[2] >= 4)
            in.fail("a hop delay override is out of range");
        hops.m_overrides[key] = in.get<float>();
    }
    hops.m_dirty = true;
    nl->m_edge_hop_base = 0;
    nl->m_edge_hop.resize(static_cast<size_t>(in.get_count(4)));
    in.get_raw(nl->m_edge_hop.data(), nl->m_edge_hop.size() * sizeof(int));
    for (int h : nl->m_edge_hop)
        if (h != KGL::INVALID_ID && (h < 0 || h >= num_hops)) in.fail("an edge names a missing hop");
    // The mark shows that the sections were read in step with the writer, and the end test refuses
    // extra bytes after it.
    if (in.get<std::uint32_t>() != l_end_mark || !in.at_end()) in.fail("the file does not end where it should");
    return nl;
}
