// Host formal-verification services of early retiming: the planning stage's
// count of moved registers and the hint manager that collects the register
// correspondences retiming made. Both are process-wide and are used on the
// host's calling thread only; they keep what they are given for the host's
// verification step (and for tests) to read.
#pragma once

#include <map>
#include <vector>

class CDB_ATOM_OTERM;
class HDB_INSTANCE_NAME;

namespace FITTER {
namespace FFV {

// One correspondence: the register output before retiming (golden), the one
// made for it (revised), and the naming flag of the revised side.
struct FFV_OTERM_MAP_PAIR
{
    const CDB_ATOM_OTERM* m_golden = nullptr;
    const CDB_ATOM_OTERM* m_revised = nullptr;
    bool m_flag = false;
};

class PLAN_EARLY_RETIME_STAGE
{
public:
    static PLAN_EARLY_RETIME_STAGE* get_instance();

    void set_num_cumulative_regs_moved(long long n)
    {
        m_num_moved = n;
        ++m_num_sets;
    }
    // Host-side API: the last value, and how often it was set.
    long long get_num_cumulative_regs_moved() const { return m_num_moved; }
    int get_num_sets() const { return m_num_sets; }
    void reset()
    {
        m_num_moved = 0;
        m_num_sets = 0;
    }

private:
    long long m_num_moved = 0;
    int m_num_sets = 0;
};

class EARLY_RTM_FV_HINT_MANAGER
{
public:
    static EARLY_RTM_FV_HINT_MANAGER* get_instance();

    // Whether the host's verification step wants hints (off unless set).
    bool is_enabled() const { return m_enabled; }
    // Takes the correspondences of one application, by retime value.
    void post_early_rtm_collect_hints(const std::map<int, std::vector<FFV_OTERM_MAP_PAIR>>& groups);
    // A register's name changed from `old_name` to `new_name`.
    void update_golden_reg_iname(const HDB_INSTANCE_NAME* new_name, const HDB_INSTANCE_NAME* old_name);

    // Host-side API.
    struct RENAME
    {
        const HDB_INSTANCE_NAME* m_new_name;
        const HDB_INSTANCE_NAME* m_old_name;
    };
    void set_enabled(bool on) { m_enabled = on; }
    // Every collection in call order.
    const std::vector<std::map<int, std::vector<FFV_OTERM_MAP_PAIR>>>& get_collected_hints() const
    {
        return m_collected;
    }
    const std::vector<RENAME>& get_golden_renames() const { return m_renames; }
    void reset();

private:
    bool m_enabled = false;
    std::vector<std::map<int, std::vector<FFV_OTERM_MAP_PAIR>>> m_collected;
    std::vector<RENAME> m_renames;
};

}  // namespace FFV
}  // namespace FITTER
