// The depopulation context: construction, release and the restriction
// texts.
#include "rtm/depop/rtm_depopulation.h"

#include <tcl.h>

#include <array>

#include "host/cdb/cdb_atom.h"
#include "host/cmp/cmp.h"
#include "host/cmp/cut_dev_drix_util.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_dual_graph_builder.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/hold/rtm_variable_latency.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/restrictions/rtm_synchronizer.h"
#include "rtm/timing/rtm_common_timing_analysis_tdc.h"
#include "rtm/timing/rtm_timing_analysis.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// Skips every node that is not a timing node; a retiming-netlist node is
// judged by its host node.
bool l_skip_node_for_depop(RNL_NODE_P node, const RNL_NETLIST* netlist)
{
    // A null node counts as skipped, which also keeps it from reaching the timing-node test.
    if (!node) return true;
    return !rtm_is_timing_node(node, netlist);
}

}  // namespace

const std::string& RTM_DEPOPULATION::get_restriction_text(RESTRICTION restriction)
{
    // The empty first entry lets the enum value index the table directly, so value 1 gives the
    // user preserve text. The texts must stay in enum order. Too few of them would still compile
    // and leave empty strings at the end. The table is static, so the returned reference stays
    // valid after the call.
    static const std::array<std::string, NUM_RESTRICTIONS + 1> s_texts = {
        "",
        "Due to user preserve on register",
        "Due to register being a virtual IO",
        "Due to register asynchronous signal usage",
        "Due to register driving IO, clock, asynchronous signals or multi clock domain",
        "Due to register involved in read only or partition boundary",
        "Due to register being a latch",
        "Due to register is synchronization chain register",
        "Due to register has user timing constraint",
        "Due to register using or part of a local or inverted clock",
        "Due to register in unconstrained timing path",
        "Due to unclassified timing reasons",
        "Due to register must use LAB FF (may be cross-clock or unconstrained timing transfer)",
        "Due to ACF constraint prohibiting it",
        "Due to register is fed by a constant signal source",
        "Due to register synchronous clear/load usage",
        "Due to register clock enable signal usage",
        "Due to register has power up restriction",
        "Due to location constraint on register",
        "Due to self feeding register loop",
        "Due to BLE dedicated connection",
        "Due to fanout toplogy of register",
        "Due to driving non-data input of LAB FF",
        "Due to routing for hold closure (need k-aware)",
        "Due to register driving multiple fanouts",
        "Due to not LUT driver",
        "Due to not LAB FF driver",
        "Due to not LUT or LAB FF driver",
        "Due to driving LUT through non-data input",
        "Due to not having the same clock as its load (LAB FF)'s clock",
        "Due to not having the same clock as its load (LUT with single fanout to LAB FF)'s clock",
        "Due to register and its load(s) do not belong to the same user floating region",
        "Due to register and its load(s) do not belong to the same user fixed region",
        "Due to multi-clock driven LUT",
        "Due to compiler optimizations",
    };
    const int index = static_cast<int>(restriction);
    RTM_ASSERT(index >= 1 && index <= NUM_RESTRICTIONS);
    return s_texts[static_cast<size_t>(index)];
}

bool RTM_DEPOPULATION::L_BY_ATOM_ID::operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const
{
    // Ordering by id rather than by address makes the iteration order of containers independent of
    // where atoms lie in memory. Both pointers must be non-null.
    return a->get_id() < b->get_id();
}

RTM_DEPOPULATION::RTM_DEPOPULATION(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist, AMM_ATOM_MOD_UTILITY* amu,
                                   TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr)
    : m_atom_netlist(atom_netlist), m_facade(facade), m_amu(amu), m_tdc_taint_mgr(taint_mgr)
{
    RTM_DBG::init("depop_debug.log", false, false);
    try {
        construct();
    } catch (...) {
        // Nothing half-built outlives a failed construction.
        free_dual_graph_and_dont_touch_data();
        delete m_ksf;
        delete m_synchronizer;
        delete m_drix_slot_mgr;
        delete m_rnl_netlist;
        throw;
    }
}

void RTM_DEPOPULATION::construct()
{

    // The constraints as they stand before the settings are reloaded.
    if (CFG::RTM_DEPOPULATE_WRITE_SDC.m_value) {
        Tcl_Interp* interp = ztcl_get_interpreter();
        // A missing interpreter is turned into TCL_ERROR, so it fails in the same way as a
        // rejected command. The length of -1 makes Tcl read up to the terminating null.
        const int tcl_result = interp != nullptr ? Tcl_EvalEx(interp, "write_sdc -expand -history rtm_depop.sdc.out",
                                                              -1, TCL_EVAL_GLOBAL)
                                                 : TCL_ERROR;
        if (tcl_result != TCL_OK) MSG_INTERNAL_ERROR::report("tcl_result == TCL_OK", "RTM", __FILE__, __LINE__);
    }
    // This test still sees the option values from before the reload, while the dump after the
    // build and the one in the destructor see whatever values are in force then.
    if (CFG::RTM_DEPOPULATION_DEBUG.m_value || CFG::RTM_DUMP_ATOM_NETLISTS.m_value)
        rtm_dump_atom_netlist(m_facade, ".pre_depopulation_atom_netlist");

    // From here on every option has its depopulation-mode value.
    m_ksf = new RTM_KSF(m_facade, false);
    // Must precede the build, which hands m_ksf to the skip rules, the don't-touch manager, the
    // analysis and the graph builder, and reads options itself.
    RTM_CFG::reload_ksf(m_ksf, CFG::CFG_MODE_DEPOPULATION, nullptr, false);
    m_depop_mode = CUT_DEV_DRIX_UTIL::is_rfpar_enabled(m_facade, m_atom_netlist);

    build_dual_graph_and_dont_touch_data();

    if (CFG::RTM_DEPOPULATION_DEBUG.m_value) m_tdb_netlist->dump_to_file("pre_depopulation_tdb_netlist", true);
}

RTM_DEPOPULATION::~RTM_DEPOPULATION()
{
    free_dual_graph_and_dont_touch_data();
    delete m_ksf;
    delete m_synchronizer;
    delete m_drix_slot_mgr;
    delete m_rnl_netlist;
    if (CFG::RTM_DEPOPULATION_DEBUG.m_value || CFG::RTM_DUMP_ATOM_NETLISTS.m_value) {
        try {
            rtm_dump_atom_netlist(m_facade, ".post_depopulation_atom_netlist");
        } catch (...) {
            // A debug dump must not escape a destructor.
        }
    }
}

// Builds the objects in dependency order: slot manager, skip rules, don't-touch manager, timing
// analysis, synchronizer data, and then the graph that draws on them. A step moved forward would
// work on objects that are missing or not yet filled.
void RTM_DEPOPULATION::build_dual_graph_and_dont_touch_data()
{
    // A second build is allowed only after free_dual_graph_and_dont_touch_data, which sets this
    // pointer back to null.
    RTM_ASSERT(m_dual_graph == 0);
    TDC_ACCESSORIES* tdc_accessories = tdc_get_accessories();
    RTM_ASSERT(tdc_accessories);
    m_tdb_netlist = tdc_accessories->get_tdb_netlist();
    RTM_ASSERT(m_tdb_netlist);

    m_node_capacity = new RTM_NODE_CAPACITY_NO_RES(false);
    // The release function leaves this netlist in place, so a later build uses it again instead of
    // creating another.
    if (m_rnl_netlist == nullptr) m_rnl_netlist = new RNL_NETLIST(m_tdb_netlist, nullptr);

    m_drix_slot_mgr = new RTM_DRIX_SLOT_MGR(m_rnl_netlist, false, nullptr, nullptr, nullptr, nullptr);
    // The slot data is filled before the skip rules and the don't-touch manager are created, as
    // both receive the slot manager by reference.
    m_drix_slot_mgr->initialize_rtm_drix_slot_info(m_tdb_netlist, *m_node_capacity, m_atom_netlist);

    m_skip = new RTM_SKIP(m_ksf, *m_drix_slot_mgr, false, true);
    m_dont_touch_mgr =
        new RTM_DONT_TOUCH_MGR(m_skip, m_ksf, nullptr, *m_drix_slot_mgr, m_atom_netlist, false, true, false);

    // One analysis through the callback mode fills its clock-transfer data.
    RTM_COMMON_TIMING_ANALYSIS_TDC analysis;
    analysis.m_depop_mode = true;
    analysis.m_tdb_netlist = m_tdb_netlist;
    analysis.m_skip = m_skip;
    analysis.m_dont_touch_mgr = m_dont_touch_mgr;
    analysis.m_drix_slot_mgr = m_drix_slot_mgr;
    analysis.m_rnl_netlist = m_rnl_netlist;
    analysis.m_ksf = m_ksf;
    analysis.m_atom_netlist = m_atom_netlist;
    analysis.m_skip_node_fn = l_skip_node_for_depop;
    analysis.set_cookie_is_incr_by_caller_post_subdomain_analysis(false);
    RTM_TIMING_ANALYSIS::perform_vanilla_timing_analysis(&analysis, true, false, nullptr);

    m_synchronizer = new RTM_SYNCHRONIZER(*m_drix_slot_mgr);

    // One object serves both the skip initialisation here and the graph builder below, so both
    // work from the same variable-latency data.
    RTM_VARIABLE_LATENCY variable_latency(*m_skip, *m_drix_slot_mgr, nullptr);
    m_skip->initialize_with_netlist(&variable_latency);

    {
        AMM_ATOM_MOD_MANAGER* amm = CUT_UTIL::get_atom_mod_manager();
        // The block bounds the lifetime of the rule mode: it covers the don't-touch decisions and
        // ends before the graph is built.
        const RTM_AMM_RULE_MODE_SCOPE rule_mode(amm);
        m_dont_touch_mgr->determine_slot_dont_touches(amm);
    }

    // The graph sizes its slot table (-1 everywhere) from the slot manager.
    m_dual_graph = new RTM_DUAL_GRAPH(*m_drix_slot_mgr);
    {
        RTM_DUAL_GRAPH_BUILDER builder(m_dual_graph, *m_skip, *m_dont_touch_mgr, *m_ksf, *m_node_capacity,
                                       *m_drix_slot_mgr, false, true, nullptr, variable_latency, *m_synchronizer,
                                       nullptr, nullptr, false);
        builder.build_dual_graph(false, nullptr, false);
    }
    // The skip rules get the graph only once the builder has finished, so they cannot see it half
    // filled.
    m_skip->set_rtm_dual_graph(m_dual_graph);

    analysis.clock_domain_data_post_processing(true);

    if (CFG::RTM_DONT_TOUCH_VERBOSE.m_value) {
        // Follows the post-processing so that the dump shows the finished clock-domain data.
        RTM_DOMAIN_MGR domain_mgr(analysis.get_domain_mgr());
        m_dont_touch_mgr->dump(m_tdb_netlist, &domain_mgr);
    }

    // The quality test reads the per-edge worst slacks this leaves.
    if (CFG::RTM_DEPOPULATION_USE_QOR_METRICS.m_value)
        tdc_accessories->perform_timing_analysis(false, true, false, true);
}

// Each pointer is reset after its delete, so the destructor can call this again after an earlier
// release and a new build passes its opening assertion. The settings, synchronizer data, slot
// manager and retiming netlist stay until the destructor.
void RTM_DEPOPULATION::free_dual_graph_and_dont_touch_data()
{
    delete m_dual_graph;
    m_dual_graph = nullptr;
    delete m_skip;
    m_skip = nullptr;
    delete m_dont_touch_mgr;
    m_dont_touch_mgr = nullptr;
    delete m_node_capacity;
    m_node_capacity = nullptr;
}

void RTM_DEPOPULATION::release_step_data()
{
    // Drops the per-step atom flags and candidates only; the graph and the don't-touch data are
    // released separately.
    m_dont_touch_atoms = KTL_BOOL_VECTOR();
    m_candidates.clear();
}
