// The add-pipelining table: per group the allowed maximum and the stages
// added, counting the stages earlier retiming stages recorded in the
// "auto_pipeline" trait.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/dtrait/dtrait.h"
#include "host/rdb/rdb.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/flow/rtm_add_pipelining.h"
#include "rtm/report/rtm_report.h"

// Builds a report table with one row per pipelining group, or one per register when the
// configuration asks for it, and hands it to the folder. The figures shown are the stages recorded
// in the register trait plus the group's own limit or the member's own count. No table is added
// during the early phase of the flow, or when there are no groups.
RTM_FILE_INIT();

namespace {

const char* const l_table_name = "Additional Pipelining Stage Information";
const char* const l_zero_limit_reason =
    " ( missing preserve, or \"Netlist Optimizations\" not turned off, or register is using secondary signal )";

void l_add_row(RDB_TABLE_OBJECT& table, const std::vector<std::string>& texts)
{
    std::vector<RDB_TABLE_ELEMENT*> cells;
    cells.reserve(texts.size());
    for (const std::string& text : texts) cells.push_back(new RDB_TABLE_STRING_ELEMENT(text));
    table.add_row(cells);
}

// The stages earlier retiming stages added to the register: its trait
// value, else the trait's default, else 0.
long long l_base(const CDB_ATOM_NODE* atom)
{
    const DTRAIT::DETAIL::DEFINITION trait = rtm_get_auto_pipeline_trait_definition();
    const DTRAIT::TRAIT_TABLE& traits = DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get();
    long long value = 0;
    if (traits.get_value(trait, atom, value) || traits.get_default_value(trait, value)) return value;
    return 0;
}

}  // namespace

void RTM_REPORT::create_add_pipelining_table(RDB_FOLDER_OBJECT& folder)
{
    if (m_flow_state == nullptr || m_flow_state->is_in_early_rtm()) return;
    const ADD_PIPELINING_MGR* groups = m_flow_state->add_pipelining_mgr();
    if (groups == nullptr || groups->empty()) return;

    const bool per_register = RTM_CFG::RTM_ADD_PIPELINING_TABLE_PRINT_REGISTER.m_value;
    // The unique_ptr owns the table while rows are written; release() at the end passes it on to
    // add_table.
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> table(rdb_create_rdb_tcl_table(l_table_name));
    if (per_register)
        l_add_row(*table,
                  {"Groups", "Maximum Additional Pipelining Limit", "Registers", "Additional Pipelining Added"});
    else
        l_add_row(*table, {"Groups", "Maximum Additional Pipelining Limit", "Additional Pipelining Added"});

    // Groups by name, so that the table reads the same on every run.
    std::vector<const ADD_PIPELINING_MGR::TABLE::value_type*> sorted;
    for (const auto& group : *groups) sorted.push_back(&group);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });

    bool first_group = true;
    for (const auto* group : sorted) {
        const ADD_PIPELINING_MGR::MEMBER_MAP& members = group->second.second;
        // An empty group must be passed over because members.begin() is dereferenced below.
        // Skipping it before first_group changes also avoids a stray blank separator row.
        if (members.empty()) continue;
        if (per_register && !first_group) l_add_row(*table, {"", "", "", ""});
        first_group = false;

        // The first member's base serves the whole group. With base 2, group limit 3 and a member
        // count of 1, the row shows limit 5 and added 3.
        const long long base = l_base(members.begin()->first);
        const long long limit = base + group->second.first;
        std::string name = group->first;
        std::string limit_text = std::to_string(limit);
        if (limit == 0) limit_text += l_zero_limit_reason;
        for (const auto& member : members) {
            const std::string added = std::to_string(base + member.second);
            if (!per_register) {
                // One row stands for the whole group, so it shows the first member's count and the
                // loop stops.
                l_add_row(*table, {name, limit_text, added});
                break;
            }
            l_add_row(*table, {name, limit_text, member.first->get_string_hpath(), added});
            // Later registers of the group get blank name and limit cells, so both appear once per
            // group.
            name.clear();
            limit_text.clear();
        }
    }
    add_table(folder, table.release());
}
