#include "host/dev/dev_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "host/clk/clk.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"

// The generated clock network of one device state.
class DEV_CLOCK_NETWORK
{
public:
    int base = 0;  // route-graph index of element 0
    int num_sector_columns = 0;
    int sector_columns = 1;
    int sector_rows = 1;
    int channels = 1;
    std::vector<DEV_ROUTE_INFO> records;
    std::vector<DEV_CLOCK_ELEMENT> roles;
    // Fan-in lists: element number n has lists[list_of[n]]; the clock muxes
    // of a block share one list, its tap-offs.
    std::vector<std::vector<unsigned int>> lists;
    std::vector<unsigned int> list_of;
    // The device's routing elements that have fan-ins added, by index.
    std::unordered_map<unsigned int, std::vector<unsigned int>> re_fanins;
    std::vector<unsigned int> spines;           // by sector row
    std::vector<unsigned int> buffers, stages;  // by sector row * C + channel
    std::vector<unsigned int> tapoffs;          // by (x * rows + y) * C + channel
    // The clock mux of a location: by index for the device's routing
    // elements, else by gid.
    std::vector<unsigned int> re_mux;
    std::unordered_map<unsigned int, unsigned int> mux_of;
    std::vector<std::pair<unsigned int, unsigned int>> drix_list;

    int sector_row(int sector, int y, int rows) const
    {
        return sector < 0 || y < 0 || y >= rows ? -1 : y * num_sector_columns + sector % num_sector_columns;
    }
};

namespace {
const std::vector<unsigned int>& l_no_gids()
{
    static const std::vector<unsigned int>* s_none = new std::vector<unsigned int>();
    return *s_none;
}
}  // namespace

DEV_DEVICE::~DEV_DEVICE() = default;

const DEV_CLOCK_NETWORK& DEV_DEVICE::clock_network() const
{
    // A network built for another sector size is built again (the host
    // changes the size while no query runs; the old one stays allocated).
    auto current = [](const DEV_CLOCK_NETWORK* n) {
        return n != nullptr && n->sector_columns == CLK::get_sector_columns() &&
               n->sector_rows == CLK::get_sector_rows();
    };
    if (const DEV_CLOCK_NETWORK* n = m_clock_network.load(std::memory_order_acquire); current(n)) return *n;
    std::lock_guard<std::mutex> guard(m_clock_lock);
    if (const DEV_CLOCK_NETWORK* n = m_clock_network.load(std::memory_order_acquire); current(n)) return *n;
    if (m_clock_network_store != nullptr) m_retired_networks.push_back(std::move(m_clock_network_store));
    auto net = std::make_unique<DEV_CLOCK_NETWORK>();
    DEV_CLOCK_NETWORK& n = *net;
    const int C = m_clock_channels;
    // Clock elements start at a multiple of 4096 at least 1024 indexes past
    // the device's routing elements, so that a few elements added later
    // leave their gids alone; the indexes between are unused.
    n.base = static_cast<int>((m_res.size() + 1024) / 4096 + 1) * 4096;
    n.sector_columns = CLK::get_sector_columns();
    n.sector_rows = CLK::get_sector_rows();
    n.num_sector_columns = (m_columns + n.sector_columns - 1) / n.sector_columns;
    n.channels = C;
    const int num_rows = n.num_sector_columns * m_rows;
    {
        // Per sector row a spine tap and per channel at most a buffer, a
        // stage and a pass mux; per block and channel a tap-off; a clock
        // mux per register location.
        size_t muxes = m_lab_regs.size();
        for (int x = 0; x < m_columns; ++x)
            muxes += static_cast<size_t>(m_rows) * (get_block_kind(x) == DEV_SITE_RAM   ? 1
                                                    : get_block_kind(x) == DEV_SITE_LUT ? m_sites
                                                                                        : 0);
        const size_t other_muxes = muxes;
        for (const DEV_ROUTE_INFO& r : m_res) muxes += r.has_register_site ? 1 : 0;
        const size_t count = static_cast<size_t>(num_rows) * (1 + 3 * static_cast<size_t>(C)) +
                             static_cast<size_t>(m_columns) * m_rows * C + muxes;
        n.records.reserve(count);
        n.roles.reserve(count);
        n.list_of.reserve(count);
        n.lists.reserve(count - muxes + static_cast<size_t>(m_columns) * m_rows);
        n.mux_of.reserve(other_muxes);
        n.re_mux.assign(m_res.size(), DEV_ILLEGAL_GLOBAL_ID);
    }
    auto add = [&](int x, int y, int kind, int channel, int sector, unsigned int location) {
        const unsigned int gid =
            DEV_RE_GID_BIT | static_cast<unsigned int>(n.base + static_cast<int>(n.records.size()));
        MSG_CHECK_IN((gid & ~DEV_RE_GID_BIT) < 0x7FFFFFFFu, "RTM", __FILE__);
        n.records.push_back(DEV_ROUTE_INFO{x, y, kind, false, channel < 0 ? 0 : channel});
        n.roles.push_back(DEV_CLOCK_ELEMENT{sector, y, channel, location});
        n.list_of.push_back(static_cast<unsigned int>(n.lists.size()));
        n.lists.emplace_back();
        return gid;
    };
    auto fanins = [&](unsigned int gid) -> std::vector<unsigned int>& {
        return n.lists[n.list_of[(gid & ~DEV_RE_GID_BIT) - static_cast<unsigned int>(n.base)]];
    };
    n.spines.assign(static_cast<size_t>(num_rows), DEV_ILLEGAL_GLOBAL_ID);
    n.buffers.assign(static_cast<size_t>(num_rows) * C, DEV_ILLEGAL_GLOBAL_ID);
    n.stages.assign(static_cast<size_t>(num_rows) * C, DEV_ILLEGAL_GLOBAL_ID);
    n.tapoffs.assign(static_cast<size_t>(m_columns) * m_rows * C, DEV_ILLEGAL_GLOBAL_ID);
    for (int y = 0; y < m_rows; ++y) {
        for (int sx = 0; sx < n.num_sector_columns; ++sx) {
            const int sector = y / n.sector_rows * n.num_sector_columns + sx;
            const int row = n.sector_row(sector, y, m_rows);
            const int x0 = sx * n.sector_columns, x1 = std::min(m_columns, x0 + n.sector_columns);
            const unsigned int spine = add(x0, y, DEV_ELEMENT_SPINE_TAP, -1, sector, DEV_ILLEGAL_GLOBAL_ID);
            n.spines[static_cast<size_t>(row)] = spine;
            for (int c = 0; c < C; ++c) {
                const unsigned int buffer =
                    add(x0, y, DEV_ELEMENT_SCLK_TO_ROWCLK_BUF, c, sector, DEV_ILLEGAL_GLOBAL_ID);
                fanins(buffer).push_back(spine);
                // Stage variants by channel: row clock; inverter (set to pass
                // the clock uninverted); SCLKMUX_RE mux acting as a row clock;
                // row clock whose tap-offs list a pass-through mux first.
                const int variant = c % 4;
                const int kind = variant == 1   ? DEV_ELEMENT_CLOCK_INVERT
                                 : variant == 2 ? DEV_ELEMENT_SCLKMUX_RE
                                                : DEV_ELEMENT_ROWCLK;
                const unsigned int stage = add(x0, y, kind, c, sector, DEV_ILLEGAL_GLOBAL_ID);
                fanins(stage).push_back(buffer);
                unsigned int pass = DEV_ILLEGAL_GLOBAL_ID;
                if (variant == 3) pass = add(x0, y, DEV_ELEMENT_SCLKMUX_RE, c, sector, DEV_ILLEGAL_GLOBAL_ID);
                n.buffers[static_cast<size_t>(row) * C + c] = buffer;
                n.stages[static_cast<size_t>(row) * C + c] = stage;
                for (int x = x0; x < x1; ++x) {
                    const unsigned int tapoff =
                        add(x, y, DEV_ELEMENT_ROW_CLOCK_TAPOFF, c, sector, DEV_ILLEGAL_GLOBAL_ID);
                    if (pass != DEV_ILLEGAL_GLOBAL_ID) fanins(tapoff).push_back(pass);
                    fanins(tapoff).push_back(stage);
                    n.tapoffs[(static_cast<size_t>(x) * m_rows + y) * C + c] = tapoff;
                }
            }
        }
    }
    // The shared fan-in list of the clock muxes of each block.
    std::vector<unsigned int> block_list(static_cast<size_t>(m_columns) * m_rows, DEV_ILLEGAL_GLOBAL_ID);
    auto add_mux = [&](unsigned int location, int x, int y) {
        const int sector = y / n.sector_rows * n.num_sector_columns + x / n.sector_columns;
        const unsigned int mux = add(x, y, DEV_ELEMENT_REG_CLKMUX, -1, sector, location);
        unsigned int& shared = block_list[static_cast<size_t>(x) * m_rows + y];
        if (shared == DEV_ILLEGAL_GLOBAL_ID) {
            shared = n.list_of.back();
            for (int c = 0; c < C; ++c) fanins(mux).push_back(n.tapoffs[(static_cast<size_t>(x) * m_rows + y) * C + c]);
        } else {
            n.lists.pop_back();
            n.list_of.back() = shared;
        }
        const unsigned int index = location & ~DEV_RE_GID_BIT;
        if (is_routing_gid(location) && index < n.re_mux.size())
            n.re_mux[index] = mux;
        else
            n.mux_of.emplace(location, mux);
    };
    for (int x = 0; x < m_columns; ++x) {
        const DEV_SITE_KIND bk = get_block_kind(x);
        for (int y = 0; y < m_rows; ++y) {
            if (bk == DEV_SITE_RAM) add_mux(get_site_gid(x, y, 0), x, y);
            if (bk == DEV_SITE_LUT)
                for (int i = 0; i < m_sites; ++i) add_mux(get_ff_site(x, y, i), x, y);
        }
    }
    for (size_t i = 0; i < m_lab_regs.size(); ++i)
        add_mux(DEV_LAB_REG_GID_BIT | static_cast<unsigned int>(i), m_lab_regs[i].x, m_lab_regs[i].y);
    for (size_t i = 0; i < m_res.size(); ++i) {
        if (!m_res[i].has_register_site) continue;
        const unsigned int gid = DEV_RE_GID_BIT | static_cast<unsigned int>(i);
        n.drix_list.emplace_back(gid, static_cast<unsigned int>(n.drix_list.size()));
        add_mux(gid, m_res[i].x, m_res[i].y);
    }
    for (const auto& added : m_added_fanins) {
        const unsigned int index = added.first & ~DEV_RE_GID_BIT;
        std::vector<unsigned int>* list = nullptr;
        if (index < m_res.size()) {
            list = &n.re_fanins[index];
        } else {
            // A clock element's own list: a shared one is copied first.
            unsigned int& own = n.list_of[index - static_cast<unsigned int>(n.base)];
            const unsigned int shared = own;
            own = static_cast<unsigned int>(n.lists.size());
            n.lists.push_back(n.lists[shared]);
            list = &n.lists[own];
        }
        list->insert(list->end(), added.second.begin(), added.second.end());
    }
    m_clock_network_store = std::move(net);
    m_clock_network.store(m_clock_network_store.get(), std::memory_order_release);
    return *m_clock_network_store;
}

void DEV_DEVICE::drop_clock_network()
{
    std::lock_guard<std::mutex> guard(m_clock_lock);
    m_clock_network.store(nullptr, std::memory_order_release);
    m_clock_network_store.reset();
}

int DEV_DEVICE::get_num_clock_elements() const { return static_cast<int>(clock_network().records.size()); }

unsigned int DEV_DEVICE::get_clock_element_gid(int n) const
{
    const DEV_CLOCK_NETWORK& net = clock_network();
    if (n < 0 || n >= static_cast<int>(net.records.size())) return DEV_ILLEGAL_GLOBAL_ID;
    return DEV_RE_GID_BIT | static_cast<unsigned int>(net.base + n);
}

bool DEV_DEVICE::is_clock_element_gid(unsigned int gid) const { return get_clock_element(gid) != nullptr; }

const DEV_CLOCK_ELEMENT* DEV_DEVICE::get_clock_element(unsigned int gid) const
{
    if (!is_routing_gid(gid) || (gid & ~DEV_RE_GID_BIT) < m_res.size()) return nullptr;
    const DEV_CLOCK_NETWORK& net = clock_network();
    const unsigned int n = (gid & ~DEV_RE_GID_BIT) - static_cast<unsigned int>(net.base);
    return n < net.roles.size() ? &net.roles[n] : nullptr;
}

unsigned int DEV_DEVICE::get_spine_tap_gid(int sector, int y) const
{
    const DEV_CLOCK_NETWORK& net = clock_network();
    const int row = net.sector_row(sector, y, m_rows);
    return row < 0 || row >= static_cast<int>(net.spines.size()) ? DEV_ILLEGAL_GLOBAL_ID
                                                                 : net.spines[static_cast<size_t>(row)];
}

unsigned int DEV_DEVICE::get_clock_buffer_gid(int sector, int y, int channel) const
{
    const DEV_CLOCK_NETWORK& net = clock_network();
    const int row = net.sector_row(sector, y, m_rows);
    if (row < 0 || channel < 0 || channel >= net.channels) return DEV_ILLEGAL_GLOBAL_ID;
    const size_t i = static_cast<size_t>(row) * net.channels + channel;
    return i < net.buffers.size() ? net.buffers[i] : DEV_ILLEGAL_GLOBAL_ID;
}

unsigned int DEV_DEVICE::get_row_clock_stage_gid(int sector, int y, int channel) const
{
    const DEV_CLOCK_NETWORK& net = clock_network();
    const int row = net.sector_row(sector, y, m_rows);
    if (row < 0 || channel < 0 || channel >= net.channels) return DEV_ILLEGAL_GLOBAL_ID;
    const size_t i = static_cast<size_t>(row) * net.channels + channel;
    return i < net.stages.size() ? net.stages[i] : DEV_ILLEGAL_GLOBAL_ID;
}

unsigned int DEV_DEVICE::get_tapoff_gid(int x, int y, int channel) const
{
    const DEV_CLOCK_NETWORK& net = clock_network();
    if (x < 0 || x >= m_columns || y < 0 || y >= m_rows || channel < 0 || channel >= net.channels)
        return DEV_ILLEGAL_GLOBAL_ID;
    return net.tapoffs[(static_cast<size_t>(x) * m_rows + y) * net.channels + channel];
}

unsigned int DEV_DEVICE::get_clock_mux_gid(unsigned int location) const
{
    const DEV_CLOCK_NETWORK& net = clock_network();
    const unsigned int index = location & ~DEV_RE_GID_BIT;
    if (is_routing_gid(location) && index < net.re_mux.size()) return net.re_mux[index];
    const auto it = net.mux_of.find(location);
    return it == net.mux_of.end() ? DEV_ILLEGAL_GLOBAL_ID : it->second;
}

const std::vector<unsigned int>& DEV_DEVICE::get_route_fanins(unsigned int gid) const
{
    if (!is_routing_gid(gid)) return l_no_gids();
    const DEV_CLOCK_NETWORK& net = clock_network();
    const unsigned int index = gid & ~DEV_RE_GID_BIT;
    if (index < m_res.size()) {
        const auto it = net.re_fanins.find(index);
        return it == net.re_fanins.end() ? l_no_gids() : it->second;
    }
    const unsigned int n = index - static_cast<unsigned int>(net.base);
    return index >= static_cast<unsigned int>(net.base) && n < net.list_of.size() ? net.lists[net.list_of[n]]
                                                                                  : l_no_gids();
}

const std::vector<std::pair<unsigned int, unsigned int>>& DEV_DEVICE::get_routing_register_list() const
{
    return clock_network().drix_list;
}

void DEV_DEVICE::add_route_fanin(unsigned int gid, unsigned int fanin_gid)
{
    MSG_CHECK_IN(find_route_info(gid) != nullptr && find_route_info(fanin_gid) != nullptr, "RTM", __FILE__);
    drop_clock_network();
    m_added_fanins[gid].push_back(fanin_gid);
}

void DEV_DEVICE::set_clock_channels(int channels)
{
    MSG_CHECK_IN(channels >= 1 && channels <= 64, "RTM", __FILE__);
    drop_clock_network();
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
    int ff_index = -1;
    for (const char* prefix : {DEV_LAB_REG_PORT_SCLR, DEV_LAB_REG_PORT_ENA}) {
        const size_t n = std::strlen(prefix);
        if (name.size() > n && name.size() <= n + 6 && name.compare(0, n, prefix) == 0 &&
            name.find_first_not_of("0123456789", n) == std::string::npos)
            ff_index = std::stoi(name.substr(n));
    }
    m_lab_regs.push_back(DEV_LAB_REG_SITE{x, y, static_cast<int>(block.size()), lab_type, name, ff_index});
    m_lab_reg_by_port.emplace(std::make_tuple(x, y, name), gid);
    drop_clock_network();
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
    drop_clock_network();
    m_res.push_back(DEV_ROUTE_INFO{x, y, kind, has_register_site});
    return DEV_RE_GID_BIT | static_cast<unsigned int>(m_res.size() - 1);
}

bool DEV_DEVICE::get_route_info(unsigned int gid, DEV_ROUTE_INFO& info) const
{
    const DEV_ROUTE_INFO* r = find_route_info(gid);
    if (r == nullptr) return false;
    info = *r;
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
        const char* kind = r.element == DEV_RE_KIND_LEIM                 ? "LEIM"
                           : r.element == DEV_RE_KIND_WIRE               ? "WIRE"
                           : r.element == DEV_ELEMENT_SPINE_TAP          ? "SPINE"
                           : r.element == DEV_ELEMENT_SCLK_TO_ROWCLK_BUF ? "SCLKBUF"
                           : r.element == DEV_ELEMENT_ROWCLK             ? "ROWCLK"
                           : r.element == DEV_ELEMENT_CLOCK_INVERT       ? "CLKINV"
                           : r.element == DEV_ELEMENT_SCLKMUX_RE         ? "SCLKMUX"
                           : r.element == DEV_ELEMENT_ROW_CLOCK_TAPOFF   ? "TAPOFF"
                           : r.element == DEV_ELEMENT_REG_CLKMUX         ? "CLKMUX"
                                                                         : "DRV";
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
    if (index < m_res.size()) return &m_res[index];
    const DEV_CLOCK_NETWORK& net = clock_network();
    const unsigned int n = index - static_cast<unsigned int>(net.base);
    return n < net.records.size() ? &net.records[n] : nullptr;
}

void DEV_DEVICE::set_route_index(unsigned int gid, int route_index)
{
    MSG_CHECK_IN(is_routing_gid(gid) && (gid & ~DEV_RE_GID_BIT) < m_res.size(), "RTM", __FILE__);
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
    return m_drix_region_clock_limit > 0 ? m_drix_region_clock_limit : get_clock_channels();
}

void DEV_DEVICE::set_drix_region_clock_limit(int limit)
{
    MSG_CHECK_IN(limit >= 0, "RTM", __FILE__);
    m_drix_region_clock_limit = limit;
}

int DEV_DEVICE::get_clock_network_min_period() const
{
    if (m_clock_network_min_period > 0) return m_clock_network_min_period;
    return get_family_enum() == DEV_FAMILY_28 ? 1000 : 870;
}

void DEV_DEVICE::set_clock_network_min_period(int period_ps)
{
    MSG_CHECK_IN(period_ps >= 0, "DEV", __FILE__);
    m_clock_network_min_period = period_ps;
}

namespace {

// The ports of the block kinds the port maps name: the logic block's
// boundary, the LUT and flip-flop cells inside it and the I/O block.
const std::map<int, std::vector<std::string>>& l_block_ports()
{
    static const std::map<int, std::vector<std::string>> s_ports = {
        {DEV_ELEMENT_LAB,
         {"lab_in_a", "lab_in_b", "lab_in_c", "lab_in_d", "lab_in_e", "lab_in_f", "clk", "ena", "sclr", "aclr",
          "lab_out"}},
        {DEV_ELEMENT_LCELL, {"dataa", "datab", "datac", "datad", "datae", "dataf", "cin", "combout", "cout"}},
        {DEV_ELEMENT_LAB_FF, {"d", "clk", "ena", "sclr", "clrn", "q"}},
        {DEV_ELEMENT_IO_PAD, {"i", "o", "padin", "padout"}},
    };
    return s_ports;
}

}  // namespace

std::string DEV_DEVICE::get_block_port_name(int block_element, int port) const
{
    const auto it = l_block_ports().find(block_element);
    if (it == l_block_ports().end() || port < 0 || port >= static_cast<int>(it->second.size())) return std::string();
    return it->second[static_cast<size_t>(port)];
}

const DEV_DEVICE::RE_NAMES* DEV_DEVICE::find_re_names(unsigned int gid) const
{
    const auto it = m_re_names.find(gid);
    return it == m_re_names.end() ? nullptr : &it->second;
}

void DEV_DEVICE::set_wire_shape(unsigned int gid, char direction, int span)
{
    MSG_CHECK_IN(is_routing_gid(gid) && (gid & ~DEV_RE_GID_BIT) < m_res.size(), "RTM", __FILE__);
    MSG_CHECK_IN((direction == 'H' || direction == 'V') && span != 0 && span >= -0x7FFF && span <= 0x7FFF, "RTM",
                 __FILE__);
    DEV_ROUTE_INFO& r = m_res[gid & ~DEV_RE_GID_BIT];
    r.direction = direction;
    r.span = static_cast<short>(span);
}

void DEV_DEVICE::set_re_names(unsigned int gid, const std::string& element_text, const std::string& interconnect_name)
{
    MSG_CHECK_IN(is_routing_gid(gid) && (gid & ~DEV_RE_GID_BIT) < m_res.size(), "RTM", __FILE__);
    MSG_CHECK_IN(element_text.empty() || element_text.find(':') != std::string::npos, "RTM", __FILE__);
    if (element_text.empty() && interconnect_name.empty()) {
        m_re_names.erase(gid);
        return;
    }
    m_re_names[gid] = RE_NAMES{element_text, interconnect_name};
}
