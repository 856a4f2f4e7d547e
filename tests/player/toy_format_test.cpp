// A format that the house does not know, added the way every format is: one reader class and one
// row in the registry, here inside the test. Playback plays it with no change anywhere else.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "input/input_formats.h"
#include "player/playback.h"
#include "support/fake_file.h"
#include "support/recording_bus.h"

namespace vrc7opl {

namespace {

// "TOY!", then records of three bytes: a chip (0: the VRC7, 2: the 2A03), a register and a
// value; a frame follows each.
class ToyReader final : public InputReader {
  public:
    explicit ToyReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    NextEventResult nextEvent() override {
        if (frameDue_) {
            frameDue_ = false;
            return InputEvent::frame();
        }
        if (at_ + 3 > bytes_.size()) return InputEvent::end();
        const SoundChip chip = bytes_[at_] == 2 ? SoundChip::Apu2a03 : SoundChip::Vrc7;
        at_ += 3;
        frameDue_ = true;
        return InputEvent::write(bytes_[at_ - 2], bytes_[at_ - 1], chip);
    }
    void close() override {}
    std::uint64_t bytesRead() const override { return bytes_.size(); }
    InputDescription description() const override {
        InputDescription description;
        description.format = "toy";
        description.chips = {{SoundChip::Apu2a03}, {SoundChip::Vrc7}};
        description.tags.emplace().fields[Gd3Tag::TrackEnglish] = "Toy Song";
        return description;
    }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 4;
    bool frameDue_ = false;
};

const InputFormatRow toyFormat{
    "toy", 4, [](std::span<const std::uint8_t> first) { return startsWithMagic(first, "TOY!"); },
    [](ReaderStart start) -> OpenedReader {
        std::vector<std::uint8_t> bytes = std::move(start.firstBytes);
        std::uint8_t block[256];
        for (ssize_t got; (got = start.files.read(start.fd, block, sizeof block)) > 0;)
            bytes.insert(bytes.end(), block, block + got);
        start.files.close(start.fd);
        return std::make_unique<ToyReader>(std::move(bytes));
    }};

FileCalls fileOf(std::string bytes) {
    auto file = std::make_shared<FakeFile>();
    file->bytes = std::move(bytes);
    return fakeFileCalls(file);
}

// The port writes, the card sources' writes, counts and description of a whole run of `bytes`,
// in one instrument set whatever the format.
struct Played {
    std::vector<std::pair<int, int>> writes;
    std::vector<RecordingBus::SourceWrite> sourceWrites;
    PlaybackCounts counts;
    InputInfo info;
};
Played play(std::string bytes) {
    RecordingBus bus;
    Playback playback(bus, fileOf(std::move(bytes)), {InstrumentSet::Original});
    playback.startUpChip();
    EXPECT_EQ(playback.open("song"), std::nullopt);
    bus.writes.clear();
    while (playback.step().kind != StepKind::End) {
    }
    return {bus.registerPairs(), bus.sourceWrites, playback.counts(), playback.inputInfo()};
}
}  // namespace

TEST(ToyFormat, OneReaderAndOneRegistryRowArePlayedAsADumpOfTheSameWritesIs) {
    addInputFormat(toyFormat);
    // Channel 1's F-number, then its key on with block 4; a 2A03 write between them.
    const Played toy = play(std::string("TOY!\0\x11\x80\2\x15\x3F\0\x21\x19", 13));
    const Played dump = play("9010: 11\r\n9030: 80\r\nframe\r\n9010: 21\r\n9030: 19\r\nframe\r\n");

    EXPECT_EQ(toy.info.format, "toy");
    EXPECT_EQ(toy.info.tags->track(), "Toy Song");
    EXPECT_FALSE(toy.writes.empty());
    EXPECT_EQ(toy.writes, dump.writes) << "the 2A03's write, with no OPL translation, is none";
    // It goes to the card's source of the chip, and counts as the chip's write.
    EXPECT_EQ(toy.sourceWrites,
              (std::vector<RecordingBus::SourceWrite>{{SoundChip::Apu2a03, 0x15, 0x3F}}));
    EXPECT_EQ(toy.counts.registerWrites, 3u);
    EXPECT_EQ(toy.counts.cardSourceWrites, 1u);
    // The reader's region write before the song's is no music's: it goes on, uncounted.
    const Played region = play(std::string("TOY!\2\x21\0", 7));
    EXPECT_EQ(region.sourceWrites,
              (std::vector<RecordingBus::SourceWrite>{{SoundChip::Apu2a03, 0x21, 0x00}}));
    EXPECT_EQ(region.counts.registerWrites, 0u);
    EXPECT_EQ(region.counts.cardSourceWrites, 0u);
    EXPECT_EQ(toy.counts.frames, 3u);
    EXPECT_EQ(toy.counts.elapsed, 3 * ticksPerFrame);
    EXPECT_EQ(play("TOY").info.format, registerDumpFormat) << "short of the toy's magic";
}

}  // namespace vrc7opl
