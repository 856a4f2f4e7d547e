/*
 * Turns a parsed note list into the text of a VRC7 register dump. Notes become frequencies,
 * vrc7Pitch turns these into an F-number and block, and composeDump files the resulting writes
 * under their frame in three lists. The text is made only after all channels are laid out, so
 * channels that stand one after another in the note list end up interleaved in time. Each channel
 * with events needs a voice: the lookup throws without one.
 */
#include "composer.h"

#include <cmath>
#include <numeric>
#include <vector>

#include "formats/dump_text.h"
#include "hardware/registers.h"
#include "translate/chip_instruments.h"
#include "translate/patches.h"

namespace vrc7opl {

namespace {
constexpr double vrc7SampleRate = 49716.0;  // 3.579545 MHz / 72
constexpr int fnumLimit = 511;

struct Write {
    int reg;
    int value;
};

// The MULT field's frequency multiple in halves, a whole number: code 0 is a half.
int halfMultiple(std::uint8_t multField) {
    return static_cast<int>(opl::multiple[multField & opl::multMask] * 2);
}

// How many times the written frequency the note is heard at. With the original player's
// patches that is the carrier's multiple (patch byte 1). The VRC7's own instruments are made
// to sound at the written frequency: an FM pair's tone repeats at the common divisor of its
// two operators' frequencies, and that divisor is 1 in every one of them.
double pitchMultiple(const NoteList& list, const PatchTable& patches, int instrument) {
    const auto i = static_cast<std::uint8_t>(instrument);
    if (list.tuning == Tuning::Original)
        return halfMultiple(patches[selectPatch(i)][opl::carrier]) / 2.0;
    const Patch& p = i == 0 ? patches[0] : chipPatchRom[i];
    // Worked in halves because gcd takes whole numbers: multiples 1 and 3 become 2 and 6, their
    // divisor is 2, and the result is 1.
    return std::gcd(halfMultiple(p[opl::modulator]), halfMultiple(p[opl::carrier])) / 2.0;
}

double noteHertz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

void appendWrite(std::string& out, const Write& w) {
    appendDumpWrite(out, static_cast<std::uint8_t>(w.reg), static_cast<std::uint8_t>(w.value));
}
}  // namespace

std::optional<Vrc7Pitch> vrc7Pitch(double hertz) {
    for (int block = 0; block <= 7; ++block) {
        // A4 (440 Hz) gives 4640, 2320, 1160 and 580 in blocks 0 to 3, all above 511; block 4
        // gives 290 and is taken.
        const long fnum = std::lround(hertz * 524288.0 / (vrc7SampleRate * std::ldexp(1.0, block)));
        if (fnum <= fnumLimit) {
            // Met in block 0 only: a later block is tried after a value above 511, half of which
            // is still far from 0.
            if (fnum < 1) return {};
            return Vrc7Pitch{static_cast<int>(fnum), block};
        }
    }
    return {};
}

std::variant<std::string, Failure> composeDump(const NoteList& list) {
    PatchTable patches{};
    initPatchTable(patches);
    // Must be in place before pitchMultiple reads slot 0 for instrument 0.
    if (list.custom)
        for (int i = 0; i < 8; ++i) patches[0][i] = (*list.custom)[i];

    int lastFrame = 0;
    for (const auto& [channel, events] : list.channels) {
        int steps = 0;
        for (const NoteEvent& e : events) steps += e.steps;
        lastFrame = std::max(lastFrame, steps * list.framesPerStep);
    }
    const int frames = lastFrame + list.tailFrames;
    // One slot more than there are frames: without a tail, a one-frame note at the very end is
    // keyed off at index frames.
    std::vector<std::vector<Write>> offs(frames + 1), changes(frames + 1), ons(frames + 1);

    for (const auto& [channel, events] : list.channels) {
        const Voice& voice = list.voices.at(channel);
        double multiple = pitchMultiple(list, patches, voice.instrument);
        int step = 0;
        for (const NoteEvent& e : events) {
            if (e.instrument) {
                multiple = pitchMultiple(list, patches, *e.instrument);
                // The register holds both fields, so the voice's volume is written again with the
                // new instrument.
                changes[step * list.framesPerStep].push_back(
                    {0x30 + channel, (*e.instrument << 4) | voice.volume});
            }
            if (e.midiNote) {
                // With a multiple of 2, A4 is written as 220 Hz and heard at 440.
                const auto pitch = vrc7Pitch(noteHertz(*e.midiNote) / multiple);
                if (!pitch)
                    return Failure{"note " + std::to_string(*e.midiNote) + " on channel " +
                                   std::to_string(channel) + " is out of the VRC7's range"};
                const int start = step * list.framesPerStep;
                const int length = e.steps * list.framesPerStep;
                const int high = (pitch->block << vrc7::blockShift) | (pitch->fnum >> 8);
                // An F-number of 290 is 0x122: 0x22 goes here, the ninth bit beside the block in
                // the next write. The low byte goes first, so that the key-on finds the whole
                // pitch set.
                ons[start].push_back({vrc7::fnumLow + channel, pitch->fnum & 0xFF});
                ons[start].push_back({vrc7::fnumHighKey + channel, vrc7::keyOn | high});
                // The same high bits without the key bit, so the pitch holds during the release.
                // An 8-frame note from frame 0 is keyed off in frame 7; a one-frame note in the
                // frame after it, ahead of that frame's key-ons.
                offs[start + (length >= 2 ? length - 1 : length)].push_back(
                    {vrc7::fnumHighKey + channel, high});
            }
            step += e.steps;
        }
    }

    std::string out;
    if (list.custom)
        for (int i = 0; i < 8; ++i) appendWrite(out, {i, (*list.custom)[i]});
    for (const auto& [channel, voice] : list.voices)
        appendWrite(out, {vrc7::instrumentVolume + channel,
                          (voice.instrument << vrc7::instrumentShift) | voice.volume});
    for (int frame = 0; frame < frames; ++frame) {
        for (const Write& w : offs[frame]) appendWrite(out, w);
        for (const Write& w : changes[frame]) appendWrite(out, w);
        for (const Write& w : ons[frame]) appendWrite(out, w);
        appendDumpFrame(out);
    }
    for (const Write& w : offs[frames]) appendWrite(out, w);  // a last one-frame note
    return out;
}

}  // namespace vrc7opl
