// The retiming report: the engine's side of the host report database.
//
// One RTM_REPORT per run, created and owned by the run state. It keeps the
// retiming folder in the compile's main report (type 8), the "TAW" report
// (type 4, created when absent and then this run's own) and the "RTM"
// report (type 15), and builds the tables the run reports: the fmax and
// worst-case-slack summaries before and after retiming, the add-pipelining
// table, and the step records the limit and Skyhop reports share.
//
// Host's calling thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/msg/msg_gen_loc.h"
#include "host/rdb/rdb.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/netlist/rtm_slack.h"

class CDB_ATOM_NODE;
class CMP_FACADE;
class RBF_EDGE;
class RDG_EDGE;
class RTM_DRIX_SLOT_MGR;
class TDB_NODE;
class RDG_NODE;
class RTM_DOMAIN_MGR;
class RTM_ATOM_MGR;
class RTM_NVD_DATABASE_BUILDER;
class RTM_ROOT_CLASSIFICATION_SCHEME;
struct Tcl_Interp;

// Fixed texts of the report.
struct RTM_REPORT_STRINGS
{
    static const char* const DOMAIN_BOUNDARY_LINK;
    static const char* const LOOPS_LINK;
    static const char* const SHORT_PATH_LONG_PATH_LINK;
    static const char* const INSUFFICIENT_REGISTERS_LINK;
    static const char* const TESSO_PIPELINING_LINK;
    static const char* const INITIAL_POWERUP_CONDITIONS_LINK;
    static const char* const SYNTHESIS_ATTRIBUTES_LINK;
    static const char* const RESET_STRATEGIES_LINK;
    static const char* const DOMAIN_BOUNDARY_RECOMMENDATION;
    static const char* const GLOBAL_SIGNAL_RECOMMENDATION;
    static const char* const SKYHOP_STEPS_HAS_USER_PRESERVE;
    static const char* const SKYHOP_DO_RECOMMENDATIONS_STRING;
    static const char* const SKYHOP_NOTE_STRING;
    static const char* const ARCH_LIMIT_CROSS_PARTITION_TRANSFER_RECOMMENDATION_STRING;
    static const char* const ARCH_LIMIT_NO_REG_RECOMMENDATION_STRING;
    static const char* const RTL_LOOP_RECOMMENDATION_STRING;
    static const char* const LOOP_RECOMMENDATION_STRING;
    static const char* const SHORT_PATH_RECOMMENDATION_STRING;
    static const char* const LONG_PATH_RECOMMENDATION_STRING;
    static const char* const SKYHOP_ENABLE_INSTRUCTIONS;
    static const char* const SKYHOP_EXCESSIVE_HOLD;
    static const char* const SKYHOP_HOLD;
    // printf format of a transfer skipped for its starting slack: that slack
    // and the threshold, in ns.
    static const char* const SKIPPED_BAD_SLACK_FORMAT;
    static const char* const SKYHOP_MAX_ITERATION;
    static const char* const SKYHOP_MEETS_TIMING;
    static const char* const SKYHOP_COMPILATION_DISABLED_DESCRIPTION;
    static const char* const SKYHOP_TESSO_OPTIMIZATION_DESCRIPTION;
    static const char* const SKYHOP_TESSO_PIPELINING_DESCRIPTION;
    static const char* const SKYHOP_TESSO_RETIMING_DESCRIPTION;
    static const char* const SKYHOP_RELATIONSHIP_DESCRIPTION;
    static const char* const SKYHOP_TESSO_FMAX_DESCRIPTION;
    static const char* const SKYHOP_COMPILATION_DESCRIPTION;
    static const char* const BYPASSED_TESSO_REGISTER_TOOLTIP;
    static const char* const BYPASSED_BLE_TOOLTIP;
    static const char* const NO_CLOCK_ON_DRIX_TOOLTIP;
    static const char* const UNUSABLE_HOLD_TOOLTIP;
    static const char* const PIN_TOOLTIP;
    static const char* const REG_TOOLTIP;
    static const char* const SYNCH_REG_REQUIRED_TOOLTIP;
    static const char* const REG_REQUIRED_TOOLTIP;
    static const char* const SUPERCT_TEXT_TEMPLATE;
    static const char* const MULTI_CLOCK_TRANSFERS_BACKWARD_OF_REGISTER_MESSAGE;
    static const char* const MULTI_CLOCK_TRANSFERS_FORWARD_OF_REGISTER_MESSAGE;
    static const char* const CROSS_CLOCK_TRANSFER_BACKWARD_OF_REGISTER_MESSAGE;
    static const char* const CROSS_CLOCK_TRANSFER_FORWARD_OF_REGISTER_MESSAGE;
    static const char* const MULTIPLE_REQUIREMENTS_BACKWARD_OF_REGISTER_MESSAGE;
    static const char* const MULTIPLE_REQUIREMENTS_FORWARD_OF_REGISTER_MESSAGE;
    static const char* const TBL_VLAT_OUT_NAME;
    static const char* const TBL_VLAT_IN_NAME;
    static const char* const TBL_INTERNAL_NEGATIVE_CYCLE_NAME;
    static const char* const TBL_INTERNAL_STATISTICS_NAME;
};

// Host assignment file categories the settings panel lists (a plain run, a
// Skyhop compile) and the host report types passed with them.
extern const std::vector<uint8_t> rtm_assignment_types;
extern const std::vector<uint8_t> rtm_skyhop_assignment_types;
extern const std::vector<uint8_t> rtm_report_types;

// The fmax text of a period in ps: "INF" for 0 and 0x7FFFFFFF, "N/A" for
// -1 and 0x80000001, otherwise 1000000.0 / period as "%.2f MHz" (a
// negative period gives a negative value).
std::string rtm_fmax_text_from_period(int32_t period_ps);

// The timing state of one point of the run: the per-clock fmax texts in the
// host's clock order and the worst-case slack per super clock transfer.
struct RTM_FMAX_INFO
{
    std::vector<CLOCK_FMAX_PAIR> m_fmax_pairs;
    RTM_SLACK_VEC m_wc_slack_vec;

    // Appends the pairs through the flow state's report, then replaces the
    // slack vector (values and enabled bits) with the pre-retiming
    // worst-case slacks of the run's common timing analysis. The flow
    // state must hold its report ("report") and its timing analysis
    // ("timing_analysis").
    void update_fmax_info(Tcl_Interp* interp, RTM_FLOW_STATE& flow_state);
};

class RTM_REPORT
{
public:
    // One super clock transfer in one step. Created empty; moved, never
    // copied. It owns each of its three tables until the table is attached
    // to a path object, which clears the pointer; the destructor frees what
    // it still holds.
    struct SHC_SUPERCT_INFO
    {
        SHC_SUPERCT_INFO() = default;
        ~SHC_SUPERCT_INFO();
        SHC_SUPERCT_INFO(const SHC_SUPERCT_INFO&) = delete;
        SHC_SUPERCT_INFO& operator=(const SHC_SUPERCT_INFO&) = delete;
        SHC_SUPERCT_INFO(SHC_SUPERCT_INFO&& other) noexcept;
        SHC_SUPERCT_INFO& operator=(SHC_SUPERCT_INFO&& other) noexcept;

        int m_num_recommendations = 0;
        int m_max_latency = 0;
        int m_num_latency_recommendations = 0;
        bool m_might_need_more_latency = false;
        bool m_has_pipelining = false;
        bool m_has_optimization = false;
        // Rows of the recommendations table; a row may hold
        // RTM_REPORT_STRINGS::SUPERCT_TEXT_TEMPLATE.
        std::vector<std::string> m_recommendation_rows;
        RDB_TCL_TABLE_OBJECT* m_critical_chain_table = nullptr;
        RDB_TCL_TABLE_OBJECT* m_cc_recommendations_table = nullptr;
        RDB_TCL_TABLE_OBJECT* m_internal_nc_table = nullptr;
        std::string m_chain_type_text;
        std::string m_locate_string;
        std::vector<std::string> m_report_timing_registers;

    private:
        void free_tables();
    };

    // One step of the report: a slot per super clock transfer (null: nothing
    // collected for it), the step's adjusted worst-case slacks, four flags
    // and the step's fmax information. Moved, never copied.
    struct SHC_STAGE_INFO
    {
        SHC_STAGE_INFO() = default;
        SHC_STAGE_INFO(const SHC_STAGE_INFO&) = delete;
        SHC_STAGE_INFO& operator=(const SHC_STAGE_INFO&) = delete;
        SHC_STAGE_INFO(SHC_STAGE_INFO&&) noexcept = default;
        SHC_STAGE_INFO& operator=(SHC_STAGE_INFO&&) noexcept = default;

        std::vector<std::unique_ptr<SHC_SUPERCT_INFO>> m_supercts;
        RTM_SLACK_VEC m_wc_slacks;
        bool m_is_shc_step = false;
        bool m_is_base_stage = false;
        bool m_is_first_shc_step = false;
        bool m_is_last_shc_step = false;
        RTM_FMAX_INFO m_fmax_info;

        // Empties the recommendation rows of every record of the stage.
        void clear_recommendations();
    };

    // One power-up restriction of a tabulated chain: the entry's node, the
    // keeper sites of the slots supporting the power-up constraint, whether
    // the constraint starts at the dual graph's host node, and the entry's
    // joint-point number (0: no joint point).
    struct RTM_POWER_UP_FAILURE_INFO
    {
        RNL_NODE_P m_node;
        std::vector<RNL_NODE_P> m_support_keepers;
        bool m_src_is_host = false;
        int m_joint_point_number = 0;
    };

    // What one tabulated critical chain holds, by kind of restriction. Node
    // lists keep the order in which the table walk meets them; a node may be
    // in several lists.
    struct RTM_CRITICAL_CHAIN_INFO
    {
        std::vector<RNL_NODE_P> m_required_regs;
        std::vector<RNL_NODE_P> m_kelshift_taps_keepers;
        std::vector<RNL_NODE_P> m_unregistered_dsp_nodes;
        std::vector<RNL_NODE_P> m_unregistered_ram_nodes;
        std::vector<RNL_NODE_P> m_slowfifo_keepers;
        std::vector<RNL_NODE_P> m_lpm_deprecated_nodes;
        std::vector<RNL_NODE_P> m_synchronizer_regs;
        std::vector<RTM_POWER_UP_FAILURE_INFO> m_power_up_restrictions;
        std::vector<RNL_NODE_P> m_no_clock_regs;
        std::vector<RNL_NODE_P> m_boundary_ports;
        std::vector<RNL_NODE_P> m_cross_partition_nodes;
        std::vector<const CDB_ATOM_NODE*> m_global_net_driver_atoms;
        // Joint point to its joint-point number.
        KTL_HASH_LITE<RTM_NC_PATH_ENTRY, int, RTM_NC_PATH_ENTRY::KTL_OPS> m_path_entry_to_join_point_hash;
        // The joint points in numbering order.
        std::vector<RTM_NC_PATH_ENTRY> m_joint_points;
        RTM_CHAIN::TYPE m_chain_type = RTM_CHAIN::NONE_TYPE;
        bool m_has_domain_boundary = false;
    };

    // The flow state (not owned), the not-post-fit flag, and whether to
    // leave initialize() to the caller.
    RTM_REPORT(RTM_FLOW_STATE* flow_state, bool is_not_post_fit, bool defer_initialize);
    // Calls sanitize_reports, then frees the report's own records.
    ~RTM_REPORT();
    RTM_REPORT(const RTM_REPORT&) = delete;
    RTM_REPORT& operator=(const RTM_REPORT&) = delete;

    // --- Folders and reports -------------------------------------------------------
    // Creates or clears the retiming folder in the type-8 main folder and
    // creates the type-4 report when absent; nothing in early retiming.
    void initialize();
    // Clears the type-15 report and this run's own type-4 report (creating
    // them when absent), then writes all reports.
    void clean_all_reports();
    // Frees this run's own type-4 report.
    void sanitize_reports();
    // Creates the report when absent, clears its main folder with `clear`,
    // gives it a main folder and an empty main folder the legal notice.
    void init_folder(RDB_REPORT* report, RDB_REPORT_TYPE type, CMP_FACADE* facade, bool clear);
    void init_folder_by_type(RDB_REPORT_TYPE type, bool clear);
    // The host report of the type under the revision name, or null.
    RDB_REPORT* get_report(RDB_REPORT_TYPE type) const;
    // Type 15: the current folder of the current report; otherwise the main
    // folder of get_report(type). Null when absent.
    RDB_FOLDER_OBJECT* get_current_folder(RDB_REPORT_TYPE type) const;
    // Clears the report's main folder; nothing for a null report or one
    // without main folder.
    static void clear_report(RDB_REPORT* report);
    // Whether initialize() found no type-4 report and made this run's own.
    bool owns_taw_report() const { return m_owns_taw_report; }

    // --- Clock transfers -------------------------------------------------------------
    // Declares the set of clock transfers final (a second call is the
    // internal error "m_cts_are_finalized == false").
    void finalize_clock_transfers();
    bool cts_are_finalized() const { return m_cts_are_finalized; }
    // The guard of every per-clock-transfer table builder.
    void assert_cts_are_finalized() const;
    // The clock-domain manager the report reads: the run's timing analysis's
    // unless one was given with use_domain_mgr (none is the internal error
    // "domain_mgr").
    const RTM_DOMAIN_MGR& domain_mgr() const;
    // Reads `domain_mgr` (not owned) instead of the run's, for reports over
    // hand-made transfer sets.
    void use_domain_mgr(const RTM_DOMAIN_MGR* domain_mgr) { m_domain_mgr_override = domain_mgr; }

    // --- Objects and footers -----------------------------------------------------------
    // Appends `table` to `folder`; the folder owns the table from then on.
    // Needs nothing of a report object, so it may be called without one.
    static void add_table(RDB_FOLDER_OBJECT& folder, RDB_TABLE_OBJECT* table);
    static void add_path_folder(RDB_FOLDER_OBJECT& folder, RDB_PATH_FOLDER_OBJECT* path_folder);
    // The footer becomes the old footer, a line break when it was not empty,
    // and `text`.
    void append_footer(RDB_OBJECT* object, const char* text) const;
    // The description lines of the per-clock summary tables.
    void insert_generic_table_footer(bool add_note, RDB_TCL_TABLE_OBJECT* table) const;
    // A new Tcl-command cell showing `label` that opens the report section.
    RDB_TABLE_TCL_CMD_ELEMENT* create_open_report_section_tcl_link(std::string label, std::string section) const;

    // --- Fmax ----------------------------------------------------------------------------
    // Appends {name, fmax, restricted fmax} per clock in the host's order,
    // at the default corner, with the instruction counter paused.
    void get_clock_fmax_summary(Tcl_Interp* interp, std::vector<CLOCK_FMAX_PAIR>& pairs);
    // Reads a host fmax panel (columns fmax, restricted fmax, clock name)
    // back into pairs; false when neither the type-4 nor the type-3 current
    // folder holds it.
    bool parse_fmax_panel(const char* panel_name, std::vector<CLOCK_FMAX_PAIR>& pairs, bool remove);
    // The fmax and worst-case-slack tables of before and after, when slacks
    // are shown.
    void report_before_after_fmax(RDB_FOLDER_OBJECT& folder, RTM_FMAX_INFO& before, RTM_FMAX_INFO& after,
                                  const char* title_suffix);
    // The per-clock rows of the fmax and the slack summary tables over the
    // stages, and the footer. Columns at or beyond `num_columns` show "N/A*".
    // Stage column j shows the stage at entry j of the record of the clock's
    // super clock transfer, or stage j without records.
    void fill_generic_fmax_table(RDB_TCL_TABLE_OBJECT* table, std::vector<SHC_STAGE_INFO>& stages,
                                 unsigned int num_columns, std::vector<std::vector<int>>* stage_index_records);
    void fill_generic_slack_table(RDB_TCL_TABLE_OBJECT* table, std::vector<SHC_STAGE_INFO>& stages,
                                  unsigned int num_columns, std::vector<std::vector<int>>* stage_index_records);
    // Appends the clock ids so that the clocks of one super clock transfer
    // stay together.
    void calculate_golden_clock_order(std::vector<int>& order) const;

    // --- Locate objects (rtm_report_locate.cpp) -------------------------------------------
    // Each returns a new host object; whoever it is put into owns it.
    // A kind-2 node of the routing element; 0xFFFFFFFF is the internal error
    // "re_gid != DEV_ILLEGAL_GLOBAL_ID".
    MSG_GEN_LOC_NODE* build_loc_re_node(unsigned int re_gid);
    // A connection between two kind-2 nodes of the one routing element.
    MSG_GEN_LOC_CONNECTION* build_loc_re_connection(unsigned int re_gid);
    // The host's locate node of a timing-netlist node (null: "tdb_node").
    MSG_GEN_LOC_NODE* build_loc_tdb_node(const TDB_NODE* tdb_node);
    // A kind-0 node found by name; a node given both ports keeps the output
    // port. The maximum enum values mean no port.
    MSG_GEN_LOC_NODE* build_locate_node(const std::string& name, MSG_GEN_LOC_NODE::ATOM_TYPES atom_type,
                                        DB_INPUT_PORT_TYPE input_port, DB_OUTPUT_PORT_TYPE output_port,
                                        const std::string& second_name, const std::string& extra_label);
    // A connection with one sub-connection per routing element, in route
    // order; it takes both nodes.
    MSG_GEN_LOC_CONNECTION* build_loc_connection(MSG_GEN_LOC_NODE* from, MSG_GEN_LOC_NODE* to,
                                                 const std::vector<unsigned int>& re_gids);
    // The register number from the register-number map and the label.
    void set_reg_id_and_label_for_locate_node(MSG_GEN_LOC_NODE* node, const std::string& extra_label);
    // The printable port of a node, for debug lines.
    std::string get_locate_node_port_string_name(const MSG_GEN_LOC_NODE* node) const;
    // Whether the GUI can locate the node (null: "node").
    bool is_locatable_node(RNL_NODE_P node) const;
    // The last path object of the clock transfer's path folder that holds a
    // critical-chain table, or null.
    RDB_PATH_OBJECT* get_last_path_object_with_critical_chain_table(int ct) const;
    // The register-number map (register name to the number shown as "#%d").
    KTL_HASH_LITE<std::string, int>& register_numbers() { return m_register_numbers; }
    // The path folder per clock transfer (null: none); the folders belong to
    // the report database.
    std::vector<RDB_PATH_FOLDER_OBJECT*>& ct_path_folders() { return m_ct_path_folders; }

    // --- Reported names (rtm_report_names.cpp) ---------------------------------------------
    // "None", "Insufficient Registers", ...; another value is the internal
    // error "I don't know NC type %d".
    void get_nc_type_str_from_enum(RTM_CHAIN::TYPE type, std::string& out) const;
    // The clock-domain name; a negative domain other than -1, -2 and -4 is
    // the internal error "I don't know what domain %d is!".
    void get_user_string_for_domain(int domain, std::string& out);
    // The transfer by its clocks.
    void get_user_string_for_clock_transfer(int ct, std::string& out);
    // "Related Clock Group #%d" for a transfer in a group, else by its clocks.
    void get_user_string_for_clock_transfer_or_clock_group(int ct, std::string& out);
    // Whether a vlat constraint limits the entry into its clock domain.
    bool is_domain_entry_constraint(const RBF_EDGE* edge) const;
    bool is_kelshift_taps_keeper(RNL_NODE_P keeper) const;
    std::string get_kelshift_taps_name(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& slot_mgr);
    bool is_lpm_deprecated_node(RNL_NODE_P node) const;
    std::string get_deprecated_lpm_name(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& slot_mgr);
    bool is_slowfifo_keeper(RNL_NODE_P node) const;
    std::string get_slowfifo_name(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& slot_mgr);
    // The text from the first occurrence of the pattern up to the next "|";
    // false (name unchanged) without pattern or without a "|" after it.
    static bool get_name_prefix_with_pattern(const char* pattern, const std::string& path, std::string& name);
    // The hierarchy path of the node's atom, empty without atom.
    std::string get_atom_name_from_keeper(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& slot_mgr);
    bool is_unregistered_dsp_node(RNL_NODE_P node) const;
    bool is_unregistered_ram_node(RNL_NODE_P node) const;
    bool is_boundary_port(RNL_NODE_P node) const;

    // --- Related clock groups (rtm_report_clock_groups.cpp) --------------------------------
    // Numbers the groups of transfers that share a super clock transfer
    // (0: alone), counts the transfers per super clock transfer and marks
    // the transfers reported in their own right. The caller passes n zeros
    // and n clear bits.
    void calculate_related_clock_groups(unsigned int num_cts, std::vector<int>& counts,
                                        std::vector<bool>& representative);
    // Appends the transfer's group table to the folder; nothing for group 0.
    void create_related_clock_group_table(RDB_FOLDER_OBJECT& folder, int ct);
    const std::vector<int>& related_clock_groups() const { return m_related_clock_group; }

    // --- Add pipelining ------------------------------------------------------------------
    // The table "Additional Pipelining Stage Information", appended to the
    // folder; nothing in early retiming or without groups.
    void create_add_pipelining_table(RDB_FOLDER_OBJECT& folder);

    // --- Critical chains (rtm_report_critical_chain.cpp) ------------------------------------
    // One row of a path segment: the four cells, owned until added to a table.
    using PATH_SEG_ROW = std::vector<RDB_TABLE_ELEMENT*>;
    using PATH_SEG = std::vector<PATH_SEG_ROW>;
    // The chain of the clock transfer's negative cycle: its type name always;
    // unless `skip_tables` or without `want_tables`, the "Critical Chain
    // Details" table, the locate string and (Skyhop exploration, or
    // RTM_REPORT_SHOW_RECOMMENDATIONS_IN_BASE_RETIMING_REPORT) the
    // recommendations table. Register names for the report-timing script are
    // appended to `report_timing_registers`.
    void build_negative_cycle_info_for_clock_transfer(const std::vector<unsigned long>& cycle, bool skip_tables,
                                                      RDB_TCL_TABLE_OBJECT*& critical_chain_table,
                                                      RDB_TCL_TABLE_OBJECT*& cc_recommendations_table,
                                                      std::string& chain_type_name, std::string& locate_string,
                                                      std::vector<std::string>& report_timing_registers,
                                                      bool has_user_preserve, bool want_tables);
    // A new "Critical Chain Details" table in `table` (the old pointer is
    // dropped, not freed); renumbers the registers from 1 and fills `info`.
    void build_critical_chain_table(RDB_TCL_TABLE_OBJECT*& table, RTM_CHAIN::TYPE chain_type, const RTM_NC_PATHS& paths,
                                    RTM_CRITICAL_CHAIN_INFO& info, std::vector<std::string>& report_timing_registers);
    // The same table as text lines appended to `lines`; only the register
    // numbers outlive the call.
    void get_critical_chain_table_text(RTM_CHAIN::TYPE chain_type, const RTM_NC_PATHS& paths,
                                       std::vector<std::string>& lines);
    // Numbers the first and last entries of the non-empty paths from 1 in
    // order of first appearance.
    void find_critical_chain_joint_points(
        const RTM_NC_PATHS& paths, KTL_HASH_LITE<RTM_NC_PATH_ENTRY, int, RTM_NC_PATH_ENTRY::KTL_OPS>& joint_point_hash,
        std::vector<RTM_NC_PATH_ENTRY>& joint_points) const;
    // Appends one four-cell row of the node to the segment.
    void add_row_to_path_seg(RNL_NODE_P node, const std::string& path_info, const std::string& path_info_tooltip,
                             const std::string& reg_text, const std::string& reg_tooltip,
                             const std::string& element_text, const std::string& reg_id_text, PATH_SEG& seg) const;
    // Appends the segments' rows to the table cyclically from `start`, a row
    // of four `separator` cells between two segments. The table takes every
    // cell; the segments are left empty.
    void add_cycle_path_table_rows(RDB_TCL_TABLE_OBJECT* table, std::vector<PATH_SEG>& segs,
                                   const std::string& separator, size_t start) const;

    // --- Critical-chain locate strings (rtm_report_locate_chain.cpp) ------------------------
    // The chain's locate string, one section per path (a path must not be
    // empty: "!path.empty()").
    void build_loc_critical_chain_string(const RTM_NC_PATHS& paths, std::string& out);
    // A new locate path of one non-empty path.
    MSG_GEN_LOC_PATH* build_loc_path(const RTM_NC_PATH& path);
    // Labels `node` with the pending buried block register and clears it;
    // nothing without one.
    void label_buried_register_block(MSG_GEN_LOC_NODE* node, std::unique_ptr<MSG_GEN_LOC_NODE>& block,
                                     int num_block_regs, const MSG_GEN_LOC_PATH& path);
    // The viewer's atom kind of a netlist node (null: "node").
    MSG_GEN_LOC_NODE::ATOM_TYPES get_viewer_atom_type(RNL_NODE_P node) const;

    // --- Teardown (rtm_report_nvd.cpp, rtm_report_locate_chain.cpp) ----------------------
    // Fills the register-property database with the don't-touch entries and
    // the required registers of the whole dual graph (rtm_report_nvd.h).
    void build_reg_property_info_for_nvd(RTM_NVD_DATABASE_BUILDER& builder);
    // The register of the edge's slot becomes a required register.
    void add_required_reg_to_nvd(const RDG_EDGE& edge, RTM_NVD_DATABASE_BUILDER& builder);
    // Refreshes the critical-chain nodes of the folder after the atom-netlist
    // changes.
    void update_critical_chain_nodes(RDB_FOLDER_OBJECT* folder, RTM_ATOM_MGR* atom_mgr);

    // --- Writing (rtm_report_write.cpp) -----------------------------------------------------
    // The final write of the run: completes the retiming folder, writes its
    // text copy, writes the type-8 report back and asks the GUI to reopen
    // the folder's "Summary" panel.
    void write_report();
    // Appends the settings panel, the INI-usage panel and (when configured)
    // the reset-sequence table, then puts the leading tables in order.
    void update_rtm_folder_before_writing_report(RDB_FOLDER_OBJECT& folder);
    // The text copy in the project's output directory: "<rev>.early_rtm.rpt"
    // in early retiming, "<rev>.strict_retime.rpt" in the finalize stage,
    // nothing otherwise or when the revision name is not a file name.
    void write_ascii_report_from_rtm_folder(RDB_FOLDER_OBJECT& folder);
    // Adds the setup models' descriptions to the timing-model row of the
    // Skyhop folder's "Summary" table (absent: nothing).
    void update_summary_table_timing_model(RDB_FOLDER_OBJECT& folder);
    // Writes all reports unless the process is the host's GUI, then, in the
    // inter-process shell mode, asks the GUI to open the report section.
    void reload_report(const std::string& path);
    void reload_rtm_report();
    // The retiming folder's panel (the folder itself for an empty name).
    void reload_rtm_report_panel(const std::string& panel);

    // --- Reset cycles and variable latency (rtm_report_forward.cpp) ----------------------
    void get_clock_to_max_latency_map(KTL_HASH_LITE<int, int>& clock_to_max_latency);
    RDB_TABLE_OBJECT* generate_ccycle_report();
    void write_to_ccycle_db();
    void read_from_ccycle_db_for_debug();
    int build_legacy_variable_latency_report(RDB_TCL_TABLE_OBJECT** tables, const char* title_suffix);
    int dump_vlat_node_info(const RDG_NODE& node, int lag, std::vector<std::pair<int, int>>* matrices);
    void dump_legacy_variable_latency_report();

    // --- Critical-chain recommendations (rtm_report_cc_recommendations.cpp) ----------------
    // A new one-column table of the chain's advice and restrictions, stored
    // in `table` as soon as it is made (the caller owns it).
    // `has_user_preserve`: the step recommends removing user preserve
    // assignments for the transfer.
    void build_cc_recommendations_table(RDB_TCL_TABLE_OBJECT*& table, const RTM_CRITICAL_CHAIN_INFO& info,
                                        bool has_user_preserve) const;
    // Appends the keepers reached from `node` through an untimed edge,
    // forward and backward, each list unique and sorted by reported name.
    void find_cut_transfer_keepers(RNL_NODE_P node, std::vector<RNL_NODE_P>& fanout_keepers,
                                   std::vector<RNL_NODE_P>& fanin_keepers) const;
    // The walk of one direction from `node` (depth first, every node at most
    // once per `visited`); a keeper is appended when the path to it crossed
    // an untimed edge. The start node never ends the walk.
    void find_cut_transfer_keepers_recurse(RNL_NODE_P node, bool forward, bool on_cut_path,
                                           std::vector<RNL_NODE_P>& keepers, KTL_HASH_LITE<int, bool>& visited,
                                           bool is_start) const;

    // --- Don't-touch entries (rtm_report_dont_touch_entries.cpp) ----------------------------
    // Appends why the joint point's location cannot take registers; nothing
    // for a null constraint or one that is not !touch, vlat or
    // synch_fw_only.
    void build_dont_touch_entries_for_constraint(const RBF_EDGE* constraint, RNL_NODE_P node,
                                                 RDB_TCL_TABLE_OBJECT*& table) const;
    // A new row (the caller owns it) of three text cells for the don't-touch
    // record of the edge's slot: `text`, the keeper's name, the record's
    // text; null when the slot has no record.
    std::vector<RDB_TABLE_ELEMENT*>* build_dont_touch_row(std::string& text, RDG_EDGE& edge);

    // --- Internal negative-cycle table (rtm_report_internal_nc.cpp) ------------------------
    // A new table of the cycle's constraint edges, stored in `table` as soon
    // as it is made (the caller places it).
    void dump_internal_negative_cycle_info(const std::vector<unsigned long>& cycle, RDB_TCL_TABLE_OBJECT*& table);

    // --- Recommendation tables (rtm_report_recommendation_tables.cpp) ------------------------
    using LEAF_KEY_SET = KTL_HASH_SET_LITE<std::string>;
    using LEAF_MAP = std::map<int, std::unique_ptr<LEAF_KEY_SET>>;
    // A new empty key set per super clock transfer in each leaf map.
    void init_leaf_maps();
    void delete_leaf_maps();
    // The cumulative view of super clock transfer `superct` into `info`.
    void generate_recommendation_data_per_superct(RTM_ROOT_CLASSIFICATION_SCHEME& root, int superct,
                                                  SHC_SUPERCT_INFO& info);
    // The recommendations new since the previous step; advances the leaf
    // maps of `superct` by one step.
    void generate_recommendation_data_per_superct_diff(RTM_ROOT_CLASSIFICATION_SCHEME& root, int superct,
                                                       SHC_SUPERCT_INFO& info);
    // A new one-column table of the record's rows, named after the clock
    // transfer `ct` (callers pass the transfer they report, not its super
    // clock transfer); the caller takes it.
    RDB_TCL_TABLE_OBJECT* build_recommendation_table_per_superct(int ct, SHC_SUPERCT_INFO& info, bool difference,
                                                                 int step);
    // The default chain: transfer, type, the domains, entities and instances
    // of both endpoints, merging leaf; the own-side levels are hidden.
    static void build_default_classification_scheme(RTM_ROOT_CLASSIFICATION_SCHEME& root);
    LEAF_MAP& shc_previous_leaf_keys() { return m_shc_previous_leaf_keys; }
    LEAF_MAP& shc_current_leaf_keys() { return m_shc_current_leaf_keys; }
    LEAF_MAP& shc_new_leaf_keys() { return m_shc_new_leaf_keys; }
    // One mark per super clock transfer (a user-preserve recommendation met).
    std::vector<bool>& shc_superct_marks() { return m_sct_has_user_preserve_recommendation; }

    // --- Limit folder and limit report per step (rtm_report_limit.cpp, rtm_report_step.cpp,
    //     rtm_report_nurk.cpp) -------------------------------------------------------------------
    // The limit folder of an ordinary run from the stage record: the summary
    // table "Retiming Limits" and one path object per reported transfer, in
    // a path folder appended to `folder`; with
    // RTM_REPORT_GENERATE_REPORT_TIMING_TCL also "retime_cc_report_timing.tcl".
    // The path objects take the record's tables.
    void build_non_shc_negative_cycle_report(RDB_FOLDER_OBJECT& folder, SHC_STAGE_INFO& stage);
    // A new row {label, "", record text} (the caller owns it) of the
    // don't-touch record of dual-graph node `id`; null without record.
    std::vector<RDB_TABLE_ELEMENT*>* build_dont_touch_row_for_node(std::string& label, unsigned int id);
    // A one-cell row linking to the report section; nothing when either
    // text is empty.
    void add_cc_recommendations_table_report_link_row(RDB_TCL_TABLE_OBJECT*& table, std::string label,
                                                      std::string section) const;
    // One row "  <name>" per distinct non-empty name, in node order.
    void report_node_vec_generic(const std::vector<RNL_NODE_P>& nodes, RDB_TCL_TABLE_OBJECT*& table,
                                 std::string (*name_of)(RNL_NODE_P)) const;
    // The table "Why did Skyhop stop?" of the reason lines, appended to the
    // folder; needs RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS.
    void report_limiting_reason_for_sh_of_all_timing_constraints(RDB_FOLDER_OBJECT& folder,
                                                                 const std::vector<std::string>& reasons);
    // Counts the first failing h_setup edge of the constraint-graph edges
    // (at most one per call); an id of no live edge is the internal error
    // "edge != nullptr".
    void update_negative_cycle_stats(std::vector<unsigned long>& edge_ids) const;
    // Fills the empty stage record of one step: per super clock transfer the
    // recommendation data, the chain's tables and texts and the internal
    // table (`negative_cycles` and, in an intermediate Skyhop step,
    // `slack_changes` hold one entry per super clock transfer); then, with
    // RTM_DUMP_NURK_REPORT, rewrites "rtm_recommendations.txt".
    void get_info_for_step(std::vector<std::vector<unsigned long>>& negative_cycles, Tcl_Interp* interp,
                           const RTM_SLACK_VEC& slack_changes, bool is_shc_step, bool is_first_shc_step,
                           bool is_last_shc_step, bool use_diff_data, SHC_STAGE_INFO& stage_info);
    // The limit report of an ordinary run into `folder`.
    void report_negative_cycles_non_shc(RDB_FOLDER_OBJECT& folder,
                                        std::vector<std::vector<unsigned long>>& negative_cycles, Tcl_Interp* interp);
    // Records one Skyhop step in both step lists (full and difference data).
    void add_skyhop_step(std::vector<std::vector<unsigned long>>& negative_cycles, Tcl_Interp* interp,
                         const RTM_SLACK_VEC& slack_changes, bool is_last_step);
    // Writes the pipelining recommendations under `root` as the export file;
    // a failed open, write or close is the internal error "file".
    void write_recommendations_report_for_nurk(std::string& file_name, RTM_ROOT_CLASSIFICATION_SCHEME& root);

    // --- Step records ----------------------------------------------------------------------
    std::vector<SHC_STAGE_INFO>& shc_stage_infos() { return m_shc_stage_infos; }
    std::vector<SHC_STAGE_INFO>& shc_stage_diff_infos() { return m_shc_stage_diff_infos; }
    // The same marks as shc_superct_marks().
    std::vector<bool>& sct_has_user_preserve_recommendation() { return m_sct_has_user_preserve_recommendation; }

    // --- Skyhop step report (rtm_report_skyhop.cpp) ----------------------------------------
    // Starts the report: new leaf maps, one mark per super clock transfer,
    // and the base record (the base design's fmax information) at the head
    // of both stage lists, which must be empty ("m_shc_stage_infos.empty()").
    void init_skyhop_report(RTM_FMAX_INFO& fmax);
    // Appends one row and one path object per reported clock transfer with
    // a record in both stage records; the path object takes the tables it
    // shows from the cumulative record (clearing its pointers). A base row
    // sets the transfer's bit in `base_written`.
    void generate_report_for_skyhop_step(SHC_STAGE_INFO& cumulative, SHC_STAGE_INFO& difference,
                                         std::vector<bool>& base_written, int step_index);
    // Every step after the base into the tables, then the tables, path
    // folders and per-clock summaries into `folder`.
    void finalize_skyhop_report(RDB_FOLDER_OBJECT& folder);
    // A summary table with its header row inside a new path folder for
    // every clock transfer reported in its own right; the stage-index
    // records start at {0, -1, -1, -1, -1}.
    void init_skyhop_table();
    // The per-clock summaries, then, in report order, the path folder of
    // every transfer whose table received a step row. The others are freed.
    void finalize_skyhop_table(RDB_FOLDER_OBJECT& folder);
    // The fmax and worst-case-slack tables over the stage records.
    void report_skyhop_fmax(RDB_FOLDER_OBJECT& folder);
    // Every clock-transfer index in report order: by the stage's slack of
    // the transfer's super clock transfer (an entry the stage lacks counts
    // as unbounded), or by clock names with RTM_REPORT_SORT_BY_CLOCK_NAME;
    // ties by index.
    std::vector<int> get_sorted_cts(const SHC_STAGE_INFO& stage) const;
    // The kind cell of an intermediate row: each text not starting with a
    // blank, cut before its transfer or domain phrase and its remark, or
    // after a block crossing, one per line.
    static std::string summarize_recommendation_texts(const std::vector<std::string>& texts);
    // Per clock transfer (null: no table of its own); the tables belong to
    // the transfers' path folders.
    const std::vector<RDB_TCL_TABLE_OBJECT*>& shc_summary_tables() const { return m_shc_summary_tables; }
    // Per clock transfer, the stage positions that received a row.
    const std::vector<std::vector<int>>& shc_reported_steps() const { return m_shc_reported_steps; }
    // Five stage positions per slot, addressed by super clock transfer.
    std::vector<std::vector<int>>& shc_stage_index_records() { return m_shc_stage_index_records; }

private:
    std::string revision_name() const;
    bool is_skyhop_compile() const;

    // Members in declaration order.
    KTL_HASH_LITE<std::string, int> m_register_numbers;
    RTM_FLOW_STATE* m_flow_state;
    bool m_owns_taw_report = false;
    // The type-4 report this report created (compared, never freed here
    // except by sanitize_reports).
    RDB_REPORT* m_own_taw_report = nullptr;
    std::vector<RDB_PATH_FOLDER_OBJECT*> m_ct_path_folders;
    bool m_cts_are_finalized = false;
    uint32_t m_finalized_ct_count = 0;
    bool m_is_not_post_fit;
    std::vector<SHC_STAGE_INFO> m_shc_stage_infos;
    std::vector<SHC_STAGE_INFO> m_shc_stage_diff_infos;
    // One mark per super clock transfer; also the Skyhop report's marks.
    std::vector<bool> m_sct_has_user_preserve_recommendation;
    const RTM_DOMAIN_MGR* m_domain_mgr_override = nullptr;
    // Group number per clock transfer (0: alone in its super clock transfer).
    std::vector<int> m_related_clock_group;
    // Node name to the carry-skip sources drawn into it, in drawing order.
    std::map<std::string, std::vector<std::string>> instance_name_to_carry_skip_hash;
    LEAF_MAP m_shc_previous_leaf_keys;
    LEAF_MAP m_shc_current_leaf_keys;
    LEAF_MAP m_shc_new_leaf_keys;
    // Skyhop step report, per clock transfer (its path folders are
    // m_ct_path_folders): the summary tables, the reported steps, the
    // stage-index records, and the path folders not yet placed in a folder.
    std::vector<RDB_TCL_TABLE_OBJECT*> m_shc_summary_tables;
    std::vector<std::vector<int>> m_shc_reported_steps;
    std::vector<std::vector<int>> m_shc_stage_index_records;
    std::vector<std::unique_ptr<RDB_PATH_FOLDER_OBJECT>> m_shc_unplaced_path_folders;
};

// The scoped handle on the retiming folder of the report kept under a
// name. Its destruction writes the type-8 report back.
class RTM_REPORT_ACCESSOR
{
public:
    RTM_REPORT_ACCESSOR(const std::string& report_name, bool skyhop);
    ~RTM_REPORT_ACCESSOR();
    RTM_REPORT_ACCESSOR(const RTM_REPORT_ACCESSOR&) = delete;
    RTM_REPORT_ACCESSOR& operator=(const RTM_REPORT_ACCESSOR&) = delete;

    // "Retime Stage", or the Skyhop folder's host title.
    const std::string& get_rtm_folder_name() const { return m_folder_name; }
    // The main folder of the type-8 report; a missing report or main folder
    // is an internal error.
    RDB_FOLDER_OBJECT* get_folder_where_rtm_report_should_go();
    bool has_rtm_folder();
    // The retiming folder: "Cannot find folder <name>" when absent,
    // "folder_object" when the object there is not a folder.
    RDB_FOLDER_OBJECT* get_rtm_folder();

private:
    std::string m_report_name;
    bool m_skyhop;
    std::string m_folder_name;
};

// Formats a debug line for the host memory tracker's local debug channel
// under the sub-system tag "RTM".
void rtm_mem_msg_debug(const char* fmt, ...);
