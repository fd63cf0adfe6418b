// Placement codes: a widget's x, y, width or height may say "beside the
// previous widget", "below it", "the same as it", or "at the margin".
#include "lui5/lui.h"

namespace {
int Gutter = 5;
int LastX = 0, LastY = 0, LastWidth = 0, LastHeight = 0;
}  // namespace

void LUI_LayoutGutter(int gap) { Gutter = gap; }
int LUI_LayoutGetGutter() { return Gutter; }

int LUI_LayoutGet(int code) {
  switch (code) {
    case LUI_NEXT_X: return LastX + LastWidth + Gutter;
    case LUI_NEXT_Y: return LastY + LastHeight + Gutter;
    case LUI_SAME_X: return LastX;
    case LUI_SAME_Y: return LastY;
    case LUI_SAME_W: return LastWidth;
    case LUI_SAME_H: return LastHeight;
    case LUI_LEFT: return Gutter;
    case LUI_TOP: return Gutter;
    default: return 0;
  }
}

void LUI_LayoutCheck(int* x, int* y, int* width, int* height) {
  if (*x == LUI_NEXT_X || *x == LUI_SAME_X || *x == LUI_LEFT) *x = LUI_LayoutGet(*x);
  if (*y == LUI_NEXT_Y || *y == LUI_SAME_Y || *y == LUI_TOP) *y = LUI_LayoutGet(*y);
  if (*width == LUI_SAME_W) *width = LastWidth;
  if (*height == LUI_SAME_H) *height = LastHeight;
  LastX = *x;
  LastY = *y;
  LastWidth = *width;
  LastHeight = *height;
}
