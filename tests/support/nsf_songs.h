#pragma once

// Small NSF and NSFe files for the hosts' tests: songs that key a VRC7 channel on (so that only
// a length ends them) or leave every channel off (so that 5 s of silence does), with the texts,
// chips and console channels the hosts tell of.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bytes.h"
#include "support/nsf_builder.h"

namespace vrc7opl::test {

inline constexpr std::uint8_t rtsOpcode = 0x60;
inline constexpr std::uint8_t jamOpcode = 0x02;

// INIT: the song number less 1 (A, as INIT gets it) into register 0x10, then a held custom
// patch on channel 0 at full volume, keyed on (block 6) or left off, and the console's square
// channels enabled when asked; PLAY: register 0x11 written once a call, and the console's channels
// enabled when asked for there instead.
inline Bytes songInit(bool keyOn, bool consoleChannels) {
    // PHA; LDA #$10; STA $9010; PLA; STA $9030
    Bytes code = {0x48, 0xA9, 0x10, 0x8D, 0x10, 0x90, 0x68, 0x8D, 0x30, 0x90};
    const std::uint8_t patch[8] = {0x21, 0x21, 0x10, 0x03, 0xF0, 0xF0, 0x00, 0x0F};
    for (std::uint8_t r = 0; r < 8; ++r) code = code + vrc7Write(r, patch[r]);
    code = code + vrc7Write(0x30, 0x00) + vrc7Write(0x20, keyOn ? 0x1D : 0x0D);
    if (consoleChannels) code = code + Bytes{0xA9, 0x03, 0x8D, 0x15, 0x40};  // $4015 = 3
    return code + Bytes{rtsOpcode};
}
inline Bytes songPlay(bool consoleChannels = false) {
    Bytes code = vrc7Write(0x11, 0x40);
    if (consoleChannels) code = code + Bytes{0xA9, 0x03, 0x8D, 0x15, 0x40};  // $4015 = 3
    return code + Bytes{rtsOpcode};
}

struct NsfSong {
    int songs = 1;
    int startSong = 1;
    bool keyOn = true;
    bool consoleChannels = false;
    bool consoleChannelsInPlay = false;
    std::uint8_t chips = nsf::vrc7Chip;
    bool pal = false;
    std::string title = "Game";
    std::string artist = "Composer";
    std::string copyright = "1991 Maker";
};

inline std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline std::string nsfSongFile(const NsfSong& song) {
    NsfBuilder nsf;
    nsf.code(0x8000, songInit(song.keyOn, song.consoleChannels))
        .code(0x8100, songPlay(song.consoleChannelsInPlay));
    nsf.set8(nsf::songsField, static_cast<std::uint8_t>(song.songs))
        .set8(nsf::startSongField, static_cast<std::uint8_t>(song.startSong))
        .set8(nsf::chipsField, song.chips)
        .set8(nsf::regionField, song.pal ? nsf::palBit : 0)
        .text(nsf::titleField, song.title)
        .text(nsf::artistField, song.artist)
        .text(nsf::copyrightField, song.copyright);
    return asText(nsf.bytes());
}

// An NSFe of `songs` keyed-on songs with a time and fade each (ms; -1: not given), the texts
// of its auth chunk and a title per song.
struct NsfeSong {
    std::vector<std::int32_t> timesMs;
    std::vector<std::int32_t> fadesMs;
    std::vector<std::string> songTitles;
    std::string game = "Game";
    std::string artist = "Composer";
    std::string copyright = "1991 Maker";
};

inline std::string nsfeSongFile(const NsfeSong& song) {
    const auto songs = static_cast<std::uint8_t>(song.timesMs.size());
    Bytes code(0x100, 0);
    const Bytes init = songInit(true, false);
    std::copy(init.begin(), init.end(), code.begin());
    code = code + songPlay();
    Bytes times, fades, titles, auth;
    for (std::int32_t t : song.timesMs) appendLe32(times, static_cast<std::uint32_t>(t));
    for (std::int32_t f : song.fadesMs) appendLe32(fades, static_cast<std::uint32_t>(f));
    for (const std::string& title : song.songTitles) titles = titles + textBytes(title) + Bytes{0};
    for (const std::string* text : {&song.game, &song.artist, &song.copyright})
        auth = auth + textBytes(*text) + Bytes{0};
    auth = auth + textBytes("Ripper") + Bytes{0};
    std::vector<Bytes> chunks = {
        nsfeChunk("INFO", nsfeInfo(0x8000, 0x8000, 0x8100, 0, nsf::vrc7Chip, songs, 0)),
        nsfeChunk("auth", auth), nsfeChunk("time", times)};
    if (!song.fadesMs.empty()) chunks.push_back(nsfeChunk("fade", fades));
    if (!song.songTitles.empty()) chunks.push_back(nsfeChunk("tlbl", titles));
    chunks.push_back(nsfeChunk("DATA", code));
    chunks.push_back(nsfeChunk("NEND", {}));
    Bytes out(nsfeMagic.begin(), nsfeMagic.end());
    for (const Bytes& chunk : chunks) out = out + chunk;
    return asText(out);
}

}  // namespace vrc7opl::test
