// The simulated screen's layer side: the tool's layered windows' pictures and display
// affinities, which composeScreen (quorvel/machine/screen.h) draws with the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "quorvel/machine/screen.h"

namespace quorvel::gdi {

using machine::composeScreen;
using machine::screenHeight;
using machine::screenWidth;

constexpr std::uint32_t desktopColour = 0x3A6EA5;  // the desktop's own background
constexpr std::uint32_t faceColour = 0xD4D0C8;     // another program's window without a picture
constexpr std::uint32_t toolColour = 0xF0F0F0;     // the tool's own ordinary windows

// A layered window's picture: premultiplied 0xAARRGGBB, `width` × `height`, top down.
void setLayeredPicture(HWND window, int width, int height, std::vector<std::uint32_t> pixels);
void setAffinity(HWND window, DWORD affinity);
// What a window's OpenGL has shown (SwapBuffers after a glClear): true and its colour.
bool openGlPicture(HWND window, std::uint32_t* colour);
DWORD affinityOf(HWND window);

}  // namespace quorvel::gdi
