// Random small timing netlists for the prediction's constraint-graph tests,
// and the generated unbalanced pipeline.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "host/tdb/tdb_netlist.h"

// One independent sub-netlist per clock: registers whose data inputs come
// from combinational nodes or registers of the same clock, combinational
// nodes fed by earlier nodes (so every cycle passes a register). Delays (max
// then min) are random. edge_ct receives each edge's clock transfer (its
// clock's index).
inline void rtm_test_random_timing_netlist(TDB_NETLIST& tdb, std::mt19937& rng, int num_clocks, int regs_per_clock,
                                           int comb_per_clock, std::vector<short>& edge_ct)
{
    if (tdb.get_corner(0) == nullptr) tdb.add_corner("slow");
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const auto add_edge = [&](TDB_NODE* a, TDB_NODE* b, short ct) {
        TDB_EDGE* e = tdb.create_edge_internal(
            a, b, b->is_keeper() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        const int max = 20 + pick(400);
        const int min = 5 + pick(max - 4);
        e->set_4_delays(max, min, max, min, tdb.get_corner(0));
        if (static_cast<int>(edge_ct.size()) <= e->get_id()) edge_ct.resize(static_cast<size_t>(e->get_id()) + 1, -1);
        edge_ct[static_cast<size_t>(e->get_id())] = ct;
    };
    for (int clock = 0; clock < num_clocks; ++clock) {
        std::vector<TDB_NODE*> regs, nodes;
        for (int i = 0; i < regs_per_clock; ++i) {
            regs.push_back(tdb.create_node(("r" + std::to_string(clock) + "_" + std::to_string(i)).c_str(),
                                           TDB_NODE_FLAG_REG));
            nodes.push_back(regs.back());
        }
        std::vector<TDB_NODE*> combs;
        for (int i = 0; i < comb_per_clock; ++i) {
            TDB_NODE* c = tdb.create_node(("c" + std::to_string(clock) + "_" + std::to_string(i)).c_str(), 0);
            const int fanins = 1 + pick(2);
            for (int k = 0; k < fanins; ++k) add_edge(nodes[static_cast<size_t>(pick(static_cast<int>(nodes.size())))], c,
                                                      static_cast<short>(clock));
            nodes.push_back(c);
            combs.push_back(c);
        }
        for (TDB_NODE* r : regs) {
            TDB_NODE* src = combs.empty() || pick(4) == 0 ? regs[static_cast<size_t>(pick(regs_per_clock))]
                                                          : combs[static_cast<size_t>(pick(static_cast<int>(combs.size())))];
            add_edge(src, r, static_cast<short>(clock));
        }
    }
}

// A two-register ring with unbalanced stages: q0 -> `long_luts` inverters
// -> q1 -> `short_luts` buffers (the last one also reading input x) -> q0,
// read out as y. Retiming balances the stages; the ring bounds how far.
inline std::string rtm_test_unbalanced_ring_blif(int long_luts, int short_luts)
{
    std::string text = ".model ring\n.inputs clk x\n.outputs y\n";
    std::string prev = "q0";
    for (int k = 0; k < long_luts; ++k) {
        const std::string next = "l" + std::to_string(k);
        text += ".names " + prev + " " + next + "\n0 1\n";
        prev = next;
    }
    text += ".latch " + prev + " q1 re clk 0\n";
    prev = "q1";
    for (int k = 0; k + 1 < short_luts; ++k) {
        const std::string next = "s" + std::to_string(k);
        text += ".names " + prev + " " + next + "\n1 1\n";
        prev = next;
    }
    text += ".names " + prev + " x d0\n11 1\n.latch d0 q0 re clk 0\n.names q0 y\n1 1\n.end\n";
    return text;
}
