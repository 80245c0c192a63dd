// Variable-latency information: for every variable-latency dual-graph node
// and every variable-latency kind, the keepers behind its variable-latency
// cut edges on the driving side (from-keepers) and on the receiving side
// (to-keepers), their clock domains and the clock transfers they form, the
// keepers without any clock domain, and the add/remove-pipeline limits the
// constraint graph attaches to the node.
//
// Order of use, fixed: construction, build_node_to_domains_map, one
// find_reachable_keepers(edge, ...) per recorded cut edge while the dual
// graph is built, finalize_info once after it, then the limits; afterwards
// the records are only read.
//
// Threads: everything runs on the calling thread. The visit stamps, the
// traversal number and the containers are unsynchronised: the parallel
// dual-graph builder gathers its cut edges on worker threads and records
// them afterwards, one by one.
#pragma once

#include <string>
#include <vector>

#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class HDB_INSTANCE_NAME;
class RTM_DRIX_SLOT_MGR;
class RTM_KSF;
class RTM_TDB_NETLIST_MGR;
class RTM_VLAT_INFO;

// Direction of a variable-latency limit; every value other than 0 counts as
// backward.
enum VLAT_DIRECTION
{
    VLAT_FORWARD = 0,
    VLAT_BACKWARD = 1,
};

// One keeper, named by the id of its register slot (its anchor node id).
class RTM_KEEPER_KEY
{
public:
    // The node must be present ("rnl_node != nullptr") and a keeper site
    // ("%s is not keeper site").
    RTM_KEEPER_KEY(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& slot_mgr);
    explicit RTM_KEEPER_KEY(int slot_id) : m_slot_id(slot_id) {}

    int get_slot_id() const { return m_slot_id; }
    bool operator<(const RTM_KEEPER_KEY& o) const { return m_slot_id < o.m_slot_id; }
    bool operator==(const RTM_KEEPER_KEY& o) const { return m_slot_id == o.m_slot_id; }
    bool operator!=(const RTM_KEEPER_KEY& o) const { return m_slot_id != o.m_slot_id; }

    // The keeper-site node the slot manager maps the slot's anchor to.
    RNL_NODE_P get_keeper_site(const RTM_DRIX_SLOT_MGR& slot_mgr) const;
    // The instance name of the keeper site; may be null.
    const HDB_INSTANCE_NAME* get_iname(RTM_TDB_NETLIST_MGR* tdb_mgr, const RTM_DRIX_SLOT_MGR& slot_mgr) const;
    // The keeper site's printable name.
    std::string get_string(RTM_TDB_NETLIST_MGR* tdb_mgr, const RTM_DRIX_SLOT_MGR& slot_mgr) const;
    // Clock ids of a register or latch site (empty for a pin keeper).
    std::vector<int> get_clocks(RTM_TDB_NETLIST_MGR* tdb_mgr, const RTM_DRIX_SLOT_MGR& slot_mgr) const;

    // Key policy of the hash containers: the slot id as unsigned.
    struct KTL_OPS
    {
        static unsigned int hash(const RTM_KEEPER_KEY& key) noexcept
        {
            return static_cast<unsigned int>(key.m_slot_id);
        }
        static bool equal(const RTM_KEEPER_KEY& a, const RTM_KEEPER_KEY& b) noexcept { return a == b; }
    };

private:
    int m_slot_id;
};

// The record of one variable-latency dual-graph node.
class RTM_VLAT_INFO_NODE
{
public:
    struct PER_VLAT_TYPE_INFO
    {
        // Unsorted with repeats while recording; sorted and unique after
        // finalisation.
        std::vector<RTM_KEEPER_KEY> m_from_keepers;
        std::vector<RTM_KEEPER_KEY> m_to_keepers;
        // (from-domain, to-domain), filled by finalisation.
        std::vector<std::pair<int, int>> m_clock_transfers;
        // Keepers without a clock domain, without repeats.
        std::vector<RTM_KEEPER_KEY> m_domainless_keepers;
        // By VLAT_DIRECTION; negative means no limit.
        int m_limit[2] = {-1, -1};
        int m_limit_max[2] = {-1, -1};

        void append_from_to_keeper_sets(const std::vector<RTM_KEEPER_KEY>& from_keepers,
                                        const std::vector<RTM_KEEPER_KEY>& to_keepers);
        void finalize_info(RTM_VLAT_INFO* vlat_info);
        void compute_clock_transfer_set(RTM_VLAT_INFO* vlat_info);
        void compute_union_of_domains_of_keepers(const std::vector<RTM_KEEPER_KEY>& keepers, bool from_side,
                                                 RTM_VLAT_INFO* vlat_info, std::vector<int>& domains);
    };

    RTM_VLAT_INFO_NODE(unsigned int rdg_node_id, RTM_VLAT_INFO* owner);

    unsigned int get_rdg_node_id() const { return m_rdg_node_id; }
    // A type of 4 or more is the internal error "vlat_type < MAX_VLAT".
    PER_VLAT_TYPE_INFO& get_info(VLAT_TYPE vlat_type);
    const PER_VLAT_TYPE_INFO& get_info(VLAT_TYPE vlat_type) const;

    void add_cut_edge(const std::vector<RTM_KEEPER_KEY>& from_keepers, const std::vector<RTM_KEEPER_KEY>& to_keepers,
                      VLAT_TYPE vlat_type);
    void finalize_info(RTM_VLAT_INFO* vlat_info);

    // The smallest non-negative limit (maximum) of a direction over the four
    // kinds, -1 when none.
    int get_node_limit(VLAT_DIRECTION direction) const;
    int get_node_limit_max(VLAT_DIRECTION direction) const;
    // The first kind whose limit equals the node limit; none is the internal
    // error "Vlat node bad state - no type is limiting".
    VLAT_TYPE get_limiting_type(VLAT_DIRECTION direction) const;

private:
    unsigned int m_rdg_node_id;
    RTM_VLAT_INFO* m_vlat_info;
    std::vector<PER_VLAT_TYPE_INFO> m_per_type;
};

class RTM_VLAT_INFO
{
public:
    enum TRAVERSAL_DIRECTION
    {
        FORWARD = 0,   // fan-outs
        BACKWARD = 1,  // fan-ins (synchronous fan-ins of registers and latches)
    };
    using KEEPER_DOMAIN_MAP = KTL_HASH_LITE<RTM_KEEPER_KEY, std::vector<int>, RTM_KEEPER_KEY::KTL_OPS>;
    using NODE_MAP = KTL_HASH_LITE<unsigned int, RTM_VLAT_INFO_NODE*, KTL_OPS<unsigned int, void>>;
    using INAME_SET = KTL_HASH_SET_LITE<const HDB_INSTANCE_NAME*, KTL_OPS<const HDB_INSTANCE_NAME*, void>>;

    // The pointers are borrowed; `netlist` sizes the visit stamps.
    RTM_VLAT_INFO(const RTM_KSF* ksf, RTM_TDB_NETLIST_MGR* tdb_mgr, const RTM_DRIX_SLOT_MGR& slot_mgr,
                  const RNL_NETLIST* netlist);
    ~RTM_VLAT_INFO();
    RTM_VLAT_INFO(const RTM_VLAT_INFO&) = delete;
    RTM_VLAT_INFO& operator=(const RTM_VLAT_INFO&) = delete;

    // Maps every keeper-site timing node of the view to its clock domains
    // (-3 for a pin without clocks, -4 for any other keeper without them).
    void build_node_to_domains_map(const RNL_NETLIST* netlist);
    bool exists_keeper_to_domains(const RTM_KEEPER_KEY& keeper) const { return m_keeper_to_domains.exists(keeper); }

    // Records one variable-latency cut edge of the dual-graph node that has
    // (or will get) id `rdg_node_id`: the keepers reached forward from the
    // edge's destination and backward from its source.
    void find_reachable_keepers(RNL_EDGE_P edge, unsigned int rdg_node_id, VLAT_TYPE vlat_type);
    // The keeper traversal: the keeper sites among the first timing nodes
    // reached from `node`, each once per traversal number.
    void find_reachable_keepers(RNL_NODE_P node, TRAVERSAL_DIRECTION direction, std::vector<RTM_KEEPER_KEY>& keepers);
    void add_keeper_names_to_vlat_set(const std::vector<RTM_KEEPER_KEY>& keepers, bool from_side);
    void add_rtm_vlat_info_node(unsigned int rdg_node_id, const std::vector<RTM_KEEPER_KEY>& from_keepers,
                                const std::vector<RTM_KEEPER_KEY>& to_keepers, VLAT_TYPE vlat_type);
    // Sorts the keeper lists and computes domains and transfers; once.
    void finalize_info();

    // The record of a node; none is the internal error
    // "m_vlat_node_to_vlat_info_node.exists(rdg_node_id)".
    RTM_VLAT_INFO_NODE* get_rtm_vlat_info_node(unsigned int rdg_node_id) const;
    bool has_rtm_vlat_info_node(unsigned int rdg_node_id) const
    {
        return m_vlat_node_to_vlat_info_node.exists(rdg_node_id);
    }
    const NODE_MAP& get_vlat_nodes() const { return m_vlat_node_to_vlat_info_node; }

    void keeper_to_domain_set(const RTM_KEEPER_KEY& keeper, bool from_side, std::vector<int>& domains) const;
    std::string keeper_to_domain_set_string(const RTM_KEEPER_KEY& keeper, bool from_side) const;
    std::string domain_set_to_string(const std::vector<int>& domains) const;
    std::string domain_to_string(int domain) const;
    bool does_vlat_node_have_reachable_domainless_keeper(unsigned int rdg_node_id) const;
    // Requires does_vlat_node_have_reachable_domainless_keeper.
    const std::vector<RTM_KEEPER_KEY>& get_domainless_keepers(unsigned int rdg_node_id, VLAT_TYPE vlat_type) const;
    // Requires the domain map ("m_number_of_clocks >= 0").
    int get_number_of_clocks() const;
    bool is_in_vlat_name_set(const HDB_INSTANCE_NAME* name, bool from_side) const
    {
        return m_keeper_inames[from_side ? 0 : 1].exists(name);
    }
    // Recorded cut edges so far (the traversal number).
    int get_traversal_number() const { return m_traversal_number; }

    // Limits (see the constraint graph's variable-latency constraints).
    static int get_default_vlat_limit(VLAT_TYPE vlat_type, VLAT_DIRECTION direction, int max_enter, int max_leave);
    static int get_default_vlat_limit_max(VLAT_TYPE vlat_type, VLAT_DIRECTION direction, int max_enter, int max_leave);
    int get_configured_vlat_limit(unsigned int rdg_node_id, int default_limit, VLAT_TYPE vlat_type,
                                  VLAT_DIRECTION direction) const;
    int get_configured_vlat_limit_max(unsigned int rdg_node_id, int default_limit, VLAT_TYPE vlat_type,
                                      VLAT_DIRECTION direction) const;
    int get_configured_vlat_limit_helper(unsigned int rdg_node_id, int default_limit, VLAT_TYPE vlat_type,
                                         bool is_max) const;

    // "IN_VLAT", "OUT_VLAT", "RAM_READ_VLAT", "RAM_WRITE_VLAT", "MAX_VLAT";
    // other values: "Invalid vlat type".
    static const char* get_vlat_type_name(int vlat_type);

    const RTM_DRIX_SLOT_MGR& get_slot_mgr() const { return m_slot_mgr; }

private:
    KEEPER_DOMAIN_MAP m_keeper_to_domains;
    NODE_MAP m_vlat_node_to_vlat_info_node;
    int m_number_of_clocks = -1;
    const RTM_KSF* m_ksf;
    RTM_TDB_NETLIST_MGR* m_tdb_mgr;
    const RTM_DRIX_SLOT_MGR& m_slot_mgr;
    std::vector<int> m_visit_stamps;
    int m_traversal_number = 0;
    INAME_SET m_keeper_inames[2];
};
