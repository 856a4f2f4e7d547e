// Every output of the bundled examples against the checksums stored with the tests: the port
// logs and WAVs of each example in both instrument sets, the capture files and the converter's
// files. A change of the house that is not meant to change what is heard or written shows here.
// A change meant to alter an output renews its line in tests/data/reference-outputs.md5 (the
// name and the command are in the table below; md5sum of the file it writes).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/player_process_runner.h"

namespace vrc7opl {

namespace {

std::string md5Of(const std::filesystem::path& file) {
    std::string sum;
    if (std::FILE* md5 = ::popen(("md5sum < '" + file.string() + "'").c_str(), "r")) {
        char text[33] = {};
        if (std::fread(text, 1, 32, md5) == 32) sum = text;
        ::pclose(md5);
    }
    return sum;
}

std::map<std::string, std::string> storedSums() {
    std::map<std::string, std::string> sums;
    std::istringstream lines(e2e::readFile(VRC7OPL_SOURCE_DIR "/tests/data/reference-outputs.md5"));
    std::string sum;
    std::string name;
    while (lines >> sum >> name) sums[name] = sum;
    return sums;
}

// Runs `program` with `arguments`, where "@" stands for the output's path in `dir`.
void run(const e2e::TempDir& dir, const std::string& program, std::vector<std::string> arguments,
         const std::filesystem::path& out) {
    std::vector<std::string> argv{std::string(VRC7OPL_BUILD_DIR "/") + program};
    for (std::string& argument : arguments) {
        if (argument == "@") argument = out.string();
        if (argument.starts_with("examples/")) argument = VRC7OPL_SOURCE_DIR "/" + argument;
        argv.push_back(argument);
    }
    e2e::ChildProcess child(e2e::Command{argv, e2e::environmentWithOutput("none")}, dir.path);
    const e2e::Outcome result = child.finish(120);
    EXPECT_FALSE(result.timedOut) << out.filename();
    EXPECT_EQ(result.exitStatus, 0) << out.filename() << ": " << result.err;
}

TEST(ReferenceOutputs, EveryExamplesOutputIsTheStoredOne) {
    const std::map<std::string, std::string> stored = storedSums();
    ASSERT_FALSE(stored.empty());
    e2e::TempDir dir;
    const std::vector<std::string> examples{"demo.txt", "demo.vgz", "rom-instruments.txt",
                                            "vrc7-tune.nsf", "ym2413-beat.vgm"};
    struct Output {
        std::string name;
        std::string program;
        std::vector<std::string> arguments;
    };
    std::vector<Output> outputs;
    for (const std::string& example : examples) {
        for (const std::string set : {"original", "chip"}) {
            const std::string base = example + "." + set;
            outputs.push_back({base + ".wav",
                               "vrc7opl-render",
                               {"-q", "--instruments", set, "--port-log",
                                (dir / (base + ".ports")).string(), "examples/" + example, "@"}});
        }
    }
    outputs.push_back({"demo.vgm", "vrc7opl-render", {"-q", "examples/demo.txt", "@"}});
    outputs.push_back({"demo.dro", "vrc7opl-render", {"-q", "examples/demo.txt", "@"}});
    outputs.push_back({"nsf.vgm", "vrc7opl-render", {"-q", "examples/vrc7-tune.nsf", "@"}});
    outputs.push_back({"conv-demo.vgm", "vrc7opl-convert", {"examples/demo.txt", "@"}});
    outputs.push_back({"conv-nsf.txt", "vrc7opl-convert", {"examples/vrc7-tune.nsf", "@"}});
    outputs.push_back({"conv-nsf.vgm", "vrc7opl-convert", {"examples/vrc7-tune.nsf", "@"}});
    outputs.push_back({"conv-ym.txt", "vrc7opl-convert", {"examples/ym2413-beat.vgm", "@"}});

    for (const Output& output : outputs)
        run(dir, output.program, output.arguments, dir / output.name);
    std::vector<std::string> files;
    for (const Output& output : outputs) {
        files.push_back(output.name);
        if (output.name.ends_with(".wav") && output.arguments.size() > 4)
            files.push_back(output.name.substr(0, output.name.size() - 4) + ".ports");
    }
    for (const std::string& file : files) {
        const auto it = stored.find(file);
        ASSERT_NE(it, stored.end()) << file << " has no stored checksum";
        EXPECT_EQ(md5Of(dir / file), it->second) << file;
    }
}

}  // namespace

}  // namespace vrc7opl
