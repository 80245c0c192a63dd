// The recommendations table of a critical chain: the chain type, the advice
// that would lift it, and the restrictions found along the chain; and the
// search for the keepers behind untimed transfers.
#include <set>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_hash_lite_sys.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_uniquify.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/report/rtm_report.h"
#include "rtm/report/rtm_report_names.h"

// Fills a one-column table of advice for one critical chain and, for registers that must stay in
// place, searches the netlist for the keepers at the far end of untimed paths. The table builder
// writes the chain type and the main advice first, then sections driven by the lists and flags of
// the chain info. Required registers go through find_cut_transfer_keepers, which runs the same
// stack-based walk once forward and once backward. Local helpers decide where that walk stops and
// which edges count as untimed. Both parts read the slot manager and netlist through m_flow_state,
// which must be set beforehand.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// Display flags of the host table cleared around the title row.
constexpr uint8_t l_table_flag_before_title = 0x10;
constexpr uint8_t l_table_flag_after_title = 0x20;

// RDB_ROW_END closes the row, so one call is one row even when the text contains line breaks.
void l_add_text(RDB_TCL_TABLE_OBJECT* table, const std::string& text) { table->add_string_row(text, RDB_ROW_END); }

void l_add_empty(RDB_TCL_TABLE_OBJECT* table) { table->add_string_row("", RDB_ROW_END); }

// A one-cell row of a Tcl-command cell; the table takes the cell.
void l_add_cell(RDB_TCL_TABLE_OBJECT* table, RDB_TABLE_ELEMENT* cell)
{
    table->add_row(std::vector<RDB_TABLE_ELEMENT*>{cell});
}

// The atoms of the nodes, each once.
std::vector<const CDB_ATOM_NODE*> l_atoms_of(const std::vector<RNL_NODE_P>& nodes, const RNL_NETLIST* rnl)
{
    std::vector<const CDB_ATOM_NODE*> atoms;
    atoms.reserve(nodes.size());
    for (const RNL_NODE_P node : nodes) atoms.push_back(rnl->get_atom_from_node(node));
    // Duplicates are removed after the mapping, because different nodes can lead to the same atom
    // and would otherwise repeat its whole block of advice.
    rtm_uniquify(atoms);
    return atoms;
}

// A null atom gives an empty path, so callers still write their row, with nothing but the
// indentation in it.
std::string l_hpath(const CDB_ATOM_NODE* atom) { return atom != nullptr ? atom->get_string_hpath() : std::string(); }

// Writes each distinct text once, in first-occurrence order.
void l_add_distinct(RDB_TCL_TABLE_OBJECT* table, const std::vector<std::string>& texts)
{
    // The set only remembers what was written; the order of the rows comes from the vector, not
    // from the set's sorting.
    std::set<std::string> written;
    for (const std::string& text : texts)
        if (written.insert(text).second) l_add_text(table, text);
}

// Whether the walk ends at the node (a keeper of the search).
bool l_ends_walk(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& slot_mgr, const RNL_NETLIST* rnl)
{
    // A node whose keeper type is unknown is not a site. That must be settled first, because a
    // slot is constructed below only for nodes that are sites.
    const bool is_site = slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) != RTM_NODE_TYPE_UNKNOWN;
    if (rtm_is_timing_node(node, rnl)) {
        if (!is_site) return true;
        const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, node, slot_mgr);
        const RTM_NODE_TYPE type = slot.get_type();
        // A timing node on a site lets the walk pass only if its type is one of these three and
        // nothing is pre-placed there. A FREE_FF site without pre-placement is walked through,
        // while the same site with it ends the walk.
        const bool unoccupied =
            (type == RTM_NODE_TYPE_ITERM || type == RTM_NODE_TYPE_RE || type == RTM_NODE_TYPE_FREE_FF) &&
            !slot.is_drix_pre_placed();
        return !unoccupied;
    }
    if (!is_site) return false;
    const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, node, slot_mgr);
    // A node that is not a timing node still ends the walk when its site is an FF or holds
    // something pre-placed; otherwise the search goes on through it.
    return slot.get_type() == RTM_NODE_TYPE_FF || slot.is_drix_pre_placed();
}

// An untimed edge: its worst-case slack is the unconstrained value.
bool l_is_untimed(RNL_EDGE_P edge, const RNL_NETLIST* rnl)
{
    if (edge.is_rtm()) {
        // An edge made after the markers were last refreshed has none.
        const RTM_NETLIST* rtm = rnl->get_rtm_netlist();
        const unsigned int id = static_cast<unsigned int>(edge.get_id());
        // The size test must come before the marker lookup, which would otherwise be asked for an
        // id it does not cover. With 100 markers, edge 120 counts as timed.
        return id < rtm->get_edge_wc_slack_is_max().size() && rtm->edge_wc_slack_is_max(edge.get_id());
    }
    return edge.get_tdb_edge()->get_wc_slack() == TDB_UNCONSTRAINED_SLACK;
}

}  // namespace

// Creates the table and writes its rows in display order: title, chain type, numbered advice, then
// the restriction sections. The table pointer is assigned before any return, so the caller
// receives a table even when the chain has no type. The chain info is only read; lists that need
// sorting are copied first.
void RTM_REPORT::build_cc_recommendations_table(RDB_TCL_TABLE_OBJECT*& table, const RTM_CRITICAL_CHAIN_INFO& info,
                                                bool has_user_preserve) const
{
    table = rdb_create_rdb_tcl_table(RDB_RTM_RECOMMENDATIONS_TBL);
    table->set_flags(table->get_flags() & ~l_table_flag_before_title);
    l_add_text(table, "Recommendation");
    table->set_flags(table->get_flags() & ~l_table_flag_after_title);
    const RTM_CHAIN::TYPE chain_type = info.m_chain_type;
    // A chain without a type leaves the table with its title row alone. Returning here also means
    // m_flow_state is not touched in that case.
    if (chain_type == RTM_CHAIN::NONE_TYPE) return;

    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const RNL_NETLIST* rnl = m_flow_state->rnl_netlist();
    // An absent node is reported as an empty string, so the lookup by node is made only for nodes
    // that are present.
    auto reported = [&](RNL_NODE_P node) {
        return node.is_present() ? rtm_get_instance_based_string_for_node(node, slot_mgr, true) : std::string();
    };

    std::string type_name;
    get_nc_type_str_from_enum(chain_type, type_name);
    l_add_text(table, "The critical chain is limited by: " + type_name);
    l_add_empty(table);

    // Numbered advice.
    const bool has_global_nets = !info.m_global_net_driver_atoms.empty();
    // Holds the number that the chain-type advice will carry, which depends on the rows written
    // before it. On a skyhop device with global nets, items 1 and 2 are taken and the prefix is
    // "3) "; without global nets it is "2) ". On other devices it is "2) " with global nets and
    // stays empty without them, so a lone piece of advice has no number.
    std::string advice_prefix;
    if (rtm_is_kfit_skyhop()) {
        l_add_text(table, std::string("1) ") + RTM_REPORT_STRINGS::SKYHOP_DO_RECOMMENDATIONS_STRING);
        if (has_user_preserve) {
            l_add_text(table, RTM_REPORT_STRINGS::SKYHOP_STEPS_HAS_USER_PRESERVE);
            l_add_text(table, RTM_REPORT_STRINGS::SYNTHESIS_ATTRIBUTES_LINK);
        }
        if (has_global_nets) l_add_text(table, std::string("2) ") + RTM_REPORT_STRINGS::GLOBAL_SIGNAL_RECOMMENDATION);
        advice_prefix = has_global_nets ? "3) " : "2) ";
    } else if (has_global_nets) {
        l_add_text(table, std::string("1) ") + RTM_REPORT_STRINGS::GLOBAL_SIGNAL_RECOMMENDATION);
        advice_prefix = "2) ";
    }

    // Chain-type advice.
    bool has_restriction_rows = true;
    // A chain type without a case here is reported as an internal error with its numeric value, so
    // a new type needs its own case. The prefix goes on the advice row only, not on the link row
    // that follows it.
    switch (chain_type) {
        case RTM_CHAIN::LACK_REG_TYPE:
            l_add_text(table, advice_prefix + RTM_REPORT_STRINGS::LONG_PATH_RECOMMENDATION_STRING);
            l_add_text(table, RTM_REPORT_STRINGS::INSUFFICIENT_REGISTERS_LINK);
            break;
        case RTM_CHAIN::SHORT_LONG_TYPE:
            l_add_text(table, advice_prefix + RTM_REPORT_STRINGS::LONG_PATH_RECOMMENDATION_STRING +
                                  RTM_REPORT_STRINGS::SHORT_PATH_RECOMMENDATION_STRING);
            l_add_text(table, RTM_REPORT_STRINGS::SHORT_PATH_LONG_PATH_LINK);
            break;
        case RTM_CHAIN::RETIMING_DEPENDENCY_TYPE:
            l_add_text(table, advice_prefix + RTM_REPORT_STRINGS::LOOP_RECOMMENDATION_STRING);
            l_add_text(table, RTM_REPORT_STRINGS::LOOPS_LINK);
            break;
        case RTM_CHAIN::RTL_LOOP_TYPE:
            l_add_text(table, advice_prefix + RTM_REPORT_STRINGS::RTL_LOOP_RECOMMENDATION_STRING);
            l_add_text(table, RTM_REPORT_STRINGS::LOOPS_LINK);
            break;
        case RTM_CHAIN::PATH_LIMIT_TYPE:
            l_add_text(table,
                       advice_prefix +
                           (info.m_cross_partition_nodes.empty()
                                ? RTM_REPORT_STRINGS::ARCH_LIMIT_NO_REG_RECOMMENDATION_STRING
                                : RTM_REPORT_STRINGS::ARCH_LIMIT_CROSS_PARTITION_TRANSFER_RECOMMENDATION_STRING));
            // A path-limit chain is given no joint-point rows. The synchronizer and
            // required-register sections further down are skipped for it too, by their own test on
            // the chain type.
            has_restriction_rows = false;
            break;
        default:
            MSG_INTERNAL_ERROR::report_varg("RTM", "tsx/rtm/rtm_report", __LINE__, "I don't know NC type %d",
                                            static_cast<int>(chain_type));
    }

    // DSP blocks.
    if (!info.m_unregistered_dsp_nodes.empty()) {
        l_add_empty(table);
        // Each distinct atom gets four rows: heading, path, advice and a last row that depends on
        // the block type. Fixed-point and floating-point blocks link to different report sections,
        // and anything else, a null atom included, gets an empty row.
        for (const CDB_ATOM_NODE* atom : l_atoms_of(info.m_unregistered_dsp_nodes, rnl)) {
            l_add_text(table, "Retiming Restriction: Not fully registered DSP");
            l_add_text(table, "  " + l_hpath(atom));
            l_add_text(table, "    Insert more pipeline stages at the inputs and outputs of the DSP block(s) to allow "
                              "better register packing.");
            if (atom != nullptr && atom->is_mac())
                l_add_cell(table, create_open_report_section_tcl_link(
                                      "    Review Fitter Report: Fixed Point DSP Register Packing Details",
                                      "Fixed Point DSP Register Packing Details"));
            else if (atom != nullptr && atom->is_fp_mac())
                l_add_cell(table, create_open_report_section_tcl_link(
                                      "    Review Fitter Report: Floating Point DSP Block Details",
                                      "Floating Point DSP Block Details"));
            else
                // A row without a cell is refused by a one-column table.
                l_add_empty(table);
        }
        l_add_text(table, RTM_REPORT_STRINGS::TESSO_PIPELINING_LINK);
    }

    // RAM blocks.
    if (!info.m_unregistered_ram_nodes.empty()) {
        l_add_empty(table);
        // RAMs are split by whether their ECC lacks pipelining, since that calls for a parameter
        // change while the others need more pipeline stages. The split is made on nodes, and each
        // half is then reduced to distinct atoms.
        std::vector<RNL_NODE_P> ecc_nodes, other_nodes;
        for (const RNL_NODE_P node : info.m_unregistered_ram_nodes) {
            const CDB_ATOM_NODE* atom = rnl->get_atom_from_node(node);
            (CUT_DRIX_UTIL::is_ram_with_unpipelined_ecc(atom) ? ecc_nodes : other_nodes).push_back(node);
        }
        for (const CDB_ATOM_NODE* atom : l_atoms_of(ecc_nodes, rnl)) {
            l_add_text(table, "Retiming Restriction: Not fully registered RAM");
            l_add_text(table, "  " + l_hpath(atom));
            l_add_text(table, "  ECC mode has been enabled by ECC pipelining was not enabled. Enable the ECC pipeline "
                              "parameter in your RAM block to improve performance");
        }
        const std::vector<const CDB_ATOM_NODE*> others = l_atoms_of(other_nodes, rnl);
        for (const CDB_ATOM_NODE* atom : others) {
            l_add_text(table, "Retiming Restriction: Not fully registered RAM");
            l_add_text(table, "  " + l_hpath(atom));
            l_add_text(table, "    Insert more pipeline stages after the RAM block to allow better register packing.");
            l_add_cell(table, create_open_report_section_tcl_link("    Review Fitter Report: RAM Summary",
                                                                  "Fitter RAM Summary"));
        }
        // The pipelining link belongs to the advice for the second group, so it is left out when
        // all the listed RAMs are ECC cases.
        if (!others.empty()) l_add_text(table, RTM_REPORT_STRINGS::TESSO_PIPELINING_LINK);
    }

    // Restrictions per joint point.
    if (has_restriction_rows) {
        for (const RTM_NC_PATH_ENTRY& joint_point : info.m_joint_points) {
            // Only the first constraint of a joint point decides its section; a null one means
            // there is nothing to report for that point.
            const RBF_EDGE* constraint = joint_point.m_constraints[0];
            if (constraint == nullptr) continue;
            // This is a consistency check on the chain info: the joint point must be a key of the
            // hash, but no value is read from it here.
            if (!info.m_path_entry_to_join_point_hash.exists(joint_point))
                MSG_INTERNAL_ERROR::report("critical_chain_info.m_path_entry_to_join_point_hash.exists(joint_point)",
                                           "RTM", __FILE__, __LINE__);
            const RBF_EDGE::EDGE_TYPE type = constraint->get_type();
            const char* heading = nullptr;
            const char* numbered = nullptr;
            // Two constraint types share the restriction heading and a third asks for pipeline
            // stages. Both the numbered and the plain wording are chosen here, because whether the
            // register has a number is known only after the lookup below.
            if (type == RBF_EDGE::DONT_TOUCH || type == RBF_EDGE::SYNCHRONIZER_FW_ONLY) {
                heading = "Retiming Restrictions at:";
                numbered = "Retiming Restrictions at Register #%d:";
            } else if (type == RBF_EDGE::VLAT_LIMIT) {
                heading = "Add additional pipeline stages at:";
                numbered = "Add additional pipeline stages at Register #%d:";
            } else {
                // Other constraint types are dropped before the blank row is written, so they
                // leave no gap in the table.
                continue;
            }
            const RNL_NODE_P node = joint_point.m_rnl_node;
            l_add_empty(table);
            const KTL_HASH_LITE<std::string, int>& numbers = m_register_numbers;
            // Numbers are looked up by node name. An absent node or an empty map gives end()
            // without a search, and the plain heading is then used. A register numbered 3 under a
            // don't-touch constraint reads "Retiming Restrictions at Register #3:".
            const auto found =
                node.is_present() && !numbers.empty() ? numbers.find(node.get_string_name(rnl)) : numbers.end();
            if (found != numbers.end()) {
                // The longer format has 45 fixed characters, and a 32-bit int adds at most 11, so
                // 57 bytes with the terminator fit in 96. Both possible formats take exactly one
                // int; a new heading must keep to that.
                char text[96];
                std::snprintf(text, sizeof text, numbered, (*found).second);
                l_add_text(table, text);
            } else {
                l_add_text(table, heading);
            }
            l_add_text(table, " " + reported(node));
            build_dont_touch_entries_for_constraint(constraint, node, table);
        }
    }

    // Shift-register IP. The naming services change nothing of the report.
    RTM_REPORT& self = const_cast<RTM_REPORT&>(*this);
    if (!info.m_kelshift_taps_keepers.empty()) {
        l_add_empty(table);
        l_add_text(table, "Retiming Restriction: The following registers were packed into inferred kelshift_taps "
                          "Modulith:");
        l_add_text(table, " Disabling shift register recognition may improve performance");
        l_add_cell(table, create_open_report_section_tcl_link(
                              "  See 'Registers Packed Info Inferred Moduliths' (Synthesis Report)",
                              "Registers Packed Into Inferred Moduliths"));
        for (const RNL_NODE_P node : info.m_kelshift_taps_keepers)
            l_add_text(table, "  " + self.get_kelshift_taps_name(node, slot_mgr));
    }

    // Old IP blocks.
    if (CFG::RTM_REPORT_CRITICAL_CHAIN_SLOW_KELMAR_IPS.m_value) {
        // Both lists of old IP blocks are shown only when the configuration switch is on, whatever
        // the chain info contains.
        if (!info.m_lpm_deprecated_nodes.empty()) {
            l_add_empty(table);
            l_add_text(table, "Deprecated Zentu KVR IP:");
            l_add_text(table, " An old IP module may be limiting performance.\n  See the Synthesis report messages for "
                              "inferred modulith information.\n  Consider using the new kelmar_fxp_functions IP that "
                              "has been optimized for Draveline architectures");
            for (const RNL_NODE_P node : info.m_lpm_deprecated_nodes)
                l_add_text(table, "  " + self.get_deprecated_lpm_name(node, slot_mgr));
        }
        if (!info.m_slowfifo_keepers.empty()) {
            l_add_text(table, "Deprecated Zentu KVR IP");
            l_add_text(table, " An old IP module may be limiting performance.\n  Consider using the new FIFO IP "
                              "modules that have been optimized for Draveline architectures");
            for (const RNL_NODE_P node : info.m_slowfifo_keepers)
                l_add_text(table, "  " + self.get_slowfifo_name(node, slot_mgr));
        }
    }

    // Power-up.
    if (!info.m_power_up_restrictions.empty()) {
        // The advice depends on a setting held in the ksf, so its absence is reported as an
        // internal error before the setting is read.
        const RTM_KSF* ksf = m_flow_state->ksf();
        if (ksf == nullptr) MSG_INTERNAL_ERROR::report("ksf", "RTM", __FILE__, __LINE__);
        l_add_empty(table);
        l_add_text(table, "Retiming Restriction: Power-Up Restriction");
        // With the global setting off, the advice is to turn it on. With it already on, that
        // advice would be useless, so the rows point to the register's own initial conditions
        // instead.
        if (!ksf->m_allow_power_up_dont_care)
            l_add_text(table, " Use Telvora setting ALLOW_POWER_UP_DONT_CARE ON to allow retiming optimizations to "
                              "improve performance");
        else
            l_add_text(table, " Remove power-up initial conditions from the register\n or apply Telvora setting "
                              "IGNORE_REGISTER_POWER_UP_INITIALIZATION ON to the register");
        for (const RTM_POWER_UP_FAILURE_INFO& record : info.m_power_up_restrictions) {
            // The direction word is used in both messages for the record: "forward" when the
            // source is the host, "backward" otherwise.
            const std::string direction = record.m_src_is_host ? "forward" : "backward";
            l_add_text(table,
                       "  Unable to retime registers " + direction + " while preserving register power-up state:");
            // Without support keepers there are no registers to list, so the node that could not
            // be crossed is named instead.
            if (record.m_support_keepers.empty()) {
                l_add_text(table, "  Unable to retime " + direction + " across " + record.m_node.get_string_name(rnl) +
                                      " while preserving register power-up states");
            } else {
                for (const RNL_NODE_P keeper : record.m_support_keepers)
                    l_add_text(table, "   " + self.get_atom_name_from_keeper(keeper, slot_mgr));
            }
        }
        l_add_text(table, RTM_REPORT_STRINGS::INITIAL_POWERUP_CONDITIONS_LINK);
    }

    // Clock region.
    if (!info.m_no_clock_regs.empty()) {
        l_add_empty(table);
        l_add_text(table, "Tesso-registers labeled with \"No Clock\" are outside of the clock region");
        l_add_text(table, " Compare its path with respect to clock regions on the Plandrex");
        l_add_text(table, " Increase size of clock region to include sectors along the path");
    }

    // Boundary ports.
    if (!info.m_boundary_ports.empty()) {
        l_add_empty(table);
        l_add_text(table, "Retiming Restriction: Boundary Port Restriction");
        l_add_text(table, " Unable to retime across boundary ports:");
        std::vector<std::string> texts;
        for (const RNL_NODE_P keeper : info.m_boundary_ports)
            texts.push_back("   " + self.get_atom_name_from_keeper(keeper, slot_mgr));
        // Duplicates are removed on the finished texts rather than on the nodes, so different
        // keepers that report the same atom name give a single row.
        l_add_distinct(table, texts);
    }

    // Global routing.
    if (has_global_nets) {
        l_add_empty(table);
        l_add_text(table, "Retiming Restriction: Global Routing Restriction");
        l_add_text(table, " Node belongs to a net using global routing resources, and cannot be retimed.\n If the "
                          "associated node is on a data path, consider applying the Telvora setting GLOBAL_SIGNAL OFF "
                          "to demote it to local routing");
        std::vector<std::string> texts;
        // These entries are atoms already, so they take their path directly instead of going
        // through the keeper naming used for the other lists.
        for (const CDB_ATOM_NODE* atom : info.m_global_net_driver_atoms) texts.push_back("   " + l_hpath(atom));
        l_add_distinct(table, texts);
    }

    // Cross-partition transfers.
    if (!info.m_cross_partition_nodes.empty()) {
        l_add_empty(table);
        l_add_text(table, "Retiming Restriction: Cross Partition Transfer Restriction");
        l_add_text(table, " Unable to retime across nodes involved in cross-partition transfers:");
        std::vector<std::string> texts;
        for (const RNL_NODE_P keeper : info.m_cross_partition_nodes)
            texts.push_back("   " + self.get_atom_name_from_keeper(keeper, slot_mgr));
        l_add_distinct(table, texts);
    }

    // Cross-partition rows above are written for path-limit chains as well, but the two sections
    // in this block are not.
    if (chain_type != RTM_CHAIN::PATH_LIMIT_TYPE) {
        // Synchronizers.
        if (!info.m_synchronizer_regs.empty()) {
            l_add_empty(table);
            l_add_text(table, "Retiming Restriction: Metastability Synchronizer");
            l_add_text(table, " Add additional pipeline stages to isolate the register(s), to allow retiming "
                              "optimizations to improve performance\n or set Synchronization Register Chain Length to "
                              "1 if evaluating IP module performance");
            // The list is copied because the chain info is const, while removing duplicates and
            // sorting both change the vector.
            std::vector<RNL_NODE_P> regs = info.m_synchronizer_regs;
            rtm_uniquify(regs);
            // Sorting comes last, so the rows follow the reported names whatever order the removal
            // of duplicates leaves behind.
            l_sort_on_reported_names(regs, slot_mgr);
            for (const RNL_NODE_P node : regs) l_add_text(table, "  " + reported(node));
            l_add_text(table, RTM_REPORT_STRINGS::TESSO_PIPELINING_LINK);
        }
        // Required registers.
        if (!info.m_required_regs.empty()) {
            l_add_empty(table);
            l_add_text(table, "Retiming Restriction: Required Register");
            l_add_text(table, " A register must be at this location because it is the source/destination of an "
                              "asynchronous transfer\n (from an input PIN to a register, or from a register to an "
                              "output PIN, or a transfer between asynchronous clock domains)");
            std::vector<RNL_NODE_P> regs = info.m_required_regs;
            rtm_uniquify(regs);
            l_sort_on_reported_names(regs, slot_mgr);
            for (const RNL_NODE_P reg : regs) {
                // Fresh vectors for each register keep the keepers of one from being listed under
                // the next, since the search appends to what it is given.
                std::vector<RNL_NODE_P> fanout_keepers, fanin_keepers;
                find_cut_transfer_keepers(reg, fanout_keepers, fanin_keepers);
                // A register with no keeper across an untimed path in either direction has no path
                // to name, so it is left out of the list.
                if (fanout_keepers.empty() && fanin_keepers.empty()) continue;
                const std::string reg_name = reported(reg);
                l_add_text(table, "  " + reg_name);
                l_add_text(table, "  Add additional pipeline stages on these paths:");
                // The register is the source for fanout keepers and the destination for fanin
                // keepers. For register R, a fanout keeper K reads "from R to K" and a fanin
                // keeper K reads "from K to R".
                for (const RNL_NODE_P keeper : fanout_keepers)
                    l_add_text(table, "    from " + reg_name + " to " + reported(keeper));
                for (const RNL_NODE_P keeper : fanin_keepers)
                    l_add_text(table, "    from " + reported(keeper) + " to " + reg_name);
            }
            l_add_text(table, RTM_REPORT_STRINGS::TESSO_PIPELINING_LINK);
        }
    }

    // Domain boundary.
    if (info.m_has_domain_boundary) {
        // This section depends only on its flag, so it can close the table for path-limit chains
        // too.
        l_add_empty(table);
        l_add_text(table, RTM_REPORT_STRINGS::DOMAIN_BOUNDARY_RECOMMENDATION);
        l_add_text(table, RTM_REPORT_STRINGS::DOMAIN_BOUNDARY_LINK);
    }
}

// Runs the walk from the node twice, along its fanouts and then against the signal flow, and
// leaves each result free of duplicates and sorted by reported name. The node itself is passed as
// the start, so it is expanded rather than tested as an end point.
void RTM_REPORT::find_cut_transfer_keepers(RNL_NODE_P node, std::vector<RNL_NODE_P>& fanout_keepers,
                                           std::vector<RNL_NODE_P>& fanin_keepers) const
{
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    KTL_HASH_LITE<int, bool> visited;
    find_cut_transfer_keepers_recurse(node, true, false, fanout_keepers, visited, true);
    rtm_uniquify(fanout_keepers);
    l_sort_on_reported_names(fanout_keepers, slot_mgr);
    // The forward walk has marked the start node as visited. Without clearing the marks, the
    // backward walk would return at once and find no fanin keepers.
    visited.clear();
    find_cut_transfer_keepers_recurse(node, false, false, fanin_keepers, visited, true);
    rtm_uniquify(fanin_keepers);
    l_sort_on_reported_names(fanin_keepers, slot_mgr);
}

// Appends to keepers the end nodes first reached over a path with at least one untimed edge. The
// caller supplies the visited marks, which must be empty for a new direction, and on_cut_path says
// whether an untimed edge was already crossed before the node.
void RTM_REPORT::find_cut_transfer_keepers_recurse(RNL_NODE_P node, bool forward, bool on_cut_path,
                                                   std::vector<RNL_NODE_P>& keepers, KTL_HASH_LITE<int, bool>& visited,
                                                   bool is_start) const
{
    // Depth first over an explicit stack (combinational cones can be far
    // deeper than the thread's stack), in the order of a recursive walk.
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const RNL_NETLIST* rnl = m_flow_state->rnl_netlist();
    // A frame is a node being expanded: the edges still to follow, and whether an untimed edge
    // lies between the start and that node.
    struct FRAME
    {
        RNL_EDGE_ITER it, end;
        bool on_cut_path;
    };
    std::vector<FRAME> stack;
    // One step on a node: mark it, end the walk there or push its edges.
    auto enter = [&](RNL_NODE_P n, bool cut, bool start) {
        // A node is entered once, which ends the walk on loops and keeps shared cones from being
        // expanded again. The first arrival therefore decides whether a keeper is recorded, and
        // that is why the order of the walk matters.
        if (visited.exists(n.get_id())) return;
        visited.insert(n.get_id(), true);
        // The start is exempt from the end test; a register that itself ends walks would otherwise
        // stop the search before its first edge. Other end nodes are never expanded, and those
        // reached over timed edges alone are dropped.
        if (!start && l_ends_walk(n, slot_mgr, rnl)) {
            if (cut) keepers.push_back(n);
            return;
        }
        // The edge range and the node taken from each edge below must agree on the direction:
        // fanouts lead to destinations, synch edges back to sources.
        const RNL_EDGE_RANGE edges = forward ? n.fanouts(rnl) : n.synch_edges(rnl);
        stack.push_back({edges.first, edges.second, cut});
    };
    enter(node, on_cut_path, is_start);
    while (!stack.empty()) {
        // This reference is valid only until enter() pushes a frame, because the vector may then
        // move its storage. The iterator is therefore advanced and the cut state read before that
        // call.
        FRAME& top = stack.back();
        if (top.it == top.end) {
            stack.pop_back();
            continue;
        }
        const RNL_EDGE_P edge = *top.it;
        ++top.it;
        if (!edge.is_present()) continue;
        // The cut state is sticky. If R to A is untimed and A to K is timed, A's frame carries
        // true and K is still recorded; with both edges timed, K ends the walk unrecorded.
        const bool cut = top.on_cut_path || l_is_untimed(edge, rnl);
        const RNL_NODE_P next = forward ? edge.get_dst_node(rnl) : edge.get_src_node(rnl);
        if (!next.is_present()) continue;
        enter(next, cut, false);
    }
}
