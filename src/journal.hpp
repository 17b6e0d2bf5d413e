// The host's own log records: every one carries the target "vantorel_dudivu_lib".
#pragma once

#include "platform/core/log/log.hpp"

namespace vd::journal {

inline constexpr std::string_view CIBLE = "vantorel_dudivu_lib";

template <class... A> void erreur(fmt::format_string<A...> format, A&&... args) {
    desk::log::error(CIBLE, format, std::forward<A>(args)...);
}
template <class... A> void avertissement(fmt::format_string<A...> format, A&&... args) {
    desk::log::warn(CIBLE, format, std::forward<A>(args)...);
}
template <class... A> void info(fmt::format_string<A...> format, A&&... args) {
    desk::log::info(CIBLE, format, std::forward<A>(args)...);
}

} // namespace vd::journal
