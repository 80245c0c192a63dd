/*
 * Five visitors turn one walk over a classification tree into counts, identity sets or text rows.
 * The leaf, propagate and table visitors act on one transfer from a minimum depth on, while the
 * two reason visitors ignore the transfer and stop at a row limit. Where a visitor tracks depth,
 * its start and end callbacks must come in pairs, and a group's visibility must not change in
 * between. The table walk prints deep counts stored in the classifiers, which the propagate walk
 * fills, so that walk goes first.
 */
#include "rtm/recommendations/rtm_recommendation_visitors.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/recommendations/rtm_merged_recommendation.h"
#include "rtm/recommendations/rtm_recommendation_classifier.h"

RTM_FILE_INIT();

namespace {

// Being noreturn, it lets callers use a checked pointer right after the check without another
// branch.
[[noreturn]] void l_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

// printf of a format with one "%s" and one text argument.
std::string l_format(const std::string& format, const std::string& arg)
{
    // The first call only measures. A failure gives a negative length, which becomes an empty
    // string.
    const int n = std::snprintf(nullptr, 0, format.c_str(), arg.c_str());
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    // The extra byte leaves room for the terminator, which lands on the string's own closing null.
    std::snprintf(&out[0], out.size() + 1, format.c_str(), arg.c_str());
    return out;
}

// The row limit of the don't-touch writers, logged per visit.
int l_max_rows(RTM_FLOW_STATE& fs)
{
    int max = fs.ksf() != nullptr ? fs.ksf()->m_max_recommendations : std::numeric_limits<int>::max();
    // A negative setting means no limit, like absent settings. Zero stays zero and lets no row
    // through.
    if (max < 0) max = std::numeric_limits<int>::max();
    RTM_DBG::msg("Max number of recommendations from KSF setting: %d", max);
    return max;
}

}  // namespace

// Both wildcard values are tested before the recommendation is read. With a filter of 2, only
// recommendations whose superct is 2 pass.
bool RTM_CLASSIFIER_VISITOR::passes_superct_filter(const RTM_RECOMMENDATION* rec, int superct_filter)
{
    return superct_filter == -1 || superct_filter == static_cast<int>(RBF_EDGE::ALL_CLOCK_TRANSFERS) ||
           rec->get_superct() == superct_filter;
}

// --- Leaf identities --------------------------------------------------------------------------

void RTM_LEAF_VISITOR::visit_recommendation(RTM_RECOMMENDATION* rec)
{
    auto* merged = dynamic_cast<RTM_MERGED_RECOMMENDATION*>(rec);
    // The type is checked before the filter, so an unmerged recommendation is an internal error
    // here even when its transfer would be filtered out.
    if (merged == nullptr) l_error("merged_r != NULL", __LINE__);
    if (!passes_superct_filter(merged, m_superct_filter) || m_min_depth > m_depth) return;
    for (RTM_RECOMMENDATION* member : merged->get_recommendations()) {
        const std::string hash = member->hash(m_fs);
        m_all_hashes->insert(hash);
        // The known set is only read. A hash missing from it goes into both output sets, a known
        // one only into the set of all hashes.
        if (!m_known_hashes->exists(hash)) m_new_hashes->insert(hash);
    }
}

void RTM_LEAF_VISITOR::start_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent,
                                              RTM_RECOMMENDATION_CLASSIFIER* /*child*/, RTM_RECOMMENDATION* /*key*/)
{
    // Hidden groups add no depth, so the minimum depth counts visible levels only, unlike in the
    // propagate and table visitors.
    if (parent->is_visible()) m_depth += 1;
}

void RTM_LEAF_VISITOR::end_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent,
                                            RTM_RECOMMENDATION_CLASSIFIER* /*child*/, RTM_RECOMMENDATION* /*key*/)
{
    if (parent->is_visible()) m_depth -= 1;
}

// --- Deep counts ------------------------------------------------------------------------------

void RTM_PROPAGATE_VISITOR::visit_recommendation(RTM_RECOMMENDATION* rec)
{
    if (!passes_superct_filter(rec, m_superct_filter) || m_min_depth > m_depth) return;
    // Unmerged recommendations add nothing and raise no error, in contrast to the leaf visitor.
    if (const auto* merged = dynamic_cast<const RTM_MERGED_RECOMMENDATION*>(rec)) m_count += merged->get_num_signals();
}

void RTM_PROPAGATE_VISITOR::start_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* /*parent*/,
                                                   RTM_RECOMMENDATION_CLASSIFIER* /*child*/,
                                                   RTM_RECOMMENDATION* /*key*/)
{
    m_depth += 1;
}

void RTM_PROPAGATE_VISITOR::end_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent,
                                                 RTM_RECOMMENDATION_CLASSIFIER* /*child*/, RTM_RECOMMENDATION* /*key*/)
{
    m_depth -= 1;
    // The sum is added to what the classifier already holds: a stored 3 and a running count of 4
    // give 7. The count is then cleared so the same signals are not added again by the next
    // callback.
    parent->set_deep_count(parent->get_deep_count() + m_count);
    m_count = 0;
}

// --- Table rows -------------------------------------------------------------------------------

bool RTM_TABLE_REPORT_VISITOR::is_shown(RTM_RECOMMENDATION_CLASSIFIER* parent, RTM_RECOMMENDATION* key) const
{
    // With the default minimum of 1, the outermost group is entered at depth 0 and gets no row,
    // while groups inside it are entered at depth 1 and can be shown.
    return passes_superct_filter(key, m_superct_filter) && m_depth >= m_min_depth && parent->is_visible();
}

void RTM_TABLE_REPORT_VISITOR::start_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent,
                                                      RTM_RECOMMENDATION_CLASSIFIER* child, RTM_RECOMMENDATION* key)
{
    // Adding at exactly one depth keeps nested groups from being counted twice, since a child's
    // deep count covers what lies below it. Visibility is not asked, so hidden groups count too.
    if (passes_superct_filter(key, m_superct_filter) && m_depth == m_min_depth)
        m_recommendation_count += child->get_deep_count();
    // A group without a row still leaves its context on the stack, so that a shown group directly
    // inside it can print it. The shown depth stays, which keeps the indentation free of gaps.
    if (!is_shown(parent, key)) {
        std::string context;
        parent->get_context_string(context, key, m_fs);
        m_context_stack.push_back(context);
        m_depth += 1;
        return;
    }
    std::string context;
    const bool type_level = parent->get_context_string(context, key, m_fs);
    m_max_latency = std::max(m_max_latency, child->get_max_latency());
    if (!m_might_need_more_latency) m_might_need_more_latency = child->get_might_need_more_latency();
    if (type_level) {
        // Only one type-level group may be open on a branch; a second one nested in it is an
        // internal error.
        if (!(m_recommendation_depth < 0)) l_error("m_recommendation_depth < 0", __LINE__);
        m_recommendation_depth = m_shown_depth;
    }

    const int count = child->get_deep_count();
    std::string label;
    // Above the type level a row can only give a total, such as "3 Recommendations". From the type
    // level down, the key supplies the message text.
    if (m_recommendation_depth == -1 || m_shown_depth < m_recommendation_depth) {
        label = std::to_string(count) + " Recommendations";
    } else {
        const std::string format = key->get_string(m_fs, RTM_RECOMMENDATION::RECOMMENDATION_MESSAGE,
                                                   child->get_max_latency(), child->get_might_need_more_latency());
        // The number and type name fill the format's single placeholder, with an "s" added for any
        // count other than 1.
        label = l_format(format, std::to_string(count) + " " + key->get_type_string() + (count == 1 ? "" : "s"));
    }
    std::string descriptor;
    child->get_descriptor_string(descriptor, key, child->get_classifier_count());

    const std::string indent(static_cast<size_t>(m_shown_depth), ' ');
    const std::string hidden = m_context_stack.empty() ? std::string() : m_context_stack.back();
    // The order of the two contexts follows the signal direction. If a hidden group has context X
    // and the shown group inside it Y, the row ends in XY for ingress and in YX otherwise.
    if (key->is_direction_relevant() && !hidden.empty())
        m_rows->push_back(indent + label + (key->is_ingress() ? hidden + context : context + hidden));
    else
        m_rows->push_back(indent + label + context + descriptor);

    // The empty entry keeps one push per start callback and stops an outer hidden context from
    // reaching rows below this one.
    m_context_stack.emplace_back();
    m_shown_depth += 1;
    m_depth += 1;
}

void RTM_TABLE_REPORT_VISITOR::visit_recommendation(RTM_RECOMMENDATION* rec)
{
    if (passes_superct_filter(rec, m_superct_filter) && m_min_depth <= m_depth) {
        std::vector<std::string> texts;
        rec->get_strings(texts, m_fs, RTM_RECOMMENDATION::RECOMMENDATION_MESSAGE);
        const std::string indent(static_cast<size_t>(m_shown_depth), ' ');
        for (const std::string& text : texts) m_rows->push_back(indent + text);
        // This counts recommendations with latency, not rows, however many texts one of them has.
        if (rec->get_latency(m_fs) != 0) m_latency_count += 1;
        const RTM_RECOMMENDATION::TYPE type = rec->get_type();
        if (type == RTM_RECOMMENDATION::USER_PRESERVE) m_has_user_preserve = true;
        if (RTM_RECOMMENDATION::s_tesso_pipelining_recommendations[type]) m_has_pipelining = true;
        if (RTM_RECOMMENDATION::s_tesso_optimization_recommendations[type]) m_has_optimization = true;
    }
}

void RTM_TABLE_REPORT_VISITOR::end_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent,
                                                    RTM_RECOMMENDATION_CLASSIFIER* /*child*/, RTM_RECOMMENDATION* key)
{
    // Depth goes back first, so the test below sees the same value as the start callback did and
    // reaches the same answer.
    m_depth -= 1;
    if (is_shown(parent, key)) {
        m_shown_depth -= 1;
        // Leaving the type-level group reopens the search. If it was entered at shown depth 1, its
        // children raise that to 2, and the return to 1 resets the mark so that a sibling can set
        // it.
        if (m_shown_depth == m_recommendation_depth) m_recommendation_depth = -1;
    }
    if (!m_context_stack.empty()) m_context_stack.pop_back();
}

// --- Don't-touch reasons ----------------------------------------------------------------------

void RTM_DONT_TOUCH_REASON_TABLE_VISITOR::visit_recommendation(RTM_RECOMMENDATION* rec)
{
    std::vector<std::string> texts;
    rec->get_strings(texts, m_fs, RTM_RECOMMENDATION::REASON_MESSAGE);
    const uint64_t max = static_cast<uint64_t>(l_max_rows(m_fs));
    if (texts.empty() || m_row_count >= max) return;
    // The clamp keeps a negative depth from turning into a huge unsigned length. Depth starts at
    // 1, so a recommendation inside one visible group is indented by two spaces.
    const std::string indent(static_cast<size_t>(std::max(m_depth, 0)), ' ');
    for (const std::string& text : texts) {
        const std::string row = indent + text;
        // The indent is part of the compared row, so equal texts at different depths are both
        // written. Duplicates do not use up the limit: with a limit of 2, texts A, A, B, C give
        // rows A and B.
        if (m_seen_rows.insert(row).second) {
            m_table->add_string_row(row, RDB_ROW_END);
            m_row_count += 1;
        }
        if (m_row_count >= max) return;
    }
}

void RTM_DONT_TOUCH_REASON_TABLE_VISITOR::start_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent,
                                                                 RTM_RECOMMENDATION_CLASSIFIER* /*child*/,
                                                                 RTM_RECOMMENDATION* /*key*/)
{
    if (parent->is_visible()) m_depth += 1;
}

void RTM_DONT_TOUCH_REASON_TABLE_VISITOR::end_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent,
                                                               RTM_RECOMMENDATION_CLASSIFIER* /*child*/,
                                                               RTM_RECOMMENDATION* /*key*/)
{
    if (parent->is_visible()) m_depth -= 1;
}

// Repeated texts are written again here, since no set of seen rows is kept.
void RTM_NODE_DONT_TOUCH_REASON_TABLE_VISITOR::visit_recommendation(RTM_RECOMMENDATION* rec)
{
    std::vector<std::string> texts;
    rec->get_strings(texts, m_fs, RTM_RECOMMENDATION::REASON_MESSAGE);
    const uint64_t max = static_cast<uint64_t>(l_max_rows(m_fs));
    if (texts.empty() || m_row_count >= max) return;
    const bool merged = dynamic_cast<RTM_MERGED_RECOMMENDATION*>(rec) != nullptr;
    for (const std::string& text : texts) {
        if (merged) {
            m_table->add_string_row(" " + text, RDB_ROW_END);
            m_row_count += 1;
        } else {
            // An unmerged recommendation gets one row per name, so a recommendation without names
            // writes nothing and leaves the row count as it was.
            for (const std::string& name : rec->get_iname_based_strings(m_fs, RTM_RECOMMENDATION::MAX_ENDPOINTS)) {
                m_table->add_string_row(" " + name + ": " + text, RDB_ROW_END);
                m_row_count += 1;
            }
        }
        // The check comes after a whole text, so the count can pass the limit: with a limit of 3
        // and two names per text, the second text ends at 4 rows.
        if (m_row_count >= max) return;
    }
}
