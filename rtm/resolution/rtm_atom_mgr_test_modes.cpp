// Developer test mode of the atom-netlist writer: synthetic records that make
// every routing-element location a register and bypass every logic-block
// flip-flop, or only those "rtm_mod_file" names.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include "host/cdb/cdb_atom.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/put/put_ranges.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

// A relative path, so the file is looked up in the directory the process runs in.
const char* const l_mod_file = "rtm_mod_file";

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// Both the configuration switch and message level 2 must be on. The passes below take their
// serial, logging path when this holds.
bool l_verbose() { return RTM_CFG::RTM_ATOM_MGR_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }

// The fields of a line, split at every blank and tab.
std::vector<std::string> l_fields(const std::string& line)
{
    // Starting with one empty field means an empty line still yields one field. Adjacent blanks
    // are not merged: "drix", two blanks and a name give three fields, the middle one empty, so
    // the caller rejects the line.
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == ' ' || c == '\t')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

std::string l_absolute(const char* name)
{
    std::error_code error;
    // The overload with an error code reports a failure instead of throwing, so a log message can
    // fall back to the plain name.
    const std::filesystem::path path = std::filesystem::absolute(name, error);
    return error ? std::string(name) : path.string();
}

// Upper bound for the id loops, taken from whichever netlist the view stands on. Ids below it may
// still have no node, so callers test what find_node returns.
int l_num_node_ids(const RNL_NETLIST* rnl)
{
    return rnl->is_rtm_based() ? rnl->get_rtm_netlist()->get_num_nodes() : rnl->get_tdb_netlist()->get_node_count();
}

// The host timing node behind a node of the view; null when it has none.
const TDB_NODE* l_host_node(const RNL_NETLIST* rnl, RNL_NODE_P node)
{
    if (!node.is_rtm()) return node.get_tdb_node();
    return rnl->get_rtm_netlist()->tdb_node_from_rtm_node(node.get_rtm_node());
}

RTM_DRIX_CONVERT_INFO l_empty_record()
{
    // Slot id and slot type are left for the caller to set; with the flags at 0, a record says
    // neither "is register" nor "was register" until a setter runs.
    RTM_DRIX_CONVERT_INFO info;
    info.m_clk_re_hop_id = -1;
    info.m_delays = RTM_DRIX_DELAYS(nullptr, nullptr);
    info.m_new_tdb_node = nullptr;
    info.m_new_rtm_node = nullptr;
    info.m_flags = 0;
    info.m_name_edge = RTM_DRIX_CONVERT_INFO::NO_NAME_EDGE;
    return info;
}

// The values `keep` gives for the ids in [0, n) it accepts, in id order;
// made over fixed chunks in parallel, `keep` only reads. False when `keep`
// threw for some id: the caller then goes over the ids in order itself and
// meets the failure where that order meets it.
template <class VALUE, class KEEP>
bool l_parallel_ids(int n, KEEP& keep, std::vector<VALUE>& out)
{
    constexpr int chunk = 4096;
    // Rounds up without adding to n first, which could overflow: 4096 ids give 1 chunk, 4097 give
    // 2, and zero or fewer give none.
    const int num_chunks = n <= 0 ? 0 : (n - 1) / chunk + 1;
    std::vector<std::vector<VALUE>> kept(static_cast<size_t>(num_chunks));
    std::atomic<bool> failed(false);
    // Grain size 1 with the simple partitioner splits down to single chunks, so the work units do
    // not depend on the number of threads.
    tbb::parallel_for(
        tbb::blocked_range<int>(0, num_chunks, 1),
        [&](const tbb::blocked_range<int>& range) {
            for (int c = range.begin(); c != range.end(); ++c) {
                // Only a hint to stop early, so relaxed order is enough; the end of parallel_for
                // is what makes the results visible to the calling thread.
                if (failed.load(std::memory_order_relaxed)) return;
                // Filled apart and stored at the end: the chunks' records
                // share cache lines.
                std::vector<VALUE> values;
                try {
                    for (int id = c * chunk; id < std::min(n, (c + 1) * chunk); ++id) {
                        // A new value for each id, so whatever `keep` wrote before refusing an id
                        // cannot leak into the next one.
                        VALUE value{};
                        if (keep(id, value)) values.push_back(value);
                    }
                    // Each chunk writes only its own element of `kept`, so no lock is needed, and
                    // the chunk index preserves the id order.
                    kept[static_cast<size_t>(c)] = std::move(values);
                } catch (...) {
                    // The exception is swallowed here on purpose; letting it out would surface
                    // whichever thread failed first, not the lowest failing id.
                    failed.store(true, std::memory_order_relaxed);
                    return;
                }
            }
        },
        tbb::simple_partitioner());
    // `out` has not been touched at this point, so a caller that falls back finds it as it was.
    if (failed.load()) return false;
    size_t size = 0;
    for (const std::vector<VALUE>& values : kept) size += values.size();
    out.clear();
    out.reserve(size);
    // Joining the chunks by index gives the same sequence as a serial loop, whatever order the
    // threads finished in.
    for (const std::vector<VALUE>& values : kept) out.insert(out.end(), values.begin(), values.end());
    return true;
}

// One record each for the vectors, their storage made in fixed chunks on
// the host's threads.
void l_single_records(const std::vector<std::vector<RTM_DRIX_CONVERT_INFO>*>& vectors,
                      const RTM_DRIX_CONVERT_INFO& record)
{
    // The pointers must be distinct, because two threads assigning to the same vector would race.
    put_for_ranges(vectors.size(), size_t{16384}, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) vectors[i]->assign(1, record);
    });
}

}  // namespace

// Collects the names given for one of the two commands. An empty result means "no restriction" to
// both callers, and it also comes from a missing file or one without lines for the asked command:
// a file holding only bypass lines leaves the register pass unrestricted.
std::set<std::string> RTM_ATOM_MGR::get_drix_location_set(bool bypass) const
{
    std::set<std::string> names;
    std::ifstream in(l_mod_file);
    if (!in.is_open()) {
        RTM_DBG::msg("No make_all_drix_reg_set file: %s", l_absolute(l_mod_file).c_str());
        return names;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Only a '#' in the very first column starts a comment. A line holding a single blank is
        // not empty: it splits into two empty fields and is reported as an unrecognized command.
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> fields = l_fields(line);
        if (fields.size() != 2) {
            RTM_DBG::msg("Didn't find two fields in line '%s'", line.c_str());
            continue;
        }
        if (fields[0] == "bypass") {
            // A line for the other mode is valid, so it is passed over without a message.
            if (!bypass) continue;
            RTM_DBG::msg("Found bypass for '%s'", fields[1].c_str());
            names.insert(fields[1]);
        } else if (fields[0] == "drix") {
            if (bypass) continue;
            RTM_DBG::msg("Found drix for '%s'", fields[1].c_str());
            names.insert(fields[1]);
        } else {
            RTM_DBG::msg("Unrecognized command '%s'", fields[0].c_str());
        }
    }
    return names;
}

// Works in three steps: find a clock, build one record around it, then store a copy for each
// accepted routing-element slot. The clock must come first because every record carries it. Slots
// that already have an entry in the map keep it.
void RTM_ATOM_MGR::make_all_drix_reg()
{
    RTM_DBG::msg("Making all DRIX locations registers");
    const std::set<std::string> names = get_drix_location_set(false);
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const RNL_NETLIST* rnl = slot_mgr.rnl_netlist();
    if (rnl == nullptr) l_internal_error("rnl_netlist != nullptr", __LINE__);
    const int num_ids = l_num_node_ids(rnl);

    // The test clock: that of the last logic-block flip-flop in node order.
    auto lab_ff_keeper = [&](int id, int& value) {
        // This runs on several threads at once, so it builds its slot locally and hands back only
        // the id; the shared clock variables are set later by take_clock.
        const RNL_NODE_P node = rnl->find_node(id);
        if (!node || !slot_mgr.is_node_keeper_site(node)) return false;
        const RNL_NODE_P anchor = slot_mgr.get_anchor_node_from_keeper_site(node);
        if (!anchor) return false;
        // A routing-element slot (the slot's type is its keeper's) is no
        // flip-flop, and making it checks nothing.
        if (slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_ANCHOR, anchor) == RTM_NODE_TYPE_RE) return false;
        RTM_DRIX_SLOT slot;
        slot.init_drix_slot_from_anchor_node(anchor, nullptr, nullptr, nullptr, DEV_ILLEGAL_GLOBAL_ID, slot_mgr);
        if (slot.get_type() != RTM_NODE_TYPE_FF || !rtm_atom_is_lab_ff(slot.get_atom_node(slot_mgr))) return false;
        value = id;
        return true;
    };
    const CDB_ATOM_ITERM* clk_iterm = nullptr;
    RNL_NODE_P clk_rnl_node;
    // Walks from the flip-flop's keeper to its nearest clock edge, then one fan-in step beyond
    // that edge's source node. Each success overwrites the one before, while an early return
    // leaves it standing: with keepers 5, 9 and 12, where 12 has no host timing edge, the clock of
    // 9 is used.
    auto take_clock = [&](int id) {
        const RNL_NODE_P node = rnl->find_node(id);
        const RNL_EDGE_P clk_edge = RTM_NEAREST_CLOCK_MAP::get_clock_edge_from_keeper(node, rnl, slot_mgr.drix_util());
        if (!clk_edge) l_internal_error("clk_edge != nullptr", __LINE__);
        if (clk_edge.get_tdb_edge(rnl) == nullptr) return;
        const CDB_ATOM_ITERM* iterm = clk_edge.get_src_iterm(rnl);
        if (iterm == nullptr) return;
        const RNL_NODE_P clk_node = clk_edge.get_src_node(rnl);
        if (!clk_node) l_internal_error("clk_node != nullptr", __LINE__);
        // The iterator is dereferenced next, which needs at least one fan-in edge; only the first
        // one is followed.
        if (clk_node.begin_fanin(rnl) == clk_node.end_fanin())
            l_internal_error("clk_node->begin_fanin(rnl_netlist) != clk_node->end_fanin()", __LINE__);
        const RNL_EDGE_P clk_input_edge = *clk_node.begin_fanin(rnl);
        if (!clk_input_edge) l_internal_error("clk_input_edge != nullptr", __LINE__);
        const RNL_NODE_P source = clk_input_edge.get_src_node(rnl);
        if (!source) l_internal_error("clk_rnl_node != nullptr", __LINE__);
        // Both are set together and only after all checks, so the term and the node come from the
        // same flip-flop.
        clk_iterm = iterm;
        clk_rnl_node = source;
    };
    std::vector<int> keepers;
    // The costly filter runs in parallel, but the clocks are taken serially in id order, since the
    // last one wins. The fallback alternates filter and clock step per id, so a failure appears at
    // the id where a serial run meets it.
    if (l_parallel_ids(num_ids, lab_ff_keeper, keepers)) {
        for (const int id : keepers) take_clock(id);
    } else {
        for (int id = 0; id < num_ids; ++id) {
            int value = 0;
            if (lab_ff_keeper(id, value)) take_clock(id);
        }
    }
    // A design without a clocked logic-block flip-flop stops here, before the map is changed.
    if (clk_iterm == nullptr || !clk_rnl_node)
        l_internal_error("clk_iterm != nullptr && clk_rnl_node != nullptr", __LINE__);

    RTM_DRIX_CONVERT_INFO record = l_empty_record();
    // The same record is copied to many slots, so it cannot name one; the slot is known only by
    // the map key.
    record.m_slot_id = -1;
    record.m_slot_type = RTM_NODE_TYPE_RE;
    record.m_clk_src_node = l_host_node(rnl, clk_rnl_node);
    // The clock term is found through const access, but the record's field is a non-const pointer.
    record.m_clk_iterm = const_cast<CDB_ATOM_ITERM*>(clk_iterm);
    record.set_is_reg(true);
    record.set_is_ff(true);
    record.set_dont_care(true);

    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const bool verbose = l_verbose();
    // One lookup: an entry made here is new exactly when the map grew.
    auto add = [&](int slot_id) {
        // The size must be read before operator[], which inserts a missing key. Two keepers
        // leading to the same slot therefore create one record, not two.
        const unsigned int num_slots = m_slot_to_convert_info_vec_hash.size();
        std::vector<RTM_DRIX_CONVERT_INFO>& records = m_slot_to_convert_info_vec_hash[slot_id];
        if (m_slot_to_convert_info_vec_hash.size() != num_slots) records.assign(1, record);
    };
    // The slot of a routing-element keeper.
    auto re_slot = [&](RNL_NODE_P node) {
        // Slots are keyed by the node id of their anchor, not of the keeper the loops visit.
        const RNL_NODE_P anchor = slot_mgr.get_anchor_site_from_keeper(node);
        if (!anchor) l_internal_error("anchor", __LINE__);
        if (!slot_mgr.is_node_anchor_site(anchor)) l_internal_error("is_node_anchor_site(anchor)", __LINE__);
        return anchor.get_id();
    };
    // Accepts nodes that have a routing-element id and a known keeper type. The id is handed back
    // because the serial path builds the location name from it.
    auto re_keeper = [&](int id, unsigned int& gid) {
        const RNL_NODE_P node = rnl->find_node(id);
        if (!node) return false;
        gid = rnl->get_re_gid_for_node(node);
        if (gid == DEV_ILLEGAL_GLOBAL_ID) return false;
        return slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) != RTM_NODE_TYPE_UNKNOWN;
    };
    std::vector<int> slot_ids;
    auto slot_of_re_keeper = [&](int id, int& slot_id) {
        unsigned int gid = 0;
        if (!re_keeper(id, gid)) return false;
        slot_id = re_slot(rnl->find_node(id));
        return true;
    };
    // The fast path makes no location names and logs nothing per slot, so it is open only when
    // neither a name list nor verbose output needs them.
    if (names.empty() && !verbose && l_parallel_ids(num_ids, slot_of_re_keeper, slot_ids)) {
        // The map's new entries in id order; their records are made after,
        // on the threads (entries never move).
        std::vector<std::vector<RTM_DRIX_CONVERT_INFO>*> fresh;
        // A slot id may occur twice in slot_ids, but the map grows only the first time, so each
        // vector is listed once, as l_single_records requires. The insertions stay serial because
        // they change the map itself.
        fresh.reserve(slot_ids.size());
        for (const int slot_id : slot_ids) {
            const unsigned int num_slots = m_slot_to_convert_info_vec_hash.size();
            std::vector<RTM_DRIX_CONVERT_INFO>& records = m_slot_to_convert_info_vec_hash[slot_id];
            if (m_slot_to_convert_info_vec_hash.size() != num_slots) fresh.push_back(&records);
        }
        l_single_records(fresh, record);
        return;
    }
    // Also reached when the parallel collection failed. Nothing has been inserted by then, so
    // starting again from id 0 repeats no work on the map.
    for (int id = 0; id < num_ids; ++id) {
        unsigned int gid = 0;
        if (!re_keeper(id, gid)) continue;
        // The location's name, made only for the file's list and the log.
        const std::string name = names.empty() && !verbose ? std::string()
                                 : device != nullptr       ? device->get_location_string(gid)
                                                           : std::to_string(gid);
        if (!names.empty()) {
            if (names.count(name) == 0) {
                if (verbose) RTM_DBG::msg("Skipping drix for %s [%u] since not in file", name.c_str(), gid);
                continue;
            }
            if (verbose) RTM_DBG::msg("Found drix entry in file for %s [%u]", name.c_str(), gid);
        }
        add(re_slot(rnl->find_node(id)));
        if (verbose) RTM_DBG::msg("Added dummy atom entry for gid %s [%u]", name.c_str(), gid);
    }
}

// Goes over the atoms rather than the timing nodes, and matches the file's names against full atom
// paths. As in the register pass, a slot that already has an entry keeps it, so whichever pass
// reaches a slot first decides its record.
void RTM_ATOM_MGR::make_all_non_drix_bypassed()
{
    RTM_DBG::msg("Making all Non-DRIX locations bypassed");
    const std::set<std::string> names = get_drix_location_set(true);
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const RNL_NETLIST* rnl = slot_mgr.rnl_netlist();
    if (rnl == nullptr) l_internal_error("rnl_netlist != nullptr", __LINE__);
    const TDB_NETLIST* tdb = m_flow_state->tdb_netlist();
    const CDB_ATOM_NETLIST* netlist = m_flow_state->atom_netlist();
    if (netlist == nullptr) l_internal_error("atom_netlist != nullptr", __LINE__);
    const bool verbose = l_verbose();

    // The slot of a logic-block flip-flop; an empty one when it has none.
    auto ff_slot = [&](const CDB_ATOM_NODE* atom) {
        if (!(atom && atom->is_ff())) l_internal_error("atom && atom->is_ff()", __LINE__);
        const CDB_ATOM_OTERM* oterm = RTM_DRIX_SLOT_MGR::get_ff_oterm_from_atom(atom);
        if (oterm == nullptr || !(oterm->get_my_node() && oterm->get_my_node()->is_ff()))
            l_internal_error("oterm->get_my_node() && oterm->get_my_node()->is_ff()", __LINE__);
        RTM_DRIX_SLOT slot;
        // Without a timing netlist, or without a timing node for the output, the slot stays empty;
        // `add` then logs the atom and stores nothing.
        const TDB_NODE* tdb_node = tdb != nullptr ? tdb->get_tdb_node_from_oterm(oterm) : nullptr;
        if (tdb_node != nullptr) {
            RNL_NODE_P the_node(tdb_node);
            // The slot manager works on nodes of the view, so a host timing node must be
            // translated when the view stands on the RTM netlist.
            if (rnl->is_rtm_based()) {
                const RTM_NODE* rtm_node = rnl->get_rtm_netlist()->rtm_node_from_tdb_node(tdb_node);
                if (rtm_node == nullptr) l_internal_error("the_node", __LINE__);
                the_node = RNL_NODE_P(rtm_node);
            }
            // Both a known anchor type and a keeper site are required before the slot is
            // initialized; otherwise it is returned empty.
            if (slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_ANCHOR, the_node) != RTM_NODE_TYPE_UNKNOWN &&
                slot_mgr.get_keeper_site_from_anchor_node(the_node))
                slot.init_drix_slot_from_anchor_node(the_node, nullptr, oterm, atom, DEV_ILLEGAL_GLOBAL_ID, slot_mgr);
        }
        return slot;
    };
    // The bypass record of the flip-flop's slot, or the note that it has no
    // flip-flop slot.
    auto add = [&](const CDB_ATOM_NODE* atom, const RTM_DRIX_SLOT& slot) {
        if (slot.get_type() != RTM_NODE_TYPE_FF) {
            RTM_DBG::msg("FF atom %s is not RTM_DRIX_SLOT FF type", atom->get_string_hpath().c_str());
            return;
        }
        RTM_DRIX_CONVERT_INFO record = l_empty_record();
        record.m_slot_id = slot.get_id();
        record.m_slot_type = slot.get_type();
        // "Was register" set while "is register" stays clear is what marks the flip-flop as
        // bypassed. Unlike the register pass, this record carries its real slot id.
        record.set_was_reg(true);
        record.set_dont_care(true);
        const unsigned int num_slots = m_slot_to_convert_info_vec_hash.size();
        std::vector<RTM_DRIX_CONVERT_INFO>& records = m_slot_to_convert_info_vec_hash[slot.get_id()];
        if (m_slot_to_convert_info_vec_hash.size() != num_slots) records.assign(1, record);
        // Tests the switch alone, not the message level, so this line can also be logged from the
        // fast path.
        if (RTM_CFG::RTM_ATOM_MGR_VERBOSE.m_value)
            RTM_DBG::msg("Marking FF %s bypassed", atom->get_string_hpath().c_str());
    };

    // A vector gives each atom an index, which serves as the id for l_parallel_ids.
    const std::vector<CDB_ATOM_NODE*> atoms = netlist->nodes(1);
    std::vector<std::pair<int, RTM_DRIX_SLOT>> slots;
    auto slot_of_lab_ff = [&](int index, std::pair<int, RTM_DRIX_SLOT>& value) {
        const CDB_ATOM_NODE* atom = atoms[static_cast<size_t>(index)];
        if (!rtm_atom_is_lab_ff(atom)) return false;
        value = {index, ff_slot(atom)};
        return true;
    };
    // Only the slots are made in parallel. `add` changes the map and writes messages, so it runs
    // afterwards, serially and in atom order.
    if (names.empty() && !verbose && l_parallel_ids(static_cast<int>(atoms.size()), slot_of_lab_ff, slots)) {
        for (const auto& entry : slots) add(atoms[static_cast<size_t>(entry.first)], entry.second);
        return;
    }
    // Serves the name list, verbose output and the case where making a slot threw; the map is
    // still unchanged by this pass when the loop starts.
    for (const CDB_ATOM_NODE* atom : atoms) {
        if (!rtm_atom_is_lab_ff(atom)) continue;
        const std::string& path = atom->get_string_hpath();
        if (!names.empty()) {
            if (names.count(path) == 0) {
                if (verbose) RTM_DBG::msg("Skipping making bypass for %s since not in file", path.c_str());
                continue;
            }
            if (verbose) RTM_DBG::msg("Found bypass entry in file for %s", path.c_str());
        }
        add(atom, ff_slot(atom));
    }
}
