/*
 * Turns a reader's parsed image and current song number into text: a one-line summary, the notice
 * lines that open with it, and GD3 tag fields. It changes nothing in the reader, whose song must
 * be chosen first. Strings from the file pass through printableText for the lines shown, but enter
 * the tag as they are.
 */
#include "input/nsf_description.h"

#include "platform/printable_text.h"

namespace vrc7opl {

namespace {
std::string songTitle(const NsfReader& reader) {
    const auto& titles = reader.image().songTitles;
    // Songs count from 1 and titles from 0: song 3 reads titles[2]. A list too short for the song
    // gives an empty title.
    const auto index = static_cast<std::size_t>(reader.song() - 1);
    return index < titles.size() ? titles[index] : std::string();
}
}  // namespace

std::string nsfSummary(const NsfReader& reader) {
    const NsfImage& image = reader.image();
    std::string summary;
    const std::string song = printableText(songTitle(reader));
    const std::string game = printableText(image.title);
    if (!song.empty()) summary = "\"" + song + "\"";
    // Without a song title the game opens the line, so only its quote is added, not " from ".
    if (!game.empty()) summary += (song.empty() ? "\"" : " from \"") + game + "\"";
    if (!image.artist.empty())
        summary += (summary.empty() ? "by " : " by ") + printableText(image.artist);
    if (!image.copyright.empty())
        summary += (summary.empty() ? "(" : " (") + printableText(image.copyright) + ")";
    // This part is unconditional, so the summary is never empty: a file without texts gives "song
    // 2 of 5".
    summary += (summary.empty() ? "song " : ", song ") + std::to_string(reader.song()) + " of " +
               std::to_string(image.songs);
    return summary;
}

std::vector<std::string> nsfNotices(const NsfReader& reader, std::string_view fileName) {
    std::vector<std::string> lines{nsfSummary(reader)};
    const std::string name = printableText(fileName);
    const std::uint8_t chips = reader.image().chips;
    lines.push_back(name + ": playing the NES's five channels" +
                    ((chips & nsf::vrc7Chip) != 0 ? " and the VRC7's six" : ""));
    // Walks the eight chip bits from the lowest; shifting 0x80 leaves 0 in the byte, which ends
    // the loop. Bits without a name get no line.
    for (std::uint8_t bit = 1; bit != 0; bit = static_cast<std::uint8_t>(bit << 1))
        if (bit != nsf::vrc7Chip && (chips & bit) != 0 && !nsfChipNames(bit).empty())
            lines.push_back(name + ": its " + nsfChipNames(bit) + " part is not played");
    if (reader.lengthCapped())
        lines.push_back(name + ": song " + std::to_string(reader.song()) +
                        " asks to play for more than 24 hours; it plays for 24 hours");
    if (reader.initPlaysOn())
        lines.push_back(name + ": its INIT routine at " +
                        cpuAddressText(reader.image().initAddress) + " has not returned after " +
                        std::to_string(NsfReader::initCycleBudget) +
                        " cycles; it plays on as the song");
    return lines;
}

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
