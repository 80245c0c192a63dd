// Related clock groups: clock transfers that share a super clock transfer
// are numbered as one group and listed in a group table.
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/report/rtm_report.h"

RTM_FILE_INIT();

// Counts the transfers of each super transfer, then numbers the shared ones in the order of their
// first member. Super indexes 0, 1, 0, 2 give counts 2, 1, 1, groups 1, 0, 1, 0 and
// representatives 0, 1 and 3. Both vectors are only grown and added to, so the caller passes zeros
// and false values.
void RTM_REPORT::calculate_related_clock_groups(unsigned int num_cts, std::vector<int>& counts,
                                                std::vector<bool>& representative)
{
    assert_cts_are_finalized();
    const RTM_DOMAIN_MGR& dm = domain_mgr();
    for (unsigned int c = 0; c < num_cts; ++c) {
        const unsigned int s = dm.find_super_ct_index(c);
        if (s >= counts.size()) counts.resize(s + 1, 0);
        ++counts[s];
    }
    if (representative.size() < num_cts) representative.resize(num_cts, false);
    m_related_clock_group.clear();
    int next = 0;
    // Here 0 means not numbered yet, which is why real groups start at 1 and 0 in
    // m_related_clock_group can mean a transfer on its own.
    std::vector<int> group_of_superct(counts.size(), 0);
    for (unsigned int c = 0; c < num_cts; ++c) {
        const unsigned int s = dm.find_super_ct_index(c);
        if (counts[s] > 1) {
            if (group_of_superct[s] == 0) {
                group_of_superct[s] = ++next;
                representative[c] = true;
            }
            m_related_clock_group.push_back(group_of_superct[s]);
        } else {
            representative[c] = true;
            m_related_clock_group.push_back(0);
        }
    }
    if (m_related_clock_group.size() != num_cts)
        MSG_INTERNAL_ERROR::report("m_related_clock_group.size() == num_cts", "RTM", __FILE__, __LINE__);
}

void RTM_REPORT::create_related_clock_group_table(RDB_FOLDER_OBJECT& folder, int ct)
{
    assert_cts_are_finalized();
    if (ct < 0) MSG_INTERNAL_ERROR::report("clock_transfer_index >= 0", "RTM", __FILE__, __LINE__);
    const size_t t = static_cast<size_t>(ct);
    // Relies on calculate_related_clock_groups having run. Before that, or for a transfer on its
    // own, no table is made.
    if (t >= m_related_clock_group.size() || m_related_clock_group[t] == 0) return;
    std::string title;
    get_user_string_for_clock_transfer_or_clock_group(ct, title);
    RDB_TCL_TABLE_OBJECT* table = rdb_create_rdb_tcl_table(title.c_str());
    try {
        table->add_string_row("Clock Name", RDB_ROW_END);
        for (size_t i = 0; i < m_related_clock_group.size(); ++i) {
            if (m_related_clock_group[i] != m_related_clock_group[t]) continue;
            std::string name;
            get_user_string_for_clock_transfer(static_cast<int>(i), name);
            table->add_string_row(name, RDB_ROW_END);
        }
    } catch (...) {
        // Nothing else owns the table until add_table, so a throw while filling it has to free it
        // here.
        delete table;
        throw;
    }
    add_table(folder, table);
}
