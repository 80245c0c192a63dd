/*
 * Finds two sets of slots once, at construction: those of synchronizer registers and those whose
 * registers are sources of clock transfers. The first comes from the timing analyser's
 * synchronizer list, the second from asking the atom-modification manager about each suitable
 * register output. Both passes mark node ids in one shared byte array and only then turn the
 * marked nodes into slot ids. That keeps the parallel search free of locks, as the hash sets are
 * filled by a single thread. The slot manager must be able to supply a timing netlist beforehand.
 */
#include "rtm/restrictions/rtm_synchronizer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_group.h>

#include "host/amm/amm.h"
#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_netlist.h"

RTM_FILE_INIT();

namespace {

// The atom-modification flags that mark a clock-transfer source.
constexpr unsigned int AMM_FLAG_CT_SOURCE_A = 6;
constexpr unsigned int AMM_FLAG_CT_SOURCE_B = 10;

// Needs both the setting and the message level, and is tested before the node name is built, so
// quiet runs don't pay for the strings.
bool l_channel_verbose()
{
    return RTM_CFG::RTM_SYNCHRONIZER_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2);
}

// The unified-netlist handle of a timing node: its retiming node when the
// view has a retiming netlist, else the node itself. Null when none.
RNL_NODE_P l_handle(const TDB_NODE* node, const RNL_NETLIST* rnl)
{
    // Both a null node and a node without a retiming counterpart give an absent handle. Callers
    // have to test is_present() before they hand it to the slot manager.
    if (node == nullptr) return RNL_NODE_P();
    const RTM_NETLIST* rtm_netlist = rnl != nullptr ? rnl->get_rtm_netlist() : nullptr;
    if (rtm_netlist == nullptr) return RNL_NODE_P(node);
    const RTM_NODE* rtm_node = rtm_netlist->rtm_node_from_tdb_node(node);
    return rtm_node != nullptr ? RNL_NODE_P(rtm_node) : RNL_NODE_P();
}

}  // namespace

RTM_SYNCHRONIZER::RTM_SYNCHRONIZER(const RTM_DRIX_SLOT_MGR& slot_mgr) : m_slot_mgr(slot_mgr)
{
    GEN_SCOPED_PROFILE_BIN bin("RTM_SYNCHRONIZER::ctor", "RTM");
    // The slot manager records its timing netlist when it classifies the
    // slots; before that its view holds the same netlist.
    const RNL_NETLIST* rnl = slot_mgr.rnl_netlist();
    const TDB_NETLIST* tdb_netlist = slot_mgr.tdb_netlist();
    if (tdb_netlist == nullptr && rnl != nullptr) tdb_netlist = rnl->get_tdb_netlist();
    if (tdb_netlist == nullptr) MSG_INTERNAL_ERROR::report("tdb_netlist", "RTM", __FILE__, __LINE__);
    TDC_ACCESSORIES* tdc = tdc_get_accessories();
    if (tdc == nullptr) MSG_INTERNAL_ERROR::report("tdc", "RTM", __FILE__, __LINE__);

    // The list is owned here and freed when the constructor ends. It may be null, in which case
    // the synchronizer set stays empty and the search for transfer sources still runs.
    const std::unique_ptr<std::vector<TDC_SYNCHRONIZER_RECORD>> list(tdc->get_synchronizer_list(true));
    const int num_nodes = tdb_netlist->get_node_count();
    // One byte per node rather than vector<bool>, whose packed bits would make parallel writes to
    // neighbouring ids a data race.
    std::vector<uint8_t> found(static_cast<size_t>(num_nodes > 0 ? num_nodes : 0), 0);

    // Runs on one thread after the marking is finished. A marked node has already passed the
    // keeper-site test, so a missing node or handle at this point is an internal error.
    auto insert_found = [&](SLOT_SET& set) {
        for (int id = 0; id < num_nodes; ++id) {
            if (found[static_cast<size_t>(id)] == 0) continue;
            const TDB_NODE* node = tdb_netlist->get_node(id);
            if (node == nullptr) MSG_INTERNAL_ERROR::report("node", "RTM", __FILE__, __LINE__);
            const RNL_NODE_P handle = l_handle(node, rnl);
            if (!handle.is_present()) MSG_INTERNAL_ERROR::report("rnl_node", "RTM", __FILE__, __LINE__);
            set.insert(slot_mgr.get_id_from_keeper_site(handle));
        }
    };

    if (list != nullptr) {
        GEN_SCOPED_PROFILE_BIN populate("Populate synchronizer slots", "RTM");
        {
            GEN_SCOPED_PROFILE_BIN find("Find slots", "RTM");
            for (const TDC_SYNCHRONIZER_RECORD& record : *list) {
                const TDB_NODE* node = tdb_netlist->get_node(record.m_tdb_node_id);
                const RNL_NODE_P handle = l_handle(node, rnl);
                if (!handle.is_present()) MSG_INTERNAL_ERROR::report("rnl_keeper", "RTM", __FILE__, __LINE__);
                // A synchronizer register that is not a keeper site has no slot to record, so it
                // is passed over without an error.
                if (!slot_mgr.is_node_keeper_site(handle)) continue;
                const bool first = record.m_is_first != 0;
                // By default only records flagged as first are marked. For three records flagged
                // 1, 0, 0 that is one node, and with the setting on it is all three.
                if (RTM_CFG::RTM_ALL_SYNCHRONIZER_REG_MIN_1.m_value || first) {
                    const int inode = record.m_tdb_node_id;
                    if (!(inode < num_nodes))
                        MSG_INTERNAL_ERROR::report("inode < num_nodes", "RTM", __FILE__, __LINE__);
                    found[static_cast<size_t>(inode)] = 1;
                }
                if (l_channel_verbose())
                    RTM_DBG::msg("Reg %s is synchronizer (first %c)", rtm_tdb_node_name(node).c_str(),
                                 first ? 'Y' : 'N');
            }
        }
        GEN_SCOPED_PROFILE_BIN insert("Insert to hash table", "RTM");
        // Going through ids instead of records inserts a node once even if the list names it
        // several times, and in rising id order.
        for (int id = 0; id < num_nodes; ++id) {
            if (found[static_cast<size_t>(id)] == 0) continue;
            const RNL_NODE_P handle = l_handle(tdb_netlist->get_node(id), rnl);
            if (!handle.is_present()) MSG_INTERNAL_ERROR::report("rnl_keeper", "RTM", __FILE__, __LINE__);
            m_synchronizer_slots.insert(slot_mgr.get_id_from_keeper_site(handle));
        }
    }

    {
        GEN_SCOPED_PROFILE_BIN populate("Populate clock transfer sources", "RTM");
        AMM_ATOM_MOD_MANAGER* amm = CUT_UTIL::get_atom_mod_manager();
        if (amm == nullptr) MSG_INTERNAL_ERROR::report("amm", "RTM", __FILE__, __LINE__);
        // Lives until the end of this block, so it spans all the queries made by the parallel loop
        // below.
        const RTM_AMM_RULE_MODE_SCOPE rule_mode(amm);
        // The array still holds the synchronizer marks. Without this reset those registers would
        // end up among the clock-transfer sources too.
        std::fill(found.begin(), found.end(), 0);
        {
            GEN_SCOPED_PROFILE_BIN find("Find slots", "RTM");
            if (num_nodes > 0) {
                tbb::task_group_context context;
                // Each task writes only the bytes of its own ids, so the marks need no lock. The
                // call returns after all ranges are done, which makes the later read of the array
                // well ordered.
                tbb::parallel_for(
                    tbb::blocked_range<int>(0, num_nodes),
                    [&](const tbb::blocked_range<int>& range) {
                        for (int id = range.begin(); id != range.end(); ++id) {
                            const TDB_NODE* node = tdb_netlist->get_node(id);
                            const RNL_NODE_P handle = l_handle(node, rnl);
                            // Most checks in this loop simply skip the node, because it runs over
                            // the whole netlist and not over a list of chosen registers.
                            if (!handle.is_present() || !slot_mgr.is_node_keeper_site(handle)) continue;
                            const RNL_NODE_P anchor = slot_mgr.get_anchor_node_from_keeper_site(handle);
                            if (!anchor.is_present())
                                MSG_INTERNAL_ERROR::report("anchor_node != nullptr", "RTM", __FILE__, __LINE__);
                            // A fresh slot for each node, local to the task, so that no slot state
                            // is shared between threads.
                            RTM_DRIX_SLOT slot;
                            slot.init_drix_slot_from_anchor_node(anchor, nullptr, nullptr, nullptr, 0xFFFFFFFFu,
                                                                 slot_mgr);
                            const RTM_NODE_TYPE type = slot.get_type();
                            // Only these slot types are examined further; for the others the query
                            // is never made.
                            if (type != RTM_NODE_TYPE_FF && type != RTM_NODE_TYPE_FREE_FF &&
                                type != RTM_NODE_TYPE_O_TERMINAL)
                                continue;
                            const CDB_ATOM_NODE* atom = slot.get_atom_node(slot_mgr);
                            if (atom == nullptr) continue;
                            if (!slot.is_rtm_invariant_oterm())
                                MSG_INTERNAL_ERROR::report("is_rtm_invariant_oterm()", "RTM", __FILE__, __LINE__);
                            const RTM_INVARIANT_OTERM& inv = slot.get_invariant_oterm();
                            // The type is stored as a plain number, so its range is checked before
                            // it is used to look up a port. A value beyond the enum means that
                            // there is no output to ask about.
                            if (inv.m_type > static_cast<unsigned int>(dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>()))
                                continue;
                            const CDB_ATOM_OTERM* oterm =
                                atom->get_output_term_by_type(static_cast<int>(inv.m_type), inv.m_index);
                            if (oterm == nullptr) continue;
                            GEN_BITSET<unsigned long long> flags;
                            // The returned verdict is deliberately unused. The call is made for
                            // the flags it fills in, which tell why a change is restricted.
                            amm->is_modification_allowed(oterm, AMM_MOD_KIND_RETIME, "DRIX", &flags, 0, 0);
                            // Either flag is enough to mark the node.
                            if (flags.test(AMM_FLAG_CT_SOURCE_A) || flags.test(AMM_FLAG_CT_SOURCE_B)) {
                                found[static_cast<size_t>(id)] = 1;
                                if (l_channel_verbose())
                                    RTM_DBG::msg("Identified reg %s as clock transfer source",
                                                 rtm_tdb_node_name(node).c_str());
                            }
                        }
                    },
                    tbb::auto_partitioner(), context);
            }
        }
        GEN_SCOPED_PROFILE_BIN insert("Insert to hash table", "RTM");
        insert_found(m_ct_source_slots);
    }

    // These are counts of distinct slots, so they can be lower than the number of registers
    // reported in the verbose messages.
    RTM_DBG::msg("Sync results: slots=%llu, ct=%llu", static_cast<unsigned long long>(m_synchronizer_slots.size()),
                 static_cast<unsigned long long>(m_ct_source_slots.size()));
}
