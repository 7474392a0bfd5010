// Text files that scripts read line by line: logical lines with comments and includes, the
// look-ahead of "checknextline", and the line numbers and names of the files being read.
// Seeds: fuzz/seeds/input_file/* data/*.dat
// Reader: src/objects/input_file.cpp src/core/parser.cpp
#include "core/core.h"
#include "objects/objects.h"
#include "scripts/scripts.h"
#include "support/fuzz_engine.h"

namespace {

void Call(game::CInputFile& file, int id, scripts::ValueList* args = nullptr) {
    scripts::ValueHolder result(file.invoke(id, args));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    game::CInputFile file(fuzz::InputStream(data, size, "fuzz.txt"), "fuzz.txt");
    scripts::ValueListHolder expected;
    expected.values.push_back(scripts::g_valuePool->newString("a"));
    try {
        // Every line is looked at before it is taken, as a script parsing a file would.
        for (std::size_t i = 0; i <= size; ++i) {
            scripts::ValueHolder more(file.invoke(game::CInputFile::M_HASMORELINES, nullptr));
            if (!more->toBool())
                break;
            Call(file, game::CInputFile::M_CHECKNEXTLINE, &expected.values);
            Call(file, game::CInputFile::M_GETLINENUMBER);
            Call(file, game::CInputFile::M_GETFILENAME);
            Call(file, game::CInputFile::M_READLINE);
        }
        Call(file, game::CInputFile::M_READLINE);
    } catch (const COurException&) {
    }
    return 0;
}
