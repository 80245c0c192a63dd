// The power-up evaluation visitor on small hand-built atom netlists: start
// terms, inputs, limits, loops, unsupported atoms and the three cell models,
// with boolean values and with decision diagrams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/restrictions/rtm_initial_condition.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using BOOL_VISITOR = RTM_INIT_COND_VISITOR<bool>;
using BOOL_MAP = BOOL_VISITOR::VALUE_MAP;
using BDD_VISITOR = RTM_INIT_COND_BDD_VISITOR<BDD_KBDD>;

// Tests build a netlist from registers towards the outputs: ff() and lut() return output terms,
// which serve as inputs of the next cell. eval() and value_of() then run a boolean visitor from
// chosen start terms back to known values. Tests that need the visitor's counters, its cache or
// decision diagrams create a visitor themselves.
class RtmInitCondVisitor : public ::testing::Test
{
protected:
    // gtest constructs a new fixture for each test, so each begins with an empty netlist and no
    // log records.
    RtmInitCondVisitor()
    {
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }

    // A flip-flop (data input d, output q) fed by `d`.
    CDB_ATOM_OTERM* ff(const std::string& name, CDB_ATOM_OTERM* d = nullptr)
    {
        CDB_ATOM_NODE* a = m_nl.create_atom(CDB_ATOM_KIND_FF, name);
        // The data input exists even when `d` is null; it is then an unconnected port, which the
        // visitor treats as a case of its own.
        CDB_ATOM_ITERM* in = m_nl.add_iterm(a, DB_IPORT_D, 0, "d");
        if (d != nullptr) m_nl.connect(d, in);
        return m_nl.add_oterm(a, DB_OPORT_REG_OUT, 0, "q");
    }
    // A LUT cell over `inputs` (input k has port type 12 + k) with the cover
    // rows; its output drives a pad so that it is loaded.
    CDB_ATOM_OTERM* lut(const std::string& name, const std::vector<CDB_ATOM_OTERM*>& inputs,
                        std::vector<std::string> cover, bool loaded = true)
    {
        CDB_ATOM_NODE* a = m_nl.create_atom(CDB_ATOM_KIND_LUT, name);
        // A null entry creates the port but leaves it unconnected, while an empty list creates no
        // port at all. The input tests rely on this difference.
        for (size_t k = 0; k < inputs.size(); ++k) {
            CDB_ATOM_ITERM* in = m_nl.add_iterm(a, DB_IPORT_DATAIN + static_cast<int>(k), 0, "in" + std::to_string(k));
            if (inputs[k] != nullptr) m_nl.connect(inputs[k], in);
        }
        // Character k of a row belongs to input k and the part after the space is the output: "0
        // 1" is an inverter, "1 1" a buffer, "11 1" an AND. No rows at all give constant Low.
        a->set_cover(std::move(cover));
        CDB_ATOM_OTERM* out = m_nl.add_oterm(a, DB_OPORT_COMBOUT, 0, "out");
        if (loaded) load(out);
        return out;
    }
    void load(CDB_ATOM_OTERM* o)
    {
        // The pad takes its name from the atom, not from the term, so several loaded outputs of
        // one atom get pads of equal name.
        CDB_ATOM_NODE* pad = m_nl.create_atom(CDB_ATOM_KIND_OUTPUT, o->get_my_node()->get_string_hpath() + "_pad");
        m_nl.connect(o, m_nl.add_iterm(pad, DB_IPORT_PADIN, 0, "i"));
    }
    // Evaluates the start terms (with their skip-cache-once flags) against
    // the known values; the result map, empty on failure.
    BOOL_MAP eval(const std::vector<RTM_OTERM_VISIT_INFO>& list, const BOOL_MAP& known, bool* ok = nullptr)
    {
        // A new visitor for each call, so that the logic count of one evaluation does not carry
        // over into the next.
        BOOL_VISITOR v;
        BOOL_MAP result;
        const bool r = v.dfs_visit_output_oterms(list, known, result);
        if (ok != nullptr) *ok = r;
        // Checked on every evaluation: a failed one must leave the result map empty, and a
        // successful one must have entries unless no start term was given.
        EXPECT_EQ(r, !result.empty() || list.empty());
        return result;
    }
    bool value_of(CDB_ATOM_OTERM* o, const BOOL_MAP& known, bool skip = false)
    {
        bool ok = false;
        BOOL_MAP r = eval({{o, skip}}, known, &ok);
        EXPECT_TRUE(ok);
        // operator[] would insert Low for a missing term; the check above has then already marked
        // the test as failed.
        return r[o];
    }

    CDB_ATOM_NETLIST m_nl;
};

}  // namespace

TEST_F(RtmInitCondVisitor, ForwardThroughAnInverterOntoAFlipFlop)
{
    CDB_ATOM_OTERM* q2 = ff("q2");
    CDB_ATOM_OTERM* n = lut("n", {q2}, {"0 1"});
    CDB_ATOM_OTERM* q3 = ff("q3", n);
    for (bool q2_high : {false, true}) {
        // The flag lets the visitor pass through the start register q3 to its data input instead
        // of treating it as a boundary. From there it goes through the inverter to q2, whose value
        // is known: Low at q2 gives High at q3.
        const BOOL_MAP r = eval({{q3, true}}, {{q2, q2_high}});
        // Only start terms are reported; the inverter's output, computed on the way, is not in the
        // result.
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r.at(q3), !q2_high);
    }
}

TEST_F(RtmInitCondVisitor, StartTerms)
{
    CDB_ATOM_OTERM* q = ff("q");
    CDB_ATOM_OTERM* buf = lut("buf", {q}, {"1 1"});
    // Known without the flag: the known value; with it: evaluated.
    EXPECT_TRUE(value_of(buf, {{q, false}, {buf, true}}));
    // Now the entry for buf is passed over and the cell is computed from q, which is Low. The two
    // values differ on purpose, to show which source was used.
    EXPECT_FALSE(value_of(buf, {{q, false}, {buf, true}}, true));
    // Listed twice: one entry.
    EXPECT_EQ(eval({{buf, false}, {buf, false}}, {{q, true}}).size(), 1u);
    // An unknown flip-flop output reads Low under the boundary heuristic;
    // without it, reaching one is an internal error.
    EXPECT_FALSE(value_of(buf, {}));
    // The inverter shows that the unknown register is really read as Low and that Low is not just
    // a default result.
    EXPECT_TRUE(value_of(lut("inv", {q}, {"0 1"}), {}));
    SCOPED_OPTION<RTM_CFG_BOOL, bool> heuristic(RTM_CFG::RTM_INITIAL_CONDITION_BOUNDARY_HEURISTIC, false);
    // No value is known and q is reached below the start term, where the skip flag does not apply,
    // so the check on that flag fails.
    EXPECT_EQ(rtm_internal_error([&] { (void)eval({{buf, false}}, {}); }), "skip_cache_once");
}

TEST_F(RtmInitCondVisitor, InputsThatAreMissingUnconnectedOrConstant)
{
    struct CASE
    {
        const char* name;
        int tie;  // -1 unconnected, 0 GND, 1 VCC, 2 VCC marked inverted, 3 VCC with a direct connection
        bool value;
    };
    const CASE cases[] = {
        {"unconnected", -1, false}, {"gnd", 0, false},        {"vcc", 1, true},
        {"vcc_inverted", 2, false}, {"vcc_direct", 3, false},
    };
    for (const CASE& c : cases) {
        // The cell is a buffer, so its output is exactly the value that the visitor read at the
        // input.
        CDB_ATOM_OTERM* buf = lut(c.name, {nullptr}, {"1 1"});
        CDB_ATOM_ITERM* in = buf->get_my_node()->iterms()[0].get();
        // Ties 1, 2 and 3 all connect VCC; the last two differ only in the mark set afterwards,
        // and either mark makes the input read Low.
        if (c.tie >= 0) m_nl.tie_to_constant(in, c.tie != 0);
        if (c.tie == 2) in->set_inverted(true);
        if (c.tie == 3) in->set_direct_connection(true);
        EXPECT_EQ(value_of(buf, {}), c.value) << c.name;
    }
    // A port the atom does not have reads Low: a NOT of a missing input is
    // the NOT of Low (the cover names one input, the atom has none).
    CDB_ATOM_OTERM* inv = lut("no_port", {}, {"0 1"});
    EXPECT_TRUE(value_of(inv, {}));
}

TEST_F(RtmInitCondVisitor, LutCellModel)
{
    CDB_ATOM_OTERM* a = ff("a");
    CDB_ATOM_OTERM* b = ff("b");
    CDB_ATOM_OTERM* x = lut("xor", {a, b}, {"10 1", "01 1"});
    // Bit 0 of p drives a and bit 1 drives b, so the XOR is High for p = 1 and p = 2 only.
    for (int p = 0; p < 4; ++p) EXPECT_EQ(value_of(x, {{a, (p & 1) != 0}, {b, (p & 2) != 0}}), p == 1 || p == 2) << p;
    // No connected input: only pattern 0, here the constant.
    EXPECT_TRUE(value_of(lut("one", {}, {"1"}), {}));
    EXPECT_FALSE(value_of(lut("zero", {}, {}), {}));
    // An output without loads reads High for every pattern.
    EXPECT_TRUE(value_of(lut("unloaded", {a}, {"0 1"}, false), {{a, true}}));
    // Combinational and sum outputs count as logic, carry outputs do not.
    CDB_ATOM_NODE* cell = m_nl.create_atom(CDB_ATOM_KIND_LUT, "arith");
    m_nl.connect(a, m_nl.add_iterm(cell, DB_IPORT_DATAIN, 0, "in0"));
    struct USAGE
    {
        int port;
        int count;
    };
    for (const USAGE& u : {USAGE{DB_OPORT_COMBOUT, 1}, USAGE{DB_OPORT_SUMOUT, 1}, USAGE{DB_OPORT_CARRY_OUT, 0}}) {
        CDB_ATOM_OTERM* o = m_nl.add_oterm(cell, u.port, 0, "o" + std::to_string(u.port));
        load(o);
        // A new visitor for each output makes the count belong to that output alone. The term is
        // visited directly because eval() does not expose its visitor.
        BOOL_VISITOR v;
        // Visited values and known values share one map, so the register is put in as an entry
        // made in advance.
        BOOL_MAP cache{{a, true}};
        bool value = false;
        ASSERT_TRUE(v.visit_oterm(o, cache, value, false));
        EXPECT_EQ(v.get_logic_count(), u.count) << u.port;
    }
    // Any other usage is an internal error.
    CDB_ATOM_OTERM* odd = lut("odd", {a}, {"1 1"});
    // The term was created as a combinational output; changing only its usage shows that the model
    // is selected by usage.
    odd->set_usage(DB_OPORT_SHAREOUT);
    EXPECT_EQ(rtm_internal_error([&] { (void)eval({{odd, false}}, {{a, true}}); }), "Shouldn't get here");
}

TEST_F(RtmInitCondVisitor, FlipFlopModel)
{
    struct CASE
    {
        const char* name;
        // Data, alternate data, the select between them, synchronous clear and enable, in the
        // order of the ports array below.
        int d, a, s, c, e;  // -1: no term; e -2: a term that is not connected
        bool value;
    };
    const CASE cases[] = {
        {"d", 1, -1, 0, 0, -1, true},
        {"d_low", 0, 1, 0, 0, -1, false},
        {"alternate", 0, 1, 1, 0, -1, true},
        {"clear", 1, -1, 0, 1, -1, false},
        {"enable_low", 1, -1, 0, 0, 0, false},
        {"enable_high", 1, -1, 0, 0, 1, true},
        {"enable_unconnected", 1, -1, 0, 0, -2, true},
    };
    // Traced for "d_low": alternate data is High but its select is Low, so D counts and the result
    // is Low. In "alternate" the select is High and the same inputs give High. Clear forces Low
    // over a High D, and a Low enable gives Low too.
    for (const CASE& k : cases) {
        CDB_ATOM_NODE* f = m_nl.create_atom(CDB_ATOM_KIND_FF, k.name);
        const std::pair<int, int> ports[] = {{DB_IPORT_D, k.d},
                                             {DB_IPORT_ASDATA, k.a},
                                             {DB_IPORT_SLOAD, k.s},
                                             {DB_IPORT_SCLR, k.c},
                                             {DB_IPORT_ENA, k.e}};
        for (const auto& p : ports) {
            if (p.second == -1) continue;
            CDB_ATOM_ITERM* t = m_nl.add_iterm(f, p.first, 0, "p" + std::to_string(p.first));
            // With -2 the term is created but not tied. An enable left like this acts as High,
            // unlike an open LUT input, which reads Low.
            if (p.second >= 0) m_nl.tie_to_constant(t, p.second == 1);
        }
        CDB_ATOM_OTERM* q = m_nl.add_oterm(f, DB_OPORT_REG_OUT, 0, "q");
        // The start term is the register's own output, so the skip flag is needed to have the
        // model evaluated rather than the boundary rule applied.
        EXPECT_EQ(value_of(q, {}, true), k.value) << k.name;
    }
    CDB_ATOM_NODE* f = m_nl.create_atom(CDB_ATOM_KIND_FF, "comb_usage");
    CDB_ATOM_OTERM* o = m_nl.add_oterm(f, DB_OPORT_COMBOUT, 0, "o");
    EXPECT_EQ(rtm_internal_error([&] { (void)eval({{o, true}}, {}); }), "oterm->get_any_usage_as() == ::DB_REG_OUT");
}

TEST_F(RtmInitCondVisitor, LogicModuleModel)
{
    // p0 = in0, g0 = in1, p1 = in0 XOR in1, g1 = in0 AND in1 (bit p of a
    // mask is the value for the pattern p).
    const unsigned long long mask = 0xAAAAull | 0xCCCCull << 16 | 0x6666ull << 32 | 0x8888ull << 48;
    // The 32 patterns cover every combination of the two data inputs, the two selects and the
    // carry in.
    for (int p = 0; p < 32; ++p) {
        const bool in0 = p & 1, in1 = p & 2, s0 = p & 4, s1 = p & 8, cin = p & 16;
        // Every third pattern uses the alternative port, so both ports are exercised without
        // doubling the loop.
        const bool alt = p % 3 == 0;  // input 0 on its alternative port
        CDB_ATOM_NODE* lm = m_nl.create_atom(CDB_ATOM_KIND_LUT, "lm" + std::to_string(p));
        lm->set_trait(CDB_ATOM_TRAIT_LOGIC_MODULE, true);
        lm->set_logic_module_lutmask(mask);
        const std::pair<int, bool> ins[] = {{alt ? DB_IPORT_LM_IN0_ALT : DB_IPORT_LM_IN0, in0},
                                            {DB_IPORT_LM_IN1, in1},
                                            {DB_IPORT_LM_S0, s0},
                                            {DB_IPORT_LM_S1, s1},
                                            {DB_IPORT_CARRY_IN, cin}};
        for (const auto& i : ins) m_nl.tie_to_constant(m_nl.add_iterm(lm, i.first, 0, "i"), i.second);
        std::vector<std::pair<CDB_ATOM_OTERM*, bool>> outs;
        // Expected values worked out apart from the visitor. For p = 17, in0 and cin are High, so
        // p0 = 1, g0 = 0, p1 = 1, g1 = 0. The first stage propagates, c0 = cin = 1; both sums are
        // then Low and the carry out is c0, High.
        const bool p0 = in0, g0 = in1, p1 = in0 != in1, g1 = in0 && in1, c0 = p0 ? cin : g0;
        const std::pair<int, bool> expect[] = {
            {DB_OPORT_LM_COMBOUT0, s0 ? g0 : p0},
            {DB_OPORT_LM_COMBOUT1, s1 ? p1 : g1},
            {DB_OPORT_LM_MUXOUT, s1 ? (s0 ? g0 : p0) : (s0 ? g1 : p1)},
            {DB_OPORT_LM_SUMOUT0, cin != p0},
            {DB_OPORT_LM_SUMOUT1, p1 != c0},
            {DB_OPORT_CARRY_OUT, p1 ? c0 : g1},
        };
        // All outputs must exist and be loaded before the first visit, because that visit fills
        // the cache for the whole module.
        for (const auto& e : expect) {
            CDB_ATOM_OTERM* o = m_nl.add_oterm(lm, e.first, 0, "o" + std::to_string(e.first));
            load(o);
            outs.emplace_back(o, e.second);
        }
        BOOL_VISITOR v;
        BOOL_MAP cache;
        for (const auto& o : outs) {
            bool value = false;
            ASSERT_TRUE(v.visit_oterm(o.first, cache, value, false));
            EXPECT_EQ(value, o.second) << "pattern " << p << " output " << o.first->get_port_type();
        }
        // One visit evaluated the module and cached every connected output.
        EXPECT_EQ(v.get_logic_count(), 0);
        // The cache began empty and the inputs are constants, so its entries are the six outputs
        // and nothing else.
        EXPECT_EQ(cache.size(), outs.size());
    }
    CDB_ATOM_NODE* lm = m_nl.create_atom(CDB_ATOM_KIND_LUT, "unloaded_lm");
    lm->set_trait(CDB_ATOM_TRAIT_LOGIC_MODULE, true);
    // Only loaded outputs are cached by the module evaluation, so the lookup of this one
    // afterwards finds nothing and is an internal error.
    CDB_ATOM_OTERM* o = m_nl.add_oterm(lm, DB_OPORT_LM_COMBOUT0, 0, "o");
    EXPECT_EQ(rtm_internal_error([&] { (void)eval({{o, false}}, {}); }), "iter != known_oterms_to_vals.end()");
}

TEST_F(RtmInitCondVisitor, DepthAndLogicCountLimits)
{
    // A chain of buffers from a known register: the start term is level 1.
    auto chain = [this](const std::string& name, int n) {
        CDB_ATOM_OTERM* at = ff(name + "_q");
        CDB_ATOM_OTERM* first = at;
        for (int i = 0; i < n; ++i) at = lut(name + std::to_string(i), {at}, {"1 1"});
        return std::make_pair(first, at);
    };
    // Boundary of the default depth limit: 28 buffers, with the register at level 29, still
    // evaluate; one more buffer fails.
    const auto ok28 = chain("a", 28);
    EXPECT_TRUE(value_of(ok28.second, {{ok28.first, true}}));
    const auto bad29 = chain("b", 29);
    bool ok = true;
    EXPECT_TRUE(eval({{bad29.second, false}}, {{bad29.first, true}}, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(rtm_logged("Failed to compute initial conditions: recursion is too deep!"));

    // Raised far above the chain lengths below, so that the logic count is the limit that stops
    // them: 31 cells pass and 32 do not.
    SCOPED_OPTION<RTM_CFG_INT, int> depth(RTM_CFG::RTM_INITIAL_CONDITION_MAX_REC_DEPTH, 100);
    const auto ok31 = chain("c", 31);
    EXPECT_TRUE(value_of(ok31.second, {{ok31.first, true}}));
    const auto bad32 = chain("d", 32);
    EXPECT_TRUE(eval({{bad32.second, false}}, {{bad32.first, true}}, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(rtm_logged("Failed to compute initial conditions: logic count is too high!"));
}

TEST_F(RtmInitCondVisitor, LoopsAndSelfFeedingCells)
{
    // Built by hand because lut() needs its input terms beforehand, and here each cell is the
    // input of the other.
    CDB_ATOM_NODE* l1 = m_nl.create_atom(CDB_ATOM_KIND_LUT, "l1");
    CDB_ATOM_NODE* l2 = m_nl.create_atom(CDB_ATOM_KIND_LUT, "l2");
    for (CDB_ATOM_NODE* l : {l1, l2}) l->set_cover({"1 1"});
    CDB_ATOM_OTERM* o1 = m_nl.add_oterm(l1, DB_OPORT_COMBOUT, 0, "out");
    CDB_ATOM_OTERM* o2 = m_nl.add_oterm(l2, DB_OPORT_COMBOUT, 0, "out");
    m_nl.connect(o2, m_nl.add_iterm(l1, DB_IPORT_DATAIN, 0, "in0"));
    m_nl.connect(o1, m_nl.add_iterm(l2, DB_IPORT_DATAIN, 0, "in0"));
    bool ok = true;
    // Nothing is known, so the walk goes from o1 to o2 and back to o1, which is still being
    // evaluated. That ends in a failure with a message, not in endless recursion.
    EXPECT_TRUE(eval({{o1, false}}, {}, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(rtm_logged("Hit a combinational loop at oterm l1|out"));

    // A cell feeding its own input is a boundary that reads Low.
    CDB_ATOM_NODE* s = m_nl.create_atom(CDB_ATOM_KIND_LUT, "self");
    s->set_cover({"1 1"});
    CDB_ATOM_OTERM* so = m_nl.add_oterm(s, DB_OPORT_COMBOUT, 0, "out");
    m_nl.connect(so, m_nl.add_iterm(s, DB_IPORT_DATAIN, 0, "in0"));
    // The inverter turns the Low of the boundary into High, which sets it apart from a cell that
    // merely defaults to Low.
    EXPECT_TRUE(value_of(lut("after_self", {so}, {"0 1"}), {}));
    EXPECT_TRUE(rtm_logged("\t\tWarning: Skip latch oterm self|out"));
}

TEST_F(RtmInitCondVisitor, UnsupportedAtoms)
{
    CDB_ATOM_NODE* latch = m_nl.create_atom(CDB_ATOM_KIND_LATCH, "latch");
    CDB_ATOM_OTERM* lq = m_nl.add_oterm(latch, DB_OPORT_REG_OUT, 0, "q");
    CDB_ATOM_OTERM* after = lut("after_latch", {lq}, {"1 1"});
    SCOPED_OPTION<RTM_CFG_BOOL_DFLT, bool> verbose(RTM_CFG::RTM_RESOLUTION_VERBOSE, true);
    bool ok = true;
    // As a start term (before any evaluation) and deeper in the logic.
    for (CDB_ATOM_OTERM* start : {lq, after}) {
        // Cleared for each start term, so the message of the first pass cannot satisfy the check
        // of the second.
        msg_clear_records();
        EXPECT_TRUE(eval({{start, false}}, {}, &ok).empty());
        EXPECT_FALSE(ok);
        EXPECT_TRUE(rtm_logged("Initial condition failed: atom latch has unsupported node type LATCH"));
    }
    // A known start term is not checked.
    EXPECT_EQ(eval({{lq, false}}, {{lq, true}}).size(), 1u);
    // Constant-Low types read Low.
    CDB_ATOM_NODE* k = m_nl.create_atom(CDB_ATOM_KIND_LUT, "const");
    k->set_atom_type(42);
    CDB_ATOM_OTERM* ko = m_nl.add_oterm(k, DB_OPORT_COMBOUT, 0, "o");
    // Read through an inverter, so a constant Low shows up as High.
    EXPECT_TRUE(value_of(lut("not_const", {ko}, {"0 1"}), {}));

    // Robust mode reports an unsupported atom as a failed evaluation; with it off, the same
    // netlist raises an internal error.
    SCOPED_OPTION<RTM_CFG_BOOL, bool> strict(RTM_CFG::RTM_INITIAL_CONDITION_ROBUST_MODE, false);
    EXPECT_EQ(rtm_internal_error([&] {
                  (void)eval({{after, false}}, {});
              }),
              "Atom latch has unsupported node type LATCH");
}

TEST_F(RtmInitCondVisitor, DecisionDiagramsBuildTheFunctionsOfTheInputs)
{
    CDB_ATOM_OTERM* a = ff("a");
    CDB_ATOM_OTERM* b = ff("b");
    CDB_ATOM_OTERM* o = lut("or", {a, b}, {"1- 1", "-1 1"});
    CDB_ATOM_OTERM* q = ff("q", o);
    BDD_VISITOR v;
    BDD_VISITOR::VALUE_MAP support, outputs;
    // The repeated a gets no second variable, hence the count of 2.
    ASSERT_TRUE(v.build_oterm_support_map({a, b, a}, support));
    EXPECT_EQ(v.get_num_vars(), 2);
    // The support map takes the place of the known values: each register stands for its variable,
    // and the outputs come back as functions of those variables.
    ASSERT_TRUE(v.dfs_visit_output_oterms({{q, true}}, support, outputs));
    // Diagrams are canonical for a fixed variable order, so equality here means the same function,
    // however it was built.
    EXPECT_TRUE(outputs.at(q) == (support.at(a) | support.at(b)));
    // OR required High: the low-first assignment is a Low, b High.
    BDD_KBDD product = v.get_true();
    // Narrows the product, which starts as true, by the condition that each output has its
    // required value. Any satisfying assignment then gives input values that produce all the
    // outputs.
    v.build_product_bdd_from_map(product, outputs, {{q, true}});
    RTM_POWER_UP_OTERM_MAP assignment;
    ASSERT_TRUE(v.extract_sat_assignment(product, support, assignment));
    // With a tried Low first, a OR b can only be High through b, so the result is a Low, b High
    // and not one of the other two solutions.
    EXPECT_EQ(assignment, (RTM_POWER_UP_OTERM_MAP{{a, false}, {b, true}}));
    // The base instance has no value operations of its own.
    RTM_INIT_COND_VISITOR<BDD_KBDD> base;
    EXPECT_EQ(rtm_internal_error([&] { (void)base.get_true(); }), "Shouldn't call this method!");
}

TEST_F(RtmInitCondVisitor, SatisfyingAssignmentsAndTheirLimits)
{
    CDB_ATOM_OTERM* a = ff("a");
    CDB_ATOM_OTERM* b = ff("b");
    CDB_ATOM_OTERM* buf = lut("buf", {a}, {"1 1"});
    CDB_ATOM_OTERM* both = lut("and", {a, b}, {"11 1"});
    CDB_ATOM_OTERM* zero = lut("zero", {}, {});
    CDB_ATOM_OTERM* q_buf = ff("q_buf", buf);
    CDB_ATOM_OTERM* q_buf2 = ff("q_buf2", buf);
    CDB_ATOM_OTERM* q_and = ff("q_and", both);
    CDB_ATOM_OTERM* q_zero = ff("q_zero", zero);
    struct CASE
    {
        const char* name;
        RTM_POWER_UP_OTERM_MAP required;
        bool ok;
        RTM_POWER_UP_OTERM_MAP inputs;
    };
    // The two failures come from a product that is false: a constant Low can never be High, and
    // one function of a cannot be High and Low at once. An input absent from the product is still
    // given a value, Low.
    const CASE cases[] = {
        // b feeds no output: Low.
        {"unused_input", {{q_buf, true}}, true, {{a, true}, {b, false}}},
        {"all_low", {{q_and, false}}, true, {{a, false}, {b, false}}},
        {"and_high", {{q_and, true}}, true, {{a, true}, {b, true}}},
        {"constant_low_required_high", {{q_zero, true}}, false, {}},
        {"same_function_different_values", {{q_buf, true}, {q_buf2, false}}, false, {}},
    };
    SCOPED_OPTION<RTM_CFG_BOOL_DFLT, bool> verbose(RTM_CFG::RTM_RESOLUTION_VERBOSE, true);
    for (const CASE& c : cases) {
        msg_clear_records();
        // Variables belong to a visitor, so a new one for each case keeps the numbering and the
        // limit independent of the cases before.
        BDD_VISITOR v;
        BDD_VISITOR::VALUE_MAP support, outputs;
        ASSERT_TRUE(v.build_oterm_support_map({a, b}, support));
        std::vector<RTM_OTERM_VISIT_INFO> list;
        // The required terms are register outputs, so each carries the flag that lets the
        // evaluation go through to its data input.
        for (const auto& r : c.required) list.push_back({r.first, true});
        ASSERT_TRUE(v.dfs_visit_output_oterms(list, support, outputs)) << c.name;
        BDD_KBDD product = v.get_true();
        v.build_product_bdd_from_map(product, outputs, c.required);
        RTM_POWER_UP_OTERM_MAP got;
        EXPECT_EQ(v.extract_sat_assignment(product, support, got), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(got, c.inputs) << c.name;
        } else {
            EXPECT_TRUE(rtm_logged("Initial condition failed: no satisfying assignment!")) << c.name;
        }
    }
    {
        BDD_VISITOR v;
        BDD_VISITOR::VALUE_MAP support, outputs;
        ASSERT_TRUE(v.build_oterm_support_map({a}, support));
        ASSERT_TRUE(v.dfs_visit_output_oterms({{q_buf, true}}, support, outputs));
        EXPECT_EQ(rtm_internal_error([&] {
                      BDD_KBDD product = v.get_true();
                      // The outputs map holds q_buf but the required values are empty; an output
                      // without a required value is an error and is not ignored.
                      v.build_product_bdd_from_map(product, outputs, {});
                  }),
                  "powerup_map_it!=powerup_map.end()");
        // compose replaces the variable of its third argument.
        const BDD_KBDD x = support.at(a);
        // The function x with its variable x replaced by true is the constant true.
        EXPECT_TRUE(v.compose(x, v.get_true(), x) == v.get_true());
    }

    // Exactly RTM_BDD_VAR_DEFAULT variables fit.
    std::vector<CDB_ATOM_OTERM*> regs;
    // The <= creates one register more than the limit allows; the extra one is taken off the list
    // and used to overflow it.
    for (int i = 0; i <= RTM_CFG::RTM_BDD_VAR_DEFAULT.m_value; ++i) regs.push_back(ff("r" + std::to_string(i)));
    BDD_VISITOR v;
    BDD_VISITOR::VALUE_MAP support;
    const CDB_ATOM_OTERM* last = regs.back();
    regs.pop_back();
    EXPECT_TRUE(v.build_oterm_support_map(regs, support));
    EXPECT_EQ(support.size(), regs.size());
    // Same visitor and same map as above, so all variables are already in use and a single new
    // term is refused with false, not with an internal error.
    EXPECT_FALSE(v.build_oterm_support_map({const_cast<CDB_ATOM_OTERM*>(last)}, support));
    // Variables follow the order of the terms given.
    EXPECT_EQ(support.at(regs.front()).variable(), 0);
    // The extra register is no longer in the list, so back() is the last one that fitted;
    // numbering from 0 gives it the limit minus one.
    EXPECT_EQ(support.at(regs.back()).variable(), RTM_CFG::RTM_BDD_VAR_DEFAULT.m_value - 1);
}
