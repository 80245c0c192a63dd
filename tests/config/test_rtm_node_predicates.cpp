// Timing-netlist node predicates: port types implemented by timing nodes,
// connections within two hops, cell edges, buried searches, the
// must-register rule with its minimum register count, and the instance
// names nodes are reported by. Slot types come from a real classification
// of a small host netlist.
#include <gtest/gtest.h>

#include "tests/support/rtm_test_support.h"

#include <memory>
#include <string>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/cdb/cdb_atom.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

namespace {

constexpr auto CLK = TDB_EDGE_FANIN_TYPE_CLOCK;
constexpr auto SYN = TDB_EDGE_FANIN_TYPE_SYNCH;
constexpr auto COMB = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;

// No location may hold registers but ordinary register sites.
struct PLAIN_CAPACITY : RTM_NODE_CAPACITY
{
    unsigned int get_iterm_register_capacity(const CDB_ATOM_ITERM*) const override { return 0; }
    unsigned int get_re_register_capacity(unsigned int) const override { return 0; }
    unsigned int get_lutcell_oterm_register_capacity(const CDB_ATOM_OTERM*) const override { return 0; }
    unsigned int get_drix_placeholder_reg_capacity() const override { return 0; }
    unsigned int get_non_drix_register_capacity() const override { return 1; }
};

// One block of a kind: an input node (with an atom input term) feeding an
// internal register, which feeds an output node (with an output term).
struct BLOCK
{
    CDB_ATOM_NODE* atom = nullptr;
    TDB_NODE* in = nullptr;
    TDB_NODE* reg = nullptr;
    TDB_NODE* out = nullptr;
};

class RtmNodePredicates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        msg_set_debug_channel("rtm", 2);
        m_tdb.add_corner("slow");
        sta_get_db_mgr()->set_current(&m_tdb, nullptr);
        m_driver = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "drv");
        m_drv_out = m_atoms.add_oterm(m_driver, DB_OPORT_COMBOUT, 0, "o");
        rtm_create_a2c_inst_if_needed();  // as the flow does before any lock query
    }
    void TearDown() override
    {
        m_mgr.reset();
        m_rtm.reset();
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        A2C_INTERFACE::destroy_instance();
        RTM_EARLY_RETIME::m_singleton = nullptr;
    }

    BLOCK block(CDB_ATOM_KIND kind, const std::string& name, int out_type = DB_OPORT_DATAOUT_A)
    {
        BLOCK b;
        b.atom = m_atoms.create_atom(kind, name);
        CDB_ATOM_ITERM* in = m_atoms.add_iterm(b.atom, DB_IPORT_DATA, 0, "d");
        m_atoms.connect(m_drv_out, in);
        CDB_ATOM_OTERM* out = m_atoms.add_oterm(b.atom, out_type, 0, "q");
        m_tdb.create_cell(b.atom->get_id(), b.atom);
        b.in = m_tdb.create_node(name + "|d", 0, b.atom->get_id());
        m_tdb.set_node_iterm(b.in, in);
        b.reg = m_tdb.create_node(name + "|reg", TDB_NODE_FLAG_REG, b.atom->get_id());
        b.out = m_tdb.create_node(name + "|q", 0, b.atom->get_id());
        m_tdb.set_node_oterm(b.out, out);
        m_tdb.create_edge_internal(b.in, b.reg, SYN);
        m_tdb.create_edge_internal(b.reg, b.out, COMB);
        return b;
    }
    // Classifies the host netlist, through a retiming netlist when asked.
    RTM_DRIX_SLOT_MGR& classify(bool rtm_based = false)
    {
        if (rtm_based) {
            m_rtm = std::make_unique<RTM_NETLIST>(nullptr, nullptr);
            m_rtm->initialize(&m_tdb);
        }
        m_view = RNL_NETLIST(&m_tdb, m_rtm.get());
        m_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, false, m_rtm.get(), nullptr, nullptr, nullptr);
        m_mgr->initialize_rtm_drix_slot_info(&m_tdb, m_cap, &m_atoms);
        return *m_mgr;
    }
    RNL_NODE_P handle(const TDB_NODE* t) const
    {
        if (m_rtm == nullptr) return RNL_NODE_P(t);
        return RNL_NODE_P(static_cast<const RTM_NODE*>(m_rtm->rtm_node_from_tdb_node(t)));
    }
    // The slot of a keeper site, -1 for any other node.
    int slot_of(const TDB_NODE* node) const
    {
        const RNL_NODE_P h = handle(node);
        return m_mgr->is_node_keeper_site(h) ? m_mgr->get_id_from_keeper_site(h) : RTM_DRIX_SLOT::INVALID_SLOT_ID;
    }
    bool must_register(const TDB_NODE* t, bool early = false)
    {
        return rtm_get_node_must_register_but_can_move(handle(t), slot_of(t), *m_mgr, early);
    }
    int min_reg(const TDB_NODE* t) { return rtm_get_node_min_reg(handle(t), slot_of(t), *m_mgr, false); }

    CDB_ATOM_NETLIST m_atoms;
    CDB_ATOM_NODE* m_driver = nullptr;
    CDB_ATOM_OTERM* m_drv_out = nullptr;
    TDB_NETLIST m_tdb;
    std::unique_ptr<RTM_NETLIST> m_rtm;
    RNL_NETLIST m_view;
    PLAIN_CAPACITY m_cap;
    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_mgr;
};

// ---------------------------------------------------------------------------
// Port types, two hops, cell edges
// ---------------------------------------------------------------------------

TEST_F(RtmNodePredicates, PortTypesAreReadFromTheNeighboursTerms)
{
    const BLOCK ram = block(CDB_ATOM_KIND_RAM, "ram");
    EXPECT_TRUE(rtm_tdb_node_implements_input_type(ram.reg, DB_IPORT_DATA));
    EXPECT_FALSE(rtm_tdb_node_implements_input_type(ram.reg, DB_IPORT_CLK0));
    EXPECT_TRUE(rtm_tdb_node_implements_output_type(ram.reg, DB_OPORT_DATAOUT_A));
    EXPECT_FALSE(rtm_tdb_node_implements_output_type(ram.reg, DB_OPORT_DATAOUT_B));

    // A clock fan-in counts after the synchronous ones; a term used as
    // another type counts as that type.
    CDB_ATOM_ITERM* clk = m_atoms.add_iterm(ram.atom, DB_IPORT_CLK0, 0, "clk0");
    TDB_NODE* clk_node = m_tdb.create_node("ram|clk0", 0, ram.atom->get_id());
    m_tdb.set_node_iterm(clk_node, clk);
    m_tdb.create_edge_internal(clk_node, ram.reg, CLK);
    EXPECT_TRUE(rtm_tdb_node_implements_input_type(ram.reg, DB_IPORT_CLK0));
    clk->set_usage(DB_IPORT_CLK1);
    EXPECT_FALSE(rtm_tdb_node_implements_input_type(ram.reg, DB_IPORT_CLK0));
    EXPECT_TRUE(rtm_tdb_node_implements_input_type(ram.reg, DB_IPORT_CLK1));
}

TEST_F(RtmNodePredicates, EdgesConnectWithinTwoHops)
{
    TDB_NODE* src = m_tdb.create_node("src", 0);
    TDB_NODE* x = m_tdb.create_node("x", 0);
    TDB_NODE* y = m_tdb.create_node("y", TDB_NODE_FLAG_REG);
    TDB_NODE* dst = m_tdb.create_node("dst", 0);
    TDB_NODE* other = m_tdb.create_node("other", 0);
    TDB_EDGE* src_x = m_tdb.create_edge_internal(src, x, COMB);
    TDB_EDGE* x_dst = m_tdb.create_edge_internal(x, dst, COMB);
    TDB_EDGE* src_y = m_tdb.create_edge_internal(src, y, CLK);  // feeds y, but not synchronously
    TDB_EDGE* y_dst = m_tdb.create_edge_internal(y, dst, COMB);
    TDB_EDGE* src_dst = m_tdb.create_edge_internal(src, dst, COMB);
    TDB_EDGE* other_x = m_tdb.create_edge_internal(other, x, COMB);
    TDB_EDGE* self = m_tdb.create_edge_internal(x, x, COMB);

    struct CASE
    {
        const TDB_EDGE* edge;
        const TDB_NODE* src;
        const TDB_NODE* dst;
        bool expected;
    };
    const CASE cases[] = {
        {src_dst, src, dst, true},   // one hop
        {src_x, src, dst, true},     // first of src -> x -> dst
        {src_y, src, dst, true},     // first of src -> y -> dst (any fan-in kind of y)
        {x_dst, src, dst, true},     // second: src feeds x through a synchronous input
        {y_dst, src, dst, false},    // second: src feeds y by a clock edge only
        {other_x, src, dst, false},  // touches neither end
        {self, x, x, true},          // (n, n) along a self-loop
        {src_x, x, x, false},        // ends at x, but x does not feed src
    };
    for (const CASE& c : cases)
        EXPECT_EQ(rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(c.edge, c.src, c.dst), c.expected)
            << c.edge->get_id() << " " << c.src->get_name() << " " << c.dst->get_name();
    EXPECT_EQ(internal_error_text([&] { rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(src_x, x, dst); }), "");
}

TEST_F(RtmNodePredicates, CellEdgesStayInsideTheCellInNodeOrder)
{
    const BLOCK ram = block(CDB_ATOM_KIND_RAM, "ram");
    TDB_NODE* inner = m_tdb.create_node("ram|inner", 0, ram.atom->get_id());
    const TDB_EDGE* reg_inner = m_tdb.create_edge_internal(ram.reg, inner, COMB);
    m_tdb.create_edge_internal(ram.out, m_tdb.create_node("outside", 0), COMB);
    std::vector<const TDB_EDGE*> edges = {nullptr};
    const TDB_NETLIST_CELL* cell = m_tdb.get_cell_from_atom_id(ram.atom->get_id());
    rtm_get_tdb_netlist_cell_edges(cell, &m_tdb, edges);
    // Input node first, then the internal nodes (the output node's edge
    // leaves the cell); the register's fan-outs newest first.
    EXPECT_EQ(edges, (std::vector<const TDB_EDGE*>{nullptr, m_tdb.find_edge(ram.in, ram.reg), reg_inner,
                                                   m_tdb.find_edge(ram.reg, ram.out)}));
    EXPECT_EQ(internal_error_text([&] { rtm_get_tdb_netlist_cell_edges(nullptr, &m_tdb, edges); }), "cell");
    EXPECT_EQ(internal_error_text([&] { rtm_get_tdb_netlist_cell_edges(cell, nullptr, edges); }), "tdb_netlist");
}

// ---------------------------------------------------------------------------
// Buried registers and the must-register rule
// ---------------------------------------------------------------------------

TEST_F(RtmNodePredicates, BuriedSearchesAppendTheBuriedNodesOfTheCell)
{
    const BLOCK ram = block(CDB_ATOM_KIND_RAM, "ram");
    TDB_NODE* second = m_tdb.create_node("ram|reg2", TDB_NODE_FLAG_REG, ram.atom->get_id());
    m_tdb.create_edge_internal(second, ram.out, COMB);
    for (bool rtm_based : {false, true}) {
        SCOPED_TRACE(rtm_based);
        RTM_DRIX_SLOT_MGR& mgr = classify(rtm_based);
        ASSERT_EQ(mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, handle(ram.reg)), RTM_NODE_TYPE_BURIED);
        const TDB_NETLIST_CELL* cell = m_tdb.get_cell_from_atom_id(ram.atom->get_id());
        std::vector<const TDB_NODE*> regs = {ram.in};
        rtm_get_buried_registers(cell, &m_tdb, mgr, regs);
        EXPECT_EQ(regs, (std::vector<const TDB_NODE*>{ram.in, ram.reg, second}));
        std::vector<const TDB_NODE*> keepers;
        rtm_get_buried_type_drix_keepers(cell, &m_tdb, mgr, keepers);
        EXPECT_EQ(keepers, (std::vector<const TDB_NODE*>{ram.reg, second}));
        EXPECT_TRUE(rtm_get_node_must_register_buried_type(static_cast<const TDB_NODE*>(ram.reg), mgr));
        EXPECT_TRUE(rtm_get_node_must_register_buried_type(handle(second), mgr));
        EXPECT_FALSE(rtm_get_node_must_register_buried_type(static_cast<const TDB_NODE*>(ram.out), mgr));
    }
    // An internal register the retiming netlist does not mirror.
    TDB_NODE* late = m_tdb.create_node("ram|late", TDB_NODE_FLAG_REG, ram.atom->get_id());
    std::vector<const TDB_NODE*> regs;
    EXPECT_EQ(internal_error_text([&] {
                  rtm_get_buried_registers(m_tdb.get_cell_from_atom_id(ram.atom->get_id()), &m_tdb, *m_mgr, regs);
              }),
              "rnl_node != nullptr");
    EXPECT_EQ(internal_error_text(
                  [&] { rtm_get_node_must_register_buried_type(static_cast<const TDB_NODE*>(late), *m_mgr); }),
              "rnl_node != nullptr");
    // A retiming-only register seen through a manager without retiming netlist.
    RTM_NODE* ro = m_rtm->create_node(nullptr, nullptr, DEV_ILLEGAL_GLOBAL_ID);
    ro->add_flags(TDB_NODE_FLAG_REG);
    const RTM_DRIX_SLOT_MGR host_mgr(&m_view, false, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(internal_error_text(
                  [&] { rtm_get_node_must_register_buried_type(static_cast<const RTM_NODE*>(ro), host_mgr); }),
              "rnl_node != nullptr");
}

TEST_F(RtmNodePredicates, BuriedRamRegistersFollowTheRamOptions)
{
    const BLOCK plain = block(CDB_ATOM_KIND_RAM, "plain");
    const BLOCK mif = block(CDB_ATOM_KIND_RAM, "mif");
    mif.atom->set_param("init_file", "contents.mif");
    const BLOCK dual = block(CDB_ATOM_KIND_RAM, "dual");
    for (int type : {DB_IPORT_CLK0, DB_IPORT_CLK1})
        m_atoms.connect(m_drv_out, m_atoms.add_iterm(dual.atom, type, 0, "clk"));
    const BLOCK rom = block(CDB_ATOM_KIND_RAM, "rom");
    rom.atom->set_param("operation_mode", "rom");
    for (int type : {DB_IPORT_CLK0, DB_IPORT_CLK1})
        m_atoms.connect(m_drv_out, m_atoms.add_iterm(rom.atom, type, 0, "clk"));
    classify();

    struct CASE
    {
        bool roms, rams, all_rams;
        bool plain, mif, dual, rom;
    };
    const CASE cases[] = {
        {false, false, false, false, false, false, false},  // left to the DSP and DDIO rules
        {false, true, false, true, false, false, false},    // single-clock RAMs only; a MIF blocks
        {true, false, false, false, false, false, true},    // ROMs only (the dual-clock one too)
        {false, false, true, true, false, true, true},      // every RAM goes to the checks
    };
    for (const CASE& c : cases) {
        RTM_CFG::RTM_RETIME_ROMS.m_value = c.roms;
        RTM_CFG::RTM_RETIME_RAMS.m_value = c.rams;
        RTM_CFG::RTM_RETIME_ALL_RAMS.m_value = c.all_rams;
        const std::string trace = std::to_string(c.roms) + std::to_string(c.rams) + std::to_string(c.all_rams);
        EXPECT_EQ(must_register(plain.reg), c.plain) << trace;
        EXPECT_EQ(must_register(mif.reg), c.mif) << trace;
        EXPECT_EQ(must_register(dual.reg), c.dual) << trace;
        EXPECT_EQ(must_register(rom.reg), c.rom) << trace;
        // Every buried register keeps a minimum of one.
        for (const BLOCK* b : {&plain, &mif, &dual, &rom}) EXPECT_EQ(min_reg(b->reg), 1) << trace;
        EXPECT_EQ(min_reg(plain.out), 0);
        EXPECT_EQ(min_reg(plain.in), 0);
    }

    // The lines are written only while the don't-touch verbose option is on.
    RTM_CFG::RTM_RETIME_ALL_RAMS.m_value = true;
    msg_clear_records();
    must_register(mif.reg);
    EXPECT_TRUE(rtm_channel_lines().empty());
    RTM_CFG::RTM_DONT_TOUCH_VERBOSE.m_value = true;
    must_register(mif.reg);
    must_register(plain.reg);
    const int mif_id = mif.reg->get_id();
    const int plain_id = plain.reg->get_id();
    EXPECT_EQ(rtm_channel_lines(),
              (std::vector<std::string>{
                  "RAM node " + std::to_string(mif_id) + " (mif|reg) can't register since it has a mif file.",
                  "node " + std::to_string(plain_id) + " (plain|reg) is buried ram/lutram... must register."}));
}

TEST_F(RtmNodePredicates, BuriedDspAndDdioRegisters)
{
    const BLOCK dsp = block(CDB_ATOM_KIND_DSP, "dsp");
    const BLOCK fp = block(CDB_ATOM_KIND_DSP, "fp");
    fp.atom->set_trait(CDB_ATOM_TRAIT_FP_MAC, true);
    const BLOCK ddio = block(CDB_ATOM_KIND_INPUT, "ddio");
    ddio.atom->set_trait(CDB_ATOM_TRAIT_DDIO_IN, true);
    classify();
    ASSERT_EQ(m_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, handle(dsp.reg)), RTM_NODE_TYPE_BURIED);
    ASSERT_EQ(m_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, handle(ddio.reg)), RTM_NODE_TYPE_BURIED);

    // With DSPs not retimed a DSP goes on to the DDIO test.
    EXPECT_FALSE(must_register(dsp.reg));
    EXPECT_FALSE(must_register(ddio.reg));
    RTM_CFG::RTM_RETIME_DDIO.m_value = true;
    EXPECT_TRUE(must_register(ddio.reg));
    EXPECT_FALSE(must_register(dsp.reg));

    RTM_CFG::RTM_RETIME_DSPS.m_value = true;
    EXPECT_TRUE(must_register(dsp.reg));
    RTM_CFG::RTM_RETIME_FP_DSPS.m_value = false;
    EXPECT_FALSE(must_register(fp.reg));
    RTM_CFG::RTM_RETIME_FP_DSPS.m_value = true;
    EXPECT_TRUE(must_register(fp.reg));
    EXPECT_EQ(min_reg(dsp.reg), 1);
}

TEST_F(RtmNodePredicates, LockedRegistersAndEarlyFlipFlops)
{
    CDB_ATOM_NODE* ff = m_atoms.create_atom(CDB_ATOM_KIND_FF, "ff");
    CDB_ATOM_OTERM* q = m_atoms.add_oterm(ff, DB_OPORT_REG_OUT, 0, "q");
    m_tdb.create_cell(ff->get_id(), ff);
    TDB_NODE* reg = m_tdb.create_node("ff", TDB_NODE_FLAG_REG, ff->get_id());
    TDB_NODE* q_node = m_tdb.create_node("ff|q", 0, ff->get_id());
    m_tdb.set_node_oterm(q_node, q);
    m_tdb.create_edge_internal(reg, q_node, COMB);
    TDB_NODE* pin = m_tdb.create_node("ff|pin", TDB_NODE_FLAG_PIN, ff->get_id());
    TDB_NODE* comb = m_tdb.create_node("ff|comb", 0, ff->get_id());
    classify();
    set_rtm_lock_a2c(ff);

    // Slot type UNKNOWN (no slot): the lock alone decides, on registers only.
    EXPECT_TRUE(rtm_get_node_must_register_but_can_move(RNL_NODE_P(reg), -1, *m_mgr, false));
    EXPECT_FALSE(rtm_get_node_must_register_but_can_move(RNL_NODE_P(pin), -1, *m_mgr, false));
    EXPECT_FALSE(rtm_get_node_must_register_but_can_move(RNL_NODE_P(comb), -1, *m_mgr, false));
    EXPECT_EQ(rtm_get_node_min_reg(RNL_NODE_P(reg), -1, *m_mgr, false), 1);

    // An FF slot in early mode: the early-retiming set alone decides.
    const int slot = slot_of(reg);
    ASSERT_EQ(m_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(reg)), RTM_NODE_TYPE_FF);
    EXPECT_TRUE(rtm_get_node_must_register_but_can_move(RNL_NODE_P(reg), slot, *m_mgr, false));
    EXPECT_EQ(
        internal_error_text([&] { rtm_get_node_must_register_but_can_move(RNL_NODE_P(reg), slot, *m_mgr, true); }),
        "er_data != nullptr");
    RTM_EARLY_RETIME early({}, {});
    RTM_EARLY_RETIME::m_singleton = &early;
    EXPECT_FALSE(rtm_get_node_must_register_but_can_move(RNL_NODE_P(reg), slot, *m_mgr, true));
    // Loaded: an unplaced flip-flop without a driver keeps its register.
    early.load_min_reg_ff(&m_atoms);
    EXPECT_TRUE(rtm_get_node_must_register_but_can_move(RNL_NODE_P(reg), slot, *m_mgr, true));
}

// ---------------------------------------------------------------------------
// Instance names
// ---------------------------------------------------------------------------

TEST_F(RtmNodePredicates, InstanceNamesFallBackDownToTheNodesOwnName)
{
    const HDB_INSTANCE_NAME top("top");
    const HDB_INSTANCE_NAME own("own", &top);
    const HDB_INSTANCE_NAME of_oterm("of_oterm", &top);
    const HDB_INSTANCE_NAME of_driver("of_driver", &top);
    const HDB_INSTANCE_NAME of_atom("of_atom", &top);
    const BLOCK ram = block(CDB_ATOM_KIND_RAM, "ram");
    TDB_NODE* bare = m_tdb.create_node("bare", 0);
    classify(true);

    auto name_of = [this](const TDB_NODE* t, bool buried_by_atom = false) {
        const HDB_INSTANCE_NAME* n = rtm_get_instance_name_for_node(t, *m_mgr, buried_by_atom);
        return n == nullptr ? std::string("<none>") : n->get_short_hpath(0);
    };
    EXPECT_EQ(name_of(bare), "<none>");
    EXPECT_EQ(rtm_get_instance_based_string_for_node(handle(bare), *m_mgr, false), "bare");

    // Each step is taken only when the earlier ones found nothing.
    ram.atom->set_instance_name(&of_atom);
    EXPECT_EQ(name_of(ram.in), "top|of_atom");
    m_drv_out->set_instance_name(&of_driver);
    EXPECT_EQ(name_of(ram.in), "top|of_driver");
    const_cast<CDB_ATOM_OTERM*>(ram.out->get_oterm())->set_instance_name(&of_oterm);
    EXPECT_EQ(name_of(ram.out), "top|of_oterm");
    ram.out->set_iname(&own);
    EXPECT_EQ(name_of(ram.out), "top|own");
    EXPECT_EQ(rtm_get_instance_based_string_for_node(handle(ram.out), *m_mgr, false), "top|own");

    // A buried register (with the flag) and a pin answer their atom's name.
    ram.reg->set_iname(&own);
    EXPECT_EQ(name_of(ram.reg), "top|own");
    EXPECT_EQ(name_of(ram.reg, true), "top|of_atom");
    TDB_NODE* pin = m_tdb.create_node("ram|pin", TDB_NODE_FLAG_PIN, ram.atom->get_id());
    pin->set_iname(&own);
    EXPECT_EQ(name_of(pin), "top|of_atom");

    // Retiming-only nodes answer their atom's name; without one, their own
    // netlist name.
    RTM_NODE* ro = m_rtm->create_node(nullptr, ram.atom, 0x80000009u);
    EXPECT_EQ(rtm_get_instance_name_for_node(RNL_NODE_P(ro), *m_mgr, false), &of_atom);
    RTM_NODE* anonymous = m_rtm->create_node(nullptr, nullptr, 0x8000000Au);
    EXPECT_EQ(rtm_get_instance_name_for_node(RNL_NODE_P(anonymous), *m_mgr, false), nullptr);
    EXPECT_EQ(rtm_get_instance_based_string_for_node(RNL_NODE_P(anonymous), *m_mgr, false),
              anonymous->get_string_name(m_rtm.get()));
    EXPECT_EQ(internal_error_text(
                  [&] { rtm_get_instance_name_for_node(static_cast<const TDB_NODE*>(nullptr), *m_mgr, false); }),
              "node");
}

}  // namespace
