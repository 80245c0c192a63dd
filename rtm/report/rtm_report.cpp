#include "rtm/report/rtm_report.h"

#include "host/rdb/rdb.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

const char* const RTM_REPORT_STRINGS::TBL_INTERNAL_STATISTICS_NAME = "Internal Retiming Statistics";

void RTM_REPORT::add_table(RDB_FOLDER_OBJECT& folder, RDB_TABLE_OBJECT* table) { folder.append(table); }
