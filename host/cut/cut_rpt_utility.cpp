/*
 * Merges the item and value rows of a stage's summary table into the main folder's, matching rows
 * by item text. The source is checked in full before the main folder is touched.
 */
#include "host/cut/cut_rpt_utility.h"

#include "host/rdb/rdb.h"

namespace {
const char* const l_summary = "Summary";
}  // namespace

bool CUT_RPT_UTILITY::update_summaries(RDB_FOLDER_OBJECT* main_folder, const RDB_FOLDER_OBJECT* stage_folder,
                                       int summary_type, int /*processing_status*/, int /*report_mode*/) const
{
    if (m_facade == nullptr || main_folder == nullptr || stage_folder == nullptr) return false;
    if (summary_type != SUMMARY_TYPE_RETIMING) return false;
    // An object of this name that is not a table casts to null and counts as no summary.
    const auto* source = dynamic_cast<const RDB_TABLE_OBJECT*>(stage_folder->find_object(l_summary));
    if (source == nullptr || source->get_number_of_columns() < 2) return false;

    auto* target = dynamic_cast<RDB_TABLE_OBJECT*>(main_folder->find_object(l_summary));
    if (target == nullptr) {
        target = rdb_create_rdb_tcl_table(l_summary);
        target->add_string_row("Item", "Value", RDB_ROW_END);
        main_folder->append(target);
    }
    // Row 0 is the header in both tables, so neither the copy nor the search looks at it.
    for (size_t r = 1; r < source->get_number_of_rows(); ++r) {
        const std::string item = source->get_cell_text(r, 0);
        const std::string value = source->get_cell_text(r, 1);
        bool replaced = false;
        // Rows appended by this call are searched too, so an item repeated in the source keeps its
        // last value when the target has a value column.
        for (size_t t = 1; t < target->get_number_of_rows() && !replaced; ++t) {
            if (target->get_number_of_columns() < 2 || target->get_cell_text(t, 0) != item) continue;
            target->set_cell(t, 1, new RDB_TABLE_STRING_ELEMENT(value));
            replaced = true;
        }
        if (!replaced) {
            std::vector<std::string> row(target->get_number_of_columns());
            row[0] = item;
            if (row.size() > 1) row[1] = value;
            target->add_string_row(row);
        }
    }
    return true;
}
