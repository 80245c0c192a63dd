// Renderings of a report-database tree: one deterministic text form and an
// HTML form of the same content, and the report generator that writes the
// text form of a folder to a file.
//
// Text form, for the object taken as the root:
//   - a folder: "+ " and its path (the names from the root joined by "||"),
//     its footer lines, then its objects in order;
//   - a table: "; " title " ;", then its rows as "; cell ; cell ;" with each
//     column padded to its widest cell, the header row set apart by rules,
//     then its footer lines; a Tcl-command cell shows its label;
//   - a path folder: its folder line, its summary table, then its other
//     objects, each path object as "> " title, its four tables (critical
//     chain, recommendations, optimizations analyzed, internal negative
//     cycle) and "Locate: " with its locate string when it has one;
//   - a legal notice: its title line and the notice.
// HTML form: the same tree as nested sections and tables. Every text is
// escaped, except well-formed <a href="ADDRESS">...</a> and <i>...</i>
// markup (the handbook-link texts); an address may not hold a quote, an
// angle bracket or a scheme other than http or https.
#pragma once

#include <string>
#include <utility>

class RDB_OBJECT;
class RDB_FOLDER_OBJECT;

std::string rdb_render_text(const RDB_OBJECT& root);
// A whole HTML document titled `title`, holding the body below.
std::string rdb_render_html(const RDB_OBJECT& root, const std::string& title);
// The HTML of the tree alone, for embedding in a document.
std::string rdb_render_html_body(const RDB_OBJECT& root);
// Text escaped for HTML, keeping the well-formed link and italic markup.
std::string rdb_html_escape_text(const std::string& text);

class RDB_REPORT_GEN
{
public:
    RDB_REPORT_GEN(const RDB_FOLDER_OBJECT* folder, std::string title) : m_folder(folder), m_title(std::move(title)) {}
    RDB_REPORT_GEN(const RDB_FOLDER_OBJECT& folder, std::string title) : m_folder(&folder), m_title(std::move(title)) {}

    // Writes the title line, a blank line and the folder's text form to
    // `path` through a temporary file and a rename, so a failed write
    // leaves no partial file; unless `text_only`, also the HTML form to
    // "<path>.html". False (nothing written) when the folder is null or a
    // file cannot be written.
    bool write_report_files(const std::string& path, bool text_only) const;

private:
    const RDB_FOLDER_OBJECT* m_folder;
    std::string m_title;
};

// Writes `content` to `path` through a temporary file beside it
// (fio_make_temporary) and a rename; false on any failure, leaving the old
// file (if any) in place.
bool rdb_write_file_atomically(const std::string& path, const std::string& content);
