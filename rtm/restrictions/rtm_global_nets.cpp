/*
 * Finds the nets that use global routing by looking at their loads: each input term of a global
 * kind is traced through hierarchy to its source, and that output term goes into one set. An
 * optional second stage widens the set by walking backwards and forwards from each driver that is
 * not a keeper. The queries then look terms up in this set, an input term by way of its source, so
 * drivers and loads are judged by the same data. The don't-touch rule turns the two answers into
 * separate reasons on a record.
 */
#include "rtm/restrictions/rtm_global_nets.h"

#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/gen/gen_profile_bins.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/restrictions/rtm_dont_touch_internal.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

namespace {

using ATOM_SET = KTL_HASH_SET_LITE<const CDB_ATOM_NODE*>;

}  // namespace

RTM_DT_GLOBAL_NET_HELPER::RTM_DT_GLOBAL_NET_HELPER() { cache_global_net_drivers(); }

RTM_DT_GLOBAL_NET_HELPER::RTM_DT_GLOBAL_NET_HELPER(const CDB_ATOM_NETLIST* atom_netlist)
{
    cache_global_net_drivers(atom_netlist);
}

void RTM_DT_GLOBAL_NET_HELPER::cache_global_net_drivers()
{
    cache_global_net_drivers(KHD_ROOT::get()->get_design("")->get_atom_netlist());
}

void RTM_DT_GLOBAL_NET_HELPER::cache_global_net_drivers(const CDB_ATOM_NETLIST* atom_netlist)
{
    GEN_SCOPED_PROFILE_BIN bin("cache_global_net_drivers", "RTM");
    // Clearing comes before the null test, so a null netlist leaves an empty set and not the
    // drivers of an earlier fill.
    m_global_net_drivers.clear();
    if (atom_netlist == nullptr) {
        RTM_DBG::msg("Found %u nets driving %lu global iterms", 0u, 0ul);
        return;
    }
    const std::vector<CDB_ATOM_NODE*> atoms = atom_netlist->nodes(CDB_TRAVERSE::FLATTEN);
    unsigned long num_global_iterms = 0;
    for (const CDB_ATOM_NODE* atom : atoms) {
        for (const auto& iterm : atom->iterms()) {
            // Kinds 0, 1, 3 and 4 are passed over, while a 2 counts as global. The cast to
            // unsigned makes a negative kind a large number, which also counts as global.
            if (iterm == nullptr || !is_global_kind(static_cast<unsigned int>(iterm->get_global_kind()))) continue;
            ++num_global_iterms;
            // The counter counts loads and the set holds nets: a driver with three global inputs
            // adds 3 to the counter and one member to the set. A global input without a source is
            // counted but adds no member.
            if (const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN))
                m_global_net_drivers.insert(source);
        }
    }
    RTM_DBG::msg("Found %u nets driving %lu global iterms", static_cast<unsigned int>(m_global_net_drivers.size()),
                 num_global_iterms);
    if (!cfg_is_on("rtm_expand_global_nets_to_keepers", false)) return;

    // Members added below are not new starting points.
    std::vector<const CDB_ATOM_OTERM*> snapshot;
    snapshot.reserve(m_global_net_drivers.size());
    // The walks insert into the set, and changing a hash set while iterating over it is not
    // allowed, so the starting points are copied out first.
    for (const CDB_ATOM_OTERM* oterm : m_global_net_drivers) snapshot.push_back(oterm);
    ATOM_SET visited;
    std::vector<const CDB_ATOM_NODE*> stack;
    // Depth-first from `start`, each atom expanded once.
    const auto walk = [&](const CDB_ATOM_NODE* start, const auto& expand) {
        // Both walks begin at the same atom, so the second would stop immediately if the marks of
        // the first were kept. The stack needs no clearing, because a walk ends only once it is
        // empty.
        visited.clear();
        stack.push_back(start);
        while (!stack.empty()) {
            const CDB_ATOM_NODE* atom = stack.back();
            stack.pop_back();
            // An atom can be pushed several times before it is first popped, so the test belongs
            // here and not at the push.
            if (visited.exists(atom)) continue;
            visited.insert(atom);
            expand(atom);
        }
    };
    for (const CDB_ATOM_OTERM* driver : snapshot) {
        const CDB_ATOM_NODE* start = driver->get_my_node();
        // A keeper that drives the net directly is already the end of the path, and its output is
        // in the set.
        if (is_keeper(start)) continue;
        // Back to the keepers feeding the cone; their outputs are recorded.
        walk(start, [&](const CDB_ATOM_NODE* atom) {
            for (const auto& iterm : atom->iterms()) {
                if (iterm == nullptr) continue;
                const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
                if (source == nullptr) continue;
                // The source is recorded before its owner is tested, so a keeper's output becomes
                // a member although the keeper itself is not expanded.
                m_global_net_drivers.insert(source);
                if (!is_keeper(source->get_my_node())) stack.push_back(source->get_my_node());
            }
        });
        // Forward through the combinational loads up to the next keepers.
        walk(start, [&](const CDB_ATOM_NODE* atom) {
            for (const auto& oterm : atom->oterms()) {
                if (oterm == nullptr) continue;
                m_global_net_drivers.insert(oterm.get());
                for (const CDB_ATOM_ITERM* load : cdb_fanout_flatten(oterm.get())) {
                    const CDB_ATOM_NODE* owner = load->get_my_node();
                    // A keeper load ends the path, and its outputs stay out of the set, in
                    // contrast to the keepers met on the backward walk.
                    if (!is_keeper(owner)) stack.push_back(owner);
                }
            }
        });
    }
    RTM_DBG::msg("Found %u nets in paths through global routing (post-expansion)",
                 static_cast<unsigned int>(m_global_net_drivers.size()));
}

bool RTM_DT_GLOBAL_NET_HELPER::is_keeper(const CDB_ATOM_NODE* atom) const
{
    if (atom == nullptr) MSG_INTERNAL_ERROR::report("node", "RTM", __FILE__, __LINE__);
    for (const auto& iterm : atom->iterms())
        if (iterm != nullptr && CUT_ATOM_UTIL::is_iterm_clock(iterm.get())) return true;
    return false;
}

bool RTM_DT_GLOBAL_NET_HELPER::oterm_is_global_net_driver(const CDB_ATOM_OTERM* oterm) const
{
    return !m_global_net_drivers.empty() && m_global_net_drivers.exists(oterm);
}

bool RTM_DT_GLOBAL_NET_HELPER::iterm_is_global_net_sink(const CDB_ATOM_ITERM* iterm) const
{
    // Clock inputs are ruled out first, so a register that is merely clocked by a global net does
    // not count as a load of it.
    if (iterm == nullptr || CUT_ATOM_UTIL::is_iterm_clock(iterm)) return false;
    const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
    return source != nullptr && oterm_is_global_net_driver(source);
}

void RTM_DT_GLOBAL_NET_HELPER::determine_dont_touch_global_nets(RNL_NODE_P node, RTM_DONT_TOUCH& dt,
                                                                const RNL_NETLIST* rnl_netlist) const
{
    if (RTM_CFG::RTM_IGNORE_DT_FOR_GLOBAL_NETS.m_value) return;
    auto add = [&](int type) {
        rtm_dt_add_type_strict(dt, type);
        if (RTM_CFG::RTM_DONT_TOUCH_VERBOSE.m_value)
            RTM_DBG::msg("tdb_node %d (%s) is part of a global net... don't touch", node.get_id(),
                         node.get_string_name(rnl_netlist).c_str());
    };
    if (iterm_is_global_net_sink(node.get_iterm())) add(RTM_DONT_TOUCH::DT_GLOBAL_NET_FED);
    const CDB_ATOM_OTERM* oterm = node.get_oterm();
    if (oterm != nullptr && oterm_is_global_net_driver(oterm)) add(RTM_DONT_TOUCH::DT_GLOBAL_NET_DRIVER);
}
