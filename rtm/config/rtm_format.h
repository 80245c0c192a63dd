// printf-style formatting into a std::string.
#pragma once

#include <cstdarg>
#include <string>

// The formatted text; empty when the format yields nothing or fails.
std::string rtm_vformat(const char* format, va_list args);
std::string rtm_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
