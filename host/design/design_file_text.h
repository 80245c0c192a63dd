// The whole text of an input file, for the readers that parse it from memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text of a file: mapped read-only when it is a regular file, else read.
class DESIGN_FILE_TEXT
{
public:
    DESIGN_FILE_TEXT() = default;
    DESIGN_FILE_TEXT(const DESIGN_FILE_TEXT&) = delete;
    DESIGN_FILE_TEXT& operator=(const DESIGN_FILE_TEXT&) = delete;
    ~DESIGN_FILE_TEXT() { release(); }

    // DESIGN_INPUT_ERROR "PATH: cannot open" or "PATH: cannot read" when the
    // file cannot be opened or read to its end. What is not a regular file
    // is read only up to its first NUL byte ("PATH:LINE: NUL byte in the
    // text") and, with max_line, up to a line longer than that ("PATH:LINE:
    // line longer than N bytes"); a mapped file's parser checks its own, but
    // for a NUL byte in its first 4 KiB.
    void load(const std::string& path, size_t max_line = 0);
    // Lets the text go; the text is then empty.
    void release();
    // Lets the resident pages wholly inside `part` (a view of the text) go
    // while the text stays readable: a mapped file reads them again when
    // they are touched. Safe while other threads read the rest.
    void drop(std::string_view part) const;

    const char* data() const { return m_data; }
    size_t size() const { return m_size; }
    std::string_view view() const { return {m_data, m_size}; }

private:
    void* m_map = nullptr;
    const char* m_data = "";
    size_t m_size = 0;
    std::string m_read;
};
