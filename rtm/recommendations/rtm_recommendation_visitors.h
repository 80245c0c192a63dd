// Visitors of a filled classification tree: the tree calls them back for
// every group it enters and leaves (with the group's key) and for every
// recommendation of its leaves. They fill deep counts, collect the
// identities of recommendations, or write report rows.
//
// Visitors are plain objects on the caller's stack, used for one walk on the
// report's thread; results are read from their fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ktl_hash_set_lite_sys.h"
#include "rtm/recommendations/rtm_recommendation.h"

class RDB_TABLE_OBJECT;
class RTM_RECOMMENDATION_CLASSIFIER;

class RTM_CLASSIFIER_VISITOR
{
public:
    virtual void visit_recommendation(RTM_RECOMMENDATION* rec) = 0;
    virtual void start_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent, RTM_RECOMMENDATION_CLASSIFIER* child,
                                        RTM_RECOMMENDATION* key) = 0;
    virtual void end_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent, RTM_RECOMMENDATION_CLASSIFIER* child,
                                      RTM_RECOMMENDATION* key) = 0;

protected:
    RTM_CLASSIFIER_VISITOR() = default;
    RTM_CLASSIFIER_VISITOR(const RTM_CLASSIFIER_VISITOR&) = default;
    RTM_CLASSIFIER_VISITOR& operator=(const RTM_CLASSIFIER_VISITOR&) = default;
    ~RTM_CLASSIFIER_VISITOR() = default;

    // Whether a recommendation belongs to the transfer filter (any with
    // RBF_EDGE::ALL_CLOCK_TRANSFERS, -1).
    static bool passes_superct_filter(const RTM_RECOMMENDATION* rec, int superct_filter);
};

using RTM_HASH_SET = KTL_HASH_SET_LITE<std::string>;

// Collects the member hashes of the merged recommendations of one transfer.
class RTM_LEAF_VISITOR : public RTM_CLASSIFIER_VISITOR
{
public:
    RTM_LEAF_VISITOR(RTM_FLOW_STATE& fs, int superct_filter, RTM_HASH_SET* all_hashes, const RTM_HASH_SET* known_hashes,
                     RTM_HASH_SET* new_hashes)
        : m_fs(fs),
          m_superct_filter(superct_filter),
          m_all_hashes(all_hashes),
          m_known_hashes(known_hashes),
          m_new_hashes(new_hashes)
    {}

    void visit_recommendation(RTM_RECOMMENDATION* rec) override;
    void start_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent, RTM_RECOMMENDATION_CLASSIFIER* child,
                                RTM_RECOMMENDATION* key) override;
    void end_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent, RTM_RECOMMENDATION_CLASSIFIER* child,
                              RTM_RECOMMENDATION* key) override;

    RTM_FLOW_STATE& m_fs;
    int m_depth = 0;
    int m_min_depth = 1;
    int m_superct_filter;
    RTM_HASH_SET* m_all_hashes;
    const RTM_HASH_SET* m_known_hashes;
    RTM_HASH_SET* m_new_hashes;
};

// Fills the deep counts bottom-up with the signal counts of the merged
// recommendations of one transfer. Grouping classifiers are added to, so
// run it once per transfer and tree.
class RTM_PROPAGATE_VISITOR : public RTM_CLASSIFIER_VISITOR
{
public:
    RTM_PROPAGATE_VISITOR(RTM_FLOW_STATE& fs, int superct_filter) : m_fs(fs), m_superct_filter(superct_filter) {}

    void visit_recommendation(RTM_RECOMMENDATION* rec) override;
    void start_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent, RTM_RECOMMENDATION_CLASSIFIER* child,
                                RTM_RECOMMENDATION* key) override;
    void end_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent, RTM_RECOMMENDATION_CLASSIFIER* child,
                              RTM_RECOMMENDATION* key) override;

    RTM_FLOW_STATE& m_fs;
    int m_count = 0;  // handed back by the classifiers after their children
    int m_depth = 0;
    int m_min_depth = 1;
    int m_superct_filter;
};

// The rows of the recommendations table of one transfer, with what they
// hold (latency, user preserve, pipelining, optimization).
class RTM_TABLE_REPORT_VISITOR : public RTM_CLASSIFIER_VISITOR
{
public:
    RTM_TABLE_REPORT_VISITOR(RTM_FLOW_STATE& fs, std::vector<std::string>* rows, int superct_filter)
        : m_fs(fs),
          m_rows(rows),
          m_superct_filter(superct_filter)
    {}

    void visit_recommendation(RTM_RECOMMENDATION* rec) override;
    void start_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent, RTM_RECOMMENDATION_CLASSIFIER* child,
                                RTM_RECOMMENDATION* key) override;
    void end_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent, RTM_RECOMMENDATION_CLASSIFIER* child,
                              RTM_RECOMMENDATION* key) override;

    std::vector<std::string> m_context_stack;
    RTM_FLOW_STATE& m_fs;
    int m_shown_depth = 0;
    int m_depth = 0;
    std::vector<std::string>* m_rows;
    int m_recommendation_depth = -1;
    int m_superct_filter;
    int m_min_depth = 1;
    int m_recommendation_count = 0;
    int m_max_latency = 0;
    bool m_might_need_more_latency = false;
    bool m_has_user_preserve = false;
    int m_latency_count = 0;
    bool m_has_pipelining = false;
    bool m_has_optimization = false;

private:
    bool is_shown(RTM_RECOMMENDATION_CLASSIFIER* parent, RTM_RECOMMENDATION* key) const;
};

// Reason rows, indented by depth, each distinct row once, at most
// m_max_recommendations of the project settings.
class RTM_DONT_TOUCH_REASON_TABLE_VISITOR : public RTM_CLASSIFIER_VISITOR
{
public:
    RTM_DONT_TOUCH_REASON_TABLE_VISITOR(RTM_FLOW_STATE& fs, RDB_TABLE_OBJECT* table) : m_fs(fs), m_table(table) {}

    void visit_recommendation(RTM_RECOMMENDATION* rec) override;
    void start_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent, RTM_RECOMMENDATION_CLASSIFIER* child,
                                RTM_RECOMMENDATION* key) override;
    void end_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* parent, RTM_RECOMMENDATION_CLASSIFIER* child,
                              RTM_RECOMMENDATION* key) override;

    RTM_FLOW_STATE& m_fs;
    RDB_TABLE_OBJECT* m_table;
    int m_depth = 1;
    uint64_t m_row_count = 0;
    RTM_HASH_SET m_seen_rows;
};

// Reason rows per node name; the rows of one text are written whole, then
// the maximum stops further texts.
class RTM_NODE_DONT_TOUCH_REASON_TABLE_VISITOR : public RTM_CLASSIFIER_VISITOR
{
public:
    RTM_NODE_DONT_TOUCH_REASON_TABLE_VISITOR(RTM_FLOW_STATE& fs, RDB_TABLE_OBJECT* table) : m_fs(fs), m_table(table) {}

    void visit_recommendation(RTM_RECOMMENDATION* rec) override;
    void start_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* /*parent*/, RTM_RECOMMENDATION_CLASSIFIER* /*child*/,
                                RTM_RECOMMENDATION* /*key*/) override
    {}
    void end_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER* /*parent*/, RTM_RECOMMENDATION_CLASSIFIER* /*child*/,
                              RTM_RECOMMENDATION* /*key*/) override
    {}

    RTM_FLOW_STATE& m_fs;
    uint64_t m_row_count = 0;
    RDB_TABLE_OBJECT* m_table;
};
