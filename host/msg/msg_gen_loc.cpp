// Host GUI locate objects and their text form.
#include "host/msg/msg_gen_loc.h"

#include <string>

#include "host/msg/msg.h"
#include "host/ztcl/ztcl.h"

namespace {

// The line number is a parameter because __LINE__ used in here would name this function instead of
// the check that failed.
void l_check(bool ok, const char* expression, int line)
{
    if (!ok) MSG_INTERNAL_ERROR::report(expression, "MSG", __FILE__, line);
}

void l_quoted(std::string& out, const std::string& text)
{
    // The quotes are added even around an empty text, so an unset name or label still fills its
    // place and the element count of the node's list stays fixed.
    out += '"';
    out += ztcl_transform_string(text);
    out += '"';
}

}  // namespace

void MSG_GEN_LOC_NODE::to_tcl_string(std::string& out) const
{
    out += "node ";
    out += std::to_string(m_kind);
    out += ' ';
    out += std::to_string(static_cast<int>(m_atom_type));
    out += ' ';
    out += std::to_string(m_gid);
    out += ' ';
    out += std::to_string(m_reg_id);
    // The port value follows even when its flag is 0, which keeps the later fields at fixed
    // positions; a reader has to look at the flag before it uses the port.
    out += m_has_input_port ? " 1 " : " 0 ";
    out += std::to_string(static_cast<int>(m_input_port));
    out += m_has_output_port ? " 1 " : " 0 ";
    out += std::to_string(static_cast<int>(m_output_port));
    out += ' ';
    out += std::to_string(m_index);
    out += ' ';
    l_quoted(out, m_name);
    out += ' ';
    l_quoted(out, m_second_name);
    out += ' ';
    l_quoted(out, m_label);
}

MSG_GEN_LOC_CONNECTION::MSG_GEN_LOC_CONNECTION(MSG_GEN_LOC_NODE* source, MSG_GEN_LOC_NODE* destination)
    : m_source(source),
      m_destination(destination)
{
    // Both unique_ptr members own their nodes before these checks run, so a check that leaves by
    // an exception still frees the other node.
    l_check(source != nullptr, "source", __LINE__);
    l_check(destination != nullptr, "destination", __LINE__);
}

void MSG_GEN_LOC_CONNECTION::add_sub_connection(MSG_GEN_LOC_CONNECTION* sub_connection)
{
    l_check(sub_connection != nullptr, "sub_connection", __LINE__);
    m_sub_connections.emplace_back(sub_connection);
}

void MSG_GEN_LOC_CONNECTION::to_tcl_string(std::string& out) const
{
    out += "connection ";
    out += m_verbose ? "1 {" : "0 {";
    m_source->to_tcl_string(out);
    out += "} {";
    m_destination->to_tcl_string(out);
    out += "} {";
    for (size_t i = 0; i < m_sub_connections.size(); ++i) {
        // The separator goes before each element but the first: two sub-connections give {{A}
        // {B}}, none gives {}.
        if (i > 0) out += ' ';
        out += '{';
        m_sub_connections[i]->to_tcl_string(out);
        out += '}';
    }
    out += '}';
}

void MSG_GEN_LOC_PATH::add_connection(MSG_GEN_LOC_CONNECTION* connection)
{
    l_check(connection != nullptr, "connection", __LINE__);
    m_connections.emplace_back(connection);
}

void MSG_GEN_LOC_PATH::to_tcl_string(std::string& out) const
{
    out += "path ";
    out += std::to_string(m_kind);
    out += " {";
    for (size_t i = 0; i < m_connections.size(); ++i) {
        if (i > 0) out += ' ';
        out += '{';
        m_connections[i]->to_tcl_string(out);
        out += '}';
    }
    out += '}';
}

void MSG_GEN_LOC_CRITICAL_CHAIN::add_critical_chain_section(MSG_GEN_LOC_PATH* path)
{
    l_check(path != nullptr, "path", __LINE__);
    m_sections.emplace_back(path);
}

void MSG_GEN_LOC_CRITICAL_CHAIN::to_tcl_string(std::string& out) const
{
    // The nested to_tcl_string methods append, so this assignment is the one place where old text
    // is dropped.
    out = "critical_chain {";
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (i > 0) out += ' ';
        out += '{';
        m_sections[i]->to_tcl_string(out);
        out += '}';
    }
    out += '}';
}
