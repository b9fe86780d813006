#pragma once

#include <cstddef>

// A field given in kB in one of the kernel's files about this process (`/proc/self/status`,
// `/proc/self/smaps_rollup`), in MiB; 0 when the file or the field is missing.
double ProcessStatusMiB(const char *file, const char *name);

// The bytes of the heap in use: small blocks and those mapped on their own.
std::size_t HeapInUseBytes();
