/*
 * Turns the bytes of an NSF or NSFe into an NsfImage, or into a Failure that carries the byte
 * offset of the fault. The magic picks one of two readers: one takes fixed fields from a 128-byte
 * header, the other walks chunks until NEND. Both end in checkImage, which holds the rules the two
 * forms share and so needs the fields it reads filled in first. The image records where the
 * program lies and not its bytes, so a caller needs the file's bytes as well. The remaining
 * functions work on a parsed image or write text for messages.
 */
#include "formats/nsf.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "formats/bytes.h"

namespace vrc7opl {

namespace {
Failure nsfFailure(std::string reason, std::uint64_t byteOffset) {
    Failure failure{std::move(reason)};
    failure.byteOffset = byteOffset;
    return failure;
}

// Also the reason given when a partial read runs out before the program does. The figure comes out
// as 1024 KB.
std::string tooLarge() {
    return "the program is larger than an NSF's " + std::to_string(nsf::maxProgramBytes / 1024) +
           " KB (256 banks of 4 KB)";
}

// The size test must come first, since std::equal takes its length from the magic alone. The cast
// matters for bytes of 0x80 and up, which a signed char would hold as negative.
bool startsWith(std::span<const std::uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Text up to its NUL or the end of its field, whichever comes first.
std::string fieldText(std::span<const std::uint8_t> field) {
    // With no NUL in the field, find returns its end, so a title that fills all 32 bytes is kept
    // whole.
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return std::string(field.begin(), end);
}

// NUL-terminated strings one after the other; the last may lack its NUL.
std::vector<std::string> textList(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> texts;
    auto at = bytes.begin();
    while (at != bytes.end()) {
        const auto end = std::find(at, bytes.end(), std::uint8_t{0});
        texts.emplace_back(at, end);
        // Steps over the NUL, but not past the end when the last text lacks one. "A", NUL, "B"
        // gives two texts, and "A", NUL gives one. Two NULs in a row give an empty text, which
        // keeps the later ones at their places.
        at = end == bytes.end() ? end : end + 1;
    }
    return texts;
}

// Reads little-endian 32-bit values. One to three bytes left at the end are dropped, so 10 bytes
// give two values. The cast to signed turns FF FF FF FF into -1, the mark for a value that is not
// known.
std::vector<std::int32_t> msList(std::span<const std::uint8_t> bytes) {
    std::vector<std::int32_t> values;
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
        values.push_back(static_cast<std::int32_t>(readLe32(bytes, at)));
    return values;
}

// The bit for both regions wins over the PAL bit: 0x03 gives Both, 0x01 Pal and 0x00 Ntsc.
NsfRegion regionOf(std::uint8_t flags) {
    if (flags & nsf::bothRegionsBit) return NsfRegion::Both;
    return flags & nsf::palBit ? NsfRegion::Pal : NsfRegion::Ntsc;
}

// Where each field that the checks name lies in the file.
struct FieldOffsets {
    // Each parser fills these for its own layout, so that checkImage can point at the right byte:
    // they are constants in an NSF but move with the INFO chunk in an NSFe.
    std::size_t songs = 0;
    std::size_t load = 0;
    std::size_t init = 0;
    std::size_t play = 0;
};

// The checks common to both forms. It also changes the image: it mends the start song and sets
// `banked`, so an image is complete only after this has run.
std::optional<Failure> checkImage(NsfImage& image, const FieldOffsets& at) {
    if (image.songs == 0) return nsfFailure("the file holds no songs", at.songs);
    // A bad start song is mended and not refused: 0, or song 9 of 5, becomes 1.
    if (image.startSong < 1 || image.startSong > image.songs) image.startSong = 1;
    const std::pair<std::uint16_t, std::size_t> addresses[] = {
        {image.loadAddress, at.load}, {image.initAddress, at.init}, {image.playAddress, at.play}};
    const char* names[] = {"load", "INIT", "PLAY"};
    // Only the lower bound needs a test, since a 16-bit address cannot exceed $FFFF. The first
    // address at fault is the one reported.
    for (std::size_t i = 0; i < 3; ++i)
        if (addresses[i].first < 0x8000)
            return nsfFailure(std::string("the ") + names[i] + " address " +
                                  cpuAddressText(addresses[i].first) + " lies outside $8000-$FFFF",
                              addresses[i].second);
    // Reached by an NSF that is nothing but its header, or by an NSFe whose DATA chunk is empty.
    if (image.programLength == 0) return nsfFailure("the file holds no program", at.load);
    if (image.programLength > nsf::maxProgramBytes)
        return nsfFailure(tooLarge(), image.programOffset);
    image.banked = std::any_of(image.banks.begin(), image.banks.end(),
                               [](std::uint8_t bank) { return bank != 0; });
    // The bank count has a meaning only with banking. There the length test above is not enough: a
    // program of the full 1,048,576 bytes fills 256 banks from $8000, but from $8001 the one byte
    // of padding makes it 257.
    if (!image.banked) return std::nullopt;
    // A bank past the data reads as zeros (the memory pads it), as other players read it: a rip
    // may declare more banks than it holds.
    if (image.bankCount() > 256) return nsfFailure(tooLarge(), image.programOffset);
    return std::nullopt;
}

std::variant<NsfImage, Failure> parseNsfHeader(std::span<const std::uint8_t> bytes,
                                               bool wholeFile) {
    // Makes the fixed-position reads below valid: the highest is the third length byte at 0x7F,
    // the header's last.
    if (bytes.size() < nsf::headerSize)
        return nsfFailure("the file is too short for an NSF header (" +
                              std::to_string(bytes.size()) + " of 128 bytes)",
                          bytes.size());
    NsfImage image;
    image.version = bytes[nsf::versionField];
    image.songs = bytes[nsf::songsField];
    image.startSong = bytes[nsf::startSongField];
    image.loadAddress = readLe16(bytes, nsf::loadField);
    image.initAddress = readLe16(bytes, nsf::initField);
    image.playAddress = readLe16(bytes, nsf::playField);
    image.title = fieldText(bytes.subspan(nsf::titleField, nsf::textFieldLength));
    image.artist = fieldText(bytes.subspan(nsf::artistField, nsf::textFieldLength));
    image.copyright = fieldText(bytes.subspan(nsf::copyrightField, nsf::textFieldLength));
    // A period of 0 is a file that leaves it to the player.
    if (const std::uint16_t period = readLe16(bytes, nsf::ntscPeriodField); period != 0)
        image.ntscPeriodMicroseconds = period;
    if (const std::uint16_t period = readLe16(bytes, nsf::palPeriodField); period != 0)
        image.palPeriodMicroseconds = period;
    std::copy_n(bytes.begin() + nsf::banksField, nsf::bankSlots, image.banks.begin());
    image.region = regionOf(bytes[nsf::regionField]);
    image.chips = bytes[nsf::chipsField];
    image.programOffset = nsf::headerSize;

    std::size_t length = 0;
    // Only version 2 and up has the flags and the length here. For older files `length` stays 0,
    // which below means that the program runs to the end of the file.
    if (image.version >= 2) {
        if (bytes[nsf::nsf2FlagsField] & nsf::nonReturningInitBit)
            return nsfFailure(
                "the file's INIT does not return (NSF2), which this player cannot run",
                nsf::nsf2FlagsField);
        // Three bytes, lowest first: 00 10 00 is 0x1000, or 4096. The largest value, 0xFFFFFF,
        // fits an int, so the shifts cannot overflow.
        length = bytes[nsf::programLengthField] | bytes[nsf::programLengthField + 1] << 8 |
                 bytes[nsf::programLengthField + 2] << 16;
    }
    const std::size_t available = bytes.size() - nsf::headerSize;
    // Without a stated length the program is the rest of the file. If the bytes are only the
    // file's beginning, that rest is already longer than a program may be, as nsf::maxFileBytes
    // leaves 64 KB over the limit.
    if (length == 0) {
        if (!wholeFile) return nsfFailure(tooLarge(), nsf::headerSize);
        length = available;
    } else if (length > nsf::maxProgramBytes) {
        return nsfFailure(tooLarge(), nsf::programLengthField);
    } else if (length > available) {
        return nsfFailure("the program's length of " + std::to_string(length) +
                              " bytes runs past the end of the file at byte " +
                              std::to_string(bytes.size()),
                          nsf::programLengthField);
    }
    image.programLength = length;
    const FieldOffsets at{nsf::songsField, nsf::loadField, nsf::initField, nsf::playField};
    if (auto failure = checkImage(image, at)) return std::move(*failure);
    return image;
}

// Decides whether an unknown chunk may be skipped. Whatever is not a to z, a digit for instance,
// counts as a chunk that the music needs.
bool isLowerCase(std::uint8_t c) { return c >= 'a' && c <= 'z'; }

// Bytes outside printable ASCII become '?', which keeps the messages readable. No known chunk name
// holds a '?', so the replacement cannot make a strange id match one.
std::string chunkName(std::span<const std::uint8_t> id) {
    std::string name;
    for (const std::uint8_t c : id) name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return name;
}

// Walks the chunks, each a 4-byte length, a 4-byte id and the data, and takes them in whatever
// order they come. What INFO and DATA must supply is therefore checked only after NEND.
std::variant<NsfImage, Failure> parseNsfe(std::span<const std::uint8_t> bytes, bool wholeFile) {
    NsfImage image;
    image.extended = true;
    FieldOffsets at;
    bool haveInfo = false;
    bool haveData = false;
    std::size_t offset = nsfeMagic.size();
    for (;;) {
        // Running out of a partial read says nothing about the file's real end, so it is reported
        // as a program too large and not as a missing NEND.
        if (offset + 8 > bytes.size()) {
            if (!wholeFile) return nsfFailure(tooLarge(), offset);
            return nsfFailure(offset == bytes.size() ? "the file ends without its NEND chunk"
                                                     : "the file ends inside a chunk's head",
                              offset);
        }
        const std::size_t length = readLe32(bytes, offset);
        const auto id = bytes.subspan(offset + 4, 4);
        const std::string name = chunkName(id);
        const std::size_t start = offset + 8;
        // The head is known to fit, so the subtraction cannot go below zero, whereas start +
        // length could wrap with a 32-bit size_t.
        if (length > bytes.size() - start) {
            if (!wholeFile) return nsfFailure(tooLarge(), offset);
            return nsfFailure("the chunk '" + name + "' of " + std::to_string(length) +
                                  " bytes runs past the end of the file at byte " +
                                  std::to_string(bytes.size()),
                              offset);
        }
        const auto data = bytes.subspan(start, length);
        // Moves on before the chunk is looked at, so that a skipped optional chunk needs no branch
        // of its own.
        offset = start + length;
        if (name == "NEND") break;
        if (name == "INFO") {
            if (length < 8)
                return nsfFailure("the INFO chunk is too short (" + std::to_string(length) +
                                      " of at least 8 bytes)",
                                  start - 8);
            haveInfo = true;
            image.loadAddress = readLe16(data, 0);
            image.initAddress = readLe16(data, 2);
            image.playAddress = readLe16(data, 4);
            image.region = regionOf(data[6]);
            image.chips = data[7];
            // The song count and the start song are optional ninth and tenth bytes; without them
            // there is one song. The file counts the start song from 0, so a stored 2 becomes song
            // 3.
            image.songs = length > 8 ? data[8] : 1;
            image.startSong = length > 9 ? data[9] + 1 : 1;
            at.load = start;
            at.init = start + 2;
            at.play = start + 4;
            at.songs = start + 8;
        } else if (name == "DATA") {
            haveData = true;
            image.programOffset = start;
            image.programLength = length;
        } else if (name == "BANK") {
            // Cleared first, so that a chunk shorter than 8 bytes leaves the other slots at 0.
            // Bytes after the eighth are ignored.
            image.banks = {};
            std::copy_n(data.begin(), std::min(length, nsf::bankSlots), image.banks.begin());
        } else if (name == "RATE") {
            // NTSC comes first, then PAL. A chunk of 2 bytes sets only the NTSC period, and a
            // period of 0 keeps the default.
            if (length >= 2 && readLe16(data, 0) != 0)
                image.ntscPeriodMicroseconds = readLe16(data, 0);
            if (length >= 4 && readLe16(data, 2) != 0)
                image.palPeriodMicroseconds = readLe16(data, 2);
        } else if (name == "NSF2") {
            if (length >= 1 && (data[0] & nsf::nonReturningInitBit))
                return nsfFailure(
                    "the file's INIT does not return (NSF2), which this player cannot run", start);
        } else if (name == "time") {
            image.timesMs = msList(data);
        } else if (name == "fade") {
            image.fadesMs = msList(data);
        } else if (name == "tlbl") {
            image.songTitles = textList(data);
        } else if (name == "auth") {
            std::vector<std::string> texts = textList(data);
            // Makes the four indexes below valid: absent texts become empty, extra ones are
            // dropped.
            texts.resize(4);
            image.title = std::move(texts[0]);
            image.artist = std::move(texts[1]);
            image.copyright = std::move(texts[2]);
            image.ripper = std::move(texts[3]);
        } else if (name == "plst") {
            image.playlist.assign(data.begin(), data.end());
        } else if (!isLowerCase(id[0])) {
            // An upper-case chunk is one that the music needs.
            return nsfFailure(
                "the file needs its chunk '" + name + "', which this player does not know",
                start - 8);
        }
    }
    if (!haveInfo) return nsfFailure("the file has no INFO chunk", offset);
    if (!haveData) return nsfFailure("the file has no DATA chunk", offset);
    if (auto failure = checkImage(image, at)) return std::move(*failure);
    return image;
}
}  // namespace

// Rounds up to whole banks. A load address of $8123 puts 0x123 bytes of padding in front, so a
// program of 4096 bytes takes 2 banks.
std::size_t NsfImage::bankCount() const {
    const std::size_t padded = (loadAddress & 0x0FFF) + programLength;
    return (padded + nsf::bankSize - 1) / nsf::bankSize;
}

std::variant<NsfImage, Failure> parseNsf(std::span<const std::uint8_t> bytes, bool wholeFile) {
    if (startsWith(bytes, nsfMagic)) return parseNsfHeader(bytes, wholeFile);
    if (startsWith(bytes, nsfeMagic)) return parseNsfe(bytes, wholeFile);
    return nsfFailure("not an NSF file (no 'NESM' or 'NSFE' at its start)", 0);
}

std::optional<std::int64_t> nsfSongLengthMs(const NsfImage& image, int song) {
    const std::size_t index = static_cast<std::size_t>(song - 1);
    // For song 0 the index has wrapped to a huge number, but the test of `song` rejects it before
    // the index is used. A time of 0 is a known length; a negative one is not.
    if (song < 1 || index >= image.timesMs.size() || image.timesMs[index] < 0) return std::nullopt;
    // A missing or negative fade counts as 0: a time of 90000 with a fade of -1 gives 90000. The
    // sum is 64 bits wide because two large 32-bit values could overflow.
    const std::int64_t fade =
        index < image.fadesMs.size() ? std::max<std::int32_t>(image.fadesMs[index], 0) : 0;
    return image.timesMs[index] + fade;
}

std::string cpuAddressText(std::uint16_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", static_cast<unsigned>(address));
    return text;
}

// The VRC7's bit has no entry, so 0x02 alone gives an empty string and 0x07 gives "VRC6, FDS".
// Names follow the table's order, and bits without an entry are passed over.
std::string nsfChipNames(std::uint8_t chips) {
    const std::pair<std::uint8_t, const char*> names[] = {{nsf::vrc6Chip, "VRC6"},
                                                          {nsf::fdsChip, "FDS"},
                                                          {nsf::mmc5Chip, "MMC5"},
                                                          {nsf::namco163Chip, "Namco 163"},
                                                          {nsf::sunsoft5bChip, "Sunsoft 5B"}};
    std::string text;
    for (const auto& [bit, name] : names) {
        if (!(chips & bit)) continue;
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

}  // namespace vrc7opl
