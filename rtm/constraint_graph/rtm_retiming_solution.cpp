/*
 * Holds one integer retiming value per dual-graph node, indexed by node id, and provides the
 * arithmetic, statistics, merging and text forms on that vector. Operations on two solutions
 * require equal sizes. normalize shifts values so that the host node becomes the zero reference,
 * and merge_solution demands that reference in both operands, so normalizing comes before merging.
 * The raw writer and reader form a pair with one value per line, while the dump forms are for
 * reading by people.
 */
#include "rtm/constraint_graph/rtm_retiming_solution.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "ktl_bool_vector_sys.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

namespace {

// Negates in unsigned arithmetic, so INT_MIN gives 2147483648 where a signed negation would
// overflow.
unsigned int l_abs(int v) { return v < 0 ? 0u - static_cast<unsigned int>(v) : static_cast<unsigned int>(v); }

int l_clamp_to_int(unsigned long long v)
{
    // Saturates, so a huge total is reported as INT_MAX and does not wrap to a negative number.
    return v > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

float l_ratio(unsigned long long num, unsigned long long den)
{
    // Divides in double and narrows only the result. The denominator must not be zero; report
    // tests for that before calling.
    return static_cast<float>(static_cast<double>(num) / static_cast<double>(den));
}

// The move statistics of get_stats over the |r| values added; the average
// over all nodes divides by the given solution size.
class L_MOVE_STATS
{
public:
    void add(unsigned int a)
    {
        m_sum += a;
        if (a > m_max) m_max = a;
        // Zero values add nothing to the sum but would dilute the average over moved nodes, so
        // moved nodes are counted separately.
        if (a != 0) ++m_moved;
    }

    // The two averages share the sum but not the divisor. Adding 3, 0 and 1 with num_nodes 8 gives
    // a maximum of 3, a total of 4, avg_all 0.5 and avg_moved 2.0. Without nodes or moves the
    // average is 0.
    void report(size_t num_nodes, int& max_abs, float& avg_all, float& avg_moved, int& total) const
    {
        max_abs = l_clamp_to_int(m_max);
        total = l_clamp_to_int(m_sum);
        avg_all = num_nodes == 0 ? 0.0f : l_ratio(m_sum, num_nodes);
        avg_moved = m_moved == 0 ? 0.0f : l_ratio(m_sum, m_moved);
    }

private:
    unsigned long long m_sum = 0;
    unsigned int m_max = 0;
    unsigned long long m_moved = 0;
};

// The compact body: ten values per full line, then the remaining values.
std::vector<std::string> l_compact_lines(const std::vector<int>& r)
{
    std::vector<std::string> lines;
    const size_t n = r.size();
    char buf[256];
    size_t i = 0;
    // Written as i + 9 < n because n - 10 would wrap around for fewer than ten values. With 23
    // values, full lines start at 0 and 10, and the rest begins at 20.
    for (; i + 9 < n; i += 10) {
        std::snprintf(buf, sizeof(buf), "  r[%lu] = %3d %3d %3d %3d %3d %3d %3d %3d %3d %3d",
                      static_cast<unsigned long>(i), r[i], r[i + 1], r[i + 2], r[i + 3], r[i + 4], r[i + 5], r[i + 6],
                      r[i + 7], r[i + 8], r[i + 9]);
        lines.emplace_back(buf);
    }
    if (i < n) {
        std::snprintf(buf, sizeof(buf), "  r[%d] =", static_cast<int>(i));
        std::string line(buf);
        for (; i < n; ++i) {
            std::snprintf(buf, sizeof(buf), " %3d", r[i]);
            line += buf;
        }
        lines.push_back(line);
    }
    return lines;
}

// Line `line_no` of a raw solution file: optional blanks, an optional sign,
// decimal digits, then nothing but blanks or a carriage return. False for
// anything else, including a value outside the 32-bit range.
bool l_parse_raw_line(const std::string& line, int& value)
{
    size_t pos = 0;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    // The sign is stepped over only to find the digits; the conversion below starts at pos, so it
    // still sees the sign.
    size_t digits = pos;
    if (digits < line.size() && (line[digits] == '-' || line[digits] == '+')) ++digits;
    size_t end = digits;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
    // Rejects blank lines, a lone sign and text that does not start with a number.
    if (end == digits) return false;
    // getline strips only the line feed, so a file with CRLF line ends still has a carriage return
    // here: "-12\r" is read as -12, while "12x" is refused.
    for (size_t k = end; k < line.size(); ++k)
        if (line[k] != ' ' && line[k] != '\t' && line[k] != '\r') return false;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // otherwise reject a good value.
    errno = 0;
    const long long v = std::strtoll(line.c_str() + pos, nullptr, 10);
    // ERANGE covers numbers beyond 64 bits; the comparisons cover those that fit 64 bits but not
    // an int.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and access
// ---------------------------------------------------------------------------

RTM_RETIMING_SOLUTION::RTM_RETIMING_SOLUTION(const RTM_DUAL_GRAPH* dual_graph)
{
    RTM_ASSERT(dual_graph != nullptr);
    m_host_node_id = dual_graph->get_host_node_id();
    // One entry per node, all zero, which means no register moves yet.
    m_r.assign(dual_graph->get_num_nodes(), 0);
}

RTM_RETIMING_SOLUTION::RTM_RETIMING_SOLUTION(unsigned int size, unsigned int host_node_id)
    : m_host_node_id(host_node_id),
      m_r(size, 0)
{}

void RTM_RETIMING_SOLUTION::check_node_id(unsigned int /*node_id*/) const
{
    // Reports unconditionally. The bound in the text is not tested here, so callers must compare
    // first.
    MSG_INTERNAL_ERROR::report("node_id < m_r.size()", "RTM", __FILE__, __LINE__);
}

// ---------------------------------------------------------------------------
// Element-wise and in-place operations
// ---------------------------------------------------------------------------

void RTM_RETIMING_SOLUTION::set(const RTM_RETIMING_SOLUTION& other_solution)
{
    RTM_ASSERT(m_r.size() == other_solution.m_r.size());
    // Only the values are taken over; this solution keeps its own host node id.
    m_r = other_solution.m_r;
}

void RTM_RETIMING_SOLUTION::add(const RTM_RETIMING_SOLUTION& other_solution)
{
    RTM_ASSERT(m_r.size() == other_solution.m_r.size());
    // Adds node by node, so two successive retiming steps combine into one. The host is treated
    // like any other node and is not brought back to zero here.
    for (size_t i = 0; i < m_r.size(); ++i) m_r[i] += other_solution.m_r[i];
}

void RTM_RETIMING_SOLUTION::subtract(const RTM_RETIMING_SOLUTION& other_solution)
{
    RTM_ASSERT(m_r.size() == other_solution.m_r.size());
    for (size_t i = 0; i < m_r.size(); ++i) m_r[i] -= other_solution.m_r[i];
}

void RTM_RETIMING_SOLUTION::normalize(const KTL_BOOL_VECTOR* mask)
{
    // An empty solution has no host entry to read, so it counts as normalized.
    if (m_r.empty()) return;
    RTM_ASSERT(m_host_node_id < m_r.size());
    // Read once: the host's own entry changes in the loop.
    const int host_r = m_r[m_host_node_id];
    if (mask == nullptr) {
        // Edge weights depend only on the difference of two values, so one common shift leaves
        // them unchanged. With a host value of 2, the values 2, 5, 0 become 0, 3, -2.
        for (int& r : m_r) r -= host_r;
        return;
    }
    RTM_ASSERT(mask->size() == get_size());
    unsigned long conflicts = 0;
    for (unsigned int i = 0; i < m_r.size(); ++i) {
        // Masked nodes are shifted; a node outside the mask must already be zero, since leaving a
        // nonzero value unshifted would change its distance to the shifted ones.
        if ((*mask)[i])
            m_r[i] -= host_r;
        else if (m_r[i] != 0)
            ++conflicts;
    }
    if (conflicts != 0) RTM_DBG::msg("Normalize conflicts: %lu", conflicts);
    // Tested after the loop so that the logged count covers all nodes. The masked values have
    // already been shifted by then.
    RTM_ASSERT(conflicts == 0);
}

void RTM_RETIMING_SOLUTION::halve()
{
    // Integer division truncates toward zero: -3 / 2 == -1.
    for (int& r : m_r) r /= 2;
}

// Clears the values but keeps the size and the host node id.
void RTM_RETIMING_SOLUTION::set_zero() { std::fill(m_r.begin(), m_r.end(), 0); }

void RTM_RETIMING_SOLUTION::negate()
{
    for (int& r : m_r) r = -r;
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

bool RTM_RETIMING_SOLUTION::is_zero() const
{
    // An empty solution counts as zero.
    for (int r : m_r)
        if (r != 0) return false;
    return true;
}

unsigned long long RTM_RETIMING_SOLUTION::num_of_register_moves() const
{
    unsigned long long total = 0;
    // Counts magnitudes, so moves in opposite directions do not cancel: 2 and -3 give 5.
    for (int r : m_r) total += l_abs(r);
    return total;
}

unsigned long long RTM_RETIMING_SOLUTION::num_of_register_moves(const std::vector<unsigned int>& nodes) const
{
    unsigned long long total = 0;
    for (unsigned int node_id : nodes) {
        RTM_ASSERT(node_id < m_r.size());
        // A node listed twice is counted twice; the list is not made unique.
        total += l_abs(m_r[node_id]);
    }
    return total;
}

void RTM_RETIMING_SOLUTION::get_stats(int& max_abs, float& avg_all, float& avg_moved, int& total) const
{
    L_MOVE_STATS stats;
    for (int r : m_r) stats.add(l_abs(r));
    stats.report(m_r.size(), max_abs, avg_all, avg_moved, total);
}

void RTM_RETIMING_SOLUTION::get_stats(const std::vector<unsigned int>& nodes, int& max_abs, float& avg_all,
                                      float& avg_moved, int& total) const
{
    L_MOVE_STATS stats;
    for (unsigned int node_id : nodes) {
        RTM_ASSERT(node_id < m_r.size());
        stats.add(l_abs(m_r[node_id]));
    }
    // The overall average divides by the size of the whole solution, not by the length of the node
    // list. Averages of disjoint node lists therefore add up to the average of their union, apart
    // from rounding.
    stats.report(m_r.size(), max_abs, avg_all, avg_moved, total);
}

void RTM_RETIMING_SOLUTION::get_stats_of_sum(const RTM_RETIMING_SOLUTION& other_solution,
                                             const std::vector<unsigned int>& nodes, int& max_abs, float& avg_all,
                                             float& avg_moved, int& total) const
{
    RTM_ASSERT(m_r.size() == other_solution.m_r.size());
    L_MOVE_STATS stats;
    for (unsigned int node_id : nodes) {
        RTM_ASSERT(node_id < m_r.size());
        // Takes the magnitude of the combined value, so opposite moves cancel: 2 here and -2 in
        // the other solution count as an unmoved node.
        stats.add(l_abs(m_r[node_id] + other_solution.m_r[node_id]));
    }
    stats.report(m_r.size(), max_abs, avg_all, avg_moved, total);
}

// ---------------------------------------------------------------------------
// Merging
// ---------------------------------------------------------------------------

void RTM_RETIMING_SOLUTION::merge_solution_of_super_ct(RTM_RETIMING_SOLUTION& sct_solution,
                                                       const std::vector<unsigned int>& nodes)
{
    const RTM_RETIMING_SOLUTION& other_solution = sct_solution;
    RTM_ASSERT(m_r.size() == other_solution.m_r.size());
    // Check everything before the first write: a refused merge changes
    // nothing.
    for (unsigned int rdg_node_id : nodes) {
        RTM_ASSERT(rdg_node_id < m_r.size());
        // Each listed node must still be untouched, which keeps one super clock transfer from
        // overwriting the result of another. A node repeated within the list passes, because
        // nothing is written until all checks are done.
        RTM_ASSERT(m_r[rdg_node_id] == 0);
    }
    for (unsigned int rdg_node_id : nodes) m_r[rdg_node_id] = other_solution.m_r[rdg_node_id];
}

void RTM_RETIMING_SOLUTION::merge_solution(const RTM_RETIMING_SOLUTION& other_solution,
                                           const std::function<bool(unsigned long)>& is_non_ignorable)
{
    RTM_ASSERT(m_r.size() == other_solution.m_r.size());
    RTM_ASSERT(m_host_node_id == other_solution.m_host_node_id);
    if (!m_r.empty()) {
        // Both hosts must be zero, otherwise values measured from different references would be
        // mixed in one solution.
        RTM_ASSERT(m_host_node_id < m_r.size());
        RTM_ASSERT(m_r[m_host_node_id] == 0);
        RTM_ASSERT(other_solution.m_r[m_host_node_id] == 0);
    }
    unsigned long conflicts = 0;
    for (unsigned long i = 0; i < m_r.size(); ++i) {
        const int other = other_solution.m_r[i];
        // Zero means the other solution has no opinion on the node, so the value here survives.
        if (other == 0) continue;
        // A conflict needs two nonzero values and a predicate that says the node matters; equal
        // values count as well. With an empty predicate nothing is counted and the other solution
        // simply wins.
        if (m_r[i] != 0 && is_non_ignorable && is_non_ignorable(i)) {
            ++conflicts;
            // The first ten conflicts are printed in full and the eleventh prints one notice;
            // later ones are only counted for the summary.
            if (conflicts <= 10)
                RTM_DBG::msg(
                    "Error: RTM_RETIMING_SOLUTION::merge_solution: Non-ignorable conflict on Node %lu: %d -> %d", i,
                    m_r[i], other);
            else if (conflicts == 11)
                RTM_DBG::msg(
                    "Error: RTM_RETIMING_SOLUTION::merge_solution: Too many merging conflicts. Stop printing.");
        }
        // Written even for a counted conflict, after the message has shown the old value.
        m_r[i] = other;
    }
    if (conflicts != 0) {
        RTM_DBG::msg("Error: RTM_RETIMING_SOLUTION::merge_solution: Found %lu non-ignorable merging conflicts.",
                     conflicts);
        // Comes after the loop, so the values are already merged when it is tested, unlike
        // merge_solution_of_super_ct, which checks before writing.
        RTM_ASSERT(conflicts == 0);
    }
}

// ---------------------------------------------------------------------------
// Text output
// ---------------------------------------------------------------------------

void RTM_RETIMING_SOLUTION::dump(const char* prefix) const
{
    RTM_DBG::msg("%sSolution of %lu node(s) is:", prefix == nullptr ? "" : prefix,
                 static_cast<unsigned long>(m_r.size()));
    for (size_t i = 0; i < m_r.size(); ++i) RTM_DBG::msg("  r[%lu] = %d", static_cast<unsigned long>(i), m_r[i]);
}

void RTM_RETIMING_SOLUTION::dump_compact(const char* prefix) const
{
    RTM_DBG::msg("%sSolution of %lu node(s) is:", prefix == nullptr ? "" : prefix,
                 static_cast<unsigned long>(m_r.size()));
    // The finished line is passed as an argument and not as the format string.
    for (const std::string& line : l_compact_lines(m_r)) RTM_DBG::msg("%s", line.c_str());
}

void RTM_RETIMING_SOLUTION::dump_compact_to_file(const char* filename, const char* prefix) const
{
    RTM_ASSERT(filename);
    FILE* fp = std::fopen(filename, "w");
    RTM_ASSERT(fp);
    std::fprintf(fp, "%sSolution of %lu node(s) is:\n", prefix == nullptr ? "" : prefix,
                 static_cast<unsigned long>(m_r.size()));
    const std::vector<std::string> lines = l_compact_lines(m_r);
    // With 23 values there are three lines and the last is partial; with 20 both lines are full
    // and both end in a line feed. An empty solution writes only the heading.
    const bool has_partial = m_r.size() % 10 != 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        // The partial last line has no line feed.
        const bool is_partial = has_partial && k + 1 == lines.size();
        std::fprintf(fp, is_partial ? "%s" : "%s\n", lines[k].c_str());
    }
    std::fclose(fp);
}

void RTM_RETIMING_SOLUTION::write_raw_to_file(const char* filename) const
{
    RTM_ASSERT(filename);
    FILE* fp = std::fopen(filename, "w");
    RTM_ASSERT(fp);
    // The line position is the node id, so no index is written. read_raw_from_file relies on this
    // order.
    for (int r : m_r) std::fprintf(fp, "%d\n", r);
    std::fclose(fp);
}

void RTM_RETIMING_SOLUTION::read_raw_from_file(const char* filename)
{
    RTM_ASSERT(filename);
    std::ifstream file(filename);
    RTM_ASSERT(file.good());

    // Parse into a copy; the solution changes only when the whole file is
    // good.
    std::vector<int> values;
    values.reserve(m_r.size());
    size_t idx = 0;
    std::string line;
    while (std::getline(file, line)) {
        // An empty line (also a lone carriage return) ends the reading.
        if (line.empty() || line == "\r") break;
        // Refuses a surplus line before parsing it, so a file for a larger graph stops at the
        // first extra value.
        RTM_ASSERT(idx < m_r.size());
        int value = 0;
        if (!l_parse_raw_line(line, value))
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                            "Malformed retiming solution line %lu in %s: \"%s\"",
                                            static_cast<unsigned long>(idx + 1), filename, line.c_str());
        values.push_back(value);
        idx += 1;
    }
    // Catches a file that is too short, including one cut off early by an empty line. Text after
    // that empty line is not looked at.
    RTM_ASSERT(idx == m_r.size());
    // Reached only with one parsed value per node, and the swap replaces the old values in one
    // step.
    m_r.swap(values);
}
