// The writer of the host atom netlist.
//
// While resolution runs, the atom manager collects per register slot the
// conversion records resolution decides (one per register the slot ends up
// with). At teardown apply_changes_to_atom_netlist turns those records into
// atom-netlist edits in a fixed order: routing-element registers, logic-block
// slot registers, input-term and free flip-flop promotion, flip-flop
// re-configuration, names, and optional formal-verification collateral.
//
// Threads: called from one thread. The application makes its lookups (the
// slots and keeper names of the records, the node scans of the test mode)
// and clears the timing nodes' dangling cell references in parallel over
// fixed chunks on oneTBB, merged in a fixed order; every atom-netlist edit
// runs on the caller's thread.
#pragma once

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "h/ktl_unmade_allocator.h"
#include "host/cdb/cdb_atom.h"
#include "host/ksym/ksym.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/netlist/rtm_drix_slot.h"

class A2C_INTERFACE;
class AMM_ATOM_MOD_UTILITY;
class CDB_RE_ROUTING_MODIFIER;
class CGA_INTERFACE;
class DBS_TRANSLATOR;
class HDB_INSTANCE_NAME;
class RTM_FLOW_STATE;
class RTM_NVD_DATABASE_BUILDER;

// One golden/revised output-term pair of a register created for a retime
// value; the flag is passed to the naming of the revised side.
struct RTM_OTERM_MAP_PAIR
{
    CDB_ATOM_OTERM* m_golden = nullptr;
    CDB_ATOM_OTERM* m_revised = nullptr;
    bool m_flag = false;
};

// A set of atoms listed in id order. Atoms of a netlist have unique ids:
// they sit in a table indexed by the id; an atom with a negative id, one
// whose id another atom of the set holds, or one whose id lies far beyond
// the table sits in a hash set beside it.
class RTM_ATOM_ID_SET
{
public:
    // False when the atom is in the set already.
    bool insert(CDB_ATOM_NODE* atom);
    // False when the atom is not in the set.
    bool erase(CDB_ATOM_NODE* atom);
    bool exists(const CDB_ATOM_NODE* atom) const;
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear();
    // Room for the atoms of ids below `ids` without growing.
    void reserve(size_t ids);
    // The atoms by ascending id (of equal ids, the table's first).
    std::vector<CDB_ATOM_NODE*> sorted() const;

private:
    std::vector<CDB_ATOM_NODE*, KTL_UNMADE_ALLOCATOR<CDB_ATOM_NODE*>> m_by_id;
    KTL_HASH_SET_LITE<CDB_ATOM_NODE*> m_others;
    size_t m_size = 0;
};

class RTM_ATOM_MGR
{
public:
    explicit RTM_ATOM_MGR(RTM_FLOW_STATE* flow_state);
    // In early retiming logs the summary of created and removed atoms.
    ~RTM_ATOM_MGR();
    RTM_ATOM_MGR(const RTM_ATOM_MGR&) = delete;
    RTM_ATOM_MGR& operator=(const RTM_ATOM_MGR&) = delete;

    // Forgets the records of a discarded or redone resolution (the slot map,
    // the lists derived from it, the created and modified atoms); counters,
    // mapping groups, name updates and golden names stay.
    void clear();

    // --- Recording resolution decisions ------------------------------------------
    // Appends the record to the slot's vector; a vector longer than the
    // slot's capacity is "Too many registers in this slot" (not checked in
    // early retiming, with checkpoints or with several registers per node).
    void add_convert_info(const RTM_DRIX_SLOT& slot, const RTM_DRIX_CONVERT_INFO& info);
    // The slot's single record no longer becomes a register.
    void bypass_ff(const RTM_DRIX_SLOT& slot);
    // Overwrite the slot's single record (register_re: one that becomes a
    // register).
    void restore_ff_as_reg(const RTM_DRIX_SLOT& slot, const RTM_DRIX_CONVERT_INFO& info);
    void register_re(const RTM_DRIX_SLOT& slot, const RTM_DRIX_CONVERT_INFO& info);

    // --- Application -------------------------------------------------------------
    // The records as atom-netlist edits, in a fixed order; nvd is handed on
    // to the steps that record register properties.
    void apply_changes_to_atom_netlist(RTM_NVD_DATABASE_BUILDER* nvd);
    // Clears the atom reference of every timing node whose atom is gone from
    // the root partition's atom netlist.
    void clear_dangling_cell_id_references();

    // --- Queries -----------------------------------------------------------------
    // Sorted by ascending atom id.
    std::vector<CDB_ATOM_NODE*> get_new_atoms() const;
    std::vector<CDB_ATOM_NODE*> get_modified_atoms() const;
    // Registers the routing-element slots must receive.
    int count_num_re_ff_slots();
    // Rebuilds the slot lists and gid maps from the slot map.
    void populate_gid_to_slot_hash();
    // Raises, with the text of the step that would refuse it, every record
    // shape the edit steps cannot apply; runs before the first edit.
    void validate_records() const;
    // Room in the atom netlist, its names and the atom sets for a register
    // per record, so that the edits do not grow them.
    void reserve_for_records();

    // --- Flip-flop atoms ------------------------------------------------------------
    // The step over the FF slots: each flip-flop with records is
    // re-configured from its last record (the earlier ones become extra
    // registers chained behind it) or bypassed.
    void handle_ffs(RTM_NVD_DATABASE_BUILDER* nvd, CDB_RE_ROUTING_MODIFIER* modifier);
    // Power-up value, power-up don't care, clock source and clock polarity
    // of a flip-flop from a record.
    void update_ff(CDB_ATOM_NODE* ff, const RTM_DRIX_CONVERT_INFO& info);
    // The flip-flop's bypass configuration; always true. An atom is counted
    // once however often it is bypassed.
    bool convert_ff_to_bypass(CDB_ATOM_NODE* ff_node);
    // Records the stages an add-pipelining register really got; unless
    // `keep` (or fixed depth) drops the extra records.
    void handle_add_pipelining_ff(CDB_ATOM_NODE* ff_node, std::vector<RTM_DRIX_CONVERT_INFO>& extra_records, bool keep);

    // --- Routing elements -----------------------------------------------------------
    // The step over the routed nets: from every sink of a net up its routing
    // tree to the source, realising the slot decisions of the elements met.
    // A routing lookup that fails is the internal error "Key not found".
    void handle_routing_res(RTM_NVD_DATABASE_BUILDER* nvd, CDB_RE_ROUTING_MODIFIER* modifier);
    // The input terms `oterm` feeds, looking through routing-fabric
    // registers outside logic blocks; depth first in fanout order, each
    // register once. `scratch` (optional) lends the walk its storage.
    static void get_non_drix_dst_iterms(CDB_ATOM_OTERM* oterm, const DRIX::UTIL& util,
                                        std::vector<CDB_ATOM_ITERM*>& out,
                                        std::vector<CDB_ATOM_ITERM*>* scratch = nullptr);

    // --- Logic-block slots ----------------------------------------------------------
    // The step over the logic-block register sites with decisions: a site
    // is emptied, keeps its register, or gets new registers in front of the
    // input terms its timing node feeds.
    void handle_lab_drixs(RTM_NVD_DATABASE_BUILDER* nvd, CDB_RE_ROUTING_MODIFIER* modifier);
    // The input terms a new register at site gid must drive, its name suffix
    // and base atom (null: no register for this site).
    void handle_single_lab_drix(unsigned int gid, RNL_NODE_P node, std::vector<CDB_ATOM_ITERM*>& iterms,
                                std::string& suffix, CDB_ATOM_NODE*& base_atom, const DBS_TRANSLATOR& translator);
    // The atom input terms reached forward from `node`; `reaches_register`
    // when the search meets a register node instead. Each node once.
    void find_iterms_fed_by_the_node(RNL_NODE_P node, std::vector<CDB_ATOM_ITERM*>& iterms, bool& reaches_register);

    // --- Promotion ----------------------------------------------------------------------
    // Registers in front of the input terms of the ITERM slots with records.
    void iterm_to_ff_promotion(RTM_NVD_DATABASE_BUILDER* nvd);
    // Registers after the LUT outputs of the FREE_FF slots (only with
    // RTM_USE_FREE_FF_AFTER_LUT); the LUT output's mappings and routing
    // source move to the register.
    void handle_free_ffs(RTM_NVD_DATABASE_BUILDER* nvd, CDB_RE_ROUTING_MODIFIER* modifier);

    // --- Early retiming -------------------------------------------------------------
    // Registers at the routing elements with decisions, found by walking
    // back from every input term to its driver; their number must be the
    // number the routing-element slots ask for.
    void handle_res_for_early_rtm(RTM_NVD_DATABASE_BUILDER* nvd);
    // The registers made on the way back from one input term (0 for carry
    // inputs and terms without a data fan-in); a walk that meets a chain
    // made earlier joins it. Each node once.
    int convert_res_to_ff_for_iterm(RTM_NVD_DATABASE_BUILDER* nvd, CDB_ATOM_ITERM* iterm);

    // --- Register chains -------------------------------------------------------------
    // Moves the input terms to `oterm` through the atom-modification
    // utility: in one call when they share a driver, else one by one until
    // a move fails. The utility's result.
    bool change_iterms_source_to_oterm(std::vector<CDB_ATOM_ITERM*>& iterms, CDB_ATOM_OTERM* oterm);
    // Connects the input term to `oterm` (for an output port, to the signal
    // driving the port).
    void insert_fanout(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm);
    // The registers of a slot's records in front of `iterms`: register 0
    // (named `suffix`) drives them, register i+1 (suffix + "EXTRA_" + i)
    // drives the data input of register i, the last one is driven by the
    // terms' former driver. Answers (output of register 0, last register);
    // `iterms` then holds the last register's data input.
    std::pair<CDB_ATOM_OTERM*, CDB_ATOM_NODE*> insert_sh_atoms_at_slot(std::vector<CDB_ATOM_ITERM*>& iterms,
                                                                       unsigned int gid, const RTM_DRIX_SLOT& slot,
                                                                       CDB_ATOM_NODE* atom_node, std::string& suffix,
                                                                       RTM_NVD_DATABASE_BUILDER* nvd,
                                                                       bool name_preserving);
    // The same chain in front of one input term, made from the driver's end.
    void insert_sh_atoms_at_iterm(CDB_ATOM_ITERM* iterm, unsigned int gid, const RTM_DRIX_SLOT& slot,
                                  CDB_ATOM_NODE* atom_node, std::string& suffix, RTM_NVD_DATABASE_BUILDER* nvd);
    // One flip-flop for `record` (register `index` of `slot`) at location
    // `re_gid` (-1: unplaced), between the present driver of `iterms` and
    // `iterms`; named after `base_atom` with `suffix`, or with
    // `preserve_name` a copy of `base_atom`. Recorded in the
    // register-property database when `nvd` is given.
    CDB_ATOM_NODE* insert_ff_atom_for_promoted_re(std::vector<CDB_ATOM_ITERM*>& iterms, unsigned int re_gid,
                                                  const RTM_DRIX_CONVERT_INFO& record, CDB_ATOM_NODE* base_atom,
                                                  std::string& suffix, const RTM_DRIX_SLOT& slot,
                                                  RTM_NVD_DATABASE_BUILDER* nvd, int index, bool preserve_name);
    CDB_ATOM_NODE* insert_ff_atom_for_early_rtm(std::vector<CDB_ATOM_ITERM*>& iterms, unsigned int re_gid,
                                                const RTM_DRIX_CONVERT_INFO& record, CDB_ATOM_NODE* base_atom,
                                                std::string& suffix, const RTM_DRIX_SLOT& slot, int index);

    // --- Names -------------------------------------------------------------------------
    // A new atom of basic type 31 or 202 named `iname` in the netlist of
    // `base_atom`, counted, reported to the run context and booked as new;
    // `path` (when not empty) is the name's path, made already.
    CDB_ATOM_NODE* create_atom_from_hdb_name(const CDB_ATOM_NODE* base_atom, HDB_INSTANCE_NAME* iname, int basic_type,
                                             int port_type, std::string_view path = {});
    // A unique name made from `iname` and `ext` ("_" + ext for a name that
    // is synthesized already).
    HDB_INSTANCE_NAME* create_unique_synthesized_name(HDB_INSTANCE_NAME* iname, const char* ext);
    // The slot's atom and keeper node; both must exist.
    std::pair<CDB_ATOM_NODE*, RNL_NODE_P> get_atom_and_the_node_from_slot(const RTM_DRIX_SLOT& slot);
    // Applies the queued renames of flip-flops (the queue stays).
    void update_ff_atom_names();
    // The flip-flop and its register output take a name made from their
    // own and `name`; its timing cell follows.
    void update_ff_atom_name(CDB_ATOM_NODE* ff_node, const std::string& name);
    // The port part of a register-map name of an output term.
    std::string get_oterm_name(const CDB_ATOM_OTERM* oterm, bool flag) const;
    // The instance name of the register made for a timing node; false when
    // none was recorded.
    bool get_hdb_name_from_tdb_string_name(const std::string& name, HDB_INSTANCE_NAME*& iname) const;
    // Books the instance name of `ff`, the register made for the timing
    // node named `node_name`: the first booking of a name holds. The name
    // table takes the bookings on its next lookup (at once in locate-verbose
    // mode, which logs each).
    void map_tdb_name_to_hdb_name(std::string_view node_name, const CDB_ATOM_NODE* ff);
    // The suffix of a register made at the slot whose keeper is `the_node`:
    // the keeper name past the atom path, without its leading '~' (post-fit).
    void make_name_suffix_for_re_slot(const CDB_ATOM_NODE* atom_node, RNL_NODE_P the_node, std::string& suffix);

    // Bypass with feedback: a co-placed copy keeps the QFBK registered; its
    // register output.
    CDB_ATOM_OTERM* handle_qfbk_for_bypassed_ff(CDB_ATOM_NODE* ff_node, AMM_ATOM_MOD_UTILITY* amu, A2C_INTERFACE* a2c,
                                                CDB_RE_ROUTING_MODIFIER* modifier);
    // Removes a bypassed flip-flop, its sinks moving to its data source.
    bool rip_out_simple_ff_for_bypass(CDB_ATOM_NODE* ff_node, CDB_RE_ROUTING_MODIFIER* modifier);

    // The INI flag "drix_marked_always_placeholder", read at library load:
    // routing-element input terms are then not verified.
    static bool drix_marked_always_placeholder();

    const std::string& fv_dir() const { return m_fv_dir; }
    const KTL_HASH_LITE<unsigned int, int>& routing_gid_to_slot_hash() const { return m_routing_gid_to_slot_hash; }
    const KTL_HASH_LITE<unsigned int, int>& lab_gid_to_slot_hash() const { return m_lab_gid_to_slot_hash; }
    const std::vector<int>& ff_slots() const { return m_ff_slots; }
    const std::vector<int>& free_ff_slots() const { return m_free_ff_slots; }
    const std::vector<int>& iterm_slots() const { return m_iterm_slots; }
    const KTL_HASH_SET_LITE<CDB_ATOM_NODE*>& ff_ce_loops() const { return m_ff_ce_loops; }
    const KTL_HASH_SET_LITE<CDB_ATOM_NODE*>& ff_qfbks() const { return m_ff_qfbks; }
    std::map<int, std::vector<RTM_OTERM_MAP_PAIR>>& mapping_groups() { return m_mapping_groups; }
    RTM_ATOM_ID_SET& modified_atoms() { return m_modified_atoms; }
    RTM_ATOM_ID_SET& new_atoms() { return m_new_atoms; }
    std::vector<std::pair<CDB_ATOM_NODE*, std::string>>& ff_name_updates() { return m_ff_name_updates; }
    KTL_HASH_LITE<const CDB_ATOM_OTERM*, HDB_INSTANCE_NAME*>& golden_name_hash() { return m_golden_name_hash; }
    int num_ff_created() const { return m_num_ff_created; }
    // Routing-tree nodes the walks from the sinks up to their sources met.
    size_t num_routing_nodes_visited() const { return m_num_routing_nodes_visited; }
    int num_deleted_or_bypassed() const { return m_num_deleted_or_bypassed; }
    // Counters of the creating and removing steps.
    void count_created(int ff, int lut, int unknown)
    {
        m_num_ff_created += ff;
        m_num_lut_created += lut;
        m_num_unknown_created += unknown;
    }
    void count_deleted_or_bypassed() { ++m_num_deleted_or_bypassed; }

    const KTL_HASH_LITE<int, std::vector<RTM_DRIX_CONVERT_INFO>>& slot_to_convert_info_vec_hash() const
    {
        return m_slot_to_convert_info_vec_hash;
    }
    KTL_HASH_LITE<int, std::vector<RTM_DRIX_CONVERT_INFO>>& slot_to_convert_info_vec_hash()
    {
        return m_slot_to_convert_info_vec_hash;
    }

    // --- Formal-verification collateral -------------------------------------------------
    // The checker's driver script "onespin.tcl" in the verification
    // directory; an unwritable file is "Cannot open file %s".
    void print_onespin_tcl();
    // The "add_mapping" command of the registers that did not move, into
    // the open register-map stream.
    void print_unmoved_reg_map();
    // The "add_relations" command of the registers made for retime value r;
    // nothing when no pair is legal.
    void print_mapping_group(const std::vector<RTM_OTERM_MAP_PAIR>& pairs, int r);
    // The checker's name of an instance name: backslashes removed, an
    // escaped identifier ("\\" + name + " ") unless it is a plain one.
    std::string get_fv_string_name(const HDB_INSTANCE_NAME* iname) const;
    // The checker's name of the atom owning `oterm`; the golden side uses
    // the name the register had before it was renamed.
    std::string get_fv_inst_name(const CDB_ATOM_OTERM* oterm, bool revised) const;
    // A backslash before each of $ [ \ ] { } and the double quote.
    static std::string clean_up_escaped_chars(const std::string& name);
    // The register-map stream the print steps write to (not owned).
    void set_hint_file(std::ofstream* file) { m_hint_file = file; }

    // --- Test modes ------------------------------------------------------------------------
    // The second fields of the "drix" lines (bypass false) or of the
    // "bypass" lines of "rtm_mod_file" in the current directory; empty
    // when the file cannot be read.
    std::set<std::string> get_drix_location_set(bool bypass) const;
    // A register record for every routing-element location (or every one
    // the file names) whose slot has no entry yet.
    void make_all_drix_reg();
    // A bypass record for every logic-block flip-flop (or every one the
    // file names) whose slot has no entry yet.
    void make_all_non_drix_bypassed();

private:
    // While a routing-element decision runs, the keeper name of its slot,
    // made once for the registers of the slot's chain.
    class KEEPER_NAME_SCOPE;
    // make_name_suffix_for_re_slot with the keeper's name made already.
    void make_name_suffix_from_keeper_name(const CDB_ATOM_NODE* atom_node, std::string_view the_node_name,
                                           std::string& suffix);
    // map_tdb_name_to_hdb_name; `in_slot_names`: the name lies in the
    // entries' name buffers, which the booking reads in place.
    void book_tdb_name(std::string_view node_name, const CDB_ATOM_NODE* ff, bool in_slot_names);
    // A slot with records as populate_gid_to_slot_hash made it, with what
    // the routing step reads of it: for a routing-element slot that gets
    // new registers, its atom and its keeper's name (in the name buffer of
    // the entry's chunk) with the offset of the registers' suffix in it.
    struct SLOT_ENTRY
    {
        int m_id = -1;
        // The slot was made; false: the steps make it themselves.
        bool m_made = false;
        // m_atom and the name are known.
        bool m_named = false;
        // The atom's path ends at m_atom_path_size in the keeper name, and
        // the atom's instance name has that path: the path of the slot's
        // first register is that part and the suffix.
        bool m_path_from_keeper = false;
        unsigned int m_name_begin = 0;
        unsigned int m_name_size = 0;
        unsigned int m_suffix_offset = 0;
        unsigned int m_atom_path_size = 0;
        // The device element kind of the slot's location (-1: not known).
        int m_element = -1;
        RTM_DRIX_SLOT m_slot;
        const std::vector<RTM_DRIX_CONVERT_INFO>* m_records = nullptr;
        CDB_ATOM_NODE* m_atom = nullptr;
    };
    // Entries per chunk of make_slot_entries.
    static constexpr size_t SLOT_ENTRY_CHUNK = 1024;
    // Fills m_slot_entries for the slots of the map, in the map's order:
    // the slots (and names) in parallel over fixed chunks.
    void make_slot_entries();
    // The entry of a slot while an application runs, else null.
    const SLOT_ENTRY* find_slot_entry(int slot_id) const;
    // The keeper name of a named entry.
    const char* slot_entry_name(const SLOT_ENTRY& entry) const;
    // The records of a slot, or null when it has none.
    const std::vector<RTM_DRIX_CONVERT_INFO>* find_convert_infos(int slot_id) const;
    // Whether validate_records' flip-flop and routing-element checks all pass,
    // asked in parallel; false also where it cannot tell.
    bool records_pass_quick_check() const;
    // The single record of a QFBK or CE-loop pseudo slot; `what` names the
    // kind in the messages.
    const RTM_DRIX_CONVERT_INFO& pseudo_slot_record(const RTM_DRIX_SLOT& pseudo, const char* what) const;
    void do_handle_routing_res(RTM_NVD_DATABASE_BUILDER* nvd, CDB_RE_ROUTING_MODIFIER* modifier);
    // Read-ahead hints of the routing step: the slot entries of the routing
    // elements in the tree of each output term (at most a few per term),
    // found on the host's threads in fixed chunks; those of term i are
    // entries[begin[i]] up to entries[begin[i + 1]]. Changes nothing.
    void gather_walk_entries(const std::vector<CDB_ATOM_OTERM*>& oterms, std::vector<unsigned int>& entries,
                             std::vector<size_t>& begin) const;
    // Prefetches, for the entries of the hints at `at`, what the decisions
    // read: `stage` 0 the entries, 1 what they point at, 2 what that points
    // at, 3 the name-table slot of the first register's name.
    void prefetch_walk_entries(const unsigned int* at, const unsigned int* end, int stage,
                               const std::vector<char>& processed_slots) const;
    // One walk from a sink of the net of `oterm` up to its source.
    void process_re_iterm_for_oterm(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm, int oterm_node_id,
                                    KTL_HASH_LITE<unsigned int, CDB_ATOM_OTERM*>& gid_to_oterm_hash,
                                    std::vector<char>& processed_slots,
                                    KTL_HASH_SET_LITE<CDB_ATOM_NODE*>& demoted_drix_atoms,
                                    RTM_NVD_DATABASE_BUILDER* nvd, std::vector<unsigned int>& current_re_gid_path);
    // The decision of the slot at routing element g, met by a walk.
    void process_re_slot_decision(unsigned int g, int slot_id, std::vector<CDB_ATOM_ITERM*>& last_iterms,
                                  KTL_HASH_LITE<unsigned int, CDB_ATOM_OTERM*>& gid_to_oterm_hash,
                                  std::vector<unsigned int>& current_re_gid_path, std::vector<char>& processed_slots,
                                  KTL_HASH_SET_LITE<CDB_ATOM_NODE*>& demoted_drix_atoms, RTM_NVD_DATABASE_BUILDER* nvd);
    // After the net is handled: the sink reaches the source through exactly
    // the registers the slot manager records on its elements.
    void verify_re_iterm_for_oterm(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm, int oterm_node_id);
    CDB_ATOM_ITERM* trace_backwards_thru_drix_placeholders(CDB_ATOM_ITERM* iterm);
    void correct_last_iterm_list_for_drix_placeholder_atoms(std::vector<CDB_ATOM_ITERM*>& iterms);
    CDB_ATOM_ITERM* trace_backwards_thru_placed_drix_atom(CDB_ATOM_ITERM* iterm, unsigned int gid);
    // Enters the pending bookings into the name table, in booking order.
    void flush_tdb_name_bookings() const;
    // Maps every gid of the path to `oterm` (a mapped gid keeps its term)
    // and empties the path.
    void update_re_gid_path(KTL_HASH_LITE<unsigned int, CDB_ATOM_OTERM*>& gid_to_oterm_hash,
                            std::vector<unsigned int>& current_re_gid_path, CDB_ATOM_OTERM* oterm);
    // The retime suffix of a flip-flop that stays a register.
    void add_ff_retime_suffix(CDB_ATOM_NODE* ff_node, const RTM_DRIX_SLOT& slot);

    // Members in declaration order.
    RTM_FLOW_STATE* m_flow_state;
    std::ofstream* m_hint_file = nullptr;  // not owned
    const CGA_INTERFACE* m_cga;
    KTL_HASH_LITE<unsigned int, int> m_routing_gid_to_slot_hash;
    KTL_HASH_LITE<unsigned int, int> m_lab_gid_to_slot_hash;
    mutable KTL_HASH_LITE<std::string, HDB_INSTANCE_NAME*> m_tdb_name_to_hdb_name_hash;
    // Bookings not yet in the table, in booking order: a name in the slot
    // entries' name buffers is read there (m_in_place, m_text), any other is
    // copied to m_pending_tdb_names (m_begin its offset there).
    struct PENDING_TDB_NAME
    {
        union
        {
            const char* m_text;
            size_t m_begin;
        };
        HDB_INSTANCE_NAME* m_iname;
        unsigned int m_size;
        bool m_in_place;
    };
    mutable std::string m_pending_tdb_names;
    mutable std::vector<PENDING_TDB_NAME> m_pending_tdb_bookings;
    std::vector<int> m_ff_slots;
    std::vector<int> m_free_ff_slots;
    KTL_HASH_SET_LITE<CDB_ATOM_NODE*> m_ff_ce_loops;
    KTL_HASH_SET_LITE<CDB_ATOM_NODE*> m_ff_qfbks;
    std::vector<int> m_iterm_slots;
    int m_fallback_name_counter = 0;
    KTL_HASH_LITE<int, std::vector<RTM_DRIX_CONVERT_INFO>> m_slot_to_convert_info_vec_hash;
    std::map<int, std::vector<RTM_OTERM_MAP_PAIR>> m_mapping_groups;
    std::string m_fv_dir;
    std::vector<std::pair<CDB_ATOM_NODE*, std::string>> m_ff_name_updates;
    RTM_ATOM_ID_SET m_modified_atoms;
    RTM_ATOM_ID_SET m_new_atoms;
    KTL_HASH_LITE<const CDB_ATOM_OTERM*, HDB_INSTANCE_NAME*> m_golden_name_hash;
    int m_num_names_preserved = 0;
    int m_num_drix_regs_created = 0;
    size_t m_num_routing_nodes_visited = 0;
    int m_num_carry_chain_drix = 0;
    bool m_early_retime_onespin_legacy = false;
    int m_num_ff_created = 0;
    int m_num_lut_created = 0;
    int m_num_unknown_created = 0;
    int m_num_deleted_or_bypassed = 0;
    KTL_HASH_SET_LITE<CDB_ATOM_NODE*> m_bypass_counted_atoms;
    int m_keeper_name_slot_id = -1;  // -1: no decision runs
    bool m_keeper_name_made = false;
    // The scope's keeper name is booked (later bookings of it change nothing).
    bool m_keeper_name_mapped = false;
    // The input terms a routing walk moves, kept for the next walk's use.
    std::vector<CDB_ATOM_ITERM*> m_walk_last_iterms;
    // The scope's keeper name: in its entry's name buffer
    // (m_keeper_name_in_slot_names), else in m_keeper_name.
    std::string m_keeper_name;
    std::string_view m_keeper_name_view;
    bool m_keeper_name_in_slot_names = false;
    // The suffix of the registers of a routing-element decision; its
    // storage serves every decision.
    std::string m_re_suffix;
    // The path of the decision's first register when made up front, for
    // base atom m_re_path_atom (null: none); taken by the next creation.
    std::string m_re_path;
    const CDB_ATOM_NODE* m_re_path_atom = nullptr;
    // The element kind of location m_re_element_gid, known from its entry.
    unsigned int m_re_element_gid = 0xFFFFFFFFu;
    int m_re_element = -1;
    // The slots of the map's entries and, by slot id, the place of a slot
    // there (-1: none); read by the steps only while m_slot_entries_live.
    static_assert(std::is_trivially_destructible<SLOT_ENTRY>::value, "entries are dropped unmade");
    std::vector<SLOT_ENTRY, KTL_UNMADE_ALLOCATOR<SLOT_ENTRY>> m_slot_entries;
    std::vector<int, KTL_UNMADE_ALLOCATOR<int>> m_slot_entry_of_id;
    // The keeper names of the entries, one buffer per chunk, and their size.
    std::vector<std::string> m_slot_names;
    size_t m_slot_names_size = 0;
    // An atom was removed since the names were made: the steps name anew.
    bool m_slot_names_stale = false;
    bool m_slot_entries_live = false;
    // The output-port symbol create_atom_from_hdb_name last made, and its
    // port type (-1: none yet).
    int m_oport_symbol_type = -1;
    KSYM m_oport_symbol;
};
