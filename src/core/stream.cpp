#include "core/stream.h"

#include <algorithm>
#include <vector>

void CStream::CopyFrom(CStream* source, std::uint32_t count) {
    if (count == 0) {
        source->Seek(0, 0);
        count = source->GetSize();
    }
    // One buffer of at most 60 KB carries the whole copy.
    const std::uint32_t chunk = std::min<std::uint32_t>(count, 61440);
    std::vector<unsigned char> buffer(chunk);
    while (count > 0) {
        std::uint32_t n = std::min(chunk, count);
        std::uint32_t got = source->Read(buffer.data(), n);
        if (got > 0)
            Write(buffer.data(), got);
        // A source that runs dry ends the copy instead of writing bytes it never gave.
        if (got < n)
            break;
        count -= n;
    }
}
