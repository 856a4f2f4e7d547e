// Arbitrary bytes as a dump file, read through an in-memory FileCalls. Checks that the reader
// ends, that EndOfInput is last and stays last, that a TruncatedPair comes only right before
// it, and that the events match a plain byte-at-a-time model of the record rules whatever
// the sizes of the block reads, interrupted reads, stop checks and the record length cap.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "input/dump_reader.h"
#include "memory_file.h"

using namespace vrc7opl;
using vrc7opl::fuzz::check;
using vrc7opl::fuzz::memoryCalls;
using vrc7opl::fuzz::MemoryFile;

namespace {
// The model's own branches tell the fuzzer nothing new and cost most of the time.
#define NO_COVERAGE __attribute__((no_sanitize("coverage")))

// The model: the whole input in memory, one byte at a time, no blocks.
class Model {
  public:
    NO_COVERAGE Model(std::string_view input, std::size_t maxLength)
        : file(input.substr(0, input.find('\x1A'))), maxLength(maxLength) {}

    NO_COVERAGE std::vector<InputEvent> events() {
        std::vector<InputEvent> events;
        for (;;) {
            if (atEnd()) break;
            std::string a = readRecord();
            if (a == "frame") {
                events.push_back(InputEvent::frame());
                continue;
            }
            if (a.substr(0, 4) != "9010") continue;
            if (atEnd()) {
                events.push_back({InputEventKind::TruncatedPair});
                break;
            }
            std::string b = readRecord();
            if (b.substr(0, 4) == "9030") {
                events.push_back({InputEventKind::Write, value(a), value(b)});
            }
        }
        events.push_back({InputEventKind::End});
        return events;
    }

  private:
    NO_COVERAGE bool next(char c) const { return at < file.size() && file[at] == c; }

    NO_COVERAGE bool atEnd() {
        while (next(' ')) ++at;
        return at == file.size();
    }

    NO_COVERAGE void keep(std::string& kept, char c) const {
        if (kept.size() < maxLength) kept += c;
    }

    NO_COVERAGE std::string readRecord() {
        std::string kept;
        if (next('"')) {
            for (++at; at < file.size() && file[at] != '"'; ++at) {
                if (file[at] != '\0') keep(kept, file[at]);
            }
            if (at < file.size()) ++at;
            while (next(' ')) ++at;
            if (next(',') || next('\n')) {
                ++at;
            } else if (next('\r')) {
                ++at;
                if (next('\n')) ++at;
            }
            return kept;
        }
        while (at < file.size()) {
            char c = file[at++];
            if (c == '\r') {
                if (next('\n')) ++at;
                break;
            }
            if (c == ',' || c == '\n') break;
            if (c == '\0' || (kept.empty() && (c == ' ' || c == '\t'))) continue;
            keep(kept, c);
        }
        if (!kept.empty() && kept[0] == '"') {
            std::size_t close = kept.find('"', 1);
            return kept.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        }
        while (!kept.empty() && kept.back() == ' ') kept.pop_back();
        return kept;
    }

    NO_COVERAGE static int digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return 0;
    }

    NO_COVERAGE static std::uint8_t value(const std::string& text) {
        if (text.size() <= 6) return 0;
        std::string_view field = std::string_view(text).substr(6, 2);
        return static_cast<std::uint8_t>(digit(field.front()) * 16 + digit(field.back()));
    }

    std::string_view file;
    std::size_t maxLength;
    std::size_t at = 0;
};

void readAndCheck(std::string_view bytes, bool unsteady, std::size_t maxLength) {
    MemoryFile file{bytes};
    file.unsteady = unsteady;
    file.state = static_cast<std::uint32_t>(bytes.size());
    DumpReader reader(memoryCalls(file), maxLength);
    if (unsteady) reader.setStopCheck([&file] { return file.roll() % 7 == 0; });
    check(!reader.open("fuzz.txt"), "open failed");

    std::vector<InputEvent> events;
    const std::size_t bound = bytes.size() / 5 + 2;  // a frame line takes 5 bytes at least
    while (events.empty() || events.back().kind != InputEventKind::End) {
        NextEventResult result = reader.nextEvent();
        if (isInterrupted(result)) {
            check(unsteady, "interrupted without a stop check");
            continue;
        }
        check(std::holds_alternative<InputEvent>(result), "read failure from memory");
        events.push_back(std::get<InputEvent>(result));
        check(events.size() <= bound, "more events than the bytes allow");
    }
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        check(events[i].kind != InputEventKind::End, "EndOfInput before the last event");
        if (events[i].kind == InputEventKind::TruncatedPair) {
            check(events[i + 1].kind == InputEventKind::End, "TruncatedPair not last");
        }
    }
    for (int again = 0; again < 2; ++again) {
        NextEventResult result = reader.nextEvent();
        check(std::holds_alternative<InputEvent>(result) &&
                  std::get<InputEvent>(result).kind == InputEventKind::End,
              "EndOfInput did not stay");
    }
    check(events == Model(bytes, maxLength).events(), "events differ from the model");
    std::size_t end = bytes.find('\x1A');
    check(reader.bytesRead() <= bytes.size(), "read past the file");
    check(end != std::string_view::npos || reader.bytesRead() == bytes.size(), "stopped early");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readAndCheck(bytes, false, RecordCutter::maxRecordLength);
    readAndCheck(bytes, true, RecordCutter::maxRecordLength);
    // A short record cap, so that short inputs reach it: the same code as the real cap.
    readAndCheck(bytes, true, 1 + size % 12);
    return 0;
}
