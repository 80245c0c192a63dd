// A ring whose best period is known by construction: rtm-host retime with
// power-ups that do not matter reaches exactly that period, which needs a
// register in a routing element, and the design it writes behaves like the
// one it read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/cut/cut_atom_util.h"
#include "host/design/design.h"
#include "tests/support/rtm_test_command.h"
#include "tests/support/rtm_test_cycle_sim.h"

namespace {

// Four LUTs n0 -> n1 -> n2 -> n3 -> n0 and two registers, q1 after n0 and q2
// after n1: one LUT between q1 and q2, three between q2 and q1. n0 = load ? d
// : n3 is the ring's way in and y its way out; n1..n3 pass their input on.
// Each ring LUT is followed, in file order, by nine LUTs of a chain from a to
// z, so that file-order placement gives each ring LUT a logic block of its
// own: the snake (1,0), (1,1), (2,1), (2,0) of a 2x2 grid, a ring of
// neighbours. Each register sits by its LUT, one in each row, so that the
// clock reaches the register site of every wire of the ring.
std::string l_ring_blif()
{
    const char* const ring[] = {".names load d n3 n0\n11- 1\n0-1 1\n", ".names q1 n1\n1 1\n", ".names q2 n2\n1 1\n",
                                ".names n2 n3\n1 1\n"};
    std::string text = ".model ring\n.inputs clk load d a\n.outputs y z\n";
    std::string previous = "a";
    int filler = 0;
    for (int i = 0; i < 4; ++i) {
        text += ring[i];
        for (int k = 0; i < 3 && k < 9; ++k) {
            const std::string next = "f" + std::to_string(++filler);
            text += ".names " + previous + " " + next + "\n1 1\n";
            previous = next;
        }
    }
    return text + ".names " + previous + " z\n1 1\n.latch n0 q1 re clk 0\n.latch n1 q2 re clk 0\n" +
           ".names n0 y\n1 1\n.end\n";
}

// A place a ring register can take: a flip-flop atom (q1, q2) or the register
// site of a wire, with the block whose clock it takes.
struct L_SITE
{
    bool in_routing;
    int x, y;
    bool operator<(const L_SITE& o) const { return std::tie(in_routing, x, y) < std::tie(o.in_routing, o.x, o.y); }
    bool operator==(const L_SITE& o) const { return !(*this < o) && !(o < *this); }
};

// The ring walked from n0's input, in the stand-in's slow corner (the fast
// one's delays are all smaller). Every figure's maximum fall is at least its
// maximum rise and the ring's LUTs pass their ring input on unchanged, so
// the longest path falls all the way:
//   - a LUT: lut fall;
//   - a connection within a block (LUT to its flip-flop): the driver element
//     and the input mux, 2 local;
//   - a connection to the next block: driver, one wire (neighbours are one
//     block apart, a wire spans four) and input mux. A wire's register site
//     takes the driver and the wire before it (the first element's delay goes
//     to the one below it) and leaves the input mux after it;
//   - a flip-flop: tco_max out, tsu in; bypassed, tco_min + tsu + ff_bypass
//     fall (its data-to-output arc);
//   - a wire's register: the drix tco_max plus drix_bypass fall out (it
//     leaves through its register output, not the bypass), drix tsu in;
//     bypassed, nothing beyond the wire's own delay;
//   - the clock at block (x, y): clock_base + clock_step * (x + y), the
//     maximum (rise) at a launch, the minimum at a capture: the analysis
//     removes no common-path pessimism. A wire's site is at the block the
//     wire reaches.
// A transfer from register A to register B then needs the period
//   late(A) + tco(A) + path + tsu(B) - early(B),
// and with the registers at a set of sites the period is the largest
// transfer between consecutive ones.
class L_RING_MODEL
{
public:
    explicit L_RING_MODEL(const DESIGN_CORNER_TIMING& t) : m_t(t)
    {
        const int lut = t.lut[2], local = t.local[2], wire = t.wire[2];
        delay(lut);
        delay(2 * local);
        site({false, 1, 0});  // q1
        delay(local + wire);
        site({true, 1, 1});
        delay(local);
        delay(lut);
        delay(2 * local);
        site({false, 1, 1});  // q2
        delay(local + wire);
        site({true, 2, 1});
        delay(local);
        delay(lut);
        delay(local + wire);
        site({true, 2, 0});
        delay(local);
        delay(lut);
        delay(local + wire);
        site({true, 1, 0});
        delay(local);
    }

    // The period with registers at `at`, site indexes in ring order.
    int period(const std::vector<size_t>& at) const
    {
        int worst = 0;
        for (size_t k = 0; k < at.size(); ++k) {
            const size_t from = m_site_step[at[k]], to = m_site_step[at[(k + 1) % at.size()]];
            int path = 0;
            for (size_t s = (from + 1) % m_steps.size(); s != to; s = (s + 1) % m_steps.size())
                path += m_steps[s].is_site ? bypassed(m_steps[s].site) : m_steps[s].delay;
            const L_SITE& a = m_steps[from].site;
            const L_SITE& b = m_steps[to].site;
            worst = std::max(worst, late(a) + tco(a) + path + tsu(b) - early(b));
        }
        return worst;
    }

    // The period of every choice of `registers` sites (only flip-flops
    // unless `routing`), shortest first.
    std::vector<std::pair<int, std::vector<L_SITE>>> choices(size_t registers, bool routing) const
    {
        std::vector<std::pair<int, std::vector<L_SITE>>> out;
        std::vector<bool> pick(m_sites.size(), false);
        std::fill(pick.begin(), pick.begin() + static_cast<long>(registers), true);
        do {
            std::vector<size_t> at;
            std::vector<L_SITE> sites;
            for (size_t i = 0; i < pick.size(); ++i)
                if (pick[i] && (routing || !m_sites[i].in_routing)) {
                    at.push_back(i);
                    sites.push_back(m_sites[i]);
                }
            if (at.size() != registers) continue;
            std::sort(sites.begin(), sites.end());
            out.emplace_back(period(at), sites);
        } while (std::prev_permutation(pick.begin(), pick.end()));
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    struct STEP
    {
        bool is_site;
        int delay;
        L_SITE site;
    };
    void delay(int d) { m_steps.push_back({false, d, {}}); }
    void site(const L_SITE& s)
    {
        m_site_step.push_back(m_steps.size());
        m_sites.push_back(s);
        m_steps.push_back({true, 0, s});
    }
    int late(const L_SITE& s) const { return m_t.clock_base[0] + m_t.clock_step[0] * (s.x + s.y); }
    int early(const L_SITE& s) const { return m_t.clock_base[1] + m_t.clock_step[1] * (s.x + s.y); }
    int tco(const L_SITE& s) const { return s.in_routing ? m_t.drix.tco_max + m_t.drix_bypass[2] : m_t.reg.tco_max; }
    int tsu(const L_SITE& s) const { return s.in_routing ? m_t.drix.tsu : m_t.reg.tsu; }
    int bypassed(const L_SITE& s) const { return s.in_routing ? 0 : m_t.reg.tco_min + m_t.reg.tsu + m_t.ff_bypass[2]; }

    DESIGN_CORNER_TIMING m_t;
    std::vector<STEP> m_steps;
    std::vector<size_t> m_site_step;
    std::vector<L_SITE> m_sites;
};

// The setup WNS in ps on the output line starting with `prefix`.
bool l_wns(const std::string& out, const std::string& prefix, int& wns)
{
    const size_t line = out.find(prefix + "clock clk: ");
    if (line == std::string::npos) return false;
    const size_t at = out.find("setup WNS ", line);
    if (at == std::string::npos) return false;
    wns = std::atoi(out.c_str() + at + 10);
    return true;
}

// The sites of a design's registers that are not bypassed.
std::vector<L_SITE> l_register_sites(const DESIGN& d)
{
    std::vector<L_SITE> sites;
    for (const CDB_ATOM_NODE* a : d.atoms->nodes()) {
        if (!a->is_ff() || CUT_DRIX_UTIL::is_ff_bypassed(a)) continue;
        const unsigned int gid = static_cast<unsigned int>(a->get_location_index());
        if (d.device->is_routing_gid(gid)) {
            DEV_ROUTE_INFO ri;
            EXPECT_TRUE(d.device->get_route_info(gid, ri));
            sites.push_back({true, ri.x, ri.y});
        } else {
            DEV_PLACE_INFO pi;
            EXPECT_TRUE(d.device->get_place_info(gid, pi));
            sites.push_back({false, pi.x, pi.y});
        }
    }
    std::sort(sites.begin(), sites.end());
    return sites;
}

class RtmHostRetimeRing : public RTM_TEST_COMMAND_TEST
{
protected:
    RtmHostRetimeRing() : RTM_TEST_COMMAND_TEST("retime_ring") {}
};

TEST_F(RtmHostRetimeRing, ReachesTheBestPeriodThroughARoutingRegisterAndBehavesLikeTheInput)
{
    std::ofstream(path("ring.blif")) << l_ring_blif();
    BLIF_IMPORT_OPTIONS options;
    options.placement = BLIF_PLACEMENT_FILE_ORDER;
    std::vector<std::string> warnings;
    const std::unique_ptr<DESIGN> input = blif_import(path("ring.blif"), options, &warnings);
    design_write_file(*input, path("ring.design.json"));

    // The placement the model reads.
    const int block[4][2] = {{1, 0}, {1, 1}, {2, 1}, {2, 0}};
    int ring_luts = 0;
    for (const CDB_ATOM_NODE* a : input->atoms->nodes()) {
        const std::string name = a->get_string_hpath();
        if (!a->is_lcell_comb() || name.size() != 2 || name[0] != 'n') continue;
        DEV_PLACE_INFO pi;
        ASSERT_TRUE(input->device->get_place_info(static_cast<unsigned int>(a->get_location_index()), pi)) << name;
        EXPECT_EQ(pi.x, block[name[1] - '0'][0]) << name;
        EXPECT_EQ(pi.y, block[name[1] - '0'][1]) << name;
        ++ring_luts;
    }
    ASSERT_EQ(ring_luts, 4);
    ASSERT_EQ(input->corners.at(0).name, "slow");
    const L_RING_MODEL model(input->corners.at(0));
    const auto all = model.choices(2, true);
    const auto flip_flops = model.choices(2, false);
    ASSERT_GE(all.size(), 2u);
    ASSERT_EQ(flip_flops.size(), 1u);
    // One best choice, and it takes a routing register: with the two
    // flip-flops alone, where the registers start, the period stays above it.
    const int best = all[0].first;
    EXPECT_LT(best, all[1].first);
    EXPECT_GT(flip_flops[0].first, best);
    EXPECT_EQ(l_register_sites(*input), flip_flops[0].second);

    // A 1 ns clock, tighter than any period the ring can reach.
    const int clock = 1000;
    std::ofstream(path("dc.ini")) << "RTM_INITIAL_CONDITION_DONT_CARE=on\n";
    const RTM_TEST_COMMAND_RUN r = run("--ini " + path("dc.ini") + " retime " + path("ring.design.json") +
                                       " --clock clk=1 --out " + path("o.design.json") + " --out-blif " +
                                       path("o.blif"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    int before = 0, after = 0;
    ASSERT_TRUE(l_wns(r.out, "before: ", before)) << r.out;
    ASSERT_TRUE(l_wns(r.out, "after: ", after)) << r.out;
    EXPECT_EQ(clock - before, flip_flops[0].first) << r.out;
    // The periods come from the WNS, to the ps (fmax is printed to 0.01
    // MHz). The analysis and the engine work in whole ps (the engine rounds
    // its slack targets to whole ps, RTM_SLACK::round_to_slack), so the best
    // period is reached exactly, not to within a ps. Never worse: fmax after
    // >= before is WNS after >= before on the one clock.
    EXPECT_EQ(clock - after, best) << r.out;
    EXPECT_GE(after, before);

    // The best placement is the one the engine wrote.
    const std::unique_ptr<DESIGN> written = design_read_file(path("o.design.json"));
    EXPECT_EQ(l_register_sites(*written), all[0].second);

    // Power-ups need not be kept, so the designs are compared from a state
    // the inputs set: two cycles of load, one per ring register, fill the
    // ring from d; from then on both run alike on any input.
    std::unique_ptr<DESIGN> reread = blif_import(path("o.blif"), options, &warnings);
    RTM_TEST_CYCLE_SIM reference(*input->atoms);
    ASSERT_EQ(reference.error(), "");
    const std::vector<std::string> names = reference.input_names();
    const size_t load = static_cast<size_t>(std::find(names.begin(), names.end(), "load") - names.begin());
    ASSERT_LT(load, names.size());
    std::mt19937 rng(29);
    std::vector<std::vector<int>> inputs(300);
    for (size_t c = 0; c < inputs.size(); ++c) {
        for (size_t k = 0; k < names.size(); ++k) inputs[c].push_back(static_cast<int>(rng() & 1u));
        if (c < 2) inputs[c][load] = 1;
    }
    const std::vector<std::vector<int>> expected = reference.run(inputs);
    ASSERT_EQ(expected.size(), inputs.size());
    for (const DESIGN* d : {written.get(), reread.get()}) {
        SCOPED_TRACE(d == written.get() ? "the design file" : "the BLIF");
        RTM_TEST_CYCLE_SIM sim(*d->atoms);
        ASSERT_EQ(sim.error(), "");
        ASSERT_EQ(sim.input_names(), names);
        ASSERT_EQ(sim.output_names(), reference.output_names());
        const std::vector<std::vector<int>> got = sim.run(inputs);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t c = 0; c < got.size(); ++c) ASSERT_EQ(got[c], expected[c]) << "cycle " << c;
    }
}

}  // namespace
