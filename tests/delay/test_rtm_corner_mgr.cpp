// Multi-corner delay values and the run's corner manager: marker arithmetic,
// the 16-bit store, model selection, the corner list and corner switching.
#include <gtest/gtest.h>

#include "tests/support/rtm_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_corner_manager.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/delay/rtm_mc_micro_delays.h"

namespace {

// INV is -2147483647, one above the smallest int, and UNB is the largest int, so each is the
// negation of the other. INT_MIN + 2 is thus the lowest finite value next to a marker, which the
// corner comparison test uses.
constexpr int INV = static_cast<int>(0x80000001u);
constexpr int UNB = 0x7FFFFFFF;

// Matches whole lines, so a suffix such as " (default)" or a trailing blank has to be part of the
// expected text.
bool l_has_line(const std::string& text)
{
    for (const std::string& l : rtm_channel_lines())
        if (l == text) return true;
    return false;
}

// The value gets its size from s_num_corners at construction, so set the count first and pass no
// more records than that; operator[] raises an internal error beyond it. Corners without a record
// keep the default INV fields.
MC_MICRO_DELAYS l_value(std::vector<MICRO_DELAYS> corners)
{
    MC_MICRO_DELAYS v;
    for (size_t c = 0; c < corners.size(); ++c) v[c] = corners[c];
    return v;
}

// Flattens corner by corner in the order min_rise, min_fall, max_rise, max_fall, so two corners
// give eight ints. The loop follows the current s_num_corners, not the size of v, so a value built
// under a smaller count trips the check in operator[].
std::vector<int> l_fields(const MC_MICRO_DELAYS& v)
{
    std::vector<int> out;
    for (unsigned long c = 0; c < MC_MICRO_DELAYS::s_num_corners; ++c)
        for (int f : {v[c].min_rise, v[c].min_fall, v[c].max_rise, v[c].max_fall}) out.push_back(f);
    return out;
}

class McMicroDelays : public ::testing::Test
{
protected:
    // The corner count is static and some tests leave it at 2, so each test has to start from one
    // corner again.
    void SetUp() override { MC_MICRO_DELAYS::s_num_corners = 1; }
};

// A marker on either side makes the result INV, for subtraction as well as addition. Finite
// operands use plain 32-bit wrapping: 0x7FFFFFF0 + 0x20 becomes the negative 0x80000010, and
// 0x7FFFFFFE + 1 lands exactly on the bit pattern of UNB.
TEST_F(McMicroDelays, MarkersAbsorbAndFiniteSumsWrap)
{
    const struct
    {
        int a, b;
        bool add;
        int expected;
    } cases[] = {
        {100, UNB, true, INV},
        {INV, 5, false, INV},
        {5, UNB, false, INV},
        {0x7FFFFFFE, 1, true, UNB},
        {0x7FFFFFF0, 0x20, true, static_cast<int>(0x80000010u)},
        {-7, 3, false, -10},
        {UNB, UNB, true, INV},
    };
    for (const auto& c : cases) {
        // The one-argument constructor puts the same number in each field, so a single expected
        // int repeated four times describes the whole result.
        const MC_MICRO_DELAYS a(c.a), b(c.b);
        const MC_MICRO_DELAYS r = c.add ? a + b : a - b;
        EXPECT_EQ(l_fields(r), std::vector<int>(4, c.expected)) << c.a << (c.add ? " + " : " - ") << c.b;
    }
    MC_MICRO_DELAYS acc(10);
    acc += MC_MICRO_DELAYS(5);
    EXPECT_EQ(l_fields(acc), std::vector<int>(4, 15));
    EXPECT_EQ(l_fields(MC_MICRO_DELAYS()), std::vector<int>(4, INV));
}

TEST_F(McMicroDelays, EnsureNonNegativeClampsMarkersAndNegatives)
{
    // INV is negative as an int, so the clamp to 0 covers it without a special case, while UNB is
    // positive and stays. The return value tells whether a field was changed: true for {INV, -1,
    // 0, 7}, false for {0, 1, 2, UNB}.
    MC_MICRO_DELAYS v = l_value({{INV, -1, 0, 7}});
    EXPECT_TRUE(v.ensure_non_negative());
    EXPECT_EQ(l_fields(v), (std::vector<int>{0, 0, 0, 7}));
    MC_MICRO_DELAYS w = l_value({{0, 1, 2, UNB}});
    EXPECT_FALSE(w.ensure_non_negative());
    EXPECT_EQ(l_fields(w), (std::vector<int>{0, 1, 2, UNB}));
}

// An inverting segment swaps rise and fall of the accumulated value before its own delays are
// added unswapped. {10, 20, 30, 40} becomes {20, 10, 40, 30}, and adding {1, 2, 3, 4} gives {21,
// 12, 43, 34}. Swapping the sum instead would give {22, 11, 44, 33}.
TEST_F(McMicroDelays, SumWithUnatenessSwapsTheAccumulatedValue)
{
    MC_MICRO_DELAYS_WITH_UNATENESS acc;
    acc[0] = {10, 20, 30, 40};
    // The values 1, 2 and 3 act alike: each inverts, and the accumulated unateness ends as 1
    // rather than as a copy of the segment's number.
    for (unsigned char inverting : {1, 2, 3}) {
        MC_MICRO_DELAYS_WITH_UNATENESS a = acc;
        MC_MICRO_DELAYS_WITH_UNATENESS seg(0, inverting);
        seg[0] = {1, 2, 3, 4};
        a.sum_with_unateness(seg);
        EXPECT_EQ(l_fields(a), (std::vector<int>{21, 12, 43, 34}));
        EXPECT_EQ(a.unateness, 1);
        // A zero delay with inversion shows the swap alone, and a second inversion brings the
        // unateness back to 0.
        a.sum_with_unateness(MC_MICRO_DELAYS_WITH_UNATENESS(0, 1));
        EXPECT_EQ(l_fields(a), (std::vector<int>{12, 21, 34, 43}));
        EXPECT_EQ(a.unateness, 0);
    }
    MC_MICRO_DELAYS_WITH_UNATENESS b = acc;
    // With unateness 0 nothing is swapped, and the delay of 1 is added to each field.
    b.sum_with_unateness(MC_MICRO_DELAYS_WITH_UNATENESS(1, 0));
    EXPECT_EQ(l_fields(b), (std::vector<int>{11, 21, 31, 41}));
}

TEST_F(McMicroDelays, TextAndCornerBounds)
{
    EXPECT_EQ(l_value({{1, 2, 3, 4}}).get_string(0), "1 2 3 4");
    // The argument is a minimum field width with right alignment, and one blank separates the
    // fields: width 5 puts four padding blanks and one separator before the 2.
    EXPECT_EQ(l_value({{1, 2, 3, 4}}).get_string(5), "    1     2     3     4");
    MC_MICRO_DELAYS::s_num_corners = 2;
    // Corners are set apart by four blanks. With the padding of width 2 that makes five blanks
    // between the 4 and the 5.
    EXPECT_EQ(l_value({{1, 2, 3, 4}, {5, 6, 7, 8}}).get_string(2), " 1  2  3  4     5  6  7  8");
    MC_MICRO_DELAYS v(0);
    // Two bounds are checked separately: this one compares the index with the current global
    // count, the last one in this test compares it with the records the value really holds.
    EXPECT_EQ(internal_error_text([&] { v[2]; }), "index < s_num_corners");
    MC_MICRO_DELAYS::s_num_corners = 0;
    EXPECT_EQ(internal_error_text([] { MC_MICRO_DELAYS x; }), "s_num_corners > 0");
    EXPECT_EQ(internal_error_text([] { MC_MICRO_DELAYS x(3); }), "s_num_corners > 0");
    // A value built under one corner has no record for a later second one.
    MC_MICRO_DELAYS::s_num_corners = 1;
    MC_MICRO_DELAYS one(1);
    MC_MICRO_DELAYS::s_num_corners = 2;
    EXPECT_EQ(internal_error_text([&] { one[1]; }), "c < m_delays.size()");
}

TEST_F(McMicroDelays, SixteenBitStoreClampsAndHandsOutDenseIds)
{
    MC_MICRO_DELAYS::s_num_corners = 2;
    MC_MICRO_DELAYS_VEC_16 store;
    EXPECT_EQ(store.num_columns(), 2u);
    EXPECT_EQ(store.allocate(), 0);
    EXPECT_EQ(store.allocate(), 1);
    // A newly allocated record reads as zeros, not as INV. Two corners of four fields make the
    // eight values.
    EXPECT_EQ(l_fields(store.get(1)), std::vector<int>(8, 0));
    // Out-of-range numbers saturate at the 16-bit limits, and so do the markers: INV comes back as
    // -32768 and UNB as 32767. A marker therefore does not survive a round trip through the store.
    store.set(1, l_value({{40000, -40000, INV, UNB}, {1, -2, 3, -4}}));
    EXPECT_EQ(l_fields(store.get(1)), (std::vector<int>{32767, -32768, -32768, 32767, 1, -2, 3, -4}));
    EXPECT_THROW(store.get(2), std::out_of_range);
    EXPECT_THROW(store.set(-1, MC_MICRO_DELAYS(0)), std::out_of_range);

    // With zero columns, get(0) succeeds although nothing was allocated, and gives INV for both
    // corners. Compare the two-column store above, where an id that was not handed out throws.
    MC_MICRO_DELAYS_VEC_16 empty(0);
    EXPECT_EQ(l_fields(empty.get(0)), std::vector<int>(8, INV));
    // Fewer columns than corners: the missing corners stay invalid.
    MC_MICRO_DELAYS_VEC_16 narrow(1);
    narrow.allocate();
    EXPECT_EQ(l_fields(narrow.get(0)), (std::vector<int>{0, 0, 0, 0, INV, INV, INV, INV}));
}

// ---------------------------------------------------------------------------
// Corner manager
// ---------------------------------------------------------------------------

class RtmCornerMgr : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: slow is added first and so becomes the default setup model, while
        // fast is the second default that the hold tests expect.
        m_slow = m_tdb.add_corner("slow");
        m_fast = m_tdb.add_corner("fast");
        // The manager finds its netlist through this global pointer, so it has to be set before an
        // RTM_CORNER_MGR is built.
        sta_get_db_mgr()->set_current(&m_tdb, nullptr);
        msg_set_debug_channel("rtm", 2);
        // Drops records left from earlier, so that l_has_line sees only what the current test
        // logs.
        msg_clear_records();
    }
    void TearDown() override
    {
        // Detaches m_tdb before the fixture destroys it, so the global manager keeps no dangling
        // pointer.
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        cfg_clear_all();
        // RTM_CFG holds its own copy of the settings. Clearing them without a refresh would carry
        // the upper-case RTM_ options of one test into the next; for the same reason tests call
        // this after setting such options. The lower-case ones take effect without it.
        RTM_CFG::refresh_all_cfgs();
        msg_set_debug_channel("rtm", -1);
    }
    static std::vector<std::string> names(const std::vector<TDB_TIMING_MODEL>& models)
    {
        std::vector<std::string> out;
        for (const TDB_TIMING_MODEL& m : models) out.push_back(m.get_corner_name());
        return out;
    }
    // Gives the full debug string, such as slow_1_900mv_85c, which is the form used by the log
    // lines, the INI overrides and the corner list file.
    std::string model_name(const TDB_CORNER* c) const
    {
        return m_tdb.get_corner_manager()->get_model_for_corner(c).get_debug_string();
    }

    TDB_NETLIST m_tdb;
    TDB_CORNER* m_slow = nullptr;
    TDB_CORNER* m_fast = nullptr;
};

TEST_F(RtmCornerMgr, DefaultSelectionKeepsTheSlowModelAndUnloadsTheRest)
{
    // Starting on the fast corner makes the later check on the current corner meaningful:
    // construction itself has to switch to slow.
    m_tdb.set_current_corner(m_fast);
    RTM_CORNER_MGR cm(nullptr, false, nullptr);
    EXPECT_EQ(cm.get_num_corners(), 1u);
    EXPECT_EQ(cm.get_corner(0), m_slow);
    EXPECT_EQ(names(cm.get_setup_models()), std::vector<std::string>{"slow"});
    EXPECT_EQ(names(cm.get_hold_models()), std::vector<std::string>{"slow"});
    ASSERT_EQ(cm.get_sta_analysis_types().size(), 1u);
    // One model serves setup and hold here, so a single entry asks for both path analyses.
    EXPECT_EQ(cm.get_sta_analysis_types()[0], STA_DO_LONG_AND_SHORT_PATH_ANALYSIS);
    EXPECT_EQ(m_tdb.get_current_internal_corner(), m_slow);
    // Unloading removes only the design corner. The model can still be looked up from m_fast, but
    // no internal corner belongs to it any more.
    EXPECT_EQ(m_tdb.get_corner_manager()->get_internal_corner(m_tdb.get_corner_manager()->get_model_for_corner(m_fast)),
              nullptr);
    EXPECT_TRUE(l_has_line("Unloading unused corner " + model_name(m_fast)));
    EXPECT_EQ(internal_error_text([&] { cm.get_corner(1); }), "i < m_corners.size()");
    EXPECT_EQ(internal_error_text([&] { cm.get_model(1); }), "i < m_models.size()");
    // The argument is a selection: 2 gives the hold models, 3 gives setup followed by hold, as the
    // next test shows, and 0 selects neither and fails the check.
    EXPECT_EQ(internal_error_text([&] { cm.model_list_for_sta(0); }), "hold");

    // A later init loads the unloaded model again when the lists need it.
    cm.init();
    EXPECT_EQ(cm.get_corner(0), m_slow);
}

TEST_F(RtmCornerMgr, NCornersTakesLoadedModelsAndPutsHoldOnTheSecondDefault)
{
    cfg_set_value("rtm_load_num_corners", "2");
    RTM_CORNER_MGR cm(nullptr, false, nullptr);
    EXPECT_EQ(names(cm.get_models()), (std::vector<std::string>{"slow", "fast"}));
    EXPECT_EQ(cm.get_corner(1), m_fast);
    EXPECT_EQ(names(cm.get_setup_models()), std::vector<std::string>{"slow"});
    EXPECT_EQ(names(cm.get_hold_models()), std::vector<std::string>{"fast"});
    // Model, corner and analysis type share one index: entry 0 is slow with long paths, entry 1 is
    // fast with short paths.
    EXPECT_EQ(cm.get_hold_corner_index(), 1u);
    EXPECT_EQ(cm.get_hold_corner(), m_fast);
    EXPECT_EQ(cm.get_default_corner(), m_slow);
    ASSERT_EQ(cm.get_sta_analysis_types().size(), 2u);
    EXPECT_EQ(cm.get_sta_analysis_types()[0], STA_DO_LONG_PATH_ANALYSIS);
    EXPECT_EQ(cm.get_sta_analysis_types()[1], STA_DO_SHORT_PATH_ANALYSIS);
    EXPECT_EQ(names(cm.model_list_for_sta(3)), (std::vector<std::string>{"slow", "fast"}));
    EXPECT_EQ(names(cm.model_list_for_sta(2)), std::vector<std::string>{"fast"});
    EXPECT_FALSE(l_has_line("Unloading unused corner " + model_name(m_fast)));

    // Single-corner mode ignores the setting.
    RTM_CORNER_MGR single(nullptr, true, nullptr);
    EXPECT_EQ(single.get_num_corners(), 1u);
}

TEST_F(RtmCornerMgr, MultiCornerTimingUsesTheSecondDefaultForHold)
{
    // Both slow-cold options are off so that each list keeps one entry; switched on for setup, the
    // option adds a second setup model, as the VID tests show.
    cfg_set_value("RTM_SLOW_COLD_FOR_SETUP", "off");
    cfg_set_value("RTM_SLOW_COLD_FOR_HOLD", "off");
    RTM_CFG::refresh_all_cfgs();
    RTM_KSF ksf(nullptr, true);
    ksf.m_multi_corner_timing = true;
    RTM_CORNER_MGR cm(nullptr, false, &ksf);
    EXPECT_EQ(names(cm.get_setup_models()), std::vector<std::string>{"slow"});
    EXPECT_EQ(names(cm.get_hold_models()), std::vector<std::string>{"fast"});
    EXPECT_EQ(names(cm.get_models()), (std::vector<std::string>{"slow", "fast"}));
    ASSERT_EQ(cm.get_sta_analysis_types().size(), 2u);
    EXPECT_EQ(cm.get_sta_analysis_types()[1], STA_DO_SHORT_PATH_ANALYSIS);

    // With hold off only the setup models are analysed.
    cfg_set_value("RTM_HOLD_DISABLE_DYNAMIC_CONSTRAINTS", "on");
    cfg_set_value("RTM_HOLD_DISABLE_STATIC_CONSTRAINTS", "on");
    RTM_CFG::refresh_all_cfgs();
    RTM_CORNER_MGR off(nullptr, false, &ksf);
    // With hold off the hold list falls back to the setup model. There is again just one model,
    // but unlike the default case it gets long path analysis only.
    EXPECT_EQ(names(off.get_hold_models()), std::vector<std::string>{"slow"});
    ASSERT_EQ(off.get_sta_analysis_types().size(), 1u);
    EXPECT_EQ(off.get_sta_analysis_types()[0], STA_DO_LONG_PATH_ANALYSIS);
    EXPECT_TRUE(l_has_line("Skipping short path analysis because hold is off."));
}

TEST_F(RtmCornerMgr, IniOverridesNameModelsExactly)
{
    const std::string fast = m_tdb.get_corner_manager()->get_model_for_corner(m_fast).get_debug_string();
    const std::string slow = m_tdb.get_corner_manager()->get_model_for_corner(m_slow).get_debug_string();
    cfg_set_value("rtm_setup_models", fast);
    RTM_CORNER_MGR cm(nullptr, false, nullptr);
    EXPECT_EQ(names(cm.get_setup_models()), std::vector<std::string>{"fast"});
    EXPECT_EQ(cm.get_default_corner(), m_fast);
    EXPECT_TRUE(l_has_line("Setup corner INI override: " + fast + " (default)"));

    // The list is split at the comma and the blank after it stays in the second name, so the
    // lookup fails. That is why the expected message has two blanks after "model".
    cfg_set_value("rtm_setup_models", fast + ", " + slow);
    EXPECT_EQ(internal_error_text([] { RTM_CORNER_MGR bad(nullptr, false, nullptr); }),
              "INI model lookup failed: Could not find model  " + slow + " from INI " + fast + ", " + slow);
}

TEST_F(RtmCornerMgr, DefaultCornerPushesNestAndChangesLogOnlyRealSwitches)
{
    cfg_set_value("rtm_load_num_corners", "2");
    cfg_set_value("RTM_CORNER_MGR_VERBOSE", "on");
    RTM_CFG::refresh_all_cfgs();
    RTM_CORNER_MGR cm(nullptr, false, nullptr);
    // Removes the lines logged during construction, so the exact comparisons below see only the
    // corner changes.
    msg_clear_records();
    cm.change_corner(cm.get_default_model());
    EXPECT_TRUE(rtm_channel_lines().empty());
    cm.change_corner(m_fast);
    EXPECT_EQ(cm.get_current_corner(), m_fast);
    EXPECT_EQ(rtm_channel_lines(),
              std::vector<std::string>{"Changing corner from " + model_name(m_slow) + " to " + model_name(m_fast)});
    // Each push saves the current corner and then switches to the default. The first saves fast
    // and the second saves slow, so the first restore stays on slow and only the second returns to
    // fast.
    cm.push_default_corner();
    EXPECT_EQ(cm.get_current_corner(), m_slow);
    cm.push_default_corner();
    cm.restore_corner();
    EXPECT_EQ(cm.get_current_corner(), m_slow);
    cm.restore_corner();
    EXPECT_EQ(cm.get_current_corner(), m_fast);
    EXPECT_EQ(cm.get_current_model(), m_tdb.get_corner_manager()->get_model_for_corner(m_fast));
    EXPECT_EQ(internal_error_text([&] { cm.change_corner(2ul); }), "i < m_models.size()");
    // A corner that is not in the manager's own list is refused, even though the object itself is
    // valid.
    TDB_CORNER stranger(7, "x");
    EXPECT_EQ(internal_error_text([&] { cm.change_corner(&stranger); }), "it != m_corners.end()");
}

TEST_F(RtmCornerMgr, CornerListFileHasTheDefaultsTheListsAndSlowColdLast)
{
    cfg_set_value("rtm_load_num_corners", "2");
    cfg_set_value("fmorl_write_rtm_view_to_disk", "on");
    char dir[] = "/tmp/test_rtm_corner_mgr_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // The file is written to the working directory under a fixed name, so the test moves to a
    // private directory before building the manager.
    ASSERT_EQ(chdir(dir), 0);
    RTM_CORNER_MGR cm(nullptr, false, nullptr);
    std::ifstream in("rtm_corner_list");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Going back and cleaning up come before the comparison. The file has to go first, since rmdir
    // removes only empty directories.
    EXPECT_EQ(chdir(old), 0);
    std::remove((std::string(dir) + "/rtm_corner_list").c_str());
    rmdir(dir);
    const std::string slow = model_name(m_slow), fast = model_name(m_fast);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "DEFAULT_SETUP: " + slow, "DEFAULT_HOLD: " + fast, "ALL_SETUP: " + slow, "ALL_HOLD: " + fast,
                         "SLOW_COLD: " + RTM_CORNER_MGR::get_slow_cold(nullptr).get_debug_string()}));
}

TEST_F(RtmCornerMgr, MissingHostNetlistIsAnInternalError)
{
    sta_get_db_mgr()->set_current(nullptr, nullptr);
    EXPECT_EQ(internal_error_text([] { RTM_CORNER_MGR cm(nullptr, true, nullptr); }), "m_tdb_netlist");
}

// The order of the pair matters. 1000 to 1300 and 1300 to 1000 both differ by 300, but that is 30%
// of the first value in one case and about 23% in the other, and only the former is reported. The
// last three rows have differences that do not fit in an int: -2000000000 to 2000000000 is
// 4000000000, which would wrap to a negative number.
TEST_F(RtmCornerMgr, CornerDelayComparisonReportsByAbsoluteAndRelativeLimits)
{
    // Each edge carries (current, other) in its max-rise field; the rest agree.
    struct CASE
    {
        int a;
        int b;
        bool reported;
    };
    const CASE cases[] = {{100, 115, false},
                          {1000, 1300, true},
                          {1000, 1200, false},
                          {1300, 1000, false},
                          {0, 50, true},
                          {INV, 5, true},
                          {7, 7, false},
                          {0x7FFFFFFF, -1, true},
                          {INT_MIN + 2, 0x7FFFFFFF, true},
                          {-2000000000, 2000000000, true}};
    TDB_NODE* src = m_tdb.create_node("src", 0);
    for (const CASE& c : cases) {
        // Each case gets its own target node, and edges are created in case order, so the index in
        // the array is also the edge number in the expected line.
        TDB_NODE* dst = m_tdb.create_node("dst" + std::to_string(&c - cases), 0);
        TDB_EDGE* e = m_tdb.create_edge_internal(src, dst, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        e->set_4_delays(c.a, 1, 1, 1, m_slow);
        e->set_4_delays(c.b, 1, 1, 1, m_fast);
    }
    cfg_set_value("rtm_load_num_corners", "2");
    cfg_set_value("RTM_CORNER_MGR_DEBUG", "on");
    // The comparison runs while the manager is built, so the edges, their delays and the debug
    // option must be in place before that.
    RTM_CFG::refresh_all_cfgs();
    RTM_CORNER_MGR cm(nullptr, false, nullptr);
    for (const CASE& c : cases) {
        const std::string line = "    *** delay " + std::to_string(c.a) + " vs " + std::to_string(c.b) +
                                 "; type max_rise; edge " + std::to_string(&c - cases) + ": src -> dst" +
                                 std::to_string(&c - cases) + ": ";
        EXPECT_EQ(l_has_line(line), c.reported) << c.a << " vs " << c.b;
    }
}

TEST_F(RtmCornerMgr, CornerListThatCannotBeOpenedIsLoggedAndNothingWritten)
{
    char dir[] = "/tmp/test_rtm_corner_mgr_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string blocker = std::string(dir) + "/rtm_corner_list";
    // A directory cannot be opened for writing whatever the user's permissions are, so the failure
    // also occurs when the test runs as root.
    ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0);  // a directory of that name
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    cfg_set_value("fmorl_write_rtm_view_to_disk", "on");
    RTM_CORNER_MGR cm(nullptr, false, nullptr);
    EXPECT_EQ(chdir(old), 0);
    rmdir(blocker.c_str());
    rmdir(dir);
    EXPECT_TRUE(l_has_line("Open failed: rtm_corner_list"));
}

TEST_F(RtmCornerMgr, RestoreWithoutSavedCornerIsAnInternalError)
{
    RTM_CORNER_MGR cm(nullptr, false, nullptr);
    EXPECT_EQ(internal_error_text([&] { cm.restore_corner(); }), "!m_saved_corners.empty()");
    // A matched push and restore leaves the stack empty again, so one more restore fails just as
    // it does right after construction.
    cm.push_default_corner();
    cm.restore_corner();
    EXPECT_EQ(internal_error_text([&] { cm.restore_corner(); }), "!m_saved_corners.empty()");
}

// A VID part: part 7 with trait 32 and a VID voltage of 850 mV for speed
// grade 1.
class RtmCornerMgrVid : public RtmCornerMgr
{
protected:
    void SetUp() override
    {
        RtmCornerMgr::SetUp();
        m_device = std::make_unique<DEV_DEVICE>(3, 1, 1);
        DMGR_UTILITY::set_current_device(m_device.get());
    }
    void TearDown() override
    {
        // Clears the global device pointer before m_device is freed. The part trait and VID
        // voltages are static state too and would otherwise reach later tests.
        DMGR_UTILITY::set_current_device(nullptr);
        DEV_PART_MANAGER::set_part_trait(7, 32, false);
        TDB_TIMING_MODEL::clear_vid_voltages();
        RtmCornerMgr::TearDown();
    }
    void make_vid_part(bool with_voltage = true)
    {
        m_device->get_basic_info()->set_part_enum(7);
        DEV_PART_MANAGER::set_part_trait(7, 32, true);
        if (with_voltage) TDB_TIMING_MODEL::set_vid_voltage(1, 7, 850);
    }
    // The debug string includes the voltage, which is what tells a VID copy from its 900 mV model
    // here.
    static std::vector<std::string> debug_names(const std::vector<TDB_TIMING_MODEL>& models)
    {
        std::vector<std::string> out;
        for (const TDB_TIMING_MODEL& m : models) out.push_back(m.get_debug_string());
        return out;
    }
    std::unique_ptr<DEV_DEVICE> m_device;
};

TEST_F(RtmCornerMgrVid, VidPartsListEachModelWithItsVidCopy)
{
    const std::vector<std::string> host = debug_names(tdb_get_list_of_all_timing_models());
    EXPECT_FALSE(RTM_CORNER_MGR::is_vid_enabled());
    // Without the trait the result is the plain host list. Once the part is a VID part, each model
    // is followed directly by its 850 mV copy.
    EXPECT_EQ(debug_names(RTM_CORNER_MGR::get_all_models_with_vid(nullptr)), host);
    make_vid_part();
    EXPECT_TRUE(RTM_CORNER_MGR::is_vid_enabled());
    EXPECT_EQ(
        debug_names(RTM_CORNER_MGR::get_all_models_with_vid(nullptr)),
        (std::vector<std::string>{"slow_1_900mv_85c", "slow_1_850mv_85c", "fast_1_900mv_85c", "fast_1_850mv_85c"}));
    DMGR_UTILITY::set_current_device(nullptr);
    EXPECT_EQ(internal_error_text([] { RTM_CORNER_MGR::is_vid_enabled(); }), "dev_device");
}

// Either option alone is enough to move the added slow-cold entry to 850 mV. With both off it
// equals the default entry, yet the list still has two elements, so duplicates are kept at this
// stage.
TEST_F(RtmCornerMgrVid, SlowColdSetupModelTakesItsVidVoltageWhenTheOptionsAskForIt)
{
    make_vid_part();
    RTM_KSF ksf(nullptr, true);
    ksf.m_multi_corner_timing = true;
    struct CASE
    {
        const char* vid1;
        const char* vid;
        const char* second_setup;
    };
    const CASE cases[] = {
        {"on", "off", "slow_1_850mv_85c"}, {"off", "off", "slow_1_900mv_85c"}, {"off", "on", "slow_1_850mv_85c"}};
    for (const CASE& c : cases) {
        cfg_set_value("RTM_SLOW_COLD_FOR_SETUP", "on");
        cfg_set_value("RTM_VID1_FOR_SETUP", c.vid1);
        cfg_set_value("RTM_VID_FOR_SETUP", c.vid);
        RTM_CFG::refresh_all_cfgs();
        std::vector<TDB_TIMING_MODEL> setup, hold;
        // The static selection is called directly because building a manager would also load the
        // chosen models, which fails for a VID model, as the last test shows.
        RTM_CORNER_MGR::get_setup_and_hold_models(setup, hold, nullptr, &ksf);
        ASSERT_EQ(setup.size(), 2u);
        EXPECT_EQ(setup[0].get_debug_string(), "slow_1_900mv_85c");  // never VID
        EXPECT_EQ(setup[1].get_debug_string(), c.second_setup) << c.vid1 << c.vid;
    }
    EXPECT_TRUE(l_has_line("Using VID corner for slow_1_850mv_85c"));
}

TEST_F(RtmCornerMgrVid, HoldModelTakesItsVidVoltageAndAMissingVoltageLeavesTheModel)
{
    make_vid_part();
    RTM_KSF ksf(nullptr, true);
    ksf.m_multi_corner_timing = true;
    cfg_set_value("RTM_SLOW_COLD_FOR_HOLD", "off");
    cfg_set_value("RTM_VID_FOR_HOLD", "on");
    RTM_CFG::refresh_all_cfgs();
    std::vector<TDB_TIMING_MODEL> setup, hold;
    RTM_CORNER_MGR::get_setup_and_hold_models(setup, hold, nullptr, &ksf);
    EXPECT_EQ(debug_names(hold), std::vector<std::string>{"fast_1_850mv_85c"});

    TDB_TIMING_MODEL m(0, "slow");
    // set_vid changes the model in place. If the part has no voltage it logs the miss and leaves
    // the model at 900 mV instead of raising an error.
    RTM_CORNER_MGR::set_vid(m, 8);  // no voltage for part 8
    EXPECT_EQ(m.get_debug_string(), "slow_1_900mv_85c");
    EXPECT_TRUE(l_has_line("VID is requested but not found for slow_1_900mv_85c"));
}

// The netlist has corners only for the 900 mV models, so selecting an 850 mV one succeeds but
// loading it raises the internal error. No VID option is set here, so the choice rests on their
// defaults.
TEST_F(RtmCornerMgrVid, ChosenVidModelWithoutADesignCornerFailsToLoad)
{
    make_vid_part();
    RTM_KSF ksf(nullptr, true);
    ksf.m_multi_corner_timing = true;
    cfg_set_value("RTM_SLOW_COLD_FOR_SETUP", "on");
    RTM_CFG::refresh_all_cfgs();
    EXPECT_EQ(internal_error_text([&] { RTM_CORNER_MGR cm(nullptr, false, &ksf); }), "dat_rc");
}

}  // namespace
