#include "PageFaulter.h"

#include "AdviseHugePages.h"

#include <cstdint>
#include <sys/mman.h>
#include <system_error>

namespace {

// Below this, the faults take about as long as starting a thread.
constexpr std::size_t Threshold = std::size_t(64) << 20;
// Faulted in at a time, between two looks at whether to stop.
constexpr std::size_t Step = std::size_t(8) << 20;

} // namespace

PageFaulter::PageFaulter(char *data, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    if (size < Threshold)
        return;
    // Whole huge pages only: the caller's first touch takes the pages at the ends with the rest.
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (address + HugePageSize - 1) & ~(HugePageSize - 1);
    const std::uintptr_t end = (address + size) & ~(HugePageSize - 1);
    const auto faultIn = [begin, end](std::stop_token stop) {
        for (std::uintptr_t at = end; at > begin && !stop.stop_requested();) {
            const std::uintptr_t from = at - begin > Step ? at - Step : begin;
            // Pages the caller has touched already cost nothing here. A kernel before Linux
            // 5.14 has no such advice and says so; the caller then faults them all.
            if (::madvise(reinterpret_cast<void *>(from), at - from, MADV_POPULATE_WRITE) != 0)
                return;
            at = from;
        }
    };
    try {
        m_thread = std::jthread(faultIn);
    } catch (const std::system_error &) {
        // No thread to be had, or no room for its stack: the caller faults every page itself,
        // which takes longer but needs no thread to succeed.
    }
#else
    (void)data;
    (void)size;
#endif
}
