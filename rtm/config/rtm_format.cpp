#include "rtm/config/rtm_format.h"

#include <cstdio>

#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

std::string rtm_vformat(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return std::string();
    std::string text(static_cast<size_t>(n), '\0');
    std::vsnprintf(&text[0], text.size() + 1, format, args);
    return text;
}

std::string rtm_format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = rtm_vformat(format, args);
    va_end(args);
    return text;
}
