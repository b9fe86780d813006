#pragma once

#include <cstddef>

// The size of the kernel's transparent huge pages on x86-64.
constexpr std::size_t HugePageSize = std::size_t(2) << 20;

// Gives the kernel `advice` (MADV_...) for the whole 2 MiB pages of [data, data + size), so that
// it need not split the huge pages around the range. MADV_HUGEPAGE there lets a large text fill
// them many times faster than 4 KiB pages, each of whose first touches costs more than copying
// it; only advice, the memory works the same without it.
void AdviseHugePages(void *data, std::size_t size, int advice);
