#include "TextBuffer.h"

#include "AdviseHugePages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace {

constexpr std::size_t Small = std::size_t(64) << 10;

// The pages of the last large buffer given back, kept for the next large one: the save after a
// load, or the load after a save, then fills pages the process has touched already, which on a
// virtual machine costs a fraction of fresh ones. They are kept only between operations, when no
// other large buffer is in use, so that they never add to an operation's peak; and lazily freed,
// so that the kernel takes them back whenever it runs short of memory.
struct SparePages
{
    char *data = nullptr;
    std::size_t size = 0;

    ~SparePages() { Release(); }

    void Release()
    {
        if (data)
            ::munmap(std::exchange(data, nullptr), std::exchange(size, 0));
    }
};

thread_local SparePages t_spare;
thread_local int t_mappedInUse = 0;

// `size` rounded up to whole huge pages. Throws std::bad_alloc.
std::size_t HugePagesFor(std::size_t size)
{
    if (size > SIZE_MAX - 2 * HugePageSize)
        throw std::bad_alloc();
    return (size + HugePageSize - 1) / HugePageSize * HugePageSize;
}

// Fresh pages of `size` bytes, a multiple of HugePageSize, on a huge page boundary. Throws
// std::bad_alloc.
char *MapHugePages(std::size_t size)
{
    // Mapped with a huge page to spare, then trimmed to whole huge pages on their boundaries.
    const std::size_t span = size + HugePageSize;
    void *pages = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    char *const begin = static_cast<char *>(pages);
    char *const aligned
        = reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(begin) + HugePageSize - 1)
                                   & ~std::uintptr_t(HugePageSize - 1));
    if (aligned != begin)
        ::munmap(begin, static_cast<std::size_t>(aligned - begin));
    if (char *const end = aligned + size; end != begin + span)
        ::munmap(end, static_cast<std::size_t>(begin + span - end));
    AdviseHugePages(aligned, size, MADV_HUGEPAGE);
    return aligned;
}

} // namespace

TextBuffer::TextBuffer(std::size_t size) : m_size(size)
{
    if (size < Small) {
        m_data = static_cast<char *>(std::malloc(std::max<std::size_t>(size, 1)));
        if (!m_data)
            throw std::bad_alloc();
        return;
    }
    const std::size_t rounded = HugePagesFor(size);
    if (t_spare.size >= rounded) {
        m_data = std::exchange(t_spare.data, nullptr);
        m_mapped = std::exchange(t_spare.size, 0);
        ++t_mappedInUse;
        return;
    }
    t_spare.Release();
    m_data = MapHugePages(rounded);
    m_mapped = rounded;
    ++t_mappedInUse;
}

TextBuffer::TextBuffer(TextBuffer &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0))
{ }

TextBuffer &TextBuffer::operator=(TextBuffer &&other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_mapped, other.m_mapped);
    return *this;
}

void TextBuffer::Release(std::size_t offset, std::size_t size) noexcept
{
    if (m_mapped == 0)
        return;
    AdviseHugePages(m_data + offset, size, MADV_DONTNEED);
}

TextBuffer::~TextBuffer()
{
    if (m_mapped == 0) {
        std::free(m_data);
        return;
    }
    if (--t_mappedInUse > 0 || ::madvise(m_data, m_mapped, MADV_FREE) != 0) {
        ::munmap(m_data, m_mapped);
        return;
    }
    t_spare.Release();
    t_spare.data = m_data;
    t_spare.size = m_mapped;
}

void TextBuffer::Grow(std::size_t size)
{
    if (size <= m_size)
        return;
    if (m_mapped == 0 && size < Small) {
        void *const data = std::realloc(m_data, size);
        if (!data)
            throw std::bad_alloc();
        m_data = static_cast<char *>(data);
    } else if (m_mapped == 0) {
        TextBuffer larger(size);
        // A buffer that never had memory has nothing to keep.
        if (m_data)
            std::memcpy(larger.m_data, m_data, m_size);
        std::swap(m_data, larger.m_data);
        std::swap(m_mapped, larger.m_mapped);
    } else if (size > m_mapped) {
        const std::size_t rounded = HugePagesFor(size);
        // The kernel moves the page tables, not the bytes; the pages keep their advice.
        char *const target = MapHugePages(rounded);
        void *const pages
            = ::mremap(m_data, m_mapped, rounded, MREMAP_MAYMOVE | MREMAP_FIXED, target);
        if (pages == MAP_FAILED) {
            ::munmap(target, rounded);
            throw std::bad_alloc();
        }
        m_data = static_cast<char *>(pages);
        m_mapped = rounded;
    }
    m_size = size;
}
