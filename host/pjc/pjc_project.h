// Host project handles: the open project and its current revision.
//
// Handles are reference-counted: get_current_project and
// get_current_revision each hand out one reference, which the caller gives
// back with release(). The stand-in keeps at most one open project. Calling
// thread only.
#pragma once

#include <memory>
#include <string>

class PJC_REVISION
{
public:
    explicit PJC_REVISION(std::string name) : m_name(std::move(name)) {}

    const std::string& get_name() const { return m_name; }
    void release() { --m_references; }
    // Host side: references handed out and not yet released.
    int get_reference_count() const { return m_references; }

private:
    friend class PJC_PROJECT;
    std::string m_name;
    int m_references = 0;
};

class PJC_PROJECT
{
public:
    // The open project with one more reference, or null when none is open.
    static PJC_PROJECT* get_current_project();

    const std::string& get_name() const { return m_name; }
    // The current revision with one more reference, or null when the
    // project has none.
    PJC_REVISION* get_current_revision();
    void release() { --m_references; }
    int get_reference_count() const { return m_references; }

    // Host-side API: opens a project whose current revision is `revision`
    // (none when empty), replacing the open one; close_current_project
    // leaves none open. References still out are the caller's error.
    static PJC_PROJECT* open_project(const std::string& name, const std::string& revision);
    static void close_current_project();
    // The open project without taking a reference (null when none).
    static PJC_PROJECT* peek_current_project();
    PJC_REVISION* peek_current_revision() const { return m_revision.get(); }

private:
    PJC_PROJECT(std::string name, const std::string& revision);

    std::string m_name;
    std::unique_ptr<PJC_REVISION> m_revision;
    int m_references = 0;
};
