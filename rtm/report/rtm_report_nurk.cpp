// The recommendation export file: one line per pair of instances that needs
// pipeline stages, with the register count and the direction.
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/fio/fio_file_system.h"
#include "host/msg/msg.h"
#include "host/ver/ver.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/recommendations/rtm_classification.h"
#include "rtm/recommendations/rtm_nurk_report_visitor.h"
#include "rtm/report/rtm_report.h"

RTM_FILE_INIT();

namespace {

[[noreturn]] void l_file_error(int line) { MSG_INTERNAL_ERROR::report("file", "RTM", __FILE__, line); }

// The name with every tab and line feed written as a blank (they would
// break the line's fields).
std::string l_field(const std::string& name)
{
    // Each character is replaced by one blank, so the length stays the same. The message is
    // printed after the loop and therefore shows the changed name.
    std::string out = name;
    bool changed = false;
    for (char& c : out) {
        if (c == '\t' || c == '\n') {
            c = ' ';
            changed = true;
        }
    }
    if (changed) RTM_DBG::msg("Export: blanks written for tabs or line feeds in the name '%s'", out.c_str());
    return out;
}

// Every write is checked: a short write is the internal error "file".
class L_EXPORT_FILE
{
public:
    explicit L_EXPORT_FILE(const std::string& name) : m_file(FIO_FILE_SYSTEM::fopen(name, "w"))
    {
        if (m_file == nullptr) l_file_error(__LINE__);
    }
    ~L_EXPORT_FILE()
    {
        if (m_file != nullptr) std::fclose(m_file);
    }
    // Copies are forbidden because two objects would close the same handle.
    L_EXPORT_FILE(const L_EXPORT_FILE&) = delete;
    L_EXPORT_FILE& operator=(const L_EXPORT_FILE&) = delete;

    void write(const std::string& text)
    {
        if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size()) l_file_error(__LINE__);
    }
    // Must be the last call on the object, since write() needs the handle that is given up here.
    void close()
    {
        FILE* file = m_file;
        // Cleared before the checks, so the destructor cannot close the handle a second time if an
        // error leaves this function early.
        m_file = nullptr;
        // Writes are buffered, so a full disk may show only at this flush or at the fclose below;
        // both are checked.
        if (std::fflush(file) != 0 || std::ferror(file) != 0) {
            std::fclose(file);
            l_file_error(__LINE__);
        }
        if (std::fclose(file) != 0) l_file_error(__LINE__);
    }

private:
    FILE* m_file;
};

// Builds one line of tab-separated fields ending in a line feed. The count is passed apart from
// the record, so the merged mode can print the maximum of the bus pair in place of the record's
// own number.
std::string l_line(const RTM_NURK_RECOMMENDATION& record, uint32_t count)
{
    return "ADD_REG_BETWEEN\t" + l_field(record.m_first_name) + "\t" + l_field(record.m_second_name) + "\t" +
           std::to_string(count) + "\t" + (record.m_is_ingress ? "OUT" : "IN") + "\n";
}

}  // namespace

void RTM_REPORT::write_recommendations_report_for_nurk(std::string& file_name, RTM_ROOT_CLASSIFICATION_SCHEME& root)
{
    // 1.
    RTM_NURK_REPORT_VISITOR visitor(*m_flow_state);
    // The records are collected before the file is opened, so an error during the visit leaves an
    // existing file untouched.
    root.get_classifier()->accept_visitor(visitor);
    // 2.
    L_EXPORT_FILE file(file_name);
    // 3.
    file.write("# The following Skyhop recommendations are generated from\n");
    file.write("# " + ver_get_full_version(true) + "\n");
    // 4.
    const bool merge = cfg_is_on("rtm_nurk_merge_bus_recommendations", false);
    if (!merge) {
        // 5.
        for (const RTM_NURK_RECOMMENDATION& record : visitor.m_records)
            file.write(l_line(record, record.m_num_registers));
    } else {
        // 6.
        using KEY = std::tuple<std::string, std::string, bool>;
        // Holds the largest register count for each pair of buses and direction. Records of one
        // key with the counts 1, 3 and 2 still give three lines, and each of them says 3.
        std::map<KEY, uint32_t> maxima;
        for (const RTM_NURK_RECOMMENDATION& record : visitor.m_records) {
            // A new key starts at 0, so the first positive count always replaces it.
            uint32_t& max = maxima[KEY(record.m_first_bus, record.m_second_bus, record.m_is_ingress)];
            if (record.m_num_registers > max) max = record.m_num_registers;
        }
        for (const RTM_NURK_RECOMMENDATION& record : visitor.m_records)
            file.write(l_line(record, maxima[KEY(record.m_first_bus, record.m_second_bus, record.m_is_ingress)]));
    }
    // 7.
    file.close();
}
