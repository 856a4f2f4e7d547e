/*
 * Decides whether a command line asks for help or the version instead of naming a dump, and makes
 * the text that answers it. The caller first passes its arguments to helpRequest; a result is then
 * handed to helpText, while nullopt means the line is a dump's name like any other. Nothing is
 * printed here and no state is kept. The usage text is put together at each call, so that the
 * lines on instrument sets come from their own table.
 */
#include "player/help_request.h"

#include <string_view>

#include "platform/command_line.h"
#include "translate/instrument_set.h"

namespace vrc7opl {

namespace {
// The usage is these two around the instrument sets' lines.
constexpr std::string_view usageHead =
    "usage: vrc7opl DUMP\n"
    "Plays a VRC7 register dump on an OPL2 sound card: each VRC7 register write\n"
    "becomes OPL writes to the ports 0x388/0x389; each frame record lasts 1/60 s.\n"
    "Any key stops. The whole command line is the dump's name; there are no options.\n"
    "A VGM file or an NSF or NSFe file (the VRC7, the NES's own 2A03) plays as well.\n"
    "\n"
    "Environment:\n"
    "  VRC7OPL_OUTPUT       where the port writes go:\n"
    "      audio            the emulated card on the audio device (the default)\n"
    "      wav:PATH         the emulated card into a WAV file (48,000 Hz; ,rate=HZ\n"
    "                       after PATH sets it, 49716 keeps the chip's own samples)\n"
    "      log:PATH         one line per port write: seconds, port, byte\n"
    "      none             nowhere\n"
    "      port             a real card's own I/O ports (root or CAP_SYS_RAWIO)\n"
    "      lpt:DEVICE       an OPL2LPT or OPL3LPT on a parallel port (ppdev)\n"
    "      serial:DEVICE    an OPL2 Audio Board on a serial port\n"
    "      OUTPUT,log:PATH  a card or chip output, and a log of the same writes\n";
// Begins in the middle of the VRC7OPL_INSTRUMENTS entry: its first line carries on the set lines
// that helpText puts before it, so the two must stay next to each other.
constexpr std::string_view usageTail =
    "                       unset: chip for a VGM or an NSF, original for a dump\n"
    "  VRC7OPL_CORE         the emulated card's chip: nuked (default), or mame, ken\n"
    "                       or woody, each a fourth to a sixth of its cost\n"
    "  VRC7OPL_APU_GAIN     an NSF's 2A03 sound, DB louder against the VRC7 (-60 to\n"
    "                       20; default 0, the console's balance), or off: muted;\n"
    "                       not heard on the outputs with no card (port, lpt,\n"
    "                       serial, log, none)\n"
    "  VRC7OPL_TRACK        an NSF's song, from 1 (default: its starting song)\n"
    "  VRC7OPL_SECONDS      the longest the music plays, whatever its file says\n"
    "                       (unset: the file's length, or until a key, or an NSF's\n"
    "                       5 s of no chip sounding; nothing plays past 24 h)\n"
    "  VRC7OPL_STATUS       on (default): the time played, the length and the title\n"
    "                       on a line of stderr's terminal while playing; off: none\n"
    "\n"
    "Exit status: 0 played to the end or stopped by a key; 1 the dump or the output\n"
    "failed; 2 a refused name or setting; 128+N ended by signal N.\n"
    "\n"
    "See vrc7opl(1); vrc7opl-render(1) renders a dump to a WAV file.\n";
}  // namespace

std::optional<HelpRequest> helpRequest(int argc, const char* const* argv,
                                       const std::function<bool(const char* path)>& nameExists) {
    // Compared as one text, so --help followed by another word matches none of the spellings and
    // is left to be a name.
    const std::string commandLine = joinArguments(argc, argv);
    std::optional<HelpRequest> request;
    if (commandLine == "-h" || commandLine == "--help")
        request = HelpRequest::Usage;
    else if (commandLine == "--version")
        request = HelpRequest::Version;
    // The file is looked for only after a spelling has matched, so an ordinary dump name never
    // causes a call to nameExists here. A file really called --help gives nullopt and can still be
    // played.
    if (request && nameExists(commandLine.c_str())) return std::nullopt;
    return request;
}

std::string helpText(HelpRequest request) {
    // VRC7OPL_VERSION has to be a string literal, since the compiler joins it to its neighbours.
    if (request == HelpRequest::Version) return "vrc7opl " VRC7OPL_VERSION "\n";
    // Label and indent are both 23 columns wide, the column where the other variables'
    // descriptions start; changing one means changing the other and the usage texts.
    return std::string(usageHead) +
           instrumentSetHelp(&InstrumentSetRow::playerHelp, "  VRC7OPL_INSTRUMENTS  ",
                             "                       ") +
           std::string(usageTail);
}

}  // namespace vrc7opl
