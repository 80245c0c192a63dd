// Host report database: named objects (tables, folders, path folders and
// path objects) that make up a report panel tree, the reports that hold such
// trees under a revision name and a report type, and a plain-text rendering
// of a tree.
//
// A folder owns the objects appended to it; a table owns its cells. The
// column count of a table is fixed by its first row (the header row); every
// later row must have the same count. A table accepts rows until it is
// closed with set_writable(false).
//
// Single-threaded: the report database is used from the host's calling
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Object kinds answered by RDB_OBJECT::get_type. A path folder is a folder.
enum RDB_OBJECT_TYPE
{
    RDB_OBJECT_TYPE_TABLE = 0,
    RDB_OBJECT_TYPE_FOLDER = 1,
    RDB_OBJECT_TYPE_LEGAL = 2,
    RDB_OBJECT_TYPE_PATH_OBJECT = 13,
};

// Colours of objects and cells. The rendering shows them in the HTML form
// only.
enum RDB_COLOR_NAME
{
    RDB_COLOR_DEFAULT = 0,
    RDB_COLOR_RED = 1,
    RDB_COLOR_BLUE = 2,
    RDB_COLOR_GRAY = 8,
    RDB_COLOR_GREEN = 16,
};

// Display flag bits of an object's flag byte; a new object has all of
// them set. They steer the host GUI only; the renderings ignore them.
enum : uint8_t
{
    RDB_FLAG_SHOW_HEADER = 0x10,
    RDB_FLAG_RESIZE_COLUMNS = 0x20,
    RDB_FLAGS_DEFAULT = 0xFF,
};

// The display setting of a new object: the GUI shows it expanded. 0 shows
// it collapsed.
constexpr uint32_t RDB_DISPLAY_EXPANDED = 1;

class RDB_OBJECT
{
public:
    explicit RDB_OBJECT(std::string name) : m_name(std::move(name)) {}
    virtual ~RDB_OBJECT() = default;
    RDB_OBJECT(const RDB_OBJECT&) = delete;
    RDB_OBJECT& operator=(const RDB_OBJECT&) = delete;

    const std::string& get_name() const { return m_name; }
    void set_name(const std::string& name) { m_name = name; }

    // Free text shown after the object; lines separated by line breaks.
    const std::string& get_footer() const { return m_footer; }
    void set_footer(const std::string& footer) { m_footer = footer; }

    RDB_COLOR_NAME get_color() const { return m_color; }
    void set_color(RDB_COLOR_NAME color) { m_color = color; }

    uint8_t get_flags() const { return m_flags; }
    void set_flags(uint8_t flags) { m_flags = flags; }

    uint32_t get_display_setting() const { return m_display_setting; }
    void set_display_setting(uint32_t setting) { m_display_setting = setting; }

    virtual RDB_OBJECT_TYPE get_type() const = 0;

    // The object as text, every line ending with a line break (the text
    // form of the renderer, with the object as the root).
    std::string to_text() const;

private:
    std::string m_name;
    std::string m_footer;
    RDB_COLOR_NAME m_color = RDB_COLOR_DEFAULT;
    uint8_t m_flags = RDB_FLAGS_DEFAULT;
    uint32_t m_display_setting = RDB_DISPLAY_EXPANDED;
};

// One table cell: its text, an optional tooltip and a foreground colour.
class RDB_TABLE_ELEMENT
{
public:
    virtual ~RDB_TABLE_ELEMENT() = default;
    virtual std::string get_text() const = 0;

    const std::string& get_tooltip() const { return m_tooltip; }
    void set_tooltip(const std::string& tooltip) { m_tooltip = tooltip; }
    RDB_COLOR_NAME get_foreground() const { return m_foreground; }
    void set_foreground(RDB_COLOR_NAME color) { m_foreground = color; }

private:
    std::string m_tooltip;
    RDB_COLOR_NAME m_foreground = RDB_COLOR_DEFAULT;
};

class RDB_TABLE_STRING_ELEMENT : public RDB_TABLE_ELEMENT
{
public:
    explicit RDB_TABLE_STRING_ELEMENT(const char* text = "") : m_text(text ? text : "") {}
    explicit RDB_TABLE_STRING_ELEMENT(std::string text) : m_text(std::move(text)) {}

    void set_string(const char* text) { m_text = text ? text : ""; }
    std::string get_text() const override { return m_text; }

private:
    std::string m_text;
};

// A cell that shows a label and runs a Tcl command in the host GUI. The
// renderings show the label.
class RDB_TABLE_TCL_CMD_ELEMENT : public RDB_TABLE_ELEMENT
{
public:
    RDB_TABLE_TCL_CMD_ELEMENT(std::string label, std::string command)
        : m_label(std::move(label)),
          m_command(std::move(command))
    {}

    std::string get_text() const override { return m_label; }
    const std::string& get_command() const { return m_command; }

private:
    std::string m_label;
    std::string m_command;
};

class HDB_INSTANCE_NAME;

// A cell that locates a hierarchy instance in the host GUI: a text and the
// instance's hierarchy path. The renderings show the text.
class RDB_TABLE_LOCATION_SCHEMA_ELEMENT : public RDB_TABLE_ELEMENT
{
public:
    explicit RDB_TABLE_LOCATION_SCHEMA_ELEMENT(std::string text = std::string()) : m_text(std::move(text)) {}

    std::string get_text() const override { return m_text; }
    void set_text(const std::string& text) { m_text = text; }
    const std::string& get_hierarchy_path() const { return m_hierarchy_path; }
    void set_hierarchy_path(const std::string& path) { m_hierarchy_path = path; }

private:
    std::string m_text;
    std::string m_hierarchy_path;
};

// A new location cell (the caller owns it) of the instance: its text and
// hierarchy path are the instance's short hierarchy path (format 0). Null is
// a host internal error "iname".
RDB_TABLE_LOCATION_SCHEMA_ELEMENT* rdb_create_table_element_from_iname(const HDB_INSTANCE_NAME* iname);

// The end marker of a row given as arguments (add_string_row,
// construct_string_row).
struct RDB_ROW_END_MARKER
{};
constexpr RDB_ROW_END_MARKER RDB_ROW_END{};

class RDB_TABLE_OBJECT : public RDB_OBJECT
{
public:
    using ROW = std::vector<std::unique_ptr<RDB_TABLE_ELEMENT>>;
    using ROWS = std::vector<ROW>;

    explicit RDB_TABLE_OBJECT(std::string name) : RDB_OBJECT(std::move(name)) {}

    RDB_OBJECT_TYPE get_type() const override { return RDB_OBJECT_TYPE_TABLE; }

    // Appends a row; the table takes the cells (also when the row is
    // refused). Internal errors: "is_writable()" on a closed table, and
    // "Error: Column count of the inserted row is different from the table
    // defined value." when the cell count differs from the first row's.
    void add_row(const std::vector<RDB_TABLE_ELEMENT*>& cells);

    // Appends a row of text cells, one per argument before the final
    // RDB_ROW_END (texts: const char* (null is empty) or std::string),
    // under add_row's checks.
    template <typename... ARGS>
    void add_string_row(const ARGS&... args)
    {
        static_assert(sizeof...(ARGS) > 0, "a row ends with RDB_ROW_END");
        static_assert(std::is_same<typename l_last<ARGS...>::type, RDB_ROW_END_MARKER>::value,
                      "a row ends with RDB_ROW_END");
        std::vector<std::string> texts;
        texts.reserve(sizeof...(ARGS) - 1);
        (l_collect(texts, args), ...);
        add_string_row(texts);
    }
    void add_string_row(const std::vector<std::string>& texts);
    // The same as add_string_row.
    template <typename... ARGS>
    void construct_string_row(const ARGS&... args)
    {
        add_string_row(args...);
    }

    bool is_writable() const { return m_writable; }
    void set_writable(bool writable) { m_writable = writable; }

    // 0 until the first row is added.
    size_t get_column_count() const { return m_column_count; }
    size_t get_row_count() const { return m_rows.size(); }
    size_t get_number_of_columns() const { return m_column_count; }
    size_t get_number_of_rows() const { return m_rows.size(); }
    std::string get_cell_text(size_t row, size_t column) const;
    // The cell (null for a null cell); out of range is an internal error.
    RDB_TABLE_ELEMENT* get_cell(size_t row, size_t column) const;
    // Replaces the cell; the table takes the new one and frees the old.
    void set_cell(size_t row, size_t column, RDB_TABLE_ELEMENT* cell);

    // The rows, header row first.
    ROWS::const_iterator begin() const { return m_rows.begin(); }
    ROWS::const_iterator end() const { return m_rows.end(); }

    // Sorts the rows after the header row by the text of `column` (byte-wise),
    // stably; the header row stays first. A column at or beyond the column
    // count is an internal error.
    void sort_rows(size_t column, bool ascending);

private:
    template <typename A, typename... REST>
    struct l_last
    {
        using type = typename l_last<REST...>::type;
    };
    template <typename A>
    struct l_last<A>
    {
        using type = A;
    };
    static void l_collect(std::vector<std::string>& /*texts*/, const RDB_ROW_END_MARKER& /*end*/) {}
    static void l_collect(std::vector<std::string>& texts, const char* text) { texts.emplace_back(text ? text : ""); }
    static void l_collect(std::vector<std::string>& texts, const std::string& text) { texts.push_back(text); }

    ROWS m_rows;
    size_t m_column_count = 0;
    bool m_writable = true;
};

// A table whose cells may also carry Tcl commands in the host GUI; the
// rendering is the plain table's.
class RDB_TCL_TABLE_OBJECT : public RDB_TABLE_OBJECT
{
public:
    explicit RDB_TCL_TABLE_OBJECT(std::string name) : RDB_TABLE_OBJECT(std::move(name)) {}
};

class RDB_FOLDER_OBJECT : public RDB_OBJECT
{
public:
    explicit RDB_FOLDER_OBJECT(std::string name) : RDB_OBJECT(std::move(name)) {}

    RDB_OBJECT_TYPE get_type() const override { return RDB_OBJECT_TYPE_FOLDER; }

    // Appends the object; the folder owns it from then on. Null is an
    // internal error.
    void append(RDB_OBJECT* object);
    // The same as append.
    void push_back(RDB_OBJECT* object) { append(object); }
    // Takes the object out of the folder and hands it to the caller (so
    // that dropping the result destroys it); null when it is not a child.
    std::unique_ptr<RDB_OBJECT> remove(RDB_OBJECT* object);
    // Destroys every object of the folder.
    void clear() { m_objects.clear(); }

    size_t get_object_count() const { return m_objects.size(); }
    RDB_OBJECT* get_object(size_t index) const { return m_objects.at(index).get(); }
    // The first child of that name, or null.
    RDB_OBJECT* find_object(const std::string& name) const;
    // The object at the path of names joined by "||", each part but the
    // last naming a folder; null when a part is missing or empty.
    RDB_OBJECT* find_object_by_path(const std::string& path) const;

    // Set by the owner of a folder that it has set the folder up for its
    // run; the renderings ignore it.
    bool is_initialized() const { return m_initialized; }
    void set_initialized(bool initialized) { m_initialized = initialized; }

    // Moves the children into the order given (a permutation of their
    // indices). Internal error when it is not one.
    void reorder(const std::vector<size_t>& order);

private:
    std::vector<std::unique_ptr<RDB_OBJECT>> m_objects;
    bool m_initialized = false;
};

// The legal notice that heads a report's main folder.
class RDB_LEGAL_OBJECT : public RDB_OBJECT
{
public:
    explicit RDB_LEGAL_OBJECT(std::string title) : RDB_OBJECT(std::move(title)) {}

    RDB_OBJECT_TYPE get_type() const override { return RDB_OBJECT_TYPE_LEGAL; }
    static const char* const NOTICE;
};

// One path of a path folder: a title, four optional tables it owns and a
// locate string.
class RDB_PATH_OBJECT : public RDB_OBJECT
{
public:
    explicit RDB_PATH_OBJECT(std::string title) : RDB_OBJECT(std::move(title)) {}

    RDB_OBJECT_TYPE get_type() const override { return RDB_OBJECT_TYPE_PATH_OBJECT; }

    // Each set takes the table (null drops the held one); setting the held
    // table again changes nothing. The optimizations-analysed slot keeps
    // every table set into it, in order (null drops them all); its getter
    // gives the first.
    void set_critical_chain_table(RDB_TABLE_OBJECT* table) { l_set(m_critical_chain, table); }
    void set_recommendations_table(RDB_TABLE_OBJECT* table) { l_set(m_recommendations, table); }
    void set_optimizations_analyzed_table(RDB_TABLE_OBJECT* table);
    void set_internal_negative_cycle_table(RDB_TABLE_OBJECT* table) { l_set(m_internal_negative_cycle, table); }
    RDB_TABLE_OBJECT* get_critical_chain_table() const { return m_critical_chain.get(); }
    RDB_TABLE_OBJECT* get_recommendations_table() const { return m_recommendations.get(); }
    RDB_TABLE_OBJECT* get_optimizations_analyzed_table() const
    {
        return m_optimizations_analyzed.empty() ? nullptr : m_optimizations_analyzed.front().get();
    }
    size_t get_optimizations_analyzed_table_count() const { return m_optimizations_analyzed.size(); }
    RDB_TABLE_OBJECT* get_optimizations_analyzed_table(size_t index) const
    {
        return m_optimizations_analyzed.at(index).get();
    }
    RDB_TABLE_OBJECT* get_internal_negative_cycle_table() const { return m_internal_negative_cycle.get(); }

    const std::string& get_gen_loc_path_str() const { return m_gen_loc_path_str; }
    void set_gen_loc_path_str(const std::string& text) { m_gen_loc_path_str = text; }

private:
    static void l_set(std::unique_ptr<RDB_TABLE_OBJECT>& slot, RDB_TABLE_OBJECT* table)
    {
        if (slot.get() != table) slot.reset(table);
    }

    std::unique_ptr<RDB_TABLE_OBJECT> m_critical_chain;
    std::unique_ptr<RDB_TABLE_OBJECT> m_recommendations;
    std::vector<std::unique_ptr<RDB_TABLE_OBJECT>> m_optimizations_analyzed;
    std::unique_ptr<RDB_TABLE_OBJECT> m_internal_negative_cycle;
    std::string m_gen_loc_path_str;
};

// A folder of paths: its summary table (one of its children) and its path
// objects.
class RDB_PATH_FOLDER_OBJECT : public RDB_FOLDER_OBJECT
{
public:
    explicit RDB_PATH_FOLDER_OBJECT(std::string title) : RDB_FOLDER_OBJECT(std::move(title)) {}

    // Marks a child table as the summary; a table that is not a child is an
    // internal error. Null clears the mark.
    void set_path_summary_table(RDB_TABLE_OBJECT* table);
    RDB_TABLE_OBJECT* get_path_summary_table() const { return m_summary; }

    // (Re)builds the path id table: header {"ID", "Path"}, then one row per
    // path object child in order, numbered from 1.
    void create_path_id_table();
    // Null before create_path_id_table.
    RDB_TABLE_OBJECT* get_path_id_table() const { return m_path_ids.get(); }

private:
    RDB_TABLE_OBJECT* m_summary = nullptr;
    std::unique_ptr<RDB_TABLE_OBJECT> m_path_ids;
};

// Moves the named children of the folder to its front (in the order of
// `front`) and to its back (in the order of `back`); the others keep their
// order between them. Names the folder lacks are skipped; a name stands for
// the first child with that name.
void rdb_reorder_objects(RDB_FOLDER_OBJECT* folder, const std::vector<std::string>& front,
                         const std::vector<std::string>& back);
inline void rdb_reorder_objects(RDB_FOLDER_OBJECT& folder, const std::vector<std::string>& front,
                                const std::vector<std::string>& back)
{
    rdb_reorder_objects(&folder, front, back);
}

// Creates an empty, writable table titled `name`; the caller owns it until
// it hands it to a folder.
RDB_TCL_TABLE_OBJECT* rdb_create_rdb_tcl_table(const char* name);

// Report types (the host's values).
enum RDB_REPORT_TYPE
{
    RDB_REPORT_TYPE_PROJECT = 0,
    RDB_REPORT_TYPE_STA = 3,
    RDB_REPORT_TYPE_TAW = 4,
    RDB_REPORT_TYPE_COMPILE = 8,
    RDB_REPORT_TYPE_RTM = 15,
};

// The name of a report type: the title of the report's main folder.
std::string rdb_report_type_to_string(RDB_REPORT_TYPE type);

// One report: a main folder (owned) and a current folder (the main folder
// unless set). Reports are kept by the host's registry under (revision
// name, type).
class RDB_REPORT
{
public:
    RDB_REPORT() = default;
    ~RDB_REPORT();
    RDB_REPORT(const RDB_REPORT&) = delete;
    RDB_REPORT& operator=(const RDB_REPORT&) = delete;

    // Null when the report has none.
    RDB_FOLDER_OBJECT* get_main_folder() const { return m_main_folder.get(); }
    const RDB_FOLDER_OBJECT* get_main_folder_r() const { return m_main_folder.get(); }
    // Makes the folder the main folder; the report takes it and frees the
    // previous one (and forgets a current folder set inside it).
    void add_main_folder(RDB_FOLDER_OBJECT* folder);
    // The current folder while it is still in the main folder's tree, else
    // the main folder.
    RDB_FOLDER_OBJECT* get_current_folder() const;
    void set_current_folder(RDB_FOLDER_OBJECT* folder) { m_current_folder = folder; }

    // How many times the report was written back.
    int get_write_count() const { return m_write_count; }

    // The registry. get_report: null when absent. add_report: the registry
    // takes the report, freeing one it held under the same key (null is an
    // internal error). free_report: frees it (absent: nothing).
    // write_report: records a write-back; false when absent.
    // write_all_reports: writes every report of the revision, "" for all.
    static RDB_REPORT* get_report(const std::string& name, RDB_REPORT_TYPE type);
    static void add_report(const std::string& name, RDB_REPORT_TYPE type, RDB_REPORT* report);
    static void free_report(const std::string& name, RDB_REPORT_TYPE type);
    static bool write_report(const std::string& name, RDB_REPORT_TYPE type);
    static void write_all_reports(const std::string& name);

    // Host-side API: the types held for a revision, ascending; every
    // report freed.
    static std::vector<RDB_REPORT_TYPE> get_report_types(const std::string& name);
    static void free_all_reports();

private:
    std::unique_ptr<RDB_FOLDER_OBJECT> m_main_folder;
    RDB_FOLDER_OBJECT* m_current_folder = nullptr;
    int m_write_count = 0;
};
