/*
 * Models a device grid: it turns block positions into site gids and back, keeps the routing
 * elements added to it with their fan-ins and fan-outs, and derives a clock network from the grid,
 * the sector size and the sites that hold registers. Routing elements are packed records at the
 * low route-graph indexes; clock elements start at a base above them and are computed from their
 * number by DEV_CLOCK_NETWORK. Queries build the numbering, its STORE of records and an unpacked
 * view of the routing records on demand, under a lock, and publish them through atomics. Calls
 * that change the elements drop, retire or refresh these, so they must not overlap with queries.
 * Separate process-wide tables behind one mutex hold the base devices and the traits of parts,
 * devices and families.
 */
#include "host/dev/dev_device.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "host/clk/clk.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/put/put_ranges.h"

namespace {

// The order matters: clock_network_records() takes kind - L_CLOCK_BUFFER as a list index, so the
// buffer and the stage must stay next to each other, in this order.
enum L_CLOCK_KIND
{
    L_CLOCK_SPINE,
    L_CLOCK_BUFFER,
    L_CLOCK_STAGE,
    L_CLOCK_PASS,
    L_CLOCK_TAPOFF,
    L_CLOCK_MUX,
};

// A clock element decoded from its number.
struct L_CLOCK_ITEM
{
    L_CLOCK_KIND kind = L_CLOCK_SPINE;
    // For a tap-off this is its own column and for a mux the column of its site; the other kinds
    // carry the first column of their sector column.
    int x = 0;
    int y = 0;
    // Stays -1 for spine taps and clock muxes, which belong to no single channel.
    int channel = -1;
    int sector = -1;
    // The register site a clock mux serves; the other kinds leave it illegal.
    unsigned int location = DEV_ILLEGAL_GLOBAL_ID;
};

// Stage variants by channel: row clock; inverter (set to pass the clock
// uninverted); SCLKMUX_RE mux acting as a row clock; row clock whose
// tap-offs list a pass-through mux first.
bool l_has_pass(int channel) { return channel % 4 == 3; }

int l_element_of(const L_CLOCK_ITEM& item)
{
    switch (item.kind) {
        case L_CLOCK_SPINE:
            return DEV_ELEMENT_SPINE_TAP;
        case L_CLOCK_BUFFER:
            return DEV_ELEMENT_SCLK_TO_ROWCLK_BUF;
        case L_CLOCK_STAGE:
            return item.channel % 4 == 1   ? DEV_ELEMENT_CLOCK_INVERT
                   : item.channel % 4 == 2 ? DEV_ELEMENT_SCLKMUX_RE
                                           : DEV_ELEMENT_ROWCLK;
        case L_CLOCK_PASS:
            return DEV_ELEMENT_SCLKMUX_RE;
        case L_CLOCK_TAPOFF:
            return DEV_ELEMENT_ROW_CLOCK_TAPOFF;
        case L_CLOCK_MUX:
            break;
    }
    return DEV_ELEMENT_REG_CLKMUX;
}

// Elements without a channel get route index 0, the same as those of channel 0, so the index alone
// does not tell them apart. A mux record holds nothing about its site, which is why the muxes of a
// block can share one.
DEV_ROUTE_INFO l_record_of(const L_CLOCK_ITEM& item)
{
    DEV_ROUTE_INFO r;
    r.x = item.x;
    r.y = item.y;
    r.element = l_element_of(item);
    r.route_index = item.channel < 0 ? 0 : item.channel;
    return r;
}

}  // namespace

// The clock network of one device state. Its elements are numbered, not
// stored: per grid row and sector column a spine tap, then per channel a
// buffer, a row-clock stage, a pass-through mux on every fourth channel and
// a tap-off per block of the row segment; after every row a clock mux per
// flip-flop site of the logic blocks (block by block, column by column), per
// RAM site, per logic-block register site and per routing element with a
// register site. Element records and fan-in lists, for the queries that
// return references to them, are made on the first such query.
class DEV_CLOCK_NETWORK
{
public:
    int base = 0;  // route-graph index of element 0
    int columns = 0;
    int rows = 0;
    int sites = 0;
    // Rounded up, so a partial sector column at the right edge counts as one.
    int num_sector_columns = 0;
    int sector_columns = 1;
    int sector_rows = 1;
    int channels = 1;
    // Per sector column its first element within a grid row (one entry
    // past the last: the elements of a grid row); per channel its buffer's
    // offset from the spine tap, not counting the tap-offs of the channels
    // before.
    std::vector<long long> column_start;
    // With four channels this holds 1, 3, 5, 7, 10: the spine tap takes offset 0, and channel 3 is
    // one longer than the others for its pass-through mux.
    std::vector<long long> channel_start;
    // First numbers of the flip-flop and RAM muxes, the register-site muxes,
    // the routing-register muxes; the element count.
    long long site_muxes = 0;
    // The distance from lab_muxes to re_muxes is the number of logic-block register sites, and
    // decode_element() relies on that.
    long long lab_muxes = 0;
    long long re_muxes = 0;
    long long total = 0;
    // The routing elements with a register site: a bit per element and,
    // per 64 elements, how many come before.
    std::vector<uint64_t> register_bits;
    // Both tables are filled once, while the network is built. Together they give the rank of an
    // element, and the element of a rank, without a list of all register elements.
    std::vector<unsigned int> register_rank;

    // Made in one go by clock_network_records() and not changed once published, so spans and
    // pointers into its vectors hold for as long as the network lives.
    struct STORE
    {
        // Pairs of a routing element's gid and its rank among the elements with a register site,
        // the same rank that register_number() computes.
        std::vector<std::pair<unsigned int, unsigned int>> drix_list;
        std::vector<DEV_ROUTE_INFO> records;      // spine taps to tap-offs, by number
        std::vector<DEV_ROUTE_INFO> mux_records;  // by block x * rows + y
        // The lists of the buffer, stage and tap-offs of each channel of a
        // sector row, by (row * channels + channel) * 3; the clock muxes'
        // list by block.
        std::vector<std::vector<unsigned int>> row_lists;
        std::vector<std::vector<unsigned int>> block_lists;
        // Consulted before the shared lists, because an element with added fan-ins can no longer
        // share the list of its neighbours.
        std::unordered_map<unsigned int, std::vector<unsigned int>> own;  // with added fan-ins, by index
    };
    // Readers go through this pointer and never through store_owner: a non-null value loaded with
    // acquire guarantees that the whole STORE is visible.
    mutable std::atomic<const STORE*> store{nullptr};
    mutable std::unique_ptr<STORE> store_owner;

    unsigned int gid(long long n) const { return DEV_RE_GID_BIT | static_cast<unsigned int>(base + n); }
    // The last sector column may be narrower: 10 columns in sectors of 4 give widths 4, 4 and 2.
    int width(int sx) const { return std::min(columns, (sx + 1) * sector_columns) - sx * sector_columns; }
    long long row_start(int y, int sx) const { return y * column_start.back() + column_start[static_cast<size_t>(sx)]; }
    // Adds the tap-offs of the channels before c, one per block of the segment. c may equal the
    // channel count, which gives the length of the segment: with four channels and width 2 that is
    // 10 + 8 = 18 elements.
    long long channel_offset(int sx, int c) const
    {
        return channel_start[static_cast<size_t>(c)] + static_cast<long long>(c) * width(sx);
    }
    long long buffer_number(int y, int sx, int c) const { return row_start(y, sx) + channel_offset(sx, c); }
    // The tap-offs follow the buffer, the stage and the pass-through mux if there is one. With
    // sector columns of 4, block column 6 on channel 3 is the third block of its segment, so its
    // tap-off is the buffer's number + 3 + 2.
    long long tapoff_number(int x, int y, int c) const
    {
        const int sx = x / sector_columns;
        return buffer_number(y, sx, c) + 2 + (l_has_pass(c) ? 1 : 0) + (x - sx * sector_columns);
    }

    // The number of an element with a register site among them.
    long long register_number(unsigned int index) const
    {
        // Masks the bits below the element's own, so the count leaves out the element itself. The
        // first element of a word gets an empty mask and just the word's rank.
        const uint64_t below = (uint64_t{1} << (index % 64)) - 1;
        return register_rank[index / 64] + __builtin_popcountll(register_bits[index / 64] & below);
    }
    // The gid of the k-th routing element with a register site.
    unsigned int register_element(long long k) const
    {
        // Finds the last word whose rank does not exceed k. Words without registers repeat the
        // rank of the next word, and taking the last of equals skips them: with ranks 0, 2, 2, 5
        // and k = 2 the result is word 2, not the empty word 1.
        const size_t w = static_cast<size_t>(
            std::upper_bound(register_rank.begin(), register_rank.end(), static_cast<unsigned int>(k)) -
            register_rank.begin() - 1);
        uint64_t bits = register_bits[w];
        // Clears the lowest set bit once for each register of this word that comes before the
        // wanted one, which leaves the wanted one lowest for the count of trailing zeros.
        for (long long skip = k - register_rank[w]; skip > 0; --skip) bits &= bits - 1;
        return DEV_RE_GID_BIT | static_cast<unsigned int>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
    }

    // Names this network among all networks built in the process (0: none).
    unsigned long long serial = 0;

    // The element of route-graph index `index`; false for none. The last
    // decoded element of each thread is kept: a walk up the clock tree asks
    // for an element's record and then for its fan-ins.
    bool decode(unsigned int index, const DEV_DEVICE& d, L_CLOCK_ITEM& item) const
    {
        struct MEMO
        {
            unsigned long long serial = 0;
            unsigned int index = 0;
            bool found = false;
            L_CLOCK_ITEM item;
        };
        // One memo per thread serves all networks and needs no lock.
        thread_local MEMO t_memo;
        // The serial, not the network's address, is compared, since a new network may be allocated
        // where a freed one was. Serials of built networks start at 1, so the empty memo matches
        // none of them.
        if (t_memo.serial != serial || t_memo.index != index) {
            L_CLOCK_ITEM fresh;
            const bool found = decode_element(index, d, fresh);
            t_memo = MEMO{serial, index, found, fresh};
        }
        // The item is overwritten even when nothing was found, so callers must test the result
        // before using it.
        item = t_memo.item;
        return t_memo.found;
    }

    // The decoding itself, into a default item.
    bool decode_element(unsigned int index, const DEV_DEVICE& d, L_CLOCK_ITEM& item) const
    {
        // Tested before the subtraction, because indexes between the routing elements and the base
        // belong to no element.
        if (index < static_cast<unsigned int>(base)) return false;
        long long n = static_cast<long long>(index) - base;
        if (n >= total) return false;
        if (n < site_muxes) {
            // Every grid row has the same number of elements, so a division gives the row and the
            // remainder the place in it.
            const long long per_row = column_start.back();
            item.y = static_cast<int>(n / per_row);
            long long r = n % per_row;
            // An offset equal to a start belongs to the column that begins there: with starts 0,
            // 18, 36 the offset 18 is the spine tap of sector column 1.
            const int sx =
                static_cast<int>(std::upper_bound(column_start.begin(), column_start.end(), r) - column_start.begin()) -
                1;
            r -= column_start[static_cast<size_t>(sx)];
            item.x = sx * sector_columns;
            // Sectors are numbered row by row: with sectors 4 rows high and 3 sector columns, grid
            // row 5 in sector column 2 lies in sector 5 / 4 * 3 + 2 = 5.
            item.sector = item.y / sector_rows * num_sector_columns + sx;
            if (r == 0) {
                item.kind = L_CLOCK_SPINE;
                return true;
            }
            // Searches for the last channel that starts at or before r. Offset 0 has already
            // returned as the spine tap, so channel 0 always qualifies.
            int lo = 0, hi = channels - 1;
            while (lo < hi) {
                // Rounds up, so that lo = mid makes progress when two channels are left; rounding
                // down would loop forever there.
                const int mid = (lo + hi + 1) / 2;
                if (channel_offset(sx, mid) <= r)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            item.channel = lo;
            const long long off = r - channel_offset(sx, lo);
            const int first_tapoff = 2 + (l_has_pass(lo) ? 1 : 0);
            // Offset 2 is a pass-through mux on a channel that has one and the first tap-off on
            // the others, which first_tapoff decides.
            item.kind = off == 0             ? L_CLOCK_BUFFER
                        : off == 1           ? L_CLOCK_STAGE
                        : off < first_tapoff ? L_CLOCK_PASS
                                             : L_CLOCK_TAPOFF;
            if (item.kind == L_CLOCK_TAPOFF) item.x += static_cast<int>(off - first_tapoff);
            return true;
        }
        n -= site_muxes;
        item.kind = L_CLOCK_MUX;
        // The first column holds I/O and the last RAM, so two columns have no flip-flop sites.
        const long long lut_muxes = static_cast<long long>(columns - 2) * rows * sites;
        if (n < lut_muxes) {
            // With 4 rows and 2 sites per block, mux 11 is site 1 of block 5, which is x = 1 + 5 /
            // 4 = 2 and y = 1. get_clock_mux_gid() must stay the exact inverse of this.
            const long long block = n / sites;
            item.x = 1 + static_cast<int>(block / rows);
            item.y = static_cast<int>(block % rows);
            item.location = d.get_ff_site(item.x, item.y, static_cast<int>(n % sites));
        } else if (n < lut_muxes + rows) {
            item.x = columns - 1;
            item.y = static_cast<int>(n - lut_muxes);
            item.location = d.get_site_gid(item.x, item.y, 0);
        } else if (n < lut_muxes + rows + (re_muxes - lab_muxes)) {
            item.location = DEV_LAB_REG_GID_BIT | static_cast<unsigned int>(n - lut_muxes - rows);
            // Not null here: n is within the range counted from the register sites at build time,
            // and adding a site drops the network.
            const DEV_LAB_REG_SITE* s = d.find_lab_reg_site(item.location);
            item.x = s->x;
            item.y = s->y;
        } else {
            item.location = register_element(n - lut_muxes - rows - (re_muxes - lab_muxes));
            DEV_ROUTE_INFO r;
            // The location is a routing element's gid, so this is answered from the routing
            // records and does not come back into the clock network. That matters because decoding
            // also happens while clock_network_records() holds the clock lock.
            d.get_route_info(item.location, r);
            item.x = r.x;
            item.y = r.y;
        }
        item.sector = item.y / sector_rows * num_sector_columns + item.x / sector_columns;
        return true;
    }

    // Calls f with each generated fan-in gid of an element, in order.
    template <class F>
    void for_each_fanin(const L_CLOCK_ITEM& item, F f) const
    {
        // Recovers the sector column from the sector number. A clock mux does not use it and may
        // come with no sector set.
        const int sx = item.sector % num_sector_columns;
        switch (item.kind) {
            // Both are starting points of the generated network; what feeds them has to be added
            // with add_route_fanin() or add_route_fanout().
            case L_CLOCK_SPINE:
            case L_CLOCK_PASS:
                return;
            case L_CLOCK_BUFFER:
                f(gid(row_start(item.y, sx)));
                return;
            case L_CLOCK_STAGE:
                f(gid(buffer_number(item.y, sx, item.channel)));
                return;
            case L_CLOCK_TAPOFF:
                // The pass-through mux comes before the row-clock stage, and callers see the
                // fan-ins in this order.
                if (l_has_pass(item.channel)) f(gid(buffer_number(item.y, sx, item.channel) + 2));
                f(gid(buffer_number(item.y, sx, item.channel) + 1));
                return;
            case L_CLOCK_MUX:
                // One tap-off per channel from the mux's own block, so x and y are all that is
                // needed and the muxes of a block have equal fan-ins.
                for (int c = 0; c < channels; ++c) f(gid(tapoff_number(item.x, item.y, c)));
                return;
        }
    }
};

// Defined here because DEV_CLOCK_NETWORK must be a complete type where its owning pointers are
// destroyed.
DEV_DEVICE::~DEV_DEVICE() = default;

const DEV_CLOCK_NETWORK& DEV_DEVICE::clock_network() const
{
    // A network built for another sector size is built again (the host
    // changes the size while no query runs; the old one stays allocated).
    auto current = [](const DEV_CLOCK_NETWORK* n) {
        return n != nullptr && n->sector_columns == CLK::get_sector_columns() &&
               n->sector_rows == CLK::get_sector_rows();
    };
    // The usual case takes no lock; the acquire pairs with the release store at the end, so a
    // network seen here is fully built.
    if (const DEV_CLOCK_NETWORK* n = m_clock_network.load(std::memory_order_acquire); current(n)) return *n;
    std::lock_guard<std::mutex> guard(m_clock_lock);
    // Checked again under the lock, since another thread may have built the network while this one
    // waited.
    if (const DEV_CLOCK_NETWORK* n = m_clock_network.load(std::memory_order_acquire); current(n)) return *n;
    // Kept rather than freed, so that spans and record pointers taken from the old network stay
    // valid.
    if (m_clock_network_store != nullptr) m_retired_networks.push_back(std::move(m_clock_network_store));
    // Shared by all devices, each of which holds just its own lock here, hence the atomic.
    static std::atomic<unsigned long long> s_serial{0};
    auto net = std::make_unique<DEV_CLOCK_NETWORK>();
    DEV_CLOCK_NETWORK& n = *net;
    n.serial = ++s_serial;
    const int C = m_clock_channels;
    // Clock elements start at a multiple of 4096 at least 1024 indexes past
    // the device's routing elements, so that a few elements added later
    // leave their gids alone; the indexes between are unused.
    n.base = static_cast<int>((m_res.size() + 1024) / 4096 + 1) * 4096;
    n.columns = m_columns;
    n.rows = m_rows;
    n.sites = m_sites;
    n.sector_columns = CLK::get_sector_columns();
    n.sector_rows = CLK::get_sector_rows();
    n.num_sector_columns = (m_columns + n.sector_columns - 1) / n.sector_columns;
    n.channels = C;
    // Starts at 1 because offset 0 of each segment is the spine tap.
    n.channel_start.assign(static_cast<size_t>(C) + 1, 1);
    for (int c = 0; c < C; ++c)
        n.channel_start[static_cast<size_t>(c) + 1] =
            n.channel_start[static_cast<size_t>(c)] + 2 + (l_has_pass(c) ? 1 : 0);
    // Summed from the segment lengths, as the last sector column can be narrower than the rest.
    n.column_start.assign(static_cast<size_t>(n.num_sector_columns) + 1, 0);
    for (int sx = 0; sx < n.num_sector_columns; ++sx)
        n.column_start[static_cast<size_t>(sx) + 1] = n.column_start[static_cast<size_t>(sx)] + n.channel_offset(sx, C);
    n.site_muxes = static_cast<long long>(m_rows) * n.column_start.back();
    // After the flip-flop muxes comes one mux per row, for the single RAM site of each block in
    // the RAM column.
    n.lab_muxes = n.site_muxes + static_cast<long long>(m_columns - 2) * m_rows * m_sites + m_rows;
    n.re_muxes = n.lab_muxes + static_cast<long long>(m_lab_regs.size());
    n.register_bits.assign((m_res.size() + 63) / 64, 0);
    n.register_rank.assign(n.register_bits.size(), 0);
    unsigned int registers = 0;
    for (size_t w = 0; w < n.register_bits.size(); ++w) {
        // Stored before the word's own registers are counted, so the rank covers earlier words
        // only.
        n.register_rank[w] = registers;
        for (size_t i = w * 64; i < std::min(m_res.size(), w * 64 + 64); ++i)
            if (l_re_has_site(i)) n.register_bits[w] |= uint64_t{1} << (i % 64);
        registers += static_cast<unsigned int>(__builtin_popcountll(n.register_bits[w]));
    }
    n.total = n.re_muxes + registers;
    // Keeps every index within a non-negative int, the type in which fan-outs are stored and the
    // element count is returned.
    MSG_CHECK_IN(n.base + n.total <= 0x7FFFFFFFLL, "RTM", __FILE__);
    m_clock_network_store = std::move(net);
    m_clock_network.store(m_clock_network_store.get(), std::memory_order_release);
    return *m_clock_network_store;
}

// Returns the same network with its STORE made. Queries that need no reference should use
// clock_network(), which spares the memory for a record per element.
const DEV_CLOCK_NETWORK& DEV_DEVICE::clock_network_records() const
{
    // Called before the lock is taken: clock_network() locks the same mutex, which is not
    // recursive. For the same reason the code below works on n and must not call it again.
    const DEV_CLOCK_NETWORK& n = clock_network();
    if (n.store.load(std::memory_order_acquire) != nullptr) return n;
    std::lock_guard<std::mutex> guard(m_clock_lock);
    if (n.store.load(std::memory_order_acquire) != nullptr) return n;
    auto store = std::make_unique<DEV_CLOCK_NETWORK::STORE>();
    DEV_CLOCK_NETWORK::STORE& s = *store;
    const int C = n.channels;
    s.records.reserve(static_cast<size_t>(n.site_muxes));
    // Three lists for each channel of a row segment: for sector column 2 of 3 in grid row 1 and
    // channel 1 of 4 they begin at ((1 * 3 + 2) * 4 + 1) * 3 = 63. get_route_fanins() repeats this
    // arithmetic.
    s.row_lists.resize(static_cast<size_t>(m_rows) * n.num_sector_columns * C * 3);
    L_CLOCK_ITEM item;
    for (int y = 0; y < m_rows; ++y) {
        for (int sx = 0; sx < n.num_sector_columns; ++sx) {
            item.sector = y / n.sector_rows * n.num_sector_columns + sx;
            item.y = y;
            item.x = sx * n.sector_columns;
            item.kind = L_CLOCK_SPINE;
            item.channel = -1;
            // Records are pushed in exactly the order of the element numbers, since
            // find_route_info() uses the number as the position. A change of the numbering has to
            // be made here too.
            s.records.push_back(l_record_of(item));
            for (int c = 0; c < C; ++c) {
                item.x = sx * n.sector_columns;
                item.channel = c;
                std::vector<unsigned int>* lists =
                    &s.row_lists[((static_cast<size_t>(y) * n.num_sector_columns + sx) * C + c) * 3];
                for (L_CLOCK_KIND kind : {L_CLOCK_BUFFER, L_CLOCK_STAGE, L_CLOCK_PASS}) {
                    // A pass-through mux takes a number, and so a record, just on the channels
                    // that have one; it gets no list because it has no generated fan-ins.
                    if (kind == L_CLOCK_PASS && !l_has_pass(c)) continue;
                    item.kind = kind;
                    s.records.push_back(l_record_of(item));
                    if (kind != L_CLOCK_PASS)
                        n.for_each_fanin(item, [&](unsigned int f) { lists[kind - L_CLOCK_BUFFER].push_back(f); });
                }
                // The tap-offs of a segment share one list, as their fan-ins do not depend on the
                // block column.
                item.kind = L_CLOCK_TAPOFF;
                n.for_each_fanin(item, [&](unsigned int f) { lists[2].push_back(f); });
                for (int x = sx * n.sector_columns; x < sx * n.sector_columns + n.width(sx); ++x) {
                    item.x = x;
                    s.records.push_back(l_record_of(item));
                }
            }
        }
    }
    // Covers all blocks, the I/O and RAM columns included, so that x * rows + y works as an index
    // wherever a register site lies.
    s.mux_records.reserve(static_cast<size_t>(m_columns) * m_rows);
    s.block_lists.resize(static_cast<size_t>(m_columns) * m_rows);
    // Resets the channel left by the loops above, so the mux records get route index 0.
    item = L_CLOCK_ITEM();
    item.kind = L_CLOCK_MUX;
    for (int x = 0; x < m_columns; ++x)
        for (int y = 0; y < m_rows; ++y) {
            item.x = x;
            item.y = y;
            s.mux_records.push_back(l_record_of(item));
            std::vector<unsigned int>& list = s.block_lists[static_cast<size_t>(x) * m_rows + y];
            list.reserve(static_cast<size_t>(C));
            n.for_each_fanin(item, [&](unsigned int f) { list.push_back(f); });
        }
    s.drix_list.reserve(static_cast<size_t>(n.total - n.re_muxes));
    for (size_t i = 0; i < m_res.size(); ++i)
        if (l_re_has_site(i))
            s.drix_list.emplace_back(DEV_RE_GID_BIT | static_cast<unsigned int>(i),
                                     static_cast<unsigned int>(s.drix_list.size()));
    // An element's added fan-ins follow its generated ones.
    for (const auto& added : m_clock_fanins) {
        const unsigned int index = added.first & ~DEV_RE_GID_BIT;
        // Entries that name no element of this network are passed over.
        if (!n.decode(index, *this, item)) continue;
        std::vector<unsigned int>& list = s.own[index];
        n.for_each_fanin(item, [&](unsigned int f) { list.push_back(f); });
        list.insert(list.end(), added.second.begin(), added.second.end());
    }
    n.store_owner = std::move(store);
    // Published last, when the owner holds the finished STORE.
    n.store.store(n.store_owner.get(), std::memory_order_release);
    return n;
}

// Frees the current network with its STORE instead of retiring it, so spans and record pointers of
// clock elements must not be kept across a change that comes here.
void DEV_DEVICE::drop_clock_network()
{
    // Changes do not run alongside queries: with no network built since the
    // last change there is nothing to drop (adding many elements stays cheap).
    if (m_clock_network.load(std::memory_order_acquire) == nullptr && m_clock_network_store == nullptr) return;
    std::lock_guard<std::mutex> guard(m_clock_lock);
    m_clock_network.store(nullptr, std::memory_order_release);
    m_clock_network_store.reset();
}

unsigned long long DEV_DEVICE::get_clock_network_serial() const { return clock_network().serial; }

int DEV_DEVICE::get_num_clock_elements() const { return static_cast<int>(clock_network().total); }

// Accepts 0 to get_num_clock_elements() - 1; other numbers give the illegal gid. The gids are good
// until the routing elements, channels, register sites or sector size change the numbering.
unsigned int DEV_DEVICE::get_clock_element_gid(int n) const
{
    const DEV_CLOCK_NETWORK& net = clock_network();
    if (n < 0 || n >= net.total) return DEV_ILLEGAL_GLOBAL_ID;
    return net.gid(n);
}

bool DEV_DEVICE::is_clock_element_gid(unsigned int gid) const
{
    DEV_CLOCK_ELEMENT element;
    return get_clock_element(gid, element);
}

bool DEV_DEVICE::get_clock_element(unsigned int gid, DEV_CLOCK_ELEMENT& element) const
{
    // Indexes of stored routing elements are turned away first, without building the network.
    if (!is_routing_gid(gid) || (gid & ~DEV_RE_GID_BIT) < m_res.size()) return false;
    L_CLOCK_ITEM item;
    if (!clock_network().decode(gid & ~DEV_RE_GID_BIT, *this, item)) return false;
    element = DEV_CLOCK_ELEMENT{item.sector, item.y, item.channel, item.location};
    return true;
}

// Takes just the sector column from the sector number; the grid row comes from y. With 3 sector
// columns, sectors 2 and 5 give the same tap for the same y.
unsigned int DEV_DEVICE::get_spine_tap_gid(int sector, int y) const
{
    if (sector < 0 || y < 0 || y >= m_rows) return DEV_ILLEGAL_GLOBAL_ID;
    const DEV_CLOCK_NETWORK& net = clock_network();
    return net.gid(net.row_start(y, sector % net.num_sector_columns));
}

unsigned int DEV_DEVICE::get_clock_buffer_gid(int sector, int y, int channel) const
{
    if (sector < 0 || y < 0 || y >= m_rows) return DEV_ILLEGAL_GLOBAL_ID;
    const DEV_CLOCK_NETWORK& net = clock_network();
    if (channel < 0 || channel >= net.channels) return DEV_ILLEGAL_GLOBAL_ID;
    return net.gid(net.buffer_number(y, sector % net.num_sector_columns, channel));
}

// The stage directly follows its buffer in the numbering, and the buffer lookup has already
// checked the arguments.
unsigned int DEV_DEVICE::get_row_clock_stage_gid(int sector, int y, int channel) const
{
    const unsigned int buffer = get_clock_buffer_gid(sector, y, channel);
    return buffer == DEV_ILLEGAL_GLOBAL_ID ? buffer : buffer + 1;
}

unsigned int DEV_DEVICE::get_tapoff_gid(int x, int y, int channel) const
{
    const DEV_CLOCK_NETWORK& net = clock_network();
    if (x < 0 || x >= m_columns || y < 0 || y >= m_rows || channel < 0 || channel >= net.channels)
        return DEV_ILLEGAL_GLOBAL_ID;
    return net.gid(net.tapoff_number(x, y, channel));
}

// Finds the mux by arithmetic from the site's position, the reverse of decode_element(). I/O and
// LUT sites, and routing elements without a register site, have no clock mux and give the illegal
// gid.
unsigned int DEV_DEVICE::get_clock_mux_gid(unsigned int location) const
{
    const DEV_CLOCK_NETWORK& net = clock_network();
    DEV_PLACE_INFO p;
    if (is_routing_gid(location)) {
        const unsigned int index = location & ~DEV_RE_GID_BIT;
        // register_number() has a meaning just for elements whose register bit is set, so the
        // others must be stopped here.
        if (index >= m_res.size() || !l_re_has_site(index)) return DEV_ILLEGAL_GLOBAL_ID;
        return net.gid(net.re_muxes + net.register_number(index));
    }
    if (find_lab_reg_site(location) != nullptr) return net.gid(net.lab_muxes + (location & ~DEV_LAB_REG_GID_BIT));
    if (!get_place_info(location, p)) return DEV_ILLEGAL_GLOBAL_ID;
    // Column 1 is the first with flip-flops, hence x - 1. With 4 rows and 2 sites, flip-flop 1 at
    // x = 2, y = 1 is (1 * 4 + 1) * 2 + 1 = 11 past the first mux.
    if (p.kind == DEV_SITE_FF)
        return net.gid(net.site_muxes + (static_cast<long long>(p.x - 1) * m_rows + p.y) * m_sites + p.index);
    if (p.kind == DEV_SITE_RAM)
        return net.gid(net.site_muxes + static_cast<long long>(m_columns - 2) * m_rows * m_sites + p.y);
    return DEV_ILLEGAL_GLOBAL_ID;
}

// Returns a view, not a copy. For a clock element the first call makes the STORE;
// has_route_fanin() answers a single question without it.
DEV_ID_SPAN<unsigned int> DEV_DEVICE::get_route_fanins(unsigned int gid) const
{
    if (!is_routing_gid(gid)) return {};
    const unsigned int index = gid & ~DEV_RE_GID_BIT;
    if (index < m_res.size()) return m_re_fanins.get(index);
    const DEV_CLOCK_NETWORK& net = clock_network_records();
    L_CLOCK_ITEM item;
    if (!net.decode(index, *this, item)) return {};
    const DEV_CLOCK_NETWORK::STORE& s = *net.store.load(std::memory_order_acquire);
    // A list here already contains the generated fan-ins, so it replaces the shared one.
    if (!s.own.empty()) {
        const auto it = s.own.find(index);
        if (it != s.own.end()) return DEV_ID_SPAN<unsigned int>(it->second);
    }
    // The same row and sector column position under which the lists were filed.
    const size_t row = static_cast<size_t>(item.y) * net.num_sector_columns + item.sector % net.num_sector_columns;
    switch (item.kind) {
        case L_CLOCK_BUFFER:
        case L_CLOCK_STAGE:
        case L_CLOCK_TAPOFF:
            return DEV_ID_SPAN<unsigned int>(
                s.row_lists[(row * net.channels + item.channel) * 3 + (item.kind == L_CLOCK_BUFFER  ? 0
                                                                       : item.kind == L_CLOCK_STAGE ? 1
                                                                                                    : 2)]);
        case L_CLOCK_MUX:
            return DEV_ID_SPAN<unsigned int>(s.block_lists[static_cast<size_t>(item.x) * m_rows + item.y]);
        // Spine taps and pass-through muxes have no generated fan-ins, and any added ones were
        // found above.
        default:
            return {};
    }
}

bool DEV_DEVICE::has_route_fanin(unsigned int gid, unsigned int fanin_gid) const
{
    if (!is_routing_gid(gid)) return false;
    const unsigned int index = gid & ~DEV_RE_GID_BIT;
    bool found = false;
    // Clock elements are tested against their generated fan-ins first, computed on the spot.
    if (index >= m_res.size()) {
        const DEV_CLOCK_NETWORK& net = clock_network();
        L_CLOCK_ITEM item;
        if (!net.decode(index, *this, item)) return false;
        net.for_each_fanin(item, [&](unsigned int f) { found = found || f == fanin_gid; });
    }
    if (found) return true;
    DEV_ID_SPAN<unsigned int> added;
    if (index < m_res.size()) {
        added = m_re_fanins.get(index);
    } else {
        // This map is keyed by the full gid, while STORE::own is keyed by the index without its
        // flag bit.
        const auto it = m_clock_fanins.find(gid);
        if (it != m_clock_fanins.end()) added = DEV_ID_SPAN<unsigned int>(it->second);
    }
    return std::find(added.begin(), added.end(), fanin_gid) != added.end();
}

const std::vector<std::pair<unsigned int, unsigned int>>& DEV_DEVICE::get_routing_register_list() const
{
    return clock_network_records().store.load(std::memory_order_acquire)->drix_list;
}

void DEV_DEVICE::add_route_fanin(unsigned int gid, unsigned int fanin_gid)
{
    MSG_CHECK_IN(l_names_route_element(gid) && l_names_route_element(fanin_gid), "RTM", __FILE__);
    // A network with its STORE made would hold fan-in lists without the new entry.
    drop_clock_network();
    l_add_fanin(gid, fanin_gid);
}

// Files the fan-in by which side of the routing elements the index falls on. It does not look for
// duplicates and does not drop the network, so its callers see to both as they need.
void DEV_DEVICE::l_add_fanin(unsigned int gid, unsigned int fanin_gid)
{
    const unsigned int index = gid & ~DEV_RE_GID_BIT;
    if (index >= m_res.size()) {
        m_clock_fanins[gid].push_back(fanin_gid);
        return;
    }
    m_re_fanins.add(index, fanin_gid);
}

// The channel count enters almost every element number, so clock gids obtained before a change
// must be fetched again.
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
    // Three columns are the least that give an I/O column, a logic column and a RAM column.
    MSG_CHECK_IN(columns >= 3 && rows >= 1 && sites_per_block >= 1, "RTM", __FILE__);
    // Bounds (x * rows + y) * 2 * sites + slot, so get_site_gid() can compute it in int.
    MSG_CHECK_IN(static_cast<long long>(columns) * rows * 2 * sites_per_block < 0x40000000LL, "RTM", __FILE__);
    // Runs last, when the dimensions are set, because it is handed this object.
    m_die_info = dygr_create_die_info(this);
}

DEV_SITE_KIND DEV_DEVICE::get_block_kind(int x) const
{
    if (x < 0 || x >= m_columns) return DEV_SITE_NONE;
    if (x == 0) return DEV_SITE_IO;
    if (x == m_columns - 1) return DEV_SITE_RAM;
    return DEV_SITE_LUT;
}

// All columns use the same stride of 2 * sites, which leaves gaps in the RAM column, where just
// slot 0 exists. In a logic block the lower half of the slots are LUTs and the upper half
// flip-flops.
unsigned int DEV_DEVICE::get_site_gid(int x, int y, int slot) const
{
    if (x < 0 || x >= m_columns || y < 0 || y >= m_rows || slot < 0 || slot >= 2 * m_sites)
        return DEV_ILLEGAL_GLOBAL_ID;
    if (get_block_kind(x) == DEV_SITE_RAM && slot != 0) return DEV_ILLEGAL_GLOBAL_ID;
    return static_cast<unsigned int>((x * m_rows + y) * 2 * m_sites + slot);
}

// The reverse of get_site_gid(). With 4 rows and 2 sites per block, gid 39 is slot 3 of block 9,
// so x = 2, y = 1, and slot 3 is flip-flop 1. When the result is false, info is left as it was.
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

// The gid without its flag is the position in m_lab_regs. The pointer leads into that vector, so
// it must not be kept across add_lab_reg_site().
const DEV_LAB_REG_SITE* DEV_DEVICE::find_lab_reg_site(unsigned int gid) const
{
    if ((gid & (DEV_RE_GID_BIT | DEV_CLOCK_LEAF_GID_BIT | DEV_LAB_REG_GID_BIT)) != DEV_LAB_REG_GID_BIT) return nullptr;
    const unsigned int n = gid & ~DEV_LAB_REG_GID_BIT;
    return n < m_lab_regs.size() ? &m_lab_regs[n] : nullptr;
}

// Scans all register sites of the device and returns those of the block in the order they were
// added.
std::vector<unsigned int> DEV_DEVICE::get_lab_reg_sites(int x, int y) const
{
    std::vector<unsigned int> out;
    for (size_t n = 0; n < m_lab_regs.size(); ++n)
        if (m_lab_regs[n].x == x && m_lab_regs[n].y == y)
            out.push_back(DEV_LAB_REG_GID_BIT | static_cast<unsigned int>(n));
    return out;
}

// Appends a site to a logic block and returns its gid. Existing sites keep their gids, since the
// number is the place in the list and no site is ever removed.
unsigned int DEV_DEVICE::add_lab_reg_site(int x, int y, int lab_type, const std::string& port)
{
    MSG_CHECK_IN(x >= 0 && x < m_columns && y >= 0 && y < m_rows && get_block_kind(x) == DEV_SITE_LUT, "RTM", __FILE__);
    MSG_CHECK_IN(m_lab_regs.size() < 0x1FFFFFFFu, "RTM", __FILE__);
    const std::vector<unsigned int> block = get_lab_reg_sites(x, y);
    std::string name = port;
    // A default name is the prefix of the type and the count of sites of that type already in the
    // block, so the third one of its type ends in 2.
    if (name.empty()) {
        int same_type = 0;
        for (unsigned int gid : block) same_type += find_lab_reg_site(gid)->lab_type == lab_type ? 1 : 0;
        name = std::string(lab_type == 0   ? DEV_LAB_REG_PORT_SCLR
                           : lab_type == 1 ? DEV_LAB_REG_PORT_ENA
                           : lab_type == 2 ? DEV_LAB_REG_PORT_CARRY
                                           : "site") +
               std::to_string(same_type);
    }
    // A port carries one site per block; a default name can also clash with one that was given
    // explicitly.
    MSG_CHECK_IN(m_lab_reg_by_port.count(std::make_tuple(x, y, name)) == 0, "RTM", __FILE__);
    const unsigned int gid = DEV_LAB_REG_GID_BIT | static_cast<unsigned int>(m_lab_regs.size());
    int ff_index = -1;
    // A name made of one of these two prefixes and digits alone also yields the number as
    // ff_index; other names, the carry ones included, leave it at -1.
    for (const char* prefix : {DEV_LAB_REG_PORT_SCLR, DEV_LAB_REG_PORT_ENA}) {
        const size_t n = std::strlen(prefix);
        // At most six digits are accepted, which keeps std::stoi within the range of int.
        if (name.size() > n && name.size() <= n + 6 && name.compare(0, n, prefix) == 0 &&
            name.find_first_not_of("0123456789", n) == std::string::npos)
            ff_index = std::stoi(name.substr(n));
    }
    m_lab_regs.push_back(DEV_LAB_REG_SITE{x, y, static_cast<int>(block.size()), lab_type, name, ff_index});
    m_lab_reg_by_port.emplace(std::make_tuple(x, y, name), gid);
    // The new site's mux comes before those of the routing registers, so their numbers move up by
    // one.
    drop_clock_network();
    return gid;
}

unsigned int DEV_DEVICE::find_lab_reg_site_on_port(int x, int y, const std::string& port) const
{
    const auto it = m_lab_reg_by_port.find(std::make_tuple(x, y, port));
    return it == m_lab_reg_by_port.end() ? DEV_ILLEGAL_GLOBAL_ID : it->second;
}

// The reference is the site's number without the flag bit; get_port_reference_text() turns it back
// into the block and port, as in LAB_X3_Y4/ followed by the port name. Other gids give -1, for
// which that text is empty.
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

// Changes the type alone; the port name and ff_index stay as they were set on creation. Clock
// elements do not depend on the type, so the network is kept.
void DEV_DEVICE::set_lab_reg_type(unsigned int gid, int lab_type)
{
    MSG_CHECK_IN(find_lab_reg_site(gid) != nullptr, "RTM", __FILE__);
    m_lab_regs[gid & ~DEV_LAB_REG_GID_BIT].lab_type = lab_type;
}

unsigned int DEV_DEVICE::add_routing_element(int x, int y, DEV_RE_KIND kind, bool has_register_site)
{
    MSG_CHECK_IN(x >= 0 && x < m_columns && y >= 0 && y < m_rows, "RTM", __FILE__);
    MSG_CHECK_IN(m_res.size() < 0x7FFFFFFFu, "RTM", __FILE__);
    MSG_CHECK_IN(kind >= 0 && kind <= DEV_RE_KIND_LAST, "RTM", __FILE__);
    // The base and the register muxes of the network are derived from the list of routing
    // elements.
    drop_clock_network();
    // The view has one entry per element and is outgrown now. It is retired, not freed, so
    // pointers from find_route_info() still lead to valid, if older, records.
    if (m_re_view.load(std::memory_order_relaxed) != nullptr) {
        m_re_view.store(nullptr, std::memory_order_relaxed);
        m_retired_re_views.push_back(std::move(m_re_view_store));
    }
    const std::uint32_t block =
        static_cast<std::uint32_t>(x) * static_cast<std::uint32_t>(m_rows) + static_cast<std::uint32_t>(y);
    // One word holds the block number, the register-site bit and the direction, which is zero
    // until set_wire_shape() is called.
    m_res.push_back(RE_RECORD{block | (has_register_site ? RE_SITE_BIT : 0u), static_cast<std::uint16_t>(kind), 0});
    return DEV_RE_GID_BIT | static_cast<unsigned int>(m_res.size() - 1);
}

// Adds count elements at block 0 with kind 0 and no register site, and returns the gid of the
// first; the rest follow consecutively. set_routing_element() then fills in each one.
unsigned int DEV_DEVICE::add_routing_elements(size_t count)
{
    // Written as a subtraction so that a huge count cannot wrap around and pass.
    MSG_CHECK_IN(count < 0x7FFFFFFFu - m_res.size(), "RTM", __FILE__);
    drop_clock_network();
    if (m_re_view.load(std::memory_order_relaxed) != nullptr) {
        m_re_view.store(nullptr, std::memory_order_relaxed);
        m_retired_re_views.push_back(std::move(m_re_view_store));
    }
    const size_t first = m_res.size();
    // The new records are cleared on the host's threads, which take the
    // first touches of their pages.
    m_res.resize(first + count);
    put_fill(m_res.data() + first, count, RE_RECORD{0, 0, 0});
    return DEV_RE_GID_BIT | static_cast<unsigned int>(first);
}

// Replaces the whole record, which also clears direction and span, so set_wire_shape() has to come
// after it.
void DEV_DEVICE::set_routing_element(unsigned int gid, int x, int y, DEV_RE_KIND kind, bool has_register_site)
{
    MSG_CHECK_IN(is_routing_gid(gid) && (gid & ~DEV_RE_GID_BIT) < m_res.size(), "RTM", __FILE__);
    MSG_CHECK_IN(x >= 0 && x < m_columns && y >= 0 && y < m_rows, "RTM", __FILE__);
    MSG_CHECK_IN(kind >= 0 && kind <= DEV_RE_KIND_LAST, "RTM", __FILE__);
    const std::uint32_t block =
        static_cast<std::uint32_t>(x) * static_cast<std::uint32_t>(m_rows) + static_cast<std::uint32_t>(y);
    const size_t index = gid & ~DEV_RE_GID_BIT;
    m_res[index] = RE_RECORD{block | (has_register_site ? RE_SITE_BIT : 0u), static_cast<std::uint16_t>(kind), 0};
    l_refresh_re_view(index);
}

// Also forgets everything that refers to elements by gid: names, added clock fan-ins and top-level
// ports. The logic-block register sites stay.
void DEV_DEVICE::clear_routing_elements()
{
    drop_clock_network();
    if (m_re_view.load(std::memory_order_relaxed) != nullptr) {
        m_re_view.store(nullptr, std::memory_order_relaxed);
        m_retired_re_views.push_back(std::move(m_re_view_store));
    }
    m_res.clear();
    m_re_route_index.clear();
    m_re_fanouts.clear();
    m_re_names.clear();
    m_re_fanins.clear();
    m_clock_fanins.clear();
    m_top_level_ports.clear();
}

// Unpacks a record; this is the single place that knows how the fields map to DEV_ROUTE_INFO, for
// both the copying query and the view.
DEV_ROUTE_INFO DEV_DEVICE::l_re_info(size_t index) const
{
    const RE_RECORD& r = m_res[index];
    const std::uint32_t block = r.place & RE_BLOCK_MASK;
    // Shifted down without a mask, so the direction must remain the topmost field of the word.
    const std::uint32_t direction = r.place >> RE_DIRECTION_SHIFT;
    DEV_ROUTE_INFO info;
    info.x = static_cast<int>(block / static_cast<std::uint32_t>(m_rows));
    info.y = static_cast<int>(block % static_cast<std::uint32_t>(m_rows));
    info.element = r.element;
    // The index table may be empty or shorter than the element list; elements beyond its end have
    // route index 0.
    info.route_index = index < m_re_route_index.size() ? m_re_route_index[index] : 0;
    info.has_register_site = (r.place & RE_SITE_BIT) != 0;
    info.direction = direction == 1 ? 'H' : direction == 2 ? 'V' : 0;
    info.span = r.span;
    return info;
}

// Writes in place into the view if one has been made, so pointers already handed out show the new
// values.
void DEV_DEVICE::l_refresh_re_view(size_t index)
{
    if (m_re_view.load(std::memory_order_relaxed) != nullptr) (*m_re_view_store)[index] = l_re_info(index);
}

// Gives a copy and makes neither the view nor the STORE, unlike find_route_info().
bool DEV_DEVICE::get_route_info(unsigned int gid, DEV_ROUTE_INFO& info) const
{
    if (!is_routing_gid(gid)) return false;
    const unsigned int index = gid & ~DEV_RE_GID_BIT;
    if (index < m_res.size()) {
        info = l_re_info(index);
        return true;
    }
    L_CLOCK_ITEM item;
    if (!clock_network().decode(index, *this, item)) return false;
    info = l_record_of(item);
    return true;
}

// One gid per block, numbered column by column, with a flag of its own that keeps it apart from
// site gids.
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
    // Tried first, since routing and clock elements share one gid space; the other gid kinds fail
    // here and fall through.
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

// Logic-block register sites first, then routing elements by index, the same order in which their
// clock muxes are numbered.
std::vector<unsigned int> DEV_DEVICE::get_register_location_gids() const
{
    std::vector<unsigned int> out;
    for (size_t n = 0; n < m_lab_regs.size(); ++n) out.push_back(DEV_LAB_REG_GID_BIT | static_cast<unsigned int>(n));
    for (size_t i = 0; i < m_res.size(); ++i)
        if (l_re_has_site(i)) out.push_back(DEV_RE_GID_BIT | static_cast<unsigned int>(i));
    return out;
}

// The values are route-graph indexes without the gid flag, while get_route_fanins() returns full
// gids; add DEV_RE_GID_BIT before using one as a gid.
DEV_ID_SPAN<int> DEV_DEVICE::get_route_fanouts(unsigned int gid) const
{
    if (!is_routing_gid(gid)) return {};
    return m_re_fanouts.get(gid & ~DEV_RE_GID_BIT);
}

// Records the connection on both sides, as a fan-out of gid and a fan-in of fanout_gid, whereas
// add_route_fanin() records just the fan-in.
void DEV_DEVICE::add_route_fanout(unsigned int gid, unsigned int fanout_gid)
{
    MSG_CHECK_IN(l_names_route_element(gid) && l_names_route_element(fanout_gid), "RTM", __FILE__);
    const unsigned int index = gid & ~DEV_RE_GID_BIT;
    const int to = static_cast<int>(fanout_gid & ~DEV_RE_GID_BIT);
    const DEV_ID_SPAN<int> list = m_re_fanouts.get(index);
    // A repeated connection ends here, before the fan-in side, so calling twice does not produce a
    // second fan-in either.
    if (std::find(list.begin(), list.end(), to) != list.end()) return;
    m_re_fanouts.add(index, to);
    // The clock network reads the added fan-ins of its own elements only.
    if ((fanout_gid & ~DEV_RE_GID_BIT) >= m_res.size()) drop_clock_network();
    l_add_fanin(fanout_gid, gid);
}

unsigned int DEV_DEVICE::get_top_level_port_gid(int port) const
{
    if (port < 0 || port >= static_cast<int>(m_top_level_ports.size())) return DEV_ILLEGAL_GLOBAL_ID;
    return m_top_level_ports[static_cast<size_t>(port)];
}

int DEV_DEVICE::add_top_level_port(unsigned int gid)
{
    // Allows 65536 ports, so the last number returned is 0xFFFF and fits 16 bits.
    MSG_CHECK_IN(l_names_route_element(gid) && m_top_level_ports.size() <= 0xFFFF, "RTM", __FILE__);
    m_top_level_ports.push_back(gid);
    return static_cast<int>(m_top_level_ports.size()) - 1;
}

// Gives a pointer in place of a copy. The first call for a routing element unpacks all of them
// into the view, and the first for a clock element makes the STORE; later calls are lookups.
const DEV_ROUTE_INFO* DEV_DEVICE::find_route_info(unsigned int gid) const
{
    if (!is_routing_gid(gid)) return nullptr;
    const unsigned int index = gid & ~DEV_RE_GID_BIT;
    if (index < m_res.size()) {
        const std::vector<DEV_ROUTE_INFO>* view = m_re_view.load(std::memory_order_acquire);
        if (view == nullptr) {
            std::lock_guard<std::mutex> guard(m_re_view_lock);
            // A second look under the lock, so that two first callers do not both build the view.
            view = m_re_view.load(std::memory_order_acquire);
            if (view == nullptr) {
                auto made = std::make_unique<std::vector<DEV_ROUTE_INFO>>();
                made->reserve(m_res.size());
                for (size_t i = 0; i < m_res.size(); ++i) made->push_back(l_re_info(i));
                m_re_view_store = std::move(made);
                view = m_re_view_store.get();
                m_re_view.store(view, std::memory_order_release);
            }
        }
        return &(*view)[index];
    }
    const DEV_CLOCK_NETWORK& net = clock_network_records();
    L_CLOCK_ITEM item;
    if (!net.decode(index, *this, item)) return nullptr;
    const DEV_CLOCK_NETWORK::STORE& s = *net.store.load(std::memory_order_acquire);
    // The stored records begin at the network's base and end with the last tap-off; muxes come
    // after that and are looked up by block.
    if (item.kind != L_CLOCK_MUX) return &s.records[index - static_cast<unsigned int>(net.base)];
    return &s.mux_records[static_cast<size_t>(item.x) * m_rows + item.y];
}

void DEV_DEVICE::set_route_index(unsigned int gid, int route_index)
{
    MSG_CHECK_IN(is_routing_gid(gid) && (gid & ~DEV_RE_GID_BIT) < m_res.size(), "RTM", __FILE__);
    const size_t index = gid & ~DEV_RE_GID_BIT;
    if (m_re_route_index.size() <= index) {
        // Zero is what a missing entry reads as, so the table is not allocated until some element
        // needs another value.
        if (route_index == 0) return;
        m_re_route_index.resize(m_res.size(), 0);
    }
    m_re_route_index[index] = route_index;
    l_refresh_re_view(index);
}

namespace {
// One mutex guards the base device map and the trait sets of parts, devices and families. Holding
// it as a function-local static makes it ready for calls made during static initialisation.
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

// Returns 0 when no base is recorded, and set_base_device_of() with 0 removes the entry, so 0
// cannot be stored as a base.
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

// Setting a trait twice or clearing one that is not set changes nothing.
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

// Zero, the smallest value the setter takes, stands for no limit of its own; the channel count
// then applies and follows set_clock_channels().
int DEV_DEVICE::get_drix_region_clock_limit() const
{
    return m_drix_region_clock_limit > 0 ? m_drix_region_clock_limit : get_clock_channels();
}

void DEV_DEVICE::set_drix_region_clock_limit(int limit)
{
    MSG_CHECK_IN(limit >= 0, "RTM", __FILE__);
    m_drix_region_clock_limit = limit;
}

// A period set to 0 brings back the family's default, in picoseconds like the setter's argument.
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
    // A port's number is its position in its list, so the order must not change: port 7 of
    // DEV_ELEMENT_LCELL is combout.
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

// An unknown block kind or a port out of range gives an empty string.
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

// Meant for stored routing elements, not clock elements. Block and register site are kept, while
// an earlier direction and span are replaced.
void DEV_DEVICE::set_wire_shape(unsigned int gid, char direction, int span)
{
    MSG_CHECK_IN(is_routing_gid(gid) && (gid & ~DEV_RE_GID_BIT) < m_res.size(), "RTM", __FILE__);
    // The span may be negative, and its limits are those that fit the 16-bit field on both sides.
    // Zero is refused because it is what an element without a shape has.
    MSG_CHECK_IN((direction == 'H' || direction == 'V') && span != 0 && span >= -0x7FFF && span <= 0x7FFF, "RTM",
                 __FILE__);
    const size_t index = gid & ~DEV_RE_GID_BIT;
    RE_RECORD& r = m_res[index];
    r.place = (r.place & (RE_BLOCK_MASK | RE_SITE_BIT)) |
              (static_cast<std::uint32_t>(direction == 'H' ? 1 : 2) << RE_DIRECTION_SHIFT);
    r.span = static_cast<std::int16_t>(span);
    l_refresh_re_view(index);
}

// Both texts are replaced together, so passing one of them empty clears that one. A non-empty
// element text must contain a colon.
void DEV_DEVICE::set_re_names(unsigned int gid, const std::string& element_text, const std::string& interconnect_name)
{
    MSG_CHECK_IN(is_routing_gid(gid) && (gid & ~DEV_RE_GID_BIT) < m_res.size(), "RTM", __FILE__);
    MSG_CHECK_IN(element_text.empty() || element_text.find(':') != std::string::npos, "RTM", __FILE__);
    // Dropping the entry makes find_re_names() return null again, as for an element that never had
    // names.
    if (element_text.empty() && interconnect_name.empty()) {
        m_re_names.erase(gid);
        return;
    }
    m_re_names[gid] = RE_NAMES{element_text, interconnect_name};
}

namespace {
std::set<std::pair<int, int>>& l_device_traits()
{
    static std::set<std::pair<int, int>> s_traits;
    return s_traits;
}
std::set<std::pair<int, int>>& l_family_traits()
{
    static std::set<std::pair<int, int>> s_traits;
    return s_traits;
}
// Does not lock; the caller must hold l_part_lock() from before it fetches the set.
void l_set_trait(std::set<std::pair<int, int>>& traits, int owner, int trait, bool on)
{
    if (on)
        traits.insert({owner, trait});
    else
        traits.erase({owner, trait});
}
}  // namespace

bool DEV_PART_MANAGER::test_device_trait_of(int device_enum, int trait)
{
    std::lock_guard<std::mutex> guard(l_part_lock());
    return l_device_traits().count({device_enum, trait}) != 0;
}

void DEV_PART_MANAGER::set_device_trait(int device_enum, int trait, bool on)
{
    std::lock_guard<std::mutex> guard(l_part_lock());
    l_set_trait(l_device_traits(), device_enum, trait, on);
}

// Family traits have a set of their own, so equal numbers for a family and a device do not
// collide, but they share the part tables' mutex.
bool DEV_FAMILY_MANAGER::test_trait_of(int family, int trait)
{
    std::lock_guard<std::mutex> guard(l_part_lock());
    return l_family_traits().count({family, trait}) != 0;
}

void DEV_FAMILY_MANAGER::set_family_trait(int family, int trait, bool on)
{
    std::lock_guard<std::mutex> guard(l_part_lock());
    l_set_trait(l_family_traits(), family, trait, on);
}
