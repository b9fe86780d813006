#pragma once

#include <cstddef>

// While it lives, the allocation through operator new of `smallest` bytes or more after the first
// `succeeding` such ones fails, and only that one, in the thread that made it. A test that uses it
// is built with FailingAllocation.cpp, which replaces the operators.
class FailingAllocation
{
public:
    explicit FailingAllocation(long succeeding, std::size_t smallest = 0);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation &) = delete;
    FailingAllocation &operator=(const FailingAllocation &) = delete;
    bool hasFailed() const;
};
