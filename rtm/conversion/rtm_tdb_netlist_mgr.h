// The run's timing-netlist manager: the one object through which the
// retimer edits the host timing netlist. It keeps the run's view of the host
// netlist current (also after the host rebuilds it), owns the two slot
// converters, holds what later edits must remember (the register delays as
// they were before retiming, the pending conversion records) and runs the
// preparation that turns a built or reloaded host netlist into the one the
// retimer works on.
//
// Every primitive edit (node, edge, clone, move, delete) is made in the host
// netlist first and then repeated in the retiming netlist when the run has
// one, so that it keeps mirroring the host netlist node for node and edge
// for edge.
//
// Multi-corner delay storage: an edge's delays in every corner of the corner
// manager's list, loaded into an MC_MICRO_DELAYS value or stored from one. A
// value describes either the input side of a register (setup in the maximum
// pair, hold in the minimum pair) or an output side (a clock-to-output or
// ordinary path delay). On the input side the host keeps hold as "hold
// reduction - hold" and a non-positive-unate edge keeps rise and fall
// crossed; loads and stores undo and apply both, so with a hold reduction of
// 0 a load returns what the store of the same side wrote. The hold reduction
// is the INI key "tdb_global_hold_reduction" (default 0), read when the
// library loads. The marker 0x80000001 is never negated or subtracted.
// Retiming edges take output-side values only.
//
// Calling thread only.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_small_vector.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class HDB_INSTANCE_NAME;
class CMP_FACADE;
class DYGR_DIE_INFO;
class FIO_PATH;
class RTM_CORNER_MGR;
class RTM_DELAY_MODEL;
class RTM_EARLY_RETIME;
class RTM_EDGE;
class RTM_FLOW_STATE;
class RTM_NETLIST;
class RTM_NETLIST_DRIX_CONVERTER;
class RTM_TDB_DRIX_CONVERTER;
class TDB_EDGE;
class TDB_NETLIST;
class TDB_NODE;
struct Tcl_Interp;
namespace DRIX {
class UTIL;
}

// What a keeper site looked like before retiming: its atom, instance name,
// clocks and clock path (the clock node's single fan-in at the netlist's
// current internal corner).
struct RTM_ORIGINAL_NODE_INFO
{
    int m_atom_id = -1;
    const HDB_INSTANCE_NAME* m_iname = nullptr;
    int m_clk_re_hop_id = -1;
    const CDB_ATOM_OTERM* m_clk_oterm = nullptr;
    RTM_DRIX_DELAYS m_clk_delays;
    KTL_SMALL_VECTOR<int> m_clocks;  // room for five inline

    // `site_atom` names a keeper that belongs to no timing cell (null: the
    // keeper's cell must exist).
    RTM_ORIGINAL_NODE_INFO(const TDB_NODE* keeper, const RTM_DRIX_SLOT_MGR& mgr,
                           const CDB_ATOM_NODE* site_atom = nullptr);
};

class RTM_TDB_NETLIST_MGR
{
public:
    // Takes its pointers from the flow state (which outlives it) and the
    // host's current timing netlist (TDB_MANAGER; may be null), creates the
    // timing-netlist converter and, with a retiming netlist, the
    // retiming-netlist converter, and writes the netlist into the view. In
    // early retiming the accessories must be on that netlist; before
    // placement it is prepared at once, after placement the early-retiming
    // data is taken and nothing is prepared.
    explicit RTM_TDB_NETLIST_MGR(RTM_FLOW_STATE* flow_state);
    ~RTM_TDB_NETLIST_MGR();
    RTM_TDB_NETLIST_MGR(const RTM_TDB_NETLIST_MGR&) = delete;
    RTM_TDB_NETLIST_MGR& operator=(const RTM_TDB_NETLIST_MGR&) = delete;

    // The timing netlist being edited.
    TDB_NETLIST* tdb_netlist() const { return m_tdb_netlist; }
    RTM_CORNER_MGR* get_corner_mgr() const { return m_corner_mgr; }
    const RTM_DELAY_MODEL* get_delay_model() const { return m_delay_model; }
    RTM_NETLIST* rtm_netlist() const { return m_rtm_netlist; }
    RTM_EARLY_RETIME* er_data() const { return m_er_data; }
    bool is_vk() const { return m_is_vk; }
    bool is_ht() const { return m_is_ht; }
    bool use_ff_bypass_delta() const { return m_use_ff_bypass_delta; }
    RTM_DRIX_CONVERT_INFO_COLLECTION& get_convert_info() { return m_convert_info; }
    const RTM_DRIX_CONVERT_INFO_COLLECTION& get_convert_info() const { return m_convert_info; }
    RTM_TDB_DRIX_CONVERTER* tdb_converter() const { return m_tdb_converter.get(); }
    // Null without a retiming netlist.
    RTM_NETLIST_DRIX_CONVERTER* rtm_netlist_converter() const { return m_rtm_netlist_converter.get(); }

    // --- Preparation ------------------------------------------------------------
    // Before a (re)built netlist is processed: the converters forget their
    // cached nodes, a Skyhop compile that already broke long paths cannot
    // start from scratch, and the next timing analysis is a full one.
    void pre_initial_netlist_work();
    // The preparation sequence that follows every build of the timing
    // netlist. `after_update` is false only for the constructor's
    // early-retiming preparation; then no added edges are mirrored, no
    // relaxed atoms are stripped and no update notice follows.
    void post_initial_netlist_work_done(bool after_update);
    // Expands the routing elements into the current netlist (retiming netlist
    // first), updates the host analysis and prepares the result. The
    // instruction counter is paused throughout.
    void update_netlist_with_res();
    // The two expansions, each for the netlists the options ask for.
    void update_netlist_with_res_helper();
    // Replaces the netlist by the original one (reloaded from the disk copy,
    // or built anew from the atom netlist) and prepares it again; `add_res`
    // expands the routing elements, `rebuild_after_reload` builds anew even
    // after a reload. Needs an empty conversion collection.
    void rebuild_tdb_netlist(bool add_res, bool rebuild_after_reload);
    // The notice after every change of the netlist.
    void netlist_updated();

    // --- Disk copy ----------------------------------------------------------------
    // Without `keep_disk_copy`, and outside early retiming, the host writes
    // the current netlist to its disk copy; from then on no rebuild may
    // reload (the copy is no longer the original).
    void write_tdb_netlist(bool keep_disk_copy);
    // The same for any run mode; the pointers are not used.
    static void write_tdb_netlist(const TDB_NETLIST* netlist, CMP_FACADE* facade, bool keep_disk_copy);
    // Whether a rebuild may still reload the disk copy (process-wide).
    static bool timing_db_reads_allowed();

    // --- Primitive edits, mirrored into the retiming netlist ---------------------
    // A non-register buried node of that name in the atom's timing cell,
    // found or created.
    TDB_NODE* create_tdb_node(CDB_ATOM_NODE* atom, const std::string& name);
    // A register node of that name, found in the atom's cell or created, and
    // taken out of the cell.
    TDB_NODE* create_reg_node(CDB_ATOM_NODE* atom, const std::string& name);
    // Always a synchronous edge, whatever the type asked for.
    TDB_EDGE* create_edge(TDB_NODE* src, TDB_NODE* dst, TDB_EDGE_FANIN_TYPE type);
    // Synchronous into a register node, else asynchronous-or-combinational;
    // the delay in all four values of every corner.
    TDB_EDGE* add_fixed_delay_edge(TDB_NODE* src, TDB_NODE* dst, int delay);
    TDB_EDGE* add_zero_edge(TDB_NODE* src, TDB_NODE* dst) { return add_fixed_delay_edge(src, dst, 0); }
    // A copy of the edge (kind, delays, unateness, flags) between src and dst.
    TDB_EDGE* clone_tdb_edge(TDB_EDGE* edge, TDB_NODE* src, TDB_NODE* dst);
    // A private copy "ce_loop.clk" of a register's clock node, fed from the
    // same clock source and standing for the same clock routing hop, that
    // drives dst through a copy of the register's clock edge.
    TDB_NODE* clone_clock_node(CDB_ATOM_NODE* atom, TDB_NODE* old_reg_node, TDB_NODE* dst);
    void swap_src_node(TDB_EDGE* edge, TDB_NODE* new_src);
    void swap_dst_node(TDB_EDGE* edge, TDB_NODE* new_dst, TDB_EDGE_FANIN_TYPE type);
    // The node's synchronous fan-ins move to new_node, which then drives the
    // node through a zero-delay edge.
    void insert_before(TDB_NODE* new_node, TDB_NODE* node);
    // The edge and its mirror, when it has one.
    void delete_edge(TDB_EDGE* edge);

    // --- Delay storage ---------------------------------------------------------------
    // Writes corner i of the value into corner i of the manager's corner
    // list, for every corner of the list. A list longer than the value's
    // corner count is the internal error "index < s_num_corners" (the
    // corners before it are written).
    void store_mc_micro_delays(TDB_EDGE* edge, bool is_input, const MC_MICRO_DELAYS& value) const;
    // Into a retiming edge's own record (allocated on the first store);
    // nothing for an edge backed by a live timing edge, whose delays are the
    // timing edge's.
    void store_mc_micro_delays(RTM_EDGE* edge, bool is_input, const MC_MICRO_DELAYS& value) const;
    // Reads every corner of `corners` into the value (the netlist is not
    // used); the same corner-count check.
    static void load_mc_micro_delays(const TDB_EDGE* edge, bool is_input, MC_MICRO_DELAYS& value,
                                     const RTM_CORNER_MGR* corners, const TDB_NETLIST* netlist);
    static void load_mc_micro_delays(const RTM_EDGE* edge, bool is_input, MC_MICRO_DELAYS& value,
                                     const RTM_CORNER_MGR* corners, const RTM_NETLIST* netlist);

    // The register delay of a node at a corner: for a node that stands for
    // an input term or has a routing-element gid, the delay model's maximum
    // tco or tsu of its keeper slot; for any other node the largest maximum
    // value of its fan-out edges (tco) or of its synchronous fan-in edges
    // (tsu; every fan-in of a node that is neither register nor latch),
    // taken from the saved original flip-flop delays where they hold the
    // edge. Markers are ignored; 0 when no edge gives a value.
    int get_drix_tco_or_tsu(RNL_NODE_P node, bool is_tco, unsigned long corner) const;

    // --- Saved originals and register timing queries ---------------------------
    // Fills the two saved-delay stores from the whole netlist: every
    // flip-flop's data inputs (setup/hold) and outputs (tco), and the bypass
    // edges of bypassed flip-flops. The first value saved for an edge id wins.
    void save_all_original_ff_delays();
    void save_original_ff_delays(const TDB_NODE* reg_node);
    // `reg_out_node` is the output node of a bypassed flip-flop.
    void save_original_bypassed_ff_delays(const TDB_NODE* reg_out_node);
    // Into the flip-flop store when `is_ff`, else the bypassed store; an id
    // already stored keeps its value.
    void save_original_delays(const TDB_EDGE* edge, bool is_ff, const MC_MICRO_DELAYS& value);
    // One record per keeper site (nothing in early retiming); a slot id seen
    // before keeps its first record.
    void save_all_keeper_node_info();
    // The record of the slot; an id without one is the internal error
    // "Could not find original node info for %s".
    const RTM_ORIGINAL_NODE_INFO& get_original_node_info(int slot_id) const;
    RTM_ORIGINAL_NODE_INFO& get_original_node_info(int slot_id);
    bool has_original_node_info(int slot_id) const
    {
        return m_original_node_info.find(slot_id) != m_original_node_info.end();
    }

    // Moves the delay model's pre-site tco delta of every register placed in
    // a routing element from the routing node's fan-outs onto the register's
    // own output edge. Defined for TDB_NETLIST and RTM_NETLIST.
    template <typename NETLIST>
    void adjust_incoming_drix_delays(NETLIST* netlist);

    // --- Debug dumps ----------------------------------------------------------------
    // NAME.tdb.xml (or NAME.xml) of the manager's netlist, and NAME.rtm.xml
    // with a retiming netlist.
    void dump_tdb_netlist(const std::string& name) const;
    // Any timing netlist; once per loaded timing model with
    // RTM_DUMP_TDB_ALL_CORNERS (the current corner is restored).
    static void dump_tdb_netlist(const std::string& name, const TDB_NETLIST* netlist);
    static void dump_tdb_netlist_helper(const std::string& name, const TDB_NETLIST* netlist);
    // The edge graph as a Graphviz digraph, at the path with the extension
    // "edges".
    static void dump_tdb_edges(FIO_PATH& path, const TDB_NETLIST* netlist);
    // "gid_node_mapping.txt": the routing-element gid of every node that has
    // one.
    void dump_rnl_node_gid_mapping() const;

    // --- Timing dumps of the host's current timing netlist ------------------------
    // Both expand the netlist's routing elements (it stays expanded), build
    // their own corner manager, and restore MC_MICRO_DELAYS::s_num_corners
    // on every way out. A file that cannot be opened or written gives one
    // debug line; the result is then false with the first such text in
    // `error`.
    //
    // "corner_list" and one "drix_reg_delays.<corner>" per loaded timing
    // model: the setup/hold and tco of every register placed at a register
    // site. `atom_netlist` feeds the global-net filter of the expansion.
    static bool dump_drix_reg_timing_data(TDB_NETLIST* netlist, CDB_ATOM_NETLIST* atom_netlist, CMP_FACADE* facade,
                                          std::string* error = nullptr);
    static void handle_drix_reg_timing_data_node(const TDB_NODE* keeper, const CDB_ATOM_NODE* atom,
                                                 std::vector<std::fstream*>& files, RTM_CORNER_MGR* corner_mgr,
                                                 TDB_NETLIST* netlist, const DRIX::UTIL& util,
                                                 const DYGR_DIE_INFO* die_info);
    static void dump_drix_reg_timing_data_node(const TDB_NODE* keeper, unsigned int gid,
                                               const std::vector<MC_MICRO_DELAYS>& tsu_th_mc_delays_vec,
                                               std::vector<const TDB_NODE*> sources, const MC_MICRO_DELAYS& tco,
                                               const TDB_NODE* q_node, std::vector<std::fstream*>& files,
                                               RTM_CORNER_MGR* corner_mgr, TDB_NETLIST* netlist, const DRIX::UTIL& util,
                                               const DYGR_DIE_INFO* die_info);
    // Collects the wire delays at register sites in the route or the
    // finalize stage (any other stage is the internal error
    // "rtm_is_kfit_finalize()") into process-wide tables; the run that
    // completes the pair writes one "wire_delays.<corner>" per loaded
    // timing model and empties the tables, unless a file failed.
    static bool dump_wire_timing_data(TDB_NETLIST* netlist, CDB_ATOM_NETLIST* atom_netlist, CMP_FACADE* facade,
                                      std::string* error = nullptr);

    // --- Transformation for the retimer -------------------------------------------
    // Reshapes bypassed flip-flops, registered carry sites, clock-enable
    // loops and Q-feedback paths, and removes misleading clock edges; only
    // the nodes that exist when it starts are visited.
    void transform_netlist_for_retimer();
    // Gives a bypassed flip-flop's node a ".comb" node in front and strips
    // its keeper of data inputs and fan-out; the keeper, or null.
    TDB_NODE* handle_bypassed_ff(TDB_NODE* node, CDB_ATOM_NODE* atom);
    void check_and_fix_bad_lutram_clock_path(TDB_NODE* node);
    // A register at a carry-chain site: the data-side arcs end at its data
    // input node (less the site's setup), which feeds the keeper through one
    // arc carrying the site's setup and hold; the driving carry-out node is
    // left without edges.
    void handle_registered_carry(TDB_NODE* node, CDB_ATOM_NODE* atom);
    // The chain ce_loop.d -> keeper -> ce_loop.q from a flip-flop's output
    // node back into its register node (the keeper is a register with a
    // cloned clock for a bypassed flip-flop), its register delays saved, and
    // the anchor recorded in the slot manager.
    void add_ce_feedback_drix_nodes(TDB_NODE* node, TDB_NODE* bypassed_keeper, CDB_ATOM_NODE* atom);
    // The chain qfbk.d -> qfbk.comb -> qfbk.q between a flip-flop's output
    // node and the input-term node it feeds back into.
    void add_qfbk_drix_nodes(TDB_NODE* node, TDB_NODE* iterm_node, CDB_ATOM_NODE* atom);
    // Maps every atom whose output feeds, besides other loads, a logic-block
    // flip-flop or LUT input without a top-level port map to that input.
    void populate_qfbk_iterm_cache();

    // Setup/hold of a flip-flop data edge: the saved original, else the delay
    // model's value for the source's input port.
    void get_ff_tsu_th_micro_delays(const TDB_EDGE* edge, MC_MICRO_DELAYS& out) const;
    // Tco of a flip-flop output edge: the saved original, else the model's.
    void get_ff_tco_micro_delays(const TDB_EDGE* edge, MC_MICRO_DELAYS& out) const;
    // The data-to-output delay of a register site once its register is gone.
    // `output_edge` is not consulted.
    void get_tdq_delays(const TDB_EDGE* data_edge, const TDB_EDGE* output_edge, const MC_MICRO_DELAYS& tco,
                        bool netlist_valid, MC_MICRO_DELAYS& out) const;
    // The data-to-output estimate from a setup/hold and a tco value at every
    // corner of `corners`.
    static void compute_est_tdq_delays(const MC_MICRO_DELAYS& tsu_th, const MC_MICRO_DELAYS& tco, MC_MICRO_DELAYS& out,
                                       const RTM_CORNER_MGR* corners);
    // The hold value for a register a conversion creates (0x80000001: none).
    int get_convert_info_th(const RTM_DRIX_CONVERT_INFO& info) const;

    // The original flip-flop delays by edge id, emptied by every preparation.
    const KTL_HASH_LITE<int, MC_MICRO_DELAYS>& original_ff_delays() const { return m_original_ff_delays; }
    const KTL_HASH_LITE<int, MC_MICRO_DELAYS>& original_bypassed_ff_delays() const
    {
        return m_original_bypassed_ff_delays;
    }
    const KTL_HASH_LITE<const CDB_ATOM_NODE*, const CDB_ATOM_ITERM*>& qfbk_iterm_cache() const
    {
        return m_qfbk_iterm_cache;
    }

    // --- Slot conversion -------------------------------------------------------------
    // Applies the conversion collection to both netlists, moves the
    // converted slots' keepers and register delays, empties the collection
    // and sends the update notice. The instruction counter is paused
    // throughout. A record that cannot be applied ends the run with an
    // internal error naming it before any keeper map changes.
    void do_drix_conversion();
    // The second half: mirror, keeper maps, delay moves, clock edges.
    void post_drix_conversion_work();
    // The four delay moves of a changed record, by keeper type and direction.
    void convert_ff_comb_delays_to_reg(const RTM_DRIX_CONVERT_INFO& info);
    void convert_non_ff_comb_delays_to_reg(const RTM_DRIX_CONVERT_INFO& info);
    void convert_ff_reg_delays_to_comb(const RTM_DRIX_CONVERT_INFO& info);
    void convert_non_ff_reg_delays_to_comb(const RTM_DRIX_CONVERT_INFO&) {}
    // The clock input edge of a converted register.
    void set_clock_edge_delay(const RTM_DRIX_CONVERT_INFO& info);
    // The slot's clock delay less the hop's clock-leaf delay on the clock
    // edge (zeros when either is unknown).
    void set_clock_edge_delta_delay(const TDB_NODE* keeper, TDB_EDGE* clock_edge, int re_hop_id);
    // Whether the edge carries the hop's delays at every loaded corner.
    bool compare_clock_delays_to_re_hop_delays(const TDB_EDGE* edge, int re_hop_id) const;

private:
    // The new keeper of a changed record in the unified view; the null
    // handle when it has none.
    RNL_NODE_P find_new_keeper(const RTM_DRIX_CONVERT_INFO& info) const;
    // Retiming edges take output-side values only.
    static void check_rtm_edge_side(bool is_input)
    {
        if (is_input) MSG_INTERNAL_ERROR::report("is_input == false", "RTM", __FILE__, __LINE__);
    }
    void set_tdb_netlist(TDB_NETLIST* netlist);
    // The node in the unified view: its retiming node when the run has a
    // retiming netlist (null handle when it has none), else the node.
    RNL_NODE_P view_node(const TDB_NODE* node) const;
    // A flip-flop site's register-to-output and input-to-register edges;
    // either missing is an internal error.
    void find_ff_site_edges(TDB_NODE* reg_node, TDB_NODE* q_node, TDB_NODE* input_node, TDB_EDGE*& output_edge,
                            TDB_EDGE*& data_edge) const;
    // Setup less tdq on the maxima, hold plus tdq on the minima.
    void shift_tsu_th_by_tdq(MC_MICRO_DELAYS& tsu_th, const MC_MICRO_DELAYS& tdq) const;
    RTM_INVARIANT_OTERM pseudo_oterm(const TDB_NODE* q_node, const CDB_ATOM_NODE* atom, unsigned int type) const;
    void mirror_node(const TDB_NODE* tdb_node);
    void mirror_edge(const TDB_EDGE* tdb_edge);
    void mirror_swap_dst(const TDB_EDGE* edge, TDB_NODE* new_dst, TDB_EDGE_FANIN_TYPE type);
    void sdc_and_res(bool add_res);

    RTM_FLOW_STATE* m_flow_state;
    Tcl_Interp* m_interp;
    CMP_FACADE* m_cmp_facade;
    CDB_ATOM_NETLIST* m_atom_netlist;
    RTM_CORNER_MGR* m_corner_mgr;
    const RTM_DELAY_MODEL* m_delay_model;
    RTM_EARLY_RETIME* m_er_data = nullptr;
    RTM_DRIX_SLOT_MGR* m_drix_slot_mgr;
    TDB_NETLIST* m_tdb_netlist = nullptr;
    RTM_NETLIST* m_rtm_netlist;
    RNL_NETLIST* m_rnl_netlist;
    bool m_is_in_early_rtm;
    bool m_is_vk;
    bool m_is_ht;
    bool m_use_ff_bypass_delta = true;
    KTL_HASH_LITE<int, MC_MICRO_DELAYS> m_original_ff_delays;
    KTL_HASH_LITE<int, MC_MICRO_DELAYS> m_original_bypassed_ff_delays;
    KTL_HASH_LITE<const CDB_ATOM_NODE*, const CDB_ATOM_ITERM*> m_qfbk_iterm_cache;
    KTL_HASH_LITE<int, RTM_ORIGINAL_NODE_INFO> m_original_node_info;
    RTM_DRIX_CONVERT_INFO_COLLECTION m_convert_info;
    std::unique_ptr<RTM_TDB_DRIX_CONVERTER> m_tdb_converter;
    std::unique_ptr<RTM_NETLIST_DRIX_CONVERTER> m_rtm_netlist_converter;
};
