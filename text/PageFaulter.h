#pragma once

#include <cstddef>
#include <thread>

// Faults in the fresh pages of a range on a thread of its own, from its end back, while the
// caller fills it from its start: the first touch of a page can cost more than the bytes written
// to it, on virtual machines many times more, and another processor takes its share of that
// wait. The two meet wherever their speeds have them meet. Only for ranges large enough to pay
// for a thread; the bytes are never read or written here, so the caller may write to any of them
// meanwhile. The destructor stops the faulting and waits for it.
class PageFaulter
{
public:
    PageFaulter(char *data, std::size_t size);
    PageFaulter(const PageFaulter &) = delete;
    PageFaulter &operator=(const PageFaulter &) = delete;

private:
    std::jthread m_thread;
};
