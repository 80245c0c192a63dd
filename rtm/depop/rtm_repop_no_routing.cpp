// Placements without routing: registers fed by a carry chain, registers
// feeding a LUTRAM, marked latches and periphery/core registers.
#include <vector>

#include "host/a2c/a2c.h"
#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/depop/rtm_depop_util.h"
#include "rtm/depop/rtm_repop.h"

RTM_FILE_INIT();

namespace {
constexpr int l_lutram_data_port = 83;
}  // namespace

bool RTM_REPOP::repopulate_carry_chain_drix_with_no_routing()
{
    static const bool s_verbose = ::cfg_is_on("repopulate_carry_chain_drix_verbose", false);
    if (s_verbose) rtm_dump_atom_netlist(m_facade, ".pre_carry_chain_repop");
    int count = 0;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
        const CDB_ATOM_OTERM* driver = RTM_DEPOP_UTIL::get_driver_oterm_of_register(atom);
        if (driver == nullptr) {
            RTM_DBG::msg("Found a badly formed DRIX atom %d (%s)", atom->get_id(), atom->get_string_hpath().c_str());
            continue;
        }
        if (!driver->is_used_as(0)) continue;
        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        RTM_ASSERT(device);
        const bool success = place_carry_chain_drix(atom, device->get_die_info());
        ++count;
        if (s_verbose)
            RTM_DBG::msg("Found a carry chain drix to place %d (%s)", atom->get_id(), atom->get_string_hpath().c_str());
        RTM_ASSERT(success);
    }
    if (count > 0) {
        m_lchip_mgr.commit_clock_routing();
        RTM_DBG::msg("Repopulation: There were a total of %d repopulated carry chain", count);
    }
    return true;
}

void RTM_REPOP::place_single_drix_to_LEIM_without_routing(CDB_ATOM_NODE* /*reg*/, CDB_ATOM_ITERM* /*iterm*/)
{
    MSG_INTERNAL_ERROR::report("not built yet: RTM_REPOP::place_single_drix_to_LEIM_without_routing", "RTM", __FILE__,
                               __LINE__);
}

bool RTM_REPOP::place_all_lutram_drix_with_no_routing()
{
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    RTM_ASSERT(a2c);
    // The registers whose single fanout is a LUTRAM's data input.
    int count = 0;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
        const CDB_ATOM_OTERM* q = RTM_DEPOP_UTIL::get_oterm_of_register(atom);
        if (q == nullptr || !q->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN)) continue;
        CDB_ATOM_ITERM* sink = q->get_first_fanout(CDB_TRAVERSE::FLATTEN);
        const CDB_ATOM_NODE* ram = sink->get_my_node();
        if (ram == nullptr || !ram->is_lutram() || ram->get_input_term_by_type(l_lutram_data_port, 0) != sink) continue;
        place_single_drix_to_LEIM_without_routing(atom, sink);
        ++count;
    }
    if (count > 0) {
        m_lchip_mgr.commit_clock_routing();
        RTM_DBG::msg("Repopulation: There were a total of %d repopulated LUTRAM DRIX", count);
    }
    return true;
}

std::vector<CDB_ATOM_NODE*> RTM_REPOP::place_all_drix_latches_on_leims_with_no_routing()
{
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    RTM_ASSERT(a2c);
    std::vector<CDB_ATOM_NODE*> duplicates;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!CUT_ATOM_UTIL::is_latch_marked_reg(atom) || atom->get_location_index() != -1 || !atom->is_modifiable() ||
            rtm_is_locked_by_a2c(atom))
            continue;
        // Splitting and placing a latch needs the LEIM placement.
        place_single_drix_to_LEIM_without_routing(atom, nullptr);
    }
    return duplicates;
}

bool RTM_REPOP::place_all_p2c_c2p_drix_with_no_routing()
{
    RTM_DBG::msg("P2C/C2P Repopulation first-stage");
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    RTM_ASSERT(a2c);
    std::vector<CDB_ATOM_NODE*> p2c, c2p;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom) || is_atom_place_drix_atom(atom)) continue;
        if (is_p2c_drix_repop_candidate(atom, a2c))
            p2c.push_back(atom);
        else if (is_c2p_drix_repop_candidate(atom, a2c))
            c2p.push_back(atom);
    }
    static const bool s_already_placed_in_plan = ::cfg_is_on("rtm_do_p2c_repopulation_in_post_plan", true);
    static const bool s_commit_if_already_placed =
        ::cfg_is_on("rtm_commit_drix_clock_routing_if_p2c2p_drix_already_placed_in_plan", true);
    if (p2c.empty() && c2p.empty()) return true;
    if (s_already_placed_in_plan) {
        if (s_commit_if_already_placed) m_lchip_mgr.commit_clock_routing();
        return true;
    }
    MSG_INTERNAL_ERROR::report("not built yet: RTM_REPOP::dedicated_repopulate_atoms", "RTM", __FILE__, __LINE__);
}
