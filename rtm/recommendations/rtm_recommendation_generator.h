// Turns the state of a finished retiming or Skyhop step into recommendations
// and hands each one, as it is made, to a classifier, which owns it from
// then on. Built per report request with the flow state and a message
// class; keeps no other state.
#pragma once

#include <vector>

#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_ram_rw_latency_info.h"
#include "rtm/hold/rtm_vlat_info.h"
#include "rtm/recommendations/rtm_recommendation.h"

class CDB_ATOM_NODE;
class RBF_EDGE;
class RTM_DONT_TOUCH;
class RTM_FLOW_STATE;
class RTM_RECOMMENDATION_CLASSIFIER;

class RTM_RECOMMENDATION_GENERATOR
{
public:
    // Checks that every type has both texts ("RTM_RECOMMENDATION::RECOMMEND_STR[i] != nullptr",
    // "RTM_RECOMMENDATION::REASON_STR[i] != nullptr").
    RTM_RECOMMENDATION_GENERATOR(RTM_FLOW_STATE& fs, RTM_RECOMMENDATION::MESSAGE_CLASS mc);

    // Inside the profile bin "RTM_RECOMMENDATION_GENERATOR::generate_recommendations":
    // edges, nodes, power-up, then the option-gated passes (RAM read/write
    // latency, broadcast signals, relaxed atoms, broken long paths).
    void generate_recommendations(RTM_RECOMMENDATION_CLASSIFIER* c);

    // Register-slot restrictions of every edge with an end assigned whose
    // ends do not both have lag 0 (an unassigned end counts as lag 0).
    void generate_recommendations_for_rdg_edges(RTM_RECOMMENDATION_CLASSIFIER* c);
    void generate_recommendations_for_rdg_edge(RTM_RECOMMENDATION_CLASSIFIER* c, const RDG_EDGE& edge,
                                               const RBF_EDGE* limiting);
    // Latency recommendations of moved variable-latency nodes and the
    // non-register restrictions of moved nodes with a record.
    void generate_recommendations_for_rdg_nodes(RTM_RECOMMENDATION_CLASSIFIER* c);
    // The number of recommendations made.
    int generate_recommendations_for_rdg_node(RTM_RECOMMENDATION_CLASSIFIER* c, const RDG_NODE& node);
    void generate_latency_recommendation_for_rdg_node(RTM_RECOMMENDATION_CLASSIFIER* c, const RDG_NODE& node,
                                                      VLAT_TYPE type, VLAT_DIRECTION direction);
    void generate_recommendations_for_power_up(RTM_RECOMMENDATION_CLASSIFIER* c);
    // The Skyhop passes, each an internal error without its option or
    // record. RAM pairs across which registers moved from the first node to
    // the second (lag difference 1 or more), in the record's order.
    void generate_recommendations_for_ram_rw_latency_limits(RTM_RECOMMENDATION_CLASSIFIER* c);
    // One RAM_READ_FORWARD_ONLY for the key, unconditionally; `n` is unused.
    void generate_recommendations_for_ram_rw_latency_limit(RTM_RECOMMENDATION_CLASSIFIER* c,
                                                           const RTM_RAM_RW_LATENCY_EDGE_KEY& key, int n);
    // One per relaxed broadcast signal, in the set's order.
    void generate_recommendations_for_broadcast_signals(RTM_RECOMMENDATION_CLASSIFIER* c);
    using ATOM_PREDICATE = bool (*)(const CDB_ATOM_NODE*);
    // The relaxed atoms that pass the predicate, behind relaxed setup edges
    // that are worse than their transfer and were failing before relaxation;
    // each atom once, at its first edge, by atom id within an edge.
    void generate_recommendations_for_relaxed_atoms(RTM_RECOMMENDATION_CLASSIFIER* c, ATOM_PREDICATE predicate,
                                                    RTM_RECOMMENDATION::TYPE type);
    // One per broken-long-path record, by index.
    void generate_recommendations_for_broken_long_paths(RTM_RECOMMENDATION_CLASSIFIER* c);

    // The types of one don't-touch record, in order: the user don't-touch,
    // user preserve and asynchronous-clear types, then the mapped types by
    // reason number (duplicates kept).
    std::vector<RTM_RECOMMENDATION::TYPE> get_restriction_recommendations(RTM_DONT_TOUCH dt, const CDB_ATOM_NODE* atom);

private:
    // The lag of a node; an unassigned end (0xFFFFFFFF) counts as 0.
    int get_lag(unsigned int node_id) const;

    RTM_RECOMMENDATION::MESSAGE_CLASS m_mc;
    RTM_FLOW_STATE& m_flow_state;
};

// Both end nodes of the edge have lag 0 (an unassigned end counts as 0).
bool l_is_untouched_rdg_edge(const RDG_EDGE& edge, RTM_FLOW_STATE& fs);
