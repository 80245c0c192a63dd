// Host timing engine: incremental updates and the keepers they report as
// touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"

namespace {

class StaIncremental : public testing::Test
{
protected:
    void SetUp() override
    {
        m_design = design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif", {}, nullptr);
        m_timing = design_build_timing(*m_design);
    }

    TDB_NETLIST& nl() { return *m_timing.netlist; }
    STA_TIMER_ENGINE& engine() { return *m_timing.engine; }

    // Every edge's setup worst slack and every keeper's records, as a full
    // analysis leaves them.
    std::vector<int> edge_slacks()
    {
        std::vector<int> out;
        for (int id = 0; id < nl().get_edge_count(); ++id)
            if (const TDB_EDGE* e = nl().get_edge(id)) out.push_back(e->get_wc_slack());
        return out;
    }
    std::vector<int> node_slacks(unsigned int type) { return node_slacks_of(engine(), type); }
    std::vector<int> node_slacks_of(STA_TIMER_ENGINE& e, unsigned int type)
    {
        std::unique_ptr<STA_SLACK_CALCULATOR> calc = e.create_slack_calculator();
        std::vector<const TDB_CORNER*> corners;
        for (int c = 0; c < nl().get_num_corners(); ++c) corners.push_back(nl().get_corner(c));
        calc->set_analysis_types(type, corners, true);
        std::vector<int> out;
        for (int id = 0; id < nl().get_node_count(); ++id)
            if (const TDB_NODE* n = nl().get_node(id)) out.push_back(calc->get_slack_for_node(n));
        return out;
    }

    static std::vector<int> ids(const STA_TIMER_ENGINE::AFFECTED_NODES& nodes)
    {
        return std::vector<int>(nodes.begin(), nodes.end());
    }

    // A register with a data fan-in, and that fan-in.
    std::pair<const TDB_NODE*, TDB_EDGE*> register_and_input()
    {
        for (int id = 0; id < nl().get_node_count(); ++id) {
            const TDB_NODE* n = nl().get_node(id);
            if (n != nullptr && n->is_reg() && n->begin_synch_edges() != TDB_NODE::end_edges())
                return {n, *n->begin_synch_edges()};
        }
        return {nullptr, nullptr};
    }

    std::unique_ptr<DESIGN> m_design;
    DESIGN_TIMING m_timing;
};

TEST_F(StaIncremental, WithoutAPreviousRunTheUpdateAnalysesBothTypesAndReportsEveryKeeper)
{
    engine().incremental_update_netlist();
    ASSERT_TRUE(engine().incremental_update_slacks());
    EXPECT_EQ(engine().get_last_analysis_types(), 3u);
    const std::vector<int> endpoints = ids(engine().get_endpoints_affected_by_last_incremental_update());
    const std::vector<int> startpoints = ids(engine().get_startpoints_affected_by_last_incremental_update());
    EXPECT_FALSE(endpoints.empty());
    EXPECT_FALSE(startpoints.empty());
    EXPECT_TRUE(std::is_sorted(endpoints.begin(), endpoints.end()));
    for (int id : endpoints) {
        const TDB_NODE* n = engine().get_endpoints_affected_by_last_incremental_update().to_node(id);
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(n->is_keeper());
        EXPECT_NE(n->begin_synch_edges(), TDB_NODE::end_edges());
    }
    for (int id : startpoints) EXPECT_FALSE(nl().get_node(id)->fanout_edges_empty());
}

TEST_F(StaIncremental, UpdateReportsOnlyChangedKeepersAndMatchesAFullAnalysis)
{
    ASSERT_TRUE(engine().perform_analysis(1u));
    // No change: nothing touched, the same types kept.
    engine().incremental_update_netlist();
    ASSERT_TRUE(engine().incremental_update_slacks());
    EXPECT_EQ(engine().get_last_analysis_types(), 1u);
    EXPECT_EQ(engine().get_endpoints_affected_by_last_incremental_update().size(), 0u);
    EXPECT_EQ(engine().get_startpoints_affected_by_last_incremental_update().size(), 0u);

    // A slower data input of one register: that register is an endpoint of
    // the update, and the slacks are those of a full analysis.
    const auto [reg, in] = register_and_input();
    ASSERT_NE(reg, nullptr);
    for (int c = 0; c < nl().get_num_corners(); ++c)
        in->set_or_add_delay(900, TDB_MAX, TDB_DELAY_EDGE_BOTH, true, nl().get_corner(c));
    engine().incremental_update_netlist();
    ASSERT_TRUE(engine().incremental_update_slacks());
    const std::vector<int> endpoints = ids(engine().get_endpoints_affected_by_last_incremental_update());
    EXPECT_NE(std::find(endpoints.begin(), endpoints.end(), reg->get_id()), endpoints.end());
    const std::vector<int> incremental_edges = edge_slacks();
    const std::vector<int> incremental_nodes = node_slacks(1u);

    // A second engine over the edited netlist analyses it from scratch.
    STA_TIMER_ENGINE full(&nl(), engine().get_constraints());
    ASSERT_TRUE(full.perform_analysis(1u));
    EXPECT_EQ(edge_slacks(), incremental_edges);
    std::unique_ptr<STA_SLACK_CALCULATOR> calc = full.create_slack_calculator();
    std::vector<const TDB_CORNER*> corners;
    for (int c = 0; c < nl().get_num_corners(); ++c) corners.push_back(nl().get_corner(c));
    calc->set_analysis_types(1u, corners, true);
    std::vector<int> full_nodes;
    for (int id = 0; id < nl().get_node_count(); ++id)
        if (const TDB_NODE* n = nl().get_node(id)) full_nodes.push_back(calc->get_slack_for_node(n));
    EXPECT_EQ(full_nodes, incremental_nodes);
}

TEST_F(StaIncremental, SuccessiveUpdatesMatchFreshEnginesAfterDelayAndFlagEdits)
{
    const auto [reg, in] = register_and_input();
    ASSERT_NE(reg, nullptr);
    const auto slower = [&, in = in] {
        for (int c = 0; c < nl().get_num_corners(); ++c)
            in->set_or_add_delay(700, TDB_MAX, TDB_DELAY_EDGE_BOTH, true, nl().get_corner(c));
    };
    // Flag edits change neither the edit count nor the delay count.
    const auto cut = [in = in] { in->add_flags(TDB_EDGE_FLAG_CUT); };
    const auto uncut = [in = in] { in->clear_flags(TDB_EDGE_FLAG_CUT); };
    const struct
    {
        const char* what;
        std::function<void()> edit;
        bool reg_touched;
    } steps[] = {{"no edit", [] {}, false},
                 {"slower input", slower, true},
                 {"cut input", cut, true},
                 {"input back", uncut, true}};

    ASSERT_TRUE(engine().perform_analysis(3u));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // The reference for the touched keepers starts from the same records
        // as the engine under test, which runs update after update.
        STA_TIMER_ENGINE before(&nl(), engine().get_constraints());
        ASSERT_TRUE(before.perform_analysis(3u));
        step.edit();
        engine().incremental_update_netlist();
        ASSERT_TRUE(engine().incremental_update_slacks());
        const std::vector<int> edges = edge_slacks();
        const std::vector<int> setup = node_slacks(1u), hold = node_slacks(2u);
        const std::vector<int> endpoints = ids(engine().get_endpoints_affected_by_last_incremental_update());
        EXPECT_EQ(std::count(endpoints.begin(), endpoints.end(), reg->get_id()), step.reg_touched ? 1 : 0);
        before.incremental_update_netlist();
        ASSERT_TRUE(before.incremental_update_slacks());
        EXPECT_EQ(endpoints, ids(before.get_endpoints_affected_by_last_incremental_update()));
        EXPECT_EQ(ids(engine().get_startpoints_affected_by_last_incremental_update()),
                  ids(before.get_startpoints_affected_by_last_incremental_update()));

        STA_TIMER_ENGINE full(&nl(), engine().get_constraints());
        ASSERT_TRUE(full.perform_analysis(3u));
        EXPECT_EQ(edge_slacks(), edges);
        EXPECT_EQ(node_slacks_of(full, 1u), setup);
        EXPECT_EQ(node_slacks_of(full, 2u), hold);
    }
}

// Structural edits as the retime's conversion makes them: each update
// after one rebuilds the engine's graph and its register clocks, and gives
// what an engine that never saw the netlist before gives, slacks and clock
// arrivals alike. The edits pile up, one after another on one engine.
TEST_F(StaIncremental, UpdatesAfterStructuralEditsMatchFreshEngines)
{
    // Registers with a data fan-in, each with its first clock edge.
    std::vector<std::pair<TDB_NODE*, TDB_EDGE*>> regs;
    for (int id = 0; id < nl().get_node_count(); ++id) {
        TDB_NODE* n = nl().get_node(id);
        if (n == nullptr || !n->is_reg() || n->begin_synch_edges() == TDB_NODE::end_edges()) continue;
        for (TDB_EDGE_ITER it = n->begin_fanin(); it != TDB_NODE::end_edges(); ++it)
            if ((*it)->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK) {
                regs.emplace_back(n, *it);
                break;
            }
    }
    ASSERT_GE(regs.size(), 3u);
    const auto set_delays = [&](TDB_EDGE* e, int d) {
        for (int c = 0; c < nl().get_num_corners(); ++c) e->set_4_delays(d, d / 2, d, d / 2, nl().get_corner(c));
    };
    // A new register on a register's data input, clocked from the clock
    // pin of another register (a register put into a routing element).
    TDB_NODE* moved = nullptr;
    const auto into_routing = [&] {
        TDB_EDGE* in = *regs[0].first->begin_synch_edges();
        moved = nl().create_node("moved", TDB_NODE_FLAG_REG);
        TDB_EDGE* out = nl().create_edge_internal(moved, regs[0].first, TDB_EDGE_FANIN_TYPE_SYNCH);
        in->swap_dst_node(&nl(), moved, TDB_EDGE_FANIN_TYPE_SYNCH);
        set_delays(out, 40);
        TDB_EDGE* clock = nl().create_edge_internal(regs[1].second->get_src_node(), moved, TDB_EDGE_FANIN_TYPE_CLOCK);
        set_delays(clock, 25);
    };
    // The same register gets a second clock edge from the first one's pin:
    // its entry takes the later late and the earlier early arrival.
    const auto second_clock = [&] {
        TDB_EDGE* clock = nl().create_edge_internal(regs[2].second->get_src_node(), moved, TDB_EDGE_FANIN_TYPE_CLOCK);
        set_delays(clock, 90);
    };
    // A register's clock edge leaves for another clock pin.
    const auto clock_moved = [&] { regs[1].second->swap_src_node(&nl(), regs[2].second->get_src_node()); };
    // A data edge rerouted to another driver.
    const auto rerouted = [&] {
        TDB_EDGE* in = *regs[2].first->begin_synch_edges();
        in->swap_src_node(&nl(), regs[1].first);
    };
    // A register taken out: its data source drives its fan-outs.
    const auto removed = [&] {
        TDB_NODE* r = regs[2].first;
        TDB_NODE* src = (*r->begin_synch_edges())->get_src_node();
        std::vector<TDB_EDGE*> fanouts;
        for (TDB_EDGE_ITER it = r->begin_fanout(); it != TDB_NODE::end_edges(); ++it) fanouts.push_back(*it);
        for (TDB_EDGE* e : fanouts) e->swap_src_node(&nl(), src);
        nl().delete_node(r, true);
    };
    const struct
    {
        const char* what;
        std::function<void()> edit;
    } steps[] = {{"register into a routing element", into_routing},
                 {"second clock edge", second_clock},
                 {"clock edge moved", clock_moved},
                 {"net rerouted", rerouted},
                 {"register removed", removed}};

    const auto register_clocks = [&](const STA_TIMER_ENGINE& e) {
        std::vector<std::vector<int>> out;
        for (int id = 0; id < nl().get_node_count(); ++id) {
            const TDB_NODE* n = nl().get_node(id);
            if (n == nullptr || !n->is_reg()) continue;
            for (int c = 0; c < nl().get_num_corners(); ++c)
                for (const STA_REG_CLOCK& rc : e.get_register_clocks(id, nl().get_corner(c)))
                    out.push_back({id, c, rc.clock, rc.inverted ? 1 : 0, rc.late, rc.early});
        }
        return out;
    };
    ASSERT_TRUE(engine().perform_analysis(3u));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.edit();
        engine().incremental_update_netlist();
        ASSERT_TRUE(engine().incremental_update_slacks());
        const std::vector<int> edges = edge_slacks();
        const std::vector<int> setup = node_slacks(1u), hold = node_slacks(2u);
        const std::vector<std::vector<int>> clocks = register_clocks(engine());

        STA_TIMER_ENGINE full(&nl(), engine().get_constraints());
        ASSERT_TRUE(full.perform_analysis(3u));
        EXPECT_EQ(edge_slacks(), edges);
        EXPECT_EQ(node_slacks_of(full, 1u), setup);
        EXPECT_EQ(node_slacks_of(full, 2u), hold);
        EXPECT_EQ(register_clocks(full), clocks);
    }
    // The moved register's two clock edges make one entry per corner.
    for (int c = 0; c < nl().get_num_corners(); ++c) {
        const std::vector<STA_REG_CLOCK> own = engine().get_register_clocks(moved->get_id(), nl().get_corner(c));
        ASSERT_EQ(own.size(), 1u);
        EXPECT_GE(own[0].clock, 0);
        EXPECT_LE(own[0].early, own[0].late);
    }
}

// The update compares against the records as the first step found them,
// even when another run replaces them before the second step.
TEST_F(StaIncremental, AnotherRunBetweenTheStepsKeepsTheRecordsOfTheFirst)
{
    const auto [reg, in] = register_and_input();
    ASSERT_NE(reg, nullptr);
    const auto touched = [&](const STA_TIMER_ENGINE& e) {
        const std::vector<int> endpoints = ids(e.get_endpoints_affected_by_last_incremental_update());
        return std::count(endpoints.begin(), endpoints.end(), reg->get_id());
    };
    for (const bool signed_by_an_update : {false, true}) {
        SCOPED_TRACE(signed_by_an_update ? "after an update" : "after a full run");
        STA_TIMER_ENGINE e(&nl(), engine().get_constraints());
        ASSERT_TRUE(e.perform_analysis(3u));
        if (signed_by_an_update) {
            e.incremental_update_netlist();
            ASSERT_TRUE(e.incremental_update_slacks());
        }
        for (int c = 0; c < nl().get_num_corners(); ++c)
            in->set_or_add_delay(800 + (signed_by_an_update ? 50 : 0), TDB_MAX, TDB_DELAY_EDGE_BOTH, true,
                                 nl().get_corner(c));
        e.incremental_update_netlist();
        ASSERT_TRUE(e.perform_analysis(3u));
        ASSERT_TRUE(e.incremental_update_slacks());
        EXPECT_EQ(touched(e), 1);
        // Nothing changed since: nothing is touched.
        e.incremental_update_netlist();
        ASSERT_TRUE(e.incremental_update_slacks());
        EXPECT_EQ(touched(e), 0);
        EXPECT_EQ(e.get_endpoints_affected_by_last_incremental_update().size(), 0u);
    }
}

TEST_F(StaIncremental, FailedUpdateAndStagedListsAndDeletedNodes)
{
    ASSERT_TRUE(engine().perform_analysis(3u));
    engine().set_fail_next("no clocks");
    engine().incremental_update_netlist();
    EXPECT_FALSE(engine().incremental_update_slacks());
    EXPECT_EQ(engine().get_error_text(), "no clocks");

    engine().set_affected_nodes({1, 100000}, {2});
    const STA_TIMER_ENGINE::AFFECTED_NODES endpoints = engine().get_endpoints_affected_by_last_incremental_update();
    EXPECT_EQ(ids(endpoints), (std::vector<int>{1, 100000}));
    EXPECT_EQ(endpoints.to_node(1), nl().get_node(1));
    EXPECT_EQ(endpoints.to_node(100000), nullptr);
    EXPECT_EQ(ids(engine().get_startpoints_affected_by_last_incremental_update()), (std::vector<int>{2}));
}

// Every record of every analysis of an engine's last run, with each node's
// position and each sub-domain's nodes in position order: what a full
// analysis of the same netlist must give, line for line.
std::vector<std::string> l_records_image(const STA_TIMER_ENGINE& e, const TDB_NETLIST& nl)
{
    std::vector<std::string> out;
    for (int a = 0; a < e.get_num_analyses(); ++a) {
        const STA_TIMER_ENGINE::ANALYSIS& an = e.get_analysis(a);
        out.push_back("analysis " + std::to_string(e.get_analysis_type(a)) + " " +
                      std::to_string(e.get_analysis_corner(a)->get_index()));
        const auto record = [&out](const char* what, int id) {
            return [&out, what, id](const STA_SUB_DOMAIN& sd, int slack, int arrival, int required) {
                out.push_back(std::string(what) + " " + std::to_string(id) + " " + std::to_string(sd.src_clock) +
                              (sd.src_inverted ? "~" : "") + ">" + std::to_string(sd.dst_clock) +
                              (sd.dst_inverted ? "~" : "") + " " + std::to_string(sd.exception) + " " +
                              std::to_string(slack) + " " + std::to_string(arrival) + " " + std::to_string(required));
            };
        };
        for (int id = 0; id < nl.get_node_count(); ++id) {
            if (nl.get_node(id) == nullptr) continue;
            out.push_back("position " + std::to_string(id) + " " + std::to_string(an.position_of(id)));
            e.for_each_node_record(a, id, record("node", id));
        }
        for (int id = 0; id < nl.get_edge_count(); ++id)
            if (nl.get_edge(id) != nullptr) e.for_each_edge_record(a, id, record("edge", id));
        std::vector<std::pair<int, int>> slacks;
        for (size_t sd = 0; sd < an.sub_domains.size(); ++sd) {
            an.node_slacks(sd, slacks);
            std::string line = "order " + std::to_string(sd);
            for (const auto& [id, slack] : slacks) line += " " + std::to_string(id) + ":" + std::to_string(slack);
            out.push_back(line);
        }
    }
    return out;
}

// Per node id, its node records over the analyses of the engine's last run
// (empty for none or for a free id).
std::vector<std::string> l_node_records(const STA_TIMER_ENGINE& e, const TDB_NETLIST& nl)
{
    std::vector<std::string> out(static_cast<size_t>(nl.get_node_count()));
    for (int a = 0; a < e.get_num_analyses(); ++a)
        for (int id = 0; id < nl.get_node_count(); ++id) {
            if (nl.get_node(id) == nullptr) continue;
            std::string& line = out[static_cast<size_t>(id)];
            e.for_each_node_record(a, id, [&](const STA_SUB_DOMAIN& sd, int slack, int arrival, int required) {
                if (slack == STA_INVALID_SLACK) return;
                line += " " + std::to_string(a) + ":" + std::to_string(sd.src_clock) + (sd.src_inverted ? "~" : "") +
                        ">" + std::to_string(sd.dst_clock) + (sd.dst_inverted ? "~" : "") + (sd.false_path ? "f" : "") +
                        std::to_string(sd.exception) + "/" + std::to_string(sd.requirement) + "=" +
                        std::to_string(slack) + "," + std::to_string(arrival) + "," + std::to_string(required);
            });
        }
    return out;
}

// Per register, corner and clock edge, the register clock entries of the
// engine's last run.
std::vector<std::string> l_register_clocks(const STA_TIMER_ENGINE& e, const TDB_NETLIST& nl)
{
    std::vector<std::string> out;
    for (int id = 0; id < nl.get_node_count(); ++id) {
        const TDB_NODE* n = nl.get_node(id);
        if (n == nullptr || !n->is_reg()) continue;
        for (int c = 0; c < nl.get_num_corners(); ++c)
            for (const STA_REG_CLOCK& rc : e.get_register_clocks(id, nl.get_corner(c)))
                out.push_back(std::to_string(id) + " " + std::to_string(c) + " " + std::to_string(rc.clock) + " " +
                              std::to_string(rc.inverted) + " " + std::to_string(rc.late) + " " +
                              std::to_string(rc.early));
    }
    return out;
}

// The worst-case slack written on each edge.
std::vector<std::string> l_edge_slacks(const TDB_NETLIST& nl)
{
    std::vector<std::string> out;
    for (int id = 0; id < nl.get_edge_count(); ++id)
        if (const TDB_EDGE* e = nl.get_edge(id)) out.push_back(std::to_string(e->get_wc_slack()));
    return out;
}

// The keepers whose node records differ between two images of
// l_node_records: endpoints (a data fan-in) and startpoints (a fan-out), in
// id order, and the keeper count.
struct L_TOUCHED
{
    std::vector<int> ends, starts;
    int keepers = 0;
};
L_TOUCHED l_touched_keepers(const TDB_NETLIST& nl, const std::vector<std::string>& before,
                            const std::vector<std::string>& after)
{
    L_TOUCHED t;
    for (int id = 0; id < nl.get_node_count(); ++id) {
        const TDB_NODE* n = nl.get_node(id);
        if (n == nullptr || !n->is_keeper()) continue;
        ++t.keepers;
        const size_t i = static_cast<size_t>(id);
        if ((i < before.size() ? before[i] : std::string()) == after[i]) continue;
        if (n->begin_synch_edges() != TDB_NODE::end_edges()) t.ends.push_back(id);
        if (!n->fanout_edges_empty()) t.starts.push_back(id);
    }
    return t;
}

// The bundled s9234 with its timing.
struct L_S9234
{
    std::unique_ptr<DESIGN> design =
        design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s9234.blif", {}, nullptr);
    DESIGN_TIMING timing = design_build_timing(*design);
};

}  // namespace

// The engine's edits between two updates on a real design: registers put
// into routing elements on many data edges (a new register between the
// edge's source and its sink, clocked from a register's clock pin), some of
// them taken out again, and nets moved to be driven by them. After each step
// the updated engine's records, positions and node order, its register
// clocks and the edges' worst slacks are those of a fresh engine, and the
// keepers it reports touched are the keepers whose records changed. The
// design is large enough for the structure's passes to split over the
// workers: one worker and four give the same records.
TEST(StaIncrementalDesign, EditsOfTheEngineOnARealDesignMatchFreshEnginesOnAnyWorkers)
{
    std::vector<std::vector<std::string>> images[2];
    for (int k = 0; k < 2; ++k) {
        const PUT_SCOPED_PARALLEL_CLAIM workers(k == 0 ? 1 : 4, 0, false);
        L_S9234 s9234;
        TDB_NETLIST& nl = *s9234.timing.netlist;
        STA_TIMER_ENGINE& engine = *s9234.timing.engine;
        ASSERT_GT(nl.get_node_count() + nl.get_edge_count(), 16384);

        // A clock pin to clock the new registers from, and the data edges
        // between combinational nodes, in id order.
        TDB_NODE* clock_pin = nullptr;
        std::vector<TDB_EDGE*> data;
        for (int id = 0; id < nl.get_edge_count(); ++id) {
            TDB_EDGE* e = nl.get_edge(id);
            if (e == nullptr) continue;
            if (clock_pin == nullptr && e->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK) clock_pin = e->get_src_node();
            if (!e->get_src_node()->is_keeper() && !e->get_dst_node()->is_keeper() && !e->is_cut()) data.push_back(e);
        }
        ASSERT_NE(clock_pin, nullptr);
        ASSERT_GT(data.size(), 600u);
        const auto set_delays = [&](TDB_EDGE* e, int d) {
            for (int c = 0; c < nl.get_num_corners(); ++c) e->set_4_delays(d, d / 2, d, d / 2, nl.get_corner(c));
        };
        std::vector<TDB_NODE*> added;
        // Registers on every `step`-th data edge from `first`.
        const auto into_routing = [&](size_t first, size_t step) {
            for (size_t i = first; i < data.size(); i += step) {
                TDB_EDGE* in = data[i];
                TDB_NODE* sink = in->get_dst_node();
                if (sink->is_keeper() || in->get_src_node()->is_keeper()) continue;  // already has one
                TDB_NODE* r = nl.create_node("rr" + std::to_string(added.size()), TDB_NODE_FLAG_REG);
                in->swap_dst_node(&nl, r, TDB_EDGE_FANIN_TYPE_SYNCH);
                set_delays(nl.create_edge_internal(r, sink, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB), 30);
                set_delays(nl.create_edge_internal(clock_pin, r, TDB_EDGE_FANIN_TYPE_CLOCK), 20);
                added.push_back(r);
            }
        };
        // Every other added register taken out: its input drives its sink.
        const auto taken_out = [&] {
            std::vector<TDB_NODE*> kept;
            for (size_t i = 0; i < added.size(); ++i) {
                TDB_NODE* r = added[i];
                if (i % 2 == 1) {
                    kept.push_back(r);
                    continue;
                }
                TDB_EDGE* in = *r->begin_synch_edges();
                TDB_EDGE* out = *r->begin_fanout();
                in->swap_dst_node(&nl, out->get_dst_node(), out->get_fanin_type());
                nl.delete_node(r, true);
            }
            added.swap(kept);
        };
        // Data edges moved to be driven by an added register (no loop).
        const auto moved = [&] {
            for (size_t i = 5, j = 0; i < data.size() && j < added.size(); i += 97, ++j)
                if (nl.get_edge(data[i]->get_id()) == data[i] && !data[i]->get_src_node()->is_keeper() &&
                    !data[i]->get_dst_node()->is_keeper())
                    data[i]->swap_src_node(&nl, added[j]);
        };
        const struct
        {
            const char* what;
            std::function<void()> edit;
        } steps[] = {{"registers into routing", [&] { into_routing(0, 7); }},
                     {"more registers", [&] { into_routing(3, 11); }},
                     {"registers taken out", taken_out},
                     {"nets moved", moved},
                     {"delays changed",
                      [&] {
                          for (size_t i = 0; i < added.size(); i += 3) set_delays(*added[i]->begin_fanout(), 55);
                      }},
                     {"registers again", [&] { into_routing(1, 13); }}};

        ASSERT_TRUE(engine.perform_analysis(3u));
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            const std::vector<std::string> before = l_records_image(engine, nl);
            const std::vector<std::string> nodes_before = l_node_records(engine, nl);
            step.edit();
            engine.incremental_update_netlist();
            ASSERT_TRUE(engine.incremental_update_slacks());
            const std::vector<std::string> records = l_records_image(engine, nl);
            // The keepers reported touched are those whose records under
            // their id changed: endpoints with a data fan-in, startpoints
            // with a fan-out.
            {
                const L_TOUCHED touched = l_touched_keepers(nl, nodes_before, l_node_records(engine, nl));
                const auto& ends = engine.get_endpoints_affected_by_last_incremental_update();
                const auto& starts = engine.get_startpoints_affected_by_last_incremental_update();
                EXPECT_EQ(std::vector<int>(ends.begin(), ends.end()), touched.ends);
                EXPECT_EQ(std::vector<int>(starts.begin(), starts.end()), touched.starts);
            }
            const std::vector<std::string> clocks = l_register_clocks(engine, nl);
            const std::vector<std::string> slacks = l_edge_slacks(nl);
            std::vector<std::string> endpoints;
            for (const int id : engine.get_endpoints_affected_by_last_incremental_update())
                endpoints.push_back(std::to_string(id));
            EXPECT_FALSE(endpoints.empty());
            EXPECT_NE(records, before);

            STA_TIMER_ENGINE full(&nl, engine.get_constraints());
            ASSERT_TRUE(full.perform_analysis(3u));
            EXPECT_EQ(l_records_image(full, nl), records);
            EXPECT_EQ(l_register_clocks(full, nl), clocks);
            EXPECT_EQ(l_edge_slacks(nl), slacks);
            images[k].push_back(records);
            images[k].push_back(clocks);
            images[k].push_back(slacks);
            images[k].push_back(endpoints);
        }
    }
    EXPECT_EQ(images[0], images[1]);
}

// A first update after a full analysis signs every keeper's records before
// the run; on a design whose nodes span several ranges of the workers, a
// small delay edit reports exactly the keepers whose records changed, the
// same lists on one worker and on four.
TEST(StaIncrementalDesign, AFirstUpdateAfterAFullAnalysisReportsTheSameKeepersOnAnyWorkers)
{
    std::vector<int> reported[2][2];
    for (int k = 0; k < 2; ++k) {
        const PUT_SCOPED_PARALLEL_CLAIM workers(k == 0 ? 1 : 4, 0, false);
        L_S9234 s9234;
        TDB_NETLIST& nl = *s9234.timing.netlist;
        STA_TIMER_ENGINE& engine = *s9234.timing.engine;
        ASSERT_GT(nl.get_node_count(), 3 * 4096);
        ASSERT_TRUE(engine.perform_analysis(3u));
        const std::vector<std::string> nodes_before = l_node_records(engine, nl);

        // A slower data edge into the last register that has one.
        TDB_EDGE* edge = nullptr;
        for (int id = nl.get_node_count(); id-- > 0 && edge == nullptr;) {
            const TDB_NODE* n = nl.get_node(id);
            if (n != nullptr && n->is_reg() && n->begin_synch_edges() != TDB_NODE::end_edges())
                edge = *n->begin_synch_edges();
        }
        ASSERT_NE(edge, nullptr);
        for (int c = 0; c < nl.get_num_corners(); ++c) edge->set_4_delays(4000, 2000, 4000, 2000, nl.get_corner(c));
        engine.incremental_update_netlist();
        ASSERT_TRUE(engine.incremental_update_slacks());

        const L_TOUCHED touched = l_touched_keepers(nl, nodes_before, l_node_records(engine, nl));
        const std::vector<int>& touched_ends = touched.ends;
        const std::vector<int>& touched_starts = touched.starts;
        const int keepers = touched.keepers;
        const auto& ends = engine.get_endpoints_affected_by_last_incremental_update();
        const auto& starts = engine.get_startpoints_affected_by_last_incremental_update();
        reported[k][0].assign(ends.begin(), ends.end());
        reported[k][1].assign(starts.begin(), starts.end());
        EXPECT_EQ(reported[k][0], touched_ends);
        EXPECT_EQ(reported[k][1], touched_starts);
        // The edit touches few keepers: the others' signatures decide.
        EXPECT_FALSE(touched_ends.empty());
        EXPECT_LT(touched_ends.size() + touched_starts.size(), static_cast<size_t>(keepers) / 4);
    }
    EXPECT_EQ(reported[0][0], reported[1][0]);
    EXPECT_EQ(reported[0][1], reported[1][1]);
}

namespace {

// A generated design of `regs` registers on one clock, fed through a clock
// tree of buffers (so that registers share clock pessimism), with two
// combinational nodes and a cross link from another register between each
// register and the next (doubled now and then: twin edges), timed at three
// corners.
struct L_GENERATED
{
    TDB_NETLIST nl;
    STA_CONSTRAINTS constraints;
    TDB_NODE* clock_leaf[4] = {};
    std::vector<TDB_EDGE*> data;  // edges between combinational nodes
    std::vector<TDB_EDGE*> clock_tree;  // from the clock to the buffers and on to the registers

    explicit L_GENERATED(int regs)
    {
        for (const char* c : {"slow", "fast", "slow_cold"}) nl.add_corner(c);
        TDB_NODE* clk = nl.create_node("clk", TDB_NODE_FLAG_PIN);
        for (int b = 0; b < 4; ++b) {
            clock_leaf[b] = nl.create_node("buf" + std::to_string(b), 0);
            clock_tree.push_back(nl.create_edge_internal(clk, clock_leaf[b], TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB));
            set_delays(clock_tree.back(), 300 + 20 * b);
        }
        std::vector<TDB_NODE*> r;
        for (int i = 0; i < regs; ++i) {
            r.push_back(nl.create_node("r" + std::to_string(i), TDB_NODE_FLAG_REG));
            clock_tree.push_back(nl.create_edge_internal(clock_leaf[i % 4], r.back(), TDB_EDGE_FANIN_TYPE_CLOCK));
            set_delays(clock_tree.back(), 100 + i % 13);
        }
        for (int i = 0; i < regs; ++i) {
            TDB_NODE* prev = r[static_cast<size_t>(i)];
            for (int k = 0; k < 2; ++k) {
                TDB_NODE* n = nl.create_node("n", 0);
                TDB_EDGE* a = nl.create_edge_internal(prev, n, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
                set_delays(a, 200 + 37 * ((i + k) % 11));
                if (k == 1) data.push_back(a);
                if (i % 61 == 0) set_delays(nl.create_edge_internal(prev, n, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB), 190);
                set_delays(nl.create_edge_internal(r[static_cast<size_t>((i * 7 + 3) % regs)], n,
                                                   TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB),
                           150 + (i % 5) * 40);
                prev = n;
            }
            set_delays(nl.create_edge_internal(prev, r[static_cast<size_t>((i + 1) % regs)], TDB_EDGE_FANIN_TYPE_SYNCH),
                       10);
        }
        constraints.clocks = {STA_CLOCK{"clk", clk->get_id(), 1500, 0, 750, 0}};
    }

    void set_delays(TDB_EDGE* e, int d)
    {
        for (int c = 0; c < nl.get_num_corners(); ++c)
            e->set_4_delays(d + 7 * c, d / 2 + 3 * c, d + 5 * c, d / 2 + c, nl.get_corner(c));
    }
};

}  // namespace

// Random sequences of the retimer's kinds of edits (a register put on a data
// edge, an added register taken out, a net moved to an added register, delay
// changes on data edges and in the clock tree), a few to many per step, and
// steps of delay changes alone (which keep the engine's structure), on a
// design with more positions and edges than a range of the engine's passes
// over them: after each step the updated engine's records, register clocks
// and edge slacks are those of a fresh engine, the keepers it reports
// touched are those whose records changed, and one worker and three give the
// same.
class StaIncrementalRandomEdits : public testing::TestWithParam<unsigned int>
{};

TEST_P(StaIncrementalRandomEdits, MatchFreshEnginesOnAnyWorkers)
{
    std::vector<std::vector<std::string>> images[2];
    for (int k = 0; k < 2; ++k) {
        const PUT_SCOPED_PARALLEL_CLAIM workers(k == 0 ? 1 : 3, 0, false);
        L_GENERATED gen(6000);
        TDB_NETLIST& nl = gen.nl;
        STA_TIMER_ENGINE engine(&nl, gen.constraints);
        std::mt19937 rng(GetParam());
        auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
        std::vector<TDB_NODE*> added;
        auto live_data = [&](TDB_EDGE* e) {
            return nl.get_edge(e->get_id()) == e && !e->get_src_node()->is_keeper() && !e->get_dst_node()->is_keeper();
        };
        auto edit = [&](size_t kind) {
            if (kind == 0 || (kind <= 2 && added.empty())) {
                TDB_EDGE* in = gen.data[pick(gen.data.size())];
                if (!live_data(in)) return;
                TDB_NODE* sink = in->get_dst_node();
                TDB_NODE* r = nl.create_node("m" + std::to_string(added.size()), TDB_NODE_FLAG_REG);
                in->swap_dst_node(&nl, r, TDB_EDGE_FANIN_TYPE_SYNCH);
                gen.set_delays(nl.create_edge_internal(r, sink, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB), 40);
                gen.set_delays(nl.create_edge_internal(gen.clock_leaf[pick(4)], r, TDB_EDGE_FANIN_TYPE_CLOCK),
                               90 + static_cast<int>(pick(30)));
                added.push_back(r);
            } else if (kind == 1) {
                const size_t i = pick(added.size());
                TDB_NODE* r = added[i];
                TDB_EDGE* in = *r->begin_synch_edges();
                TDB_EDGE* out = *r->begin_fanout();
                in->swap_dst_node(&nl, out->get_dst_node(), out->get_fanin_type());
                nl.delete_node(r, true);
                added.erase(added.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (kind == 2) {
                TDB_EDGE* e = gen.data[pick(gen.data.size())];
                if (live_data(e)) e->swap_src_node(&nl, added[pick(added.size())]);
            } else if (kind == 3) {
                TDB_EDGE* e = gen.data[pick(gen.data.size())];
                if (nl.get_edge(e->get_id()) == e) gen.set_delays(e, 100 + static_cast<int>(pick(400)));
            } else {
                // Clock tree delays, which the clock pessimism credits read.
                gen.set_delays(gen.clock_tree[pick(gen.clock_tree.size())], 80 + static_cast<int>(pick(300)));
            }
        };
        ASSERT_TRUE(engine.perform_analysis(3u));
        for (int step = 0; step < 8; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const std::vector<std::string> nodes_before = l_node_records(engine, nl);
            for (size_t n = 1 + pick(step % 2 == 0 ? 4 : 60); n > 0; --n) edit(step % 4 == 3 ? 3 + pick(2) : pick(5));
            engine.incremental_update_netlist();
            ASSERT_TRUE(engine.incremental_update_slacks());
            const L_TOUCHED touched = l_touched_keepers(nl, nodes_before, l_node_records(engine, nl));
            const auto& ends = engine.get_endpoints_affected_by_last_incremental_update();
            const auto& starts = engine.get_startpoints_affected_by_last_incremental_update();
            EXPECT_EQ(std::vector<int>(ends.begin(), ends.end()), touched.ends);
            EXPECT_EQ(std::vector<int>(starts.begin(), starts.end()), touched.starts);

            const std::vector<std::string> records = l_records_image(engine, nl);
            const std::vector<std::string> clocks = l_register_clocks(engine, nl);
            const std::vector<std::string> slacks = l_edge_slacks(nl);
            STA_TIMER_ENGINE full(&nl, engine.get_constraints());
            ASSERT_TRUE(full.perform_analysis(3u));
            EXPECT_EQ(l_records_image(full, nl), records);
            EXPECT_EQ(l_register_clocks(full, nl), clocks);
            EXPECT_EQ(l_edge_slacks(nl), slacks);
            images[k].push_back(records);
            images[k].push_back(clocks);
            images[k].push_back(slacks);
            std::vector<std::string> touched_ids;
            for (const std::vector<int>* list : {&touched.ends, &touched.starts})
                for (const int id : *list) touched_ids.push_back(std::to_string(id));
            images[k].push_back(touched_ids);
        }
    }
    EXPECT_EQ(images[0], images[1]);
}

INSTANTIATE_TEST_SUITE_P(Seeds, StaIncrementalRandomEdits, testing::Values(1u, 7u, 2027u));
