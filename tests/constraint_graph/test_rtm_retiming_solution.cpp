// The retiming solution: construction from a dual graph, arithmetic and
// normalisation, statistics, merging, the compact dumps and the raw file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_bool_vector_sys.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "tests/support/rtm_test_support.h"

namespace {
// Builds solutions from small vectors of per-node moves and checks their arithmetic, their
// refusals and their printed and stored forms exactly. Most cases go through l_solution, which
// sizes the object first and then replaces its vector through the mutable reference, so size and
// contents agree. Refused calls run inside internal_error_text, whose result is compared with the
// text of the failed condition; an empty text stands for a call that went through. Printed lines
// are read back from the recorded messages, so tests that compare the whole output clear the
// records first.
RTM_RETIMING_SOLUTION l_solution(const std::vector<int>& r, unsigned int host = 0)
{
    RTM_RETIMING_SOLUTION s(static_cast<unsigned int>(r.size()), host);
    s.get_r_vector() = r;
    return s;
}

class RtmRetimingSolution : public ::testing::Test
{
protected:
    RtmRetimingSolution()
    {
        // The dump and conflict tests read their lines back from this channel. Clearing the
        // records here keeps lines of an earlier test out of those comparisons.
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }
    // The process id keeps test processes that run at the same time from sharing a file. Within
    // one process the name alone tells files apart, so callers remove a file before they reuse its
    // name.
    std::string temp(const std::string& name) const
    {
        return ::testing::TempDir() + "rtm_solution_" + std::to_string(getpid()) + "_" + name;
    }
    // Binary mode keeps the line ends as given, which the carriage return case depends on. The
    // unnamed stream is closed at the end of its statement, so the text is on disk before the path
    // is returned. Removing the file is left to the caller.
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string path = temp(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(RtmRetimingSolution, BuiltFromADualGraphAndMovesRegisters)
{
    TDB_NETLIST tdb;
    for (int i = 0; i < 8; ++i) tdb.create_node("n" + std::to_string(i), 0);
    RNL_NETLIST view(&tdb, nullptr);
    RTM_DRIX_SLOT_MGR mgr(&view, false, nullptr, nullptr, nullptr, nullptr);
    RTM_DUAL_GRAPH g(mgr);
    g.create_host_node();
    const unsigned int e = g.create_edge(PARAMS_FOR_EDGE_CREATION{2, 2, 4, 0, true});
    const unsigned int back = g.create_edge(PARAMS_FOR_EDGE_CREATION{3, 0, 4, 0, true});
    const RDG_NODE_ID u = g.create_node({back}, {e}).get_id();
    const RDG_NODE_ID v = g.create_node({e}, {back}).get_id();
    g.create_node({}, {});
    g.create_node({}, {});

    RTM_RETIMING_SOLUTION s(&g);
    // The host, u, v and the two nodes without edges make five, so id 5 further down is the first
    // one out of range.
    EXPECT_EQ(s.get_size(), 5u);
    EXPECT_EQ(s.get_host_node_id(), 0u);
    EXPECT_TRUE(s.is_zero());

    // Registers after retiming: count + r(src) - r(dst).
    s.set_r(u, 1);
    // u is the source and has moved by 1 while v is still at 0, so the edge's 2 registers become 2
    // + 1 - 0 = 3.
    const RDG_EDGE& edge = g.get_edge(e);
    EXPECT_EQ(edge.get_reg_count() + s.get_r(edge.get_src_node_id()) - s.get_r(edge.get_dst_node_id()), 3);
    EXPECT_EQ(internal_error_text([&] { s.get_r(5); }), "node_id < m_r.size()");
    (void)v;

    // Solvers resize and renumber their own solutions.
    RTM_RETIMING_SOLUTION empty;
    // A solution without nodes counts as zero, and resizing it fills the new entries with zeros.
    EXPECT_TRUE(empty.is_zero());
    empty.resize(3);
    empty.set_host_node_id(2);
    EXPECT_EQ(empty, l_solution({0, 0, 0}, 2));
}

TEST_F(RtmRetimingSolution, ArithmeticAndNormalisation)
{
    // Halving rounds toward zero: 3 gives 1, -3 gives -1, and both 1 and -1 give 0. An arithmetic
    // right shift would turn -3 into -2 and -1 into -1.
    RTM_RETIMING_SOLUTION h = l_solution({3, -3, 1, -1});
    h.halve();
    EXPECT_EQ(h.get_r_vector(), (std::vector<int>{1, -1, 0, 0}));

    // The host value is read once, whichever node the host is.
    for (unsigned int host : {0u, 2u}) {
        // Both hosts hold 5, so the entries become 5 - 5, 7 - 5 and 5 - 5. If the host's entry
        // were read again after it had become 0, host 0 would leave 7 and 5 unchanged behind it.
        RTM_RETIMING_SOLUTION n = l_solution({5, 7, 5}, host);
        n.normalize();
        EXPECT_EQ(n.get_r_vector(), (std::vector<int>{0, 2, 0})) << host;
    }

    RTM_RETIMING_SOLUTION a = l_solution({1, 2, 3}, 1);
    a.add(l_solution({10, 20, 30}));
    EXPECT_EQ(a.get_r_vector(), (std::vector<int>{11, 22, 33}));
    // 11 - 1, 22 - 2 and 33 - 3 give 10, 20 and 30 before the signs are turned.
    a.subtract(l_solution({1, 2, 3}));
    a.negate();
    EXPECT_EQ(a.get_r_vector(), (std::vector<int>{-10, -20, -30}));
    a.set(l_solution({4, 5, 6}, 0));
    EXPECT_EQ(a, l_solution({4, 5, 6}, 1));  // the host id stays
    a.set_zero();
    EXPECT_TRUE(a.is_zero());

    // The operations work entry by entry, so an operand with two entries against three is refused
    // rather than applied to the common part.
    const RTM_RETIMING_SOLUTION shorter = l_solution({1, 2});
    const std::string size_error = "m_r.size() == other_solution.m_r.size()";
    EXPECT_EQ(internal_error_text([&] { a.set(shorter); }), size_error);
    EXPECT_EQ(internal_error_text([&] { a.add(shorter); }), size_error);
    EXPECT_EQ(internal_error_text([&] { a.subtract(shorter); }), size_error);
}

TEST_F(RtmRetimingSolution, MaskedNormalisationRejectsUnmaskedMoves)
{
    KTL_BOOL_VECTOR mask;
    // Nodes 0 and 2 may move; node 1 is outside the mask.
    mask.resize(3, false);
    mask.set(0, true);
    mask.set(2, true);

    // The host value 5 is taken off the masked entries, 5 - 5 = 0 and 7 - 5 = 2. Node 1 stays at 0
    // instead of becoming -5.
    RTM_RETIMING_SOLUTION ok = l_solution({5, 0, 7});
    ok.normalize(&mask);
    EXPECT_EQ(ok.get_r_vector(), (std::vector<int>{0, 0, 2}));

    // A node outside the mask must already be at zero. Node 1 holds 1, which counts as one
    // conflict; the count is printed before the call fails.
    RTM_RETIMING_SOLUTION conflict = l_solution({5, 1, 7});
    EXPECT_EQ(internal_error_text([&] { conflict.normalize(&mask); }), "conflicts == 0");
    EXPECT_EQ(rtm_channel_lines().back(), "Normalize conflicts: 1");

    KTL_BOOL_VECTOR wrong;
    wrong.resize(2, true);
    EXPECT_EQ(internal_error_text([&] { ok.normalize(&wrong); }), "mask->size() == get_size()");
}

TEST_F(RtmRetimingSolution, RegisterMovesAndStatistics)
{
    const RTM_RETIMING_SOLUTION s = l_solution({2, -3, 0});
    // Moves are counted by magnitude, whatever their direction: 2 + 3 + 0 = 5.
    EXPECT_EQ(s.num_of_register_moves(), 5u);
    EXPECT_EQ(s.num_of_register_moves({1, 1}), 6u);  // listed twice, counted twice
    EXPECT_EQ(internal_error_text([&] { s.num_of_register_moves({3}); }), "node_id < m_r.size()");

    // The outputs start at -1, a value none of the expected results has, so an output left
    // unwritten shows up.
    int max_abs = -1, total = -1;
    float avg_all = -1, avg_moved = -1;
    s.get_stats(max_abs, avg_all, avg_moved, total);
    EXPECT_EQ(max_abs, 3);
    EXPECT_EQ(total, 5);
    // The total of 5 is divided by all three nodes here, and by the two nodes with a non-zero move
    // for the second average.
    EXPECT_FLOAT_EQ(avg_all, 5.0f / 3.0f);
    EXPECT_FLOAT_EQ(avg_moved, 2.5f);

    // Over a node list: the averages over all nodes still divide by the size.
    s.get_stats({1, 2}, max_abs, avg_all, avg_moved, total);
    EXPECT_EQ(max_abs, 3);
    EXPECT_EQ(total, 3);
    // Nodes 1 and 2 add up to 3 + 0. Divided by the three nodes of the solution this gives 1.0,
    // where the length of the list would give 1.5; the one listed node that moved gives 3.0.
    EXPECT_FLOAT_EQ(avg_all, 1.0f);
    EXPECT_FLOAT_EQ(avg_moved, 3.0f);

    // With no nodes both divisors are zero, and the averages come out as 0 instead of the result
    // of a division.
    RTM_RETIMING_SOLUTION().get_stats(max_abs, avg_all, avg_moved, total);
    EXPECT_EQ(max_abs, 0);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(avg_all, 0.0f);
    EXPECT_EQ(avg_moved, 0.0f);
}

TEST_F(RtmRetimingSolution, MergingSuperClockTransferSolutions)
{
    RTM_RETIMING_SOLUTION global = l_solution({0, 0, 4, 0});
    RTM_RETIMING_SOLUTION sct = l_solution({0, 7, 9, -2});
    // Just the listed nodes are taken over. Node 2 is not listed, so it keeps its 4 although the
    // other solution holds 9 there.
    global.merge_solution_of_super_ct(sct, {1, 3});
    EXPECT_EQ(global.get_r_vector(), (std::vector<int>{0, 7, 4, -2}));

    // A non-zero target or an unknown node refuses the whole merge.
    EXPECT_EQ(internal_error_text([&] { global.merge_solution_of_super_ct(sct, {0, 2}); }), "m_r[rdg_node_id] == 0");
    // Node 2 already holds 4 in the call above; here id 4 is one past the last of four nodes.
    EXPECT_EQ(internal_error_text([&] { global.merge_solution_of_super_ct(sct, {0, 4}); }), "rdg_node_id < m_r.size()");
    EXPECT_EQ(global.get_r_vector(), (std::vector<int>{0, 7, 4, -2}));
    RTM_RETIMING_SOLUTION shorter = l_solution({0});
    // The sizes have to match even when the node list is empty and nothing would be copied.
    EXPECT_EQ(internal_error_text([&] { global.merge_solution_of_super_ct(shorter, {}); }),
              "m_r.size() == other_solution.m_r.size()");
}

TEST_F(RtmRetimingSolution, MergingWithConflicts)
{
    RTM_RETIMING_SOLUTION a = l_solution({0, 1, 0, 3});
    // The callback tells whether a conflict on a node is non-ignorable. With false, node 1 takes
    // the incoming 5 over its own 1. Node 2 takes 6 because its own value is zero, and node 3
    // keeps 3 because the incoming value is zero.
    a.merge_solution(l_solution({0, 5, 6, 0}), [](unsigned long) { return false; });
    EXPECT_EQ(a.get_r_vector(), (std::vector<int>{0, 5, 6, 3}));

    // Twelve non-ignorable conflicts: ten printed, then the stop line.
    std::vector<int> mine(13, 1), theirs(13, 2);
    // The host must be zero for a merge, so node 0 is kept out of the conflicts. The other twelve
    // nodes hold 1 against 2.
    mine[0] = theirs[0] = 0;
    RTM_RETIMING_SOLUTION b = l_solution(mine);
    msg_clear_records();
    EXPECT_EQ(internal_error_text([&] { b.merge_solution(l_solution(theirs), [](unsigned long) { return true; }); }),
              "conflicts == 0");
    const std::vector<std::string> lines = rtm_channel_lines();
    // Ten conflict lines, the stop line and the summary make twelve. The summary still counts the
    // conflicts that were not printed.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Error: RTM_RETIMING_SOLUTION::merge_solution: Non-ignorable conflict on Node 1: 1 -> 2");
    EXPECT_EQ(lines[10], "Error: RTM_RETIMING_SOLUTION::merge_solution: Too many merging conflicts. Stop printing.");
    EXPECT_EQ(lines[11], "Error: RTM_RETIMING_SOLUTION::merge_solution: Found 12 non-ignorable merging conflicts.");

    // Node 0 is the host and holds 1, so the merge is refused although no callback is given.
    RTM_RETIMING_SOLUTION moved_host = l_solution({1, 0});
    EXPECT_EQ(internal_error_text([&] {
                  moved_host.merge_solution(l_solution({0, 0}), nullptr);
              }),
              "m_r[m_host_node_id] == 0");
}

TEST_F(RtmRetimingSolution, CompactDumps)
{
    struct CASE
    {
        int size;
        std::vector<std::string> body;
    };
    // A row holds ten values, each four columns wide. Sizes 23 and 7 end in a partial row and 20
    // in a full one, so both endings are covered, and 20 must not produce an empty third row.
    const CASE cases[] = {
        {23,
         {"  r[0] =   0   1   2   3   4   5   6   7   8   9", "  r[10] =  10  11  12  13  14  15  16  17  18  19",
          "  r[20] =  20  21  22"}},
        {20, {"  r[0] =   0   1   2   3   4   5   6   7   8   9", "  r[10] =  10  11  12  13  14  15  16  17  18  19"}},
        {7, {"  r[0] =   0   1   2   3   4   5   6"}},
    };
    for (const CASE& c : cases) {
        std::vector<int> r;
        for (int i = 0; i < c.size; ++i) r.push_back(i);
        const RTM_RETIMING_SOLUTION s = l_solution(r);
        const std::string header = "pre: Solution of " + std::to_string(c.size) + " node(s) is:";

        msg_clear_records();
        // The prefix goes in front of the header line and is not repeated on the rows.
        s.dump_compact("pre: ");
        std::vector<std::string> expected{header};
        expected.insert(expected.end(), c.body.begin(), c.body.end());
        EXPECT_EQ(rtm_channel_lines(), expected) << c.size;

        // In the file, the partial last line has no line feed.
        const std::string path = temp("compact_" + std::to_string(c.size));
        s.dump_compact_to_file(path.c_str(), "pre: ");
        std::string text = header + "\n";
        for (const std::string& line : c.body) text += line + "\n";
        if (c.size % 10 != 0) text.pop_back();
        EXPECT_EQ(read_text_file(path), text) << c.size;
        std::remove(path.c_str());
    }
    msg_clear_records();
    // A null prefix prints as nothing. This form puts one node on a line and does not pad the
    // values.
    l_solution({4, -1}).dump(nullptr);
    EXPECT_EQ(rtm_channel_lines(),
              (std::vector<std::string>{"Solution of 2 node(s) is:", "  r[0] = 4", "  r[1] = -1"}));
    EXPECT_EQ(internal_error_text([&] { l_solution({1}).dump_compact_to_file(nullptr, nullptr); }), "filename");
    EXPECT_EQ(internal_error_text([&] { l_solution({1}).dump_compact_to_file("/no/such/dir/x.dmp", nullptr); }), "fp");
}

TEST_F(RtmRetimingSolution, RawFileRoundTripAndLineCount)
{
    // Both ends of the int range are included. The smallest value is written as a subtraction
    // because the literal 2147483648 does not fit in an int.
    const RTM_RETIMING_SOLUTION original = l_solution({0, -12, 7, 2147483647, -2147483647 - 1});
    const std::string path = temp("solution");
    original.write_raw_to_file(path.c_str());
    EXPECT_EQ(read_text_file(path), "0\n-12\n7\n2147483647\n-2147483648\n");
    // The file holds one value per line and no node count, so the reader needs a solution that
    // already has the right size.
    RTM_RETIMING_SOLUTION back(5, 3);
    back.read_raw_from_file(path.c_str());
    EXPECT_EQ(back.get_r_vector(), original.get_r_vector());
    EXPECT_EQ(back.get_host_node_id(), 3u);  // not read from the file
    std::remove(path.c_str());

    struct CASE
    {
        const char* what;
        const char* text;
        const char* error;  // empty: reads {1, -2, 3}
    };
    // A missing value is noticed once reading has ended, a surplus one when it finds no entry
    // left. An empty line ends the reading, so the 99 behind it is not counted, whereas an empty
    // line after the first value leaves two entries missing.
    const CASE cases[] = {
        {"one line short", "1\n-2\n", "idx == m_r.size()"},
        {"one line too many", "1\n-2\n3\n4\n", "idx < m_r.size()"},
        {"no final line feed", "1\n-2\n3", ""},
        {"blanks and carriage returns", " 1 \r\n-2\r\n3\t\r\n", ""},
        {"explicit plus sign", "+1\n-2\n3\n", ""},
        {"empty line ends the reading", "1\n-2\n3\n\n99\n", ""},
        {"empty line too early", "1\n\n-2\n3\n", "idx == m_r.size()"},
        {"empty file", "", "idx == m_r.size()"},
    };
    for (const CASE& c : cases) {
        const std::string file = write("case", c.text);
        // The starting fives differ from every value in the files, so an entry written before a
        // refusal would be visible.
        RTM_RETIMING_SOLUTION s = l_solution({5, 5, 5});
        EXPECT_EQ(internal_error_text([&] { s.read_raw_from_file(file.c_str()); }), c.error) << c.what;
        // A refused file leaves the solution as it was.
        const std::vector<int> expected = *c.error == '\0' ? std::vector<int>{1, -2, 3} : std::vector<int>{5, 5, 5};
        EXPECT_EQ(s.get_r_vector(), expected) << c.what;
        std::remove(file.c_str());
    }
}

TEST_F(RtmRetimingSolution, MalformedRawFilesNameTheLineAndChangeNothing)
{
    // The fault is on the second line each time: a trailing letter, no digits, a blank between
    // sign and digits, a value above the int maximum of 2147483647, and two numbers on one line.
    const char* const bad[] = {"1\n2x\n3\n", "1\nabc\n3\n", "1\n- 2\n3\n", "1\n99999999999\n3\n", "1\n2 3\n3\n"};
    for (const char* text : bad) {
        const std::string file = write("bad", text);
        RTM_RETIMING_SOLUTION s = l_solution({5, 5, 5});
        const std::string error = internal_error_text([&] { s.read_raw_from_file(file.c_str()); });
        // The message contains the path, which changes with the process, so its parts are searched
        // for instead of comparing the whole text.
        EXPECT_NE(error.find("line 2"), std::string::npos) << text << ": " << error;
        EXPECT_NE(error.find(file), std::string::npos) << text << ": " << error;
        EXPECT_EQ(s.get_r_vector(), (std::vector<int>{5, 5, 5})) << text;
        std::remove(file.c_str());
    }
    RTM_RETIMING_SOLUTION s = l_solution({5});
    EXPECT_EQ(internal_error_text([&] { s.read_raw_from_file(temp("missing").c_str()); }), "file.good()");
    EXPECT_EQ(internal_error_text([&] { s.read_raw_from_file(nullptr); }), "filename");
    EXPECT_EQ(internal_error_text([&] { s.write_raw_to_file(nullptr); }), "filename");
    EXPECT_EQ(internal_error_text([&] { s.write_raw_to_file("/no/such/dir/solution"); }), "fp");
}

}  // namespace
