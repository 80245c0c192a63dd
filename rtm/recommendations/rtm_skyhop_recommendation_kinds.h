// The recommendation kinds only the Skyhop exploration makes, from its own
// relaxations: retiming forward across a single-clock RAM port, fully
// registering a DSP or RAM block, restructuring a high-fanout signal and
// pipelining a critical timing path. Each has one endpoint, which serves for
// both endpoint indexes; they hold ids and host pointers and ask the run for
// everything else.
#pragma once

#include <string>
#include <vector>

#include "rtm/hold/rtm_ram_rw_latency_info.h"
#include "rtm/recommendations/rtm_recommendation.h"

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

// A RAM read/write latency pair across which registers moved. Needs
// RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.
class RTM_RAM_RW_LATENCY_RECOMMENDATION : public RTM_RECOMMENDATION
{
public:
    RTM_RAM_RW_LATENCY_RECOMMENDATION(TYPE type, const RTM_RAM_RW_LATENCY_EDGE_KEY& key);

    // The type text; latency must be 0 and the flag false.
    std::string get_string(RTM_FLOW_STATE& fs, MESSAGE_CLASS mc, int latency, bool might_need_more_latency) override;
    // One line naming the register that drives the RAM port.
    void get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs, MESSAGE_CLASS mc) override;
    RTM_RECOMMENDATION* clone() const override { return new RTM_RAM_RW_LATENCY_RECOMMENDATION(*this); }
    bool is_direction_relevant() const override { return false; }
    int get_latency(RTM_FLOW_STATE& /*fs*/) const override { return 0; }
    bool get_might_need_more_latency(RTM_FLOW_STATE& /*fs*/) const override { return false; }
    // Transfers into the endpoint's clock at the first node, out of it at the
    // second.
    KTL_BOOL_VECTOR get_relevant_supercts(RTM_FLOW_STATE& fs) override;
    // The clocks of the register that drives the RAM port.
    std::vector<int> get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    // The connect node; the empty handle when the record has none.
    std::vector<RNL_NODE_P> get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    RTM_ENDPOINT* get_endpoint(ENDPOINT_INDEX /*e*/) override { return &m_endpoint; }
    const char* get_type_string() const override { return "<TYPE STRING>"; }
    bool is_ingress() const override { return false; }
    bool is_egress() const override { return false; }
    // Base, first id, "|", second id.
    std::string hash(RTM_FLOW_STATE& fs) override;

    const RTM_RAM_RW_LATENCY_EDGE_KEY& get_edge_key() const { return m_edge_key; }

private:
    // The source of the connect node's one synchronous fan-in.
    RNL_NODE_P get_driver(RTM_FLOW_STATE& fs) const;

    RTM_RAM_RW_LATENCY_EDGE_KEY m_edge_key;
    RTM_ENDPOINT m_endpoint;
};

// A DSP (UNREGISTERED_DSP) or RAM (UNREGISTERED_RAM) block the exploration
// treated as registered.
class RTM_UNREGISTERED_ATOM_RECOMMENDATION : public RTM_RECOMMENDATION
{
public:
    RTM_UNREGISTERED_ATOM_RECOMMENDATION(TYPE type, const CDB_ATOM_NODE* atom);

    std::string get_string(RTM_FLOW_STATE& fs, MESSAGE_CLASS mc, int latency, bool might_need_more_latency) override;
    // "Fully registered DSP block <path>" or "... RAM block <path>".
    void get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs, MESSAGE_CLASS mc) override;
    RTM_RECOMMENDATION* clone() const override { return new RTM_UNREGISTERED_ATOM_RECOMMENDATION(*this); }
    bool is_direction_relevant() const override { return false; }
    int get_latency(RTM_FLOW_STATE& /*fs*/) const override { return 0; }
    bool get_might_need_more_latency(RTM_FLOW_STATE& /*fs*/) const override { return false; }
    KTL_BOOL_VECTOR get_relevant_supercts(RTM_FLOW_STATE& fs) override;
    // The clocks of the atom's nodes; -2 (top-level inputs) when none is
    // clocked.
    std::vector<int> get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<RNL_NODE_P> get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<const HDB_INSTANCE_NAME*> get_inames(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<std::string> get_iname_based_strings(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    RTM_ENDPOINT* get_endpoint(ENDPOINT_INDEX /*e*/) override { return &m_endpoint; }
    // "DSP block" or "RAM block".
    const char* get_type_string() const override;
    bool is_ingress() const override { return false; }
    bool is_egress() const override { return false; }
    // Base and the atom id.
    std::string hash(RTM_FLOW_STATE& fs) override;

    const CDB_ATOM_NODE* get_atom() const { return m_atom; }

private:
    const CDB_ATOM_NODE* m_atom;
    RTM_ENDPOINT m_endpoint;
};

// A high-fanout signal the exploration relaxed. Needs
// RTM_ENABLE_SH_OF_BROADCAST_SIGNALS.
class RTM_BROADCAST_RECOMMENDATION : public RTM_RECOMMENDATION
{
public:
    explicit RTM_BROADCAST_RECOMMENDATION(CDB_ATOM_OTERM* broadcast_oterm);

    std::string get_string(RTM_FLOW_STATE& fs, MESSAGE_CLASS mc, int latency, bool might_need_more_latency) override;
    // "Restructured High-Fanout Signal <name>".
    void get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs, MESSAGE_CLASS mc) override;
    RTM_RECOMMENDATION* clone() const override { return new RTM_BROADCAST_RECOMMENDATION(*this); }
    bool is_direction_relevant() const override { return false; }
    int get_latency(RTM_FLOW_STATE& /*fs*/) const override { return 0; }
    bool get_might_need_more_latency(RTM_FLOW_STATE& /*fs*/) const override { return false; }
    KTL_BOOL_VECTOR get_relevant_supercts(RTM_FLOW_STATE& fs) override;
    std::vector<int> get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<RNL_NODE_P> get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<const HDB_INSTANCE_NAME*> get_inames(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    std::vector<std::string> get_iname_based_strings(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    RTM_ENDPOINT* get_endpoint(ENDPOINT_INDEX /*e*/) override { return &m_endpoint; }
    const char* get_type_string() const override { return "High-Fanout Signal"; }
    bool is_ingress() const override { return false; }
    bool is_egress() const override { return false; }
    // Base, atom id, "|", port usage, "|", index: without the separators
    // "1|23|4" and "12|3|4" would read alike.
    std::string hash(RTM_FLOW_STATE& fs) override;

    CDB_ATOM_OTERM* get_broadcast_oterm() const { return m_broadcast_oterm; }

private:
    // The signal's node in the unified netlist ("oterm_rnl" when none).
    RNL_NODE_P get_node(RTM_FLOW_STATE& fs) const;

    CDB_ATOM_OTERM* m_broadcast_oterm;
    RTM_ENDPOINT m_endpoint;
};

// One entry of the constraint graph's broken-long-path record.
class RTM_BROKEN_LONG_PATH_RECOMMENDATION : public RTM_RECOMMENDATION
{
public:
    explicit RTM_BROKEN_LONG_PATH_RECOMMENDATION(int path_index)
        : RTM_RECOMMENDATION(PIPELINE_PATH),
          m_path_index(path_index)
    {}

    std::string get_string(RTM_FLOW_STATE& fs, MESSAGE_CLASS mc, int latency, bool might_need_more_latency) override;
    // The added register's slot, its drivers and receivers, the pipelined
    // path and the critical chain it came from.
    void get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs, MESSAGE_CLASS mc) override;
    RTM_RECOMMENDATION* clone() const override { return new RTM_BROKEN_LONG_PATH_RECOMMENDATION(*this); }
    bool is_direction_relevant() const override { return false; }
    int get_latency(RTM_FLOW_STATE& /*fs*/) const override { return 0; }
    bool get_might_need_more_latency(RTM_FLOW_STATE& /*fs*/) const override { return false; }
    // The recorded constraint's super clock transfer.
    KTL_BOOL_VECTOR get_relevant_supercts(RTM_FLOW_STATE& fs) override;
    // Both clocks of every transfer relevant at the constraint's two nodes,
    // each once; no endpoint filter.
    std::vector<int> get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    // The keeper sites of the constraint's two dual-graph edges.
    std::vector<RNL_NODE_P> get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) override;
    RTM_ENDPOINT* get_endpoint(ENDPOINT_INDEX /*e*/) override { return &m_endpoint; }
    const char* get_type_string() const override { return "Critical Timing Path"; }
    bool is_ingress() const override { return false; }
    bool is_egress() const override { return false; }
    // Base and the path index.
    std::string hash(RTM_FLOW_STATE& fs) override;

    int get_path_index() const { return m_path_index; }

private:
    int m_path_index;
    RTM_ENDPOINT m_endpoint;
};
