// Register-slot lookups: the atom output term a slot stands for (with the
// single-parent walk upstream and the carry-site walk downstream of routing
// slots), the report category of a keeper's slot and the capacity of its
// dual-graph edge.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "tests/support/rtm_test_support.h"

namespace {
constexpr auto SYN = TDB_EDGE_FANIN_TYPE_SYNCH;
constexpr auto COMB = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;

// The placed-design policy with input-term capacity for every atom input,
// so that input terms become slots.
class ITERM_CAPACITY : public RTM_NODE_CAPACITY_TORVEX10
{
public:
    ITERM_CAPACITY() : RTM_NODE_CAPACITY_TORVEX10(nullptr, nullptr) {}
    // Gives 1 for a term of an ordinary atom and 0 for a term of a port atom, so port inputs get
    // no register capacity from this policy.
    unsigned int get_iterm_register_capacity(const CDB_ATOM_ITERM* iterm) const override
    {
        return iterm->get_my_node()->is_port() ? 0 : 1;
    }
};

// Holds a hand-built device, atom netlist and timing netlist. A test first lays out atoms, nodes
// and edges, then calls init to classify them into slots, and finally asks for a slot through its
// keeper node. Anything that should count in the classification must exist before init runs.
class RtmSlotLookups : public ::testing::Test
{
protected:
    // The view takes a pointer to m_tdb, which is declared before it and is therefore already
    // constructed at this point.
    RtmSlotLookups() : m_device(4, 3, 12), m_view(&m_tdb, nullptr)
    {
        // The current device and the current timing netlist are process-wide settings that point
        // into this fixture, so the destructor has to undo both.
        DMGR_UTILITY::set_current_device(&m_device);
        m_tdb.add_corner("slow");
        sta_get_db_mgr()->set_current(&m_tdb, nullptr);
        msg_set_debug_channel("rtm", 2);
    }
    // The body runs before the members are destroyed, so the global managers drop their pointers
    // while the netlist and the device still exist.
    ~RtmSlotLookups() override
    {
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        DMGR_UTILITY::set_current_device(nullptr);
    }

    // A node of the atom's timing cell.
    TDB_NODE* cell_node(CDB_ATOM_NODE* atom, const std::string& name, unsigned int flags)
    {
        // The first node of an atom creates its cell and later nodes join it. A flip-flop's
        // register node and output node therefore end up in one cell.
        TDB_NETLIST_CELL* cell = m_tdb.get_cell_from_atom_id(atom->get_id());
        if (cell == nullptr) cell = m_tdb.create_cell(atom->get_id(), atom);
        TDB_NODE* n = m_tdb.create_node(name, flags, atom->get_id());
        m_tdb.add_node_to_cell(cell, n);
        return n;
    }
    // A driver: a LUT's output node.
    TDB_NODE* driver(const std::string& name, CDB_ATOM_OTERM** oterm_out = nullptr)
    {
        CDB_ATOM_NODE* a = m_atoms.create_atom(CDB_ATOM_KIND_LUT, name);
        CDB_ATOM_OTERM* o = m_atoms.add_oterm(a, DB_OPORT_COMBOUT, 0, "out");
        TDB_NODE* n = cell_node(a, name, 0);
        // This link from timing node to output term is what an upstream lookup has to report;
        // tests compare its answer with the term handed back through oterm_out.
        m_tdb.set_node_oterm(n, o);
        if (oterm_out != nullptr) *oterm_out = o;
        return n;
    }
    // An input node of a new atom, driven by `source` in the atom netlist.
    TDB_NODE* input(CDB_ATOM_KIND kind, int port_type, CDB_ATOM_OTERM* source, CDB_ATOM_ITERM** iterm_out = nullptr)
    {
        // The running atom count keeps generated names distinct: with three atoms present the next
        // one is "a3".
        CDB_ATOM_NODE* a = m_atoms.create_atom(kind, "a" + std::to_string(m_atoms.num_atoms()));
        CDB_ATOM_ITERM* t = m_atoms.add_iterm(a, port_type, 0, "in");
        // This connects the terms in the atom netlist only. No timing edge is made from the
        // source's node to the new node; a test that wants one calls edge itself.
        if (source != nullptr) m_atoms.connect(source, t);
        TDB_NODE* n = cell_node(a, a->get_string_hpath() + "|in", 0);
        m_tdb.set_node_iterm(n, t);
        if (iterm_out != nullptr) *iterm_out = t;
        return n;
    }
    // The kind is a plain int so that tests can pass constants of either element family, or a bare
    // number, through one helper. With register_site false the element is a mere step on a path
    // between other nodes.
    TDB_NODE* re(int kind, bool register_site, unsigned int* gid_out = nullptr)
    {
        const unsigned int gid = m_device.add_routing_element(1, 0, static_cast<DEV_RE_KIND>(kind), register_site);
        // Only the low 16 bits of the gid go into the name: a gid of 0x10005 would give "re5".
        TDB_NODE* n = m_tdb.create_node("re" + std::to_string(gid & 0xFFFF), 0);
        m_tdb.register_node_with_re_gid(n, gid);
        if (gid_out != nullptr) *gid_out = gid;
        return n;
    }
    // A node at a logic-block register site of the type.
    TDB_NODE* lab_site(int lab_type)
    {
        const unsigned int gid = m_device.add_lab_reg_site(1, 0, lab_type);
        TDB_NODE* n = m_tdb.create_node("lab" + std::to_string(gid & 0xFFFF), 0);
        m_tdb.register_node_with_re_gid(n, gid);
        return n;
    }
    // With flags left at 0 the edge is a plain one. The order of calls matters, because the walks
    // meet the newest edge of a node first.
    TDB_EDGE* edge(TDB_NODE* s, TDB_NODE* d, unsigned int flags = 0, TDB_EDGE_FANIN_TYPE t = COMB)
    {
        TDB_EDGE* e = m_tdb.create_edge_internal(s, d, t);
        e->add_flags(flags);
        return e;
    }
    // Classifies the netlist as it stands at the call, so nodes and edges come first. The manager
    // keeps pointers into the fixture, and a test holds it as a local so that it goes away before
    // them.
    std::unique_ptr<RTM_DRIX_SLOT_MGR> init(const RTM_NODE_CAPACITY& cap)
    {
        auto mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, false, nullptr, nullptr, nullptr, nullptr);
        mgr->initialize_rtm_drix_slot_info(&m_tdb, cap, &m_atoms);
        return mgr;
    }
    // Finds the slot through the node that keeps it and returns the output term that slot stands
    // for. The result may be null, and a failing lookup raises an internal error that tests catch
    // with internal_error_text.
    CDB_ATOM_OTERM* oterm_of_slot(const RTM_DRIX_SLOT_MGR& mgr, const TDB_NODE* keeper) const
    {
        return rtm_get_atom_oterm_from_slot(RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(keeper), mgr), mgr,
                                            nullptr);
    }

    DEV_DEVICE m_device;
    CDB_ATOM_NETLIST m_atoms;
    TDB_NETLIST m_tdb;
    RNL_NETLIST m_view;
};

constexpr unsigned int CUT = TDB_EDGE_FLAG_CUT;
constexpr unsigned int ADDED_TPD = TDB_EDGE_FLAG_ADDED_TPD;
constexpr unsigned int SCC = TDB_EDGE_FLAG_SCC;

// ---------------------------------------------------------------------------
// Routing slots upstream: the single parent
// ---------------------------------------------------------------------------

TEST_F(RtmSlotLookups, SingleParentPrefersPlainThenSccThenCut)
{
    struct CASE
    {
        const char* what;
        std::vector<unsigned int> flags;  // one fan-in per entry, in creation order
        int expected;                     // index of the fan-in whose driver answers
    };
    // Plain against cut and scc against cut are tried in both creation orders, which shows that
    // the kind of edge decides and not its position. With two plain edges the walk meets index 1
    // first and index 0 last, and the last one wins, hence 0.
    const CASE cases[] = {
        {"cut and plain", {CUT, 0}, 1},
        {"plain and cut", {0, CUT}, 0},
        {"scc and cut", {SCC, CUT}, 0},
        {"cut and scc", {CUT, SCC}, 1},
        {"cut+scc and scc", {CUT | SCC, SCC}, 1},
        {"lone added_tpd", {ADDED_TPD}, 0},
        {"plain, plain: the last in walk order", {0, 0}, 0},
    };
    for (const CASE& c : cases) {
        // Each case gets its own site in the same netlist, so fan-ins of earlier cases cannot
        // affect it.
        TDB_NODE* site = re(DEV_RE_KIND_WIRE, true);
        std::vector<CDB_ATOM_OTERM*> drivers;
        for (size_t i = 0; i < c.flags.size(); ++i) {
            CDB_ATOM_OTERM* o = nullptr;
            // The case text plus the index names the driver, as in "cut and plain0" and "cut and
            // plain1".
            edge(driver(std::string(c.what) + std::to_string(i), &o), site, c.flags[i]);
            drivers.push_back(o);
        }
        const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
        // The netlist has grown since the previous case, so it is classified afresh before the new
        // site is looked up.
        const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = init(cap);
        EXPECT_EQ(oterm_of_slot(*mgr, site), drivers[static_cast<size_t>(c.expected)]) << c.what;
    }
}

TEST_F(RtmSlotLookups, SingleParentWalksUpAChainOfRoutingElements)
{
    CDB_ATOM_OTERM* o = nullptr;
    TDB_NODE* d = driver("d", &o);
    // Not a register site, so the lookup from b has to step through this element to reach the
    // driver d.
    TDB_NODE* a = re(DEV_RE_KIND_WIRE, false);
    TDB_NODE* b = re(DEV_RE_KIND_WIRE, true);
    edge(d, a);
    edge(a, b);
    // Fan-ins that are all added_tpd: only a warning with developer
    // assertions off.
    TDB_NODE* tpd_site = re(DEV_RE_KIND_WIRE, true);
    CDB_ATOM_OTERM* last = nullptr;  // the older edge comes last in the walk
    edge(driver("t0", &last), tpd_site, ADDED_TPD);
    edge(driver("t1"), tpd_site, ADDED_TPD);
    // This site has no fan-in at all, which ends in a different error from a site whose fan-ins
    // are all unusable.
    TDB_NODE* orphan = re(DEV_RE_KIND_WIRE, true);

    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = init(cap);
    EXPECT_EQ(oterm_of_slot(*mgr, b), o);
    EXPECT_EQ(internal_error_text([&] { oterm_of_slot(*mgr, orphan); }), "Expected a synch edge!");
    const std::string name = tpd_site->get_name();
    // Two added_tpd fan-ins are an error under the default settings, although the table above
    // shows that a single one is accepted.
    EXPECT_EQ(internal_error_text([&] { oterm_of_slot(*mgr, tpd_site); }),
              "node (id=" + std::to_string(tpd_site->get_id()) + ") " + name + " has no usable fanin");
    (void)last;
}

TEST_F(RtmSlotLookups, SingleParentFallsBackToAddedTpdWhenAssertionsOnlyWarn)
{
    // With this option on, the same two-edge site that raises an internal error in the previous
    // test logs a message and still gets an answer.
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    TDB_NODE* tpd_site = re(DEV_RE_KIND_WIRE, true);
    CDB_ATOM_OTERM* last = nullptr;  // the older edge comes last in the walk
    edge(driver("t0", &last), tpd_site, ADDED_TPD);
    edge(driver("t1"), tpd_site, ADDED_TPD);
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = init(cap);
    // Dropping what was logged up to here, including by init, lets the line count below cover the
    // lookup alone.
    msg_clear_records();
    // The walk meets t1 first and t0 last, so the fallback settles on the older edge, the same tie
    // rule as for plain edges.
    EXPECT_EQ(oterm_of_slot(*mgr, tpd_site), last);
    const std::vector<MSG_DEBUG_LINE> lines = msg_debug_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("\nnode (id=" + std::to_string(tpd_site->get_id()) + ") " + tpd_site->get_name() +
                                 " has no usable fanin"),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// Carry-chain sites: the walk downstream
// ---------------------------------------------------------------------------

TEST_F(RtmSlotLookups, CarrySitesTakeThePlainFanout)
{
    // A carry-chain site of a logic block (register type 2). Its fan-outs,
    // in walk order (newest first): a pure scc edge, a cut edge, a plain
    // edge, another cut edge.
    TDB_NODE* carry = lab_site(2);
    // These four terms feed the inputs in the atom netlist but have no timing edge to the site.
    // The lookup can return one of them only by walking down to an input and asking for that
    // input's source.
    CDB_ATOM_OTERM* src_cut2 = nullptr;
    CDB_ATOM_OTERM* src_plain = nullptr;
    CDB_ATOM_OTERM* src_cut = nullptr;
    CDB_ATOM_OTERM* src_scc = nullptr;
    driver("s0", &src_cut2);
    driver("s1", &src_plain);
    driver("s2", &src_cut);
    driver("s3", &src_scc);
    // Edges are created in the reverse of the walk order described above, so the scc edge made
    // last is met first.
    edge(carry, input(CDB_ATOM_KIND_LUT, DB_IPORT_DATAIN, src_cut2), CUT);
    edge(carry, input(CDB_ATOM_KIND_LUT, DB_IPORT_DATAIN, src_plain));
    edge(carry, input(CDB_ATOM_KIND_LUT, DB_IPORT_DATAIN, src_cut), CUT);
    edge(carry, input(CDB_ATOM_KIND_LUT, DB_IPORT_DATAIN, src_scc), SCC);
    // A driver upstream of the site acts as a decoy: a walk in the wrong direction would answer
    // feeder instead of src_plain.
    CDB_ATOM_OTERM* feeder = nullptr;
    edge(driver("feeder", &feeder), carry);

    // Without a plain edge the last cut one; a pure scc edge never.
    TDB_NODE* carry2 = lab_site(2);
    CDB_ATOM_OTERM* c0 = nullptr;
    CDB_ATOM_OTERM* c1 = nullptr;
    driver("c0", &c0);
    driver("c1", &c1);
    // The walk meets the scc edge, then the cut edge to the c0 input, then the cut edge to the c1
    // input. The last cut edge wins, so c1 is expected.
    edge(carry2, input(CDB_ATOM_KIND_LUT, DB_IPORT_DATAIN, c1), CUT);
    edge(carry2, input(CDB_ATOM_KIND_LUT, DB_IPORT_DATAIN, c0), CUT);
    edge(carry2, input(CDB_ATOM_KIND_LUT, DB_IPORT_DATAIN, c0), SCC);
    TDB_NODE* carry3 = lab_site(2);
    // A lone scc fan-out leaves nothing to follow, so looking up this site must fail rather than
    // return c0.
    edge(carry3, input(CDB_ATOM_KIND_LUT, DB_IPORT_DATAIN, c0), SCC);
    // Through an intermediate routing element to the input.
    TDB_NODE* carry4 = lab_site(2);
    // The intermediate element is not a register site; the walk passes through it and reports the
    // source of the input behind it.
    TDB_NODE* mid = re(DEV_RE_KIND_WIRE, false);
    edge(carry4, mid);
    edge(mid, input(CDB_ATOM_KIND_LUT, DB_IPORT_DATAIN, c1));

    // Block-input multiplexers and clear and enable sites walk upstream.
    TDB_NODE* input_mux = re(DEV_ELEMENT_LEIM, true);
    TDB_NODE* clear = lab_site(0);
    TDB_NODE* enable = lab_site(1);
    // Each of these sites has a driver above and an input fed by c0 below, so the answer reveals
    // which way the lookup went.
    for (TDB_NODE* n : {input_mux, clear, enable}) {
        edge(driver("up" + n->get_name()), n);
        edge(n, input(CDB_ATOM_KIND_LUT, DB_IPORT_DATAIN, c0));
    }

    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = init(cap);
    // The drivers' terms were not kept, so the check goes by the name of the atom that owns the
    // returned term.
    for (TDB_NODE* n : {input_mux, clear, enable})
        EXPECT_EQ(oterm_of_slot(*mgr, n)->get_my_node()->get_string_hpath(), "up" + n->get_name());
    EXPECT_EQ(oterm_of_slot(*mgr, carry), src_plain);
    EXPECT_EQ(oterm_of_slot(*mgr, carry2), c1);
    EXPECT_EQ(oterm_of_slot(*mgr, carry4), c1);
    EXPECT_EQ(internal_error_text([&] { oterm_of_slot(*mgr, carry3); }),
              "node (id=" + std::to_string(carry3->get_id()) + ") " + carry3->get_name() + " has no usable fanout");
}

// ---------------------------------------------------------------------------
// The other slot types
// ---------------------------------------------------------------------------

TEST_F(RtmSlotLookups, OutputTermsOfTheOtherSlotTypes)
{
    // A flip-flop with an ordinary output node, one with a clock-enable
    // loop-back node, a latch and an input term.
    CDB_ATOM_NODE* r = m_atoms.create_atom(CDB_ATOM_KIND_FF, "r");
    CDB_ATOM_OTERM* q = m_atoms.add_oterm(r, DB_OPORT_REG_OUT, 0, "q");
    TDB_NODE* reg = cell_node(r, "r", TDB_NODE_FLAG_REG);
    TDB_NODE* q_node = cell_node(r, "r|q", 0);
    m_tdb.set_node_oterm(q_node, q);
    edge(reg, q_node);

    CDB_ATOM_NODE* r2 = m_atoms.create_atom(CDB_ATOM_KIND_FF, "r2");
    CDB_ATOM_OTERM* q2 = m_atoms.add_oterm(r2, DB_OPORT_REG_OUT, 0, "q");
    TDB_NODE* reg2 = cell_node(r2, "r2", TDB_NODE_FLAG_REG);
    // The loop-back node sits between the register and its real output node, so the register
    // reaches q2 only through it.
    TDB_NODE* loop = cell_node(r2, "r2|ce_loop", 0);
    TDB_NODE* q2_node = cell_node(r2, "r2|q", 0);
    m_tdb.set_node_oterm(q2_node, q2);
    edge(reg2, loop);
    edge(loop, q2_node);

    CDB_ATOM_NODE* l = m_atoms.create_atom(CDB_ATOM_KIND_LATCH, "latch");
    // The latch does have an output term, yet its slot type is one the lookup refuses, as the last
    // check shows.
    m_atoms.add_oterm(l, DB_OPORT_REG_OUT, 0, "q");
    TDB_NODE* latch = cell_node(l, "latch", TDB_NODE_FLAG_LATCH);

    CDB_ATOM_OTERM* src = nullptr;
    driver("src", &src);
    TDB_NODE* in = input(CDB_ATOM_KIND_LUT, DB_IPORT_DATAIN, src);

    // The LUT input is a slot only under this policy; without capacity for input terms there would
    // be nothing to look up for it.
    const ITERM_CAPACITY cap;
    // Built by hand instead of through init, because the loop-back node must be registered between
    // construction and classification.
    RTM_DRIX_SLOT_MGR mgr(&m_view, false, nullptr, nullptr, nullptr, nullptr);
    mgr.add_ce_loop_drix_node(RNL_NODE_P(loop),
                              {static_cast<unsigned int>(r2->get_id()), RTM_INVARIANT_OTERM::ce_loop_type, 0});
    mgr.initialize_rtm_drix_slot_info(&m_tdb, cap, &m_atoms);

    EXPECT_EQ(oterm_of_slot(mgr, reg), q);
    // The answer is null and not q2, although q2 is reachable behind the loop-back node.
    EXPECT_EQ(oterm_of_slot(mgr, reg2), nullptr) << "the loop-back pseudo term";
    // An input-term slot answers with the output term that drives it in the atom netlist.
    EXPECT_EQ(oterm_of_slot(mgr, in), src);
    EXPECT_EQ(internal_error_text([&] { oterm_of_slot(mgr, latch); }), "Doesn't know oterm of slot type = LATCH");
}

TEST_F(RtmSlotLookups, PrePlacedRoutingRegisterAnswersItsRegisterOutput)
{
    unsigned int gid = 0;
    TDB_NODE* site = re(DEV_RE_KIND_WIRE, true, &gid);
    CDB_ATOM_NODE* r = m_atoms.create_atom(CDB_ATOM_KIND_FF, "placed");
    r->set_element_kind(401);
    // The atom's location is the gid of the routing site, which places the flip-flop on that site
    // before classification.
    r->set_location_index(static_cast<int>(gid));
    CDB_ATOM_OTERM* q = m_atoms.add_oterm(r, DB_OPORT_REG_OUT, 0, "q");
    TDB_NODE* reg = cell_node(r, "placed", TDB_NODE_FLAG_REG);
    TDB_NODE* q_node = cell_node(r, "placed|q", 0);
    m_tdb.set_node_oterm(q_node, q);
    edge(reg, q_node);
    // The register's output also feeds the site in the timing netlist, so atom placement and
    // timing path agree.
    edge(q_node, site);
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = init(cap);
    // The slot is asked for through the flip-flop's register node, not through the routing node,
    // and must give the flip-flop's own output.
    EXPECT_EQ(oterm_of_slot(*mgr, reg), q);
}

// ---------------------------------------------------------------------------
// Slot categories
// ---------------------------------------------------------------------------

TEST_F(RtmSlotLookups, CategoryTexts)
{
    CDB_ATOM_OTERM* src = nullptr;
    driver("src", &src);
    TDB_NODE* carry = input(CDB_ATOM_KIND_LUT, DB_IPORT_CARRY_IN, src);
    // A second port type that must land in the same category as the carry input above.
    TDB_NODE* carry273 = input(CDB_ATOM_KIND_LUT, 273, src);
    TDB_NODE* lut_data = input(CDB_ATOM_KIND_LUT, DB_IPORT_DATAIN, src);
    TDB_NODE* enable = input(CDB_ATOM_KIND_FF, DB_IPORT_ENA, src);
    TDB_NODE* sclr = input(CDB_ATOM_KIND_FF, 33, src);
    CDB_ATOM_ITERM* clear_term = nullptr;
    TDB_NODE* clear_as_sclr = input(CDB_ATOM_KIND_FF, DB_IPORT_CLR, src, &clear_term);
    // The usage overrides the port type: this clear input is reported as "CE/SC", while the next
    // one, on the same port but with no usage set, is reported as "LEIM".
    clear_term->set_usage(DB_IPORT_SCLR);
    TDB_NODE* clear = input(CDB_ATOM_KIND_FF, DB_IPORT_CLR, src);
    TDB_NODE* ff_d = input(CDB_ATOM_KIND_FF, DB_IPORT_D, src);
    TDB_NODE* dsp = input(CDB_ATOM_KIND_DSP, 8, src);
    TDB_NODE* leim = re(DEV_ELEMENT_LEIM, true);
    TDB_NODE* lim = re(DEV_ELEMENT_LIM, true);
    TDB_NODE* dim = re(1112, true);
    TDB_NODE* wire = re(DEV_RE_KIND_WIRE, true);
    TDB_NODE* pin = m_tdb.create_node("pad", TDB_NODE_FLAG_PIN);
    // A plain combinational node that gets no slot category; the lookup returns null for it
    // instead of a text.
    TDB_NODE* none = m_tdb.create_node("comb", 0);
    CDB_ATOM_NODE* ram = m_atoms.create_atom(CDB_ATOM_KIND_RAM, "ram");
    TDB_NODE* buried = cell_node(ram, "ram|reg", TDB_NODE_FLAG_REG);
    edge(buried, none);
    TDB_NODE* latch = m_tdb.create_node("latch", TDB_NODE_FLAG_LATCH);

    // The input nodes above need this policy to become slots, otherwise they would have no
    // category to report.
    const ITERM_CAPACITY cap;
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = init(cap);
    const std::pair<const TDB_NODE*, const char*> cases[] = {
        {carry, "CARRY"}, {carry273, "CARRY"},      {lut_data, "LEIM"}, {enable, "CE/SC"},
        {sclr, "CE/SC"},  {clear_as_sclr, "CE/SC"}, {clear, "LEIM"},    {ff_d, "LEIM"},
        {dsp, "LEIM"},    {leim, "LEIM"},           {lim, "LIM"},       {dim, "DIM"},
        {wire, "RE?"},    {pin, "BURIED_TERM"},     {buried, "BURIED"}, {latch, "LATCH"},
    };
    for (const auto& c : cases) {
        const char* text = rtm_slot_cat_string(RNL_NODE_P(c.first), *mgr);
        ASSERT_NE(text, nullptr) << c.first->get_name();
        EXPECT_STREQ(text, c.second) << c.first->get_name();
    }
    EXPECT_EQ(rtm_slot_cat_string(RNL_NODE_P(none), *mgr), nullptr);

    // A routing slot whose node lost its gid after classification.
    m_tdb.register_node_with_re_gid(none, m_tdb.get_re_gid_for_node(wire));
    EXPECT_STREQ(rtm_slot_cat_string(RNL_NODE_P(wire), *mgr), "RE??");
}

// ---------------------------------------------------------------------------
// Node capacities
// ---------------------------------------------------------------------------

TEST_F(RtmSlotLookups, NodeCapacityIsTheCapacityOfTheSlotsDualGraphEdge)
{
    // Two routing register sites and a flip-flop, each the keeper of its own
    // slot, and a routing site whose slot gets no edge.
    TDB_NODE* a = re(DEV_RE_KIND_WIRE, true);
    TDB_NODE* b = re(DEV_RE_KIND_WIRE, true);
    TDB_NODE* lone = re(DEV_RE_KIND_WIRE, true);
    edge(driver("da"), a);
    edge(driver("db"), b);
    // The site gets a driver like a and b, so it differs from them only in having no dual-graph
    // edge.
    edge(driver("dl"), lone);
    CDB_ATOM_NODE* r = m_atoms.create_atom(CDB_ATOM_KIND_FF, "r");
    CDB_ATOM_OTERM* q = m_atoms.add_oterm(r, DB_OPORT_REG_OUT, 0, "q");
    TDB_NODE* reg = cell_node(r, "r", TDB_NODE_FLAG_REG);
    TDB_NODE* q_node = cell_node(r, "r|q", 0);
    m_tdb.set_node_oterm(q_node, q);
    edge(reg, q_node);

    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = init(cap);
    RTM_DUAL_GRAPH graph(*mgr);
    // Edges in another order than the nodes, so that edge ids and slot ids
    // differ.
    const std::pair<const TDB_NODE*, int> capacities[] = {{reg, 127}, {b, 0}, {a, 3}};
    for (const auto& c : capacities) {
        PARAMS_FOR_EDGE_CREATION params;
        params.m_drix_slot_id = RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(c.first), *mgr).get_id();
        // The register count stays within the capacity: 0 for b, whose capacity is 0, and 1 for
        // the other two.
        params.m_count = c.second == 0 ? 0 : 1;
        params.m_capacity = c.second;
        params.m_is_valid = true;
        graph.create_edge(params);
    }
    for (const auto& c : capacities)
        EXPECT_EQ(rtm_node_capacity(RNL_NODE_P(c.first), &graph, *mgr), c.second) << c.first->get_name();
    // The slot exists but no edge was created for it, so the lookup stops on the edge-id check
    // instead of returning a default.
    EXPECT_EQ(internal_error_text([&] { rtm_node_capacity(RNL_NODE_P(lone), &graph, *mgr); }),
              "is_valid_edge_id(edge_id)");
}
}  // namespace
