// Depopulation candidate rules: forced registers, the don't-touch pass, the
// collection and the per-register candidate test.
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_prim.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_msgs.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/depop/rtm_depop_util.h"
#include "rtm/depop/rtm_depopulation.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/restrictions/rtm_synchronizer.h"

// Decides for each logic-block flip-flop whether it may become a candidate and keeps a restriction
// text for those that may not. The don't-touch pass has to come first: it walks the timing nodes,
// flags atoms in a bit vector and stores their texts, which the later candidate test looks up.
// Collection then runs each register through tests that stop at the first failure, so a refused
// register ends with one text. Being forced waives only some of the tests, and a forced register
// that fails makes the collection return false.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;
using DEPOP = RTM_DEPOPULATION;

// Per-instance assignment: where a register must go.
constexpr ACF_VARIABLE_TYPE_ENUM l_drix_placement{1208};
constexpr ACF_ENUM_VALUE_ENUM l_must_use_drix = static_cast<ACF_ENUM_VALUE_ENUM>(429);
constexpr ACF_ENUM_VALUE_ENUM l_must_use_lab = static_cast<ACF_ENUM_VALUE_ENUM>(428);

// Atom bit: the register is a virtual I/O.
constexpr int l_virtual_io_bit = 41;

bool l_verbose() { return CFG::RTM_DEPOPULATION_VERBOSE_DEBUG.m_value; }

// The register's assignment 1208, or none.
bool l_drix_assignment(const RTM_KSF& ksf, const CDB_ATOM_NODE* atom, ACF_ENUM_VALUE_ENUM& value)
{
    // The assignment is looked up by the name of the output term's instance, so a register without
    // an output term counts as unassigned.
    const CDB_ATOM_OTERM* oterm = RTM_DEPOP_UTIL::get_oterm_of_register(atom);
    if (oterm == nullptr) return false;
    return ksf.get_node_enum_option(oterm->get_instance_name(), l_drix_placement, value);
}

bool l_has_drix_assignment(const RTM_KSF& ksf, const CDB_ATOM_NODE* atom, ACF_ENUM_VALUE_ENUM wanted)
{
    ACF_ENUM_VALUE_ENUM value{};
    return l_drix_assignment(ksf, atom, value) && value == wanted;
}

}  // namespace

// The order of the classes decides, not the order of the bits: with bits 0 and 14 set the answer
// is the user-preserve text, because 14 sits in the first class. A set that is empty or holds only
// unlisted types, such as 18, gives the unclassified text.
RTM_DEPOPULATION::RESTRICTION RTM_DEPOPULATION::get_dont_touch_restriction(uint64_t reasons)
{
    struct CLASS
    {
        std::vector<int> types;
        DEPOP::RESTRICTION text;
    };
    static const std::vector<CLASS> s_classes = {
        {{1, 2, 3, 14}, DEPOP::RESTRICTION_USER_PRESERVE},
        {{4}, DEPOP::RESTRICTION_VIRTUAL_IO},
        {{41}, DEPOP::RESTRICTION_ASYNCHRONOUS_SIGNAL},
        {{0, 5, 6, 7, 13, 21, 24, 29, 30, 31, 32, 35, 45}, DEPOP::RESTRICTION_DRIVES_IO_CLOCK_OR_MULTI_CLOCK},
        {{8, 9, 10, 11, 47, 48}, DEPOP::RESTRICTION_READ_ONLY_OR_PARTITION_BOUNDARY},
        {{12, 22}, DEPOP::RESTRICTION_LATCH},
        {{15}, DEPOP::RESTRICTION_SYNCHRONIZER},
        {{16, 17, 25, 26, 27, 28, 40}, DEPOP::RESTRICTION_USER_TIMING_CONSTRAINT},
        {{36, 37, 38, 49, 50}, DEPOP::RESTRICTION_LOCAL_OR_INVERTED_CLOCK},
        {{23, 51, 52}, DEPOP::RESTRICTION_UNCONSTRAINED_PATH},
    };
    for (const CLASS& c : s_classes)
        for (int type : c.types)
            if ((reasons >> type & 1u) != 0) return c.text;
    return DEPOP::RESTRICTION_UNCLASSIFIED_TIMING;
}

namespace {

void l_set(std::string& reason, DEPOP::RESTRICTION restriction) { reason = DEPOP::get_restriction_text(restriction); }

void l_post_failed_assignment(const CDB_ATOM_NODE* atom)
{
    std::unique_ptr<MSG_BASE> message(MSG_RTM::E::TESSO_RETIMER_FAILED_DRIX_ASSIGNMENT(atom->get_string_hpath().c_str()));
    if (message != nullptr) message->post();
}

}  // namespace

bool RTM_DEPOPULATION::atom_must_be_drix(CDB_ATOM_NODE* atom)
{
    const CDB_ATOM_OTERM* oterm = RTM_DEPOP_UTIL::get_oterm_of_register(atom);
    if (CFG::RTM_DEPOPULATION_FORCE_DEPOP_POWER_UP_ONE.m_value && atom->powers_up() == CDB_POWER_UP_HIGH)
        return true;
    if (oterm == nullptr) return false;
    return l_has_drix_assignment(*m_ksf, atom, l_must_use_drix);
}

bool RTM_DEPOPULATION::register_atom_restriction_info(int atom_id, std::string& reason)
{
    RTM_ASSERT(atom_id >= 0);
    // A later text overwrites an earlier one: a register noted by the don't-touch pass and then
    // refused for its clock enable ends up under the clock-enable text.
    m_atom_id_to_depopulation_restriction_string[atom_id] = reason;
    if (l_verbose())
        RTM_DBG::msg("RTM DEPOPULATION: ATOM %d can't use Tesso registers because: %s\n", atom_id, reason.c_str());
    return true;
}

void RTM_DEPOPULATION::collect_dont_touch_rules_on_atoms()
{
    RTM_ASSERT(m_tdb_netlist);
    const int max_atom_id = cdb_get_max_atom_id_from_atom_netlist(m_atom_netlist, CDB_TRAVERSE::FLATTEN);
    m_dont_touch_atoms.resize(static_cast<unsigned int>(max_atom_id + 1), false);

    const int num_nodes = m_tdb_netlist->get_node_count();
    for (int id = 0; id < num_nodes; ++id) {
        const TDB_NODE* tdb_node = m_tdb_netlist->get_node(id);
        if (tdb_node == nullptr) continue;
        const RNL_NODE_P node(tdb_node);
        if (!m_drix_slot_mgr->is_node_keeper_site(node)) continue;

        const int slot_id = m_drix_slot_mgr->get_id_from_keeper_site(node);
        RTM_DONT_TOUCH record;
        const bool has_dont_touch = m_dont_touch_mgr->find_dont_touch(slot_id, record) && record.is_effective();

        int min_regs = 0;
        const int edge_id = m_dual_graph->find_edge(slot_id);
        if (edge_id >= 0) min_regs = m_dual_graph->get_edge(static_cast<unsigned int>(edge_id)).get_reg_min();
        if (min_regs <= 0 && !has_dont_touch) continue;

        CDB_ATOM_NODE* atom = const_cast<CDB_ATOM_NODE*>(m_rnl_netlist->get_atom_from_node(node));
        if (!rtm_atom_is_lab_ff(atom)) continue;

        std::string reason;
        // When both causes apply, the recorded don't-touch reason wins over the minimum register
        // count. A count without such a record is put down to a synchronizer if the slot belongs
        // to one, and to the general logic-block text otherwise.
        if (has_dont_touch)
            l_set(reason, get_dont_touch_restriction(record.m_types.to_ullong()));
        else if (m_synchronizer->is_synchronizer_slot(slot_id))
            l_set(reason, RESTRICTION_SYNCHRONIZER);
        else
            l_set(reason, RESTRICTION_MUST_USE_LAB_FF);
        register_atom_restriction_info(atom->get_id(), reason);
        // Being forced does not lift the rule: the bit is set all the same, and the candidate test
        // later refuses the register, which fails the collection.
        if (atom_must_be_drix(atom))
            RTM_DBG::msg("RTM DEPOPULATION: WARNING DON'T TOUCH ON MUST BE DRIX NODE: %s (reason: %s)",
                         node.get_string_name(m_rnl_netlist).c_str(), reason.c_str());
        m_dont_touch_atoms.set(static_cast<unsigned int>(atom->get_id()));
    }
}

bool RTM_DEPOPULATION::collect_drix_candidates(bool report_only, bool acf_controlled)
{
    const RTM_PROFILE_BIN bin("Depopulation collect_drix_candidates");
    bool result = true;
    int num_forced = 0;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!rtm_atom_is_lab_ff(atom)) continue;
        const bool forced = atom_must_be_drix(atom);
        if (forced) ++num_forced;
        std::string reason;
        if (!is_atom_drix_candidate(atom, forced, reason, report_only, acf_controlled)) {
            register_atom_restriction_info(atom->get_id(), reason);
            if (forced) {
                l_post_failed_assignment(atom);
                result = false;
            }
            continue;
        }
        if (l_verbose())
            RTM_DBG::msg("RTM DEPOPULATION: found candidate atom for depopulation: (%s)",
                         atom->get_string_hpath().c_str());
        m_candidates.insert(atom);
    }
    RTM_DBG::msg("RTM_DEPOPULATION: %d FFs in candidate list are forced\n", num_forced);
    return result;
}

bool RTM_DEPOPULATION::is_atom_drix_candidate(CDB_ATOM_NODE* ff_atom, bool must_be_drix, std::string& reason,
                                              bool report_only, bool acf_controlled)
{
    RTM_ASSERT(ff_atom && ff_atom->is_ff());
    // This asks for the assignment itself and not for must_be_drix, so being forced by the
    // power-up option alone is not enough here.
    if (acf_controlled && !l_has_drix_assignment(*m_ksf, ff_atom, l_must_use_drix)) {
        l_set(reason, RESTRICTION_ACF);
        return false;
    }
    if (!is_simple_moveable_register(ff_atom, must_be_drix, reason)) return false;
    // The report leaves location, topology and quality out, so it can count registers as
    // candidates that a real run refuses.
    if (report_only) return true;

    // A location index other than -1 blocks the move, and so does an assignment to the logic
    // block; neither test is waived for a forced register.
    if (ff_atom->get_location_index() != -1 || l_has_drix_assignment(*m_ksf, ff_atom, l_must_use_lab)) {
        l_set(reason, RESTRICTION_LOCATION);
        return false;
    }
    // No text is set here because the topology test receives the reason string and has to fill it
    // itself.
    if (!is_ff_topology_ok_for_drix_impl(RTM_DEPOP_UTIL::get_driver_atom_of_register(ff_atom), ff_atom,
                                         must_be_drix, reason))
        return false;
    if (CFG::RTM_DEPOPULATION_USE_QOR_METRICS.m_value && !must_be_drix && !is_ff_ok_to_depop_for_qor(ff_atom)) {
        l_set(reason, RESTRICTION_COMPILER_OPTIMIZATIONS);
        return false;
    }
    return true;
}

// The first test that fails supplies the text, so the order settles what the user reads when
// several apply: a virtual I/O with a clock enable is reported as a virtual I/O. On success the
// reason is left as it was.
bool RTM_DEPOPULATION::is_simple_moveable_register(CDB_ATOM_NODE* atom, bool must_be_drix, std::string& reason)
{
    RTM_ASSERT(rtm_atom_is_lab_ff(atom));
    if (atom->bit_is_legal(l_virtual_io_bit) && atom->test_bit(l_virtual_io_bit)) {
        l_set(reason, RESTRICTION_VIRTUAL_IO);
        return false;
    }
    if (RTM_DEPOP_UTIL::get_driver_oterm_of_register(atom) == nullptr) {
        l_set(reason, RESTRICTION_CONSTANT_SOURCE);
        return false;
    }

    // Secondary signals in use keep the register in its logic block.
    const std::vector<WYS_PORT_MAP_ENTRY>& port_map = WYS_INFO::get_port_map(atom->get_prim_type(), 1);
    // The first connected secondary input in port map order decides the text. With D, CLK and ENA
    // as the connected inputs, the first two pass and ENA yields the clock-enable text; an input
    // type not named below falls to the asynchronous text.
    for (size_t port_map_index = 0; port_map_index < port_map.size(); ++port_map_index) {
        if (!port_map[port_map_index].is_input) continue;
        // Only index 0 of each port is read below, which covers the port only if it is one bit
        // wide.
        RTM_ASSERT(port_map[port_map_index].size == 1);
        const int type = port_map[port_map_index].port_type;
        if (!atom->implements(type)) continue;
        const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(type, 0);
        if (iterm == nullptr || !iterm->is_connected()) continue;
        if (type == DB_IPORT_D || type == DB_IPORT_CLK) continue;
        if (type == DB_IPORT_SCLR || type == DB_IPORT_ASDATA || type == DB_IPORT_SLOAD)
            l_set(reason, RESTRICTION_SYNCHRONOUS_CLEAR_OR_LOAD);
        else if (type == DB_IPORT_ENA)
            l_set(reason, RESTRICTION_CLOCK_ENABLE);
        else
            l_set(reason, RESTRICTION_ASYNCHRONOUS_SIGNAL);
        return false;
    }

    // A forced register is excused from this test, but not from the connection test that follows
    // and shares its text.
    if (!must_be_drix && !is_ff_ok_for_skipped_nodes(atom)) {
        l_set(reason, RESTRICTION_UNCONSTRAINED_PATH);
        return false;
    }
    if (!cdb_is_connected(RTM_DEPOP_UTIL::get_oterm_of_register(atom), CDB_TRAVERSE::FLATTEN)) {
        l_set(reason, RESTRICTION_UNCONSTRAINED_PATH);
        return false;
    }
    if (!CFG::RTM_DEPOPULATE_POWER_UP_CARE.m_value && !rtm_is_reg_power_up_dc(atom)) {
        l_set(reason, RESTRICTION_POWER_UP);
        return false;
    }
    const unsigned int id = static_cast<unsigned int>(atom->get_id());
    // The bound check covers an empty vector, as before the don't-touch pass has run; then no
    // register is refused here.
    if (id < m_dont_touch_atoms.size() && m_dont_touch_atoms[id]) {
        const auto stored = m_atom_id_to_depopulation_restriction_string.find(atom->get_id());
        // The don't-touch pass stores a text with each bit it sets, so a missing entry means the
        // two got out of step; the iterator may only be read once this holds.
        RTM_ASSERT(m_atom_id_to_depopulation_restriction_string.exists(atom->get_id()));
        reason = stored->second;
        return false;
    }
    return true;
}

// The two missing cases differ: without a register output term there is nothing to test and the
// register passes, while an output term without a node in the timing netlist refuses it.
bool RTM_DEPOPULATION::is_ff_ok_for_skipped_nodes(CDB_ATOM_NODE* atom)
{
    const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
    if (oterm == nullptr) return true;
    TDB_NODE* node = m_tdb_netlist->get_tdb_node_from_oterm(oterm);
    if (node == nullptr) return false;
    std::vector<TDB_EDGE*> edges;
    append_iterm_dst_edges_from_driver_tdb_node(edges, node, 0);
    for (const TDB_EDGE* edge : edges)
        if (m_skip->should_skip_edge_helper(edge, true, true, true, false, nullptr, nullptr)) return false;
    return true;
}

// Only the last edge into each atom input is collected. If the output drives a node without an
// input term, and that node drives a LUT input, the edge into the LUT is appended and the one
// before it is not.
void RTM_DEPOPULATION::append_iterm_dst_edges_from_driver_tdb_node(std::vector<TDB_EDGE*>& edges, TDB_NODE* node,
                                                                   int level)
{
    // At most ten levels of nodes without atom input terms.
    RTM_ASSERT(level < 10);
    for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
        TDB_EDGE* edge = *it;
        TDB_NODE* dst = edge->get_dst_node();
        if (dst == nullptr) continue;
        if (dst->get_iterm() == nullptr)
            append_iterm_dst_edges_from_driver_tdb_node(edges, dst, level + 1);
        else
            edges.push_back(edge);
    }
}
