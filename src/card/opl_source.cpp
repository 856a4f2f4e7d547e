#include "card/opl_source.h"

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "hardware/registers.h"

namespace vrc7opl {

namespace {
constexpr std::array<std::pair<std::string_view, OplCore>, 4> coreNames{{
    {"nuked", OplCore::Nuked},
    {"mame", OplCore::Mame},
    {"ken", OplCore::Ken},
    {"woody", OplCore::Woody},
}};

class OplSource final : public CardSource {
  public:
    OplSource(std::unique_ptr<Copl> chip, bool stereo) : chip_(std::move(chip)), stereo_(stereo) {
        chip_->init();
    }
    void write(std::uint16_t reg, std::uint8_t value) override {
        if (reg > opl::lastRegister) return;
        chip_->write(reg, value);
    }
    void render(float* out, std::size_t frames) override {
        constexpr std::size_t blockFrames = 512;
        std::array<short, 2 * blockFrames> chipOut;
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min(frames - done, blockFrames);
            chip_->update(chipOut.data(), static_cast<int>(n));
            // The OPL2 has one output; Nuked's two sides are a sample apart, which a mix to
            // mono would hear as a comb, so its left side is the one taken.
            for (std::size_t i = 0; i < n; ++i)
                out[done + i] = stereo_ ? chipOut[2 * i] : chipOut[i];
            done += n;
        }
    }

  private:
    std::unique_ptr<Copl> chip_;
    bool stereo_;
};
}  // namespace

std::optional<OplCore> parseOplCore(std::string_view name) {
    const auto sameLetters = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    };
    for (const auto& [text, core] : coreNames)
        if (std::ranges::equal(name, text, sameLetters)) return core;
    return std::nullopt;
}

const char* oplCoreName(OplCore core) {
    for (const auto& [text, known] : coreNames)
        if (known == core) return text.data();
    return "?";
}

std::unique_ptr<CardSource> makeOplSource(OplCore core) {
    // Every core runs at the chip's own rate, so none of them resamples; each core's one side is
    // spread to both by the card. CEmuopl's "stereo" would put the one chip on the left.
    switch (core) {
        case OplCore::Mame:
            return std::make_unique<OplSource>(
                std::make_unique<CEmuopl>(oplNativeRate, true, false), false);
        case OplCore::Ken:
            return std::make_unique<OplSource>(
                std::make_unique<CKemuopl>(oplNativeRate, true, false), false);
        case OplCore::Woody:
            return std::make_unique<OplSource>(
                std::make_unique<CWemuopl>(oplNativeRate, true, false), false);
        case OplCore::Nuked:
            break;
    }
    return std::make_unique<OplSource>(std::make_unique<CNemuopl>(oplNativeRate), true);
}

// Ken Silverman's emulator scales its output twice as high as the other three, which agree
// with each other within 0.1 dB; the others are left as they are so that the default core's
// samples do not change.
float oplCoreLevel(OplCore core) { return core == OplCore::Ken ? 0.5F : 1.0F; }

}  // namespace vrc7opl
