// A vertical group of mutually exclusive choices in one framed window.
#include <cstdio>
#include <cstdlib>

#include "lui5/internal.h"

using namespace talvor::lui;

namespace {

// Draws the rows and turns a left click into a new current row, which is shown before the callback
// hears of it. Drawing, click handling and the window's height share one row pitch,
// LUI_Font_height + 4, so they must change together. Creation registers radio_process for the
// window's events and hands destroy_cb to the parent, so the caller and the parent both end the
// widget through LUI_RadioDestroy.
void draw_radio(lui_radio* r) {
  Display* d = LUI_Display;
  int b = LUI_Border, fh = LUI_Font_height;
  if (r->width - 2 * b > 0 && r->height - 2 * b > 0)
    XFillRectangle(d, r->window, LUI_GC_gray, b, b, r->width - 2 * b, r->height - 2 * b);
  for (int i = 0; i < r->numbuttons; i++) {
    int u = i * (fh + 4) + b;
    draw_text(r->window, LUI_GC_black, 20, LUI_Font_yoff + u + 1, r->labels ? r->labels[i] : nullptr);
    if (i > 0) XDrawLine(d, r->window, LUI_GC_black, b + 2, u - 2, r->width - 2 * b + 1, u - 2);
    XDrawRectangle(d, r->window, LUI_GC_black, b + 2, u + 1, 11, 11);
    if (i == r->current) XFillRectangle(d, r->window, LUI_GC_red, b + 4, u + 3, 8, 8);
  }
  LUI_DrawFrame(r->window, 0, 0, r->width, r->height, b, 1);
}

int radio_process(void* data, XEvent* ev) {
  lui_radio* r = static_cast<lui_radio*>(data);
  switch (ev->type) {
    case ButtonPress:
      if (ev->xbutton.button == Button1) {
        // Truncating division: a click just inside the top frame is row 0.
        int row = (ev->xbutton.y - LUI_Border - 1) / (LUI_Font_height + 4);
        // With font height 13 and border 2, a press at y = 40 gives (40 - 3) / 17 = 2, which a
        // group of two rows ignores.
        if (row >= 0 && row < r->numbuttons) {
          r->current = row;
          draw_radio(r);
          // The callback comes last because it may destroy the widget; r is not touched after it.
          if (r->callback) r->callback(r, row);
        }
      }
      break;
    case Expose:
      draw_radio(r);
      break;
    default:
      printf("Error in radio_process: unexpected event\n");
  }
  return 1;
}

void release_radio(void* p) { free(p); }
void destroy_cb(void* p) { LUI_RadioDestroy(static_cast<lui_radio*>(p)); }

}  // namespace

lui_radio* LUI_RadioCreate(Window parent, int x, int y, int width, int rows, char** labels) {
  if (rows < 0) rows = 0;
  int height = (LUI_Font_height + 4) * rows + 2 * LUI_Border + 4;
  LUI_LayoutCheck(&x, &y, &width, &height);
  lui_radio* r = static_cast<lui_radio*>(calloc(1, sizeof(lui_radio)));
  if (!r) return nullptr;
  r->window = child_window(parent, x, y, width - 2, height - 2, 1);
  LUI_EventAdd2(r->window, ButtonPressMask | ExposureMask, radio_process, r);
  XMapWindow(LUI_Display, r->window);
  r->x = x;
  r->y = y;
  r->width = width - 2;
  r->height = height - 2;
  r->numbuttons = rows;
  // The array is kept, not copied, and release_radio frees just the record, so the caller's labels
  // must outlive the widget.
  r->labels = labels;
  r->current = 0;
  r->parent = parent;
  adopt(r);
  // Freed with its parent window like every other widget.
  LUI_AddWidgetToWindow(parent, r, destroy_cb);
  return r;
}

void LUI_RadioCallback(lui_radio* r, int (*callback)(lui_radio*, int)) {
  r->callback = callback;
  r->context_index = context_index;
}

void LUI_RadioSetCurrent(lui_radio* r, int row) {
  // A row out of range leaves the choice as it was. The callback is not called for a choice made
  // here.
  if (!r || row < 0 || row >= r->numbuttons) return;
  r->current = row;
  draw_radio(r);
}

int LUI_RadioGetCurrent(lui_radio* r) { return r->current; }

void LUI_RadioDestroy(lui_radio* r) {
  if (!r || !alive(r)) return;
  destroy_widget(r, r->window, r->parent, release_radio);
}
