// A design written as a design file and read back, or written as BLIF and
// imported again, behaves cycle by cycle like the design itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/design/design_session.h"
#include "tests/support/rtm_test_equivalence.h"
#include "tests/support/rtm_test_ram_design.h"
#include "tests/support/rtm_test_run_state.h"

namespace {

// Every bundled example, in name order.
std::vector<std::string> l_examples()
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::string(RTM_SOURCE_DIR) + "/examples/iscas89"))
        if (e.path().extension() == ".blif") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HostDesignEquivalence, ExamplesSurviveTheDesignFileAndBlif)
{
    const std::vector<std::string> examples = l_examples();
    ASSERT_GE(examples.size(), 5u);
    for (const std::string& name : examples) {
        std::unique_ptr<DESIGN_SESSION> s = rtm_test_example_session(name);
        rtm_test_expect_equivalent_forms(*s->design().atoms, s->design(), name, 300, 2024);
    }
}

// Registers around a dual-port RAM whose port 2 reads what port 1 writes.
const char* const s_dual_port_blif = R"(.model dual
.inputs clk a b d w
.outputs y
.latch a ra re clk 1
.latch b rb re clk 0
.names ra rb x
10 1
01 1
.latch d rd re clk 1
.subckt dual_port_ram clk=clk addr1[0]=ra addr1[1]=x addr2[0]=rb addr2[1]=ra data1[0]=rd we1=w out2[0]=o
.latch o q re clk 0
.names q rd y
11 1
.end
)";

// RAM designs of several shapes and power-ups, and the written BLIF read
// back a second time: the RAM's pins and the registers around it survive.
TEST(HostDesignEquivalence, RamDesignsSurviveTheDesignFileAndBlif)
{
    struct SHAPE
    {
        const char* tag;
        std::string blif;
        unsigned seed;
    };
    const SHAPE shapes[] = {{"ram_1_1", rtm_test_ram_design_blif(1, 1, 1), 1},
                            {"ram_3_2", rtm_test_ram_design_blif(3, 2, 11), 11},
                            {"ram_4_3", rtm_test_ram_design_blif(4, 3, 5), 5},
                            {"dual_port", s_dual_port_blif, 8}};
    for (const SHAPE& shape : shapes) {
        const std::string path = testing::TempDir() + "host_" + shape.tag + "_" + std::to_string(::getpid()) + ".blif";
        std::unique_ptr<DESIGN_SESSION> s = rtm_test_blif_session(path, shape.blif.c_str());
        std::remove(path.c_str());
        rtm_test_expect_equivalent_forms(*s->design().atoms, s->design(), shape.tag, 300, shape.seed);
        const RTM_TEST_WRITTEN_FORMS once = rtm_test_written_forms(s->design(), shape.tag);
        ASSERT_TRUE(once.blif);
        rtm_test_expect_equivalent_forms(*s->design().atoms, *once.blif, std::string(shape.tag) + "_again", 300,
                                         shape.seed);
    }
}

// The check itself sees a difference: the toggle register's power-up,
// flipped after the design file is read back, inverts output z from cycle 0.
TEST(HostDesignEquivalence, ChangedPowerUpIsSeen)
{
    const std::string path = testing::TempDir() + "host_ram_power_up_" + std::to_string(::getpid()) + ".blif";
    std::unique_ptr<DESIGN_SESSION> s = rtm_test_blif_session(path, rtm_test_ram_design_blif(2, 2, 3).c_str());
    std::remove(path.c_str());
    const RTM_TEST_WRITTEN_FORMS forms = rtm_test_written_forms(s->design(), "ram_power_up");
    ASSERT_TRUE(forms.design_file);
    int flipped = 0;
    for (CDB_ATOM_NODE* a : forms.design_file->atoms->nodes())
        if (a->is_ff() && a->get_string_hpath() == "t") {
            a->set_powers_up(a->powers_up() == CDB_POWER_UP_HIGH ? CDB_POWER_UP_LOW : CDB_POWER_UP_HIGH);
            ++flipped;
        }
    ASSERT_EQ(flipped, 1);
    const testing::AssertionResult same = rtm_test_same_cycles(*s->design().atoms, *forms.design_file->atoms, 300, 7);
    EXPECT_FALSE(same);
    EXPECT_EQ(std::string(same.message()).rfind("cycle 0, output z~out: ", 0), 0u) << same.message();
}

}  // namespace
