// Design file and BLIF importer: fmax against an independent longest-path
// computation, design-file round trip, BLIF features, and bad input.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/fdi/fdi.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "tests/support/rtm_test_generated_blif.h"
#include "tests/support/rtm_test_input_error.h"

namespace {

// The test names below are appended to this string directly, so it has to end in a slash.
// RTM_SOURCE_DIR is a string macro that the build supplies.
const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";

// The process id in the name keeps test processes that run at once from overwriting each other's
// files. Within one process the same name gives the same path, so a test that holds two files at a
// time must give them two names.
std::string l_tmp(const std::string& name)
{
    return testing::TempDir() + "h6_" + std::to_string(::getpid()) + "_" + name;
}

// Returns the path so that a test can write and import in one go; the caller removes the file. The
// text goes out by its length, not up to a terminator, so the NUL byte cases below reach the file
// whole.
std::string l_write(const std::string& name, const std::string& text)
{
    const std::string path = l_tmp(name);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // path is returned and the importer opens the file.
    std::ofstream(path) << text;
    return path;
}

// Reads the whole file into memory. A file that cannot be opened gives an empty string and no
// error, so a comparison of two texts is worth something only when the files were really written.
std::string l_read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Imports with default options. Errors in the input come out as exceptions, which the tests for
// bad input rely on; warnings are collected only if the caller passes a vector.
std::unique_ptr<DESIGN> l_import(const std::string& path, std::vector<std::string>* warnings = nullptr)
{
    return blif_import(path, BLIF_IMPORT_OPTIONS{}, warnings);
}

// Independent check: the shortest period the registers of clock 0 allow in a
// corner, from a plain topological longest-path pass per start register over
// the timing netlist, with clock arrivals from their own pass and clock
// pessimism from the clock trees' hops.
double l_reference_min_period(const DESIGN& d, const DESIGN_TIMING& t, const TDB_CORNER* corner)
{
    const TDB_NETLIST& nl = *t.netlist;
    const int n = nl.get_node_count();
    // Late delay of an edge in this corner: the larger of rise and fall, as a setup check needs
    // it.
    auto dmax = [&](const TDB_EDGE* e) { return e->get_delay(TDB_MAX, TDB_DELAY_EDGE_RISE_OR_FALL, corner); };
    // Early delay of an edge. The second and fourth of the four delays are the minimum ones, the
    // first and third the maximum ones, so the early value is the smaller of b and dd.
    auto dmin = [&](const TDB_EDGE* e) {
        int a, b, c, dd;
        e->get_4_delays(a, b, c, dd, corner);
        return std::min(b, dd);
    };
    // Ids may have no node behind them, hence the null test. Keepers are where timing paths begin
    // and end, so they take no part in the topological order.
    auto comb = [&](int id) {
        const TDB_NODE* x = nl.get_node(id);
        return x != nullptr && !x->is_keeper();
    };
    // Kahn order over combinational nodes, uncut edges.
    std::vector<int> indeg(static_cast<size_t>(n), 0), order;
    // Only edges between two combinational nodes count. If edges from registers or cut edges were
    // counted too, nothing would ever take them off again, and the nodes they feed would never
    // reach zero and would be missing from the order.
    for (int e = 0; e < nl.get_edge_count(); ++e) {
        const TDB_EDGE* x = nl.get_edge(e);
        if (x != nullptr && !x->is_cut() && comb(x->get_dst_id()) && comb(x->get_src_id()))
            ++indeg[static_cast<size_t>(x->get_dst_id())];
    }
    for (int i = 0; i < n; ++i)
        if (comb(i) && indeg[static_cast<size_t>(i)] == 0) order.push_back(i);
    // The vector grows while it is walked, so the loop goes by index and reads the size again each
    // turn; an iterator would be invalidated by push_back.
    for (size_t k = 0; k < order.size(); ++k)
        for (TDB_EDGE_ITER it = nl.get_node(order[k])->begin_fanout(); it.m_edge_id != -1; ++it) {
            const TDB_EDGE* e = *it;
            // The decrement comes last in the condition, so it happens just for the edges that
            // were counted above. A node enters the order when its last counted fan-in has been
            // handled, which makes its distance final before it is used.
            if (!e->is_cut() && comb(e->get_dst_id()) && --indeg[static_cast<size_t>(e->get_dst_id())] == 0)
                order.push_back(e->get_dst_id());
        }
    // Clock arrivals at registers: late and early along the clock tree.
    const int src = nl.get_tdb_node_from_oterm(d.atoms->get_atom(d.clocks[0].source_atom)->oterms()[0].get())->get_id();
    // The two extreme values mark registers the clock does not reach. They are placeholders and
    // not times: the arithmetic further down needs both ends of a path to be on clock 0.
    std::vector<long long> late(static_cast<size_t>(n), LLONG_MIN), early(static_cast<size_t>(n), LLONG_MAX);
    late[static_cast<size_t>(src)] = early[static_cast<size_t>(src)] = 0;
    // Depth-first walk from the clock's source. An arrival is assigned and not merged with an
    // earlier one, so the walk counts on the clock network being a tree with a single way to each
    // node.
    std::vector<int> walk{src};
    while (!walk.empty()) {
        const int u = walk.back();
        walk.pop_back();
        for (TDB_EDGE_ITER it = nl.get_node(u)->begin_fanout(); it.m_edge_id != -1; ++it) {
            const TDB_EDGE* e = *it;
            const int v = e->get_dst_id();
            const TDB_NODE* dv = nl.get_node(v);
            // A clock signal may also feed a register's data input. That edge is no clock arrival
            // and must not overwrite the one that comes through the clock pin.
            if (dv->is_reg() && e->get_fanin_type() != TDB_EDGE_FANIN_TYPE_CLOCK) continue;
            late[static_cast<size_t>(v)] = late[static_cast<size_t>(u)] + dmax(e);
            early[static_cast<size_t>(v)] = early[static_cast<size_t>(u)] + dmin(e);
            // The walk ends at registers and other keepers. Going on through a register's output
            // would give arrival times to the data logic behind it.
            if (!dv->is_keeper()) walk.push_back(v);
        }
    }
    // Clock pessimism: each register's clock hops, leaf first (the hops of
    // the clock connection into its clock pin); a pair of two registers is
    // credited the late minus early delay of the deepest hop both paths
    // hold, a register to itself that of the deepest hop it shares with
    // another register.
    const TDB_RE_HOP_MANAGER& hops = nl.get_re_hop_manager();
    // The hops of each register are stored from leaf to root. The credit function below depends on
    // this order, because it takes the first match as the deepest shared hop.
    std::vector<std::vector<int>> hop_path(static_cast<size_t>(n));
    std::map<int, int> sharers;  // hop -> registers whose path holds it
    for (int r = 0; r < n; ++r) {
        const TDB_NODE* rn = nl.get_node(r);
        if (rn == nullptr || !rn->is_reg()) continue;
        for (TDB_EDGE_ITER it = rn->begin_fanin(); it.m_edge_id != -1; ++it) {
            if ((*it)->get_fanin_type() != TDB_EDGE_FANIN_TYPE_CLOCK) continue;
            const TDB_NODE* pin = nl.get_node((*it)->get_src_id());
            // Climbs from the hop of the clock connection towards the root. The loop stops at a
            // hop without a parent, so the root itself is never stored and two registers that
            // share nothing but the root get no credit.
            for (TDB_EDGE_ITER in = pin->begin_fanin(); in.m_edge_id != -1; ++in)
                for (int h = nl.get_re_hop_for_ic_edge(*in); h != KGL::INVALID_ID && hops.get_parent(h) != KGL::INVALID_ID;
                     h = hops.get_parent(h))
                    hop_path[static_cast<size_t>(r)].push_back(h);
        }
        // Runs after the register's path is complete. A count of two or more means that some other
        // register's clock passes through the same hop.
        for (int h : hop_path[static_cast<size_t>(r)]) ++sharers[h];
    }
    // The cumulative delays hold maximum values at positions 0 and 2 and minimum values at 1 and
    // 3, as the edge delays do. With 210, 180, 205 and 176 the pessimism is 210 - 176 = 34.
    auto pessimism = [&](int h) {
        std::array<int, 4> cum[TDB_MAX_CORNERS];
        hops.get_cumulative_hop_delays(h, cum);
        const std::array<int, 4>& c = cum[corner->get_index()];
        return static_cast<long long>(std::max(c[0], c[2]) - std::min(c[1], c[3]));
    };
    // Paths are compared leaf first. With hops 7, 4, 2 for one register and 9, 4, 2 for the other,
    // the first common hop is 4, and its cumulative delay already includes that of hop 2. Without
    // a common hop the credit is zero.
    auto credit = [&](int a, int b) -> long long {
        const std::vector<int>& pa = hop_path[static_cast<size_t>(a)];
        const std::vector<int>& pb = hop_path[static_cast<size_t>(b)];
        for (int h : pa)
            if (a == b ? sharers[h] >= 2 : std::find(pb.begin(), pb.end(), h) != pb.end()) return pessimism(h);
        return 0;
    };
    // A flip-flop's own edges (register to output, synchronous fan-ins of
    // the register) carry its tco and tsu: the path takes the design's
    // values for them instead.
    const TDB_STA_REGISTER_TIMING reg = d.corners[static_cast<size_t>(corner->get_index())].reg;
    // Returns zero for the register's own edges because tco_max and tsu are added once per path
    // where the requirement is formed. Using the edge delays as well would count them twice.
    auto path_delay = [&](const TDB_EDGE* e) {
        const bool own = (e->get_flags() & TDB_EDGE_FLAG_IN_CELL) != 0 &&
                         (nl.get_node(e->get_src_id())->is_reg() || nl.get_node(e->get_dst_id())->is_reg());
        return own ? 0 : dmax(e);
    };
    // The search for the worst requirement starts at zero, so a design without any register to
    // register path yields 0 and not a sentinel.
    double worst = 0.0;
    std::vector<long long> dist(static_cast<size_t>(n));
    for (int s = 0; s < n; ++s) {
        const TDB_NODE* sn = nl.get_node(s);
        if (sn == nullptr || !sn->is_reg()) continue;
        // Distances belong to one start register. Values left over from the previous start would
        // make nodes look reachable that this register does not drive.
        std::fill(dist.begin(), dist.end(), LLONG_MIN);
        // Pushes the distance of one node over its fan-out. At a register the path ends and is
        // turned into a required period; at a combinational node the longest distance is kept.
        // Register distances are never written here, so a path cannot run through a register.
        auto relax = [&](int u) {
            for (TDB_EDGE_ITER it = nl.get_node(u)->begin_fanout(); it.m_edge_id != -1; ++it) {
                const TDB_EDGE* e = *it;
                if (e->is_cut()) continue;
                const int v = e->get_dst_id();
                const TDB_NODE* dv = nl.get_node(v);
                if (dv->is_pin()) continue;
                if (dv->is_reg()) {
                    // Only a synchronous fan-in ends a setup path. Clock edges and other kinds of
                    // fan-in into a register are passed over.
                    if (e->get_fanin_type() != TDB_EDGE_FANIN_TYPE_SYNCH) continue;
                    // delay + tco + tsu - skew - credit
                    const double need =
                        static_cast<double>(dist[static_cast<size_t>(u)] + path_delay(e)) + reg.tco_max + reg.tsu -
                        static_cast<double>(early[static_cast<size_t>(v)] - late[static_cast<size_t>(s)]) -
                        static_cast<double>(credit(s, v));
                    // For example, a path of 1000 with tco 100 and tsu 50, a late launch arrival
                    // of 300, an early capture arrival of 280 and a credit of 15 needs 1000 + 100
                    // + 50 + 20 - 15 = 1155. The capture clock arriving earlier than the launch
                    // clock makes the period longer.
                    worst = std::max(worst, need);
                    continue;
                }
                // The maximum merges paths that meet in this node. It is final by the time the
                // node itself is relaxed, because the nodes are taken in topological order.
                dist[static_cast<size_t>(v)] =
                    std::max(dist[static_cast<size_t>(v)], dist[static_cast<size_t>(u)] + path_delay(e));
            }
        };
        // The start register is relaxed first to seed its fan-out, then the combinational nodes
        // follow in order. Nodes still at LLONG_MIN are not reached from this start and are
        // skipped, otherwise the marker would enter the sums as if it were a distance.
        dist[static_cast<size_t>(s)] = 0;
        relax(s);
        for (int u : order)
            if (dist[static_cast<size_t>(u)] != LLONG_MIN) relax(u);
    }
    return worst;
}

}  // namespace

// Runs the engine and the reference on the same timing netlist and compares them in each corner.
// The reference shares the edge delays and clock hops with the engine but not its path search, so
// a mistake in propagation, skew or pessimism shows up as a different period.
TEST(HostDesign, FmaxOfEveryBundledExampleMatchesAnIndependentLongestPath)
{
    // The two placements give the same logic different locations, and so let the comparison run on
    // different wire delays and clock trees.
    for (const BLIF_PLACEMENT placement : {BLIF_PLACEMENT_WIRELENGTH, BLIF_PLACEMENT_FILE_ORDER})
        for (const char* name : {"s27", "s298", "s1196", "s5378", "s9234"}) {
            SCOPED_TRACE(std::string(name) + (placement == BLIF_PLACEMENT_WIRELENGTH ? " wirelength" : " file order"));
            BLIF_IMPORT_OPTIONS options;
            options.placement = placement;
            std::unique_ptr<DESIGN> d = blif_import(l_examples + name + ".blif", options, nullptr);
            ASSERT_EQ(d->clocks.size(), 1u);
            EXPECT_EQ(d->clocks[0].name, "clk");
            DESIGN_TIMING t = design_build_timing(*d);
            ASSERT_TRUE(t.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
            for (int c = 0; c < t.netlist->get_num_corners(); ++c) {
                const TDB_CORNER* corner = t.netlist->get_corner(c);
                // Analysis kind 1 is setup and 2 is hold; they are the two bits passed to
                // perform_analysis. Index 0 picks the results of the design's only clock.
                const STA_CLOCK_RESULT& r = t.engine->get_clock_results(t.engine->find_analysis(1, corner))[0];
                const double ref = l_reference_min_period(*d, t, corner);
                // The minimum period compared below comes from transfers within the clock, so the
                // test stops here if the engine found none.
                ASSERT_TRUE(r.has_self_transfer);
                EXPECT_DOUBLE_EQ(r.min_period, ref) << corner->get_name();
                // The worst slack is what the target period leaves over the required one. A period
                // of 10000 against a reference of 9400 gives 600.
                EXPECT_EQ(r.setup_wns, static_cast<int>(d->clocks[0].period - ref));
                char text[64];
                // Periods are in picoseconds, so 1e6 divided by the period is the frequency in
                // MHz: 5000 ps gives 200.00 MHz. The text is compared too, which pins the rounding
                // to two digits.
                std::snprintf(text, sizeof text, "%.2f MHz", 1e6 / ref);
                EXPECT_EQ(r.fmax_text, text);
            }
        }
}

// Each atom lists its register nodes in the order given, whatever order the
// atoms come in; atoms without any list none.
TEST(HostDesign, AtomRegistersKeepEachAtomsNodesInOrder)
{
    // The pairs are atom and node, with atoms 3, 1 and 4 interleaved and nothing for 0 and 2. Atom
    // 3 gets 30, 31 and then 29, so an implementation that sorts by node instead of keeping the
    // order would fail.
    const DESIGN_ATOM_REGISTERS regs(5, {{3, 30}, {1, 10}, {3, 31}, {1, 11}, {4, 40}, {3, 29}});
    const std::vector<std::vector<int>> want = {{}, {10, 11}, {}, {30, 31, 29}, {40}};
    ASSERT_EQ(regs.size(), want.size());
    for (size_t a = 0; a < want.size(); ++a) EXPECT_EQ(std::vector<int>(regs[a].begin(), regs[a].end()), want[a]) << a;
    EXPECT_EQ(regs[3].front(), 30);
    EXPECT_EQ(regs[3][2], 29);
    EXPECT_TRUE(regs[2].empty());
    // Equality looks at the lists of each atom and not at how the atoms were interleaved in the
    // input. The next check swaps nodes 10 and 11 of atom 1, which does make a difference.
    EXPECT_EQ(regs, DESIGN_ATOM_REGISTERS(5, {{1, 10}, {3, 30}, {1, 11}, {3, 31}, {3, 29}, {4, 40}}));
    EXPECT_NE(regs, DESIGN_ATOM_REGISTERS(5, {{1, 11}, {1, 10}, {3, 30}, {3, 31}, {3, 29}, {4, 40}}));
    EXPECT_EQ(DESIGN_ATOM_REGISTERS().size(), 0u);
}

// Changes one setup source at a time and watches the slack of both data edges. A change in the
// wrong place has to leave the slacks alone, and a change in the right place has to move just the
// one register by exactly the amount added.
TEST(HostDesign, FlipFlopTimingIsReadFromItsEdgesAndLatchTimingFromItsCell)
{
    // q1 a flip-flop on its own loop, q3 a latch behind it.
    const std::string path = l_write("regs.blif", ".model regs\n"
                                                  ".inputs a c1\n"
                                                  ".outputs q3\n"
                                                  ".latch d1 q1 re c1 0\n"
                                                  ".latch d3 q3 ah c1 0\n"
                                                  ".names a q1 d1\n"
                                                  "11 1\n"
                                                  ".names q1 d3\n"
                                                  "1 1\n"
                                                  ".end\n");
    std::unique_ptr<DESIGN> d = l_import(path);
    std::remove(path.c_str());
    DESIGN_TIMING t = design_build_timing(*d);
    TDB_NETLIST& nl = *t.netlist;
    // Looks an atom up by name and returns its first register node, or null when no atom has the
    // name. The register lists are indexed by atom id.
    auto reg_of = [&](const char* name) {
        for (const CDB_ATOM_NODE* a : d->atoms->nodes())
            if (a->get_string_hpath() == name)
                return nl.get_node(t.atom_registers[static_cast<size_t>(a->get_id())][0]);
        return static_cast<TDB_NODE*>(nullptr);
    };
    TDB_NODE* ff = reg_of("q1");
    TDB_NODE* latch = reg_of("q3");
    ASSERT_TRUE(ff != nullptr && latch != nullptr);
    ASSERT_TRUE(latch->is_latch());
    // Returns the first fan-in that is not the clock edge. Both registers here have a single data
    // input, so the first one found is the data edge.
    auto data_edge = [&](const TDB_NODE* n) {
        for (TDB_EDGE_ITER it = n->begin_fanin(); it != TDB_NODE::end_edges(); ++it)
            if ((*it)->get_fanin_type() != TDB_EDGE_FANIN_TYPE_CLOCK) return *it;
        return static_cast<TDB_EDGE*>(nullptr);
    };
    TDB_EDGE* ff_d = data_edge(ff);
    TDB_EDGE* latch_d = data_edge(latch);
    ASSERT_TRUE(ff_d != nullptr && latch_d != nullptr);
    // Runs the setup analysis again before reading, since slacks are results stored on the edges
    // and would otherwise still be those from before the last change. The order of the pair is
    // flip-flop, then latch.
    auto slacks = [&] {
        EXPECT_TRUE(t.engine->perform_analysis(STA_ANALYSIS_SETUP));
        return std::make_pair(ff_d->get_wc_slack(), latch_d->get_wc_slack());
    };
    // Builds a new timing record for the cell, sets the setup time in each of its register entries
    // and hands ownership to the cell, replacing the record it had.
    auto with_tsu = [&](TDB_NODE* n, int tsu) {
        auto info = std::make_unique<TDB_STA_CELL_INFO>(&nl, tdb_get_atom_from_node(&nl, n));
        for (TDB_STA_REGISTER_TIMING& r : info->reg) r.tsu = tsu;
        nl.get_cell_from_tdb_node(n)->set_sta_cell_info(std::move(info));
    };
    const std::pair<int, int> base = slacks();
    // Both edges must be constrained at the start. The differences of 100 checked below would mean
    // nothing on the marker for an unconstrained slack.
    ASSERT_NE(base.first, TDB_UNCONSTRAINED_SLACK);
    ASSERT_NE(base.second, TDB_UNCONSTRAINED_SLACK);
    // The latch's cell starts out with the setup time of the design's corner. This is the base to
    // which the 100 is added later.
    const int latch_tsu = d->corners[0].reg.tsu;
    ASSERT_EQ(nl.get_cell_from_tdb_node(latch)->get_sta_cell_info()->reg[0].tsu, latch_tsu);

    // A record on the flip-flop's cell is not read; its data edge's setup is.
    with_tsu(ff, 1000);
    EXPECT_EQ(slacks(), base);
    for (int c = 0; c < nl.get_num_corners(); ++c) {
        int a, b, cc, dd;
        ff_d->get_4_delays(a, b, cc, dd, nl.get_corner(c));
        // Only the two maximum delays are raised, in each corner, because setup uses the late
        // values. The minimum delays stay as read.
        ff_d->set_4_delays(a + 100, b, cc + 100, dd, nl.get_corner(c));
    }
    // The latch keeps its slack: its path starts at q1's output and does not pass through the
    // changed edge into q1. Had the cell record of 1000 been read, the flip-flop would be off by
    // more than 100.
    EXPECT_EQ(slacks(), std::make_pair(base.first - 100, base.second));
    // The latch's setup is its cell's.
    with_tsu(latch, latch_tsu + 100);
    // The changes add up: the flip-flop still carries its 100 from the step before, and now the
    // latch loses 100 as well.
    EXPECT_EQ(slacks(), std::make_pair(base.first - 100, base.second - 100));
}

// A RAM's data-side input is a pin node holding the term, feeding the
// register behind it (no term, the RAM's own timing) through a zero synchronous
// edge; an output is a register holding its term.
TEST(HostDesign, RamInputPinsFeedTheRegistersBehindThem)
{
    // A one-bit RAM with each kind of input once: clock, address, data and write enable. Its
    // output drives y directly.
    const std::string path = l_write("ram.blif", ".model r\n.inputs clk a d w\n.outputs y\n"
                                                 ".subckt single_port_ram clk=clk addr[0]=a data[0]=d we=w "
                                                 "out[0]=y\n.end\n");
    std::unique_ptr<DESIGN> d = l_import(path);
    std::remove(path.c_str());
    DESIGN_TIMING t = design_build_timing(*d);
    TDB_NETLIST& nl = *t.netlist;
    int inputs = 0;
    for (const CDB_ATOM_NODE* a : d->atoms->nodes()) {
        if (!a->is_ram()) continue;
        for (const auto& term : a->iterms()) {
            const TDB_NODE* pin = nl.get_tdb_node_from_iterm(term.get());
            ASSERT_NE(pin, nullptr) << term->get_port_name();
            // The clock pin is checked for having a node, then left out: the checks that follow
            // are for inputs with a register behind them.
            if (term->get_port_type() == DB_IPORT_CLK0) continue;
            SCOPED_TRACE(term->get_port_name());
            EXPECT_FALSE(pin->is_reg());
            ASSERT_EQ(pin->fanout_edges_size(), 1);
            const TDB_EDGE* e = *pin->begin_fanout();
            const TDB_NODE* reg = e->get_dst_node(&nl);
            EXPECT_TRUE(reg->is_reg());
            // The register behind the pin has no input term of its own. The term belongs to the
            // pin node alone, so looking up a term gives the pin and not the register.
            EXPECT_EQ(reg->get_iterm(), nullptr);
            EXPECT_EQ(e->get_fanin_type(), TDB_EDGE_FANIN_TYPE_SYNCH);
            // With a zero delay on this edge the RAM's setup time comes from the cell's timing
            // record alone, which is compared with the corner's RAM figures on the next line.
            EXPECT_EQ(e->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, nl.get_corner(0)), 0);
            EXPECT_EQ(nl.get_cell_from_tdb_node(reg)->get_sta_cell_info()->reg[0], d->corners[0].ram);
            ++inputs;
        }
        for (const auto& o : a->oterms()) EXPECT_TRUE(nl.get_tdb_node_from_oterm(o.get())->is_reg());
    }
    // Address, data and write enable make three. The count also keeps the test from passing when
    // the loop finds no RAM at all.
    EXPECT_EQ(inputs, 3);
}

// A combinational loop cut for timing is still a loop: its edges, the cut
// one too, are marked "scc", the edges into and out of it "scc_entry" and
// "scc_exit".
TEST(HostDesign, LoopsCutForTimingStayMarkedAsLoops)
{
    // The loop is q and x: q is made from r and x, and x from q and a. The latch output r feeds
    // the loop from outside, and z takes q back to the latch.
    const std::string path = l_write("loop.blif", ".model l\n.inputs clk a\n.outputs y\n.latch z r re clk 0\n"
                                                  ".names r x q\n11 1\n.names q a x\n11 1\n.names q z\n1 1\n"
                                                  ".names r y\n1 1\n.end\n");
    std::vector<std::string> warnings;
    std::unique_ptr<DESIGN> d = l_import(path, &warnings);
    std::remove(path.c_str());
    DESIGN_TIMING t = design_build_timing(*d);
    // The loop is a simple ring, so cutting a single edge is enough to make the graph acyclic.
    ASSERT_EQ(t.cut_edges.size(), 1u);
    const TDB_NETLIST& nl = *t.netlist;
    const TDB_EDGE* cut = nl.get_edge(t.cut_edges[0]);
    EXPECT_NE(cut->get_flags() & TDB_EDGE_FLAG_CUT, 0u);
    EXPECT_NE(cut->get_flags() & TDB_EDGE_FLAG_SCC, 0u);
    int inside = 0, entries = 0, exits = 0;
    // Edge ids may have gaps, so null entries are skipped. Each comparison adds 0 or 1 to its
    // counter.
    for (int id = 0; id < nl.get_edge_count(); ++id)
        if (const TDB_EDGE* e = nl.get_edge(id)) {
            inside += (e->get_flags() & TDB_EDGE_FLAG_SCC) != 0;
            entries += (e->get_flags() & TDB_EDGE_FLAG_SCC_ENTRY) != 0;
            exits += (e->get_flags() & TDB_EDGE_FLAG_SCC_EXIT) != 0;
        }
    // q and x, each a pin and a cell node: two net edges and two cell edges
    // per turn of the loop; r and a enter it, q leaves it for z.
    EXPECT_EQ(inside, 4);
    // These are lower bounds and not exact counts: what is known is that r and a lead in and that
    // q leads out to z.
    EXPECT_GE(entries, 2);
    EXPECT_GE(exits, 1);
    // Those four nodes lie in the loop, no other node does.
    std::vector<std::string> in_loop;
    for (int id = 0; id < nl.get_node_count(); ++id)
        if (const TDB_NODE* n = nl.get_node(id))
            if ((n->get_flags() & TDB_NODE_FLAG_SCC) != 0) {
                std::string name;
                n->get_string_name(name);
                in_loop.push_back(name);
            }
    std::sort(in_loop.begin(), in_loop.end());
    // The pin names give the input's position in its .names line: x is the second input of q,
    // hence in[1], and q is the first input of x, hence in[0]. The names are sorted first, so the
    // check does not depend on node ids.
    EXPECT_EQ(in_loop, (std::vector<std::string>{"q", "q|in[1]", "x", "x|in[0]"}));
}

// Builds the timing of the same design twice, with a reduction of 0 and of 40, and compares the
// worst slacks corner by corner.
TEST(HostDesign, TheGlobalHoldReductionLowersEveryFlipFlopsHoldRequirement)
{
    std::unique_ptr<DESIGN> d = l_import(l_examples + "s27.blif");
    auto results = [&](const char* hold_reduction) {
        // The setting is taken back before the analysis runs, so the reduction has to be picked up
        // while the timing is built. Taking it back here also keeps it from leaking into other
        // tests of the process.
        cfg_set_value("tdb_global_hold_reduction", hold_reduction);
        DESIGN_TIMING t = design_build_timing(*d);
        cfg_unset_value("tdb_global_hold_reduction");
        EXPECT_TRUE(t.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        std::vector<std::pair<int, int>> out;
        for (int c = 0; c < t.netlist->get_num_corners(); ++c) {
            const STA_CLOCK_RESULT& r =
                t.engine->get_clock_results(t.engine->find_analysis(1, t.netlist->get_corner(c)))[0];
            const STA_CLOCK_RESULT& h =
                t.engine->get_clock_results(t.engine->find_analysis(2, t.netlist->get_corner(c)))[0];
            out.push_back({r.setup_wns, h.hold_wns});
        }
        return out;
    };
    const std::vector<std::pair<int, int>> plain = results("0"), reduced = results("40");
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(reduced.size(), 3u);
    for (size_t c = 0; c < plain.size(); ++c) {
        EXPECT_EQ(reduced[c].first, plain[c].first);
        // A hold requirement that is 40 lower leaves 40 more slack, so a worst hold slack of 12
        // would become 52. The setup slack must not move.
        EXPECT_EQ(reduced[c].second, plain[c].second + 40);
    }
}

// Goes from the design to a file, back to a design and to a second file. Equal texts show that
// reading loses nothing the writer puts out, and the comparison of both timing builds covers what
// a text comparison cannot show, such as node order and slacks.
TEST(HostDesign, DesignFileRoundTripsToTheSameNetlistAndAnalysis)
{
    std::unique_ptr<DESIGN> d = l_import(l_examples + "s298.blif");
    // The bundled example brings no assignments or exceptions of its own to compare, so some are
    // added. The two exceptions differ in kind and in the latency-insensitive flag, which the
    // first leaves at its default.
    d->assignments["seed"] = "7";
    d->exceptions.push_back({STA_EXCEPTION_MULTICYCLE, {}, {}, {d->atoms->num_atoms() - 1}, {}, 2, 1});
    d->exceptions.push_back({STA_EXCEPTION_FALSE_PATH, {}, {}, {d->atoms->num_atoms() - 2}, {}, 1, 0, true});
    const std::string a = l_tmp("a.design.json"), b = l_tmp("b.design.json");
    design_write_file(*d, a);
    std::unique_ptr<DESIGN> back = design_read_file(a);
    design_write_file(*back, b);
    EXPECT_EQ(l_read(a), l_read(b));
    EXPECT_EQ(back->assignments, d->assignments);
    ASSERT_EQ(back->exceptions.size(), 2u);
    EXPECT_FALSE(back->exceptions[0].latency_insensitive);
    EXPECT_TRUE(back->exceptions[1].latency_insensitive);
    // Clock pins keep reaching their clock over the clock network.
    int clock_network_pins = 0;
    for (int id = 0; id < d->atoms->num_atoms(); ++id) {
        const CDB_ATOM_NODE* atom = d->atoms->get_atom(id);
        const CDB_ATOM_NODE* read = back->atoms->get_atom(id);
        // A missing atom must be missing under the same id in both designs. Ids are compared
        // directly and never matched by name.
        ASSERT_EQ(atom == nullptr, read == nullptr);
        if (atom == nullptr) continue;
        ASSERT_EQ(atom->iterms().size(), read->iterms().size());
        for (size_t k = 0; k < atom->iterms().size(); ++k) {
            EXPECT_EQ(read->iterms()[k]->get_global_kind(), atom->iterms()[k]->get_global_kind());
            // Kind 2 is an input reached over the clock network. The total is checked after the
            // loop, so that the equality above cannot hold merely because no pin has that kind.
            clock_network_pins += atom->iterms()[k]->get_global_kind() == 2 ? 1 : 0;
        }
    }
    EXPECT_GT(clock_network_pins, 0);

    DESIGN_TIMING t1 = design_build_timing(*d), t2 = design_build_timing(*back);
    // Node and edge counts are asserted before the loops, because those use one index for both
    // netlists.
    ASSERT_EQ(t1.netlist->get_node_count(), t2.netlist->get_node_count());
    ASSERT_EQ(t1.netlist->get_edge_count(), t2.netlist->get_edge_count());
    // The value 3 asks for setup and hold together, the bits 1 and 2.
    ASSERT_TRUE(t1.engine->perform_analysis(3));
    ASSERT_TRUE(t2.engine->perform_analysis(3));
    for (int i = 0; i < t1.netlist->get_node_count(); ++i) {
        EXPECT_EQ(t1.netlist->get_node(i)->get_name(), t2.netlist->get_node(i)->get_name());
        // The routing element behind each node has to agree as well, so that the timing graph
        // refers to the same places on the device.
        EXPECT_EQ(t1.netlist->get_re_gid_for_node(t1.netlist->get_node(i)),
                  t2.netlist->get_re_gid_for_node(t2.netlist->get_node(i)));
    }
    for (int e = 0; e < t1.netlist->get_edge_count(); ++e) {
        EXPECT_EQ(t1.netlist->get_edge(e)->get_src_id(), t2.netlist->get_edge(e)->get_src_id());
        EXPECT_EQ(t1.netlist->get_edge(e)->get_wc_slack(), t2.netlist->get_edge(e)->get_wc_slack());
    }
    for (int k = 0; k < t1.engine->get_num_analyses(); ++k)
        EXPECT_EQ(t1.engine->get_clock_results(k)[0].fmax_text, t2.engine->get_clock_results(k)[0].fmax_text);
    std::remove(a.c_str());
    std::remove(b.c_str());
}

// A file of the two corners "slow" and "fast" without operating conditions
// (as files were written before the cold slow corner): the fast corner has
// the built-in conditions, the cold slow corner is derived, and the design
// writes and times as the imported one does.
TEST(HostDesign, TwoCornerFilesWithoutConditionsReadAsTheBuiltInCorners)
{
    // The import gives three corners: slow, fast and cold slow. The test turns the written file
    // into one with just the first two and expects the reader to arrive at the same three.
    std::unique_ptr<DESIGN> d = l_import(l_examples + "s298.blif");
    ASSERT_EQ(d->corners.size(), 3u);
    const std::string now = l_tmp("now.design.json"), again = l_tmp("again.design.json");
    design_write_file(*d, now);
    nlohmann::json j = nlohmann::json::parse(l_read(now));
    nlohmann::json& corners = j["timing"]["corners"];
    // Only the third corner carries a "process" entry, as it needs to say which process it belongs
    // to. The loop below confirms that the first two have none.
    EXPECT_EQ(corners[2]["process"], "slow");
    corners.erase(2);
    for (auto& c : corners) {
        c.erase("temperature");
        c.erase("voltage");
        EXPECT_FALSE(c.contains("process"));
    }
    const std::string old = l_write("two.design.json", j.dump());
    std::unique_ptr<DESIGN> back = design_read_file(old);
    EXPECT_EQ(back->corners, d->corners);
    // The derived corner depends on both corners of the file, slow and fast. It is compared with
    // the function's own result as well as with the imported design.
    EXPECT_EQ(back->corners[2], design_slow_cold_timing(back->corners[0], back->corners[1]));
    design_write_file(*back, again);
    // The design read from the older layout is written in today's layout, third corner and
    // conditions included, so the text equals that of the first file.
    EXPECT_EQ(l_read(again), l_read(now));

    // Per corner the same figures; the cold slow corner's setup is no worse
    // than the slow one's, its hold tighter.
    DESIGN_TIMING t1 = design_build_timing(*d), t2 = design_build_timing(*back);
    ASSERT_TRUE(t1.engine->perform_analysis(3));
    ASSERT_TRUE(t2.engine->perform_analysis(3));
    std::vector<std::pair<int, int>> slacks;
    for (int c = 0; c < 3; ++c) {
        const TDB_CORNER* c1 = t1.netlist->get_corner(c);
        const STA_CLOCK_RESULT& s = t1.engine->get_clock_results(t1.engine->find_analysis(1, c1))[0];
        const STA_CLOCK_RESULT& h = t1.engine->get_clock_results(t1.engine->find_analysis(2, c1))[0];
        const TDB_CORNER* c2 = t2.netlist->get_corner(c);
        EXPECT_EQ(t2.engine->get_clock_results(t2.engine->find_analysis(1, c2))[0].setup_wns, s.setup_wns);
        EXPECT_EQ(t2.engine->get_clock_results(t2.engine->find_analysis(2, c2))[0].hold_wns, h.hold_wns);
        slacks.emplace_back(s.setup_wns, h.hold_wns);
    }
    // Index 2 is the cold slow corner and index 0 the slow one. Its setup may be equal but not
    // worse, while its hold slack has to be strictly smaller.
    EXPECT_GE(slacks[2].first, slacks[0].first);
    EXPECT_LT(slacks[2].second, slacks[0].second);
    for (const std::string& f : {now, again, old}) std::remove(f.c_str());
}

// Puts many less common constructs into one small file and checks what becomes of each: the
// warnings, clocks, power-up values, the RAM, the loop cut and the half-cycle transfer between the
// clocks.
TEST(HostDesign, BlifFeaturesFromTheWild)
{
    // Continuations, comments, two clocks (re and fe), init values, a RAM
    // black box, an undriven signal and a LUT loop.
    const std::string path = l_write("wild.blif", "# a comment\n"
                                                  ".model wild\n"
                                                  ".inputs a b \\\n"
                                                  "  c1 c2 # clocks\n"
                                                  ".outputs q2 o\n"
                                                  ".default_input_arrival 0 0\n"
                                                  ".latch d1 q1 re c1 1\n"
                                                  ".latch d2 q2 fe c2 2\n"
                                                  ".latch d3 q3 ah c1 3\n"
                                                  ".names a q1 d1\n"
                                                  "11 1\n"
                                                  ".names q1 ghost d2\n"
                                                  "1- 1\n"
                                                  "-1 1\n"
                                                  ".names l2 b l1\n"
                                                  "11 1\n"
                                                  ".names l1 l2\n"
                                                  "0 1\n"
                                                  ".names l1 d3\n"
                                                  "1 1\n"
                                                  ".subckt single_port_ram clk=c1 we=a addr[0]=q1 data[0]=b out[0]=o\n"
                                                  ".default_input_arrival 0 0\n"
                                                  ".end\n");
    std::vector<std::string> warnings;
    std::unique_ptr<DESIGN> d = l_import(path, &warnings);
    // The file has the unused directive twice, near its start and near its end, yet one warning is
    // expected for it. The other warning is for the undriven signal.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], path + ":6: warning: directive '.default_input_arrival' is not used; skipped");
    EXPECT_EQ(warnings[1], path + ":12: warning: signal 'ghost' has no driver; tied to constant 0");
    ASSERT_EQ(d->clocks.size(), 2u);
    EXPECT_EQ(d->clocks[0].name, "c1");
    EXPECT_EQ(d->clocks[1].name, "c2");
    // What each .latch line should turn into. The last number of the line becomes the power-up
    // value, fe gives a flip-flop with an inverted clock, and ah gives a latch instead of a
    // flip-flop.
    struct CASE
    {
        const char* atom;
        CDB_ATOM_KIND kind;
        int power_up;
        bool inverted;
    } cases[] = {
        {"q1", CDB_ATOM_KIND_FF, 1, false}, {"q2", CDB_ATOM_KIND_FF, 2, true}, {"q3", CDB_ATOM_KIND_LATCH, 3, false}};
    for (const CASE& c : cases) {
        const CDB_ATOM_NODE* a = nullptr;
        for (const CDB_ATOM_NODE* x : d->atoms->nodes())
            if (x->get_string_hpath() == c.atom) a = x;
        ASSERT_NE(a, nullptr) << c.atom;
        EXPECT_EQ(a->get_kind(), c.kind) << c.atom;
        EXPECT_EQ(a->powers_up(), c.power_up) << c.atom;
        EXPECT_EQ(a->is_clock_inverted(), c.inverted) << c.atom;
        // A location of zero or more means that the importer has placed the register.
        EXPECT_GE(a->get_location_index(), 0);
    }
    int rams = 0;
    for (const CDB_ATOM_NODE* x : d->atoms->nodes()) rams += x->is_ram() ? 1 : 0;
    EXPECT_EQ(rams, 1);

    DESIGN_TIMING t = design_build_timing(*d);
    // The only loop is the one of l1 and l2, so there is one cut edge. The path of the latch q3
    // hangs off that loop but closes none.
    ASSERT_EQ(t.cut_edges.size(), 1u);
    EXPECT_TRUE(t.netlist->get_edge(t.cut_edges[0])->get_flags() & TDB_EDGE_FLAG_CUT);
    EXPECT_GT(t.netlist->get_re_hop_manager().num_hops(), 0);
    {
        // The analysis build names the cut edge's ends as the full build does.
        std::vector<std::string> again;
        // The analysis build gets an import of its own, so that d and the full timing build made
        // from it stay as they are for the checks that follow.
        std::unique_ptr<DESIGN> consumed = l_import(path, &again);
        DESIGN_TIMING lean = design_build_timing_for_analysis(*consumed);
        ASSERT_EQ(lean.cut_edges, t.cut_edges);
        const TDB_EDGE* full_cut = t.netlist->get_edge(t.cut_edges[0]);
        const TDB_EDGE* lean_cut = lean.netlist->get_edge(lean.cut_edges[0]);
        // Without this check two builds that both lost the names would compare as equal.
        EXPECT_FALSE(full_cut->get_src_node()->get_name().empty());
        EXPECT_EQ(lean_cut->get_src_node()->get_name(), full_cut->get_src_node()->get_name());
        EXPECT_EQ(lean_cut->get_dst_node()->get_name(), full_cut->get_dst_node()->get_name());
    }
    ASSERT_TRUE(t.engine->perform_analysis(3));
    // c1 -> c2 (re to fe) is a half-cycle transfer: 5000 ps window.
    bool half = false;
    // The launch is on the rising edge of c1 and the capture on the falling edge of c2, so a setup
    // path has half a period. Finding one matching sub-domain is enough; others may exist beside
    // it.
    for (const STA_SUB_DOMAIN& sd : t.engine->get_sub_domains(t.engine->find_analysis(1, t.netlist->get_corner(0))))
        half = half || (sd.src_clock == 0 && sd.dst_clock == 1 && sd.dst_inverted && sd.requirement == 5000);
    EXPECT_TRUE(half);
    std::remove(path.c_str());
}

// Atom names are unique in creation order (input pads, the body, ties,
// output pads): a taken name gets "~k" with the first free k, and the output
// terms keep the names of their signals.
TEST(HostDesign, TakenAtomNamesGetTheFirstFreeSuffix)
{
    // Provokes each kind of clash: an input pad is already called y~out, two LUT outputs are named
    // like the RAM and like the RAM's first fallback, and y is listed twice as an output.
    const std::string path = l_write("taken.blif", ".model taken\n"
                                                   ".inputs a b y~out\n"
                                                   ".outputs y y z\n"
                                                   ".subckt single_port_ram clk=a we=b addr[0]=a data[0]=b out[0]=r\n"
                                                   ".names a b single_port_ram_0\n11 1\n"
                                                   ".names single_port_ram_0 single_port_ram_0~1\n1 1\n"
                                                   ".latch r y re a 0\n"
                                                   ".names y~out u z\n11 1\n"
                                                   ".end\n");
    std::unique_ptr<DESIGN> d = l_import(path);
    std::remove(path.c_str());
    // Pairs of atom name and output signal, in creation order. The RAM comes first in the body and
    // takes single_port_ram_0, so the LUT of that signal becomes single_port_ram_0~1. The LUT
    // whose signal has that very name then becomes single_port_ram_0~1~1. The tie for u follows
    // the body, and the two pads for y skip the taken y~out and get ~1 and ~2.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "a"},
        {"b", "b"},
        {"y~out", "y~out"},
        {"single_port_ram_0", "r"},
        {"single_port_ram_0~1", "single_port_ram_0"},
        {"single_port_ram_0~1~1", "single_port_ram_0~1"},
        {"y", "y"},
        {"z", "z"},
        {"u", "u"},
        {"y~out~1", ""},
        {"y~out~2", ""},
        {"z~out", ""},
    };
    std::vector<std::pair<std::string, std::string>> got;
    // Output pads have no output term, so their signal is given as an empty string.
    for (const auto& a : d->atoms->atom_list())
        got.emplace_back(a->get_string_hpath(), a->oterms().empty() ? "" : a->oterms()[0]->get_net_name());
    EXPECT_EQ(got, expected);
}

// The atoms, their terms and connections as text, by id.
std::string l_netlist_text(const CDB_ATOM_NETLIST& nl)
{
    std::ostringstream out;
    for (const auto& a : nl.atom_list()) {
        out << a->get_id() << ' ' << a->get_string_hpath() << ' ' << a->get_kind() << ' ' << a->powers_up() << ' '
            << a->is_clock_inverted();
        // Cover rows are part of the text in their order, so two netlists with the same
        // connections but different logic come out different.
        for (const std::string& row : a->get_cover()) out << " [" << row << ']';
        out << '\n';
        // An input without a source is written as -1. Sources are given by uid, which makes a
        // difference in the numbering of terms visible too.
        for (const auto& t : a->iterms())
            out << " i" << t->get_uid() << ' ' << t->get_port_name() << ' ' << t->get_port_type() << ' '
                << t->get_index() << ' ' << t->get_global_kind() << " <- "
                << (t->get_source() != nullptr ? t->get_source()->get_uid() : -1) << '\n';
        for (const auto& t : a->oterms()) {
            out << " o" << t->get_uid() << ' ' << t->get_prim_port_name() << ' ' << t->get_port_type() << ' '
                << t->get_index() << ' ' << t->get_net_name() << " ->";
            // The fan-out is printed in stored order without sorting, because the order itself
            // must not depend on the number of threads.
            for (const CDB_ATOM_ITERM* s : t->fanout()) out << ' ' << s->get_uid();
            out << '\n';
        }
    }
    return out.str();
}

// Large enough for the importer's parallel steps: the same atoms, terms,
// names and fan-out orders on one thread and on several, with and without
// names to make unique, RAMs and undriven signals.
TEST(HostDesign, ImportedNetlistsAreTheSameOnOneThreadAndOnSeveral)
{
    const std::string generated = l_tmp("threads.blif");
    rtm_test_write_generated_blif(generated, 6000, 16, 40);
    const std::string text = l_read(generated);
    std::remove(generated.c_str());
    // Cuts the generated text at its last .end, so that extra lines can be added to the same
    // model. The loop below puts the .end back.
    const std::string body = text.substr(0, text.rfind(".end"));
    // The first variant adds nothing. The second brings undriven signals and a RAM with buses of
    // two bits. The third uses signal names of the forms the importer makes up itself, SIGNAL~out
    // for output pads and MODEL_0 for RAMs, so that names have to be made unique.
    const char* const extras[] = {
        "",
        ".names ghost n17 t0\n11 1\n"
        ".subckt dual_port_ram clk=clk we1=i0 addr1[0]=n3 addr1[1]=q4 data1[0]=n5 data1[1]=q4 out1[0]=r0 "
        "out1[1]=r1\n"
        ".names r0 r1 ghost2 t1\n111 1\n",
        ".names n2 n5999~out\n1 1\n.names n9 dual_port_ram_0\n1 1\n"
        ".subckt dual_port_ram clk=clk we1=i0 addr1[0]=n3 data1[0]=n5 out1[0]=r0\n",
    };
    for (const char* extra : extras) {
        SCOPED_TRACE(extra);
        const std::string path = l_write("threads.blif", body + extra + ".end\n");
        std::string netlist[2];
        std::vector<std::string> warnings[2];
        for (int k = 0; k < 2; ++k) {
            // The claim limits the import to one thread in the first round and allows four in the
            // second. It lasts until the end of the loop body, so each round starts from a fresh
            // claim.
            PUT_SCOPED_PARALLEL_CLAIM claim(k == 0 ? 1 : 4, 0, false);
            // The imported design is a temporary that lives to the end of this statement, long
            // enough for the text to be made from its atoms.
            netlist[k] = l_netlist_text(*l_import(path, &warnings[k])->atoms);
        }
        std::remove(path.c_str());
        // Makes sure the netlist is of real size. Two texts that were both nearly empty would also
        // be equal.
        EXPECT_GT(netlist[0].size(), 100000u);
        // Compared inside EXPECT_TRUE so that a failure does not print two texts of more than a
        // hundred thousand characters.
        EXPECT_TRUE(netlist[0] == netlist[1]);
        EXPECT_EQ(warnings[0], warnings[1]);
    }
}

// Signal names of 64K characters and more, alike but for their last one,
// stay apart.
TEST(HostDesign, VeryLongSignalNamesStayApart)
{
    // Both names have 70001 characters, more than 16 bits can count, and differ in the last one
    // only. A table that compared a shortened name or a wrapped length would take them for one
    // signal.
    const std::string a(70000, 'x'), b = a + "b", c = a + "c";
    const std::string path = l_write("long.blif", ".model long\n.inputs " + b + " " + c + "\n.outputs o\n.names " + c +
                                                      " " + b + " o\n10 1\n.end\n");
    std::vector<std::string> warnings;
    std::unique_ptr<DESIGN> d = l_import(path, &warnings);
    EXPECT_TRUE(warnings.empty());
    const CDB_ATOM_NODE* lut = nullptr;
    for (const CDB_ATOM_NODE* x : d->atoms->nodes())
        if (x->get_string_hpath() == "o") lut = x;
    ASSERT_NE(lut, nullptr);
    // The .names line lists c before b, the reverse of the .inputs line. Swapped or merged signals
    // therefore give the wrong source in at least one position.
    const std::string sources[] = {c, b};
    for (int k = 0; k < 2; ++k) {
        // Input port types follow one another, so adding k to the first one selects the k-th input
        // of the LUT.
        const CDB_ATOM_OTERM* o = lut->get_input_term_by_type(DB_IPORT_DATAIN + k, 0)->get_source();
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->get_my_node()->get_string_hpath() == sources[k]) << k;
        EXPECT_EQ(o->get_my_node()->get_kind(), CDB_ATOM_KIND_INPUT) << k;
    }
    std::remove(path.c_str());
}

// Cover rows are kept as written whatever their layout (tabs, comments,
// CR LF ends, continued lines), also in a text of many pieces whose ends fall
// inside covers; equal covers are one.
TEST(HostDesign, CoverRowsAreReadWholeInAnyLayout)
{
    // Five covers: on-set rows with don't-cares, an off-set row, four rows of which one overlaps
    // the others, a constant without inputs, and no rows at all. The last one still has three
    // inputs in its .names line.
    const std::vector<std::string> covers[] = {
        {"1-0 1", "-11 1"}, {"000 0"}, {"1-- 1", "-1- 1", "--1 1", "111 1"}, {"1"}, {}};
    // A row's text in each layout.
    const std::function<std::string(const std::string&)> layouts[] = {
        [](const std::string& row) { return row + "\n"; },
        [](const std::string& row) {
            const size_t space = row.find(' ');
            // The row of the constant cover is a bare "1" without a space. There is nothing to
            // split then, so the tab and the note go around the whole row.
            return space == std::string::npos
                       ? "\t" + row + " # note\n"
                       : "\t" + row.substr(0, space) + "\t\t" + row.substr(space + 1) + " # note\n";
        },
        [](const std::string& row) { return row + "\r\n"; },
        [](const std::string& row) {
            const size_t space = row.find(' ');
            // A row with a space is broken between inputs and output and has to be joined again.
            // The constant row has no such place, so it is continued into an empty line, which
            // must add nothing to it.
            return space == std::string::npos ? row + " \\\n\n"
                                              : row.substr(0, space) + " \\\n" + row.substr(space) + "\n";
        },
        [](const std::string& row) { return "# between rows\n" + row + "\n"; },
    };
    const int luts = 8000;
    std::string outputs, body;
    // The cover goes by k % 5 and the layout by (k / 5) % 5, so each run of 25 LUTs has every
    // cover in every layout. For k = 7 it is cover 2 in layout 1, the one with tabs and a note.
    for (int k = 0; k < luts; ++k) {
        const std::string name = "n" + std::to_string(k);
        outputs += " " + name;
        const std::vector<std::string>& cover = covers[k % 5];
        // Only the constant cover has a single row of one character. It gets a .names line without
        // inputs, since any input would make that row too short.
        body += cover.size() == 1 && cover[0].size() == 1 ? ".names " + name + "\n" : ".names a b c " + name + "\n";
        for (const std::string& row : cover) body += layouts[(k / 5) % 5](row);
    }
    const std::string path =
        l_write("covers.blif", ".model covers\n.inputs a b c\n.outputs" + outputs + "\n" + body + ".end\n");
    // Makes sure that the text is longer than 262144 bytes. In a short text no piece would end
    // inside a cover, and the test would miss the case it is for.
    ASSERT_GT(body.size(), size_t{1} << 18);
    std::unique_ptr<DESIGN> d = l_import(path);
    std::map<std::string, const CDB_ATOM_NODE*> atoms;
    for (const CDB_ATOM_NODE* a : d->atoms->nodes()) atoms[a->get_string_hpath()] = a;
    // Remembers where the cover of the first LUT of each kind is stored. Later LUTs must return
    // the same address and not just equal rows, which shows that equal covers are shared even when
    // they were written in different layouts.
    const std::vector<std::string>* first[5] = {};
    for (int k = 0; k < luts; ++k) {
        const CDB_ATOM_NODE* a = atoms["n" + std::to_string(k)];
        ASSERT_NE(a, nullptr) << k;
        ASSERT_EQ(a->get_cover(), covers[k % 5]) << k;
        if (first[k % 5] == nullptr) first[k % 5] = &a->get_cover();
        EXPECT_EQ(&a->get_cover(), first[k % 5]) << k;
    }
    std::remove(path.c_str());
}

// The importer maps a regular file and reads anything else (here a pipe):
// both give the same design.
TEST(HostDesign, ABlifThroughAPipeImportsLikeTheFile)
{
    // The same text goes through a named pipe, which has no size that could be asked for and
    // cannot be mapped. The comparison with the import of the file itself covers the whole design
    // text.
    const std::string file = l_examples + "s298.blif";
    const std::string fifo = l_tmp("pipe.blif");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = l_read(file);
    // Opening a pipe for writing blocks until someone opens it for reading, so the writer needs a
    // thread of its own; on this thread the test would hang. The text is captured by reference and
    // stays alive until the join below.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
    std::unique_ptr<DESIGN> piped = l_import(fifo);
    writer.join();
    std::remove(fifo.c_str());
    EXPECT_EQ(design_write_text(*piped), design_write_text(*l_import(file)));
}

// Each case pairs a text with the exact message, line number included. The numbers of the long
// cases are computed from the same sizes that build the text, so they stay right when a size is
// changed.
TEST(HostDesign, BadInputNamesTheFileAndLine)
{
    struct CASE
    {
        const char* what;
        std::string text;
        std::string error;  // after "FILE"
    };
    // Texts of more than a megabyte are split in pieces: line numbers and
    // continued lines carry across them. A run of continued empty lines
    // straddles the first megabyte.
    const std::string comment = "# " + std::string(60, 'x') + "\n";
    // Gives whole comment lines only, rounded down. A line has 63 bytes, so a request for 8192
    // bytes yields 130 lines or 8190 bytes.
    auto comments = [&](size_t bytes) {
        std::string t;
        for (size_t k = 0; k < bytes / comment.size(); ++k) t += comment;
        return t;
    };
    const size_t lines_1m = ((1u << 20) - 3000) / comment.size(), lines_3m = (3u << 20) / comment.size();
    std::string run;
    // The run has 6000 bytes and starts a little less than 3000 bytes before the first megabyte,
    // so it lies across that boundary. The whole run and the .names after it are one logical line,
    // which is reported at the line where it begins.
    for (int k = 0; k < 3000; ++k) run += "\\\n";
    std::string many_names;
    for (int k = 0; k < 20000; ++k) many_names += ".names a n" + std::to_string(k) + "\n1 1\n";
    // A chain of models, each instantiating the next: the one at depth 100
    // (its .subckt on line 499) is one too deep.
    std::string chain = ".model m0\n.inputs a\n.outputs o\n.subckt m1 x=a y=o\n.end\n";
    for (int k = 1; k < 150; ++k)
        chain += ".model m" + std::to_string(k) + "\n.inputs x\n.outputs y\n.subckt m" + std::to_string(k + 1) +
                 " x=x y=y\n.end\n";
    chain += ".model m150\n.inputs x\n.outputs y\n.names x y\n1 1\n.end\n";
    // The expected text starts right after the file's path. A missing .end is reported at the last
    // line of the file, and a signal with two drivers at the second one, with the first named in
    // the message.
    const CASE cases[] = {
        {"nested too deep", chain, ":499: .subckt of model 'm100' nested more than 100 levels deep"},
        {"NUL byte", std::string(".model m\n.inputs a") + '\0' + "b\n.outputs a\n.end\n", ":2: NUL byte in the text"},
        {"NUL byte past the first page", ".model m\n" + comments(1 << 13) + '\0',
         ":" + std::to_string(2 + (1 << 13) / comment.size()) + ": NUL byte in the text"},
        {"continued across pieces",
         ".model m\n.inputs a\n.outputs y\n" + comments((1u << 20) - 3000) + run + ".names a b c d e f g y\n.end\n",
         ":" + std::to_string(4 + lines_1m) +
             ": .names with 7 inputs: map the netlist to 6-input LUTs first (for example with ABC's 'if -K 6')"},
        {"late in a large text",
         ".model m\n.inputs a\n.outputs c\n.names a c\n1 1\n" + comments(3u << 20) + ".names a c\n0 1\n.end\n",
         ":" + std::to_string(6 + lines_3m) + ": signal 'c' is driven more than once (first driven at line 4)"},
        {"cover row", ".model m\n.inputs a b\n.outputs c\n.names a b c\n1 1\n.end\n",
         ":5: cover row '1 1' does not match the 2 inputs of .names c"},
        {"two drivers", ".model m\n.inputs a\n.outputs c\n.names a c\n1 1\n.names a c\n0 1\n.end\n",
         ":6: signal 'c' is driven more than once (first driven at line 4)"},
        {"RAM driving a driven signal",
         ".model m\n.inputs a\n.outputs c\n.names a c\n1 1\n"
         ".subckt single_port_ram clk=a we=a addr[0]=a data[0]=a out[0]=c\n.end\n",
         ":6: signal 'c' is driven more than once (first driven at line 4)"},
        // Found while the atoms' names are made on another thread.
        {"RAM driving a driven signal after many atoms",
         ".model m\n.inputs a\n.outputs c\n" + many_names + ".names a c\n1 1\n"
         ".subckt single_port_ram clk=a we=a addr[0]=a data[0]=a out[0]=c\n.end\n",
         ":40006: signal 'c' is driven more than once (first driven at line 40004)"},
        {"unknown RAM pin", ".model m\n.inputs a\n.outputs c\n.subckt single_port_ram clk=a en=a out[0]=c\n.end\n",
         ":4: unknown pin 'en' of single_port_ram"},
        {"no end", ".model m\n.inputs a\n.outputs c\n.names a c\n1 1\n", ":5: unexpected end of file: no .end"},
        {"7 inputs", ".model m\n.inputs a b c d e f g\n.outputs o\n.names a b c d e f g o\n1111111 1\n.end\n",
         ":4: .names with 7 inputs: map the netlist to 6-input LUTs first (for example with ABC's 'if -K 6')"},
        // Directives that carry logic or state are refused, not skipped.
        {".gate", ".model m\n.inputs a b\n.outputs o\n.gate AND2 A=a B=b Y=o\n.end\n",
         ":4: directive '.gate' (a library cell) is not supported: write the BLIF without '-gates', or map the "
         "netlist to LUTs first (for example with ABC's 'if -K 6')"},
        {".mlatch", ".model m\n.inputs a c\n.outputs o\n.mlatch DFF D=a Q=o o c 0\n.end\n",
         ":4: directive '.mlatch' (a library latch) is not supported: write the BLIF without '-gates', with '.latch' "
         "for the registers"},
        {".exdc", ".model m\n.inputs a\n.outputs o\n.names a o\n1 1\n.exdc\n.names a o\n0 1\n.end\n",
         ":6: directive '.exdc' (an external don't-care network) is not supported: write the BLIF without it"},
        {".conn", ".model m\n.inputs a\n.outputs o\n.conn a o\n.end\n",
         ":4: directive '.conn' (a direct connection) is not supported: write it as a buffer: '.names A B' with the "
         "row '1 1'"},
        {"unknown model", ".model m\n.inputs a\n.outputs o\n.subckt adder a=a s=o\n.end\n",
         ":4: .subckt of model 'adder', which the file does not define"},
        {"recursive model",
         ".model m\n.inputs a\n.outputs o\n.subckt r x=a y=o\n.end\n"
         ".model r\n.inputs x\n.outputs y\n.subckt r x=x y=y\n.end\n",
         ":9: .subckt of model 'r' inside itself (recursive hierarchy)"},
        {"unknown port",
         ".model m\n.inputs a\n.outputs o\n.subckt r x=a z=o\n.end\n"
         ".model r\n.inputs x\n.outputs y\n.names x y\n1 1\n.end\n",
         ":4: model 'r' has no port 'z'"},
        {"model twice", ".model m\n.inputs a\n.outputs a\n.end\n.model m\n.end\n",
         ":5: model 'm' is defined more than once"},
        {"black-box model",
         ".model m\n.inputs a\n.outputs o\n.subckt bb x=a y=o\n.end\n"
         ".model bb\n.inputs x\n.outputs y\n.blackbox\n.end\n",
         ":4: .subckt of model 'bb', a black box the importer cannot place"},
        {"sub-model without .end",
         ".model m\n.inputs a\n.outputs o\n.subckt r x=a y=o\n.end\n.model r\n.inputs x\n.outputs y\n",
         ":8: unexpected end of file: no .end"},
        // Lines: CR LF ends, continuations (also before CR LF), comments
        // hiding a backslash, a last line without its end.
        {"continued with CR LF", ".model m\r\n.inputs a \\\r\n b\r\n.outputs c\r\n.names a b c\r\n1 1\r\n.end\r\n",
         ":6: cover row '1 1' does not match the 2 inputs of .names c"},
        {"continuation splits words", ".model m\n.inputs a\\\nb\n.outputs c\n.names a b c\n1 1\n.end\n",
         ":6: cover row '1 1' does not match the 2 inputs of .names c"},
        {"backslash in a comment", ".model m\n.inputs a b # \\\n.outputs c\n.names a b c\n1 1\n.end\n",
         ":5: cover row '1 1' does not match the 2 inputs of .names c"},
        {"text before the model", "\n\nfoo \\\nbar\n.model m\n.end\n",
         ":3: unexpected text 'foo' outside a .names cover"},
        {"no end, no last newline", ".model m\n.inputs a\n.outputs c\n.names a c\n1 1",
         ":5: unexpected end of file: no .end"},
        {"empty file", "", ":1: no .model in the file"},
        {"two drivers in an instance",
         ".model m\n.inputs a\n.outputs o\n.subckt r x=a y=o\n.end\n"
         ".model r\n.inputs x\n.outputs y\n.names x t\n1 1\n.names x t\n0 1\n.names t y\n1 1\n.end\n",
         ":11: signal 'r_0|t' is driven more than once (first driven at line 9)"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = l_write("bad.blif", c.text);
        rtm_test_expect_input_error([&] { l_import(path); }, path + c.error);
        std::remove(path.c_str());
    }
    const std::string missing = l_tmp("missing.blif");
    try {
        l_import(missing);
        // Reached only if the import returns. Without it a missing file that was accepted silently
        // would let the test pass.
        ADD_FAILURE();
    } catch (const DESIGN_INPUT_ERROR& e) {
        EXPECT_EQ(std::string(e.what()), missing + ": cannot open");
    }
    // A path that opens but does not read (a directory) is no empty design.
    const std::string folder = l_tmp("folder.blif");
    ::mkdir(folder.c_str(), 0700);
    try {
        l_import(folder);
        ADD_FAILURE();
    } catch (const DESIGN_INPUT_ERROR& e) {
        EXPECT_EQ(std::string(e.what()), folder + ": cannot read");
    }
    ::rmdir(folder.c_str());
    // A line past 64 MiB (most of it a sparse file's hole), or a stream of
    // NUL bytes, is refused before the text is kept whole.
    const std::string sparse = l_write("sparse.blif", ".model m\n" + std::string(1 << 13, 'x'));
    // Stretches the file without writing data: the second line grows to 64 MiB and 128 KiB, less
    // the few bytes of the first line. The hole reads as NUL bytes, yet the expected message is
    // the one about the length, so the length limit has to be met first.
    ASSERT_EQ(::truncate(sparse.c_str(), (off_t{64} << 20) + (1 << 17)), 0);
    const std::pair<std::string, std::string> unread[] = {
        {sparse, sparse + ":2: line longer than 67108864 bytes"},
        {"/dev/zero", "/dev/zero:1: NUL byte in the text"},
    };
    // The stream from /dev/zero never ends. A reader that collected the whole input before
    // checking it would not come back from this case, so the NUL byte has to be refused as the
    // data arrives.
    for (const auto& [path, error] : unread) {
        try {
            l_import(path);
            ADD_FAILURE() << path;
        } catch (const DESIGN_INPUT_ERROR& e) {
            EXPECT_EQ(std::string(e.what()), error);
        }
    }
    std::remove(sparse.c_str());
}

// RAM black boxes take VTR's pins, each once, with whole buses of one width
// per kind; anything else is refused at the .subckt line.
TEST(HostDesign, RamPinsAreCheckedAtTheirLine)
{
    const std::string head = ".model m\n.inputs a b\n.outputs c\n";
    // Pins may come in any order. Without we and data the RAM is a ROM, and a port of the
    // dual-port RAM may just write, just read or do both, as the fourth and fifth entries show.
    const char* const good[] = {
        "single_port_ram clk=a we=b addr[0]=a addr[1]=b data[0]=a data[1]=b out[0]=c out[1]=t",
        "single_port_ram out[1]=t addr[1]=b data[1]=b clk=a out[0]=c data[0]=a we=b addr[0]=a",
        "single_port_ram clk=a addr[0]=a out[0]=c",  // a ROM
        "dual_port_ram clk=a we1=b addr1[0]=a data1[0]=b addr2[0]=b out2[0]=c",
        "dual_port_ram clk=a we1=b addr1[0]=a data1[0]=b out1[0]=c we2=a addr2[0]=b data2[0]=a out2[0]=t",
    };
    for (const char* g : good) {
        SCOPED_TRACE(g);
        const std::string path = l_write("ram.blif", head + ".subckt " + g + "\n.end\n");
        EXPECT_NO_THROW(l_import(path));
        std::remove(path.c_str());
    }
    const struct
    {
        const char* pins;
        const char* error;
    } bad[] = {
        {"single_port_ram we=b addr[0]=a data[0]=b out[0]=c", "single_port_ram without its clk pin"},
        {"single_port_ram clk=a addr[0]=a addr[0]=b out[0]=c", "pin 'addr[0]' of single_port_ram is connected twice"},
        {"single_port_ram clk=a addr1[0]=a out[0]=c", "unknown pin 'addr1[0]' of single_port_ram"},
        {"dual_port_ram clk=a we=b addr1[0]=a out1[0]=c", "unknown pin 'we' of dual_port_ram"},
        {"single_port_ram clk=a addr=a out[0]=c", "pin 'addr' of single_port_ram is a bus: write addr[0], addr[1], ..."},
        {"single_port_ram clk=a we[0]=b addr[0]=a data[0]=a out[0]=c",
         "pin 'we[0]' of single_port_ram is one bit: write we"},
        {"single_port_ram clk=a addr[01]=a out[0]=c", "pin 'addr[01]' of single_port_ram is not NAME or NAME[BIT]"},
        {"single_port_ram clk=a addr[0]=a addr[2]=b out[0]=c", "single_port_ram has pin addr[2] but no addr[1]"},
        {"single_port_ram clk=a we=b addr[0]=a data[0]=a data[1]=b out[0]=c",
         "single_port_ram has 1 out pins, where its data and out buses have 2"},
        {"dual_port_ram clk=a addr1[0]=a addr1[1]=b out1[0]=c addr2[0]=a out2[0]=t",
         "dual_port_ram has 1 addr2 pins, where the other port's address has 2"},
        {"single_port_ram clk=a we=b addr[0]=a out[0]=c", "single_port_ram has we but no data pins"},
        {"single_port_ram clk=a addr[0]=a data[0]=b out[0]=c", "single_port_ram has data pins but no we"},
        {"single_port_ram clk=a we=b data[0]=a out[0]=c", "single_port_ram without its addr pins"},
        {"dual_port_ram clk=a addr1[0]=a out1[0]=c addr2[0]=b",
         "dual_port_ram port 2 neither writes (we2, data2) nor reads (out2)"},
        {"single_port_ram clk=a we=b addr[0]=a data[0]=a", "single_port_ram without out pins"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.pins);
        const std::string path = l_write("ram.blif", head + ".subckt " + c.pins + "\n.end\n");
        // The message is compared in full, so an error that is found by a different check than the
        // intended one also fails the test.
        rtm_test_expect_input_error([&] { l_import(path); }, path + ":4: " + c.error);
        std::remove(path.c_str());
    }
}

// Takes one valid file, spoils a single value per case and expects the exact message. The
// unspoiled text is shared by the cases, so each failure comes from its one edit.
TEST(HostDesign, BadDesignFilesAreRejectedWhole)
{
    std::unique_ptr<DESIGN> d = l_import(l_examples + "s27.blif");
    const std::string good = l_tmp("good.design.json");
    // With an indent of 1 the atoms and nets are written as objects with named fields, which the
    // edits below address by key. The next test writes without an indent and gets records
    // addressed by position.
    design_write_file(*d, good, 1);
    const nlohmann::json text = nlohmann::json::parse(l_read(good));
    struct CASE
    {
        const char* what;
        std::function<void(nlohmann::json&)> edit;
        std::string error;
    };
    const CASE cases[] = {
        {"version", [](nlohmann::json& j) { j["version"] = 7; }, ": unknown design file version 7"},
        {"dangling", [](nlohmann::json& j) { j["nets"][0]["driver"][0] = 99; },
         ": net 'G0' is driven by atom 99, which does not exist"},
        {"dangling gid", [](nlohmann::json& j) { j["nets"][0]["route"][0][0] = 0x80000000u + 100000u; },
         ": net 'G0' is routed through gid 2147583648, which is no routing element"},
        {"duplicate", [](nlohmann::json& j) { j["atoms"][1]["id"] = 0; }, ": duplicate atom id 0"},
        {"location past 32 bits", [](nlohmann::json& j) { j["atoms"][8]["location"] = 1LL << 40; },
         ": atom 8 has location 1099511627776, which is not an integer of -2147483648 to 4294967295"},
        {"power-up", [](nlohmann::json& j) { j["atoms"][8]["power_up"] = 7; },
         ": atom 'G17' has power-up value 7, which is not 0, 1, 2 or 3"},
        {"drix not integer", [](nlohmann::json& j) { j["timing"]["corners"][0]["drix"][2] = 1.5; },
         ": corner 'slow' field drix value 1.5 is not an integer"},
        {"drix short",
         [](nlohmann::json& j) {
             // Two numbers where the field needs four. The length is checked in its own right,
             // with a message about the field and not about a value.
             j["timing"]["corners"][1]["drix"] = {1, 2};
         },
         ": corner 'fast' field drix is not four integers"},
        {"bypass negative", [](nlohmann::json& j) { j["timing"]["corners"][0]["drix_bypass"][1] = -1; },
         ": corner 'slow' field drix_bypass value -1 is negative or larger than its hop delay"},
        {"bypass beyond hop", [](nlohmann::json& j) { j["timing"]["corners"][1]["drix_bypass"][0] = 39; },
         ": corner 'fast' field drix_bypass value 39 is negative or larger than its hop delay"},
        {"ff bypass negative", [](nlohmann::json& j) { j["timing"]["corners"][0]["ff_bypass"][3] = -2; },
         ": corner 'slow' field ff_bypass value -2 is negative"},
        {"ff bypass text", [](nlohmann::json& j) { j["timing"]["corners"][0]["ff_bypass"][0] = "x"; },
         ": corner 'slow' field ff_bypass value \"x\" is not an integer"},
        {"driver register site", [](nlohmann::json& j) { j["device"]["routing_elements"][0][3] = 1; },
         ": routing element 0 of kind DRIVER cannot hold a register site"},
        {"route cycle",
         [](nlohmann::json& j) {
             // The second entry of a routing node is its parent. Nodes 1 and 2 name each other
             // here, so a walk to the root would never end. Node 1 then also has a later node as
             // its parent, but the cycle is what must be reported.
             j["nets"][0]["route"][1][1] = 2;
             j["nets"][0]["route"][2][1] = 1;
         },
         ": net 'G0' has a routing tree with a cycle through routing node 1"},
        {"route self loop", [](nlohmann::json& j) { j["nets"][0]["route"][2][1] = 2; },
         ": net 'G0' has a routing tree with a cycle through routing node 2"},
        {"route parent later", [](nlohmann::json& j) { j["nets"][0]["route"][1][1] = 9; },
         ": net 'G0' has routing node 1 with parent 9, which does not precede it"},
        {"temperature", [](nlohmann::json& j) { j["timing"]["corners"][2]["temperature"] = 2000; },
         ": corner 'slow_cold' field temperature value 2000 is out of range"},
        {"one model twice", [](nlohmann::json& j) { j["timing"]["corners"][2]["temperature"] = 85; },
         ": corners 'slow' and 'slow_cold' stand for one timing model"},
        {"latency-insensitive multicycle",
         [](nlohmann::json& j) {
             // Replaces the whole list by one exception that would be valid without the flag: the
             // combination is refused, not the multicycle itself.
             j["exceptions"] =
                 nlohmann::json::array({{{"kind", "multicycle"}, {"setup", 2}, {"latency_insensitive", true}}});
         },
         ": exception of kind 'multicycle' cannot be latency insensitive"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case edits a copy, so an earlier edit cannot cause a later error.
        nlohmann::json bad = text;
        c.edit(bad);
        const std::string path = l_write("bad.design.json", bad.dump(1));
        rtm_test_expect_input_error([&] { design_read_file(path); }, path + c.error);
        std::remove(path.c_str());
    }
    std::remove(good.c_str());
}

// Values of a design file out of their ranges, or atoms and nets that cannot
// be together, are refused as it is read, naming the item: in the layout of
// today's files, whose atom records are read apart unless they do not fit
// their int fields.
TEST(HostDesign, DesignFileValuesAreCheckedAsTheyAreRead)
{
    const std::string good = l_tmp("checked.design.json");
    design_write_file(*l_import(l_examples + "s27.blif"), good);
    const nlohmann::json text = nlohmann::json::parse(l_read(good));
    // The parsed text is all the cases need, so the file can go before they run.
    std::remove(good.c_str());
    // Atom records: [id, kind, name, location, power-up, inputs, outputs,
    // fields]. G5 (5) is a flip-flop, G17 (8) and G10 (9) are one-input and
    // two-input LUTs on sites 22 and 20; routing element 0 holds no register
    // site, 1 does.
    using J = nlohmann::json;
    struct CASE
    {
        const char* what;
        std::function<void(J&)> edit;
        std::string error;
    };
    const CASE cases[] = {
        {"huge LUT delay", [](J& j) { j["timing"]["corners"][0]["lut"][0] = INT_MAX; },
         ": corner 'slow' field lut value 2147483647 is out of range"},
        {"negative delay", [](J& j) { j["timing"]["corners"][1]["wire"][1] = -5; },
         ": corner 'fast' field wire value -5 is out of range"},
        {"fractional delay", [](J& j) { j["timing"]["corners"][0]["reg"][0] = 1.5; },
         ": corner 'slow' field reg value 1.5 is not an integer"},
        {"huge period", [](J& j) { j["clocks"][0]["period"] = INT_MAX; },
         ": clock 'clk' has period 2147483647, which is not an integer of 1 to 100000000"},
        {"multicycle",
         [](J& j) {
             // The exception names no end points, so the setup count of 5000 is the one thing in
             // it that is out of range.
             j["exceptions"] = J::array({{{"kind", "multicycle"}, {"setup", 5000}}});
         },
         ": exception has setup 5000, which is not an integer of 1 to 1000"},
        {"location past 32 bits", [](J& j) { j["atoms"][8][3] = 1LL << 40; },
         ": atom 8 has location 1099511627776, which is not an integer of -2147483648 to 4294967295"},
        {"port type past 16 bits", [](J& j) { j["atoms"][8][5][0] = 70000; },
         ": atom 'G17' has an input of port type 70000, which does not fit 16 bits"},
        {"term index past 24 bits", [](J& j) { j["atoms"][8][5][1] = INT_MAX; },
         ": atom 'G17' has an input of index 2147483647, which does not fit 24 bits"},
        {"flip-flop on a LUT site", [](J& j) { j["atoms"][5][3] = 21; },
         ": atom 'G5' of kind ff is placed at gid 21, which is no site of its kind"},
        {"flip-flop on a routing element without a register site", [](J& j) { j["atoms"][5][3] = 0x80000000u; },
         ": atom 'G5' is placed at routing element 2147483648, which has no register site"},
        {"flip-flop at a routing element of a LAB register's kind",
         [](J& j) {
             // Element 1 does have a register site, so the location alone would be accepted. The
             // error comes from the element kind that is appended to the record and does not match
             // a routing register.
             j["atoms"][5][3] = 0x80000001u;
             j["atoms"][5].push_back({{"element_kind", 392}});
         },
         ": atom 'G5' at routing element 2147483649 has element kind 392, which is no routing register's"},
        {"bad cover", [](J& j) { j["atoms"][8][7]["cover"] = {"x 1"}; },
         ": atom 'G17' has cover row 'x 1', which does not fit its 1 inputs"},
        {"seven inputs",
         [](J& j) {
             J in = J::array();
             // Inputs are stored flat, three entries for each: port type, index and name.
             // Inserting the three values as a list at the end keeps that layout and does not nest
             // them.
             for (int k = 0; k < 7; ++k) in.insert(in.end(), {12 + k, 0, "in[" + std::to_string(k) + "]"});
             j["atoms"][8][5] = in;
             // The cover is widened along with the inputs. With the old one-input row the mismatch
             // of the cover could be reported instead of the number of inputs.
             j["atoms"][8][7]["cover"] = {"1111111 1"};
         },
         ": atom 'G17' is a LUT of 7 inputs, more than 6"},
        {"power-up", [](J& j) { j["atoms"][8][4] = 7; },
         ": atom 'G17' has power-up value 7, which is not 0, 1, 2 or 3"},
        {"on and off rows",
         [](J& j) {
             // One row describes when the output is 1 and the other when it is 0. Each would do
             // alone, but a cover must stay with one of the two.
             j["atoms"][9][7]["cover"] = {"00 1", "11 0"};
         },
         ": atom 'G10' has cover rows of output 0 and of output 1"},
        {"two atoms on a site", [](J& j) { j["atoms"][9][3] = 22; },
         ": atom 'G10' is placed at gid 22, as atom 'G17' is"},
        {"routing element in two nets", [](J& j) { j["nets"][1][4][0] = 0x80000000u; },
         ": net 'G1' uses routing element 2147483648, which another net uses"},
        {"routing element in a net and the start of another", [](J& j) { j["nets"][5][4][0] = 0x80000001u; },
         ": net 'G5' uses routing element 2147483649, which another net uses"},
        {"RAM without a clock",
         [](J& j) {
             // The atom is also taken off its site, since a RAM on a LUT's site would be an error
             // of its own and could hide the missing clock.
             j["atoms"][8][1] = "ram";
             j["atoms"][8][3] = -1;
         },
         ": atom 'G17' is a RAM without a clock input"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        J bad = text;
        c.edit(bad);
        const std::string path = l_write("checked_bad.design.json", bad.dump());
        rtm_test_expect_input_error([&] { design_read_file(path); }, path + c.error);
        std::remove(path.c_str());
    }
    // A register in a routing element starts its net there, in the route
    // of the net that feeds it.
    J shared = text;
    // Both edits are needed. A case above makes only the change to the net and is refused, because
    // the element then belongs to another net. Once the flip-flop itself sits at that element,
    // sharing it is how its net begins.
    shared["atoms"][5][3] = 0x80000001u;
    shared["nets"][5][4][0] = 0x80000001u;
    const std::string path = l_write("checked_shared.design.json", shared.dump());
    EXPECT_NO_THROW(design_read_file(path));
    std::remove(path.c_str());
}

TEST(HostDesign, SubcircuitsOfModelsInTheFileAreFlattened)
{
    // Two full adders side by side and a pipe model with a third one inside give two levels of
    // nesting. The models are defined after their use, so the importer has to know the whole file
    // before it can resolve a .subckt.
    const std::string path = l_write("hier.blif",
                                     ".model top\n"                     // 1
                                     ".inputs a b c clk\n"              // 2
                                     ".outputs s1 co q\n"               // 3
                                     ".subckt fa a=a b=b s=s0 c=c0\n"   // 4
                                     ".subckt fa a=s0 b=c s=s1\n"       // 5
                                     ".subckt pipe d=c0 clk=clk q=q\n"  // 6
                                     ".names c0 co\n"                   // 7
                                     "1 1\n"                            // 8
                                     ".end\n"                           // 9
                                     "\n"                               // 10
                                     ".model fa\n"                      // 11
                                     ".inputs a b\n"                    // 12
                                     ".outputs s c\n"                   // 13
                                     ".names a b s\n"                   // 14
                                     "01 1\n"                           // 15
                                     "10 1\n"                           // 16
                                     ".names a b c\n"                   // 17
                                     "11 1\n"                           // 18
                                     ".end\n"                           // 19
                                     "\n"                               // 20
                                     ".model pipe\n"                    // 21
                                     ".inputs d clk en\n"               // 22
                                     ".outputs q\n"                     // 23
                                     ".latch dx q re clk 0\n"           // 24
                                     ".subckt fa a=d b=en s=dx\n"       // 25
                                     ".end\n");                         // 26
    std::vector<std::string> warnings;
    std::unique_ptr<DESIGN> d = l_import(path, &warnings);
    // The unconnected port of the nested instance is an undriven signal of
    // its own, named by the instance path.
    ASSERT_EQ(warnings,
              std::vector<std::string>({path + ":25: warning: signal 'pipe_0|en' has no driver; tied to constant 0"}));
    EXPECT_EQ(d->name, "top");
    // Indexed by the flattened name. Instances are called MODEL_k with k counted per model within
    // the parent, so the second adder of the top model is fa_1 and the one inside the pipe is
    // pipe_0|fa_0.
    std::map<std::string, const CDB_ATOM_NODE*> by_name;
    for (const CDB_ATOM_NODE* a : d->atoms->nodes()) by_name[a->get_string_hpath()] = a;
    // A port connected in the parent takes the parent's signal; an
    // unconnected output stays inside the instance.
    for (const char* lut : {"s0", "c0", "s1", "fa_1|c", "pipe_0|dx", "pipe_0|fa_0|c", "co", "pipe_0|en"})
        EXPECT_TRUE(by_name.count(lut) && by_name[lut]->is_lcell_comb()) << lut;
    // Each LUT keeps its own .names rows, whether the next line is another
    // .names, a .latch, a .subckt or the model's end.
    const std::vector<std::string> sum{"01 1", "10 1"}, carry{"11 1"};
    // The LUT s0 takes its name from the signal in the parent but its rows from the model fa. The
    // LUT pipe_0|dx has passed through two levels and still has the sum's rows.
    const std::pair<const char*, std::vector<std::string>> covers[] = {
        {"s0", sum}, {"c0", carry}, {"s1", sum}, {"fa_1|c", carry}, {"pipe_0|dx", sum}, {"co", {"1 1"}}};
    for (const auto& c : covers) {
        ASSERT_TRUE(by_name.count(c.first)) << c.first;
        EXPECT_EQ(by_name[c.first]->get_cover(), c.second) << c.first;
    }
    ASSERT_TRUE(by_name.count("q") && by_name["q"]->is_ff());
    // Four input pads, eight LUTs counting the tie for pipe_0|en, one flip-flop and three output
    // pads, 16 in all. The empty shells of the instances leave no atoms behind.
    EXPECT_EQ(d->atoms->num_atoms(), 4 + 8 + 1 + 3);
    // Names the atom that drives one input, or gives an empty string for an input without a
    // source. An unknown atom name makes at() throw, so a misspelt name cannot pass for an
    // unconnected input.
    auto source_of = [&](const char* atom, int port, int index) {
        const CDB_ATOM_OTERM* o = by_name.at(atom)->get_input_term_by_type(port, index)->get_source();
        return o == nullptr ? std::string() : o->get_my_node()->get_string_hpath();
    };
    EXPECT_EQ(source_of("q", DB_IPORT_D, 0), "pipe_0|dx");
    // The signal c0 enters the pipe as d and the adder inside as a, and the LUT is still connected
    // straight to the driver in the top model. The open input b reaches the tie made for pipe_0|en
    // in the same way.
    EXPECT_EQ(source_of("pipe_0|dx", DB_IPORT_DATAIN, 0), "c0");
    EXPECT_EQ(source_of("pipe_0|dx", DB_IPORT_DATAB, 0), "pipe_0|en");
    EXPECT_EQ(source_of("s1", DB_IPORT_DATAIN, 0), "s0");
    EXPECT_EQ(source_of("s1", DB_IPORT_DATAB, 0), "c");
    ASSERT_EQ(d->clocks.size(), 1u);
    EXPECT_EQ(d->clocks[0].name, "clk");
    // A named clock reaches its register over the clock network, like the
    // implicit one: its sink is global routing.
    EXPECT_EQ(by_name.at("q")->get_input_term_by_type(DB_IPORT_CLK, 0)->get_global_kind(), 2);

    DESIGN_TIMING t = design_build_timing(*d);
    EXPECT_TRUE(t.engine->perform_analysis(3));
    std::remove(path.c_str());
}

// Compares two descriptions of the same routing: the tree stored for each output, and the node
// view that is searched through parents. Walking both from each sink to its source has to meet the
// same elements in the same order.
TEST(HostDesign, ImportedAndReadDesignsCarryTheRoutingNodeView)
{
    std::unique_ptr<DESIGN> imported = l_import(l_examples + "s298.blif");
    const std::string file = l_tmp("view.design.json");
    design_write_file(*imported, file);
    std::unique_ptr<DESIGN> read = design_read_file(file);
    for (const DESIGN* d : {imported.get(), read.get()}) {
        const CDB_RE_ROUTING& r = d->atoms->get_routing();
        // Made on first use, not by the import or the read.
        EXPECT_FALSE(r.nodes_built());
        int sinks = 0;
        for (const CDB_ATOM_NODE* a : d->atoms->nodes())
            for (const auto& o : a->oterms()) {
                const CDB_RE_ROUTE_TREE* tree = r.find_tree(o.get());
                // An output may have no routing tree at all, in which case there is nothing to
                // walk. The count at the end makes sure that this is not so for nearly all of
                // them.
                if (tree == nullptr) continue;
                const int source = r.get_source_node(o.get());
                ASSERT_NE(source, -1);
                for (const auto& sl : tree->sink_leaf) {
                    // The sink's pin node, then the tree's elements from its
                    // leaf to the root, then the source.
                    int n =
                        r.get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(sl.first, CDB_ATOM_LOGICAL_PORT(sl.first));
                    ASSERT_NE(n, -1);
                    // Starts at the leaf of this sink and follows the parents up to the root,
                    // whose parent is negative. The node view has to take one step for each step
                    // in the tree, so n is at the root's node when the loop ends.
                    for (int k = sl.second; k >= 0; k = tree->nodes[static_cast<size_t>(k)].parent) {
                        n = r.get_parent(n, CDB_RE_ROUTING_DRIX_SKIP());
                        EXPECT_EQ(r.get_gid(n), tree->nodes[static_cast<size_t>(k)].gid);
                    }
                    EXPECT_EQ(r.get_parent(n, CDB_RE_ROUTING_DRIX_SKIP()), source);
                    ++sinks;
                }
            }
        // Guards the loops above: a design whose trees were lost would otherwise pass without a
        // single comparison.
        EXPECT_GT(sinks, 100);
    }
    std::remove(file.c_str());
}

TEST(HostDesign, RegisterSiteTimingFieldsDefaultAndFeedTheDeviceTimingModel)
{
    std::unique_ptr<DESIGN> d = l_import(l_examples + "s27.blif");
    // The importer adds no timing of its own, so the corners equal the built-in model. The numbers
    // expected further down are those of that model.
    EXPECT_EQ(d->corners, design_default_timing_model());
    const std::string good = l_tmp("fields.design.json");
    design_write_file(*d, good);
    nlohmann::json j = nlohmann::json::parse(l_read(good));
    EXPECT_EQ(j["timing"]["corners"][0]["drix"], nlohmann::json::array({100, 80, 60, 35}));
    EXPECT_EQ(j["timing"]["corners"][0]["drix_bypass"], nlohmann::json::array({20, 15, 22, 16}));
    // Without the fields: drix is the flip-flop timing, the bypasses 0.
    for (auto& c : j["timing"]["corners"]) {
        c.erase("drix");
        c.erase("drix_bypass");
        c.erase("ff_bypass");
    }
    const std::string old = l_write("old.design.json", j.dump(1));
    std::unique_ptr<DESIGN> o = design_read_file(old);
    for (const DESIGN_CORNER_TIMING& c : o->corners) {
        // A file without the field has the routing registers behave like ordinary flip-flops, so
        // its timing stays as it was. The bypasses fall back to zero, which std::array gives with
        // empty braces.
        EXPECT_EQ(c.drix, c.reg);
        EXPECT_EQ(c.drix_bypass, (std::array<int, 4>{}));
        EXPECT_EQ(c.ff_bypass, (std::array<int, 4>{}));
    }
    std::remove(good.c_str());
    std::remove(old.c_str());

    // The device timing model holds the corner's picoseconds in seconds.
    const DESIGN_CORNER_TIMING& slow = d->corners[0];
    std::shared_ptr<FDI_TIMING_MODEL> m = design_fdi_timing_model(slow);
    // Seconds are held as float, which cannot represent most picosecond values exactly. Rounding
    // matters here, because plain truncation could turn 90 into 89.
    auto ps = [](float s) { return static_cast<int>(std::lround(static_cast<double>(s) * 1e12)); };
    // Reads four delays of one cell type, with the first index at 0 and 3 and the second at 0 and
    // 1, and returns them as whole picoseconds in that order.
    auto cell = [&](int type) {
        const FDI_CELL_DELAY c = m->get_cell_delay(type, 0);
        return std::vector<int>{ps(c.get_delay(0, 0, 0)), ps(c.get_delay(3, 0, 0)), ps(c.get_delay(0, 1, 0)),
                                ps(c.get_delay(3, 1, 0))};
    };
    EXPECT_EQ(cell(64), (std::vector<int>{90, 90, 110, 110}));
    EXPECT_EQ(cell(66), (std::vector<int>{-40, -40, 70, 70}));
    // Two cell types that must give the same figures are compared with each other, so the check
    // holds whatever the built-in numbers are.
    EXPECT_EQ(cell(216), cell(67));
    // These come from the first two drix values, 100 and 80: the smaller fills the first pair and
    // the larger the second.
    EXPECT_EQ(cell(133), (std::vector<int>{80, 80, 100, 100}));
    // The last two drix values, 60 and 35. The fourth comes back with its sign reversed, as -35,
    // and the third as it is.
    EXPECT_EQ(cell(192), (std::vector<int>{-35, -35, 60, 60}));
    EXPECT_EQ(cell(135), (std::vector<int>{120, 125, 150, 160}));
    EXPECT_EQ(cell(195), (std::vector<int>{45, 50, 60, 65}));
    EXPECT_EQ(cell(205), (std::vector<int>{25, 26, 30, 32}));
    const FDI_WIRE_DELAY w = m->get_wire_delay(DEV_ELEMENT_WIRE);
    EXPECT_EQ((std::vector<int>{ps(w[0]), ps(w[1]), ps(w[2]), ps(w[3])}), (std::vector<int>{130, 138, 105, 109}));
    // What the stand-in device does not have is missing throughout.
    EXPECT_EQ(m->get_cell_delay(136, 0).get_delay(3, 1, 0), FDI_MISSING_DELAY);
    EXPECT_EQ(m->get_wire_delay(DEV_ELEMENT_H4)[7], FDI_MISSING_DELAY);
    // The second model is made from the fast corner, so the four values depend on both corners and
    // not on the slow one alone.
    const std::array<float, 4> f = m->get_scaling_factor(*design_fdi_timing_model(d->corners[1]), 2, 0, 0);
    EXPECT_EQ((std::vector<int>{ps(f[0]), ps(f[1]), ps(f[2]), ps(f[3])}), (std::vector<int>{75, 80, 95, 100}));
}

TEST(HostDesign, ElementSymbolsComeFromTheElementTable)
{
    EXPECT_STREQ(dstr_get_debug_string(DEV_ELEMENT_LEIM), "LEIM");
    EXPECT_STREQ(dsym_enum_to_symbol(DEV_ELEMENT_LEIM_WB), "LEIM_WB");
    // Kinds the table does not hold, at its start, past known entries and in between. They must
    // raise the internal error with the number in its text, not return some string.
    for (int kind : {0, 3242, 1000}) {
        try {
            dstr_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(kind));
            ADD_FAILURE() << kind;
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.expression(), "Invalid element " + std::to_string(kind));
        }
    }
}

// A flood of one warning shows its first ten, then one line with the count
// of the rest; other kinds keep theirs, in order.
TEST(HostDesign, WarningFloodsAreCappedPerKind)
{
    std::string text = ".model m\n.inputs a\n.outputs";
    for (int k = 0; k < 13; ++k) text += " o" + std::to_string(k);
    text += "\n.area 5\n";
    for (int k = 0; k < 13; ++k) text += ".names a ghost" + std::to_string(k) + " o" + std::to_string(k) + "\n11 1\n";
    text += ".end\n";
    const std::string path = l_write("flood.blif", text);
    std::vector<std::string> warnings;
    l_import(path, &warnings);
    ASSERT_EQ(warnings.size(), 14u);
    const std::vector<std::string> shown = design_capped_warnings(warnings);
    // The one warning for .area, ten of the thirteen for undriven signals and the line that sums
    // up the other three make twelve.
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_EQ(shown[0], path + ":4: warning: directive '.area' is not used; skipped");
    for (size_t k = 1; k <= 10; ++k) EXPECT_EQ(shown[k], warnings[k]);
    // Warnings count as one kind when they differ only in line number and quoted name, so the
    // summary has no line number and shows '...' for the name.
    EXPECT_EQ(shown[11],
              path + ": warning: ... and 3 more of the same (signal '...' has no driver; tied to constant 0)");
    // With a limit of 100 neither kind is over it, so the list comes back unchanged and without a
    // summary line.
    EXPECT_EQ(design_capped_warnings(warnings, 100), warnings);
    std::remove(path.c_str());
}
