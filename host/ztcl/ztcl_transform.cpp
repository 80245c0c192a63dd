// Quoting of texts for Tcl words.
#include <cstdio>
#include <string>

#include "host/ztcl/ztcl.h"

// Copies the text byte by byte, putting a backslash before characters that Tcl's parser acts on
// and writing control characters as escapes, so `a$b` becomes `a\$b`. Spaces pass unchanged, so a
// text with blanks still needs quotes around the result to be one word.
std::string ztcl_transform_string(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the `< 0x20` test;
        // unsigned, they are copied as they are.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\':
            case '"':
            case '[':
            case ']':
            case '$':
            case '{':
            case '}':
            case ';':
                out += '\\';
                out += ch;
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\v':
                out += "\\v";
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    // Three padded digits keep a following digit out of the escape: byte 0x01
                    // before `7` gives `\0017`.
                    std::snprintf(buf, sizeof(buf), "\\%03o", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    return out;
}
