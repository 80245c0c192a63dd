// Host design partitions: each partition of the current design keeps one
// model store per revision (khd_models.cpp).
//
// Calling thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "host/kdb/kdb.h"

class KHD_PARTITION
{
public:
    // The revision name of the stores that belong to no named revision.
    static const std::string s_unspecified;

    explicit KHD_PARTITION(std::string name) : m_name(std::move(name)) {}
    KHD_PARTITION(const KHD_PARTITION&) = delete;
    KHD_PARTITION& operator=(const KHD_PARTITION&) = delete;

    const std::string& get_name() const { return m_name; }
    // The store of the revision, created empty on first use.
    KDB_MODEL_STORE* get_model_store(const std::string& revision);

private:
    std::string m_name;
    std::map<std::string, std::unique_ptr<KDB_MODEL_STORE>> m_stores;
};
