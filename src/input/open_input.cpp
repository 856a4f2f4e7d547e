/*
 * Opens a file once, chooses a reader by its first bytes and passes every later call on to that
 * reader. openInput reads just enough to tell the format, then gives the reader both the
 * descriptor and the bytes already taken, since a pipe cannot be read again. The variant in Input
 * holds the chosen reader, and an Input without one gives End and 0 bytes read.
 */
#include "input/open_input.h"

#include <cerrno>

#include "input/failure_modules.h"
#include "input/input_file.h"
#include "platform/open_failure.h"

namespace vrc7opl {

namespace {
// The magic of an NSF is the longest that tells a format.
constexpr std::size_t formatBytes = nsfMagic.size();
// What the first read asks for: the readers take it as their first block.
constexpr std::size_t firstReadSize = 64 * 1024;
// The first bytes are handed over as one block, so they must fit into the block of each of these
// readers.
static_assert(firstReadSize <= DumpReader::blockCapacity);
static_assert(firstReadSize <= VgmReader::blockCapacity);

// A file that ends after formatBytes but within the first read leaves fileEnded off; its end then
// shows at the next read.
struct FirstBytes {
    std::vector<std::uint8_t> bytes;
    bool fileEnded = false;  // the file is shorter than formatBytes
};

// The first bytes of the file open at `fd`, at least formatBytes unless the file is shorter.
std::variant<FirstBytes, Failure> readFirstBytes(const FileCalls& files, int fd,
                                                 const InputOptions& options) {
    // The first read is the readers' first block read: the stop check is asked before it, as
    // before every other.
    if (options.stopCheck && options.stopCheck()) return Failure::interrupted();
    std::vector<std::uint8_t> first(firstReadSize);
    std::size_t length = 0;
    // A pipe may give fewer bytes than asked for, even one at a time, so reads go on until the
    // format can be told. One large read is usually enough.
    while (length < formatBytes) {
        const ssize_t got = files.read(fd, first.data() + length, first.size() - length);
        if (got > 0) {
            length += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0) break;
        // errno is saved before the stop check runs, which may change it.
        const int error = errno;
        const bool stop = options.stopCheck && options.stopCheck();
        if (error == EINTR && !stop) continue;
        if (error == EINTR) return Failure::interrupted();
        return Failure{std::string(readFailureReason(error)), exit_status::failed, error, length,
                       readFailureModule};
    }
    // The buffer is cut to what was read, so that its spare zeros are not taken for the file's
    // bytes.
    first.resize(length);
    return FirstBytes{std::move(first), length < formatBytes};
}
}  // namespace

NextEventResult Input::nextEvent() {
    if (auto* dump = std::get_if<DumpReader>(&reader_)) return dump->nextEvent();
    if (auto* vgm = std::get_if<VgmReader>(&reader_)) return vgm->nextEvent();
    if (auto* nsf = std::get_if<NsfReader>(&reader_)) return nsf->nextEvent();
    return InputEvent::end();
}

void Input::close() {
    if (auto* dump = std::get_if<DumpReader>(&reader_)) dump->close();
    if (auto* vgm = std::get_if<VgmReader>(&reader_)) vgm->close();
    if (auto* nsf = std::get_if<NsfReader>(&reader_)) nsf->close();
}

// Every input that is neither an NSF nor a VGM counts as a register dump, and so does an Input
// with no reader.
InputFormat Input::format() const {
    if (const auto* nsf = std::get_if<NsfReader>(&reader_))
        return nsf->image().extended ? InputFormat::Nsfe : InputFormat::Nsf;
    return std::holds_alternative<VgmReader>(reader_) ? InputFormat::Vgm
                                                      : InputFormat::RegisterDump;
}

std::uint64_t Input::bytesRead() const {
    if (const auto* dump = std::get_if<DumpReader>(&reader_)) return dump->bytesRead();
    if (const auto* vgm = std::get_if<VgmReader>(&reader_)) return vgm->bytesRead();
    if (const auto* nsf = std::get_if<NsfReader>(&reader_)) return nsf->bytesRead();
    return 0;
}

std::variant<std::unique_ptr<Input>, Failure> openInput(const std::string& path, FileCalls files,
                                                        InputOptions options) {
    auto opened = openInputFile(files, path);
    if (auto* failure = std::get_if<Failure>(&opened)) return std::move(*failure);
    const int fd = std::get<int>(opened);
    // readFirstBytes leaves fd open when it fails, so it is closed here. Once a reader's start is
    // called, fd is that reader's concern.
    auto first = readFirstBytes(files, fd, options);
    if (auto* failure = std::get_if<Failure>(&first)) {
        files.close(fd);
        return std::move(*failure);
    }
    auto [bytes, fileEnded] = std::get<FirstBytes>(std::move(first));
    const InputFormat format = detectInputFormat(bytes);

    // An Input can be neither copied nor moved, so it lives on the heap and its reader is built in
    // place inside it.
    auto input = std::make_unique<Input>();
    if (format == InputFormat::RegisterDump) {
        DumpReader& reader = input->reader_.emplace<DumpReader>(files);
        reader.setStopCheck(std::move(options.stopCheck));
        // Nothing is checked here: a dump's start does not refuse the file at this point, unlike
        // those of the other two readers.
        reader.start(fd, std::move(bytes), fileEnded);
        return input;
    }
    if (format == InputFormat::Nsf || format == InputFormat::Nsfe) {
        NsfReader& reader = input->reader_.emplace<NsfReader>(files);
        reader.setStopCheck(std::move(options.stopCheck));
        reader.setOptions({options.track, options.seconds, options.knownLength});
        // The options are set before start, because start already runs the song's INIT. A start
        // that fails has closed fd itself, and the Input is destroyed on return.
        if (auto failure = reader.start(fd, std::move(bytes), fileEnded))
            return std::move(*failure);
        return input;
    }
    VgmReader& reader = input->reader_.emplace<VgmReader>(files);
    reader.setStopCheck(std::move(options.stopCheck));
    reader.setLoopReplay(options.loopReplay);
    // Unlike the others, this start is not told whether the file has ended. The reader is closed
    // explicitly when it fails.
    if (auto failure = reader.start(fd, std::move(bytes))) {
        reader.close();
        return std::move(*failure);
    }
    return input;
}

}  // namespace vrc7opl
