// The classification of recommendations: a chain of schemes describes the
// levels (each scheme owns the next), a tree of classifiers made from the
// chain holds the data. Grouping levels file each recommendation (or the
// copies their filter makes of it) into one child per key, children kept in
// creation order; leaves hold the recommendations.
//
// A copy that no leaf takes stays owned by the level that made it (the root
// keeps the recommendations handed to it), since it may already be the key
// of a group; such copies go with that classifier or its clear.
//
// Host's calling thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ktl_hash_set_lite_sys.h"
#include "rtm/recommendations/rtm_recommendation.h"
#include "rtm/recommendations/rtm_recommendation_classifier.h"

class RTM_CLASSIFIER_VISITOR;

class RTM_CLASSIFICATION_SCHEME
{
public:
    RTM_CLASSIFICATION_SCHEME() = default;
    RTM_CLASSIFICATION_SCHEME(const RTM_CLASSIFICATION_SCHEME&) = delete;
    RTM_CLASSIFICATION_SCHEME& operator=(const RTM_CLASSIFICATION_SCHEME&) = delete;

    // A new classifier owned by the caller.
    virtual RTM_RECOMMENDATION_CLASSIFIER* create_classifier() const = 0;
    virtual ~RTM_CLASSIFICATION_SCHEME() = default;

    // Read when a classifier is made.
    bool is_visible() const { return m_visible; }
    void set_visible(bool visible) { m_visible = visible; }

protected:
    bool m_visible = true;
};

class RTM_PARENT_CLASSIFICATION_SCHEME : public RTM_CLASSIFICATION_SCHEME
{
public:
    // Takes `child_scheme` over ("!m_child_scheme", "child_scheme").
    virtual void set_child_scheme(RTM_CLASSIFICATION_SCHEME* child_scheme);
    const RTM_CLASSIFICATION_SCHEME* get_child_scheme() const { return m_child_scheme.get(); }

protected:
    std::unique_ptr<RTM_CLASSIFICATION_SCHEME> m_child_scheme;
};

// A grouping level; SCHEME supplies COMP_OP, filter_recommendation, the
// descriptor words and the context text.
class RTM_BASIC_CLASSIFICATION_SCHEME : public RTM_PARENT_CLASSIFICATION_SCHEME
{
public:
    template <class SCHEME>
    class BASIC_CLASSIFIER;

protected:
    template <class SCHEME>
    RTM_RECOMMENDATION_CLASSIFIER* make_basic_classifier() const;
};

template <class SCHEME>
class RTM_BASIC_CLASSIFICATION_SCHEME::BASIC_CLASSIFIER : public RTM_RECOMMENDATION_CLASSIFIER
{
public:
    BASIC_CLASSIFIER(bool visible, const RTM_CLASSIFICATION_SCHEME* child_scheme)
        : RTM_RECOMMENDATION_CLASSIFIER(visible),
          m_child_scheme(child_scheme)
    {}
    ~BASIC_CLASSIFIER() override { clear_recommendations(); }

    bool classify_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs) override;
    void clear_recommendations() override;
    void accept_visitor(RTM_CLASSIFIER_VISITOR& visitor) override;
    int get_deep_count() const override { return m_deep_count; }
    void set_deep_count(int count) override { m_deep_count = count; }
    int get_classifier_count() const override { return static_cast<int>(m_sub_classifiers.size()); }
    bool get_context_string(std::string& out, RTM_RECOMMENDATION* key, RTM_FLOW_STATE& fs) override
    {
        return SCHEME::get_context_string(out, key, fs);
    }
    void get_descriptor_string(std::string& out, RTM_RECOMMENDATION* key, int count) override;

    const std::vector<RTM_RECOMMENDATION*>& get_keys() const { return m_keys; }
    const std::vector<RTM_RECOMMENDATION_CLASSIFIER*>& get_sub_classifiers() const { return m_sub_classifiers; }

private:
    std::vector<RTM_RECOMMENDATION*> m_keys;
    std::vector<RTM_RECOMMENDATION_CLASSIFIER*> m_sub_classifiers;
    std::map<RTM_RECOMMENDATION*, int, typename SCHEME::COMP_OP> m_key_index;
    const RTM_CLASSIFICATION_SCHEME* m_child_scheme;
    int m_deep_count = 0;
    // Copies made here that no leaf took.
    std::vector<std::unique_ptr<RTM_RECOMMENDATION>> m_unfiled;
};

class RTM_ROOT_CLASSIFICATION_SCHEME : public RTM_PARENT_CLASSIFICATION_SCHEME
{
public:
    using HASH_SET = KTL_HASH_SET_LITE<std::string>;

    class CLASSIFIER : public RTM_RECOMMENDATION_CLASSIFIER
    {
    public:
        CLASSIFIER(bool visible, const HASH_SET* hash_filter, const RTM_CLASSIFICATION_SCHEME* child_scheme,
                   int superct_filter);
        ~CLASSIFIER() override;

        // Takes `rec` over in every case; true when a leaf holds it.
        bool classify_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs) override;
        void clear_recommendations() override;
        void accept_visitor(RTM_CLASSIFIER_VISITOR& visitor) override;
        int get_deep_count() const override { return m_deep_count; }
        void set_deep_count(int count) override { m_deep_count = count; }
        int get_classifier_count() const override { return 1; }
        bool get_context_string(std::string& out, RTM_RECOMMENDATION* key, RTM_FLOW_STATE& fs) override;
        void get_descriptor_string(std::string& out, RTM_RECOMMENDATION* key, int count) override;

        RTM_RECOMMENDATION_CLASSIFIER* get_sub_classifier() const { return m_sub_classifier.get(); }

    private:
        const HASH_SET* m_hash_filter;
        const RTM_CLASSIFICATION_SCHEME* m_child_scheme;
        std::unique_ptr<RTM_RECOMMENDATION_CLASSIFIER> m_sub_classifier;
        int m_deep_count = 0;
        int m_superct_filter;
        // Recommendations handed here that no leaf took.
        std::vector<std::unique_ptr<RTM_RECOMMENDATION>> m_unfiled;
    };

    // Without a child; complete it with set_child_scheme.
    RTM_ROOT_CLASSIFICATION_SCHEME() = default;
    // Takes `child_scheme` over ("m_child_scheme") and makes the classifier.
    explicit RTM_ROOT_CLASSIFICATION_SCHEME(RTM_CLASSIFICATION_SCHEME* child_scheme);
    ~RTM_ROOT_CLASSIFICATION_SCHEME() override;

    RTM_RECOMMENDATION_CLASSIFIER* create_classifier() const override;
    // Also makes the root classifier ("!m_classifier").
    void set_child_scheme(RTM_CLASSIFICATION_SCHEME* child_scheme) override;
    // "m_classifier" when there is none.
    CLASSIFIER* get_classifier() const;

    // Read when the root classifier is made.
    void set_superct_filter(int superct) { m_superct_filter = superct; }
    void set_hash_filter(const HASH_SET* hashes) { m_hash_filter = hashes; }

private:
    int m_superct_filter = RTM_UNSET;
    const HASH_SET* m_hash_filter = nullptr;
    std::unique_ptr<CLASSIFIER> m_classifier;
};

// Leaf holding the recommendations in filing order.
class RTM_VECTOR_CLASSIFICATION_SCHEME : public RTM_CLASSIFICATION_SCHEME
{
public:
    class CLASSIFIER : public RTM_RECOMMENDATION_CLASSIFIER
    {
    public:
        explicit CLASSIFIER(bool visible) : RTM_RECOMMENDATION_CLASSIFIER(visible) {}
        ~CLASSIFIER() override { clear_recommendations(); }

        bool classify_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs) override;
        void clear_recommendations() override;
        void accept_visitor(RTM_CLASSIFIER_VISITOR& visitor) override;
        int get_deep_count() const override { return static_cast<int>(m_recommendations.size()); }
        void set_deep_count(int /*count*/) override {}
        int get_classifier_count() const override { return 0; }
        bool get_context_string(std::string& out, RTM_RECOMMENDATION* key, RTM_FLOW_STATE& fs) override;
        void get_descriptor_string(std::string& out, RTM_RECOMMENDATION* /*key*/, int /*count*/) override
        {
            out.clear();
        }

        const std::vector<RTM_RECOMMENDATION*>& get_recommendations() const { return m_recommendations; }

    private:
        std::vector<RTM_RECOMMENDATION*> m_recommendations;
    };

    RTM_RECOMMENDATION_CLASSIFIER* create_classifier() const override { return new CLASSIFIER(m_visible); }
};

// --- Grouping schemes ----------------------------------------------------------------------

class RTM_SUPERCT_CLASSIFICATION_SCHEME : public RTM_BASIC_CLASSIFICATION_SCHEME
{
public:
    struct COMP_OP
    {
        bool operator()(const RTM_RECOMMENDATION* a, const RTM_RECOMMENDATION* b) const;
    };
    static const std::string SINGULAR_DESCRIPTOR_STRING;
    static const std::string PLURAL_DESCRIPTOR_STRING;

    RTM_RECOMMENDATION_CLASSIFIER* create_classifier() const override;
    // One copy per relevant super clock transfer unless one is set.
    static void filter_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs,
                                      std::vector<RTM_RECOMMENDATION*>& out);
    // " for <SUPERCT_TEXT_TEMPLATE>".
    static bool get_context_string(std::string& out, RTM_RECOMMENDATION* key, RTM_FLOW_STATE& fs);
};

class RTM_TYPE_CLASSIFICATION_SCHEME : public RTM_BASIC_CLASSIFICATION_SCHEME
{
public:
    struct COMP_OP
    {
        bool operator()(const RTM_RECOMMENDATION* a, const RTM_RECOMMENDATION* b) const;
    };
    static const std::string SINGULAR_DESCRIPTOR_STRING;
    static const std::string PLURAL_DESCRIPTOR_STRING;

    RTM_RECOMMENDATION_CLASSIFIER* create_classifier() const override;
    static void filter_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs,
                                      std::vector<RTM_RECOMMENDATION*>& out);
    // Empty; the level whose rows show recommendation texts.
    static bool get_context_string(std::string& out, RTM_RECOMMENDATION* key, RTM_FLOW_STATE& fs);
};

template <RTM_RECOMMENDATION::ENDPOINT_INDEX EP>
class RTM_DOMAIN_CLASSIFICATION_SCHEME : public RTM_BASIC_CLASSIFICATION_SCHEME
{
public:
    struct COMP_OP
    {
        bool operator()(RTM_RECOMMENDATION* a, RTM_RECOMMENDATION* b) const;
    };
    static const std::string SINGULAR_DESCRIPTOR_STRING;
    static const std::string PLURAL_DESCRIPTOR_STRING;

    RTM_RECOMMENDATION_CLASSIFIER* create_classifier() const override;
    static void filter_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs,
                                      std::vector<RTM_RECOMMENDATION*>& out);
    static bool get_context_string(std::string& out, RTM_RECOMMENDATION* key, RTM_FLOW_STATE& fs);
};

template <RTM_RECOMMENDATION::ENDPOINT_INDEX EP>
class RTM_ENTITY_CLASSIFICATION_SCHEME : public RTM_BASIC_CLASSIFICATION_SCHEME
{
public:
    struct COMP_OP
    {
        bool operator()(RTM_RECOMMENDATION* a, RTM_RECOMMENDATION* b) const;
    };
    static const std::string SINGULAR_DESCRIPTOR_STRING;
    static const std::string PLURAL_DESCRIPTOR_STRING;

    RTM_RECOMMENDATION_CLASSIFIER* create_classifier() const override;
    static void filter_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs,
                                      std::vector<RTM_RECOMMENDATION*>& out);
    static bool get_context_string(std::string& out, RTM_RECOMMENDATION* key, RTM_FLOW_STATE& fs);
};

template <RTM_RECOMMENDATION::ENDPOINT_INDEX EP>
class RTM_INSTANCE_CLASSIFICATION_SCHEME : public RTM_BASIC_CLASSIFICATION_SCHEME
{
public:
    struct COMP_OP
    {
        bool operator()(RTM_RECOMMENDATION* a, RTM_RECOMMENDATION* b) const;
    };
    static const std::string SINGULAR_DESCRIPTOR_STRING;
    static const std::string PLURAL_DESCRIPTOR_STRING;

    RTM_RECOMMENDATION_CLASSIFIER* create_classifier() const override;
    static void filter_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs,
                                      std::vector<RTM_RECOMMENDATION*>& out);
    static bool get_context_string(std::string& out, RTM_RECOMMENDATION* key, RTM_FLOW_STATE& fs);
};

template <RTM_RECOMMENDATION::ENDPOINT_INDEX EP>
class RTM_REGISTER_CLASSIFICATION_SCHEME : public RTM_BASIC_CLASSIFICATION_SCHEME
{
public:
    struct COMP_OP
    {
        bool operator()(RTM_RECOMMENDATION* a, RTM_RECOMMENDATION* b) const;
    };
    static const std::string SINGULAR_DESCRIPTOR_STRING;
    static const std::string PLURAL_DESCRIPTOR_STRING;

    RTM_RECOMMENDATION_CLASSIFIER* create_classifier() const override;
    // The recommendation alone; it must have one name on EP.
    static void filter_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs,
                                      std::vector<RTM_RECOMMENDATION*>& out);
    static bool get_context_string(std::string& out, RTM_RECOMMENDATION* key, RTM_FLOW_STATE& fs);
};
