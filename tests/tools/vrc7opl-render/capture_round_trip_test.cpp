// The renderer's VGM and DRO files, read back by an independent reader: libadplug's own
// players, on the same OPL core, against the renderer's WAV of the same dump.
#include <adplug/adplug.h>
#include <adplug/nemuopl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "card/emulated_card.h"
#include "support/player_process_runner.h"

namespace vrc7opl {

namespace fs = std::filesystem;

namespace {
const std::string renderer = VRC7OPL_BUILD_DIR "/vrc7opl-render";
const fs::path demo = VRC7OPL_SOURCE_DIR "/examples/demo.txt";

constexpr double frameSeconds = 1.0 / 60;
constexpr double onsetTolerance = 0.002;
constexpr double envelopeWindow = 0.010;

struct OplWrite {
    double seconds;
    int reg;
    int value;
};

// The OPL core under an AdPlug player: every write is kept with its time, then applied.
class RecordingOpl final : public Copl {
  public:
    RecordingOpl() : chip_(oplNativeRate) {}
    void write(int reg, int value) override {
        writes.push_back({static_cast<double>(position_) / oplNativeRate, reg, value});
        chip_.write(reg, value);
    }
    void init() override { chip_.init(); }
    void update(short* buffer, int samples) override {
        chip_.update(buffer, samples);
        position_ += samples;
    }

    std::vector<OplWrite> writes;

  private:
    CNemuopl chip_;
    std::int64_t position_ = 0;
};

struct Playback {
    std::vector<OplWrite> writes;
    std::vector<double> mono;  // at oplNativeRate
};

// Plays `path` through the player AdPlug picks for it, as its own hosts do: one tick of the
// player, then the samples of one tick at its refresh rate.
Playback playWithAdPlug(const fs::path& path) {
    RecordingOpl opl;
    std::unique_ptr<CPlayer> player(CAdPlug::factory(path.string(), &opl));
    Playback result;
    if (!player) return result;
    opl.writes.clear();  // what the player did on loading, before the music
    player->rewind(0);
    std::vector<short> block;
    double due = 0;
    const double limit = 600.0 * oplNativeRate;
    for (bool more = true; more && static_cast<double>(result.mono.size()) < limit;) {
        more = player->update();
        if (!more) break;
        due += oplNativeRate / player->getrefresh();
        const int samples = static_cast<int>(due);
        due -= samples;
        block.resize(2 * static_cast<std::size_t>(samples));
        opl.update(block.data(), samples);
        for (int i = 0; i < samples; ++i)
            result.mono.push_back((block[2 * i] + block[2 * i + 1]) / 2.0);
    }
    result.writes = std::move(opl.writes);
    return result;
}

std::vector<double> wavMono(const fs::path& path, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<double> mono;
    if (!file) return mono;
    std::vector<short> frames(2 * static_cast<std::size_t>(info.frames));
    sf_readf_short(file, frames.data(), info.frames);
    sf_close(file);
    for (sf_count_t i = 0; i < info.frames; ++i)
        mono.push_back((frames[2 * i] + frames[2 * i + 1]) / 2.0);
    rate = info.samplerate;
    return mono;
}

// The OPL register writes of a port log ("seconds port byte"), the mixer's left out.
std::vector<OplWrite> portLogWrites(const fs::path& log) {
    std::vector<OplWrite> writes;
    std::ifstream in(log);
    double seconds = 0;
    std::string port, byte;
    int index = 0;
    while (in >> seconds >> port >> byte) {
        const int value = std::stoi(byte, nullptr, 16);
        if (port == "388") index = value;
        if (port == "389") writes.push_back({seconds, index, value});
    }
    return writes;
}

// The times at which a channel's key goes from off to on.
std::vector<double> onsets(const std::vector<OplWrite>& writes) {
    std::vector<double> times;
    int keys[9] = {};
    for (const auto& w : writes) {
        if (w.reg < 0xB0 || w.reg > 0xB8) continue;
        const int key = w.value & 0x20;
        if (key && !keys[w.reg - 0xB0]) times.push_back(w.seconds);
        keys[w.reg - 0xB0] = key;
    }
    return times;
}

std::vector<double> rmsEnvelope(const std::vector<double>& mono, int rate) {
    std::vector<double> envelope;
    for (std::size_t k = 0;; ++k) {
        const auto from = static_cast<std::size_t>(std::llround(k * envelopeWindow * rate));
        const auto to = static_cast<std::size_t>(std::llround((k + 1) * envelopeWindow * rate));
        if (to > mono.size()) break;
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += mono[i] * mono[i];
        envelope.push_back(std::sqrt(sum / static_cast<double>(to - from)));
    }
    return envelope;
}

double correlation(std::vector<double> a, std::vector<double> b) {
    const std::size_t n = std::min(a.size(), b.size());
    double meanA = 0, meanB = 0;
    for (std::size_t i = 0; i < n; ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= static_cast<double>(n);
    meanB /= static_cast<double>(n);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return ab / std::sqrt(aa * bb);
}

std::string gunzip(const fs::path& path) {
    std::string bytes;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return bytes;
    char block[4096];
    for (int got; (got = gzread(file, block, sizeof block)) > 0;) bytes.append(block, got);
    gzclose(file);
    return bytes;
}

int run(const std::string& arguments) {
    const int raw =
        std::system(("timeout 120 " + renderer + " -q " + arguments + " </dev/null").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Rendered once for all the tests: the WAV with its port log, the VGM, VGZ and DRO.
class CaptureRoundTrip : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new e2e::TempDir;
        ok = run("--port-log " + quoted(*dir / "wav.log") + " " + quoted(demo) + " " +
                 quoted(*dir / "demo.wav")) == 0;
        for (const char* name : {"demo.vgm", "demo.vgz", "demo.dro"})
            ok = ok && run(quoted(demo) + " " + quoted(*dir / name)) == 0;
    }
    static void TearDownTestSuite() { delete dir; }

    static void expectSameMusic(const fs::path& file, bool oplTwoRegistersOnly,
                                double minCorrelation) {
        ASSERT_TRUE(ok);
        const Playback played = playWithAdPlug(file);
        ASSERT_FALSE(played.mono.empty()) << "AdPlug does not play " << file;

        // Every OPL write of the run, both sweeps, in order (a DRO keeps the OPL2's own).
        std::vector<OplWrite> expected = portLogWrites(*dir / "wav.log");
        if (oplTwoRegistersOnly)
            std::erase_if(expected, [](const OplWrite& w) {
                const int low = w.reg & 0x1F;
                const bool operatorFamily = (w.reg >= 0x20 && w.reg < 0xA0) || w.reg >= 0xE0;
                if (operatorFamily) return (low & 7) > 5 || low > 0x15;
                if (w.reg >= 0xA0 && w.reg < 0xD0) return w.reg != 0xBD && (w.reg & 0x0F) > 8;
                return !(w.reg >= 1 && w.reg <= 4) && w.reg != 8;
            });
        ASSERT_EQ(played.writes.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(played.writes[i].reg, expected[i].reg) << "write " << i;
            ASSERT_EQ(played.writes[i].value, expected[i].value) << "write " << i;
        }

        const std::vector<double> want = onsets(expected);
        const std::vector<double> got = onsets(played.writes);
        ASSERT_EQ(got.size(), want.size());
        ASSERT_GT(want.size(), 50u);
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got[i], want[i], onsetTolerance) << "onset " << i;

        int rate = 0;
        const std::vector<double> wav = wavMono(*dir / "demo.wav", rate);
        const double wavSeconds = static_cast<double>(wav.size()) / rate;
        const double playedSeconds = static_cast<double>(played.mono.size()) / oplNativeRate;
        EXPECT_NEAR(playedSeconds, wavSeconds, frameSeconds);
        EXPECT_GE(correlation(rmsEnvelope(wav, rate), rmsEnvelope(played.mono, oplNativeRate)),
                  minCorrelation);
    }

    static inline e2e::TempDir* dir = nullptr;
    static inline bool ok = false;
};

TEST_F(CaptureRoundTrip, VgmPlaysBackAsTheWav) { expectSameMusic(*dir / "demo.vgm", false, 0.99); }

// A DRO counts in whole milliseconds, so a key-on moves by up to 0.5 ms against its neighbours;
// the chip restarts a channel's phase at key-on, so voices that sound together meet at other
// phases and some notes come out louder or softer. Measured 0.9886 on the demo; the same
// writes at exact times give 0.9996.
TEST_F(CaptureRoundTrip, DroPlaysBackAsTheWav) { expectSameMusic(*dir / "demo.dro", true, 0.98); }

TEST_F(CaptureRoundTrip, VgzIsTheVgmCompressed) {
    ASSERT_TRUE(ok);
    EXPECT_EQ(gunzip(*dir / "demo.vgz"), e2e::readFile(*dir / "demo.vgm"));
}
}  // namespace

}  // namespace vrc7opl
