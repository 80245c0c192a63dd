// The abstract node of the recommendation classification tree. A classifier
// owns every recommendation filed into it.
#pragma once

#include <string>

class RTM_CLASSIFIER_VISITOR;
class RTM_FLOW_STATE;
class RTM_RECOMMENDATION;

class RTM_RECOMMENDATION_CLASSIFIER
{
public:
    explicit RTM_RECOMMENDATION_CLASSIFIER(bool visible) : m_visible(visible) {}
    virtual ~RTM_RECOMMENDATION_CLASSIFIER() = default;
    RTM_RECOMMENDATION_CLASSIFIER(const RTM_RECOMMENDATION_CLASSIFIER&) = delete;
    RTM_RECOMMENDATION_CLASSIFIER& operator=(const RTM_RECOMMENDATION_CLASSIFIER&) = delete;

    // Files a recommendation; true when a leaf took it over. A recommendation
    // no leaf took stays with the level that made it (the caller's own stays
    // the caller's).
    virtual bool classify_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs) = 0;
    virtual void clear_recommendations() = 0;
    virtual void accept_visitor(RTM_CLASSIFIER_VISITOR& visitor) = 0;
    virtual int get_deep_count() const = 0;
    virtual void set_deep_count(int count) = 0;
    // The number of direct sub-groups.
    virtual int get_classifier_count() const = 0;
    // The text a report row for the key's group on this level carries; true
    // marks the level whose rows show recommendation texts.
    virtual bool get_context_string(std::string& out, RTM_RECOMMENDATION* key, RTM_FLOW_STATE& fs) = 0;
    // The count of this classifier's sub-groups as text.
    virtual void get_descriptor_string(std::string& out, RTM_RECOMMENDATION* key, int count) = 0;

    bool is_visible() const { return m_visible; }
    int get_max_latency() const { return m_max_latency; }
    bool get_might_need_more_latency() const { return m_might_need_more_latency; }

protected:
    bool m_visible;
    int m_max_latency = 0;
    bool m_might_need_more_latency = false;
};
