// Reading report tables and making clock-transfer sets in report tests.
#pragma once

#include <string>
#include <vector>

#include "host/rdb/rdb.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"

// Every cell's text, row by row.
inline std::vector<std::vector<std::string>> rtm_test_table_rows(const RDB_TABLE_OBJECT& table)
{
    std::vector<std::vector<std::string>> out;
    for (size_t r = 0; r < table.get_number_of_rows(); ++r) {
        std::vector<std::string> row;
        for (size_t c = 0; c < table.get_number_of_columns(); ++c) row.push_back(table.get_cell_text(r, c));
        out.push_back(row);
    }
    return out;
}

// Transfers given as (source clock, destination clock, group): transfers of
// one group share a super clock transfer.
inline RTM_DOMAIN_MGR rtm_test_domain_mgr(const std::vector<std::vector<int>>& transfers)
{
    RTM_DOMAIN_MGR dm;
    bool found = false;
    for (const std::vector<int>& t : transfers) dm.find_or_create_ct_index(t[0], t[1], found);
    DISJOINT_SETS sets(static_cast<unsigned>(transfers.size()));
    for (size_t i = 0; i < transfers.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (transfers[i][2] == transfers[j][2]) sets.make_union(static_cast<unsigned>(i), static_cast<unsigned>(j));
    dm.finalize_super_ct_sets(sets);
    return dm;
}
