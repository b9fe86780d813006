/*
 * Reads one kB field from a kernel process file as MiB, and totals the heap bytes glibc reports in
 * use.
 */
#include "ProcessStatus.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>

double ProcessStatusMiB(const char *file, const char *name)
{
    std::ifstream stream(file);
    std::string line;
    const std::size_t length = std::strlen(name);
    while (std::getline(stream, line)) {
        // The colon check keeps a name from matching a longer field it prefixes; e.g. 2048 kB
        // gives 2 MiB.
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
            return std::strtod(line.c_str() + length + 1, nullptr) / 1024;
    }
    return 0;
}

std::size_t HeapInUseBytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}
