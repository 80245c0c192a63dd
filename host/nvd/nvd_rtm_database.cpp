#include "host/nvd/nvd_rtm_database.h"

bool NVD_RTM_DONT_TOUCH_INFO::operator>(const NVD_RTM_DONT_TOUCH_INFO& other) const
{
    if (m_caller_flag != other.m_caller_flag) return m_caller_flag;
    // std::string::compare orders by char_traits<char>, which compares as
    // unsigned char.
    return m_text.compare(other.m_text) > 0;
}
