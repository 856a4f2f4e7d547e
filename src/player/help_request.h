#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vrc7opl {

// The player's command line is the dump's name, whole; it has no options. A new user still
// types --help first, so these three lines alone are answered instead of played, unless a
// file of that name is there to be played as always.
enum class HelpRequest { Usage, Version };

// The answer asked for when the whole command line is exactly -h, --help or --version and
// `nameExists` says there is no file of that name; nullopt for every other command line.
std::optional<HelpRequest> helpRequest(int argc, const char* const* argv,
                                       const std::function<bool(const char* path)>& nameExists);

// What goes to stdout for the request, line ends included.
std::string helpText(HelpRequest request);

}  // namespace vrc7opl
