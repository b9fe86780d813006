/*
 * Allocates text memory. Sizes under 64 KiB come from malloc; larger ones come from an anonymous
 * mapping of whole 2 MiB pages on 2 MiB boundaries, advised for huge pages. m_mapped holds the
 * mapped length, or zero for malloc, and the destructor chooses munmap or free by it. A move
 * leaves the source empty.
 */
#include "TextBuffer.h"

#include "AdviseHugePages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;
constexpr std::size_t Small = std::size_t(64) << 10;

} // namespace

TextBuffer::TextBuffer(std::size_t size)
{
    if (size < Small) {
        // At least one byte, so a zero size does not hit malloc(0), which may return null and
        // throw.
        m_data = static_cast<char *>(std::malloc(std::max<std::size_t>(size, 1)));
        if (!m_data)
            throw std::bad_alloc();
        return;
    }
    // Rounding up plus the spare page add at most two huge pages, which must not overflow.
    if (size > SIZE_MAX - 2 * HugePage)
        throw std::bad_alloc();
    // Mapped with a huge page to spare, then trimmed to whole huge pages on their boundaries.
    const std::size_t rounded = (size + HugePage - 1) / HugePage * HugePage;
    // For example, 5 MiB rounds to 6 MiB and maps 8 MiB, so some 2 MiB boundary leaves room for
    // the whole 6 MiB.
    const std::size_t span = rounded + HugePage;
    void *pages = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    char *const begin = static_cast<char *>(pages);
    char *const aligned = reinterpret_cast<char *>(
        (reinterpret_cast<std::uintptr_t>(begin) + HugePage - 1) & ~std::uintptr_t(HugePage - 1));
    // The head before the boundary and the tail past the rounded end are unmapped, leaving exactly
    // `rounded` bytes.
    if (aligned != begin)
        ::munmap(begin, static_cast<std::size_t>(aligned - begin));
    if (char *const end = aligned + rounded; end != begin + span)
        ::munmap(end, static_cast<std::size_t>(begin + span - end));
    AdviseHugePages(aligned, rounded);
    m_data = aligned;
    m_mapped = rounded;
}

TextBuffer::TextBuffer(TextBuffer &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_mapped(std::exchange(other.m_mapped, 0))
{ }

TextBuffer::~TextBuffer()
{
    if (m_mapped != 0)
        ::munmap(m_data, m_mapped);
    else
        std::free(m_data);
}
