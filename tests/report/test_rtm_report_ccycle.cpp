// Reset cycles per clock: the table, the counts persisted in the generic
// database (real model files in a directory of each test's own), and the
// latency map over a small dual graph.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/gen/gen_path.h"
#include "host/khd/khd.h"
#include "host/rdb/rdb.h"
#include "host/sta/sta.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/report/rtm_generic_database.h"
#include "rtm/report/rtm_report_ccycle.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using ROWS = std::vector<std::pair<std::string, std::string>>;

// Two clocks; transfers clk_a -> clk_a (0), clk_b -> clk_b (1) and the
// input ports -> clk_a (2); dual-graph nodes 1, 2 and 3 touch one transfer
// each, in that order.
class RtmReportCcycle : public ::testing::Test, protected RTM_TEST_CONSTRAINT_GRAPHS
{
protected:
    RtmReportCcycle() : RTM_TEST_CONSTRAINT_GRAPHS(4) {}

    void SetUp() override
    {
        char pattern[] = "/tmp/rtm_ccycle_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        KHD_ROOT::get()->get_model_service()->reset();
        gen_set_db_dir_path_string(m_dir);

        STA_CONSTRAINTS constraints;
        for (const char* name : {"clk_a", "clk_b"}) {
            STA_CLOCK clock;
            clock.name = name;
            constraints.clocks.push_back(clock);
        }
        m_engine = std::make_unique<STA_TIMER_ENGINE>(&m_tdb, constraints);
        sta_get_db_mgr()->set_current(&m_tdb, m_engine.get());

        bool found = false;
        m_domain.find_or_create_ct_index(0, 0, found);
        m_domain.find_or_create_ct_index(1, 1, found);
        m_domain.find_or_create_ct_index(-1, 0, found);
        m_domain.finalize_super_ct_sets(DISJOINT_SETS(3));
        build(4);
        add_cts(m_domain, {{}, {0}, {1}, {2}});
        m_solution = std::make_unique<RTM_RETIMING_SOLUTION>(m_dual.get());
        msg_clear_records();
    }
    void TearDown() override
    {
        sta_get_db_mgr()->set_current(&m_tdb, nullptr);
        KHD_ROOT::get()->get_model_service()->reset();
        gen_set_db_dir_path_string("");
        std::filesystem::remove_all(m_dir);
    }

    RTM_CCYCLE_RUN run() const
    {
        RTM_CCYCLE_RUN r;
        r.domain_mgr = &m_domain;
        r.dual_graph = m_dual.get();
        r.constraint_graph = m_graph.get();
        r.cumulative_solution = m_solution.get();
        return r;
    }
    // Lags of nodes 1, 2 and 3.
    void lags(int a, int b, int ports)
    {
        m_solution->set_r(1, a);
        m_solution->set_r(2, b);
        m_solution->set_r(3, ports);
    }

    static void persist(const std::map<std::string, int>& entries)
    {
        RTM_GENERIC_DATABASE db;
        for (const auto& e : entries) db.m_c_cycle_map[e.first] = e.second;
        rtm_write_to_generic_rtm_db(db);
    }
    // The persisted counts as a new process reads them; empty without a
    // model file.
    std::map<std::string, int> persisted() const
    {
        KHD_ROOT::get()->get_model_service()->reset();
        std::map<std::string, int> out;
        if (const RTM_GENERIC_DATABASE* db = rtm_get_generic_rtm_db())
            for (const auto& e : db->m_c_cycle_map) out[e.first] = e.second;
        return out;
    }
    bool model_file_exists() const { return std::filesystem::exists(m_dir + "/design.generic_rtm.rtm"); }

    // The data rows of a new table (the header checked and dropped).
    ROWS report()
    {
        std::unique_ptr<RDB_TABLE_OBJECT> table(rtm_report_generate_ccycle_report(run()));
        ROWS rows;
        EXPECT_EQ(table->get_cell_text(0, 0), "Clock Name");
        EXPECT_EQ(table->get_cell_text(0, 1), "Number of additional cycles");
        for (size_t r = 1; r < table->get_row_count(); ++r)
            rows.emplace_back(table->get_cell_text(r, 0), table->get_cell_text(r, 1));
        m_footer = table->get_footer();
        return rows;
    }

    std::string m_dir;
    std::unique_ptr<STA_TIMER_ENGINE> m_engine;
    std::unique_ptr<RTM_RETIMING_SOLUTION> m_solution;
    std::string m_footer;
};

}  // namespace

TEST_F(RtmReportCcycle, ActiveReportShowsAndStoresPersistedPlusLatencyPlusOne)
{
    struct CASE
    {
        const char* name;
        int a, b, ports;
        std::map<std::string, int> before;
        ROWS rows;
        std::map<std::string, int> after;
    };
    const std::vector<CASE> cases = {
        {"forward by 2, nothing persisted", 2, 0, 0, {}, {{"clk_a", "3"}, {"clk_b", "0"}}, {{"clk_a", 3}}},
        {"not retimed, persisted 3", 0, 0, 0, {{"clk_b", 3}}, {{"clk_a", "0"}, {"clk_b", "4"}}, {{"clk_b", 4}}},
        {"backward and unmoved nodes add nothing", -2, 0, 1, {}, {{"clk_a", "0"}, {"clk_b", "0"}}, {}},
        {"ports above 1 get a row",
         1,
         0,
         2,
         {{"other", -5}},
         {{"clk_a", "2"}, {"clk_b", "0"}, {"Top-level Input ports", "3"}},
         {{"clk_a", 2}, {"other", -5}, {"Top-level Input ports", 3}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        KHD_ROOT::get()->get_model_service()->reset();
        std::filesystem::remove(m_dir + "/design.generic_rtm.rtm");
        if (!c.before.empty()) persist(c.before);
        lags(c.a, c.b, c.ports);
        EXPECT_EQ(report(), c.rows);
        EXPECT_EQ(persisted(), c.after);
        // The report is always written back when active.
        EXPECT_TRUE(model_file_exists());
    }
    EXPECT_EQ(m_footer,
              "Note: Due to retiming optimizations, a clock domain may require a longer reset sequence to ensure "
              "correct functionality.  The table above indicates the minimum number of additional reset sequence "
              "cycles needed for each clock domain.");
}

TEST_F(RtmReportCcycle, CountsGrowOnEveryReport)
{
    lags(2, 0, 0);
    EXPECT_EQ(report()[0].second, "3");
    EXPECT_EQ(report()[0].second, "6");
    EXPECT_EQ(persisted(), (std::map<std::string, int>{{"clk_a", 6}}));
}

TEST_F(RtmReportCcycle, InactiveReportShowsZeroAndStoresNothing)
{
    SCOPED_OPTION<RTM_CFG_BOOL, bool> hybrid(RTM_CFG::RTM_ENABLE_CCYCLE_HYBRID_RETIMING, false);
    SCOPED_OPTION<RTM_CFG_BOOL, bool> plain(RTM_CFG::RTM_ENABLE_CCYCLE_RETIMING, false);
    ASSERT_FALSE(rtm_ccycle_retiming_active());
    lags(2, 3, 4);
    EXPECT_EQ(report(), (ROWS{{"clk_a", "0"}, {"clk_b", "0"}}));
    EXPECT_FALSE(model_file_exists());
    EXPECT_FALSE(m_footer.empty());

    // A partial-reconfiguration partition makes it active.
    KHD_ROOT::get()->get_design("")->set_has_pr_partition(true);
    EXPECT_TRUE(rtm_ccycle_retiming_active());
    KHD_ROOT::get()->get_design("")->set_has_pr_partition(false);
}

TEST_F(RtmReportCcycle, LatencyMapHasEverySourceClockAndTheLargestForwardLag)
{
    lags(1, 4, 2);
    m_solution->set_r(0, 9);  // the host node touches no transfer
    KTL_HASH_LITE<int, int> map;
    rtm_report_get_clock_to_max_latency_map(run(), map);
    std::map<int, int> got;
    for (const auto& e : map) got[e.first] = e.second;
    EXPECT_EQ(got, (std::map<int, int>{{-1, 2}, {0, 1}, {1, 4}}));

    // A relevant transfer the manager does not hold.
    KTL_BOOL_VECTOR beyond;
    beyond.resize(5, false);
    beyond.set(4);
    m_graph->add_relevant_cts(1, beyond);
    KTL_HASH_LITE<int, int> again;
    EXPECT_EQ(rtm_internal_error([&] { rtm_report_get_clock_to_max_latency_map(run(), again); }),
              "ct_index < m_reverse_ct_mapper.size()");
}

TEST_F(RtmReportCcycle, EarlyRunAddsItsLatenciesToThePersistedCounts)
{
    persist({{"clk_a", 3}, {"clk_b", 1}});
    lags(2, 0, 5);
    rtm_report_write_to_ccycle_db(run());
    EXPECT_EQ(persisted(), (std::map<std::string, int>{{"clk_a", 5}, {"clk_b", 1}, {"Top-level Input ports", 5}}));

    // Nothing persisted and no latency: nothing stored, the file written.
    KHD_ROOT::get()->get_model_service()->reset();
    std::filesystem::remove(m_dir + "/design.generic_rtm.rtm");
    lags(0, 0, 0);
    rtm_report_write_to_ccycle_db(run());
    EXPECT_TRUE(model_file_exists());
    EXPECT_TRUE(persisted().empty());
}

TEST_F(RtmReportCcycle, DebugDumpListsThePersistedEntries)
{
    rtm_report_read_from_ccycle_db_for_debug();
    EXPECT_FALSE(rtm_logged_containing(" --> "));
    persist({{"clk_a", 3}});
    rtm_report_read_from_ccycle_db_for_debug();
    EXPECT_TRUE(rtm_logged("clk_a --> 3"));
}

TEST_F(RtmReportCcycle, NoClockUtilityIsAnInternalError)
{
    sta_get_db_mgr()->set_current(&m_tdb, nullptr);
    EXPECT_EQ(rtm_internal_error([&] { delete rtm_report_generate_ccycle_report(run()); }), "clock_util");
}
