// The register-slot model: keeper classification and anchors, slot records
// and their lookups, the slot manager's initialisation, and the slot texts
// and conversion records.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/ksym/ksym.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_child_run.h"
#include "tests/support/rtm_test_expansion.h"
#include "tests/support/rtm_test_support.h"

namespace {
// Environment variable that tells a child run from its parent. Both tests that start themselves
// again with other INI settings use it.
constexpr const char* l_child_env = "RTM_DRIX_SLOT_CHILD";

constexpr auto SYN = TDB_EDGE_FANIN_TYPE_SYNCH;

// A hand-built host netlist, slot managers over it on demand and, for the
// clock tests, a timing engine.
class RtmDrixSlot : public ::testing::Test, protected RTM_TEST_HOST_NETLIST
{
protected:
    // The timing engine goes before the host netlist's teardown.
    ~RtmDrixSlot() override { sta_get_db_mgr()->set_current(nullptr, nullptr); }

    // A routing-element node with its gid registered.
    TDB_NODE* re(DEV_RE_KIND kind, bool register_site, unsigned int* gid_out = nullptr)
    {
        const unsigned int gid = m_device.add_routing_element(1, 0, kind, register_site);
        TDB_NODE* n = node("re" + std::to_string(gid & 0xFFFF), 0, nullptr);
        m_tdb.register_node_with_re_gid(n, gid);
        if (gid_out != nullptr) *gid_out = gid;
        return n;
    }

    // A slot manager over the host view, initialised with the policy.
    std::unique_ptr<RTM_DRIX_SLOT_MGR> init(const RTM_NODE_CAPACITY& cap, bool early = false)
    {
        auto mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, early, nullptr, nullptr, nullptr, nullptr);
        mgr->initialize_rtm_drix_slot_info(&m_tdb, cap, &m_atoms);
        return mgr;
    }
    // Asks for the keeper trait, so a node that is only the anchor of a slot reads as UNKNOWN
    // here, for example the output node of a flip-flop.
    RTM_NODE_TYPE type_of(const RTM_DRIX_SLOT_MGR& mgr, const TDB_NODE* n) const
    {
        return mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(n));
    }
    // A clock network: the clock pin drives a leaf node, a LUT in the clock
    // path and the flip-flop's clock.
    void add_clock_engine(TDB_NODE* source)
    {
        STA_CONSTRAINTS constraints;
        STA_CLOCK clock;
        clock.name = "clk";
        clock.source_node = source->get_id();
        constraints.clocks.push_back(clock);
        m_engine = std::make_unique<STA_TIMER_ENGINE>(&m_tdb, constraints);
        ASSERT_TRUE(m_engine->perform_analysis(1));
        sta_get_db_mgr()->set_current(&m_tdb, m_engine.get());
    }

    std::unique_ptr<STA_TIMER_ENGINE> m_engine;
};

// ---------------------------------------------------------------------------
// Records, keys and the vector map
// ---------------------------------------------------------------------------

TEST(RtmDrixSlotRecords, TypeTextsKeysAndEmptySlot)
{
    // The values 11 and 255 lie beyond the last named type and must give the same text as INVALID
    // itself, so a damaged type can still be printed.
    const std::pair<int, const char*> types[] = {
        {0, "UNKNOWN"},     {1, "FF"},       {2, "ITERM"},    {3, "RE"},         {4, "BURIED"},
        {5, "LATCH"},       {6, "FREE_FF"},  {7, "INVALID"},  {8, "I_TERMINAL"}, {9, "O_TERMINAL"},
        {10, "B_TERMINAL"}, {11, "INVALID"}, {255, "INVALID"}};
    for (const auto& t : types)
        EXPECT_STREQ(RTM_DRIX_SLOT::get_node_type_string(static_cast<RTM_NODE_TYPE>(t.first)), t.second) << t.first;

    using OPS = RTM_INVARIANT_OTERM::KTL_OPS;
    // The keys a and b hold 5 and 10 in opposite order and both hash to 15. A table therefore has
    // to rely on equal(), which tells them apart, and also tells apart a and c, whose last fields
    // alone differ.
    const RTM_INVARIANT_OTERM a{5, 10, 0}, b{10, 5, 0}, c{5, 10, 1};
    EXPECT_EQ(OPS::hash(a), 15u);
    EXPECT_EQ(OPS::hash(b), 15u);
    EXPECT_FALSE(OPS::equal(a, b));
    EXPECT_FALSE(OPS::equal(a, c));
    EXPECT_TRUE(OPS::equal(a, RTM_INVARIANT_OTERM{5, 10, 0}));
    // The two extra types lie past DB_OPORT_MAX and differ from each other, so a clock-enable
    // loop-back or Q-feedback key cannot be taken for the key of a real output port.
    EXPECT_EQ(RTM_INVARIANT_OTERM::ce_loop_type, static_cast<unsigned int>(DB_OPORT_MAX) + 1);
    EXPECT_EQ(RTM_INVARIANT_OTERM::qfbk_type, static_cast<unsigned int>(DB_OPORT_MAX) + 2);

    const RTM_DRIX_SLOT empty;
    EXPECT_EQ(empty.get_id(), -1);
    EXPECT_EQ(empty.get_type(), RTM_NODE_TYPE_UNKNOWN);
    // On an empty slot even get_re_gid() answers with the illegal gid. On a flip-flop slot the
    // same call is an internal error, and only the _safe form may be used.
    EXPECT_EQ(empty.get_re_gid(), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(empty.get_re_gid_safe(), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_FALSE(empty.is_drix_placeholder() || empty.is_drix_pre_placed());
    // There is no neutral value to return for the key or the host node, so these two raise an
    // internal error instead of giving a default.
    EXPECT_EQ(internal_error_text([&] { empty.get_invariant_oterm(); }), "is_rtm_invariant_oterm()");
    EXPECT_EQ(internal_error_text([&] { empty.get_tdb_node(); }), "is_tdb_node()");
}

TEST(RtmDrixSlotRecords, GenericVectorMap)
{
    RTM_GENERIC_VECTOR_MAP map;
    // Valid indices are now 0 to 2. Reading beyond them is allowed and gives EMPTY, as get(9)
    // shows; writing to index 3 throws instead of growing the vector.
    map.grow(3);
    EXPECT_FALSE(map.exists(0));
    EXPECT_FALSE(map.exists(7)) << "beyond the vector is absent";
    map.set(1, 42);
    EXPECT_EQ(map.get(1), 42);
    EXPECT_EQ(map.get(9), RTM_GENERIC_VECTOR_MAP::EMPTY);
    EXPECT_THROW(map.set(3, 1), std::out_of_range);
    // Written out with a catch block because the text matters as well as the type. The largest int
    // is refused as a value, and with a runtime_error, not with the out_of_range that a bad index
    // gives.
    try {
        map.set(0, 0x7FFFFFFF);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "RTM_GENERIC_VECTOR_MAP: Value out of range!");
    }
    map.grow(2);
    EXPECT_EQ(map.size(), 3u) << "never shrinks";
}

// ---------------------------------------------------------------------------
// Keeper classification
// ---------------------------------------------------------------------------

TEST_F(RtmDrixSlot, ClassificationOfAPlacedDesign)
{
    TDB_NODE* in_pin = pin("in_pad", true);
    TDB_NODE* out_pin = pin("out_pad", false);
    const FF r = ff("r");
    // Made without an output node. With nothing to anchor it as a flip-flop, its register is
    // expected to be BURIED.
    const FF lonely = ff("lonely", false);
    const LUT l = lut("l");
    TDB_NODE* reg_re = re(DEV_RE_KIND_WIRE, true);
    TDB_NODE* plain_re = re(DEV_RE_KIND_WIRE, false);
    TDB_NODE* lim = re(static_cast<DEV_RE_KIND>(279), false);
    // A register of a RAM-like cell: no flip-flop atom.
    CDB_ATOM_NODE* ram = m_atoms.create_atom(CDB_ATOM_KIND_RAM, "ram");
    // Three registers of one cell cover the ways of being connected: the first has a fan-out, the
    // second a fan-in, the third neither. The first two become BURIED, while the third stays
    // UNKNOWN until an option says otherwise.
    TDB_NODE* ram_out = cell_node(ram, "out_reg", TDB_NODE_FLAG_REG);
    TDB_NODE* ram_fed = cell_node(ram, "fed_reg", TDB_NODE_FLAG_REG);
    TDB_NODE* ram_dead = cell_node(ram, "dead_reg", TDB_NODE_FLAG_REG);
    // The connections form one path: input pin, LUT, routing element with a register site,
    // flip-flop, routing element without one, lim and output pin. Each kind of node is thus
    // classified inside a design and not in isolation.
    edge(in_pin, l.in);
    edge(l.out, reg_re);
    edge(reg_re, r.d, SYN);
    edge(r.q, plain_re);
    edge(plain_re, lim);
    edge(lim, out_pin);
    edge(ram_out, lonely.d);
    edge(l.out, ram_fed, SYN);

    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = init(cap);
    const std::pair<const TDB_NODE*, RTM_NODE_TYPE> expected[] = {
        {in_pin, RTM_NODE_TYPE_O_TERMINAL}, {out_pin, RTM_NODE_TYPE_B_TERMINAL}, {r.reg, RTM_NODE_TYPE_FF},
        {r.q, RTM_NODE_TYPE_UNKNOWN},       {r.d, RTM_NODE_TYPE_UNKNOWN},        {lonely.reg, RTM_NODE_TYPE_BURIED},
        {l.in, RTM_NODE_TYPE_UNKNOWN},      {l.out, RTM_NODE_TYPE_UNKNOWN},      {reg_re, RTM_NODE_TYPE_RE},
        {plain_re, RTM_NODE_TYPE_UNKNOWN},  {lim, RTM_NODE_TYPE_UNKNOWN},        {ram_out, RTM_NODE_TYPE_BURIED},
        {ram_fed, RTM_NODE_TYPE_BURIED},    {ram_dead, RTM_NODE_TYPE_UNKNOWN},
    };
    for (const auto& e : expected) EXPECT_EQ(type_of(*mgr, e.first), e.second) << e.first->get_name();

    // The flip-flop is anchored at its output-term node; every other keeper
    // at itself.
    const RNL_NODE_P reg(r.reg), q(r.q);
    EXPECT_EQ(mgr->get_anchor_site_from_keeper(reg), q);
    EXPECT_EQ(mgr->get_keeper_site_from_anchor_node(q), reg);
    // The id of a slot is the node id of its anchor, so the id found for the register is that of
    // the output node.
    EXPECT_EQ(mgr->get_id_from_keeper_site(reg), r.q->get_id());
    EXPECT_TRUE(mgr->is_node_anchor_site(q));
    EXPECT_FALSE(mgr->is_node_keeper_site(q));
    EXPECT_FALSE(mgr->is_node_anchor_site(reg)) << "a keeper that is no anchor";
    // The type belongs to the slot as a whole: asked for as an anchor, the output node answers FF,
    // although it is UNKNOWN as a keeper in the table above.
    EXPECT_EQ(mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_ANCHOR, q), RTM_NODE_TYPE_FF);
    EXPECT_EQ(mgr->get_anchor_site_from_keeper(RNL_NODE_P(reg_re)), RNL_NODE_P(reg_re));
    EXPECT_TRUE(mgr->is_buried_reg(RNL_NODE_P(ram_out)));
    EXPECT_FALSE(mgr->is_buried_reg(reg));
    // Slot ids are node ids, so their range is as large as that of the host nodes and most likely
    // has gaps; it is not the number of slots.
    EXPECT_EQ(mgr->get_num_slot_ids(), static_cast<unsigned long long>(m_tdb.get_node_count()));
    EXPECT_EQ(internal_error_text([&] { mgr->get_anchor_site_from_keeper(q); }), "is_node_keeper_site(keeper)");
    EXPECT_EQ(internal_error_text([&] { mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P()); }),
              "rnl_node != nullptr");

    // A LAB input multiplexer without a register site is a routing slot only
    // with RTM_LIM_IS_NOT_DRIX, and an unknown keeper is buried only with
    // RTM_MAKE_ALL_UNKNOWN_KEEPERS_BURIED_REG.
    RTM_CFG::RTM_LIM_IS_NOT_DRIX.m_value = true;
    RTM_CFG::RTM_MAKE_ALL_UNKNOWN_KEEPERS_BURIED_REG.m_value = true;
    // Both options have to be set before this call, because the types are worked out during the
    // initialisation and only read afterwards. Just lim and ram_dead change; plain_re stays
    // UNKNOWN, so the first option does not open up every routing element.
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> options = init(cap);
    EXPECT_EQ(type_of(*options, lim), RTM_NODE_TYPE_RE);
    EXPECT_EQ(type_of(*options, plain_re), RTM_NODE_TYPE_UNKNOWN);
    EXPECT_EQ(type_of(*options, ram_dead), RTM_NODE_TYPE_BURIED);
    EXPECT_EQ(type_of(*options, r.d), RTM_NODE_TYPE_UNKNOWN) << "not a keeper node";
    // The options outlive the test, so they are put back for the tests that follow in the same
    // process.
    RTM_CFG::RTM_LIM_IS_NOT_DRIX.m_value = false;
    RTM_CFG::RTM_MAKE_ALL_UNKNOWN_KEEPERS_BURIED_REG.m_value = false;
}

TEST_F(RtmDrixSlot, InputTermsAndBypassedFlipFlops)
{
    const LUT l = lut("l");
    const FF r = ff("r");
    const FF bypassed = ff("bypassed");
    // The parameter alone does not settle the type. The same register is UNKNOWN with the early
    // argument off and BURIED with it on, and becomes an ordinary FF as soon as the atom may not
    // be modified.
    bypassed.atom->set_param("bypassed", "true");
    edge(l.out, r.d, SYN);
    edge(r.q, bypassed.d, SYN);

    // With the no-routing-element policy the LUT and flip-flop data inputs
    // hold registers.
    const RTM_NODE_CAPACITY_NO_RES no_res(false);
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = init(no_res);
    EXPECT_EQ(type_of(*mgr, l.in), RTM_NODE_TYPE_ITERM);
    EXPECT_EQ(type_of(*mgr, r.d), RTM_NODE_TYPE_ITERM);
    // The capacity policy is about data inputs, so the clock input of the same flip-flop holds no
    // register.
    EXPECT_EQ(type_of(*mgr, r.clk), RTM_NODE_TYPE_UNKNOWN);
    EXPECT_EQ(type_of(*mgr, bypassed.reg), RTM_NODE_TYPE_UNKNOWN) << "post-fit";
    // The temporary manager lives until the end of the full expression, which is long enough for
    // type_of() to read its table.
    EXPECT_EQ(type_of(*init(no_res, true), bypassed.reg), RTM_NODE_TYPE_BURIED) << "early";
    bypassed.atom->set_modifiable(false);
    EXPECT_EQ(type_of(*init(no_res), bypassed.reg), RTM_NODE_TYPE_FF) << "not modifiable";
}

TEST_F(RtmDrixSlot, ClockSourcesAsTerminals)
{
    TDB_NODE* clk_pin = pin("clk_pad", true);
    TDB_NODE* leaf = node("leaf", 0, nullptr);
    const LUT gate = lut("gate");
    const FF r = ff("r");
    // The clock runs from the pin through the leaf node and the LUT to the flip-flop. The leaf
    // belongs to no cell, the LUT adds an input and an output, and so three different kinds of
    // clock node lie between the two ends.
    edge(clk_pin, leaf);
    edge(leaf, gate.in);
    edge(gate.out, r.clk);
    // The analysis must come after the edges, since the clock has to travel along them to reach
    // the nodes examined below.
    add_clock_engine(clk_pin);

    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    struct CASE
    {
        bool all, oterm;
        RTM_NODE_TYPE leaf, gate_in, gate_out;
    };
    const CASE cases[] = {
        {true, true, RTM_NODE_TYPE_B_TERMINAL, RTM_NODE_TYPE_I_TERMINAL, RTM_NODE_TYPE_O_TERMINAL},
        {false, true, RTM_NODE_TYPE_UNKNOWN, RTM_NODE_TYPE_UNKNOWN, RTM_NODE_TYPE_O_TERMINAL},
        {true, false, RTM_NODE_TYPE_B_TERMINAL, RTM_NODE_TYPE_I_TERMINAL, RTM_NODE_TYPE_O_TERMINAL},
        {false, false, RTM_NODE_TYPE_UNKNOWN, RTM_NODE_TYPE_UNKNOWN, RTM_NODE_TYPE_UNKNOWN},
    };
    for (const CASE& c : cases) {
        RTM_CFG::RTM_TREAT_ALL_CLOCK_SOURCES_AS_TERMINALS.m_value = c.all;
        RTM_CFG::RTM_TREAT_OTERM_CLOCK_SOURCES_AS_TERMINALS.m_value = c.oterm;
        const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = init(cap);
        EXPECT_EQ(type_of(*mgr, leaf), c.leaf) << c.all << c.oterm;
        EXPECT_EQ(type_of(*mgr, gate.in), c.gate_in) << c.all << c.oterm;
        EXPECT_EQ(type_of(*mgr, gate.out), c.gate_out) << c.all << c.oterm;
        EXPECT_EQ(type_of(*mgr, r.clk), RTM_NODE_TYPE_UNKNOWN) << "a flip-flop's own clock input";
        EXPECT_EQ(type_of(*mgr, clk_pin), RTM_NODE_TYPE_O_TERMINAL) << "a pin";
    }
    // Both options are left switched on for later tests, whatever the last row set.
    RTM_CFG::RTM_TREAT_ALL_CLOCK_SOURCES_AS_TERMINALS.m_value = true;
    RTM_CFG::RTM_TREAT_OTERM_CLOCK_SOURCES_AS_TERMINALS.m_value = true;

    // An I/O PLL's output is a terminal without any clock.
    CDB_ATOM_NODE* pll = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "pll");
    // The atom is created with the LUT kind on purpose: the trait has to be enough. The node is
    // added after the analysis and has no edges, so no clock can reach it.
    pll->set_trait(CDB_ATOM_TRAIT_IOPLL, true);
    TDB_NODE* pll_out = cell_node(pll, "out", 0);
    m_tdb.set_node_oterm(pll_out, m_atoms.add_oterm(pll, DB_OPORT_COMBOUT, 0, "o"));
    EXPECT_EQ(type_of(*init(cap), pll_out), RTM_NODE_TYPE_O_TERMINAL);
}

// ---------------------------------------------------------------------------
// Slots
// ---------------------------------------------------------------------------

TEST_F(RtmDrixSlot, FlipFlopSlots)
{
    // The flip-flop is given a location because get_global_id() below has to return exactly this
    // site.
    const FF r = ff("r", true, static_cast<int>(m_device.get_ff_site(1, 0, 3)));
    const LUT sink = lut("sink");
    edge(r.q, sink.in);
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = init(cap);

    const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(r.reg), *mgr);
    EXPECT_EQ(slot.get_type(), RTM_NODE_TYPE_FF);
    EXPECT_EQ(slot.get_id(), r.q->get_id());
    EXPECT_FALSE(slot.is_drix_placeholder());
    // The key consists of atom id, port type and index. It names the register by its output term
    // and not by a node, so it can be compared between slots without looking at either netlist.
    EXPECT_TRUE(slot.get_invariant_oterm() ==
                (RTM_INVARIANT_OTERM{static_cast<unsigned int>(r.atom->get_id()), 10, 0}));
    EXPECT_EQ(slot.get_atom_node(*mgr), r.atom);
    EXPECT_EQ(slot.get_oterm_safe(*mgr), r.atom->get_output_term_by_type(DB_OPORT_REG_OUT));
    EXPECT_EQ(slot.get_iterm_safe(*mgr), nullptr);
    EXPECT_EQ(slot.get_keeper_site(*mgr), RNL_NODE_P(r.reg));
    EXPECT_EQ(slot.num_registers(*mgr), 1);
    EXPECT_EQ(slot.get_global_id(*mgr), m_device.get_ff_site(1, 0, 3));
    EXPECT_TRUE(slot.is_original_ff_register());
    // The site of a flip-flop is a placement location and no routing element. The safe query
    // answers with the illegal gid, while the strict one treats the question as an error.
    EXPECT_EQ(slot.get_re_gid_safe(), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(internal_error_text([&] { slot.get_re_gid(); }), "is_dev_global_id()");
    EXPECT_EQ(slot.get_anchor_node_no_id(*mgr), RNL_NODE_P(r.q));
    // The slot from its anchor is the same slot.
    const RTM_DRIX_SLOT by_id = mgr->get_slot_from_slot_id(slot.get_id());
    EXPECT_EQ(by_id.get_id(), slot.get_id());
    EXPECT_TRUE(by_id.get_invariant_oterm() == slot.get_invariant_oterm());
    // No clock-enable loop-back node: an empty slot.
    const RTM_DRIX_SLOT none = slot.get_ce_loop_from_ff(*mgr);
    EXPECT_EQ(none.get_id(), -1);
    EXPECT_EQ(none.get_type(), RTM_NODE_TYPE_UNKNOWN);
    EXPECT_TRUE(mgr->is_registerable(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(r.reg)));
    // The capacity can be asked from either end of the slot: through the register as keeper or
    // through the output node as anchor.
    EXPECT_EQ(mgr->get_reg_capacity(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(r.reg), cap), 1u);
    EXPECT_EQ(mgr->get_reg_capacity(RTM_DRIX_NODE_TRAIT_ANCHOR, RNL_NODE_P(r.q), cap), 1u);

    // The constructor checks that the node fits the trait: an output node is no keeper, trait 5
    // does not exist, and a LUT input is no anchor here.
    EXPECT_EQ(internal_error_text([&] { RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(r.q), *mgr); }),
              "drix_slot_mgr.is_node_keeper_site(node)");
    EXPECT_EQ(internal_error_text([&] { RTM_DRIX_SLOT(static_cast<RTM_DRIX_NODE_TRAIT>(5), RNL_NODE_P(r.q), *mgr); }),
              "Unknown DRIX trait 5");
    EXPECT_EQ(internal_error_text([&] { RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_ANCHOR, RNL_NODE_P(sink.in), *mgr); }),
              "is_node_anchor_site(anchor)");
    // The id of the register node is not a slot id, since slots are numbered by their anchors. The
    // id -1 is accepted and gives the empty slot.
    EXPECT_EQ(internal_error_text([&] { mgr->get_slot_from_slot_id(r.reg->get_id()); }),
              "is_node_anchor_site(anchor_node)");
    EXPECT_EQ(mgr->get_slot_from_slot_id(-1).get_type(), RTM_NODE_TYPE_UNKNOWN);
}

TEST_F(RtmDrixSlot, PlaceholderFlipFlops)
{
    const FF marked = ff("marked");
    // This element kind turns the flip-flop into a placeholder. It has no location in the routing
    // fabric; with one it would become a pre-placed routing register, as the next test shows.
    marked.atom->set_element_kind(401);
    const RTM_NODE_CAPACITY_EARLY_RTM early(&m_atoms);
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = init(early);
    const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(marked.reg), *mgr);
    EXPECT_EQ(slot.get_type(), RTM_NODE_TYPE_FF);
    EXPECT_TRUE(slot.is_drix_placeholder());
    // A placeholder holds the policy's placeholder count but is not
    // registerable.
    EXPECT_FALSE(mgr->is_registerable(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(marked.reg)));
    EXPECT_EQ(mgr->get_reg_capacity(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(marked.reg), early), 1u);
    const RTM_NODE_CAPACITY_TORVEX10 placed(nullptr, nullptr);
    // How many registers a placeholder holds is up to the policy: the early one answers 1, the
    // placed-design one 0. The slot is the same in both cases.
    EXPECT_EQ(mgr->get_reg_capacity(RTM_DRIX_NODE_TRAIT_ANCHOR, RNL_NODE_P(marked.q), placed), 0u);

    // The option is checked when a slot is built. The manager initialised earlier stays usable,
    // but making a placeholder slot from it now fails.
    RTM_CFG::RTM_SUPPORT_PLACEHOLDER_DRIX.m_value = false;
    EXPECT_EQ(internal_error_text([&] { RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(marked.reg), *mgr); }),
              "RTM_CFG::RTM_SUPPORT_PLACEHOLDER_DRIX");
    RTM_CFG::RTM_SUPPORT_PLACEHOLDER_DRIX.m_value = true;
}

// A flip-flop placed in a routing-fabric register site: its register node is
// an RE keeper anchored at the routing element of its gid.
TEST_F(RtmDrixSlot, PrePlacedRoutingRegisters)
{
    unsigned int gid = 0;
    TDB_NODE* site = re(DEV_RE_KIND_WIRE, true, &gid);
    // The location of the flip-flop is the gid of the routing element, and its output drives that
    // element's node. The initialisation uses the gid to link the atom with the site.
    const FF placed = ff("placed", true, static_cast<int>(gid));
    placed.atom->set_element_kind(401);
    edge(placed.q, site);
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = init(cap);

    EXPECT_EQ(mgr->get_drix_atom_from_gid(gid), placed.atom);
    EXPECT_EQ(type_of(*mgr, placed.reg), RTM_NODE_TYPE_RE);
    EXPECT_EQ(type_of(*mgr, site), RTM_NODE_TYPE_UNKNOWN) << "the routing element is only the anchor";
    const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(placed.reg), *mgr);
    // The slot takes its id from the routing-element node and not from the output node q, which
    // would be the anchor of an ordinary flip-flop.
    EXPECT_EQ(slot.get_id(), site->get_id());
    EXPECT_EQ(slot.get_re_gid(), gid);
    EXPECT_TRUE(slot.is_drix_pre_placed());
    EXPECT_TRUE(slot.is_original_ff_register());
    EXPECT_EQ(slot.get_atom_node(*mgr), placed.atom);
    EXPECT_EQ(slot.get_anchor_node_no_id(*mgr), RNL_NODE_P(site));
    EXPECT_EQ(slot.get_partial_suffix(*mgr, true), "I_" + std::to_string(gid));
    // The initialisation has already recorded an atom for this gid. A gid holds one atom only, so
    // even the same atom may not be entered again.
    EXPECT_EQ(internal_error_text([&] { mgr->insert_drix_atom_from_gid(gid, placed.atom); }),
              "!m_re_gid_to_atom_node_hash.exists(gid)");

    // A routing slot whose gid holds no atom falls back to the keeper's atom.
    const FF other = ff("other");
    edge(other.q, site);
    TDB_NODE* free_re = re(DEV_RE_KIND_WIRE, true);
    edge(site, free_re);
    // A second manager is needed because the nodes added above did not exist when the first one
    // was initialised.
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr2 = init(cap);
    const RTM_DRIX_SLOT free_slot(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(free_re), *mgr2);
    EXPECT_FALSE(free_slot.is_drix_pre_placed());
    // The gid has no atom and the routing element belongs to no cell, so the fallback finds
    // nothing either. Null is a regular answer here and means a free site, which matches the
    // register count of 0.
    EXPECT_EQ(free_slot.get_atom_node(*mgr2), nullptr);
    EXPECT_EQ(free_slot.num_registers(*mgr2), 0);
}

TEST_F(RtmDrixSlot, LoopBackAndFeedbackNodes)
{
    // r1's register feeds its clock-enable loop-back node (the anchor) in
    // front of its output node; r2 has an ordinary output node and a
    // Q-feedback node reached from one of its internal nodes.
    const FF r1 = ff("r1", false);
    TDB_NODE* ce_loop = cell_node(r1.atom, "ce_loop", 0);
    TDB_NODE* q1 = cell_node(r1.atom, "q", 0);
    m_tdb.set_node_oterm(q1, r1.atom->get_output_term_by_type(DB_OPORT_REG_OUT));
    edge(r1.reg, ce_loop);
    edge(ce_loop, q1);
    const FF r2 = ff("r2");
    TDB_NODE* inner = cell_node(r2.atom, "inner", 0);
    TDB_NODE* qfbk = cell_node(r2.atom, "qfbk", 0);
    edge(inner, qfbk);
    edge(qfbk, r2.d, SYN);

    // The init() helper cannot be used here: the loop-back and feedback nodes have to be announced
    // between construction and initialisation, because the classification picks its anchors with
    // their help.
    RTM_DRIX_SLOT_MGR mgr(&m_view, false, nullptr, nullptr, nullptr, nullptr);
    const unsigned int id1 = static_cast<unsigned int>(r1.atom->get_id());
    const unsigned int id2 = static_cast<unsigned int>(r2.atom->get_id());
    // The key combines the atom id with one of the two extra port types, so the slot can still be
    // traced back to its flip-flop although the node has no output term.
    mgr.add_ce_loop_drix_node(RNL_NODE_P(ce_loop), {id1, RTM_INVARIANT_OTERM::ce_loop_type, 0});
    mgr.add_qfbk_drix_node(RNL_NODE_P(qfbk), {id2, RTM_INVARIANT_OTERM::qfbk_type, 0},
                           r2.atom->get_input_term_by_type(DB_IPORT_D));
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    mgr.initialize_rtm_drix_slot_info(&m_tdb, cap, &m_atoms);

    EXPECT_EQ(type_of(mgr, r1.reg), RTM_NODE_TYPE_FF);
    // This node carries no register flag. It becomes a keeper because it feeds the announced
    // feedback node, which is then its anchor.
    EXPECT_EQ(type_of(mgr, inner), RTM_NODE_TYPE_FF);
    EXPECT_TRUE(mgr.is_qfbk_iterm(r2.atom->get_input_term_by_type(DB_IPORT_D)));

    const RTM_DRIX_SLOT loop(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(r1.reg), mgr);
    // The register reaches both the loop-back node and, behind it, the output node. The nearer,
    // announced one becomes the anchor and gives the slot its id.
    EXPECT_EQ(loop.get_id(), ce_loop->get_id());
    EXPECT_EQ(loop.get_invariant_oterm().m_type, RTM_INVARIANT_OTERM::ce_loop_type);
    EXPECT_EQ(loop.get_oterm_safe(mgr), nullptr);
    EXPECT_EQ(loop.get_atom_node(mgr), r1.atom);
    EXPECT_EQ(loop.get_partial_suffix(mgr, true), "ce_loop");
    EXPECT_EQ(loop.get_anchor_node_no_id(mgr), RNL_NODE_P(ce_loop));
    // The extra types stand for no real port. The strict query therefore fails with the key
    // spelled out, where get_oterm_safe() above returns null.
    EXPECT_EQ(internal_error_text([&] { loop.get_invariant_oterm().get_oterm(mgr); }),
              "Asking for oterm for ce_loop: r1:CE_LOOP:0");

    const RTM_DRIX_SLOT feedback(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(inner), mgr);
    EXPECT_TRUE(feedback.is_ff_qfbk());
    EXPECT_EQ(feedback.get_oterm_safe(mgr), nullptr) << "the slot has an atom, but no output term";
    EXPECT_EQ(feedback.get_atom_node(mgr), r2.atom);
    EXPECT_EQ(feedback.get_partial_suffix(mgr, false), "qfbk");

    // From r2's ordinary slot to its Q-feedback slot.
    const RTM_DRIX_SLOT ordinary(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(r2.reg), mgr);
    EXPECT_EQ(ordinary.get_partial_suffix(mgr, true), "");
    // The search goes from the slot's key to the feedback key of the same atom, and from there to
    // the slot anchored at the feedback node.
    const RTM_DRIX_SLOT found = ordinary.get_qfbk_from_ff(mgr);
    EXPECT_EQ(found.get_id(), qfbk->get_id());
    EXPECT_EQ(found.get_type(), RTM_NODE_TYPE_FF);
    EXPECT_TRUE(found.is_ff_qfbk());
    EXPECT_EQ(ordinary.get_ce_loop_from_ff(mgr).get_id(), -1);
    // The search may start only from a slot whose key has the register output type. The slot of r1
    // is keyed by the loop-back type and is refused, even though it belongs to a flip-flop.
    EXPECT_EQ(internal_error_text([&] { loop.get_qfbk_from_ff(mgr); }), "m_type == DB_OPORT_REG_OUT");
}

TEST_F(RtmDrixSlot, FreeFlipFlopSlots)
{
    RTM_CFG::RTM_USE_FREE_FF_AFTER_LUT_IN_POST_FIT_RETIMER.m_value = true;
    const LUT l = lut("l", static_cast<int>(m_device.get_lut_site(1, 0, 7)));
    const LUT no_ff = lut("no_ff", static_cast<int>(m_device.get_lut_site(2, 0, 7)));
    const CDB_ATOM_OTERM* out = l.atom->get_output_term_by_type(DB_OPORT_COMBOUT);
    // Only the first LUT gets a mapping for its output. The second is set up in the same way
    // otherwise, so the missing mapping explains why it stays UNKNOWN.
    A2C_INTERFACE::create_instance()->set_atom_mapping(out, {KSYM::use(4, "b1leout[0]")});
    const RTM_LUTCELL_OTERM_TO_FREE_FF map(&m_atoms, m_device.get_die_info()->get_dygr_die_info());
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, &map);
    // The same map goes to the policy and to the manager: the policy answers for the capacity, the
    // manager for the type and the gid of the free flip-flop.
    RTM_DRIX_SLOT_MGR mgr(&m_view, false, nullptr, &map, nullptr, nullptr);
    mgr.initialize_rtm_drix_slot_info(&m_tdb, cap, &m_atoms);

    EXPECT_EQ(type_of(mgr, l.out), RTM_NODE_TYPE_FREE_FF);
    EXPECT_EQ(type_of(mgr, no_ff.out), RTM_NODE_TYPE_UNKNOWN);
    const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(l.out), mgr);
    const unsigned int ff_gid = m_device.get_ff_site(1, 0, 10);
    // The LUT output is keeper and anchor at once, so the slot id is its own node id. The global
    // id, by contrast, is that of the flip-flop site found through the map and not that of the
    // LUT.
    EXPECT_EQ(slot.get_id(), l.out->get_id());
    EXPECT_EQ(slot.get_global_id(mgr), ff_gid);
    EXPECT_EQ(slot.get_oterm_safe(mgr), out);
    EXPECT_EQ(slot.get_string(mgr), "l:COMBOUT:0 [FREE_FF]");
    EXPECT_EQ(slot.get_partial_suffix(mgr, true), "out");
    // The short form has only the port name. The long form adds the location, which tells where
    // the free flip-flop is.
    EXPECT_EQ(slot.get_partial_suffix(mgr, false), "out_" + m_device.get_location_string(ff_gid));
    EXPECT_EQ(mgr.get_reg_capacity(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(l.out), cap), 1u);
    EXPECT_TRUE(mgr.is_registerable(RTM_DRIX_NODE_TRAIT_ANCHOR, RNL_NODE_P(l.out)));
    // Capacity and content are different things: the site can take one register but holds none
    // yet.
    EXPECT_EQ(slot.num_registers(mgr), 0);
    EXPECT_EQ(slot.get_re_gid_safe(), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(internal_error_text([&] { slot.get_re_gid(); }), "is_dev_global_id()");
    // Without a map the manager knows no free flip-flop gid.
    EXPECT_EQ(slot.get_global_id(RTM_DRIX_SLOT_MGR(&m_view, false, nullptr, nullptr, nullptr, nullptr)),
              DEV_ILLEGAL_GLOBAL_ID);
    // The option and the mapping instance are shared by the whole process, so both are taken back
    // before the next test.
    RTM_CFG::RTM_USE_FREE_FF_AFTER_LUT_IN_POST_FIT_RETIMER.m_value = false;
    A2C_INTERFACE::destroy_instance();
}

// ---------------------------------------------------------------------------
// Initialisation
// ---------------------------------------------------------------------------

TEST_F(RtmDrixSlot, ReinitialisationKeepsTypesUntilCleared)
{
    // This node suits the test because its type depends on an option: RE with RTM_LIM_IS_NOT_DRIX
    // and UNKNOWN without. A changed option thus shows whether a type was worked out again or
    // kept.
    TDB_NODE* lim = re(static_cast<DEV_RE_KIND>(279), false);
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    RTM_DRIX_SLOT_MGR mgr(&m_view, false, nullptr, nullptr, nullptr, nullptr);
    RTM_CFG::RTM_LIM_IS_NOT_DRIX.m_value = true;
    mgr.initialize_rtm_drix_slot_info(&m_tdb, cap, &m_atoms);
    EXPECT_EQ(type_of(mgr, lim), RTM_NODE_TYPE_RE);
    RTM_CFG::RTM_LIM_IS_NOT_DRIX.m_value = false;
    mgr.initialize_rtm_drix_slot_info(&m_tdb, cap, &m_atoms);
    EXPECT_EQ(type_of(mgr, lim), RTM_NODE_TYPE_RE) << "the first classification stays";
    // Clearing is the only step in this test that makes the manager forget a type. A caller who
    // changes an option has to clear before initialising again, or the old types stay in force.
    mgr.clear_all_tdb_node_to_drix_info();
    EXPECT_EQ(type_of(mgr, lim), RTM_NODE_TYPE_UNKNOWN);
    mgr.initialize_rtm_drix_slot_info(&m_tdb, cap, &m_atoms);
    EXPECT_EQ(type_of(mgr, lim), RTM_NODE_TYPE_UNKNOWN);

    // A copy has its own tables.
    RTM_DRIX_SLOT_MGR copy(mgr);
    // The copy is emptied and the original must keep its full size, which would fail if the two
    // shared their tables.
    copy.clear_all_tdb_node_to_drix_info();
    EXPECT_EQ(copy.node_types().size(), 0u);
    EXPECT_EQ(mgr.node_types().size(), static_cast<size_t>(m_tdb.get_node_count()));
    EXPECT_EQ(internal_error_text([&] { mgr.initialize_rtm_drix_slot_info(nullptr, cap, &m_atoms); }),
              "tdb_netlist != nullptr");
}

TEST_F(RtmDrixSlot, EmptyViewAndDumps)
{
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = init(cap);
    // Without any node the three tables still have one entry each, while the number of slot ids is
    // 0. The table size is therefore no measure of the number of nodes.
    EXPECT_EQ(mgr->node_types().size(), 1u);
    EXPECT_EQ(mgr->anchor_to_keeper().size(), 1u);
    EXPECT_EQ(mgr->keeper_to_anchor().size(), 1u);
    EXPECT_EQ(mgr->get_num_slot_ids(), 0u);

    const std::string prefix = ::testing::TempDir() + "rtm_drix_slot_dump_" + std::to_string(getpid());
    // A file left over from an earlier run would make the checks for existence meaningless, so
    // both names are removed first. The process id in the prefix keeps runs at the same time
    // apart.
    std::remove((prefix + ".tdb.xml").c_str());
    std::remove((prefix + ".rtm.xml").c_str());
    mgr->dump_netlists(prefix.c_str());
    EXPECT_TRUE(std::ifstream(prefix + ".tdb.xml").good());
    // The manager was made without a retiming netlist, so only the host dump may appear. The
    // second manager below gets one and has to write both files.
    EXPECT_FALSE(std::ifstream(prefix + ".rtm.xml").good());

    RTM_CORNER_MGR corners(nullptr, true, nullptr);
    // The number of corners is a static setting of the delay type. It is set from the corner
    // manager before the netlist is constructed.
    MC_MICRO_DELAYS::s_num_corners = corners.get_num_corners();
    RTM_NETLIST rtm(&corners, nullptr);
    rtm.initialize(&m_tdb);
    RNL_NETLIST rtm_view(&m_tdb, &rtm);
    RTM_DRIX_SLOT_MGR rtm_mgr(&rtm_view, false, &rtm, nullptr, nullptr, nullptr);
    rtm_mgr.initialize_rtm_drix_slot_info(&m_tdb, cap, &m_atoms);
    rtm_mgr.dump_netlists(prefix.c_str());
    EXPECT_TRUE(std::ifstream(prefix + ".rtm.xml").good());
}

// A policy whose input-term query fails with a standard exception, as a
// range check would inside the parallel pass.
class THROWING_CAPACITY : public RTM_NODE_CAPACITY_NO_RES
{
public:
    THROWING_CAPACITY() : RTM_NODE_CAPACITY_NO_RES(false) {}
    unsigned int get_iterm_register_capacity(const CDB_ATOM_ITERM*) const override
    {
        throw std::out_of_range("index 7 beyond 3");
    }
};

TEST_F(RtmDrixSlot, StandardExceptionsOfTheNodePassBecomeInternalErrors)
{
    // Each LUT brings an input node, so the query is made and throws. The text of the exception
    // has to survive unchanged in the internal error.
    for (int i = 0; i < 3; ++i) lut("l" + std::to_string(i));
    const THROWING_CAPACITY cap;
    RTM_DRIX_SLOT_MGR mgr(&m_view, false, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(internal_error_text([&] { mgr.initialize_rtm_drix_slot_info(&m_tdb, cap, &m_atoms); }),
              "index 7 beyond 3");
}

// ---------------------------------------------------------------------------
// Texts and conversion records
// ---------------------------------------------------------------------------

// The placed-design policy, with one register on flip-flop data inputs.
class D_INPUT_CAPACITY : public RTM_NODE_CAPACITY_TORVEX10
{
public:
    D_INPUT_CAPACITY() : RTM_NODE_CAPACITY_TORVEX10(nullptr, nullptr) {}
    unsigned int get_iterm_register_capacity(const CDB_ATOM_ITERM* iterm) const override
    {
        return iterm->get_port_type() == DB_IPORT_D ? 1 : 0;
    }
};

TEST_F(RtmDrixSlot, SlotTexts)
{
    const FF r = ff("top|r");
    TDB_NODE* out_pin = pin("out_pad", false);
    TDB_NODE* in_pin = pin("in_pad", true);
    edge(r.q, out_pin);
    edge(in_pin, r.d, SYN);
    TDB_NODE* site = re(DEV_RE_KIND_WIRE, true);
    edge(r.q, site);
    CDB_ATOM_NODE* ram = m_atoms.create_atom(CDB_ATOM_KIND_RAM, "ram");
    TDB_NODE* buried = cell_node(ram, "buried", TDB_NODE_FLAG_REG);
    edge(buried, out_pin);
    const D_INPUT_CAPACITY cap;
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = init(cap);
    auto slot = [&](const TDB_NODE* keeper) {
        return RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(keeper), *mgr);
    };

    const RTM_DRIX_SLOT empty;
    EXPECT_EQ(empty.get_string(*mgr), "??? [UNKNOWN]");
    EXPECT_EQ(empty.get_detailed_string(*mgr), "??? [UNKNOWN]");
    // With an output term the text is atom, port and index, followed by the type. The detailed
    // form puts the name of the keeper node in front and the short form in angle brackets.
    EXPECT_EQ(slot(r.reg).get_string(*mgr), "top|r:REG_OUT:0 [FF]");
    EXPECT_EQ(slot(r.reg).get_detailed_string(*mgr), "top|r|reg <top|r:REG_OUT:0 [FF]>");
    // An input slot has an atom but no output term, so the atom name stands alone.
    EXPECT_EQ(slot(r.d).get_string(*mgr), "top|r [ITERM]");
    EXPECT_EQ(slot(r.d).get_detailed_string(*mgr), "top|r|d <top|r [ITERM]>");
    // Without an output term to name it, the slot is printed by its node name in square brackets.
    EXPECT_EQ(slot(buried).get_string(*mgr), "[ram|buried] [BURIED]");
    EXPECT_EQ(slot(out_pin).get_string(*mgr), "[out_pad|pad] [B_TERMINAL]");
    // This pin has an output term and so gets the port form, unlike the output pin above, which is
    // shown by its node name.
    EXPECT_EQ(slot(in_pin).get_string(*mgr), "in_pad:CARRY_OUT:0 [O_TERMINAL]");
    EXPECT_EQ(slot(r.d).get_partial_suffix(*mgr, true), "d");
    EXPECT_EQ(slot(buried).get_partial_suffix(*mgr, false), "");
    // An empty slot has a printable text but no suffix. The error gives the type both as a number
    // and as text.
    EXPECT_EQ(internal_error_text([&] { empty.get_partial_suffix(*mgr, true); }),
              "Unexpected node type 0: ??? [UNKNOWN]");

    // A pre-placed routing slot on gid 1234 (a hint; the atom is recorded
    // for the gid).
    RTM_DRIX_SLOT_MGR with_atom(*mgr);
    with_atom.insert_drix_atom_from_gid(1234, r.atom);
    RTM_DRIX_SLOT pre_placed;
    // The gid is passed in directly and differs from the one registered for the node. The texts
    // below show 1234, so the argument wins over the node's own gid.
    pre_placed.init_drix_slot_from_anchor_node(RNL_NODE_P(site), nullptr, nullptr, nullptr, 1234, with_atom);
    const std::string location = m_device.get_location_string(1234);
    EXPECT_EQ(pre_placed.get_string(with_atom), "1234:" + location + " [RE-PRE_PLACED]");
    EXPECT_EQ(pre_placed.get_detailed_string(with_atom), site->get_name() + " <1234:" + location + " [RE-PRE_PLACED]>");
    // The flag chooses between two ways of naming the place: true gives the gid with "I_" in
    // front, false gives the location text.
    EXPECT_EQ(pre_placed.get_partial_suffix(with_atom, true), "I_1234");
    EXPECT_EQ(pre_placed.get_partial_suffix(with_atom, false), location);
    EXPECT_EQ(pre_placed.get_atom_node(with_atom), r.atom);
}

TEST(RtmDrixSlotRecords, DelaysAndConversionText)
{
    RTM_DRIX_DELAYS delays;
    const int host[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    delays.set_delays_from_host_order(host);
    // The host values are reordered and not just copied: the first four stored values come from
    // host positions 4, 6, 7 and 5, the last four from positions 0, 2, 3 and 1.
    EXPECT_EQ(std::vector<int>(delays.m_delays, delays.m_delays + 8), (std::vector<int>{5, 7, 8, 6, 1, 3, 4, 2}));

    // From a host edge: the view's eight values (max rise 10, max fall 20,
    // min rise 30, min fall 40) and the unateness bits.
    TDB_NETLIST nl;
    const TDB_CORNER* corner = nl.add_corner("slow");
    TDB_NODE* a = nl.create_node("a", 0);
    TDB_NODE* b = nl.create_node("b", 0);
    TDB_EDGE* e = nl.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    e->set_4_delays(10, 30, 20, 40, corner);
    e->set_unateness(CDB_UNATENESS_NEG);
    const RTM_DRIX_DELAYS from_edge(e, corner);
    // Each of the four edge values fills two neighbouring places: min rise 30, min fall 40, max
    // rise 10 and max fall 20. The minimum values come first, as in the reordering above.
    EXPECT_EQ(std::vector<int>(from_edge.m_delays, from_edge.m_delays + 8),
              (std::vector<int>{30, 30, 40, 40, 10, 10, 20, 20}));
    EXPECT_EQ(from_edge.m_unateness, 1);
    // A missing edge is allowed and leaves the unset marker in the delays. As a signed number this
    // is -2147483647, the value seen in the first conversion text below.
    const RTM_DRIX_DELAYS none(nullptr, corner);
    EXPECT_EQ(none.m_delays[3], static_cast<int>(0x80000001u));

    RNL_NETLIST view(&nl, nullptr);
    // An uninitialised manager is enough, because the conversion text needs no slot tables.
    const RTM_DRIX_SLOT_MGR mgr(&view, false, nullptr, nullptr, nullptr, nullptr);
    RTM_DRIX_CONVERT_INFO info;
    info.m_clk_re_hop_id = 7;
    info.m_flags = RTM_DRIX_CONVERT_INFO::FLAG_WAS_REG | RTM_DRIX_CONVERT_INFO::FLAG_BECOMES_REG;
    EXPECT_EQ(info.get_string(mgr), ": reg=Y->Y clk_re_hop_id=7 invert=N delay=<POS: -2147483647 -2147483647 "
                                    "-2147483647 -2147483647 -2147483647 -2147483647 -2147483647 -2147483647>");
    // Replaces both register flags, so the text changes to N->N, and inversion is shown as Y. The
    // new node adds the part after the arrow, which is left out while the pointer is null.
    info.m_flags = RTM_DRIX_CONVERT_INFO::FLAG_CLOCK_INVERTED;
    info.m_delays = from_edge;
    info.m_new_tdb_node = b;
    EXPECT_EQ(info.get_string(mgr), ": reg=N->N clk_re_hop_id=7 invert=Y delay=<NEG: 30 30 40 40 10 10 20 20> => b");
}

// ---------------------------------------------------------------------------
// Bundled designs
// ---------------------------------------------------------------------------

// The slot model of a bundled design as text: one line per keeper (id, type,
// anchor id).
std::string l_tables(const RTM_DRIX_SLOT_MGR& mgr)
{
    // UNKNOWN nodes are left out, and ids rise from line to line, so two equal texts mean the same
    // keepers with the same types and anchors.
    std::ostringstream out;
    for (size_t id = 0; id < mgr.node_types().size(); ++id)
        if (mgr.node_types()[id] != RTM_NODE_TYPE_UNKNOWN)
            out << id << ' ' << static_cast<int>(mgr.node_types()[id]) << ' '
                << mgr.keeper_to_anchor().get(static_cast<unsigned int>(id)) << '\n';
    return out.str();
}

// Sets up a bundled design with its timing data and makes it current for as long as the object
// lives. The timing member is declared after the design and is therefore destroyed before it.
struct BUNDLED
{
    std::unique_ptr<DESIGN> design;
    DESIGN_TIMING timing;

    explicit BUNDLED(const char* name)
    {
        design = blif_import(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name, BLIF_IMPORT_OPTIONS{}, nullptr);
        timing = design_build_timing(*design);
        DMGR_UTILITY::set_current_device(design->device.get());
        sta_get_db_mgr()->set_current(timing.netlist.get(), timing.engine.get());
    }
    // Runs before the members are destroyed, so the global managers never point to a netlist, an
    // engine or a device that is already gone.
    ~BUNDLED()
    {
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        DMGR_UTILITY::set_current_device(nullptr);
    }
};

TEST(RtmDrixSlotDesigns, BothViewsClassifyABundledDesignAlike)
{
    BUNDLED b("s298.blif");
    TDB_NETLIST* tdb = b.timing.netlist.get();
    b.design->atoms->assign_instance_names();
    // The routes are expanded in the host netlist before either view is made, so the retiming
    // netlist is initialised from the expanded nodes and both views have the same node ids.
    rtm_test_expand_routes(tdb, b.design->atoms.get());
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    RNL_NETLIST host_view(tdb, nullptr);
    RTM_DRIX_SLOT_MGR host_mgr(&host_view, false, nullptr, nullptr, nullptr, nullptr);
    host_mgr.initialize_rtm_drix_slot_info(tdb, cap, b.design->atoms.get());

    RTM_CORNER_MGR corners(nullptr, true, nullptr);
    MC_MICRO_DELAYS::s_num_corners = corners.get_num_corners();
    RTM_NETLIST rtm(&corners, nullptr);
    rtm.initialize(tdb);
    // The routing elements are expanded in both netlists: their host nodes'
    // gids are the retiming nodes' gids as well.
    for (int id = 0; id < tdb->get_node_count(); ++id) {
        const TDB_NODE* n = tdb->get_node(id);
        if (n != nullptr && tdb->get_re_gid_for_node(n) != DEV_ILLEGAL_GLOBAL_ID)
            rtm.register_tdb_node_with_re_gid(n, tdb->get_re_gid_for_node(n));
    }
    // Set before the second manager is initialised, so that its view already sees the retiming
    // netlist as expanded while it classifies.
    rtm.set_res_expanded(true);
    RNL_NETLIST rtm_view(tdb, &rtm);
    RTM_DRIX_SLOT_MGR rtm_mgr(&rtm_view, false, &rtm, nullptr, nullptr, nullptr);
    rtm_mgr.initialize_rtm_drix_slot_info(tdb, cap, b.design->atoms.get());

    const std::string tables = l_tables(host_mgr);
    // Comparing the texts checks keepers, types and anchors at once. It works only because a node
    // has the same id in both views.
    EXPECT_EQ(tables, l_tables(rtm_mgr));
    // Every flip-flop is an FF keeper; the routed connections give RE slots.
    int ffs = 0, res = 0;
    for (RTM_NODE_TYPE t : host_mgr.node_types()) {
        ffs += t == RTM_NODE_TYPE_FF;
        res += t == RTM_NODE_TYPE_RE;
    }
    int atoms_ff = 0;
    for (const CDB_ATOM_NODE* a : b.design->atoms->nodes()) atoms_ff += a->is_ff();
    // Equality is stricter than a lower bound: a flip-flop that came out as BURIED or as RE would
    // make the count fall short.
    EXPECT_EQ(ffs, atoms_ff);
    EXPECT_GT(res, 0);
    // Every keeper's slot can be built and printed through either view.
    for (size_t id = 0; id < host_mgr.node_types().size(); ++id) {
        if (host_mgr.node_types()[id] == RTM_NODE_TYPE_UNKNOWN) continue;
        // Each slot is built with the view and the manager that belong together, from the same
        // node id on both sides. The detailed text also covers the names, which the tables above
        // do not.
        const RTM_DRIX_SLOT a(RTM_DRIX_NODE_TRAIT_KEEPER, host_view.find_node(static_cast<int>(id)), host_mgr);
        const RTM_DRIX_SLOT c(RTM_DRIX_NODE_TRAIT_KEEPER, rtm_view.find_node(static_cast<int>(id)), rtm_mgr);
        EXPECT_EQ(a.get_detailed_string(host_mgr), c.get_detailed_string(rtm_mgr));
    }
}

// The single-thread run (INI off) writes its tables to a file; the parallel
// run in this process must give the same text.
TEST(RtmDrixSlotDesigns, ParallelAndSingleThreadRunsAgree)
{
    const char* out_env = "RTM_DRIX_SLOT_TABLES";
    // Shared by parent and child, so that the two runs differ in the INI setting only.
    auto tables_of_largest = [] {
        BUNDLED b("s9234.blif");
        const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
        RNL_NETLIST view(b.timing.netlist.get(), nullptr);
        RTM_DRIX_SLOT_MGR mgr(&view, false, nullptr, nullptr, nullptr, nullptr);
        mgr.initialize_rtm_drix_slot_info(b.timing.netlist.get(), cap, b.design->atoms.get());
        return l_tables(mgr);
    };
    // The child starts the same test, has to stop here after writing its tables, and must not go
    // on to start a child of its own.
    if (rtm_test_is_child(l_child_env)) {
        std::ofstream(std::getenv(out_env)) << tables_of_largest();
        return;
    }
    // The parent chooses the name and passes it on through the environment. The child could not
    // work it out itself, because its process id is another one.
    const std::string file = ::testing::TempDir() + "rtm_drix_slot_tables_" + std::to_string(getpid());
    rtm_test_run_in_child(l_child_env, "rtm_parallel_initialize_rtm_drix_slot_info=off\n", {{out_env, file}});
    std::ifstream in(file);
    std::stringstream serial;
    serial << in.rdbuf();
    std::remove(file.c_str());
    const std::string parallel = tables_of_largest();
    // Guards the comparison: if both runs gave nothing, or nearly nothing, the texts would still
    // be equal. A missing file from the child reads as empty text and fails below.
    EXPECT_GT(parallel.size(), 1000u);
    EXPECT_EQ(parallel, serial.str());
}

TEST(RtmDrixSlotDesigns, MarkedFlipFlopsAlwaysPlaceholdersWithTheLoadTimeSetting)
{
    // The setting takes effect at load time, so changing it in the running process would come too
    // late. The parent only starts the child and returns; everything below runs in the child.
    if (!rtm_test_is_child(l_child_env))
        return rtm_test_run_in_child(l_child_env, "drix_marked_always_placeholder=on\n");
    DEV_DEVICE device(4, 3, 4);
    DMGR_UTILITY::set_current_device(&device);
    const unsigned int gid = device.add_routing_element(1, 0, DEV_RE_KIND_WIRE, true);
    CDB_ATOM_NETLIST atoms;
    TDB_NETLIST tdb;
    CDB_ATOM_NODE* ff = atoms.create_atom(CDB_ATOM_KIND_FF, "marked");
    ff->set_element_kind(401);
    // The arrangement is that of PrePlacedRoutingRegisters: the same element kind, a location on a
    // routing element with a register site, and an output that drives its node. There the result
    // is a pre-placed RE slot, here the setting has to prevent it.
    ff->set_location_index(static_cast<int>(gid));
    TDB_NODE* reg = tdb.create_node("marked", TDB_NODE_FLAG_REG, ff->get_id());
    tdb.create_cell(ff->get_id(), ff);
    TDB_NODE* q = tdb.create_node("marked|q", 0, ff->get_id());
    tdb.set_node_oterm(q, atoms.add_oterm(ff, DB_OPORT_REG_OUT, 0, "q"));
    tdb.create_edge_internal(reg, q, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    TDB_NODE* site = tdb.create_node("site", 0);
    tdb.register_node_with_re_gid(site, gid);
    tdb.create_edge_internal(q, site, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);

    RNL_NETLIST view(&tdb, nullptr);
    RTM_DRIX_SLOT_MGR mgr(&view, false, nullptr, nullptr, nullptr, nullptr);
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    mgr.initialize_rtm_drix_slot_info(&tdb, cap, &atoms);
    // No atom is recorded for the gid, so the slot falls back to an ordinary flip-flop keeper and
    // is marked as a placeholder.
    EXPECT_EQ(mgr.get_drix_atom_from_gid(gid), nullptr);
    const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(reg), mgr);
    EXPECT_EQ(slot.get_type(), RTM_NODE_TYPE_FF);
    EXPECT_TRUE(slot.is_drix_placeholder());
    EXPECT_FALSE(slot.is_drix_pre_placed());
    // The device is a local object, so the global pointer to it is withdrawn before it goes out of
    // scope.
    DMGR_UTILITY::set_current_device(nullptr);
}
}  // namespace
