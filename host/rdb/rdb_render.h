// Renderings of a report-database tree: one deterministic text form and an
// HTML form of the same content, and the report generator that writes the
// text form of a folder to a file.
//
// Text form, for the object taken as the root:
//   - a folder: "+ " and its path (the names from the root joined by "||"),
//     its footer lines, then its objects in order;
//   - a table: "; " title " ;", then its rows as "; cell ; cell ;" with each
//     column padded to its widest cell line, the header row set apart by
//     rules, then its footer lines; a Tcl-command cell shows its label. A
//     cell of several lines (line breaks in its text) takes as many lines;
//     the lines after a row's first are framed with ':' in the same columns,
//     so every line of a table has its frame at the same places and a reader
//     of "; " lines sees one line per row;
//   - a path folder: its folder line, its summary table, then its other
//     objects, each path object as "> " title, its four tables (critical
//     chain, recommendations, optimizations analyzed, internal negative
//     cycle) and "Locate: " with its locate string when it has one;
//   - a legal notice: its title line and the notice.
// Every text of the text form is plain: a well-formed link (see below)
// shows as its text and, in parentheses, its address; the italic markup is
// dropped; tabs become blanks to the next multiple of eight.
//
// HTML form: the same tree as nested sections and tables, each panel
// (folder, table, path object, notice) with a heading of its own name and an
// id, and a table of contents of those ids. Every text is escaped, except
// well-formed <a href="ADDRESS">...</a> (or href='ADDRESS') and <i>...</i>
// markup (the handbook-link texts); an address may not hold a quote, an
// angle bracket or a scheme other than http or https.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class RDB_OBJECT;
class RDB_FOLDER_OBJECT;
class RDB_TABLE_OBJECT;

// The address a link of the report points to, given the address in its
// text (a handbook page, say, found where it is installed). Empty: the
// address as written.
using RDB_LINK_RESOLVER = std::function<std::string(const std::string& address)>;

std::string rdb_render_text(const RDB_OBJECT& root, const RDB_LINK_RESOLVER& links = {});
// One text of the report in the text form's plain form (several lines stay
// several lines).
std::string rdb_markup_to_text(const std::string& text, const RDB_LINK_RESOLVER& links = {});
// A whole HTML document titled `title`, holding the body below.
std::string rdb_render_html(const RDB_OBJECT& root, const std::string& title);
// The HTML of the tree alone, for embedding in a document.
std::string rdb_render_html_body(const RDB_OBJECT& root);
// Text escaped for HTML, keeping the well-formed link and italic markup.
std::string rdb_html_escape_text(const std::string& text, const RDB_LINK_RESOLVER& links = {});
// Text escaped for HTML, markup included (for attributes and <pre> blocks).
std::string rdb_html_escape_plain(const std::string& text);
// The style sheet of the HTML form: borders, a header row that stays in
// view while its table scrolls, preformatted advice cells.
const char* rdb_html_style_sheet();

// Builds one HTML document from report trees and sections of the caller's
// own, with a table of contents of every panel. Ids are made from the
// panels' names, made unique in the order the panels are added, so the
// same content gives the same document.
class RDB_HTML_WRITER
{
public:
    explicit RDB_HTML_WRITER(RDB_LINK_RESOLVER links = {}) : m_links(std::move(links)) {}

    // Cells whose whole text (leading blanks aside) is a key become links to
    // its address (resolved like the links of the texts): the terms of the
    // report that a page explains.
    void set_term_links(std::map<std::string, std::string> terms) { m_terms = std::move(terms); }

    // The tree's panels, the root's heading at level 2.
    void add_tree(const RDB_OBJECT& root);
    // A section of the caller: a level-2 heading, listed in the contents,
    // then `html` as it is.
    void add_section(const std::string& title, const std::string& html);

    const std::string& body() const { return m_body; }
    // The contents as nested lists of links to the panels' ids.
    std::string contents() const;
    // The whole document: title, style sheet, contents, body.
    std::string document(const std::string& title) const;

    // A new id for `name`: its letters and digits in lower case, words
    // joined by '-', with "-2", "-3", ... when taken.
    std::string make_id(const std::string& name);

private:
    struct ENTRY
    {
        int depth;
        std::string id;
        std::string title;
    };
    void l_object(const RDB_OBJECT& object, const std::string& id_path, int depth);
    void l_folder(const RDB_FOLDER_OBJECT& folder, const std::string& id_path, int depth);
    void l_table(const RDB_TABLE_OBJECT& table, const std::string& id_path, int depth);
    void l_heading(int depth, const std::string& id, const std::string& title);
    std::string l_text(const std::string& text) const { return rdb_html_escape_text(text, m_links); }

    RDB_LINK_RESOLVER m_links;
    std::map<std::string, std::string> m_terms;
    std::set<std::string> m_used;
    std::map<std::string, int> m_next;
    std::vector<ENTRY> m_entries;
    std::string m_body;
};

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
