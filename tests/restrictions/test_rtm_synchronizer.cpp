// The synchronizer finder: synchronizer slots from the host timing engine's
// chain list, clock-transfer-source slots from the atom-modification flags
// of register outputs, on a hand-built two-clock netlist.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/amm/amm.h"
#include "host/cdb/cdb_atom.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/restrictions/rtm_synchronizer.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

constexpr int AMM_KIND = 41;

// Clock A drives `src`; clock B drives the chain s1 -> s2 -> s3 that
// `src` feeds through the LUT `l`, and the register `dst` after it.
class RtmSynchronizer : public ::testing::Test, protected RTM_TEST_HOST_NETLIST, protected RTM_TEST_BUILD_INPUTS
{
protected:
    RtmSynchronizer()
    {
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
        TDB_NODE* clk_a = pin("clk_a", true);
        TDB_NODE* clk_b = pin("clk_b", true);
        m_src = ff("src");
        m_l = lut("l");
        m_s1 = ff("s1");
        m_s2 = ff("s2");
        m_s3 = ff("s3");
        m_dst = ff("dst");
        edge(clk_a, m_src.clk);
        for (const FF* f : {&m_s1, &m_s2, &m_s3, &m_dst}) edge(clk_b, f->clk);
        edge(m_src.q, m_l.in);
        edge(m_l.out, m_s1.d);
        edge(m_s1.q, m_s2.d);
        edge(m_s2.q, m_s3.d);
        edge(m_s3.q, m_dst.d);
        tdc_get_accessories()->clear_synchronizer_list();
        AMM_ATOM_MOD_MANAGER::destroy();
        AMM_ATOM_MOD_MANAGER::create(AMM_FLOW_RETIMER, &m_atoms);
        msg_clear_records();
    }
    ~RtmSynchronizer() override
    {
        release_build_inputs();
        tdc_get_accessories()->clear_synchronizer_list();
        AMM_ATOM_MOD_MANAGER::destroy();
    }

    // The slot manager and the rest of the build inputs over the netlist;
    // the finder runs as part of it.
    void find() { make_build_inputs(&m_view, &m_tdb, &m_atoms); }
    // A chain record: the register's timing node and its first-of-chain flag.
    static TDC_SYNCHRONIZER_RECORD rec(const TDB_NODE* n, bool first)
    {
        TDC_SYNCHRONIZER_RECORD r;
        r.m_tdb_node_id = n->get_id();
        r.m_is_first = first ? 1 : 0;
        return r;
    }
    void set_chain()
    {
        tdc_get_accessories()->set_synchronizer_list({rec(m_s1.reg, true), rec(m_s2.reg, false), rec(m_s3.reg, false)});
    }
    // Flags the register output term of a flip-flop for the retimer.
    void flag_q(const FF& f, unsigned long long flags)
    {
        AMM_ATOM_MOD_MANAGER::get(false)->set_oterm_modification_flags(
            f.atom->get_output_term_by_type(DB_OPORT_REG_OUT), AMM_KIND, "DRIX", flags);
    }
    std::vector<int> sorted(const RTM_SYNCHRONIZER::SLOT_SET& set) const
    {
        std::vector<int> ids(set.begin(), set.end());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::vector<int> slots(std::vector<const FF*> ffs) const
    {
        std::vector<int> ids;
        for (const FF* f : ffs) ids.push_back(slot_of(f->reg));
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    FF m_src, m_s1, m_s2, m_s3, m_dst;
    LUT m_l;
};

TEST_F(RtmSynchronizer, EveryRegisterOfAChainByDefaultOnlyTheFirstWithTheOptionOff)
{
    set_chain();
    find();
    EXPECT_EQ(sorted(m_sync->get_synchronizer_slots()), slots({&m_s1, &m_s2, &m_s3}));
    EXPECT_TRUE(m_sync->is_synchronizer_slot(slot_of(m_s2.reg)));
    EXPECT_FALSE(m_sync->is_synchronizer_slot(slot_of(m_dst.reg)));
    EXPECT_TRUE(m_sync->get_ct_source_slots().empty());
    EXPECT_TRUE(rtm_logged("Sync results: slots=3, ct=0"));

    release_build_inputs();
    SCOPED_OPTION<RTM_CFG_BOOL, bool> first_only(RTM_CFG::RTM_ALL_SYNCHRONIZER_REG_MIN_1, false);
    find();
    EXPECT_EQ(sorted(m_sync->get_synchronizer_slots()), slots({&m_s1}));
}

TEST_F(RtmSynchronizer, RecordsOffKeeperSitesAreSkippedSilently)
{
    SCOPED_OPTION<RTM_CFG_BOOL, bool> verbose(RTM_CFG::RTM_SYNCHRONIZER_VERBOSE, true);
    // The LUT output is no keeper site; s1 is listed twice.
    tdc_get_accessories()->set_synchronizer_list({rec(m_l.out, true), rec(m_s1.reg, true), rec(m_s1.reg, false)});
    find();
    EXPECT_EQ(sorted(m_sync->get_synchronizer_slots()), slots({&m_s1}));
    std::string l_name;
    m_l.out->get_string_name(l_name, 0);
    std::string s1_name;
    m_s1.reg->get_string_name(s1_name, 0);
    EXPECT_FALSE(rtm_logged("Reg " + l_name + " is synchronizer (first Y)"));
    EXPECT_TRUE(rtm_logged("Reg " + s1_name + " is synchronizer (first Y)"));
    EXPECT_TRUE(rtm_logged("Reg " + s1_name + " is synchronizer (first N)"));
}

TEST_F(RtmSynchronizer, ClockTransferSourcesFromFlagsSixAndTenOfRegisterOutputs)
{
    flag_q(m_src, 1ull << 10);
    flag_q(m_s1, 1ull << 6);
    flag_q(m_dst, (1ull << 8) | (1ull << 2));  // other flags: not a source
    SCOPED_OPTION<RTM_CFG_BOOL, bool> verbose(RTM_CFG::RTM_SYNCHRONIZER_VERBOSE, true);
    // No chain list: the synchronizer set stays empty, the search still runs.
    find();
    EXPECT_TRUE(m_sync->get_synchronizer_slots().empty());
    EXPECT_EQ(sorted(m_sync->get_ct_source_slots()), slots({&m_src, &m_s1}));
    EXPECT_TRUE(m_sync->is_ct_source_slot(slot_of(m_src.reg)));
    EXPECT_FALSE(m_sync->is_ct_source_slot(slot_of(m_dst.reg)));
    std::string name;
    m_src.reg->get_string_name(name, 0);
    EXPECT_TRUE(rtm_logged("Identified reg " + name + " as clock transfer source"));
    EXPECT_TRUE(rtm_logged("Sync results: slots=0, ct=2"));
}

TEST_F(RtmSynchronizer, AtomFlagsAreNotOutputTermFlags)
{
    // The per-atom query is another question: a flagged atom whose output
    // term carries nothing is no source.
    AMM_ATOM_MOD_MANAGER::get(false)->set_atom_modification_flags(m_src.atom, AMM_KIND, "DRIX", 1ull << 10);
    find();
    EXPECT_TRUE(m_sync->get_ct_source_slots().empty());
}

TEST_F(RtmSynchronizer, ManagerModeIsRestored)
{
    AMM_ATOM_MOD_MANAGER* amm = AMM_ATOM_MOD_MANAGER::get(false);
    for (const int mode : {0, 1}) {
        amm->set_mode(mode);
        find();
        EXPECT_EQ(amm->get_mode(), mode);
        release_build_inputs();
    }
}

TEST_F(RtmSynchronizer, MissingHostServicesAndBadRecordsAreInternalErrors)
{
    find();
    AMM_ATOM_MOD_MANAGER::destroy();
    EXPECT_EQ(internal_error_text([&] { RTM_SYNCHRONIZER s(*m_mgr); }), "amm");
    release_build_inputs();

    AMM_ATOM_MOD_MANAGER::create(AMM_FLOW_RETIMER, &m_atoms);
    TDC_SYNCHRONIZER_RECORD beyond;
    beyond.m_tdb_node_id = m_tdb.get_node_count() + 5;
    tdc_get_accessories()->set_synchronizer_list({beyond});
    EXPECT_EQ(internal_error_text([&] { find(); }), "rnl_keeper");
    release_build_inputs();

    // Before classification the view's netlist is read: no keeper sites.
    tdc_get_accessories()->set_synchronizer_list({});
    RTM_DRIX_SLOT_MGR unclassified(&m_view, false, nullptr, nullptr, nullptr, nullptr);
    RTM_SYNCHRONIZER none(unclassified);
    EXPECT_TRUE(none.get_synchronizer_slots().empty());
    EXPECT_TRUE(none.get_ct_source_slots().empty());
    RNL_NETLIST no_netlist(nullptr, nullptr);
    RTM_DRIX_SLOT_MGR without(&no_netlist, false, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(internal_error_text([&] { RTM_SYNCHRONIZER s(without); }), "tdb_netlist");
}

}  // namespace
