// A horizontal value slider: a caption "label = value" with the range's ends,
// a grooved track and a diamond marker dragged with the mouse.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lui5/helpers.h"
#include "lui5/internal.h"

using namespace talvor::lui;

namespace {

// Draws the slider and turns mouse events into values. A press starts a drag and motion continues
// it; both go through follow, which converts the pointer's x to a value, calls the callback on a
// change and redraws. A release ends the drag and reports the value once more, changed or not. A
// callback may destroy the slider, so alive is asked before the record is used again. The setters
// redraw without calling the callback, which lets a callback use them without calling itself
// again.
XPoint P(int x, int y) { return XPoint{static_cast<short>(x), static_cast<short>(y)}; }

void draw_slider(lui_newslider* s) {
  Display* d = LUI_Display;
  Window w = s->window;
  int W = s->width, fh = LUI_Font_height;
  // X takes sizes as unsigned numbers, so a width or height of zero or less is replaced by 1
  // rather than becoming huge.
  XFillRectangle(d, w, s->hilite ? LUI_GC_highgray : LUI_GC_gray, 0, 0, W > 0 ? W : 1,
                 s->height > 0 ? s->height : 1);
  LUI_DrawFrame(w, 0, 0, s->width, s->height, LUI_Border, 1);

  int X = 16, Y = fh + 3, L = W - 32;
  // The white and grey end pieces go down first; the two trapezoids then cover them except for a
  // small triangle at either end, which gives the groove its lit and shaded ends.
  XFillRectangle(d, w, LUI_GC_white, X - 6, Y, X + 12, 12);
  XFillRectangle(d, w, LUI_GC_md_grey, X + L, Y, 6, 12);
  XPoint upper[5] = {P(X - 6, Y), P(X + L + 6, Y), P(X + L, Y + 6), P(X, Y + 6), P(X - 6, Y)};
  XFillPolygon(d, w, LUI_GC_bottom, upper, 4, Convex, CoordModeOrigin);
  XDrawLines(d, w, LUI_GC_black, upper, 4, CoordModeOrigin);
  XPoint lower[4] = {P(X, Y + 6), P(X + L, Y + 6), P(X + L + 6, Y + 12), P(X - 6, Y + 12)};
  XFillPolygon(d, w, LUI_GC_top, lower, 4, Convex, CoordModeOrigin);
  XDrawLines(d, w, LUI_GC_black, lower, 4, CoordModeOrigin);
  // L + 12 is W - 20, so a slider 20 pixels wide or less gets no outline instead of a negative
  // width.
  if (L + 12 > 0) XDrawRectangle(d, w, LUI_GC_black, X - 6, Y, L + 12, 12);

  // The marker is drawn after the track so that it lies on top; p is its centre, and the diamond
  // reaches 6 pixels to both sides.
  int p = slider_marker(W, s->low, s->high, s->value);
  XPoint outer[4] = {P(p, Y), P(p + 6, Y + 6), P(p, Y + 12), P(p - 6, Y + 6)};
  XFillPolygon(d, w, LUI_GC_black, outer, 4, Convex, CoordModeOrigin);
  XPoint inner[4] = {P(p, Y + 3), P(p + 3, Y + 6), P(p, Y + 9), P(p - 3, Y + 6)};
  XFillPolygon(d, w, LUI_GC_red, inner, 4, Convex, CoordModeOrigin);

  int t = LUI_Font_yoff + 3;
  std::string caption = std::string(s->label ? s->label : "") + " = " + slider_text(s->type, s->value);
  int cw = text_width(caption.c_str());
  // Centres the caption and rounds to the nearest pixel: W = 200 and cw = 51 give 100 - 25.5 + 0.5
  // = 75.
  int cx = static_cast<int>(static_cast<float>(W / 2) - static_cast<float>(cw) / 2.0f + 0.5f);
  draw_text(w, LUI_GC_black, cx, t, caption.c_str());
  std::string lo = slider_text(s->type, s->low), hi = slider_text(s->type, s->high);
  draw_text(w, LUI_GC_black, 7, t, lo.c_str());
  draw_text(w, LUI_GC_black, W - text_width(hi.c_str()) - 7, t, hi.c_str());
}

void follow(lui_newslider* s, int x) {
  s->value = slider_value(s->low, s->high, s->type, s->width, x);
  if (s->value != s->old_value) {
    // The callback runs before the redraw, so a value, range or label it sets is what gets drawn.
    if (s->callback) s->callback(s, s->value);
    if (!alive(s)) return;
    draw_slider(s);
  }
  // Reads s->value again instead of keeping the computed one, so a value the callback set becomes
  // the one the next move is compared with.
  s->old_value = s->value;
}

int slider_process(void* data, XEvent* ev) {
  lui_newslider* s = static_cast<lui_newslider*>(data);
  switch (ev->type) {
    case ButtonPress:
      s->state = 1;
      s->button = static_cast<int>(ev->xbutton.button);
      follow(s, ev->xbutton.x);
      break;
    case MotionNotify:
      // Motion counts just between a press and a release inside this slider's own state.
      if (s->state == 1) follow(s, ev->xmotion.x);
      break;
    case ButtonRelease:
      s->state = 0;
      if (s->callback) s->callback(s, s->value);
      if (alive(s)) draw_slider(s);
      break;
    case EnterNotify:
      s->hilite = 1;
      draw_slider(s);
      break;
    case LeaveNotify:
      s->hilite = 0;
      draw_slider(s);
      break;
    case Expose:
      draw_slider(s);
      break;
    default:
      break;
  }
  // A drag never lags behind the pointer: queued motion is dropped.
  XEvent next;
  // XPending keeps XPeekEvent from blocking on an empty queue, and peeking first leaves the first
  // event of another type in place. The loop does not use s, which a callback may have destroyed.
  while (XPending(LUI_Display)) {
    XPeekEvent(LUI_Display, &next);
    if (next.type != MotionNotify) break;
    XNextEvent(LUI_Display, &next);
  }
  return 1;
}

void release_slider(void* p) {
  lui_newslider* s = static_cast<lui_newslider*>(p);
  free(s->label);
  free(s);
}

void destroy_cb(void* p) { LUI_NewSliderDestroy(static_cast<lui_newslider*>(p)); }

}  // namespace

lui_newslider* LUI_NewSliderCreate(Window parent, int x, int y, int width) {
  int height = 36;
  LUI_LayoutCheck(&x, &y, &width, &height);
  lui_newslider* s = static_cast<lui_newslider*>(calloc(1, sizeof(lui_newslider)));
  if (!s) return nullptr;
  // The label starts as an allocated empty text, so release_slider and the label setter can free
  // it without a special case.
  s->label = copy_text("");
  if (!s->label) {
    free(s);
    return nullptr;
  }
  s->window = child_window(parent, x, y, width - 2, height - 2, 1);
  // ButtonMotionMask asks for motion while a button is held, so plain pointer movement brings no
  // events.
  LUI_EventAdd2(s->window,
                ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                    ButtonMotionMask | ExposureMask,
                slider_process, s);
  XMapWindow(LUI_Display, s->window);
  s->x = x;
  s->y = y;
  s->width = width - 2;
  s->height = 34;
  s->type = 1;
  s->low = 0;
  s->high = 1;
  s->value = s->old_value = 0.5f;
  s->context_index = context_index;
  s->parent = parent;
  adopt(s);
  LUI_AddWidgetToWindow(parent, s, destroy_cb);
  return s;
}

void LUI_NewSliderCallback(lui_newslider* s, int (*callback)(lui_newslider*, float)) {
  s->callback = callback;
  s->context_index = context_index;
}

void LUI_NewSliderSetLabel(lui_newslider* s, const char* label) {
  // The copy is made before the old label is freed: a failed copy keeps the old text, and the
  // slider's own label may be passed in. Nothing is redrawn here.
  char* copy = copy_text(label);
  if (!copy) return;
  free(s->label);
  s->label = copy;
}

void LUI_NewSliderSetRange(lui_newslider* s, float low, float high) {
  s->low = low;
  s->high = high;
  draw_slider(s);
}

void LUI_NewSliderSetValue(lui_newslider* s, float value) {
  s->value = value;
  draw_slider(s);
}

// The label goes first because its setter does not draw; the redraws of the two later calls show
// it.
void LUI_NewSliderChange(lui_newslider* s, const char* label, float low, float high, float value) {
  LUI_NewSliderSetLabel(s, label);
  LUI_NewSliderSetRange(s, low, high);
  LUI_NewSliderSetValue(s, value);
}

void LUI_NewSliderDestroy(lui_newslider* s) {
  if (!s || !alive(s)) return;
  destroy_widget(s, s->window, s->parent, release_slider);
}
