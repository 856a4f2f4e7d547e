// What the hosts tell of an NSF and take for one: the song's file name for every song, the
// song and length settings, and the GD3 tag of a VGM made from it.
#include "input/nsf_description.h"

#include <gtest/gtest.h>

#include <string>

#include "input/nsf_settings.h"
#include "platform/exit_status.h"
#include "support/nsf_songs.h"

namespace vrc7opl {

namespace {

TEST(NsfDescription, EachSongsFileNameHasItsNumberBeforeTheExtension) {
    // The number goes before the last dot of the file name alone: the dot in "dir.d" is no
    // extension, and neither is the one that begins ".hidden", so both of those paths get the
    // number at their end.
    const std::pair<const char*, const char*> cases[] = {
        {"out.wav", "out-07.wav"}, {"dir.d/song.vgz", "dir.d/song-07.vgz"},
        {"a.b.txt", "a.b-07.txt"}, {"dir.d/noext", "dir.d/noext-07"},
        {".hidden", ".hidden-07"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(nsfTrackPath(path, 7), expected);
    // Two digits are a minimum width, not a limit: 7 is padded to "07", while 123 keeps all three.
    EXPECT_EQ(nsfTrackPath("x.vgm", 123), "x-123.vgm");
}

TEST(NsfDescription, ThePlayersSettingsAreASongNumberAndSecondsOrRefused) {
    const auto unset = nsfSettings(std::nullopt, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<NsfOptions>(unset));
    EXPECT_EQ(std::get<NsfOptions>(unset).track, std::nullopt);
    EXPECT_EQ(std::get<NsfOptions>(unset).seconds, std::nullopt);
    const auto set = nsfSettings("12", "90.5");
    ASSERT_TRUE(std::holds_alternative<NsfOptions>(set));
    EXPECT_EQ(std::get<NsfOptions>(set).track, 12);
    EXPECT_EQ(std::get<NsfOptions>(set).seconds, 90.5);
    // The user's seconds bound the file's own length too.
    EXPECT_TRUE(std::get<NsfOptions>(set).secondsBoundAll);
    EXPECT_FALSE(std::get<NsfOptions>(unset).secondsBoundAll);

    // A nullptr stands for a setting that is not given, so each row tests one value alone. An
    // empty string counts as given and is refused. "0x10" and "1e1" would be 16 and 10 to strtod,
    // both within range, so these rows check the spelling and not just the bounds; 86401 is one
    // past the upper bound.
    const std::pair<std::pair<const char*, const char*>, const char*> refused[] = {
        {{"", nullptr}, "invalid VRC7OPL_TRACK '' (a song number from 1 to 256)"},
        {{"+1", nullptr}, "invalid VRC7OPL_TRACK '+1' (a song number from 1 to 256)"},
        {{"all", nullptr}, "invalid VRC7OPL_TRACK 'all' (a song number from 1 to 256)"},
        {{nullptr, "inf"},
         "invalid VRC7OPL_SECONDS 'inf' (a number of seconds above 0, up to 86400)"},
        {{nullptr, "86401"},
         "invalid VRC7OPL_SECONDS '86401' (a number of seconds above 0, up to 86400)"},
        {{nullptr, "0x10"},
         "invalid VRC7OPL_SECONDS '0x10' (a number of seconds above 0, up to 86400)"},
        {{nullptr, "1e1"},
         "invalid VRC7OPL_SECONDS '1e1' (a number of seconds above 0, up to 86400)"},
    };
    for (const auto& [values, message] : refused) {
        // Keeps nullptr apart from "": a std::string may not be built from a null pointer.
        const auto text = [](const char* v) {
            return v ? std::optional<std::string>(v) : std::nullopt;
        };
        const auto parsed = nsfSettings(text(values.first), text(values.second));
        // Stops the test here if the values were accepted, since std::get<Failure> below would
        // throw.
        ASSERT_TRUE(std::holds_alternative<Failure>(parsed)) << message;
        EXPECT_EQ(std::get<Failure>(parsed).message, message);
        EXPECT_EQ(std::get<Failure>(parsed).exitStatus, exit_status::refused);
    }
}

TEST(NsfDescription, TheGd3TagHasTheGameTheSongTheArtistTheCopyrightAndTheRipper) {
    struct Case {
        const char* name;
        std::string file;
        int track;
        Gd3Tag tag;
    };
    // Each expected tag is built from the one before. The plain NSF expects neither a song title
    // nor a ripper; the NSFe adds both.
    Gd3Tag nsfTag;
    nsfTag.fields[Gd3Tag::GameEnglish] = "Game";
    nsfTag.fields[Gd3Tag::AuthorEnglish] = "Composer";
    nsfTag.fields[Gd3Tag::Date] = "1991 Maker";
    Gd3Tag nsfeTag = nsfTag;
    nsfeTag.fields[Gd3Tag::TrackEnglish] = "Ending";
    nsfeTag.fields[Gd3Tag::Ripper] = "Ripper";
    Gd3Tag untitled = nsfeTag;
    untitled.fields[Gd3Tag::TrackEnglish] = "";
    // Three songs but only two titles, so song 2 is "Ending" and song 3 must have an empty title
    // rather than a neighbour's.
    const std::string nsfe = test::nsfeSongFile({{1000, 1000, 1000}, {}, {"Opening", "Ending"}});
    const Case cases[] = {
        {"an NSF", test::nsfSongFile({}), 1, nsfTag},
        {"an NSFe's song title", nsfe, 2, nsfeTag},
        {"an NSFe's song without one", nsfe, 3, untitled},
    };
    for (const Case& c : cases) {
        NsfReader reader;
        // The song is chosen before load, which checks the number against the file's songs; a new
        // reader for each case carries nothing over.
        reader.setOptions({c.track});
        ASSERT_EQ(reader.load(test::Bytes(c.file.begin(), c.file.end())), std::nullopt) << c.name;
        EXPECT_EQ(nsfGd3Tag(reader), c.tag) << c.name;
    }
}

}  // namespace

}  // namespace vrc7opl
