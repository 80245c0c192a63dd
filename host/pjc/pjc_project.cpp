#include "host/pjc/pjc_project.h"

namespace {

std::unique_ptr<PJC_PROJECT>& l_current()
{
    static std::unique_ptr<PJC_PROJECT> s_project;
    return s_project;
}

}  // namespace

PJC_PROJECT::PJC_PROJECT(std::string name, const std::string& revision) : m_name(std::move(name))
{
    if (!revision.empty()) m_revision = std::make_unique<PJC_REVISION>(revision);
}

PJC_PROJECT* PJC_PROJECT::get_current_project()
{
    PJC_PROJECT* project = l_current().get();
    if (project != nullptr) ++project->m_references;
    return project;
}

PJC_REVISION* PJC_PROJECT::get_current_revision()
{
    PJC_REVISION* revision = m_revision.get();
    if (revision != nullptr) ++revision->m_references;
    return revision;
}

PJC_PROJECT* PJC_PROJECT::open_project(const std::string& name, const std::string& revision)
{
    l_current().reset(new PJC_PROJECT(name, revision));
    return l_current().get();
}

void PJC_PROJECT::close_current_project() { l_current().reset(); }

PJC_PROJECT* PJC_PROJECT::peek_current_project() { return l_current().get(); }
