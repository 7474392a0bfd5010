// The configuration file: keys and values read, looked up by type and written back.
// Seeds: data/qax-qv.ini data/qax-safe.ini
// Reader: src/core/file_config.cpp src/core/parser.cpp
#include "core/core.h"
#include "support/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    fuzz::PutDataFile("qax-qv.ini", data, size);
    try {
        config::CFileConfig config(false);
        int number = 0;
        std::uint32_t unsignedNumber = 0;
        bool flag = false;
        std::string text;
        for (const char* key : {"width", "height", "format", "windowed", "mouse"}) {
            if (!config.hasKey(key))
                continue;
            config.getInt(key, number);
            config.getUInt(key, unsignedNumber);
            config.getBool(key, flag);
            config.getString(key, text);
        }
    } catch (const COurException&) {
    }
    return 0;
}
