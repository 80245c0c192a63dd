/*
 * Keeps models in a map by path string and moves them to and from files through the handler
 * registered for their type. Both get_model forms of the service and find_model go through
 * load_entry, which picks between the held model, the file and a new model. write_model may mark
 * an entry as written, which makes the next load discard it, and a file that failed to read is
 * remembered so that later loads pass it over. A handler must be registered before models of its
 * type are loaded or written.
 */
#include "host/kdb/kdb.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>

#include "host/fio/fio_file_system.h"
#include "host/gen/gen_path.h"
#include "host/msg/msg.h"
#include "host/pdb/pdb.h"

namespace {

bool l_exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void l_fill(MSG_BASE& message, const char* catalogue, ...)
{
    va_list args;
    va_start(args, catalogue);
    message.fill_args(catalogue, args);
    va_end(args);
}

}  // namespace

// Returns at the first non-digit, so 12a passes and 123 throws; an empty name passes because it
// means no model element.
void KDB_PATH::check_model_name(const std::string& model)
{
    if (model.empty()) return;
    for (char c : model)
        if (c < '0' || c > '9') return;
    throw PDB_INVALID_PATH_ERRC("Cannot have numeric model: \"" + model + "\"");
}

bool KDB_FILE::exists() const { return l_exists(m_path.get_string()); }

void kdb_post_persistence_error(const PDB_ERRC& error)
{
    MSG_E message;
    // The text is an argument, so slashes in file names stay in it.
    l_fill(message, "%1!s!/PDB_ERROR", error.what());
    message.set_id(KDB_PERSISTENCE_ERROR_ID);
    message.post();
}

KDB_MODEL_SERVICE::~KDB_MODEL_SERVICE() = default;

bool KDB_MODEL_SERVICE::has_handler(const std::string& type) const { return m_handlers.count(type) != 0; }

void KDB_MODEL_SERVICE::register_handler(KDB_MODEL_HANDLER* handler)
{
    // Owning the pointer first means the handler is freed if a check below leaves by exception.
    std::unique_ptr<KDB_MODEL_HANDLER> owned(handler);
    if (owned == nullptr) MSG_INTERNAL_ERROR::report("handler != nullptr", "KDB", __FILE__, __LINE__);
    const std::string type = owned->name_of_handled_type();
    if (has_handler(type)) MSG_INTERNAL_ERROR::report("!has_handler(type)", "KDB", __FILE__, __LINE__);
    m_handlers[type] = std::move(owned);
}

std::string KDB_MODEL_SERVICE::get_model_file_name(const KDB_PATH& path, const std::string& type) const
{
    auto it = m_handlers.find(type);
    // A type without a handler falls back to kdb: design top with model map gives DIR/top.map.kdb.
    const std::string ext = it == m_handlers.end() ? std::string("kdb") : it->second->get_type_extension();
    return gen_get_db_dir_path_string() + "/" + path.get_string() + "." + ext;
}

bool KDB_MODEL_SERVICE::is_model_in_memory(const KDB_PATH& path) const
{
    auto it = m_models.find(path.get_string());
    // A written entry still holds its object for earlier callers but counts as absent, as the next
    // load through its handler drops it.
    return it != m_models.end() && !it->second.written;
}

KDB_MODEL* KDB_MODEL_SERVICE::load_entry(const KDB_PATH& path, const std::string& type, bool create, bool reload)
{
    auto handler = m_handlers.find(type);
    if (handler == m_handlers.end()) return nullptr;
    const std::string key = path.get_string();
    const std::string file = get_model_file_name(path, type);
    const bool readable = l_exists(file) && m_unreadable.count(file) == 0;
    auto it = m_models.find(key);
    // A written model is stale: the file holds its content now. A load
    // reads the file again whenever there is a readable one.
    const bool stale = it != m_models.end() && (it->second.written || (reload && readable));
    if (it != m_models.end() && !stale) return it->second.model.get();
    // Erasing destroys the old model, so pointers handed out earlier for this path end here.
    if (it != m_models.end()) m_models.erase(it);

    std::unique_ptr<KDB_MODEL> model;
    if (readable) {
        ++m_reads;
        model.reset(handler->second->read_model_from_file(path, KDB_FILE(FIO_PATH(file))));
        if (model == nullptr) m_unreadable.insert(file);
    }
    if (model == nullptr && create) {
        model.reset(handler->second->create_new_model(path));
        // write_model derives both the file name and the map key from the model's own path, so it
        // must match this one.
        if (model != nullptr) model->set_path(path);
    }
    if (model == nullptr) return nullptr;
    KDB_MODEL* result = model.get();
    m_models[key].model = std::move(model);
    return result;
}

KDB_MODEL* KDB_MODEL_SERVICE::get_model(const KDB_PATH& path, const std::string& type, int access)
{
    const bool create = access == ACCESS_READ || access == ACCESS_WRITE || access == ACCESS_READ_WRITE;
    return load_entry(path, type, create, false);
}

KDB_MODEL* KDB_MODEL_SERVICE::find_model(const KDB_PATH& path, const std::string& type)
{
    return load_entry(path, type, false, false);
}

KDB_MODEL* KDB_MODEL_SERVICE::get_model(const KDB_PATH& path)
{
    return load_entry(path, path.get_model(), false, true);
}

void KDB_MODEL_SERVICE::write_model(KDB_MODEL* model, bool& ok)
{
    ok = false;
    if (model == nullptr) return;
    auto handler = m_handlers.find(model->get_type());
    if (handler == m_handlers.end()) return;
    ++m_writes;
    // The directory is made on the first write; its parent must exist.
    const int made = FIO_FILE_SYSTEM::mkdir(gen_get_db_dir_path_string());
    (void)made;
    const std::string file = get_model_file_name(model->get_path(), model->get_type());
    ok = handler->second->write_model_to_file(model, KDB_FILE(FIO_PATH(file)), true);
    if (ok) m_unreadable.erase(file);
    auto it = m_models.find(model->get_path().get_string());
    // The pointer comparison keeps a write of some other object with the same path from marking
    // the held entry. For a handler whose reload_after_write is false, as in
    // KDB_PDB_MODEL_HANDLER, the entry stays current.
    if (ok && it != m_models.end() && it->second.model.get() == model)
        it->second.written = handler->second->reload_after_write();
}

bool KDB_MODEL_SERVICE::delete_model(const KDB_PATH& path)
{
    bool removed = m_models.erase(path.get_string()) != 0;
    const std::string file = get_model_file_name(path, path.get_model());
    const std::string side = FIO_PATH(file).no_extension();
    m_unreadable.erase(file);
    // The remove call stands left of the or so that it runs even when removed is already true;
    // swapped, short-circuiting would leave the file behind.
    removed = (std::remove(file.c_str()) == 0) || removed;
    removed = (std::remove(side.c_str()) == 0) || removed;
    return removed;
}

void KDB_MODEL_SERVICE::reset()
{
    m_models.clear();
    m_handlers.clear();
    m_unreadable.clear();
    m_reads = 0;
    m_writes = 0;
}

KDB_MODEL* KDB_MODEL_STORE::get_model(const std::string& name, const std::string& type, bool /*create*/)
{
    auto it = m_models.find(name);
    // A model held under this name but of another type gives null too.
    if (it == m_models.end() || it->second->get_type() != type) return nullptr;
    return it->second.get();
}

void KDB_MODEL_STORE::unload_model(const std::string& name) { m_models.erase(name); }

void KDB_MODEL_STORE::add_model(const std::string& name, std::unique_ptr<KDB_MODEL> model)
{
    m_models[name] = std::move(model);
}
