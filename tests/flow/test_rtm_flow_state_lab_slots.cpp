// The run state's restrictions on logic-block clock-enable and
// synchronous-clear register slots, on a design file whose flip-flops take
// their enables and clears through local input multiplexers into the
// block's register sites.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Six flip-flops on one input, a seventh (qe) that will drive their enables
// and clears; a LUT joins them.
const char* const l_blif = R"(.model lab_slots
.inputs a en
.outputs z
.latch en qe 0
.latch a q0 0
.latch a q1 0
.latch a q2 0
.latch a q3 0
.latch a q4 0
.latch a q5 0
.names qe q0 q1 q2 q3 q4 z
111111 1
.end
)";

// The fixture's flip-flops: where each sits in block (BX, BY), which input
// it gets (enable or synchronous clear) and the multiplexer that feeds it.
struct L_FF
{
    const char* name;
    int index;
    int port_type;
    int leim;
};
constexpr int BX = 1, BY = 0;
const L_FF l_ffs[] = {
    {"q0", 0, DB_IPORT_ENA, 0}, {"q1", 2, DB_IPORT_ENA, 0},  {"q2", 3, DB_IPORT_ENA, 1},
    {"q3", 4, DB_IPORT_ENA, 2}, {"q4", 5, DB_IPORT_SCLR, 3}, {"q5", 6, -1, -1},
};
constexpr int l_num_leims = 4;

CDB_ATOM_NODE* l_atom(const DESIGN& d, const std::string& name)
{
    for (CDB_ATOM_NODE* a : d.atoms->nodes())
        if (a->get_string_hpath() == name) return a;
    return nullptr;
}

// Imports the BLIF text and writes the fixture's design file: the
// flip-flops moved into block (BX, BY), enable and clear inputs driven by
// register qe through multiplexers (with register sites) at that block, and
// the block's register sites on those inputs.
void l_write_fixture(const std::string& blif_path, const std::string& path)
{
    std::ofstream(blif_path) << l_blif;
    std::unique_ptr<DESIGN> d = blif_import(blif_path, BLIF_IMPORT_OPTIONS{}, nullptr);
    std::remove(blif_path.c_str());
    DEV_DEVICE& dev = *d->device;
    CDB_ATOM_NETLIST& nl = *d->atoms;
    CDB_ATOM_OTERM* en = l_atom(*d, "qe")->oterms().front().get();
    CDB_RE_ROUTE_TREE& tree = nl.get_routing().tree(en);
    ASSERT_FALSE(tree.nodes.empty());
    std::vector<int> leim_nodes;
    // Per multiplexer: the driver, the multiplexer with its register site,
    // then the block's line into the flip-flops.
    for (int k = 0; k < l_num_leims; ++k) {
        tree.nodes.push_back({dev.add_routing_element(BX, BY, DEV_RE_KIND_LEIM, true), 0});
        tree.nodes.push_back(
            {dev.add_routing_element(BX, BY, DEV_RE_KIND_LIM, false), static_cast<int>(tree.nodes.size()) - 1});
        leim_nodes.push_back(static_cast<int>(tree.nodes.size()) - 1);
    }
    l_atom(*d, "qe")->set_location_index(static_cast<int>(dev.get_ff_site(BX, BY, 9)));
    for (const L_FF& f : l_ffs) {
        CDB_ATOM_NODE* ff = l_atom(*d, f.name);
        ASSERT_NE(ff, nullptr) << f.name;
        ff->set_location_index(static_cast<int>(dev.get_ff_site(BX, BY, f.index)));
        if (f.port_type < 0) continue;
        const bool ena = f.port_type == DB_IPORT_ENA;
        CDB_ATOM_ITERM* t = nl.add_iterm(ff, f.port_type, 0, ena ? "ena" : "sclr");
        nl.connect(en, t);
        tree.sink_leaf[t] = leim_nodes[static_cast<size_t>(f.leim)];
        dev.add_lab_reg_site(BX, BY, ena ? DRIX::LAB_DRIX_TYPE::CEN : DRIX::LAB_DRIX_TYPE::SCLR,
                             (ena ? "ena" : "sclr") + std::to_string(f.index));
    }
    design_write_file(*d, path);
}

class RtmFlowStateLabSlots : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string base = testing::TempDir() + "rtm_lab_slots_" + std::to_string(::getpid());
        m_path = base + ".design.json";
        l_write_fixture(base + ".blif", m_path);
        m_session = rtm_test_session(m_path);
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }

    void TearDown() override
    {
        m_state.reset();
        cfg_clear_all();
        RTM_CFG::refresh_all_cfgs();
        msg_set_debug_channel("rtm", -1);
        m_session.reset();
        std::remove(m_path.c_str());
    }

    // Builds the post-fit run state as far as it goes (steps 59 and 60 run
    // only when their options are set).
    RTM_FLOW_STATE& build()
    {
        cfg_set_value("RTM_PRE_RESTRICT_DRIX_SLOTS", "off");
        m_state =
            std::make_unique<RTM_FLOW_STATE>(m_session->design().atoms.get(), &m_session->facade(), nullptr, nullptr);
        const std::string error = internal_error_text([&] { m_state->initialize(&m_session->env(), false); });
        EXPECT_EQ(error.rfind("not built yet: ", 0), 0u) << error;
        EXPECT_NE(m_state->constraint_graph(), nullptr);
        return *m_state;
    }

    // The dual-graph edge of the register site on a flip-flop's enable or
    // clear input; -1 when there is none.
    int site_edge(const char* ff_name) const
    {
        const RTM_DUAL_GRAPH& g = *m_state->dual_graph();
        const RTM_DRIX_SLOT_MGR& mgr = *m_state->drix_slot_mgr();
        const DEV_DEVICE& dev = *m_session->design().device;
        for (const L_FF& f : l_ffs) {
            if (std::string(f.name) != ff_name) continue;
            const unsigned int site = dev.find_lab_reg_site_on_port(
                BX, BY, (f.port_type == DB_IPORT_ENA ? "ena" : "sclr") + std::to_string(f.index));
            for (unsigned int e = 0; e < g.get_num_edges(); ++e)
                if (mgr.get_slot_from_slot_id(g.get_edge(e).get_drix_slot_id()).get_global_id(mgr) == site)
                    return static_cast<int>(e);
        }
        return -1;
    }

    // Constraints of a kind: (source node, destination node, first edge,
    // second edge, weight).
    std::multiset<std::vector<long>> constraints(RBF_EDGE::EDGE_TYPE type) const
    {
        std::multiset<std::vector<long>> out;
        const RTM_CONSTRAINT_GRAPH& g = *m_state->constraint_graph();
        for (uint32_t id = 0; id < g.get_num_edges(); ++id) {
            const RBF_EDGE* e = g.get_edge_ptr(id);
            if (e != nullptr && e->get_type() == type)
                out.insert({static_cast<long>(e->get_src_node_id()), static_cast<long>(e->get_dst_node_id()),
                            static_cast<long>(e->get_edge1()), static_cast<long>(e->get_edge2()), e->get_weight()});
        }
        return out;
    }

    std::string m_path;
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

TEST_F(RtmFlowStateLabSlots, FixtureSitesAreTheBlocksRegisterSites)
{
    RTM_FLOW_STATE& s = build();
    const RTM_DRIX_SLOT_MGR& mgr = *s.drix_slot_mgr();
    const DEV_DEVICE& dev = *m_session->design().device;
    const DYGR_DIE_INFO& die = *dev.get_die_info()->get_dygr_die_info();
    for (const L_FF& f : l_ffs) {
        SCOPED_TRACE(f.name);
        const int e = site_edge(f.name);
        if (f.port_type < 0) {
            EXPECT_EQ(e, -1);
            continue;
        }
        ASSERT_GE(e, 0);
        const unsigned int gid =
            mgr.get_slot_from_slot_id(s.dual_graph()->get_edge(static_cast<unsigned int>(e)).get_drix_slot_id())
                .get_global_id(mgr);
        EXPECT_EQ(mgr.drix_util().get_lab_drix_type(gid),
                  f.port_type == DB_IPORT_ENA ? DRIX::LAB_DRIX_TYPE::CEN : DRIX::LAB_DRIX_TYPE::SCLR);
        DEV_LOCATION loc;
        ASSERT_TRUE(die.get_location(gid, loc));
        EXPECT_EQ(loc.get_component(13), BX);
        EXPECT_EQ(loc.get_component(14), BY);
        EXPECT_EQ(loc.get_component(15), f.index);  // the flip-flop the site feeds
    }
    // Flip-flop and LUT sites are no logic-block register sites.
    EXPECT_EQ(mgr.drix_util().get_lab_drix_type(dev.get_ff_site(BX, BY, 0)), DRIX::LAB_DRIX_TYPE::NONE);
}

TEST_F(RtmFlowStateLabSlots, TheBuildTiesClockEnableSlotsWhenAsked)
{
    cfg_set_value("RTM_TIE_CLOCK_ENABLE_DRIXS_IN_BLE", "on");
    build();
    EXPECT_TRUE(rtm_logged("Tied 2 lab drix clock enable slot pairs"));
}

TEST_F(RtmFlowStateLabSlots, ClockEnableSlotsOfOneGroupAreTiedToTheFirst)
{
    RTM_FLOW_STATE& s = build();
    EXPECT_FALSE(rtm_logged_containing("lab drix clock enable slot pairs"));
    const std::multiset<std::vector<long>> before = constraints(RBF_EDGE::TIED);
    s.tie_clock_enable_drixs();
    // Indexes 0, 2 and 3 share a group; index 4 is the next group's only one.
    EXPECT_TRUE(rtm_logged("Tied 2 lab drix clock enable slot pairs"));
    const std::multiset<std::vector<long>> after = constraints(RBF_EDGE::TIED);
    std::multiset<std::vector<long>> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(added, added.end()));
    // q1 and q2 are tied to q0 (never to each other): for each pair, both
    // directions between the two slots' source regions and between their
    // destination regions, where those differ, recording the later slot's
    // edge and then the first one's.
    const RTM_DUAL_GRAPH& g = *s.dual_graph();
    const RDG_EDGE& first = g.get_edge(static_cast<unsigned int>(site_edge("q0")));
    std::multiset<std::vector<long>> expected;
    for (const char* other : {"q1", "q2"}) {
        const RDG_EDGE& e = g.get_edge(static_cast<unsigned int>(site_edge(other)));
        const std::pair<long, long> ends[2] = {{e.get_src_node_id(), first.get_src_node_id()},
                                               {e.get_dst_node_id(), first.get_dst_node_id()}};
        for (const auto& uv : ends) {
            if (uv.first == uv.second) continue;
            expected.insert({uv.first, uv.second, static_cast<long>(e.get_id()), static_cast<long>(first.get_id()), 0});
            expected.insert({uv.second, uv.first, static_cast<long>(first.get_id()), static_cast<long>(e.get_id()), 0});
        }
    }
    EXPECT_EQ(added, expected);
    // q1 shares q0's multiplexer region, q2 does not: three ties in all.
    EXPECT_EQ(added.size(), 6u);
}

TEST_F(RtmFlowStateLabSlots, MultiplexerFedSlotsGainNoRegisters)
{
    struct CASE
    {
        bool ce;
        bool sclr;
        std::vector<const char*> restricted;  // besides the first of q0 and q1 when ce is on
        int clken_count;
        int sclr_count;
    };
    const CASE cases[] = {
        {true, false, {"q2", "q3"}, 3, 0},
        {false, true, {"q4"}, 0, 1},
        {true, true, {"q2", "q3", "q4"}, 3, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string("ce ") + (c.ce ? "on" : "off") + ", sclr " + (c.sclr ? "on" : "off"));
        TearDown();
        SetUp();
        RTM_FLOW_STATE& s = build();
        cfg_set_value("RTM_CE_LEIM_IS_NOT_DRIX", c.ce ? "on" : "off");
        cfg_set_value("RTM_SCLR_LEIM_IS_NOT_DRIX", c.sclr ? "on" : "off");
        RTM_CFG::refresh_all_cfgs();
        msg_clear_records();
        const std::multiset<std::vector<long>> before = constraints(RBF_EDGE::RESTRICT_SLOT_USE);
        s.disable_ce_sclr_leims();
        EXPECT_TRUE(debug_logged_in_order({"Disabled " + std::to_string(c.clken_count) + " clken leims",
                                           "Disabled " + std::to_string(c.sclr_count) + " sclr leims"}));
        const std::multiset<std::vector<long>> after = constraints(RBF_EDGE::RESTRICT_SLOT_USE);
        std::multiset<std::vector<long>> added;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::inserter(added, added.end()));
        std::set<long> restricted_edges;
        for (const std::vector<long>& r : added) {
            EXPECT_EQ(r[2], r[3]);  // from a slot to itself
            EXPECT_EQ(r[4], 0);
            restricted_edges.insert(r[2]);
        }
        std::set<long> expected;
        for (const char* ff : c.restricted) expected.insert(site_edge(ff));
        // q0 and q1 share a multiplexer: only the one first in edge order.
        if (c.ce) expected.insert(std::min(site_edge("q0"), site_edge("q1")));
        EXPECT_EQ(restricted_edges, expected);
    }
}

TEST_F(RtmFlowStateLabSlots, OtherFamilyRefusesBoth)
{
    cfg_set_value("RTM_TIE_CLOCK_ENABLE_DRIXS_IN_BLE", "on");
    cfg_set_value("RTM_CE_LEIM_IS_NOT_DRIX", "on");
    DEV_DEVICE& dev = *m_session->design().device;
    dev.get_basic_info()->set_family_enum(48);
    RTM_FLOW_STATE state(m_session->design().atoms.get(), &m_session->facade(), nullptr, nullptr);
    EXPECT_EQ(internal_error_text([&] { state.tie_clock_enable_drixs(); }), "is_vk()");
    EXPECT_EQ(internal_error_text([&] { state.disable_ce_sclr_leims(); }), "is_vk()");
    dev.get_basic_info()->set_family_enum(DEV_FAMILY_28);
}

}  // namespace
