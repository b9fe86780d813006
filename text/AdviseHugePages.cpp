/*
 * Shrinks the range to the huge pages it wholly covers and advises only those.
 */
#include "AdviseHugePages.h"

#include <cstdint>
#include <sys/mman.h>

void AdviseHugePages(void *data, std::size_t size, int advice)
{
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    // Begin rounds up and end rounds down, so partial pages stay unadvised.
    const std::uintptr_t begin = (address + HugePageSize - 1) & ~(HugePageSize - 1);
    const std::uintptr_t end = (address + size) & ~(HugePageSize - 1);
    if (begin < end)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, advice);
}
