// The recommendation views of one Skyhop step and super clock transfer: the
// cumulative rows, the rows of what is new since the previous step (over the
// three leaf maps), the table of a record's rows, and the default
// classification chain.
#include <memory>
#include <string>

#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/recommendations/rtm_classification.h"
#include "rtm/recommendations/rtm_merged_recommendation.h"
#include "rtm/recommendations/rtm_recommendation_generator.h"
#include "rtm/recommendations/rtm_recommendation_visitors.h"
#include "rtm/report/rtm_report.h"

// Turns a step's classified recommendations into text rows for one super clock transfer, and those
// rows into a report table. The cumulative path reads the caller's tree; the difference path works
// out which leaf keys are new since the previous step and builds a second tree filtered to them.
// Both run the propagate visitor, then the table visitor, and leave rows and totals in the
// caller's record. init_leaf_maps must come before the difference path and delete_leaf_maps after
// its last use, because the key sets carry state from one step to the next.
RTM_FILE_INIT();

namespace {

[[noreturn]] void l_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

// Raises an internal error instead of creating a missing set, so a lookup before init_leaf_maps,
// after delete_leaf_maps or with an unknown index stops here.
RTM_REPORT::LEAF_KEY_SET& l_keys(RTM_REPORT::LEAF_MAP& map, int superct)
{
    auto it = map.find(superct);
    if (it == map.end() || !it->second) l_error("leaf_map.exists(superct)", __LINE__);
    return *it->second;
}

// The visitor's results into the record.
void l_copy_results(const RTM_TABLE_REPORT_VISITOR& table, RTM_REPORT::SHC_SUPERCT_INFO& info)
{
    info.m_num_recommendations = table.m_recommendation_count;
    info.m_max_latency = table.m_max_latency;
    info.m_num_latency_recommendations = table.m_latency_count;
    info.m_might_need_more_latency = table.m_might_need_more_latency;
    info.m_has_pipelining = table.m_has_pipelining;
    info.m_has_optimization = table.m_has_optimization;
}

}  // namespace

void RTM_REPORT::init_leaf_maps()
{
    const int count = static_cast<int>(domain_mgr().get_num_superct());
    for (int s = 0; s < count; ++s) {
        // Assignment replaces a set that is already there, so calling this again forgets the keys
        // remembered from earlier steps.
        m_shc_previous_leaf_keys[s] = std::make_unique<LEAF_KEY_SET>();
        m_shc_current_leaf_keys[s] = std::make_unique<LEAF_KEY_SET>();
        m_shc_new_leaf_keys[s] = std::make_unique<LEAF_KEY_SET>();
    }
}

void RTM_REPORT::delete_leaf_maps()
{
    const int count = static_cast<int>(domain_mgr().get_num_superct());
    for (LEAF_MAP* map : {&m_shc_previous_leaf_keys, &m_shc_current_leaf_keys, &m_shc_new_leaf_keys}) {
        for (int s = 0; s < count; ++s) map->erase(s);
    }
}

void RTM_REPORT::generate_recommendation_data_per_superct(RTM_ROOT_CLASSIFICATION_SCHEME& root, int superct,
                                                          SHC_SUPERCT_INFO& info)
{
    RTM_RECOMMENDATION_CLASSIFIER* classifier = root.get_classifier();
    RTM_FLOW_STATE& fs = *m_flow_state;
    RTM_PROPAGATE_VISITOR propagate(fs, superct);
    classifier->accept_visitor(propagate);
    RTM_TABLE_REPORT_VISITOR table(fs, &info.m_recommendation_rows, superct);
    classifier->accept_visitor(table);
    l_copy_results(table, info);
    // A count of 0 gets one more row, a sentence chosen by the transfer's stop status, so the
    // table built later has more than its title.
    if (info.m_num_recommendations != 0) return;

    const std::vector<int>& stopped = fs.rtm_stopped_early();
    // An index outside the vector reads as -1 and takes the default text: with two entries,
    // superct 2 gives -1.
    const int status = superct >= 0 && static_cast<size_t>(superct) < stopped.size() ? stopped[superct] : -1;
    switch (status) {
        case 0:
            info.m_recommendation_rows.emplace_back(RTM_REPORT_STRINGS::SKYHOP_MEETS_TIMING);
            break;
        case 1:
            info.m_recommendation_rows.emplace_back(RTM_REPORT_STRINGS::SKYHOP_MAX_ITERATION);
            break;
        case 2:
            info.m_recommendation_rows.emplace_back(RTM_REPORT_STRINGS::SKYHOP_HOLD);
            break;
        case 3:
            info.m_recommendation_rows.emplace_back(RTM_REPORT_STRINGS::SKYHOP_EXCESSIVE_HOLD);
            break;
        default:
            info.m_recommendation_rows.emplace_back(
                "No Skyhop optimizations analyzed to achieve this performance and critical chain.");
            break;
    }
}

void RTM_REPORT::generate_recommendation_data_per_superct_diff(RTM_ROOT_CLASSIFICATION_SCHEME& root, int superct,
                                                               SHC_SUPERCT_INFO& info)
{
    RTM_FLOW_STATE& fs = *m_flow_state;
    LEAF_KEY_SET& current = l_keys(m_shc_current_leaf_keys, superct);
    LEAF_KEY_SET& previous = l_keys(m_shc_previous_leaf_keys, superct);
    LEAF_KEY_SET& fresh = l_keys(m_shc_new_leaf_keys, superct);
    RTM_LEAF_VISITOR leaf(fs, superct, &current, &previous, &fresh);
    root.get_classifier()->accept_visitor(leaf);
    // The previous keys are replaced, not extended: {a, b} followed by a step with {b, c} leaves
    // {b, c} for the next comparison. The address test keeps clear() from emptying the set the
    // loop is about to read.
    if (&previous != &current) {
        previous.clear();
        for (const std::string& key : current) previous.insert(key);
    }
    // The next step has to collect its keys into an empty set; leftovers would be carried into its
    // copy to previous.
    current.clear();

    {
        RTM_ROOT_CLASSIFICATION_SCHEME changed;
        changed.set_superct_filter(superct);
        // The scheme keeps a pointer to the set, so both filters are in place before the generator
        // fills the tree, and the set is emptied further down, after both visitors have walked it.
        changed.set_hash_filter(&fresh);
        build_default_classification_scheme(changed);
        RTM_RECOMMENDATION_GENERATOR(fs, RTM_RECOMMENDATION::RECOMMENDATION_MESSAGE)
            .generate_recommendations(changed.get_classifier());

        RTM_PROPAGATE_VISITOR propagate(fs, superct);
        changed.get_classifier()->accept_visitor(propagate);
        RTM_TABLE_REPORT_VISITOR table(fs, &info.m_recommendation_rows, superct);
        changed.get_classifier()->accept_visitor(table);
        fresh.clear();
        l_copy_results(table, info);
        if (table.m_has_user_preserve) {
            // The flag vector grows on demand: superct 4 with three entries resizes it to five.
            // The flag is set here and not taken back by later steps without a user preserve.
            if (m_sct_has_user_preserve_recommendation.size() <= static_cast<size_t>(superct))
                m_sct_has_user_preserve_recommendation.resize(static_cast<size_t>(superct) + 1, false);
            m_sct_has_user_preserve_recommendation[static_cast<size_t>(superct)] = true;
        }
        if (info.m_num_recommendations == 0) info.m_recommendation_rows.emplace_back(RDB_RTM_NONE);
    }
}

// The caller owns the returned table. Until the end it sits in a unique_ptr, so an exception on
// the way frees it.
RDB_TCL_TABLE_OBJECT* RTM_REPORT::build_recommendation_table_per_superct(int ct, SHC_SUPERCT_INFO& info,
                                                                         bool difference, int step)
{
    assert_cts_are_finalized();
    std::string name;
    get_user_string_for_clock_transfer_or_clock_group(ct, name);
    const std::string title = difference ? std::string(RDB_RTM_OPTIMIZATIONS_DIFF_TBL) + std::to_string(step) + ")"
                                         : std::string(RDB_RTM_OPTIMIZATIONS_CUMULATIVE_TBL);
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> table(rdb_create_rdb_tcl_table(title.c_str()));
    table->set_flags(static_cast<uint8_t>(table->get_flags() & ~0x20u));
    table->add_string_row(title, RDB_ROW_END);
    const std::string placeholder = RTM_REPORT_STRINGS::SUPERCT_TEXT_TEMPLATE;
    // The rows are edited in place through the reference: the first placeholder in a line becomes
    // the clock name in the record itself, so later readers of the record see the name too.
    for (std::string& line : info.m_recommendation_rows) {
        const size_t at = line.find(placeholder);
        if (at != std::string::npos) line.replace(at, placeholder.size(), name);
        table->add_string_row(line, RDB_ROW_END);
    }
    // Ten rows keep the default display setting; the eleventh changes it.
    if (info.m_recommendation_rows.size() > 10) table->set_display_setting(0);
    return table.release();
}

void RTM_REPORT::build_default_classification_scheme(RTM_ROOT_CLASSIFICATION_SCHEME& root)
{
    using REC = RTM_RECOMMENDATION;
    auto* superct = new RTM_SUPERCT_CLASSIFICATION_SCHEME;
    auto* type = new RTM_TYPE_CLASSIFICATION_SCHEME;
    auto* my_domain = new RTM_DOMAIN_CLASSIFICATION_SCHEME<REC::ENDPOINT_MY_DOMAIN>;
    auto* other_domain = new RTM_DOMAIN_CLASSIFICATION_SCHEME<REC::ENDPOINT_OTHER_DOMAIN>;
    auto* my_entity = new RTM_ENTITY_CLASSIFICATION_SCHEME<REC::ENDPOINT_MY_DOMAIN>;
    auto* other_entity = new RTM_ENTITY_CLASSIFICATION_SCHEME<REC::ENDPOINT_OTHER_DOMAIN>;
    auto* my_instance = new RTM_INSTANCE_CLASSIFICATION_SCHEME<REC::ENDPOINT_MY_DOMAIN>;
    auto* other_instance = new RTM_INSTANCE_CLASSIFICATION_SCHEME<REC::ENDPOINT_OTHER_DOMAIN>;
    // The chain is linked from the innermost level outwards, giving superct, type, my domain,
    // other domain, my entity, other entity, my instance, other instance and last the merging
    // vector. The order of these calls does not matter for the result, but the nesting does: it
    // decides how recommendations are grouped.
    other_instance->set_child_scheme(new RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME);
    my_instance->set_child_scheme(other_instance);
    other_entity->set_child_scheme(my_instance);
    my_entity->set_child_scheme(other_entity);
    other_domain->set_child_scheme(my_entity);
    my_domain->set_child_scheme(other_domain);
    type->set_child_scheme(my_domain);
    superct->set_child_scheme(type);
    // The root takes the chain only when it accepts it.
    std::unique_ptr<RTM_SUPERCT_CLASSIFICATION_SCHEME> chain(superct);
    root.set_child_scheme(superct);
    chain.release();
    // Every classifier below the transfer level is made on demand, after this.
    my_domain->set_visible(false);
    my_entity->set_visible(false);
    my_instance->set_visible(false);
}
