/*
 * Models which clocks the registers placed at routing elements demand of each region, and answers
 * whether one more fits. place resolves the gid to a site, takes the verdict, then records the
 * register by gid and in two use counts, one by region and one by clock line. can_place reads
 * those counts, while get_illegal_drix_re_gids regroups the placements themselves. The counts must
 * match the gid map at all times, so each change to a placement goes through l_add_uses and
 * l_drop_uses or clears all three.
 */
#include "host/lchip/lchip.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <tuple>

#include "host/cdb/cdb_atom.h"
#include "host/clk/clk.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"

#define LCHIP_CHECK(expr) MSG_CHECK_IN(expr, "RTM", __FILE__)

namespace {

const DEV_DEVICE* l_device()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    LCHIP_CHECK(device != nullptr);
    return device;
}

}  // namespace

namespace {
std::atomic<bool> l_fail_next_construction{false};

}  // namespace

void LCHIP_DRIX_MANAGER::fail_next_construction() { l_fail_next_construction = true; }

LCHIP_DRIX_MANAGER::LCHIP_DRIX_MANAGER(const CDB_CHIP_DB_ENTRY* chip) : m_chip(chip)
{
    // exchange reads and clears the flag in one step, so one request fails one construction and
    // the next succeeds.
    if (l_fail_next_construction.exchange(false))
        MSG_INTERNAL_ERROR::report("LCHIP_DRIX_MANAGER: chip model not available", "RTM", __FILE__, __LINE__);
}

void LCHIP_DRIX_MANAGER::unplace_all()
{
    m_by_gid.clear();
    m_region_use.clear();
    m_line_use.clear();
    // Orders can restart at 0 because no older placement is left to compare with. The chip's
    // committed list is not touched.
    m_next_order = 0;
}

void LCHIP_DRIX_MANAGER::initialize(bool place_fit_drix_registers, bool reserved_1, bool reserved_2)
{
    if (reserved_1 || reserved_2)
        MSG_INTERNAL_ERROR::report("not built yet: LCHIP_DRIX_MANAGER::initialize", "RTM", __FILE__, __LINE__);
    if (!place_fit_drix_registers) return;
    const CDB_ATOM_NETLIST* atoms = m_chip != nullptr ? m_chip->get_atom_netlist() : nullptr;
    if (atoms == nullptr) return;
    for (const CDB_ATOM_NODE* atom : atoms->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true)) continue;
        const CDB_ATOM_ITERM* clk = atom->get_input_term_by_type(DB_IPORT_CLK, 0);
        const CDB_ATOM_OTERM* clock = clk != nullptr ? clk->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
        // A register without a clock needs no clock of its region.
        if (clock == nullptr) continue;
        place(static_cast<unsigned int>(atom->get_location_index()), clock, atom->is_clock_inverted(), false);
    }
    // The netlist wins: a committed entry fills just the gids not placed so far. The entries were
    // stored in placement order, so they keep their order among themselves.
    for (const auto& [gid, clock, inverted] : m_chip->committed_drix_clocks())
        if (m_by_gid.count(gid) == 0) place(gid, clock, inverted, false);
}

bool LCHIP_DRIX_MANAGER::place(unsigned int gid, const CDB_ATOM_OTERM* clock, bool inverted, bool check_location)
{
    LCHIP_CHECK(clock != nullptr);
    if (check_location) {
        DEV_ROUTE_INFO ri;
        LCHIP_CHECK(l_device()->get_route_info(gid, ri) && ri.has_register_site);
    }
    const SITE site = l_site_of(gid);
    const KEY key(clock, inverted);
    auto it = m_by_gid.find(gid);
    // The verdict must come before the maps change, or the new register would be counted among
    // those it is tested against.
    const bool legal = l_can_place(site, it == m_by_gid.end() ? nullptr : &it->second, key, check_location, nullptr);
    const PLACED p{clock, inverted, m_next_order++, site};
    if (it == m_by_gid.end()) {
        it = m_by_gid.emplace(gid, p).first;
    } else {
        // The old uses are dropped while the record still holds the old clock, polarity and site,
        // which name the counters to lower.
        l_drop_uses(it->second);
        it->second = p;
    }
    l_add_uses(it->second);
    return legal;
}

bool LCHIP_DRIX_MANAGER::can_place(unsigned int gid, const CDB_ATOM_OTERM* clock, bool inverted, bool check_region,
                                   LCHIP_DRIX_CONFLICT::TYPE* conflict) const
{
    const SITE site = l_site_of(gid);
    const auto own = m_by_gid.find(gid);
    return l_can_place(site, own == m_by_gid.end() ? nullptr : &own->second, KEY(clock, inverted), check_region,
                       conflict);
}

// Tests run from the static one to the counted ones, and the first that fails sets the conflict:
// no region, then a shared line in use, then too many clocks in the region.
bool LCHIP_DRIX_MANAGER::l_can_place(const SITE& site, const PLACED* own, const KEY& key, bool check_region,
                                     LCHIP_DRIX_CONFLICT::TYPE* conflict) const
{
    auto refuse = [conflict](LCHIP_DRIX_CONFLICT::TYPE type) {
        if (conflict != nullptr) *conflict = type;
        return false;
    };
    if (conflict != nullptr) *conflict = LCHIP_DRIX_CONFLICT::TYPE_NONE;
    if (site.region < 0) return refuse(LCHIP_DRIX_CONFLICT::TYPE_NO_CLOCK_TAPOFF);
    // The uses of the others: the gid's own placement does not count.
    auto others = [own](const USES& uses, const KEY& k) {
        // With a count of 2 for a clock, one of them the gid's own, 1 remains; a count that is all
        // its own gives 0, so moving the gid to another clock frees that slot.
        const auto it = uses.find(k);
        const int n = it == uses.end() ? 0 : it->second;
        return n - (own != nullptr && KEY(own->clock, own->inverted) == k ? 1 : 0);
    };
    // A line carries a single (clock, polarity) pair, so any different pair still used by another
    // gid refuses; the same clock with the other polarity is a different pair.
    if (check_region && site.line >= 0) {
        const auto uses = m_line_use.find(site.line);
        if (uses != m_line_use.end())
            for (const auto& [k, n] : uses->second)
                if (k != key && others(uses->second, k) > 0) return refuse(LCHIP_DRIX_CONFLICT::TYPE_CLOCK_MUX_TAKEN);
    }
    const auto uses = m_region_use.find(site.region);
    size_t distinct = 0;
    bool have = false;
    if (uses != m_region_use.end())
        for (const auto& [k, n] : uses->second) {
            if (others(uses->second, k) <= 0) continue;
            ++distinct;
            have = have || k == key;
        }
    const size_t limit = static_cast<size_t>(l_device()->get_drix_region_clock_limit());
    // A pair already present costs nothing. With a limit of 2 and clocks A and B placed, another A
    // is accepted and C is refused; A is accepted even in a region that is already over its limit.
    if (!have && distinct >= limit) return refuse(LCHIP_DRIX_CONFLICT::TYPE_TAPOFF_BLOCK_CLOCK_OVERUSE);
    return true;
}

void LCHIP_DRIX_MANAGER::unplace(unsigned int gid)
{
    const auto it = m_by_gid.find(gid);
    if (it == m_by_gid.end()) return;
    // Lowering the counts reads the record, so it comes before the erase.
    l_drop_uses(it->second);
    m_by_gid.erase(it);
}

void LCHIP_DRIX_MANAGER::l_add_uses(const PLACED& p)
{
    const KEY key(p.clock, p.inverted);
    if (p.site.region >= 0) ++m_region_use[p.site.region][key];
    if (p.site.line >= 0) ++m_line_use[p.site.line][key];
}

void LCHIP_DRIX_MANAGER::l_drop_uses(const PLACED& p)
{
    const KEY key(p.clock, p.inverted);
    auto drop = [&key](auto& index, auto at) {
        const auto uses = index.find(at);
        if (uses == index.end()) return;
        // Counters that reach zero are erased, and then empty regions or lines, so the maps hold
        // just what is in use and do not grow as registers move about.
        if (--uses->second[key] == 0) uses->second.erase(key);
        if (uses->second.empty()) index.erase(uses);
    };
    if (p.site.region >= 0) drop(m_region_use, p.site.region);
    if (p.site.line >= 0) drop(m_line_use, p.site.line);
}

void LCHIP_DRIX_MANAGER::commit_clock_routing()
{
    std::vector<std::pair<unsigned long long, std::tuple<unsigned int, const CDB_ATOM_OTERM*, bool>>> placed;
    for (const auto& [gid, p] : m_by_gid) placed.push_back({p.order, {gid, p.clock, p.inverted}});
    // The gid map is unordered; sorting by order makes the committed list repeatable and lets a
    // later initialize place the entries in the same sequence.
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (m_chip == nullptr) return;
    auto& committed = m_chip->committed_drix_clocks();
    // The new list replaces the old one, so a commit with nothing placed empties it.
    committed.clear();
    for (const auto& p : placed) committed.push_back(p.second);
}

size_t LCHIP_DRIX_MANAGER::get_num_committed(const CDB_CHIP_DB_ENTRY* chip)
{
    return chip == nullptr ? 0 : chip->committed_drix_clocks().size();
}

LCHIP_DRIX_MANAGER::SITE LCHIP_DRIX_MANAGER::l_site_of(unsigned int gid) const
{
    const DEV_DEVICE* device = l_device();
    // The device pointer starts null and l_device checks for null, so the initial gid 0 cannot
    // pass for a cached read.
    if (device == m_last_device && gid == m_last_gid) return m_last_site;
    SITE site{-1, -1};
    DEV_ROUTE_INFO ri;
    // The block position becomes one number: x 2 and y 3 give 2 * 65536 + 3 = 131075. Positions
    // stay distinct as long as y is in 0 to 65535. Without a register site the line stays -1 and
    // the line test is skipped.
    if (device->get_route_info(gid, ri) && ri.has_register_site)
        site.line = static_cast<long long>(ri.x) * 65536 + ri.y;
    const unsigned int mux = DRIX::UTIL(device).get_drix_clk_mux(gid);
    if (mux != DEV_ILLEGAL_GLOBAL_ID) {
        const CLK::BLOCK_DB* db = CLK::obtain_block_db(device, 0);
        // The first tap-off that belongs to a clock block decides the region; fanins of other
        // kinds, or without a node or block, are passed over. If none qualifies, the region stays
        // -1 and l_can_place refuses the gid.
        for (unsigned int tapoff : device->get_route_fanins(mux)) {
            DEV_ROUTE_INFO tap;
            if (!device->get_route_info(tapoff, tap) || tap.element != DEV_ELEMENT_ROW_CLOCK_TAPOFF) continue;
            const int node = db->get_node_id(tapoff);
            const int block = node < 0 ? -1 : db->get_block_id(node);
            if (block >= 0) {
                site.region = block;
                break;
            }
        }
    }
    m_last_device = device;
    m_last_gid = gid;
    m_last_site = site;
    return site;
}

std::vector<LCHIP_DRIX_CONFLICT> LCHIP_DRIX_MANAGER::get_illegal_drix_re_gids() const
{
    // Placements by region, each region's in placement order.
    std::map<int, std::vector<std::pair<unsigned int, const PLACED*>>> regions;
    for (const auto& kv : m_by_gid)
        if (kv.second.site.region >= 0) regions[kv.second.site.region].emplace_back(kv.first, &kv.second);
    std::vector<LCHIP_DRIX_CONFLICT> out;
    if (regions.empty()) return out;
    const unsigned int limit = static_cast<unsigned int>(l_device()->get_drix_region_clock_limit());
    for (auto& region : regions) {
        auto& placed = region.second;
        std::sort(placed.begin(), placed.end(),
                  [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
        std::vector<LCHIP_DRIX_CONFLICT::CLOCK> clocks;
        std::map<std::pair<const CDB_ATOM_OTERM*, bool>, size_t> index;
        for (const auto& p : placed) {
            // insert leaves a known pair alone and returns its old index. Placements A, B, A at
            // gids 7, 8, 9 give A with 7 and 9, then B with 8.
            auto ins = index.insert({{p.second->clock, p.second->inverted}, clocks.size()});
            if (ins.second) clocks.emplace_back(p.second->clock, p.second->inverted, std::vector<unsigned int>());
            std::get<2>(clocks[ins.first->second]).push_back(p.first);
        }
        if (clocks.size() <= limit) continue;
        // Taken in its own statement because clocks is moved from in the next call, where argument
        // order is not fixed. Three clocks with a limit of 2 give an excess of 1.
        const unsigned int excess = static_cast<unsigned int>(clocks.size()) - limit;
        out.emplace_back(LCHIP_DRIX_CONFLICT::TYPE_TAPOFF_BLOCK_CLOCK_OVERUSE, region.first, excess, std::move(clocks));
    }
    return out;
}

const char* LCHIP_DRIX_MANAGER::describe_conflict_type(LCHIP_DRIX_CONFLICT::TYPE type)
{
    switch (type) {
        case LCHIP_DRIX_CONFLICT::TYPE_NONE:
            return "no conflict";
        case LCHIP_DRIX_CONFLICT::TYPE_NO_CLOCK_TAPOFF:
            return "no row-clock tap-off feeds the location's clock mux";
        case LCHIP_DRIX_CONFLICT::TYPE_TAPOFF_BLOCK_CLOCK_OVERUSE:
            return "more clocks than the row-clock tap-off block brings in";
        case LCHIP_DRIX_CONFLICT::TYPE_CLOCK_MUX_TAKEN:
            return "the location's clock mux takes another clock";
    }
    // Reached for a value that is no enumerator, such as 2 or 4, which the numbering skips.
    return "unknown conflict type";
}
