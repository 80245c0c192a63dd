#include "host/clk/clk.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "host/cdb/cdb_atom.h"
#include "host/dev/dev_device.h"
#include "host/msg/msg.h"

namespace {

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

int l_ceil_div(int a, int b) { return (a + b - 1) / b; }

}  // namespace

int CLK::get_sector_columns() { return s_sector_columns.load(); }
int CLK::get_sector_rows() { return s_sector_rows.load(); }

void CLK::set_sector_size(int columns, int rows)
{
    MSG_CHECK_IN(columns >= 1 && rows >= 1, "CLK", __FILE__);
    s_sector_columns.store(columns);
    s_sector_rows.store(rows);
}

int CLK::BLOCK_DB::get_num_sector_columns() const { return l_ceil_div(m_device->get_columns(), get_sector_columns()); }

int CLK::BLOCK_DB::get_num_sector_rows() const { return l_ceil_div(m_device->get_rows(), get_sector_rows()); }

int CLK::BLOCK_DB::get_sclk_region_for_block(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_device->get_columns() || y >= m_device->get_rows()) return INVALID_CLOCK_REGION_ID;
    return y / get_sector_rows() * get_num_sector_columns() + x / get_sector_columns();
}

int CLK::BLOCK_DB::get_sclk_region_for_atom(const CDB_ATOM_NODE* atom) const
{
    if (atom == nullptr || atom->get_location_index() == -1) return INVALID_CLOCK_REGION_ID;
    const unsigned int gid = static_cast<unsigned int>(atom->get_location_index());
    DEV_PLACE_INFO p;
    DEV_ROUTE_INFO r;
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
    if (db == nullptr) db = std::make_unique<BLOCK_DB>(device);
    return db.get();
}

#define CLK_NOT_BUILT(name) MSG_INTERNAL_ERROR::report("not built yet: " name, "CLK", __FILE__, __LINE__)

int CLK::BLOCK_DB::get_node_id(unsigned int) const { CLK_NOT_BUILT("CLK::BLOCK_DB::get_node_id"); }
int CLK::BLOCK_DB::get_block_id(int) const { CLK_NOT_BUILT("CLK::BLOCK_DB::get_block_id"); }
int CLK::BLOCK_DB::get_node_direction(int) const { CLK_NOT_BUILT("CLK::BLOCK_DB::get_node_direction"); }
int CLK::BLOCK_DB::get_node_type(int) const { CLK_NOT_BUILT("CLK::BLOCK_DB::get_node_type"); }
int CLK::BLOCK_DB::get_block_type(int) const { CLK_NOT_BUILT("CLK::BLOCK_DB::get_block_type"); }
void CLK::BLOCK_DB::set_node(unsigned int, int, int, int, int) { CLK_NOT_BUILT("CLK::BLOCK_DB::set_node"); }
void CLK::BLOCK_DB::set_block_type(int, int) { CLK_NOT_BUILT("CLK::BLOCK_DB::set_block_type"); }
void CLK::reset_block_db_overrides() { CLK_NOT_BUILT("CLK::reset_block_db_overrides"); }
