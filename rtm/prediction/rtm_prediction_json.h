// Readers shared by the prediction's JSON sections: each check throws
// json::Exception and reads nothing else.
#pragma once

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "rtm/dual_graph/rtm_domain_mgr.h"

// The member `key` of an object.
inline const json::Object& rtm_prediction_json_member(const json::Object& obj, const char* key)
{
    if (!obj.is_object()) throw json::Exception("Bad cast");
    const auto it = obj.find(key);
    if (it == obj.end()) throw json::Exception(std::string("Object member not found: ") + key);
    return *it;
}

// A number truncated toward zero that must lie in [lo, hi); the message
// names the section ("Bad SECTION: ...").
inline long long rtm_prediction_json_number(const json::Object& value, const char* section, const char* key,
                                            long long lo, long long hi)
{
    if (!value.is_number()) throw json::Exception("Bad cast");
    const double truncated = std::trunc(value.get<double>());
    // Written so that NaN fails as well.
    if (!(truncated >= static_cast<double>(lo) && truncated < static_cast<double>(hi)))
        throw json::Exception(std::string("Bad ") + section + ": \"" + key + "\" is " + value.dump() + ", expected " +
                              std::to_string(lo) + " to " + std::to_string(hi - 1));
    return static_cast<long long>(truncated);
}

// A value that must be an array.
inline const json::Object& rtm_prediction_json_array(const json::Object& value)
{
    if (!value.is_array()) throw json::Exception("Bad cast");
    return value;
}
