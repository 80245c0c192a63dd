// The retiming solution: one signed lag r per dual-graph node, relative to
// the host node.
//
// r[n] > 0 moves r[n] registers forward across region n (from the slots that
// enter it to the slots that leave it), r[n] < 0 backward; a slot u -> v
// holding c registers holds c + r[u] - r[v] afterwards. A solution is
// normalised when r[host] = 0. Solutions are increments on the current
// register placement; the flow driver accumulates them with add().
//
// Threads: no locks. A solution has one writer at a time; per-super-clock-
// transfer solutions are filled by their own threads and merged afterwards
// on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class KTL_BOOL_VECTOR;
class RTM_DUAL_GRAPH;

class RTM_RETIMING_SOLUTION
{
public:
    // Host 0, no entries (a solver fills and sizes it).
    RTM_RETIMING_SOLUTION() = default;
    // One zero per dual-graph node; the graph's host node (which must exist).
    explicit RTM_RETIMING_SOLUTION(const RTM_DUAL_GRAPH* dual_graph);
    // `size` zeros with the given host node id.
    RTM_RETIMING_SOLUTION(unsigned int size, unsigned int host_node_id);

    unsigned int get_host_node_id() const { return m_host_node_id; }
    // Solvers that number nodes on their own record their host's id here.
    void set_host_node_id(unsigned int host_node_id) { m_host_node_id = host_node_id; }
    unsigned int get_size() const { return static_cast<unsigned int>(m_r.size()); }
    // Grows or shrinks to `size` entries; new entries 0.
    void resize(unsigned int size) { m_r.resize(size, 0); }

    // Range-checked element access.
    int get_r(unsigned int node_id) const
    {
        if (node_id >= m_r.size()) check_node_id(node_id);
        return m_r[node_id];
    }
    void set_r(unsigned int node_id, int value)
    {
        if (node_id >= m_r.size()) check_node_id(node_id);
        m_r[node_id] = value;
    }
    // The whole vector, for loops that index it directly.
    const std::vector<int>& get_r_vector() const { return m_r; }
    std::vector<int>& get_r_vector() { return m_r; }

    // --- Element-wise (sizes must match) ----------------------------------------
    // Copies the values; the host id stays.
    void set(const RTM_RETIMING_SOLUTION& other_solution);
    void add(const RTM_RETIMING_SOLUTION& other_solution);
    void subtract(const RTM_RETIMING_SOLUTION& other_solution);

    // --- In place -----------------------------------------------------------------
    // Subtracts r[host] (read once) from every entry. With a mask (one bit
    // per node) only masked entries change; an unmasked non-zero entry is a
    // conflict, and any conflict is an internal error.
    void normalize(const KTL_BOOL_VECTOR* mask = nullptr);
    // Every entry divided by 2, truncating toward zero.
    void halve();
    void set_zero();
    void negate();

    // --- Queries ------------------------------------------------------------------
    // True for an empty solution.
    bool is_zero() const;
    // Sum of |r|, over all nodes or over the listed ids (a repeated id counts
    // twice; an id outside the solution is an internal error).
    unsigned long long num_of_register_moves() const;
    unsigned long long num_of_register_moves(const std::vector<unsigned int>& nodes) const;
    // total = sum of |r|, max_abs = largest |r|, avg_all = total / size,
    // avg_moved = total / non-zero entries (0 where a divisor is 0). The
    // node-list form counts the listed nodes but divides avg_all by the
    // size of the whole solution.
    void get_stats(int& max_abs, float& avg_all, float& avg_moved, int& total) const;
    void get_stats(const std::vector<unsigned int>& nodes, int& max_abs, float& avg_all, float& avg_moved,
                   int& total) const;
    // get_stats(nodes, ...) of this solution plus other_solution, without
    // the sum's copy.
    void get_stats_of_sum(const RTM_RETIMING_SOLUTION& other_solution, const std::vector<unsigned int>& nodes,
                          int& max_abs, float& avg_all, float& avg_moved, int& total) const;

    // --- Merging ------------------------------------------------------------------
    // Copies sct_solution's entry of each listed node; the target entry must
    // still be 0 (the node sets of super clock transfers do not overlap).
    void merge_solution_of_super_ct(RTM_RETIMING_SOLUTION& sct_solution, const std::vector<unsigned int>& nodes);
    // Takes every non-zero entry of `other_solution`. Both must have the same
    // size and host with r[host] = 0. A node non-zero in both is a conflict
    // when `is_non_ignorable(node)` holds; conflicts are logged and end in an
    // internal error (after every non-conflicting entry has been taken).
    void merge_solution(const RTM_RETIMING_SOLUTION& other_solution,
                        const std::function<bool(unsigned long)>& is_non_ignorable);

    // --- Text output --------------------------------------------------------------
    // "%sSolution of %lu node(s) is:" then one "  r[%lu] = %d" line per node.
    void dump(const char* prefix = nullptr) const;
    // The same heading, then ten values per line.
    void dump_compact(const char* prefix = nullptr) const;
    void dump_compact_to_file(const char* filename, const char* prefix = nullptr) const;
    // One "%d\n" line per node in node order, nothing else.
    void write_raw_to_file(const char* filename) const;
    // Reads a file written by write_raw_to_file; exactly one line per node.
    // The file is parsed completely before anything is stored: a bad file is
    // an internal error and leaves the solution unchanged. An empty line ends
    // the reading. The host id is kept.
    void read_raw_from_file(const char* filename);

    bool operator==(const RTM_RETIMING_SOLUTION& o) const { return m_host_node_id == o.m_host_node_id && m_r == o.m_r; }
    bool operator!=(const RTM_RETIMING_SOLUTION& o) const { return !(*this == o); }

private:
    // The internal error of an id past the end (never returns).
    [[noreturn]] void check_node_id(unsigned int node_id) const;

    unsigned int m_host_node_id = 0;
    std::vector<int> m_r;
};
