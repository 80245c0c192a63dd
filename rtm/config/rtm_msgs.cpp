// Declares the handlers below; the engine build defines it for every file.
#include <boost/assert.hpp>

#include "rtm/config/rtm_msgs.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <string>

#include "host/cfg/cfg.h"
#include "host/mem/mem.h"
#include "rtm/config/rtm_file_init.h"

// Builds the engine's messages and ties them to the host's message service. A static registrar
// announces the ids at load; after that the info factories go through l_info, which asks the host
// about suppression, the error factories fill their message directly, and the debug entry points
// format their text in l_debug first. All of them hand the catalogue string and its arguments to
// l_fill_args. The two Boost handlers at the end build no message object but report straight to
// the host's internal-error service.
RTM_FILE_INIT();

namespace MSG_RTM {

// Runs parallel to s_post_types: entry i of one belongs to entry i of the other, so both must be
// edited together. Entries 8 and 9, ids 18139 and 18752, are the two errors.
const unsigned int s_ids[NUM_IDS] = {17959, 17966, 18747, 18748, 17961, 17962, 17967,
                                     17968, 18139, 18752, 18914, 19245, 19077};
const MSG_POST_TYPE s_post_types[NUM_IDS] = {
    MSG_POST_TYPE_INFO, MSG_POST_TYPE_INFO, MSG_POST_TYPE_INFO, MSG_POST_TYPE_INFO,  MSG_POST_TYPE_INFO,
    MSG_POST_TYPE_INFO, MSG_POST_TYPE_INFO, MSG_POST_TYPE_INFO, MSG_POST_TYPE_ERROR, MSG_POST_TYPE_ERROR,
    MSG_POST_TYPE_INFO, MSG_POST_TYPE_INFO, MSG_POST_TYPE_INFO};

}  // namespace MSG_RTM

namespace {

// Registered from load to unload.
const MSG_ID_REGISTRAR s_registrar(MSG_RTM::s_ids, MSG_RTM::s_post_types, MSG_RTM::NUM_IDS);

// Turns an ordinary argument list into the va_list that fill_args takes. The arguments must match
// the catalogue's placeholders in number and type, since nothing here checks them.
void l_fill_args(MSG_BASE* msg, const char* catalogue, ...)
{
    va_list args;
    va_start(args, catalogue);
    msg->fill_args(catalogue, args);
    va_end(args);
}

// A suppressed id still yields an object, not a null pointer, so callers can post and delete the
// result without a branch.
MSG_I* l_info(unsigned int id, const char* catalogue)
{
    if (MSG_INDEX::get_default_index().is_suppressed(id)) return new MSG_I_NULL();
    MSG_I* msg = new MSG_I();
    l_fill_args(msg, catalogue);
    msg->set_id(id);
    return msg;
}

MSG_I* l_info(unsigned int id, const char* catalogue, const char* argument)
{
    if (MSG_INDEX::get_default_index().is_suppressed(id)) return new MSG_I_NULL();
    MSG_I* msg = new MSG_I();
    l_fill_args(msg, catalogue, argument);
    msg->set_id(id);
    return msg;
}

// Formats in two passes: the first only measures, the second writes into a string of that size.
// "%d regs" with 12 measures 7 characters. The level is not read.
MSG_D* l_debug(MSG_D_LEVEL /*level*/, const char* format, va_list args)
{
    std::string text;
    va_list copy;
    // Measuring uses up a va_list, so it runs on a copy and leaves args intact for the second
    // pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        text.assign(static_cast<size_t>(n), '\0');
        // The extra byte is for the terminator; with size() alone the last character would be cut
        // off.
        std::vsnprintf(&text[0], text.size() + 1, format, args);
    }
    // The text goes in as the argument of a one-placeholder catalogue string,
    // so that '/' and '%' in it stay as they are. The host debug message has
    // no tag or level of its own to set.
    MSG_D* msg = new MSG_D();
    l_fill_args(msg, "%1!s!/", text.c_str());
    return msg;
}

}  // namespace

namespace MSG_RTM {

namespace I {
// The id passed here must be the one registered in s_ids for this string; the compiler does not
// link the two.
MSG_I* SHC_STEP_NAME(const char* step_number) { return l_info(17959, RTM_SHC_STEP_NAME, step_number); }
MSG_I* TESSO_RETIMER_START() { return l_info(17966, RTM_TESSO_RETIMER_START); }
MSG_I* SKYHOP_START() { return l_info(18747, RTM_SKYHOP_START); }
MSG_I* SKYHOP_COMPLETED() { return l_info(18748, RTM_SKYHOP_COMPLETED); }
MSG_I* SHC_ENABLED() { return l_info(17961, RTM_SHC_ENABLED); }
MSG_I* SHC_DISABLED() { return l_info(17962, RTM_SHC_DISABLED); }
MSG_I* TESSO_PIPELINING_COMPLETED() { return l_info(17967, RTM_TESSO_PIPELINING_COMPLETED); }
MSG_I* TESSO_RETIMER_COMPLETED() { return l_info(17968, RTM_TESSO_RETIMER_COMPLETED); }
MSG_I* TESSO_RETIMER_NO_MOVES() { return l_info(18914, RTM_TESSO_RETIMER_NO_MOVES); }
MSG_I* TESSO_RETIMER_SKYHOP_NO_MOVES() { return l_info(19245, RTM_TESSO_RETIMER_SKYHOP_NO_MOVES); }
MSG_I* TESSO_REG_COUNT(const char* count) { return l_info(19077, RTM_TESSO_REG_COUNT, count); }
}  // namespace I

namespace E {
// Errors are never suppressed.
MSG_E* TESSO_RETIMER_FAILED_REPOPULATION()
{
    MSG_E* msg = new MSG_E();
    l_fill_args(msg, RTM_TESSO_RETIMER_FAILED_REPOPULATION);
    msg->set_id(18139);
    return msg;
}
MSG_E* TESSO_RETIMER_FAILED_DRIX_ASSIGNMENT(const char* register_name)
{
    MSG_E* msg = new MSG_E();
    l_fill_args(msg, RTM_TESSO_RETIMER_FAILED_DRIX_ASSIGNMENT, register_name);
    msg->set_id(18752);
    return msg;
}
}  // namespace E

MSG_D* DEBUG_MSG(MSG_D_LEVEL level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The list has to stay open until l_debug has read it, so the message is held while va_end
    // runs.
    MSG_D* msg = l_debug(level, format, args);
    va_end(args);
    return msg;
}

// Chosen when the format string comes first. As l_debug ignores the level, both overloads build
// the same message for the same text.
MSG_D* DEBUG_MSG(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    MSG_D* msg = l_debug(MSG_D_LEVEL_2, format, args);
    va_end(args);
    return msg;
}

}  // namespace MSG_RTM

// ---------------------------------------------------------------------------
// Boost assertion handlers (BOOST_ENABLE_ASSERT_HANDLER)
// ---------------------------------------------------------------------------

namespace boost {

// The function name is not passed on.
void assertion_failed(const char* expression, const char* /*function*/, const char* file, long line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", file, static_cast<int>(line));
    // Reached only if report returns; execution must not continue past the failed assertion.
    __builtin_trap();
}

// Serves assertions that carry a message; the message is dropped and only the expression, file and
// line are reported.
void assertion_failed_msg(const char* expression, const char* /*msg*/, const char* /*function*/, const char* file,
                          long line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", file, static_cast<int>(line));
    __builtin_trap();
}

}  // namespace boost
