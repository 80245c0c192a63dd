// The register-property database builder: which record each table keeps
// when a key is offered more than once, and the key hash.
#include <gtest/gtest.h>

#include <string>

#include "host/hdb/hdb.h"
#include "host/nvd/nvd_rtm_database.h"
#include "rtm/report/rtm_nvd_database_builder.h"

namespace {

TEST(RtmNvdDatabaseBuilder, NameGuidHash)
{
    EXPECT_EQ(HDB_NAME_GUID_HASH_OPS::hash(HDB_NAME_GUID()), 0xCD94BFDEu);
    EXPECT_EQ(HDB_NAME_GUID_HASH_OPS::hash(HDB_NAME_GUID(42, 7)), 0xCD94B193u);
    // Symbol and id are not interchangeable.
    EXPECT_NE(HDB_NAME_GUID_HASH_OPS::hash(HDB_NAME_GUID(7, 42)), 0xCD94B193u);
}

TEST(RtmNvdDatabaseBuilder, LastRegisterEntryWins)
{
    NVD_RTM_DATABASE db;
    RTM_NVD_DATABASE_BUILDER builder(&db);
    const HDB_NAME_GUID a(1, 3);
    const HDB_NAME_GUID b(2, 3);
    builder.add_drix_re_reg(a, 0x80000010u);
    builder.add_drix_re_reg(b, 0x80000020u);
    builder.add_drix_re_reg(a, 0x80000030u);
    ASSERT_EQ(db.m_re_regs.size(), 2u);
    EXPECT_EQ(db.m_re_regs.at(a), 0x80000030u);
    EXPECT_EQ(db.m_re_regs.at(b), 0x80000020u);

    NVD_RTM_ITERM_INFO first;
    first.m_host_word = 99;
    first.m_atom_name = HDB_NAME_GUID(5, 3);
    first.m_port_type = 20;
    first.m_port_index = 1;
    builder.add_drix_iterm_reg(a, first);
    // A new entry starts from zero values: the host word is not copied.
    EXPECT_EQ(db.m_iterm_regs.at(a).m_host_word, 0u);
    db.m_iterm_regs[a].m_host_word = 7;
    NVD_RTM_ITERM_INFO second;
    second.m_atom_name = HDB_NAME_GUID(6, 3);
    second.m_port_type = 4;
    second.m_port_index = 2;
    builder.add_drix_iterm_reg(a, second);
    ASSERT_EQ(db.m_iterm_regs.size(), 1u);
    const NVD_RTM_ITERM_INFO& stored = db.m_iterm_regs.at(a);
    EXPECT_EQ(stored.m_atom_name, HDB_NAME_GUID(6, 3));
    EXPECT_EQ(stored.m_port_type, 4);
    EXPECT_EQ(stored.m_port_index, 2);
    EXPECT_EQ(stored.m_host_word, 7u);

    builder.add_required_reg(a);
    builder.add_required_reg(a);
    EXPECT_EQ(db.m_required_regs.size(), 1u);
    EXPECT_TRUE(db.m_required_regs.exists(a));
}

TEST(RtmNvdDatabaseBuilder, DontTouchOrder)
{
    using INFO = NVD_RTM_DONT_TOUCH_INFO;
    struct CASE
    {
        INFO lhs;
        INFO rhs;
        bool greater;
    };
    const CASE cases[] = {
        {{"a", true, false}, {"z", false, false}, true},    // caller flag first
        {{"z", false, false}, {"a", true, false}, false},   //
        {{"b", false, false}, {"a", false, false}, true},   // then the text
        {{"ab", false, false}, {"a", false, false}, true},  // a proper prefix is smaller
        {{"a", false, false}, {"ab", false, false}, false},
        {{"\xC3", false, false}, {"a", false, false}, true},  // bytes compare unsigned
        {{"a", false, true}, {"a", false, false}, false},     // the empty-slot flag has no say
        {{"a", false, false}, {"a", false, true}, false},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.lhs > c.rhs, c.greater) << c.lhs.m_text << " > " << c.rhs.m_text;
}

TEST(RtmNvdDatabaseBuilder, DontTouchReplacedOnlyWhenGreater)
{
    NVD_RTM_DATABASE db;
    RTM_NVD_DATABASE_BUILDER builder(&db);
    const HDB_NAME_GUID name(4, 1);
    const unsigned int gid = 0x80000100u;

    builder.add_atom_dt_info(name, {"m", false, true});
    builder.add_re_dt_info(gid, {"m", false, true});
    // Not greater: smaller text, and an equal record with another empty-slot flag.
    for (const NVD_RTM_DONT_TOUCH_INFO& info :
         {NVD_RTM_DONT_TOUCH_INFO("c", false, false), NVD_RTM_DONT_TOUCH_INFO("m", false, false)}) {
        builder.add_atom_dt_info(name, info);
        builder.add_re_dt_info(gid, info);
    }
    EXPECT_EQ(db.m_atom_dont_touch.at(name).m_text, "m");
    EXPECT_TRUE(db.m_atom_dont_touch.at(name).m_empty_slot);
    EXPECT_EQ(db.m_re_dont_touch.at(gid).m_text, "m");
    EXPECT_TRUE(db.m_re_dont_touch.at(gid).m_empty_slot);

    // Greater: text and both flags are replaced.
    builder.add_atom_dt_info(name, {"a", true, false});
    builder.add_re_dt_info(gid, {"a", true, false});
    for (const NVD_RTM_DONT_TOUCH_INFO* stored : {&db.m_atom_dont_touch.at(name), &db.m_re_dont_touch.at(gid)}) {
        EXPECT_EQ(stored->m_text, "a");
        EXPECT_TRUE(stored->m_caller_flag);
        EXPECT_FALSE(stored->m_empty_slot);
    }
    EXPECT_EQ(db.m_atom_dont_touch.size(), 1u);
    EXPECT_EQ(db.m_re_dont_touch.size(), 1u);

    // A first record is stored whatever it holds.
    builder.add_re_dt_info(gid + 1, {"", false, false});
    ASSERT_EQ(db.m_re_dont_touch.count(gid + 1), 1u);
    EXPECT_EQ(db.m_re_dont_touch.at(gid + 1).m_text, "");
}

}  // namespace
