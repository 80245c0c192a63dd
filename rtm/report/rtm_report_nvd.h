// The report's fill of the register-property database: the don't-touch
// texts of the retiming's own node checks and the required registers of
// the whole dual graph, written through the database builder.
//
// The report object's members of the same purpose forward to these
// functions. Calling thread only.
#pragma once

#include <string>

#include "rtm/recommendations/rtm_recommendation_visitors.h"

class CDB_ATOM_NODE;
class RDG_EDGE;
class RNL_NETLIST;
class RTM_DONT_TOUCH_MGR;
class RTM_DRIX_SLOT_MGR;
class RTM_DUAL_GRAPH;
class RTM_FLOW_STATE;
class RTM_NVD_DATABASE_BUILDER;
class RTM_RETIMING_SOLUTION;

// What the fill reads of a run; none of it is owned.
struct RTM_NVD_FILL_RUN
{
    const RTM_DUAL_GRAPH* dual_graph = nullptr;
    const RTM_RETIMING_SOLUTION* cumulative_solution = nullptr;
    const RTM_DRIX_SLOT_MGR* slot_mgr = nullptr;
    const RTM_DONT_TOUCH_MGR* dont_touch_mgr = nullptr;
    // Gives the routing-element gids: of the retiming netlist when the run
    // has one, else of the host timing netlist.
    const RNL_NETLIST* rnl_netlist = nullptr;
    // The run the recommendation pass reads; needed only when an edge has
    // both lags 0 ("flow_state").
    RTM_FLOW_STATE* flow_state = nullptr;
};

RTM_NVD_FILL_RUN rtm_nvd_fill_run(RTM_FLOW_STATE& state);

// Every dual-graph edge in id order. An edge with both ends unassigned is
// skipped; an unassigned end counts as lag 0 and gets no node check. Both
// lags 0: the restrictions of the edge's slot (reason texts) are filed into
// one plain leaf, whose don't-touch recommendations are written after the
// walk with the caller's flag clear. Source lag 0: the BACKWARD text of the
// source node's first applicable don't-touch reason (27 or 28, else 30,
// else 32); destination lag 0: the FORWARD text of the destination node's.
// A minimum register count above 0 makes the slot's register required.
void rtm_nvd_build_reg_property_info(const RTM_NVD_FILL_RUN& run, RTM_NVD_DATABASE_BUILDER& builder);

// The instance name of the edge's keeper site becomes a required register.
// Internal errors: "node" (no keeper site), "iname" (no instance name).
void rtm_nvd_add_required_reg(const RTM_NVD_FILL_RUN& run, const RDG_EDGE& edge, RTM_NVD_DATABASE_BUILDER& builder);

// One don't-touch text. The end-point reason with two or more timing
// requirements is stored as "Node has two or more different timing
// requirements". edge_id -1: under the atom's instance name. Otherwise
// under the routing-element gid of the edge's keeper site when it has one;
// else, for an input slot, "On empty slot on port <port>: <reason>" under
// the atom's instance name with the empty-slot flag; else under the keeper
// site's instance name. Internal errors: "node" (no keeper site), "atom"
// (a null atom where its name is needed), "iname", "iterm" (no atom input
// at an input slot's keeper site).
void rtm_nvd_add_dont_touch_info(const RTM_NVD_FILL_RUN& run, RTM_NVD_DATABASE_BUILDER& builder, unsigned int edge_id,
                                 const CDB_ATOM_NODE* atom, std::string reason, bool flag);

// Writes the first reason text of each don't-touch recommendation it visits
// (with the caller's flag clear): under the edge's keeper for an edge
// recommendation, else under the atom's instance name. Other kinds and
// recommendations without reason text add nothing.
class RTM_DONT_TOUCH_REASON_NVD_VISITOR : public RTM_CLASSIFIER_VISITOR
{
public:
    // Neither is owned.
    RTM_DONT_TOUCH_REASON_NVD_VISITOR(RTM_NVD_DATABASE_BUILDER* builder, RTM_FLOW_STATE* flow_state)
        : m_builder(builder),
          m_flow_state(flow_state)
    {}

    void visit_recommendation(RTM_RECOMMENDATION* recommendation) override;
    void start_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* /*parent*/, RTM_RECOMMENDATION_CLASSIFIER* /*child*/,
                                RTM_RECOMMENDATION* /*key*/) override
    {}
    void end_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* /*parent*/, RTM_RECOMMENDATION_CLASSIFIER* /*child*/,
                              RTM_RECOMMENDATION* /*key*/) override
    {}
    // rtm_nvd_add_dont_touch_info over the visitor's run.
    void add_dont_touch_info(unsigned int edge_id, const CDB_ATOM_NODE* atom, std::string reason, bool flag);

private:
    RTM_NVD_DATABASE_BUILDER* m_builder;
    RTM_FLOW_STATE* m_flow_state;
};
