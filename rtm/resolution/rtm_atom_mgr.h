// The writer of the host atom netlist.
//
// While resolution runs, the atom manager collects per register slot the
// conversion records resolution decides (one per register the slot ends up
// with). At teardown apply_changes_to_atom_netlist turns those records into
// atom-netlist edits in a fixed order: routing-element registers, logic-block
// slot registers, input-term and free flip-flop promotion, flip-flop
// re-configuration, names, and optional formal-verification collateral.
//
// Threads: single-threaded; every operation runs on the caller's thread.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/netlist/rtm_drix_slot.h"

class CGA_INTERFACE;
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
    void apply_changes_to_atom_netlist(RTM_NVD_DATABASE_BUILDER* nvd);

    // --- Queries -----------------------------------------------------------------
    // Sorted by ascending atom id.
    std::vector<CDB_ATOM_NODE*> get_new_atoms() const;
    std::vector<CDB_ATOM_NODE*> get_modified_atoms() const;
    // Registers the routing-element slots must receive.
    int count_num_re_ff_slots();
    // Rebuilds the slot lists and gid maps from the slot map.
    void populate_gid_to_slot_hash();

    const KTL_HASH_LITE<int, std::vector<RTM_DRIX_CONVERT_INFO>>& slot_to_convert_info_vec_hash() const
    {
        return m_slot_to_convert_info_vec_hash;
    }
    KTL_HASH_LITE<int, std::vector<RTM_DRIX_CONVERT_INFO>>& slot_to_convert_info_vec_hash()
    {
        return m_slot_to_convert_info_vec_hash;
    }

private:
    // Members in declaration order.
    RTM_FLOW_STATE* m_flow_state;
    std::ofstream* m_hint_file = nullptr;  // not owned
    const CGA_INTERFACE* m_cga;
    KTL_HASH_LITE<unsigned int, int> m_routing_gid_to_slot_hash;
    KTL_HASH_LITE<unsigned int, int> m_lab_gid_to_slot_hash;
    KTL_HASH_LITE<std::string, HDB_INSTANCE_NAME*> m_tdb_name_to_hdb_name_hash;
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
    KTL_HASH_SET_LITE<CDB_ATOM_NODE*> m_modified_atoms;
    KTL_HASH_SET_LITE<CDB_ATOM_NODE*> m_new_atoms;
    KTL_HASH_LITE<const CDB_ATOM_OTERM*, HDB_INSTANCE_NAME*> m_golden_name_hash;
    int m_num_names_preserved = 0;
    int m_num_drix_regs_created = 0;
    int m_num_carry_chain_drix = 0;
    bool m_early_retime_onespin_legacy = false;
    int m_num_ff_created = 0;
    int m_num_lut_created = 0;
    int m_num_unknown_created = 0;
    int m_num_deleted_or_bypassed = 0;
};
