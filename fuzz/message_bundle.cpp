// The message bundle: keys, texts and their numbered parameter slots, fetched with arguments.
// Seeds: data/errorMessages.dat
// Reader: src/core/resource_bundle.cpp src/core/parser.cpp
#include "core/core.h"
#include "support/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    fuzz::PutDataFile("errorMessages.dat", data, size);
    try {
        CResourceBundle bundle("errorMessages.dat");
        const std::vector<std::string> arguments = {"first", "second", "third"};
        bundle.GetMessage("ERROR_INI_DAMAGED", arguments);
        bundle.GetMessage("INTERNAL_ERROR_OCCURED_P1", arguments);
    } catch (const COurException&) {
    }
    return 0;
}
