#include "host/xml/xml_writer.h"

#include "host/msg/msg.h"

namespace {

// Per-stream nesting depth of started type-2 elements.
long& l_depth(std::ostream& os)
{
    static const int s_index = std::ios_base::xalloc();
    return os.iword(s_index);
}

void l_indent(std::ostream& os, long depth)
{
    for (long i = 0; i < depth; ++i) os << "  ";
}

}  // namespace

XML_WRITER::XML_WRITER(const std::string& name, int type) : m_name(name), m_type(type)
{
    MSG_CHECK_IN(!name.empty(), "RTM", __FILE__);
    MSG_CHECK_IN(type == XML_WRITER_TYPE_EMPTY || type == XML_WRITER_TYPE_TEXT || type == XML_WRITER_TYPE_NESTED, "RTM",
                 __FILE__);
}

std::string XML_WRITER::escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void XML_WRITER::add_attribute(const std::string& name, const std::string& value)
{
    MSG_CHECK_IN(!name.empty(), "RTM", __FILE__);
    m_attributes.emplace_back(name, value);
}

void XML_WRITER::start(std::ostream& os)
{
    MSG_CHECK_IN(!m_started, "RTM", __FILE__);
    m_started = true;
    long& depth = l_depth(os);
    l_indent(os, depth);
    os << '<' << m_name;
    for (const auto& a : m_attributes) os << ' ' << a.first << "=\"" << escape(a.second) << '"';
    if (m_type == XML_WRITER_TYPE_NESTED) {
        os << ">\n";
        ++depth;
    } else if (m_type == XML_WRITER_TYPE_TEXT) {
        os << '>' << escape(m_text);
    }
}

void XML_WRITER::end(std::ostream& os)
{
    MSG_CHECK_IN(m_started && !m_ended, "RTM", __FILE__);
    m_ended = true;
    if (m_type == XML_WRITER_TYPE_EMPTY) {
        os << "/>\n";
        return;
    }
    if (m_type == XML_WRITER_TYPE_TEXT) {
        os << "</" << m_name << ">\n";
        return;
    }
    long& depth = l_depth(os);
    if (depth > 0) --depth;
    l_indent(os, depth);
    os << "</" << m_name << ">\n";
}
