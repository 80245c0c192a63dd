// Host device routing graph of the stand-in device, per die: the die's
// device-graph information (DYGR_DIE_INFO) with its route graph
// (DYGR_ROUTE_INFO) and placement information (DYGR_PLACE_INFO), the load
// state of each kind of device data, the process-wide route-info manager, the
// shared route-info cache that answers for routing gids while the routing
// data is unloaded, device element descriptions, the routing-register
// utility DRIX::UTIL and the device bundle.
//
// Gids as signed numbers: a placement location is >= 0, a routing element
// <= -2, and -1 (0xFFFFFFFF) names no location.
//
// Queries are safe from several threads at once. Loading and unloading data,
// activating the route-info manager and filling a cache happen on the host's
// calling thread while no query runs.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/dev/dev_device.h"

// Device element kinds (the host's fixed values); any 16-bit value may occur.
enum DEV_ELEMENT_ENUM : unsigned short
{
    DEV_ELEMENT_INVALID = 0,
    DEV_ELEMENT_H2 = 271,
    DEV_ELEMENT_H3 = 272,
    DEV_ELEMENT_H4 = 273,
    DEV_ELEMENT_H6 = 274,
    DEV_ELEMENT_H8 = 275,
    DEV_ELEMENT_H10 = 276,
    DEV_ELEMENT_H16 = 277,
    DEV_ELEMENT_H24 = 278,
    DEV_ELEMENT_LIM = 279,  // the block's line (LAB_LINE)
    DEV_ELEMENT_DRIVER = 280,
    DEV_ELEMENT_WIRE = 281,
    DEV_ELEMENT_LEIM = 282,
    DEV_ELEMENT_MP_MAC_RE = 283,
    DEV_ELEMENT_MEDIUM_EMB_RE = 284,
    DEV_ELEMENT_LSM_BLOCK_RE = 285,
    DEV_ELEMENT_GAPH = 287,
    DEV_ELEMENT_V2 = 292,
    DEV_ELEMENT_V3 = 293,
    DEV_ELEMENT_V4 = 294,
    DEV_ELEMENT_V5 = 295,
    DEV_ELEMENT_V6 = 296,
    DEV_ELEMENT_V8 = 297,
    DEV_ELEMENT_V10 = 298,
    DEV_ELEMENT_V12 = 299,
    DEV_ELEMENT_V16 = 300,
    DEV_ELEMENT_ROW_CLOCK_TAPOFF = 310,    // a block's tap-off of a row-clock channel
    DEV_ELEMENT_SCLK_TO_ROWCLK_BUF = 311,  // sector-clock buffer of a channel
    DEV_ELEMENT_SPINE_TAP = 318,
    DEV_ELEMENT_CLOCK_INVERT = 323,
    DEV_ELEMENT_IO_PAD = 350,
    DEV_ELEMENT_LAB = 386,  // a logic block as a whole (its boundary ports)
    DEV_ELEMENT_LCELL = 391,
    DEV_ELEMENT_LAB_FF = 392,
    DEV_ELEMENT_RAM_BLOCK = 420,
    DEV_ELEMENT_LAB_DRIX = 643,  // logic-block register-slot site
    DEV_ELEMENT_H12 = 3240,
    DEV_ELEMENT_LEIM_WB = 3241,
    DEV_ELEMENT_SCLKMUX_RE = 3243,  // symbol "SCLKMUX_RE"
    DEV_ELEMENT_ROWCLK = 3246,
    DEV_ELEMENT_CLKMUX_PASS = 3247,  // a clock mux that is no clock-network stage
    DEV_ELEMENT_REG_CLKMUX = 3248,   // the clock mux of a register location
    DEV_ELEMENT_COUNT = 3249,        // kinds are below this
};

// The printable symbol of an element kind, from the element table; the
// internal error "Invalid element %d" for 0, a kind at or beyond
// DEV_ELEMENT_COUNT or one the table does not describe.
const char* dstr_get_debug_string(DEV_ELEMENT_ENUM element);
const char* dsym_enum_to_symbol(DEV_ELEMENT_ENUM element);
// The debug text of a device part: "STANDIN_D<part number>".
std::string dstr_get_debug_string(DEV_DEVICE_ENUM device);
// The kind of a symbol; DEV_ELEMENT_INVALID for an unknown one.
DEV_ELEMENT_ENUM dsym_symbol_to_enum(const char* symbol);

// Kinds of device data of a die.
enum DEV_DIE_INFO_TYPE_ENUM
{
    DEV_DIE_INFO_TYPE_INVALID = 0,
    DEV_DIE_INFO_TYPE_GID_DATABASE = 1,
    DEV_DIE_INFO_TYPE_ROUTE = 2,
    DEV_DIE_INFO_TYPE_ROUTE_IC_NAME = 3,
    DEV_DIE_INFO_TYPE_PLACE = 4,
    DEV_DIE_INFO_TYPE_FLOORPLAN = 5,
    DEV_DIE_INFO_TYPE_ASM = 6,
    DEV_DIE_INFO_TYPE_FLED = 7,
    DEV_DIE_INFO_TYPE_TIMING = 8,
    DEV_DIE_INFO_TYPE_FITTER_DELAY = 9,
    DEV_DIE_INFO_TYPE_ASM_AND_TIMING = 10,
    DEV_DIE_INFO_TYPE_ROUTING_TIMING_NAME = 11,
    DEV_DIE_INFO_TYPE_ALL = 12,
    DEV_DIE_INFO_TYPE_MAX = 13,
};

inline bool dygr_is_router_id(int gid) { return gid <= -2; }
inline bool dygr_is_placer_id(int gid) { return gid >= 0; }

// Appends "NAME_X<x>_Y<y>_N<n>_I<i>", the user text of a routing location.
void dygr_append_route_location_text(std::string& out, const char* name, int x, int y, int n, int i);

// The description of a device element kind.
class DEV_ELEMENT_DESC
{
public:
    DEV_ELEMENT_DESC(DEV_ELEMENT_ENUM element, std::string name) : m_element(element), m_name(std::move(name)) {}

    DEV_ELEMENT_ENUM get_enum() const { return m_element; }
    DEV_ELEMENT_ENUM get_element_enum() const { return m_element; }
    // String data by index; 5 is the element's name, the others are empty.
    const char* get_string_data(int index) const { return index == 5 ? m_name.c_str() : ""; }

private:
    DEV_ELEMENT_ENUM m_element;
    std::string m_name;
};

// A routing element of the route graph: the device's record of it.
using DYGR_ROUTE_ELEMENT = DEV_ROUTE_INFO;

// The two element views of the route-graph models (hierarchical, timing
// graph); in the stand-in both read the element's record.
struct DYGR_ROUTE_ELEMENT_UDM_HIER
{
    static int get_index(const DYGR_ROUTE_ELEMENT* element) { return element->route_index; }
    static int get_x(const DYGR_ROUTE_ELEMENT* element) { return element->x; }
    static int get_y(const DYGR_ROUTE_ELEMENT* element) { return element->y; }
    static DEV_ELEMENT_ENUM get_element_enum(const DYGR_ROUTE_ELEMENT* element)
    {
        return static_cast<DEV_ELEMENT_ENUM>(element->element & 0xFFFF);
    }
};
struct DYGR_ROUTE_ELEMENT_UDM_TG
{
    static int get_index(const DYGR_ROUTE_ELEMENT* element) { return element->route_index; }
    static int get_x(const DYGR_ROUTE_ELEMENT* element) { return element->x; }
    static int get_y(const DYGR_ROUTE_ELEMENT* element) { return element->y; }
    static DEV_ELEMENT_ENUM get_element_enum(const DYGR_ROUTE_ELEMENT* element)
    {
        return static_cast<DEV_ELEMENT_ENUM>(element->element & 0xFFFF);
    }
};

class DYGR_DIE_INFO;

// The route graph of a die. Its queries need the die's routing data: asking
// while it is unloaded is a host internal error.
class DYGR_ROUTE_INFO
{
public:
    explicit DYGR_ROUTE_INFO(const DYGR_DIE_INFO* die) : m_die(die) {}

    // The routing element of a gid, null when the gid names none.
    const DYGR_ROUTE_ELEMENT* get_route_element(unsigned int gid) const;
    // Looks up the element type of a kind and route index; false when the
    // kind is unknown to the device or the index lies outside 0..65535.
    bool find_element_type(DEV_ELEMENT_ENUM element, int index, int& type_id) const;
    const DYGR_DIE_INFO* get_die_info() const { return m_die; }

    // The route graph by index: its size and the element of an index (null
    // for an unused one). Indexes 0 .. N-1 are the device's routing
    // elements; the clock-network elements follow after unused indexes.
    int get_route_graph_size() const;
    int get_num_route_elements() const { return get_route_graph_size(); }
    const DYGR_ROUTE_ELEMENT* get_dygr_route_element(int index) const;
    // The gid of a route-graph index; DEV_ILLEGAL_GLOBAL_ID for an unused one.
    unsigned int get_gid_of_index(int index) const;
    // The fan-in gids of a routing gid (routing gids, top bit set), in a
    // fixed order; empty for a gid without fan-in.
    const unsigned int* begin_fanin_gids(unsigned int gid) const;
    const unsigned int* end_fanin_gids(unsigned int gid) const;
    // The routing elements with a register site in gid order: (gid, its
    // register-site number, counted in that order).
    using DRIX_HASH_ITERATOR = std::vector<std::pair<unsigned int, unsigned int>>::const_iterator;
    DRIX_HASH_ITERATOR get_begin_itr_drix_hash() const;
    DRIX_HASH_ITERATOR get_end_itr_drix_hash() const;
    // The route-graph indexes a routing gid fans out to: the union of the
    // routed nets' links, in the order they were recorded.
    const int* begin_fanout_gids(unsigned int gid) const;
    const int* end_fanout_gids(unsigned int gid) const;
    // The block type, direction and port name of an element kind's route
    // index; false when the device has no port there. Kind 282, indexes 0
    // to 79, are the logic block's LEIM ports "LEIME_0" ... "LEIMF_9".
    bool get_port_info(DEV_ELEMENT_ENUM element, int index, std::string& block_type, std::string& direction,
                       std::string& port) const;
    // Host-side API: renames one port (tests).
    static void set_port_name(DEV_ELEMENT_ENUM element, int index, const std::string& port);
    static void clear_port_names();

    // The block coordinates of a routing gid or of a logic-block register
    // site; false (x, y untouched) for any other gid. `end` 0 gives the
    // element's own location (for a wire, the end it reaches); 1 the other
    // end of a wire with a known shape (its own location for every other
    // element). Needs the routing data (host internal error otherwise).
    bool get_xy(unsigned int gid, int end, int& x, int& y) const;

private:
    const DYGR_DIE_INFO* m_die;
};

// The process-wide manager of the active route graph and its model. A die
// activates its route graph when its routing data loads (and at creation)
// and deactivates it when the data unloads or the die goes.
class DYGR_ROUTE_INFO_SINGLETON_MANAGER
{
public:
    enum KIND
    {
        KIND_NONE = 0,
        KIND_UDM_HIER = 1,
        KIND_UDM_TG = 2,
        KIND_TABLE = 3,  // elements answered from the manager's element table
    };

    class ACTIVE
    {
    public:
        bool is_valid() const { return m_info.load(std::memory_order_acquire) != nullptr; }
        const DYGR_ROUTE_INFO* get() const { return m_info.load(std::memory_order_acquire); }
        KIND get_kind() const { return m_kind.load(std::memory_order_acquire); }

    private:
        friend class DYGR_ROUTE_INFO_SINGLETON_MANAGER;
        std::atomic<const DYGR_ROUTE_INFO*> m_info{nullptr};
        std::atomic<KIND> m_kind{KIND_NONE};
    };

    static DYGR_ROUTE_INFO_SINGLETON_MANAGER& get();

    // The route index and the kind of an element in the active model; both
    // need an active route graph (internal error "m_active.is_valid()").
    int get_index(const DYGR_ROUTE_ELEMENT* element) const;
    DEV_ELEMENT_ENUM get_element_enum(const DYGR_ROUTE_ELEMENT* element) const;

    // Host-side API.
    void activate(const DYGR_ROUTE_INFO* info, KIND kind);
    // Deactivates when `info` is the active route graph.
    void deactivate(const DYGR_ROUTE_INFO* info);

    ACTIVE m_active;
};

// A placement element: its kind and site.
struct DYGR_PLACE_ELEMENT
{
    DEV_ELEMENT_ENUM m_element = DEV_ELEMENT_INVALID;
    int m_x = -1;
    int m_y = -1;
    int m_index = -1;

    DEV_ELEMENT_ENUM get_element_enum() const { return m_element; }
};

// A site of a placement block: its kind, block (x, y), index z among the
// block's sites of that kind and its placement gid. Only logic-block
// register sites (kind 643) are register sites; flip-flop sites are plain
// placement locations.
struct DYGR_PLACE_SITE
{
    DEV_ELEMENT_ENUM m_element = DEV_ELEMENT_INVALID;
    int m_x = -1;
    int m_y = -1;
    int m_z = -1;
    unsigned int m_gid = 0xFFFFFFFFu;
    bool m_is_register_site = false;
};

// The placement information of a die.
class DYGR_PLACE_INFO
{
public:
    explicit DYGR_PLACE_INFO(const DYGR_DIE_INFO* die) : m_die(die) {}

    // Placement blocks are numbered x * rows + y.
    int get_num_place_blocks() const;
    // Every site of a block: LUT sites, flip-flop sites, I/O or RAM sites,
    // then the register sites, each kind in index order; empty for a number
    // outside the grid.
    std::vector<DYGR_PLACE_SITE> get_place_block_sites(int block) const;

    // The element of a placement gid (flip-flop, LUT, I/O and RAM sites, the
    // blocks' clock leaves); kind DEV_ELEMENT_INVALID when it names none.
    DYGR_PLACE_ELEMENT get_place_element(unsigned int gid) const;
    // The gid of the placement element of a kind at (x, y, index):
    // DEV_ELEMENT_LCELL names LUT sites, DEV_ELEMENT_LAB_FF and
    // DEV_ELEMENT_LAB_DRIX flip-flop sites (LUTs and flip-flops of a block
    // share the index numbering). DEV_ILLEGAL_GLOBAL_ID when there is none.
    unsigned int get_place_element_gid(DEV_ELEMENT_ENUM element, int x, int y, int index) const;
    // Every placement gid of block (x, y) in site order (LUT, flip-flop,
    // I/O or RAM sites, then kind-643 sites); empty off the grid.
    std::vector<unsigned int> get_gids_at(int x, int y) const;
    // A placement gid's index within its block's sites; -1 for none.
    int get_sub_location(unsigned int gid) const;

private:
    const DYGR_DIE_INFO* m_die;
};

class DYGR_ROUTE_INFO_CACHE;

// A location as numbered components: 13 the column (X), 14 the row (Y), 15
// the element's index within its block; every other component is 0.
struct DEV_LOCATION
{
    static constexpr int NUM_COMPONENTS = 16;
    int m_components[NUM_COMPONENTS] = {};

    int get_component(int i) const { return i >= 0 && i < NUM_COMPONENTS ? m_components[i] : 0; }
};

// Die information of a device, as the device hands it out.
class DEV_DIE_INFO
{
public:
    virtual ~DEV_DIE_INFO() = default;
    // The device-graph form of the die information, null when it has none.
    virtual const DYGR_DIE_INFO* get_dygr_die_info() const { return nullptr; }
    // Makes sure the die's data of a kind is loaded (DEV_DIE_INFO_TYPE_ALL:
    // every kind). `subset` names a part of that data, empty for all of it;
    // the stand-in keeps each kind whole, so a non-empty subset is a host
    // internal error. Calling thread, while no query runs.
    virtual void request_data(DEV_DIE_INFO_TYPE_ENUM kind, const std::string& subset) = 0;
};

class DYGR_DIE_INFO : public DEV_DIE_INFO
{
public:
    // Every kind of data starts loaded; the route graph is activated.
    explicit DYGR_DIE_INFO(const DEV_DEVICE* device);
    ~DYGR_DIE_INFO() override;
    DYGR_DIE_INFO(const DYGR_DIE_INFO&) = delete;
    DYGR_DIE_INFO& operator=(const DYGR_DIE_INFO&) = delete;

    const DYGR_DIE_INFO* get_dygr_die_info() const override { return this; }
    const DEV_DEVICE* get_device() const { return m_device; }
    const DYGR_ROUTE_INFO* get_route_info() const { return &m_route_info; }
    const DYGR_PLACE_INFO* get_place_info() const { return &m_place_info; }
    // Kinds 1 to 11 each; DEV_DIE_INFO_TYPE_ALL when all of them are.
    bool is_data_loaded(DEV_DIE_INFO_TYPE_ENUM kind) const;
    // The user name of a location: "NAME_X%d_Y%d_N%d_I%d" for a routing
    // element (which needs the routing data), the device's site text for a
    // placement gid, "???" for -1.
    void get_location_user_string(unsigned int gid, std::string& out) const;
    // The same text appended to `out`.
    void append_location_user_string(unsigned int gid, std::string& out) const;
    // Fills the location of a placement gid; false (and `out` untouched) for
    // a gid that names no placement element. A logic-block clear or enable
    // register site answers its block and the index of the flip-flop it
    // feeds (DEV_LAB_REG_SITE::ff_index).
    bool get_location(unsigned int gid, DEV_LOCATION& out) const;

    // The element text of a routing gid or a logic-block register site,
    // "TYPE:X<x>_Y<y>_I<n>" (n the element's number; for a register site its
    // index in the block), or the text the element's record carries; empty
    // for any other gid. TYPE is "H<span>" / "V<span>" for a wire of known
    // shape and for the H and V wire kinds, "WIRE" for a wire of unknown
    // shape, "DRIVER", "LEIM", "LAB_DRIX" for a register site, else the
    // kind's symbol. Needs the routing data (host internal error otherwise).
    std::string get_element_string(unsigned int gid) const;
    // The interconnect name of the same gids: `form` 1 the full name,
    // "TYPE_C<x>_R<y>:<n>", or the one the element's record carries; form 0
    // the bare TYPE, or a carried name up to its first ':'. Empty for any
    // other gid. Needs the interconnect-name data (kind 3; host internal
    // error otherwise).
    std::string get_interconnect_name(unsigned int gid, int form) const;

    void request_data(DEV_DIE_INFO_TYPE_ENUM kind, const std::string& subset) override;

    // Host-side API. DEV_DIE_INFO_TYPE_ALL loads or unloads every kind.
    void load_data(DEV_DIE_INFO_TYPE_ENUM kind);
    void unload_data(DEV_DIE_INFO_TYPE_ENUM kind);
    // What cut_dev_get_count_dygr_dbcm_util reports.
    void set_dygr_user_count(int count, bool private_ref)
    {
        m_user_count = count;
        m_private_ref = private_ref;
    }
    int get_dygr_user_count() const { return m_user_count; }
    bool has_private_ref() const { return m_private_ref; }

private:
    friend class DYGR_ROUTE_INFO_CACHE;

    const DEV_DEVICE* m_device;
    DYGR_ROUTE_INFO m_route_info;
    DYGR_PLACE_INFO m_place_info;
    std::atomic<unsigned int> m_loaded_mask;
    int m_user_count = 1;
    bool m_private_ref = false;
    // The die's shared cache while someone holds it.
    mutable std::mutex m_cache_lock;
    mutable std::weak_ptr<DYGR_ROUTE_INFO_CACHE> m_cache;
};

// One cached routing gid.
struct DYGR_ROUTE_INFO_CACHE_ENTRY
{
    unsigned int m_drix_slot = 0xFFFFFFFFu;  // all ones: no routing-fabric register
    short m_x = 0;
    short m_y = 0;
    short m_n = 0;
    short m_i = 0;
    unsigned short m_element_enum = DEV_ELEMENT_INVALID;

    bool has_drix() const { return m_drix_slot != 0xFFFFFFFFu; }
};

// The route facts of routing gids, kept so that they can be answered while
// the die's routing data is unloaded. One cache per die, shared by its
// holders; it lives while someone holds it.
class DYGR_ROUTE_INFO_CACHE
{
public:
    explicit DYGR_ROUTE_INFO_CACHE(const DYGR_DIE_INFO* die) : m_die(die) {}

    // The die's cache, created empty when nobody holds one.
    static std::shared_ptr<DYGR_ROUTE_INFO_CACHE> get_cache(const DYGR_DIE_INFO* die);

    void clear_cache() { m_entries.clear(); }
    // Records a routing gid with its coordinates and kind, read from the
    // die's routing data (which must be loaded), and whether it holds a
    // routing-fabric register.
    void add_entry(unsigned int gid, bool is_drix);
    // Null for a gid not in the cache.
    const DYGR_ROUTE_INFO_CACHE_ENTRY* find_entry(unsigned int gid) const;
    // DEV_ELEMENT_INVALID for a gid not in the cache.
    DEV_ELEMENT_ENUM get_element_enum(unsigned int gid) const;
    size_t size() const { return m_entries.size(); }

private:
    const DYGR_DIE_INFO* m_die;
    std::unordered_map<unsigned int, DYGR_ROUTE_INFO_CACHE_ENTRY> m_entries;
};

namespace DRIX {
// Whether a device family has routing-fabric registers (family 28 does).
bool is_drix_family(int family);

// Types of logic-block register sites (DRIX::UTIL::get_lab_drix_type).
namespace LAB_DRIX_TYPE {
constexpr int NONE = -1;  // not a logic-block register site
constexpr int SCLR = 0;
constexpr int CEN = 1;
constexpr int CARRY_CHAIN = 2;
}  // namespace LAB_DRIX_TYPE

// Register-location types of DRIX::UTIL::get_drix_loc_type.
enum LOC_TYPE
{
    LOC_TYPE_NONE = 0,
    LOC_TYPE_LAB = 1,      // a logic-block register site
    LOC_TYPE_ROUTING = 2,  // a routing element with a register site
};

// Routing-fabric register locations of a device.
class UTIL
{
public:
    explicit UTIL(const DEV_DEVICE* device) : m_device(device) {}

    // Whether the location can hold a routing-fabric register: a routing
    // element with a register site (needs the routing data) or a
    // logic-block register site (kind 643). Flip-flop sites are placement
    // locations and hold none.
    bool is_drix(unsigned int gid) const;
    // LOC_TYPE_LAB for a logic-block register site, LOC_TYPE_ROUTING for a
    // routing element with a register site, LOC_TYPE_NONE for every other
    // gid (flip-flop and LUT sites among them).
    LOC_TYPE get_drix_loc_type(unsigned int gid) const;
    // The type the device records for a logic-block register site:
    // LAB_DRIX_TYPE::SCLR, CEN or CARRY_CHAIN, or another value for a site
    // of another kind; LAB_DRIX_TYPE::NONE (-1) for every gid that is no
    // logic-block register site.
    int get_lab_drix_type(unsigned int gid) const;
    // The first clock-network element of one of the kinds that feeds the
    // register site of a location, searching at most `max_steps` stages up
    // the clock network; DEV_ILLEGAL_GLOBAL_ID when there is none. A
    // breadth-first search backwards over fan-ins from the location's clock
    // mux (step 0; its tap-offs are step 1), each gid visited once; a
    // location without a clock mux has no clock.
    unsigned int get_any_clk_re_gid_for_drix(unsigned int gid, const std::vector<int>& element_enums,
                                             int max_steps) const;
    // The clock mux(es) of a register location (flip-flop, RAM or kind-643
    // site, routing element with a register site); empty for any other gid.
    std::vector<unsigned int> get_drix_clk_muxes(unsigned int gid) const;
    // The first of them without the list; DEV_ILLEGAL_GLOBAL_ID for none.
    unsigned int get_drix_clk_mux(unsigned int gid) const;
    // The distinct z indexes, ascending, of the kind-643 sites of the types;
    // on a device listing none of them, each type's default index (sclr 0,
    // clock enable 1, carry 2).
    std::vector<int> get_lab_drix_z_coords(const std::vector<int>& lab_types) const;
    const DEV_DEVICE* get_device() const { return m_device; }

private:
    const DEV_DEVICE* m_device;
};
}  // namespace DRIX

// The host's device bundle.
class U2B2_PORT_MAP_DB;

class DBCM_BUNDLE
{
public:
    // The device of the running compile (the current device), or null.
    const DEV_DEVICE* get_device() const;
    // The bundle's routing port-map database (host/u2b2); never null.
    U2B2_PORT_MAP_DB* get_u2b2_port_map_db() const;
};

struct DBCM_BUNDLE_SINGLETON
{
    static const DBCM_BUNDLE* get_bundle();
};
