// Family clock map: slot lookups, the present leaf of a slot, pre-caching and
// the slot delays, and the mapping dump.
#include "rtm/clock/rtm_clock_map.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/dygr/dygr.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_bool_vector_sys.h"
#include "rtm/clock/rtm_clock_map_walks.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/timing/rtm_common_timing_analysis_iterator.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

// Answers which leaf clock hop serves a slot. A lookup goes from the slot to a row-clock tap-off
// and climbs the fan-ins until the row-clock vector of a block or the spine map holds an answer.
// RTM_NEAREST_CLOCK_MAP picks the map of a clock term, and RTM_LOCATION_MAP_T10 does the walk.
// Depending on the pre-cache option, answers are kept in a table filled by the lookups themselves,
// or in a cache that pre_cache_slot_maps must fill before lookups read it. Other methods read the
// clock hop a register already has, find slot delays and dump the mapping.
RTM_FILE_INIT();

using CFG = RTM_CFG;
using namespace RTM_CLOCK_MAP_WALKS;

namespace {
constexpr int l_tapoff_search_steps = 10;
// The kinds a tap-off search stops at: one list for every search.
const std::vector<int>& l_tapoff_kinds()
{
    static const std::vector<int> kinds{l_rowclk_tapoff_kind};
    return kinds;
}

// The caller passes its own line, since __LINE__ used in here would name this helper for every
// report. As the function does not return, callers need no fallback value after it;
// find_nearest_valid_offset ends that way.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

bool l_channel() { return MSG_D::debug_messages_enabled("RTM", 2); }
// Extra-verbose and verbose lines of the lookups need the debug channel too.
bool l_ev() { return CFG::RTM_CLOCK_MAP_EXTRA_VERBOSE.m_value && l_channel(); }
bool l_v() { return CFG::RTM_CLOCK_MAP_VERBOSE.m_value && l_channel(); }

// Read at the first call and then fixed for the process, so a later change of the option has no
// effect. It decides whether a gap in a row-clock vector is an internal error or is bridged by a
// search.
bool l_fill_in_vec_on()
{
    static const bool s_on = cfg_is_on("rtm_clock_map_fill_in_vec", true);
    return s_on;
}

// The kinds a walk passes through or looks up; any other ends it.
bool l_is_clock_kind(int kind)
{
    // Of these, tap-offs and spine taps can supply an answer; the other kinds are just passed on
    // the way up.
    return kind == l_rowclk_tapoff_kind || kind == l_spine_tap_kind || kind == l_sclk_to_rowclk_buf_kind ||
           kind == l_clock_invert_kind || kind == l_rowclk_kind || kind == l_clkmux_pass_kind ||
           kind == SCLKMUX_RE_ENUM;
}

std::string l_kind_symbol(int kind) { return dsym_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(kind)); }

std::string l_oterm_path(const CDB_ATOM_OTERM* oterm)
{
    // The owner lookups and the dump can arrive here with a null clock term, so null gets a
    // printable name.
    return oterm == nullptr ? std::string("<none>") : oterm->get_string_hpath();
}
}  // namespace

// ---------------------------------------------------------------------------
// Slot lookups of one family map
// ---------------------------------------------------------------------------

void RTM_LOCATION_MAP_T10::WALK_TABLE::clear()
{
    // The exchange leaves null behind, so clearing twice deletes nothing twice. The chunk list and
    // m_num_ids keep their size and the table can fill again. Chunks are freed without a lock, so
    // no lookup may still hold an entry pointer while this runs.
    for (std::atomic<std::atomic<unsigned long long>*>& chunk : m_chunks)
        delete[] chunk.exchange(nullptr, std::memory_order_relaxed);
}

// The entry of a slot id, null beyond the table or, unless `create`, in a
// chunk not allocated yet. Racing creators keep the first chunk published.
std::atomic<unsigned long long>* RTM_LOCATION_MAP_T10::WALK_TABLE::entry(unsigned long long id, bool create)
{
    if (id >= m_num_ids) return nullptr;
    // The id splits into chunk and position: if CHUNK were 1000, id 2500 would be entry 500 of
    // chunk 2.
    std::atomic<std::atomic<unsigned long long>*>& slot = m_chunks[static_cast<size_t>(id / CHUNK)];
    // The acquire pairs with the release of the exchange below: a thread that sees the pointer
    // also sees the entries filled in before it was published.
    std::atomic<unsigned long long>* chunk = slot.load(std::memory_order_acquire);
    if (chunk == nullptr) {
        if (!create) return nullptr;
        auto* fresh = new std::atomic<unsigned long long>[CHUNK];
        // Every entry needs the empty mark before other threads can see the chunk. A plain zero
        // would read as a kept answer, hop 0 for gid 0.
        for (unsigned int i = 0; i < CHUNK; ++i) fresh[i].store(~0ull, std::memory_order_relaxed);
        // When the exchange fails it writes the winner's pointer into chunk, so the loser frees
        // its own array and carries on with the published one.
        if (slot.compare_exchange_strong(chunk, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
            chunk = fresh;
        else
            delete[] fresh;
    }
    return &chunk[id % CHUNK];
}

void RTM_LOCATION_MAP_T10::keep_walks(unsigned long long num_slot_ids)
{
    // The old chunks must be freed before the vector is replaced, as it holds raw pointers and
    // would lose them. The chunk count rounds up: if CHUNK were 1000, 2500 ids would take (2500 +
    // 999) / 1000 = 3 chunks. The new chunks start as null and are allocated by the first answer
    // stored in them. A count of zero switches the keeping of answers off.
    m_walked.clear();
    m_walked.m_chunks = std::vector<std::atomic<std::atomic<unsigned long long>*>>(
        static_cast<size_t>((num_slot_ids + WALK_TABLE::CHUNK - 1) / WALK_TABLE::CHUNK));
    m_walked.m_num_ids = num_slot_ids;
}

// Drops the answers but not the size of the table, so later lookups can keep new ones. This is
// needed whenever the maps behind the walks change, because a kept answer is checked against the
// slot's gid and not against the maps.
void RTM_LOCATION_MAP_T10::forget_walks() { m_walked.clear(); }

size_t RTM_LOCATION_MAP_T10::get_num_kept_walks() const
{
    size_t count = 0;
    // Counts entries that differ from the empty mark; a chunk that was never allocated adds none.
    // While lookups are storing, the sum need not match any single moment.
    for (const std::atomic<std::atomic<unsigned long long>*>& chunk : m_walked.m_chunks) {
        const std::atomic<unsigned long long>* entries = chunk.load(std::memory_order_acquire);
        if (entries == nullptr) continue;
        for (unsigned int i = 0; i < WALK_TABLE::CHUNK; ++i)
            if (entries[i].load(std::memory_order_relaxed) != ~0ull) ++count;
    }
    return count;
}

// Without pre-caching this returns the kept answer or walks and keeps the new one. With
// pre-caching it does not walk at all: it reads the cache, and a slot without an entry raises a
// developer assertion and gets the default hop.
int RTM_LOCATION_MAP_T10::get_leaf_clock_re_hop_id_from_slot(const RTM_DRIX_SLOT& slot,
                                                             const TDB_RE_HOP_MANAGER* re_hop_mgr,
                                                             const RTM_DRIX_SLOT_MGR& slot_mgr, bool update)
{
    if (l_ev()) RTM_DBG::msg("  Looking up clock leaf for %s", slot.get_detailed_string(slot_mgr).c_str());
    if (!CFG::RTM_CLOCK_MAP_PRE_CACHE.m_value) {
        // A walk depends only on the maps and the slot's location (and, for
        // a free flip-flop, its type): its answer is kept, with the location,
        // while the maps stay as they are, but not while lookups record, nor
        // when it logs.
        if (m_walked.m_num_ids == 0 || CFG::RTM_CLOCK_MAP_UPDATE_MAP_ON_LOOKUP.m_value || l_ev() || l_v() ||
            (CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value() && slot.get_type() == RTM_NODE_TYPE_FREE_FF))
            return get_leaf_clock_re_hop_id_from_slot_no_cache(slot, re_hop_mgr, slot_mgr, update);
        const unsigned int gid = slot.get_global_id(slot_mgr);
        const int slot_id = slot.get_id();
        // Looks for the entry without creating it, so a walk that turns out unclean allocates no
        // chunk. A slot with an illegal gid or a negative id is walked each time.
        std::atomic<unsigned long long>* kept = gid == DEV_ILLEGAL_GLOBAL_ID || slot_id < 0
                                                    ? nullptr
                                                    : m_walked.entry(static_cast<unsigned long long>(slot_id), false);
        if (kept != nullptr) {
            // Gid and hop share one 64-bit word, so a single load gives a matching pair even while
            // another thread stores. Gid 5 with hop 7 is 0x0000000500000007. If the slot has since
            // moved to gid 6, the upper half no longer fits, the walk runs again and its answer
            // replaces the word.
            const unsigned long long word = kept->load(std::memory_order_relaxed);
            if (word != ~0ull && static_cast<unsigned int>(word >> 32) == gid)
                return static_cast<int>(static_cast<unsigned int>(word));
        }
        bool clean = true;
        const int hop = walk_from_slot(slot, re_hop_mgr, slot_mgr, update, clean);
        // A walk that broke off at a missing fan-in is not kept, so the next lookup of the slot
        // walks again and raises the assertion again.
        if (clean && gid != DEV_ILLEGAL_GLOBAL_ID && slot_id >= 0) {
            if (kept == nullptr) kept = m_walked.entry(static_cast<unsigned long long>(slot_id), true);
            // The hop must be cast to unsigned before it is merged: a hop of -1 widened with its
            // sign would set the upper half to ones and destroy the gid. The read above casts it
            // back to -1.
            if (kept != nullptr)
                kept->store(static_cast<unsigned long long>(gid) << 32 | static_cast<unsigned int>(hop),
                            std::memory_order_relaxed);
        }
        return hop;
    }
    const int id = slot.get_id();
    // Just one of the two containers is in use at a time. Pre-caching starts in the hash if this
    // flag is set, and clears the flag when it moves the entries to the vector.
    if (m_use_hash_cache) {
        const auto it = m_leaf_clock_re_hop_id_from_slot_hash_cache.find(id);
        if (it != m_leaf_clock_re_hop_id_from_slot_hash_cache.end()) return it->second;
        RTM_DEV_ASSERT(false, "Could not find clock map hash entry for %s", slot.get_detailed_string(slot_mgr).c_str());
        return m_default_clock_re_hop_id;
    }
    // An id inside the vector that was never stored returns the KGL::INVALID_ID the vector was
    // filled with; an id outside it raises the assertion and gets the default hop.
    if (id >= 0 && static_cast<size_t>(id) < m_leaf_clock_re_hop_id_from_slot_vec_cache.size())
        return m_leaf_clock_re_hop_id_from_slot_vec_cache[static_cast<size_t>(id)];
    RTM_DEV_ASSERT(false, "Could not find clock map vec entry for %s", slot.get_detailed_string(slot_mgr).c_str());
    return m_default_clock_re_hop_id;
}

int RTM_LOCATION_MAP_T10::get_leaf_clock_re_hop_id_from_slot_no_cache(const RTM_DRIX_SLOT& slot,
                                                                      const TDB_RE_HOP_MANAGER* re_hop_mgr,
                                                                      const RTM_DRIX_SLOT_MGR& slot_mgr, bool update)
{
    if (l_ev()) RTM_DBG::msg("  No-cache look-up clock leaf for %s", slot.get_detailed_string(slot_mgr).c_str());
    // The flag is dropped because nothing is kept here: a walk that broke off returns the default
    // hop like one that found no entry.
    bool clean = true;
    return walk_from_slot(slot, re_hop_mgr, slot_mgr, update, clean);
}

// Looks for a start gid in a fixed order: the bounded search from the slot's own gid, then the
// tap-off stored for its x/y, then, for a free flip-flop with the option on, a drix at the same
// x/y. If all of them fail the slot gets the default hop. clean stays true in that case, so the
// default may be kept as the answer.
int RTM_LOCATION_MAP_T10::walk_from_slot(const RTM_DRIX_SLOT& slot, const TDB_RE_HOP_MANAGER* re_hop_mgr,
                                         const RTM_DRIX_SLOT_MGR& slot_mgr, bool update, bool& clean)
{
    const unsigned int gid = slot.get_global_id(slot_mgr);
    unsigned int start = m_drix_util.get_any_clk_re_gid_for_drix(gid, l_tapoff_kinds(), l_tapoff_search_steps);
    if (start == DEV_ILLEGAL_GLOBAL_ID) {
        const std::pair<int, int> xy = l_get_gid_x_y(gid, m_die_info);
        const auto it = m_x_y_to_rowclk_tapoff_map.find(xy);
        if (it != m_x_y_to_rowclk_tapoff_map.end()) {
            start = it->second;
        } else if (CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value() && slot.get_type() == RTM_NODE_TYPE_FREE_FF) {
            // The free flip-flop borrows the clock of the drix at position m_lab_drix_z of its own
            // x/y. Both that drix and a clock gid for it have to exist; a miss is an internal
            // error, not a case for the default hop.
            const unsigned int carry_drix_gid = m_die_info->get_place_info()->get_place_element_gid(
                DEV_ELEMENT_LAB_DRIX, xy.first, xy.second, m_lab_drix_z);
            if (carry_drix_gid == DEV_ILLEGAL_GLOBAL_ID)
                l_internal_error("carry_drix_gid != DEV_ILLEGAL_GLOBAL_ID", __LINE__);
            start = m_drix_util.get_any_clk_re_gid_for_drix(carry_drix_gid, l_tapoff_kinds(), l_tapoff_search_steps);
            if (start == DEV_ILLEGAL_GLOBAL_ID) l_internal_error("gid != DEV_ILLEGAL_GLOBAL_ID", __LINE__);
        } else {
            if (l_v()) {
                RTM_DBG::msg("Couldn't find x/y leaf gid at %d/%d for %s (gid %s)", xy.first, xy.second,
                             slot.get_detailed_string(slot_mgr).c_str(), l_get_gid_string(gid, m_die_info).c_str());
            }
            return m_default_clock_re_hop_id;
        }
    }
    return walk_from_clock_gid(start, re_hop_mgr, update, clean);
}

int RTM_LOCATION_MAP_T10::get_leaf_clock_re_hop_id_from_clock_gid(unsigned int start_gid,
                                                                  const TDB_RE_HOP_MANAGER* re_hop_mgr, bool update)
{
    bool clean = true;
    return walk_from_clock_gid(start_gid, re_hop_mgr, update, clean);
}

// Climbs by the first fan-in from start_gid. A tap-off is looked up in the vector of its block and
// a spine tap in the spine map, and the first hit is the result. A spine tap ends the walk even
// without a hit, and so does a kind outside the clock network; the default hop then stands.
// Elements that had no entry on the way are remembered in recorded and receive the result
// afterwards, if recording is on.
int RTM_LOCATION_MAP_T10::walk_from_clock_gid(unsigned int start_gid, const TDB_RE_HOP_MANAGER* re_hop_mgr, bool update,
                                              bool& clean)
{
    const bool update_on_lookup = CFG::RTM_CLOCK_MAP_UPDATE_MAP_ON_LOOKUP.m_value;
    // Recording needs both the caller's consent and the option. A caller that passes update as
    // false still takes the lock while the option is on.
    const bool record = update && update_on_lookup;
    // Any lookup may meet another one's recording while the option is on.
    const bool locked = update_on_lookup;
    const DYGR_ROUTE_INFO* route = m_die_info->get_route_info();
    int result = m_default_clock_re_hop_id;
    std::vector<unsigned int> recorded;
    unsigned int cur = start_gid;
    for (;;) {
        const int kind = l_get_remapped_re_enum(cur, route, *m_block_db);
        if (l_ev())
            RTM_DBG::msg("    Checking gid %s [%s]", l_get_gid_string(cur, m_die_info).c_str(),
                         l_kind_symbol(kind).c_str());
        if (!l_is_clock_kind(kind)) {
            if (l_ev()) RTM_DBG::msg("    Unknown enum: %s", l_kind_symbol(kind).c_str());
            break;
        }
        // A new lock for each step covers only the map access. It is released before the fan-in
        // search, or by leaving the scope on a break. It must be gone before the recording below
        // locks m_mutex again: tbb::mutex is not recursive, and the thread would wait for itself.
        std::unique_lock<tbb::mutex> lock(m_mutex, std::defer_lock);
        if (locked) lock.lock();
        if (kind == l_rowclk_tapoff_kind) {
            const int block = l_get_block_id_from_rowclk_tapoff(cur, *m_block_db, m_die_info);
            const auto it = m_rowclk_vec_map.find(block);
            if (it != m_rowclk_vec_map.end() && !it->second.empty()) {
                const unsigned int sclk = l_get_sclk_from_rowclk_tapoff(cur, m_die_info, *m_block_db);
                if (sclk == DEV_ILLEGAL_GLOBAL_ID) l_internal_error("sclk_gid != DEV_ILLEGAL_GLOBAL_ID", __LINE__);
                // The distance in x between the tap-off and its sclk is the index wanted in the
                // block's vector: a tap-off at x 12 with its sclk at x 9 asks for entry 3. The
                // absolute value makes both sides of the sclk alike.
                const int base = std::abs(l_get_gid_x_y(cur, m_die_info).first - l_get_gid_x_y(sclk, m_die_info).first);
                const std::vector<int>& vec = it->second;
                const int found = find_nearest_valid_offset(base, vec);
                result = vec[static_cast<size_t>(found)];
                if (l_ev()) {
                    RTM_DBG::msg("Found: %s base offset %d, found %d, size %lu => %s",
                                 l_get_gid_string(cur, m_die_info).c_str(), base, found,
                                 static_cast<unsigned long>(vec.size()),
                                 l_get_re_hop_id_string(result, re_hop_mgr, m_die_info).c_str());
                }
                break;
            }
            // The block has no hops yet, so the walk goes on upwards and what it finds there
            // becomes the entry of this block.
            if (record) recorded.push_back(cur);
        } else if (kind == l_spine_tap_kind) {
            const SPINE_TAP_MUX key = get_spine_tap_mux(cur, *m_block_db);
            if (key == INVALID_SPINE_TAP_MUX) l_internal_error("spine_tap_mux != INVALID_SPINE_TAP_MUX", __LINE__);
            const auto it = m_spine_map.find(key);
            if (it != m_spine_map.end())
                result = it->second;
            else if (record)
                recorded.push_back(cur);
            // Nothing above a spine tap is searched. Without an entry the result stays the default
            // hop, which is then also what gets recorded.
            break;
        }
        if (lock.owns_lock()) lock.unlock();
        const unsigned int next = l_get_first_fanin(cur, route, *m_block_db);
        if (next == DEV_ILLEGAL_GLOBAL_ID) {
            // Tells the caller that the default hop comes from a broken walk and must not be kept.
            clean = false;
            RTM_DEV_ASSERT(false, "No fanin for %s", l_get_gid_string(cur, m_die_info).c_str());
            break;
        }
        cur = next;
    }
    if (l_ev()) RTM_DBG::msg("    Found %s", l_get_re_hop_id_string(result, re_hop_mgr, m_die_info).c_str());

    if (!recorded.empty()) {
        if (!update_on_lookup) l_internal_error("RTM_CFG::RTM_CLOCK_MAP_UPDATE_MAP_ON_LOOKUP", __LINE__);
        // Entries are written after the walk because the result is not known before. One lock
        // covers the whole batch, so no lookup sees half of it.
        std::lock_guard<tbb::mutex> lock(m_mutex);
        // No lookup keeps or reads walk answers while lookups record.
        forget_walks();
        for (const unsigned int gid : recorded) {
            const int kind = l_get_dev_element_enum(gid, m_die_info);
            if (kind == l_rowclk_tapoff_kind) {
                std::vector<int>& vec =
                    m_rowclk_vec_map[l_get_block_id_from_rowclk_tapoff(gid, *m_block_db, m_die_info)];
                // Tested again, since another thread may have filled the vector after this walk
                // looked. The first stored hop stays. The single entry serves the whole block,
                // because find_nearest_valid_offset returns 0 for every offset when the size is 1.
                if (vec.empty()) {
                    vec.assign(1, result);
                    if (l_ev()) {
                        RTM_DBG::msg("Updating empty vec %s with %s", l_get_gid_string(gid, m_die_info).c_str(),
                                     l_get_re_hop_id_string(result, re_hop_mgr, m_die_info).c_str());
                    }
                }
            } else if (kind == l_spine_tap_kind) {
                const SPINE_TAP_MUX key = get_spine_tap_mux(gid, *m_block_db);
                if (key == INVALID_SPINE_TAP_MUX) l_internal_error("spine_tap_mux != INVALID_SPINE_TAP_MUX", __LINE__);
                // The same rule as for the vectors: a hop stored in the meantime is not
                // overwritten.
                if (!m_spine_map.exists(key)) {
                    m_spine_map.insert(key, result);
                    if (l_ev()) {
                        RTM_DBG::msg("Updating spine_map %s with %s", l_get_gid_string(gid, m_die_info).c_str(),
                                     l_get_re_hop_id_string(result, re_hop_mgr, m_die_info).c_str());
                    }
                }
            }
        }
    }
    return result;
}

// Returns an index into the vector, not a hop. Take {7, INVALID_ID, 9}: offset 0 gives 0, offset 5
// is cut to the last index 2, and offset 1 hits the gap. With the fill-in option on, a gap is an
// internal error. With it off, the search widens to both sides and tries the upper one first, so
// offset 1 gives 2, although index 0 is just as near.
int RTM_LOCATION_MAP_T10::find_nearest_valid_offset(int base_offset, const std::vector<int>& re_hop_vec)
{
    if (re_hop_vec.empty()) l_internal_error("!re_hop_vec.empty()", __LINE__);
    if (base_offset < 0) l_internal_error("base_offset >= 0", __LINE__);
    const int size = static_cast<int>(re_hop_vec.size());
    if (base_offset >= size) return size - 1;
    if (re_hop_vec[static_cast<size_t>(base_offset)] != KGL::INVALID_ID) return base_offset;
    // A lone entry is accepted even if it is INVALID_ID. Recording can create such a vector when
    // the default hop itself is invalid.
    if (size == 1) return 0;
    if (l_fill_in_vec_on()) l_internal_error("Current sclk_vec entry is not valid", __LINE__);
    for (int d = 1; d < size; ++d) {
        const int up = base_offset + d;
        const int down = base_offset - d;
        // Stops once both sides have left the vector: with offset 1 and size 3, distance 2 gives 3
        // and -1.
        if (up >= size && down < 0) break;
        if (up < size && re_hop_vec[static_cast<size_t>(up)] != KGL::INVALID_ID) return up;
        if (down >= 0 && re_hop_vec[static_cast<size_t>(down)] != KGL::INVALID_ID) return down;
    }
    l_internal_error("Failed to find entry in map", __LINE__);
}

// The sector map is keyed by leaf hop, so the complete leaf lookup runs first, with its caches and
// its recording. No leaf, an empty sector map and a leaf without a sector all give -1.
int RTM_LOCATION_MAP_T10::get_sector_clock_re_gid_from_slot(const RTM_DRIX_SLOT& slot,
                                                            const TDB_RE_HOP_MANAGER* re_hop_mgr,
                                                            const RTM_DRIX_SLOT_MGR& slot_mgr, bool update)
{
    if (l_ev()) RTM_DBG::msg("  Looking up sector gid for clock leaf %s", slot.get_detailed_string(slot_mgr).c_str());
    const int leaf = get_leaf_clock_re_hop_id_from_slot(slot, re_hop_mgr, slot_mgr, update);
    if (leaf == KGL::INVALID_ID || m_leaf_clock_to_sector_map.empty()) return -1;
    const auto it = m_leaf_clock_to_sector_map.find(leaf);
    if (it == m_leaf_clock_to_sector_map.end()) return -1;
    return static_cast<int>(it->second);
}

// ---------------------------------------------------------------------------
// Owner lookups
// ---------------------------------------------------------------------------

namespace {
void l_no_t10_map_line(const CDB_ATOM_OTERM* clock_oterm, const RTM_DRIX_SLOT& slot, const RTM_DRIX_SLOT_MGR& slot_mgr)
{
    if (l_v()) {
        RTM_DBG::msg("INFO: clock oterm %s not found in the t10 clock map for slot %s",
                     l_oterm_path(clock_oterm).c_str(), slot.get_string(slot_mgr).c_str());
    }
}

const TDB_RE_HOP_MANAGER* l_hop_mgr(const RTM_FLOW_STATE* flow_state)
{
    const TDB_NETLIST* netlist = flow_state->tdb_netlist();
    RTM_ASSERT(netlist != nullptr);
    return &netlist->get_re_hop_manager();
}
}  // namespace

CLOCK_DATA RTM_NEAREST_CLOCK_MAP::get_nearest_clock_data_t10(const CDB_ATOM_OTERM* clock_oterm,
                                                             const RTM_DRIX_SLOT& slot, bool /*verbose*/) const
{
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    RTM_ASSERT(slot_mgr != nullptr);
    RTM_LOCATION_MAP_T10* map = find_t10_clock_map(clock_oterm);
    if (map == nullptr) {
        l_no_t10_map_line(clock_oterm, slot, *slot_mgr);
        return s_invalid_clock_data;
    }
    // Passing true allows this lookup to record, which still needs the option. The leaf travels on
    // as unsigned, so a reader has to cast it back to int before comparing it with a hop id, as
    // the dump does.
    const int leaf = map->get_leaf_clock_re_hop_id_from_slot(slot, l_hop_mgr(m_flow_state), *slot_mgr, true);
    return CLOCK_DATA(static_cast<unsigned int>(leaf));
}

int RTM_NEAREST_CLOCK_MAP::get_sector_clock_re_gid_from_slot_t10(const CDB_ATOM_OTERM* clock_oterm,
                                                                 const RTM_DRIX_SLOT& slot) const
{
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    RTM_ASSERT(slot_mgr != nullptr);
    RTM_LOCATION_MAP_T10* map = find_t10_clock_map(clock_oterm);
    if (map == nullptr) {
        l_no_t10_map_line(clock_oterm, slot, *slot_mgr);
        return -1;
    }
    // Follows the same path as the nearest-clock lookup, but a clock term without a map answers -1
    // here.
    return map->get_sector_clock_re_gid_from_slot(slot, l_hop_mgr(m_flow_state), *slot_mgr, true);
}

int RTM_NEAREST_CLOCK_MAP::get_sector_clock_re_gid_from_slot(const CDB_ATOM_OTERM* clock_oterm,
                                                             const RTM_DRIX_SLOT& slot) const
{
    // With the cross-sector option off, or without a t10 map, the answer is -1 before any map is
    // touched.
    if (!CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK.m_value || !m_use_t10_clock_map) return -1;
    // The t10 variant takes the term as it comes, so the conversion has to happen here.
    // Pre-caching converts in the same way, which lets both find the same map. A null term is
    // passed on as null.
    if (clock_oterm != nullptr) clock_oterm = rtm_get_equivalent_non_hierarchical_oterm(clock_oterm);
    return get_sector_clock_re_gid_from_slot_t10(clock_oterm, slot);
}

// ---------------------------------------------------------------------------
// The present leaf of a slot
// ---------------------------------------------------------------------------

namespace {
const TDB_NODE* l_host_node(RNL_NODE_P node)
{
    if (node == nullptr) return nullptr;
    // A node handle refers either to an rtm node, which knows its tdb node, or to a tdb node
    // directly.
    return node.is_rtm() ? node.get_rtm_node()->get_tdb_node() : node.get_tdb_node();
}
}  // namespace

// Reads the hop that clocks the register in the timing netlist instead of asking the clock map.
// The slot id is also the id of the anchor node; from there the path goes to the keeper, its clock
// edge and the source node of that edge. An FF slot whose keeper is no longer a register has no
// such edge and uses the saved hop.
int RTM_NEAREST_CLOCK_MAP::get_pre_existing_leaf_clk_re_hop_from_slot(const RTM_DRIX_SLOT& slot,
                                                                      const RTM_TDB_NETLIST_MGR* rtm_tdb_netlist_mgr,
                                                                      const RTM_DRIX_SLOT_MGR& drix_slot_mgr)
{
    const RNL_NETLIST* rnl = drix_slot_mgr.rnl_netlist();
    RTM_ASSERT(rnl != nullptr);
    const RNL_NODE_P anchor_node = rnl->find_node(slot.get_id());
    if (anchor_node == nullptr) l_internal_error("anchor_node != nullptr", __LINE__);
    const RNL_NODE_P rnl_node = drix_slot_mgr.get_keeper_site_from_anchor_node(anchor_node);
    if (rnl_node == nullptr) l_internal_error("rnl_node != nullptr", __LINE__);

    if (slot.get_type() == RTM_NODE_TYPE_FF && !rnl_node.is_reg()) {
        // A slot converted to combinational form: the clock hop saved for
        // it before the conversion.
        RTM_ASSERT(rtm_tdb_netlist_mgr != nullptr);
        const RTM_INVARIANT_OTERM& inv = slot.get_invariant_oterm();
        // Only a plain slot finds the saved hop under its own id. For a pseudo type, the code
        // below goes from the atom to its FF output term and that term's node, and builds the FF
        // slot whose id is used instead.
        if (!inv.is_pseudo_type()) return rtm_tdb_netlist_mgr->get_original_node_info(slot.get_id()).m_clk_re_hop_id;
        // A clock-enable loop-back or Q-feedback slot: the plain FF slot of
        // the same register.
        RTM_DRIX_SLOT ff_slot;
        const CDB_ATOM_NODE* atom = slot.get_atom_node(drix_slot_mgr);
        if (!(atom && atom->is_ff())) l_internal_error("atom && atom->is_ff()", __LINE__);
        const CDB_ATOM_OTERM* oterm = RTM_DRIX_SLOT_MGR::get_ff_oterm_from_atom(atom);
        if (!(oterm->get_my_node() && oterm->get_my_node()->is_ff()))
            l_internal_error("oterm->get_my_node() && oterm->get_my_node()->is_ff()", __LINE__);
        const TDB_NETLIST* netlist = drix_slot_mgr.tdb_netlist();
        RTM_ASSERT(netlist != nullptr);
        const TDB_NODE* tdb_node = netlist->get_tdb_node_from_oterm(oterm);
        RNL_NODE_P the_node(tdb_node);
        // Anchor nodes belong to the netlist in use, so with an rtm netlist the tdb node is first
        // exchanged for its rtm counterpart.
        if (drix_slot_mgr.rtm_netlist() != nullptr)
            the_node = RNL_NODE_P(drix_slot_mgr.rtm_netlist()->rtm_node_from_tdb_node(tdb_node));
        if (the_node == nullptr) l_internal_error("the_node", __LINE__);
        if (drix_slot_mgr.is_node_anchor_site(the_node))
            ff_slot.init_drix_slot_from_anchor_node(the_node, nullptr, nullptr, nullptr, DEV_ILLEGAL_GLOBAL_ID,
                                                    drix_slot_mgr);
        return rtm_tdb_netlist_mgr->get_original_node_info(ff_slot.get_id()).m_clk_re_hop_id;
    }

    if (!rnl_node.is_reg()) l_internal_error("rnl_node->is_reg()", __LINE__);
    const TDB_NETLIST* netlist = drix_slot_mgr.tdb_netlist();
    RTM_ASSERT(netlist != nullptr);
    const TDB_NODE* keeper = l_host_node(rnl_node);
    const TDB_EDGE* clk_edge = get_clock_edge_from_keeper(keeper, netlist, drix_slot_mgr.drix_util());
    // A missing edge gives a null source node, so the one test below covers both cases.
    const TDB_NODE* clk_node = clk_edge == nullptr ? nullptr : clk_edge->get_src_node(netlist);
    if (clk_node == nullptr) l_internal_error("clk_node != NULL", __LINE__);
    return clock_tdb_node_to_clock_re_hop_id(netlist, clk_node);
}

// Climbs the parent hops from the present leaf to the first tap-off and reports its x/y. xy is
// written only when true is returned. No leaf, a deleted hop, an illegal gid or the end of the
// parents all lead to a developer assertion and false.
bool RTM_NEAREST_CLOCK_MAP::get_tapoff_location_from_slot(const RTM_DRIX_SLOT& slot, std::pair<int, int>& xy,
                                                          const RTM_TDB_NETLIST_MGR* rtm_tdb_netlist_mgr,
                                                          const RTM_DRIX_SLOT_MGR& drix_slot_mgr)
{
    RTM_ASSERT(rtm_tdb_netlist_mgr != nullptr && rtm_tdb_netlist_mgr->tdb_netlist() != nullptr);
    const int leaf = get_pre_existing_leaf_clk_re_hop_from_slot(slot, rtm_tdb_netlist_mgr, drix_slot_mgr);
    if (leaf == KGL::INVALID_ID) {
        RTM_DEV_ASSERT(false, "No clock re for %s", slot.get_string(drix_slot_mgr).c_str());
        return false;
    }
    const TDB_RE_HOP_MANAGER& hops = rtm_tdb_netlist_mgr->tdb_netlist()->get_re_hop_manager();
    const DYGR_DIE_INFO* die = l_get_die_info();
    for (int hop = leaf; hop != KGL::INVALID_ID; hop = hops.get_parent(hop)) {
        // Tested before the gid is read, so nothing is taken from a deleted hop.
        if (hops.is_deleted(hop)) break;
        const unsigned int gid = hops.get_gid(hop);
        if (gid == DEV_ILLEGAL_GLOBAL_ID) break;
        if (l_get_dev_element_enum(gid, die) == l_rowclk_tapoff_kind) {
            xy = l_get_gid_x_y(gid, die);
            return true;
        }
    }
    RTM_DEV_ASSERT(false, "No clock re for %s", slot.get_string(drix_slot_mgr).c_str());
    return false;
}

// ---------------------------------------------------------------------------
// Pre-caching and the slot delays
// ---------------------------------------------------------------------------

void RTM_LOCATION_MAP_T10::pre_cache_leaf_clock_re_hop_id_from_slot(const RTM_DRIX_SLOT& slot,
                                                                    const TDB_RE_HOP_MANAGER* re_hop_mgr,
                                                                    const RTM_DRIX_SLOT_MGR& slot_mgr, bool update)
{
    // Has to walk: the cached lookup would, with pre-caching on, read the very cache that is being
    // filled here.
    const int hop = get_leaf_clock_re_hop_id_from_slot_no_cache(slot, re_hop_mgr, slot_mgr, update);
    const int id = slot.get_id();
    const unsigned long long num_slot_ids = slot_mgr.get_num_slot_ids();
    if (m_use_hash_cache) {
        // The hash may hold a share of all slots. With 10 percent and 2000 slot ids the limit is
        // 200: entries go into the hash while it holds fewer than 200, and the next call moves
        // everything to the vector. The size is tested before the insert, so at the limit even an
        // id that is already in the hash causes the switch.
        const int limit = static_cast<int>(CFG::RTM_CLOCK_MAP_HASH_CACHE_MAX_SIZE_PERCENT.m_value / 100.0 *
                                           static_cast<double>(num_slot_ids));
        if (static_cast<long long>(m_leaf_clock_re_hop_id_from_slot_hash_cache.size()) < limit) {
            if (!m_leaf_clock_re_hop_id_from_slot_vec_cache.empty())
                l_internal_error("m_leaf_clock_re_hop_id_from_slot_vec_cache.empty()", __LINE__);
            m_leaf_clock_re_hop_id_from_slot_hash_cache[id] = hop;
            return;
        }
        RTM_DBG::msg("Switching clock-map cache for %s to vector (%u out of %lu)", l_oterm_path(m_clock_oterm).c_str(),
                     m_leaf_clock_re_hop_id_from_slot_hash_cache.size(), static_cast<unsigned long>(num_slot_ids));
        if (!m_leaf_clock_re_hop_id_from_slot_vec_cache.empty())
            l_internal_error("m_leaf_clock_re_hop_id_from_slot_vec_cache.empty()", __LINE__);
        // KGL::INVALID_ID marks ids without a stored leaf. With no slot ids the vector stays empty
        // and the check further down reports it.
        if (num_slot_ids > 0) m_leaf_clock_re_hop_id_from_slot_vec_cache.assign(num_slot_ids, KGL::INVALID_ID);
        // All entries are copied before the hash is cleared. With the flag cleared after that,
        // later calls skip this block and store straight into the vector.
        for (auto it = m_leaf_clock_re_hop_id_from_slot_hash_cache.begin();
             it != m_leaf_clock_re_hop_id_from_slot_hash_cache.end(); ++it)
            l_store(m_leaf_clock_re_hop_id_from_slot_vec_cache, it->first, it->second);
        m_leaf_clock_re_hop_id_from_slot_hash_cache.clear(false, false);
        m_use_hash_cache = false;
    }
    // From here on the vector is the only container: an entry left in the hash would not be found
    // by a lookup any more.
    if (!m_leaf_clock_re_hop_id_from_slot_hash_cache.empty())
        l_internal_error("m_leaf_clock_re_hop_id_from_slot_hash_cache.empty()", __LINE__);
    if (m_leaf_clock_re_hop_id_from_slot_vec_cache.empty())
        l_internal_error("!m_leaf_clock_re_hop_id_from_slot_vec_cache.empty()", __LINE__);
    l_store(m_leaf_clock_re_hop_id_from_slot_vec_cache, id, hop);
}

void RTM_LOCATION_MAP_T10::l_store(std::vector<int>& vec, int slot_id, int hop)
{
    // A negative id would turn into a huge index when cast to size_t.
    RTM_ASSERT(slot_id >= 0);
    // A slot id beyond the switch's count (the count grew since): the
    // vector grows with empty entries.
    if (static_cast<size_t>(slot_id) >= vec.size()) vec.resize(static_cast<size_t>(slot_id) + 1, KGL::INVALID_ID);
    vec[static_cast<size_t>(slot_id)] = hop;
}

namespace {
// Clock terms of one clock transfer in a run-independent order.
struct l_OTERM_LESS
{
    // Sorting by pointer would follow the addresses of the run, so the key is built from node id,
    // usage and index, with -1 for a term without a node. Terms are dereferenced, so null must not
    // enter the set. Two terms with equal keys count as one element.
    bool operator()(const CDB_ATOM_OTERM* a, const CDB_ATOM_OTERM* b) const
    {
        const auto key = [](const CDB_ATOM_OTERM* t) {
            return std::make_tuple(t->get_my_node() == nullptr ? -1 : t->get_my_node()->get_id(),
                                   static_cast<int>(t->get_any_usage_as()), t->get_index());
        };
        return key(a) < key(b);
    }
};
}  // namespace

namespace {
bool l_has_no_location(const RTM_DRIX_SLOT& slot, const RTM_DRIX_SLOT_MGR& mgr)
{
    const RTM_NODE_TYPE type = slot.get_type();
    return (type == RTM_NODE_TYPE_I_TERMINAL || type == RTM_NODE_TYPE_O_TERMINAL || type == RTM_NODE_TYPE_B_TERMINAL) &&
           slot.get_atom_node(mgr) == nullptr;
}
}  // namespace

// Reaches the slots through the edges of the dual graph. Each slot first gets its delay id, then a
// leaf for the clocks of each transfer that is relevant at either end of the edge. The pass closes
// itself with m_pre_cache_released, because what it read from is released at the end.
void RTM_NEAREST_CLOCK_MAP::pre_cache_slot_maps()
{
    if (m_pre_cache_released) {
        // The walk maps of this build are gone: walking again would store
        // the default leaf everywhere. The caches stay as they are.
        RTM_DEV_ASSERT(false, "Clock map already pre-cached; scan it again before pre-caching");
        return;
    }
    GEN_SCOPED_PROFILE_BIN bin("pre_cache_slot_maps", "RTM");
    RTM_DBG::msg("Pre-caching clock-map slot-to-clock-re information");
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    const RTM_DUAL_GRAPH* dual_graph = m_flow_state->dual_graph();
    const RTM_CONSTRAINT_GRAPH* constraint_graph = m_flow_state->constraint_graph();
    RTM_ASSERT(slot_mgr != nullptr && dual_graph != nullptr && constraint_graph != nullptr);
    // The clock-transfer numbering of the run's timing analysis, taken at
    // the first relevant transfer.
    const RTM_DOMAIN_MGR* domain_mgr = nullptr;
    // Fetches the domain manager at the first use and keeps the pointer, so a graph without
    // relevant transfers needs no timing analysis.
    const auto clock_pair = [&](unsigned int ct) {
        if (domain_mgr == nullptr) {
            const RTM_TIMING_ANALYSIS_ITERATOR* analysis = m_flow_state->timing_analysis();
            RTM_ASSERT(analysis != nullptr && analysis->common_timing_analysis() != nullptr);
            domain_mgr = &analysis->common_timing_analysis()->get_domain_mgr();
        }
        return domain_mgr->get_clk_pair(ct);
    };

    // Every entry starts without a delay, also those of an earlier pass.
    m_slot_leaf_clock_re_delay_id_vec.assign(static_cast<size_t>(slot_mgr->get_num_slot_ids()), -1);
    // Holds the terms of one transfer at a time and is emptied after each. A term that belongs to
    // both clocks is stored once, and the fixed order makes the pre-cache calls come in the same
    // sequence in each run.
    std::set<const CDB_ATOM_OTERM*, l_OTERM_LESS> clock_oterms;
    for (unsigned int e = 0; e < dual_graph->get_num_edges(); ++e) {
        const RDG_EDGE& edge = dual_graph->get_edge(e);
        const RTM_DRIX_SLOT slot = slot_mgr->get_slot_from_slot_id(edge.get_drix_slot_id());
        // A terminal slot outside every atom (a clock routing node of the
        // timing netlist) has no location: it holds no register, so it has
        // no clock leaf to cache and keeps no delay.
        if (l_has_no_location(slot, *slot_mgr)) continue;
        // Must happen in this pass, as the gid and x/y maps behind it are cleared below. at()
        // throws for a slot id beyond the count taken above instead of writing past the end.
        m_slot_leaf_clock_re_delay_id_vec.at(static_cast<size_t>(slot.get_id())) =
            get_leaf_clock_re_delay_id_from_slot(slot);
        // The union of both ends, so a shared transfer is handled once: bits 1 and 3 at the source
        // and 3 and 4 at the destination give 1, 3 and 4.
        KTL_BOOL_VECTOR relevant = constraint_graph->get_relevant_cts(edge.get_src_node_id());
        relevant |= constraint_graph->get_relevant_cts(edge.get_dst_node_id());
        for (auto it = KTL_BOOL_VECTOR::set_bit_iterator(relevant, false);
             it != KTL_BOOL_VECTOR::set_bit_iterator(relevant, true); ++it) {
            // A -1 means that this side has no clock. When launch and capture clock are equal, the
            // terms are fetched only once.
            const std::pair<int, int> clocks = clock_pair(*it);
            if (clocks.first != -1)
                for (const CDB_ATOM_OTERM* t : get_clock_oterms(clocks.first)) clock_oterms.insert(t);
            if (clocks.second != -1 && clocks.second != clocks.first)
                for (const CDB_ATOM_OTERM* t : get_clock_oterms(clocks.second)) clock_oterms.insert(t);
            for (const CDB_ATOM_OTERM* t : clock_oterms) pre_cache_leaf_clock_re_hop_id_from_slot(t, slot);
            clock_oterms.clear();
        }
    }
    if (m_use_t10_clock_map) pre_cache_leaf_clock_re_hop_id_from_slot_finalize_t10();
    // The delay maps have served their purpose: each visited slot now holds its delay id, and with
    // pre-caching on get_leaf_clock_re_delay_from_slot reads that instead.
    m_gid_clock_leaf_re_delays_map.clear(false, false);
    m_x_y_clock_leaf_re_delays.clear(false, false);
    m_pre_cache_released = true;
}

void RTM_NEAREST_CLOCK_MAP::pre_cache_leaf_clock_re_hop_id_from_slot(const CDB_ATOM_OTERM* clock_oterm,
                                                                     const RTM_DRIX_SLOT& slot)
{
    // Converted as in the sector lookup. Without the t10 map nothing is stored and the call has no
    // effect.
    if (clock_oterm != nullptr) clock_oterm = rtm_get_equivalent_non_hierarchical_oterm(clock_oterm);
    if (m_use_t10_clock_map) pre_cache_leaf_clock_re_hop_id_from_slot_t10(clock_oterm, slot);
}

void RTM_NEAREST_CLOCK_MAP::pre_cache_leaf_clock_re_hop_id_from_slot_t10(const CDB_ATOM_OTERM* clock_oterm,
                                                                         const RTM_DRIX_SLOT& slot)
{
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    RTM_ASSERT(slot_mgr != nullptr);
    RTM_LOCATION_MAP_T10* map = find_t10_clock_map(clock_oterm);
    // A clock term without a map is no error: the slot is left uncached for it, with a verbose
    // line at most.
    if (map == nullptr) {
        l_no_t10_map_line(clock_oterm, slot, *slot_mgr);
        return;
    }
    map->pre_cache_leaf_clock_re_hop_id_from_slot(slot, l_hop_mgr(m_flow_state), *slot_mgr, true);
}

// A delay stored for the exact gid wins over the one for its x/y. The result is an id into
// m_clock_leaf_re_delays_vec, with -1 for no delay. A miss is logged only on a device with
// m_is_dspf_base_device set, and it raises an assertion there only when pre-caching is off.
RTM_NEAREST_CLOCK_MAP::DELAY_ID
RTM_NEAREST_CLOCK_MAP::get_leaf_clock_re_delay_id_from_slot(const RTM_DRIX_SLOT& slot) const
{
    if (!CFG::RTM_ENABLE_CLOCK_MAP_DELAYS.m_value) return -1;
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    RTM_ASSERT(slot_mgr != nullptr);
    if (l_ev()) RTM_DBG::msg("  Looking up clock delay for %s", slot.get_detailed_string(*slot_mgr).c_str());
    const unsigned int gid = slot.get_global_id(*slot_mgr);
    // The slot must have a location. That is why pre_cache_slot_maps sorts out terminals without
    // an atom before it asks for a delay.
    if (gid == DEV_ILLEGAL_GLOBAL_ID) l_internal_error("gid != DEV_ILLEGAL_GLOBAL_ID", __LINE__);
    const auto by_gid = m_gid_clock_leaf_re_delays_map.find(gid);
    if (by_gid != m_gid_clock_leaf_re_delays_map.end()) return by_gid->second;
    const std::pair<int, int> xy = l_get_gid_x_y(gid, m_die_info);
    const auto by_xy = m_x_y_clock_leaf_re_delays.find(xy);
    if (by_xy != m_x_y_clock_leaf_re_delays.end()) return by_xy->second;
    if (!m_is_dspf_base_device) return -1;
    RTM_DBG::msg("Couldn't find delay for x/y at %d/%d for %s (gid %s)", xy.first, xy.second,
                 slot.get_detailed_string(*slot_mgr).c_str(), l_get_gid_string(gid, m_die_info).c_str());
    if (!CFG::RTM_CLOCK_MAP_PRE_CACHE.m_value) RTM_DEV_ASSERT(false, "Missing delay");
    return -1;
}

MC_MICRO_DELAYS RTM_NEAREST_CLOCK_MAP::get_leaf_clock_re_delay_from_slot(const RTM_DRIX_SLOT& slot,
                                                                         const TDB_RE_HOP_MANAGER* /*re_hop_mgr*/,
                                                                         bool& found) const
{
    // With pre-caching on, pre_cache_slot_maps must have run: the id comes from its vector, and
    // at() throws for a slot id outside it. Otherwise the maps are searched on each call.
    const DELAY_ID id = CFG::RTM_CLOCK_MAP_PRE_CACHE.m_value
                            ? m_slot_leaf_clock_re_delay_id_vec.at(static_cast<size_t>(slot.get_id()))
                            : get_leaf_clock_re_delay_id_from_slot(slot);
    // The zero delays returned here are a placeholder. Callers have to look at found, since zero
    // alone does not show that a delay is missing.
    if (id == -1) {
        found = false;
        return MC_MICRO_DELAYS(0);
    }
    found = true;
    const MC_MICRO_DELAYS delays = m_clock_leaf_re_delays_vec.get(id);
    if (CFG::RTM_CLOCK_MAP_EXTRA_VERBOSE.m_value) {
        const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
        RTM_ASSERT(slot_mgr != nullptr);
        RTM_DBG::msg("Clock delays for %s/%s:", slot.get_detailed_string(*slot_mgr).c_str(),
                     l_get_gid_string(slot.get_global_id(*slot_mgr), m_die_info).c_str());
        for (unsigned long c = 0; c < MC_MICRO_DELAYS::s_num_corners; ++c) {
            const MICRO_DELAYS& d = delays[c];
            RTM_DBG::msg("    [%lu]: %4d %4d %4d %4d", c, d.min_rise, d.min_fall, d.max_rise, d.max_fall);
        }
    }
    return delays;
}

// ---------------------------------------------------------------------------
// The mapping dump
// ---------------------------------------------------------------------------

void RTM_NEAREST_CLOCK_MAP::dump_t10_mappings()
{
    // Compares two routes to the same answer for each register and each clock map: the map asked
    // directly, and the owner's lookup by clock term. A difference gets a line marked with ***,
    // where (old) is the owner's answer and (new) the map's own. The walk needs at least one map
    // to work on.
    if (m_t10_clock_map.empty()) l_internal_error("!m_t10_clock_map.empty()", __LINE__);
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    RTM_ASSERT(slot_mgr != nullptr);
    const RNL_NETLIST* rnl = slot_mgr->rnl_netlist();
    RTM_ASSERT(rnl != nullptr);
    const TDB_RE_HOP_MANAGER* hops = l_hop_mgr(m_flow_state);
    RTM_DBG::msg("Dumping t10 clock mapping information:");
    const RTM_NETLIST* rtm_netlist = rnl->get_rtm_netlist();
    const TDB_NETLIST* tdb_netlist = rnl->get_tdb_netlist();
    // The ids tried are those of the rtm netlist if there is one, else those of the tdb netlist.
    // Ids without a node are skipped in the loop.
    const int count = rtm_netlist != nullptr ? rtm_netlist->get_num_nodes() : tdb_netlist->get_node_count();
    for (int id = 0; id < count; ++id) {
        const RNL_NODE_P node = rnl->find_node(id);
        if (node == nullptr || !slot_mgr->is_node_keeper_site(node)) continue;
        const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, node, *slot_mgr);
        // A slot of type RE is dumped even if its node is not a register; of the other keepers
        // only registers are.
        if (slot.get_type() != RTM_NODE_TYPE_RE && !node.is_reg()) continue;
        const std::string name = node.get_string_name(rnl);
        const std::string gid_text = l_get_gid_string(slot.get_global_id(*slot_mgr), m_die_info);
        for (auto it = m_t10_clock_map.begin(); it != m_t10_clock_map.end(); ++it) {
            const CDB_ATOM_OTERM* clock_oterm = it->first;
            const std::string clock_path = l_oterm_path(clock_oterm);
            const int hop = it->second->get_leaf_clock_re_hop_id_from_slot(slot, hops, *slot_mgr, true);
            // Each dumped slot must have a leaf in every map, so a slot that ends at an invalid
            // default hop stops the dump.
            if (hop == KGL::INVALID_ID) l_internal_error("clk_re_hop_id != KGL::INVALID_ID", __LINE__);
            RTM_DBG::msg("  Found %s for %s [%s] [clock %s]", l_get_re_hop_id_string(hop, hops, m_die_info).c_str(),
                         name.c_str(), gid_text.c_str(), clock_path.c_str());
            // The map key is converted first because the lookups below expect the non-hierarchical
            // term.
            const CDB_ATOM_OTERM* equivalent =
                clock_oterm == nullptr ? nullptr : rtm_get_equivalent_non_hierarchical_oterm(clock_oterm);
            // The owner's answer is unsigned and is cast back to int, so that it can be compared
            // with hop.
            const int pub = m_use_t10_clock_map
                                ? static_cast<int>(get_nearest_clock_data_t10(equivalent, slot, true).get())
                                : static_cast<int>(get_nearest_clock_data_manhatan(equivalent, slot, true).get());
            RTM_DBG::msg("  --> Found %s", l_get_re_hop_id_string(pub, hops, m_die_info).c_str());
            if (pub != hop) {
                RTM_DBG::msg("  *** diff: (old) %s vs %s (new) for %s [%s] [clock %s]",
                             l_get_re_hop_id_string(pub, hops, m_die_info).c_str(),
                             l_get_re_hop_id_string(hop, hops, m_die_info).c_str(), name.c_str(), gid_text.c_str(),
                             clock_path.c_str());
            }
        }
    }
}
