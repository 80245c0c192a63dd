/*
 * Turns the retiming lag of each dual graph node into a number of variable latency registers and
 * reports these per pair of clock domains. The table path creates two tables and two matrices,
 * lets every node merge its counts into the matrices, and only then writes each matrix to its
 * table and to the debug output. The summary path is separate: it groups register slot names by
 * lag and prints counts and lists. Both paths read the cumulative solution from the flow state,
 * which must be present before either runs.
 */
#include "rtm/report/rtm_report_vlat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "host/rdb/rdb.h"
#include "host/sta/sta.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_vlat_info.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/report/rtm_report.h"

namespace {

// An inverted range marks a cell that no transfer has touched. The first count from 0 to 100
// replaces both ends: 3 gives min(100, 3) = 3 and max(-100, 3) = 3.
constexpr int l_no_cross_min = 100;
constexpr int l_no_cross_max = -100;

using MATRIX = std::vector<std::pair<int, int>>;

// Both ends must match, so a transfer that needs no registers, {0, 0}, stays distinct from a pair
// of domains without a transfer.
bool l_is_no_cross(const std::pair<int, int>& cell)
{
    return cell.first == l_no_cross_min && cell.second == l_no_cross_max;
}

// The matrix side n + 2 of a matrix of (n + 2)^2 cells.
int l_matrix_side(const MATRIX& matrix)
{
    // Rounding keeps a root that lands just under a whole number from being cut to the next lower
    // side. The assert then rejects sizes that are not square: 25 cells give side 5 and so 3
    // clocks, while 24 cells also round to 5 but fail.
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(matrix.size()))));
    RTM_ASSERT(side >= 2 && static_cast<size_t>(side) * static_cast<size_t>(side) == matrix.size());
    return side;
}

// Takes a matrix index, not a domain number: 0 and 1 are the input and output rows, and clock
// domain d sits at d + 2, so index 2 is labelled "domain 0".
std::string l_domain_label(int k)
{
    if (k == 0) return "input";
    if (k == 1) return "output";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "domain %d", k - 2);
    return buffer;
}

// The table shows only the upper end of the range: {1, 3} becomes " 3". Both ends appear only in
// the debug text of l_debug_cell.
std::string l_cell_text(const std::pair<int, int>& cell)
{
    if (l_is_no_cross(cell)) return " no-cross ";
    if (cell.first == 0 && cell.second == 0) return "   0";
    return " " + std::to_string(cell.second);
}

// A 10-character field: padded with blanks or cut.
std::string l_field(std::string text)
{
    text.resize(10, ' ');
    return text;
}

std::string l_debug_cell(const std::pair<int, int>& cell)
{
    if (l_is_no_cross(cell)) return l_field(" no-cross ");
    if (cell.first == 0 && cell.second == 0) return l_field("   0");
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, " [%d,%d]", cell.first, cell.second);
    return l_field(buffer);
}

// The sign picks the side in dump_vlat_node_info: a positive lag means registers on the input
// side, a negative one on the output side.
int l_lag(const RTM_FLOW_STATE& flow_state, const RDG_NODE& node)
{
    const RTM_RETIMING_SOLUTION* solution = flow_state.cumulative_solution();
    RTM_ASSERT(solution != nullptr);
    return solution->get_r(node.get_id());
}

void l_list_keepers(const RTM_FLOW_STATE& flow_state, const RTM_VLAT_INFO& vlat_info,
                    const std::vector<RTM_KEEPER_KEY>& keepers, bool from_side)
{
    for (const RTM_KEEPER_KEY& keeper : keepers)
        RTM_DBG::msg("        domains: %s  reg/pin name: %s",
                     vlat_info.keeper_to_domain_set_string(keeper, from_side).c_str(),
                     keeper.get_string(flow_state.tdb_netlist_mgr(), *flow_state.drix_slot_mgr()).c_str());
}

// Writes the same matrix twice, to the table and as debug text. num_clocks must be the count the
// matrix was sized with, as the side is computed from it and not checked here.
void l_fill_table(RDB_TCL_TABLE_OBJECT* table, const MATRIX& matrix, int num_clocks)
{
    const int side = num_clocks + 2;
    std::vector<RDB_TABLE_ELEMENT*> header{new RDB_TABLE_STRING_ELEMENT("")};
    // The blanks put the input and output headings over the ten-character cells of l_field, after
    // the row label and its bar.
    std::string header_line = "          | input     output   ";
    for (int d = 0; d < num_clocks; ++d) {
        header.push_back(new RDB_TABLE_STRING_ELEMENT(l_domain_label(d + 2)));
        header_line += " domain " + std::to_string(d) + " ";
    }
    // Both inserts go to position 1, so the later one ends up in front: the row reads blank,
    // input, output, domain 0 and so on.
    header.insert(header.begin() + 1, new RDB_TABLE_STRING_ELEMENT("output"));
    header.insert(header.begin() + 1, new RDB_TABLE_STRING_ELEMENT("input"));
    table->add_row(header);
    RTM_DBG::msg("%s", header_line.c_str());
    RTM_DBG::msg("%s", std::string(header_line.size(), '-').c_str());

    for (int row = 0; row < side; ++row) {
        const std::string label = l_domain_label(row);
        std::vector<RDB_TABLE_ELEMENT*> cells{new RDB_TABLE_STRING_ELEMENT(label)};
        std::string line = l_field(label) + "|";
        for (int column = 0; column < side; ++column) {
            // Row-major order, the same layout that dump_vlat_node_info writes.
            const std::pair<int, int>& cell = matrix[static_cast<size_t>(row * side + column)];
            cells.push_back(new RDB_TABLE_STRING_ELEMENT(l_cell_text(cell)));
            line += l_debug_cell(cell);
        }
        table->add_row(cells);
        RTM_DBG::msg("%s", line.c_str());
    }
}

// The register slots of one side of the node, for the summary.
void l_list_slots(const RTM_FLOW_STATE& flow_state, const RDG_NODE& node, int lag, bool in_side,
                  KTL_HASH_LITE<int, std::vector<std::string>>& slots)
{
    const RTM_DUAL_GRAPH& dual_graph = *flow_state.dual_graph();
    const RTM_DRIX_SLOT_MGR& slot_mgr = *flow_state.drix_slot_mgr();
    // The input side is read from the node's out edges and the output side from its in edges.
    const unsigned int begin = in_side ? node.out_begin() : node.in_begin();
    const unsigned int end = in_side ? node.out_end() : node.in_end();
    for (unsigned int offset = begin; offset < end; ++offset) {
        const unsigned int edge_id = dual_graph.get_combined_edge_from_offset(offset);
        const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(dual_graph.get_edge(edge_id).get_drix_slot_id());
        // A slot is kept if it is a flip-flop, a buried node or pre-placed; one of the three is
        // enough.
        if (slot.get_type() != RTM_NODE_TYPE_FF && slot.get_type() != RTM_NODE_TYPE_BURIED &&
            !slot.is_drix_pre_placed())
            continue;
        const std::string name = slot.get_detailed_string(slot_mgr);
        // The key is the signed lag on both sides. An output node with lag -2 is filed and printed
        // under -2, while the table path counts it as 2.
        slots[lag].push_back(name);
        RTM_DBG::msg(in_side ? "    variable latency IN latency=%3d edge_id=%9d name=%s"
                             : "    variable latency OUT latency=%3d edge_id=%9d name=%s",
                     lag, static_cast<int>(edge_id), name.c_str());
    }
}

}  // namespace

// Merges one node into the two matrices, input first and output second, and returns its number of
// registers. With lag 3 a node of both types counts 3 on the input side and 0 on the output side;
// with lag -2 it counts 0 and 2. The zero side still updates its cells.
int dump_vlat_node_info(const RTM_FLOW_STATE& flow_state, const RDG_NODE& node, int lag,
                        std::vector<std::pair<int, int>>* matrices)
{
    const RTM_VLAT_INFO& vlat_info = *flow_state.vlat_info();
    vlat_info.get_number_of_clocks();  // the information must be complete
    RTM_ASSERT(matrices != nullptr);
    // The matrices are sized with the host's clock count n: domains at or
    // above n have no cell.
    const int side = l_matrix_side(matrices[0]);
    // One side length serves to index both matrices, so they must have equal size.
    RTM_ASSERT(matrices[1].size() == matrices[0].size());
    const int num_clocks = side - 2;

    int total = 0;
    for (VLAT_TYPE type : {IN_VLAT, OUT_VLAT}) {
        if (!node.is_variable_latency_type(type)) continue;
        const bool in = type == IN_VLAT;
        const int latency = in ? lag : -lag;
        const int count = latency > 0 ? latency : 0;
        total += count;
        const RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO& record =
            vlat_info.get_rtm_vlat_info_node(node.get_id())->get_info(type);

        if (latency > 0 && RTM_CFG::RTM_VARIABLE_LATENCY_REPORT_VERBOSE.m_value && !record.m_from_keepers.empty() &&
            !record.m_to_keepers.empty()) {
            RTM_DBG::msg("Need %d registers", count);
            // On the output side the labels swap: the m_from_keepers list is printed under "to"
            // and m_to_keepers under "from". This agrees with the output table, whose rows are the
            // accepting domains.
            RTM_DBG::msg("    %s", in ? "from" : "to");
            l_list_keepers(flow_state, vlat_info, record.m_from_keepers, true);
            RTM_DBG::msg("    %s", in ? "to" : "from");
            l_list_keepers(flow_state, vlat_info, record.m_to_keepers, false);
            RTM_DBG::msg(" ");
        }

        MATRIX& matrix = matrices[in ? 0 : 1];
        for (const std::pair<int, int>& transfer : record.m_clock_transfers) {
            const int a = transfer.first;
            const int b = transfer.second;
            // Here -2 stands for input and -1 for output, which the offset of 2 turns into indices
            // 0 and 1. Values outside the matrix are logged and skipped, but the node's count is
            // already in the total.
            if (a < -2 || b < -2 || a >= num_clocks || b >= num_clocks) {
                RTM_DBG::msg("Problem clock transfer %d->%d for rdg_node %d", a, b, static_cast<int>(node.get_id()));
                continue;
            }
            // With 3 clocks the side is 5, so transfer 1->-1 goes to cell 3 * 5 + 1 = 16. Counts 2
            // and 5 for the same pair leave {2, 5}.
            std::pair<int, int>& cell = matrix[static_cast<size_t>((a + 2) * side + b + 2)];
            cell.first = std::min(cell.first, count);
            cell.second = std::max(cell.second, count);
        }
    }
    return total;
}

// The caller provides room for two table pointers, which are set here: input at 0, output at 1.
// The result is the sum of registers over all nodes.
int build_legacy_variable_latency_report(const RTM_FLOW_STATE& flow_state, RDB_TCL_TABLE_OBJECT** tables,
                                         const char* title_suffix)
{
    if (tables == nullptr) MSG_INTERNAL_ERROR::report("rdb_table", "RTM", __FILE__, __LINE__);
    // A null suffix becomes an empty one, because a std::string must not be built from a null
    // pointer.
    const std::string suffix = title_suffix != nullptr ? title_suffix : "";
    tables[0] = rdb_create_rdb_tcl_table((RTM_REPORT_STRINGS::TBL_VLAT_IN_NAME + suffix).c_str());
    tables[1] = rdb_create_rdb_tcl_table((RTM_REPORT_STRINGS::TBL_VLAT_OUT_NAME + suffix).c_str());

    RTM_DBG::msg("VLAT report");
    // Without a clock utility the count is 0 and the matrices shrink to the 2 by 2 input and
    // output cells; transfers that name a clock domain are then logged as problems.
    const STA_CLOCK_UTIL* clock_util = tdc_get_clock_util();
    const int num_clocks = clock_util != nullptr ? static_cast<int>(clock_util->get_all_clock_ids().size()) : 0;
    const size_t side = static_cast<size_t>(num_clocks) + 2;
    // Every cell has to start as no-cross, otherwise the min and max merging would mix in a count
    // that no node has.
    MATRIX matrices[2] = {MATRIX(side * side, {l_no_cross_min, l_no_cross_max}),
                          MATRIX(side * side, {l_no_cross_min, l_no_cross_max})};

    const RTM_DUAL_GRAPH& dual_graph = *flow_state.dual_graph();
    const RTM_VLAT_INFO& vlat_info = *flow_state.vlat_info();
    int total = 0;
    std::vector<unsigned int> domainless_nodes;
    for (unsigned int id = 0; id < dual_graph.get_num_nodes(); ++id) {
        const RDG_NODE& node = dual_graph.get_node(id);
        const int lag = l_lag(flow_state, node);
        total += dump_vlat_node_info(flow_state, node, lag, matrices);
        // Nodes are only collected here, so that the warning follows both tables. A node with lag
        // 0 moves no registers and is left out.
        if (lag != 0 && vlat_info.does_vlat_node_have_reachable_domainless_keeper(node.get_id()))
            domainless_nodes.push_back(node.get_id());
    }

    for (int t = 0; t < 2; ++t) {
        RTM_DBG::msg(" ");
        if (t == 0) {
            RTM_DBG::msg("Input variable latency table:");
            RTM_DBG::msg("Row and column correspond to emitting and accepting domains respectively.");
        } else {
            RTM_DBG::msg("Output variable latency table:");
            RTM_DBG::msg("Row and column correspond to accepting and emitting domains respectively.");
        }
        RTM_DBG::msg("Each pair shows the min and max number of registers");
        l_fill_table(tables[t], matrices[t], num_clocks);
    }

    RTM_DBG::msg(" ");
    if (!domainless_nodes.empty()) {
        // A set, because several nodes or latency types can reach the same keeper, which should be
        // listed and counted once.
        KTL_HASH_SET_LITE<RTM_KEEPER_KEY, RTM_KEEPER_KEY::KTL_OPS> keepers;
        for (unsigned int id : domainless_nodes)
            for (VLAT_TYPE type : {IN_VLAT, OUT_VLAT, RAM_READ_VLAT, RAM_WRITE_VLAT})
                for (const RTM_KEEPER_KEY& keeper : vlat_info.get_domainless_keepers(id, type)) keepers.insert(keeper);
        if (RTM_CFG::RTM_VARIABLE_LATENCY_REPORT_VERBOSE.m_value) {
            RTM_DBG::msg("WARNING: no domain found for the following keepers");
            for (const RTM_KEEPER_KEY& keeper : keepers)
                RTM_DBG::msg("    %s",
                             keeper.get_string(flow_state.tdb_netlist_mgr(), *flow_state.drix_slot_mgr()).c_str());
        } else {
            RTM_DBG::msg("WARNING: no domain found for %lu rdg nodes and for %u keepers",
                         static_cast<unsigned long>(domainless_nodes.size()), static_cast<unsigned>(keepers.size()));
        }
    }
    return total;
}

// Prints a line for each node and side first, then the number of slots per lag, then their names.
// Nodes with lag 0 appear only with the extra verbose option.
void dump_legacy_variable_latency_report(const RTM_FLOW_STATE& flow_state)
{
    const bool extra = RTM_CFG::RTM_VARIABLE_LATENCY_EXTRA_VERBOSE.m_value;
    KTL_HASH_LITE<int, std::vector<std::string>> in_slots;
    KTL_HASH_LITE<int, std::vector<std::string>> out_slots;
    RTM_DBG::msg("Summary of Variable Latency Nodes:");

    const RTM_DUAL_GRAPH& dual_graph = *flow_state.dual_graph();
    const RTM_CONSTRAINT_GRAPH* constraint_graph = flow_state.constraint_graph();
    for (unsigned int id = 0; id < dual_graph.get_num_nodes(); ++id) {
        const RDG_NODE& node = dual_graph.get_node(id);
        const int lag = l_lag(flow_state, node);
        for (const bool in : {true, false}) {
            if (!node.is_variable_latency_type(in ? IN_VLAT : OUT_VLAT) || (lag == 0 && !extra)) continue;
            // Checked only once a node qualifies, so a run with nothing to report does not need a
            // constraint graph.
            RTM_ASSERT(constraint_graph != nullptr);
            const std::string cts = constraint_graph->get_relevant_cts(node.get_id()).to_string();
            RTM_DBG::msg(in ? "  RDG node %d is IN_VLAT, and had retiming solution %d and relevant cts %s"
                            : "  RDG node %d is OUT_VLAT, and had retiming solution %d and relevant ct %s",
                         static_cast<int>(node.get_id()), lag, cts.c_str());
            l_list_slots(flow_state, node, lag, in, in ? in_slots : out_slots);
        }
    }

    for (const bool in : {true, false})
        for (auto& entry : in ? in_slots : out_slots) {
            RTM_DBG::msg(in ? "Number of in_vlat slots with latency %d = %d"
                            : "Number of out_vlat slots with latency %d = %d",
                         entry.first, static_cast<int>(entry.second.size()));
            // entry refers to the map's own vector, so the order set here is the one the listing
            // loop below prints.
            std::sort(entry.second.begin(), entry.second.end());
        }
    for (const bool in : {true, false})
        for (const auto& entry : in ? in_slots : out_slots) {
            if (entry.first == 0 && !extra) continue;
            RTM_DBG::msg(in ? "List of slots with in_vlat latency of %d: "
                            : "List of slots with out_vlat latency of %d: ",
                         entry.first);
            for (const std::string& name : entry.second) RTM_DBG::msg("%s", name.c_str());
        }
}
