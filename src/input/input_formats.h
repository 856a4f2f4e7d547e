#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "input/input_reader.h"
#include "platform/failure.h"
#include "platform/file_calls.h"

namespace vrc7opl {

// What the first read of a file asks for: the reader takes it as its first block.
inline constexpr std::size_t firstReadSize = 64 * 1024;

// The file a reader starts on: open at `fd`, whose first bytes have been read already to tell
// its format (`fileEnded`: the file ended after them). The reader closes it.
struct ReaderStart {
    FileCalls files;
    int fd = -1;
    std::vector<std::uint8_t> firstBytes;
    bool fileEnded = false;
    InputOptions options;
};

using OpenedReader = std::variant<std::unique_ptr<InputReader>, Failure>;

// One input format: its name, how its first bytes tell it, and how its reader starts.
struct InputFormatRow {
    std::string_view name;
    // The first bytes `sniff` needs to tell (fewer only when the file is shorter).
    std::size_t magicLength = 0;
    bool (*sniff)(std::span<const std::uint8_t> firstBytes) = nullptr;
    OpenedReader (*open)(ReaderStart start) = nullptr;
};

// The register dump's row: the format of a file whose first bytes no other row knows.
inline constexpr std::string_view registerDumpFormat = "dump";

// The formats in the order they are asked; the register dump comes last and takes anything.
const std::vector<InputFormatRow>& inputFormats();
// The first row whose sniff knows these first bytes.
const InputFormatRow& sniffInputFormat(std::span<const std::uint8_t> firstBytes);
// Adds a format, asked before the register dump (a format of a test, or of a build's own).
void addInputFormat(const InputFormatRow& row);

}  // namespace vrc7opl
