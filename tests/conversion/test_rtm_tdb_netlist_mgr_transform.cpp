// The timing-netlist manager's transformation for the retimer over
// hand-made netlists: registered carry sites, clock-enable loops, Q-feedback
// chains and their input-term cache, and the pass's case order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "host/u2b2/u2b2.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_delay_model.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "tests/support/rtm_test_child_run.h"
#include "tests/support/rtm_test_lab_slots.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

// As an int this is -2147483647. saved() returns it in all four places when an edge has no saved
// entry, so a missing entry cannot be mistaken for a real delay and a comparison with expected
// values fails clearly.
constexpr int NO = static_cast<int>(0x80000001u);
// The same variable name is used for the check and the launch: a test asks whether it already runs
// as the child, and if not, starts the child and returns without doing its own body.
constexpr const char* l_child_env = "RTM_TEST_TRANSFORM_CHILD";
// Ini text for the child runs whose input would otherwise raise a dev assert. Going through a
// child process keeps the setting out of the other tests of this binary.
constexpr const char* l_soft_ini = "rtm_force_disable_dev_assert=on\n";

using FOUR = std::array<int, 4>;  // min rise, min fall, max rise, max fall

// Fixture for netlists built by hand. A test first creates atoms, nodes and edges and sets
// options; the flow state is built at the first use of state(), mgr() or slots(), and so sees what
// exists at that moment.
class RtmTdbNetlistMgrTransform : public ::testing::Test
{
protected:
    // The order matters: the netlist needs its corner before the engine is made on it, and the
    // engine must exist before it is registered with the database manager. The options are
    // followed by a refresh because the code under test reads RTM_CFG, which takes the new strings
    // over at that point.
    void SetUp() override
    {
        DMGR_UTILITY::set_current_device(m_device.get());
        m_nl->add_corner("slow");
        m_engine = std::make_unique<STA_TIMER_ENGINE>(m_nl.get(), STA_CONSTRAINTS());
        sta_get_db_mgr()->set_current(m_nl.get(), m_engine.get());
        cfg_set_value("RTM_NETLIST_ENABLE", "off");
        cfg_set_value("rtm_use_ff_bypass_delta", "off");
        RTM_CFG::refresh_all_cfgs();
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }
    // The state goes first because it was built on raw pointers to the atoms and the facade. The
    // global current netlist, engine and device are cleared while their objects still live, so no
    // global keeps a pointer to something about to be destroyed. Clearing the options also undoes
    // what a test set.
    void TearDown() override
    {
        m_state.reset();
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        DMGR_UTILITY::set_current_device(nullptr);
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        RTM_CFG::refresh_all_cfgs();
    }

    // Builds the state at the first call and returns the same one afterwards. Options that are
    // read during construction must be set and refreshed before that call; to apply others, a test
    // resets m_state and calls again. Instance names are assigned here too, before the manager can
    // print or look them up.
    RTM_FLOW_STATE& state()
    {
        if (m_state == nullptr) {
            m_atoms->assign_instance_names();
            m_state = std::make_unique<RTM_FLOW_STATE>(m_atoms.get(), &m_facade, nullptr, nullptr);
            m_state->initialize_netlist_parts(false);
        }
        return *m_state;
    }
    // The first call has the side effect of building the state, so tests finish the shape they
    // want prepared before calling it.
    RTM_TDB_NETLIST_MGR& mgr() { return *state().tdb_netlist_mgr(); }
    RTM_DRIX_SLOT_MGR& slots() { return *state().drix_slot_mgr(); }

    // The cell is created under the atom's id, which ties the timing netlist to the atom netlist.
    // Nodes carry the same id, and find() depends on it.
    CDB_ATOM_NODE* atom(CDB_ATOM_KIND kind, const std::string& name)
    {
        CDB_ATOM_NODE* a = m_atoms->create_atom(kind, name);
        m_nl->create_cell(a->get_id(), a);
        return a;
    }
    // A node without an atom gets atom id -1, so find(), which compares atom ids, does not return
    // it for a real atom.
    TDB_NODE* node(const std::string& name, unsigned flags = 0, const CDB_ATOM_NODE* a = nullptr)
    {
        return m_nl->create_node(name, flags, a != nullptr ? a->get_id() : -1);
    }
    // Makes the node and the atom's input terminal together and links them, so that a lookup from
    // either side reaches the other. The terminal gets index 0, which limits this helper to one
    // pin per port.
    TDB_NODE* in_node(CDB_ATOM_NODE* a, int port, const std::string& pin)
    {
        TDB_NODE* n = node(a->get_string_hpath() + "|" + pin, 0, a);
        m_nl->set_node_iterm(n, m_atoms->add_iterm(a, port, 0, pin));
        return n;
    }
    // The four values come in the order of FOUR (both minima, then both maxima) and are rearranged
    // for the setter. For example {-20, -25, 60, 70} becomes max rise 60, min rise -20, max fall
    // 70, min fall -25. Only corner 0 is written, the one corner SetUp adds.
    TDB_EDGE* edge(TDB_NODE* s, TDB_NODE* d, TDB_EDGE_FANIN_TYPE t, FOUR v = {0, 0, 0, 0})
    {
        TDB_EDGE* e = m_nl->create_edge_internal(s, d, t);
        // set_4_delays takes max rise, min rise, max fall, min fall.
        e->set_4_delays(v[2], v[0], v[3], v[1], m_nl->get_corner(0));
        return e;
    }
    // Takes corner 0 out of the multi-corner array and puts it back into the order of FOUR, so
    // results can be compared directly with the values passed to edge().
    static FOUR four(const MC_MICRO_DELAYS& v) { return {v[0].min_rise, v[0].min_fall, v[0].max_rise, v[0].max_fall}; }
    // Reads the edge as an ordinary arc: the stored minima and maxima come back with their signs
    // unchanged.
    FOUR plain(const TDB_EDGE* e)
    {
        MC_MICRO_DELAYS v;
        RTM_TDB_NETLIST_MGR::load_mc_micro_delays(e, false, v, state().corner_mgr(), m_nl.get());
        return four(v);
    }
    // Reads the edge as a register input check. The stored minimum is the negated hold, so it
    // comes back with the sign turned: an edge built with {-20, -25, 60, 70} reads as {20, 25, 60,
    // 70}.
    FOUR tsu_th(const TDB_EDGE* e)
    {
        MC_MICRO_DELAYS v;
        RTM_TDB_NETLIST_MGR::load_mc_micro_delays(e, true, v, state().corner_mgr(), m_nl.get());
        return four(v);
    }
    // Looks in the manager's saved store, which is keyed by edge id and separate from the delays
    // on the edge itself. A test can therefore find 0 with plain() and another value here for the
    // same edge.
    FOUR saved(const TDB_EDGE* e)
    {
        const auto it = mgr().original_ff_delays().find(e->get_id());
        return it == mgr().original_ff_delays().end() ? FOUR{NO, NO, NO, NO} : four(it->second);
    }
    // The node of the atom with that name (its own name, without the
    // instance path).
    TDB_NODE* find(const CDB_ATOM_NODE* a, const std::string& name)
    {
        for (int id = 0; id < m_nl->get_node_count(); ++id) {
            TDB_NODE* n = m_nl->get_node(id);
            if (n != nullptr && n->get_atom_id() == a->get_id() && n->get_name() == name) return n;
        }
        return nullptr;
    }
    // Accepts a null source and then returns null, so lookups can be chained and a missing node
    // shows up in the test's own assertion rather than as a crash.
    static TDB_EDGE* between(const TDB_NODE* s, const TDB_NODE* d)
    {
        return s == nullptr ? nullptr : s->fanout_edges_find_edge_with_destination(d);
    }

    // A logic-block flip-flop: data d, optional enable en (driven by the
    // LUT drv) into the register node, which feeds its output node q.
    // Setup 60/70 and hold 20/25 (kept as 0 - hold) on the data edge, tco
    // 100/110 (min) and 150/160 (max) on the output edge.
    struct FF
    {
        CDB_ATOM_NODE* atom;
        // Null when the flip-flop is built without data, as is d_reg; en is null when it is built
        // without an enable.
        TDB_NODE* d;
        TDB_NODE* en;
        TDB_NODE* reg;
        TDB_NODE* q;
        CDB_ATOM_OTERM* q_term;
        TDB_EDGE* d_reg;
        TDB_EDGE* reg_q;
    };
    // Builds the atom, its terminals and its nodes together. With neither data nor enable the
    // register node has no fan-in at all, a shape one of the tests needs.
    FF ff(const std::string& name, bool with_enable, bool with_data = true)
    {
        FF f{};
        f.atom = atom(CDB_ATOM_KIND_FF, name);
        f.reg = node(name + "|reg", TDB_NODE_FLAG_REG, f.atom);
        f.q = node(name + "|q", 0, f.atom);
        f.q_term = m_atoms->add_oterm(f.atom, DB_OPORT_REG_OUT, 0, "q");
        m_nl->set_node_oterm(f.q, f.q_term);
        if (with_data) {
            f.d = in_node(f.atom, DB_IPORT_D, "d");
            f.d_reg = edge(f.d, f.reg, TDB_EDGE_FANIN_TYPE_SYNCH, {-20, -25, 60, 70});
        }
        // The enable edge gets the same setup and hold as the data edge, so a test that must tell
        // which of the two was used has to add an input with other values.
        if (with_enable) {
            f.en = in_node(f.atom, DB_IPORT_ENA, "ena");
            edge(f.en, f.reg, TDB_EDGE_FANIN_TYPE_SYNCH, {-20, -25, 60, 70});
            CDB_ATOM_NODE* drv = atom(CDB_ATOM_KIND_LUT, name + "_en_drv");
            // The driver is connected at atom level only: it gets no timing nodes, and the enable
            // node stays without fan-in. This gives the enable input a real net, so it counts as
            // connected.
            m_atoms->connect(m_atoms->add_oterm(drv, DB_OPORT_COMBOUT, 0, "o"), f.atom->get_input_term_by_type(8, 0));
        }
        f.reg_q = edge(f.reg, f.q, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, {100, 110, 150, 160});
        return f;
    }

    // A fresh design for the next case of a table.
    void restart()
    {
        TearDown();
        m_engine.reset();
        m_nl = std::make_unique<TDB_NETLIST>();
        m_atoms = std::make_unique<CDB_ATOM_NETLIST>();
        m_device = std::make_unique<DEV_DEVICE>(4, 3, 12);
        SetUp();
    }

    // Members are destroyed in reverse order of declaration, so the state and the engine go before
    // the netlist, the atoms and the device they refer to. Keep this order when adding a member.
    std::unique_ptr<DEV_DEVICE> m_device = std::make_unique<DEV_DEVICE>(4, 3, 12);
    std::unique_ptr<CDB_ATOM_NETLIST> m_atoms = std::make_unique<CDB_ATOM_NETLIST>();
    CMP_FACADE m_facade;
    std::unique_ptr<TDB_NETLIST> m_nl = std::make_unique<TDB_NETLIST>();
    std::unique_ptr<STA_TIMER_ENGINE> m_engine;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

// A post-fit run state on the register chain (with its delay model and real
// clock paths), reshaped afterwards: a flip-flop added at a carry-chain
// register site, or a flip-flop of the chain bypassed with an enable.
class RtmTdbNetlistMgrOnRunState : public ::testing::Test
{
protected:
    // The state is released before the session because it was built on the session's design and
    // timing. m_nl points into that session, so it is not valid after this.
    void TearDown() override
    {
        m_state.reset();
        m_session.reset();
        std::remove(m_path.c_str());
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        RTM_CFG::refresh_all_cfgs();
    }
    // The state on a device of the family; then the site, the adder add
    // (input a, carry-out cout) and the register creg at the site, its data
    // input driven by cout. The adder's input reaches the register directly
    // with 500/520 (max) and -30/-35 (min) at every corner; with
    // `with_d_node` the data input has its node, fed from cout.
    void build(int family, bool with_d_node)
    {
        build_state(family);
        add_carry(with_d_node);
    }
    // Prepares the state without the carry parts, for tests that reshape a flip-flop of the chain
    // itself.
    void build_state(int family)
    {
        // The process id keeps two test processes that run at the same time, including a parent
        // and its child, from writing to the same file.
        m_path = testing::TempDir() + "rtm_carry_" + std::to_string(::getpid()) + ".blif";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the loader opens the file.
        std::ofstream(m_path) << s_register_chain_blif;
        std::unique_ptr<DESIGN> design = design_load(m_path, {}, nullptr);
        // The family has to be set before the timing and the state are built, since both are made
        // from this device and the manager's behaviour depends on the family.
        design->device->get_basic_info()->set_family_enum(family);
        DESIGN_TIMING timing = design_build_timing(*design);
        m_session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
        // The edits here are the host's own: no retiming netlist to mirror.
        cfg_set_value("RTM_NETLIST_ENABLE", "off");
        RTM_CFG::refresh_all_cfgs();
        m_state = rtm_test_build_post_fit_state(*m_session);
        msg_set_debug_channel("rtm", 2);
        // Drops the lines logged while the state was built, so a test's log checks concern just
        // the step it runs afterwards.
        msg_clear_records();
        m_nl = m_session->timing().netlist.get();
    }
    // Runs after the state exists, so the preparation has not seen this register and the test can
    // call handle_registered_carry on it itself. The carry-out connection is always made between
    // the atoms; the matching data node and its two edges are added only on request.
    void add_carry(bool with_d_node)
    {
        DEV_DEVICE& dev = *m_session->design().device;
        CDB_ATOM_NETLIST& atoms = *m_session->design().atoms;
        m_site = dev.add_lab_reg_site(1, 0, DRIX::LAB_DRIX_TYPE::CARRY_CHAIN);
        CDB_ATOM_NODE* add = atoms.create_atom(CDB_ATOM_KIND_LUT, "top|add");
        m_nl->create_cell(add->get_id(), add);
        TDB_NODE* a = m_nl->create_node("top|add|a", 0, add->get_id());
        m_nl->set_node_iterm(a, atoms.add_iterm(add, DB_IPORT_DATAIN, 0, "a"));
        m_cout = m_nl->create_node("top|add|cout", 0, add->get_id());
        CDB_ATOM_OTERM* cout_term = atoms.add_oterm(add, DB_OPORT_CARRY_OUT, 0, "cout");
        m_nl->set_node_oterm(m_cout, cout_term);
        // A fan-in for the carry-out node, so that a test can see the handler take it away again.
        edge(a, m_cout, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, {5, 5, 5, 5});
        m_atom = atoms.create_atom(CDB_ATOM_KIND_FF, "top|creg");
        m_nl->create_cell(m_atom->get_id(), m_atom);
        // The location index is what places the flip-flop at the carry-chain site; it must be the
        // id that the device returned for the new site.
        m_atom->set_location_index(static_cast<int>(m_site));
        m_reg = m_nl->create_node("top|creg|reg", TDB_NODE_FLAG_REG, m_atom->get_id());
        m_q = m_nl->create_node("top|creg|q", 0, m_atom->get_id());
        m_nl->set_node_oterm(m_q, atoms.add_oterm(m_atom, DB_OPORT_REG_OUT, 0, "q"));
        edge(m_reg, m_q, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, {100, 110, 150, 160});
        TDB_NODE* clk = m_nl->create_node("top|creg|clk", 0, m_atom->get_id());
        m_nl->set_node_iterm(clk, atoms.add_iterm(m_atom, DB_IPORT_CLK, 0, "clk"));
        // The clock edge makes this register a keeper that can be found. In the other fixture, a
        // flip-flop at a carry site without a clock ends in an internal error.
        edge(clk, m_reg, TDB_EDGE_FANIN_TYPE_CLOCK);
        CDB_ATOM_ITERM* d_term = atoms.add_iterm(m_atom, DB_IPORT_D, 0, "d");
        atoms.connect(cout_term, d_term);
        if (with_d_node) {
            TDB_NODE* d = m_nl->create_node("top|creg|d", 0, m_atom->get_id());
            m_nl->set_node_iterm(d, d_term);
            edge(m_cout, d, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
            edge(d, m_reg, TDB_EDGE_FANIN_TYPE_SYNCH);
        }
        // The minima are negated holds, as on any synchronous edge here, so -30/-35 stands for a
        // hold of 30/35. The edge starts at the adder's input and passes by the carry-out node,
        // which is why that node can lose its edges without cutting the data path.
        m_data = edge(a, m_reg, TDB_EDGE_FANIN_TYPE_SYNCH, {-30, -35, 500, 520});
        // The names are assigned again because the two atoms were added after the state was built,
        // and the messages checked later contain their paths.
        atoms.assign_instance_names();
        // The expected results are computed from the site's own setup and hold as the delay model
        // gives them, so the tests do not depend on particular delay tables.
        m_site_delays = m_state->delay_model()->get_mc_drix_tsu_th_gid(m_site)[0];
    }
    // Writes the same four values at every corner, because this design may have more than one and
    // the handler works on all of them.
    TDB_EDGE* edge(TDB_NODE* s, TDB_NODE* d, TDB_EDGE_FANIN_TYPE t, FOUR v = {0, 0, 0, 0})
    {
        TDB_EDGE* e = m_nl->create_edge_internal(s, d, t);
        for (int c = 0; c < m_nl->get_num_corners(); ++c) e->set_4_delays(v[2], v[0], v[3], v[1], m_nl->get_corner(c));
        return e;
    }
    RTM_TDB_NETLIST_MGR& mgr() { return *m_state->tdb_netlist_mgr(); }
    FOUR load(const TDB_EDGE* e, bool is_input)
    {
        MC_MICRO_DELAYS v;
        RTM_TDB_NETLIST_MGR::load_mc_micro_delays(e, is_input, v, m_state->corner_mgr(), m_nl);
        return {v[0].min_rise, v[0].min_fall, v[0].max_rise, v[0].max_fall};
    }
    // Ids are walked up to the node count and null results are skipped, since an id need not have
    // a live node. The first match wins.
    TDB_NODE* find(const CDB_ATOM_NODE* a, const std::string& name) const
    {
        for (int id = 0; id < m_nl->get_node_count(); ++id) {
            TDB_NODE* n = m_nl->get_node(id);
            if (n != nullptr && n->get_atom_id() == a->get_id() && n->get_name() == name) return n;
        }
        return nullptr;
    }
    // The name with the leading dot is the one the manager gives a node it makes itself, so this
    // stays null until the handler has created one.
    TDB_NODE* created_d_node() const { return find(m_atom, ".d"); }
    static TDB_EDGE* between(const TDB_NODE* s, const TDB_NODE* d)
    {
        return s == nullptr ? nullptr : s->fanout_edges_find_edge_with_destination(d);
    }

    std::string m_path;
    // Declared before the state so that it outlives the state on destruction too.
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    // Not owned: it belongs to the timing held by the session.
    TDB_NETLIST* m_nl = nullptr;
    unsigned int m_site = 0;
    CDB_ATOM_NODE* m_atom = nullptr;
    TDB_NODE* m_reg = nullptr;
    TDB_NODE* m_q = nullptr;
    TDB_NODE* m_cout = nullptr;
    TDB_EDGE* m_data = nullptr;
    MICRO_DELAYS m_site_delays{};  // corner 0
};

}  // namespace

// An enabled flip-flop holds its value by feeding its output back. The transform makes that path
// explicit as q -> ce_loop.d -> ce_loop.comb -> ce_loop.q -> register, and the test walks the path
// edge by edge, checking current and saved delays separately.
TEST_F(RtmTdbNetlistMgrTransform, EnabledFlipFlopGetsACeLoopWithItsRegisterValuesSaved)
{
    const FF f = ff("top|ff", true);
    // Saving comes first because the loop's saved values are derived from the flip-flop's own
    // setup, hold and tco, which must be recorded before the netlist is changed.
    mgr().save_all_original_ff_delays();
    mgr().transform_netlist_for_retimer();

    TDB_NODE* ce_d = find(f.atom, "ce_loop.d");
    TDB_NODE* ce_comb = find(f.atom, "ce_loop.comb");
    TDB_NODE* ce_q = find(f.atom, "ce_loop.q");
    ASSERT_NE(ce_d, nullptr);
    ASSERT_NE(ce_comb, nullptr);
    ASSERT_NE(ce_q, nullptr);
    // With the original register still in use, the loop's middle node is combinational, so no
    // second register appears. The bypassed flip-flop further down gets the other form, with
    // ce_loop_dff.
    EXPECT_FALSE(ce_comb->is_reg());
    EXPECT_EQ(find(f.atom, "ce_loop_dff"), nullptr);
    const TDB_EDGE* q_d = between(f.q, ce_d);
    const TDB_EDGE* d_comb = between(ce_d, ce_comb);
    const TDB_EDGE* comb_q = between(ce_comb, ce_q);
    const TDB_EDGE* q_reg = between(ce_q, f.reg);
    // All four edges have to be present before their delays are read below.
    ASSERT_TRUE(q_d && d_comb && comb_q && q_reg);
    EXPECT_EQ(q_reg->get_fanin_type(), TDB_EDGE_FANIN_TYPE_SYNCH);
    // Current delays: 200 ps into the keeper, 0 elsewhere; the loop's entry
    // into the register carries the flip-flop's setup and hold.
    EXPECT_EQ(plain(q_d), (FOUR{0, 0, 0, 0}));
    EXPECT_EQ(plain(d_comb), (FOUR{200, 200, 200, 200}));
    EXPECT_EQ(plain(comb_q), (FOUR{0, 0, 0, 0}));
    EXPECT_EQ(tsu_th(q_reg), (FOUR{20, 25, 60, 70}));
    // Saved: setup/hold less (plus) tdq {130, 135, 160, 180}, and the loop's
    // tco of -250 (max) and 750 (min).
    EXPECT_EQ(saved(q_reg), (FOUR{20, 25, 60, 70}));
    // With the numbers worked out this is {150, 160, -100, -110}. The delay is added to the hold
    // and taken from the setup, so the setup part may become negative and is kept so.
    EXPECT_EQ(saved(d_comb), (FOUR{20 + 130, 25 + 135, 60 - 160, 70 - 180}));
    // The minimum lies above the maximum here: 750 against -250. The store holds such values as
    // they are, so code reading it must not assume that min is at most max.
    EXPECT_EQ(saved(comb_q), (FOUR{750, 750, -250, -250}));
    // The anchor and its pseudo output term.
    EXPECT_TRUE(slots().is_ce_loop_drix_anchor_node(RNL_NODE_P(ce_q)));
    // The loop's output has no real output terminal, so it is found by a key of atom id, type and
    // index instead.
    RTM_INVARIANT_OTERM key;
    key.m_atom_id = static_cast<unsigned int>(f.atom->get_id());
    key.m_type = RTM_INVARIANT_OTERM::ce_loop_type;
    key.m_index = 0;
    EXPECT_EQ(slots().get_pseudo_oterm_node(key), RNL_NODE_P(ce_q));
    // One chain per flip-flop.
    EXPECT_EQ(find(f.atom, "ce_loop.d")->fanout_edges_size(), 1);
}

// Each row differs from the first in one condition, and the first is the only one that gives a
// loop. Every other row shows that one condition alone is enough to prevent it.
TEST_F(RtmTdbNetlistMgrTransform, PassCaseOrderDecidesWhichFlipFlopsGetALoop)
{
    struct CASE
    {
        const char* name;
        bool enable;
        bool ce_option;
        bool on_clock_network;
        bool carry_site;
        bool loop;
    };
    const std::vector<CASE> cases = {
        {"enabled", true, true, false, false, true},         {"no enable", false, true, false, false, false},
        {"option off", true, false, false, false, false},    {"on the clock network", true, true, true, false, false},
        {"at a carry site", true, true, false, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in every round since restart() clears the options, and before mgr() builds the
        // state.
        cfg_set_value("RTM_ENABLE_SPECIAL_CE_HANDLING_FOR_T10", c.ce_option ? "on" : "off");
        cfg_set_value("RTM_TDB_NETLIST_MGR_VERBOSE", "on");
        RTM_CFG::refresh_all_cfgs();
        const FF f = ff("top|ff", c.enable);
        // The site must be in place before the state is built, because the pass uses it to choose
        // the carry case ahead of the enable case.
        if (c.carry_site)
            f.atom->set_location_index(
                static_cast<int>(m_device->add_lab_reg_site(2, 0, DRIX::LAB_DRIX_TYPE::CARRY_CHAIN)));
        if (c.on_clock_network) {
            // The output drives a clock input.
            CDB_ATOM_NODE* sink = atom(CDB_ATOM_KIND_FF, "top|sink");
            TDB_NODE* clk = in_node(sink, DB_IPORT_CLK, "clk");
            edge(f.q, clk, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
            edge(clk, node("top|sink|reg", TDB_NODE_FLAG_REG, sink), TDB_EDGE_FANIN_TYPE_CLOCK);
            STA_CONSTRAINTS sc;
            STA_CLOCK k;
            k.name = "clk";
            k.period = 1000;
            // Naming the flip-flop's output as the clock's source, together with the edge to a
            // clock pin, is what puts this node on the clock network.
            k.source_node = f.q->get_id();
            sc.clocks.push_back(k);
            // Constraints are handed over at construction, so a new engine is needed. The
            // assignment destroys the one from SetUp, which is why the new one has to be
            // registered straight away.
            m_engine = std::make_unique<STA_TIMER_ENGINE>(m_nl.get(), sc);
            sta_get_db_mgr()->set_current(m_nl.get(), m_engine.get());
            // The clock network query needs a finished analysis; the next assertion confirms the
            // setup before the pass is tried.
            ASSERT_TRUE(m_engine->perform_analysis(1));
            ASSERT_TRUE(sta_is_node_in_clock_network(f.q));
        }
        mgr().save_all_original_ff_delays();
        if (c.carry_site) {
            // A carry site goes to the carry case only, which finds no
            // keeper here (the flip-flop has no clock).
            EXPECT_EQ(internal_error_text([&] { mgr().transform_netlist_for_retimer(); }),
                      "Cannot find keeper for registered Carry DRIX: top|ff");
        } else {
            mgr().transform_netlist_for_retimer();
        }
        // In the carry row the pass ends with an error, and this also shows that no loop was
        // started before it.
        EXPECT_EQ(find(f.atom, "ce_loop.q") != nullptr, c.loop);
        // The message must appear in the clock network row and be absent from the others, so a row
        // without a loop is not skipped for the wrong reason.
        EXPECT_EQ(debug_logged_containing("node top|ff|q is on the clock network; skipping ce/qfbk transform"),
                  c.on_clock_network);
        restart();
    }
}

// One clock pin feeds the register twice, as a clock and as synchronous data. With the options on,
// the data edge from the clock pin is removed and the real data edge is left, so the count is 1;
// with them off both remain and it is 2.
TEST_F(RtmTdbNetlistMgrTransform, ClockUsedAsDataInsideANonFlipFlopIsCut)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "option on" : "option off");
        // The three options are switched together, so the test covers all on and all off but no
        // mixture.
        for (const char* key : {"RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_TDB", "RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_SKIP",
                                "RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_SKIP_DUAL_GRAPH"})
            cfg_set_value(key, on ? "on" : "off");
        RTM_CFG::refresh_all_cfgs();
        CDB_ATOM_NODE* ram = atom(CDB_ATOM_KIND_RAM, "top|ram");
        TDB_NODE* clk = in_node(ram, DB_IPORT_CLK, "clk");
        TDB_NODE* data = in_node(ram, DB_IPORT_D, "d");
        TDB_NODE* reg = node("top|ram|reg", TDB_NODE_FLAG_REG, ram);
        edge(clk, reg, TDB_EDGE_FANIN_TYPE_CLOCK);
        edge(clk, reg, TDB_EDGE_FANIN_TYPE_SYNCH);
        edge(data, reg, TDB_EDGE_FANIN_TYPE_SYNCH);
        mgr().transform_netlist_for_retimer();
        // The clock edge has the same source and destination as the removed one, so the cut has to
        // go by edge type, not just by the pair of nodes.
        EXPECT_EQ(reg->deprecated_clock_edges_size(), 1);
        ASSERT_EQ(reg->deprecated_synch_edges_size(), on ? 1 : 2);
        EXPECT_EQ(reg->fanin_edges().find_edge_with_source(data, TDB_EDGE_FANIN_TYPE_SYNCH) != nullptr, true);
        restart();
    }
}

TEST_F(RtmTdbNetlistMgrTransform, LutRamClockPathFixRemovesEveryBadEdgeAndCapsItsLines)
{
    // The parent process starts this same test again with the ini text and returns; the body below
    // runs only in the child.
    if (!rtm_test_is_child(l_child_env))
        return rtm_test_run_in_child(l_child_env, "rtm_force_fix_lutram_clock_path=on\n");
    CDB_ATOM_NODE* ram = atom(CDB_ATOM_KIND_RAM, "top|lram");
    ram->set_trait(CDB_ATOM_TRAIT_LUTRAM, true);
    ASSERT_TRUE(ram->is_lutram());
    TDB_NODE* out = node("top|lram|o", 0, ram);
    // Two outputs on different ports get the same twelve pins, to show that only the edges into
    // the first are treated as bad.
    m_nl->set_node_oterm(out, m_atoms->add_oterm(ram, 42, 0, "o"));
    TDB_NODE* other = node("top|lram|o2", 0, ram);
    m_nl->set_node_oterm(other, m_atoms->add_oterm(ram, 43, 0, "o2"));
    // Twelve pins are two more than the message limit of 10. They alternate between ports 35 and
    // 36 with index i / 2: c0 is 35[0], c1 is 36[0], c2 is 35[1], and c11 is 36[5].
    for (int i = 0; i < 12; ++i) {
        TDB_NODE* pin = node("top|lram|c" + std::to_string(i), 0, ram);
        m_nl->set_node_iterm(pin, m_atoms->add_iterm(ram, i % 2 == 0 ? 35 : 36, i / 2, "c" + std::to_string(i)));
        edge(pin, out, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        edge(pin, other, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    }
    TDB_NODE* addr = in_node(ram, DB_IPORT_DATAIN, "addr");
    edge(addr, out, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    mgr().transform_netlist_for_retimer();
    // Only the edge from the address stays; the other output keeps all.
    ASSERT_EQ(out->fanin_edges_size(), 1);
    EXPECT_EQ((*out->begin_fanin())->get_src_id(), addr->get_id());
    EXPECT_EQ(other->fanin_edges_size(), 12);
    int lines = 0;
    // Matching the end of the line matters: a message about the second output would end in "o2"
    // and must not be counted.
    const std::string tail = " -> top|lram|o";
    for (const std::string& line : debug_line_texts())
        if (line.rfind("Removing bad edge: top|lram|c", 0) == 0 && line.size() > tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            ++lines;
    // Twelve edges were removed but only ten were reported, so the limit applies to the messages
    // and does not stop the removal.
    EXPECT_EQ(lines, 10);
    EXPECT_TRUE(debug_logged_containing("WARNING: message limit (10) reached for "));
}

// Calls the loop builder directly, without the pass, to reach register shapes that decide which
// input's setup and hold the loop takes over, or that make the builder give up.
TEST_F(RtmTdbNetlistMgrTransform, LoopInputFallsBackFromDataToClearToEnable)
{
    // Without data input the synchronous clear feeds the register.
    const FF f = ff("top|ff", true, false);
    TDB_NODE* sclr = in_node(f.atom, DB_IPORT_SCLR, "sclr");
    // The clear has values of its own, while the enable edge has {-20, -25, 60, 70}. The loop's
    // saved {1, 2, 3, 4} therefore proves that the clear was preferred to the enable, with the
    // hold's sign turned.
    edge(sclr, f.reg, TDB_EDGE_FANIN_TYPE_SYNCH, {-1, -2, 3, 4});
    mgr().save_all_original_ff_delays();
    mgr().add_ce_feedback_drix_nodes(f.q, nullptr, f.atom);
    TDB_NODE* ce_q = find(f.atom, "ce_loop.q");
    ASSERT_NE(ce_q, nullptr);
    EXPECT_EQ(saved(between(ce_q, f.reg)), (FOUR{1, 2, 3, 4}));

    // A register without fan-in is skipped with a debug line.
    const FF g = ff("top|g", false, false);
    mgr().add_ce_feedback_drix_nodes(g.q, nullptr, g.atom);
    EXPECT_TRUE(debug_logged_containing("reg node top|g|reg has no fanin"));
    EXPECT_EQ(find(g.atom, "ce_loop.d"), nullptr);
    // An output node with two fan-ins too.
    const FF h = ff("top|h", true);
    // The output node now has the register and the data pin as sources. With two fan-ins there is
    // no single tco edge to work from, so nothing is built.
    edge(h.d, h.q, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    mgr().add_ce_feedback_drix_nodes(h.q, nullptr, h.atom);
    EXPECT_TRUE(debug_logged_containing("Q node top|h|q fanin count 2 != 1"));
    EXPECT_EQ(find(h.atom, "ce_loop.d"), nullptr);
}

// The feedback edge from q to the input is not replaced but moved: the chain q -> qfbk.d ->
// qfbk.comb -> qfbk.q is put in front, and the same edge object now starts at its end.
TEST_F(RtmTdbNetlistMgrTransform, QfbkChainSitsBetweenTheOutputAndTheFedInput)
{
    const FF f = ff("top|ff", false);
    // q feeds a LUT input that has no top-level port map (its carry input).
    CDB_ATOM_NODE* lut = atom(CDB_ATOM_KIND_LUT, "top|lut");
    TDB_NODE* cin = in_node(lut, DB_IPORT_CARRY_IN, "cin");
    TDB_EDGE* fed = edge(f.q, cin, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, {9, 9, 9, 9});
    mgr().add_qfbk_drix_nodes(f.q, cin, f.atom);

    TDB_NODE* qd = find(f.atom, "qfbk.d");
    TDB_NODE* qc = find(f.atom, "qfbk.comb");
    TDB_NODE* qq = find(f.atom, "qfbk.q");
    ASSERT_TRUE(qd && qc && qq);
    EXPECT_NE(between(f.q, qd), nullptr);
    const TDB_EDGE* d_comb = between(qd, qc);
    const TDB_EDGE* comb_q = between(qc, qq);
    ASSERT_TRUE(d_comb && comb_q);
    // The fed input now hangs off qfbk.q with its own delays.
    EXPECT_EQ(fed->get_src_id(), qq->get_id());
    // The 9 ps stay on the moved edge while the two inner arcs add 0, so those arcs leave the
    // current delay of the feedback unchanged. The register's values go to the saved store only.
    EXPECT_EQ(plain(fed), (FOUR{9, 9, 9, 9}));
    EXPECT_EQ(plain(d_comb), (FOUR{0, 0, 0, 0}));
    EXPECT_EQ(plain(comb_q), (FOUR{0, 0, 0, 0}));
    // Saved: the current setup/hold shifted by tdq, and the current tco.
    EXPECT_EQ(saved(d_comb), (FOUR{20 + 130, 25 + 135, 60 - 160, 70 - 180}));
    EXPECT_EQ(saved(comb_q), (FOUR{100, 110, 150, 160}));
    EXPECT_TRUE(slots().is_qfbk_drix_anchor_node(RNL_NODE_P(qq)));
    // The fed input terminal is registered as well as the new output node, so that slot code can
    // recognise the feedback from either side.
    EXPECT_TRUE(slots().is_qfbk_iterm(cin->get_iterm()));
    // The index is left at its default here; the type is what separates this key from that of an
    // enable loop on the same atom.
    RTM_INVARIANT_OTERM key;
    key.m_atom_id = static_cast<unsigned int>(f.atom->get_id());
    key.m_type = RTM_INVARIANT_OTERM::qfbk_type;
    EXPECT_EQ(slots().get_pseudo_oterm_node(key), RNL_NODE_P(qq));
}

// The input to be fed has a driver other than the flip-flop's q. With dev asserts disabled the
// mismatch is logged and the chain starts at the driver found on the edge, although its nodes
// still belong to the flip-flop's atom.
TEST_F(RtmTdbNetlistMgrTransform, QfbkFromAnotherDriverIsBuiltFromThatDriverWhenSoft)
{
    if (!rtm_test_is_child(l_child_env)) return rtm_test_run_in_child(l_child_env, l_soft_ini);
    const FF f = ff("top|ff", false);
    CDB_ATOM_NODE* lut = atom(CDB_ATOM_KIND_LUT, "top|lut");
    TDB_NODE* other = node("top|other", 0, lut);
    TDB_NODE* cin = in_node(lut, DB_IPORT_CARRY_IN, "cin");
    TDB_EDGE* fed = edge(other, cin, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    mgr().add_qfbk_drix_nodes(f.q, cin, f.atom);
    EXPECT_TRUE(debug_logged_containing("QFBK source node not the FF Q node: top|other != top|ff|q"));
    TDB_NODE* qd = find(f.atom, "qfbk.d");
    ASSERT_NE(qd, nullptr);
    // Starting at the real driver keeps the signal that reaches the input the same; starting at q
    // would have connected a different one.
    EXPECT_NE(between(other, qd), nullptr);
    EXPECT_EQ(between(f.q, qd), nullptr);
    EXPECT_EQ(fed->get_src_id(), find(f.atom, "qfbk.q")->get_id());
}

// The cache maps a driving flip-flop atom to one fed input terminal. Three drivers test the
// conditions for an entry, then the pass is run to show how the entry is used.
TEST_F(RtmTdbNetlistMgrTransform, QfbkCacheTakesFeedbackInputsWithoutTopLevelPortMaps)
{
    // a: q feeds a LUT data input (which has a top-level port map, so it is
    // passed over) and a flip-flop's data input (which has none): an entry.
    const FF a = ff("top|a", false);
    CDB_ATOM_NODE* a_load = atom(CDB_ATOM_KIND_FF, "top|a_load");
    CDB_ATOM_ITERM* a_fed = m_atoms->add_iterm(a_load, DB_IPORT_D, 0, "d");
    CDB_ATOM_NODE* lut = atom(CDB_ATOM_KIND_LUT, "top|lut");
    m_atoms->connect(a.q_term, m_atoms->add_iterm(lut, DB_IPORT_DATAIN, 0, "a"));
    m_atoms->connect(a.q_term, a_fed);
    // b: its only fan-out is the feedback input: no entry.
    const FF b = ff("top|b", false);
    CDB_ATOM_NODE* b_load = atom(CDB_ATOM_KIND_FF, "top|b_load");
    m_atoms->connect(b.q_term, m_atoms->add_iterm(b_load, DB_IPORT_D, 0, "d"));
    // c: a driver marked for a register site is passed over.
    const FF c = ff("top|c", false);
    c.atom->set_element_kind(CUT_REGISTER_KIND_DRIX);
    // Apart from the register kind, this driver has the same two kinds of load as the first one,
    // so the mark alone explains why it has no entry.
    m_atoms->connect(c.q_term, m_atoms->add_iterm(lut, DB_IPORT_DATAIN, 1, "b"));
    CDB_ATOM_NODE* c_load = atom(CDB_ATOM_KIND_FF, "top|c_load");
    m_atoms->connect(c.q_term, m_atoms->add_iterm(c_load, DB_IPORT_D, 0, "d"));
    // Off by default: empty.
    EXPECT_TRUE(mgr().qfbk_iterm_cache().empty());
    // The cache above came from a state built with the options off. Dropping the state makes the
    // next call of mgr() build a new one, which reads the options set below.
    m_state.reset();
    cfg_set_value("RTM_ENABLE_SPECIAL_QFBK_HANDLING", "on");
    cfg_set_value("RTM_ENABLE_SPECIAL_QFBK_HANDLING_FOR_T10", "on");
    RTM_CFG::refresh_all_cfgs();
    const auto& cache = mgr().qfbk_iterm_cache();
    ASSERT_EQ(cache.size(), 1u);
    ASSERT_NE(cache.find(a.atom), cache.end());
    EXPECT_EQ(cache.find(a.atom)->second, a_fed);
    for (const FF* none : {&b, &c}) EXPECT_EQ(cache.find(none->atom), cache.end());

    // The pass builds the chain into the cached input's node, and only
    // while both options are on.
    TDB_NODE* fed_node = node("top|a_load|d", 0, a_load);
    m_nl->set_node_iterm(fed_node, a_fed);
    edge(a.q, fed_node, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    mgr().save_all_original_ff_delays();
    // The value is switched directly, which leaves the state and its cache as they are. The entry
    // is still there in the first pass, so the missing chain shows that the pass checks the option
    // itself.
    RTM_CFG::RTM_ENABLE_SPECIAL_QFBK_HANDLING_FOR_T10.m_value = false;
    mgr().transform_netlist_for_retimer();
    EXPECT_EQ(find(a.atom, "qfbk.q"), nullptr);
    RTM_CFG::RTM_ENABLE_SPECIAL_QFBK_HANDLING_FOR_T10.m_value = true;
    mgr().transform_netlist_for_retimer();
    const TDB_NODE* qq = find(a.atom, "qfbk.q");
    ASSERT_NE(qq, nullptr);
    // The input's fan-in now starts at the chain's end, so the edge made above was moved and not
    // doubled.
    EXPECT_EQ((*fed_node->begin_fanin())->get_src_id(), qq->get_id());
    EXPECT_TRUE(slots().is_qfbk_iterm(a_fed));
    EXPECT_EQ(find(b.atom, "qfbk.q"), nullptr);
}

// The register's data arrives through a carry-out without a data node of its own. The handler
// creates that node, moves the register's data edges onto it and gives the register one edge with
// the site's setup and hold. The setup is taken off the moved edge, so the path as a whole still
// needs the same time.
TEST_F(RtmTdbNetlistMgrOnRunState, DataArcsMoveOntoACreatedDataNodeLessTheSiteSetup)
{
    build(DEV_FAMILY_28, false);
    ASSERT_TRUE(mgr().is_vk());
    const MICRO_DELAYS site = m_site_delays;
    // These two bounds make the case meaningful: a setup of 0 would hide a missing subtraction,
    // and one of 500 or more would bring in the clamping that has its own test.
    ASSERT_GT(site.max_rise, 0);
    ASSERT_LT(site.max_rise, 500);
    mgr().handle_registered_carry(m_q, m_atom);

    const TDB_NODE* d_node = created_d_node();
    ASSERT_NE(d_node, nullptr);
    // The carry-out node is cut off on both sides, because the data path now runs from the adder's
    // input straight to the new node.
    EXPECT_TRUE(m_cout->fanin_edges_empty());
    EXPECT_TRUE(m_cout->fanout_edges_empty());
    // The keeper's only synchronous fan-in comes from the data node and
    // carries the site's setup and hold.
    ASSERT_EQ(m_reg->deprecated_synch_edges_size(), 1);
    const TDB_EDGE* into_keeper = *m_reg->begin_synch_edges();
    EXPECT_EQ(into_keeper->get_src_id(), d_node->get_id());
    EXPECT_EQ(load(into_keeper, true), (FOUR{site.min_rise, site.min_fall, site.max_rise, site.max_fall}));
    // The moved arc is combinational: minima 0, maxima less the setup.
    EXPECT_EQ(m_data->get_dst_id(), d_node->get_id());
    EXPECT_EQ(m_data->get_fanin_type(), TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    // If the site's setup for a rising edge were 80, the moved edge would carry 420 and the new
    // edge 80, together the 500 from before. The old negative minima do not survive, as the hold
    // now sits on the edge into the register.
    EXPECT_EQ(load(m_data, false), (FOUR{0, 0, 500 - site.max_rise, 520 - site.max_fall}));
    // The new node leads to the register and nowhere else.
    EXPECT_EQ(d_node->fanout_edges_size(), 1);
    EXPECT_FALSE(debug_logged_containing("Fanout from source cout"));
    EXPECT_FALSE(debug_logged_containing("Found negative delays"));
}

// Two unusual inputs at once: a data node that exists already and is fed by the carry-out, and a
// data edge with no delay to take the setup from.
TEST_F(RtmTdbNetlistMgrOnRunState, NegativeDelaysAreClampedAndAnUnexpectedShapeOnlyWarnsWhenSoft)
{
    if (!rtm_test_is_child(l_child_env)) return rtm_test_run_in_child(l_child_env, l_soft_ini);
    // Confirms that the child really picked up the ini text; without it the unexpected shape would
    // not be reduced to a warning.
    ASSERT_TRUE(RTM_CFG::is_dev_ie_disabled());
    // vk with the data node already there and fed from the carry-out.
    build(DEV_FAMILY_28, true);
    // With 0 on the edge, taking off a positive setup gives a negative delay. The handler reports
    // that and stores 0 instead.
    for (int c = 0; c < m_nl->get_num_corners(); ++c) m_data->set_4_delays(0, 0, 0, 0, m_nl->get_corner(c));
    mgr().handle_registered_carry(m_q, m_atom);
    EXPECT_TRUE(debug_logged_containing("Found |d node for registered Carry DRIX: top|creg"));
    EXPECT_TRUE(debug_logged_containing(
        "Fanout from source cout (top|add|cout) is 1 (not 0) for registered Carry DRIX: top|creg"));
    EXPECT_TRUE(debug_logged_containing("Found negative delays for edge top|add|a -> "));
    EXPECT_EQ(load(m_data, false), (FOUR{0, 0, 0, 0}));
    // The warning does not stop the work: the edge from the carry-out to the data node is removed
    // all the same.
    EXPECT_TRUE(m_cout->fanout_edges_empty());
}

// Without the edge from the adder the register has just its clock as fan-in, and there is nothing
// to move. The data node and its edge into the register must still appear, as the site's setup and
// hold have no other place.
TEST_F(RtmTdbNetlistMgrOnRunState, KeeperWithoutDataArcsStillGetsTheSiteArc)
{
    build(DEV_FAMILY_28, false);
    m_nl->delete_edge(m_data);
    mgr().handle_registered_carry(m_q, m_atom);
    const TDB_NODE* d_node = created_d_node();
    ASSERT_NE(d_node, nullptr);
    ASSERT_EQ(m_reg->deprecated_synch_edges_size(), 1);
    EXPECT_EQ((*m_reg->begin_synch_edges())->get_src_id(), d_node->get_id());
}

// When a flip-flop is bypassed its data goes around the register, so the enable loop cannot close
// through the original one. The loop gets a register of its own instead, clocked from the same
// source.
TEST_F(RtmTdbNetlistMgrOnRunState, BypassedEnabledFlipFlopGetsARegisterLoopWithItsOwnClock)
{
    build_state(DEV_FAMILY_28);
    DESIGN_SESSION& session = *m_session;
    CDB_ATOM_NODE* q1 = const_cast<CDB_ATOM_NODE*>(rtm_test_atom(session, "q1"));
    ASSERT_NE(q1, nullptr);
    CDB_ATOM_NETLIST& atoms = *session.design().atoms;
    // The timing build lists the register nodes for each atom id; the first is taken as the
    // keeper.
    TDB_NODE* reg = m_nl->get_node(session.timing().atom_registers[static_cast<size_t>(q1->get_id())].front());
    TDB_NODE* q = m_nl->get_tdb_node_from_oterm(q1->get_output_term_by_type(DB_OPORT_REG_OUT, 0));
    TDB_NODE* d = m_nl->get_tdb_node_from_iterm(q1->get_input_term_by_type(DB_IPORT_D, 0));
    ASSERT_TRUE(reg && q && d);
    // The bypassed shape: the data pin feeds the register and, bypassing
    // it, the output node; the register has no fan-out. Its enable input is
    // connected to the input a.
    q1->set_param("bypassed", "true");
    m_nl->delete_edge(between(reg, q));
    TDB_EDGE* data = between(d, reg);
    ASSERT_NE(data, nullptr);
    // In the setter's order this is max rise 60, min rise -20, max fall 70, min fall -25: a setup
    // of 60/70 and a hold of 20/25, which return in the sums at the end.
    for (int c = 0; c < m_nl->get_num_corners(); ++c) data->set_4_delays(60, -20, 70, -25, m_nl->get_corner(c));
    // The bypass arc's own delays serve as the data-to-output time in the loop's figures, so they
    // differ from all the other values used here.
    edge(d, q, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, {200, 210, 300, 310});
    CDB_ATOM_ITERM* ena = atoms.add_iterm(q1, DB_IPORT_ENA, 0, "ena");
    // The connection is made between the atoms, and the node below gets no edge. The log line with
    // "ena Y" shows that this is enough for the enable to be seen.
    atoms.connect(const_cast<CDB_ATOM_NODE*>(rtm_test_atom(session, "a"))->oterms().front().get(), ena);
    m_nl->set_node_iterm(m_nl->create_node("q1|ena", 0, q1->get_id()), ena);

    // The preparation again, as after a rebuild.
    mgr().post_initial_netlist_work_done(false);

    EXPECT_TRUE(debug_logged_containing("Found bypassed ff case with q1|q (data Y, ena Y, sclr N)"));
    TDB_NODE* comb = find(q1, ".comb");
    ASSERT_NE(comb, nullptr);
    // The output is now driven through the inserted combinational node, no longer directly by the
    // data pin.
    EXPECT_NE(between(comb, q), nullptr);
    // The keeper keeps only its clock.
    EXPECT_EQ(reg->deprecated_synch_edges_size(), 0);
    EXPECT_TRUE(reg->fanout_edges_empty());
    EXPECT_EQ(reg->deprecated_clock_edges_size(), 1);
    TDB_NODE* ce_d = find(q1, "ce_loop.d");
    TDB_NODE* dff = find(q1, "ce_loop_dff");
    TDB_NODE* ce_q = find(q1, "ce_loop.q");
    ASSERT_TRUE(ce_d && dff && ce_q);
    // A real register, where the enabled flip-flop that is not bypassed gets the combinational
    // ce_loop.comb in the same place.
    EXPECT_TRUE(dff->is_reg());
    EXPECT_EQ(find(q1, "ce_loop.comb"), nullptr);
    // A private clock node, fed from the keeper's clock source.
    TDB_NODE* clk = find(q1, "ce_loop.clk");
    ASSERT_NE(clk, nullptr);
    ASSERT_EQ(dff->deprecated_clock_edges_size(), 1);
    EXPECT_EQ((*dff->begin_clock_edges())->get_src_id(), clk->get_id());
    const TDB_EDGE* old_clk = *reg->begin_clock_edges();
    const TDB_NODE* old_clk_node = old_clk->get_src_node(m_nl);
    ASSERT_EQ(clk->fanin_edges_size(), 1);
    // The comparison goes one step back from each clock node: the two nodes differ, but the node
    // driving them must be the same, or the loop would run on another clock.
    EXPECT_EQ((*clk->begin_fanin())->get_src_id(), (*old_clk_node->begin_fanin())->get_src_id());
    // Current register values on the loop: setup/hold less (plus) the
    // bypass's own delays as tdq, then the loop's tco.
    EXPECT_EQ(load(between(ce_d, dff), true), (FOUR{20 + 200, 25 + 210, 60 - 300, 70 - 310}));
    EXPECT_EQ(load(between(dff, ce_q), false), (FOUR{750, 750, -250, -250}));
    EXPECT_TRUE(m_state->drix_slot_mgr()->is_ce_loop_drix_anchor_node(RNL_NODE_P(ce_q)));
}

// Design files: what the stand-in describes reaches the preparation.
class RtmTransformDesigns : public ::testing::Test
{
protected:
    // Sets just the options and the two file names. Each test writes its design first and then
    // calls open(), because the preparation runs while the state is built.
    void SetUp() override
    {
        const std::string base = testing::TempDir() + "rtm_transform_" + std::to_string(::getpid());
        m_blif = base + ".blif";
        m_path = base + ".json";
        cfg_set_value("RTM_NETLIST_ENABLE", "off");
        RTM_CFG::refresh_all_cfgs();
    }
    // State before session, as the state refers to the session's netlist and atoms.
    void TearDown() override
    {
        m_state.reset();
        m_session.reset();
        std::remove(m_path.c_str());
        cfg_clear_all();
        RTM_CFG::refresh_all_cfgs();
    }
    // Loads the design file and builds the state, which runs the whole preparation. Afterwards the
    // netlist already has its transformed shape; a test that wants to see the shape before must
    // build a plain session for itself.
    void open()
    {
        m_session = rtm_test_session(m_path);
        m_state = rtm_test_build_post_fit_state(*m_session);
        m_nl = m_session->timing().netlist.get();
    }
    TDB_NODE* find(const CDB_ATOM_NODE* a, const std::string& name) const
    {
        for (int id = 0; id < m_nl->get_node_count(); ++id) {
            TDB_NODE* n = m_nl->get_node(id);
            if (n != nullptr && n->get_atom_id() == a->get_id() && n->get_name() == name) return n;
        }
        return nullptr;
    }

    std::string m_blif, m_path;
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    TDB_NETLIST* m_nl = nullptr;
};

// Goes through every flip-flop of the written design and expects a loop exactly where the table's
// port is the enable, so the flip-flops with another port type serve as the counter-check.
TEST_F(RtmTransformDesigns, FlipFlopsWithAConnectedEnableGetLoops)
{
    rtm_test_write_lab_slots_design(m_blif, m_path);
    open();
    const RTM_DRIX_SLOT_MGR& slots = *m_state->drix_slot_mgr();
    for (const RTM_TEST_LAB_FF& f : s_lab_slot_ffs) {
        SCOPED_TRACE(f.name);
        const CDB_ATOM_NODE* a = rtm_test_atom(*m_session, f.name);
        ASSERT_NE(a, nullptr);
        const TDB_NODE* ce_q = find(a, "ce_loop.q");
        EXPECT_EQ(ce_q != nullptr, f.port_type == DB_IPORT_ENA);
        if (ce_q != nullptr) {
            EXPECT_TRUE(slots.is_ce_loop_drix_anchor_node(RNL_NODE_P(const_cast<TDB_NODE*>(ce_q))));
        }
    }
}

TEST_F(RtmTransformDesigns, FlipFlopAtACarrySiteGetsItsDataNode)
{
    // The chain's q3 moves to a carry-chain register site and takes its data
    // from a carry output added to the LUT n.
    std::ofstream(m_blif) << s_register_chain_blif;
    std::unique_ptr<DESIGN> d = blif_import(m_blif, BLIF_IMPORT_OPTIONS{}, nullptr);
    std::remove(m_blif.c_str());
    CDB_ATOM_NETLIST& atoms = *d->atoms;
    CDB_ATOM_NODE* n = rtm_test_lab_atom(*d, "n");
    CDB_ATOM_NODE* q3 = rtm_test_lab_atom(*d, "q3");
    ASSERT_TRUE(n && q3);
    CDB_ATOM_OTERM* cout = atoms.add_oterm(n, DB_OPORT_CARRY_OUT, 0, "cout");
    CDB_ATOM_ITERM* data = q3->get_input_term_by_type(DB_IPORT_D, 0);
    ASSERT_NE(data, nullptr);
    // The input is taken off its old net before it is connected to the carry output, as an input
    // terminal has one driver.
    atoms.disconnect(data);
    atoms.connect(cout, data);
    DEV_PLACE_INFO p;
    // The new site is added at the coordinates where the flip-flop already sits, so only the kind
    // of site changes and not its position.
    ASSERT_TRUE(d->device->get_place_info(static_cast<unsigned int>(q3->get_location_index()), p));
    const unsigned int site = d->device->add_lab_reg_site(p.x, p.y, DRIX::LAB_DRIX_TYPE::CARRY_CHAIN);
    q3->set_location_index(static_cast<int>(site));
    design_write_file(*d, m_path);
    // From here on the test works with what comes back from the file, so the carry connection and
    // the site must survive being written and read.
    d.reset();

    // The timing build has no node for the data input.
    {
        // A session without the preparation, in a block of its own so that it is gone before
        // open() loads the file again. It shows that the data node found later was made by the
        // preparation.
        std::unique_ptr<DESIGN_SESSION> plain = rtm_test_session(m_path);
        const CDB_ATOM_NODE* a = rtm_test_atom(*plain, "q3");
        EXPECT_EQ(plain->timing().netlist->get_tdb_node_from_iterm(a->get_input_term_by_type(DB_IPORT_D, 0)), nullptr);
    }
    open();
    const CDB_ATOM_NODE* a = rtm_test_atom(*m_session, "q3");
    const CDB_ATOM_NODE* lut = rtm_test_atom(*m_session, "n");
    const TDB_NODE* d_node = find(a, ".d");
    ASSERT_NE(d_node, nullptr);
    const TDB_NODE* cout_node = m_nl->get_tdb_node_from_oterm(lut->get_output_term_by_type(DB_OPORT_CARRY_OUT, 0));
    ASSERT_NE(cout_node, nullptr);
    EXPECT_TRUE(cout_node->fanin_edges_empty());
    EXPECT_TRUE(cout_node->fanout_edges_empty());
    // Looks the keeper up from the atom, the same question the carry handling has to answer before
    // it can move any edge.
    const TDB_NODE* keeper = rtm_get_keeper_for_ff(a, m_nl);
    ASSERT_NE(keeper, nullptr);
    ASSERT_EQ(keeper->deprecated_synch_edges_size(), 1);
    EXPECT_EQ((*keeper->begin_synch_edges())->get_src_id(), d_node->get_id());
    // Having fan-in means that data edges were moved onto the node; an edge into the register
    // alone would not prove it.
    EXPECT_GT(d_node->fanin_edges_size(), 0);
}

// The same design is looked at twice: first as plain timing, where the data pin feeds both the
// register and the output, and then after the preparation, where a combinational node stands in
// front of the output and the register has lost its data edge.
TEST_F(RtmTransformDesigns, BypassedFlipFlopGetsACombinationalNodeInFront)
{
    // The chain's q2 is bypassed.
    std::ofstream(m_blif) << s_register_chain_blif;
    {
        std::unique_ptr<DESIGN> d = blif_import(m_blif, BLIF_IMPORT_OPTIONS{}, nullptr);
        rtm_test_lab_atom(*d, "q2")->set_param("bypassed", "true");
        design_write_file(*d, m_path);
    }
    std::remove(m_blif.c_str());
    // The timing build gives the bypassed shape.
    {
        std::unique_ptr<DESIGN_SESSION> plain = rtm_test_session(m_path);
        const CDB_ATOM_NODE* a = rtm_test_atom(*plain, "q2");
        const TDB_NETLIST& nl = *plain->timing().netlist;
        const TDB_NODE* reg = nl.get_node(plain->timing().atom_registers[static_cast<size_t>(a->get_id())].front());
        const TDB_NODE* q = nl.get_tdb_node_from_oterm(a->get_output_term_by_type(DB_OPORT_REG_OUT, 0));
        const TDB_NODE* d = nl.get_tdb_node_from_iterm(a->get_input_term_by_type(DB_IPORT_D, 0));
        ASSERT_TRUE(reg && q && d);
        EXPECT_TRUE(reg->fanout_edges_empty());
        EXPECT_EQ(reg->deprecated_synch_edges_size(), 1);
        EXPECT_NE(d->fanout_edges_find_edge_with_destination(q), nullptr);
    }
    open();
    const CDB_ATOM_NODE* q2 = rtm_test_atom(*m_session, "q2");
    const TDB_NODE* reg = m_nl->get_node(m_session->timing().atom_registers[static_cast<size_t>(q2->get_id())].front());
    const TDB_NODE* d = m_nl->get_tdb_node_from_iterm(q2->get_input_term_by_type(DB_IPORT_D, 0));
    const TDB_NODE* comb = find(q2, ".comb");
    ASSERT_TRUE(comb && d);
    // The keeper keeps only its clock; the bypass arc now ends at the comb
    // node and keeps its saved plain delays.
    EXPECT_TRUE(reg->fanout_edges_empty());
    EXPECT_EQ(reg->deprecated_synch_edges_size(), 0);
    EXPECT_EQ(reg->deprecated_clock_edges_size(), 1);
    // The lookup goes from the data pin to the new node, so it finds the arc only if its end was
    // moved away from the output.
    const TDB_EDGE* bypass = d->fanout_edges_find_edge_with_destination(comb);
    ASSERT_NE(bypass, nullptr);
    // Bypassed flip-flops have a store of their own, separate from original_ff_delays, and it is
    // keyed by edge id as well.
    const auto& by_store = m_state->tdb_netlist_mgr()->original_bypassed_ff_delays();
    EXPECT_NE(by_store.find(bypass->get_id()), by_store.end());
    // This flip-flop has no enable, so being bypassed does not by itself bring in a loop register.
    EXPECT_EQ(find(q2, "ce_loop_dff"), nullptr);
}

// Compares two independent ways to the same number at every corner: the manager's estimate from
// the saved register delays, and the arc the timing build creates once the flip-flop is bypassed.
// The design stays in memory beside the session, so that it can be changed and timed again.
TEST_F(RtmTransformDesigns, BypassingAFlipFlopGivesItTheArcTheEngineEstimatesAndNoCheck)
{
    std::ofstream(m_blif) << s_register_chain_blif;
    std::unique_ptr<DESIGN> d = blif_import(m_blif, BLIF_IMPORT_OPTIONS{}, nullptr);
    std::remove(m_blif.c_str());
    design_write_file(*d, m_path);
    // What the engine takes for q2's data-to-output once its register is
    // gone, from the delays saved before retiming.
    open();
    const CDB_ATOM_NODE* q2 = rtm_test_atom(*m_session, "q2");
    const TDB_NODE* reg = m_nl->get_node(m_session->timing().atom_registers[static_cast<size_t>(q2->get_id())].front());
    // Setup and hold come from the edge into the register and tco from the edge out of it; the
    // estimate combines the two.
    const TDB_EDGE* data = *reg->begin_synch_edges();
    const TDB_EDGE* out = *reg->begin_fanout();
    const RTM_TDB_NETLIST_MGR& mgr = *m_state->tdb_netlist_mgr();
    // The saved tco is used rather than the current one on the edge, since the preparation may
    // already have changed what the edge carries.
    const auto tco = mgr.original_ff_delays().find(out->get_id());
    ASSERT_NE(tco, mgr.original_ff_delays().end());
    MC_MICRO_DELAYS estimate;
    mgr.get_tdq_delays(data, out, tco->second, false, estimate);
    const std::vector<TDB_CORNER*>& corners = m_state->corner_mgr()->get_corners();
    ASSERT_FALSE(corners.empty());

    // The host's timing of the same flip-flop bypassed.
    rtm_test_lab_atom(*d, "q2")->set_param("bypassed", "true");
    DESIGN_TIMING t = design_build_timing(*d);
    const CDB_ATOM_NODE* a = rtm_test_lab_atom(*d, "q2");
    const TDB_NODE* pin = t.netlist->get_tdb_node_from_iterm(a->get_input_term_by_type(DB_IPORT_D, 0));
    const TDB_NODE* q = t.netlist->get_tdb_node_from_oterm(a->get_output_term_by_type(DB_OPORT_REG_OUT, 0));
    ASSERT_TRUE(pin && q);
    const TDB_EDGE* arc = pin->fanout_edges_find_edge_with_destination(q);
    ASSERT_NE(arc, nullptr);
    for (size_t i = 0; i < corners.size(); ++i) {
        // The two netlists have separate corner objects, so corners are matched by index and not
        // by pointer.
        const TDB_CORNER* corner = t.netlist->get_corner(corners[i]->get_index());
        std::array<int, 4> host{};
        // The getter gives max rise, min rise, max fall, min fall, and the expected array below is
        // put in that same order.
        arc->get_4_delays(host[0], host[1], host[2], host[3], corner);
        const MICRO_DELAYS& e = estimate[i];
        EXPECT_EQ(host, (std::array<int, 4>{e.max_rise, e.min_rise, e.max_fall, e.min_fall})) << corner->get_name();
    }
    // Its register is no end point: the edge into it takes no slack, while
    // the arc around it does.
    const TDB_NODE* bypassed = t.netlist->get_node(t.atom_registers[static_cast<size_t>(a->get_id())].front());
    const TDB_EDGE* into = *bypassed->begin_synch_edges();
    ASSERT_EQ(into->get_src_id(), pin->get_id());
    // Slacks have to be computed first, and both checks are run so that the unconstrained result
    // covers setup and hold.
    ASSERT_TRUE(t.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    EXPECT_EQ(into->get_wc_slack(), TDB_UNCONSTRAINED_SLACK);
    EXPECT_NE(arc->get_wc_slack(), TDB_UNCONSTRAINED_SLACK);
}
