// The atom neighbourhood dump: which atoms around the chosen one are
// collected (marked routing-fabric registers, carry chains, one ordinary
// flip-flop per marked register's clock, clock-source cones) and the JSON file
// the host exporter's object is written to.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_misc.h"
#include "tests/support/rtm_test_support.h"

namespace {

// A clock pin drives a clock buffer whose output is the clock net of every
// register made with ff().
class RtmAtomDump : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/rtm_atom_dump_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_old_dir = std::filesystem::current_path();
        ASSERT_EQ(chdir(pattern), 0);
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        m_clk_pin = m_nl.create_atom(CDB_ATOM_KIND_INPUT, "clk");
        m_clkbuf = lut("clkbuf");
        m_clkbuf->set_trait(CDB_ATOM_TRAIT_CLKBUF, true);
        m_nl.connect(out(m_clk_pin), m_nl.add_iterm(m_clkbuf, DB_IPORT_DATAIN, 0, "i"));
    }

    void TearDown() override
    {
        if (m_dir.empty()) return;
        std::filesystem::current_path(m_old_dir);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    CDB_ATOM_OTERM* out(CDB_ATOM_NODE* atom)
    {
        for (const auto& t : atom->oterms())
            if (t->get_port_type() == DB_OPORT_COMBOUT || t->get_port_type() == DB_OPORT_REG_OUT) return t.get();
        return m_nl.add_oterm(atom, atom->is_ff() ? DB_OPORT_REG_OUT : DB_OPORT_COMBOUT, 0, "o");
    }
    CDB_ATOM_NODE* lut(const std::string& name) { return m_nl.create_atom(CDB_ATOM_KIND_LUT, name); }
    CDB_ATOM_NODE* pin(const std::string& name) { return m_nl.create_atom(CDB_ATOM_KIND_INPUT, name); }
    // A register on the clock net, marked for a routing-fabric location or
    // not; its data input stays open until d() connects it.
    CDB_ATOM_NODE* ff(const std::string& name, bool marked, bool clocked = true)
    {
        CDB_ATOM_NODE* atom = m_nl.create_atom(CDB_ATOM_KIND_FF, name);
        if (marked) atom->set_element_kind(CUT_REGISTER_KIND_DRIX);
        m_nl.add_iterm(atom, DB_IPORT_D, 0, "d");
        CDB_ATOM_ITERM* clk = m_nl.add_iterm(atom, DB_IPORT_CLK, 0, "clk");
        if (clocked) m_nl.connect(out(m_clkbuf), clk);
        return atom;
    }
    void d(CDB_ATOM_NODE* driver, CDB_ATOM_NODE* reg)
    {
        m_nl.connect(out(driver), reg->get_input_term_by_type(DB_IPORT_D, 0));
    }
    void data(CDB_ATOM_NODE* driver, CDB_ATOM_NODE* sink, int index)
    {
        m_nl.connect(out(driver), m_nl.add_iterm(sink, DB_IPORT_DATAIN, index, "i"));
    }
    // b's carry input from a's carry output.
    void carry(CDB_ATOM_NODE* a, CDB_ATOM_NODE* b)
    {
        CDB_ATOM_OTERM* cout = a->get_output_term_by_type(DB_OPORT_CARRY_OUT, 0);
        if (cout == nullptr) cout = m_nl.add_oterm(a, DB_OPORT_CARRY_OUT, 0, "cout");
        m_nl.connect(cout, m_nl.add_iterm(b, DB_IPORT_CARRY_IN, 0, "cin"));
    }

    std::vector<std::string> names_around(const CDB_ATOM_NODE* atom)
    {
        std::vector<const CDB_ATOM_NODE*> list;
        rtm_expand_atom_list_around_atom(atom, list);
        std::vector<std::string> names;
        for (const CDB_ATOM_NODE* a : list) names.push_back(a->get_string_hpath());
        return names;
    }

    // Dumps around `atom`; returns {exported names, focus names}, in id order.
    std::pair<std::vector<std::string>, std::vector<std::string>> dump_around(const CDB_ATOM_NODE* atom,
                                                                              const std::string& file)
    {
        RTM_CFG::RTM_DUMP_JSON_BY_ATOM_ID.m_value = atom->get_id();
        rtm_dump_json_file_around_atom_id(&m_nl, file.c_str());
        const nlohmann::json j = nlohmann::json::parse(read_text_file(file));
        std::pair<std::vector<std::string>, std::vector<std::string>> out;
        for (const auto& a : j.at("atoms")) {
            out.first.push_back(a.at("name"));
            if (a.at("focus").get<bool>()) out.second.push_back(a.at("name"));
        }
        return out;
    }

    std::string m_dir;
    std::filesystem::path m_old_dir;
    CDB_ATOM_NETLIST m_nl;
    CDB_ATOM_NODE* m_clk_pin = nullptr;
    CDB_ATOM_NODE* m_clkbuf = nullptr;
};

using NAMES = std::vector<std::string>;

}  // namespace

TEST_F(RtmAtomDump, OrdinaryRegisterIsDumpedWithItsClockSourceCone)
{
    CDB_ATOM_NODE* in = pin("in");
    CDB_ATOM_NODE* reg = ff("reg", false);
    d(in, reg);
    EXPECT_EQ(names_around(reg), NAMES{"reg"});

    char file[64];
    std::snprintf(file, sizeof file, "rtm_flow_state_json_dump_atom_%d.json", reg->get_id());
    const auto [exported, focus] = dump_around(reg, file);
    EXPECT_EQ(exported, (NAMES{"clk", "clkbuf", "reg"}));
    EXPECT_EQ(focus, NAMES{"reg"});
}

TEST_F(RtmAtomDump, MarkedRegistersAreFollowedDepthFirstAndACycleEnds)
{
    // d1 -> d2 -> d3 -> d1, all marked; d1 also feeds ordinary logic x, and an
    // ordinary register plain sits on the same clock.
    CDB_ATOM_NODE* plain = ff("plain", false);
    d(pin("p"), plain);
    CDB_ATOM_NODE* d1 = ff("d1", true);
    CDB_ATOM_NODE* d2 = ff("d2", true);
    CDB_ATOM_NODE* d3 = ff("d3", true);
    d(d1, d2);
    d(d2, d3);
    d(d3, d1);
    CDB_ATOM_NODE* x = lut("x");
    data(d1, x, 0);
    data(pin("q"), x, 1);
    data(x, m_nl.create_atom(CDB_ATOM_KIND_OUTPUT, "out"), 0);

    // d1, then the ordinary register on its clock, then its data driver d3
    // and through it d2; then d1's fan-outs (d2 already there, x).
    EXPECT_EQ(names_around(d1), (NAMES{"d1", "plain", "d3", "d2", "x"}));

    char file[64];
    std::snprintf(file, sizeof file, "rtm_depop_json_dump_atom_%d.json", d1->get_id());
    const auto [exported, focus] = dump_around(d1, file);
    EXPECT_EQ(exported, (NAMES{"clk", "clkbuf", "plain", "d1", "d2", "d3", "x"}));
    EXPECT_EQ(focus, (NAMES{"plain", "d1", "d2", "d3", "x"}));
}

TEST_F(RtmAtomDump, OnlyMarkedRegistersOnTheClockAddNoOrdinaryOne)
{
    CDB_ATOM_NODE* a = ff("a", true);
    CDB_ATOM_NODE* b = ff("b", true);
    d(pin("in"), a);
    // a's data driver is taken because a is marked; no flip-flop is added.
    EXPECT_EQ(names_around(a), (NAMES{"a", "in"}));
    EXPECT_EQ(names_around(b), (NAMES{"b"}));
}

TEST_F(RtmAtomDump, CarryChainsAreFollowedToTheirEnd)
{
    // A marked register feeds the head of a carry chain c1 -> c2 -> c3 whose
    // last sum feeds ordinary logic.
    CDB_ATOM_NODE* reg = ff("reg", true);
    CDB_ATOM_NODE* c1 = lut("c1");
    CDB_ATOM_NODE* c2 = lut("c2");
    CDB_ATOM_NODE* c3 = lut("c3");
    data(reg, c1, 0);
    carry(c1, c2);
    carry(c2, c3);
    data(c3, lut("logic"), 0);
    EXPECT_EQ(names_around(reg), (NAMES{"reg", "c1", "c2", "c3"}));
    // From the middle of the chain: up through the carry input and on.
    EXPECT_EQ(names_around(c2), (NAMES{"c2", "c1", "reg", "c3"}));
}

TEST_F(RtmAtomDump, DeepCarryChainDoesNotRecurse)
{
    constexpr int length = 200000;
    CDB_ATOM_NODE* head = lut("head");
    CDB_ATOM_NODE* prev = head;
    for (int i = 0; i < length; ++i) {
        CDB_ATOM_NODE* next = lut("c");
        carry(prev, next);
        prev = next;
    }
    std::vector<const CDB_ATOM_NODE*> list;
    rtm_expand_atom_list_around_atom(head, list);
    EXPECT_EQ(list.size(), static_cast<size_t>(length + 1));
}

TEST_F(RtmAtomDump, BadRequestsAreInternalErrors)
{
    CDB_ATOM_NODE* unclocked = ff("unclocked", true, false);
    RTM_CFG::RTM_DUMP_JSON_BY_ATOM_ID.m_value = -1;
    EXPECT_EQ(rtm_internal_error([this] { rtm_dump_json_file_around_atom_id(&m_nl, "x.json"); }),
              "RTM_CFG::RTM_DUMP_JSON_BY_ATOM_ID >= 0");
    RTM_CFG::RTM_DUMP_JSON_BY_ATOM_ID.m_value = 12345;
    EXPECT_EQ(rtm_internal_error([this] { rtm_dump_json_file_around_atom_id(&m_nl, "x.json"); }),
              "atoms_to_capture.size() >= 1");
    std::vector<const CDB_ATOM_NODE*> list;
    EXPECT_EQ(
        rtm_internal_error([&list] { rtm_expand_atom_list_to_include_a_non_drix_ff_on_same_clock(nullptr, list); }),
        "drix_ff != nullptr");
    EXPECT_EQ(rtm_internal_error([&] { rtm_expand_atom_list_around_atom(unclocked, list); }),
              "clk_drix_iterm != nullptr && clk_drix_iterm->is_connected()");
}

TEST_F(RtmAtomDump, FileIsRewrittenAndAnUnopenableOneIsReported)
{
    CDB_ATOM_NODE* reg = ff("reg", false);
    {
        std::ofstream old("dump.json");
        old << "stale text that is much longer than nothing at all";
    }
    const auto first = dump_around(reg, "dump.json");
    const std::string text = read_text_file("dump.json");
    const auto second = dump_around(reg, "dump.json");
    EXPECT_EQ(read_text_file("dump.json"), text);
    EXPECT_EQ(first, second);

    RTM_CFG::RTM_DUMP_JSON_BY_ATOM_ID.m_value = reg->get_id();
    rtm_dump_json_file_around_atom_id(&m_nl, "no/such/dir/dump.json");
    int reported = 0;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        reported += line.text == "Cannot open no/such/dir/dump.json for writing";
    EXPECT_EQ(reported, 1);
}
