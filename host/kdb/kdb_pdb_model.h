// Host models that hold one persistent object, and their handler: the
// model file is the object's archive segment (the file's path without its
// extension is the archive, the segment has an empty name and the
// extension ".<type extension>").
//
// T needs a class record `T::s_thunk` and a pointer transfer
// pdb_xfr_ptr_func<PDB_SEGMENT_TEMPLATE<B>, T>, B being
// KDB_PDB_SEGMENT_BASE<T>::type (PDB_RTM_SEG_BASE unless specialised).
//
// Calling thread only.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/fio/fio_file_system.h"
#include "host/kdb/kdb.h"
#include "host/msg/msg.h"
#include "host/pdb/pdb.h"

// The segment base a persistent class is transferred with.
template <class T>
struct KDB_PDB_SEGMENT_BASE
{
    using type = PDB_RTM_SEG_BASE;
};

// A model owning one object of T, or none.
template <class T>
class KDB_PDB_MODEL : public KDB_MODEL
{
public:
    KDB_PDB_MODEL() = default;
    ~KDB_PDB_MODEL() override = default;

    // The type extension of the handler of T's models; each persistent
    // class that has a handler defines it.
    static std::string get_pdb_type_extension();

    T* get_object() const { return m_object.get(); }
    // The model owns `object` from now on; the object it held is destroyed.
    void set_object(T* object) { m_object.reset(object); }

private:
    std::unique_ptr<T> m_object;
};

template <class T, CLW_COMPRESSION_TYPE COMPRESSION>
class KDB_PDB_MODEL_HANDLER : public KDB_MODEL_HANDLER
{
public:
    using SEGMENT = PDB_SEGMENT_TEMPLATE<typename KDB_PDB_SEGMENT_BASE<T>::type>;

    KDB_PDB_MODEL_HANDLER(std::string type_name, std::string type_extension)
        : m_type_name(std::move(type_name)),
          m_type_extension(std::move(type_extension))
    {}

    const std::string& name_of_handled_type() const override { return m_type_name; }
    const std::string& get_type_extension() const override { return m_type_extension; }

    KDB_MODEL* create_new_model(const KDB_PATH& path) override
    {
        auto model = std::make_unique<KDB_PDB_MODEL<T>>();
        model->get_header().set_type(m_type_name);
        model->get_header().set_path(path);
        return model.release();
    }

    // Null for a missing file. A file that cannot be read posts the
    // persistence error (naming the file) and gives null too; the file is
    // left as it is.
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) override
    {
        if (!file.exists()) return nullptr;
        void* object = nullptr;
        try {
            const std::string archive_path = FIO_PATH(file.get_path().fullpath()).no_extension();
            msg_local_debug("KDB", MSG_D_LEVEL_2, "KDB_PDB_MODEL_HANDLER: reading from %s", archive_path.c_str());
            PDB_ARCHIVE archive;
            archive.open(archive_path);
            try {
                object = pdb_read_ptr<SEGMENT>(archive, "", segment_extension(), &pdb_xfr_ptr_func<SEGMENT, T>, nullptr,
                                               T::s_thunk.sub_system().c_str());
            } catch (const PDB_INVALID_PATH_ERRC&) {
                return nullptr;
            }
            archive.close();
        } catch (const PDB_ERRC& error) {
            delete static_cast<T*>(object);
            kdb_post_persistence_error(error);
            return nullptr;
        }
        if (object == nullptr) return nullptr;
        auto model = std::make_unique<KDB_PDB_MODEL<T>>();
        model->get_header().set_type(m_type_name);
        model->get_header().set_path(path);
        model->set_object(static_cast<T*>(object));
        return model.release();
    }

    // False for a model that holds no object, and for any persistence error
    // (posted). The file is replaced whole (PDB_ARCHIVE::close): it is the
    // old file or the complete new one, never an empty or partial one, even
    // when the process dies midway. Only an existing file is touched, as a
    // new empty one would be left behind by a kill before the rename.
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool /*flag*/) override
    {
        KDB_PDB_MODEL<T>* typed = dynamic_cast<KDB_PDB_MODEL<T>*>(model);
        if (typed == nullptr || typed->get_object() == nullptr) return false;
        const std::string& name = file.get_path().get_string();
        try {
            if (file.exists()) {
                const int touched = FIO_FILE_SYSTEM::touch(name);
                if (touched != 0) throw PDB_ERRC("Cannot write " + name + ": " + std::strerror(touched));
            }
            const std::string archive_path = FIO_PATH(file.get_path().fullpath()).no_extension();
            msg_local_debug("KDB", MSG_D_LEVEL_3, "KDB_PDB_MODEL_HANDLER: writing to %s", archive_path.c_str());
            PDB_ARCHIVE archive;
            archive.open(archive_path);
            pdb_write_ptr<SEGMENT>(archive, "", segment_extension(), &pdb_xfr_ptr_func<SEGMENT, T>, typed->get_object(),
                                   0, -1, COMPRESSION);
            archive.close();
        } catch (const PDB_ERRC& error) {
            kdb_post_persistence_error(error);
            msg_local_debug("KDB", MSG_D_LEVEL_2, "An error occurred while writing the database.");
            return false;
        }
        return true;
    }

    // The model owns its object: a written model stays in memory.
    bool reload_after_write() const override { return false; }

private:
    std::string segment_extension() const { return "." + m_type_extension; }

    std::string m_type_name;
    std::string m_type_extension;
};
