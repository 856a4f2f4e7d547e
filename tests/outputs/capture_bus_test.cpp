// The capture buses: each write at the music time, waits from the absolute time, exact
// header totals, and what each format leaves out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "formats/dro.h"
#include "hardware/opl_port.h"
#include "outputs/dro_capture_bus.h"
#include "outputs/vgm_capture_bus.h"

namespace vrc7opl {

namespace {
using Bytes = std::vector<std::uint8_t>;

struct TimedWrite {
    std::uint64_t time;  // VGM: samples, DRO: milliseconds
    int reg;
    int value;
    bool operator==(const TimedWrite&) const = default;
};

Bytes readAll(std::FILE* file) {
    Bytes bytes;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
    return bytes;
}

// A file the bus owns and closes, and a second handle on it to read it back.
struct CaptureTarget {
    // Its own name: ctest runs the tests of this file at once, each in a process of its own.
    std::string path = testing::TempDir() + "capture_bus_test_" + std::to_string(::getpid()) + "_" +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
    std::FILE* open() { return std::fopen(path.c_str(), "wb"); }
    Bytes read() {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        EXPECT_NE(file, nullptr) << path;
        if (!file) return {};
        Bytes bytes = readAll(file);
        std::fclose(file);
        return bytes;
    }
    ~CaptureTarget() { std::remove(path.c_str()); }
};

// The writes of a YM3812 VGM, each at its time in samples; `end` is the time at 0x66.
std::vector<TimedWrite> vgmWrites(const Bytes& file, std::uint64_t& end) {
    std::vector<TimedWrite> writes;
    std::uint64_t now = 0;
    for (std::size_t i = 0x34 + readLe32(file, 0x34); i < file.size(); ++i) {
        const std::uint8_t c = file[i];
        if (c == 0x5A) {
            writes.push_back({now, file[i + 1], file[i + 2]});
            i += 2;
        } else if (c == 0x61) {
            now += file[i + 1] | file[i + 2] << 8;
            i += 2;
        } else if (c == 0x62) {
            now += 735;
        } else if (c == 0x63) {
            now += 882;
        } else if ((c & 0xF0) == 0x70) {
            now += (c & 0x0F) + 1U;
        } else {
            EXPECT_EQ(c, 0x66) << "at " << i;
            break;
        }
    }
    end = now;
    return writes;
}

std::vector<TimedWrite> droWrites(const Bytes& file, std::uint64_t& end) {
    std::vector<TimedWrite> writes;
    std::uint64_t now = 0;
    const std::size_t start = 26 + file[25];
    for (std::size_t i = start; i + 1 < file.size(); i += 2) {
        if (file[i] == file[23])
            now += file[i + 1] + 1U;
        else if (file[i] == file[24])
            now += (file[i + 1] + 1U) * 256;
        else
            writes.push_back({now, file[26 + file[i]], file[i + 1]});
    }
    end = now;
    return writes;
}

void oplWrite(PortBus& bus, std::uint8_t reg, std::uint8_t value) {
    bus.writeRegister(0, reg, value);
}

TEST(VgmCaptureBus, WritesAtTheMusicTimeWithExactTotals) {
    CaptureTarget target;
    std::vector<TimedWrite> expected;
    std::uint64_t end = 0;
    {
        VgmCaptureBus bus(target.open());
        bus.writeMixer(0x26, 0xFF);        // no mixer in the file
        bus.writeRegister(1, 0xB0, 0x20);  // no second register set either
        // Steps of 10.1 ms: no whole number of samples, so each wait is rounded; rounding
        // against the absolute time keeps every write on its own nearest sample.
        for (int step = 0; step < 500; ++step) {
            const double seconds = step * 0.0101;
            bus.advanceTo(static_cast<Ticks>(step) * 4'454'100);  // 10.1 ms
            const auto reg = static_cast<std::uint8_t>(0xA0 + step % 9);
            oplWrite(bus, reg, static_cast<std::uint8_t>(step));
            expected.push_back({static_cast<std::uint64_t>(std::llround(seconds * 44100)), reg,
                                static_cast<std::uint8_t>(step)});
        }
        bus.advanceTo(6 * ticksPerSecond);  // silence after the last write
        EXPECT_FALSE(bus.finish());
    }
    const Bytes file = target.read();
    EXPECT_EQ(vgmWrites(file, end), expected);
    EXPECT_EQ(end, 6U * 44100);
    EXPECT_EQ(readLe32(file, 0x18), 6U * 44100);
    EXPECT_EQ(readLe32(file, 0x04) + 4, file.size());
    EXPECT_EQ(readLe32(file, 0x14), 0U);
}

TEST(VgmCaptureBus, KeepsEveryAddressAndEndsWithTheTag) {
    CaptureTarget target;
    const Bytes tag = {'G', 'd', '3', ' ', 0x00, 0x01, 0x00, 0x00, 0x02, 0, 0, 0, 'x', 0};
    {
        VgmCaptureBus bus(target.open());
        bus.setGd3(tag);
        for (unsigned reg = 0; reg < 256; ++reg) oplWrite(bus, static_cast<std::uint8_t>(reg), 0);
        bus.advanceTo(ticksPerFrame);
        oplWrite(bus, 0xB0, 0x31);
        EXPECT_FALSE(bus.finish());
    }
    const Bytes file = target.read();
    std::uint64_t end = 0;
    const auto writes = vgmWrites(file, end);
    ASSERT_EQ(writes.size(), 257U);
    EXPECT_EQ(writes[0xFF], (TimedWrite{0, 0xFF, 0}));
    EXPECT_EQ(writes[256], (TimedWrite{735, 0xB0, 0x31}));
    const std::size_t tagAt = 0x14 + readLe32(file, 0x14);
    ASSERT_EQ(tagAt + tag.size(), file.size());
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(tagAt), file.end()), tag);
    EXPECT_EQ(file[tagAt - 1], 0x66);
    EXPECT_EQ(readLe32(file, 0x04) + 4, file.size());
}

TEST(DroCaptureBus, WritesAtTheMusicTimeAndDropsWhatNoOplTwoHas) {
    CaptureTarget target;
    std::vector<TimedWrite> expected;
    std::uint64_t end = 0;
    {
        DroCaptureBus bus(target.open());
        bus.writeMixer(0x26, 0xFF);
        bus.writeRegister(1, 0xB0, 0x20);
        for (unsigned reg = 0; reg < 256; ++reg) {
            oplWrite(bus, static_cast<std::uint8_t>(reg), 0);
            if (droCodemapIndex(static_cast<std::uint8_t>(reg)))
                expected.push_back({0, static_cast<int>(reg), 0});
        }
        // Frames of 16 2/3 ms, each write on its nearest millisecond.
        for (int frame = 1; frame <= 400; ++frame) {
            bus.advanceTo(static_cast<Ticks>(frame) * ticksPerFrame);
            oplWrite(bus, 0xB3, static_cast<std::uint8_t>(frame));
            expected.push_back({static_cast<std::uint64_t>(std::llround(frame * 1000 / 60.0)), 0xB3,
                                static_cast<std::uint8_t>(frame)});
        }
        bus.advanceTo(400 * ticksPerFrame + ticksPerSecond / 4);
        EXPECT_FALSE(bus.finish());
    }
    const Bytes file = target.read();
    ASSERT_EQ(file[25], 123);
    EXPECT_EQ(droWrites(file, end), expected);
    EXPECT_EQ(end, 6917U);  // 6666.67 + 250, rounded
    EXPECT_EQ(readLe32(file, 16), 6917U);
    EXPECT_EQ(readLe32(file, 12) * 2 + 26 + 123, file.size());
}

TEST(CaptureBuses, AFullDiskIsAFailure) {
    VgmCaptureBus vgm(std::fopen("/dev/full", "wb"));
    oplWrite(vgm, 0xB0, 0x20);
    const auto vgmFailure = vgm.finish();
    ASSERT_TRUE(vgmFailure);
    EXPECT_NE(vgmFailure->message.find("No space left"), std::string::npos) << vgmFailure->message;

    DroCaptureBus dro(std::fopen("/dev/full", "wb"));
    oplWrite(dro, 0xB0, 0x20);
    dro.flush();
    ASSERT_TRUE(dro.failure());
    EXPECT_TRUE(dro.finish());
}

TEST(VgmCaptureBus, The2a03GoesBesideTheOplAsTheNesApuOfAVersion161File) {
    CaptureTarget target;
    const Bytes tag = {'G', 'd', '3', ' ', 0x00, 0x01, 0x00, 0x00, 0x02, 0, 0, 0, 'x', 0};
    {
        VgmCaptureBus bus(std::fopen(target.path.c_str(), "w+b"));
        bus.setGd3(tag);
        bus.writeSource(SoundChip::Apu2a03, 0x21, 0x00);  // the region: no command
        oplWrite(bus, 0xB0, 0x20);
        for (const auto& [reg, value] : std::vector<std::pair<std::uint16_t, std::uint8_t>>{
                 {0x22, 0x00}, {0x23, 0xC0}, {0x24, 0xAA}, {0x24, 0xBB}, {0x15, 0x10}})
            bus.writeSource(SoundChip::Apu2a03, reg, value);
        bus.writeSource(SoundChip::Vrc7, 0x10, 0x01);  // the OPL's rendition has it already
        bus.advanceTo(ticksPerFrame);
        bus.writeSource(SoundChip::Apu2a03, 0x20, 0xAA);  // the card's: the player fetches
        oplWrite(bus, 0xB0, 0x00);
        EXPECT_FALSE(bus.finish());
    }
    const Bytes file = target.read();
    const Bytes data = {0x5A, 0xB0, 0x20,                                                  //
                        0x67, 0x66, 0xC2, 4,    0,    0,    0,    0x00, 0xC0, 0xAA, 0xBB,  //
                        0xB4, 0x15, 0x10, 0x62, 0x5A, 0xB0, 0x00, 0x66};
    Bytes expected = data;
    expected.insert(expected.end(), tag.begin(), tag.end());
    ASSERT_EQ(file.size(), 0x100 + expected.size());
    EXPECT_EQ(Bytes(file.begin() + 0x100, file.end()), expected);
    const std::pair<std::size_t, std::uint32_t> fields[] = {
        {0x04, 0x100 + expected.size() - 4},  // end of file
        {0x08, 0x161},                        // version
        {0x14, 0x100 + data.size() - 0x14},   // the tag after the data
        {0x18, 735},                          // total samples
        {0x34, 0x100 - 0x34},                 // the data after the longer header
        {0x50, 3579545},                      // the YM3812
        {0x84, 1789772},                      // the NES APU
    };
    for (const auto& [field, value] : fields) EXPECT_EQ(readLe32(file, field), value) << field;
}
}  // namespace

}  // namespace vrc7opl
