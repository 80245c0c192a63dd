// Module messages: registration at load, the thirteen factories, suppression
// of info messages, the Boost assertion handler and the load-time host
// registrations.
#include <gtest/gtest.h>

#include <boost/assert.hpp>

#include <functional>
#include <memory>
#include <string>

#include "host/ksym/ksym.h"
#include "host/mem/mem.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_msgs.h"

namespace {

// One row ties an id and severity to the factory that builds the message and the text it must
// produce. The tests below walk the same table, so a new message needs a row here, in the position
// its id has in MSG_RTM::s_ids.
struct MESSAGE_CASE
{
    unsigned int id;
    MSG_POST_TYPE type;
    // Held as a callable rather than a finished message, because whether a factory gives the real
    // or the null message depends on suppression when it runs. Each call hands over a new object
    // that the caller must delete.
    std::function<MSG_BASE*()> build;
    const char* text;
};

// The catalogue in registration order.
const MESSAGE_CASE s_catalogue[] = {
    {17959, MSG_POST_TYPE_INFO, [] { return MSG_RTM::I::SHC_STEP_NAME("3"); }, "Skyhop step #3 completed."},
    {17966, MSG_POST_TYPE_INFO, [] { return MSG_RTM::I::TESSO_RETIMER_START(); }, "Starting Tesso-Retimer operations."},
    {18747, MSG_POST_TYPE_INFO, [] { return MSG_RTM::I::SKYHOP_START(); },
     "Starting Skyhop Timing Closure Recommendations analysis."},
    {18748, MSG_POST_TYPE_INFO, [] { return MSG_RTM::I::SKYHOP_COMPLETED(); },
     "Completed Skyhop Timing Closure Recommendations analysis."},
    {17961, MSG_POST_TYPE_INFO, [] { return MSG_RTM::I::SHC_ENABLED(); },
     "Skyhop compilation is enabled and will provide recommendations for RTL changes that can "
     "improve design performance."},
    {17962, MSG_POST_TYPE_INFO, [] { return MSG_RTM::I::SHC_DISABLED(); },
     "Skyhop compilation is not enabled. More detailed recommendations for improving design "
     "performance are available by enabling the Skyhop compilation flow."},
    {17967, MSG_POST_TYPE_INFO, [] { return MSG_RTM::I::TESSO_PIPELINING_COMPLETED(); },
     "Completed Tesso-Pipelining operations"},
    {17968, MSG_POST_TYPE_INFO, [] { return MSG_RTM::I::TESSO_RETIMER_COMPLETED(); },
     "Completed Tesso-Retimer operations."},
    {18139, MSG_POST_TYPE_ERROR, [] { return MSG_RTM::E::TESSO_RETIMER_FAILED_REPOPULATION(); },
     "Tesso-Retimer failed to successfully retime the circuit."},
    {18752, MSG_POST_TYPE_ERROR, [] { return MSG_RTM::E::TESSO_RETIMER_FAILED_DRIX_ASSIGNMENT("top|u1|q~reg0"); },
     "Tesso-Retimer failed to place the register top|u1|q~reg0 at the assigned Tesso-Register "
     "location constraint."},
    {18914, MSG_POST_TYPE_INFO, [] { return MSG_RTM::I::TESSO_RETIMER_NO_MOVES(); },
     "The Tesso-Retimer was unable to optimize the design due to retiming restrictions. Run "
     "Skyhop Timing Closure Recommendations to see step-by-step suggestions for design changes "
     "and show the estimated performance improvement from making these changes."},
    {19245, MSG_POST_TYPE_INFO, [] { return MSG_RTM::I::TESSO_RETIMER_SKYHOP_NO_MOVES(); },
     "Unable to provide further Skyhop analysis of the design due to retiming restrictions (RTL "
     "or timing constraints)."},
    {19077, MSG_POST_TYPE_INFO, [] { return MSG_RTM::I::TESSO_REG_COUNT("42"); }, "Number of Tesso-Registers: 42"},
};

}  // namespace

TEST(RtmMsgs, ThirteenIdsAreRegisteredAtLoadWithTheirPostTypes)
{
    // Stops the test on a mismatch, since the loop indexes the thirteen-row table up to NUM_IDS
    // and a larger count would read past its end.
    ASSERT_EQ(MSG_RTM::NUM_IDS, 13u);
    for (unsigned long i = 0; i < MSG_RTM::NUM_IDS; ++i) {
        SCOPED_TRACE(s_catalogue[i].id);
        EXPECT_EQ(MSG_RTM::s_ids[i], s_catalogue[i].id);
        MSG_POST_TYPE type;
        // Must stop the test on failure: type has no initial value and is compared right after.
        ASSERT_TRUE(msg_registered_post_type(s_catalogue[i].id, &type));
        EXPECT_EQ(type, s_catalogue[i].type);
    }
}

TEST(RtmMsgs, EachFactoryBuildsAndPostsItsMessage)
{
    for (const MESSAGE_CASE& c : s_catalogue) {
        SCOPED_TRACE(c.id);
        // Records accumulate across posts, so they are emptied for each row; otherwise the count
        // of one below would fail from the second row on.
        msg_clear_records();
        std::unique_ptr<MSG_BASE> msg(c.build());
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->get_id(), c.id);
        EXPECT_EQ(msg->get_text(), c.text);
        msg->post();
        const auto posted = msg_posted_messages();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].type, c.type);
        EXPECT_EQ(posted[0].id, c.id);
        EXPECT_EQ(posted[0].text, c.text);
    }
    // The constant carries more than the displayed text: the sentence, a slash, then the letter E
    // joined directly to the message name. The factory's text above ends before the slash.
    EXPECT_STREQ(MSG_RTM::RTM_TESSO_RETIMER_FAILED_REPOPULATION,
                 "Tesso-Retimer failed to successfully retime the circuit./"
                 "ERTM_TESSO_RETIMER_FAILED_REPOPULATION");
}

// A suppressed info id gives a null message whose post does nothing; errors
// ignore suppression.
TEST(RtmMsgs, SuppressionReplacesOnlyInfoMessages)
{
    // Every id is suppressed before the first build, so the second loop sees errors and infos
    // under the same conditions.
    for (const MESSAGE_CASE& c : s_catalogue) MSG_INDEX::get_default_index().suppress(c.id);
    for (const MESSAGE_CASE& c : s_catalogue) {
        SCOPED_TRACE(c.id);
        msg_clear_records();
        std::unique_ptr<MSG_BASE> msg(c.build());
        msg->post();
        // The factory still returns an object for a suppressed info, so post() needs no null check
        // and only the dynamic type tells the two apart.
        const bool is_null = dynamic_cast<MSG_I_NULL*>(msg.get()) != nullptr;
        if (c.type == MSG_POST_TYPE_INFO) {
            EXPECT_TRUE(is_null);
            EXPECT_EQ(msg->get_id(), 0u);
            EXPECT_TRUE(msg_posted_messages().empty());
        } else {
            EXPECT_FALSE(is_null);
            ASSERT_EQ(msg_posted_messages().size(), 1u);
            EXPECT_EQ(msg_posted_messages()[0].text, c.text);
        }
    }
    // Lifting the suppression affects messages built afterwards, hence the fresh factory call.
    MSG_INDEX::get_default_index().unsuppress(17966);
    std::unique_ptr<MSG_I> start(MSG_RTM::I::TESSO_RETIMER_START());
    EXPECT_EQ(dynamic_cast<MSG_I_NULL*>(start.get()), nullptr);
}

TEST(RtmMsgs, DebugMessageKeepsItsFormattedTextVerbatim)
{
    // Formatting happens once: %d becomes 5, %% becomes a single percent sign, and the argument
    // %1!s! is inserted without being expanded again. The slash in the text survives too.
    std::unique_ptr<MSG_D> a(MSG_RTM::DEBUG_MSG("path a/b %d%% %s", 5, "%1!s!"));
    EXPECT_EQ(a->get_text(), "path a/b 5% %1!s!");
    std::unique_ptr<MSG_D> b(MSG_RTM::DEBUG_MSG(MSG_D_LEVEL_3, "%s", ""));
    EXPECT_EQ(b->get_text(), "");
}

namespace {
int s_answer = 41;
int s_assert_line = 0;
int l_function_with_a_name()
{
    // The assertion must stay on the line directly below this one, with nothing inserted between
    // them, because the recorded number is this line plus one. It is stored first because the
    // failing assertion throws.
    s_assert_line = __LINE__ + 1;
    BOOST_ASSERT(s_answer == 42);
    return s_answer;
}
}  // namespace

TEST(RtmMsgs, FailedBoostAssertionIsAnInternalErrorWithoutTheFunctionName)
{
    try {
        l_function_with_a_name();
        FAIL() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.expression(), "s_answer == 42");
        EXPECT_EQ(e.sub_system(), "RTM");
        EXPECT_EQ(e.file(), __FILE__);
        EXPECT_EQ(e.line(), s_assert_line);
        EXPECT_EQ(std::string(e.what()).find("l_function_with_a_name"), std::string::npos);
    }
}

TEST(RtmMsgs, LoadRegistersTheSubSystemWithTheMemoryTracker)
{
    // Only a positive count is required, not an exact one; the unknown name shows that the query
    // does not simply answer positive for everything.
    EXPECT_GT(mem_registration_count("RTM"), 0);
    EXPECT_EQ(mem_registration_count("NOT_LOADED"), 0);
}

TEST(RtmMsgs, SymbolsAreInternedPerNamespace)
{
    const KSYM locked = KSYM::use(4, "LOCKED");
    // The temporary string has its own buffer, so equality here must come from the characters and
    // not from the address of the literal.
    EXPECT_EQ(KSYM::use(4, std::string("LOCKED").c_str()), locked);
    EXPECT_STREQ(locked.get_text(), "LOCKED");
    EXPECT_EQ(locked.get_namespace(), 4);
    // The namespace number is part of a symbol's identity: the same text under 5 differs from the
    // one under 4.
    EXPECT_NE(KSYM::use(5, "LOCKED"), locked);
    EXPECT_NE(KSYM::use(4, "IGNORE_EXCEPTIONS"), locked);
    EXPECT_TRUE(KSYM::use(4, nullptr).is_null());
    EXPECT_FALSE(locked.is_null());
}
