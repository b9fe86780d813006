#pragma once

class TApplication;

// Starts `application` as this program on the desktop: its title, which names it and captions
// its message boxes, the id of its desktop entry, and the icon of its windows. The main block,
// the benchmarks and the tests all run the program under it.
void SetProgramIdentity(TApplication &application);
