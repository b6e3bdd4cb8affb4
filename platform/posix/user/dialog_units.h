// Dialog units to pixels: x·baseX/4 and y·baseY/8, rounded as MulDiv rounds.
#pragma once

#include "quorvel/posix/winuser.h"

namespace quorvel::ui {

struct BaseUnits {
  int x;
  int y;
};

int mulDiv(int number, int numerator, int denominator);
BaseUnits dialogBaseUnits(DWORD style, WORD pointSize);
// The handle WM_SETFONT carries for a template's FONT.
HFONT dialogFont();

}  // namespace quorvel::ui
