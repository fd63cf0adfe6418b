// Push, toggle and check buttons: one record type for three kinds, each in
// its own child window with a bevelled frame and a left-aligned text.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lui5/internal.h"

using namespace talvor::lui;

namespace {

// Paints the whole button from its record; toggle is 0 for push, 1 for toggle and 2 for check. A
// check button shows its state as a red mark and keeps its raised frame, while the other kinds
// fill with their color and sink.
void draw_button(lui_newbutton* b) {
  Display* d = LUI_Display;
  int f = b->framewidth;
  int W = b->width - 2 * f, H = b->height - 2 * f;
  // Centers the text vertically. With H 20, frame 2, font height 12 and yoff 10, t is 4 + 2 + 10 =
  // 16.
  int t = (H - LUI_Font_height) / 2 + f + LUI_Font_yoff;
  GC bg = b->highlight ? LUI_GC_highgray : LUI_GC_gray;
  if (b->toggle == 2) {
    if (W > 0 && H > 0) XFillRectangle(d, b->window, bg, f, f, W, H);
    // The mark sits inside the outline drawn next: for H 20 the outline is 10 by 15 and the mark 7
    // by 12, offset by 2 more pixels.
    if (b->state && H / 2 - 3 > 0 && H - 8 > 0)
      XFillRectangle(d, b->window, LUI_GC_red, f + 4, f + 4, H / 2 - 3, H - 8);
    if (H / 2 > 0 && H - 5 > 0) XDrawRectangle(d, b->window, LUI_GC_black, f + 2, f + 2, H / 2, H - 5);
    draw_text(b->window, LUI_GC_black, f + H / 2 + 6, t, b->label);
    LUI_DrawFrame(b->window, 0, 0, b->width, b->height, f, 1);
  } else if (b->state) {
    LUI_SetColor(b->color);
    if (W > 0 && H > 0) XFillRectangle(d, b->window, LUI_Gc, f, f, W, H);
    // Dark colors get white text: 0.1 for each part sums to 0.3 and gives white, while 0.3 for
    // each sums to 0.9 and gives black.
    GC text = (b->red + b->green + b->blue < 0.6f) ? LUI_GC_white : LUI_GC_black;
    draw_text(b->window, text, f + 2, t, b->label);
    LUI_DrawFrame(b->window, 0, 0, b->width, b->height, f, 0);
  } else {
    if (W > 0 && H > 0) XFillRectangle(d, b->window, bg, f, f, W, H);
    draw_text(b->window, LUI_GC_black, f + 2, t, b->label);
    LUI_DrawFrame(b->window, 0, 0, b->width, b->height, f, 1);
  }
}

// Toggle and check buttons act on the press, push buttons on the release. Other mouse buttons
// leave the state alone but still report their press, and the callback can tell them apart by
// mousebutton, which is set first.
int button_process(void* data, XEvent* ev) {
  lui_newbutton* b = static_cast<lui_newbutton*>(data);
  switch (ev->type) {
    case ButtonPress:
      b->mousebutton = static_cast<int>(ev->xbutton.button);
      if (ev->xbutton.button == Button1) {
        if (b->toggle == 1 || b->toggle == 2) {
          // The state flips before the callback runs, so the callback receives the new value.
          b->state = !b->state;
          if (b->callback) b->callback(b, b->state);
        } else {
          b->state = 1;
        }
        // The callback may have destroyed the button, so it is drawn only if it still exists.
        if (alive(b)) draw_button(b);
      } else if (b->callback) {
        b->callback(b, b->state);
      }
      break;
    case ButtonRelease:
      b->mousebutton = static_cast<int>(ev->xbutton.button);
      if (ev->xbutton.button == Button1 && b->toggle == 0) {
        b->state = 0;
        // Drawn before the callback, after which b is not touched again.
        draw_button(b);
        int x = ev->xbutton.x, y = ev->xbutton.y;
        // X sends the release to the window that got the press, even if the pointer has left it.
        // Sliding off before letting go therefore cancels the click.
        if (b->callback && x >= 0 && x <= b->width && y >= 0 && y <= b->height)
          b->callback(b, 0);
      }
      break;
    case EnterNotify:
      b->highlight = 1;
      draw_button(b);
      break;
    case LeaveNotify:
      b->highlight = 0;
      draw_button(b);
      break;
    case Expose:
      draw_button(b);
      break;
    default:
      printf("Error in button_process: unexpected event\n");
  }
  return 1;
}

// The label is the button's own copy, made in new_button.
void release_button(void* p) {
  lui_newbutton* b = static_cast<lui_newbutton*>(p);
  free(b->label);
  free(b);
}

void destroy_cb(void* p) { LUI_NewButtonDestroy(static_cast<lui_newbutton*>(p)); }

lui_newbutton* new_button(Window parent, int x, int y, int width, int height, const char* label,
                          int kind) {
  LUI_LayoutCheck(&x, &y, &width, &height);
  lui_newbutton* b = static_cast<lui_newbutton*>(calloc(1, sizeof(lui_newbutton)));
  if (!b) return nullptr;
  b->label = copy_text(label);
  // Tested before the window is created, so only the record has to be undone.
  if (!b->label) {
    free(b);
    return nullptr;
  }
  // The 1-pixel border lies outside the window's size, so 2 is taken off each dimension. The
  // record stores this inner size, which draw_button relies on.
  b->window = child_window(parent, x, y, width - 2, height - 2, 1);
  LUI_EventAdd2(b->window,
                ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                    ExposureMask,
                button_process, b);
  // Mapped after the handler is added, so that the first Expose has somewhere to go.
  XMapWindow(LUI_Display, b->window);
  b->x = x;
  b->y = y;
  b->width = width - 2;
  b->height = height - 2;
  b->framewidth = LUI_Border;
  b->toggle = kind;
  b->color = LUI_Color_white;
  // These values do not describe the white set above; they sum to 0.9, which makes draw_button
  // choose black text on it.
  b->red = b->green = b->blue = 0.3f;
  b->parent = parent;
  adopt(b);
  LUI_AddWidgetToWindow(parent, b, destroy_cb);
  return b;
}

}  // namespace

lui_newbutton* LUI_PushButtonCreate(Window parent, int x, int y, int width, int height,
                                    const char* label) {
  return new_button(parent, x, y, width, height, label, 0);
}
lui_newbutton* LUI_ToggleButtonCreate(Window parent, int x, int y, int width, int height,
                                      const char* label) {
  return new_button(parent, x, y, width, height, label, 1);
}
lui_newbutton* LUI_CheckButtonCreate(Window parent, int x, int y, int width, int height,
                                     const char* label) {
  return new_button(parent, x, y, width, height, label, 2);
}

void LUI_ButtonCallback(lui_newbutton* b, int (*callback)(lui_newbutton*, int)) {
  b->callback = callback;
  b->context_index = context_index;
}

void LUI_ButtonIndex(lui_newbutton* b, int index) { b->index = index; }
int LUI_ButtonGetState(lui_newbutton* b) { return b->state; }

void LUI_ButtonSetState(lui_newbutton* b, int state) {
  // A push button's state follows the mouse alone, so the call is ignored for it. For the other
  // kinds the button is redrawn but the callback is not run.
  if (b->toggle == 0) return;
  b->state = state;
  draw_button(b);
}

void LUI_ButtonColor(lui_newbutton* b, float red, float green, float blue) {
  // White is the shared default from new_button and not a color this button allocated, so it must
  // not be freed.
  if (b->color != LUI_Color_white) LUI_FreeColor(b->color);
  b->red = red;
  b->green = green;
  b->blue = blue;
  b->color = LUI_AllocateColor(red, green, blue);
  // The color is not used while the button is off, so no redraw is needed then.
  if (b->state) draw_button(b);
}

void LUI_NewButtonDestroy(lui_newbutton* b) {
  if (!b || !alive(b)) return;
  destroy_widget(b, b->window, b->parent, release_button);
}
