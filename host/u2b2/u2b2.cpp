/*
 * Keeps the port maps that tie an atom's logical ports to device block ports, and finds register
 * sites in a LAB by port name. One database, shared by all bundles, holds two separate stores:
 * port name lists by map id, which can be unloaded, reloaded and written to a text file, and port
 * maps by logical port and map type. A lookup in the second store starts from a key built from an
 * atom term and falls back to a built-in table when nothing was set for that key. Its results are
 * packed block and port numbers.
 */
#include "host/u2b2/u2b2.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <tuple>

#include "host/cdb/cdb_atom.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"

const std::string U2B2_MAPPING_MODEL::s_model_type_string = "u2b2_mapping";

namespace {

// The bundle's database; never destroyed (engine code may still hold copies
// at process exit).
U2B2_PORT_MAP_DB& l_bundle_db()
{
    static U2B2_PORT_MAP_DB* db = new U2B2_PORT_MAP_DB();
    return *db;
}

}  // namespace

// Every bundle hands out the same database, so a change made through one bundle is seen through
// the others.
U2B2_PORT_MAP_DB* DBCM_BUNDLE::get_u2b2_port_map_db() const { return &l_bundle_db(); }

const std::vector<std::string>* U2B2_PORT_MAP_DB::find_map(int map_id) const
{
    // Null means the id is unknown, while a known map without ports gives an empty list. The
    // pointer refers to the stored list, so it must not be used after that entry is erased.
    auto it = m_maps.find(map_id);
    return it == m_maps.end() ? nullptr : &it->second;
}

void U2B2_PORT_MAP_DB::unload_maps(const KTL_HASH_SET_LITE<int>& keep)
{
    // Erasing invalidates the iterator, so the loop continues from the one erase returns. Maps set
    // through set_port_map are not touched.
    for (auto it = m_maps.begin(); it != m_maps.end();) {
        if (keep.exists(it->first))
            ++it;
        else
            it = m_maps.erase(it);
    }
    // The flag drops even when every map was in the keep set.
    m_loaded = false;
}

void U2B2_PORT_MAP_DB::reload_maps(const U2B2_PORT_MAP_DB* saved)
{
    if (saved == nullptr) MSG_INTERNAL_ERROR::report("saved != nullptr", "U2B2", __FILE__, __LINE__);
    // This merges: a saved map replaces the one with the same id, and ids absent from the saved
    // database keep their current maps.
    for (const auto& map : saved->m_maps) m_maps[map.first] = map.second;
    m_loaded = true;
}

void U2B2_PORT_MAP_DB::write_to_pdb(const U2B2_PORT_MAP_DB* db, const std::string& path)
{
    if (db == nullptr) MSG_INTERNAL_ERROR::report("db != nullptr", "U2B2", __FILE__, __LINE__);
    std::ofstream out(path, std::ios::trunc);
    for (const auto& map : db->m_maps) {
        out << map.first << ' ' << map.second.size();
        // Each name is preceded by its length, so it may contain spaces or colons. Map 3 with
        // ports "a" and "bc" becomes the line "3 2 1:a 2:bc".
        for (const std::string& port : map.second) out << ' ' << port.size() << ':' << port;
        out << '\n';
    }
    // Flushing before the test brings failures of buffered writes into the stream state.
    out.flush();
    if (!out) MSG_INTERNAL_ERROR::report_varg("U2B2", __FILE__, __LINE__, "Cannot write port maps to %s", path.c_str());
}

U2B2_PORT_MAP_DB* U2B2_PORT_MAP_DB::read_from_pdb(const std::string& path)
{
    std::ifstream in(path);
    if (!in) return nullptr;
    // The unique_ptr frees the partly filled database on each early return, so a malformed line
    // gives null for the whole file.
    auto db = std::make_unique<U2B2_PORT_MAP_DB>();
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int id = 0;
        size_t count = 0;
        if (!(fields >> id >> count)) return nullptr;
        std::vector<std::string> ports;
        for (size_t i = 0; i < count; ++i) {
            size_t length = 0;
            char colon = 0;
            // Reading the length skips the blank before it, but get takes the very next character,
            // so the colon must follow the digits directly.
            if (!(fields >> length) || !fields.get(colon) || colon != ':') return nullptr;
            std::string port(length, '\0');
            // Exactly the stated number of characters is taken, blanks included; a line that ends
            // sooner is rejected.
            if (!fields.read(&port[0], static_cast<std::streamsize>(length))) return nullptr;
            ports.push_back(std::move(port));
        }
        // If an id appears twice, the later line wins.
        db->m_maps[id] = std::move(ports);
    }
    // Ownership passes to the caller, who must delete the database.
    return db.release();
}

void U2B2_PORT_MAP_DB::add_map(int map_id, std::vector<std::string> ports) { m_maps[map_id] = std::move(ports); }

void U2B2_PORT_MAP_DB::clear()
{
    m_maps.clear();
    m_port_maps.clear();
    // An emptied database counts as loaded, unlike one that went through unload_maps.
    m_loaded = true;
}

void U2B2_PORT_MAP_DB::clear_atom_port_maps()
{
    // Entries with atom id -1 stay, since get uses them as the fallback for all atoms.
    for (auto it = m_port_maps.begin(); it != m_port_maps.end();)
        it = it->first.first.atom_id != -1 ? m_port_maps.erase(it) : std::next(it);
}

bool U2B2_LOGICAL_PORT::operator<(const U2B2_LOGICAL_PORT& o) const
{
    // The atom id takes part in the order, so an atom's own entry and the general one with id -1
    // are different keys.
    return std::tie(prim_type, is_output, port_type, index, atom_id) <
           std::tie(o.prim_type, o.is_output, o.port_type, o.index, o.atom_id);
}

U2B2_LOGICAL_PORT U2B2_LOGICAL_PORT_FACTORY::create(const CDB_ATOM_ITERM* term)
{
    MSG_CHECK_IN(term != nullptr, "RTM", __FILE__);
    // The key carries the atom's id, so get tries that atom's own map before the general one.
    return U2B2_LOGICAL_PORT{term->get_my_node()->get_prim_type(), false, term->get_port_type(), term->get_index(),
                             term->get_my_node()->get_id()};
}

U2B2_LOGICAL_PORT U2B2_LOGICAL_PORT_FACTORY::create(const CDB_ATOM_OTERM* term)
{
    MSG_CHECK_IN(term != nullptr, "RTM", __FILE__);
    return U2B2_LOGICAL_PORT{term->get_my_node()->get_prim_type(), true, term->get_port_type(), term->get_index(),
                             term->get_my_node()->get_id()};
}

U2B2_PORT_MAP_CONTAINER::STORAGE U2B2_PORT_MAP_CONTAINER::get_single_elem() const
{
    MSG_CHECK_IN(is_single_elem(), "RTM", __FILE__);
    return m_storage.front();
}

U2B2_PORT_MAP_CONTAINER::STORAGE U2B2_PORT_MAP_CONTAINER::value_to_storage(const U2B2_PORT_MAP_VALUE& value)
{
    // Both numbers must fit in 16 bits, or the port would spill into the block's half. Block 2
    // with port 5 packs to 0x20005.
    MSG_CHECK_IN(value.block >= 0 && value.block <= 0xFFFF && value.port >= 0 && value.port <= 0xFFFF, "RTM", __FILE__);
    return static_cast<STORAGE>(value.block) << 16 | static_cast<STORAGE>(value.port);
}

namespace {

// The stand-in's port maps: per (primitive, direction, port type) the
// timing port on the atom's cell and the top-level port on the enclosing
// block, as (block kind, port number) of DEV_DEVICE::get_block_port_name; -1
// maps to nothing. Indexed ports (LUT data inputs) add the term's index to
// both port numbers.
struct L_PORT_ROW
{
    short prim;
    bool output;
    int port_type;
    int timing_block;
    int timing_port;
    int top_block;
    int top_port;
    bool indexed;
};

const L_PORT_ROW l_port_table[] = {
    {CDB_PRIM_LCELL_COMB, false, DB_IPORT_DATAIN, DEV_ELEMENT_LCELL, 0, DEV_ELEMENT_LAB, 0, true},
    {CDB_PRIM_LCELL_COMB, false, DB_IPORT_CARRY_IN, DEV_ELEMENT_LCELL, 6, -1, -1, false},
    {CDB_PRIM_LCELL_COMB, true, DB_OPORT_COMBOUT, DEV_ELEMENT_LCELL, 7, DEV_ELEMENT_LAB, 10, false},
    {CDB_PRIM_LCELL_COMB, true, DB_OPORT_CARRY_OUT, DEV_ELEMENT_LCELL, 8, -1, -1, false},
    {CDB_PRIM_FF, false, DB_IPORT_D, DEV_ELEMENT_LAB_FF, 0, -1, -1, false},
    {CDB_PRIM_FF, false, DB_IPORT_CLK, DEV_ELEMENT_LAB_FF, 1, DEV_ELEMENT_LAB, 6, false},
    {CDB_PRIM_FF, false, DB_IPORT_ENA, DEV_ELEMENT_LAB_FF, 2, DEV_ELEMENT_LAB, 7, false},
    {CDB_PRIM_FF, false, DB_IPORT_SCLR, DEV_ELEMENT_LAB_FF, 3, DEV_ELEMENT_LAB, 8, false},
    {CDB_PRIM_FF, false, DB_IPORT_CLR, DEV_ELEMENT_LAB_FF, 4, DEV_ELEMENT_LAB, 9, false},
    {CDB_PRIM_FF, true, DB_OPORT_REG_OUT, DEV_ELEMENT_LAB_FF, 5, DEV_ELEMENT_LAB, 10, false},
    {CDB_PRIM_IO_IBUF, true, DB_OPORT_COMBOUT, DEV_ELEMENT_IO_PAD, 1, DEV_ELEMENT_IO_PAD, 2, false},
    {CDB_PRIM_IO_OBUF, false, DB_IPORT_PADIN, DEV_ELEMENT_IO_PAD, 0, DEV_ELEMENT_IO_PAD, 3, false},
    {CDB_PRIM_IO_OBUF, false, DB_IPORT_DATAIN, DEV_ELEMENT_IO_PAD, 0, DEV_ELEMENT_IO_PAD, 3, false},
};

constexpr int l_lut_inputs = 6;

std::vector<unsigned int> l_table_map(const U2B2_LOGICAL_PORT& port, int map_type)
{
    // Latches take the flip-flop's ports.
    const short prim = port.prim_type == CDB_PRIM_LATCH ? static_cast<short>(CDB_PRIM_FF) : port.prim_type;
    // The first matching row decides. The atom id is not compared, so the table answers alike for
    // all atoms of a primitive.
    for (const L_PORT_ROW& row : l_port_table) {
        if (row.prim != prim || row.output != port.is_output || row.port_type != port.port_type) continue;
        const int block = map_type == U2B2_PORT_MAP_TIMING ? row.timing_block : row.top_block;
        int number = map_type == U2B2_PORT_MAP_TIMING ? row.timing_port : row.top_port;
        // A row may map in one map type and not in the other. Returning here also keeps -1 away
        // from the range check in value_to_storage.
        if (block < 0) return {};
        if (row.indexed) {
            // Data input 3 gets port number 0 + 3. Index 6 would land on the number that the carry
            // input uses in the timing map, so it maps to nothing.
            if (port.index < 0 || port.index >= l_lut_inputs) return {};
            number += port.index;
        }
        return {U2B2_PORT_MAP_CONTAINER::value_to_storage(U2B2_PORT_MAP_VALUE{block, number})};
    }
    return {};
}

}  // namespace

U2B2_PORT_MAP_CONTAINER U2B2_PORT_MAP_DB::get(const U2B2_LOGICAL_PORT& port, int map_type) const
{
    if (map_type != U2B2_PORT_MAP_TIMING && map_type != U2B2_PORT_MAP_TOP_LEVEL) return U2B2_PORT_MAP_CONTAINER();
    auto it = m_port_maps.find({port, map_type});
    // The atom's own entry comes first, then the one for atom id -1, and the table only when
    // neither exists. An entry set to an empty list still counts as found and hides the table's
    // answer.
    if (it == m_port_maps.end() && port.atom_id != -1) {
        U2B2_LOGICAL_PORT any = port;
        any.atom_id = -1;
        it = m_port_maps.find({any, map_type});
    }
    return U2B2_PORT_MAP_CONTAINER(it != m_port_maps.end() ? it->second : l_table_map(port, map_type));
}

void U2B2_PORT_MAP_DB::set_port_map(const U2B2_LOGICAL_PORT& port, int map_type,
                                    const std::vector<U2B2_PORT_MAP_VALUE>& values)
{
    MSG_CHECK_IN(map_type == U2B2_PORT_MAP_TIMING || map_type == U2B2_PORT_MAP_TOP_LEVEL, "RTM", __FILE__);
    std::vector<unsigned int> storage;
    for (const U2B2_PORT_MAP_VALUE& v : values) storage.push_back(U2B2_PORT_MAP_CONTAINER::value_to_storage(v));
    // Setting a key again replaces its whole list. A port with atom id -1 serves every atom that
    // has no entry of its own for this map type.
    m_port_maps[{port, map_type}] = std::move(storage);
}

std::unique_ptr<U2B2_TIMING_UTIL> U2B2_TIMING_UTIL::create_util(int family)
{
    return std::unique_ptr<U2B2_TIMING_UTIL>(new U2B2_TIMING_UTIL(family));
}

int U2B2_TIMING_UTIL::find_lab_drix_gid(const std::string& port, int x, int y) const
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // Sites are looked up only while the current device belongs to the family this object was
    // created for; otherwise the result is -1, the same as for a port with no site.
    if (device == nullptr || device->get_family_enum() != m_family) return -1;
    const unsigned int gid = device->find_lab_reg_site_on_port(x, y, port);
    return gid == DEV_ILLEGAL_GLOBAL_ID ? -1 : static_cast<int>(gid);
}
