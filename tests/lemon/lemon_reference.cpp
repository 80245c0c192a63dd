// LEMON's own solvers, from the package headers.
#include "tests/lemon/lemon_reference.h"

#include <lemon/cost_scaling.h>
#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

namespace {
// Rebuilds a plain-array problem as a LEMON graph. Nodes and arcs are added in problem order and
// kept in vectors, so results are read back under the same indices.
struct GRAPH
{
    lemon::SmartDigraph g;
    std::vector<lemon::SmartDigraph::Node> nodes;
    std::vector<lemon::SmartDigraph::Arc> arcs;
    // The maps attach to g, so g must be declared before them and outlive them.
    lemon::SmartDigraph::ArcMap<long> cost{g}, cap{g};
    lemon::SmartDigraph::NodeMap<long> supply{g};

    explicit GRAPH(const LEMON_REF_PROBLEM& p)
    {
        for (int i = 0; i < p.num_nodes; ++i) {
            nodes.push_back(g.addNode());
            supply[nodes.back()] = p.supply.empty() ? 0 : p.supply[i];
        }
        for (size_t a = 0; a < p.source.size(); ++a) {
            arcs.push_back(g.addArc(nodes[p.source[a]], nodes[p.target[a]]));
            cost[arcs.back()] = p.cost[a];
            cap[arcs.back()] = p.capacity[a];
        }
    }
    // Anything but status 1 (optimal) returns with cost 0 and empty flow and potential vectors, so
    // callers must look at the status before indexing them.
    template <class SOLVER>
    LEMON_REF_RESULT read(SOLVER& s, int status) const
    {
        LEMON_REF_RESULT r;
        r.status = status;
        if (status != 1) return r;
        r.total_cost = s.template totalCost<long long>();
        for (auto a : arcs) r.flow.push_back(s.flow(a));
        for (auto n : nodes) r.potential.push_back(s.potential(n));
        return r;
    }
};
}  // namespace

LEMON_REF_RESULT lemon_ref_network_simplex(const LEMON_REF_PROBLEM& p, int rule)
{
    GRAPH g(p);
    lemon::NetworkSimplex<lemon::SmartDigraph, long, long> ns(g.g);
    ns.costMap(g.cost).upperMap(g.cap).supplyMap(g.supply);
    using NS = lemon::NetworkSimplex<lemon::SmartDigraph, long, long>;
    // The rule number is cast straight to LEMON's enum without a range check; callers must pass 0
    // to 4.
    return g.read(ns, ns.run(static_cast<NS::PivotRule>(rule)));
}

LEMON_REF_RESULT lemon_ref_cost_scaling(const LEMON_REF_PROBLEM& p)
{
    GRAPH g(p);
    lemon::CostScaling<lemon::SmartDigraph, long, long> cs(g.g);
    cs.costMap(g.cost).upperMap(g.cap).supplyMap(g.supply);
    return g.read(cs, cs.run());
}
