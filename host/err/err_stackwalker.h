// Host stack walker: the call stack of the calling thread as text, for
// diagnostics.
#pragma once

#include <cstddef>
#include <vector>

class ERR_STACKWALKER
{
public:
    // With use_unwinder the walker would also step through frames without
    // frame records; the stand-in walks the same way in both modes.
    explicit ERR_STACKWALKER(bool use_unwinder = false) : m_use_unwinder(use_unwinder) {}

    // Collects at most max_frames return addresses of the calling thread,
    // after dropping the walker's own frame and `skip` more. Returns the
    // number kept.
    int get_stack_trace(int max_frames, int skip);

    int get_num_frames() const { return static_cast<int>(m_frames.size()); }

    // Prints the collected frames, one "#N address symbol" line each, into
    // buffer (always terminated, cut to size - 1 characters). Returns the
    // number of characters written.
    int snprint_display_stack_trace(char* buffer, size_t size) const;

private:
    bool m_use_unwinder;
    std::vector<void*> m_frames;
};
