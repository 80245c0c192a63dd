// Merged bus recommendations: the leaf of the default classification tree
// gathers the recommendations of one direction and latency into one merged
// recommendation that describes its members by bus (one line per bus with
// its range or signal count instead of one per bit). A connection reported
// at a higher latency is removed from the lower-latency ones when visited.
//
// Host's calling thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/recommendations/rtm_classification.h"
#include "rtm/recommendations/rtm_recommendation.h"

class RTM_MERGED_RECOMMENDATION : public RTM_RECOMMENDATION
{
public:
    struct BUS_NAME_INFO
    {
        int m_index_pos = 0;                             // where the stripped index began in the short path
        int m_num_connections = 0;                       // from-side names connected to this one
        int m_width = 1;                                 // signals the name stands for
        RNL_NODE_P m_node;                               // the member's node that brought the name in
        RTM_RECOMMENDATION* m_recommendation = nullptr;  // the member that brought it, not owned here
    };
    using NAME_SET = KTL_HASH_SET_LITE<std::string>;
    using CONNECTIONS = std::map<std::string, NAME_SET>;

    // Takes the super clock transfer and type of `rec`, which is no member yet.
    explicit RTM_MERGED_RECOMMENDATION(const RTM_RECOMMENDATION* rec);
    ~RTM_MERGED_RECOMMENDATION() override;

    // The bus texts; nothing without connections.
    void get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs, MESSAGE_CLASS mc) override;
    // Copies the members deeply.
    RTM_RECOMMENDATION* clone() const override;
    // The first member's answers ("!m_recommendations.empty()").
    bool is_direction_relevant() const override;
    int get_latency(RTM_FLOW_STATE& fs) const override;
    bool get_might_need_more_latency(RTM_FLOW_STATE& fs) const override;
    // Not answered by a merged recommendation: "I should never be here.".
    std::string get_string(RTM_FLOW_STATE& fs, MESSAGE_CLASS mc, int latency, bool might_need_more_latency) override;
    KTL_BOOL_VECTOR get_relevant_supercts(RTM_FLOW_STATE& fs) override;
    std::vector<int> get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<RNL_NODE_P> get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<const HDB_INSTANCE_NAME*> get_inames(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<std::string> get_iname_based_strings(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    RTM_ENDPOINT* get_endpoint(ENDPOINT_INDEX e) override;
    const char* get_type_string() const override;
    bool is_ingress() const override;
    bool is_egress() const override;
    std::string hash(RTM_FLOW_STATE& fs) override;

    // Takes `rec` over as a member and enters its names by bus.
    void add_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs, bool collapse);
    // Drops the connections that `higher` (of a higher latency) reports.
    void remove_duplicate_buses(const CONNECTIONS& higher);
    std::string construct_endpoint_recommendation_str(RTM_FLOW_STATE& fs, RTM_RECOMMENDATION* rec, MESSAGE_CLASS mc,
                                                      std::string name, bool from_side);
    // Strips trailing numeric index groups (only the last with `last_only`;
    // everything from the index on in a "~_Duplicate" name); returns where
    // the last stripped group began, 0 when none.
    static int strip_bus_ports(std::string& name, bool last_only);

    int get_num_signals() const { return m_num_signals; }
    const CONNECTIONS& get_connections() const { return m_connections; }
    const std::map<std::string, BUS_NAME_INFO>& get_bus_names() const { return m_bus_names; }
    const std::vector<RTM_RECOMMENDATION*>& get_recommendations() const { return m_recommendations; }

private:
    RTM_MERGED_RECOMMENDATION(const RTM_MERGED_RECOMMENDATION& other);
    RTM_RECOMMENDATION* first() const;

    int m_num_signals = 0;
    CONNECTIONS m_connections;
    std::map<std::string, BUS_NAME_INFO> m_bus_names;
    std::vector<RTM_RECOMMENDATION*> m_recommendations;
};

// The leaf that merges what it is given, by direction and latency.
class RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME : public RTM_CLASSIFICATION_SCHEME
{
public:
    class CLASSIFIER : public RTM_RECOMMENDATION_CLASSIFIER
    {
    public:
        explicit CLASSIFIER(bool visible) : RTM_RECOMMENDATION_CLASSIFIER(visible) {}
        ~CLASSIFIER() override { clear_recommendations(); }

        bool classify_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs) override;
        // The collapse cache stays.
        void clear_recommendations() override;
        void accept_visitor(RTM_CLASSIFIER_VISITOR& visitor) override;
        int get_deep_count() const override { return m_deep_count; }
        void set_deep_count(int count) override { m_deep_count = count; }
        int get_classifier_count() const override { return 0; }
        bool get_context_string(std::string& out, RTM_RECOMMENDATION* key, RTM_FLOW_STATE& fs) override;
        void get_descriptor_string(std::string& out, RTM_RECOMMENDATION* /*key*/, int /*count*/) override
        {
            out.clear();
        }

        // Whether the recommendation may show its buses whole: every member
        // of each enclosing bus on the variable-latency boundary of its
        // side, and the bus complete; memoised per bus.
        bool should_collapse_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs);

        // [0]: not ingress, [1]: ingress; by absolute latency (entries may be null).
        const std::vector<RTM_MERGED_RECOMMENDATION*>& get_merged(bool ingress) const
        {
            return m_merged[ingress ? 1 : 0];
        }

    private:
        int m_deep_count = 0;
        KTL_HASH_LITE<const HDB_INSTANCE_NAME*, bool, KTL_OPS<const HDB_INSTANCE_NAME*, void>> m_collapse_cache;
        std::vector<RTM_MERGED_RECOMMENDATION*> m_merged[2];
    };

    RTM_RECOMMENDATION_CLASSIFIER* create_classifier() const override { return new CLASSIFIER(m_visible); }
};
