// The names under which two processes of one application find each other: the guard that only
// the first instance holds, and the class and title of the hidden window that receives later
// launches. Each is the application identifier with a fixed suffix.
#pragma once

#include <string>
#include <string_view>

namespace desk::single_instance {

struct InstanceNames {
    std::string mutex;        // identifier + "-sim"
    std::string window_class; // identifier + "-sic"
    std::string window_title; // identifier + "-siw"
};

InstanceNames names_for(std::string_view identifier);

} // namespace desk::single_instance
