/*
 * Answers questions about a die's routing elements and placement sites from the records its device
 * keeps. A die owns one route-graph object and one placement object that point back to it, so
 * their queries reach the device, and the mask of loaded data kinds, through the die. Loading,
 * unloading, creating and destroying a die also update the process-wide manager, which remembers a
 * single active route graph. Route facts wanted while the routing data is unloaded must enter the
 * cache beforehand, because the cache is filled from the live records. The register utility starts
 * at a location's clock mux and climbs the fan-ins from there.
 */
#include "host/dygr/dygr.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <unordered_set>
#include <map>

#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"

#define DYGR_CHECK(expr) MSG_CHECK_IN(expr, "RTM", __FILE__)

namespace {

// Kind k owns bit k of the load mask, so ROUTE (2) is 1u << 2 = 4. INVALID (0) maps to bit 0,
// which ALL_DATA_MASK leaves out.
constexpr unsigned int l_bit(DEV_DIE_INFO_TYPE_ENUM kind) { return 1u << static_cast<unsigned int>(kind); }

// Kinds 1 to 11: the kinds of data a die loads one by one.
constexpr unsigned int ALL_DATA_MASK = ((1u << 12) - 1u) & ~1u;

// The element descriptions of the stand-in family, by kind.
const std::map<int, DEV_ELEMENT_DESC>& l_element_table()
{
    // Built once on first use and never deleted, so descriptions and name pointers taken from the
    // table stay valid until the process ends, even during static destruction.
    static const std::map<int, DEV_ELEMENT_DESC>* table = [] {
        auto* t = new std::map<int, DEV_ELEMENT_DESC>();
        // emplace keeps an existing entry, so if a kind were added twice the first name would
        // stand.
        auto add = [t](int kind, const std::string& name) {
            t->emplace(kind, DEV_ELEMENT_DESC(static_cast<DEV_ELEMENT_ENUM>(kind), name));
        };
        // The H and V wire kinds get a symbol made of their number: 271 is "DIM271" here. The "H2"
        // seen in element strings comes from l_wire_kind_span, not from this table.
        for (int k = 271; k <= 278; ++k) add(k, "DIM" + std::to_string(k));
        for (int k = 292; k <= 300; ++k) add(k, "DIM" + std::to_string(k));
        add(1112, "DIM1112");
        add(1637, "DIM1637");
        add(1638, "DIM1638");
        add(DEV_ELEMENT_LIM, "LIM");
        add(DEV_ELEMENT_DRIVER, "DRIVER");
        add(DEV_ELEMENT_WIRE, "WIRE");
        add(DEV_ELEMENT_LEIM, "LEIM");
        add(DEV_ELEMENT_MP_MAC_RE, "MP_MAC_RE");
        add(DEV_ELEMENT_MEDIUM_EMB_RE, "MEDIUM_EMB_RE");
        add(DEV_ELEMENT_LSM_BLOCK_RE, "LSM_BLOCK_RE");
        add(DEV_ELEMENT_GAPH, "GAPH");
        add(DEV_ELEMENT_H12, "H12");
        add(DEV_ELEMENT_LEIM_WB, "LEIM_WB");
        add(DEV_ELEMENT_ROW_CLOCK_TAPOFF, "CLK_TAPOFF");
        add(DEV_ELEMENT_SCLK_TO_ROWCLK_BUF, "SCLK_TO_ROWCLK_BUF");
        add(DEV_ELEMENT_SPINE_TAP, "SPINE_TAP");
        add(DEV_ELEMENT_CLOCK_INVERT, "CLOCK_INVERT");
        add(DEV_ELEMENT_SCLKMUX_RE, "SCLKMUX_RE");
        add(DEV_ELEMENT_ROWCLK, "ROWCLK");
        add(DEV_ELEMENT_CLKMUX_PASS, "CLKMUX_PASS");
        add(DEV_ELEMENT_REG_CLKMUX, "REG_CLKMUX");
        add(DEV_ELEMENT_IO_PAD, "IO");
        add(DEV_ELEMENT_LAB, "LAB");
        add(DEV_ELEMENT_LCELL, "LCELL");
        add(DEV_ELEMENT_LAB_FF, "FF");
        add(401, "FF_DRIX");
        add(DEV_ELEMENT_RAM_BLOCK, "RAM");
        add(DEV_ELEMENT_LAB_DRIX, "LAB_DRIX");
        return t;
    }();
    return *table;
}

// Coordinates of a routing element in its user name: the block, no
// sub-location (N 0) and the low 15 bits of the element's index as I.
void l_route_coords(const DEV_ROUTE_INFO& re, unsigned int gid, int& x, int& y, int& n, int& i)
{
    x = re.x;
    y = re.y;
    n = 0;
    i = static_cast<int>(gid & 0x7FFFu);
}

// Checks the load state before the lookup, so asking an unloaded die is an error even for a gid
// that names no element. A null result thus means only that the device has no such record.
const DYGR_ROUTE_ELEMENT* l_loaded_route_element(const DYGR_DIE_INFO* die, unsigned int gid)
{
    DYGR_CHECK(die->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    return die->get_device()->find_route_info(gid);
}

// The one clock mux of a register location, DEV_ILLEGAL_GLOBAL_ID for any
// other gid.
unsigned int l_clock_mux(const DEV_DEVICE* device, unsigned int gid)
{
    // A null device is answered like a gid without a clock mux, so the callers that go straight
    // here need no test of their own.
    if (device == nullptr || gid == DEV_ILLEGAL_GLOBAL_ID) return DEV_ILLEGAL_GLOBAL_ID;
    // Only routing gids depend on the routing data. The clock mux of a flip-flop or other site can
    // be asked for while that data is unloaded.
    if (device->is_routing_gid(gid)) {
        const DEV_DIE_INFO* die = device->get_die_info();
        const DYGR_DIE_INFO* dygr = die == nullptr ? nullptr : die->get_dygr_die_info();
        DYGR_CHECK(dygr != nullptr);
        DYGR_CHECK(dygr->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    }
    return device->get_clock_mux_gid(gid);
}

void l_append_int(std::string& out, int value)
{
    // The longest int, -2147483648, takes 11 characters. to_chars writes no terminating zero, so
    // the append must stop at the end pointer it returns.
    char digits[16];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end.ptr);
}

}  // namespace

// Adds to what `out` already holds and does not clear it; `name` must not be null. "LEIM", 3, 4,
// 0, 17 appends "LEIM_X3_Y4_N0_I17".
void dygr_append_route_location_text(std::string& out, const char* name, int x, int y, int n, int i)
{
    out += name;
    out += "_X";
    l_append_int(out, x);
    out += "_Y";
    l_append_int(out, y);
    out += "_N";
    l_append_int(out, n);
    out += "_I";
    l_append_int(out, i);
}

// Creating a die has a side effect: its constructor makes its route graph the active one,
// replacing that of a die created earlier.
std::shared_ptr<DEV_DIE_INFO> dygr_create_die_info(const DEV_DEVICE* device)
{
    return std::make_shared<DYGR_DIE_INFO>(device);
}

// The pointer refers into the permanent table, so a caller may keep it. Null marks a kind the
// table does not describe.
const DEV_ELEMENT_DESC* DEV_BASIC_INFO::get_element_by_enum(int element_enum) const
{
    const auto& table = l_element_table();
    auto it = table.find(element_enum);
    return it == table.end() ? nullptr : &it->second;
}

const char* dstr_get_debug_string(DEV_ELEMENT_ENUM element)
{
    const auto& table = l_element_table();
    // Out-of-range kinds are sent to the same error path as kinds in range without a description,
    // such as 286.
    const auto it = element == DEV_ELEMENT_INVALID || element >= DEV_ELEMENT_COUNT ? table.end() : table.find(element);
    if (it == table.end()) {
        char text[64];
        std::snprintf(text, sizeof text, "Invalid element %d", static_cast<int>(element));
        // The return below dereferences the iterator, so this path relies on report not coming
        // back.
        MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__);
    }
    return it->second.get_string_data(5);
}

const char* dsym_enum_to_symbol(DEV_ELEMENT_ENUM element) { return dstr_get_debug_string(element); }

std::string dstr_get_debug_string(DEV_DEVICE_ENUM device)
{
    return "STANDIN_D" + std::to_string(static_cast<int>(device));
}

DEV_ELEMENT_ENUM dsym_symbol_to_enum(const char* symbol)
{
    if (symbol == nullptr) return DEV_ELEMENT_INVALID;
    // Walks the table in ascending kind order and compares exactly, case included. If two kinds
    // shared a name, the lower one would be returned.
    for (const auto& e : l_element_table())
        if (std::strcmp(e.second.get_string_data(5), symbol) == 0) return e.second.get_enum();
    return DEV_ELEMENT_INVALID;
}

// ---------------------------------------------------------------------------
// Route and placement information
// ---------------------------------------------------------------------------

const DYGR_ROUTE_ELEMENT* DYGR_ROUTE_INFO::get_route_element(unsigned int gid) const
{
    return l_loaded_route_element(m_die, gid);
}

bool DYGR_ROUTE_INFO::find_element_type(DEV_ELEMENT_ENUM element, int index, int& type_id) const
{
    DYGR_CHECK(m_die->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    if (m_die->get_device()->get_basic_info()->get_element_by_enum(element) == nullptr) return false;
    if (index < 0 || index > 0xFFFF) return false;
    // The kind goes in the upper 16 bits and the index in the lower 16, which is why a larger
    // index is refused above: it would spill into the kind. LEIM (282) with index 5 gives 282 *
    // 65536 + 5 = 18481157.
    type_id = static_cast<int>(element) << 16 | index;
    return true;
}

int DYGR_ROUTE_INFO::get_route_graph_size() const
{
    DYGR_CHECK(m_die->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    const DEV_DEVICE* dev = m_die->get_device();
    const int clocks = dev->get_num_clock_elements();
    // With clock elements present, a plain count would be too small, since unused indexes lie
    // before them. The size is therefore the last clock element's index plus one: gid 0x80000104
    // gives 260 + 1 = 261. This relies on the last clock element having the highest index.
    return clocks == 0 ? dev->get_num_routing_elements()
                       : static_cast<int>(dev->get_clock_element_gid(clocks - 1) & ~DEV_RE_GID_BIT) + 1;
}

unsigned int DYGR_ROUTE_INFO::get_gid_of_index(int index) const
{
    // A negative index is refused before the routing data is needed; for others the size query
    // also checks that the data is loaded.
    if (index < 0 || index >= get_route_graph_size()) return DEV_ILLEGAL_GLOBAL_ID;
    const unsigned int gid = DEV_RE_GID_BIT | static_cast<unsigned int>(index);
    // An index inside the range can still fall in the gap before the clock elements, so the record
    // itself has to exist.
    return m_die->get_device()->find_route_info(gid) == nullptr ? DEV_ILLEGAL_GLOBAL_ID : gid;
}

// Begin and end come from two separate device lookups. Ask for both with the same gid and without
// changing the device's fan-ins in between, or the two pointers do not bound one list.
const unsigned int* DYGR_ROUTE_INFO::begin_fanin_gids(unsigned int gid) const
{
    DYGR_CHECK(m_die->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    return m_die->get_device()->get_route_fanins(gid).begin();
}

const unsigned int* DYGR_ROUTE_INFO::end_fanin_gids(unsigned int gid) const
{
    DYGR_CHECK(m_die->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    return m_die->get_device()->get_route_fanins(gid).end();
}

DYGR_ROUTE_INFO::DRIX_HASH_ITERATOR DYGR_ROUTE_INFO::get_begin_itr_drix_hash() const
{
    DYGR_CHECK(m_die->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    return m_die->get_device()->get_routing_register_list().begin();
}

DYGR_ROUTE_INFO::DRIX_HASH_ITERATOR DYGR_ROUTE_INFO::get_end_itr_drix_hash() const
{
    DYGR_CHECK(m_die->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    return m_die->get_device()->get_routing_register_list().end();
}

const DYGR_ROUTE_ELEMENT* DYGR_ROUTE_INFO::get_dygr_route_element(int index) const
{
    if (index < 0) return nullptr;
    // Index 5 becomes gid 0x80000005. Unlike get_gid_of_index, no size test is made; an unused
    // index simply finds no record.
    return l_loaded_route_element(m_die, DEV_RE_GID_BIT | static_cast<unsigned int>(index));
}

// The values are route-graph indexes, not gids, whatever the name says. Pass them through
// get_gid_of_index before giving them to a query that takes a gid.
const int* DYGR_ROUTE_INFO::begin_fanout_gids(unsigned int gid) const
{
    DYGR_CHECK(m_die->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    return m_die->get_device()->get_route_fanouts(gid).begin();
}

const int* DYGR_ROUTE_INFO::end_fanout_gids(unsigned int gid) const
{
    return m_die->get_device()->get_route_fanouts(gid).end();
}

namespace {
// Guards the map of l_port_names; take it before touching the map, and hold it while using an
// iterator or string from there.
std::mutex& l_port_lock()
{
    static std::mutex s_lock;
    return s_lock;
}
// Renamed ports by (kind, index). The map belongs to the process, not to a die, so a rename shows
// in the answers of every die.
std::map<std::pair<int, int>, std::string>& l_port_names()
{
    static std::map<std::pair<int, int>, std::string> s_names;
    return s_names;
}
}  // namespace

bool DYGR_ROUTE_INFO::get_port_info(DEV_ELEMENT_ENUM element, int index, std::string& block_type,
                                    std::string& direction, std::string& port) const
{
    // The range test also keeps the table lookup below in bounds. On false the three output
    // strings are left as they were.
    if (element != DEV_ELEMENT_LEIM || index < 0 || index >= 80) return false;
    static const char* const s_types[8] = {"LEIME", "LEIMD0", "LEIMC0", "LEIMA", "LEIMB", "LEIMC1", "LEIMD1", "LEIMF"};
    block_type = "LAB";
    direction = "INPUT";
    // The remainder picks the port group and the quotient its number: index 13 gives 13 % 8 = 5,
    // "LEIMC1", and 13 / 8 = 1, so "LEIMC1_1".
    port = std::string(s_types[index % 8]) + "_" + std::to_string(index / 8);
    // Held until the renamed port has been copied out, as set_port_name may otherwise overwrite
    // the string during the copy. A rename replaces only the port, not the block type or
    // direction.
    std::lock_guard<std::mutex> guard(l_port_lock());
    const auto it = l_port_names().find({element, index});
    if (it != l_port_names().end()) port = it->second;
    return true;
}

void DYGR_ROUTE_INFO::set_port_name(DEV_ELEMENT_ENUM element, int index, const std::string& port)
{
    std::lock_guard<std::mutex> guard(l_port_lock());
    // Any kind and index are stored, but get_port_info looks only at LEIM ports 0 to 79. A second
    // rename of the same port replaces the first.
    l_port_names()[{element, index}] = port;
}

void DYGR_ROUTE_INFO::clear_port_names()
{
    std::lock_guard<std::mutex> guard(l_port_lock());
    l_port_names().clear();
}

DYGR_ROUTE_INFO_SINGLETON_MANAGER& DYGR_ROUTE_INFO_SINGLETON_MANAGER::get()
{
    // Never deleted, so a die destroyed late during program exit can still call deactivate on it.
    static DYGR_ROUTE_INFO_SINGLETON_MANAGER* manager = new DYGR_ROUTE_INFO_SINGLETON_MANAGER();
    return *manager;
}

int DYGR_ROUTE_INFO_SINGLETON_MANAGER::get_index(const DYGR_ROUTE_ELEMENT* element) const
{
    // Tests only that some route graph is active, not that the element belongs to it. The element
    // must not be null, as each branch reads its record.
    DYGR_CHECK(m_active.is_valid());
    switch (m_active.get_kind()) {
        case KIND_UDM_HIER:
            return DYGR_ROUTE_ELEMENT_UDM_HIER::get_index(element);
        case KIND_UDM_TG:
            return DYGR_ROUTE_ELEMENT_UDM_TG::get_index(element);
        default:
            return element->route_index;  // the element table is the device's records
    }
}

DEV_ELEMENT_ENUM DYGR_ROUTE_INFO_SINGLETON_MANAGER::get_element_enum(const DYGR_ROUTE_ELEMENT* element) const
{
    DYGR_CHECK(m_active.is_valid());
    switch (m_active.get_kind()) {
        case KIND_UDM_HIER:
            return DYGR_ROUTE_ELEMENT_UDM_HIER::get_element_enum(element);
        case KIND_UDM_TG:
            return DYGR_ROUTE_ELEMENT_UDM_TG::get_element_enum(element);
        // Covers KIND_TABLE. The result equals that of the two views, which also take the low 16
        // bits of the record's kind.
        default:
            return static_cast<DEV_ELEMENT_ENUM>(element->element & 0xFFFF);
    }
}

void DYGR_ROUTE_INFO_SINGLETON_MANAGER::activate(const DYGR_ROUTE_INFO* info, KIND kind)
{
    // The kind is stored before the pointer. A reader that sees the new pointer through is_valid()
    // then also sees a kind at least as recent; the other order could pair a new graph with the
    // old kind.
    m_active.m_kind.store(info == nullptr ? KIND_NONE : kind, std::memory_order_release);
    m_active.m_info.store(info, std::memory_order_release);
}

void DYGR_ROUTE_INFO_SINGLETON_MANAGER::deactivate(const DYGR_ROUTE_INFO* info)
{
    // compare_exchange_strong overwrites its first argument on failure, hence the copy. Only the
    // graph that is active gets cleared: if die A is created, then die B, destroying A leaves B's
    // graph active.
    const DYGR_ROUTE_INFO* expected = info;
    if (m_active.m_info.compare_exchange_strong(expected, nullptr)) m_active.m_kind.store(KIND_NONE);
}

DYGR_PLACE_ELEMENT DYGR_PLACE_INFO::get_place_element(unsigned int gid) const
{
    DYGR_PLACE_ELEMENT out;
    const DEV_DEVICE* dev = m_die->get_device();
    // The illegal gid 0xFFFFFFFF has this bit set as well, so it leaves here as INVALID along with
    // the routing gids.
    if ((gid & DEV_RE_GID_BIT) != 0) return out;
    if ((gid & DEV_CLOCK_LEAF_GID_BIT) != 0) {
        // The rest of a clock-leaf gid is its block number, x * rows + y. With 10 rows, block 37
        // is x = 37 / 10 = 3 and y = 37 % 10 = 7.
        const unsigned int block = gid & ~DEV_CLOCK_LEAF_GID_BIT;
        if (block >= static_cast<unsigned int>(dev->get_columns() * dev->get_rows())) return out;
        out.m_element = DEV_ELEMENT_ROW_CLOCK_TAPOFF;
        out.m_x = static_cast<int>(block) / dev->get_rows();
        out.m_y = static_cast<int>(block) % dev->get_rows();
        out.m_index = 0;
        return out;
    }
    if (const DEV_LAB_REG_SITE* r = dev->find_lab_reg_site(gid)) {
        out.m_element = DEV_ELEMENT_LAB_DRIX;
        out.m_x = r->x;
        out.m_y = r->y;
        out.m_index = r->index;
        return out;
    }
    DEV_PLACE_INFO p;
    if (!dev->get_place_info(gid, p)) return out;
    switch (p.kind) {
        case DEV_SITE_LUT:
            out.m_element = DEV_ELEMENT_LCELL;
            break;
        case DEV_SITE_FF:
            out.m_element = DEV_ELEMENT_LAB_FF;
            break;
        case DEV_SITE_IO:
            out.m_element = DEV_ELEMENT_IO_PAD;
            break;
        case DEV_SITE_RAM:
            out.m_element = DEV_ELEMENT_RAM_BLOCK;
            break;
        // Coordinates are filled in after the switch, so an INVALID result keeps its -1 values and
        // callers can test the kind alone.
        case DEV_SITE_NONE:
            return out;
    }
    out.m_x = p.x;
    out.m_y = p.y;
    out.m_index = p.index;
    return out;
}

int DYGR_PLACE_INFO::get_num_place_blocks() const
{
    const DEV_DEVICE* dev = m_die->get_device();
    return dev->get_columns() * dev->get_rows();
}

std::vector<DYGR_PLACE_SITE> DYGR_PLACE_INFO::get_place_block_sites(int block) const
{
    std::vector<DYGR_PLACE_SITE> out;
    const DEV_DEVICE* dev = m_die->get_device();
    if (block < 0 || block >= get_num_place_blocks()) return out;
    const int x = block / dev->get_rows(), y = block % dev->get_rows();
    // Twice the sites per block leaves room for a LUT and a flip-flop at each index: 10 sites per
    // block means slots 0 to 19.
    for (int slot = 0; slot < 2 * dev->get_sites_per_block(); ++slot) {
        const unsigned int gid = dev->get_site_gid(x, y, slot);
        // Slots without a site are skipped, so a site's position in the result can be lower than
        // its slot number. get_sub_location counts positions, not slots.
        if (gid == DEV_ILLEGAL_GLOBAL_ID) continue;
        const DYGR_PLACE_ELEMENT e = get_place_element(gid);
        out.push_back(DYGR_PLACE_SITE{e.m_element, x, y, e.m_index, gid, false});
    }
    // Register sites are appended last, which keeps the positions of the other sites independent
    // of them. The device must have a record for each gid it lists here, since its index is read
    // directly.
    for (unsigned int gid : dev->get_lab_reg_sites(x, y))
        out.push_back(DYGR_PLACE_SITE{DEV_ELEMENT_LAB_DRIX, x, y, dev->find_lab_reg_site(gid)->index, gid, true});
    return out;
}

unsigned int DYGR_PLACE_INFO::get_place_element_gid(DEV_ELEMENT_ENUM element, int x, int y, int index) const
{
    const DEV_DEVICE* dev = m_die->get_device();
    // The column is range-checked before its block kind is read. Only logic-block columns can
    // answer; I/O and RAM columns give the illegal gid.
    if (x < 0 || x >= dev->get_columns() || dev->get_block_kind(x) != DEV_SITE_LUT) return DEV_ILLEGAL_GLOBAL_ID;
    if (index < 0 || index >= dev->get_sites_per_block()) return DEV_ILLEGAL_GLOBAL_ID;
    switch (element) {
        case DEV_ELEMENT_LCELL:
            return dev->get_lut_site(x, y, index);
        case DEV_ELEMENT_LAB_FF:
        // Both kinds lead to a flip-flop site, so asking for LAB_DRIX does not return the gid of a
        // kind-643 register site. Those come from get_place_block_sites.
        case DEV_ELEMENT_LAB_DRIX:
            return dev->get_ff_site(x, y, index);
        default:
            return DEV_ILLEGAL_GLOBAL_ID;
    }
}

std::vector<unsigned int> DYGR_PLACE_INFO::get_gids_at(int x, int y) const
{
    std::vector<unsigned int> out;
    const DEV_DEVICE* dev = m_die->get_device();
    // Both coordinates need checking before they are folded into a block number. With 10 rows, (2,
    // 12) would become 32, which is the valid block (3, 2).
    if (x < 0 || x >= dev->get_columns() || y < 0 || y >= dev->get_rows()) return out;
    for (const DYGR_PLACE_SITE& site : get_place_block_sites(x * dev->get_rows() + y)) out.push_back(site.m_gid);
    return out;
}

int DYGR_PLACE_INFO::get_sub_location(unsigned int gid) const
{
    const DYGR_PLACE_ELEMENT e = get_place_element(gid);
    // A clock leaf has a block but does not appear among the block's sites, so it is turned away
    // before the list is built.
    if (e.m_element == DEV_ELEMENT_INVALID || e.m_element == DEV_ELEMENT_ROW_CLOCK_TAPOFF) return -1;
    const std::vector<unsigned int> gids = get_gids_at(e.m_x, e.m_y);
    const auto it = std::find(gids.begin(), gids.end(), gid);
    return it == gids.end() ? -1 : static_cast<int>(it - gids.begin());
}

// ---------------------------------------------------------------------------
// Die information
// ---------------------------------------------------------------------------

DYGR_DIE_INFO::DYGR_DIE_INFO(const DEV_DEVICE* device)
    : m_device(device),
      m_route_info(this),
      m_place_info(this),
      m_loaded_mask(ALL_DATA_MASK)
{
    // The manager keeps this raw pointer to a member, which is why a die cannot be copied and why
    // its destructor has to deactivate it.
    DYGR_ROUTE_INFO_SINGLETON_MANAGER::get().activate(&m_route_info, DYGR_ROUTE_INFO_SINGLETON_MANAGER::KIND_UDM_HIER);
}

DYGR_DIE_INFO::~DYGR_DIE_INFO() { DYGR_ROUTE_INFO_SINGLETON_MANAGER::get().deactivate(&m_route_info); }

bool DYGR_DIE_INFO::is_data_loaded(DEV_DIE_INFO_TYPE_ENUM kind) const
{
    // Read once, so that the answer for ALL comes from a single state of the mask.
    const unsigned int mask = m_loaded_mask.load(std::memory_order_acquire);
    // ALL must be handled before the range test, which would reject it. With only PLACE (bit 4)
    // unloaded the mask is 0xFEE instead of 0xFFE: ALL is then false while ROUTE is still true.
    if (kind == DEV_DIE_INFO_TYPE_ALL) return (mask & ALL_DATA_MASK) == ALL_DATA_MASK;
    if (kind <= DEV_DIE_INFO_TYPE_INVALID || kind >= DEV_DIE_INFO_TYPE_ALL) return false;
    return (mask & l_bit(kind)) != 0;
}

void DYGR_DIE_INFO::load_data(DEV_DIE_INFO_TYPE_ENUM kind)
{
    // Loading only sets bits; the records stay with the device. Masking the single bit makes a
    // load of INVALID change nothing.
    m_loaded_mask.fetch_or(kind == DEV_DIE_INFO_TYPE_ALL ? ALL_DATA_MASK : l_bit(kind) & ALL_DATA_MASK);
    // Tests the resulting state, not the requested kind. Loading another kind while the routing
    // data is present therefore also makes this die's graph the active one.
    if (is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE))
        DYGR_ROUTE_INFO_SINGLETON_MANAGER::get().activate(&m_route_info,
                                                          DYGR_ROUTE_INFO_SINGLETON_MANAGER::KIND_UDM_HIER);
}

void DYGR_DIE_INFO::unload_data(DEV_DIE_INFO_TYPE_ENUM kind)
{
    m_loaded_mask.fetch_and(~(kind == DEV_DIE_INFO_TYPE_ALL ? ALL_DATA_MASK : l_bit(kind)));
    // Unloading a kind other than the routing data leaves the active graph alone. If another die's
    // graph is active, deactivate does nothing.
    if (!is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE)) DYGR_ROUTE_INFO_SINGLETON_MANAGER::get().deactivate(&m_route_info);
}

void DYGR_DIE_INFO::request_data(DEV_DIE_INFO_TYPE_ENUM kind, const std::string& subset)
{
    DYGR_CHECK(subset.empty());
    DYGR_CHECK(kind > DEV_DIE_INFO_TYPE_INVALID && kind <= DEV_DIE_INFO_TYPE_ALL);
    // Skipping data already loaded also avoids load_data's activation, so a repeated request does
    // not take the active place from another die.
    if (!is_data_loaded(kind)) load_data(kind);
}

namespace {

// The span of the H and V wire kinds; 0 for other kinds.
int l_wire_kind_span(int element, char& direction)
{
    // The position is the kind minus the first kind of its run, so both tables must follow the
    // enum's order. Kind 274 gives h_spans[3] = 6, and 299 gives v_spans[7] = 12.
    static const int h_spans[] = {2, 3, 4, 6, 8, 10, 16, 24};     // kinds 271 .. 278
    static const int v_spans[] = {2, 3, 4, 5, 6, 8, 10, 12, 16};  // kinds 292 .. 300
    if (element >= DEV_ELEMENT_H2 && element <= DEV_ELEMENT_H24) {
        direction = 'H';
        return h_spans[element - DEV_ELEMENT_H2];
    }
    if (element >= DEV_ELEMENT_V2 && element <= DEV_ELEMENT_V16) {
        direction = 'V';
        return v_spans[element - DEV_ELEMENT_V2];
    }
    // H12 lies outside the consecutive H run and needs its own case.
    if (element == DEV_ELEMENT_H12) {
        direction = 'H';
        return 12;
    }
    return 0;
}

// Type, coordinates and number of a routing gid or a register site; false
// for any other gid.
bool l_element_facts(const DYGR_DIE_INFO* die, unsigned int gid, std::string& type, int& x, int& y, int& n)
{
    const DEV_DEVICE* dev = die->get_device();
    // Register sites are tried first because they need no routing data; any other gid goes through
    // the load check below.
    if (const DEV_LAB_REG_SITE* site = dev->find_lab_reg_site(gid)) {
        type = dsym_enum_to_symbol(DEV_ELEMENT_LAB_DRIX);
        x = site->x;
        y = site->y;
        n = site->index;
        return true;
    }
    const DYGR_ROUTE_ELEMENT* re = l_loaded_route_element(die, gid);
    if (re == nullptr) return false;
    x = re->x;
    y = re->y;
    n = static_cast<int>(gid & ~DEV_RE_GID_BIT);
    char direction = 0;
    const int kind_span = l_wire_kind_span(re->element, direction);
    // A plain wire takes its shape from the record, where the span is signed: direction 'V' with
    // span -4 becomes "V4". Direction 0 means the shape is unknown.
    if (re->element == DEV_RE_KIND_WIRE) {
        type = re->direction == 0 ? std::string("WIRE") : re->direction + std::to_string(std::abs(re->span));
    } else if (kind_span != 0) {
        type = direction + std::to_string(kind_span);
    } else {
        const DEV_ELEMENT_DESC* desc = dev->get_basic_info()->get_element_by_enum(re->element);
        // A kind without a description still gets a distinct text from its number instead of an
        // error.
        type = desc != nullptr ? desc->get_string_data(5) : "RE" + std::to_string(re->element);
    }
    return true;
}

}  // namespace

std::string DYGR_DIE_INFO::get_element_string(unsigned int gid) const
{
    DYGR_CHECK(is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    std::string type;
    int x, y, n;
    if (!l_element_facts(this, gid, type, x, y, n)) return std::string();
    const DEV_DEVICE::RE_NAMES* names = m_device->find_re_names(gid);
    // A text carried by the device takes precedence; an empty one counts as absent. Otherwise the
    // text is composed, such as "LEIM:X3_Y4_I17".
    if (names != nullptr && !names->element_text.empty()) return names->element_text;
    return type + ":X" + std::to_string(x) + "_Y" + std::to_string(y) + "_I" + std::to_string(n);
}

std::string DYGR_DIE_INFO::get_interconnect_name(unsigned int gid, int form) const
{
    // A register site needs only this kind of data. A routing gid needs the ROUTE data too,
    // because l_element_facts reads its record.
    DYGR_CHECK(is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE_IC_NAME));
    DYGR_CHECK(form == 0 || form == 1);
    std::string type;
    int x, y, n;
    if (!l_element_facts(this, gid, type, x, y, n)) return std::string();
    const DEV_DEVICE::RE_NAMES* names = m_device->find_re_names(gid);
    // For form 0 a carried "H4_C3_R5:17" is cut to "H4_C3_R5". Without a colon find returns npos,
    // and substr then keeps the whole name.
    if (names != nullptr && !names->interconnect_name.empty())
        return form == 1 ? names->interconnect_name
                         : names->interconnect_name.substr(0, names->interconnect_name.find(':'));
    if (form == 0) return type;
    return type + "_C" + std::to_string(x) + "_R" + std::to_string(y) + ":" + std::to_string(n);
}

bool DYGR_ROUTE_INFO::get_xy(unsigned int gid, int end, int& x, int& y) const
{
    DYGR_CHECK(m_die->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    DYGR_CHECK(end == 0 || end == 1);
    // A register site has one location, so `end` makes no difference to it.
    if (const DEV_LAB_REG_SITE* site = m_die->get_device()->find_lab_reg_site(gid)) {
        x = site->x;
        y = site->y;
        return true;
    }
    const DYGR_ROUTE_ELEMENT* re = m_die->get_device()->find_route_info(gid);
    if (re == nullptr) return false;
    // The record holds the end the wire reaches, and subtracting the signed span leads back to the
    // other. An 'H' wire at x = 10 with span 4 starts at x = 6, with span -4 at x = 14; y is the
    // same at both ends.
    x = re->x - (end == 1 && re->direction == 'H' ? re->span : 0);
    y = re->y - (end == 1 && re->direction == 'V' ? re->span : 0);
    return true;
}

bool DYGR_DIE_INFO::get_location(unsigned int gid, DEV_LOCATION& out) const
{
    const DYGR_PLACE_ELEMENT e = m_place_info.get_place_element(gid);
    if (e.m_element == DEV_ELEMENT_INVALID) return false;
    // Reset only once the gid is accepted, which leaves `out` untouched on failure and the unused
    // components at 0 on success.
    out = DEV_LOCATION();
    out.m_components[13] = e.m_x;
    out.m_components[14] = e.m_y;
    out.m_components[15] = e.m_index;
    // A clear or enable register site is located at the flip-flop it feeds.
    const DEV_LAB_REG_SITE* site = m_device->find_lab_reg_site(gid);
    // A negative ff_index keeps the site's own index. A site with index 1 and ff_index 7 is
    // reported with component 15 equal to 7.
    if (site != nullptr && site->ff_index >= 0) out.m_components[15] = site->ff_index;
    return true;
}

void DYGR_DIE_INFO::get_location_user_string(unsigned int gid, std::string& out) const
{
    out.clear();
    append_location_user_string(gid, out);
}

void DYGR_DIE_INFO::append_location_user_string(unsigned int gid, std::string& out) const
{
    // The illegal gid has the routing bit set too. Excluding it sends it to the device's site
    // text, so naming it does not require the routing data.
    if ((gid & DEV_RE_GID_BIT) != 0 && gid != DEV_ILLEGAL_GLOBAL_ID) {
        const DYGR_ROUTE_ELEMENT* re = l_loaded_route_element(this, gid);
        if (re == nullptr) {
            out += "???";
            return;
        }
        const DEV_ELEMENT_DESC* desc = m_device->get_basic_info()->get_element_by_enum(re->element);
        int x, y, n, i;
        l_route_coords(*re, gid, x, y, n, i);
        dygr_append_route_location_text(out, desc != nullptr ? desc->get_string_data(5) : "RE", x, y, n, i);
        return;
    }
    out += m_device->get_location_string(gid);
}

// ---------------------------------------------------------------------------
// Route-info cache
// ---------------------------------------------------------------------------

std::shared_ptr<DYGR_ROUTE_INFO_CACHE> DYGR_ROUTE_INFO_CACHE::get_cache(const DYGR_DIE_INFO* die)
{
    DYGR_CHECK(die != nullptr);
    // Covers both the test and the creation, so two callers at the same time get one cache rather
    // than two.
    std::lock_guard<std::mutex> guard(die->m_cache_lock);
    // The die holds only a weak pointer. Once the last holder lets go, the entries are lost and
    // the next call starts empty, so a caller must keep its pointer for as long as the routing
    // data is unloaded.
    std::shared_ptr<DYGR_ROUTE_INFO_CACHE> cache = die->m_cache.lock();
    if (cache == nullptr) {
        cache = std::make_shared<DYGR_ROUTE_INFO_CACHE>(die);
        die->m_cache = cache;
    }
    return cache;
}

void DYGR_ROUTE_INFO_CACHE::add_entry(unsigned int gid, bool is_drix)
{
    const DYGR_ROUTE_ELEMENT* re = l_loaded_route_element(m_die, gid);
    // Checked before the map is touched, so an unknown gid leaves no blank entry behind. Adding a
    // gid again overwrites its entry.
    DYGR_CHECK(re != nullptr);
    int x, y, n, i;
    l_route_coords(*re, gid, x, y, n, i);
    DYGR_ROUTE_INFO_CACHE_ENTRY& e = m_entries[gid];
    // The 0 is only a marker for "has a register", not a slot number; has_drix() compares with all
    // ones and nothing else.
    e.m_drix_slot = is_drix ? 0u : 0xFFFFFFFFu;
    e.m_x = static_cast<short>(x);
    e.m_y = static_cast<short>(y);
    e.m_n = static_cast<short>(n);
    e.m_i = static_cast<short>(i);
    e.m_element_enum = static_cast<unsigned short>(re->element & 0xFFFF);
}

const DYGR_ROUTE_INFO_CACHE_ENTRY* DYGR_ROUTE_INFO_CACHE::find_entry(unsigned int gid) const
{
    // A returned entry stays at its address when further gids are added, but clear_cache
    // invalidates it.
    auto it = m_entries.find(gid);
    return it == m_entries.end() ? nullptr : &it->second;
}

DEV_ELEMENT_ENUM DYGR_ROUTE_INFO_CACHE::get_element_enum(unsigned int gid) const
{
    const DYGR_ROUTE_INFO_CACHE_ENTRY* e = find_entry(gid);
    return e == nullptr ? DEV_ELEMENT_INVALID : static_cast<DEV_ELEMENT_ENUM>(e->m_element_enum);
}

// ---------------------------------------------------------------------------
// Routing-register utility and device bundle
// ---------------------------------------------------------------------------

bool DRIX::is_drix_family(int family) { return family == DEV_FAMILY_28; }

bool DRIX::UTIL::is_drix(unsigned int gid) const { return get_drix_loc_type(gid) != LOC_TYPE_NONE; }

int DRIX::UTIL::get_lab_drix_type(unsigned int gid) const
{
    const DEV_LAB_REG_SITE* r = m_device == nullptr ? nullptr : m_device->find_lab_reg_site(gid);
    return r == nullptr ? LAB_DRIX_TYPE::NONE : r->lab_type;
}

unsigned int DRIX::UTIL::get_any_clk_re_gid_for_drix(unsigned int gid, const std::vector<int>& element_enums,
                                                     int max_steps) const
{
    if (m_device == nullptr || max_steps < 0) return DEV_ILLEGAL_GLOBAL_ID;
    const DEV_DIE_INFO* die = m_device->get_die_info();
    const DYGR_DIE_INFO* dygr = die == nullptr ? nullptr : die->get_dygr_die_info();
    DYGR_CHECK(dygr != nullptr);
    // Breadth first from the clock muxes (step 0: the location's own) up the
    // fan-ins, one step per stage. The walks are short (a few clock-tree
    // stages): the queue keeps every gid seen, in visit order, and is
    // searched directly until it grows long enough for a hash set.
    std::vector<std::pair<unsigned int, int>> queue;
    std::unordered_set<unsigned int> seen;
    // Tells whether a gid is new. While the set is empty it scans the queue and records nothing,
    // relying on the caller to append each accepted gid. Once 64 gids are queued they are copied
    // into the set, and from then on each accepted gid is inserted here, so the set always matches
    // the queue.
    auto first_visit = [&](unsigned int g) {
        if (seen.empty()) {
            for (const auto& q : queue)
                if (q.first == g) return false;
            if (queue.size() < 64) return true;
            for (const auto& q : queue) seen.insert(q.first);
        }
        return seen.insert(g).second;
    };
    const unsigned int mux = l_clock_mux(m_device, gid);
    if (mux != DEV_ILLEGAL_GLOBAL_ID) queue.emplace_back(mux, 0);
    for (size_t head = 0; head < queue.size(); ++head) {
        // Copied by value: the appends below can reallocate the vector, which would leave a
        // reference dangling. The loop uses an index for the same reason.
        const auto [g, step] = queue[head];
        const DYGR_ROUTE_ELEMENT* re = l_loaded_route_element(dygr, g);
        // A gid without a record ends only its own branch; the rest of the queue is still
        // searched.
        if (re == nullptr) continue;
        const int element = re->element & 0xFFFF;
        // The kind is compared before the step limit, so an element exactly max_steps away still
        // counts. With max_steps 1 the mux and its fan-ins are examined, but not what feeds those;
        // with 0 only the mux is.
        if (std::find(element_enums.begin(), element_enums.end(), element) != element_enums.end()) return g;
        if (step >= max_steps) continue;
        for (unsigned int f : m_device->get_route_fanins(g))
            if (first_visit(f)) queue.emplace_back(f, step + 1);
    }
    return DEV_ILLEGAL_GLOBAL_ID;
}

std::vector<unsigned int> DRIX::UTIL::get_drix_clk_muxes(unsigned int gid) const
{
    std::vector<unsigned int> out;
    const unsigned int mux = l_clock_mux(m_device, gid);
    if (mux != DEV_ILLEGAL_GLOBAL_ID) out.push_back(mux);
    return out;
}

unsigned int DRIX::UTIL::get_drix_clk_mux(unsigned int gid) const { return l_clock_mux(m_device, gid); }

std::vector<int> DRIX::UTIL::get_lab_drix_z_coords(const std::vector<int>& lab_types) const
{
    // The set removes duplicates and sorts. The default indexes apply only when no site of any
    // requested type exists: if one type has sites and another has none, the latter adds nothing.
    std::set<int> zs;
    if (m_device == nullptr) return {};
    const std::set<int> types(lab_types.begin(), lab_types.end());
    for (int n = 0; n < m_device->get_num_lab_reg_sites(); ++n) {
        // Register sites are numbered from 0 without gaps, and the number is the low part of the
        // gid.
        const DEV_LAB_REG_SITE* s = m_device->find_lab_reg_site(DEV_LAB_REG_GID_BIT | static_cast<unsigned int>(n));
        if (types.count(s->lab_type) != 0) zs.insert(s->index);
    }
    // A device listing no site of the types: the index each type's site
    // takes in a block with one site of each type in type order (sclr 0,
    // clock enable 1, carry 2).
    if (zs.empty())
        for (int t : types)
            if (t >= LAB_DRIX_TYPE::SCLR && t <= LAB_DRIX_TYPE::CARRY_CHAIN) zs.insert(t);
    return std::vector<int>(zs.begin(), zs.end());
}

DRIX::LOC_TYPE DRIX::UTIL::get_drix_loc_type(unsigned int gid) const
{
    if (m_device == nullptr || gid == DEV_ILLEGAL_GLOBAL_ID) return LOC_TYPE_NONE;
    // A gid without the routing bit is decided from the site table alone, so this works with the
    // routing data unloaded.
    if ((gid & DEV_RE_GID_BIT) == 0) return m_device->find_lab_reg_site(gid) != nullptr ? LOC_TYPE_LAB : LOC_TYPE_NONE;
    const DEV_DIE_INFO* die = m_device->get_die_info();
    const DYGR_DIE_INFO* dygr = die == nullptr ? nullptr : die->get_dygr_die_info();
    DYGR_CHECK(dygr != nullptr);
    DYGR_CHECK(dygr->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE));
    // The element's own record: no table of every element's is made.
    DEV_ROUTE_INFO re;
    // The register flag is read only when the record was found, as the && stops on a failed
    // lookup.
    return m_device->get_route_info(gid, re) && re.has_register_site ? LOC_TYPE_ROUTING : LOC_TYPE_NONE;
}

// Asks for the current device on each call, so the answer follows a change of device; do not
// assume that two calls return the same one.
const DEV_DEVICE* DBCM_BUNDLE::get_device() const { return DMGR_UTILITY::get_current_device(); }

const DBCM_BUNDLE* DBCM_BUNDLE_SINGLETON::get_bundle()
{
    // The bundle has no data members, so one constant object can serve all callers.
    static const DBCM_BUNDLE s_bundle;
    return &s_bundle;
}
