#pragma once

#include <cstdio>
#include <map>
#include <string>

// A benchmark program's figures by name: milliseconds unless the name says otherwise.
using Figures = std::map<std::string, double>;

// Prints `figures` as one JSON object on one line, for run-bench to read.
inline void PrintFigures(const Figures &figures)
{
    std::string line = "{";
    for (const auto &[name, value] : figures)
        line += (line.size() > 1 ? ", \"" : "\"") + name + "\": " + std::to_string(value);
    std::printf("%s}\n", line.c_str());
}
