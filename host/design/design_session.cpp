/*
 * Ties one loaded design to the process-wide managers for timing, netlist, device, partitions,
 * reports and settings for as long as a DESIGN_SESSION lives. A path and clock overrides become a
 * DESIGN in design_load; the session takes it over with its timing, hands the managers raw
 * pointers into both and registers callbacks on itself. Replacement netlists and timing engines
 * come back through those callbacks into m_timing. The destructor undoes the registrations before
 * the members are freed, because the managers outlive the session.
 */
#include "host/design/design_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "host/amm/amm.h"

#include "host/design/design_assignments.h"
#include "host/design/design_sdc.h"
#include "host/dmgr/dmgr.h"
#include "host/dspf/dspf.h"
#include "host/fdi/fdi.h"
#include "host/kcu/kcu.h"
#include "host/khd/khd.h"
#include "host/khd/khd_partition.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_manager.h"
#include "host/u2b2/u2b2.h"
#include "host/ztcl/ztcl.h"

namespace {

// The host's project defaults of the settings every compile has.
constexpr ACF_VARIABLE_TYPE_ENUM l_optimization_mode{324};
constexpr ACF_VARIABLE_TYPE_ENUM l_high_performance_effort{325};
constexpr ACF_VARIABLE_TYPE_ENUM l_optimize_hold{811};
constexpr ACF_VARIABLE_TYPE_ENUM l_multi_corner_timing{812};
// Passed to set_enum for the optimization mode and hold settings; the other two settings are plain
// booleans set with set_bool.
constexpr ACF_ENUM_VALUE_ENUM l_optimization_mode_balanced{432};
constexpr ACF_ENUM_VALUE_ENUM l_optimize_hold_on{201};
// The assignment file categories of those settings.
constexpr unsigned char l_compiler_settings_category = 6;
constexpr unsigned char l_fitter_settings_category = 24;
// The title of the compile's summary panel in its main report.
constexpr char l_compile_summary[] = "Summary";

bool l_ends_with(const std::string& s, const std::string& tail)
{
    // The size test must come first: the start offset is unsigned and would wrap for a string
    // shorter than the tail. For "a.blif" and ".blif" the comparison starts at 6 - 5 = 1. Case
    // matters.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Not owning. The constructor sets it, and the destructor clears it only if it still names that
// session, so get_open gives null when no session has registered itself.
DESIGN_SESSION* s_open = nullptr;
// Empty means design_make_work_directory is used. It is consulted once in each session's
// construction, so a new maker affects later sessions and leaves the directory of an existing one
// alone.
std::function<std::string()> s_work_directory_maker;

std::string l_make_work_directory()
{
    return s_work_directory_maker ? s_work_directory_maker() : design_make_work_directory();
}

}  // namespace

void design_set_work_directory_maker(std::function<std::string()> maker) { s_work_directory_maker = std::move(maker); }

std::string design_make_work_directory()
{
    // An empty TMPDIR counts as unset; otherwise the path would begin at the file system's root.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/rtm-design-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
    // buffer, and on success `pattern` holds the name of the created directory.
    if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("cannot create a work directory from " + pattern);
    return pattern;
}

namespace {

// The register and latch nodes of each atom's cell, in cell order.
DESIGN_ATOM_REGISTERS l_atom_registers(const DESIGN& design, const TDB_NETLIST& netlist)
{
    // The id bound may exceed the number of atoms that have cells; ids without one are skipped but
    // still count in the size given to DESIGN_ATOM_REGISTERS. The pairs come out in ascending atom
    // order.
    const size_t num_atoms = static_cast<size_t>(design.atoms->get_id_bound());
    std::vector<std::pair<int, int>> pairs;
    for (size_t a = 0; a < num_atoms; ++a) {
        const TDB_NETLIST_CELL* cell = netlist.get_cell_from_atom_id(static_cast<int>(a));
        if (cell == nullptr) continue;
        for (int id : cell->get_node_ids()) {
            const TDB_NODE* n = netlist.get_node(id);
            if (n != nullptr && n->is_reg_or_latch()) pairs.emplace_back(static_cast<int>(a), id);
        }
    }
    return DESIGN_ATOM_REGISTERS(num_atoms, pairs);
}

}  // namespace

// Derives the register table from the netlist it is given instead of using the session's stored
// one, so it also works for a netlist the session has not adopted.
STA_CONSTRAINTS design_build_constraints(const DESIGN& design, const TDB_NETLIST& netlist)
{
    return design_constraints(design, netlist, l_atom_registers(design, netlist));
}

DESIGN_SESSION* DESIGN_SESSION::get_open() { return s_open; }

// Keeps the first `per_kind` warnings of each kind in their original order, then appends one
// summary per kind that had more. With per_kind 2, five warnings "a.v:N: warning: net 'X' unused"
// give the first two and "a.v: warning: ... and 3 more of the same (net '...' unused)". With
// per_kind 0 only summaries remain.
std::vector<std::string> design_capped_warnings(const std::vector<std::string>& warnings, size_t per_kind)
{
    // "FILE:LINE: warning: TEXT" -> FILE and TEXT with quoted names blanked.
    auto split = [](const std::string& w, std::string& file, std::string& kind) {
        // Without the marker the file stays empty and the whole warning serves as its kind. The 11
        // below is the marker's length.
        const size_t at = w.find(": warning: ");
        const std::string head = at == std::string::npos ? std::string() : w.substr(0, at);
        // Searching from the right strips just the line number, so a path that itself holds a
        // colon survives: "C:/a.v:12" gives "C:/a.v".
        const size_t colon = head.rfind(':');
        file = colon == std::string::npos ? head : head.substr(0, colon);
        kind.clear();
        const std::string text = at == std::string::npos ? w : w.substr(at + 11);
        bool quoted = false;
        // Names differ between warnings of one kind, so text inside quotes is dropped: "net 'a'
        // drives 'b'" becomes "net '...' drives '...'". After an unmatched quote the rest is left
        // out of the kind, while the displayed warning keeps its full text.
        for (char c : text) {
            if (c == '\'') {
                kind += quoted ? "...'" : "'";
                quoted = !quoted;
            } else if (!quoted) {
                kind += c;
            }
        }
    };
    std::vector<std::string> shown;
    // The map below is sorted by key, so this list is what keeps the summaries in the order the
    // kinds first appeared.
    std::vector<std::pair<std::string, std::string>> kinds;  // first-seen order: file, kind
    std::map<std::pair<std::string, std::string>, size_t> counts;
    std::string file, kind;
    for (const std::string& w : warnings) {
        split(w, file, kind);
        const size_t n = ++counts[{file, kind}];
        if (n == 1) kinds.emplace_back(file, kind);
        if (n <= per_kind) shown.push_back(w);
    }
    for (const auto& k : kinds) {
        const size_t n = counts[k];
        // A kind seen exactly `per_kind` times was shown in full and gets no summary.
        if (n > per_kind)
            shown.push_back((k.first.empty() ? "" : k.first + ": ") + "warning: ... and " + std::to_string(n - per_kind) +
                            " more of the same (" + k.second + ")");
    }
    return shown;
}

// The clock overrides take two routes: a BLIF import receives them as an option, while for other
// files they are applied to the clocks already read. `warnings` may be null for those other files.
std::unique_ptr<DESIGN> design_load(const std::string& path, const std::map<std::string, int>& clocks,
                                    std::vector<std::string>* warnings)
{
    std::unique_ptr<DESIGN> d;
    if (l_ends_with(path, ".blif")) {
        BLIF_IMPORT_OPTIONS opt;
        opt.clock_periods = clocks;
        d = blif_import(path, opt, warnings);
    } else {
        d = design_read_file(path);
        if (warnings != nullptr) design_warn_unknown_assignments(*d, path, *warnings);
        for (const auto& kv : clocks) {
            const int c = d->find_clock(kv.first);
            if (c < 0)
                throw DESIGN_INPUT_ERROR(path + ": --clock names '" + kv.first +
                                         "', which is not a clock of the design");
            // An override replaces the whole waveform, not just the period: the clock rises at 0
            // and falls at half the period, rounded down, so 3333 falls at 1666.
            d->clocks[static_cast<size_t>(c)].period = kv.second;
            d->clocks[static_cast<size_t>(c)].rise = 0;
            d->clocks[static_cast<size_t>(c)].fall = kv.second / 2;
        }
    }
    return d;
}

// m_project_assignments reads the design through the parameter, which is null once moved into
// m_design. Members initialise in declaration order, so it must stay declared ahead of m_design.
// The body uses m_design for the same reason.
DESIGN_SESSION::DESIGN_SESSION(std::unique_ptr<DESIGN> design, DESIGN_TIMING timing)
    : m_project_assignments(design_resolve_project_assignments(*design)),
      m_work_directory(l_make_work_directory()),
      m_design(std::move(design)),
      m_timing(std::move(timing))
{
    HDB_OPTION_INTERFACE* options = m_facade.get_option_interface();
    // The last argument is false for these defaults and true for the user's assignments set
    // further down.
    options->set_enum(l_optimization_mode, l_optimization_mode_balanced, false);
    options->set_bool(l_high_performance_effort, false, false);
    options->set_enum(l_optimize_hold, l_optimize_hold_on, false);
    // Timing is optimized at every corner of the part.
    options->set_bool(l_multi_corner_timing, true, false);
    kcu_register_setting(l_optimization_mode, "Optimization Mode", l_compiler_settings_category);
    kcu_register_setting(l_high_performance_effort, "High Performance Effort", l_compiler_settings_category);
    kcu_register_setting(l_optimize_hold, "Optimize Hold Timing", l_fitter_settings_category);
    kcu_register_setting(l_multi_corner_timing, "Optimize Multi-Corner Timing", l_fitter_settings_category);
    // The assignments the user set, the settings over the design file's.
    for (const DESIGN_PROJECT_ASSIGNMENT& a : design_project_assignments())
        kcu_register_setting(a.variable, a.title, a.file_category);
    for (const auto& [variable, value] : m_project_assignments) options->set_bool(variable, value, true);
    // Kept so that the destructor can hand the same instances to design_forget_ip_instances.
    m_ip_instances = design_assign_instance_names(*m_design);
    // An unnamed design goes by "top"; the main report is filed under this name at the end of the
    // constructor.
    m_facade.set_revision_name(m_design->name.empty() ? std::string("top") : m_design->name);
    m_facade.get_cmp_action_point_instance()->get_db_entries()->get_chip_db_entry()->set_atom_netlist(
        m_design->atoms.get());

    DMGR_UTILITY::set_current_device(m_design->device.get());
    // The route graph's fan-out links: the routed nets' links between
    // routing elements, routing-register pairs passed through.
    const CDB_RE_ROUTING& routing = m_design->atoms->get_routing();
    // Links are recorded by gid, not by node index. Children that are not routing elements get no
    // link, and both the child and sibling calls need the skip tag so that the whole walk passes
    // through register pairs alike.
    for (int node = 0; node < routing.num_nodes(); ++node) {
        if (!routing.is_valid_node(node) || !routing.is_routing_element(node)) continue;
        for (int f = routing.get_first_child(node, CDB_RE_ROUTING_DRIX_SKIP{}); f >= 0;
             f = routing.get_next_sibling(f, CDB_RE_ROUTING_DRIX_SKIP{}))
            if (routing.is_routing_element(f))
                m_design->device->add_route_fanout(routing.get_gid(node), routing.get_gid(f));
    }
    design_map_top_level_ports(*m_design);
    // The model registry is static, so models from an earlier session are dropped before this
    // design's corners are registered, each with its index in m_design->corners.
    FDI_TIMING_MODEL::clear_models();
    for (size_t i = 0; i < m_design->corners.size(); ++i) {
        const DESIGN_CORNER_TIMING& c = m_design->corners[i];
        FDI_TIMING_MODEL::register_model(design_corner_process(c), design_fdi_timing_model(c), static_cast<int>(i));
    }
    // A routed design's logic blocks are pre-expanded: its netlist is one
    // for the retimer.
    if (m_timing.netlist != nullptr) m_timing.netlist->set_retimer_mode(true);
    STA_DB_MGR* db = sta_get_db_mgr();
    db->set_current(m_timing.netlist.get(), m_timing.engine.get());
    // The analysis reads the project's assignments (the clock pessimism
    // tolerance).
    db->set_option_interface(m_facade.get_option_interface());
    // The design's constraints are read: its timing database is set up.
    db->set_db_entry(m_facade.get_cmp_action_point_instance()->get_db_entries()->get_chip_db_entry());
    // Moves ownership into m_timing, which destroys the engine held before. Like the callbacks
    // below it captures `this`, so the session must stay at its address and the destructor must
    // unregister it.
    db->set_engine_holder([this](std::unique_ptr<STA_TIMER_ENGINE> engine) { m_timing.engine = std::move(engine); });
    // Constraints are built from m_design at the time of each call, so clocks or exceptions
    // changed by the SDC reader below show up in the next build.
    db->set_constraints_source(
        [this](const TDB_NETLIST& netlist) { return design_build_constraints(*m_design, netlist); });
    db->set_sdc_reader([this](const std::string& path) { design_read_sdc(*m_design, path); });
    ztcl_set_sdc_writer([this](const std::string& path) { design_write_sdc(*m_design, path); });
    TDB_MANAGER* tdb = TDB_MANAGER::get();
    // Goes through l_adopt_netlist rather than a plain assignment because m_timing also holds
    // tables derived from the netlist.
    tdb->set_netlist_holder([this](std::unique_ptr<TDB_NETLIST> netlist) { l_adopt_netlist(std::move(netlist)); });
    tdb->set_atom_netlist(m_design->atoms.get());
    tdb->set_work_directory(m_work_directory);
    tdb->set_part_timing_models({});
    DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager()->reset();
    s_open = this;
    KCU_FRAMEWORK::get_kcu_instance()->set_facade(&m_facade);

    KHD_ROOT* root = KHD_ROOT::get();
    root->reset();
    // A placed design is at the placer's stage, where early retiming runs.
    root->get_design("")->set_current_target_snapshot_name(m_design->stage == DESIGN_STAGE_PLACED ? "placed"
                                                                                                  : "retimed");
    root->get_design("")->set_atom_netlist(m_design->atoms.get());
    root->clear_partitions();
    KHD_PARTITION* top_partition = root->add_partition("|");
    top_partition->set_atom_netlist(KHD_PARTITION::s_unspecified, m_design->atoms.get());
    top_partition->get_model_store(KHD_PARTITION::s_unspecified)
        ->add_model(U2B2_MAPPING_MODEL::s_model_type_string, std::make_unique<U2B2_MAPPING_MODEL>());

    m_env.set_facade(&m_facade);
    m_env.set_atom_netlist(m_design->atoms.get());
    m_env.set_amm_atom_mod_utility(&m_amm_atom_mod_utility);
    // The compiler's atom-modification manager of the netlist, started.
    AMM_ATOM_MOD_MANAGER::destroy();
    // Must follow destroy, so that the manager is bound to this netlist, and precede get and
    // start, which act on the manager made here.
    AMM_ATOM_MOD_MANAGER::create(AMM_FLOW_RETIMER, m_design->atoms.get());
    AMM_ATOM_MOD_MANAGER::get(false)->start(true);
    m_env.set_bool_data(RTM_ENV::FIT_ROUTE_STAGE_PRE_EXPANDED_LABS, m_design->stage == DESIGN_STAGE_ROUTED);
    // A post-fit compile leaves the fitter's timing analysis behind; the
    // timing engine's clock queries answer from it.
    if (m_timing.engine != nullptr && m_timing.netlist != nullptr && !m_design->clocks.empty())
        m_timing.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD, {});

    // The compile's main report, as the compile leaves it before the
    // retimer stage: the legal notice and the compile's summary.
    RDB_REPORT::free_all_reports();
    auto* main_folder = new RDB_FOLDER_OBJECT(rdb_report_type_to_string(RDB_REPORT_TYPE_COMPILE));
    main_folder->append(new RDB_LEGAL_OBJECT(RDB_LEGAL_STR));
    RDB_TABLE_OBJECT* summary = rdb_create_rdb_tcl_table(l_compile_summary);
    summary->add_string_row("Item", "Value", RDB_ROW_END);
    summary->add_string_row("Revision Name", m_facade.get_revision_name(), RDB_ROW_END);
    main_folder->append(summary);
    // The table goes into the folder, the folder into the report and the report into the static
    // registry. The session deletes none of them itself; the destructor calls free_all_reports.
    auto* report = new RDB_REPORT;
    report->add_main_folder(main_folder);
    RDB_REPORT::add_report(m_facade.get_revision_name(), RDB_REPORT_TYPE_COMPILE, report);
}

std::unique_ptr<DESIGN_SESSION> DESIGN_SESSION::open_empty()
{
    std::unique_ptr<DESIGN> design = design_empty();
    // The timing is built before the design is moved from. Moving the unique_ptr leaves the DESIGN
    // at the same address, so references to it stay valid.
    DESIGN_TIMING timing = design_build_timing(*design);
    return std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
}

// Takes over a replacement netlist and rebuilds what depends on it. Cut edges and atom registers
// hold ids of the old netlist, so they are cleared even when the new one is null, and then stay
// empty.
void DESIGN_SESSION::l_adopt_netlist(std::unique_ptr<TDB_NETLIST> netlist)
{
    m_timing.netlist = std::move(netlist);
    m_timing.cut_edges.clear();
    m_timing.atom_registers.clear();
    if (m_timing.netlist == nullptr) return;
    const TDB_NETLIST& nl = *m_timing.netlist;
    for (int id = 0; id < nl.get_edge_count(); ++id) {
        const TDB_EDGE* e = nl.get_edge(id);
        // An id below the edge count may have no edge, hence the null test.
        if (e != nullptr && (e->get_flags() & TDB_EDGE_FLAG_CUT) != 0) m_timing.cut_edges.push_back(id);
    }
    m_timing.atom_registers = l_atom_registers(*m_design, nl);
}

// Members are destroyed only after this body has run, so the managers drop their pointers and
// callbacks while the design, netlist and engine still exist.
DESIGN_SESSION::~DESIGN_SESSION()
{
    design_forget_ip_instances(m_ip_instances);
    RDB_REPORT::free_all_reports();
    AMM_ATOM_MOD_MANAGER::destroy();
    KHD_ROOT::get()->clear_partitions();
    KHD_ROOT::get()->reset();
    KCU_FRAMEWORK::get_kcu_instance()->set_facade(nullptr);
    STA_DB_MGR* db = sta_get_db_mgr();
    db->set_current(nullptr, nullptr);
    db->set_option_interface(nullptr);
    db->set_db_entry(nullptr);
    db->set_engine_holder(nullptr);
    db->set_constraints_source(nullptr);
    db->set_sdc_reader(nullptr);
    ztcl_set_sdc_writer(nullptr);
    TDB_MANAGER* tdb = TDB_MANAGER::get();
    tdb->set_netlist_holder(nullptr);
    tdb->set_atom_netlist(nullptr);
    // The disk copy and its ".tmp" companion have to go before rmdir, which removes only an empty
    // directory; its result is ignored. The copy's path is fetched before the work directory is
    // reset to an empty string.
    tdb->discard_disk_copy();
    const std::string copy = tdb->get_disk_copy_path();
    std::remove((copy + ".tmp").c_str());
    tdb->set_work_directory("");
    tdb->set_part_timing_models({});
    ::rmdir(m_work_directory.c_str());
    // If another session has been opened since, its registration is kept.
    if (s_open == this) s_open = nullptr;
    DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager()->reset();
    DMGR_UTILITY::set_current_device(nullptr);
    FDI_TIMING_MODEL::clear_models();
}
