/*
 * Works out the register count and the direction once per recommendation, then crosses the two
 * lists of endpoint names and appends a record for each pair. Visits add up in m_records; nothing
 * here clears it.
 */
#include "rtm/recommendations/rtm_nurk_report_visitor.h"

#include <cstdlib>

#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

namespace {

// The short path and the bus name of a name of the recommendation.
void l_names(const HDB_INSTANCE_NAME* iname, std::string& name, std::string& bus)
{
    // Checked first because the lookups below dereference the name.
    if (iname == nullptr) MSG_INTERNAL_ERROR::report("iname", "RTM", __FILE__, __LINE__);
    name = iname->get_short_hpath(0);
    bus = get_bus_name_from_hpath(iname);
}

}  // namespace

void RTM_NURK_REPORT_VISITOR::visit_recommendation(RTM_RECOMMENDATION* rec)
{
    if (rec == nullptr || rec->get_type() != RTM_RECOMMENDATION::ADD_PIPELINE_STAGES) return;
    // The sign of the latency is dropped before the extra stage is added: -2 with more latency
    // possibly needed gives 3, not 1.
    uint32_t count = static_cast<uint32_t>(std::abs(rec->get_latency(m_flow_state)));
    if (rec->get_might_need_more_latency(m_flow_state)) ++count;
    const std::vector<const HDB_INSTANCE_NAME*> mine =
        rec->get_inames(m_flow_state, RTM_RECOMMENDATION::ENDPOINT_MY_DOMAIN);
    const std::vector<const HDB_INSTANCE_NAME*> other =
        rec->get_inames(m_flow_state, RTM_RECOMMENDATION::ENDPOINT_OTHER_DOMAIN);
    const bool ingress = rec->is_ingress();
    // An empty list on either side yields no records; 2 own and 3 other names yield 6.
    for (const HDB_INSTANCE_NAME* a : mine) {
        std::string a_name, a_bus;
        l_names(a, a_name, a_bus);
        for (const HDB_INSTANCE_NAME* b : other) {
            std::string b_name, b_bus;
            l_names(b, b_name, b_bus);
            RTM_NURK_RECOMMENDATION record;
            record.m_first_name = ingress ? a_name : b_name;
            record.m_first_bus = ingress ? a_bus : b_bus;
            record.m_second_name = ingress ? b_name : a_name;
            record.m_second_bus = ingress ? b_bus : a_bus;
            record.m_num_registers = count;
            record.m_is_ingress = ingress;
            m_records.push_back(std::move(record));
        }
    }
}
