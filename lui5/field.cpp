// A one-line editable text field: sunken frame, horizontal scrolling, an
// I-beam cursor, and a callback with the text on Return, on Tab to a linked
// field, and on leaving the field after a change. The field edits while the
// pointer is inside it.
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "lui5/helpers.h"
#include "lui5/internal.h"

using namespace talvor::lui;

namespace {

// Every live field, so a destroyed field's Tab links can be cut.
std::vector<lui_field*> fields;

int length(const lui_field* f) { return static_cast<int>(strlen(f->text)); }

// Call this after the text or the cursor position changes. It only updates the scroll offset, so a
// draw_field call has to follow before the change shows.
void rescroll(lui_field* f) { f->scroll = field_scroll(length(f), f->columns, f->scroll, f->curpos); }

void draw_field(lui_field* f) {
  Display* d = LUI_Display;
  int b = LUI_Border;
  // The width and height arguments of XFillRectangle are unsigned, so a negative inner size from a
  // tiny field would turn into a huge one.
  if (f->width - 2 * b > 0 && f->height - 2 * b > 0)
    XFillRectangle(d, f->window, LUI_GC_white, b, b, f->width - 2 * b, f->height - 2 * b);
  // Centres one line of text in the inner area. With height 28, border 2 and font height 14, the
  // line starts at (28 - 4 - 14) / 2 + 2 = 7, and LUI_Font_yoff is added to that.
  int t = (f->height - 2 * b - LUI_Font_height) / 2 + b + LUI_Font_yoff;
  int len = length(f);
  // The clamp keeps the start pointer at or before the terminating zero, and the remaining length
  // at 0 or more.
  int scroll = f->scroll > len ? len : f->scroll;
  draw_text(f->window, LUI_GC_black, b + 2, t, f->text + scroll, len - scroll);
  LUI_DrawFrame(f->window, 0, 0, f->width, f->height, b, 0);
  if (f->editing) {
    // A cursor left of the visible part is drawn at the left edge, so the count given to
    // text_width cannot be negative.
    int cur = f->curpos < scroll ? scroll : f->curpos;
    int w = text_width(f->text + scroll, cur - scroll);
    int X = b + w + 2;
    int Y = t - LUI_Font_yoff - 1;
    int h = LUI_Font->ascent + LUI_Font->descent + 2;
    XDrawLine(d, f->window, LUI_GC_black, X, Y, X, Y + h);
    XDrawLine(d, f->window, LUI_GC_black, X + 1, Y, X + 1, Y + h);
    XDrawLine(d, f->window, LUI_GC_black, X - 1, Y, X + 2, Y);
    XDrawLine(d, f->window, LUI_GC_black, X - 1, Y + h, X + 2, Y + h);
  }
}

// Edits the text at the cursor or runs the user's callback. The callback may destroy the field,
// hence the alive checks before the field's window is used again.
void keypress(lui_field* f, XEvent* ev) {
  char buf[101];
  KeySym key = 0;
  int n = XLookupString(&ev->xkey, buf, 100, &key, nullptr);
  int len = length(f);
  switch (key) {
    case XK_Left:
      if (f->curpos > 0) f->curpos--;
      rescroll(f);
      break;
    case XK_Right:
      if (f->curpos < len) f->curpos++;
      rescroll(f);
      break;
    case XK_BackSpace:
      if (f->curpos > 0) {
        // The count includes the terminating zero. For "abcd" with the cursor at 2, three bytes
        // move down by one and leave "acd".
        memmove(f->text + f->curpos - 1, f->text + f->curpos, static_cast<size_t>(len - f->curpos + 1));
        f->curpos--;
        f->modified = 1;
        // The text left of the cursor lost one character, so moving the scroll back by one as well
        // keeps the cursor in the same column.
        if (f->scroll > 0) f->scroll--;
      }
      break;
    case XK_Delete:
      if (f->curpos < len) {
        memmove(f->text + f->curpos, f->text + f->curpos + 1, static_cast<size_t>(len - f->curpos));
        f->modified = 1;
        rescroll(f);
      }
      break;
    case XK_Return:
      // Cleared before the callback, so that leaving the field later does not report the same text
      // again.
      f->modified = 0;
      if (f->callback) f->callback(f, f->text);
      break;
    case XK_Tab:
      if (f->warp_to) {
        // The target is copied first because the callback may destroy either field, and destroying
        // the target clears warp_to. The pointer is warped only if both survive; the target then
        // starts editing on its own EnterNotify.
        lui_field* to = f->warp_to;
        f->editing = 0;
        f->modified = 0;
        if (f->callback) f->callback(f, f->text);
        if (!alive(f)) return;
        if (alive(to))
          XWarpPointer(LUI_Display, None, to->window, 0, 0, 0, 0, ev->xkey.x, ev->xkey.y);
      }
      break;
    default:
      // A character that no longer fits the buffer is ignored.
      if (n == 1 && len < LUI_FIELD_MAX - 1) {
        // Opens a gap for one character and moves the terminating zero along. As len is at most
        // LUI_FIELD_MAX - 2 here, the zero lands at LUI_FIELD_MAX - 1 at the latest.
        memmove(f->text + f->curpos + 1, f->text + f->curpos, static_cast<size_t>(len - f->curpos + 1));
        f->text[f->curpos] = buf[0];
        f->curpos++;
        f->modified = 1;
        rescroll(f);
      }
      break;
  }
  if (alive(f)) draw_field(f);
}

// Measures ever longer prefixes of the visible text until one ends right of x, then puts the
// cursor before that prefix's last character. With 8-pixel characters, border 2, no scroll and x =
// 22, the prefix of 3 is the first to pass (24 + 4 > 22), so the cursor goes to 2. A click beyond
// the text keeps the preset end position.
void click(lui_field* f, int x) {
  int len = length(f);
  int scroll = f->scroll > len ? len : f->scroll;
  f->curpos = len;
  for (int pos = 0; pos <= len - scroll; pos++) {
    int w = text_width(f->text + scroll, pos);
    if (w + 2 + LUI_Border > x) {
      f->curpos = pos == 0 ? scroll : scroll + pos - 1;
      break;
    }
  }
  f->editing = 1;
  f->modified = 0;
  draw_field(f);
}

int field_process(void* data, XEvent* ev) {
  lui_field* f = static_cast<lui_field*>(data);
  switch (ev->type) {
    case KeyPress:
      if (f->editing) keypress(f, ev);
      break;
    case ButtonPress:
      click(f, ev->xbutton.x);
      break;
    case EnterNotify:
      f->editing = 1;
      f->modified = 0;
      draw_field(f);
      break;
    case Expose:
      draw_field(f);
      break;
    case LeaveNotify:
      f->editing = 0;
      draw_field(f);
      if (f->modified && f->callback) f->callback(f, f->text);
      if (alive(f)) f->modified = 0;
      break;
    default:
      break;
  }
  return 1;
}

void release_field(void* p) { free(p); }
void destroy_cb(void* p) { LUI_FieldDestroy(static_cast<lui_field*>(p)); }

}  // namespace

lui_field* LUI_FieldCreate(Window parent, int x, int y, int width, int height) {
  LUI_LayoutCheck(&x, &y, &width, &height);
  // Zeroed memory gives an empty text, cursor and scroll at 0, no callback and no Tab link.
  lui_field* f = static_cast<lui_field*>(calloc(1, sizeof(lui_field)));
  if (!f) return nullptr;
  f->window = child_window(parent, x, y, width - 2, height - 2, 1);
  // Events are selected before the window is mapped; otherwise the first Expose could be missed
  // and the field stay undrawn.
  LUI_EventAdd2(f->window,
                KeyPressMask | ButtonPressMask | EnterWindowMask | LeaveWindowMask | ExposureMask,
                field_process, f);
  XMapWindow(LUI_Display, f->window);
  f->x = x;
  f->y = y;
  f->width = width - 2;
  f->height = height - 2;
  // One column less than fits: a width of 98 with 8-pixel characters gives 12 - 1 = 11.
  f->columns = LUI_Font_width > 0 ? f->width / LUI_Font_width - 1 : 0;
  f->parent = parent;
  fields.push_back(f);
  // Without this alive() is false for the field, and LUI_FieldDestroy would return without doing
  // anything.
  adopt(f);
  LUI_AddWidgetToWindow(parent, f, destroy_cb);
  return f;
}

void LUI_FieldSetText(lui_field* f, const char* text) {
  // The text may be the field's own (a callback that sets the text it was
  // given): copy through memmove, which allows the two to overlap.
  const char* src = text ? text : "";
  // Longer text is cut to LUI_FIELD_MAX - 1 characters, which leaves room for the zero.
  size_t n = strnlen(src, LUI_FIELD_MAX - 1);
  memmove(f->text, src, n);
  f->text[n] = 0;
  f->curpos = length(f);
  rescroll(f);
  draw_field(f);
}

void LUI_FieldSetDouble(lui_field* f, double value) {
  char buf[64];
  // Six significant digits are kept, so 1234567 becomes 1.23457e+06 and reads back as 1234570.
  snprintf(buf, sizeof buf, "%g", value);
  LUI_FieldSetText(f, buf);
}

void LUI_FieldSetInt(lui_field* f, int value) {
  char buf[32];
  snprintf(buf, sizeof buf, "%d", value);
  LUI_FieldSetText(f, buf);
}

void LUI_FieldGetText(lui_field* f, char* buffer) {
  // strncpy pads with zeros up to the full count, so the caller's buffer must hold LUI_FIELD_MAX
  // bytes even for a short text.
  strncpy(buffer, f->text, LUI_FIELD_MAX);
  buffer[LUI_FIELD_MAX - 1] = 0;
}

// Text that does not start with a number reads as 0, and trailing characters are ignored: "12ab"
// gives 12.
double LUI_FieldGetDouble(lui_field* f) { return atof(f->text); }
int LUI_FieldGetInt(lui_field* f) { return atoi(f->text); }

void LUI_FieldCallback(lui_field* f, int (*callback)(lui_field*, char*)) {
  f->callback = callback;
  f->context_index = context_index;
}

void LUI_FieldLink(lui_field* from, lui_field* to) { from->warp_to = to; }

void LUI_FieldDestroy(lui_field* f) {
  if (!f || !alive(f)) return;
  // The field leaves the list before the links to it are cut, and both happen before
  // destroy_widget, which may free the record at once when no dispatch is running.
  fields.erase(std::remove(fields.begin(), fields.end(), f), fields.end());
  for (lui_field* other : fields)
    if (other->warp_to == f) other->warp_to = nullptr;
  destroy_widget(f, f->window, f->parent, release_field);
}
