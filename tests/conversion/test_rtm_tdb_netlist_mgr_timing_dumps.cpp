// The register-site timing dump on a small hand-built netlist made the host's
// current one: its files, rows, naming, failures and the corner count it
// leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"
#include "host/design/design_session.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_manager.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_dygr.h"
#include "tests/support/rtm_test_child_run.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_temp_dir.h"

namespace {

constexpr int INV = TDB_MISSING_DELAY;

std::vector<std::string> l_lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

std::string l_row(const char* kind, const std::string& loc, const char* tsu_th, const char* tco, const char* prev_kind,
                  const std::string& prev_loc)
{
    char line[512];
    std::snprintf(line, sizeof line, "%10s %45s %s    %s %10s %45s", kind, loc.c_str(), tsu_th, tco, prev_kind,
                  prev_loc.c_str());
    return line;
}

// A 6x6 device as the current device, an atom netlist and a timing netlist
// with the corners "slow" and "fast" installed as the host's current one. A
// register is placed in a routing element with a register site: an input
// pin feeds a LUT whose output drives the register's data node (the
// keeper), and the keeper drives its output node.
class RtmTimingDumps : public RTM_TEST_TEMP_DIR_FIXTURE
{
protected:
    void SetUp() override
    {
        RTM_TEST_TEMP_DIR_FIXTURE::SetUp();
        // The project and its settings; the netlist below replaces its
        // empty design's.
        m_session = DESIGN_SESSION::open_empty();
        DMGR_UTILITY::set_current_device(&m_device);
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        auto netlist = std::make_unique<TDB_NETLIST>();
        m_tdb = netlist.get();
        m_slow = m_tdb->add_corner(slow_name());
        m_fast = m_tdb->add_corner("fast");
        TDB_MANAGER::get()->install_tdb_netlist(std::move(netlist));
    }
    void TearDown() override
    {
        TDB_MANAGER::get()->install_tdb_netlist(nullptr);
        m_session.reset();
        DMGR_UTILITY::set_current_device(nullptr);
        RTM_TEST_TEMP_DIR_FIXTURE::TearDown();
    }
    virtual std::string slow_name() const { return "slow"; }

    CDB_ATOM_NODE* atom(CDB_ATOM_KIND kind, const std::string& name)
    {
        CDB_ATOM_NODE* a = m_atoms.create_atom(kind, name);
        m_tdb->create_cell(a->get_id(), a);
        return a;
    }
    TDB_NODE* out(CDB_ATOM_NODE* a, int port_type, unsigned flags = 0)
    {
        CDB_ATOM_OTERM* o = m_atoms.add_oterm(a, port_type, 0, "o" + std::to_string(port_type));
        TDB_NODE* n = m_tdb->create_node(a->get_string_hpath() + "|o" + std::to_string(port_type), flags, a->get_id());
        m_tdb->set_node_oterm(n, o);
        return n;
    }
    TDB_NODE* in(CDB_ATOM_NODE* a, int port_type, TDB_NODE* driver, unsigned flags = 0, int index = 0)
    {
        CDB_ATOM_ITERM* t = m_atoms.add_iterm(a, port_type, index, "i" + std::to_string(port_type));
        if (driver != nullptr) m_atoms.connect(driver->get_oterm(), t);
        TDB_NODE* n = m_tdb->create_node(
            a->get_string_hpath() + "|i" + std::to_string(port_type) + "_" + std::to_string(index), flags, a->get_id());
        m_tdb->set_node_iterm(n, t);
        return n;
    }
    // An edge with its four delays in the slow corner and 1000 more in the
    // fast one (which the dump's corner manager does not load).
    TDB_EDGE* edge(TDB_NODE* src, TDB_NODE* dst, int max_rise, int min_rise, int max_fall, int min_fall)
    {
        TDB_EDGE* e = m_tdb->create_edge_internal(
            src, dst, dst->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        e->set_4_delays(max_rise, min_rise, max_fall, min_fall, m_slow);
        auto f = [](int v) { return v == INV ? INV : v + 1000; };
        e->set_4_delays(f(max_rise), f(min_rise), f(max_fall), f(min_fall), m_fast);
        return e;
    }
    // The source shape: pin -> LUT input -> LUT output; the LUT output is
    // returned.
    TDB_NODE* lut_source(const std::string& name)
    {
        CDB_ATOM_NODE* pin = atom(CDB_ATOM_KIND_INPUT, name + "_pin");
        TDB_NODE* p = out(pin, DB_OPORT_COMBOUT);
        CDB_ATOM_NODE* lut = atom(CDB_ATOM_KIND_LUT, name);
        TDB_NODE* li = in(lut, DB_IPORT_DATAIN, p);
        edge(p, li, 10, 10, 10, 10);
        TDB_NODE* lo = out(lut, DB_OPORT_COMBOUT);
        edge(li, lo, 20, 20, 20, 20);
        return lo;
    }
    // A register placed at gid whose keeper is fed by `source`: setup
    // 60/70 and hold 20/25 on the data edge, tco {100, 110, 150, 160} on its
    // output edge (slow corner).
    TDB_NODE* reg(const std::string& name, unsigned int gid, TDB_NODE* source)
    {
        CDB_ATOM_NODE* r = atom(CDB_ATOM_KIND_FF, name);
        r->set_element_kind(CUT_REGISTER_KIND_DRIX);
        r->set_location_index(static_cast<int>(gid));
        // Timing edges only: the atom netlist has no routed connection for
        // the expansion to follow through the register.
        TDB_NODE* keeper = in(r, DB_IPORT_D, nullptr, TDB_NODE_FLAG_REG);
        edge(source, keeper, 60, -20, 70, -25);
        TDB_NODE* q = out(r, DB_OPORT_REG_OUT);
        m_tco = edge(keeper, q, 150, 100, 160, 110);
        return keeper;
    }
    std::string loc(unsigned int gid) const
    {
        std::string s;
        RTM_DYGR::get_location_user_string(gid, s, static_cast<const DYGR_DIE_INFO*>(m_device.get_die_info()), nullptr);
        return s;
    }
    std::string symbol(unsigned int gid) const
    {
        return dsym_enum_to_symbol(
            RTM_DYGR::get_element_enum(gid, static_cast<const DYGR_DIE_INFO*>(m_device.get_die_info()), nullptr));
    }
    std::string name(const TDB_NODE* n) const
    {
        std::string s;
        n->get_string_name(s, 0);
        return s;
    }
    // The file of a corner name ("slow" or "fast").
    static std::string file_of(const std::string& corner) { return "drix_reg_delays.standin_d0_1_" + corner + "_85c"; }
    bool dump(std::string* error = nullptr)
    {
        m_atoms.assign_instance_names();
        return RTM_TDB_NETLIST_MGR::dump_drix_reg_timing_data(m_tdb, &m_atoms, &m_session->facade(), error);
    }

    DEV_DEVICE m_device{6, 6, 4};
    CDB_ATOM_NETLIST m_atoms;
    TDB_NETLIST* m_tdb = nullptr;
    TDB_CORNER* m_slow = nullptr;
    TDB_CORNER* m_fast = nullptr;
    TDB_EDGE* m_tco = nullptr;
    std::unique_ptr<DESIGN_SESSION> m_session;
};

TEST_F(RtmTimingDumps, RoutingRegisterGivesOneRowPerCornerFileAndTheCornerList)
{
    const unsigned int gid = m_device.add_routing_element(2, 1, DEV_RE_KIND_WIRE, true);
    TDB_NODE* source = lut_source("top|lut");
    reg("top|reg", gid, source);
    // A missing maximum fall prints as the marker.
    m_tco->set_4_delays(150, 100, INV, 110, m_slow);
    // A register not placed at a register site is left out.
    reg("top|plain", DEV_ILLEGAL_GLOBAL_ID, lut_source("top|lut2"));
    MC_MICRO_DELAYS::s_num_corners = 7;

    ASSERT_TRUE(dump());
    EXPECT_EQ(MC_MICRO_DELAYS::s_num_corners, 7u);
    EXPECT_EQ(l_lines(read("corner_list")),
              (std::vector<std::string>{"FDI_CELL_DELAY_ALL standin_d0_1_slow_85c",
                                        "FDI_CELL_DELAY_LAB_ONLY standin_d0_1_fast_85c",
                                        "FDI_CELL_DELAY_LRAM_ONLY standin_d0_1_slow_85c"}));
    char header[256];
    std::snprintf(header, sizeof header, "%10s %45s %9s %9s %9s %9s %10s %45s", "DRIX ENUM", "DRIX LOC", "TSU R/F",
                  "TH R/F", "TCO MIN", "TCO MAX", "PREV ENUM", "PREV LOC");
    // The source's own fan-in gives the previous location.
    const std::string prev = name((*source->begin_fanin())->get_src_node(m_tdb));
    EXPECT_EQ(l_lines(read(file_of("slow"))),
              (std::vector<std::string>{header, l_row(symbol(gid).c_str(), loc(gid), "  60   70    20   25",
                                                      " 100  110   150 -2147483647", "TDB_NODE", prev)}));
    // One file per model the corner manager loaded (the setup model only
    // for a project without multi-corner timing).
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        files += entry.path().filename().string().rfind("drix_reg_delays.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

TEST_F(RtmTimingDumps, RegisterRowsNeedOneSourceWithFanInOutsideLogicBlockSites)
{
    const unsigned int gid = m_device.add_routing_element(2, 1, DEV_RE_KIND_WIRE, true);
    // A source without fan-in of its own is dropped; none left is an error.
    CDB_ATOM_NODE* pin = atom(CDB_ATOM_KIND_INPUT, "top|pin");
    TDB_NODE* keeper = reg("top|reg", gid, out(pin, DB_OPORT_COMBOUT));
    MC_MICRO_DELAYS::s_num_corners = 3;
    EXPECT_EQ(rtm_internal_error([&] { dump(); }), "tsu_th_mc_delays_vec.size() >= 1");
    EXPECT_EQ(MC_MICRO_DELAYS::s_num_corners, 3u);
    // Two sources at a routing-element site.
    TDB_NODE* second = lut_source("top|lut");
    edge(second, keeper, 1, 1, 1, 1);
    TDB_NODE* third = lut_source("top|lut2");
    edge(third, keeper, 1, 1, 1, 1);
    EXPECT_EQ(rtm_internal_error([&] { dump(); }),
              "(lab_type == DRIX::LAB_DRIX_TYPE::CARRY_CHAIN || lab_type == DRIX::LAB_DRIX_TYPE::CEN || lab_type == "
              "DRIX::LAB_DRIX_TYPE::SCLR) || (tdb_node->deprecated_synch_edges_size() == 1)");
    EXPECT_EQ(MC_MICRO_DELAYS::s_num_corners, 3u);
}

TEST_F(RtmTimingDumps, LogicBlockSitesTakeSeveralSourcesNamedByTheirTerms)
{
    // Three sources at each of the three logic-block site kinds give three
    // rows a corner; the previous columns name the source's term and its
    // atom's location.
    struct CASE
    {
        int lab_type;
        const char* kind;
    };
    for (const CASE c : {CASE{DRIX::LAB_DRIX_TYPE::SCLR, "SCLR"}, CASE{DRIX::LAB_DRIX_TYPE::CEN, "ENA"},
                         CASE{DRIX::LAB_DRIX_TYPE::CARRY_CHAIN, "CARRY"}}) {
        const unsigned int gid = m_device.add_lab_reg_site(1, 1, c.lab_type);
        const TDB_NODE* keeper = reg(std::string("top|reg_") + c.kind, gid, lut_source(std::string("a_") + c.kind));
        std::vector<MC_MICRO_DELAYS> tsu_th;
        std::vector<const TDB_NODE*> sources;
        MC_MICRO_DELAYS::s_num_corners = 2;
        for (int k = 0; k < 3; ++k) tsu_th.emplace_back(10 * k);
        CDB_ATOM_NODE* lut = m_atoms.create_atom(CDB_ATOM_KIND_LUT, std::string("top|src_") + c.kind);
        lut->set_location_index(static_cast<int>(m_device.get_lut_site(1, 1, 0)));
        sources.push_back(in(lut, DB_IPORT_DATAIN, nullptr));
        sources.push_back(out(lut, DB_OPORT_COMBOUT));
        sources.push_back(m_tdb->create_node(std::string("top|bare_") + c.kind, 0, -1));
        std::fstream slow(std::string("rows_") + c.kind, std::ios::out | std::ios::trunc);
        std::fstream fast(std::string("rows_fast_") + c.kind, std::ios::out | std::ios::trunc);
        std::vector<std::fstream*> files{&slow, &fast};
        const DRIX::UTIL util(&m_device);
        RTM_TDB_NETLIST_MGR::dump_drix_reg_timing_data_node(keeper, gid, tsu_th, sources, MC_MICRO_DELAYS(5), nullptr,
                                                            files, nullptr, m_tdb, util,
                                                            static_cast<const DYGR_DIE_INFO*>(m_device.get_die_info()));
        slow.close();
        fast.close();
        const std::string lut_loc = loc(m_device.get_lut_site(1, 1, 0));
        const std::vector<std::string> expected{
            l_row(c.kind, loc(gid), "   0    0     0    0", "   5    5     5    5", "DATAIN", lut_loc),
            l_row(c.kind, loc(gid), "  10   10    10   10", "   5    5     5    5", "COMBOUT", lut_loc),
            l_row(c.kind, loc(gid), "  20   20    20   20", "   5    5     5    5", "UNKNOWN", "UNKNOWN")};
        EXPECT_EQ(l_lines(read(std::string("rows_") + c.kind)), expected) << c.kind;
        EXPECT_EQ(l_lines(read(std::string("rows_fast_") + c.kind)), expected) << c.kind;
    }
}

class RtmTimingDumpsSlashedCorner : public RtmTimingDumps
{
protected:
    std::string slow_name() const override { return "slow/cold"; }
};

TEST_F(RtmTimingDumpsSlashedCorner, SlashInACornerNameBecomesAnUnderscore)
{
    ASSERT_TRUE(dump());
    EXPECT_TRUE(std::filesystem::exists(file_of("slow_cold")));
    EXPECT_EQ(l_lines(read("corner_list")).front(), "FDI_CELL_DELAY_ALL standin_d0_1_slow_cold_85c");
}

TEST_F(RtmTimingDumps, FilesThatCannotBeWrittenAreReportedAndTheOthersWritten)
{
    reg("top|reg", m_device.add_routing_element(2, 1, DEV_RE_KIND_WIRE, true), lut_source("top|lut"));
    std::filesystem::create_directory(file_of("slow"));
    MC_MICRO_DELAYS::s_num_corners = 5;
    std::string error;
    EXPECT_FALSE(dump(&error));
    const std::string path = (std::filesystem::current_path() / file_of("slow")).string();
    EXPECT_EQ(error, "dump_drix_reg_timing_data: open failed: " + path);
    EXPECT_TRUE(rtm_logged_containing("dump_drix_reg_timing_data: open failed: " + path));
    EXPECT_EQ(l_lines(read("corner_list")).size(), 3u);
    EXPECT_EQ(MC_MICRO_DELAYS::s_num_corners, 5u);
}

TEST_F(RtmTimingDumps, NetlistDumpOnlyWithItsKey)
{
    if (!rtm_test_is_child("RTM_TIMING_DUMPS_CHILD")) {
        ASSERT_TRUE(dump());
        EXPECT_FALSE(std::filesystem::exists("drix_reg_dump.tdb.xml"));
        rtm_test_run_in_child("RTM_TIMING_DUMPS_CHILD", "rtm_dump_drix_reg_netlists=on\n");
        return;
    }
    ASSERT_TRUE(dump());
    EXPECT_TRUE(std::filesystem::exists("drix_reg_dump.tdb.xml"));
    EXPECT_TRUE(std::filesystem::exists(file_of("slow")));
}

}  // namespace

namespace {

// The wire dump on a bundled example: the two stages compared, a wire seen
// in one stage only, and the stage rule.
class RtmWireDump : public RTM_TEST_TEMP_DIR_FIXTURE, public RTM_TEST_OPEN_EXAMPLE
{
protected:
    void SetUp() override
    {
        RTM_TEST_TEMP_DIR_FIXTURE::SetUp();
        open_example("s27");
    }
    void TearDown() override
    {
        close_example();
        RTM_TEST_TEMP_DIR_FIXTURE::TearDown();
    }
    bool dump(const char* snapshot)
    {
        KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name(snapshot);
        std::string error;
        const bool ok = RTM_TDB_NETLIST_MGR::dump_wire_timing_data(m_timing->netlist.get(), m_design->atoms.get(),
                                                                   m_facade, &error);
        EXPECT_EQ(error, "");
        return ok;
    }
    // The nodes of the expanded netlist's routing-element register sites
    // that drive something, by id.
    std::vector<TDB_NODE*> re_nodes() const
    {
        std::vector<TDB_NODE*> out;
        const TDB_NETLIST* n = m_timing->netlist.get();
        const DRIX::UTIL util(DMGR_UTILITY::get_current_device());
        for (int id = 0; id < n->get_node_count(); ++id) {
            TDB_NODE* node = n->get_node(id);
            if (node != nullptr && util.is_drix(n->get_re_gid_for_node(node)) && !node->fanout_edges_empty())
                out.push_back(node);
        }
        return out;
    }
    // Rows of the slow setup model's wire file (one file per loaded model:
    // slow and slow-cold with multi-corner timing): tag and the twelve
    // numbers.
    struct ROW
    {
        std::string tag;
        std::vector<int> numbers;
    };
    static std::vector<std::string> wire_files()
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().filename().string().rfind("wire_delays.", 0) == 0) names.push_back(e.path().string());
        return names;
    }
    std::vector<ROW> rows() const
    {
        const std::vector<std::string> names = wire_files();
        EXPECT_EQ(names.size(), 2u);
        const std::string slow = "./wire_delays.standin_d0_1_slow_85c";
        std::vector<ROW> out;
        if (std::find(names.begin(), names.end(), slow) == names.end()) {
            ADD_FAILURE() << "no " << slow;
            return out;
        }
        const std::vector<std::string> lines = l_lines(read(slow));
        for (size_t i = 1; i < lines.size(); ++i) {
            ROW r{lines[i].substr(1, 5), {}};
            std::vector<int> all;
            const std::string& l = lines[i];
            for (size_t p = 0; p < l.size();) {
                const bool neg = l[p] == '-' && p + 1 < l.size() && std::isdigit(static_cast<unsigned char>(l[p + 1]));
                const bool starts =
                    (neg || std::isdigit(static_cast<unsigned char>(l[p]))) && (p == 0 || l[p - 1] == ' ');
                if (!starts) {
                    ++p;
                    continue;
                }
                size_t end = p + (neg ? 1 : 0);
                while (end < l.size() && std::isdigit(static_cast<unsigned char>(l[end]))) ++end;
                if (end == l.size() || l[end] == ' ') all.push_back(std::stoi(l.substr(p, end - p)));
                p = end;
            }
            r.numbers.assign(all.end() - 12, all.end());
            out.push_back(r);
        }
        return out;
    }
};

TEST_F(RtmWireDump, StagesAreComparedAndOneStageWiresComeWithMarkers)
{
    // Either order of the stages; the second stage lacks one wire. (Each run
    // expands the netlist again, which gives routing-element edges their
    // hop delays anew, so both stages see the same delays.)
    struct CASE
    {
        const char* first;
        const char* second;
        const char* lone_tag;  // of the wire only the first stage has
    };
    for (const CASE c : {CASE{"final", "routed", "FINAL"}, CASE{"routed", "final", "ROUTE"}}) {
        close_example();
        open_example("s27");
        MC_MICRO_DELAYS::s_num_corners = 9;
        ASSERT_TRUE(dump(c.first));
        EXPECT_EQ(MC_MICRO_DELAYS::s_num_corners, 9u);
        EXPECT_TRUE(wire_files().empty());
        const std::vector<TDB_NODE*> re = re_nodes();
        ASSERT_GE(re.size(), 2u);
        TDB_NETLIST* n = m_timing->netlist.get();
        while (!re.back()->fanout_edges_empty()) n->delete_edge(*re.back()->begin_fanout());
        ASSERT_TRUE(dump(c.second));
        EXPECT_EQ(MC_MICRO_DELAYS::s_num_corners, 9u);

        const std::vector<ROW> got = rows();
        size_t lone = 0, same = 0;
        bool lone_seen = false, delta_after_final = false;
        for (const ROW& r : got) {
            const std::vector<int> diff(r.numbers.begin(), r.numbers.begin() + 4);
            if (r.tag == c.lone_tag) {
                ++lone;
                lone_seen = true;
                EXPECT_EQ(diff, std::vector<int>(4, -999));
                const auto other = std::string(c.lone_tag) == "ROUTE" ? r.numbers.begin() + 8 : r.numbers.begin() + 4;
                EXPECT_EQ(std::vector<int>(other, other + 4), std::vector<int>(4, -999));
            } else {
                EXPECT_EQ(r.tag, "DELTA");
                if (lone_seen && std::string(c.lone_tag) == "FINAL") delta_after_final = true;
                ++same;
                EXPECT_EQ(diff, std::vector<int>(4, 0));
                EXPECT_EQ(std::vector<int>(r.numbers.begin() + 4, r.numbers.begin() + 8),
                          std::vector<int>(r.numbers.begin() + 8, r.numbers.end()));
            }
        }
        EXPECT_GE(lone, 1u) << c.first;
        EXPECT_GE(same, 1u) << c.first;
        EXPECT_FALSE(delta_after_final) << "finalize-only rows come last";
        // The writing run emptied the tables: one more stage writes nothing.
        for (const std::string& f : wire_files()) std::filesystem::remove(f);
        ASSERT_TRUE(dump(c.first));
        EXPECT_TRUE(wire_files().empty());
        ASSERT_TRUE(dump(c.second));
        EXPECT_FALSE(rows().empty());
        for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
    }
}

TEST_F(RtmWireDump, OtherStagesAreAnInternalErrorThatKeepsTheCornerCount)
{
    MC_MICRO_DELAYS::s_num_corners = 4;
    KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name("placed");
    EXPECT_EQ(rtm_internal_error([&] {
                  RTM_TDB_NETLIST_MGR::dump_wire_timing_data(m_timing->netlist.get(), m_design->atoms.get(), m_facade);
              }),
              "rtm_is_kfit_finalize()");
    EXPECT_EQ(MC_MICRO_DELAYS::s_num_corners, 4u);
}

}  // namespace
