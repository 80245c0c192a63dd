/*
 * Maps blocks, placed atoms and clock nodes of a device to sector regions and clock blocks. Region
 * queries compute their answer at each call from the device's size and the process-wide sector
 * size. Node queries look first in an override table shared by the views of all devices, then
 * derive the answer from the generated clock element, a node id being the low 31 bits of its gid.
 * Databases and overrides have separate locks, and both tables live until the process ends.
 */
#include "host/clk/clk.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "host/cdb/cdb_atom.h"
#include "host/dev/dev_device.h"
#include "host/msg/msg.h"

namespace {

// Columns and rows are two independent atomics, so a query running during set_sector_size could
// combine the new column count with the old row count.
std::atomic<int> s_sector_columns{CLK::DEFAULT_SECTOR_COLUMNS};
std::atomic<int> s_sector_rows{CLK::DEFAULT_SECTOR_ROWS};

std::mutex& l_db_lock()
{
    static std::mutex s_lock;
    return s_lock;
}

// Never destroyed: engine code may hold a database at process exit.
std::map<const DEV_DEVICE*, std::unique_ptr<CLK::BLOCK_DB>>& l_dbs()
{
    static auto* s_dbs = new std::map<const DEV_DEVICE*, std::unique_ptr<CLK::BLOCK_DB>>();
    return *s_dbs;
}

// Rounds up so that a partial sector at the edge counts: 10 columns in sectors of 4 give (10 + 3)
// / 4 = 3. Expects a >= 0 and b >= 1.
int l_ceil_div(int a, int b) { return (a + b - 1) / b; }

}  // namespace

int CLK::get_sector_columns() { return s_sector_columns.load(); }
int CLK::get_sector_rows() { return s_sector_rows.load(); }

void CLK::set_sector_size(int columns, int rows)
{
    // Both values are divisors in the region queries, so zero must not get through.
    MSG_CHECK_IN(columns >= 1 && rows >= 1, "CLK", __FILE__);
    s_sector_columns.store(columns);
    s_sector_rows.store(rows);
}

int CLK::BLOCK_DB::get_num_sector_columns() const { return l_ceil_div(m_device->get_columns(), get_sector_columns()); }

int CLK::BLOCK_DB::get_num_sector_rows() const { return l_ceil_div(m_device->get_rows(), get_sector_rows()); }

int CLK::BLOCK_DB::get_sclk_region_for_block(int x, int y) const
{
    // Integer division truncates toward zero, so without this test x = -1 would land in sector
    // column 0.
    if (x < 0 || y < 0 || x >= m_device->get_columns() || y >= m_device->get_rows()) return INVALID_CLOCK_REGION_ID;
    // With 10 columns and 4 x 4 sectors, block (9, 5) gives 5 / 4 * 3 + 9 / 4 = 5;
    // get_sector_coordinates(5) turns that back into (2, 1).
    return y / get_sector_rows() * get_num_sector_columns() + x / get_sector_columns();
}

int CLK::BLOCK_DB::get_sclk_region_for_atom(const CDB_ATOM_NODE* atom) const
{
    if (atom == nullptr || atom->get_location_index() == -1) return INVALID_CLOCK_REGION_ID;
    const unsigned int gid = static_cast<unsigned int>(atom->get_location_index());
    DEV_PLACE_INFO p;
    DEV_ROUTE_INFO r;
    // The first lookup that knows the gid decides: register site, then routing element, then
    // placement site.
    if (const DEV_LAB_REG_SITE* s = m_device->find_lab_reg_site(gid)) return get_sclk_region_for_block(s->x, s->y);
    if (m_device->get_route_info(gid, r)) return get_sclk_region_for_block(r.x, r.y);
    if (m_device->get_place_info(gid, p)) return get_sclk_region_for_block(p.x, p.y);
    return INVALID_CLOCK_REGION_ID;
}

std::pair<int, int> CLK::BLOCK_DB::get_sector_coordinates(int region) const
{
    const int columns = get_num_sector_columns();
    if (region < 0 || region >= columns * get_num_sector_rows()) return {-1, -1};
    return {region % columns, region / columns};
}

const CLK::BLOCK_DB* CLK::obtain_block_db(const DEV_DEVICE* device, bool rebuild)
{
    if (device == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(l_db_lock());
    std::unique_ptr<BLOCK_DB>& db = l_dbs()[device];
    (void)rebuild;
    // An existing entry is never replaced, so pointers handed out earlier stay valid, also after a
    // call with rebuild set.
    if (db == nullptr) db = std::make_unique<BLOCK_DB>(device);
    return db.get();
}

namespace {

struct L_NODE_OVERRIDE
{
    int node;
    int block;
    int direction;
    int node_type;
};

// One table for the process, keyed by gid, node or block without the device: a record set for one
// device answers for the others too.
struct L_OVERRIDES
{
    // Set while any record is held: the queries skip the lock without one.
    std::atomic<bool> any{false};
    std::mutex lock;
    std::map<unsigned int, int> node_of_gid;
    std::map<int, L_NODE_OVERRIDE> nodes;
    std::map<int, int> block_types;
};

L_OVERRIDES& l_overrides()
{
    static auto* s_overrides = new L_OVERRIDES();
    return *s_overrides;
}

// Block ids: sector row r gives its tap-off block 2r and its spine block 2r + 1.
int l_tapoff_block(const CLK::BLOCK_DB& db, const DEV_CLOCK_ELEMENT& e)
{
    // With 3 sector columns, sector_row 2 and sector 7 give 2 * (2 * 3 + 7 % 3) = 14. Doubling
    // leaves the odd number after it, 15, free for the spine block.
    return 2 * (e.sector_row * db.get_num_sector_columns() + e.sector % db.get_num_sector_columns());
}

}  // namespace

int CLK::BLOCK_DB::get_node_id(unsigned int gid) const
{
    if (L_OVERRIDES& o = l_overrides(); o.any.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(o.lock);
        const auto it = o.node_of_gid.find(gid);
        if (it != o.node_of_gid.end()) return it->second;
    }
    DEV_CLOCK_ELEMENT e;
    // Only an element without a location of its own is a generated node; one that has a location
    // gets -1.
    if (!m_device->get_clock_element(gid, e) || e.location != DEV_ILLEGAL_GLOBAL_ID) return -1;
    return static_cast<int>(gid & 0x7FFFFFFFu);
}

namespace {
// The generated element of a node and its record; false for none.
bool l_node_element(const DEV_DEVICE* device, int node, DEV_CLOCK_ELEMENT& e, DEV_ROUTE_INFO& r)
{
    if (node < 0) return false;
    // Undoes the masking in get_node_id: gid 0x80000005 is node 5, and node 5 leads back to
    // 0x80000005.
    const unsigned int gid = 0x80000000u | static_cast<unsigned int>(node);
    return device->get_clock_element(gid, e) && e.location == DEV_ILLEGAL_GLOBAL_ID && device->get_route_info(gid, r);
}

bool l_find_override(int node, L_NODE_OVERRIDE& out)
{
    L_OVERRIDES& o = l_overrides();
    if (!o.any.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> guard(o.lock);
    const auto it = o.nodes.find(node);
    if (it == o.nodes.end()) return false;
    out = it->second;
    return true;
}
}  // namespace

int CLK::BLOCK_DB::get_block_id(int node) const
{
    L_NODE_OVERRIDE ov;
    if (l_find_override(node, ov)) return ov.block;
    DEV_CLOCK_ELEMENT e;
    DEV_ROUTE_INFO r;
    if (!l_node_element(m_device, node, e, r)) return -1;
    const int block = l_tapoff_block(*this, e);
    // Element 318 is the spine tap, which takes the odd block beside the even one shared by the
    // other elements.
    return r.element == 318 ? block + 1 : block;
}

int CLK::BLOCK_DB::get_node_direction(int node) const
{
    L_NODE_OVERRIDE ov;
    if (l_find_override(node, ov)) return ov.direction;
    DEV_CLOCK_ELEMENT e;
    DEV_ROUTE_INFO r;
    if (!l_node_element(m_device, node, e, r) || r.element != 318) return NODE_DIRECTION_NONE;
    // Spine taps left of the device's middle column face right, the others left.
    return r.x < m_device->get_columns() / 2 ? NODE_DIRECTION_RIGHT : NODE_DIRECTION_LEFT;
}

int CLK::BLOCK_DB::get_node_type(int node) const
{
    L_NODE_OVERRIDE ov;
    if (l_find_override(node, ov)) return ov.node_type;
    DEV_CLOCK_ELEMENT e;
    DEV_ROUTE_INFO r;
    if (!l_node_element(m_device, node, e, r)) return NODE_TYPE_NONE;
    // A generated node of another element answers 0, which differs from NODE_TYPE_NONE, the answer
    // for a node that does not exist.
    if (r.element != 3243) return 0;
    // An SCLKMUX_RE mux: the channel's row-clock stage (21), or a pass-through
    // mux listed before it (19).
    const unsigned int gid = 0x80000000u | static_cast<unsigned int>(node);
    return m_device->get_row_clock_stage_gid(e.sector, e.sector_row, e.channel) == gid ? 21 : 19;
}

int CLK::BLOCK_DB::get_block_type(int block) const
{
    if (L_OVERRIDES& o = l_overrides(); o.any.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(o.lock);
        const auto it = o.block_types.find(block);
        if (it != o.block_types.end()) return it->second;
    }
    if (block < 0 || block >= 2 * get_num_sector_columns() * m_device->get_rows()) return BLOCK_TYPE_NONE;
    return block % 2 == 0 ? BLOCK_TYPE_TAPOFF : BLOCK_TYPE_SPINE;
}

void CLK::BLOCK_DB::set_node(unsigned int gid, int node, int block, int direction, int node_type)
{
    L_OVERRIDES& o = l_overrides();
    std::lock_guard<std::mutex> guard(o.lock);
    o.node_of_gid[gid] = node;
    // A negative node hides the gid: get_node_id returns that value, and there is no node to keep
    // a record for.
    if (node >= 0) o.nodes[node] = L_NODE_OVERRIDE{node, block, direction, node_type};
    o.any.store(true, std::memory_order_release);
}

void CLK::BLOCK_DB::set_block_type(int block, int type)
{
    L_OVERRIDES& o = l_overrides();
    std::lock_guard<std::mutex> guard(o.lock);
    o.block_types[block] = type;
    o.any.store(true, std::memory_order_release);
}

void CLK::reset_block_db_overrides()
{
    L_OVERRIDES& o = l_overrides();
    std::lock_guard<std::mutex> guard(o.lock);
    // A query that saw the flag set just before this waits for the lock, finds the maps empty and
    // falls back to the generated data.
    o.any.store(false, std::memory_order_release);
    o.node_of_gid.clear();
    o.nodes.clear();
    o.block_types.clear();
}
