// The name table's storage: names made before and after a reserve, in and
// beyond the first text block, keep their text, paths, serial order and
// lookups; synthesized names behave alike in both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/hdb/hdb.h"

namespace {

struct L_CASE
{
    const char* what;
    size_t reserve;      // names reserved before the synthesized ones
    size_t long_text;    // length of the long unit names made
    size_t synthesized;  // synthesized names made
    bool touch;          // the reserve faults its memory in
};

}  // namespace

TEST(HdbNameTable, StorageKeepsNamesWhateverIsReserved)
{
    const L_CASE cases[] = {
        {"no reserve", 0, 20, 600, false},
        {"reserve exact", 600, 20, 600, true},
        {"reserve short", 100, 20, 600, false},
        // Texts beyond one block of the text store, and longer than one.
        {"long texts", 50, 70000, 3, false},
        {"long texts reserved", 5000, 70000, 3, true},
    };
    for (const L_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        HDB_NAME_TABLE t;
        HDB_INSTANCE_NAME* top = t.get_or_create("top");
        HDB_INSTANCE_NAME* base = t.get_or_create("top|" + std::string(c.long_text, 'b'));
        t.reserve(c.reserve, c.touch);
        std::vector<HDB_INSTANCE_NAME*> made;
        for (size_t i = 0; i < c.synthesized; ++i) {
            bool created = false;
            made.push_back(HDB_INSTANCE_NAME::create_synthesized_name(base, "~r", true, false, &created));
            ASSERT_TRUE(created);
        }
        // A taken path gets the smallest free number.
        const std::string base_path = base->get_short_hpath(0);
        for (size_t i = 0; i < made.size(); ++i) {
            const std::string path = base_path + "~r" + (i == 0 ? std::string() : "_" + std::to_string(i));
            EXPECT_EQ(made[i]->get_short_hpath(0), path);
            EXPECT_EQ(made[i]->get_parent(), top);
            EXPECT_EQ(made[i]->get_original_iname(), base);
            EXPECT_EQ(t.find(path), made[i]);
            if (i > 0) {
                EXPECT_GT(made[i]->get_serial(), made[i - 1]->get_serial());
            }
        }
        // Without `unique` the existing name comes back.
        EXPECT_EQ(HDB_INSTANCE_NAME::create_synthesized_name(base, "~r", false, false, nullptr), made[0]);
        EXPECT_EQ(t.size(), 2 + c.synthesized);
        EXPECT_EQ(base->get_unit_name_str(), std::string(c.long_text, 'b'));
        EXPECT_EQ(t.find("top|missing"), nullptr);
    }
}

TEST(HdbNameTable, RareFactsStartUnsetAndStick)
{
    HDB_NAME_TABLE t;
    HDB_INSTANCE_NAME* n = t.get_or_create("a|b");
    const HDB_INSTANCE_NAME* c = n;
    EXPECT_FALSE(c->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_INPUT));
    EXPECT_EQ(c->get_option_interface()->find_assignment(static_cast<ACF_VARIABLE_TYPE_ENUM>(7)), nullptr);
    n->set_port_flags(HDB_INSTANCE_NAME::PORT_FLAG_OUTPUT);
    n->get_option_interface()->set_int(static_cast<ACF_VARIABLE_TYPE_ENUM>(7), 3);
    EXPECT_TRUE(c->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_OUTPUT));
    EXPECT_FALSE(c->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_INPUT));
    const auto* option = HDB_DERIVED_OPTION<int>::get_single_option(c->get_option_interface(),
                                                                    static_cast<ACF_VARIABLE_TYPE_ENUM>(7), true);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->get_value(), 3);
    // A name of no table owns its text.
    const HDB_INSTANCE_NAME loose(std::string("loose"), n);
    EXPECT_EQ(loose.get_unit_name_str(), "loose");
    EXPECT_EQ(loose.get_short_hpath(0), "a|b|loose");
}
