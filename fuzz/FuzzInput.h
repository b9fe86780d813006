#pragma once

#include <cstddef>
#include <cstdint>

// A fuzz input read a choice at a time, for targets that run a sequence of steps; zeros once it
// is used up.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) { }

    bool AtEnd() const { return m_position >= m_size; }
    std::uint8_t Byte() { return m_position < m_size ? m_data[m_position++] : 0; }
    // From 0 to `max`, small numbers more often.
    std::size_t Number(std::size_t max)
    {
        const std::size_t value = Byte() < 192 ? Byte() : std::size_t(Byte()) << 8 | Byte();
        return max == 0 ? 0 : value % (max + 1);
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};
