// Typed recommendations: one change to the design that would let retiming go
// further. Every kind derives from RTM_RECOMMENDATION, which carries the
// closed list of types with their two texts, the two endpoints (own and
// other clock domain), the virtual operations the classification tree and
// the reports read, and the helpers shared by the kinds.
//
// Recommendations are made on the heap by the generator and owned by the
// classifier they are handed to. Host's calling thread only; the class
// statics are built at load and read-only afterwards.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/cmp/cut_dev_drix_util.h"
#include "ktl_bool_vector_sys.h"
#include "ktl_hash_lite_sys.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class CDB_ATOM_NODE;
class HDB_INSTANCE_NAME;
class RTM_DOMAIN_MGR;
class RTM_DRIX_SLOT_MGR;
class RTM_FLOW_STATE;
class TDB_NODE;

// The "not set" value of a domain or super clock transfer index.
constexpr int RTM_UNSET = static_cast<int>(0x80000001u);

// One end of a recommendation: a clock domain, an entity and an instance,
// filled by the classification schemes on copies; the names are not owned.
class RTM_ENDPOINT
{
public:
    int get_domain() const { return m_domain; }
    void set_domain(int domain) { m_domain = domain; }
    bool is_entity_set() const { return m_entity_set; }
    bool is_instance_set() const { return m_instance_set; }
    const HDB_INSTANCE_NAME* get_entity_iname() const { return m_entity_iname; }
    const HDB_INSTANCE_NAME* get_instance_iname() const { return m_instance_iname; }
    void set_entity(const HDB_INSTANCE_NAME* iname)
    {
        m_entity_iname = iname;
        m_entity_set = true;
    }
    void set_instance(const HDB_INSTANCE_NAME* iname)
    {
        m_instance_iname = iname;
        m_instance_set = true;
    }

    // A top-level port text ("Top-level Input ports", "... Output ...",
    // "... Bidir ...") or the source component of the cleaned name's parent.
    std::string get_entity_string() const;
    // A top-level port text or the hierarchy path of the cleaned name's
    // parent.
    std::string get_instance_string() const;

private:
    int m_domain = RTM_UNSET;
    const HDB_INSTANCE_NAME* m_entity_iname = nullptr;
    bool m_entity_set = false;
    const HDB_INSTANCE_NAME* m_instance_iname = nullptr;
    bool m_instance_set = false;
};

class RTM_RECOMMENDATION
{
public:
    enum TYPE
    {
        USER_DONT_TOUCH = 0,
        PRIMITIVE = 1,
        USER_PRESERVE = 2,
        DRIVES_CLOCK = 3,
        SDC_EXCEPTION = 4,
        ASYNCH_CLEAR = 5,
        ADD_PIPELINE_STAGES = 6,
        RAM_WRITE_ADD_STAGES = 7,
        RAM_WRITE_REMOVE_STAGES = 8,
        RAM_READ_MOVE_FORWARD = 9,
        RAM_READ_MOVE_BACKWARD = 10,
        GENERAL_DONT_TOUCH = 11,
        VIRTUAL_PIN = 12,
        DRIVES_OTHER_CLOCK_DOMAIN = 13,
        PARTITION_BOUNDARY = 14,
        LATCH = 15,
        DRIVES_ASYNCH_SIGNAL = 16,
        ECO_MODIFIED = 17,
        LOCAL_CLOCK = 18,
        LOCAL_CLOCK_NEIGHBOUR = 19,
        INVERTED_CLOCK = 20,
        CLOCK_ON_DATA_INPUT = 21,
        CROSS_CLOCK_TRANSFER = 22,
        MULTIPLE_CLOCK_TRANSFERS = 23,
        NON_RETIMABLE_BLOCK = 24,
        DUAL_CLOCK_RAM = 25,
        CLOCK_SOURCE = 26,
        MULTIPLE_REQUIREMENTS = 27,
        CLUSTER_MULTIPLE_REQUIREMENTS = 28,
        CLUSTER_FEEDS_CLOCK = 29,
        CLUSTER_CROSS_CLOCK_TRANSFER = 30,
        CLUSTER_MULTIPLE_CLOCK_TRANSFERS = 31,
        COMBINATIONAL_LOOP = 32,
        DRIVES_IO = 33,
        IO_PIN = 34,
        NO_INPUTS_OR_OUTPUT = 35,
        MULTIPLE_CLOCK_DOMAINS = 36,
        SYNCHRONIZER_CHAIN = 37,
        TIMING_ASSIGNMENT = 38,
        RETIMING_OFF = 39,
        ARCHITECTURE = 40,
        RAM_READ_FORWARD_ONLY = 41,
        RAM_WRITE_FORWARD_ONLY = 42,
        RESTRUCTURE = 43,
        UNREGISTERED_DSP = 44,
        UNREGISTERED_RAM = 45,
        POWER_UP_DONT_CARE = 46,
        MOVE_LATENCY = 47,
        PIPELINE_PATH = 48,
        PRESERVED_PARTITION = 49,
        DRIVES_GLOBAL_ROUTING = 50,
        GLOBAL_ROUTING_NET = 51,
        SYNCHRONIZER_REGION = 52,
        SURROUNDED_BY_NON_RETIMABLE = 53,
        LOGIC_MODULE = 54,
        LACEWORK_SYNTHESIS = 55,
        DUPLICATE_REGISTER = 56,
        ACLEAR_REMOVED_BY_USER = 57,
        ACLEAR_CONVERTED_BY_USER = 58,
        USER_DONT_TOUCH_REMOVED_BY_USER = 59,
        USER_PRESERVE_REMOVED_BY_USER = 60,
        SKYHOP_ON_HIERARCHY_OFF = 61,
        MAX_RECOMMENDATIONS = 62,  // the count, and "no recommendation"
    };

    enum MESSAGE_CLASS
    {
        RECOMMENDATION_MESSAGE = 0,  // what was done (RECOMMEND_STR)
        REASON_MESSAGE = 1,          // why the node restricts retiming (REASON_STR)
    };

    enum ENDPOINT_INDEX
    {
        ENDPOINT_MY_DOMAIN = 0,
        ENDPOINT_OTHER_DOMAIN = 1,
        MAX_ENDPOINTS = 2,
    };

    // Texts per type, each a format with one "%s" for the object (types 6 to
    // 10 take a phrase ending in a blank for their first "%s").
    static const char* const RECOMMEND_STR[MAX_RECOMMENDATIONS];
    static const char* const REASON_STR[MAX_RECOMMENDATIONS];

    // Types 6, 46, 52 and types 7 to 10, 41 to 45, 47, 48.
    static KTL_BOOL_VECTOR s_tesso_pipelining_recommendations;
    static KTL_BOOL_VECTOR s_tesso_optimization_recommendations;
    // Don't-touch reason -> type (56 entries).
    static KTL_HASH_LITE<int, TYPE> s_dt_reason_type_to_recommendation_type;
    struct STATIC_INITIALIZER
    {
        STATIC_INITIALIZER();
    };

    explicit RTM_RECOMMENDATION(TYPE type) : m_type(type) {}
    virtual ~RTM_RECOMMENDATION() = default;

    // --- Virtual operations, in slot order ------------------------------------------------
    virtual std::string get_string(RTM_FLOW_STATE& fs, MESSAGE_CLASS mc, int latency, bool might_need_more_latency) = 0;
    virtual void get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs, MESSAGE_CLASS mc) = 0;
    virtual RTM_RECOMMENDATION* clone() const = 0;
    virtual bool is_direction_relevant() const = 0;
    virtual int get_latency(RTM_FLOW_STATE& fs) const = 0;
    virtual bool get_might_need_more_latency(RTM_FLOW_STATE& fs) const = 0;
    virtual KTL_BOOL_VECTOR get_relevant_supercts(RTM_FLOW_STATE& fs) = 0;
    virtual std::vector<int> get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) = 0;
    virtual std::vector<RNL_NODE_P> get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) = 0;
    // One instance name (instance-based string) per node of get_rnl_nodes.
    virtual std::vector<const HDB_INSTANCE_NAME*> get_inames(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e);
    virtual std::vector<std::string> get_iname_based_strings(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e);
    // get_rnl_nodes paired with get_inames ("rnl_nodes.size() == inames.size()").
    virtual std::vector<std::pair<RNL_NODE_P, const HDB_INSTANCE_NAME*>> get_node_iname_pairs(RTM_FLOW_STATE& fs,
                                                                                              ENDPOINT_INDEX e);
    virtual RTM_ENDPOINT* get_endpoint(ENDPOINT_INDEX e) = 0;
    virtual const char* get_type_string() const = 0;
    virtual bool is_ingress() const = 0;
    virtual bool is_egress() const = 0;
    // The decimal type number and "|"; kinds append their own ids.
    virtual std::string hash(RTM_FLOW_STATE& fs);

    // --- Non-virtual -------------------------------------------------------------------------
    TYPE get_type() const { return m_type; }
    int get_superct() const { return m_superct; }
    void set_superct(int superct) { m_superct = superct; }
    bool is_hash_matched() const { return m_hash_matched; }
    void set_hash_matched(bool on) { m_hash_matched = on; }

    // The type text of a message class; a type outside 0 to 61 is the
    // internal error "get_type() < MAX_RECOMMENDATIONS && get_type() >= 0",
    // another class "I don't recognize that message class".
    const char* get_type_text(MESSAGE_CLASS mc) const;

    // The mapped type of a don't-touch reason; an unmapped reason is the
    // developer assertion "unknown dt type for recommendation: %d"
    // (MAX_RECOMMENDATIONS when it only warns). Never inserts.
    static TYPE rec_type_from_dt(CUT_DEV_DRIX_DONT_TOUCH_REASONS::TYPE reason);
    // The user-setting note of a latency recommendation; `out` stays as it
    // is when there is nothing to say.
    static void get_extra_info(std::string& out, MESSAGE_CLASS mc, RNL_NODE_P node, const RTM_RECOMMENDATION* rec,
                               RTM_FLOW_STATE& fs);
    // Why a classifier dropped the recommendation (for the debug log).
    std::string print_dropped_recommendation_info(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e, std::string what);

    // Sets in `out` (sized to the super clock transfers) the super clock
    // transfers of the dual-graph node's relevant clock transfers whose
    // source (match_source) or destination (match_destination) is `domain`
    // (any when RTM_UNSET), only `superct` when it is set.
    static void get_relevant_supercts_for_rdg_node_id(RTM_FLOW_STATE& fs, unsigned int rdg_node_id, bool match_source,
                                                      bool match_destination, KTL_BOOL_VECTOR& out, int domain,
                                                      int superct);
    // A register contributes the transfers into `domain` on its input side
    // and those out of it on its output side.
    static void get_relevant_supercts_for_rnl_node(RTM_FLOW_STATE& fs, RNL_NODE_P node, KTL_BOOL_VECTOR& out,
                                                   int domain, int superct);
    // The host clocks of the nodes that pass both filters, sorted, unique.
    static std::vector<int> get_relevant_domains_for_rnl_nodes(RTM_FLOW_STATE& fs, std::vector<RNL_NODE_P> nodes,
                                                               int domain, int superct);
    // The same filters over given clocks, in their order with repeats.
    static std::vector<int> get_relevant_domains_from_domains(RTM_FLOW_STATE& fs, const std::vector<int>& domains,
                                                              int domain, int superct);
    static std::vector<RNL_NODE_P> get_all_atom_rnl_nodes(RTM_FLOW_STATE& fs, const CDB_ATOM_NODE* atom);
    static RNL_NODE_P get_representative_rnl_node_for_atom(RTM_FLOW_STATE& fs, const CDB_ATOM_NODE* atom);

protected:
    RTM_RECOMMENDATION(const RTM_RECOMMENDATION&) = default;
    RTM_RECOMMENDATION& operator=(const RTM_RECOMMENDATION&) = default;

    int m_superct = RTM_UNSET;
    bool m_hash_matched = false;
    TYPE m_type;
};

// The host timing end points behind `start`, forward along fan-outs or
// backward along synchronous fan-ins, over an explicit stack in depth-first
// order. Edges that are empty, cut, scc or skipped are ignored; an end point
// reached along several edges appears once per edge.
using RTM_TRANSFER_SKIP = std::function<bool(RNL_EDGE_P)>;
std::vector<RNL_NODE_P> rtm_get_transfers(RNL_NODE_P start, bool forward, const RTM_DRIX_SLOT_MGR& slots,
                                          const RTM_TRANSFER_SKIP& skip);
// The same search whose end points are keeper sites of a known, non-RE
// keeper type.
std::vector<RNL_NODE_P> rtm_get_original_transfers(RNL_NODE_P start, bool forward, const RTM_DRIX_SLOT_MGR& slots,
                                                   const RTM_TRANSFER_SKIP& skip);
// The short path of the outermost name along the bus links.
std::string get_bus_name_from_hpath(const HDB_INSTANCE_NAME* iname);

// The host timing node of a netlist node (null for none).
const TDB_NODE* rtm_recommendation_host_node(RNL_NODE_P node, const RNL_NETLIST* rnl);
// The domain manager of the run's timing analysis; internal error
// "timing_analysis" without one.
const RTM_DOMAIN_MGR& rtm_recommendation_domain_mgr(RTM_FLOW_STATE& fs);
