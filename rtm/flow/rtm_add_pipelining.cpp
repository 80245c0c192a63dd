/*
 * Sorts the modifiable registers that carry a positive stage count into named groups and keeps for
 * each group the lowest count among its registers. The build walks the flattened netlist once,
 * reduces a register's count by the stages it already has, forces it to 0 where a restriction
 * applies and merges it into the table by group name. A restricted register still joins, so a
 * single one holds its whole group at 0 or below. The flow state creates the manager and needs the
 * boundary ports in place before it starts the build.
 */
#include "rtm/flow/rtm_add_pipelining.h"

#include <algorithm>

#include "host/amm/amm.h"
#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/dtrait/dtrait.h"
#include "host/gen/gen_profile_bins.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/restrictions/rtm_bport.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"

RTM_FILE_INIT();

bool ADD_PIPELINING_MGR::MY_ATOM_COMP::operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const
{
    // Atoms with equal ids are one key to the map, so only the first of them is kept. Neither
    // pointer may be null.
    return a->get_id() < b->get_id();
}

std::string ADD_PIPELINING_MGR::get_group_name(const HDB_INSTANCE_NAME* instance)
{
    std::string name;
    if (RTM_KSF::get_node_string_option(instance, ACF_ADD_PIPELINING_GROUP, name)) return name;
    const HDB_INSTANCE_NAME* parent = instance != nullptr ? instance->get_parent() : nullptr;
    const std::string path = parent != nullptr ? parent->get_hpath_to_root() : std::string();
    // Without an assigned name, registers under the same parent share a group: the parent path
    // "top" gives "add_pipelining_group_top".
    return path.empty() ? std::string("add_pipelining_group") : "add_pipelining_group_" + path;
}

const ADD_PIPELINING_MGR::GROUP* ADD_PIPELINING_MGR::find(const std::string& name) const
{
    const auto it = m_groups.find(name);
    return it == m_groups.end() ? nullptr : &it->second;
}

ADD_PIPELINING_MGR::GROUP* ADD_PIPELINING_MGR::find(const std::string& name)
{
    const auto it = m_groups.find(name);
    return it == m_groups.end() ? nullptr : &it->second;
}

int ADD_PIPELINING_MGR::get_group_value(const std::string& name) const
{
    // The assertion reports its own expression, so the name of this variable is part of the error
    // text.
    const GROUP* get_ret = find(name);
    RTM_ASSERT(get_ret);
    return get_ret->first;
}

bool ADD_PIPELINING_MGR::add_member(const std::string& name, CDB_ATOM_NODE* atom, int value, int& old_value)
{
    const auto it = m_groups.find(name);
    if (it == m_groups.end()) {
        GROUP group(value, MEMBER_MAP());
        group.second.emplace(atom, 0);
        m_groups.emplace(name, std::move(group));
        old_value = value;
        return true;
    }
    old_value = it->second.first;
    // Values 3, 1 and 2 entered in turn leave the group at 1 and hand back old values 3, 3 and 1.
    it->second.first = std::min(old_value, value);
    // Entering a register twice leaves its number as it was, though the second value can still
    // lower the group.
    it->second.second.emplace(atom, 0);
    return false;
}

void ADD_PIPELINING_MGR::build(const CDB_ATOM_NETLIST* atom_netlist, const AMM_ATOM_MOD_MANAGER* amm,
                               const RTM_BPORT& bport, bool is_in_early_rtm)
{
    RTM_ASSERT(atom_netlist);
    m_groups.clear();

    const DTRAIT::DETAIL::DEFINITION trait = rtm_get_auto_pipeline_trait_definition();
    const DTRAIT::TRAIT_TABLE& traits = DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get();
    const bool fixed_depth = RTM_CFG::RTM_ADD_PIPELINING_FIXED_DEPTH.m_value;

    // Hierarchical order: a black box comes after the atoms of its child
    // netlist.
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        RTM_ASSERT(atom);
        if (!atom->is_ff() || !atom->is_modifiable()) continue;
        const HDB_INSTANCE_NAME* instance = atom->get_instance_name();
        int count = 0;
        if (!RTM_KSF::get_node_int_option(instance, ACF_ADD_PIPELINING, count) || count <= 0) continue;

        const std::string group = get_group_name(instance);
        const char* path = atom->get_string_hpath().c_str();

        // Stages already added by earlier runs.
        long long added = 0;
        int value = count;
        // The atom's own trait value goes before the default, and with neither the full count
        // stands. A count of 5 with 2 stages added leaves 3; a count of 2 with 3 added gives -1,
        // which is kept.
        if (traits.get_value(trait, atom, added) || traits.get_default_value(trait, added))
            value = static_cast<int>(count - added);

        if (!fixed_depth) {
            RTM_ASSERT(amm);
            const unsigned long long flags =
                amm->get_atom_modification_flags(atom, AMM_ADD_PIPELINING_MOD_KIND, "DRIX");
            // Both bits are required: flags of 0x4 alone differ from the mask 0xC, so the value
            // drops to 0.
            const unsigned long long both = AMM_FLAG_PRESERVE | AMM_FLAG_USER_DONT_TOUCH;
            if ((flags & both) != both) {
                value = 0;
                RTM_DBG::msg("Setting add_pipelining value to 0 on group %s because either preserve or don't touch "
                             "is not set on %s.",
                             group.c_str(), path);
            }
        }
        if (!CUT_DRIX_UTIL::is_ff_atom_a_simple_ff(atom)) {
            value = 0;
            RTM_DBG::msg("Setting add_pipelining value to 0 on group %s because register %s has secondary signals.",
                         group.c_str(), path);
        }
        // In fixed-depth mode a count survives only in the early run with the post-placement
        // option off. This case logs no message.
        if (fixed_depth && !(is_in_early_rtm && !RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value)) value = 0;
        if (bport.on_bport(atom)) {
            value = 0;
            RTM_DBG::msg("Setting add_pipelining value to 0 on group %s because register %s feeds partition-crossing "
                         "path.",
                         group.c_str(), path);
        }

        int old_value = 0;
        // Taking the minimum makes the group value independent of the traversal order; only the
        // messages depend on it. The group value they print is the one before this register was
        // merged.
        if (add_member(group, atom, value, old_value)) {
            RTM_DBG::msg("Creating add_pipelining group %s", group.c_str());
        } else if (value != old_value) {
            RTM_DBG::msg("Node %s has different add_pipelining value than group %s. node_value = %d, group_value = "
                         "%d. Lower value is taken.",
                         path, group.c_str(), value, old_value);
        }
    }
}

void RTM_FLOW_STATE::setup_add_pipelining_groups(AMM_ATOM_MOD_MANAGER* amm)
{
    GEN_SCOPED_PROFILE_BIN bin("setup_add_pipelining_groups", "RTM");
    RTM_DBG::msg("Setting up add_pipelining groups");
    // The boundary ports are a function of the atom netlist alone: a state
    // set up before they were collected collects them here.
    if (m_bport == nullptr) m_bport = std::make_unique<RTM_BPORT>(m_atom_netlist);
    // A repeated set-up replaces the whole manager, so group pointers and iterators from the
    // previous one become invalid.
    m_add_pipelining_mgr = std::make_unique<ADD_PIPELINING_MGR>();
    m_add_pipelining_mgr->build(m_atom_netlist, amm, *m_bport, m_is_in_early_rtm);
    RTM_DBG::msg("Done setting up add_pipelining groups");
}
