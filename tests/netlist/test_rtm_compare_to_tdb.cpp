// The retiming netlist's self-test against the host netlist: what it reports,
// what it lets pass, and how a failure ends (bypassed, or fatal with both
// netlists dumped).
#include <gtest/gtest.h>

#include "tests/support/rtm_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "tests/support/rtm_test_netlist.h"

namespace {

using LINES = std::vector<std::string>;
constexpr auto SYN = TDB_EDGE_FANIN_TYPE_SYNCH;
constexpr auto COMB = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";

// Keeps only the lines tagged "rtm", so the exact comparisons of the whole log below are not
// disturbed by what other debug channels write.
LINES l_log_lines()
{
    LINES out;
    for (const MSG_DEBUG_LINE& l : msg_debug_lines())
        if (l.tag == "rtm") out.push_back(l.text);
    return out;
}

bool l_file_exists(const std::string& name) { return std::ifstream(name).good(); }

// Every test runs in a temporary directory of its own, because a fatal failure writes its dumps
// under relative names. A test builds the host netlist with node() and edge(), copies it with
// mirror(), disturbs one of the two sides and then runs the check.
class RtmCompareToTdb : public RTM_TEST_NETLIST_FIXTURE
{
protected:
    void SetUp() override
    {
        // mkdtemp() overwrites the X characters in place, so the template has to be a writable
        // array and not a string literal.
        char dir[] = "/tmp/rtm_compare_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_cwd = cwd;
        ASSERT_EQ(chdir(dir), 0);
        msg_set_debug_channel("rtm", 2);
        RTM_TEST_NETLIST_FIXTURE::SetUp();
    }
    // Undoes SetUp() in reverse: the base fixture goes first, then the old working directory is
    // restored, and only then is the directory the test was running in removed.
    void TearDown() override
    {
        RTM_TEST_NETLIST_FIXTURE::TearDown();
        EXPECT_EQ(chdir(m_cwd.c_str()), 0);
        std::system(("rm -rf " + m_dir).c_str());
    }

    TDB_NODE* node(const std::string& name, unsigned int flags = 0) { return m_tdb.create_node(name, flags); }
    // Flags are added to the edge after its creation. An edge made before mirror() gets a retiming
    // counterpart; one made afterwards exists only in the host netlist, which
    // EdgeDifferencesAreCollectedInCategoryOrder uses to provoke a difference.
    TDB_EDGE* edge(TDB_NODE* s, TDB_NODE* d, TDB_EDGE_FANIN_TYPE t, unsigned int flags = 0)
    {
        TDB_EDGE* e = m_tdb.create_edge_internal(s, d, t);
        e->add_flags(flags);
        return e;
    }
    // The corner manager is made first, because the netlist is constructed with a pointer to it.
    // Without an argument the fixture's own host netlist is mirrored. The rtm_of() lookups go
    // through m_rtm and so need this call before them.
    RTM_NETLIST& mirror(const TDB_NETLIST* tdb = nullptr)
    {
        make_corner_mgr();
        m_rtm = std::make_unique<RTM_NETLIST>(m_cm.get(), nullptr);
        m_rtm->initialize(tdb == nullptr ? &m_tdb : tdb);
        return *m_rtm;
    }
    RTM_NODE* rtm_of(const TDB_NODE* t) const { return m_rtm->rtm_node_from_tdb_node(t); }
    RTM_EDGE* rtm_of(const TDB_EDGE* t) const { return m_rtm->rtm_edge_from_tdb_edge(t); }

    // Runs the check with the failure bypassed and returns its log lines.
    LINES compare_bypassed()
    {
        cfg_set_value("rtm_compare_to_tdb_fatal", "off");
        // Earlier records are dropped so that the returned lines belong to this run alone; one
        // test calls this twice and compares each result.
        msg_clear_records();
        m_rtm->compare_to_tdb();
        return l_log_lines();
    }
    static bool has_line(const LINES& lines, const std::string& text)
    {
        for (const std::string& l : lines)
            if (l == text) return true;
        return false;
    }

    std::string m_dir;
    std::string m_cwd;
};

TEST_F(RtmCompareToTdb, BundledDesignsMirroredAfterAnalysisPass)
{
    sta_get_db_mgr()->set_current(nullptr, nullptr);
    for (const char* name : {"s27", "s298"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<DESIGN> d = blif_import(l_examples + name + ".blif", BLIF_IMPORT_OPTIONS{}, nullptr);
        DESIGN_TIMING t = design_build_timing(*d);
        ASSERT_TRUE(t.engine->perform_analysis(STA_ANALYSIS_SETUP));
        sta_get_db_mgr()->set_current(t.netlist.get(), t.engine.get());
        mirror(t.netlist.get());
        // The gids of routing-element nodes, as the timing-netlist manager
        // registers them.
        for (int id = 0; id < t.netlist->get_node_count(); ++id) {
            const TDB_NODE* n = t.netlist->get_node(id);
            // An id without a node yields the illegal gid too, so one test below skips both empty
            // ids and nodes that are no routing elements.
            const unsigned int gid = n == nullptr ? DEV_ILLEGAL_GLOBAL_ID : t.netlist->get_re_gid_for_node(n);
            if (gid != DEV_ILLEGAL_GLOBAL_ID) m_rtm->register_tdb_node_with_re_gid(n, gid);
        }
        // The test mode runs the check after the slack update too.
        RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value = true;
        // With the log emptied here, the pass line found below can only come from the check made
        // inside the slack update. Only that one line is looked for, whereas the direct call
        // further down has to match the log line by line.
        msg_clear_records();
        m_rtm->update_rtm_edge_wc_slacks_from_tdb();
        RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value = false;
        EXPECT_TRUE(has_line(l_log_lines(), "compare_to_tdb passed!"));

        msg_clear_records();
        m_rtm->compare_to_tdb();
        EXPECT_EQ(l_log_lines(), (LINES{"compare_to_tdb()...", "compare_to_tdb passed!"}));
        // The netlist goes before the corner manager it points to, and both go before the design
        // and its timing data, which end with this iteration. The current netlist and engine are
        // reset so that the manager is not left with pointers to destroyed objects.
        m_rtm.reset();
        m_cm.reset();
        sta_get_db_mgr()->set_current(nullptr, nullptr);
    }
}

TEST_F(RtmCompareToTdb, DuplicateHostNamesLeaveTheEarlierNodeUnmatchedAndSkipTheEdgePass)
{
    TDB_NODE* first = node("x");
    TDB_NODE* second = node("x");
    TDB_NODE* y = node("y");
    edge(second, y, COMB);
    mirror();
    // Both host nodes are called "x", and only the counterpart of the first is removed. The
    // counterpart of the second can match one host node only, so exactly one "x" is listed as left
    // over.
    m_rtm->remove_node_from_netlist(rtm_of(first));
    // An edge difference the skipped edge pass would have reported.
    m_rtm->delete_edge(rtm_of(m_tdb.find_edge(second, y)));

    const LINES lines = compare_bypassed();
    EXPECT_EQ(lines, (LINES{"compare_to_tdb()...", "Not all TDB nodes matched with RTM nodes:", "    x",
                            "[Bypassed IE] compare_to_tdb failed! extra_tdb_nodes"}));
}

TEST_F(RtmCompareToTdb, FaninTypeIsComparedOnlyIntoRegisters)
{
    TDB_NODE* a = node("a");
    TDB_NODE* reg = node("reg", TDB_NODE_FLAG_REG);
    TDB_NODE* comb = node("comb");
    TDB_EDGE* into_reg = edge(a, reg, SYN);
    TDB_EDGE* into_comb = edge(a, comb, COMB);
    mirror();
    // Each is the only fan-in of its node, so the list order holds.
    rtm_of(into_reg)->set_fanin_type(COMB);
    rtm_of(into_comb)->set_fanin_type(SYN);

    const LINES lines = compare_bypassed();
    const std::string text = edge_string_name<const RTM_EDGE*, RTM_NETLIST>(rtm_of(into_reg), m_rtm.get());
    EXPECT_EQ(lines,
              (LINES{"compare_to_tdb()...", "fanin_type mismatch: (tdb) synch [1] != asynch [2] (rtm) for edge " + text,
                     "[Bypassed IE] compare_to_tdb failed! edge_fanin_type_mismatch"}));
}

TEST_F(RtmCompareToTdb, WorstCaseSlackDifferencesOfAddedAndInterconnectEdgesAreOnlyLogged)
{
    TDB_NODE* a = node("a");
    TDB_NODE* b = node("b");
    TDB_NODE* c = node("c");
    TDB_NODE* d = node("d");
    // This edge also carries the in-cell flag, so it is let pass for being an added one and not
    // for being interconnect. The edge b -> c has neither flag and covers the interconnect case; c
    // -> d has only the in-cell flag and gets no excuse.
    TDB_EDGE* tpd = edge(a, b, COMB, TDB_EDGE_FLAG_ADDED_TPD | TDB_EDGE_FLAG_IN_CELL);
    TDB_EDGE* ic = edge(b, c, COMB);
    TDB_EDGE* in_cell = edge(c, d, COMB, TDB_EDGE_FLAG_IN_CELL);
    mirror();
    // The host analysis found slacks the markers do not know of.
    for (TDB_EDGE* e : {tpd, ic}) e->set_wc_slack(100);

    LINES lines = compare_bypassed();
    auto text = [this](const TDB_EDGE* e) {
        return edge_string_name<const RTM_EDGE*, RTM_NETLIST>(rtm_of(e), m_rtm.get());
    };
    EXPECT_EQ(lines, (LINES{"compare_to_tdb()...",
                            "[Ignored added_tpd] wc_slack mismatch: (tdb) 100 != MAX_SLACK (rtm) for edge " +
                                text(tpd) + " (tdb_id " + std::to_string(tpd->get_id()) + ")",
                            "[Ignored IC edge] wc_slack mismatch: (tdb) 100 != MAX_SLACK (rtm) for edge " + text(ic) +
                                " (tdb_id " + std::to_string(ic->get_id()) + ")",
                            "compare_to_tdb passed!"}));

    in_cell->set_wc_slack(-5);
    lines = compare_bypassed();
    EXPECT_TRUE(has_line(lines, "wc_slack mismatch: (tdb) -5 != MAX_SLACK (rtm) for edge " + text(in_cell) +
                                    " (tdb_id " + std::to_string(in_cell->get_id()) + ")"));
    // The summary comes last, and it names the slack category only now that an in-cell edge
    // differs.
    EXPECT_EQ(lines.back(), "[Bypassed IE] compare_to_tdb failed! edge_wc_slack_mismatch");
}

TEST_F(RtmCompareToTdb, EdgeDifferencesAreCollectedInCategoryOrder)
{
    TDB_NODE* a = node("a");
    TDB_NODE* b = node("b");
    TDB_NODE* c = node("c");
    TDB_NODE* d = node("d");
    TDB_NODE* e = node("e");
    TDB_EDGE* marked = edge(a, b, COMB, TDB_EDGE_FLAG_SCC_ENTRY);
    TDB_EDGE* cut = edge(b, c, COMB);
    TDB_EDGE* neg = edge(c, d, COMB);
    TDB_EDGE* delayed = edge(d, e, COMB);
    delayed->set_4_delays(10, 20, 30, 40, m_slow);
    marked->set_4_delays(0, 0, 0, 0, m_slow);  // what a retiming-only edge without delays reads
    mirror();
    // Only in scc_entry / scc_exit: no difference.
    rtm_of(marked)->set_flags(rtm_of(marked)->get_flags() & ~TDB_EDGE_FLAG_SCC_ENTRY);
    rtm_of(marked)->add_flags(TDB_EDGE_FLAG_SCC_EXIT);
    rtm_of(cut)->add_flags(TDB_EDGE_FLAG_CUT);
    // Unateness lives in a bit field of the flag word, yet the difference is reported as an
    // unateness mismatch of its own and not as a flags mismatch.
    rtm_of(neg)->add_flags(static_cast<unsigned int>(CDB_UNATENESS_NEG) << TDB_EDGE_UNATENESS_SHIFT);
    // A second fan-in between the same pair, and a retiming-only stand-in with
    // delays of its own for the host edge d -> e.
    m_rtm->create_edge(rtm_of(a), rtm_of(b), -1);
    m_rtm->delete_edge(rtm_of(delayed));
    RTM_EDGE* own = m_rtm->create_edge(rtm_of(d), rtm_of(e), -1);
    m_rtm->allocate_internal_delays(own->get_id());
    own->set_4_delays(10, 20, 31, 40, 0, m_rtm.get());
    // A host fan-in without a retiming counterpart.
    edge(a, c, COMB);

    const LINES lines = compare_bypassed();
    const std::string own_text = edge_string_name<const RTM_EDGE*, RTM_NETLIST>(own, m_rtm.get());
    const unsigned int cut_flags = rtm_of(cut)->get_flags();
    char flags_line[256];
    // For each side the text gives the flags under the mask first and the full word in brackets.
    // The retiming side also spells out the name "cut", the only masked flag that differs.
    std::snprintf(flags_line, sizeof flags_line, "flags mismatch: (tdb) /%x [%x] != cut/%x [%x] (rtm) for edge b -> c",
                  cut->get_flags() & 0xE7E627DBu, cut->get_flags(), cut_flags & 0xE7E627DBu, cut_flags);
    // The detail lines follow the nodes b, c, d and e, so the unateness line for c -> d precedes
    // the delay line for d -> e. The summary has a fixed order of categories instead and puts
    // edge_delays_mismatch before unateness_mismatch.
    EXPECT_EQ(lines, (LINES{"compare_to_tdb()...", "Could not find fanin matching edge a -> b for rtm/tdb_node b",
                            flags_line, "TDB node fanin edges not in RTM node c", "    a -> c",
                            "unateness mismatch: (tdb) POS != NEG (rtm) for edge c -> d",
                            "edge delay mismatch: 10 <-> 10, 20 <-> 20, 30 <-> 31, 40 <-> 40; corner " +
                                m_cm->get_model(0).get_debug_string() + "; edge " + own_text,
                            "[Bypassed IE] compare_to_tdb failed! missing_fanin_edge edge_flag_mismatch "
                            "extra_tdb_edges edge_delays_mismatch unateness_mismatch"}));
}

TEST_F(RtmCompareToTdb, WithoutExpansionRoutingElementNodesAndInterconnectEdgesAreLeftOut)
{
    TDB_NODE* a = node("a");
    TDB_NODE* b = node("b");
    edge(a, b, COMB);
    mirror();
    RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value = false;
    // The interconnect edge a -> b became a chain through a routing element.
    m_rtm->delete_edge(rtm_of(m_tdb.find_edge(a, b)));
    RTM_NODE* re = m_rtm->create_node(nullptr, nullptr, 0x80000007u);
    m_rtm->create_edge(rtm_of(a), re, -1);
    m_rtm->create_edge(re, rtm_of(b), -1);
    EXPECT_EQ(compare_bypassed(), (LINES{"compare_to_tdb()...", "compare_to_tdb passed!"}));

    // A node with a placement gid (or none) is reported.
    const RTM_NODE* placed = m_rtm->create_node(nullptr, nullptr, 12u);
    EXPECT_EQ(
        compare_bypassed(),
        (LINES{"compare_to_tdb()...", "No tdb node match for rtm node '" + placed->get_string_name(m_rtm.get()) + "'",
               "[Bypassed IE] compare_to_tdb failed! no_tdb_node_name_match"}));
}

TEST_F(RtmCompareToTdb, StructuralContradictionsAreAlwaysFatal)
{
    TDB_NODE* a = node("a");
    TDB_NODE* reg = node("reg", TDB_NODE_FLAG_REG);
    edge(a, reg, SYN);
    mirror();
    // The bypass is switched on to show that it has no effect on these two errors.
    cfg_set_value("rtm_compare_to_tdb_fatal", "off");
    rtm_of(reg)->set_flags(rtm_of(reg)->get_flags() & ~TDB_NODE_FLAG_REG);
    EXPECT_EQ(internal_error_text([&] { m_rtm->compare_to_tdb(); }), "is_reg mismatch: reg");
    // The register flag is put back, since otherwise the first contradiction would be raised again
    // before the gid one is reached.
    rtm_of(reg)->add_flags(TDB_NODE_FLAG_REG);

    // Registered after mirror() and on the host side only, so the two nodes called "a" now
    // disagree about their gid.
    m_tdb.register_node_with_re_gid(a, 0x80000003u);
    EXPECT_EQ(internal_error_text([&] { m_rtm->compare_to_tdb(); }), "gid mismatch: a");
}

TEST_F(RtmCompareToTdb, AFatalFailureDumpsBothNetlistsFirst)
{
    TDB_NODE* a = node("a");
    TDB_NODE* b = node("b");
    edge(a, b, COMB);
    mirror();
    m_rtm->delete_edge(rtm_of(m_tdb.find_edge(a, b)));
    msg_clear_records();
    EXPECT_EQ(internal_error_text([&] { m_rtm->compare_to_tdb(); }), "compare_to_tdb failed! extra_tdb_edges");
    // The names are relative and so lead into the temporary directory entered in SetUp().
    EXPECT_TRUE(l_file_exists("compare_to_tdb_fail.tdb.xml"));
    EXPECT_TRUE(l_file_exists("compare_to_tdb_fail.rtm.xml"));
    for (const std::string& l : l_log_lines()) EXPECT_EQ(l.find("[Bypassed IE]"), std::string::npos);
}

}  // namespace
