/*
 * Gives each ordered pair of source and destination clock ids a dense transfer index, groups the
 * transfers into super clock transfers, and saves, loads, compares and extends the result. The
 * pair map and the reverse table describe the transfers, and two more tables indexed by transfer
 * hold SCT and parent. Numbering a new pair fills only the first two, so finalize_super_ct_sets
 * has to run before the SCT of that transfer can be asked for. Loading and add_missing_cts fill
 * all four. The naming methods turn an index back into its pair and take clock names from the
 * host.
 */
#include "rtm/dual_graph/rtm_domain_mgr.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_stats.h"

RTM_FILE_INIT();

namespace {

// RTM_STATS::INT_STATS entry "Number of BF clock transfers".
constexpr int s_stat_num_bf_clock_transfers = 1;

// Snapshot reading in the manner of the JSON kit: a missing member and a
// value of the wrong type fail with the kit's texts.
const json::Object& l_json_member(const json::Object& obj, const char* key)
{
    // Tested first because find on a value that is not an object returns end(), which would be
    // reported as a missing member instead of a wrong type.
    if (!obj.is_object()) throw json::Exception("Bad cast");
    const auto it = obj.find(key);
    if (it == obj.end()) throw json::Exception(std::string("Object member not found: ") + key);
    return *it;
}

// A number truncated toward zero, which must then lie in [lo, hi]; `what`
// names the value in the error.
long long l_json_truncated(const json::Object& value, long long lo, long long hi, const std::string& what)
{
    if (!value.is_number()) throw json::Exception("Bad cast");
    // Truncation comes before the range test, so 2.9 counts as 2, -1.9 passes a lower bound of -1,
    // and -0.7 passes a lower bound of 0.
    const double truncated = std::trunc(value.get<double>());
    // Written so that NaN fails as well.
    if (!(truncated >= static_cast<double>(lo) && truncated <= static_cast<double>(hi)))
        throw json::Exception("Bad domain snapshot: " + what + " is " + value.dump() + ", expected " +
                              std::to_string(lo) + " to " + std::to_string(hi));
    // The callers' bounds fit in 32 bits, so a double holds them exactly and the conversion after
    // the test cannot overflow.
    return static_cast<long long>(truncated);
}

std::string l_element_name(size_t i, const char* key)
{
    return std::string("\"") + key + "\" of element " + std::to_string(i) + " of \"ct_sct_list\"";
}

}  // namespace

unsigned int RTM_DOMAIN_MGR::find_or_create_ct_index(int src_clk_id, int dst_clk_id, bool& found)
{
    const std::pair<int, int> clk_pair(src_clk_id, dst_clk_id);
    const auto it = m_ct_mapper.find(clk_pair);
    if (it != m_ct_mapper.end()) {
        found = true;
        return it->second;
    }
    found = false;
    RTM_STATS::INT_STATS[s_stat_num_bf_clock_transfers].fetch_add(1);

    // Taken before the insertion: with three pairs stored the new one gets 3, which is also the
    // position push_back fills in the reverse table. Taking the size afterwards would break that
    // match.
    const unsigned int ct_index = m_ct_mapper.size();
    m_ct_mapper.insert(clk_pair, ct_index);
    m_reverse_ct_mapper.push_back(clk_pair);
    RTM_ASSERT(m_reverse_ct_mapper.size() == m_ct_mapper.size());
    RTM_DBG::msg("clk pair index %d assigned to src/dst pair (%d, %d)", static_cast<int>(ct_index), src_clk_id,
                 dst_clk_id);
    return ct_index;
}

void RTM_DOMAIN_MGR::find_ct_index(int src_clk_id, int dst_clk_id, unsigned int& ct_index, bool& found) const
{
    const auto it = m_ct_mapper.find(std::pair<int, int>(src_clk_id, dst_clk_id));
    found = it != m_ct_mapper.end();
    ct_index = found ? it->second : std::numeric_limits<unsigned int>::max();
}

// Walks the transfers upwards and gives each root not met before the next free SCT number. With
// roots 3, 1, 1, 3 for transfers 0 to 3, the SCT table becomes 0, 1, 1, 0, the parent table 3, 1,
// 1, 3, and the SCT count 2.
void RTM_DOMAIN_MGR::finalize_super_ct_sets(const DISJOINT_SETS& sets)
{
    const unsigned int n = sets.size();
    m_ct_to_super_ct_mapper.assign(n, 0);
    m_ct_to_parent_ct_mapper.assign(n, 0);

    KTL_HASH_LITE<unsigned int, unsigned int> root_to_sct;
    unsigned int num_scts = 0;
    for (unsigned int ct = 0; ct < n; ++ct) {
        const unsigned int root = sets.find(ct);
        m_ct_to_parent_ct_mapper[ct] = root;
        // A group's SCT is fixed by its first member in index order.
        const unsigned int sct = root_to_sct.insert(root, num_scts).first->second;
        // Numbers already handed out are below num_scts, so equality means the insertion above
        // took place; for a known root it yields the number stored earlier.
        if (sct == num_scts) ++num_scts;
        m_ct_to_super_ct_mapper[ct] = sct;
        RTM_DBG::msg("Map clk id %u to super clock transfer id %u", ct, sct);
    }
    m_num_superct = num_scts;
}

unsigned int RTM_DOMAIN_MGR::find_super_ct_index(unsigned int ct_index) const
{
    // Compared with the SCT table, not the pair map: a transfer numbered after the last grouping
    // has a pair but no entry here yet.
    if (ct_index >= m_ct_to_super_ct_mapper.size())
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "ct_index = %d size = %ld",
                                        static_cast<int>(ct_index), static_cast<long>(m_ct_to_super_ct_mapper.size()));
    return m_ct_to_super_ct_mapper[ct_index];
}

std::pair<int, int> RTM_DOMAIN_MGR::get_domain_pair(unsigned int ct_index) const
{
    std::pair<int, int> domain_pair = get_clk_pair(ct_index);
    if (domain_pair.first < 0) {
        // Numbering accepts any clock ids, so values below -1 are checked for here. A stored (-1,
        // 3) gives (-2, 3), and (-1, -1) gives (-2, -1).
        RTM_ASSERT(domain_pair.first == -1);
        domain_pair.first = -2;
    }
    if (domain_pair.second < 0) RTM_ASSERT(domain_pair.second == -1);
    return domain_pair;
}

std::string RTM_DOMAIN_MGR::get_clock_name(int clk_id, bool is_src)
{
    if (clk_id >= 0) return get_clock_name(clk_id);
    RTM_ASSERT(clk_id == -1);
    return is_src ? "Top-level Input ports" : "Top-level Output ports";
}

std::string RTM_DOMAIN_MGR::get_clock_name(int clk_id)
{
    const STA_CLOCK_UTIL* clock_util = tdc_get_clock_util();
    RTM_ASSERT(clock_util);
    RTM_ASSERT(clk_id >= 0);
    return clock_util->get_clock_name(clk_id);
}

std::string RTM_DOMAIN_MGR::get_clock_transfer_string_from_ct(unsigned int ct_index) const
{
    const std::pair<int, int> clk_pair = get_clk_pair(ct_index);
    // The sign test matters for (-1, -1): its two ids are equal but stand for input ports and
    // output ports, so the pair has to be described as a transfer, not as one clock domain.
    if (clk_pair.first >= 0 && clk_pair.first == clk_pair.second)
        return "Clock Domain " + get_clock_name(clk_pair.first);
    return "Transfer from " + get_clock_name(clk_pair.first, true) + " to " + get_clock_name(clk_pair.second, false);
}

void RTM_DOMAIN_MGR::dump_ct_index_list() const
{
    RTM_DBG::msg("Clock Transfer Map:");
    for (const auto& entry : m_ct_mapper) {
        const int src = entry.first.first;
        const int dst = entry.first.second;
        RTM_DBG::msg("%u: %d (%s) --> %d (%s)", entry.second, src, get_clock_name(src, true).c_str(), dst,
                     get_clock_name(dst, false).c_str());
    }
}

std::string RTM_DOMAIN_MGR::get_clock_transfer_string_from_super_ct(unsigned int sct) const
{
    std::string text;
    for (unsigned int ct = 0; ct < get_num_ct(); ++ct) {
        if (find_super_ct_index(ct) != sct) continue;
        if (!text.empty()) text += ", ";
        text += get_clock_transfer_string_from_ct(ct);
    }
    return text;
}

json::Object RTM_DOMAIN_MGR::to_json() const
{
    json::Object obj = json::Object::object();
    obj["num_sct"] = get_num_superct();
    json::Array list = json::Array::array();
    // The map's order need not be index order, so each element carries its own transfer index.
    // Parents are not written.
    for (const auto& entry : m_ct_mapper) {
        json::Object element = json::Object::object();
        element["src_clk_id"] = entry.first.first;
        element["dst_clk_id"] = entry.first.second;
        element["ct"] = entry.second;
        element["sct"] = find_super_ct_index(entry.second);
        list.push_back(std::move(element));
    }
    obj["ct_sct_list"] = std::move(list);
    return obj;
}

void RTM_DOMAIN_MGR::load_data_from_json(const json::Object& obj)
{
    // Built aside and assigned only once the whole snapshot has been read.
    RTM_DOMAIN_MGR loaded;
    const json::Object& list = l_json_member(obj, "ct_sct_list");
    if (!list.is_array()) throw json::Exception("Bad cast");
    if (list.size() > std::numeric_limits<unsigned int>::max())
        throw json::Exception("Bad domain snapshot: too many elements in \"ct_sct_list\"");
    const unsigned int num_ct = static_cast<unsigned int>(list.size());
    // Every SCT holds at least one transfer.
    loaded.m_num_superct =
        static_cast<unsigned int>(l_json_truncated(l_json_member(obj, "num_sct"), 0, num_ct, "\"num_sct\""));

    constexpr long long max_clk_id = std::numeric_limits<int>::max();
    loaded.m_reverse_ct_mapper.assign(num_ct, std::pair<int, int>(-1, -1));
    loaded.m_ct_to_super_ct_mapper.assign(num_ct, 0);
    loaded.m_ct_to_parent_ct_mapper.assign(num_ct, 0);
    std::vector<char> seen(num_ct, 0);
    for (size_t i = 0; i < list.size(); ++i) {
        const json::Object& element = list[i];
        const int src = static_cast<int>(
            l_json_truncated(l_json_member(element, "src_clk_id"), -1, max_clk_id, l_element_name(i, "src_clk_id")));
        const int dst = static_cast<int>(
            l_json_truncated(l_json_member(element, "dst_clk_id"), -1, max_clk_id, l_element_name(i, "dst_clk_id")));
        // In range and seen once each: the n indexes are then exactly 0 to n-1.
        const unsigned int ct = static_cast<unsigned int>(l_json_truncated(
            l_json_member(element, "ct"), 0, static_cast<long long>(num_ct) - 1, l_element_name(i, "ct")));
        // With "num_sct" 0 the range is 0 to -1, which no number meets, so a non-empty list is
        // refused at its first element.
        const unsigned int sct = static_cast<unsigned int>(
            l_json_truncated(l_json_member(element, "sct"), 0, static_cast<long long>(loaded.m_num_superct) - 1,
                             l_element_name(i, "sct")));
        // Of three elements with indexes 0, 2, 2 the third fails here; without the test, index 1
        // would keep its placeholder pair (-1, -1).
        if (seen[ct] != 0)
            throw json::Exception("Bad domain snapshot: " + l_element_name(i, "ct") + " repeats " + std::to_string(ct));
        seen[ct] = 1;
        const std::pair<int, int> clk_pair(src, dst);
        if (!loaded.m_ct_mapper.insert(clk_pair, ct).second)
            throw json::Exception("Bad domain snapshot: element " + std::to_string(i) +
                                  " of \"ct_sct_list\" repeats the pair (" + std::to_string(src) + ", " +
                                  std::to_string(dst) + ")");
        loaded.m_reverse_ct_mapper[ct] = clk_pair;
        loaded.m_ct_to_super_ct_mapper[ct] = sct;
        loaded.m_ct_to_parent_ct_mapper[ct] = sct;
    }
    *this = loaded;
}

bool RTM_DOMAIN_MGR::is_compatible_with(const RTM_DOMAIN_MGR& other_domain_mgr) const
{
    RTM_ASSERT(other_domain_mgr.get_num_ct() > get_num_ct());
    // Shared transfers must carry the same index in both managers, since the grouping comparison
    // below goes by index alone.
    for (unsigned int this_ct_idx = 0; this_ct_idx < get_num_ct(); ++this_ct_idx) {
        const std::pair<int, int> clk_pair = get_clk_pair(this_ct_idx);
        unsigned int other_ct_idx = 0;
        bool found = false;
        other_domain_mgr.find_ct_index(clk_pair.first, clk_pair.second, other_ct_idx, found);
        RTM_ASSERT(found && other_ct_idx == this_ct_idx);
    }
    // Each direction shows that no group of one is split in the other.
    return other_domain_mgr.do_cts_belong_to_same_supercts(*this) && do_cts_belong_to_same_supercts(other_domain_mgr);
}

// Answers for one direction only. With groups {0, 1} and {2} here and {0, 1, 2} there, the result
// is true, as no group of this manager is split; asked the other way round it is false, as 0 and 2
// have different SCTs. That is why is_compatible_with asks twice.
bool RTM_DOMAIN_MGR::do_cts_belong_to_same_supercts(const RTM_DOMAIN_MGR& other_domain_mgr) const
{
    // Transfers past the end of the shorter manager have no entry in its tables, and looking them
    // up would be an internal error.
    const unsigned int n = std::min(get_num_ct(), other_domain_mgr.get_num_ct());
    // The transfers of each of this manager's SCTs, in index order.
    std::vector<std::vector<unsigned int>> members(m_num_superct);
    for (unsigned int ct = 0; ct < n; ++ct) {
        const unsigned int sct = find_super_ct_index(ct);
        if (sct >= members.size()) members.resize(sct + 1);
        members[sct].push_back(ct);
    }
    for (const std::vector<unsigned int>& group : members) {
        if (group.size() < 2) continue;
        const unsigned int other_sct = other_domain_mgr.find_super_ct_index(group[0]);
        for (size_t i = 1; i < group.size(); ++i)
            if (other_domain_mgr.find_super_ct_index(group[i]) != other_sct) return false;
    }
    return true;
}

// Suppose this manager has SCTs 0, 1, 1 and parents 0, 2, 2, and the other has SCTs 0, 1, 1, 1, 0
// and parents 0, 3, 3, 3, 0. Transfer 3 has itself as parent, so the search finds member 1 and
// stores parent 2, SCT 1. Transfer 4 has parent 0, known here, and gets parent 0, SCT 0.
void RTM_DOMAIN_MGR::add_missing_cts(const RTM_DOMAIN_MGR& other_domain_mgr)
{
    // Kept fixed while the loop adds transfers. Table entries from this index on hold 0 until they
    // are written, so only lower ones can serve as group members.
    const unsigned int num_ct_at_entry = get_num_ct();
    const unsigned int other_num_ct = other_domain_mgr.get_num_ct();
    m_ct_to_super_ct_mapper.resize(other_num_ct, 0);
    m_ct_to_parent_ct_mapper.resize(other_num_ct, 0);
    for (unsigned int other_ct_idx = num_ct_at_entry; other_ct_idx < other_num_ct; ++other_ct_idx) {
        const std::pair<int, int> clk_pair = other_domain_mgr.get_clk_pair(other_ct_idx);
        bool found = false;
        const unsigned int this_ct_idx = find_or_create_ct_index(clk_pair.first, clk_pair.second, found);
        // Holds because new pairs are appended in the other manager's index order, starting right
        // after this manager's last index.
        RTM_ASSERT(this_ct_idx == other_ct_idx);
        RTM_ASSERT(!found);

        // The group other_domain_mgr puts the transfer in is found here
        // through a member this manager numbered before: other's parent when
        // it is one, else the lowest such member of the same SCT in other (a
        // parent added now or later has no entry here yet). The SCT is that
        // member's own, which equals its parent's in a grouped manager and
        // stays right in a loaded one, whose parents hold SCT indexes.
        const unsigned int parent_ct = other_domain_mgr.get_parent_ct_index(other_ct_idx);
        // The result is unused; the call checks that the parent index lies within the table.
        static_cast<void>(get_parent_ct_index(parent_ct));
        unsigned int group_member_ct = parent_ct;
        if (group_member_ct >= num_ct_at_entry) {
            const unsigned int other_sct = other_domain_mgr.find_super_ct_index(other_ct_idx);
            group_member_ct = 0;
            while (group_member_ct < num_ct_at_entry &&
                   other_domain_mgr.find_super_ct_index(group_member_ct) != other_sct)
                ++group_member_ct;
            // A transfer that opens an SCT of its own in other_domain_mgr finds no member here and
            // is refused, so m_num_superct needs no change.
            RTM_ASSERT(group_member_ct < num_ct_at_entry);
        }
        m_ct_to_parent_ct_mapper[this_ct_idx] = get_parent_ct_index(group_member_ct);
        m_ct_to_super_ct_mapper[this_ct_idx] = find_super_ct_index(group_member_ct);
    }
}
