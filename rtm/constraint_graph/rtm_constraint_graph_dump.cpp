// Debug output of the constraint graph: whole-graph dumps, edge-trace lines,
// negative-cycle files and size statistics. Nothing here is read back.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "host/fio/fio_path.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"

// Writes the constraint graph out as text for debugging: plain and dot dumps of the whole graph,
// single edge lines, negative cycles and size counts. A call to open_edge_trace_stream sets the
// stream that the one-argument dump_edge appends to, and until then that call does nothing. The
// dot writers share one header helper that leaves the digraph open for the edges that follow.
// Negative cycles go to files numbered by a counter shared by the whole process, so graphs do not
// reuse each other's names.
RTM_FILE_INIT();

namespace {

// Numbers the negative-cycle files of the process (the first is 1).
std::atomic<int> s_negative_cycle_count{0};

// Leaves the digraph open so that edge lines can follow. The label text goes inside a quoted dot
// string unescaped, so a line break in it has to be passed as a backslash and an n, as
// open_edge_trace_stream does.
void l_write_dot_header(std::ostream& os, const char* label)
{
    os << "digraph drc {"
       << "\n";
    os << "    size=\"7.5,10\""
       << "\n";
    os << "    fontsize=30"
       << "\n";
    os << "    center=true"
       << "\n";
    os << "    comment [shape=box,label=\"" << label << "\"]"
       << "\n";
    os << "\n";
}

// Slack per unit of relationship: slack -10 over relationship 4 prints -2.5. A relationship of 0
// prints a fixed large negative number instead, which avoids the division by zero.
void l_print_trace_ratio(std::ostream& os, int32_t slack, uint32_t relationship)
{
    if (relationship < 1)
        os << -2147483647;
    else
        os << static_cast<double>(slack) / static_cast<double>(relationship);
}

}  // namespace

void RTM_CONSTRAINT_GRAPH::open_edge_trace_stream()
{
    FIO_PATH path("constraint_graph");
    path.extension("rcgdot");
    m_edge_trace_stream = std::make_unique<std::ofstream>(path.get_string(), std::ios::out | std::ios::trunc);
    // A failed open is logged but does not stop the run. The stream object stays set, and writes
    // to a stream that failed to open are dropped.
    if (!m_edge_trace_stream->is_open()) RTM_DBG::msg("Open failed: %s", path.fullpath().c_str());
    std::ostream& os = *m_edge_trace_stream;
    l_write_dot_header(os, "edge label: base weight[, slack, (iteration count)]\\n edge "
                           "color:black=basic, red=timing, blue=arch, green=hold");
    os.flush();
}

// Counts the numbers handed out, including those whose file could not be opened.
int RTM_CONSTRAINT_GRAPH::num_negative_cycle_dumps() { return s_negative_cycle_count.load(); }

// The caller's path is changed: on return it carries the extension of the last file attempted.
// False can also mean that the plain dump was written and just the dot file failed.
bool RTM_CONSTRAINT_GRAPH::dump(FIO_PATH& path) const
{
    path.extension("rcgdmp");
    {
        // The inner scope closes the plain dump before the dot file is opened under the same base
        // name.
        std::ofstream os(path.get_string(), std::ios::out | std::ios::trunc);
        if (!os.is_open()) {
            RTM_DBG::msg("Open failed: %s", path.fullpath().c_str());
            return false;
        }
        RTM_DBG::msg("Dumping RTM_CONSTRAINT_GRAPH to %s", path.fullpath().c_str());
        for (uint32_t id = 0; id < get_num_edges(); ++id) {
            // Ids run over the whole id range, and an id without a live edge gives null.
            const RBF_EDGE* edge = get_edge_ptr(id);
            if (edge != nullptr) edge->dump(os, true, m_edge_info_mgr);
        }
    }
    if (!RTM_CFG::RTM_DUMP_GRAPHS_IN_DOT_FORMAT.m_value) return true;

    path.extension("rcgdot");
    std::ofstream os(path.get_string(), std::ios::out | std::ios::trunc);
    if (!os.is_open()) {
        RTM_DBG::msg("Open failed: %s", path.fullpath().c_str());
        return false;
    }
    l_write_dot_header(os, "edge label: base weight[, slack]");
    for (uint32_t id = 0; id < get_num_edges(); ++id) {
        const RBF_EDGE* edge = get_edge_ptr(id);
        if (edge != nullptr) edge->dump_dot(os);
    }
    os << "}" << std::endl;
    os.close();
    return true;
}

void RTM_CONSTRAINT_GRAPH::dump_edge(const RBF_EDGE* edge) const
{
    if (m_edge_trace_stream != nullptr) dump_edge(*m_edge_trace_stream, edge);
}

void RTM_CONSTRAINT_GRAPH::dump_edge(std::ostream& os, const RBF_EDGE* edge) const
{
    RTM_ASSERT(edge != nullptr);
    // A type outside the colour table is drawn black instead of reading past the table's end.
    const int type = edge->get_int_type();
    os << "    " << edge->get_src_node_id() << " -> " << edge->get_dst_node_id()
       << " [color=" << (type >= 0 && type < RBF_EDGE::NUM_EDGE_TYPES ? RBF_EDGE::edge_colors[type] : "black")
       << ", label="
       << "\"" << edge->get_weight();
    if (edge->is_setup()) {
        const RTM_SLACK slack = edge->get_slack();
        // A setup edge is expected to have a computed slack by the time it is traced; the illegal
        // marker is reported as an internal error.
        if (!(slack.m_slack != RTM_SLACK::ILLEGAL_SLACK.m_slack))
            MSG_INTERNAL_ERROR::report("slack.get_abs_slack() != CDB_ILLEGAL_TSX_DELAY", "RTM", __FILE__, __LINE__);
        os << ", "
           << "(" << slack.m_slack << ", ";
        l_print_trace_ratio(os, slack.m_slack, edge->get_relationship());
        os << ")"
           << " (" << m_iteration << "), "
           << ", sct= " << edge->get_signed_super_ct();
    } else if (edge->is_hold()) {
        os << ", " << edge->get_hold_slack() << " (" << m_iteration << "), "
           << ", sct= " << edge->get_signed_super_ct();
    }
    os << "\""
       << "]"
       << "\n";
}

void RTM_CONSTRAINT_GRAPH::dump_negative_cycle(const NEW_NEG_CYCLE& negative_cycle, const std::vector<short>*) const
{
    // The atomic increment gives each call its own number, so two threads dumping at once write to
    // different files.
    const int number = ++s_negative_cycle_count;
    RTM_DBG::msg("dumping the %dth negative cycle", number);
    RTM_ASSERT(negative_cycle.size() >= 1);
    char base[64];
    std::snprintf(base, sizeof base, "negative_cycle_%d", number);
    FIO_PATH path{std::string(base)};
    path.extension("ncdot");
    std::ofstream os(path.get_string(), std::ios::out | std::ios::trunc);
    // The cycle is still logged when its file cannot be written.
    if (!os.is_open()) RTM_DBG::msg("Open failed: %s", path.fullpath().c_str());
    l_write_dot_header(os, "");
    for (unsigned long id : negative_cycle) get_edge(id).dump_dot(os);
    os << "}" << std::endl;
    os.close();
    for (unsigned long id : negative_cycle) RTM_DBG::msg("%s", get_edge(id).dump(nullptr).c_str());
}

// Lists the source node of each edge in cycle order, each with a blank before it: sources 4 and 7
// give " 4 7".
std::string RTM_CONSTRAINT_GRAPH::get_neg_cycle_string(const NEW_NEG_CYCLE& cycle) const
{
    std::string text;
    for (unsigned long id : cycle) text += " " + std::to_string(static_cast<int>(get_edge(id).get_src_node_id()));
    return text;
}

void RTM_CONSTRAINT_GRAPH::dump_neg_cycle(const NEW_NEG_CYCLE& cycle) const
{
    for (unsigned long id : cycle) RTM_DBG::msg("    %s", get_edge(id).dump(nullptr).c_str());
}

void RTM_CONSTRAINT_GRAPH::dump_stats() const
{
    RTM_DBG::msg("Num edges: %lu", static_cast<unsigned long>(get_num_edges()));
    // With a dual graph attached its node count is reported, otherwise the constraint graph's own.
    RTM_DBG::msg("Num nodes: %lu",
                 static_cast<unsigned long>(m_dual_graph != nullptr ? m_dual_graph->get_num_nodes() : get_num_nodes()));
    RTM_DBG::msg("m_bf_src_edges:");
    m_bf_src_edges.dump_stats();
    RTM_DBG::msg("m_bf_dst_edges:");
    m_bf_dst_edges.dump_stats();
    std::vector<unsigned long> count_per_type(RBF_EDGE::NUM_EDGE_TYPES, 0);
    for (uint32_t id = 0; id < get_num_edges(); ++id) {
        const RBF_EDGE* edge = get_edge_ptr(id);
        if (edge == nullptr) continue;
        const int int_type = edge->get_int_type();
        // The type is checked before it is used as an index into the counters.
        if (!(int_type >= 0 && int_type < static_cast<int>(count_per_type.size())))
            MSG_INTERNAL_ERROR::report("int_type >= 0 && int_type < count_per_type.size()", "RTM", __FILE__, __LINE__);
        ++count_per_type[static_cast<size_t>(int_type)];
    }
    RTM_DBG::msg("Count per type:");
    for (int t = 0; t < RBF_EDGE::NUM_EDGE_TYPES; ++t)
        RTM_DBG::msg("%7lu %s", count_per_type[static_cast<size_t>(t)], RBF_EDGE::edge_types[t]);
}
