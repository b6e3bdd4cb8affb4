#pragma once

// Scans the text after the program's name as "%d %lx" does: the script's port and the
// colour key 0xRRGGBB. Returns null when both are present and in range, else the text
// of the box to show. Words after the two values are ignored; values beyond 32 bits
// are out of range, never wrapped into it.
const char* checkCommandLine(const char* text, int* port, int* colourKey);
