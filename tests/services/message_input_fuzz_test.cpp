// The fuzz target of the message server's input, over a fixed set of generated streams: valid
// frames, their mutations and cuts, and noise.
#include "message_input_fuzz.h"
#include "services/game_scripts.h"
#include "support/message_client.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::string ValidStream() {
    std::string s;
    s += test::WireHeader(0);
    for (const std::string& body :
         {test::WireBody(2, {{"debugger_messagetype", 0, "104"}, {"debugger_targettab", 2, "locals"}}),
          test::WireBody(7, {{"f", 1, "-1.5e3"}, {"b", 3, "True"}, {"s", 2, ""}}), test::WireBody(65535, {}),
          std::string("1\0k\0\x01nan\0", 10)}) {
        s += test::WireHeader(body.size());
        s += body;
    }
    return s;
}

// The fixed seed gives the same 4000 inputs on each run, 1000 of each kind. There are no
// expectations in the loop: a broken rule traps inside the call and ends the process.
TEST(MessageInputFuzz, FixedSeedInputsRunClean) {
    test::GameScripts scripts;
    std::mt19937 random(28);
    const std::string valid = ValidStream();
    for (int i = 0; i < 4000; ++i) {
        // This byte picks a buffer of 16 to 1036 bytes, so even valid frames can be too long for
        // it.
        std::string input(1, static_cast<char>(random() & 0xff));
        switch (i % 4) {
        case 0: // mutated bytes
            input += valid;
            // Changes one to eight bytes; the offset of 1 spares the byte that picks the buffer
            // size.
            for (int k = 0, n = 1 + static_cast<int>(random() % 8); k < n; ++k)
                input[1 + random() % valid.size()] = static_cast<char>(random() & 0xff);
            break;
        case 1: // cut short
            // The remainder is below the full size, so at least one byte is missing.
            input += valid.substr(0, random() % valid.size());
            break;
        case 2: // noise
            for (int k = 0, n = static_cast<int>(random() % 300); k < n; ++k)
                input.push_back(static_cast<char>(random() & 0xff));
            break;
        default: // a noise body in a valid frame
            std::string body;
            for (int k = 0, n = static_cast<int>(random() % 60); k < n; ++k)
                body.push_back(static_cast<char>(random() % 4 == 0 ? 0 : random() & 0xff));
            // Half of the bodies get a valid type in front, so that decoding goes on into the
            // noise behind it.
            if (random() % 2)
                body.insert(0, std::string("3\0", 2));
            input += test::WireHeader(body.size()) + body;
        }
        fuzzing::MessageServerInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
}

} // namespace
