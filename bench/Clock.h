#pragma once

#include <ctime>

// Milliseconds on the monotonic clock; the same clock in every process of a run, so a child can
// measure from a time its parent took.
inline double NowMs()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
