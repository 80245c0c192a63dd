// The clock-domain manager: dense indexes for clock transfers and for super
// clock transfers.
//
// A clock transfer is an ordered pair (source clock id, destination clock
// id) of the host timing analyser's clock ids; -1 stands for the top-level
// input ports as a source and the top-level output ports as a destination.
// Transfers are numbered 0, 1, ... in the order their pairs are first asked
// for; an index is never removed or renumbered. Transfers that must be
// retimed together form a super clock transfer (SCT), numbered by
// finalize_super_ct_sets from a union-find over the transfer indexes.
//
// No lock: const queries may run on several threads while nobody changes
// the manager; numbering, grouping, merging, loading and assignment run on
// one thread with no concurrent reader.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ktl_hash_lite_sys.h"
#include "rtm/config/rtm_assert.h"

class DISJOINT_SETS;

// The JSON kit of the snapshots: nlohmann documents that keep members in
// insertion order (the snapshots' key order is part of their format). Include
// <nlohmann/json.hpp> to build or read one.
namespace json {
using Object = nlohmann::ordered_json;
using Array = nlohmann::ordered_json;
// A snapshot that cannot be read: a missing member ("Object member not
// found: " and the key), a value of the wrong type ("Bad cast") or a value
// out of range.
class Exception : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
}  // namespace json

class RTM_DOMAIN_MGR
{
public:
    // Empty; copies carry every member (the map with its bucket count).
    RTM_DOMAIN_MGR() = default;

    // The index of (src_clk_id, dst_clk_id), created when the pair is new
    // (found is then false): counted in the run statistics and logged. The
    // clock ids are not checked, and the SCT tables are not extended.
    unsigned int find_or_create_ct_index(int src_clk_id, int dst_clk_id, bool& found);
    // found and the index of a stored pair; found false and 0xFFFFFFFF when
    // the pair is not stored.
    void find_ct_index(int src_clk_id, int dst_clk_id, unsigned int& ct_index, bool& found) const;

    unsigned int get_num_ct() const { return m_ct_mapper.size(); }
    unsigned int get_num_superct() const { return m_num_superct; }

    // Per-transfer queries; an index beyond the transfers is an internal
    // error.

    // The stored pair, -1 for top-level ports on either side.
    std::pair<int, int> get_clk_pair(unsigned int ct_index) const
    {
        RTM_ASSERT(ct_index < m_reverse_ct_mapper.size());
        return m_reverse_ct_mapper[ct_index];
    }
    // The pair as domain ids, which tell the two kinds of top-level port
    // apart: input ports -2 (a source of -1), output ports -1.
    std::pair<int, int> get_domain_pair(unsigned int ct_index) const;
    // False only for the transfer of a clock to itself.
    bool is_cross_clock_transfer(unsigned int ct_index) const
    {
        const std::pair<int, int> clk_pair = get_clk_pair(ct_index);
        return clk_pair.first < 0 || clk_pair.second < 0 || clk_pair.first != clk_pair.second;
    }

    // The host's name of a clock; for -1 the top-level input (is_src) or
    // output ports, which need no host clock utility.
    static std::string get_clock_name(int clk_id, bool is_src);
    // The host's name of a clock (id 0 or greater).
    static std::string get_clock_name(int clk_id);
    // "Clock Domain <name>" for a transfer of a clock to itself, otherwise
    // "Transfer from <source> to <destination>".
    std::string get_clock_transfer_string_from_ct(unsigned int ct_index) const;
    // Debug log: "Clock Transfer Map:" and one line per transfer, in the
    // map's order.
    void dump_ct_index_list() const;

    // Numbers the groups of `sets`, which holds the ids 0 to n-1 (one per
    // clock transfer), as SCTs in order of their lowest member: SCT 0 is the
    // group of transfer 0, SCT 1 that of the lowest transfer outside it, and
    // so on; the choice of roots does not change the numbering. Replaces the
    // previous grouping as a whole.
    void finalize_super_ct_sets(const DISJOINT_SETS& sets);
    // The SCT of a transfer; an internal error for a transfer the last
    // grouping did not cover.
    unsigned int find_super_ct_index(unsigned int ct_index) const;
    // The texts of the SCT's transfers in index order, ", " between them;
    // empty for an SCT no transfer has.
    std::string get_clock_transfer_string_from_super_ct(unsigned int sct) const;

    // The snapshot {"num_sct", "ct_sct_list": [{"src_clk_id", "dst_clk_id",
    // "ct", "sct"}...]}, one element per transfer in the map's order. Every
    // transfer must have an SCT.
    json::Object to_json() const;
    // Replaces the whole content with a snapshot. Numbers are truncated
    // toward zero. The snapshot is checked as a whole first: clock ids -1 or
    // greater, transfer indexes exactly 0 to n-1 once each, no pair twice,
    // every SCT below "num_sct", which is at most n. A snapshot that fails
    // leaves the manager unchanged and throws json::Exception. Parent entries
    // of a loaded manager hold the SCT indexes (the snapshot has no parents).
    void load_data_from_json(const json::Object& obj);

    // Whether other_domain_mgr is a grown version of this manager with this
    // manager's transfers grouped the same way (SCT numbers may differ).
    // Fewer transfers in other_domain_mgr, or a pair of this manager numbered
    // otherwise there, is an internal error.
    bool is_compatible_with(const RTM_DOMAIN_MGR& other_domain_mgr) const;
    // Whether transfers sharing an SCT here share one in other_domain_mgr
    // too, over the transfers both hold.
    bool do_cts_belong_to_same_supercts(const RTM_DOMAIN_MGR& other_domain_mgr) const;
    // Appends the transfers other_domain_mgr holds beyond this manager's,
    // under the same indexes, each joining (in this manager's numbering) the
    // SCT of the group other_domain_mgr puts it in. Requires a true
    // is_compatible_with and equal SCT counts; the SCT count stays.
    void add_missing_cts(const RTM_DOMAIN_MGR& other_domain_mgr);
    // Relevant clock transfers
    // The representative transfer of the transfer's super clock transfer;
    // internal error beyond the table.
    unsigned int find_parent_ct_index(unsigned int ct_index) const { return get_parent_ct_index(ct_index); }

protected:
    // Derived classes (tests among them) may look at the tables.

    // The parent transfer of a transfer; internal error beyond the table.
    unsigned int get_parent_ct_index(unsigned int ct_index) const
    {
        RTM_ASSERT(ct_index < m_ct_to_parent_ct_mapper.size());
        return m_ct_to_parent_ct_mapper[ct_index];
    }

    // (source, destination) -> transfer index; its size is the transfer count.
    KTL_HASH_LITE<std::pair<int, int>, unsigned int> m_ct_mapper;
    // The pair of each transfer index.
    std::vector<std::pair<int, int>> m_reverse_ct_mapper;
    // The SCT of each transfer index; empty until the first grouping.
    std::vector<unsigned int> m_ct_to_super_ct_mapper;
    // The union-find root (a transfer index) of each transfer's group.
    std::vector<unsigned int> m_ct_to_parent_ct_mapper;
    unsigned int m_num_superct = 0;
};
