#pragma once

#include "TextBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// An array of plain values for the indexes a text needs a few bytes a line of, in memory as a
// text's own bytes get it (TextBuffer): on the heap while small, else in huge pages of its own.
// Building the index of a text of millions of lines then takes a page fault every 2 MiB rather
// than every 4 KiB, each of which costs more than filling its page on a virtual machine; and
// growing it moves page tables, not values. New elements are left unset.
template<typename T>
class PageArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PageArray() = default;
    // Throws std::bad_alloc.
    explicit PageArray(std::size_t size) { Resize(size); }
    PageArray(PageArray &&other) noexcept
        : m_memory(std::move(other.m_memory)), m_size(std::exchange(other.m_size, 0))
    { }
    // Takes the other's values; the other is left with this one's.
    PageArray &operator=(PageArray &&other) noexcept
    {
        m_memory = std::move(other.m_memory);
        std::swap(m_size, other.m_size);
        return *this;
    }

    T *data() { return reinterpret_cast<T *>(m_memory.data()); }
    const T *data() const { return reinterpret_cast<const T *>(m_memory.data()); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T &operator[](std::size_t i) { return data()[i]; }
    const T &operator[](std::size_t i) const { return data()[i]; }
    T *begin() { return data(); }
    T *end() { return data() + m_size; }
    const T *begin() const { return data(); }
    const T *end() const { return data() + m_size; }

    // Makes the array `size` elements long, keeping those it holds. Throws std::bad_alloc,
    // leaving the array as it was.
    void Resize(std::size_t size)
    {
        Reserve(size);
        m_size = size;
    }

    // Makes room for `size` elements, so that resizing to as many cannot fail. Throws
    // std::bad_alloc, leaving the array as it was.
    void Reserve(std::size_t size)
    {
        if (size > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        m_memory.Grow(size * sizeof(T));
    }

    // Puts `count` unset elements before element `at`. Throws std::bad_alloc, leaving the array
    // as it was.
    void InsertGap(std::size_t at, std::size_t count)
    {
        const std::size_t after = m_size - at;
        Resize(m_size + count);
        std::memmove(data() + at + count, data() + at, after * sizeof(T));
    }
    void Erase(std::size_t at, std::size_t count)
    {
        std::memmove(data() + at, data() + at + count, (m_size - at - count) * sizeof(T));
        m_size -= count;
    }

private:
    TextBuffer m_memory;
    std::size_t m_size = 0;
};
