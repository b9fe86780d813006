#pragma once

#include <cstddef>
#include <string>

// `size` bytes at most of words of 1 to 10 letters from a fixed sequence, the same in every run:
// lines of 80 characters each ending in `lineBreak`, or one line when `lineBreak` is nullptr.
// `spaces` puts a space after each word.
std::string BenchText(std::size_t size, const char *lineBreak, bool spaces);
