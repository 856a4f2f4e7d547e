/*
 * Picks the sentence for a run without writes by the input's format, so that the hint fits the
 * kind of file given.
 */
#include "input/no_writes_notice.h"

namespace vrc7opl {

std::string noWritesNotice(std::string_view shown, InputFormat format) {
    // The register dump's wording is the default, which its case below leaves as it is.
    const char* text = " holds no VRC7 register writes (is it a register dump?)";
    switch (format) {
        case InputFormat::Vgm:
        case InputFormat::Gzip:
            text = " holds no YM2413 writes (is it a VRC7 song?)";
            break;
        case InputFormat::Nsf:
        case InputFormat::Nsfe:
            text = " wrote nothing to the VRC7 (is it a VRC7 song?)";
            break;
        case InputFormat::RegisterDump:
            break;
    }
    return std::string(shown) + text;
}

}  // namespace vrc7opl
