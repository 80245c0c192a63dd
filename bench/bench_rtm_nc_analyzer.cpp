// The negative-cycle analyzer on generated register rings: the driver on
// rings of setup constraints whose merged path holds about 1e3 to 1e5
// entries (time per entry), and a fill search that exhausts a netlist of
// about 1e6 nodes against boost::breadth_first_search over the same
// (node, direction) graph.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>

#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"

namespace {

// A ring of `stages` registers, each feeding two inverters into the next
// one; the input x joins the first stage and y reads the last.
std::string l_write_ring(int stages)
{
    const std::string path =
        "/tmp/bench_rtm_nc_ring_" + std::to_string(getpid()) + "_" + std::to_string(stages) + ".blif";
    std::ofstream out(path);
    out << ".model ring\n.inputs x\n.outputs y\n";
    for (int i = 0; i < stages; ++i) out << ".latch c" << (i + stages - 1) % stages << "_1 r" << i << " 0\n";
    for (int i = 0; i < stages; ++i) {
        if (i == 0)
            out << ".names r0 x c0_0\n11 1\n";
        else
            out << ".names r" << i << " c" << i << "_0\n0 1\n";
        out << ".names c" << i << "_0 c" << i << "_1\n0 1\n";
    }
    out << ".names c" << stages - 1 << "_1 y\n1 1\n.end\n";
    return path;
}

// A post-fit run state on a generated ring, built as far as the engine goes.
struct RING
{
    std::unique_ptr<DESIGN_SESSION> session;
    std::unique_ptr<RTM_FLOW_STATE> state;
    std::vector<RNL_NODE_P> registers;  // r0, r1, ...
};

RING& l_ring(int stages)
{
    // Kept past the end of the program: the host's own statics go first.
    static auto* s_rings = new std::map<int, std::unique_ptr<RING>>();
    auto it = s_rings->find(stages);
    if (it != s_rings->end()) return *it->second;
    // One open design at a time: the host's current device is the last one.
    s_rings->clear();
    auto ring = std::make_unique<RING>();
    const std::string path = l_write_ring(stages);
    std::unique_ptr<DESIGN> design = design_load(path, {}, nullptr);
    DESIGN_TIMING timing = design_build_timing(*design);
    std::remove(path.c_str());
    ring->session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
    ring->state = std::make_unique<RTM_FLOW_STATE>(ring->session->design().atoms.get(), &ring->session->facade(),
                                                   nullptr, nullptr);
    try {
        ring->state->initialize(&ring->session->env(), false);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        if (std::string(e.expression()).rfind("not built yet: ", 0) != 0) throw;
    }
    const RNL_NETLIST* view = ring->state->rnl_netlist();
    std::map<int, RNL_NODE_P> by_index;
    for (int id = 0; id < view->get_rtm_netlist()->get_num_nodes(); ++id) {
        const RNL_NODE_P n = view->find_node(id);
        if (!n || !n.is_reg()) continue;
        const std::string name = n.get_string_name(view);
        if (name.size() > 1 && name[0] == 'r') by_index[std::stoi(name.substr(1))] = n;
    }
    for (const auto& [index, n] : by_index) ring->registers.push_back(n);
    return *s_rings->emplace(stages, std::move(ring)).first->second;
}

// The ring of setup constraints r0 -> r1 -> ... -> r0, listed the way the
// solver hands a cycle over (each edge is followed by the one before it).
RTM_NC_CYCLE l_setup_ring(RING& ring)
{
    RTM_CONSTRAINT_GRAPH& cg = *ring.state->constraint_graph();
    const RTM_DUAL_GRAPH& dg = *ring.state->dual_graph();
    const size_t n = ring.registers.size();
    RTM_NC_CYCLE cycle;
    for (size_t i = 0; i < n; ++i) {
        const RDG_EDGE* from = &dg.get_edge(static_cast<unsigned int>(dg.find_edge(ring.registers[i])));
        const RDG_EDGE* to = &dg.get_edge(static_cast<unsigned int>(dg.find_edge(ring.registers[(i + 1) % n])));
        RBF_EDGE* e = nullptr;
        cg.add_setup_constraint_edge(from->get_dst_node_id(), to->get_src_node_id(), -1, RBF_EDGE::SETUP,
                                     from->get_id(), to->get_id(), &e, RTM_SLACK{-10, 1000}, 0, {});
        cycle.push_back(e->get_id());
    }
    std::reverse(cycle.begin(), cycle.end());
    return cycle;
}

void BM_NcAnalyzerSetupRing(benchmark::State& state)
{
    RING& ring = l_ring(static_cast<int>(state.range(0)));
    static std::map<int, RTM_NC_CYCLE> s_cycles;
    RTM_NC_CYCLE& cycle = s_cycles[static_cast<int>(state.range(0))];
    if (cycle.empty()) cycle = l_setup_ring(ring);
    RTM_NC_ANALYZER analyzer(ring.state.get());
    size_t entries = 0;
    int type = -1;
    double seconds = 0;
    for (auto _ : state) {
        RTM_NC_PATHS paths;
        const auto t0 = std::chrono::steady_clock::now();
        type = analyzer.get_path_for_negative_cycle(cycle, paths);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        entries = 0;
        for (const RTM_NC_PATH& p : paths) entries += p.size();
        benchmark::DoNotOptimize(paths.data());
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["chain_type"] = type;
    const double runs = static_cast<double>(state.iterations());
    state.counters["ns_per_entry"] = entries == 0 || runs == 0 ? 0.0 : seconds * 1e9 / (runs * entries);
}

// The (node, moving forward) graph the fill search walks: forward keys
// follow fanouts, backward keys synchronous fanins, and a key at a join
// point also reaches the other key of the node it arrives at.
using KEY_GRAPH = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

std::unique_ptr<KEY_GRAPH> l_key_graph(RING& ring, RTM_NC_ANALYZER& analyzer, size_t& num_nodes)
{
    const RNL_NETLIST* view = ring.state->rnl_netlist();
    const int count = view->get_rtm_netlist()->get_num_nodes();
    auto g = std::make_unique<KEY_GRAPH>(static_cast<size_t>(2 * count));
    num_nodes = 0;
    for (int id = 0; id < count; ++id) {
        const RNL_NODE_P n = view->find_node(id);
        if (!n) continue;
        ++num_nodes;
        for (int forward = 0; forward < 2; ++forward) {
            const RNL_EDGE_RANGE edges = forward ? n.fanouts(view) : n.synch_edges(view);
            for (RNL_EDGE_ITER it = edges.first; it != edges.second; ++it) {
                const RNL_EDGE_P e = *it;
                if (analyzer.should_skip_edge(e)) continue;
                const RNL_NODE_P other = forward ? e.get_dst_node(view) : e.get_src_node(view);
                if (!other) continue;
                boost::add_edge(static_cast<size_t>(2 * id + forward),
                                static_cast<size_t>(2 * other.get_id() + forward), *g);
                if (analyzer.is_valid_join_point(other))
                    boost::add_edge(static_cast<size_t>(2 * id + forward),
                                    static_cast<size_t>(2 * other.get_id() + 1 - forward), *g);
            }
        }
    }
    return g;
}

// An exhausting search: the target (the clock pin) is not reachable from
// the data path, so both searches visit every key reachable from r0.
void BM_NcAnalyzerFillSearch(benchmark::State& state)
{
    RING& ring = l_ring(static_cast<int>(state.range(0)));
    RTM_NC_ANALYZER analyzer(ring.state.get());
    const RNL_NETLIST* view = ring.state->rnl_netlist();
    RNL_NODE_P clk;
    for (int id = 0; id < view->get_rtm_netlist()->get_num_nodes() && !clk; ++id) {
        const RNL_NODE_P n = view->find_node(id);
        if (n && n.get_string_name(view) == "clk") clk = n;
    }
    size_t num_nodes = 0;
    const std::unique_ptr<KEY_GRAPH> keys = l_key_graph(ring, analyzer, num_nodes);
    const RNL_NODE_P src = ring.registers.front();

    double fill_seconds = 0;
    double bfs_seconds = 0;
    size_t reached = 0;
    for (auto _ : state) {
        RTM_NC_PATH path;
        const auto t0 = std::chrono::steady_clock::now();
        const bool found = analyzer.find_fill_path(src, false, clk, path, true);
        const auto t1 = std::chrono::steady_clock::now();
        std::vector<boost::default_color_type> colors(boost::num_vertices(*keys));
        boost::breadth_first_search(*keys, static_cast<size_t>(2 * src.get_id() + 1),
                                    boost::color_map(boost::make_iterator_property_map(
                                        colors.begin(), boost::get(boost::vertex_index, *keys))));
        const auto t2 = std::chrono::steady_clock::now();
        fill_seconds += std::chrono::duration<double>(t1 - t0).count();
        bfs_seconds += std::chrono::duration<double>(t2 - t1).count();
        reached = 0;
        for (boost::default_color_type c : colors) reached += c != boost::white_color;
        benchmark::DoNotOptimize(found);
    }
    state.counters["nodes"] = static_cast<double>(num_nodes);
    state.counters["bfs_keys_reached"] = static_cast<double>(reached);
    state.counters["fill_over_bfs"] = bfs_seconds > 0 ? fill_seconds / bfs_seconds : 0.0;
}

}  // namespace

BENCHMARK(BM_NcAnalyzerSetupRing)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcAnalyzerFillSearch)->Arg(1000)->Arg(10000)->Arg(90000)->Unit(benchmark::kMillisecond);
