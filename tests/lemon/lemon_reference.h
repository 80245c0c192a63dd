// LEMON's own min-cost-flow solvers, compiled in a translation unit of their
// own so that a program can hold them beside the engine's copies. Problems
// and results travel as plain arrays.
#pragma once

#include <vector>

struct LEMON_REF_PROBLEM
{
    int num_nodes = 0;
    std::vector<int> source, target;
    std::vector<long> cost, capacity;  // capacity 9223372036854775807: none
    std::vector<long> supply;          // empty: all 0
};

struct LEMON_REF_RESULT
{
    int status = -1;  // LEMON's ProblemType: INFEASIBLE 0, OPTIMAL 1, UNBOUNDED 2
    long long total_cost = 0;
    std::vector<long> flow;
    std::vector<long long> potential;
};

// LEMON's network simplex with pivot rule 0..4 (LEMON's order).
LEMON_REF_RESULT lemon_ref_network_simplex(const LEMON_REF_PROBLEM& p, int rule);
// LEMON's cost scaling, partial augment, factor 16.
LEMON_REF_RESULT lemon_ref_cost_scaling(const LEMON_REF_PROBLEM& p);
