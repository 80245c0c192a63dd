// The retiming netlist following the edits of the host's timing set-up: added
// "added_tpd" edges become mirrored or retiming-only edges that borrow their
// host edge's delays, and mapped edges must carry their host edge's scc marks.
#include <gtest/gtest.h>

#include "tests/support/rtm_test_support.h"

#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/sta/sta_timing_setup.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "tests/support/rtm_test_netlist.h"

namespace {

constexpr auto SYN = TDB_EDGE_FANIN_TYPE_SYNCH;
constexpr auto COMB = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
constexpr unsigned int RE_GID = 0x80000042u;

int l_count_prefix(const std::string& prefix)
{
    int n = 0;
    for (const std::string& l : rtm_channel_lines()) n += l.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return n;
}

int l_live_edges(const RTM_NETLIST& nl)
{
    int n = 0;
    for (int id = 0; id < nl.get_num_edges(); ++id) n += nl.find_edge(id) != nullptr ? 1 : 0;
    return n;
}

// Host netlist a -> b -> reg with a register feeding back through c into a
// (a combinational loop a -> b -> c -> a once the c -> a edge exists).
class RtmAbsorbHostEdits : public RTM_TEST_NETLIST_FIXTURE
{
protected:
    void SetUp() override
    {
        RTM_TEST_NETLIST_FIXTURE::SetUp();
        msg_set_debug_channel("rtm", 2);
        m_a = m_tdb.create_node("a", 0);
        m_b = m_tdb.create_node("b", 0);
        m_c = m_tdb.create_node("c", 0);
        m_reg = m_tdb.create_node("reg", TDB_NODE_FLAG_REG);
        m_out = m_tdb.create_node("out", TDB_NODE_FLAG_PIN);
        m_ab = m_tdb.create_edge_internal(m_a, m_b, COMB);
        m_tdb.create_edge_internal(m_b, m_reg, SYN);
        m_tdb.create_edge_internal(m_b, m_c, COMB);
        m_tdb.create_edge_internal(m_reg, m_out, COMB);
        make_corner_mgr();
        m_rtm = std::make_unique<RTM_NETLIST>(m_cm.get(), nullptr);
    }
    TDB_NODE* m_a = nullptr;
    TDB_NODE* m_b = nullptr;
    TDB_NODE* m_c = nullptr;
    TDB_NODE* m_reg = nullptr;
    TDB_NODE* m_out = nullptr;
    TDB_EDGE* m_ab = nullptr;
};

// ---------------------------------------------------------------------------
// The host's timing set-up
// ---------------------------------------------------------------------------

TEST_F(RtmAbsorbHostEdits, HostSetupAddsTpdEdgesAndMarksLoops)
{
    TDB_EDGE* ca = m_tdb.create_edge_internal(m_c, m_a, COMB);
    TDB_NODE* in = m_tdb.create_node("in", TDB_NODE_FLAG_PIN);
    TDB_EDGE* into = m_tdb.create_edge_internal(in, m_a, COMB);
    const std::vector<int> added =
        sta_setup_timing_netlist(&m_tdb, {{in->get_id(), m_out->get_id()}, {m_a->get_id(), m_b->get_id()}});
    ASSERT_EQ(added.size(), 1u);  // a -> b exists already
    const TDB_EDGE* tpd = m_tdb.get_edge(added[0]);
    EXPECT_EQ(tpd->get_flags() & 0x38000003u, TDB_EDGE_FLAG_ADDED_TPD);
    EXPECT_EQ(tpd->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, m_slow), 0);

    EXPECT_NE(m_ab->get_flags() & TDB_EDGE_FLAG_SCC, 0u);
    EXPECT_NE(ca->get_flags() & TDB_EDGE_FLAG_SCC, 0u);
    EXPECT_EQ(into->get_flags() & 0x38000000u, TDB_EDGE_FLAG_SCC_ENTRY);
    // Into a keeper: no part of the loop graph.
    EXPECT_EQ(m_tdb.find_edge(m_b, m_reg)->get_flags() & 0x38000000u, 0u);

    // A loop cut for timing still loops: the next set-up marks it again,
    // its cut edge too.
    ca->add_flags(TDB_EDGE_FLAG_CUT);
    EXPECT_TRUE(sta_setup_timing_netlist(&m_tdb, {{in->get_id(), m_out->get_id()}}).empty());
    EXPECT_NE(m_ab->get_flags() & TDB_EDGE_FLAG_SCC, 0u);
    EXPECT_NE(ca->get_flags() & TDB_EDGE_FLAG_SCC, 0u);
    EXPECT_EQ(into->get_flags() & 0x38000000u, TDB_EDGE_FLAG_SCC_ENTRY);
    // Deleting an edge of the loop clears the marks of the next set-up.
    m_tdb.delete_edge(ca);
    EXPECT_TRUE(sta_setup_timing_netlist(&m_tdb, {}).empty());
    EXPECT_EQ(m_ab->get_flags() & 0x38000000u, 0u);
    EXPECT_EQ(into->get_flags() & 0x38000000u, 0u);
}

// ---------------------------------------------------------------------------
// Absorbing
// ---------------------------------------------------------------------------

TEST_F(RtmAbsorbHostEdits, NoHostEdgesOnlyOpensTheBin)
{
    TDB_NETLIST empty;
    m_rtm->initialize(&empty);
    GEN_PROFILE_BINS::clear_records();
    msg_clear_records();
    m_rtm->handle_added_edges();
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("handle_added_edges").opened, 1);
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("handle_added_edges").closed, 1);
    EXPECT_EQ(rtm_channel_lines(), std::vector<std::string>{"RTM_NETLIST::handle_added_edges()"});
    EXPECT_EQ(m_rtm->get_num_edges(), 0);
}

TEST_F(RtmAbsorbHostEdits, AddedEdgeBetweenMappedNodesBecomesAMappedCopy)
{
    m_rtm->initialize(&m_tdb);
    const int before = l_live_edges(*m_rtm);
    // Marks that never create an edge: "cut" alone, and "scc_entry" without
    // "added_tpd".
    m_tdb.create_edge_internal(m_a, m_c, COMB)->add_flags(TDB_EDGE_FLAG_CUT);
    m_tdb.create_edge_internal(m_c, m_reg, SYN)->add_flags(TDB_EDGE_FLAG_SCC_ENTRY);
    const std::vector<int> added = sta_setup_timing_netlist(&m_tdb, {{m_a->get_id(), m_out->get_id()}});
    ASSERT_EQ(added.size(), 1u);
    const TDB_EDGE* h = m_tdb.get_edge(added[0]);

    m_rtm->handle_added_edges();
    const RTM_EDGE* e = m_rtm->rtm_edge_from_tdb_edge(h);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->is_tdb_backed());
    EXPECT_EQ(e->get_flags() & TDB_EDGE_FLAG_ADDED_TPD, TDB_EDGE_FLAG_ADDED_TPD);
    EXPECT_EQ(e->get_src_node(m_rtm.get()), m_rtm->rtm_node_from_tdb_node(m_a));
    EXPECT_EQ(l_live_edges(*m_rtm), before + 1);

    m_rtm->handle_added_edges();  // found mapped now
    EXPECT_EQ(l_live_edges(*m_rtm), before + 1);
    EXPECT_EQ(m_rtm->rtm_edge_from_tdb_edge(h), e);
}

TEST_F(RtmAbsorbHostEdits, AddedEdgeOutOfAGidOnlyNodeBorrowsTheHostDelays)
{
    m_rtm->initialize(&m_tdb);
    // A routing element the retiming netlist knows by gid only.
    TDB_NODE* re = m_tdb.create_node("re", 0);
    m_tdb.register_node_with_re_gid(re, RE_GID);
    RTM_NODE* rre = m_rtm->create_node(nullptr, nullptr, RE_GID);
    const std::vector<int> added = sta_setup_timing_netlist(&m_tdb, {{re->get_id(), m_c->get_id()}});
    ASSERT_EQ(added.size(), 1u);
    TDB_EDGE* h = m_tdb.get_edge(added[0]);
    h->set_unateness(CDB_UNATENESS_NEG);
    h->add_flags(TDB_EDGE_FLAG_IN_CELL | TDB_EDGE_FLAG_TRACK_SLACK_RATIO);
    h->set_4_delays(400, 300, 200, 100, m_slow);

    const int before = m_rtm->get_num_edges();
    m_rtm->handle_added_edges();
    ASSERT_EQ(m_rtm->get_num_edges(), before + 1);
    const RTM_EDGE* e = m_rtm->find_edge(before);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->is_tdb_backed());
    EXPECT_EQ(m_rtm->rtm_edge_from_tdb_edge(h), nullptr);
    EXPECT_EQ(e->get_src_node(m_rtm.get()), rre);
    EXPECT_EQ(e->get_dst_node(m_rtm.get()), m_rtm->rtm_node_from_tdb_node(m_c));
    EXPECT_EQ(e->get_fanin_type(), COMB);
    EXPECT_EQ(e->get_unateness(), static_cast<int>(CDB_UNATENESS_NEG));
    // The host flags less the retimer's own bits (0x10000 among them).
    EXPECT_EQ(e->get_flags() & ~(TDB_EDGE_FANIN_TYPE_MASK | TDB_EDGE_UNATENESS_MASK),
              TDB_EDGE_FLAG_ADDED_TPD | TDB_EDGE_FLAG_TRACK_SLACK_RATIO);
    EXPECT_EQ(m_rtm->get_borrowed_tdb_edge_id(e->get_id()), h->get_id());
    int d[4];
    e->get_4_delays(d[0], d[1], d[2], d[3], 0, m_rtm.get());
    EXPECT_EQ(std::vector<int>(d, d + 4), std::vector<int>({400, 300, 200, 100}));
    EXPECT_EQ(e->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, 0, m_rtm.get()), 400);

    // Retiming-only copies are not entered in the host-edge map: the next
    // call copies the edge again.
    m_rtm->handle_added_edges();
    EXPECT_EQ(m_rtm->get_num_edges(), before + 2);
    // Deleting a copy removes its borrowed-delay entry.
    m_rtm->delete_edge(const_cast<RTM_EDGE*>(e));
    EXPECT_EQ(m_rtm->get_borrowed_tdb_edge_id(before), -1);
}

TEST_F(RtmAbsorbHostEdits, SccMarkMismatchNamesHostFlagsFirst)
{
    TDB_EDGE* ca = m_tdb.create_edge_internal(m_c, m_a, COMB);
    m_rtm->initialize(&m_tdb);
    sta_setup_timing_netlist(&m_tdb, {});  // marks the loop a -> b -> c -> a
    const RTM_EDGE* rab = m_rtm->rtm_edge_from_tdb_edge(m_ab);
    const std::string text = internal_error_text([&] { m_rtm->handle_added_edges(); });
    const std::string rab_text = edge_string_name<const RTM_EDGE*, RTM_NETLIST>(rab, m_rtm.get());
    EXPECT_EQ(text, "RTM edge does not have matching scc flags (scc != ): " + rab_text);
    EXPECT_EQ(rab->get_flags() & TDB_EDGE_FLAG_SCC, 0u);

    // Matching marks pass.
    for (TDB_EDGE* h : {m_ab, ca, m_tdb.find_edge(m_b, m_c)})
        m_rtm->rtm_edge_from_tdb_edge(h)->add_flags(h->get_flags() & 0x38000002u);
    EXPECT_EQ(internal_error_text([&] { m_rtm->handle_added_edges(); }), "");
}

TEST_F(RtmAbsorbHostEdits, WithDeveloperAssertionsOffMismatchesAndUnmappedEndsOnlyWarn)
{
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    m_tdb.create_edge_internal(m_c, m_a, COMB);
    m_rtm->initialize(&m_tdb);
    TDB_NODE* lone = m_tdb.create_node("lone", 0);  // neither mirrored nor with a gid
    TDB_NODE* re = m_tdb.create_node("re", 0);
    m_tdb.register_node_with_re_gid(re, RE_GID);  // a gid without a retiming node
    sta_setup_timing_netlist(&m_tdb, {{lone->get_id(), m_c->get_id()}, {re->get_id(), m_c->get_id()}});
    const int before = m_rtm->get_num_edges();

    msg_clear_records();
    m_rtm->handle_added_edges();
    EXPECT_EQ(m_rtm->get_num_edges(), before);
    EXPECT_EQ(l_count_prefix("Internal Warning: Sub-system: RTM, File: "), 5);  // three loop edges, two ends
    int unmapped = 0;
    int no_gid_node = 0;
    for (const std::string& l : rtm_channel_lines()) {
        unmapped += l.find("\nNo source rtm node mapping for ADDED_TPD edge ") != std::string::npos &&
                    l.find(": lone => c") != std::string::npos;
        no_gid_node += l.find("\nNo source for gid for rtm node mapping for ADDED_TPD edge ") != std::string::npos &&
                       l.find(": re => c") != std::string::npos;
    }
    EXPECT_EQ(unmapped, 1);
    EXPECT_EQ(no_gid_node, 1);
    EXPECT_EQ(m_rtm->rtm_edge_from_tdb_edge(m_ab)->get_flags() & TDB_EDGE_FLAG_SCC, 0u);
}

TEST_F(RtmAbsorbHostEdits, BothOptionsOffIsAnInternalError)
{
    m_rtm->initialize(&m_tdb);
    RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value = false;
    RTM_CFG::RTM_NETLIST_ALWAYS_DO_STA_UPDATE.m_value = false;
    EXPECT_EQ(internal_error_text([&] { m_rtm->handle_added_edges(); }),
              "RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES || RTM_CFG::RTM_NETLIST_ALWAYS_DO_STA_UPDATE");
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("handle_added_edges").closed,
              GEN_PROFILE_BINS::get_record("handle_added_edges").opened);
    RTM_CFG::RTM_NETLIST_ALWAYS_DO_STA_UPDATE.m_value = true;
    EXPECT_EQ(internal_error_text([&] { m_rtm->handle_added_edges(); }), "");
}

}  // namespace
