/*
 * Generates the same pseudo-random text on each call from a fixed-seed generator, appending only
 * whole lines so that the result stays within size.
 */
#include "BenchText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

std::string BenchText(std::size_t size, const char *lineBreak, bool spaces)
{
    std::string bytes;
    bytes.reserve(size);
    std::uint32_t state = 12345;
    const auto next = [&state](std::uint32_t range) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    const std::size_t lineLength = lineBreak ? 80 : size;
    const std::size_t breakLength = lineBreak ? std::strlen(lineBreak) : 0;
    // Only whole lines are added: with size 100 and CR LF, one 82-byte line fits.
    while (bytes.size() + lineLength + breakLength <= size) {
        const std::size_t lineEnd = bytes.size() + lineLength;
        while (bytes.size() < lineEnd) {
            // The clamp keeps each line at exactly lineLength bytes.
            const std::size_t word = std::min<std::size_t>(1 + next(10), lineEnd - bytes.size());
            for (std::size_t i = 0; i < word; ++i)
                bytes += char('a' + next(26));
            if (spaces && bytes.size() < lineEnd)
                bytes += ' ';
        }
        if (lineBreak)
            bytes += lineBreak;
    }
    return bytes;
}
