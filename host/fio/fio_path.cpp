/*
 * Takes a path text apart at the last dot of its file name and puts it together again. The
 * extension methods all rest on l_extension_dot, so they agree on what counts as an extension.
 */
#include "host/fio/fio_path.h"

#include <filesystem>

namespace {

// Position of the extension's dot within the file name, npos when none.
size_t l_extension_dot(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    // A dot at or before the name's start is no extension: in "a.b/c" the dot is at 1 and the name
    // starts at 4; in ".rc" both are 0.
    if (dot == std::string::npos || dot <= start) return std::string::npos;
    return dot;
}

}  // namespace

std::string FIO_PATH::fullpath() const
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(m_path, ec);
    // Falls back to the path as given when the absolute form cannot be had.
    return ec ? m_path : p.lexically_normal().string();
}

std::string FIO_PATH::no_extension() const
{
    const size_t dot = l_extension_dot(m_path);
    return dot == std::string::npos ? m_path : m_path.substr(0, dot);
}

std::string FIO_PATH::extension() const
{
    const size_t dot = l_extension_dot(m_path);
    return dot == std::string::npos ? std::string() : m_path.substr(dot + 1);
}

FIO_PATH& FIO_PATH::extension(const std::string& ext, const std::string&)
{
    m_path = no_extension();
    if (!ext.empty()) m_path += "." + ext;
    return *this;
}
