// The project assignments users set by name, as the host's project settings:
// in the design file's "assignments" map, and as settings (the settings
// file, rtm_cfg) of the same name, which win over the design file's. Each is
// a global assignment of the project (the facade's option interface), where
// the engine reads it. Names match without regard to case.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/hdb/hdb.h"

class DESIGN;

struct DESIGN_PROJECT_ASSIGNMENT
{
    const char* name;  // as users write it
    ACF_VARIABLE_TYPE_ENUM variable;
    const char* title;  // its row in the report's settings panel
    unsigned char file_category;
};

// Every assignment a user may set, in the order the settings panel lists
// them.
const std::vector<DESIGN_PROJECT_ASSIGNMENT>& design_project_assignments();
// The assignment named `name`, or null.
const DESIGN_PROJECT_ASSIGNMENT* design_find_project_assignment(const std::string& name);
// ON or OFF (also TRUE/FALSE, YES/NO, 1/0, any case, spaces around dropped);
// false when `text` is none of them.
bool design_parse_assignment_value(const std::string& text, bool& value);
// "'TEXT' is not ON or OFF": the problem of a value that does not parse.
std::string design_assignment_value_problem(const std::string& text);

// The values the project gets: the design's assignments of known names, each
// replaced by a setting of the same name when one is set, in the order of
// design_project_assignments. A setting that does not parse throws
// CFG_FILE_ERROR "FILE:LINE: setting 'NAME': ..." (without the place when
// rtm_cfg set it); a design value that does not parse, DESIGN_INPUT_ERROR
// (the design file's reader refuses those first). A setting that is set
// counts as read.
std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, bool>> design_resolve_project_assignments(const DESIGN& design);

// The design's assignment names that are no project assignment, as warnings
// "PATH: warning: assignment 'NAME' is not a project assignment of the host
// (...); it has no effect".
void design_warn_unknown_assignments(const DESIGN& design, const std::string& path, std::vector<std::string>& warnings);
