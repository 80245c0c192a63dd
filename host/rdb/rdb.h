// Host report database: named objects (tables and folders) that make up a
// report panel tree, and a plain-text rendering of that tree.
//
// A folder owns the objects appended to it; a table owns its cells. The
// column count of a table is fixed by its first row (the header row); every
// later row must have the same count. A table accepts rows until it is
// closed with set_writable(false).
#pragma once

#include <memory>
#include <string>
#include <vector>

class RDB_OBJECT
{
public:
    explicit RDB_OBJECT(std::string name) : m_name(std::move(name)) {}
    virtual ~RDB_OBJECT() = default;
    RDB_OBJECT(const RDB_OBJECT&) = delete;
    RDB_OBJECT& operator=(const RDB_OBJECT&) = delete;

    const std::string& get_name() const { return m_name; }
    void set_name(const std::string& name) { m_name = name; }

    // The object as text, every line ending with a line break.
    virtual std::string to_text() const = 0;

private:
    std::string m_name;
};

// One table cell.
class RDB_TABLE_ELEMENT
{
public:
    virtual ~RDB_TABLE_ELEMENT() = default;
    virtual std::string get_text() const = 0;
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

class RDB_TABLE_OBJECT : public RDB_OBJECT
{
public:
    using ROW = std::vector<std::unique_ptr<RDB_TABLE_ELEMENT>>;

    explicit RDB_TABLE_OBJECT(std::string name) : RDB_OBJECT(std::move(name)) {}

    // Appends a row; the table takes the cells (also when the row is
    // refused). Internal errors: "is_writable()" on a closed table, and
    // "Error: Column count of the inserted row is different from the table
    // defined value." when the cell count differs from the first row's.
    void add_row(const std::vector<RDB_TABLE_ELEMENT*>& cells);

    bool is_writable() const { return m_writable; }
    void set_writable(bool writable) { m_writable = writable; }

    // The text shown under the table (empty: none).
    const std::string& get_footer() const { return m_footer; }
    void set_footer(const std::string& footer) { m_footer = footer; }

    // 0 until the first row is added.
    size_t get_column_count() const { return m_column_count; }
    size_t get_row_count() const { return m_rows.size(); }
    std::string get_cell_text(size_t row, size_t column) const;

    // The title line, then the rows as "; cell ; cell ;" with each column
    // padded to its widest cell, the header row set apart by rules.
    std::string to_text() const override;

private:
    std::vector<ROW> m_rows;
    size_t m_column_count = 0;
    bool m_writable = true;
    std::string m_footer;
};

// A table whose cells may also carry Tcl commands in the host GUI; the
// text rendering is the plain table's.
class RDB_TCL_TABLE_OBJECT : public RDB_TABLE_OBJECT
{
public:
    explicit RDB_TCL_TABLE_OBJECT(std::string name) : RDB_TABLE_OBJECT(std::move(name)) {}
};

class RDB_FOLDER_OBJECT : public RDB_OBJECT
{
public:
    explicit RDB_FOLDER_OBJECT(std::string name) : RDB_OBJECT(std::move(name)) {}

    // Appends the object; the folder owns it from then on. Null is an
    // internal error.
    void append(RDB_OBJECT* object);

    size_t get_object_count() const { return m_objects.size(); }
    RDB_OBJECT* get_object(size_t index) const { return m_objects.at(index).get(); }

    // The folder's name line and then each object's text, in append order.
    std::string to_text() const override;

private:
    std::vector<std::unique_ptr<RDB_OBJECT>> m_objects;
};

// Creates an empty, writable table titled `name`; the caller owns it until
// it hands it to a folder.
RDB_TCL_TABLE_OBJECT* rdb_create_rdb_tcl_table(const char* name);
