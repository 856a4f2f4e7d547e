/*
 * Puts what an NsfReader knows of its song into words for the user and into a GD3 tag. The summary
 * leads the notices, followed by lines for sound that is not played. Text meant for display goes
 * through printableText, while the tag takes the strings as they are.
 */
#include "input/nsf_description.h"

#include "input/failure_modules.h"
#include "platform/printable_text.h"

namespace vrc7opl {

namespace {
// Songs count from 1 and titles from 0, so song 2 takes titles[1]. A list too short for the song
// gives an empty title.
std::string songTitle(const NsfReader& reader) {
    const auto& titles = reader.image().songTitles;
    const auto index = static_cast<std::size_t>(reader.song() - 1);
    return index < titles.size() ? titles[index] : std::string();
}
}  // namespace

// Each part picks its separator by whether anything stands before it: with only an artist X, song
// 2 of 5 reads "by X, song 2 of 5". The song number is added in every case, so the result is never
// empty.
std::string nsfSummary(const NsfReader& reader) {
    const NsfImage& image = reader.image();
    std::string summary;
    const std::string song = printableText(songTitle(reader));
    const std::string game = printableText(image.title);
    if (!song.empty()) summary = "\"" + song + "\"";
    if (!game.empty()) summary += (song.empty() ? "\"" : " from \"") + game + "\"";
    if (!image.artist.empty())
        summary += (summary.empty() ? "by " : " by ") + printableText(image.artist);
    if (!image.copyright.empty())
        summary += (summary.empty() ? "(" : " (") + printableText(image.copyright) + ")";
    summary += (summary.empty() ? "song " : ", song ") + std::to_string(reader.song()) + " of " +
               std::to_string(image.songs);
    return summary;
}

std::optional<std::string> consoleChannelsNotice(const NsfReader& reader, std::string_view fileName,
                                                 bool toldAlready) {
    // The reader's answer can change as the program runs, so a call that gave nothing at the start
    // may give the line later.
    if (toldAlready || !reader.consoleChannelsUsed()) return std::nullopt;
    return printableText(fileName) +
           " also uses the NES's own sound channels, which are not played";
}

std::vector<std::string> nsfNotices(const NsfReader& reader, std::string_view fileName) {
    std::vector<std::string> lines{nsfSummary(reader)};
    const std::string name = printableText(fileName);
    if (auto console = consoleChannelsNotice(reader, fileName))
        lines.push_back(std::move(*console));
    // With the VRC7's bit masked out, what is left names only the chips that go unheard.
    const std::uint8_t others = reader.image().chips & ~nsf::vrc7Chip;
    if (others != 0)
        lines.push_back(name + " also uses the " + nsfChipNames(others) +
                        " chip(s), which are not played");
    return lines;
}

std::optional<Failure> refuseNsfWithoutVrc7(const NsfReader& reader, std::string_view fileName) {
    const std::uint8_t chips = reader.image().chips;
    if ((chips & nsf::vrc7Chip) != 0) return std::nullopt;
    const std::string names = chips == 0 ? "none" : nsfChipNames(chips);
    Failure failure{printableText(fileName) + " has no VRC7 music (its expansion chips are " +
                    names + ")"};
    failure.module = nsfReadModule;
    // Only an image that is not extended gets the chips field's offset; cannotReadLine adds a
    // location only when one is set.
    if (!reader.image().extended) failure.byteOffset = nsf::chipsField;
    return failure;
}

// Fields not assigned here keep the tag's defaults, and a song without a title of its own gets an
// empty track name.
Gd3Tag nsfGd3Tag(const NsfReader& reader) {
    const NsfImage& image = reader.image();
    Gd3Tag tag;
    tag.fields[Gd3Tag::TrackEnglish] = songTitle(reader);
    tag.fields[Gd3Tag::GameEnglish] = image.title;
    tag.fields[Gd3Tag::AuthorEnglish] = image.artist;
    tag.fields[Gd3Tag::Date] = image.copyright;
    tag.fields[Gd3Tag::Ripper] = image.ripper;
    return tag;
}

}  // namespace vrc7opl
