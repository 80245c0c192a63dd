/*
 * Traces registers back to the atom output that drives their clock. The keeper query first picks a
 * clock edge, checking that several edges agree on one source, then hands the edge's source node
 * to the backward walk, which follows single fan-in edges until a node has an output term. Two INI
 * switches relax the strict rules for carry terms and for keepers with several clock edges. Apart
 * from those cached switches and a once-only notice flag, nothing is kept between calls.
 */
#include "rtm/rtm_clock_map.h"

#include <atomic>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/dygr/dygr.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/rtm_assert.h"
#include "rtm/rtm_dbg.h"
#include "rtm/rtm_file_init.h"

RTM_FILE_INIT();

namespace
{
// Input port type of the carry-in term of a logic cell.
constexpr int l_carry_in_port_type = 7;

bool l_carry_workaround_on()
{
    // The key is read on the first call and kept for the process, so a later change of the INI
    // value has no effect here. The same holds for the switch below.
    static const bool s_on = cfg_is_on("rtm_workaround_carry_drix_multiple_clock_fanin", true);
    return s_on;
}

bool l_multi_clock_workaround_on()
{
    static const bool s_on = cfg_is_on("workaround_case_339560", true);
    return s_on;
}

void l_multi_clock_notice_once()
{
    static std::atomic<bool> s_written(false);
    // exchange returns the previous value, so exactly one caller sees false and writes the notice,
    // even when several threads arrive together.
    if (s_written.exchange(true)) return;
    msg_vdebug_impl(MSG_D_LEVEL_2, "****** HACK WARNING ******");
    msg_vdebug_impl(MSG_D_LEVEL_2, "\t%s(%d) contains a hack by %s and is tracked by case %u", __FILE__, __LINE__,
                    "rtm", 339560u);
    msg_vdebug_impl(MSG_D_LEVEL_2, "\tDescription: %s.",
                    "Handling tdb node with more than one clock which shouldn't exist");
    msg_vdebug_impl(MSG_D_LEVEL_2, "**** END HACK WARNING ****");
}

const TDB_EDGE* l_resolve(const TDB_NETLIST* netlist, int edge_id)
{
    // A negative id means there is no edge; the null answer ends the backward walk.
    if (netlist == nullptr || edge_id < 0) return nullptr;
    return netlist->get_edge(edge_id);
}
}  // namespace

const TDB_EDGE* RTM_NEAREST_CLOCK_MAP::get_first_fanin_edge_if_has_exactly_one_fanin(const TDB_NODE* node,
                                                                                    const DRIX::UTIL& util)
{
    RTM_ASSERT(node != nullptr);
    const TDB_FANIN_EDGE_GROUP& fanins = node->fanin_edges();
    if (fanins.empty()) return nullptr;
    const TDB_NETLIST* netlist = node->get_netlist();
    if (fanins.size() == 1) return l_resolve(netlist, fanins.head());
    // Several fan-ins normally leave the source ambiguous. The exception needs every test below to
    // hold: the switch on, an input term of the carry-in port type, an atom behind it, and a
    // location of type 2. The head edge then stands for the whole group.
    if (!l_carry_workaround_on()) return nullptr;
    const CDB_ATOM_ITERM* iterm = node->get_iterm();
    if (iterm == nullptr || iterm->get_port_type() != l_carry_in_port_type) return nullptr;
    const CDB_ATOM_NODE* atom = iterm->get_my_node();
    if (atom == nullptr) return nullptr;
    if (util.get_lab_drix_type(static_cast<unsigned int>(atom->get_location_index())) != 2) return nullptr;
    return l_resolve(netlist, fanins.head());
}

const CDB_ATOM_OTERM* RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_clk_node(const TDB_NODE* node,
                                                                          const DRIX::UTIL& util)
{
    const TDB_NODE* clk_node = node;
    RTM_ASSERT(clk_node);
    // A node without a usable fan-in edge ends the loop early. Its output term is still null at
    // that point, so the caller receives null rather than a guessed source.
    while (clk_node->get_oterm() == nullptr) {
        const TDB_EDGE* edge = get_first_fanin_edge_if_has_exactly_one_fanin(clk_node, util);
        if (edge == nullptr) break;
        clk_node = edge->get_src_node(clk_node->get_netlist());
        RTM_ASSERT(clk_node);
    }
    return clk_node->get_oterm();
}

const TDB_EDGE* RTM_NEAREST_CLOCK_MAP::get_clock_edge_from_keeper(const TDB_NODE* keeper,
                                                                 const TDB_NETLIST* tdb_netlist,
                                                                 const DRIX::UTIL& util)
{
    RTM_ASSERT(keeper != NULL);
    const TDB_EDGE* clk_edge = nullptr;
    if (!l_multi_clock_workaround_on()) {
        RTM_ASSERT(keeper->deprecated_clock_edges_size() == 1);
        clk_edge = *keeper->begin_clock_edges();
    } else {
        RTM_ASSERT(keeper->deprecated_clock_edges_size() != 0);
        if (keeper->deprecated_clock_edges_size() >= 2) {
            l_multi_clock_notice_once();
            const CDB_ATOM_OTERM* first = nullptr;
            // A separate flag is needed because null is a possible trace result. Two edges that
            // both trace to null agree, while one that reaches an output and one that does not
            // differ and raise the error.
            bool have_first = false;
            for (TDB_EDGE_ITER it = keeper->begin_clock_edges(); it != TDB_NODE::end_edges(); ++it) {
                const TDB_EDGE* edge = *it;
                RTM_ASSERT(edge != nullptr);
                const TDB_NODE* clk_node = edge->get_src_node(tdb_netlist);
                RTM_ASSERT(clk_node != nullptr);
                const CDB_ATOM_OTERM* oterm = get_clock_oterm_from_clk_node(clk_node, util);
                if (!have_first) {
                    first = oterm;
                    have_first = true;
                } else if (oterm != first) {
                    std::string name;
                    keeper->get_string_name(tdb_netlist, name);
                    const auto path = [](const CDB_ATOM_OTERM* t) {
                        return (t != nullptr && t->get_my_node() != nullptr) ? t->get_my_node()->get_string_hpath()
                                                                             : std::string("<none>");
                    };
                    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                    "Found two different clocks driving %s: %s and %s", name.c_str(),
                                                    path(first).c_str(), path(oterm).c_str());
                }
            }
        }
        // The edges have traced to the same result by now, so the first one can represent them
        // all, though they may still start at different nodes.
        clk_edge = *keeper->begin_clock_edges();
    }
    RTM_ASSERT(clk_edge != NULL);
    return clk_edge;
}

const CDB_ATOM_OTERM* RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_keeper_node(const TDB_NODE* keeper,
                                                                             const DRIX::UTIL& util)
{
    RTM_ASSERT(keeper != NULL);
    const TDB_NETLIST* netlist = keeper->get_netlist();
    const TDB_EDGE* clk_edge = get_clock_edge_from_keeper(keeper, netlist, util);
    const TDB_NODE* clk_node = clk_edge->get_src_node(netlist);
    RTM_ASSERT(clk_node != NULL);
    return get_clock_oterm_from_clk_node(clk_node, util);
}
