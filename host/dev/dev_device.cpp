#include "host/dev/dev_device.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "host/msg/msg.h"

#define DEV_NOT_BUILT(name) MSG_INTERNAL_ERROR::report("not built yet: " name, "RTM", __FILE__, __LINE__)

class DEV_CLOCK_NETWORK
{};

DEV_DEVICE::~DEV_DEVICE() = default;

int DEV_DEVICE::get_num_clock_elements() const { DEV_NOT_BUILT("DEV_DEVICE::get_num_clock_elements"); }
const DEV_CLOCK_ELEMENT* DEV_DEVICE::get_clock_element(unsigned int) const
{
    DEV_NOT_BUILT("DEV_DEVICE::get_clock_element");
}
unsigned int DEV_DEVICE::get_spine_tap_gid(int, int) const { DEV_NOT_BUILT("DEV_DEVICE::get_spine_tap_gid"); }
unsigned int DEV_DEVICE::get_clock_buffer_gid(int, int, int) const
{
    DEV_NOT_BUILT("DEV_DEVICE::get_clock_buffer_gid");
}
unsigned int DEV_DEVICE::get_row_clock_stage_gid(int, int, int) const
{
    DEV_NOT_BUILT("DEV_DEVICE::get_row_clock_stage_gid");
}
unsigned int DEV_DEVICE::get_tapoff_gid(int, int, int) const { DEV_NOT_BUILT("DEV_DEVICE::get_tapoff_gid"); }
unsigned int DEV_DEVICE::get_clock_mux_gid(unsigned int) const { DEV_NOT_BUILT("DEV_DEVICE::get_clock_mux_gid"); }
const std::vector<unsigned int>& DEV_DEVICE::get_route_fanins(unsigned int) const
{
    DEV_NOT_BUILT("DEV_DEVICE::get_route_fanins");
}
const std::vector<std::pair<unsigned int, unsigned int>>& DEV_DEVICE::get_routing_register_list() const
{
    DEV_NOT_BUILT("DEV_DEVICE::get_routing_register_list");
}
void DEV_DEVICE::add_route_fanin(unsigned int gid, unsigned int fanin_gid)
{
    MSG_CHECK_IN(is_routing_gid(gid) && is_routing_gid(fanin_gid), "RTM", __FILE__);
    m_added_fanins[gid].push_back(fanin_gid);
}
void DEV_DEVICE::set_clock_channels(int channels)
{
    MSG_CHECK_IN(channels >= 1, "RTM", __FILE__);
    m_clock_channels = channels;
}

DEV_DEVICE::DEV_DEVICE(int columns, int rows, int sites_per_block)
    : m_columns(columns),
      m_rows(rows),
      m_sites(sites_per_block)
{
    MSG_CHECK_IN(columns >= 3 && rows >= 1 && sites_per_block >= 1, "RTM", __FILE__);
    MSG_CHECK_IN(static_cast<long long>(columns) * rows * 2 * sites_per_block < 0x40000000LL, "RTM", __FILE__);
    m_die_info = dygr_create_die_info(this);
}

DEV_SITE_KIND DEV_DEVICE::get_block_kind(int x) const
{
    if (x < 0 || x >= m_columns) return DEV_SITE_NONE;
    if (x == 0) return DEV_SITE_IO;
    if (x == m_columns - 1) return DEV_SITE_RAM;
    return DEV_SITE_LUT;
}

unsigned int DEV_DEVICE::get_site_gid(int x, int y, int slot) const
{
    if (x < 0 || x >= m_columns || y < 0 || y >= m_rows || slot < 0 || slot >= 2 * m_sites)
        return DEV_ILLEGAL_GLOBAL_ID;
    if (get_block_kind(x) == DEV_SITE_RAM && slot != 0) return DEV_ILLEGAL_GLOBAL_ID;
    return static_cast<unsigned int>((x * m_rows + y) * 2 * m_sites + slot);
}

bool DEV_DEVICE::get_place_info(unsigned int gid, DEV_PLACE_INFO& info) const
{
    if ((gid & (DEV_RE_GID_BIT | DEV_CLOCK_LEAF_GID_BIT | DEV_LAB_REG_GID_BIT)) != 0) return false;
    const int slot = static_cast<int>(gid % static_cast<unsigned int>(2 * m_sites));
    const int block = static_cast<int>(gid / static_cast<unsigned int>(2 * m_sites));
    const int x = block / m_rows, y = block % m_rows;
    if (x >= m_columns) return false;
    const DEV_SITE_KIND bk = get_block_kind(x);
    if (bk == DEV_SITE_RAM && slot != 0) return false;
    info.x = x;
    info.y = y;
    if (bk == DEV_SITE_LUT) {
        info.kind = slot < m_sites ? DEV_SITE_LUT : DEV_SITE_FF;
        info.index = slot < m_sites ? slot : slot - m_sites;
    } else {
        info.kind = bk;
        info.index = slot;
    }
    return true;
}

const DEV_LAB_REG_SITE* DEV_DEVICE::find_lab_reg_site(unsigned int gid) const
{
    if ((gid & (DEV_RE_GID_BIT | DEV_CLOCK_LEAF_GID_BIT | DEV_LAB_REG_GID_BIT)) != DEV_LAB_REG_GID_BIT) return nullptr;
    const unsigned int n = gid & ~DEV_LAB_REG_GID_BIT;
    return n < m_lab_regs.size() ? &m_lab_regs[n] : nullptr;
}

std::vector<unsigned int> DEV_DEVICE::get_lab_reg_sites(int x, int y) const
{
    std::vector<unsigned int> out;
    for (size_t n = 0; n < m_lab_regs.size(); ++n)
        if (m_lab_regs[n].x == x && m_lab_regs[n].y == y)
            out.push_back(DEV_LAB_REG_GID_BIT | static_cast<unsigned int>(n));
    return out;
}

unsigned int DEV_DEVICE::add_lab_reg_site(int x, int y, int lab_type, const std::string& port)
{
    MSG_CHECK_IN(x >= 0 && x < m_columns && y >= 0 && y < m_rows && get_block_kind(x) == DEV_SITE_LUT, "RTM", __FILE__);
    MSG_CHECK_IN(m_lab_regs.size() < 0x1FFFFFFFu, "RTM", __FILE__);
    const std::vector<unsigned int> block = get_lab_reg_sites(x, y);
    std::string name = port;
    if (name.empty()) {
        int same_type = 0;
        for (unsigned int gid : block) same_type += find_lab_reg_site(gid)->lab_type == lab_type ? 1 : 0;
        name = std::string(lab_type == 0   ? DEV_LAB_REG_PORT_SCLR
                           : lab_type == 1 ? DEV_LAB_REG_PORT_ENA
                           : lab_type == 2 ? DEV_LAB_REG_PORT_CARRY
                                           : "site") +
               std::to_string(same_type);
    }
    MSG_CHECK_IN(m_lab_reg_by_port.count(std::make_tuple(x, y, name)) == 0, "RTM", __FILE__);
    const unsigned int gid = DEV_LAB_REG_GID_BIT | static_cast<unsigned int>(m_lab_regs.size());
    m_lab_regs.push_back(DEV_LAB_REG_SITE{x, y, static_cast<int>(block.size()), lab_type, name});
    m_lab_reg_by_port.emplace(std::make_tuple(x, y, name), gid);
    return gid;
}

unsigned int DEV_DEVICE::find_lab_reg_site_on_port(int x, int y, const std::string& port) const
{
    const auto it = m_lab_reg_by_port.find(std::make_tuple(x, y, port));
    return it == m_lab_reg_by_port.end() ? DEV_ILLEGAL_GLOBAL_ID : it->second;
}

long long DEV_DEVICE::get_lab_reg_port_ref(unsigned int gid) const
{
    return find_lab_reg_site(gid) == nullptr ? -1 : static_cast<long long>(gid & ~DEV_LAB_REG_GID_BIT);
}

std::string DEV_DEVICE::get_port_reference_text(long long ref) const
{
    if (ref < 0 || ref >= static_cast<long long>(m_lab_regs.size())) return std::string();
    const DEV_LAB_REG_SITE& s = m_lab_regs[static_cast<size_t>(ref)];
    return "LAB_X" + std::to_string(s.x) + "_Y" + std::to_string(s.y) + "/" + s.port;
}

void DEV_DEVICE::set_lab_reg_type(unsigned int gid, int lab_type)
{
    MSG_CHECK_IN(find_lab_reg_site(gid) != nullptr, "RTM", __FILE__);
    m_lab_regs[gid & ~DEV_LAB_REG_GID_BIT].lab_type = lab_type;
}

unsigned int DEV_DEVICE::add_routing_element(int x, int y, DEV_RE_KIND kind, bool has_register_site)
{
    MSG_CHECK_IN(x >= 0 && x < m_columns && y >= 0 && y < m_rows, "RTM", __FILE__);
    MSG_CHECK_IN(m_res.size() < 0x7FFFFFFFu, "RTM", __FILE__);
    m_res.push_back(DEV_ROUTE_INFO{x, y, kind, has_register_site});
    return DEV_RE_GID_BIT | static_cast<unsigned int>(m_res.size() - 1);
}

bool DEV_DEVICE::get_route_info(unsigned int gid, DEV_ROUTE_INFO& info) const
{
    if (!is_routing_gid(gid)) return false;
    const unsigned int index = gid & ~DEV_RE_GID_BIT;
    if (index >= m_res.size()) return false;
    info = m_res[index];
    return true;
}

unsigned int DEV_DEVICE::get_clock_leaf_gid(int x, int y) const
{
    if (x < 0 || x >= m_columns || y < 0 || y >= m_rows) return DEV_ILLEGAL_GLOBAL_ID;
    return DEV_CLOCK_LEAF_GID_BIT | static_cast<unsigned int>(x * m_rows + y);
}

std::string DEV_DEVICE::get_location_string(unsigned int gid) const
{
    char buf[96];
    DEV_ROUTE_INFO r;
    DEV_PLACE_INFO p;
    if (get_route_info(gid, r)) {
        const char* kind = r.element == DEV_RE_KIND_LEIM ? "LEIM" : r.element == DEV_RE_KIND_WIRE ? "WIRE" : "DRV";
        std::snprintf(buf, sizeof buf, "%s_X%d_Y%d_I%u", kind, r.x, r.y, gid & ~DEV_RE_GID_BIT);
        return buf;
    }
    if (gid != DEV_ILLEGAL_GLOBAL_ID && (gid & DEV_RE_GID_BIT) == 0 && (gid & DEV_CLOCK_LEAF_GID_BIT) != 0) {
        const unsigned int b = gid & ~DEV_CLOCK_LEAF_GID_BIT;
        if (b < static_cast<unsigned int>(m_columns * m_rows)) {
            std::snprintf(buf, sizeof buf, "CLK_X%u_Y%u", b / static_cast<unsigned int>(m_rows),
                          b % static_cast<unsigned int>(m_rows));
            return buf;
        }
    }
    if (const DEV_LAB_REG_SITE* s = find_lab_reg_site(gid)) {
        std::snprintf(buf, sizeof buf, "LABREG_X%d_Y%d_N%d", s->x, s->y, s->index);
        return buf;
    }
    if (gid != DEV_ILLEGAL_GLOBAL_ID && get_place_info(gid, p)) {
        const char* kind = p.kind == DEV_SITE_LUT  ? "LUT"
                           : p.kind == DEV_SITE_FF ? "FF"
                           : p.kind == DEV_SITE_IO ? "IO"
                                                   : "RAM";
        std::snprintf(buf, sizeof buf, "%s_X%d_Y%d_N%d", kind, p.x, p.y, p.index);
        return buf;
    }
    return "???";
}

std::vector<unsigned int> DEV_DEVICE::get_register_location_gids() const
{
    std::vector<unsigned int> out;
    for (size_t n = 0; n < m_lab_regs.size(); ++n) out.push_back(DEV_LAB_REG_GID_BIT | static_cast<unsigned int>(n));
    for (size_t i = 0; i < m_res.size(); ++i)
        if (m_res[i].has_register_site) out.push_back(DEV_RE_GID_BIT | static_cast<unsigned int>(i));
    return out;
}

const std::vector<int>& DEV_DEVICE::get_route_fanouts(unsigned int gid) const
{
    static const std::vector<int> s_none;
    const unsigned int index = gid & ~DEV_RE_GID_BIT;
    return is_routing_gid(gid) && index < m_re_fanouts.size() ? m_re_fanouts[index] : s_none;
}

void DEV_DEVICE::add_route_fanout(unsigned int gid, unsigned int fanout_gid)
{
    MSG_CHECK_IN(find_route_info(gid) != nullptr && find_route_info(fanout_gid) != nullptr, "RTM", __FILE__);
    const unsigned int index = gid & ~DEV_RE_GID_BIT;
    if (m_re_fanouts.size() <= index) m_re_fanouts.resize(index + 1);
    std::vector<int>& list = m_re_fanouts[index];
    const int to = static_cast<int>(fanout_gid & ~DEV_RE_GID_BIT);
    if (std::find(list.begin(), list.end(), to) == list.end()) list.push_back(to);
}

const DEV_ROUTE_INFO* DEV_DEVICE::find_route_info(unsigned int gid) const
{
    if (!is_routing_gid(gid)) return nullptr;
    const unsigned int index = gid & ~DEV_RE_GID_BIT;
    return index < m_res.size() ? &m_res[index] : nullptr;
}

void DEV_DEVICE::set_route_index(unsigned int gid, int route_index)
{
    MSG_CHECK_IN(find_route_info(gid) != nullptr, "RTM", __FILE__);
    m_res[gid & ~DEV_RE_GID_BIT].route_index = route_index;
}

namespace {
std::mutex& l_part_lock()
{
    static std::mutex s_lock;
    return s_lock;
}
std::map<int, int>& l_part_bases()
{
    static std::map<int, int> s_bases;
    return s_bases;
}
}  // namespace

int DEV_PART_MANAGER::get_base_device_of(int device_enum)
{
    std::lock_guard<std::mutex> guard(l_part_lock());
    const auto it = l_part_bases().find(device_enum);
    return it == l_part_bases().end() ? 0 : it->second;
}

namespace {
std::set<std::pair<int, int>>& l_part_traits()
{
    static std::set<std::pair<int, int>> s_traits;
    return s_traits;
}
}  // namespace

bool DEV_PART_MANAGER::test_part_trait_of(int part, int trait)
{
    std::lock_guard<std::mutex> guard(l_part_lock());
    return l_part_traits().count({part, trait}) != 0;
}

void DEV_PART_MANAGER::set_part_trait(int part, int trait, bool on)
{
    std::lock_guard<std::mutex> guard(l_part_lock());
    if (on)
        l_part_traits().insert({part, trait});
    else
        l_part_traits().erase({part, trait});
}

void DEV_PART_MANAGER::set_base_device_of(int device_enum, int base_device_enum)
{
    std::lock_guard<std::mutex> guard(l_part_lock());
    if (base_device_enum == 0)
        l_part_bases().erase(device_enum);
    else
        l_part_bases()[device_enum] = base_device_enum;
}

int DEV_DEVICE::get_drix_region_clock_limit() const
{
    if (m_drix_region_clock_limit > 0) return m_drix_region_clock_limit;
    MSG_INTERNAL_ERROR::report("not built yet: DEV_DEVICE::get_drix_region_clock_limit", "RTM", __FILE__, __LINE__);
}

void DEV_DEVICE::set_drix_region_clock_limit(int limit)
{
    MSG_CHECK_IN(limit >= 0, "RTM", __FILE__);
    m_drix_region_clock_limit = limit;
}
