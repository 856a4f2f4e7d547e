// compose-dump NOTES [OUT]: turns a note list into a VRC7 register dump (stdout without OUT).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <variant>

#include "composer.h"
#include "note_list.h"

namespace vrc7opl {

int programMain(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: compose-dump NOTES [OUT]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "compose-dump: cannot read '" << argv[1] << "'\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();

    const auto parsed = parseNoteList(text.str());
    if (const auto* error = std::get_if<ParseError>(&parsed)) {
        std::cerr << "compose-dump: " << argv[1] << ":" << error->line << ": " << error->message
                  << "\n";
        return 1;
    }
    const auto dump = composeDump(std::get<NoteList>(parsed));
    if (dump.index() == 1) {
        std::cerr << "compose-dump: " << argv[1] << ": " << std::get<1>(dump) << "\n";
        return 1;
    }
    const std::string& bytes = std::get<0>(dump);
    if (argc == 3) {
        std::ofstream out(argv[2], std::ios::binary);
        out << bytes;
        if (!out.flush()) {
            std::cerr << "compose-dump: cannot write '" << argv[2] << "'\n";
            return 1;
        }
    } else {
        std::cout << bytes;
    }
    return 0;
}

}  // namespace vrc7opl

int main(int argc, char** argv) { return vrc7opl::programMain(argc, argv); }
