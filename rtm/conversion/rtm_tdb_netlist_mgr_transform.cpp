// The timing-netlist manager's transformation of a prepared netlist for the
// retimer: bypassed flip-flops, registered carry sites, clock-enable loops
// and Q-feedback paths get nodes of their own, and clock edges that would
// mislead the retimer are removed.
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/netlist/rtm_drix_slot.h"

namespace {

constexpr int l_lutram_fix_device = 548;
constexpr int l_lutram_out_port = 42;

std::string l_name(const TDB_NODE* node)
{
    std::string out;
    node->get_string_name(out);
    return out;
}

char l_yn(const CDB_ATOM_NODE* atom, int port)
{
    return rtm_is_connected(atom, static_cast<DB_INPUT_PORT_TYPE>(port)) ? 'Y' : 'N';
}

std::vector<TDB_EDGE*> l_edges(TDB_EDGE_ITER it)
{
    std::vector<TDB_EDGE*> out;
    for (; it != TDB_NODE::end_edges(); ++it)
        if (*it != nullptr) out.push_back(*it);
    return out;
}

bool l_lutram_fix_applies()
{
    static const bool s_force = ::cfg_is_on("rtm_force_fix_lutram_clock_path", false);
    static const bool s_force_no = ::cfg_is_on("rtm_force_no_fix_lutram_clock_path", false);
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    int device_enum = device != nullptr ? device->get_basic_info()->get_device_enum() : 0;
    const int base = DEV_PART_MANAGER::get_base_device_of(device_enum);
    if (base != 0) device_enum = base;
    return (device_enum == l_lutram_fix_device && !s_force_no) || s_force;
}

RTM_DBG_CAP s_bad_edge_cap(10);

}  // namespace

void RTM_TDB_NETLIST_MGR::transform_netlist_for_retimer()
{
    GEN_SCOPED_PROFILE_BIN bin("transform_netlist_for_retimer", "RTM");
    m_drix_slot_mgr->clear_pseudo_slot_tables();
    if (m_is_in_early_rtm) return;
    const bool ce_loops =
        RTM_CFG::RTM_ENABLE_SPECIAL_CE_HANDLING.m_value && RTM_CFG::RTM_ENABLE_SPECIAL_CE_HANDLING_FOR_T10.m_value;
    const bool qfbk =
        RTM_CFG::RTM_ENABLE_SPECIAL_QFBK_HANDLING.m_value && RTM_CFG::RTM_ENABLE_SPECIAL_QFBK_HANDLING_FOR_T10.m_value;
    const bool lutram_fix = l_lutram_fix_applies();
    const DRIX::UTIL& util = m_drix_slot_mgr->drix_util();

    std::vector<TDB_NODE*> snapshot(static_cast<size_t>(m_tdb_netlist->get_node_count()));
    for (size_t id = 0; id < snapshot.size(); ++id) snapshot[id] = m_tdb_netlist->get_node(static_cast<int>(id));

    for (TDB_NODE* node : snapshot) {
        if (node == nullptr) continue;
        if (lutram_fix) check_and_fix_bad_lutram_clock_path(node);
        if (RTM_CFG::RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_TDB.m_value && node->is_reg()) {
            const CDB_ATOM_NODE* owner = tdb_get_atom_from_node(m_tdb_netlist, node);
            if (owner != nullptr && !owner->is_ff()) {
                std::vector<TDB_EDGE*> clk_as_data;
                for (TDB_EDGE* e : l_edges(node->fanin_edges().begin(TDB_EDGE_FANIN_TYPE_SYNCH)))
                    if (RTM_SKIP::is_non_ff_clk_as_data_edge<const TDB_EDGE*, TDB_NETLIST>(e, m_tdb_netlist))
                        clk_as_data.push_back(e);
                for (TDB_EDGE* e : clk_as_data) delete_edge(e);
            }
        }
        if (node->get_oterm() == nullptr) continue;
        CDB_ATOM_NODE* atom = node->get_oterm()->get_my_node();
        if (atom == nullptr) continue;
        if (util.get_lab_drix_type(static_cast<unsigned int>(atom->get_location_index())) ==
            static_cast<int>(DRIX::LAB_DRIX_TYPE::CARRY_CHAIN)) {
            handle_registered_carry(node, atom);
            continue;
        }
        if (!rtm_atom_is_lab_ff(atom) || !atom->is_modifiable()) continue;
        TDB_NODE* bypassed_keeper = nullptr;
        if (CUT_DRIX_UTIL::is_ff_bypassed(atom)) bypassed_keeper = handle_bypassed_ff(node, atom);
        const CDB_ATOM_ITERM* ena = atom->get_input_term_by_type(8, 0);
        const bool do_ce = ce_loops && ena != nullptr && rtm_is_connected(atom, static_cast<DB_INPUT_PORT_TYPE>(8));
        const auto cached = m_qfbk_iterm_cache.find(atom);
        const bool do_qfbk = qfbk && cached != m_qfbk_iterm_cache.end();
        if (!do_ce && !do_qfbk) continue;
        if (sta_is_node_in_clock_network(node)) {
            if (RTM_CFG::RTM_TDB_NETLIST_MGR_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2))
                RTM_DBG::msg("node %s is on the clock network; skipping ce/qfbk transform", l_name(node).c_str());
            continue;
        }
        if (do_ce) add_ce_feedback_drix_nodes(node, bypassed_keeper, atom);
        if (do_qfbk) {
            TDB_NODE* iterm_node = m_tdb_netlist->get_tdb_node_from_iterm(cached->second);
            if (iterm_node == nullptr) MSG_INTERNAL_ERROR::report("iterm_node != nullptr", "RTM", __FILE__, __LINE__);
            add_qfbk_drix_nodes(node, iterm_node, atom);
        }
    }
}

TDB_NODE* RTM_TDB_NETLIST_MGR::handle_bypassed_ff(TDB_NODE* node, CDB_ATOM_NODE* atom)
{
    RTM_DBG::msg("Found bypassed ff case with %s (data %c, ena %c, sclr %c)", l_name(node).c_str(), l_yn(atom, 20),
                 l_yn(atom, 8), l_yn(atom, 30));
    TDB_NODE* comb = create_tdb_node(atom, ".comb");
    if (comb == nullptr) MSG_INTERNAL_ERROR::report("ff_comb_node != nullptr", "RTM", __FILE__, __LINE__);
    insert_before(comb, node);
    TDB_NODE* keeper = nullptr;
    for (TDB_EDGE* in : l_edges(comb->begin_fanin())) {
        const TDB_NODE* src = in->get_src_node(m_tdb_netlist);
        if (src == nullptr) continue;
        for (TDB_EDGE* out : l_edges(src->begin_fanout())) {
            TDB_NODE* dst = out->get_dst_node(m_tdb_netlist);
            if (dst != nullptr && dst->is_reg()) {
                keeper = dst;
                break;
            }
        }
        if (keeper != nullptr) break;
    }
    if (keeper == nullptr) return nullptr;
    for (TDB_EDGE* e : l_edges(keeper->fanin_edges().begin(TDB_EDGE_FANIN_TYPE_SYNCH))) delete_edge(e);
    RTM_DEV_ASSERT(keeper->fanout_edges_empty(), "bypassed keeper has fanout: %s", l_name(keeper).c_str());
    for (TDB_EDGE* e : l_edges(keeper->begin_fanout())) delete_edge(e);
    return keeper;
}

void RTM_TDB_NETLIST_MGR::check_and_fix_bad_lutram_clock_path(TDB_NODE* node)
{
    const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(m_tdb_netlist, node);
    if (atom == nullptr || !atom->is_lutram() || node->get_oterm() == nullptr ||
        node->get_oterm()->get_port_type() != l_lutram_out_port || node->is_keeper())
        return;
    for (TDB_EDGE* e : l_edges(node->begin_fanin())) {
        const TDB_NODE* src = e->get_src_node(m_tdb_netlist);
        const CDB_ATOM_ITERM* iterm = src != nullptr ? src->get_iterm() : nullptr;
        if (iterm == nullptr || (iterm->get_port_type() != 35 && iterm->get_port_type() != 36)) continue;
        if (MSG_D::debug_messages_enabled("RTM", 2))
            RTM_DBG::msg_capped(s_bad_edge_cap, __FILE__, __LINE__, "Removing bad edge: %s -> %s", l_name(src).c_str(),
                                l_name(node).c_str());
        delete_edge(e);
    }
}

void RTM_TDB_NETLIST_MGR::handle_registered_carry(TDB_NODE* /*node*/, CDB_ATOM_NODE* /*atom*/)
{
    MSG_INTERNAL_ERROR::report("not built yet: RTM_TDB_NETLIST_MGR::handle_registered_carry", "RTM", __FILE__,
                               __LINE__);
}

void RTM_TDB_NETLIST_MGR::add_ce_feedback_drix_nodes(TDB_NODE* /*node*/, TDB_NODE* /*bypassed_keeper*/,
                                                     CDB_ATOM_NODE* /*atom*/)
{
    MSG_INTERNAL_ERROR::report("not built yet: RTM_TDB_NETLIST_MGR::add_ce_feedback_drix_nodes", "RTM", __FILE__,
                               __LINE__);
}

void RTM_TDB_NETLIST_MGR::add_qfbk_drix_nodes(TDB_NODE* /*node*/, TDB_NODE* /*iterm_node*/, CDB_ATOM_NODE* /*atom*/)
{
    MSG_INTERNAL_ERROR::report("not built yet: RTM_TDB_NETLIST_MGR::add_qfbk_drix_nodes", "RTM", __FILE__, __LINE__);
}
