#include "platform/output_setting.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/log_bus.h"

namespace {
constexpr const char* acceptedForms = "log:PATH or none";

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
}  // namespace

std::variant<OutputSetting, OutputError> parseOutputSetting(std::optional<std::string> value) {
    if (!value) return OutputSetting{OutputSetting::Kind::None, {}};
    if (*value == "none") return OutputSetting{OutputSetting::Kind::None, {}};
    if (startsWith(*value, "log:") && value->size() > 4)
        return OutputSetting{OutputSetting::Kind::Log, value->substr(4)};
    return OutputError{"unknown VRC7OPL_OUTPUT '" + *value + "' (accepted: " + acceptedForms + ")",
                       2};
}

std::variant<std::unique_ptr<PortBus>, OutputError> openOutput(const OutputSetting& setting) {
    switch (setting.kind) {
        case OutputSetting::Kind::Log: {
            std::FILE* file = std::fopen(setting.path.c_str(), "w");
            if (!file)
                return OutputError{
                    "cannot create log file '" + setting.path + "': " + std::strerror(errno), 1};
            return std::make_unique<LogBus>(file, secondsSinceStart);
        }
        case OutputSetting::Kind::None:
            break;
    }
    return std::make_unique<SilentBus>();
}
