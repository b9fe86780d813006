/*
 * Rounds the range inward to whole 2 MiB pages and advises only those.
 */
#include "AdviseHugePages.h"

#include <cstdint>
#include <sys/mman.h>

void AdviseHugePages(void *data, std::size_t size)
{
    constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    // Start rounds up and end rounds down: address 0x1F0000 with size 0x400000 gives 0x200000 to
    // 0x400000, one huge page.
    const std::uintptr_t begin = (address + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t end = (address + size) & ~(HugePage - 1);
    // A range within a single huge page gives begin >= end and advises nothing.
    if (begin < end)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}
