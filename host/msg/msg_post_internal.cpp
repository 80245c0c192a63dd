#include <cstdarg>

#include "host/msg/msg.h"

namespace {

// Internal errors travel as error messages without an id.
constexpr unsigned int l_internal_error_id = 0;

void l_fill(MSG_BASE& message, const char* catalogue, ...)
{
    va_list args;
    va_start(args, catalogue);
    message.fill_args(catalogue, args);
    va_end(args);
}

}  // namespace

void msg_post_internal_error(const MSG_INTERNAL_ERROR_EXCEPTION& error)
{
    MSG_E message;
    // The text is an argument, so slashes in file names stay in it.
    l_fill(message, "%1!s!/INTERNAL_ERROR", error.what());
    message.set_id(l_internal_error_id);
    message.post();
}

int msg_posted_internal_error_count()
{
    int count = 0;
    for (const MSG_POSTED& m : msg_posted_messages())
        count += m.type == MSG_POST_TYPE_ERROR && m.id == l_internal_error_id ? 1 : 0;
    return count;
}
