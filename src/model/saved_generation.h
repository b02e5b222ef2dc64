#pragma once
// Raised whenever the data in memory are marked as the file's (saved, or new data started):
// an undo that gives the change flag back must not take it back past a save.
#include <cstdint>

extern uint32_t g_dataSavedGeneration;
