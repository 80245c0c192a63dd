// Host file paths: a path text with its extension handling and the full
// (absolute) form messages show.
#pragma once

#include <string>

class FIO_PATH
{
public:
    FIO_PATH() = default;
    explicit FIO_PATH(std::string path) : m_path(std::move(path)) {}

    // The path as given.
    const std::string& get_string() const { return m_path; }
    // The absolute, normalised path (relative paths against the current
    // directory).
    std::string fullpath() const;
    // The path without its last extension (the dot and what follows, within
    // the file name).
    std::string no_extension() const;
    // The last extension of the file name without its dot; empty when there
    // is none.
    std::string extension() const;
    // Replaces the last extension of the file name by `ext` (added when there
    // is none); an empty `ext` removes it. The second argument is unused.
    FIO_PATH& extension(const std::string& ext, const std::string& reserved = std::string());

private:
    std::string m_path;
};
