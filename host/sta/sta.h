// Host static timing analysis over the timing netlist: clocks, clock-network
// delays, launch and latch edges per clock pair, setup and hold arrival and
// required times per corner, per-edge worst slack, false paths and
// multicycles, per-clock fmax, and the slack calculator that hands the slack
// records out.
//
// Timing model. Keepers (I/O pins, registers, latches) start and end paths.
// A register launches at its clock's edge (rise, or fall when its clock
// reaches it inverted) plus its clock arrival plus its clock-to-output time,
// and captures at the latch edge plus its clock arrival, less its setup time
// (plus its hold time for hold). Setup uses late launch clocks, early latch
// clocks and max delays; hold the opposite and min delays. An I/O pin with
// an external delay (STA_IO_DELAY) starts or ends paths of its clock like a
// register whose clock arrives at 0 and whose clock-to-output (or setup) is
// that delay, and counts in the clock's figures; other I/O pins are
// unconstrained. Cut edges (cut, cut_by_sta) and
// asynchronous inputs of registers take no part. A sub-domain is one (launch
// clock and edge, latch clock and edge, exception) with its requirement.
//
// Clock pessimism. A launch and a capture of one clock whose clock paths
// share a part of the clock network get that part's late minus early delay
// back, at the corner analysed, in setup and in hold (see
// host/sta/README.md for the exact rule and the tolerance of project
// assignment 312 that bounds what is left uncredited).
//
// After perform_analysis the results are read-only, and every query is safe
// from several threads at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/tdb/tdb_netlist.h"

class CDB_CHIP_DB_ENTRY;
class HDB_OPTION_INTERFACE;

// Project assignment 312: the clock pessimism trade-off tolerance, ps.
constexpr int STA_CCPP_TRADEOFF_TOLERANCE_VARIABLE = 312;
// The tolerance without an assignment (or with a negative one).
constexpr int STA_DEFAULT_CCPP_TRADEOFF_TOLERANCE = 0;

enum STA_ANALYSIS_TYPE
{
    STA_ANALYSIS_SETUP = 1,
    STA_ANALYSIS_HOLD = 2,
};

// Analysis kinds of a timing model handed to the analysis.
enum STA_DO_LONG_OR_SHORT_PATH_ANALYSIS
{
    STA_DO_LONG_PATH_ANALYSIS = 1,
    STA_DO_SHORT_PATH_ANALYSIS = 2,
    STA_DO_LONG_AND_SHORT_PATH_ANALYSIS = 3,
};

// An invalid slack, as the slack records give it.
constexpr int STA_INVALID_SLACK = static_cast<int>(0x80000001u);

struct STA_CLOCK
{
    std::string name;
    // The clock's source node (normally an input pin); -1 for a virtual clock.
    int source_node = -1;
    int period = 10000;  // ps
    int rise = 0;        // waveform: rising and falling edge times in ps
    int fall = 5000;
    int uncertainty = 0;  // ps, taken off setup and added to hold requirements
};

enum STA_EXCEPTION_KIND
{
    STA_EXCEPTION_FALSE_PATH = 0,
    STA_EXCEPTION_MULTICYCLE = 1,
};

// A path exception. Each side matches a path when it names nothing, or names
// the path's clock on that side, or names its start (end) keeper node. A false
// path wins over a multicycle; otherwise the first matching one applies.
struct STA_EXCEPTION
{
    STA_EXCEPTION_KIND kind = STA_EXCEPTION_FALSE_PATH;
    std::vector<int> from_clocks;
    std::vector<int> from_nodes;
    std::vector<int> to_clocks;
    std::vector<int> to_nodes;
    // Multicycle: the setup edge moves by (setup - 1) latch periods, and the
    // hold edge with it, less `hold` latch periods.
    int setup_multiplier = 1;
    int hold_multiplier = 0;
    // A false path under which latency does not matter: registers may be
    // added on it freely.
    bool latency_insensitive = false;
};

// An external delay at an I/O pin node: the pin starts paths (an input) or
// ends them (an output) in the clock's domain, the clock ideal at the pin.
// An input's data arrives `max` (setup) or `min` (hold) after the launch
// edge; an output's is required `max` before the setup latch edge and
// `min` before the hold one. A side without its delay is not timed.
struct STA_IO_DELAY
{
    int node = -1;
    int clock = -1;
    bool output = false;
    bool has_max = false;
    int max = 0;
    bool has_min = false;
    int min = 0;
};

struct STA_CONSTRAINTS
{
    std::vector<STA_CLOCK> clocks;  // the clock id is the index
    std::vector<STA_EXCEPTION> exceptions;
    std::vector<STA_IO_DELAY> io_delays;
};

// One clock-pair sub-domain of one analysis.
struct STA_SUB_DOMAIN
{
    int src_clock = -1;
    bool src_inverted = false;
    int dst_clock = -1;
    bool dst_inverted = false;
    int exception = -1;  // index into the constraints, -1 for none
    bool false_path = false;
    bool multicycle = false;
    // A false path whose exception is latency insensitive, and the source
    // side of that exception (nothing named: every source).
    bool latency_insensitive_false_path = false;
    std::vector<int> exception_from_nodes;
    std::vector<int> exception_from_clocks;
    // Edge times of the worst launch/latch pair, without uncertainty, and the
    // uncertainty the requirement includes.
    int launch = 0;
    int latch = 0;
    int uncertainty = 0;
    // The requirement (setup: latch - launch - uncertainty; hold: latch -
    // launch + uncertainty).
    int requirement = 0;
};

// Per-clock figures of one analysis corner.
struct STA_CLOCK_RESULT
{
    int clock = -1;
    // Worst setup and hold slack over the sub-domains latched by the clock
    // (false paths excluded); TDB_UNCONSTRAINED_SLACK when there are none.
    int setup_wns = TDB_UNCONSTRAINED_SLACK;
    int hold_wns = TDB_UNCONSTRAINED_SLACK;
    // Shortest period the clock's own transfers allow, ps; 0 when no
    // transfer of the clock to itself exists.
    double min_period = 0.0;
    bool has_self_transfer = false;
    // "%.2f MHz", "INF" (the transfers allow any period) or "N/A" (none).
    std::string fmax_text;
};

class STA_TIMER_ENGINE;

// One slack record: one sub-domain through one node or edge.
class STA_SLACK_CALCULATOR_HELPER
{
public:
    STA_SLACK_CALCULATOR_HELPER(const STA_SUB_DOMAIN* sd, int analysis_type, int slack, int arrival, int required,
                                const TDB_CORNER* corner)
        : m_sd(sd),
          m_type(analysis_type),
          m_slack(slack),
          m_arrival(arrival),
          m_required(required),
          m_corner(corner)
    {}

    // The slack in ps for rise (0), fall (1) or both (2, the worse); false
    // paths give TDB_UNCONSTRAINED_SLACK.
    int compute_slack(int transition = 2) const;
    int get_arrival_time() const { return m_arrival; }
    int get_required_time() const { return m_required; }
    int get_analysis_type() const { return m_type; }
    const TDB_CORNER* get_corner() const { return m_corner; }
    // -1 for a pin (no clock).
    int get_src_clock_id() const { return m_sd->src_clock; }
    int get_dst_clock_id() const { return m_sd->dst_clock; }
    bool is_src_clock_inverted() const { return m_sd->src_inverted; }
    bool is_dst_clock_inverted() const { return m_sd->dst_inverted; }
    // Launch and latch edge times of the record; the window is the same for
    // rise (0) and fall (1). With include_uncertainty the latch moves by the
    // uncertainty (earlier for setup, later for hold).
    void get_launch_and_latch_times(int& launch, int& latch, int transition, bool include_uncertainty,
                                    bool reserved = true) const;
    int get_latch_minus_launch_time() const { return m_sd->latch - m_sd->launch; }
    const STA_SUB_DOMAIN& get_sub_domain() const { return *m_sd; }
    // The node the record was read at: the node of a node record, the
    // destination of the edge of an edge record (null when not set).
    const TDB_NODE* get_sta_dst_node() const { return m_dst_node; }
    void set_sta_dst_node(const TDB_NODE* node) { m_dst_node = node; }
    // Its full name; empty without a node.
    std::string get_sta_dst_node_name() const
    {
        std::string name;
        if (m_dst_node != nullptr) m_dst_node->get_string_name(m_dst_node->get_netlist(), name);
        return name;
    }

    bool is_max_skew_constraint() const { return false; }
    bool is_minmax_constraint() const { return false; }
    bool is_datapath_constraint() const { return false; }
    bool is_false_path_constraint() const { return m_sd->false_path; }
    bool is_latency_insensitive_false_path() const { return m_sd->latency_insensitive_false_path; }
    // A latency-insensitive false-path record whose exception's source side
    // covers the source node: names nothing, names the node, or names one of
    // the clocks.
    bool is_src_node_latency_insensitive_false_path(int src_node_id, std::unordered_set<int> clock_ids) const;
    bool is_multicycle_constraint() const { return m_sd->multicycle; }
    bool is_clk_to_clk_exception() const { return false; }

private:
    const STA_SUB_DOMAIN* m_sd;
    int m_type;
    int m_slack;
    int m_arrival;
    int m_required;
    const TDB_CORNER* m_corner;
    const TDB_NODE* m_dst_node = nullptr;
};

class STA_SLACK_CALCULATOR_CALLBACK_BASE
{
public:
    virtual ~STA_SLACK_CALCULATOR_CALLBACK_BASE() = default;
    virtual void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) = 0;
    // The host's test: a record with a valid slack.
    virtual bool is_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) const
    {
        return helper.compute_slack(2) != STA_INVALID_SLACK;
    }
};

// Reads the records of selected analyses (type and corners) of the engine's
// last run. Read-only: any number of threads may iterate at once.
class STA_SLACK_CALCULATOR
{
public:
    explicit STA_SLACK_CALCULATOR(const STA_TIMER_ENGINE* engine) : m_engine(engine) {}

    // Selects analysis type 1 (setup) or 2 (hold) in the given corners. The
    // available analyses are those of the last run that cover them; false
    // when none is.
    template <class CORNER_LIST>
    bool set_analysis_types(unsigned int type, const CORNER_LIST& corners, bool reserved = true)
    {
        std::vector<const TDB_CORNER*> list;
        for (const auto& c : corners) list.push_back(c);
        return l_set_analysis_types(type, list, reserved);
    }
    // The same over timing models: each model stands for its loaded corner
    // of the engine's netlist (TDB_CORNER_MANAGER::get_internal_corner);
    // models that are not loaded are left out.
    bool set_analysis_types(unsigned int type, const std::vector<TDB_TIMING_MODEL>& models, bool reserved = true);
    const std::vector<int>& get_available_analyses() const { return m_analyses; }
    const std::string& get_error_text() const { return m_error; }

    void iterate_over_edge_slacks(STA_SLACK_CALCULATOR_CALLBACK_BASE& cb, const TDB_EDGE* edge) const;
    void iterate_over_node_slacks(STA_SLACK_CALCULATOR_CALLBACK_BASE& cb, const TDB_NODE* node, bool reserved1 = false,
                                  bool reserved2 = true) const;
    // Worst slack of the selected analyses (false paths excluded);
    // TDB_UNCONSTRAINED_SLACK when none.
    int get_slack_for_edge(const TDB_EDGE* edge, bool reserved = true) const;
    int get_slack_for_node(const TDB_NODE* node) const;

private:
    bool l_set_analysis_types(unsigned int type, const std::vector<const TDB_CORNER*>& corners, bool);

    const STA_TIMER_ENGINE* m_engine;
    std::vector<int> m_analyses;  // indexes of the engine's analyses
    std::string m_error;
};

// A register's clock as it arrives (one entry per clock and polarity).
struct STA_REG_CLOCK
{
    int clock;
    bool inverted;
    int late;   // max clock-network delay
    int early;  // min clock-network delay
};

class STA_TIMER_ENGINE
{
public:
    STA_TIMER_ENGINE(TDB_NETLIST* netlist, STA_CONSTRAINTS constraints);
    ~STA_TIMER_ENGINE();
    STA_TIMER_ENGINE(const STA_TIMER_ENGINE&) = delete;
    STA_TIMER_ENGINE& operator=(const STA_TIMER_ENGINE&) = delete;

    TDB_NETLIST* get_netlist() const { return m_netlist; }
    const STA_CONSTRAINTS& get_constraints() const { return m_constraints; }
    STA_CONSTRAINTS& constraints() { return m_constraints; }
    // New constraints; the next analysis prepares its graph again (clock
    // networks follow the clock sources).
    void set_constraints(STA_CONSTRAINTS constraints)
    {
        m_constraints = std::move(constraints);
        m_prepare_graph_next = true;
    }

    // Full analysis of the types (1 setup, 2 hold, 3 both) in the corners
    // (all corners when empty). Writes every edge's worst setup slack over
    // the corners (TDB_UNCONSTRAINED_SLACK when none) and may mark loop edges
    // cut_by_sta. Returns false, with get_error_text(), when set_fail_next
    // asked for it.
    bool perform_analysis(unsigned int types, const std::vector<const TDB_CORNER*>& corners = {});
    const std::string& get_error_text() const { return m_error; }
    void set_fail_next(const std::string& error) { m_fail_next = error; }
    // What the runs keep: every record (the default), or, for a caller that
    // reads nothing but get_clock_results, only the per-clock results and
    // sub-domains. The clock results and the slacks written to the edges
    // are the same either way; without records, any record query of a run
    // (get_analysis, the slack calculator, incremental updates) is an
    // internal error.
    void set_keep_records(bool keep) { m_keep_records = keep; }
    bool get_keep_records() const { return m_keep_records; }
    // For a netlist whose atoms go before its analyses: the engine keeps
    // what the analysis reads of them (which cells hold a flip-flop, and a
    // bypassed one; keep_atom_facts, done once) and the netlist forgets them
    // (TDB_NETLIST::forget_atoms). Atom edits are not seen from then on.
    // Once the facts are kept, the netlist's forgetting reads no atom: the
    // atoms may go meanwhile.
    void keep_atom_facts();
    void forget_atoms();
    // Types covered by the last run.
    unsigned int get_last_analysis_types() const { return m_last_types; }
    // Whether the last run's results still describe the netlist: it has
    // not been edited (structure or delays) since, and no new constraints
    // wait.
    bool is_last_analysis_current() const;

    std::unique_ptr<STA_SLACK_CALCULATOR> create_slack_calculator() const
    {
        return std::make_unique<STA_SLACK_CALCULATOR>(this);
    }

    // --- Incremental updates (sta_incremental.cpp) ---------------------------------------
    // Nodes touched by the last incremental update: a range of entries (node
    // ids, ascending) and the map from an entry to its node.
    class AFFECTED_NODES
    {
    public:
        AFFECTED_NODES(const std::vector<int>* ids, const TDB_NETLIST* netlist) : m_ids(ids), m_netlist(netlist) {}
        std::vector<int>::const_iterator begin() const { return m_ids->begin(); }
        std::vector<int>::const_iterator end() const { return m_ids->end(); }
        size_t size() const { return m_ids->size(); }
        // Null for a node deleted since the update.
        TDB_NODE* to_node(int entry) const { return m_netlist->get_node(entry); }

    private:
        const std::vector<int>* m_ids;
        const TDB_NETLIST* m_netlist;
    };
    // The two steps of an incremental update, called one after the other.
    // The first takes in the netlist edits made since the last analysis; the
    // second re-analyses the last run's types and corners and records as
    // affected the keepers whose slack records changed (a capturing keeper
    // as an endpoint, a launching one as a startpoint; a register may be
    // both). Afterwards the slacks are those a full analysis would give.
    // Without a previous run (or after a failed one) the second step is a
    // full analysis of both types that reports every keeper; it returns what
    // perform_analysis returns.
    void incremental_update_netlist();
    bool incremental_update_slacks();
    AFFECTED_NODES get_endpoints_affected_by_last_incremental_update() const
    {
        return AFFECTED_NODES(&m_affected_endpoints, m_netlist);
    }
    AFFECTED_NODES get_startpoints_affected_by_last_incremental_update() const
    {
        return AFFECTED_NODES(&m_affected_startpoints, m_netlist);
    }
    // Diagnostic: posts "affected endpoint %d %s" per affected endpoint to
    // the host debug channel "STA" at level 2.
    void dump_affected_endpoints() const;
    // Host side: replaces the two affected lists (ids need not be keepers).
    void set_affected_nodes(const std::vector<int>& endpoints, const std::vector<int>& startpoints)
    {
        m_affected_endpoints = endpoints;
        m_affected_startpoints = startpoints;
    }
    // The corners of the last run (empty: all).
    const std::vector<const TDB_CORNER*>& get_last_analysis_corners() const { return m_last_corners; }

    // One analysis: a type in a corner. get_analysis hands out its records:
    // the run must have kept them.
    struct ANALYSIS;
    int get_num_analyses() const;
    const ANALYSIS& get_analysis(int index) const;
    // -1 when the last run did not cover it.
    int find_analysis(int type, const TDB_CORNER* corner) const;
    int get_analysis_type(int index) const;
    const TDB_CORNER* get_analysis_corner(int index) const;
    const std::vector<STA_SUB_DOMAIN>& get_sub_domains(int index) const;
    const std::vector<STA_CLOCK_RESULT>& get_clock_results(int index) const;
    // Calls f(sub-domain, slack, arrival, required) for each record.
    template <class F>
    void for_each_edge_record(int index, int edge_id, F&& f) const;
    template <class F>
    void for_each_node_record(int index, int node_id, F&& f) const;

    // Clock queries (read-only, thread-safe).
    bool is_node_in_clock_network(int node_id) const;
    std::vector<STA_REG_CLOCK> get_register_clocks(int node_id, const TDB_CORNER* corner) const;
    // Ids of the clocks whose network holds the node (sorted).
    std::vector<int> get_network_clocks(int node_id) const;
    // The clock pessimism the last run credited to paths of the sub-domain
    // from `launch_node` to `capture_node` in the corner; 0 for an I/O pin
    // or a corner the run did not cover.
    int get_clock_pessimism(int launch_node, int capture_node, const STA_SUB_DOMAIN& sd,
                            const TDB_CORNER* corner) const;
    // The tolerance the last run used (assignment 312, else the default).
    int get_ccpp_tolerance() const { return m_ccpp_tolerance; }
    int find_clock(const std::string& name) const;

    // The shortest register-to-register setup path period of a clock
    // transfer, as used for fmax: (requirement - slack) * period / requirement.
    static std::string format_fmax(double min_period_ps, bool has_self_transfer);

private:
    struct GRAPH;
    // The incremental updates (and the runs they make) keep their parallel
    // loops on at most this many threads: their passes are short, and more
    // workers spend more time waking and spinning between them than they
    // save.
    static constexpr int MAX_THREADS = 4;
    void l_incremental_update_netlist();
    bool l_incremental_update_slacks();
    // perform_analysis, with `beside` (when set) at once with the write of
    // the edges' slacks, after the corners' analyses.
    bool l_perform_analysis(unsigned int types, const std::vector<const TDB_CORNER*>& corners,
                            const std::function<void()>& beside);
    // Each edge's worst setup slack over the last run's corners, into the
    // netlist's edges.
    void l_write_worst_slacks();
    // Structure and delays; l_refresh_delays re-reads only the delays (the
    // clock arrivals built from edge delays; the data delays are read by the
    // next run) into a prepared graph.
    void l_prepare_graph();
    void l_refresh_delays(GRAPH& g) const;
    // The corners' data delays into the graph: the maximum, the minimum or
    // both.
    void l_read_delays(GRAPH& g, const std::vector<int>& corners, bool with_max, bool with_min) const;
    // Whether the prepared structure still matches the netlist and clocks.
    bool l_same_shape(const GRAPH& g) const;
    // work: the graph's work arrays to use (0: the first corner's).
    void l_analyze_corner(int corner, unsigned int types, size_t work, std::vector<std::unique_ptr<ANALYSIS>>& spare,
                          std::vector<std::unique_ptr<ANALYSIS>>& out);
    // The clock pessimism points of one corner (see the README), on the
    // clock trees' shape (l_credit_shape, the same in every corner).
    void l_credit_shape(GRAPH& g) const;
    void l_clock_credit(GRAPH& g, int corner) const;
    // The registers that launch and capture, with what the corners' start
    // and end groups share (GRAPH::reg_facts).
    void l_register_facts(GRAPH& g) const;
    // The analysis, records kept or not.
    const ANALYSIS& l_analysis(int index) const;

    TDB_NETLIST* m_netlist;
    STA_CONSTRAINTS m_constraints;
    std::unique_ptr<GRAPH> m_graph;
    std::vector<std::unique_ptr<ANALYSIS>> m_analyses;
    unsigned int m_last_types = 0;
    bool m_keep_records = true;
    // Once the atoms are forgotten, per cell id: FF_CELL, with FF_BYPASSED.
    static constexpr unsigned char FF_CELL = 1, FF_BYPASSED = 2;
    std::vector<unsigned char> m_ff_cells;
    bool m_atoms_forgotten = false;
    unsigned char l_ff_state(const TDB_NETLIST_CELL* cell) const;
    // Once the atoms are forgotten, per edge id: 1 when the edge's leaf hop
    // is the leaf of its own sink term.
    std::vector<unsigned char> m_own_leaf_edges;
    bool l_carries_own_leaf(const TDB_EDGE* e, int leaf) const;
    std::string m_error;
    std::string m_fail_next;
    int m_ccpp_tolerance = STA_DEFAULT_CCPP_TRADEOFF_TOLERANCE;
    // Incremental updates.
    std::vector<const TDB_CORNER*> m_last_corners;
    std::vector<std::uint64_t> m_pending_signatures;  // per node id, taken by the first step
    bool m_has_pending_signatures = false;
    // The first step may leave the signing to the second: the records are
    // then those of the current run, and m_pending_present says which node
    // ids count. The second step signs only the keepers; any other run
    // before it signs every node first.
    bool m_pending_deferred = false;
    std::vector<unsigned char> m_pending_present;
    bool m_prepare_graph_next = false;  // set by set_constraints
    // Set by incremental_update_netlist: the next run checks the structure
    // against the netlist and prepares it again only when it differs.
    bool m_check_shape_next = false;
    // Runs started; the signatures of the current run's records, when taken.
    std::uint64_t m_run_serial = 0;
    std::uint64_t m_signed_run = 0;  // 0: none
    // The node ids present when the current run's records were signed, and
    // the keepers signed then (ascending) with their signatures.
    std::vector<unsigned char> m_signed_present;
    std::vector<int> m_signed_keepers;
    std::vector<std::uint64_t> m_signed_keeper_sigs;
    // Set by the first step when the current run's keepers were signed: the
    // second step takes those signatures again.
    bool m_pending_from_signed = false;
    std::vector<int> m_affected_endpoints;
    std::vector<int> m_affected_startpoints;
    // One signature of its slack records per node id (0: none); only the
    // ids that `present` marks count.
    std::vector<std::uint64_t> l_node_signatures(const std::vector<unsigned char>& present) const;
    // The same signatures for the listed ids alone (distinct), into sig (sized for
    // every id; the other entries stay as they are).
    void l_sign_nodes(const std::vector<int>& ids, const std::vector<unsigned char>& present,
                      std::vector<std::uint64_t>& sig) const;
    // l_sign_nodes' signature parts of each analysis's sub-domains.
    std::vector<std::vector<std::uint64_t>> l_sign_bases() const;
    // l_sign_nodes' part of one analysis for the nodes [first, last).
    static void l_sign_range(const ANALYSIS& an, const std::vector<std::uint64_t>& bases, const int* first,
                             const int* last, const std::vector<unsigned char>& present,
                             std::vector<std::uint64_t>& sig);
    std::vector<unsigned char> l_present_nodes() const;
    // Signs every node for the deferred first step.
    void l_take_pending_signatures();
};

// Record values over ids: 16 bits each while every value fits, else 32 (the
// whole array widens at the first value that does not fit). The two slack
// markers, STA_INVALID_SLACK and TDB_UNCONSTRAINED_SLACK, have 16-bit codes
// of their own. Only some runs of ids may be stored: the ids outside them
// hold the value the array was filled with, so that a sub-domain's records
// take room for the parts of the netlist its paths cover, not for all of it
// (nor for the stretches between those parts).
class STA_RECORD_VALUES
{
public:
    static constexpr std::int16_t NARROW_INVALID = INT16_MAX;
    static constexpr std::int16_t NARROW_UNCONSTRAINED = INT16_MAX - 1;
    // A stretch of at least this many fill values between stored ids splits
    // the stored ids into two runs.
    static constexpr size_t SPLIT_GAP = 1024;
    // Whether v is a plain value of the 16-bit form.
    static bool fits_narrow(int v) { return v >= INT16_MIN && v < NARROW_UNCONSTRAINED; }
    static int decode(std::int16_t c)
    {
        return c == NARROW_INVALID ? STA_INVALID_SLACK : c == NARROW_UNCONSTRAINED ? TDB_UNCONSTRAINED_SLACK : c;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    bool is_wide() const { return m_is_wide; }
    int operator[](size_t i) const
    {
        size_t k = i - m_first;  // wraps below the window
        if (k >= m_stored || (!m_runs.empty() && !l_stored_at(i, k))) return m_fill;
        return m_is_wide ? m_wide[k] : decode(m_narrow[k]);
    }
    // `count` values, all v; 16 bits wide unless asked for 32 or v needs it.
    void assign(size_t count, int v, bool wide = false);
    // The same, storing only the ids of `runs` (ascending, disjoint
    // [first, last) ranges, none empty).
    void assign_runs(size_t count, int v, const std::vector<std::pair<size_t, size_t>>& runs, bool wide = false);
    // The values of other's ids [first, last) as ids from 0: its stored runs
    // there, in its width, its fill value elsewhere.
    void assign_slice(const STA_RECORD_VALUES& other, size_t first, size_t last);
    // No values, and no memory.
    void release();
    void set(size_t i, int v)
    {
        size_t k = i - m_first;
        if (k >= m_stored || (!m_runs.empty() && !l_stored_at(i, k))) {
            expand();
            k = i;
        }
        if (!m_is_wide) {
            if (fits_narrow(v)) {
                m_narrow[k] = static_cast<std::int16_t>(v);
                return;
            }
            if (v == STA_INVALID_SLACK || v == TDB_UNCONSTRAINED_SLACK) {
                m_narrow[k] = v == STA_INVALID_SLACK ? NARROW_INVALID : NARROW_UNCONSTRAINED;
                return;
            }
            widen();
        }
        m_wide[k] = v;
    }
    // To 32 bits, keeping the values.
    void widen();
    // The storage of every id, in the width in use (null for the other);
    // the array is first made whole again.
    std::int16_t* narrow_data()
    {
        expand();
        return m_is_wide ? nullptr : m_narrow.data();
    }
    int* wide_data()
    {
        expand();
        return m_is_wide ? m_wide.data() : nullptr;
    }
    // The storage of the stored id i, in the width in use (null for the
    // other, and when i is not stored): the ids after it to the end of its
    // run follow it.
    std::int16_t* narrow_from(size_t i)
    {
        size_t k = 0;
        return !m_is_wide && l_storage_of(i, k) ? m_narrow.data() + k : nullptr;
    }
    int* wide_from(size_t i)
    {
        size_t k = 0;
        return m_is_wide && l_storage_of(i, k) ? m_wide.data() + k : nullptr;
    }
    // The window [window_first(), window_last()) from the first stored id
    // to the last; ids in it between two runs are not stored.
    size_t window_first() const { return m_first; }
    size_t window_last() const { return m_first + m_stored; }
    // Calls f(first, last) for each stored run [first, last), ascending.
    template <class F>
    void for_each_stored_run(F&& f) const
    {
        if (m_runs.empty()) {
            if (m_stored > 0) f(m_first, m_first + m_stored);
            return;
        }
        for (const RUN& r : m_runs) f(r.first, r.last);
    }
    // Whether some stored run meets the ids [lo, hi] (hi included).
    bool stores_any_in(size_t lo, size_t hi) const
    {
        if (m_stored == 0 || hi < m_first || lo >= m_first + m_stored) return false;
        return m_runs.empty() || l_run_in(lo, hi);
    }
    // Keeps only ids [first, last); the others must hold the fill value.
    void keep_window(size_t first, size_t last);
    // Keeps only the ids that `other` stores; the others must hold the fill
    // value.
    void keep_runs_of(const STA_RECORD_VALUES& other);
    // Keeps only the runs of ids that hold another value than the fill value,
    // a run ending where at least SPLIT_GAP fill values follow (none when all
    // hold it).
    void keep_filled_window();
    // All ids stored again.
    void expand();
    // Calls f(i) for each i whose value is not STA_INVALID_SLACK, ascending.
    template <class F>
    void for_each_valid(F&& f) const
    {
        if (m_fill != STA_INVALID_SLACK && (m_stored < m_size || !m_runs.empty())) {
            for (size_t i = 0; i < m_size; ++i)
                if ((*this)[i] != STA_INVALID_SLACK) f(i);
            return;
        }
        l_for_each_stored([&](size_t first, size_t count, size_t at) {
            if (m_is_wide) {
                for (size_t k = 0; k < count; ++k)
                    if (m_wide[at + k] != STA_INVALID_SLACK) f(first + k);
            } else {
                for (size_t k = 0; k < count; ++k)
                    if (m_narrow[at + k] != NARROW_INVALID) f(first + k);
            }
        });
    }
    // Lowers w[i] to value at[i] where that is below it, for i < count,
    // passing over at[i] < 0 and STA_INVALID_SLACK.
    void lower_at(int* w, const int* at, size_t count) const;
    // Whether ids outside the stored runs hold a plain value (one that may
    // lower a slack).
    bool fill_lowers() const
    {
        return (m_stored < m_size || !m_runs.empty()) && m_fill != STA_INVALID_SLACK &&
               m_fill != TDB_UNCONSTRAINED_SLACK;
    }
    // Calls f(id, value) for each stored id in [lo, hi), ascending.
    template <class F>
    void for_each_stored_in(size_t lo, size_t hi, F&& f) const
    {
        l_for_each_stored([&](size_t first, size_t count, size_t at) {
            const size_t b = std::max(lo, first), e = std::min(hi, first + count);
            for (size_t i = b; i < e; ++i) f(i, m_is_wide ? m_wide[at + (i - first)] : decode(m_narrow[at + (i - first)]));
        });
    }

private:
    // Stored ids [first, last) at storage index at + (id - first).
    struct RUN
    {
        size_t first;
        size_t last;
        size_t at;
    };
    // Whether id i is stored, and then its storage index in k.
    bool l_stored_at(size_t i, size_t& k) const;
    bool l_storage_of(size_t i, size_t& k) const
    {
        k = i - m_first;
        return k < m_stored && (m_runs.empty() || l_stored_at(i, k));
    }
    // Whether a run meets [lo, hi], which meets the window.
    bool l_run_in(size_t lo, size_t hi) const;
    // Calls f(first id, count, storage index) for each stored run.
    template <class F>
    void l_for_each_stored(F&& f) const
    {
        if (m_runs.empty()) {
            if (m_stored > 0) f(m_first, m_stored, size_t{0});
            return;
        }
        for (const RUN& r : m_runs) f(r.first, r.last - r.first, r.at);
    }
    // Keeps the stored ids in `ranges` (ascending, disjoint [first, last)).
    void l_keep_ranges(const std::vector<std::pair<size_t, size_t>>& ranges);
    std::int16_t l_fill_code() const;

    std::vector<std::int16_t> m_narrow;
    std::vector<int> m_wide;
    size_t m_size = 0;
    // The window: ids [m_first, m_first + m_stored) hold the stored runs;
    // the others hold m_fill. With one run (m_runs empty) the storage is
    // the window in id order; with several, the runs one after another.
    size_t m_first = 0;
    size_t m_stored = 0;
    std::vector<RUN> m_runs;
    int m_fill = 0;
    bool m_is_wide = false;
};

// One analysis' stored results: sub-domains, and per sub-domain its slack
// records over the graph's fan-out entries and over positions.
struct STA_TIMER_ENGINE::ANALYSIS
{
    // One sub-domain's edge records by fan-out entry (slack STA_INVALID_SLACK
    // where there is none); edge_entry maps an edge id to its entry.
    struct RECORDS
    {
        STA_RECORD_VALUES slack;
    };
    // One sub-domain's node records. The slack of a combinational node is
    // the worst of its data fan-outs' edge records (the worst path through
    // the node leaves it along one of them), so only the keepers keep theirs.
    struct NODE_RECORDS
    {
        STA_RECORD_VALUES arrival;  // over positions (position_of)
        // False paths only: elsewhere the required time is the arrival plus
        // the slack (setup), less it (hold).
        STA_RECORD_VALUES required;
        STA_RECORD_VALUES keeper_slack;  // over the keepers, ids ascending
    };

    int type = 0;
    const TDB_CORNER* corner = nullptr;
    // False when the run kept no records: edges and nodes are empty.
    bool has_records = true;
    // The structure the records were made on.
    const GRAPH* graph = nullptr;
    std::vector<STA_SUB_DOMAIN> sub_domains;
    std::vector<STA_CLOCK_RESULT> clocks;
    // [sub-domain]: slack per edge, where a path of the sub-domain uses it.
    std::vector<RECORDS> edges;
    // [sub-domain]: the worst path through each node (for a keeper: the
    // worse of the paths ending and starting there), with its arrival and
    // required times.
    std::vector<NODE_RECORDS> nodes;
    // With at least INDEXED_SUB_DOMAINS sub-domains, the sub-domains with a
    // record at each fan-out entry and at each position, ascending, so that
    // a reader of one edge or node visits those alone: entry k's are
    // entry_sd[entry_sd_off[k] .. entry_sd_off[k + 1]), position p's are
    // pos_sd[pos_sd_off[p] .. pos_sd_off[p + 1]). Empty with fewer.
    static constexpr size_t INDEXED_SUB_DOMAINS = 16;
    std::vector<int> entry_sd_off, entry_sd, pos_sd_off, pos_sd;
    // Builds the index above from the records (or clears it).
    void index_records();

    // The fan-out entry of edge id in the records, -1 for none.
    int edge_entry(int edge_id) const;
    // The edge ids the records were made over: [0, num_edge_ids()).
    int num_edge_ids() const;
    // The entry of each edge id when the graph keeps them (null otherwise).
    const int* edge_entry_map() const;
    // The index of edge id's record in sub-domain sd, -1 for none.
    int find_edge_record(size_t sd, int edge_id) const
    {
        const int k = edge_entry(edge_id);
        return k < 0 || edges[sd].slack[static_cast<size_t>(k)] == STA_INVALID_SLACK ? -1 : k;
    }
    // The entries of edge ids [first, first + count) (-1 for none) into out.
    void edge_entries(int first, int count, int* out) const;
    // Calls f(edge id, index) for each edge record of sub-domain sd, ids
    // ascending.
    template <class F>
    void for_each_edge_record(size_t sd, F&& f) const
    {
        const STA_RECORD_VALUES& slack = edges[sd].slack;
        if (const int* const map = edge_entry_map()) {
            for (int id = 0, n = num_edge_ids(); id < n; ++id) {
                const int k = map[id];
                if (k >= 0 && slack[static_cast<size_t>(k)] != STA_INVALID_SLACK) f(id, k);
            }
            return;
        }
        constexpr int block = 1 << 14;
        std::vector<int> at;
        for (int base = 0, n = num_edge_ids(); base < n; base += block) {
            const int count = std::min(block, n - base);
            at.resize(static_cast<size_t>(count));
            edge_entries(base, count, at.data());
            for (int i = 0; i < count; ++i) {
                const int k = at[static_cast<size_t>(i)];
                if (k >= 0 && slack[static_cast<size_t>(k)] != STA_INVALID_SLACK) f(base + i, k);
            }
        }
    }
    // The slack of node id's record in sub-domain sd; STA_INVALID_SLACK for
    // none.
    int node_slack(size_t sd, int id) const;
    // The same by the node's position in the structure (position_of).
    int node_slack_at(size_t sd, int position) const;
    // Node id's position, -1 for none.
    int position_of(int id) const;
    // The nodes with a record in sub-domain sd and their slacks:
    // combinational nodes in analysis order, then the keepers.
    void node_slacks(size_t sd, std::vector<std::pair<int, int>>& out) const;
    // The arrival and the required time (of that slack) of the record at
    // a position in sub-domain sd.
    int arrival_at(size_t sd, int position) const { return nodes[sd].arrival[static_cast<size_t>(position)]; }
    int required_at(size_t sd, int position, int slack) const
    {
        const NODE_RECORDS& r = nodes[sd];
        const size_t i = static_cast<size_t>(position);
        if (!r.required.empty()) return r.required[i];
        const long long s = slack;
        return static_cast<int>(r.arrival[i] + (type == STA_ANALYSIS_HOLD ? -s : s));
    }
};

template <class F>
void STA_TIMER_ENGINE::for_each_edge_record(int index, int edge_id, F&& f) const
{
    const ANALYSIS& a = get_analysis(index);
    const int k = a.edge_entry(edge_id);
    if (k < 0) return;
    if (!a.entry_sd_off.empty()) {
        const size_t at = static_cast<size_t>(k);
        for (int i = a.entry_sd_off[at], end = a.entry_sd_off[at + 1]; i < end; ++i) {
            const size_t sd = static_cast<size_t>(a.entry_sd[static_cast<size_t>(i)]);
            f(a.sub_domains[sd], a.edges[sd].slack[at], 0, 0);
        }
        return;
    }
    for (size_t sd = 0; sd < a.sub_domains.size(); ++sd) {
        const int slack = a.edges[sd].slack[static_cast<size_t>(k)];
        if (slack != STA_INVALID_SLACK) f(a.sub_domains[sd], slack, 0, 0);
    }
}

template <class F>
void STA_TIMER_ENGINE::for_each_node_record(int index, int node_id, F&& f) const
{
    const ANALYSIS& a = get_analysis(index);
    const int p = a.position_of(node_id);
    if (p < 0) return;
    if (!a.pos_sd_off.empty()) {
        const size_t at = static_cast<size_t>(p);
        for (int i = a.pos_sd_off[at], end = a.pos_sd_off[at + 1]; i < end; ++i) {
            const size_t sd = static_cast<size_t>(a.pos_sd[static_cast<size_t>(i)]);
            const int slack = a.node_slack_at(sd, p);
            f(a.sub_domains[sd], slack, a.arrival_at(sd, p), a.required_at(sd, p, slack));
        }
        return;
    }
    for (size_t sd = 0; sd < a.sub_domains.size(); ++sd) {
        const int slack = a.node_slack_at(sd, p);
        if (slack == STA_INVALID_SLACK) continue;
        f(a.sub_domains[sd], slack, a.arrival_at(sd, p), a.required_at(sd, p, slack));
    }
}

// The host's timing database manager: the netlist and engine of the design
// that is open.
class STA_CLOCK_UTIL;

class STA_DB_MGR
{
public:
    STA_DB_MGR();
    ~STA_DB_MGR();
    TDB_NETLIST* get_tdb_netlist() const { return m_netlist; }
    STA_TIMER_ENGINE* get_timer_engine() const { return m_engine; }
    // Host side: install (or clear with nulls) the current netlist and engine.
    void set_current(TDB_NETLIST* netlist, STA_TIMER_ENGINE* engine);
    std::unique_ptr<STA_SLACK_CALCULATOR> create_slack_calculator() const;
    const STA_CLOCK_UTIL* get_clock_util() const { return m_clock_util.get(); }
    // Whether the analysis can update the node's timing incrementally after
    // an edit; true unless the host said otherwise.
    bool is_node_updatable_incrementally(const TDB_NODE* node) const;

    // Host side: marks a node of the current netlist as not updatable
    // (cleared by set_current).
    void set_node_updatable_incrementally(int node_id, bool on);
    // Readies the per-node tables for a phase of concurrent queries (nothing
    // is resized or built lazily afterwards until the next host edit).
    // `reserved` must be 0.
    void prepare_for_parallel_queries(int reserved);

    // The database entry of the compile point whose atom netlist the current
    // netlist models (null: none); the timing services around a rebuild
    // read their atom netlist from it (sta_rebuild.cpp).
    void set_db_entry(CDB_CHIP_DB_ENTRY* entry) { m_db_entry = entry; }
    CDB_CHIP_DB_ENTRY* get_db_entry() const { return m_db_entry; }

    // Host side, for the services around a rebuild (sta_rebuild.cpp):
    // who keeps the engines they make (an empty function: this manager
    // keeps them), and where the design's constraints for a netlist come
    // from (none: an engine is made without constraints).
    using ENGINE_HOLDER = std::function<void(std::unique_ptr<STA_TIMER_ENGINE>)>;
    void set_engine_holder(ENGINE_HOLDER holder) { m_engine_holder = std::move(holder); }
    // Host side: the project's assignments, which the analysis reads
    // (assignment 312); null for none.
    void set_option_interface(const HDB_OPTION_INTERFACE* options) { m_options = options; }
    const HDB_OPTION_INTERFACE* get_option_interface() const { return m_options; }
    using CONSTRAINTS_SOURCE = std::function<STA_CONSTRAINTS(const TDB_NETLIST&)>;
    void set_constraints_source(CONSTRAINTS_SOURCE source) { m_constraints_source = std::move(source); }
    const CONSTRAINTS_SOURCE& get_constraints_source() const { return m_constraints_source; }
    // Host side: what reads a user's constraints file into the design (the
    // source above then gives them); it throws a std::exception whose text
    // names the file and line on bad input, leaving the design as it was.
    using SDC_READER = std::function<void(const std::string& path)>;
    void set_sdc_reader(SDC_READER reader) { m_sdc_reader = std::move(reader); }
    const SDC_READER& get_sdc_reader() const { return m_sdc_reader; }
    // Makes the engine current for the current netlist and hands it to the
    // holder; null deletes the current engine.
    void install_timer_engine(std::unique_ptr<STA_TIMER_ENGINE> engine);

private:
    TDB_NETLIST* m_netlist = nullptr;
    STA_TIMER_ENGINE* m_engine = nullptr;
    CDB_CHIP_DB_ENTRY* m_db_entry = nullptr;
    const HDB_OPTION_INTERFACE* m_options = nullptr;
    ENGINE_HOLDER m_engine_holder;
    CONSTRAINTS_SOURCE m_constraints_source;
    SDC_READER m_sdc_reader;
    std::unique_ptr<STA_TIMER_ENGINE> m_owned_engine;
    std::unique_ptr<STA_CLOCK_UTIL> m_clock_util;
    std::vector<char> m_not_updatable;
};

STA_DB_MGR* sta_get_db_mgr();
// The current netlist's current corner (null when no netlist is open).
TDB_CORNER* sta_get_current_tdb_corner();
bool sta_is_node_in_clock_network(const TDB_NODE* node);
// Whether the node is the source node of a clock of the current engine's
// constraints; reads only, so safe from several threads.
bool sta_is_clock_source_thread_safe(const TDB_NODE* node);
// Whether every timing path through the node belongs to the default clock
// sub-domain: no record of the current engine's last run lies in a sub-domain
// with an exception (false path or multicycle). True without an engine.
bool is_node_only_in_default_subdomain(const TDB_NODE* node, bool reserved = true);

// Breaks combinational loops: a depth-first walk from every node in id order,
// following fan-outs in list order and never through a keeper, marks each
// edge that closes a loop with `flag` (and the walk then ignores it). Edges
// already cut are ignored. Returns the ids of the edges it marked, in order.
std::vector<int> sta_break_combinational_loops(TDB_NETLIST* netlist, unsigned int flag);

// Timing services around a rebuild of the timing netlist (sta_rebuild.cpp).
class CMP_FACADE;
class CDB_ATOM_NETLIST;
// Deletes the current timing engine; the netlist stays.
void sta_delete_timing_structures();
// Drops the current timing engine before an edit of the netlist; the
// netlist stays. The flag is the host's and is not used.
void sta_reset_timing_structures(bool reserved);
// A new engine for the current netlist with the design's constraints.
void sta_initialize_after_tdb_build(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist);
// Updates the current netlist for the constraints just read: breaks
// combinational loops again, and makes the edits queued with
// sta_queue_netlist_edit_after_read_sdc (observers hear of each). Usage
// mode 0 is the only one; the last flag is the host's and is not used.
void sta_update_tdb_netlist_after_read_sdc(bool full_update, int usage_mode, bool reserved);
// Host side: an edit the next update after "read_sdc" makes, by node ids:
// adds the edge src -> dst (of the fan-in type) or deletes it.
void sta_queue_netlist_edit_after_read_sdc(bool add, int src_node, int dst_node,
                                           TDB_EDGE_FANIN_TYPE type = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);

// Clock sources and clock-network nodes of the current engine's last run.
struct STA_TDC_CLOCK_INTERFACE
{
    // True when the node is on a clock network. With a list, the ids of the
    // clocks that drive it are appended.
    static bool has_a_clock(const TDB_NODE* node, std::vector<int>* clock_ids = nullptr);
};

// The timing engine's tests of slack records for timing-driven compilation.
struct STA_KX2
{
    // A record with a valid slack that is not a false path.
    static bool is_valid_slack_for_tdc(const STA_SLACK_CALCULATOR_HELPER& helper)
    {
        return !helper.is_false_path_constraint() && helper.compute_slack(2) != STA_INVALID_SLACK;
    }
};

// Which clocks clock a register, and each clock's self-transfer requirement.
class STA_CLOCK_UTIL
{
public:
    explicit STA_CLOCK_UTIL(const STA_TIMER_ENGINE* engine) : m_engine(engine) {}
    // Sorted ids of the clocks reaching the node through its clock fan-in;
    // for an I/O pin, the clocks of its external delays.
    std::vector<int> get_clock_ids(const TDB_NODE* node) const;
    // Every clock id of the analysis, ascending (empty without an engine).
    std::vector<int> get_all_clock_ids() const;
    // The earliest (min) and latest (max) arrival of the clock at the node in
    // the netlist's current corner, over both polarities: a register's clock
    // entries of the analysis, 0 at an I/O pin with an external delay of the
    // clock (ideal there). Both STA_INVALID_SLACK (0x80000001) when the clock
    // does not reach the node.
    void get_min_max_clock_delay(const TDB_NODE* node, int clock, int& min, int& max) const;
    // The period of the clock (its transfer to itself), ps; -1 for a bad id.
    int get_self_transfer_requirement(int clock_id) const;
    // The clock's name; empty for an id the constraints do not hold
    // (sta_clock_names.cpp).
    std::string get_clock_name(int clock_id) const;

private:
    const STA_TIMER_ENGINE* m_engine;
};

// The clock utility of the current engine (null when none is open).
const STA_CLOCK_UTIL* tdc_get_clock_util();
