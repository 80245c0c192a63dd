// The retiming report: the engine's side of the host report database.
#pragma once

class RDB_FOLDER_OBJECT;
class RDB_TABLE_OBJECT;

// Fixed texts of the report.
struct RTM_REPORT_STRINGS
{
    static const char* const TBL_INTERNAL_STATISTICS_NAME;
};

class RTM_REPORT
{
public:
    // Appends `table` to `folder`; the folder owns the table from then on.
    // Needs nothing of a report object, so it may be called without one.
    static void add_table(RDB_FOLDER_OBJECT& folder, RDB_TABLE_OBJECT* table);
};
