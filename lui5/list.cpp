// The scrollbar (a trough with a knob whose size and position are
// percentages) and the list (rows of strings selected by clicking and by
// dragging, scrolled by a vertical scrollbar and an optional horizontal one).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "lui5/helpers.h"
#include "lui5/internal.h"

using namespace talvor::lui;

namespace {
// Every live list, so that a scrollbar destroyed by the list's owner is
// forgotten by its list.
std::vector<lui_list*> lists;
}  // namespace

// --- scrollbar ---------------------------------------------------------------

namespace {

// Clears the trough, then draws the knob from size and position, then the sunken edge. It only
// reads the record, so whoever changes size or position calls it afterwards.
void sb_draw(lui_scrollbar* sb) {
  Display* d = LUI_Display;
  int b = sb->border;
  if (sb->width - 2 * b > 0 && sb->height - 2 * b > 0)
    XFillRectangle(d, sb->window, LUI_GC_gray, b, b, sb->width - 2 * b, sb->height - 2 * b);
  Rect k = scroll_knob(sb->orientation, sb->width, sb->height, b, sb->size, sb->position);
  LUI_DrawFrame(sb->window, k.x, k.y, k.width, k.height, 3, 1);
  // XDrawRectangle covers one pixel more than the width and height it is given, hence the minus
  // one to keep the outline on the knob.
  if (k.width > 1 && k.height > 1)
    XDrawRectangle(d, sb->window, LUI_GC_black, k.x, k.y, k.width - 1, k.height - 1);
  LUI_DrawFrame(sb->window, 0, 0, sb->width, sb->height, b, 0);
}

void sb_report(lui_scrollbar* sb) {
  if (sb->callback) sb->callback(sb, sb->position);
}

// A press before or after the knob moves by one page step, held within 0 to 100, and reports it. A
// press on the knob reports nothing and only prepares a drag. A knob of size 100 fills the trough
// and cannot be dragged.
void sb_press(lui_scrollbar* sb, int px, int py) {
  sb->dragging = 0;
  Rect k = scroll_knob(sb->orientation, sb->width, sb->height, sb->border, sb->size, sb->position);
  float step = scroll_page_step(sb->size);
  bool vertical = sb->orientation == 1;
  int p = vertical ? py : px;
  int lead = vertical ? k.y : k.x;
  int len = vertical ? k.height : k.width;
  if (p < lead) {
    sb->position -= step;
    if (sb->position < 0) sb->position = 0;
    sb_draw(sb);
    sb_report(sb);
  } else if (p >= lead + len) {
    sb->position += step;
    if (sb->position > 100) sb->position = 100;
    sb_draw(sb);
    sb_report(sb);
  } else if (sb->size < 100) {
    sb->startx = px;
    sb->starty = py;
    sb->startpos = sb->position;
    // Where on the knob the pointer took hold. sb_drag passes it on so that the knob keeps that
    // point under the pointer instead of jumping to it.
    sb->delta = p - lead;
    sb->dragging = 1;
  }
}

void sb_drag(lui_scrollbar* sb, int px, int py) {
  if (!sb->dragging) return;
  int coord = sb->orientation == 1 ? py : px;
  sb->position = scroll_drag_position(sb->orientation, sb->width, sb->height, sb->border,
                                      sb->delta, sb->size, coord);
  sb_draw(sb);
  sb_report(sb);
}

int sb_process(void* data, XEvent* ev) {
  lui_scrollbar* sb = static_cast<lui_scrollbar*>(data);
  switch (ev->type) {
    case ButtonPress:
      sb_press(sb, ev->xbutton.x, ev->xbutton.y);
      break;
    case ButtonRelease:
      sb->dragging = 0;
      break;
    case MotionNotify: {
      // Only the newest position matters; a queue of motion costs one redraw.
      XEvent last = *ev, next;
      while (XCheckTypedWindowEvent(LUI_Display, sb->window, MotionNotify, &next)) last = next;
      sb_drag(sb, last.xmotion.x, last.xmotion.y);
      break;
    }
    case Expose:
      sb_draw(sb);
      break;
    default:
      printf("Error in scrollbar process:  unexpected event (%d)\n", ev->type);
  }
  return 1;
}

void release_plain(void* p) { free(p); }
void sb_destroy_cb(void* p) { LUI_ScrollBarDestroy(static_cast<lui_scrollbar*>(p)); }

}  // namespace

// Starts with size 100 and position 0, a full knob that cannot move, until LUI_ScrollBarSet is
// called. Like other create functions it goes through LUI_LayoutCheck, so a scrollbar made for a
// list also counts as the previous widget.
lui_scrollbar* LUI_ScrollBarCreate(Window parent, int x, int y, int width, int height,
                                   int orientation) {
  LUI_LayoutCheck(&x, &y, &width, &height);
  lui_scrollbar* sb = static_cast<lui_scrollbar*>(calloc(1, sizeof(lui_scrollbar)));
  if (!sb) return nullptr;
  sb->window = child_window(parent, x, y, width, height, 1);
  LUI_EventAdd2(sb->window, ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | ExposureMask,
                sb_process, sb);
  XMapWindow(LUI_Display, sb->window);
  sb->x = x;
  sb->y = y;
  sb->width = width;
  sb->height = height;
  sb->border = LUI_Border;
  sb->orientation = orientation;
  sb->size = 100;
  sb->position = 0;
  sb->parent = parent;
  adopt(sb);
  // Freed with its parent window like every other widget.
  LUI_AddWidgetToWindow(parent, sb, sb_destroy_cb);
  return sb;
}

// Redraws but does not call the callback, so an owner can bring the bar in line with its contents
// without being called back. The values are stored unclamped and are percentages.
void LUI_ScrollBarSet(lui_scrollbar* sb, float size, float position) {
  sb->size = size;
  sb->position = position;
  sb_draw(sb);
}

void LUI_ScrollBarSetPos(lui_scrollbar* sb, float position) {
  sb->position = position;
  sb_draw(sb);
}

float LUI_ScrollBarGetPos(lui_scrollbar* sb) { return sb->position; }

void LUI_ScrollBarCallback(lui_scrollbar* sb, int (*callback)(lui_scrollbar*, float)) {
  sb->callback = callback;
  sb->context_index = context_index;
}

void LUI_ScrollBarData(lui_scrollbar* sb, void* data) { sb->userdata = data; }

// Only the window and the record change here; nothing is drawn until the next Expose or set call.
void LUI_ScrollBarResize(lui_scrollbar* sb, int width, int height) {
  XResizeWindow(LUI_Display, sb->window, width > 0 ? width : 1, height > 0 ? height : 1);
  sb->width = width;
  sb->height = height;
}

// Null is accepted, which LUI_ListDestroy relies on for a list without a horizontal bar.
void LUI_ScrollBarDestroy(lui_scrollbar* sb) {
  if (!sb || !alive(sb)) return;
  // A list whose scrollbar its owner destroyed goes on without it.
  for (lui_list* l : lists) {
    // LUI_ListLoad and LUI_ListUnload test these pointers before use, so a cleared one is skipped.
    if (l->vsb == sb) l->vsb = nullptr;
    if (l->hsb == sb) l->hsb = nullptr;
  }
  destroy_widget(sb, sb->window, sb->parent, release_plain);
}

// --- list ------------------------------------------------------------------

namespace {

// The entry last reached by the drag in progress, or -1 when there is none. It is shared by all
// lists, since one pointer drags at a time. LUI_ListLoad resets it, which is also how the drag
// loop notices that a callback has reloaded the contents.
int prev_entry = -1;

// Draws one entry if it is in view, so callers may pass any index. With topstring 10, border 2 and
// font height 14, entry 12 is row 2 at y = 30. A visible row past the last string is cleared to
// gray.
void draw_entry(lui_list* l, int entry) {
  int row = entry - l->topstring;
  if (row < 0 || row >= l->rows) return;
  Display* d = LUI_Display;
  int b = LUI_Border;
  int y = row * LUI_Font_height + b;
  int w = l->width - 2 * b;
  if (w <= 0 || LUI_Font_height <= 0) return;
  if (entry >= l->numstrings) {
    XFillRectangle(d, l->window, LUI_GC_gray, b, y, w, LUI_Font_height);
    return;
  }
  bool sel = l->select_flags && l->select_flags[entry];
  XFillRectangle(d, l->window, sel ? LUI_GC_black : LUI_GC_gray, b, y, w, LUI_Font_height);
  draw_text(l->window, sel ? LUI_GC_white : LUI_GC_black, b - l->leftoffset, y + LUI_Font_yoff,
            l->strings ? l->strings[entry] : nullptr);
}

void draw_list(lui_list* l) {
  for (int r = 0; r < l->rows; r++) draw_entry(l, l->topstring + r);
  // Drawn last because text shifted left by leftoffset runs over the bevel.
  LUI_DrawFrame(l->window, 0, 0, l->width, l->height, LUI_Border, 1);
}

// The caller must have checked that select_flags exists and that entry is within numstrings.
void flip(lui_list* l, int entry) {
  l->select_flags[entry] = !l->select_flags[entry];
  draw_entry(l, entry);
}

int list_process(void* data, XEvent* ev) {
  lui_list* l = static_cast<lui_list*>(data);
  int b = LUI_Border;
  switch (ev->type) {
    case ButtonPress: {
      // Truncating division: a press on the top bevel is on the first row.
      int entry = (ev->xbutton.y - b) / LUI_Font_height + l->topstring;
      if (entry >= 0 && entry < l->numstrings && l->select_flags) {
        flip(l, entry);
        prev_entry = entry;
        // Brings the changed row to the screen before the callback, which may take long.
        XSync(LUI_Display, False);
        if (l->callback) l->callback(l, entry, l->select_flags[entry]);
      }
      break;
    }
    case MotionNotify: {
      // A drag that began outside the entries has nothing to extend.
      if (prev_entry < 0 || !l->select_flags) break;
      int row = (ev->xmotion.y - b) / LUI_Font_height;
      // A drag outside the visible rows is ignored; the list does not scroll along with it.
      if (row < 0 || row >= l->rows) break;
      int entry = l->topstring + row;
      // The last test covers contents that became shorter since the press, which would put the
      // loop outside select_flags.
      if (entry >= l->numstrings || entry == prev_entry || prev_entry >= l->numstrings) break;
      int step = entry > prev_entry ? 1 : -1;
      // Motion events can skip rows, so every entry between the two is flipped. Moving from 3 to 7
      // flips 4, 5, 6 and 7, as 3 was handled earlier. Moving back from 7 to 5 flips 6 and 5 again
      // and leaves 7 as it is.
      for (int e = prev_entry + step;; e += step) {
        flip(l, e);
        if (l->callback) {
          l->callback(l, e, l->select_flags[e]);
          if (!alive(l) || prev_entry < 0) return 1;  // destroyed or reloaded
        }
        if (e == entry) break;
      }
      prev_entry = entry;
      break;
    }
    case ButtonRelease:
      prev_entry = -1;
      break;
    case Expose:
      draw_list(l);
      break;
    default:
      printf("Error in list_process:  unexpected event (%d)\n", ev->type);
  }
  return 1;
}

int vscroll_cb(lui_scrollbar* sb, float position) {
  lui_list* l = static_cast<lui_list*>(sb->userdata);
  int t = scroll_first(l->numstrings, l->rows, position);
  // Many knob positions map to the same first row, so the list is repainted only when that row
  // changes.
  if (t != l->topstring) {
    l->topstring = t;
    draw_list(l);
  }
  return 0;
}

int hscroll_cb(lui_scrollbar* sb, float position) {
  lui_list* l = static_cast<lui_list*>(sb->userdata);
  // Position 100 brings the end of the widest string into view. With maxwidth 500 and columns 200,
  // position 50 gives offset 150. Strings narrower than the list make this negative, and it
  // becomes 0.
  int o = static_cast<int>(static_cast<float>(l->maxwidth - l->columns) * position / 100.0f);
  if (o < 0) o = 0;
  if (o != l->leftoffset) {
    l->leftoffset = o;
    draw_list(l);
  }
  return 0;
}

// Frees the strings only if the list owns them, but forgets the array in either case. numstrings
// must still hold the count that belongs to the array when this is called.
void free_strings(lui_list* l) {
  if (l->free_flag && l->strings) {
    for (int i = 0; i < l->numstrings; i++) free(l->strings[i]);
    free(l->strings);
  }
  l->strings = nullptr;
}

void release_list(void* p) {
  lui_list* l = static_cast<lui_list*>(p);
  free_strings(l);
  free(l->select_flags);
  free(l);
}

void list_destroy_cb(void* p) { LUI_ListDestroy(static_cast<lui_list*>(p)); }

// Knob size for a scrollbar: 10 rows of 40 give 25. Contents that fit, or no contents at all, give
// 100.
float percent_shown(int shown, int total) {
  if (total <= 0) return 100;
  float s = static_cast<float>(shown) * 100.0f / static_cast<float>(total);
  return s > 100 ? 100 : s;
}

}  // namespace

lui_list* LUI_ListCreate(Window parent, int x, int y, int width, int height, int hscroll) {
  LUI_LayoutCheck(&x, &y, &width, &height);
  lui_list* l = static_cast<lui_list*>(calloc(1, sizeof(lui_list)));
  if (!l) return nullptr;
  int b = LUI_Border;
  // The width and height given include the scrollbars. With 200 x 100, border 2 and a horizontal
  // bar, W is 176 and H is 76: the list is 176 x 74, the vertical bar starts at x + 180 and the
  // horizontal one at y + 80, both 20 thick.
  int W = width - 20 - 2 * b;
  int H = hscroll ? height - 20 - 2 * b : height;
  l->window = child_window(parent, x, y, W, H - 2, 1);
  LUI_EventAdd2(l->window, ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | ExposureMask,
                list_process, l);
  XMapWindow(LUI_Display, l->window);
  l->x = x;
  l->y = y;
  l->width = W;
  l->height = H - 2;
  l->parent = parent;
  l->vsb = LUI_ScrollBarCreate(parent, x + W + 2 * b, y, 20, H - 2, 1);
  if (l->vsb) {
    LUI_ScrollBarData(l->vsb, l);
    LUI_ScrollBarCallback(l->vsb, vscroll_cb);
  }
  if (hscroll) {
    l->hsb = LUI_ScrollBarCreate(parent, x, y + H + 2 * b, W, 20, 0);
    if (l->hsb) {
      LUI_ScrollBarData(l->hsb, l);
      LUI_ScrollBarCallback(l->hsb, hscroll_cb);
    }
  }
  // Whole rows only: a height of 74 with border 2 and font height 14 gives 70 / 14 = 5.
  l->rows = LUI_Font_height > 0 ? (l->height - 2 * b) / LUI_Font_height : 0;
  if (l->rows < 0) l->rows = 0;
  l->columns = W - 2 * b;
  adopt(l);
  lists.push_back(l);
  LUI_AddWidgetToWindow(parent, l, list_destroy_cb);
  return l;
}

// Replaces the contents, clears the selection and scrolls back to the start. With free_flag set
// the list takes over the array and each string, which must then come from malloc.
void LUI_ListLoad(lui_list* l, int count, char** strings, int free_flag) {
  if (!l) {
    printf("Error in LUI_ListLoad:  NULL list argument\n");
    return;
  }
  // Loading the array the list already holds (to clear the selection) must
  // not free it first.
  if (strings != l->strings) free_strings(l);
  free(l->select_flags);
  l->select_flags = nullptr;
  prev_entry = -1;  // a drag does not carry over to new contents
  if (count < 0 || !strings) count = 0;
  l->strings = strings;
  l->free_flag = free_flag;
  l->numstrings = count;
  if (count > 0) l->select_flags = static_cast<int*>(calloc(static_cast<size_t>(count), sizeof(int)));
  if (count > 0 && !l->select_flags) l->numstrings = 0;
  l->topstring = 0;
  l->leftoffset = 0;
  l->maxwidth = 0;
  for (int i = 0; i < l->numstrings; i++) {
    int w = text_width(strings[i]);
    if (w > l->maxwidth) l->maxwidth = w;
  }
  draw_list(l);
  // Setting a bar does not call its callback, so topstring and leftoffset had to be zeroed above
  // to agree with position 0.
  if (l->vsb) LUI_ScrollBarSet(l->vsb, percent_shown(l->rows, l->numstrings), 0);
  if (l->hsb) LUI_ScrollBarSet(l->hsb, percent_shown(l->columns, l->maxwidth), 0);
}

void LUI_ListUnload(lui_list* l) {
  if (!l || !l->free_flag) return;
  // Has to come before numstrings is cleared, since the count tells how many strings to free.
  free_strings(l);
  free(l->select_flags);
  l->select_flags = nullptr;
  l->numstrings = 0;
  draw_list(l);
  if (l->vsb) LUI_ScrollBarSet(l->vsb, 100, 0);
}

int LUI_ListGetStatus(lui_list* l, int entry) {
  if (!l || entry < 0 || entry >= l->numstrings || !l->select_flags) return 0;
  return l->select_flags[entry];
}

// For use by the program: the flag is stored and drawn, but the callback is not called. Entries
// out of range are ignored.
void LUI_ListSetStatus(lui_list* l, int entry, int flag) {
  if (!l || entry < 0 || entry >= l->numstrings || !l->select_flags) return;
  l->select_flags[entry] = flag;
  draw_entry(l, entry);
}

void LUI_ListSetStatusAll(lui_list* l, int flag) {
  if (!l) return;
  for (int i = 0; i < l->numstrings && l->select_flags; i++) l->select_flags[i] = flag;
  for (int r = 0; r < l->rows; r++) draw_entry(l, l->topstring + r);
}

void LUI_ListCallback(lui_list* l, int (*callback)(lui_list*, int, int)) {
  l->callback = callback;
  l->context_index = context_index;
}

void LUI_ListDestroy(lui_list* l) {
  if (!l) {
    printf("Error in LUI_ListDestroy:  NULL list argument\n");
    return;
  }
  if (!alive(l)) return;
  // The scrollbars point at the list: they go with it.
  LUI_ScrollBarDestroy(l->vsb);
  LUI_ScrollBarDestroy(l->hsb);
  // Must leave the registry before the record can be freed, because LUI_ScrollBarDestroy writes
  // through each pointer kept there.
  lists.erase(std::remove(lists.begin(), lists.end(), l), lists.end());
  destroy_widget(l, l->window, l->parent, release_list);
}
