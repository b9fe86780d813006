#pragma once

#include <cstddef>

// The size of the kernel's transparent huge pages on x86-64.
constexpr std::size_t HugePageSize = std::size_t(2) << 20;

// Asks the kernel to back the whole 2 MiB pages of [data, data + size) with huge pages. A large
// text fills them many times faster than 4 KiB pages, each of whose first touches costs more
// than copying it. Only advice: the memory works the same without it.
void AdviseHugePages(void *data, std::size_t size);
