// The constraint edge record: field packing, slack and weight rules, weight
// re-basing, text forms and the side information they print.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ktl_hash_lite_sys.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/constraint_graph/rtm_rbf_edge_info.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Sets the kind, ends and weight; everything else keeps the values of a fresh record. The weight
// has to fit in 16 signed bits or set_weight raises an error.
RBF_EDGE l_edge(RBF_EDGE::EDGE_TYPE type, uint32_t src, uint32_t dst, int weight)
{
    RBF_EDGE e;
    e.set_src_node_id(src);
    e.set_dst_node_id(dst);
    e.set_type(type);
    e.set_weight(weight);
    return e;
}

}  // namespace

TEST(RtmRbfEdge, FreshRecordAndKindTables)
{
    const RBF_EDGE e;
    EXPECT_EQ(e.get_src_node_id(), 0xFFFFFFFFu);
    EXPECT_EQ(e.get_dst_node_id(), 0xFFFFFFFFu);
    EXPECT_EQ(e.get_edge1(), 0xFFFFFFFFu);
    EXPECT_EQ(e.get_edge2(), 0xFFFFFFFFu);
    EXPECT_EQ(e.get_weight(), -1);
    // The same 16 bits read two ways: 0xFFFF unsigned is -1 signed, the value that stands for all
    // clock transfers.
    EXPECT_EQ(e.get_super_ct(), 0xFFFF);
    EXPECT_EQ(e.get_signed_super_ct(), -1);
    EXPECT_EQ(e.get_debug_id(), -1);
    EXPECT_EQ(e.get_next_src(), 0xFFFFFFFFu);
    EXPECT_EQ(e.get_next_dst(), 0xFFFFFFFFu);
    // The largest 32-bit value means that no slack constraint is set; the weight check further
    // down exempts it.
    EXPECT_EQ(e.get_raw_slack(), 0x7FFFFFFF);
    EXPECT_EQ(e.get_relationship(), 1u);
    EXPECT_EQ(e.get_int_type(), 0);

    EXPECT_STREQ(RBF_EDGE::get_type_name(RBF_EDGE::EXCEPTION), "exception");
    EXPECT_STREQ(RBF_EDGE::get_type_name(RBF_EDGE::SYNCHRONIZER_FW_ONLY), "synch_fw_only");
    // Numbers above or below the known kinds give a placeholder name, so a corrupt kind can still
    // be printed.
    EXPECT_STREQ(RBF_EDGE::get_type_name(19), "<UNKNOWN_RBF_TYPE>");
    EXPECT_STREQ(RBF_EDGE::get_type_name(-1), "<UNKNOWN_RBF_TYPE>");
    // Each kind needs a colour entry of its own, so extending the kinds means extending this table
    // as well.
    for (int t = 0; t < RBF_EDGE::NUM_EDGE_TYPES; ++t) EXPECT_NE(std::string(RBF_EDGE::edge_colors[t]), "") << t;
}

TEST(RtmRbfEdge, PointerKeyPolicyKeysByTheEdgesId)
{
    // Two records with one id at different addresses, and a third id.
    RBF_EDGE a, b, c;
    a.set_debug_id(40);
    b.set_debug_id(40);
    c.set_debug_id(7);
    using OPS = RBF_EDGE::POINTER_KTL_OPS;
    const RBF_EDGE* pa = &a;
    const RBF_EDGE* pb = &b;
    const RBF_EDGE* pc = &c;
    // The hash is the id itself, not the address. An edge's id must therefore stay unchanged while
    // the edge is a key in a map.
    EXPECT_EQ(OPS::hash(pa), 40u);
    EXPECT_EQ(OPS::hash(pc), 7u);
    EXPECT_TRUE(OPS::equal(pa, pb));
    EXPECT_FALSE(OPS::equal(pa, pc));

    KTL_HASH_LITE<RBF_EDGE*, int, RBF_EDGE::POINTER_KTL_OPS> map;
    map[&a] = 1;
    // Edge b has the id of a, so this overwrites the value 1 with 2 and adds no entry. For the
    // same reason, erasing through b below also removes what was stored through a.
    map[&b] = 2;
    map[&c] = 3;
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(&a), 2);
    EXPECT_TRUE(map.exists(&b));
    EXPECT_EQ(map.erase(&b), 1u);
    EXPECT_FALSE(map.exists(&a));
    EXPECT_EQ(map.at(&c), 3);
}

TEST(RtmRbfEdge, SlackStorageKeepsTheKind)
{
    struct CASE
    {
        int32_t relationship;
        uint32_t stored;
    };
    // The relationship is kept in 24 bits. Values from 0 to 0xFFFFFF are stored as they are;
    // 0x1000000 and the negative -5 both become 0xFFFFFF.
    const CASE cases[] = {{1000, 1000}, {0, 0}, {0xFFFFFF, 0xFFFFFF}, {0x1000000, 0xFFFFFF}, {-5, 0xFFFFFF}};
    for (const CASE& c : cases) {
        RBF_EDGE e = l_edge(RBF_EDGE::HEURISTIC_SETUP, 1, 2, -1);
        e.set_slack(RTM_SLACK(-40, c.relationship));
        EXPECT_EQ(e.get_relationship(), c.stored) << c.relationship;
        EXPECT_EQ(e.get_slack().m_relationship, static_cast<int32_t>(c.stored));
        EXPECT_EQ(e.get_slack().m_slack, -40);
        // Writing the slack must leave the kind alone, and the check after the loop covers the
        // opposite direction.
        EXPECT_EQ(e.get_type(), RBF_EDGE::HEURISTIC_SETUP);
    }
    // A kind change keeps the relationship bits.
    RBF_EDGE e = l_edge(RBF_EDGE::SETUP, 1, 2, -1);
    e.set_slack(RTM_SLACK(5, 777));
    e.set_type(RBF_EDGE::HEURISTIC_SETUP);
    EXPECT_EQ(e.get_relationship(), 777u);

    for (RBF_EDGE::EDGE_TYPE type : {RBF_EDGE::BASIC, RBF_EDGE::STATIC_HOLD, RBF_EDGE::DISABLED}) {
        RBF_EDGE other = l_edge(type, 1, 2, 0);
        // Only setup kinds carry this slack. Reading and writing are both refused for the others,
        // so a caller has to test is_setup() first.
        EXPECT_EQ(internal_error_text([&] { other.get_slack(); }), "is_setup()") << type;
        EXPECT_EQ(internal_error_text([&] { other.set_slack(RTM_SLACK(1, 1)); }), "is_setup()") << type;
    }
    RBF_EDGE basic = l_edge(RBF_EDGE::BASIC, 1, 2, 0);
    EXPECT_EQ(internal_error_text([&] { basic.get_hold_slack(); }), "is_hold()");
}

TEST(RtmRbfEdge, WeightRangeAndRelaxation)
{
    RBF_EDGE e = l_edge(RBF_EDGE::ARCHITECTURAL, 1, 2, 8191);
    EXPECT_FALSE(e.has_relaxed_weight());
    e.relax_weight();
    // Relaxing adds 16383: 8191 + 16383 = 24574. The original weight is not stored separately but
    // found again by subtracting the same amount.
    EXPECT_EQ(e.get_weight(), 24574);
    EXPECT_TRUE(e.has_relaxed_weight());
    EXPECT_EQ(e.get_unrelaxed_weight(), 8191);
    // Relaxing twice would lose track of the original weight, so the second call is refused, as is
    // undoing a weight that is not relaxed.
    EXPECT_EQ(internal_error_text([&] { e.relax_weight(); }), "!has_relaxed_weight()");
    EXPECT_EQ(e.unrelax_weight(), 8191);
    EXPECT_EQ(internal_error_text([&] { e.unrelax_weight(); }), "has_relaxed_weight()");

    // 8192 counts as relaxed although nobody relaxed it.
    e.set_weight(8192);
    // Relaxation is recognised by the value alone, and 8191 is the largest weight that counts as
    // unrelaxed. Undoing it here would give -8191, a weight the edge never had.
    EXPECT_TRUE(e.has_relaxed_weight());
    EXPECT_EQ(e.get_unrelaxed_weight(), 8192 - 16383);
    EXPECT_EQ(internal_error_text([&] { e.relax_weight(); }), "!has_relaxed_weight()");

    EXPECT_EQ(internal_error_text([&] { e.set_weight(32768); }), "weight <= SHRT_MAX");
    EXPECT_EQ(internal_error_text([&] { e.set_weight(-32769); }), "weight >= SHRT_MIN");
    // Both ends of the 16-bit range are checked before storing, and the lowest value itself is
    // allowed.
    e.set_weight(-32768);
    EXPECT_EQ(e.get_weight(), -32768);

    EXPECT_EQ(internal_error_text([&] { e.set_super_ct(32768); }), "super_ct <= SHRT_MAX");
    e.set_super_ct(-1);
    EXPECT_TRUE(e.is_all_clock_transfers());
    e.set_super_ct(32767);
    EXPECT_EQ(e.get_signed_super_ct(), 32767);
}

TEST(RtmRbfEdge, RecalculateWeightChecksOnlyLiveSetupConstraints)
{
    RTM_RETIMING_SOLUTION solution(4, 0);
    solution.set_r(1, 0);
    // The new weight is the old one plus r of the source minus r of the destination. For an edge 1
    // --> 2 this means minus 5, so 3 becomes -2 and 4 becomes -1.
    solution.set_r(2, 5);
    struct CASE
    {
        const char* what;
        RBF_EDGE::EDGE_TYPE type;
        int weight;
        int32_t slack;
        int super_ct;
        int expected;
        bool fails;
    };
    // A setup weight may not drop below -1, but the check applies only with a real slack and one
    // specific SCT. The last three rows each remove one of these conditions and pass with -2.
    const CASE cases[] = {
        {"basic goes below -1 unchecked", RBF_EDGE::BASIC, 3, 0, -1, -2, false},
        {"setup at -1 passes", RBF_EDGE::SETUP, 4, -10, 0, -1, false},
        {"setup at -2 fails", RBF_EDGE::SETUP, 3, -10, 0, -2, true},
        {"no constraint is exempt", RBF_EDGE::SETUP, 3, 0x7FFFFFFF, 0, -2, false},
        {"illegal slack is exempt", RBF_EDGE::HEURISTIC_SETUP, 3, -2147483647, 0, -2, false},
        {"every transfer is exempt", RBF_EDGE::HEURISTIC_SETUP, 3, -10, -1, -2, false},
    };
    for (const CASE& c : cases) {
        RBF_EDGE e = l_edge(c.type, 1, 2, c.weight);
        // set_slack raises an error on other kinds, so the slack column is unused for the basic
        // row.
        if (e.is_setup()) e.set_slack(RTM_SLACK(c.slack, 1000));
        e.set_super_ct(c.super_ct);
        const std::string error = internal_error_text([&] { e.recalculate_weight(solution); });
        // The weight is checked even for the failing row: the new value is already stored when
        // that error is raised.
        EXPECT_EQ(e.get_weight(), c.expected) << c.what;
        // Finding the text at position 0 makes this a prefix test, so the rest of the message may
        // vary.
        if (c.fails)
            EXPECT_EQ(error.rfind("Unexpected edge weight of -2: 1 --> 2", 0), 0u) << c.what << ": " << error;
        else
            EXPECT_EQ(error, "") << c.what;
    }

    // This edge runs from 2 to 1 and gains 5: 32765 + 5 = 32770 exceeds 32767. Unlike the setup
    // check above, the range check leaves the old weight in place.
    RBF_EDGE big = l_edge(RBF_EDGE::BASIC, 2, 1, 32765);
    EXPECT_EQ(internal_error_text([&] { big.recalculate_weight(solution); }), "weight <= SHRT_MAX");
    EXPECT_EQ(big.get_weight(), 32765);
    // The lower limit in the same way: -32766 - 5 = -32771 is below -32768.
    RBF_EDGE low = l_edge(RBF_EDGE::BASIC, 1, 2, -32766);
    EXPECT_EQ(internal_error_text([&] { low.recalculate_weight(solution); }), "weight >= SHRT_MIN");
}

TEST(RtmRbfEdge, TextForms)
{
    RBF_EDGE setup = l_edge(RBF_EDGE::SETUP, 3, 7, -1);
    setup.set_edge1(11);
    setup.set_edge2(12);
    setup.set_slack(RTM_SLACK(-50, 1000));
    setup.set_super_ct(2);
    // The second number of the slack is its ratio to the relationship: -50 / 1000 = -0.05.
    EXPECT_EQ(setup.dump(), "3 --> 7  edge1(11) edge2(12)  w(-1) slack((-50, -0.05)) super_ct(2) type(setup)");
    std::ostringstream dot;
    setup.dump_dot(dot);
    // The DOT label is shorter than the dump: edge1, weight, slack and the SCT as "dom", without
    // edge2.
    EXPECT_EQ(dot.str(), "    3 -> 7 [color=red, label=\"11, -1, (-50, -0.05), dom: 2\"]\n");

    // A relationship of 0 allows no division, so the ratio is printed as -2147483647 even though
    // the slack is positive.
    setup.set_slack(RTM_SLACK(10, 0));
    setup.set_super_ct(-1);
    EXPECT_EQ(setup.dump(), "3 --> 7  edge1(11) edge2(12)  w(-1) slack((10, -2147483647)) super_ct(-1) type(setup)");

    RBF_EDGE hold = l_edge(RBF_EDGE::DYNAMIC_HOLD, 1, 2, 0);
    hold.set_hold_slack(-7);
    // A hold slack is one plain number without a ratio, and no SCT is printed. The unset edge
    // fields show up as 4294967295, which is 0xFFFFFFFF.
    EXPECT_EQ(hold.dump(), "1 --> 2  edge1(4294967295) edge2(4294967295)  w(0) slack(-7) type(d_hold)");

    RBF_EDGE exception = l_edge(RBF_EDGE::EXCEPTION, 1, 2, 0);
    // The debug id is the key under which the side information is found. With no entry for 5, the
    // first dump prints the bare kind.
    exception.set_debug_id(5);
    RBF_EDGE_INFO_MGR info;
    EXPECT_EQ(exception.dump(&info), "1 --> 2  edge1(4294967295) edge2(4294967295)  w(0) type(exception)");
    info.set_exception(5, RBF_EDGE_INFO_EXCEPTION(1));
    std::ostringstream os;
    // The stream form called with true ends the line, while the string form returns the text
    // without a newline.
    exception.dump(os, true, &info);
    EXPECT_EQ(os.str(), "1 --> 2  edge1(4294967295) edge2(4294967295)  w(0) type(exception exception arch)\n");
    // The new entry under id 5 takes over from the exception text. It has no text of its own, so
    // only the separating blank is left after the kind.
    info.set_synchronizer(5);
    EXPECT_EQ(exception.dump(&info), "1 --> 2  edge1(4294967295) edge2(4294967295)  w(0) type(exception )");
}

TEST(RtmRbfEdge, EdgeInfoManager)
{
    EXPECT_EQ(RBF_EDGE_INFO_EXCEPTION(0).get_string(), "exception basic");
    EXPECT_EQ(RBF_EDGE_INFO_EXCEPTION(1).get_string(), "exception arch");
    // The edge type is not checked when the object is made; an unknown one fails only when its
    // text is requested.
    EXPECT_EQ(internal_error_text([] { RBF_EDGE_INFO_EXCEPTION(2).get_string(); }), "unsupported exception edge type");

    RBF_EDGE_INFO_MGR mgr;
    EXPECT_TRUE(mgr.empty());
    // find() reports a missing id as null, whereas the index operator returns a dummy with empty
    // text that can be used without a test.
    EXPECT_EQ(mgr.find(3), nullptr);
    EXPECT_TRUE(mgr[3].is_dummy());
    EXPECT_EQ(mgr[3].get_string(), "");
    mgr.set_exception(3, RBF_EDGE_INFO_EXCEPTION(0));
    // A second entry for the same id replaces the first: the type ends as 1 and the size stays 1.
    mgr.set_exception(3, RBF_EDGE_INFO_EXCEPTION(1));
    ASSERT_NE(mgr.find(3), nullptr);
    EXPECT_EQ(mgr.find(3)->get_exception().m_edge_type, 1u);
    EXPECT_EQ(mgr.size(), 1u);
}
