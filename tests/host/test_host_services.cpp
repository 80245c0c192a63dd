// The stand-in host's core services: INI settings, messages, internal errors,
// debug channels and the container-support functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/cfg/cfg.h"
#include "host/ktl/ktl_support.h"
#include "host/msg/msg.h"

namespace {

// An existing file of the same name is overwritten, so cases that reuse a name must load it before
// the next write.
std::string l_write_temp(const std::string& name, const std::string& text)
{
    const std::string path = ::testing::TempDir() + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller opens it by path. Inserting a std::string writes its full length, so
    // an embedded NUL byte reaches the file.
    std::ofstream(path) << text;
    return path;
}

// The arguments are untyped varargs, so each must have the type its insert in the catalogue string
// names: a C string for !s!, an int for !d!, a double for !.2f!.
void l_post_info(unsigned id, const char* catalogue, ...)
{
    va_list args;
    va_start(args, catalogue);
    MSG_I msg;
    msg.fill_args(catalogue, args);
    va_end(args);
    msg.set_id(id);
    msg.post();
}

}  // namespace

TEST(HostIni, UnsetNameAnswersTheFallback)
{
    // Asking with both fallbacks shows that the answer comes from the argument and not from a
    // fixed default.
    EXPECT_TRUE(cfg_is_on("no_such_key", true));
    EXPECT_FALSE(cfg_is_on("no_such_key", false));
    EXPECT_EQ(cfg_get_int_value("no_such_key", -7), -7);
    EXPECT_EQ(cfg_get_double_value("no_such_key", 0.25), 0.25);
    EXPECT_EQ(cfg_get_value("no_such_key"), "");
}

TEST(HostIni, SetValueIsSeenByEveryKindOfQuery)
{
    cfg_set_value("rtm_some_key", "1");
    EXPECT_TRUE(cfg_is_on("rtm_some_key", false));
    EXPECT_EQ(cfg_get_int_value("rtm_some_key", 0), 1);
    EXPECT_EQ(cfg_get_double_value("rtm_some_key", 0.0), 1.0);
    EXPECT_EQ(cfg_get_value("RTM_SOME_KEY"), "1");  // names match without regard to case

    cfg_set_value("rtm_some_key", "off");
    EXPECT_FALSE(cfg_is_on("rtm_some_key", true));
    EXPECT_EQ(cfg_get_int_value("rtm_some_key", 5), 5);  // not a number: fallback
    EXPECT_EQ(cfg_get_value("rtm_some_key"), "off");
}

// Integers may be hexadecimal, so "0x10" gives 16. "99999999999" does not fit an int and gives the
// fallback 9, while the double query still returns its value.
TEST(HostIni, TextConversions)
{
    // Expected answers with the fallbacks true, 9 and 9.0: text that is not a
    // boolean word or a whole number answers the fallback.
    const struct
    {
        const char* text;
        bool on;
        int i;
        double d;
    } cases[] = {
        {"on", true, 9, 9.0},    {"TRUE", true, 9, 9.0},    {"no", false, 9, 9.0},
        {"0", false, 0, 0.0},    {"-12", true, -12, -12.0}, {"0x10", true, 16, 16.0},
        {"0.05", true, 9, 0.05}, {"12abc", true, 9, 9.0},   {"99999999999", true, 9, 99999999999.0},
    };
    for (const auto& c : cases) {
        cfg_set_value("k", c.text);
        EXPECT_EQ(cfg_is_on("k", true), c.on) << c.text;
        EXPECT_EQ(cfg_get_int_value("k", 9), c.i) << c.text;
        EXPECT_EQ(cfg_get_double_value("k", 9.0), c.d) << c.text;
    }
}

// Blanks around the name and the value are dropped, as is the carriage return of a CRLF line end,
// but the blank inside "a b.txt" is kept.
TEST(HostIni, FileIsReadWithCommentsAndBlankLines)
{
    const std::string path = l_write_temp(
        "good.ini",
        "# settings\n\nRTM_ENABLE_CLOCK_MAP = off\r\nrtm_write_log_file=on\n  report_fmax_to_file = a b.txt  \n");
    cfg_load_file(path);
    EXPECT_FALSE(cfg_is_on("RTM_ENABLE_CLOCK_MAP", true));
    EXPECT_TRUE(cfg_is_on("RTM_WRITE_LOG_FILE", false));
    EXPECT_EQ(cfg_get_value("report_fmax_to_file"), "a b.txt");
}

TEST(HostIni, MalformedLineNamesFileAndLineAndAppliesNothing)
{
    const struct
    {
        // A std::string and not a C string, because one case holds a NUL byte in the middle and a
        // C string would end there.
        std::string text;
        const char* where;
    } cases[] = {
        {"a=1\nb 2\n", ":2: expected KEY=VALUE"},
        {"a=1\n=2\n", ":2: empty setting name"},
        {"a=1\n\n# c\nb-c=2\n", ":4: invalid character"},
        {std::string("a=1\nb=x") + '\0' + "y\n", ":2: NUL byte in the text"},
        {"a=1\n\nb=" + std::string(64 << 20, 'x') + "\n", ":3: line longer than 67108864 bytes"},
    };
    for (const auto& c : cases) {
        // Settings outlive a single load, so an "a" left from earlier would spoil the check at the
        // end of the loop.
        cfg_clear_all();
        const std::string path = l_write_temp("bad.ini", c.text);
        try {
            cfg_load_file(path);
            ADD_FAILURE() << "no error for " << c.where;
        } catch (const CFG_FILE_ERROR& e) {
            EXPECT_NE(std::string(e.what()).find(path + c.where), std::string::npos) << e.what();
        }
        EXPECT_EQ(cfg_get_value("a"), "") << "half-applied: " << c.where;
    }
    EXPECT_THROW(cfg_load_file(::testing::TempDir() + "does_not_exist.ini"), CFG_FILE_ERROR);
    // An endless stream stops at its first NUL byte.
    try {
        cfg_load_file("/dev/zero");
        ADD_FAILURE();
    } catch (const CFG_FILE_ERROR& e) {
        EXPECT_EQ(std::string(e.what()), "/dev/zero:1: NUL byte in the text");
    }
}

TEST(HostIni, EnvironmentNamesTheFile)
{
    // The variable may be set in the environment the tests were started from, so it is removed
    // before the unset case is checked.
    unsetenv("RTMHOST_INI");
    EXPECT_FALSE(cfg_load_from_environment());
    setenv("RTMHOST_INI", l_write_temp("env.ini", "from_env=42\n").c_str(), 1);
    EXPECT_TRUE(cfg_load_from_environment());
    EXPECT_EQ(cfg_get_int_value("from_env", 0), 42);
}

TEST(HostInternalError, NeverReturnsAndCarriesItsOrigin)
{
    try {
        MSG_INTERNAL_ERROR::report("a == b", "RTM", "rtm_x.cpp", 12);
        FAIL() << "returned";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.expression(), "a == b");
        EXPECT_EQ(e.sub_system(), "RTM");
        EXPECT_EQ(e.file(), "rtm_x.cpp");
        EXPECT_EQ(e.line(), 12);
        EXPECT_STREQ(e.what(), "Internal Error: Sub-system: RTM, File: rtm_x.cpp, Line: 12\na == b");
    }
    try {
        MSG_INTERNAL_ERROR::report_varg("RTM", "f.cpp", 3, "bad id %d of %s", 7, "node");
        FAIL() << "returned";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.expression(), "bad id 7 of node");
    }
    int evaluated = 0;
    // The increment makes the condition count its own evaluations: a macro that expanded it twice
    // would leave 2 here.
    EXPECT_NO_THROW(MSG_CHECK_IN(++evaluated == 1, "RTM", "x"));
    EXPECT_EQ(evaluated, 1);
    EXPECT_THROW(MSG_CHECK_IN(evaluated == 2, "RTM", "x"), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(HostMessages, CatalogueStringsAreRendered)
{
    // Records are kept across tests in the process, and the count below is exact.
    msg_clear_records();
    l_post_info(17966, "Skyhop step #%1!s! completed./IRTM_SKYHOP_STEP", "3");
    // Arguments go in insert-number order, not in text order: %1 is "clocks", %2 is -4 and %3 is
    // 1.5. The doubled percent sign stays doubled in the text.
    l_post_info(1, "%2!d! of %1!s! at %3!.2f!%%/X", "clocks", -4, 1.5);
    // Only the part from the last slash on is taken off as the message name; the slash in "a/b"
    // belongs to the text.
    l_post_info(2, "a/b path stays/ICODE");
    l_post_info(3, "no name");
    const auto posted = msg_posted_messages();
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].text, "Skyhop step #3 completed.");
    EXPECT_EQ(posted[0].id, 17966u);
    EXPECT_EQ(posted[0].type, MSG_POST_TYPE_INFO);
    EXPECT_EQ(posted[1].text, "-4 of clocks at 1.50%%");
    EXPECT_EQ(posted[2].text, "a/b path stays");
    EXPECT_EQ(posted[3].text, "no name");
}

TEST(HostMessages, SuppressionSilencesOnlyTheNullInfoMessage)
{
    msg_clear_records();
    MSG_INDEX& index = MSG_INDEX::get_default_index();
    EXPECT_FALSE(index.is_suppressed(17966));
    index.suppress(17966);
    EXPECT_TRUE(index.is_suppressed(17966));

    MSG_I_NULL null_msg;
    null_msg.set_id(17966);
    null_msg.post();
    MSG_E error;  // errors are posted whatever the index says
    error.set_id(17966);
    error.post();
    const auto posted = msg_posted_messages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, MSG_POST_TYPE_ERROR);

    // The default index is shared, so the id is released again for later tests.
    index.unsuppress(17966);
    EXPECT_FALSE(index.is_suppressed(17966));
}

TEST(HostMessages, RegistrarRecordsIdsForItsLifetime)
{
    const unsigned ids[] = {18139, 17959};
    const MSG_POST_TYPE types[] = {MSG_POST_TYPE_ERROR, MSG_POST_TYPE_INFO};
    MSG_POST_TYPE type;
    {
        // The two arrays are paired by position, and the count 2 covers both.
        MSG_ID_REGISTRAR registrar(ids, types, 2);
        ASSERT_TRUE(msg_registered_post_type(18139, &type));
        EXPECT_EQ(type, MSG_POST_TYPE_ERROR);
        ASSERT_TRUE(msg_registered_post_type(17959, &type));
        EXPECT_EQ(type, MSG_POST_TYPE_INFO);
    }
    // The registrar's destructor ran at the closing brace and withdrew its ids.
    EXPECT_FALSE(msg_registered_post_type(18139, &type));
}

TEST(HostDebugChannel, RecordsTagLevelAndTextWhenOn)
{
    msg_clear_records();
    // Level -1 turns the channel off; level 2 below keeps messages up to level 2 and drops level
    // 3. Tags match in either case.
    msg_set_debug_channel("rtm", -1);
    EXPECT_FALSE(MSG_D::debug_messages_enabled("rtm"));
    msg_local_debug("RTM", MSG_D_LEVEL_2, "dropped %d", 1);
    EXPECT_TRUE(msg_debug_lines().empty());

    msg_set_debug_channel("rtm", 2);
    EXPECT_TRUE(MSG_D::debug_messages_enabled("RTM"));
    msg_local_debug("RTM", MSG_D_LEVEL_2, "kept %d", 2);
    msg_local_debug("RTM", MSG_D_LEVEL_3, "too verbose");
    const auto lines = msg_debug_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tag, "rtm");
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].text, "kept 2");
}

TEST(KtlSupport, BucketCountsAreDeterministicPrimes)
{
    const struct
    {
        unsigned n, prime;
    } primes[] = {
        {0, 2}, {1, 2}, {2, 2}, {60, 61}, {61, 61}, {62, 67}, {4294967291u, 4294967291u}, {4294967295u, 4294967291u}};
    // The answer is the smallest prime not below n, so 61 stays 61 and 62 gives 67. Above
    // 4294967291, the largest 32-bit prime, there is none left to give and that prime is returned.
    for (auto c : primes) EXPECT_EQ(ktl_hash_lite_get_next_prime(c.n), c.prime) << c.n;

    const struct
    {
        unsigned c, grown;
    } growth[] = {{61, 97}, {65, 101}, {97, 149}, {0, 2}, {4294967291u, 4294967291u}};
    // The size grows by half, rounded up, then goes to the next prime: 65 gives 97.5, taken as 98,
    // hence 101 and not the prime 97. At the largest 32-bit prime the size stays put instead of
    // wrapping.
    for (auto g : growth) {
        EXPECT_EQ(ktl_hash_lite_50_percent_increase_size(g.c), g.grown) << g.c;
        EXPECT_EQ(ktl_hash_50_percent_increase_size(g.c), g.grown) << g.c;
    }
}

TEST(KtlSupport, StringComparisonIsByContent)
{
    const char a[] = "abc";
    const std::string b = "abc";
    EXPECT_EQ(gen_strcmp(a, b.c_str()), 0);
    EXPECT_LT(gen_strcmp("abc", "abd"), 0);
    EXPECT_GT(gen_strcmp("b", ""), 0);
    // A null pointer compares equal to an empty string.
    EXPECT_EQ(gen_strcmp(nullptr, ""), 0);
}
