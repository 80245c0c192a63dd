// The timing-netlist slot converter: turns register slots of the host timing
// netlist between their register and combinational forms, and gives a
// register that stays one its new clock source and polarity. Caching slots
// keep their nodes for reuse; the others get fresh nodes and lose the old
// ones at once (or, with routing elements not expanded, at the next
// clean_up_deleted_lists).
//
// Calling thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ktl_bool_vector_sys.h"
#include "ktl_hash_lite_sys.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/delay/rtm_mc_micro_delays.h"

#include "rtm/netlist/rtm_drix_slot.h"

class CDB_ATOM_NODE;
class CMP_FACADE;
class RTM_CORNER_MGR;
class RTM_DRIX_SLOT_MGR;
class TDB_EDGE;
class TDB_NODE;

// Nodes kept for reuse by slot id: the register node and the comb node last
// used for a slot, and the nodes that stay in the netlist without standing
// for their slot at present (a bit per node id).
template <class NODE>
class RTM_DRIX_RZ_NODE_CACHE
{
public:
    // An existing entry is never replaced.
    void insert_reg_node_from_slot_id(int slot_id, NODE* node)
    {
        if (slot_id >= 0) l_grow_set(m_has_reg_node, static_cast<unsigned int>(slot_id));
        m_reg_node_by_slot_id.insert(slot_id, node);
    }
    void insert_comb_node_from_slot_id(int slot_id, NODE* node)
    {
        if (slot_id >= 0) l_grow_set(m_has_comb_node, static_cast<unsigned int>(slot_id));
        m_comb_node_by_slot_id.insert(slot_id, node);
    }
    NODE* get_reg_node_from_slot_id(int slot_id) const
    {
        return l_marked(m_has_reg_node, slot_id) ? l_find(m_reg_node_by_slot_id, slot_id) : nullptr;
    }
    NODE* get_comb_node_from_slot_id(int slot_id) const
    {
        return l_marked(m_has_comb_node, slot_id) ? l_find(m_comb_node_by_slot_id, slot_id) : nullptr;
    }

    void set_unused(const NODE* node) { l_grow_set(m_unused_nodes, static_cast<unsigned int>(node->get_id())); }
    // Only an id below the bits' length is cleared.
    void set_used(const NODE* node)
    {
        const unsigned int id = static_cast<unsigned int>(node->get_id());
        if (id < m_unused_nodes.size()) m_unused_nodes.set(id, false);
    }
    bool is_unused(const NODE* node) const
    {
        const unsigned int id = static_cast<unsigned int>(node->get_id());
        return id < m_unused_nodes.size() && m_unused_nodes[id];
    }

    // Empties both maps (fresh bucket arrays) and clears every unused bit;
    // the bits keep their length.
    void forget()
    {
        m_reg_node_by_slot_id.clear();
        m_comb_node_by_slot_id.clear();
        m_has_reg_node.resize(0, false);
        m_has_comb_node.resize(0, false);
        if (!m_unused_nodes.empty()) m_unused_nodes.assign(0, m_unused_nodes.size() - 1, false);
    }

    const KTL_HASH_LITE<int, NODE*>& reg_nodes() const { return m_reg_node_by_slot_id; }
    const KTL_HASH_LITE<int, NODE*>& comb_nodes() const { return m_comb_node_by_slot_id; }
    const KTL_BOOL_VECTOR& unused_nodes() const { return m_unused_nodes; }

private:
    static NODE* l_find(const KTL_HASH_LITE<int, NODE*>& map, int slot_id)
    {
        const auto it = map.find(slot_id);
        return it == map.end() ? nullptr : it->second;
    }
    // Sets bit id, growing the bits to id + id/8 + 1 when it is beyond them.
    static void l_grow_set(KTL_BOOL_VECTOR& bits, unsigned int id)
    {
        if (id >= bits.size()) bits.resize(id + id / 8 + 1, false);
        bits.set(id, true);
    }
    // A bit per slot id with an entry: most lookups are of slots without
    // one, and the bits answer them without touching the map's buckets. A
    // negative id has no bit and is looked up in the map.
    static bool l_marked(const KTL_BOOL_VECTOR& bits, int slot_id)
    {
        if (slot_id < 0) return true;
        const unsigned int id = static_cast<unsigned int>(slot_id);
        return id < bits.size() && bits[id];
    }

    KTL_HASH_LITE<int, NODE*> m_reg_node_by_slot_id;
    KTL_HASH_LITE<int, NODE*> m_comb_node_by_slot_id;
    KTL_BOOL_VECTOR m_has_reg_node;
    KTL_BOOL_VECTOR m_has_comb_node;
    KTL_BOOL_VECTOR m_unused_nodes;
};

using RTM_TDB_BUILDER_DRIX_RZ_HELPER = RTM_DRIX_RZ_NODE_CACHE<TDB_NODE>;

class RTM_TDB_DRIX_CONVERTER
{
public:
    RTM_TDB_DRIX_CONVERTER(RTM_DRIX_SLOT_MGR& slot_mgr, const RTM_CORNER_MGR& corner_mgr, bool is_early_retiming);
    RTM_TDB_DRIX_CONVERTER(const RTM_TDB_DRIX_CONVERTER&) = delete;
    RTM_TDB_DRIX_CONVERTER& operator=(const RTM_TDB_DRIX_CONVERTER&) = delete;

    // The timing netlist was built or rebuilt: the cached slot nodes are
    // forgotten (none is deleted). The facade is not used.
    void tdb_netlist_rebuilt(CMP_FACADE* facade);
    // Deletes every idle cached bundle and empties the cache; deferred
    // deletions are carried out before it returns.
    void clean_up();

    // Converts every record of the collection in the timing netlist and
    // writes each record's new timing node.
    void drix_convert(RTM_DRIX_CONVERT_INFO_COLLECTION& collection);
    // Carries out the deletions deferred while converting: edges first,
    // then nodes, each in id order.
    void clean_up_deleted_lists();

    // One record: the dispatch of drix_convert without the flush (a
    // register staying one goes through convert_reg_to_reg).
    void drix_convert_one(RTM_DRIX_CONVERT_INFO& info);
    void convert_to_reg(RTM_DRIX_CONVERT_INFO& info);
    void convert_to_comb(RTM_DRIX_CONVERT_INFO& info);

    // The single conversions of a record.
    void convert_reg_to_reg(RTM_DRIX_CONVERT_INFO& info);
    void ff_convert_back_to_reg(RTM_DRIX_CONVERT_INFO& info);
    void non_ff_convert_to_reg(RTM_DRIX_CONVERT_INFO& info);
    void ff_convert_to_comb(RTM_DRIX_CONVERT_INFO& info);
    void non_ff_convert_back_to_comb(RTM_DRIX_CONVERT_INFO& info);

    // Timing side of a routing-register site that has no timing node: the
    // bundle goes between the source and the sinks with the paths' delays,
    // and comes out again.
    using DELAYED_NODE = std::pair<TDB_NODE*, MC_MICRO_DELAYS_WITH_UNATENESS>;
    void re_convert_to_reg_no_tdb_re(RTM_DRIX_CONVERT_INFO& info, const DELAYED_NODE& source,
                                     const std::vector<DELAYED_NODE>& sinks);
    void re_convert_to_comb_no_tdb_re(RTM_DRIX_CONVERT_INFO& info);

    // Slot rules: whether the slot's nodes are kept for reuse, and whether a
    // register node has a q node after it.
    bool cache_slot_nodes(int slot_id) const;
    bool is_ff_reg_node(const TDB_NODE* node) const;
    bool have_q_node(const TDB_NODE* node) const;
    // The slot's register node and whether it was made (or found) outside
    // the cache. Writes no cache entry.
    std::pair<TDB_NODE*, bool> find_or_create_register_bundle(RTM_DRIX_CONVERT_INFO& info, bool ff_site);
    // Clock of a register: the new source on its clock input edge, and the
    // edge's polarity.
    void set_clocks(TDB_NODE* keeper, const RTM_DRIX_CONVERT_INFO& info);
    void set_clock_inversion(TDB_NODE* keeper, bool invert);
    // Whether the clock source changes (or the hop was changed); writes the
    // record's hop and delays when the retimer does not set clock edges
    // itself.
    bool set_clock_edge_delay_if_changed(TDB_EDGE* clk_input_edge, const RTM_DRIX_CONVERT_INFO& info);

    TDB_NETLIST* tdb_netlist() const;
    RTM_TDB_BUILDER_DRIX_RZ_HELPER& node_cache() { return *m_rz_helper; }
    const RTM_TDB_BUILDER_DRIX_RZ_HELPER& node_cache() const { return *m_rz_helper; }
    RTM_DRIX_SLOT_MGR& slot_mgr() const { return m_slot_mgr; }
    const RTM_CORNER_MGR& corner_mgr() const { return m_corner_mgr; }
    bool is_early_retiming() const { return m_is_early_retiming; }

private:
    TDB_NODE* keeper_tdb_node(int slot_id) const;
    void set_up_bundle_clock(TDB_NODE* keeper, const RTM_DRIX_CONVERT_INFO& info);
    TDB_NODE* create_non_reg_buried_node(CDB_ATOM_NODE* atom, const std::string& name);
    TDB_NODE* create_reg_node(CDB_ATOM_NODE* atom, const std::string& name);
    TDB_EDGE* create_edge(TDB_NODE* src, TDB_NODE* dst, int input_port_type);
    void delete_node(TDB_NODE* node);
    void delete_edge(TDB_EDGE* edge);
    void clean_up_edge_list(TDB_EDGE_ITER begin, TDB_EDGE_ITER end);
    void clean_up_node(TDB_NODE* node);
    void clean_up_bundle(TDB_NODE* node);
    void write_corner_delays(TDB_EDGE* edge, const MC_MICRO_DELAYS_WITH_UNATENESS& delays) const;

    std::vector<TDB_EDGE*> m_edge_buffer;
    RTM_DRIX_SLOT_MGR& m_slot_mgr;
    const RTM_CORNER_MGR& m_corner_mgr;
    bool m_is_early_retiming;
    // Deletions put off to clean_up_deleted_lists, a repeat allowed.
    std::vector<TDB_NODE*> m_deleted_nodes;
    std::vector<TDB_EDGE*> m_deleted_edges;
    std::unique_ptr<RTM_TDB_BUILDER_DRIX_RZ_HELPER> m_rz_helper;
};
