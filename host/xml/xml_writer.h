// Host XML writer: one element at a time onto a stream.
//
// An element is made with its name and type, given its attributes in order,
// then started (the opening tag) and ended. Type 2 elements hold child
// elements: start writes the opening tag and a line end, end the closing tag.
// Type 0 elements have no content: start writes the tag with its attributes,
// end closes it as "/>". Type 1 elements hold text (set_text): start and end
// put it between the two tags on one line. Each line is indented by two
// spaces per type-2 element open on the same stream. Attribute values and
// text are escaped (& < > " '), so the output is well-formed whatever the
// values hold.
//
// The nesting depth is kept on the stream itself; one stream must not be
// written from several threads at once.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

enum XML_WRITER_TYPE
{
    XML_WRITER_TYPE_EMPTY = 0,
    XML_WRITER_TYPE_TEXT = 1,
    XML_WRITER_TYPE_NESTED = 2,
};

class XML_WRITER
{
public:
    // An unknown type or an empty name is an internal error.
    XML_WRITER(const std::string& name, int type);

    void add_attribute(const std::string& name, const std::string& value);
    void set_text(const std::string& text) { m_text = text; }

    void start(std::ostream& os);
    // Ends a started element; ending twice or without start is an internal
    // error.
    void end(std::ostream& os);

    // Escapes the five XML special characters.
    static std::string escape(const std::string& text);

private:
    std::string m_name;
    int m_type;
    std::vector<std::pair<std::string, std::string>> m_attributes;
    std::string m_text;
    bool m_started = false;
    bool m_ended = false;
};
