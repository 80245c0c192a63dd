// Broken long paths: the critical timing paths the Skyhop loop pipelined by
// adding registers, with the constraint, netlist path, negative cycle and
// chain text each came from. The constraint graph owns one record for the
// run; it only grows, so an index into it stays valid for the whole run.
//
// Single-threaded.
#pragma once

#include <string>
#include <vector>

#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/hold/rtm_nc_analyzer.h"

class RBF_EDGE;

// One pipelined critical path; a value copied into the record.
class RTM_BROKEN_LONG_PATH
{
public:
    RTM_BROKEN_LONG_PATH(RBF_EDGE* edge, const std::vector<RTM_NC_PATH_ENTRY>& path, RTM_CHAIN::TYPE chain_type,
                         const std::vector<unsigned long>& neg_cycle, const std::vector<std::string>& chain_text,
                         const std::vector<unsigned int>& added_reg_edges)
        : m_edge(edge),
          m_path(path),
          m_chain_type(chain_type),
          m_neg_cycle(neg_cycle),
          m_chain_text(chain_text),
          m_added_reg_edges(added_reg_edges)
    {}

    // The failing timing constraint; its transfer field is the record's
    // super clock transfer.
    RBF_EDGE* get_edge() const { return m_edge; }
    const std::vector<RTM_NC_PATH_ENTRY>& get_path() const { return m_path; }
    RTM_CHAIN::TYPE get_chain_type() const { return m_chain_type; }
    // Constraint-edge ids.
    const std::vector<unsigned long>& get_neg_cycle() const { return m_neg_cycle; }
    // The rows of the cycle's critical-chain table.
    const std::vector<std::string>& get_chain_text() const { return m_chain_text; }
    // The dual-graph edges whose slots received a pipeline register.
    const std::vector<unsigned int>& get_added_registers() const { return m_added_reg_edges; }

private:
    RBF_EDGE* m_edge;
    std::vector<RTM_NC_PATH_ENTRY> m_path;
    RTM_CHAIN::TYPE m_chain_type;
    std::vector<unsigned long> m_neg_cycle;
    std::vector<std::string> m_chain_text;
    std::vector<unsigned int> m_added_reg_edges;
};

class RTM_BROKEN_LONG_PATH_INFO
{
public:
    // Records the edge as fixed, appends a copy (a second record for one edge
    // is kept too) and counts each added-register edge, repeats included.
    void add_path(const RTM_BROKEN_LONG_PATH& path);
    bool already_fixed_edge(const RBF_EDGE* edge) const;
    // "index >= 0 && index < m_paths.size()" outside the record.
    const RTM_BROKEN_LONG_PATH& get_path_by_index(int index) const;
    // 0 for an edge that never received a register.
    int get_num_times_register_was_added(unsigned int rdg_edge_id) const;
    int count_paths() const { return static_cast<int>(m_paths.size()); }

    const KTL_HASH_SET_LITE<unsigned int>& fixed_edges() const { return m_fixed_edges; }
    const KTL_HASH_LITE<unsigned int, int>& register_add_counts() const { return m_register_add_counts; }

private:
    std::vector<RTM_BROKEN_LONG_PATH> m_paths;
    KTL_HASH_SET_LITE<unsigned int> m_fixed_edges;
    KTL_HASH_LITE<unsigned int, int> m_register_add_counts;
};
