/*
 * Replaces the global operator new and delete so that a live FailingAllocation can make one chosen
 * allocation in its thread throw std::bad_alloc. The countdown and size threshold are per-thread
 * state that the constructor sets and the destructor disarms.
 */
#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

static thread_local long t_allocationsBeforeFailure = -1;
static thread_local std::size_t t_smallestFailing = 0;

void *operator new(std::size_t size)
{
    // Only requests of at least the threshold size count down. The one that finds the count at 0
    // throws and leaves it at -1, so later requests succeed. With succeeding 2, the third such
    // request fails.
    if (t_allocationsBeforeFailure >= 0 && size >= t_smallestFailing
        && t_allocationsBeforeFailure-- == 0)
        throw std::bad_alloc();
    if (void *memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

FailingAllocation::FailingAllocation(long succeeding, std::size_t smallest)
{
    t_allocationsBeforeFailure = succeeding;
    t_smallestFailing = smallest;
}

FailingAllocation::~FailingAllocation()
{
    t_allocationsBeforeFailure = -1;
}

bool FailingAllocation::hasFailed() const
{
    return t_allocationsBeforeFailure < 0;
}
