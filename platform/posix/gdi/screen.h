// The simulated screen: what every visible window shows, composed bottom to top in
// the Z-order, with the tool's layered windows blended over what lies under them.
#pragma once

#include <cstdint>
#include <vector>

#include "quorvel/posix/winuser.h"

namespace quorvel::gdi {

constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;
constexpr std::uint32_t desktopColour = 0x3A6EA5;  // the desktop's own background
constexpr std::uint32_t faceColour = 0xD4D0C8;     // another program's window without a picture
constexpr std::uint32_t toolColour = 0xF0F0F0;     // the tool's own ordinary windows

// Pixels 0x00RRGGBB (blue in the lowest byte, as a 32-bit DIB holds them), rows top
// down. `forCapture`: as a program reading the screen sees it, so windows excluded
// from capture are left out and WDA_MONITOR windows read black. `only`: just that
// window and its children, over black (what its own DC holds).
std::vector<std::uint32_t> composeScreen(bool forCapture, HWND only = nullptr);

// A layered window's picture: premultiplied 0xAARRGGBB, `width` × `height`, top down.
void setLayeredPicture(HWND window, int width, int height, std::vector<std::uint32_t> pixels);
void setAffinity(HWND window, DWORD affinity);
DWORD affinityOf(HWND window);

}  // namespace quorvel::gdi
