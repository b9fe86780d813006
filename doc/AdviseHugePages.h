#pragma once

#include <cstddef>

// Asks the kernel to back the whole 2 MiB pages of [data, data + size) with huge pages. A large
// text fills them many times faster than 4 KiB pages, each of whose first touches costs more
// than copying it. Only advice: the memory works the same without it.
void AdviseHugePages(void *data, std::size_t size);
