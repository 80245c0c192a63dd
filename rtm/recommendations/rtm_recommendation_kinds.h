// The restriction and latency recommendation kinds: a latency change on a
// variable-latency dual-graph node, and the don't-touch restrictions of a
// register slot, a slot's power-up state, a non-register cell and a block
// whose latency has to be moved by hand. They hold ids only and ask the run
// for names, clocks and records on demand.
#pragma once

#include <string>
#include <vector>

#include "rtm/hold/rtm_vlat_info.h"
#include "rtm/recommendations/rtm_recommendation.h"
#include "rtm/restrictions/rtm_dont_touch.h"

class CDB_ATOM_NODE;

// Latency on a variable-latency node; egress for IN_VLAT and RAM_READ_VLAT,
// ingress for OUT_VLAT and RAM_WRITE_VLAT, the RAM flag for the RAM kinds.
class RTM_NODE_RECOMMENDATION : public RTM_RECOMMENDATION
{
public:
    RTM_NODE_RECOMMENDATION(TYPE type, unsigned int node_id) : RTM_RECOMMENDATION(type), m_node_id(node_id) {}

    // Without a latency: "at least |lag| pipeline stage(s) "; with one:
    // "up to <latency> pipeline stage(s) ", filled into the type text, whose
    // second "%s" stays for the object.
    std::string get_string(RTM_FLOW_STATE& fs, MESSAGE_CLASS mc, int latency, bool might_need_more_latency) override;
    // Header, then " From ..." and " To ..." lines.
    void get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs, MESSAGE_CLASS mc) override;
    RTM_RECOMMENDATION* clone() const override { return new RTM_NODE_RECOMMENDATION(*this); }
    bool is_direction_relevant() const override { return true; }
    // 1 once hash-matched, else the node's lag (synthetic under
    // RTM_TEST_RECOMMENDATION_GENERATOR).
    int get_latency(RTM_FLOW_STATE& fs) const override;
    // Whether some own-side keeper has less than
    // RTM_REPORTING_SLACK_DELTA_THRESHOLD of margin.
    bool get_might_need_more_latency(RTM_FLOW_STATE& fs) const override;
    KTL_BOOL_VECTOR get_relevant_supercts(RTM_FLOW_STATE& fs) override;
    std::vector<int> get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<RNL_NODE_P> get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<const HDB_INSTANCE_NAME*> get_inames(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<std::string> get_iname_based_strings(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    RTM_ENDPOINT* get_endpoint(ENDPOINT_INDEX e) override { return &m_endpoint[e]; }
    const char* get_type_string() const override { return "Path"; }
    bool is_ingress() const override { return m_ingress; }
    bool is_egress() const override { return m_egress; }
    // Base, node id, "|", latency.
    std::string hash(RTM_FLOW_STATE& fs) override;

    // The keepers behind one endpoint, filtered by its entity and instance.
    std::vector<RTM_KEEPER_KEY> get_keepers(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) const;

    unsigned int get_node_id() const { return m_node_id; }
    void set_egress(bool on) { m_egress = on; }
    void set_ingress(bool on) { m_ingress = on; }
    void set_ram(bool on) { m_ram = on; }
    bool is_ram() const { return m_ram; }

private:
    // Relevance is asked before entities and instances are filed.
    void check_endpoints_are_plain() const;
    VLAT_TYPE get_vlat_type() const { return static_cast<VLAT_TYPE>((m_ingress ? 1 : 0) + 2 * (m_ram ? 1 : 0)); }
    std::vector<RNL_NODE_P> get_keeper_nodes(RTM_FLOW_STATE& fs, const std::vector<RTM_KEEPER_KEY>& keepers) const;

    unsigned int m_node_id;
    bool m_egress = false;
    bool m_ingress = false;
    bool m_ram = false;
    RTM_ENDPOINT m_endpoint[MAX_ENDPOINTS];
};

// A restriction taken from a don't-touch record.
class RTM_DONT_TOUCH_RECOMMENDATION : public RTM_RECOMMENDATION
{
public:
    explicit RTM_DONT_TOUCH_RECOMMENDATION(TYPE type) : RTM_RECOMMENDATION(type) {}

    // The type text, unformatted.
    std::string get_string(RTM_FLOW_STATE& fs, MESSAGE_CLASS mc, int latency, bool might_need_more_latency) override;
    // The header with the object's name, then the type's reason details.
    void get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs, MESSAGE_CLASS mc) override;
    bool is_direction_relevant() const override { return false; }
    int get_latency(RTM_FLOW_STATE& /*fs*/) const override { return 0; }
    bool get_might_need_more_latency(RTM_FLOW_STATE& /*fs*/) const override { return false; }
    RTM_ENDPOINT* get_endpoint(ENDPOINT_INDEX /*e*/) override { return &m_endpoint; }
    bool is_ingress() const override { return false; }
    bool is_egress() const override { return false; }

    virtual RTM_DONT_TOUCH get_dont_touch(RTM_FLOW_STATE& fs) = 0;
    virtual const CDB_ATOM_NODE* get_atom(RTM_FLOW_STATE& fs) = 0;
    virtual std::string get_node_name(RTM_FLOW_STATE& fs) = 0;

private:
    RTM_ENDPOINT m_endpoint;
};

// A restriction of one register slot (a dual-graph edge).
class RTM_EDGE_RECOMMENDATION : public RTM_DONT_TOUCH_RECOMMENDATION
{
public:
    RTM_EDGE_RECOMMENDATION(TYPE type, unsigned int edge_id) : RTM_DONT_TOUCH_RECOMMENDATION(type), m_edge_id(edge_id)
    {}

    RTM_RECOMMENDATION* clone() const override { return new RTM_EDGE_RECOMMENDATION(*this); }
    KTL_BOOL_VECTOR get_relevant_supercts(RTM_FLOW_STATE& fs) override;
    std::vector<int> get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<RNL_NODE_P> get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<const HDB_INSTANCE_NAME*> get_inames(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<std::string> get_iname_based_strings(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    RTM_ENDPOINT* get_endpoint(ENDPOINT_INDEX /*e*/) override { return &m_endpoint; }
    const char* get_type_string() const override { return "Register"; }
    // Base and the edge id ("4|12").
    std::string hash(RTM_FLOW_STATE& fs) override;
    RTM_DONT_TOUCH get_dont_touch(RTM_FLOW_STATE& fs) override;
    const CDB_ATOM_NODE* get_atom(RTM_FLOW_STATE& fs) override;
    std::string get_node_name(RTM_FLOW_STATE& fs) override;

    unsigned int get_edge_id() const { return m_edge_id; }

protected:
    // The edge's slot id, after the check "is_valid_edge_id(edge_id)".
    int get_slot_id(RTM_FLOW_STATE& fs) const;

private:
    unsigned int m_edge_id;
    RTM_ENDPOINT m_endpoint;
};

// A register slot whose power-up state limits retiming.
class RTM_POWER_UP_RECOMMENDATION : public RTM_EDGE_RECOMMENDATION
{
public:
    explicit RTM_POWER_UP_RECOMMENDATION(unsigned int edge_id) : RTM_EDGE_RECOMMENDATION(POWER_UP_DONT_CARE, edge_id) {}

    RTM_RECOMMENDATION* clone() const override { return new RTM_POWER_UP_RECOMMENDATION(*this); }
    // One line: the text filled with the slot keeper's name.
    void get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs, MESSAGE_CLASS mc) override;
};

// A restriction of a non-register cell (a dual-graph node with an atom).
class RTM_NON_REG_DT_RECOMMENDATION : public RTM_DONT_TOUCH_RECOMMENDATION
{
public:
    RTM_NON_REG_DT_RECOMMENDATION(TYPE type, const CDB_ATOM_NODE* atom, unsigned int node_id)
        : RTM_DONT_TOUCH_RECOMMENDATION(type),
          m_atom(atom),
          m_node_id(node_id)
    {}

    RTM_RECOMMENDATION* clone() const override { return new RTM_NON_REG_DT_RECOMMENDATION(*this); }
    KTL_BOOL_VECTOR get_relevant_supercts(RTM_FLOW_STATE& fs) override;
    std::vector<int> get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<RNL_NODE_P> get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<const HDB_INSTANCE_NAME*> get_inames(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<std::string> get_iname_based_strings(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    RTM_ENDPOINT* get_endpoint(ENDPOINT_INDEX /*e*/) override { return &m_endpoint; }
    // "Primitive Cell" for an atom with the primitive flag, else "Cell".
    const char* get_type_string() const override;
    // Base, atom id, "|", node id: "15|12|3" cannot be read as atom 1 and
    // node 23.
    std::string hash(RTM_FLOW_STATE& fs) override;
    RTM_DONT_TOUCH get_dont_touch(RTM_FLOW_STATE& fs) override;
    const CDB_ATOM_NODE* get_atom(RTM_FLOW_STATE& /*fs*/) override { return m_atom; }
    std::string get_node_name(RTM_FLOW_STATE& fs) override;

    const CDB_ATOM_NODE* get_atom_node() const { return m_atom; }
    unsigned int get_node_id() const { return m_node_id; }

private:
    RTM_ENDPOINT m_endpoint;
    const CDB_ATOM_NODE* m_atom;
    unsigned int m_node_id;
};

// A RAM, LUTRAM or DSP block across which `latency` registers had to move
// (forward when positive).
class RTM_MOVE_LATENCY_RECOMMENDATION : public RTM_NON_REG_DT_RECOMMENDATION
{
public:
    RTM_MOVE_LATENCY_RECOMMENDATION(const CDB_ATOM_NODE* atom, unsigned int node_id, int latency)
        : RTM_NON_REG_DT_RECOMMENDATION(MOVE_LATENCY, atom, node_id),
          m_latency(latency)
    {}

    RTM_RECOMMENDATION* clone() const override { return new RTM_MOVE_LATENCY_RECOMMENDATION(*this); }
    // "Retimed N register(s) forward|backward across %s"; the reason text
    // for REASON_MESSAGE or latency 0.
    std::string get_string(RTM_FLOW_STATE& fs, MESSAGE_CLASS mc, int latency, bool might_need_more_latency) override;
    // "RAM Block", "LUTRAM Block", "DSP Block" or "block".
    const char* get_type_string() const override;

    int get_stored_latency() const { return m_latency; }

private:
    int m_latency;
};
