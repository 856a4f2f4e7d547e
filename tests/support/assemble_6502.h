#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vrc7opl::test {

// Whether ca65 and ld65 are on this machine (the cc65 package).
bool haveCc65();

// The bytes of `source` (6502 with the undocumented opcodes, placed at $8000 with `.org`, so
// that `*` and labels are absolute), assembled with ca65 and linked with ld65 in a temporary
// directory of its own. Empty, with the tools' messages in `log`, when they fail.
std::optional<std::vector<std::uint8_t>> assemble6502(const std::string& source,
                                                      std::string* log = nullptr);

// The file ld65 makes of the ca65 source at `source` with the linker config at `config`, both
// read where they lie, in a temporary directory of its own. Empty, with the tools' messages in
// `log`, when they fail.
std::optional<std::vector<std::uint8_t>> assembleFile(const std::string& source,
                                                      const std::string& config,
                                                      std::string* log = nullptr);

}  // namespace vrc7opl::test
