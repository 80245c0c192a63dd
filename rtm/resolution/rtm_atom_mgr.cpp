/*
 * Records which slots become registers or are bypassed, then turns those records into edits of the
 * host's atom netlist. The recording methods fill a map from slot id to records. The application
 * step sorts the slots by kind, checks the records, reserves memory and runs the conversion steps
 * in a fixed order. Slot entries, built from that map on several threads, hold slots and names
 * worked out ahead, and are handed out only while an application runs. New and modified atoms sit
 * in sets that list them by id. Outside early retiming, timing nodes that refer to vanished atoms
 * are reset at the end.
 */
#include "rtm/resolution/rtm_atom_mgr.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include "host/cdb/cdb_re_routing.h"
#include "host/cfg/cfg.h"
#include "host/cga/cga.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/ffv/ffv.h"
#include "host/gen/gen_path.h"
#include "host/hdb/hdb.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "host/put/put_ranges.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

namespace {

using CFG = RTM_CFG;

// Read during static initialisation, so the value is fixed before any manager exists.
const bool l_drix_marked_always_placeholder = ::cfg_is_on("drix_marked_always_placeholder", false);

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// The project path and the sub-directory with exactly one '/' between them.
std::string l_join_dir(const std::string& base, const char* sub)
{
    if (base.empty() || base.back() == '/') return base + sub;
    return base + "/" + sub;
}

// Whether the name's path (its levels from the top-level instance down,
// joined by '|') is `path`; compared level by level from the end.
bool l_is_name_path(const HDB_INSTANCE_NAME* iname, std::string_view path)
{
    // `end` is the length of the path still unmatched. For "a|b|c", matching "c" and its bar
    // leaves 3, matching "b" and its bar leaves 1, and the top level "a" leaves 0, which is a
    // match.
    size_t end = path.size();
    for (const HDB_INSTANCE_NAME* n = iname; n != nullptr && !n->is_hierarchy_root(); n = n->get_parent()) {
        const std::string_view unit = n->get_unit_name_str();
        // The size test comes first because end - unit.size() is unsigned and would wrap for a
        // unit longer than the rest of the path.
        if (unit.size() > end || path.compare(end - unit.size(), unit.size(), unit) != 0) return false;
        end -= unit.size();
        // The top level must use up the whole path: for "x|a|b" and a name a|b, two characters
        // remain and the result is false.
        if (n->is_top_level()) return end == 0;
        if (end == 0 || path[end - 1] != '|') return false;
        --end;
    }
    // Reached for a null name, or when the levels run out before a top-level instance is met.
    return false;
}

long long l_int_stat(const char* name)
{
    // A linear search by text. A name that is not in the table ends in an internal error and not
    // in a zero count.
    for (int i = 0; i < RTM_STATS::NUM_INT_STATS; ++i)
        if (std::strcmp(RTM_STATS::INT_STATS_NAMES[i], name) == 0) return RTM_STATS::INT_STATS[i].load();
    l_internal_error("unknown run statistic", __LINE__);
}

}  // namespace

// ---------------------------------------------------------------------------
// Atom sets
// ---------------------------------------------------------------------------

namespace {

// Whether the atom goes to the table: an atom of a netlist by its id (below
// the netlist's id bound); another one only when its id is near the table,
// so that a few loose atoms with large ids do not make a large table.
bool l_table_atom(const CDB_ATOM_NODE* atom, size_t table, size_t size)
{
    const int id = atom->get_id();
    if (id < 0) return false;
    const CDB_ATOM_NETLIST* netlist = atom->get_parent_netlist();
    if (netlist != nullptr && id < netlist->get_id_bound()) return true;
    // With 1000 atoms in the set and a table of 5000 places the limit is max(5000, 8096) = 8096.
    // It never lies below the table's size, so an atom already in the table is looked for there
    // again.
    return static_cast<size_t>(id) < std::max(table, 4 * size + 4096);
}

}  // namespace

// An atom lives either in the table, at the place of its id, or in m_others, and m_size counts
// both. m_others takes atoms whose id is unsuitable for the table and atoms whose place is held by
// a different atom with the same id. Returns false for an atom already in the set.
bool RTM_ATOM_ID_SET::insert(CDB_ATOM_NODE* atom)
{
    if (l_table_atom(atom, m_by_id.size(), m_size)) {
        const size_t at = static_cast<size_t>(atom->get_id());
        // At least doubles the table, so that rising ids do not cause a resize at each insert: id
        // 150 with 100 places gives max(151, 200) = 200.
        if (at >= m_by_id.size()) m_by_id.resize(std::max(at + 1, 2 * m_by_id.size()), nullptr);
        if (m_by_id[at] == atom) return false;
        // The atom may have gone to m_others while the table was still too small for its id.
        // Without this test it would be stored and counted twice.
        if (m_by_id[at] == nullptr && (m_others.empty() || !m_others.exists(atom))) {
            m_by_id[at] = atom;
            ++m_size;
            return true;
        }
    }
    if (!m_others.insert(atom).second) return false;
    ++m_size;
    return true;
}

// Only grows the table; m_size stays as it is. The added places are set to null here because null
// is what marks a place as free for insert and sorted.
void RTM_ATOM_ID_SET::reserve(size_t ids)
{
    const size_t old = m_by_id.size();
    if (ids <= old) return;
    m_by_id.resize(ids);
    put_fill(m_by_id.data() + old, ids - old, static_cast<CDB_ATOM_NODE*>(nullptr));
}

// Compares the pointer and not just the id, so a different atom with the same id stays in the set.
// The place becomes null and the table keeps its length.
bool RTM_ATOM_ID_SET::erase(CDB_ATOM_NODE* atom)
{
    const int id = atom->get_id();
    if (id >= 0 && static_cast<size_t>(id) < m_by_id.size() && m_by_id[static_cast<size_t>(id)] == atom) {
        m_by_id[static_cast<size_t>(id)] = nullptr;
        --m_size;
        return true;
    }
    if (m_others.empty() || m_others.erase(atom) == 0) return false;
    --m_size;
    return true;
}

bool RTM_ATOM_ID_SET::exists(const CDB_ATOM_NODE* atom) const
{
    const int id = atom->get_id();
    if (id >= 0 && static_cast<size_t>(id) < m_by_id.size() && m_by_id[static_cast<size_t>(id)] == atom) return true;
    return !m_others.empty() && m_others.exists(const_cast<CDB_ATOM_NODE*>(atom));
}

void RTM_ATOM_ID_SET::clear()
{
    m_by_id.clear();
    m_others.clear();
    m_size = 0;
}

// Walking the table gives ascending ids without a sort; only m_others has to be sorted. The order
// therefore follows atom ids and not pointer values.
std::vector<CDB_ATOM_NODE*> RTM_ATOM_ID_SET::sorted() const
{
    std::vector<CDB_ATOM_NODE*> list;
    list.reserve(m_size);
    for (CDB_ATOM_NODE* atom : m_by_id)
        if (atom != nullptr) list.push_back(atom);
    if (m_others.empty()) return list;
    // The others by id, merged in; the table's atom first of equal ids.
    std::vector<std::pair<int, CDB_ATOM_NODE*>> keyed;
    keyed.reserve(m_others.size());
    for (CDB_ATOM_NODE* atom : m_others) keyed.emplace_back(atom->get_id(), atom);
    std::sort(keyed.begin(), keyed.end(),
              [](const std::pair<int, CDB_ATOM_NODE*>& a, const std::pair<int, CDB_ATOM_NODE*>& b) {
                  return a.first < b.first;
              });
    std::vector<CDB_ATOM_NODE*> merged;
    merged.reserve(m_size);
    size_t k = 0;
    // The strict comparison keeps the table's atom ahead of others with an equal id: table ids 2
    // and 5 with others 3 and 5 give 2, 3, the table's 5, then the other 5.
    for (CDB_ATOM_NODE* atom : list) {
        while (k < keyed.size() && keyed[k].first < atom->get_id()) merged.push_back(keyed[k++].second);
        merged.push_back(atom);
    }
    for (; k < keyed.size(); ++k) merged.push_back(keyed[k].second);
    return merged;
}

// ---------------------------------------------------------------------------
// The manager
// ---------------------------------------------------------------------------

bool RTM_ATOM_MGR::drix_marked_always_placeholder() { return l_drix_marked_always_placeholder; }

// The verification directory is chosen here once, so the flow state must already know whether it
// is in early retiming when the manager is constructed.
RTM_ATOM_MGR::RTM_ATOM_MGR(RTM_FLOW_STATE* flow_state) : m_flow_state(flow_state), m_cga(cga_current_interface())
{
    RTM_ASSERT(m_flow_state != nullptr);
    m_early_retime_onespin_legacy = ::cfg_is_on("rtm_early_retime_onespin_legacy", false);
    m_fv_dir =
        l_join_dir(gen_get_project_dir_path(),
                   m_flow_state->is_in_early_rtm() ? "verification/planned/early_retimed" : "verification/retimed");
}

// Reads the flow state, which therefore has to outlive the manager.
RTM_ATOM_MGR::~RTM_ATOM_MGR()
{
    if (m_flow_state->is_in_early_rtm())
        RTM_DBG::msg("Closing down RTM_ATOM_MGR: Created %d FF, %d LUTs, %d unknown.  Deleted/Bypassed %d atoms.",
                     m_num_ff_created, m_num_lut_created, m_num_unknown_created, m_num_deleted_or_bypassed);
}

// The index by id is reset through the old entries before they are dropped, so only the places in
// use are touched. Pending name bookings are discarded here, whereas make_slot_entries flushes
// them.
void RTM_ATOM_MGR::clear()
{
    m_slot_entries_live = false;
    for (const SLOT_ENTRY& entry : m_slot_entries) m_slot_entry_of_id[static_cast<size_t>(entry.m_id)] = -1;
    m_slot_entries.clear();
    m_slot_names.clear();
    m_slot_names_size = 0;
    m_slot_to_convert_info_vec_hash.clear();
    m_routing_gid_to_slot_hash.clear();
    m_lab_gid_to_slot_hash.clear();
    m_ff_slots.clear();
    m_ff_ce_loops.clear();
    m_ff_qfbks.clear();
    m_iterm_slots.clear();
    m_tdb_name_to_hdb_name_hash.clear();
    m_pending_tdb_names.clear();
    m_pending_tdb_bookings.clear();
    m_modified_atoms.clear();
    m_new_atoms.clear();
}

// ---------------------------------------------------------------------------
// Recording
// ---------------------------------------------------------------------------

void RTM_ATOM_MGR::add_convert_info(const RTM_DRIX_SLOT& slot, const RTM_DRIX_CONVERT_INFO& info)
{
    // The first record of a slot creates its vector and returns; the capacity test below applies
    // from the second record on.
    const bool verbose = CFG::RTM_ATOM_MGR_EXTRA_VERBOSE.m_value;
    auto iter = m_slot_to_convert_info_vec_hash.find(slot.get_id());
    if (iter == m_slot_to_convert_info_vec_hash.end()) {
        if (verbose) RTM_DBG::msg("Create info_vec and add info to info_vec");
        m_slot_to_convert_info_vec_hash.insert(slot.get_id(), std::vector<RTM_DRIX_CONVERT_INFO>{info});
        return;
    }
    if (verbose) RTM_DBG::msg("Add info to info_vec");
    std::vector<RTM_DRIX_CONVERT_INFO>& info_vec = iter->second;
    info_vec.push_back(info);

    // With checkpoints, in early retiming or with more than one base register per node, a slot's
    // record count is not held against the edge capacity.
    if (CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value || m_flow_state->is_in_early_rtm() ||
        CFG::RTM_BASE_NUM_REG_PER_NODE.m_value > 1)
        return;
    const RTM_DUAL_GRAPH* dual_graph = m_flow_state->dual_graph();
    RTM_ASSERT(dual_graph != nullptr);
    const int edge_id = dual_graph->find_edge(slot);
    if (edge_id < 0 || !dual_graph->is_valid_edge_id(static_cast<unsigned int>(edge_id)))
        l_internal_error("is_valid_edge_id(edge_id)", __LINE__);
    const int capacity = static_cast<signed char>(dual_graph->get_edge(edge_id).get_reg_capacity());
    // The new record is already in the vector, so the size includes it: with capacity 2, the third
    // record makes 3 and raises the error.
    if (static_cast<int>(info_vec.size()) > capacity) l_internal_error("Too many registers in this slot", __LINE__);
}

// Keeps the slot and its one record in the map and only clears the register mark, so later steps
// still find the slot. restore_ff_as_reg can put a register record back.
void RTM_ATOM_MGR::bypass_ff(const RTM_DRIX_SLOT& slot)
{
    auto iter = m_slot_to_convert_info_vec_hash.find(slot.get_id());
    RTM_ASSERT(iter != m_slot_to_convert_info_vec_hash.end());
    RTM_ASSERT(iter->second.size() == 1);
    iter->second[0].set_is_reg(false);
}

// Replaces the whole record, whatever its register mark was. The slot must already be in the map
// with exactly one record.
void RTM_ATOM_MGR::restore_ff_as_reg(const RTM_DRIX_SLOT& slot, const RTM_DRIX_CONVERT_INFO& info)
{
    auto iter = m_slot_to_convert_info_vec_hash.find(slot.get_id());
    RTM_ASSERT(iter != m_slot_to_convert_info_vec_hash.end());
    std::vector<RTM_DRIX_CONVERT_INFO>& convert_info_vec = iter->second;
    RTM_ASSERT(convert_info_vec.size() == 1);
    convert_info_vec[0] = info;
}

// Stricter than restore_ff_as_reg: the record being replaced must still be marked as a register,
// so a bypassed slot fails the assertion.
void RTM_ATOM_MGR::register_re(const RTM_DRIX_SLOT& slot, const RTM_DRIX_CONVERT_INFO& info)
{
    auto iter = m_slot_to_convert_info_vec_hash.find(slot.get_id());
    RTM_ASSERT(iter != m_slot_to_convert_info_vec_hash.end());
    std::vector<RTM_DRIX_CONVERT_INFO>& convert_info_vec = iter->second;
    RTM_ASSERT(convert_info_vec.size() == 1);
    RTM_ASSERT(convert_info_vec[0].get_is_reg());
    convert_info_vec[0] = info;
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

std::vector<CDB_ATOM_NODE*> RTM_ATOM_MGR::get_new_atoms() const { return m_new_atoms.sorted(); }

std::vector<CDB_ATOM_NODE*> RTM_ATOM_MGR::get_modified_atoms() const { return m_modified_atoms.sorted(); }

// Counts records and not slots: a routing-element slot with three records adds 3. Every such slot
// must be non-empty and start with a register record, so this does not suit a map that holds
// bypassed routing elements.
int RTM_ATOM_MGR::count_num_re_ff_slots()
{
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    int count = 0;
    for (const auto& entry : m_slot_to_convert_info_vec_hash) {
        const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(entry.first);
        if (slot.get_type() != RTM_NODE_TYPE_RE) continue;
        const std::vector<RTM_DRIX_CONVERT_INFO>& convert_info_vec = entry.second;
        RTM_ASSERT(!convert_info_vec.empty());
        RTM_ASSERT(convert_info_vec[0].get_is_reg());
        count += static_cast<int>(convert_info_vec.size());
    }
    return count;
}

// Sorts the recorded slots into one container per kind for the conversion steps. The containers
// are emptied first, so it can run again after the map has changed.
void RTM_ATOM_MGR::populate_gid_to_slot_hash()
{
    m_routing_gid_to_slot_hash.clear();
    m_lab_gid_to_slot_hash.clear();
    m_iterm_slots.clear();
    m_ff_slots.clear();
    m_free_ff_slots.clear();
    m_ff_ce_loops.clear();
    m_ff_qfbks.clear();

    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const unsigned int num_entries = m_slot_to_convert_info_vec_hash.size();
    make_slot_entries();
    for (const SLOT_ENTRY& entry : m_slot_entries) {
        // An entry whose slot could not be made on the worker threads is resolved again here, so
        // that the failure surfaces on this thread and in the usual order.
        const RTM_DRIX_SLOT slot = entry.m_made ? entry.m_slot : slot_mgr.get_slot_from_slot_id(entry.m_id);
        switch (slot.get_type()) {
            case RTM_NODE_TYPE_FF: {
                const RTM_INVARIANT_OTERM& oterm = slot.get_invariant_oterm();
                if (oterm.m_type == RTM_INVARIANT_OTERM::ce_loop_type ||
                    oterm.m_type == RTM_INVARIANT_OTERM::qfbk_type) {
                    // These two kinds are kept as atoms and not as slot ids, so the atom has to
                    // exist already.
                    CDB_ATOM_NODE* atom = slot.get_atom_node(slot_mgr);
                    RTM_ASSERT(atom != nullptr);
                    if (oterm.m_type == RTM_INVARIANT_OTERM::ce_loop_type)
                        m_ff_ce_loops.insert(atom);
                    else
                        m_ff_qfbks.insert(atom);
                } else {
                    m_ff_slots.push_back(entry.m_id);
                }
                break;
            }
            case RTM_NODE_TYPE_ITERM:
                m_iterm_slots.push_back(entry.m_id);
                break;
            case RTM_NODE_TYPE_RE: {
                RTM_ASSERT(slot.is_dev_global_id());
                // The top bit of the gid picks the map: 0x80000012 goes to the routing map, 0x12
                // to the LAB map. Each gid may belong to one slot only; a second slot with the
                // same gid is an internal error.
                const unsigned int re_gid = slot.get_re_gid();
                RTM_ASSERT(re_gid != DEV_ILLEGAL_GLOBAL_ID);
                // One probe: an insert that finds the gid already there fails.
                if ((re_gid & 0x80000000u) != 0) {
                    if (!m_routing_gid_to_slot_hash.insert(re_gid, entry.m_id).second)
                        l_internal_error("!m_routing_gid_to_slot_hash.exists(re_gid)", __LINE__);
                } else {
                    if (!m_lab_gid_to_slot_hash.insert(re_gid, entry.m_id).second)
                        l_internal_error("!m_lab_gid_to_slot_hash.exists(re_gid)", __LINE__);
                }
                break;
            }
            case RTM_NODE_TYPE_BURIED:
                break;
            case RTM_NODE_TYPE_FREE_FF:
                m_free_ff_slots.push_back(entry.m_id);
                break;
            default:
                l_internal_error("Unknown RTM_NODE_TYPE!", __LINE__);
        }
    }
    // Resolving slots must not add records to the map: the entries point at the map's vectors,
    // which an insertion could move.
    RTM_ASSERT(m_slot_to_convert_info_vec_hash.size() == num_entries);
}

void RTM_ATOM_MGR::reserve_for_records()
{
    // Counts all records, including those marked as bypassed, so the total is an upper estimate of
    // the registers to create.
    size_t records = 0;
    for (const auto& entry : m_slot_to_convert_info_vec_hash) records += entry.second.size();
    CDB_CHIP_DB_ENTRY* chip_db = m_flow_state->chip_db();
    CDB_ATOM_NETLIST* netlist = chip_db != nullptr ? chip_db->get_atom_netlist() : nullptr;
    if (records == 0 || netlist == nullptr || !netlist->is_modifiable()) return;
    // A register has a clock and a data input and one output. The memory is
    // faulted in up front, on several threads where allowed.
    netlist->reserve(records, 2 * records, records, true);
    netlist->get_name_table().reserve(records, true);
    // Leaves one place per record above the present ids: an id bound of 1000 and 200 records give
    // 1200 places, so the atom sets need not grow step by step.
    const size_t ids = static_cast<size_t>(netlist->get_id_bound()) + records;
    m_new_atoms.reserve(ids);
    m_modified_atoms.reserve(ids);
}

// Rebuilds the entries in three phases: undo the old index, collect the map's keys on this thread,
// then fill the entries in chunks, in parallel when there is more than one chunk.
void RTM_ATOM_MGR::make_slot_entries()
{
    for (const SLOT_ENTRY& entry : m_slot_entries) m_slot_entry_of_id[static_cast<size_t>(entry.m_id)] = -1;
    // Bookings may read names in the buffers about to go.
    flush_tdb_name_bookings();
    m_slot_entries.clear();
    m_slot_names.clear();
    m_slot_names_size = 0;
    m_slot_names_stale = false;
    // The map's keys and records in its order; the entries are made from
    // them on the threads, which take the first touches of their memory.
    std::vector<std::pair<int, const std::vector<RTM_DRIX_CONVERT_INFO>*>> keys;
    keys.reserve(m_slot_to_convert_info_vec_hash.size());
    size_t num_ids = m_slot_entry_of_id.size();
    for (const auto& entry : m_slot_to_convert_info_vec_hash) {
        // A negative id cannot index the table of entries, so it gets no entry.
        if (entry.first < 0) continue;
        keys.emplace_back(entry.first, &entry.second);
        num_ids = std::max(num_ids, static_cast<size_t>(entry.first) + 1);
    }
    m_slot_entries.resize(keys.size());
    const size_t old_ids = m_slot_entry_of_id.size();
    m_slot_entry_of_id.resize(num_ids);
    // Only the added places need filling; the older ones were set back to -1 at the start of this
    // method.
    put_fill(m_slot_entry_of_id.data() + old_ids, num_ids - old_ids, -1);

    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const RNL_NETLIST* rnl = m_flow_state->rnl_netlist();
    const bool named = !m_flow_state->is_in_early_rtm() && rnl != nullptr;
    const RTM_DYGR* dygr = m_flow_state->rtm_dygr();
    // Whatever fails here is left to the steps, which raise it in their
    // order; nothing here reports.
    constexpr size_t chunk = SLOT_ENTRY_CHUNK;
    const size_t n = m_slot_entries.size();
    // Rounds up so that a partly filled last chunk is counted: 10 entries in chunks of 4 would
    // make 3 chunks.
    const size_t num_chunks = (n + chunk - 1) / chunk;
    m_slot_names.resize(num_chunks);
    auto make_chunk = [&](size_t c) {
        // Each chunk writes its own string, its own range of entries and the index places of its
        // own ids. As ids are unique in the map, no two threads write the same place and no lock
        // is needed.
        std::string& names = m_slot_names[c];
        std::string name;
        for (size_t i = c * chunk; i < std::min(n, (c + 1) * chunk); ++i) {
            SLOT_ENTRY& entry = *new (&m_slot_entries[i]) SLOT_ENTRY();
            entry.m_id = keys[i].first;
            entry.m_records = keys[i].second;
            // A key the map holds once: the entry of an id is its only one.
            m_slot_entry_of_id[static_cast<size_t>(entry.m_id)] = static_cast<int>(i);
            try {
                entry.m_slot = slot_mgr.get_slot_from_slot_id(entry.m_id);
                entry.m_made = true;
                const RTM_DRIX_SLOT& slot = entry.m_slot;
                // Names are prepared only for routing elements that become registers, are not
                // pre-placed and have a node in the netlist. Other entries keep their slot but
                // stay unnamed.
                if (!named || slot.get_type() != RTM_NODE_TYPE_RE || slot.is_drix_pre_placed() ||
                    entry.m_records->empty() || !(*entry.m_records)[0].get_is_reg() || !rnl->find_node(entry.m_id))
                    continue;
                const RNL_NODE_P keeper = slot.get_keeper_site(slot_mgr);
                CDB_ATOM_NODE* atom = keeper ? slot.get_atom_node(slot_mgr, keeper) : nullptr;
                if (atom == nullptr) continue;
                keeper.get_string_name(rnl, name);
                const std::string& path = atom->get_string_hpath();
                // Offsets into the chunk's string are 32-bit, so a name that would pass that limit
                // is left unnamed, as is one that does not contain the atom's path.
                if (name.find(path) == std::string::npos || names.size() + name.size() > 0xFFFFFFFFu) continue;
                entry.m_atom = atom;
                entry.m_name_begin = static_cast<unsigned int>(names.size());
                entry.m_name_size = static_cast<unsigned int>(name.size());
                // Marks where the keeper's own suffix begins. For path "a|b" and name "a|b~x" the
                // offset is 3, and skipping the "~" makes it 4, which leaves "x".
                entry.m_suffix_offset = static_cast<unsigned int>(path.size());
                if (path.size() < name.size() && name[path.size()] == '~') ++entry.m_suffix_offset;
                entry.m_atom_path_size = static_cast<unsigned int>(path.size());
                // The keeper name starts with the atom's path.
                const HDB_INSTANCE_NAME* iname = atom->get_instance_name();
                entry.m_path_from_keeper =
                    name.compare(0, path.size(), path) == 0 && iname != nullptr && l_is_name_path(iname, path);
                if (dygr != nullptr) {
                    // Has its own handler so that a failed element lookup costs only the element,
                    // set to -1, and not the name worked out before it.
                    try {
                        entry.m_element = static_cast<int>(dygr->get_element_enum(slot.get_re_gid()));
                    } catch (...) {
                        entry.m_element = -1;
                    }
                }
                // Appended last, and the entry is marked as named only afterwards, so an exception
                // on the way leaves no half-filled entry that looks usable.
                names += name;
                entry.m_named = true;
            } catch (...) {
                entry.m_named = false;
            }
        }
    };
    if (num_chunks <= 1) {
        // A single chunk runs on the calling thread, which avoids the cost of starting parallel
        // work.
        for (size_t c = 0; c < num_chunks; ++c) make_chunk(c);
    } else {
        tbb::parallel_for(
            tbb::blocked_range<size_t>(0, num_chunks, 1),
            [&](const tbb::blocked_range<size_t>& range) {
                for (size_t c = range.begin(); c != range.end(); ++c) make_chunk(c);
            },
            tbb::simple_partitioner());
    }
    // Summed after the parallel loop has joined, so the total needs no atomic counter.
    for (const std::string& names : m_slot_names) m_slot_names_size += names.size();
}

// The chunk is derived from the entry's address, so the argument must be a reference into
// m_slot_entries and not a copy. Names lie one after the other without a terminator: read
// m_name_size characters. The pointer holds until the names are rebuilt or cleared.
const char* RTM_ATOM_MGR::slot_entry_name(const SLOT_ENTRY& entry) const
{
    const size_t index = static_cast<size_t>(&entry - m_slot_entries.data());
    return m_slot_names[index / SLOT_ENTRY_CHUNK].data() + entry.m_name_begin;
}

// Returns null outside an application, for an id beyond the index and for a slot without an entry,
// so callers need a way to work without one.
const RTM_ATOM_MGR::SLOT_ENTRY* RTM_ATOM_MGR::find_slot_entry(int slot_id) const
{
    if (!m_slot_entries_live || slot_id < 0 || static_cast<size_t>(slot_id) >= m_slot_entry_of_id.size())
        return nullptr;
    const int at = m_slot_entry_of_id[static_cast<size_t>(slot_id)];
    return at < 0 ? nullptr : &m_slot_entries[static_cast<size_t>(at)];
}

// ---------------------------------------------------------------------------
// Application
// ---------------------------------------------------------------------------

void RTM_ATOM_MGR::apply_changes_to_atom_netlist(RTM_NVD_DATABASE_BUILDER* nvd)
{
    // Sorting, checking and reserving come before the first edit, because the record check is
    // meant to stop a bad set of records while the netlist is still unchanged.
    RTM_PROFILE_BIN bin("apply_changes_to_atom_netlist", 0x7FFFFEFFu);
    const bool early = m_flow_state->is_in_early_rtm();
    const bool fv = CFG::RTM_ENABLE_ONESPIN_FV.m_value;

    // Test mode: every routing element a register, everything else bypassed.
    if (CFG::RTM_TEST_MAKE_ALL_DRIX_REG.m_value) {
        m_slot_to_convert_info_vec_hash.clear();
        make_all_drix_reg();
        make_all_non_drix_bypassed();
    }

    populate_gid_to_slot_hash();
    // The slot entries serve the steps of this application only.
    struct LIVE_SCOPE
    {
        // Sets the flag for the rest of this method and clears it on every way out, including an
        // exception, so find_slot_entry cannot hand out entries afterwards.
        bool& m_live;
        explicit LIVE_SCOPE(bool& live) : m_live(live) { m_live = true; }
        ~LIVE_SCOPE() { m_live = false; }
    } live_scope(m_slot_entries_live);
    // Every record shape is checked before the first edit.
    validate_records();
    reserve_for_records();

    // Formal-verification collateral: the checker script and the map of
    // unmoved registers.
    std::unique_ptr<std::ofstream> hint_file;
    if (fv) {
        rtm_create_directory(m_fv_dir);
        RTM_DBG::msg("Creating directory %s", m_fv_dir.c_str());
        // The script is skipped only in early retiming without the legacy setting; that same case
        // passes its mappings to the host's hint manager further down.
        if (!(early && !m_early_retime_onespin_legacy)) print_onespin_tcl();
        const std::string path = m_fv_dir + "/reg_maps" + ".tcl";
        hint_file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
        if (!hint_file->is_open())
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Cannot open file %s", path.c_str());
        RTM_DBG::msg("Dumping reg mappings to %s", path.c_str());
        // Borrowed from the local stream, which owns the file. It is set back to null below,
        // before the stream is destroyed.
        m_hint_file = hint_file.get();
        print_unmoved_reg_map();
    }

    // The routing edits of this application go through one modifier.
    CDB_CHIP_DB_ENTRY* chip_db = m_flow_state->chip_db();
    RTM_ASSERT(chip_db != nullptr && chip_db->get_atom_netlist() != nullptr);
    auto modifier = std::make_unique<CDB_RE_ROUTING_MODIFIER>(chip_db->get_atom_netlist()->get_routing(),
                                                              "retimer_apply_changes_to_atom_netlist");

    // The host routing reports a routing-register partner it cannot find
    // with std::out_of_range; the caller sees the engine's internal error,
    // with the step named in the debug log.
    const char* step = "";
    try {
        if (early) {
            // The name is set before each call, so the handler at the end can tell which step
            // threw.
            step = "handle_res_for_early_rtm";
            handle_res_for_early_rtm(nvd);
        } else {
            step = "handle_routing_res";
            handle_routing_res(nvd, modifier.get());
            step = "handle_lab_drixs";
            handle_lab_drixs(nvd, modifier.get());
        }
        step = "iterm_to_ff_promotion";
        iterm_to_ff_promotion(nvd);
        if (early) RTM_DBG::msg("Added %d drixs inside carry chain adder", m_num_carry_chain_drix);

        step = "handle_ffs";
        handle_ffs(nvd, modifier.get());
        step = "handle_free_ffs";
        handle_free_ffs(nvd, modifier.get());
    } catch (const std::out_of_range& e) {
        RTM_DBG::msg("apply_changes_to_atom_netlist: %s failed: %s", step, e.what());
        l_internal_error("Key not found", __LINE__);
    }

    // Has to follow the conversion steps, since they may remove atoms that timing nodes still
    // refer to.
    if (!early) clear_dangling_cell_id_references();
    if (CFG::RTM_ENABLE_NAME_PRESERVING.m_value) update_ff_atom_names();

    if (CFG::RTM_SUPPORT_CMP_GENERATED_FLAG.m_value) {
        for (CDB_ATOM_NODE* atom : get_modified_atoms()) CUT_ATOM_UTIL::set_atom_with_cmp_generated_flag(atom);
        for (CDB_ATOM_NODE* atom : get_new_atoms()) CUT_ATOM_UTIL::set_atom_with_cmp_generated_flag(atom);
    }

    if (fv) {
        RTM_ASSERT(m_hint_file != nullptr);
        // Printed after the conversion steps and before the file is closed, since the groups go to
        // the same hint file as the unmoved registers.
        for (const auto& group : m_mapping_groups) print_mapping_group(group.second, group.first);
    }

    if (CFG::RTM_DUMP_ATOM_NETLISTS.m_value || CFG::RTM_DUMP_GRAPHS.m_value)
        rtm_dump_atom_netlist(m_flow_state->facade(), ".post_rtm_atom_netlist");

    if (fv) {
        hint_file->close();
        m_hint_file = nullptr;
        if (early && !m_early_retime_onespin_legacy) {
            FITTER::FFV::PLAN_EARLY_RETIME_STAGE::get_instance()->set_num_cumulative_regs_moved(
                l_int_stat("Number of cumulative register moves"));
            FITTER::FFV::EARLY_RTM_FV_HINT_MANAGER* hints = FITTER::FFV::EARLY_RTM_FV_HINT_MANAGER::get_instance();
            if (hints->is_enabled()) {
                std::map<int, std::vector<FITTER::FFV::FFV_OTERM_MAP_PAIR>> groups;
                for (const auto& group : m_mapping_groups) {
                    // Indexing creates the group even when it has no pairs, so the hint manager
                    // receives each group id.
                    std::vector<FITTER::FFV::FFV_OTERM_MAP_PAIR>& pairs = groups[group.first];
                    for (const RTM_OTERM_MAP_PAIR& pair : group.second)
                        pairs.push_back({pair.m_golden, pair.m_revised, pair.m_flag});
                }
                hints->post_early_rtm_collect_hints(groups);
            }
        }
    }

    modifier.reset();
    hint_file.reset();
}

void RTM_ATOM_MGR::clear_dangling_cell_id_references()
{
    RTM_PROFILE_BIN bin("clear_dangling_cell_id_references", 0x7FFFFFFFu);
    // The ids of the design's atoms, marked in a table indexed by id.
    std::vector<char> atom_ids;
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    const CDB_ATOM_NETLIST* root_netlist = design != nullptr ? design->get_atom_netlist() : nullptr;
    // Without an atom netlist the table stays empty, and then each atom id found on a timing node
    // counts as dangling.
    if (root_netlist != nullptr) {
        for (const CDB_ATOM_NODE* atom : root_netlist->nodes()) {
            const int id = atom->get_id();
            if (id < 0) continue;
            if (static_cast<size_t>(id) >= atom_ids.size()) atom_ids.resize(static_cast<size_t>(id) + 1, 0);
            atom_ids[static_cast<size_t>(id)] = 1;
        }
    }
    auto exists = [&atom_ids](int id) {
        return id >= 0 && static_cast<size_t>(id) < atom_ids.size() && atom_ids[static_cast<size_t>(id)] != 0;
    };

    unsigned long num_updated = 0;
    TDB_NETLIST* netlist =
        m_flow_state->tdb_netlist_mgr() != nullptr ? m_flow_state->tdb_netlist_mgr()->tdb_netlist() : nullptr;
    if (netlist != nullptr) {
        // Each node is written by the one chunk that holds its id.
        const int num_nodes = netlist->get_node_count();
        constexpr int chunk = 8192;
        // Rounds up without adding to num_nodes first, which could overflow: 8192 nodes make one
        // chunk, 8193 make two.
        const int num_chunks = num_nodes <= 0 ? 0 : (num_nodes - 1) / chunk + 1;
        // One counter per chunk, written once by the thread that runs it, so the threads share no
        // counter. The sum is taken after the loop.
        std::vector<unsigned long> cleared(static_cast<size_t>(num_chunks), 0);
        tbb::parallel_for(
            tbb::blocked_range<int>(0, num_chunks, 1),
            [&](const tbb::blocked_range<int>& range) {
                for (int c = range.begin(); c != range.end(); ++c) {
                    unsigned long count = 0;
                    // The last chunk is cut off at the node count: with 10000 nodes, chunk 1
                    // covers ids 8192 to 9999.
                    for (int id = c * chunk; id < std::min(num_nodes, (c + 1) * chunk); ++id) {
                        TDB_NODE* node = netlist->get_node(id);
                        // An atom id of -1 already means that the node has no atom, so such nodes
                        // are neither changed nor counted.
                        if (node == nullptr || node->get_atom_id() == -1) continue;
                        if (exists(node->get_atom_id())) continue;
                        node->set_atom_id(-1);
                        ++count;
                    }
                    cleared[static_cast<size_t>(c)] = count;
                }
            },
            tbb::simple_partitioner());
        for (const unsigned long count : cleared) num_updated += count;
    }
    RTM_DBG::msg("Updated cell ids for %lu nodes", num_updated);
}
