#include "host/sta/sta_paths.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"

namespace {

constexpr int l_none = INT_MIN;

// The delays as the analysis reads them: the larger of rise and fall for
// setup, the smaller for hold.
int l_edge_delay(const TDB_EDGE* e, const TDB_CORNER* corner, bool hold)
{
    int max_rise, min_rise, max_fall, min_fall;
    e->get_4_delays(max_rise, min_rise, max_fall, min_fall, corner);
    if (!hold) {
        const bool r = max_rise != TDB_MISSING_DELAY, f = max_fall != TDB_MISSING_DELAY;
        return r && f ? std::max(max_rise, max_fall) : r ? max_rise : f ? max_fall : 0;
    }
    const bool r = min_rise != TDB_MISSING_DELAY, f = min_fall != TDB_MISSING_DELAY;
    return r && f ? std::min(min_rise, min_fall) : r ? min_rise : f ? min_fall : 0;
}

// Whether a data path may take the edge into dst: no cut edge, and only a
// synchronous fan-in of a register.
bool l_is_data_edge(const TDB_EDGE* e, const TDB_NODE* dst)
{
    if (e->is_cut()) return false;
    return !dst->is_reg_or_latch() || e->get_fanin_type() == TDB_EDGE_FANIN_TYPE_SYNCH;
}

bool l_contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The exception of a path from src (launched by src_clock) to dst, false
// paths first, as the analysis chooses it; -1 for none.
int l_exception(const std::vector<STA_EXCEPTION>& exceptions, int src_clock, int src, int dst_clock, int dst)
{
    for (int pass = 0; pass < 2; ++pass)
        for (size_t x = 0; x < exceptions.size(); ++x) {
            const STA_EXCEPTION& ex = exceptions[x];
            if ((pass == 0) != (ex.kind == STA_EXCEPTION_FALSE_PATH)) continue;
            const bool from = (ex.from_clocks.empty() && ex.from_nodes.empty()) ||
                              l_contains(ex.from_clocks, src_clock) || l_contains(ex.from_nodes, src);
            const bool to = (ex.to_clocks.empty() && ex.to_nodes.empty()) || l_contains(ex.to_clocks, dst_clock) ||
                            l_contains(ex.to_nodes, dst);
            if (from && to) return static_cast<int>(x);
        }
    return -1;
}

// Searches one analysis for the paths to its endpoints.
class L_SEARCH
{
public:
    L_SEARCH(const STA_TIMER_ENGINE& engine, const TDB_CORNER* corner, bool hold)
        : m_engine(engine),
          m_netlist(*engine.get_netlist()),
          m_constraints(engine.get_constraints()),
          m_corner(corner),
          m_hold(hold)
    {
        const size_t n = static_cast<size_t>(m_netlist.get_node_count());
        m_value.assign(n, l_none);
        m_pred.assign(n, -1);
        m_stamp.assign(n, 0);
        m_state.assign(n, 0);
    }

    // The path of the sub-domain into `end`, false when end captures no
    // path of it.
    bool trace(const STA_SUB_DOMAIN& sd, int end, STA_PATH& path)
    {
        const TDB_NODE* e = m_netlist.get_node(end);
        if (e == nullptr || !capture(sd, e, path)) return false;
        ++m_epoch;
        // The arrival into end over its data fan-ins.
        int arrival = l_none, via = -1;
        for (TDB_EDGE_ITER it = e->begin_fanin(); it.m_edge_id != -1; ++it) {
            const TDB_EDGE* edge = *it;
            if (!l_is_data_edge(edge, e)) continue;
            const int u = edge->get_src_id();
            const int out = value_out(sd, u, end);
            if (out == l_none) continue;
            const int t = out + l_edge_delay(edge, m_corner, m_hold);
            if (better(t, arrival)) {
                arrival = t;
                via = edge->get_id();
            }
        }
        if (arrival == l_none) return false;
        // Back along the worst-arrival fan-ins to the start point.
        std::vector<STA_PATH_POINT> points{{end, via, 0, arrival}};
        for (int edge_id = via; edge_id >= 0;) {
            const TDB_EDGE* edge = m_netlist.get_edge(edge_id);
            points.back().incr = l_edge_delay(edge, m_corner, m_hold);
            const int u = edge->get_src_id();
            const int pred = m_netlist.get_node(u)->is_keeper() ? -1 : m_pred[static_cast<size_t>(u)];
            points.push_back({u, pred, 0, m_value[static_cast<size_t>(u)]});
            edge_id = pred;
        }
        std::reverse(points.begin(), points.end());
        path.start = points.front().node;
        const TDB_NODE* s = m_netlist.get_node(path.start);
        path.start_is_pin = !s->is_reg_or_latch();
        launch(sd, s, end, path.launch_clock_delay, path.launch_delay);
        // The search took each launch's arrival less its credit (hold: plus
        // it); the path shows its arrivals as they are and the credit on the
        // capture side.
        path.clock_pessimism = m_engine.get_clock_pessimism(path.start, end, sd, m_corner);
        const int shift = m_hold ? -path.clock_pessimism : path.clock_pessimism;
        for (STA_PATH_POINT& p : points) p.arrival += shift;
        arrival += shift;
        path.required += m_hold ? -path.clock_pessimism : path.clock_pessimism;
        path.points = std::move(points);
        path.type = m_hold ? STA_ANALYSIS_HOLD : STA_ANALYSIS_SETUP;
        path.corner = m_corner;
        path.sub_domain = sd;
        path.end = end;
        path.arrival = arrival;
        path.slack = m_hold ? arrival - path.required : path.required - arrival;
        return true;
    }

private:
    bool better(int a, int b) const { return b == l_none || (a != l_none && (m_hold ? a < b : a > b)); }

    // A register's timing facts: whether it is a flip-flop (its timing in
    // its edges), bypassed, and its cell's register timing otherwise.
    void register_facts(const TDB_NODE* n, bool& skip, TDB_STA_REGISTER_TIMING& t) const
    {
        const TDB_NETLIST_CELL* cell = m_netlist.get_cell_from_tdb_node(n);
        const CDB_ATOM_NODE* atom = cell != nullptr ? cell->get_atom() : nullptr;
        const bool ff = atom != nullptr && atom->is_ff();
        // A bypassed flip-flop's own register, which drives nothing, times nothing.
        skip = ff && CUT_DRIX_UTIL::is_ff_bypassed(atom) && n->fanout_edges_size() == 0;
        t = TDB_STA_REGISTER_TIMING();
        if (cell != nullptr && cell->get_sta_cell_info() != nullptr && !ff)
            t = cell->get_sta_cell_info()->reg[static_cast<size_t>(m_corner->get_index())];
    }

    // Whether s launches paths of the sub-domain, with its clock and own
    // launch delays.
    bool launch(const STA_SUB_DOMAIN& sd, const TDB_NODE* s, int end, int& clock_delay, int& own) const
    {
        const int id = s->get_id();
        if (l_exception(m_constraints.exceptions, sd.src_clock, id, sd.dst_clock, end) != sd.exception) return false;
        if (s->is_reg_or_latch()) {
            bool skip;
            TDB_STA_REGISTER_TIMING t;
            register_facts(s, skip, t);
            if (skip) return false;
            for (const STA_REG_CLOCK& rc : m_engine.get_register_clocks(id, m_corner))
                if (rc.clock == sd.src_clock && rc.inverted == sd.src_inverted) {
                    clock_delay = m_hold ? rc.early : rc.late;
                    own = m_hold ? t.tco_min : t.tco_max;
                    return true;
                }
            return false;
        }
        for (const STA_IO_DELAY& io : m_constraints.io_delays)
            if (io.node == id && !io.output && io.clock == sd.src_clock && !sd.src_inverted &&
                (m_hold ? io.has_min : io.has_max)) {
                clock_delay = 0;
                own = m_hold ? io.min : io.max;
                return true;
            }
        return false;
    }

    // Whether e captures paths of the sub-domain; its required time and its
    // parts into path.
    bool capture(const STA_SUB_DOMAIN& sd, const TDB_NODE* e, STA_PATH& path) const
    {
        const int id = e->get_id();
        const int uncertainty = m_hold ? sd.uncertainty : -sd.uncertainty;
        if (e->is_reg_or_latch()) {
            bool skip;
            TDB_STA_REGISTER_TIMING t;
            register_facts(e, skip, t);
            if (skip) return false;
            for (const STA_REG_CLOCK& rc : m_engine.get_register_clocks(id, m_corner))
                if (rc.clock == sd.dst_clock && rc.inverted == sd.dst_inverted) {
                    path.end_is_pin = false;
                    path.capture_clock_delay = m_hold ? rc.late : rc.early;
                    path.capture_delay = m_hold ? t.th : -t.tsu;
                    path.required = sd.latch + path.capture_clock_delay + uncertainty + path.capture_delay;
                    return true;
                }
            return false;
        }
        if (!e->is_keeper()) return false;
        for (const STA_IO_DELAY& io : m_constraints.io_delays)
            if (io.node == id && io.output && io.clock == sd.dst_clock && !sd.dst_inverted &&
                (m_hold ? io.has_min : io.has_max)) {
                path.end_is_pin = true;
                path.capture_clock_delay = 0;
                path.capture_delay = m_hold ? -io.min : -io.max;
                path.required = sd.latch + uncertainty + path.capture_delay;
                return true;
            }
        return false;
    }

    // What leaves u towards `end`: a keeper's launch arrival, a
    // combinational node's worst arrival (found on first use, its fan-in
    // cone walked with an explicit stack); l_none for nothing.
    int value_out(const STA_SUB_DOMAIN& sd, int u, int end)
    {
        const TDB_NODE* n = m_netlist.get_node(u);
        if (n == nullptr) return l_none;
        if (m_stamp[static_cast<size_t>(u)] == m_epoch && m_state[static_cast<size_t>(u)] == 2)
            return m_value[static_cast<size_t>(u)];
        if (n->is_keeper()) {
            int clock_delay = 0, own = 0;
            int v = launch(sd, n, end, clock_delay, own) ? sd.launch + clock_delay + own : l_none;
            // Against this endpoint the launch gets its clock pessimism back.
            if (v != l_none) {
                const int credit = m_engine.get_clock_pessimism(u, end, sd, m_corner);
                v += m_hold ? credit : -credit;
            }
            visit(u, 2, v, -1);
            return v;
        }
        std::vector<int> stack{u};
        while (!stack.empty()) {
            const int v = stack.back();
            const size_t iv = static_cast<size_t>(v);
            const TDB_NODE* node = m_netlist.get_node(v);
            if (m_stamp[iv] != m_epoch) {
                visit(v, 1, l_none, -1);
                for (TDB_EDGE_ITER it = node->begin_fanin(); it.m_edge_id != -1; ++it) {
                    const TDB_EDGE* edge = *it;
                    if (!l_is_data_edge(edge, node)) continue;
                    const int w = edge->get_src_id();
                    const TDB_NODE* src = m_netlist.get_node(w);
                    if (src == nullptr) continue;
                    if (src->is_keeper()) {
                        value_out(sd, w, end);
                    } else if (m_stamp[static_cast<size_t>(w)] != m_epoch) {
                        stack.push_back(w);
                    }
                }
                continue;
            }
            stack.pop_back();
            if (m_state[iv] == 2) continue;
            int best = l_none, via = -1;
            for (TDB_EDGE_ITER it = node->begin_fanin(); it.m_edge_id != -1; ++it) {
                const TDB_EDGE* edge = *it;
                if (!l_is_data_edge(edge, node)) continue;
                const size_t w = static_cast<size_t>(edge->get_src_id());
                // A node still open lies on a loop the analysis cut
                // elsewhere: no path of it comes this way.
                if (m_stamp[w] != m_epoch || m_state[w] != 2 || m_value[w] == l_none) continue;
                const int t = m_value[w] + l_edge_delay(edge, m_corner, m_hold);
                if (better(t, best)) {
                    best = t;
                    via = edge->get_id();
                }
            }
            visit(v, 2, best, via);
        }
        return m_value[static_cast<size_t>(u)];
    }

    void visit(int u, unsigned char state, int value, int pred)
    {
        const size_t i = static_cast<size_t>(u);
        m_stamp[i] = m_epoch;
        m_state[i] = state;
        m_value[i] = value;
        m_pred[i] = pred;
    }

    const STA_TIMER_ENGINE& m_engine;
    const TDB_NETLIST& m_netlist;
    const STA_CONSTRAINTS& m_constraints;
    const TDB_CORNER* m_corner;
    bool m_hold;
    // Per node, valid where the stamp is the current epoch: the arrival out
    // of it, the fan-in edge that gives it, and 1 open / 2 done.
    std::vector<int> m_value, m_pred;
    std::vector<unsigned> m_stamp;
    std::vector<unsigned char> m_state;
    unsigned m_epoch = 0;
};

}  // namespace

std::vector<STA_PATH> sta_worst_paths(const STA_TIMER_ENGINE& engine, int type, int count,
                                      const std::vector<const TDB_CORNER*>& corners)
{
    std::vector<STA_PATH> paths;
    if (count <= 0) return paths;
    const TDB_NETLIST& netlist = *engine.get_netlist();
    std::vector<int> keepers;
    for (int i = 0; i < netlist.get_node_count(); ++i)
        if (const TDB_NODE* n = netlist.get_node(i); n != nullptr && n->is_keeper()) keepers.push_back(i);

    // Each endpoint record is a lower bound of its capture slack (a keeper's
    // record is the worse of what ends and what starts there): the records
    // in ascending order, until the next one cannot beat the count-th
    // endpoint found.
    struct CANDIDATE
    {
        int slack;
        int node;
        int analysis;
        int sd;
    };
    std::vector<CANDIDATE> candidates;
    std::vector<int> analyses;
    for (int i = 0; i < engine.get_num_analyses(); ++i) {
        if (engine.get_analysis_type(i) != type) continue;
        const TDB_CORNER* corner = engine.get_analysis_corner(i);
        if (!corners.empty() && std::find(corners.begin(), corners.end(), corner) == corners.end()) continue;
        analyses.push_back(i);
        const STA_TIMER_ENGINE::ANALYSIS& a = engine.get_analysis(i);
        for (size_t sd = 0; sd < a.sub_domains.size(); ++sd) {
            if (a.sub_domains[sd].false_path) continue;
            for (int k : keepers) {
                const int slack = a.node_slack(sd, k);
                if (slack == STA_INVALID_SLACK || slack == TDB_UNCONSTRAINED_SLACK) continue;
                candidates.push_back({slack, k, i, static_cast<int>(sd)});
            }
        }
    }
    std::sort(candidates.begin(), candidates.end(), [](const CANDIDATE& x, const CANDIDATE& y) {
        return std::tie(x.slack, x.node, x.analysis, x.sd) < std::tie(y.slack, y.node, y.analysis, y.sd);
    });

    std::map<int, std::unique_ptr<L_SEARCH>> searches;
    std::map<int, STA_PATH> best;  // per endpoint
    std::multiset<int> slacks;     // of best
    for (const CANDIDATE& c : candidates) {
        if (best.size() >= static_cast<size_t>(count) && c.slack > *std::next(slacks.begin(), count - 1)) break;
        std::unique_ptr<L_SEARCH>& search = searches[c.analysis];
        if (!search)
            search =
                std::make_unique<L_SEARCH>(engine, engine.get_analysis_corner(c.analysis), type == STA_ANALYSIS_HOLD);
        const STA_TIMER_ENGINE::ANALYSIS& a = engine.get_analysis(c.analysis);
        STA_PATH path;
        if (!search->trace(a.sub_domains[static_cast<size_t>(c.sd)], c.node, path)) continue;
        const auto at = best.find(c.node);
        if (at != best.end()) {
            if (path.slack >= at->second.slack) continue;
            slacks.erase(slacks.find(at->second.slack));
        }
        slacks.insert(path.slack);
        best[c.node] = std::move(path);
    }
    for (auto& [node, path] : best) paths.push_back(std::move(path));
    std::stable_sort(paths.begin(), paths.end(),
                     [](const STA_PATH& x, const STA_PATH& y) { return x.slack < y.slack; });
    if (paths.size() > static_cast<size_t>(count)) paths.resize(static_cast<size_t>(count));
    return paths;
}
