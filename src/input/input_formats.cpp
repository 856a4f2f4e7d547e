#include "input/input_formats.h"

#include "input/dump_reader.h"
#include "input/nsf_reader.h"
#include "input/vgm_reader.h"

namespace vrc7opl {

namespace {
std::vector<InputFormatRow>& rows() {
    // Each reader's file defines its row; the dump's, which takes anything, stays last.
    static std::vector<InputFormatRow> table{vgmFormat, nsfFormat, dumpFormat};
    return table;
}
}  // namespace

const std::vector<InputFormatRow>& inputFormats() { return rows(); }

const InputFormatRow& sniffInputFormat(std::span<const std::uint8_t> firstBytes) {
    for (const InputFormatRow& row : rows())
        if (row.sniff(firstBytes)) return row;
    return rows().back();
}

void addInputFormat(const InputFormatRow& row) { rows().insert(rows().end() - 1, row); }

}  // namespace vrc7opl
