#pragma once

#include <cstddef>

// Memory for a whole text, or for a large index of one (PageArray), its bytes unset. A small
// text lives on the heap; a larger one gets pages of its own, huge pages where the kernel has
// them. Never the heap's recycled small pages: the kernel copies to and from huge pages many
// times faster, on virtual machines above all. The pages of the last large buffer given back,
// when no other is in use, serve the next one; a buffer is given back on the thread that took
// it.
class TextBuffer
{
public:
    // No memory at all; data() is nullptr.
    TextBuffer() noexcept = default;
    // Throws std::bad_alloc.
    explicit TextBuffer(std::size_t size);
    TextBuffer(TextBuffer &&other) noexcept;
    // Takes the other's memory; the other is left with this one's, and gives it back when it
    // goes.
    TextBuffer &operator=(TextBuffer &&other) noexcept;
    TextBuffer(const TextBuffer &) = delete;
    TextBuffer &operator=(const TextBuffer &) = delete;
    ~TextBuffer();

    char *data() const { return m_data; }
    std::size_t size() const { return m_size; }

    // Makes the buffer `size` bytes long, keeping its bytes; pages of its own are moved, not
    // copied. A size below the present one changes nothing. Throws std::bad_alloc, leaving the
    // buffer as it was.
    void Grow(std::size_t size);
    // Gives the pages wholly inside [offset, offset + size) back to the kernel; their bytes are
    // lost, and the next touch of one gets a fresh page. Heap memory keeps its pages.
    void Release(std::size_t offset, std::size_t size) noexcept;

private:
    char *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mapped = 0; // the size of the pages of its own; 0 for heap memory
};
