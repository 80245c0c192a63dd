// The visitor of the recommendation export file: every recommendation to
// add pipeline stages becomes one record per pair of instance names, own
// domain and other domain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtm/recommendations/rtm_recommendation_visitors.h"

class RTM_FLOW_STATE;

// One line of the export file.
struct RTM_NURK_RECOMMENDATION
{
    std::string m_first_name;
    std::string m_first_bus;
    std::string m_second_name;
    std::string m_second_bus;
    uint32_t m_num_registers = 0;
    // Written as "OUT" when true, "IN" when false.
    bool m_is_ingress = false;
};

class RTM_NURK_REPORT_VISITOR : public RTM_CLASSIFIER_VISITOR
{
public:
    explicit RTM_NURK_REPORT_VISITOR(RTM_FLOW_STATE& fs) : m_flow_state(fs) {}

    // ADD_PIPELINE_STAGES only: (own-domain names) x (other-domain names)
    // records, own-domain names outer; the ingress side's name first.
    void visit_recommendation(RTM_RECOMMENDATION* rec) override;
    void start_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* /*parent*/, RTM_RECOMMENDATION_CLASSIFIER* /*child*/,
                                RTM_RECOMMENDATION* /*key*/) override
    {}
    void end_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* /*parent*/, RTM_RECOMMENDATION_CLASSIFIER* /*child*/,
                              RTM_RECOMMENDATION* /*key*/) override
    {}

    // In visit order.
    std::vector<RTM_NURK_RECOMMENDATION> m_records;

private:
    RTM_FLOW_STATE& m_flow_state;
};
