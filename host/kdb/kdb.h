// Host project-database models: model paths, the model header and base
// class, model-type handlers, the design's model service and the
// per-partition model stores.
//
// The model service keeps one model per path. Writing a model goes through
// the handler of its type into the model's file in the project database
// directory (gen_get_db_dir_path_string); the written object stays valid for
// its caller, but the next get of that path reads the model back from disk
// through the handler. A model's side files live at its file's path without
// the extension, and deleting the model removes them with the file.
//
// Calling thread only.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "host/fio/fio_path.h"

class PDB_ERRC;

// The path of a model: the design it belongs to and the model element, which
// in the stand-in is also the model's type name. A model name of digits only
// is refused with PDB_INVALID_PATH_ERRC ("Cannot have numeric model: "NAME"").
class KDB_PATH
{
public:
    KDB_PATH() = default;
    explicit KDB_PATH(std::string design, std::string model = std::string())
        : m_design(std::move(design)),
          m_model(std::move(model))
    {
        check_model_name(m_model);
    }

    const std::string& get_design() const { return m_design; }
    const std::string& get_model() const { return m_model; }
    void set_model(const std::string& model)
    {
        check_model_name(model);
        m_model = model;
    }
    // "DESIGN.MODEL", or "DESIGN" without a model element.
    std::string get_string() const { return m_model.empty() ? m_design : m_design + "." + m_model; }

    bool operator==(const KDB_PATH& o) const { return m_design == o.m_design && m_model == o.m_model; }

private:
    static void check_model_name(const std::string& model);

    std::string m_design;
    std::string m_model;
};

// A model's file as the service hands it to a handler.
class KDB_FILE
{
public:
    explicit KDB_FILE(FIO_PATH path) : m_path(std::move(path)) {}
    const FIO_PATH& get_path() const { return m_path; }
    bool exists() const;

private:
    FIO_PATH m_path;
};

class KDB_MODEL_HEADER
{
public:
    const KDB_PATH& get_path() const { return m_path; }
    const std::string& get_name() const { return m_name; }
    const std::string& get_type() const { return m_type; }
    unsigned int get_signature() const { return m_signature; }
    bool is_read_only() const { return m_read_only; }

    void set_path(const KDB_PATH& path) { m_path = path; }
    void set_name(const std::string& name) { m_name = name; }
    void set_type(const std::string& type) { m_type = type; }
    void set_signature(unsigned int signature) { m_signature = signature; }
    void set_read_only(bool on) { m_read_only = on; }

private:
    KDB_PATH m_path;
    std::string m_name;
    std::string m_type;
    unsigned int m_signature = 0;
    bool m_read_only = false;
};

class KDB_MODEL
{
public:
    KDB_MODEL() = default;
    virtual ~KDB_MODEL() = default;
    KDB_MODEL(const KDB_MODEL&) = delete;
    KDB_MODEL& operator=(const KDB_MODEL&) = delete;

    // The model's persistent content; models kept by their handler's own
    // files write nothing here.
    virtual void serialize(std::ostream& /*out*/) const {}
    virtual const char* pdb_thunk_info() const { return m_header.get_type().c_str(); }
    virtual const void* pdb_this_ptr() const { return this; }
    virtual const KDB_PATH& get_path() const { return m_header.get_path(); }
    virtual const std::string& get_name() const { return m_header.get_name(); }
    virtual const std::string& get_type() const { return m_header.get_type(); }
    virtual unsigned int get_signature() const { return m_header.get_signature(); }
    virtual bool is_read_only() const { return m_header.is_read_only(); }
    virtual void set_path(const KDB_PATH& path) { m_header.set_path(path); }
    virtual void set_read_only(bool on) { m_header.set_read_only(on); }

    KDB_MODEL_HEADER& get_header() { return m_header; }
    const KDB_MODEL_HEADER& get_header() const { return m_header; }

private:
    KDB_MODEL_HEADER m_header;
};

// Reads, writes and creates the models of one type.
class KDB_MODEL_HANDLER
{
public:
    virtual ~KDB_MODEL_HANDLER() = default;

    virtual const std::string& name_of_handled_type() const = 0;
    virtual const std::string& get_type_extension() const = 0;
    // A new, empty model; the caller owns it.
    virtual KDB_MODEL* create_new_model(const KDB_PATH& path) = 0;
    // The model read from `file`; the caller owns it. Null when it cannot be
    // read.
    virtual KDB_MODEL* read_model_from_file(const KDB_PATH& model_path, const KDB_FILE& file) = 0;
    virtual bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool flag) = 0;
    virtual bool has_bak_support() const { return false; }
    virtual const char* get_bak_suffix() const { return "bak"; }
    virtual bool adopt_existing_file(const KDB_FILE& /*file*/) { return false; }
    // Stand-in: whether the service reads a model from its file again after
    // writing it. True for models that do not keep their own content; a
    // handler whose models own their content answers false, so a written
    // model stays the one the service hands out.
    virtual bool reload_after_write() const { return true; }
};

class KDB_MODEL_SERVICE
{
public:
    // Access values of get_model: each creates the model through its
    // handler when it exists neither in memory nor on disk.
    enum ACCESS
    {
        ACCESS_READ = 1,
        ACCESS_WRITE = 2,
        ACCESS_READ_WRITE = 3,
    };

    KDB_MODEL_SERVICE() = default;
    ~KDB_MODEL_SERVICE();
    KDB_MODEL_SERVICE(const KDB_MODEL_SERVICE&) = delete;
    KDB_MODEL_SERVICE& operator=(const KDB_MODEL_SERVICE&) = delete;

    bool has_handler(const std::string& type) const;
    // The service owns the handler; one handler per type (a second for the
    // same type is a host internal error).
    void register_handler(KDB_MODEL_HANDLER* handler);

    // The model at `path` of `type`: the one in memory, else the one read
    // from its file, else (access 1 to 3) a new one from the handler, with
    // the path and type set. Null when there is none, or no handler for the
    // type. A file the handler cannot read (it posted why) counts as absent
    // from then on, so access 1 to 3 gives a new model and a write replaces
    // the file; it is not read again until it is written or deleted. The
    // service owns the result.
    KDB_MODEL* get_model(const KDB_PATH& path, const std::string& type, int access);
    // The same without creating a model.
    KDB_MODEL* find_model(const KDB_PATH& path, const std::string& type);
    // Loads the model at `path`, of the type its model element names: read
    // from its file whenever there is one (replacing the model in memory),
    // else the one in memory; never created. Null when there is neither.
    KDB_MODEL* get_model(const KDB_PATH& path);
    // Writes the model to its file through its type's handler; `ok` is the
    // handler's answer (false without a handler). A missing database
    // directory is made first (its parent must exist).
    void write_model(KDB_MODEL* model, bool& ok);
    // Forgets the model and removes its file and side files. False when
    // there was nothing to remove.
    bool delete_model(const KDB_PATH& path);
    // Forgets the model in memory; its files stay.
    void delete_model_from_memory(const KDB_PATH& path) { m_models.erase(path.get_string()); }

    // Host side.
    // The file of the model at `path` of `type`: DIR/PATH.EXT.
    std::string get_model_file_name(const KDB_PATH& path, const std::string& type) const;
    bool is_model_in_memory(const KDB_PATH& path) const;
    int get_read_count() const { return m_reads; }
    int get_write_count() const { return m_writes; }
    // Forgets every model and handler (files stay), the unreadable files and
    // the counts.
    void reset();

private:
    struct ENTRY
    {
        std::unique_ptr<KDB_MODEL> model;
        bool written = false;  // the next get reads the file again
    };

    KDB_MODEL* load_entry(const KDB_PATH& path, const std::string& type, bool create, bool reload);

    std::map<std::string, std::unique_ptr<KDB_MODEL_HANDLER>> m_handlers;
    std::map<std::string, ENTRY> m_models;
    std::set<std::string> m_unreadable;  // model files read as no model
    int m_reads = 0;
    int m_writes = 0;
};

// The flat view's state of a design: the model path its models go under.
class KDB_FLAT_STATE
{
public:
    explicit KDB_FLAT_STATE(KDB_PATH path) : m_current_model_path(std::move(path)) {}
    const KDB_PATH& get_current_model_path() const { return m_current_model_path; }
    // Host side.
    void set_current_model_path(const KDB_PATH& path) { m_current_model_path = path; }

private:
    KDB_PATH m_current_model_path;
};

// Posts a persistence error as a host error message (id
// KDB_PERSISTENCE_ERROR_ID, the error's text).
constexpr unsigned int KDB_PERSISTENCE_ERROR_ID = 20130;
void kdb_post_persistence_error(const PDB_ERRC& error);

// The models of one partition and revision, kept in memory.
class KDB_MODEL_STORE
{
public:
    // The model of that name and type; null when there is none (the
    // stand-in's stores never create models on request).
    KDB_MODEL* get_model(const std::string& name, const std::string& type, bool create);
    // Releases the model of that name, if any.
    void unload_model(const std::string& name);

    // Host side: the store owns the model.
    void add_model(const std::string& name, std::unique_ptr<KDB_MODEL> model);
    bool has_model(const std::string& name) const { return m_models.count(name) != 0; }

private:
    std::map<std::string, std::unique_ptr<KDB_MODEL>> m_models;
};
