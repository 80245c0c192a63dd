// Host compile-report utility: carries a stage's summary into the
// compilation summary of the main report.
#pragma once

class CMP_FACADE;
class RDB_FOLDER_OBJECT;

class CUT_RPT_UTILITY
{
public:
    // The summary type of a retiming stage.
    static constexpr int SUMMARY_TYPE_RETIMING = 6;

    explicit CUT_RPT_UTILITY(CMP_FACADE* facade) : m_facade(facade) {}

    // Copies the data rows of the stage folder's "Summary" table into the
    // main folder's "Summary" table (made with the header {"Item", "Value"}
    // when the main folder has none): a row whose first cell names an item
    // already listed replaces that item's value, any other row is appended
    // with its first two cells. Only the retiming summary type is carried;
    // the processing status and the report mode do not change the rows.
    // Returns false (changing nothing) without a facade, a folder, a stage
    // summary of at least two columns, or for another summary type.
    bool update_summaries(RDB_FOLDER_OBJECT* main_folder, const RDB_FOLDER_OBJECT* stage_folder, int summary_type,
                          int processing_status, int report_mode) const;

private:
    CMP_FACADE* m_facade;
};
