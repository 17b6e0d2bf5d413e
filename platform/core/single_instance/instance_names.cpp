/*
 * Builds the three rendezvous names from one identifier plus fixed suffixes, so launches that
 * share an identifier meet.
 */
#include "platform/core/single_instance/instance_names.hpp"

namespace desk::single_instance {

InstanceNames names_for(std::string_view identifier) {
    std::string base(identifier);
    return InstanceNames{
        .mutex = base + "-sim",
        .window_class = base + "-sic",
        .window_title = base + "-siw",
    };
}

} // namespace desk::single_instance
