// The retimer statistics: reset, the debug-log block, the report table and
// the host table checks it relies on.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "rtm/report/rtm_report.h"
#include "rtm/config/rtm_stats.h"
#include "tests/support/rtm_test_support.h"

namespace {

class RtmStats : public ::testing::Test
{
protected:
    // Old records are dropped so that the line counts and indices in each test refer to that
    // test's own output.
    void SetUp() override
    {
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }

    // Every counter and figure set to something other than 0.
    static void fill()
    {
        // The counters are incremented, not assigned, so the values are i + 1 only when they start
        // from zero. Counter 0 then reads 1 and counter 58 reads 59.
        for (int i = 0; i < RTM_STATS::NUM_INT_STATS; ++i) RTM_STATS::INT_STATS[i] += i + 1;
        // Figure i becomes i + 0.5, so the last of the six, index 5, reads 5.5.
        for (int i = 0; i < RTM_STATS::NUM_FLOAT_STATS; ++i) RTM_STATS::FLOAT_STATS[i] = 0.5f + i;
    }
};

}  // namespace

TEST_F(RtmStats, NamesAreDistinctAndInIndexOrder)
{
    std::set<std::string> names(std::begin(RTM_STATS::INT_STATS_NAMES), std::end(RTM_STATS::INT_STATS_NAMES));
    // The set merges equal strings, so a repeated name would lower this count.
    EXPECT_EQ(names.size(), 59u);
    EXPECT_STREQ(RTM_STATS::INT_STATS_NAMES[0], "Number of iterations");
    EXPECT_STREQ(RTM_STATS::INT_STATS_NAMES[31],
                 "Number of sclr/ena slots that can't be used because only one retimable");
    EXPECT_STREQ(RTM_STATS::INT_STATS_NAMES[58], "Maximum number of backward register moves over a dual graph node");
    EXPECT_STREQ(RTM_STATS::FLOAT_STATS_NAMES[5], "Total retimer giga instructions");
}

TEST_F(RtmStats, ResetZeroesCountersAndFiguresButKeepsHoldFailureCounts)
{
    fill();
    // Recorded before the reset on purpose, because this map must survive it while counters and
    // figures go back to zero.
    RTM_STATS::s_hold_path_failure_types["clock conflict"] = 4;
    RTM_STATS::reset_stats();
    RTM_STATS::print_retimer_stats_for_early_rtm();

    const std::vector<std::string> log = debug_line_texts();
    // One opening line, 59 counters, six figures, one hold-failure type and one closing line make
    // 68.
    ASSERT_EQ(log.size(), 1u + 59 + 6 + 1 + 1);
    EXPECT_EQ(log.front(), "RTM statistics report [");
    for (int i = 0; i < 59; ++i) EXPECT_EQ(log[1 + i], std::string(RTM_STATS::INT_STATS_NAMES[i]) + " = 0");
    // The figures follow the opening line and the 59 counters, so figure 0 is at index 60.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(log[60 + i], std::string(RTM_STATS::FLOAT_STATS_NAMES[i]) + " = 0.000000");
    EXPECT_EQ(log[66], "Hold Failure Type 'clock conflict' = 4");
    EXPECT_EQ(log.back(), "] RTM statistics report");
    EXPECT_EQ(RTM_STATS::s_hold_path_failure_types.at("clock conflict"), 4u);
}

TEST_F(RtmStats, BlockPrintsValuesAndHoldFailuresMostFrequentFirst)
{
    // Counter i is printed at index i + 1 because of the opening line, so counters 7 and 57 are
    // checked at 8 and 58. The value also shows that negative counters keep their sign.
    RTM_STATS::INT_STATS[7] = -12;
    // Five thousand million does not fit in 32 bits, so a narrower counter or format would show a
    // wrong number.
    RTM_STATS::INT_STATS[57] = 5000000000ll;
    RTM_STATS::FLOAT_STATS[5] = 1.5f;
    RTM_STATS::s_hold_path_failure_types["rare"] = 3;
    RTM_STATS::s_hold_path_failure_types["often"] = 7;
    RTM_STATS::print_retimer_stats_for_early_rtm();

    const std::vector<std::string> log = debug_line_texts();
    // Two hold-failure types instead of one bring the block from 68 lines to 69.
    ASSERT_EQ(log.size(), 69u);
    EXPECT_EQ(log[8], "Number of dual graph nodes that failed EA = -12");
    EXPECT_EQ(log[58], "Maximum number of forward register moves over a dual graph node = 5000000000");
    EXPECT_EQ(log[65], "Total retimer giga instructions = 1.500000");
    EXPECT_EQ(log[66], "Hold Failure Type 'often' = 7");
    EXPECT_EQ(log[67], "Hold Failure Type 'rare' = 3");
    EXPECT_EQ(log[68], "] RTM statistics report");
}

TEST_F(RtmStats, EmptyHoldMapGoesFromLastFigureToTheClosingLine)
{
    RTM_STATS::print_retimer_stats_for_early_rtm();
    const std::vector<std::string> log = debug_line_texts();
    // With no hold failures the block is 1 + 59 + 6 + 1 lines, and no line stands in for the empty
    // map.
    ASSERT_EQ(log.size(), 67u);
    EXPECT_EQ(log[65], "Total retimer giga instructions = 0.000000");
    EXPECT_EQ(log[66], "] RTM statistics report");
}

TEST_F(RtmStats, ReportTableHas66RowsAndGoesToTheFolder)
{
    fill();
    // Replaces the 4 that fill stored here. Row 0 of the table is the header, so counter 3 is read
    // back from row 4.
    RTM_STATS::INT_STATS[3] = -7;
    RTM_STATS::s_hold_path_failure_types["a"] = 1;
    RTM_STATS::s_hold_path_failure_types["b"] = 2;
    RDB_FOLDER_OBJECT folder("Retiming");
    // Does two things that are checked in turn: it logs the statistics block and adds a table to
    // the folder.
    RTM_STATS::print_report(nullptr, folder);

    // The same block as the early-retiming print.
    const std::vector<std::string> report_log = debug_line_texts();
    // The first block has been copied by now; clearing the records lets the second print be
    // compared with it line for line.
    msg_clear_records();
    RTM_STATS::print_retimer_stats_for_early_rtm();
    EXPECT_EQ(report_log, debug_line_texts());

    ASSERT_EQ(folder.get_object_count(), 1u);
    const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(folder.get_object(0));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), RTM_REPORT_STRINGS::TBL_INTERNAL_STATISTICS_NAME);
    // The header, 59 counters and six figures make 66 rows. The two hold-failure types set above
    // are logged but take no rows.
    ASSERT_EQ(table->get_row_count(), 66u);
    EXPECT_EQ(table->get_column_count(), 2u);
    EXPECT_EQ(table->get_cell_text(0, 0), "Statistic");
    EXPECT_EQ(table->get_cell_text(0, 1), "Value");
    EXPECT_EQ(table->get_cell_text(1, 0), "Number of iterations");
    EXPECT_EQ(table->get_cell_text(1, 1), "1");
    EXPECT_EQ(table->get_cell_text(4, 1), "-7");
    EXPECT_EQ(table->get_cell_text(59, 1), "59");
    EXPECT_EQ(table->get_cell_text(60, 0), "Fraction of relaxed nodes in BF");
    // Figures start right after the counters, so row 60 is figure 0 with 0.5 and row 65 is figure
    // 5 with 5.5, both printed with six decimals.
    EXPECT_EQ(table->get_cell_text(60, 1), "0.500000");
    EXPECT_EQ(table->get_cell_text(65, 1), "5.500000");

    const std::string text = folder.to_text();
    EXPECT_NE(text.find("Internal Retiming Statistics"), std::string::npos);
    EXPECT_NE(text.find("; Number of iterations "), std::string::npos);
}

// The host table checks the statistics table is built against.
TEST(RdbTable, RowChecks)
{
    std::unique_ptr<RDB_TABLE_OBJECT> table(rdb_create_rdb_tcl_table("t"));
    // The first row fixes the table at two columns, and the one-element row below is measured
    // against that.
    table->add_row({new RDB_TABLE_STRING_ELEMENT("a"), new RDB_TABLE_STRING_ELEMENT("b")});
    try {
        table->add_row({new RDB_TABLE_STRING_ELEMENT("only one")});
        FAIL() << "a short row was accepted";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.expression(), "Error: Column count of the inserted row is different from the table defined value.");
    }
    // Once the table is closed, even a row of the right width must be refused.
    table->set_writable(false);
    try {
        table->add_row({new RDB_TABLE_STRING_ELEMENT("c"), new RDB_TABLE_STRING_ELEMENT("d")});
        FAIL() << "a closed table took a row";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.expression(), "is_writable()");
    }
    // Neither refused row may leave a trace, so only the first one counts.
    EXPECT_EQ(table->get_row_count(), 1u);
}
