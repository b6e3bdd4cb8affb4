// The lines the tool speaks to the companion script. Only the tool starts an exchange;
// the answers carry nothing but pace.
#pragma once

#include <cstddef>

#include "tracking/camera_pose.h"

inline constexpr const char quitLine[] = "quit\r\n";

// The anim line is at most 44 characters with its CR LF.
inline constexpr std::size_t animLineCapacity = 64;
// A cam line of a real scene has 60 to 80 characters; only absurd poses need more.
inline constexpr std::size_t camLineCapacity = 128;
// Room for six doubles of any magnitude in fixed notation, so no pose is ever cut.
inline constexpr std::size_t camLineLongest = 2048;

// "anim <min> <max> <step> <yoyo>\r\n"; returns the length.
int formatAnimLine(char* buffer, int min, int max, int step, unsigned yoyo);

// "cam <x> <z> <-y> <angleA> <angleB> <angleC>\r\n", every real with six decimals and
// a point whatever the locale, a negative zero keeping its sign. Returns the length,
// or 0 (nothing written then) when the line needs more than `capacity` bytes with its
// NUL or a value is not a finite number: the script must never see a cut line, nor
// "nan" or "inf" where it expects digits.
int formatCamLine(char* buffer, std::size_t capacity, const CameraPose& pose);
