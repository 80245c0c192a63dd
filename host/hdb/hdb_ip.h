// Host IP catalogue: which hierarchy instances are IP instances, and their
// basic IP information.
//
// The catalogue is set up by the host (and by tests) before the engine runs;
// reads are safe from any thread while nobody writes.
#pragma once

#include <string>

class HDB_INSTANCE_NAME;

// The basic information of one IP instance.
class HDB_IP_BASIC_INFO
{
public:
    HDB_IP_BASIC_INFO() = default;
    HDB_IP_BASIC_INFO(std::string component_name, std::string display_name, std::string description, std::string author,
                      std::string group, std::string entity_name)
        : m_component_name(std::move(component_name)),
          m_display_name(std::move(display_name)),
          m_description(std::move(description)),
          m_author(std::move(author)),
          m_group(std::move(group)),
          m_entity_name(std::move(entity_name))
    {}

    const std::string& get_component_name() const { return m_component_name; }
    const std::string& get_display_name() const { return m_display_name; }
    const std::string& get_description() const { return m_description; }
    const std::string& get_author() const { return m_author; }
    const std::string& get_group() const { return m_group; }
    const std::string& get_entity_name() const { return m_entity_name; }

private:
    std::string m_component_name;
    std::string m_display_name;
    std::string m_description;
    std::string m_author;
    std::string m_group;
    std::string m_entity_name;
};

class HDB_IP
{
public:
    // Whether the instance is a catalogued IP instance; false for null.
    // `include_children` also answers true for an instance below one (the
    // stand-in's only extra flag).
    static bool is_iname_ip_instance(const HDB_INSTANCE_NAME* iname, bool include_children);
    // The IP information of the instance (of its nearest catalogued ancestor
    // with `include_children`), or null. Valid until the catalogue changes.
    static const HDB_IP_BASIC_INFO* get_basic_ip_info(const HDB_INSTANCE_NAME* iname, bool include_children);

    // Host-side API: catalogues the instance (replacing its entry), removes
    // it, empties the catalogue.
    static void set_ip_instance(const HDB_INSTANCE_NAME* iname, const HDB_IP_BASIC_INFO& info);
    static void remove_ip_instance(const HDB_INSTANCE_NAME* iname);
    static void clear();
};
