// Host chip-level legality model of routing-fabric registers: which clocks
// the registers placed at routing elements need in each clock region, and
// which regions need more than the fabric gives them.
//
// A region is the set of routing-register sites whose clock muxes hang on
// one row-clock tap-off block (the clock block database's block of the
// tap-offs feeding the mux). A region serves at most
// DEV_DEVICE::get_drix_region_clock_limit() distinct (clock, polarity)
// pairs. Gids that lie in no region are kept but never counted.
//
// A placement the engine commits (commit_clock_routing) stays with the chip
// entry after the manager goes: a later initialize(true) places it again.
// An uncommitted placement goes with its manager.
//
// A gid's region and clock line are read from the device as asked (the last
// read is kept for the place that follows a can_place of the same gid): the
// device's elements must not change under a manager.
//
// Calling thread only.
#pragma once

#include <cstddef>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;
class DEV_DEVICE;

// One overused region.
class LCHIP_DRIX_CONFLICT
{
public:
    enum TYPE : unsigned int
    {
        TYPE_NONE = 0,
        // Static: the location has no clock mux that a row-clock tap-off
        // feeds, so no clock reaches it.
        TYPE_NO_CLOCK_TAPOFF = 1,
        // Dynamic: more clocks than the region's tap-off block can bring in.
        TYPE_TAPOFF_BLOCK_CLOCK_OVERUSE = 3,
        // Dynamic, with the region check: the clock line that the clock
        // muxes of one block's routing-register sites share already takes
        // another (clock, polarity).
        TYPE_CLOCK_MUX_TAKEN = 5,
    };
    // A clock of the region: its output term, whether the registers see it
    // inverted, and the gids of its registers there in placement order.
    using CLOCK = std::tuple<const CDB_ATOM_OTERM*, bool, std::vector<unsigned int>>;

    LCHIP_DRIX_CONFLICT() = default;
    LCHIP_DRIX_CONFLICT(TYPE type, int region, unsigned int num_clocks_to_remove, std::vector<CLOCK> clocks)
        : m_type(type),
          m_region(region),
          m_num_clocks_to_remove(num_clocks_to_remove),
          m_clocks(std::move(clocks))
    {}

    TYPE get_type() const { return m_type; }
    // The clock block id of the region's tap-off block.
    int get_region() const { return m_region; }
    // How many clocks must leave: distinct (clock, polarity) pairs - limit.
    unsigned int get_num_clocks_to_remove() const { return m_num_clocks_to_remove; }
    // The clocks in the order of their first placement in the region.
    const std::vector<CLOCK>& get_clocks() const { return m_clocks; }

private:
    TYPE m_type = TYPE_NONE;
    int m_region = -1;
    unsigned int m_num_clocks_to_remove = 0;
    std::vector<CLOCK> m_clocks;
};

class LCHIP_DRIX_MANAGER
{
public:
    // The model of the chip whose atom netlist the entry holds, on the
    // current device.
    explicit LCHIP_DRIX_MANAGER(const CDB_CHIP_DB_ENTRY* chip);

    // Forgets every placed register.
    void unplace_all();
    // With place_fit_drix_registers, places every routing register the fit
    // placed (an atom marked for a routing-fabric register and placed at a
    // routing element) with the source of its clock input and its clock
    // polarity. The host library's two further options are not built (true
    // raises "not built yet").
    void initialize(bool place_fit_drix_registers, bool reserved_1, bool reserved_2);
    // Records a register at a gid with its clock and polarity; a gid placed
    // before is replaced and takes the new placement's place in the order.
    // With check_location the gid must be a routing element with a register
    // site (host internal error otherwise).
    // Returns what can_place (with check_region = check_location) answered
    // before: a refused placement is recorded all the same, so that the
    // conflicts it makes can be read.
    bool place(unsigned int gid, const CDB_ATOM_OTERM* clock, bool inverted, bool check_location);
    // Whether a register with that clock and polarity may take the gid given
    // what is placed; on false, `conflict` (when not null) names why. A gid
    // placed before does not count against itself.
    bool can_place(unsigned int gid, const CDB_ATOM_OTERM* clock, bool inverted, bool check_region,
                   LCHIP_DRIX_CONFLICT::TYPE* conflict = nullptr) const;
    // Forgets the placement at the gid; an unplaced gid changes nothing.
    void unplace(unsigned int gid);
    // Keeps the present placements with the chip for later managers.
    void commit_clock_routing();
    // Placements committed for the chip (host-side, tests).
    static size_t get_num_committed(const CDB_CHIP_DB_ENTRY* chip);

    // The overused regions in region order; empty when every region is legal.
    std::vector<LCHIP_DRIX_CONFLICT> get_illegal_drix_re_gids() const;

    // Text of a conflict type.
    static const char* describe_conflict_type(LCHIP_DRIX_CONFLICT::TYPE type);

    // Number of placed registers.
    size_t get_num_placed() const { return m_by_gid.size(); }

    // Host-side API (tests): the next model built raises the host internal
    // error "LCHIP_DRIX_MANAGER: chip model not available", as on a chip whose
    // legality data cannot be loaded.
    static void fail_next_construction();

private:
    struct SITE
    {
        int region;      // -1 when the gid lies in no region
        long long line;  // the block whose clock line the gid's clock mux hangs on, -1 for none
    };
    struct PLACED
    {
        const CDB_ATOM_OTERM* clock;
        bool inverted;
        unsigned long long order;
        SITE site;
    };
    using KEY = std::pair<const CDB_ATOM_OTERM*, bool>;
    using USES = std::map<KEY, int>;

    SITE l_site_of(unsigned int gid) const;
    // can_place on a known site; `own` is the gid's present placement, if any.
    bool l_can_place(const SITE& site, const PLACED* own, const KEY& key, bool check_region,
                     LCHIP_DRIX_CONFLICT::TYPE* conflict) const;
    void l_add_uses(const PLACED& p);
    void l_drop_uses(const PLACED& p);

    const CDB_CHIP_DB_ENTRY* m_chip;
    // Orders come from m_next_order: every ordered walk sorts by it.
    std::unordered_map<unsigned int, PLACED> m_by_gid;
    // Placements per (clock, polarity) by region and by block clock line.
    std::unordered_map<int, USES> m_region_use;
    std::unordered_map<long long, USES> m_line_use;
    unsigned long long m_next_order = 0;
    // The last site read, its gid and the device it was read on.
    mutable SITE m_last_site{-1, -1};
    mutable unsigned int m_last_gid = 0;
    mutable const DEV_DEVICE* m_last_device = nullptr;
};
