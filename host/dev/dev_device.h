// The stand-in device, family 28: a grid of blocks (column 0 I/O blocks, the
// last column RAM blocks, the rest logic blocks with S LUT and S flip-flop
// sites each), routing elements with coordinates and an optional register
// site each, and a clock network.
//
// Gids: a site is ((x * rows + y) * 2S + slot) (logic block: slots 0..S-1
// LUTs, S..2S-1 flip-flops; I/O block: every slot a pad; RAM block: slot 0);
// a routing element is 0x80000000 | its index; a clock leaf is 0x40000000 |
// (x * rows + y). The elements of the clock network are routing elements
// numbered from a base past the device's own ones (gid 0x80000000 | (base +
// number); base a multiple of 4096 at least 1024 past the N routing
// elements); adding routing elements past that margin renumbers them.
//
// The clock network, derived from the grid: each sector row (CLK sectors) is
// one tap-off block with C channels. Per sector row one spine tap; per
// channel a sector-clock buffer fed by the spine tap, a row-clock stage fed
// by the buffer (a row clock, an inverter or an SCLKMUX_RE mux, by channel)
// and one tap-off per block of the row segment fed by the stage. Every
// register location (flip-flop, RAM and kind-643 sites, routing elements
// with a register site) has one clock mux fed by its block's C tap-offs in
// channel order. The network is numbered on first use and again after the
// device changes; its elements' records and fan-in lists are made only when
// a query returns a reference to one (find_route_info, get_route_fanins).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "h/ktl_unmade_allocator.h"

#ifndef DEV_ILLEGAL_GLOBAL_ID
#define DEV_ILLEGAL_GLOBAL_ID 0xFFFFFFFFu
#endif

constexpr int DEV_FAMILY_28 = 28;

enum DEV_SITE_KIND
{
    DEV_SITE_NONE = -1,
    DEV_SITE_LUT = 0,
    DEV_SITE_FF = 1,
    DEV_SITE_IO = 2,
    DEV_SITE_RAM = 3,
};

// Routing-element kinds.
enum DEV_RE_KIND
{
    DEV_RE_KIND_LIM = 279,      // the block's line from an input mux to its cells
    DEV_RE_KIND_DRIVER = 280,   // block output driver
    DEV_RE_KIND_WIRE = 281,     // a wire spanning up to four blocks
    DEV_RE_KIND_LEIM = 282,     // block input mux
    DEV_RE_KIND_LAST = 0xFFFF,  // any 16-bit device element kind is a valid value
};

constexpr unsigned int DEV_RE_GID_BIT = 0x80000000u;
constexpr unsigned int DEV_CLOCK_LEAF_GID_BIT = 0x40000000u;
constexpr int DEV_DEFAULT_CLOCK_CHANNELS = 6;
// A logic-block register site (element kind 643) is 0x20000000 | its number.
constexpr unsigned int DEV_LAB_REG_GID_BIT = 0x20000000u;

// A logic-block register site: its block, its index among the block's
// register sites, its type (0 synchronous clear, 1 clock enable, 2 carry;
// any other value a site of another kind) and the name of the block port
// it sits on. The timing node of a used site carries that port name after
// its last '~' ("ff~sclr0"), or the site's device port reference.
//
// Default port names: "sclr<i>" and "ena<i>" are the clear and enable paths
// into flip-flop i of the block, "carry<i>" the carry path out of LUT i.
struct DEV_LAB_REG_SITE
{
    int x = -1;
    int y = -1;
    int index = -1;
    int lab_type = 0;
    std::string port;
    // The flip-flop of the block a clear or enable site feeds: the number
    // after "sclr" or "ena" in its port name; -1 for every other port.
    int ff_index = -1;
};

// Type names of the default register-site port names.
constexpr const char* DEV_LAB_REG_PORT_SCLR = "sclr";
constexpr const char* DEV_LAB_REG_PORT_ENA = "ena";
constexpr const char* DEV_LAB_REG_PORT_CARRY = "carry";

struct DEV_PLACE_INFO
{
    DEV_SITE_KIND kind = DEV_SITE_NONE;
    int x = -1;
    int y = -1;
    int index = -1;  // slot within the block's sites of this kind
};

// A run of ids read in place: valid until the list it reads changes.
template <class T>
class DEV_ID_SPAN
{
public:
    DEV_ID_SPAN() = default;
    DEV_ID_SPAN(const T* first, const T* last) : m_first(first), m_last(last) {}
    explicit DEV_ID_SPAN(const std::vector<T>& ids) : m_first(ids.data()), m_last(ids.data() + ids.size()) {}

    const T* begin() const { return m_first; }
    const T* end() const { return m_last; }
    size_t size() const { return static_cast<size_t>(m_last - m_first); }
    bool empty() const { return m_first == m_last; }
    const T& front() const { return *m_first; }
    const T& operator[](size_t i) const { return m_first[i]; }
    operator std::vector<T>() const { return std::vector<T>(m_first, m_last); }
    bool operator==(const std::vector<T>& ids) const { return std::equal(m_first, m_last, ids.begin(), ids.end()); }

private:
    const T* m_first = nullptr;
    const T* m_last = nullptr;
};

// Id lists by element, appended to in any order. Most lists hold one id:
// that id sits in the element's slot, a longer list in a vector of its own.
// Growing moves no list.
template <class T>
class DEV_ID_LISTS
{
public:
    size_t size() const { return m_slots.size(); }
    DEV_ID_SPAN<T> get(size_t index) const
    {
        if (index >= m_slots.size()) return {};
        const SLOT& slot = m_slots[index];
        if (slot.kind == NONE) return {};
        if (slot.kind == ONE) return {&slot.value, &slot.value + 1};
        return DEV_ID_SPAN<T>(m_long[static_cast<size_t>(slot.value)]);
    }
    void add(size_t index, T id)
    {
        if (m_slots.size() <= index) m_slots.resize(index + 1);
        SLOT& slot = m_slots[index];
        if (slot.kind == NONE) {
            slot.value = id;
            slot.kind = ONE;
            return;
        }
        if (slot.kind == ONE) {
            m_long.emplace_back(1, slot.value);
            slot.value = static_cast<T>(m_long.size() - 1);
            slot.kind = LONG;
        }
        m_long[static_cast<size_t>(slot.value)].push_back(id);
    }
    void clear()
    {
        m_slots.clear();
        m_long.clear();
    }

private:
    enum KIND : std::uint32_t
    {
        NONE,
        ONE,   // value is the id
        LONG,  // value is the place of the list in m_long
    };
    struct SLOT
    {
        T value = 0;
        KIND kind = NONE;
    };
    std::deque<SLOT> m_slots;
    std::deque<std::vector<T>> m_long;
};

enum DEV_ELEMENT_ENUM : unsigned short;  // host/dygr/dygr.h

struct DEV_ROUTE_INFO
{
    int x = -1;
    int y = -1;
    int element = 0;  // DEV_RE_KIND
    // The element's index in the route graph's numbering of its kind (133:
    // a carry element).
    int route_index = 0;
    bool has_register_site = false;
    // The shape of a wire: 'H' or 'V' (0: not known) and the signed number
    // of blocks it runs along that axis to reach (x, y).
    char direction = 0;
    short span = 0;

    int get_x() const { return x; }
    int get_y() const { return y; }
    int get_index() const { return route_index; }
    DEV_ELEMENT_ENUM get_element_enum() const { return static_cast<DEV_ELEMENT_ENUM>(element & 0xFFFF); }
};

// The role of a clock-network element (DEV_DEVICE::get_clock_element).
struct DEV_CLOCK_ELEMENT
{
    int sector = -1;                      // CLK region of its sector
    int sector_row = -1;                  // the row y of the tap-off block
    int channel = -1;                     // -1 for a spine tap and a register-location clock mux
    unsigned int location = 0xFFFFFFFFu;  // the register location of a clock mux
};

class DEV_CLOCK_NETWORK;

class DEV_ELEMENT_DESC;
class DEV_DIE_INFO;
class DEV_DEVICE;
// Creates the die information of a device (host/dygr).
std::shared_ptr<DEV_DIE_INFO> dygr_create_die_info(const DEV_DEVICE* device);

// Basic facts of a device: its family (28 unless the host says otherwise).
class DEV_BASIC_INFO
{
public:
    int get_family_enum() const { return m_family; }
    // The description of a device element kind, null for an unknown kind
    // (host/dygr).
    const DEV_ELEMENT_DESC* get_element_by_enum(int element_enum) const;

    // The device's part enum (0 unless the host says otherwise).
    int get_device_enum() const { return m_device_enum; }
    // The project's device part; DEV_PART_GENERIC unless the host sets one.
    int get_part_enum() const { return m_part; }

    // Host-side API.
    void set_family_enum(int family) { m_family = family; }
    void set_device_enum(int device_enum) { m_device_enum = device_enum; }
    void set_part_enum(int part) { m_part = part; }

private:
    int m_family = DEV_FAMILY_28;
    int m_device_enum = 0;
    int m_part = 0;  // DEV_PART_GENERIC
};

// A device part as a number (DEV_BASIC_INFO::get_device_enum).
enum class DEV_DEVICE_ENUM : int
{
};

// The host's part catalogue: which base device a derived part belongs to.
struct DEV_PART_MANAGER
{
    // The base device of a part, 0 when the part is a base device itself
    // (every part unless the host registered it as derived).
    static int get_base_device_of(int device_enum);

    // Host-side API: registers a derived part; base 0 removes it.
    static void set_base_device_of(int device_enum, int base_device_enum);

    // Whether a part has a trait (32: voltage-identification corners); no
    // part has one unless the host sets it.
    static bool test_part_trait_of(int part, int trait);
    // Host-side API.
    static void set_part_trait(int part, int trait, bool on);

    // Whether a device part (DEV_BASIC_INFO::get_device_enum) has a device
    // trait (42: LUTRAM inputs take routing-fabric registers at their
    // port); none unless the host sets it.
    static bool test_device_trait_of(int device_enum, int trait);
    // Host-side API.
    static void set_device_trait(int device_enum, int trait, bool on);
};

// The host's family catalogue: traits of device families.
struct DEV_FAMILY_MANAGER
{
    // Whether a family has a trait (204: LUTRAM inputs take routing-fabric
    // registers at their port); none unless the host sets it.
    static bool test_trait_of(int family, int trait);
    // Host-side API.
    static void set_family_trait(int family, int trait, bool on);
};

// Port-map values (host/u2b2) whose block is 0 name a top-level device port
// by its number (DEV_DEVICE::add_top_level_port).
constexpr int DEV_TOP_LEVEL_PORT_BLOCK = 0;

// The generic part: a project without a specific device part.
constexpr int DEV_PART_GENERIC = 0;

class DEV_DEVICE
{
public:
    DEV_DEVICE(int columns, int rows, int sites_per_block);

    const DEV_BASIC_INFO* get_basic_info() const { return &m_basic_info; }
    int get_family_enum() const { return m_basic_info.get_family_enum(); }
    int get_columns() const { return m_columns; }
    int get_rows() const { return m_rows; }
    int get_sites_per_block() const { return m_sites; }

    // Site gid of a block slot, DEV_ILLEGAL_GLOBAL_ID when out of the grid.
    unsigned int get_site_gid(int x, int y, int slot) const;
    unsigned int get_lut_site(int x, int y, int index) const { return get_site_gid(x, y, index); }
    unsigned int get_ff_site(int x, int y, int index) const { return get_site_gid(x, y, m_sites + index); }
    DEV_SITE_KIND get_block_kind(int x) const;
    // False for a gid that names no site.
    bool get_place_info(unsigned int gid, DEV_PLACE_INFO& info) const;

    unsigned int add_routing_element(int x, int y, DEV_RE_KIND kind, bool has_register_site);
    // Adds `count` routing elements at once, to be set with
    // set_routing_element; returns the gid of the first (the others follow).
    unsigned int add_routing_elements(size_t count);
    // Sets an element add_routing_elements added, as add_routing_element
    // would have made it. Distinct elements may be set on different threads
    // at the same time.
    void set_routing_element(unsigned int gid, int x, int y, DEV_RE_KIND kind, bool has_register_site);
    // Takes every routing element off, with its route index, names, fan-out
    // and added fan-in links; the next element added gets the first gid
    // again.
    void clear_routing_elements();
    int get_num_routing_elements() const { return static_cast<int>(m_res.size()); }
    // False for a gid that names no routing element.
    bool get_route_info(unsigned int gid, DEV_ROUTE_INFO& info) const;
    // The record of a routing element, null for a gid that names none; valid
    // until the next routing element is added. The device keeps its own
    // elements packed: the first call for one of them makes the records of
    // all (20 bytes each), so that code reading many elements should prefer
    // get_route_info.
    const DEV_ROUTE_INFO* find_route_info(unsigned int gid) const;
    // The die's device-graph information (routing graph, placement, load
    // state; see host/dygr/dygr.h), owned by the device.
    DEV_DIE_INFO* get_die_info() const { return m_die_info.get(); }
    bool is_routing_gid(unsigned int gid) const { return (gid & DEV_RE_GID_BIT) != 0 && gid != DEV_ILLEGAL_GLOBAL_ID; }

    unsigned int get_clock_leaf_gid(int x, int y) const;

    // Clock network (see the top of the file).
    int get_clock_channels() const { return m_clock_channels; }
    bool is_clock_element_gid(unsigned int gid) const;
    int get_num_clock_elements() const;
    // The gid of clock element n (0 <= n < get_num_clock_elements()).
    unsigned int get_clock_element_gid(int n) const;
    // The role of a clock element; false for any other gid.
    bool get_clock_element(unsigned int gid, DEV_CLOCK_ELEMENT& element) const;
    // The spine tap of sector row (sector, y), DEV_ILLEGAL_GLOBAL_ID off the grid.
    unsigned int get_spine_tap_gid(int sector, int y) const;
    // Buffer, row-clock stage and tap-off of a channel of sector row (sector, y)
    // and block (x, y); DEV_ILLEGAL_GLOBAL_ID when there is none.
    unsigned int get_clock_buffer_gid(int sector, int y, int channel) const;
    unsigned int get_row_clock_stage_gid(int sector, int y, int channel) const;
    unsigned int get_tapoff_gid(int x, int y, int channel) const;
    // The clock mux of a register location (flip-flop, RAM or kind-643 site,
    // routing element with a register site); DEV_ILLEGAL_GLOBAL_ID otherwise.
    unsigned int get_clock_mux_gid(unsigned int location) const;
    // The fan-in gids of a routing gid in order (the generated network's
    // links, then those added by add_route_fanin or as the other end of an
    // add_route_fanout link, in the order they were added); empty for other
    // gids.
    DEV_ID_SPAN<unsigned int> get_route_fanins(unsigned int gid) const;
    // Whether fanin_gid is among the fan-ins of gid (without making the
    // clock network's lists).
    bool has_route_fanin(unsigned int gid, unsigned int fanin_gid) const;
    // The routing elements with a register site in gid order, each with its
    // number in that order.
    const std::vector<std::pair<unsigned int, unsigned int>>& get_routing_register_list() const;

    // "X3_Y4_N5" style location text of any gid; "???" when it names nothing.
    std::string get_location_string(unsigned int gid) const;
    // Every register location: logic-block register sites, then routing
    // elements with a register site, in gid order. Flip-flop sites are
    // placement locations, not register locations.
    std::vector<unsigned int> get_register_location_gids() const;

    // The route-graph indexes of the elements a routing element fans out to,
    // in the order they were recorded; empty for any other gid.
    DEV_ID_SPAN<int> get_route_fanouts(unsigned int gid) const;

    // The logic-block register site of a gid, null for any other gid.
    const DEV_LAB_REG_SITE* find_lab_reg_site(unsigned int gid) const;
    // The gids of the register sites of block (x, y), in index order.
    std::vector<unsigned int> get_lab_reg_sites(int x, int y) const;
    // The register site of block (x, y) on a port; DEV_ILLEGAL_GLOBAL_ID
    // when there is none.
    unsigned int find_lab_reg_site_on_port(int x, int y, const std::string& port) const;
    int get_num_lab_reg_sites() const { return static_cast<int>(m_lab_regs.size()); }

    // How many distinct (clock, polarity) pairs the routing registers of one
    // clock region (host/lchip) may use: the set value, else the channel
    // count of a tap-off block.
    int get_drix_region_clock_limit() const;
    bool has_drix_region_clock_limit() const { return m_drix_region_clock_limit > 0; }
    // Host-side API: a limit of at least 1; 0 restores the default.
    void set_drix_region_clock_limit(int limit);

    // The shortest clock period, ps, the clock network of the device can
    // carry: the set value, else the family's default (1000 ps for family
    // 28, 870 ps for any other family).
    int get_clock_network_min_period() const;
    // Host-side API: a period of at least 1 ps; 0 restores the default.
    void set_clock_network_min_period(int period_ps);

    // Top-level device ports: where a block port meets the routing fabric,
    // each a routing gid (an input mux for an input, an output driver for
    // an output), numbered from 0 in the order the host adds them. The port
    // maps name them with block DEV_TOP_LEVEL_PORT_BLOCK.
    // DEV_ILLEGAL_GLOBAL_ID for a number that names none.
    unsigned int get_top_level_port_gid(int port) const;
    int get_num_top_level_ports() const { return static_cast<int>(m_top_level_ports.size()); }

    // Names the device's current clock network among all built in the
    // process; any change of the device makes the next one a new number.
    unsigned long long get_clock_network_serial() const;
    // Host-side API: a gid that names no routing element, or more than
    // 65536 ports, is a host internal error. Returns the port's number.
    int add_top_level_port(unsigned int gid);
    // Takes every top-level port off; the next one added is number 0.
    void clear_top_level_ports() { m_top_level_ports.clear(); }

    // Device port references: a logic-block register site's port is
    // reference (its site number); -1 names no port.
    long long get_lab_reg_port_ref(unsigned int gid) const;
    // "LAB_X<x>_Y<y>/<port>"; empty for a reference that names no port.
    std::string get_port_reference_text(long long ref) const;

    // The name of port `port` of a block kind (a DEV_ELEMENT_ENUM value:
    // LAB, LCELL, FF, IO); empty when the kind has no such port. These are
    // the device ports the port maps (host/u2b2) map atom terms to.
    std::string get_block_port_name(int block_element, int port) const;

    // Names a routing element's record may carry instead of the derived ones
    // (host/dygr): its element text ("TYPE:rest") and its interconnect name;
    // an empty text is not set. Null when the element has neither.
    struct RE_NAMES
    {
        std::string element_text;
        std::string interconnect_name;
    };
    const RE_NAMES* find_re_names(unsigned int gid) const;

    // Host-side API.
    DEV_BASIC_INFO* get_basic_info() { return &m_basic_info; }
    // Records a wire's shape: direction 'H' or 'V' and a non-zero signed
    // span; anything else, or a gid that names none of the device's own
    // routing elements (clock-network elements excluded), is a host internal
    // error. Distinct elements may be shaped on different threads at the same
    // time.
    void set_wire_shape(unsigned int gid, char direction, int span);
    // Sets the names of a routing element (empty texts: derived); an element
    // text without ':' or a gid that names none of the device's own routing
    // elements is a host internal error.
    void set_re_names(unsigned int gid, const std::string& element_text, const std::string& interconnect_name);
    // Adds a register site of a type to logic block (x, y) on a port;
    // returns its gid. An empty port takes the default name of the type
    // ("sclr", "ena", "carry", "site") followed by the number of the block's
    // sites of that type so far. A port the block already has is a host
    // internal error.
    unsigned int add_lab_reg_site(int x, int y, int lab_type, const std::string& port = std::string());
    // Records the type of a register site (any value).
    void set_lab_reg_type(unsigned int gid, int lab_type);
    void set_route_index(unsigned int gid, int route_index);
    // Records a fan-out link of the route graph (once per pair), and its
    // fan-in link.
    void add_route_fanout(unsigned int gid, unsigned int fanout_gid);
    // Appends a fan-in link (order kept) of a routing gid.
    void add_route_fanin(unsigned int gid, unsigned int fanin_gid);
    // The channel count of every tap-off block (at least 1); set before the
    // clock network is first used.
    void set_clock_channels(int channels);

private:
    int m_columns;
    int m_rows;
    int m_sites;
    // A routing element of the device, 8 bytes: `place` holds its block
    // x * rows + y (29 bits, as the grid has fewer than 2^29 blocks), its
    // register site (bit 29) and its wire direction (bits 30-31: 0 none, 1
    // 'H', 2 'V').
    struct RE_RECORD
    {
        std::uint32_t place;
        std::uint16_t element;
        std::int16_t span;
    };
    static constexpr std::uint32_t RE_BLOCK_MASK = 0x1FFFFFFFu;
    static constexpr std::uint32_t RE_SITE_BIT = 0x20000000u;
    static constexpr int RE_DIRECTION_SHIFT = 30;
    std::vector<RE_RECORD, KTL_UNMADE_ALLOCATOR<RE_RECORD>> m_res;
    // Route-graph indexes by element, where one was set (none: all 0).
    std::vector<int> m_re_route_index;
    // The full records of the device's elements, made on the first
    // find_route_info of one (under m_re_view_lock) and made again after an
    // element is added; the records handed out before stay readable.
    mutable std::mutex m_re_view_lock;
    mutable std::atomic<const std::vector<DEV_ROUTE_INFO>*> m_re_view{nullptr};
    mutable std::unique_ptr<std::vector<DEV_ROUTE_INFO>> m_re_view_store;
    std::vector<std::unique_ptr<std::vector<DEV_ROUTE_INFO>>> m_retired_re_views;
    // By route-graph index.
    DEV_ID_LISTS<int> m_re_fanouts;
    std::vector<DEV_LAB_REG_SITE> m_lab_regs;    // by register-site number
    int m_drix_region_clock_limit = 0;           // 0: the default
    int m_clock_network_min_period = 0;          // 0: the family's default
    std::map<std::tuple<int, int, std::string>, unsigned int> m_lab_reg_by_port;
    DEV_BASIC_INFO m_basic_info;
    std::shared_ptr<DEV_DIE_INFO> m_die_info;
    int m_clock_channels = DEV_DEFAULT_CLOCK_CHANNELS;
    // Added fan-in links: of the device's own elements by element index, as
    // the fan-out links; of clock-network elements by gid.
    DEV_ID_LISTS<unsigned int> m_re_fanins;
    std::map<unsigned int, std::vector<unsigned int>> m_clock_fanins;
    std::vector<unsigned int> m_top_level_ports;
    std::map<unsigned int, RE_NAMES> m_re_names;
    // Built on first use under m_clock_lock; dropped when the device changes.
    mutable std::mutex m_clock_lock;
    mutable std::atomic<const DEV_CLOCK_NETWORK*> m_clock_network{nullptr};
    mutable std::unique_ptr<DEV_CLOCK_NETWORK> m_clock_network_store;
    mutable std::vector<std::unique_ptr<DEV_CLOCK_NETWORK>> m_retired_networks;

    DEV_ROUTE_INFO l_re_info(size_t index) const;
    void l_add_fanin(unsigned int gid, unsigned int fanin_gid);
    bool l_re_has_site(size_t index) const { return (m_res[index].place & RE_SITE_BIT) != 0; }
    bool l_names_route_element(unsigned int gid) const
    {
        DEV_ROUTE_INFO info;
        return get_route_info(gid, info);
    }
    // Updates the view's copy of element `index`, when there is a view.
    void l_refresh_re_view(size_t index);

    const DEV_CLOCK_NETWORK& clock_network() const;
    // The network with its element records and fan-in lists made.
    const DEV_CLOCK_NETWORK& clock_network_records() const;
    void drop_clock_network();

public:
    ~DEV_DEVICE();
    DEV_DEVICE(const DEV_DEVICE&) = delete;
    DEV_DEVICE& operator=(const DEV_DEVICE&) = delete;
};
