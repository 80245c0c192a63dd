#include "host/err/err_stackwalker.h"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int ERR_STACKWALKER::get_stack_trace(int max_frames, int skip)
{
    m_frames.clear();
    if (max_frames <= 0) return 0;
    if (skip < 0) skip = 0;
    // One more for this frame.
    std::vector<void*> raw(static_cast<size_t>(max_frames + skip + 1));
    const int n = backtrace(raw.data(), static_cast<int>(raw.size()));
    for (int i = skip + 1; i < n && static_cast<int>(m_frames.size()) < max_frames; ++i)
        m_frames.push_back(raw[static_cast<size_t>(i)]);
    (void)m_use_unwinder;
    return static_cast<int>(m_frames.size());
}

int ERR_STACKWALKER::snprint_display_stack_trace(char* buffer, size_t size) const
{
    if (buffer == nullptr || size == 0) return 0;
    std::string text;
    char** symbols = m_frames.empty() ? nullptr : backtrace_symbols(m_frames.data(), static_cast<int>(m_frames.size()));
    for (size_t i = 0; i < m_frames.size(); ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "#%zu %p ", i, m_frames[i]);
        text += line;
        text += symbols != nullptr ? symbols[i] : "?";
        text += '\n';
    }
    std::free(symbols);
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    text.copy(buffer, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
