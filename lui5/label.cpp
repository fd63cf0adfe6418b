// Labels. The older family: named multi-line text panels, looked up by name,
// whose background follows a highlight state and whose event procedure turns
// them into clickable areas (the older buttons are built on them). The newer
// family: plain static text of one or more lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lui5/internal.h"

using namespace talvor::lui;

// Linked through np, newest first: LUI_LabelOpen pushes at the head and LUI_LabelDestroy unlinks.
// When two labels share a name, the lookups therefore return the one opened last.
lui_label* LUI_LabelHead = nullptr;

namespace {

// A single slot, set by LUI_LabelOpen and emptied by LUI_LabelClose, which works on this record
// and uses its name argument only for the error message. Each open is therefore to be closed
// before the next one starts.
lui_label* LUI_Label = nullptr;  // opened, not yet closed
Window LUI_LabelWindow = 0;

// Frees only the lines that LUI_LabelCreate split. A label opened directly has own_count 0 and a
// null own_lines from calloc, so its argv stays with the caller.
void release_label(void* p) {
  lui_label* l = static_cast<lui_label*>(p);
  for (int i = 0; i < l->own_count; i++) free(l->own_lines[i]);
  free(l->own_lines);
  free(l);
}

void destroy_cb(void* p) { LUI_LabelDestroy(static_cast<lui_label*>(p)); }

}  // namespace

// Keeps a copy of the event in the record, so l->event stays readable after the caller's XEvent is
// gone. The label is not touched after func returns, which lets func destroy it.
int LUI_LabelProcess(void* data, XEvent* ev) {
  lui_label* l = static_cast<lui_label*>(data);
  l->last_event = *ev;
  l->event = &l->last_event;
  switch (ev->type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case EnterNotify:
    case LeaveNotify:
      if (l->func) l->func(l);
      break;
    case Expose:
      // The count tells how many Expose events are still to follow. The whole label is redrawn
      // each time, so drawing on the last one is enough.
      if (ev->xexpose.count == 0) LUI_LabelDraw(l);
      break;
    case ResizeRequest:
      LUI_LabelDraw(l);
      break;
    default:
      break;
  }
  return 1;
}

// Builds the record and its window but neither sizes nor maps it: LUI_LabelClose applies the
// geometry and LUI_LabelVisible maps the window. The argv array is kept by pointer, so it must
// outlive the label or its replacement by LUI_LabelChangeText.
lui_label* LUI_LabelOpen(const char* name, int argc, char** argv, Window parent, int x, int y,
                         int width, int height, int border_size, int (*func)(lui_label*)) {
  lui_label* l = static_cast<lui_label*>(calloc(1, sizeof(lui_label)));
  if (!l) {
    printf("LUI_LabelOpen: can't allocate label (%s)\n", name ? name : "");
    return nullptr;
  }
  l->window = LUI_CreateWindow(parent, 0, 0);
  LUI_EventAdd2(l->window,
                KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                    EnterWindowMask | LeaveWindowMask | ExposureMask,
                LUI_LabelProcess, l);
  LUI_Label = l;
  LUI_LabelWindow = l->window;
  // Cut to 63 characters and a terminator. The lookups compare the full argument, so names have to
  // stay within that length to be found again.
  snprintf(l->name, sizeof l->name, "%s", name ? name : "");
  l->x = x;
  l->y = y;
  l->width = width;
  l->height = height;
  l->border_size = border_size;
  l->argc = argc < 0 ? 0 : argc;
  l->argv = argv;
  l->func = func;
  l->context_index = context_index;
  l->visible = 0;
  l->font = LUI_Font;
  l->font_yoff = LUI_Font_yoff;
  l->event = &l->last_event;
  l->background_color = LUI_Color_black;
  // Entry 0 is the text color, and entries 6 to 8 are the backgrounds of highlight states 0 to 2.
  // By default state 0 is gray and states 1 and 2 are both white.
  l->color[0] = LUI_Color_black;
  l->color[2] = l->color[5] = LUI_Color_gray;
  l->color[3] = LUI_Color_md_grey;
  l->color[4] = LUI_Color_white;
  l->color[6] = LUI_Color_gray;
  l->color[7] = l->color[8] = LUI_Color_white;
  if (l->argc > LUI_LABEL_MAX_LINES) {
    fprintf(stderr, "LUI_LabelOpen: label contains more than %d strings\n", LUI_LABEL_MAX_LINES);
    l->argc = LUI_LABEL_MAX_LINES;
  }
  l->parent = parent;
  l->np = LUI_LabelHead;
  LUI_LabelHead = l;
  // LUI_LabelDestroy ignores a record that is not alive, so without this call the label could not
  // be destroyed.
  adopt(l);
  // Destroying the parent frees the label with everything else on it.
  LUI_AddWidgetToWindow(parent, l, destroy_cb);
  return l;
}

void LUI_LabelClose(const char* name) {
  if (!LUI_Label) {
    fprintf(stderr, "LUI_LabelClose: Can't find open Label (%s)!\n", name ? name : "");
    exit(-1);
  }
  lui_label* l = LUI_Label;
  // X refuses a window of zero width or height, so the window is at least 1 x 1 while the record
  // keeps the size that was asked for.
  XMoveResizeWindow(LUI_Display, l->window, l->x, l->y, l->width > 0 ? l->width : 1,
                    l->height > 0 ? l->height : 1);
  LUI_Label = nullptr;
  LUI_LabelWindow = 0;
}

lui_label* LUI_LabelLookupName(const char* name) {
  for (lui_label* l = LUI_LabelHead; l; l = l->np)
    if (name && strcmp(l->name, name) == 0) return l;
  return nullptr;
}

lui_label* LUI_LabelLookupWindow(Window window) {
  for (lui_label* l = LUI_LabelHead; l; l = l->np)
    if (l->window == window) return l;
  return nullptr;
}

// Nothing is drawn here: mapping the window brings an Expose, which LUI_LabelProcess answers. The
// visible flag is what lets the setters and LUI_LabelDraw paint.
int LUI_LabelVisible(const char* name, int on) {
  lui_label* l = LUI_LabelLookupName(name);
  if (!l) {
    fprintf(stderr, "LUI_LabelVisible: can't find Label %s\n", name ? name : "");
    return 0;
  }
  if (on)
    XMapWindow(LUI_Display, l->window);
  else
    XUnmapWindow(LUI_Display, l->window);
  l->visible = on ? 1 : 0;
  return 1;
}

int LUI_LabelQuery(const char* name, int* x, int* y, int* width, int* height) {
  lui_label* l = LUI_LabelLookupName(name);
  if (!l) {
    fprintf(stderr, "LUI_LabelQuery: can't find Label %s\n", name ? name : "");
    return 0;
  }
  *x = l->x;
  *y = l->y;
  *width = l->width;
  *height = l->height;
  return 1;
}

void LUI_LabelHighlight(const char* name, int state) {
  lui_label* l = LUI_LabelLookupName(name);
  if (l) LUI_LabelHighlight2(l, state);
}

// State 0, 1 or 2 selects color[6], color[7] or color[8]; another value leaves the label as it is.
// On a hidden label the choice is stored and shows at the next draw.
void LUI_LabelHighlight2(lui_label* l, int state) {
  if (state < 0 || state > 2) return;
  l->background_color = l->color[6 + state];
  if (l->visible) LUI_LabelDrawText(l);
}

void LUI_LabelHighlightText(lui_label* l, int on) {
  l->text_drop_shadow = on ? 1 : 0;
  if (l->visible) LUI_LabelDrawText(l);
}

int LUI_LabelDropShadow(const char* name, int on) {
  lui_label* l = LUI_LabelLookupName(name);
  if (!l) {
    fprintf(stderr, "LUI_LabelDropShadow(): can't find label %s\n", name ? name : "");
    return 0;
  }
  l->drop_shadow = on ? 1 : 0;
  if (l->visible) LUI_LabelDrawText(l);
  return 1;
}

void LUI_LabelColor(const char* name, int hue) {
  lui_label* l = LUI_LabelLookupName(name);
  if (!l) {
    fprintf(stderr, "LUI_LabelColor: can't find label %s\n", name ? name : "");
    return;
  }
  // Shade i goes to color[2 + i], so the normal background color[6] gets 0.7 of the hue and both
  // highlights, color[7] and color[8], get the full 1.0.
  static const float shades[7] = {0.4f, 0.8f, 0.9f, 0.6f, 0.7f, 1.0f, 1.0f};
  for (int i = 0; i < 7; i++) {
    int r, g, b;
    LUI_RgbShade(hue, shades[i], &r, &g, &b);
    l->color[2 + i] = LUI_MakeColor(r, g, b);
  }
  // Puts the label back to highlight state 0. No redraw follows, so the new colors appear with the
  // next draw.
  l->background_color = l->color[6];
}

void LUI_LabelTextColor(const char* name, float red, float green, float blue) {
  lui_label* l = LUI_LabelLookupName(name);
  if (!l) {
    fprintf(stderr, "LUI_LabelTextColor: can't find label %s\n", name ? name : "");
    return;
  }
  // Components run from 0 to 1 and the scaled value is truncated: 0.5 becomes 127.
  l->color[0] = LUI_AllocateColorInt(static_cast<int>(red * 255), static_cast<int>(green * 255),
                                     static_cast<int>(blue * 255));
}

// Draws without testing visible: X discards drawing to an unmapped window, and the Expose after
// mapping paints the new text. Lines split by LUI_LabelCreate stay allocated until the label is
// released, even when argv no longer points at them.
void LUI_LabelChangeText(lui_label* l, int argc, char** argv) {
  l->argc = argc < 0 ? 0 : argc;
  l->argv = argv;
  LUI_LabelDrawText(l);
}

void LUI_LabelSetDrawFunc(lui_label* l, int (*draw_func)(lui_label*, int, int, int, int)) {
  l->draw_func = draw_func;
  l->context_index = context_index;
}

void LUI_LabelMoveResize(const char* name, int x, int y, int width, int height, int border_size) {
  lui_label* l = LUI_LabelLookupName(name);
  if (!l) return;
  l->x = x;
  l->y = y;
  l->width = width;
  l->height = height;
  l->border_size = border_size;
  XMoveResizeWindow(LUI_Display, l->window, x, y, width > 0 ? width : 1, height > 0 ? height : 1);
  if (l->visible) LUI_LabelDrawText(l);
}

void LUI_LabelMove(const char* name, int x, int y) {
  lui_label* l = LUI_LabelLookupName(name);
  if (!l) return;
  l->x = x;
  l->y = y;
  XMoveWindow(LUI_Display, l->window, x, y);
  if (l->visible) LUI_LabelDrawText(l);
}

void LUI_LabelDraw(lui_label* l) {
  if (l->visible) LUI_LabelDrawText(l);
}

// Paints shadow, background, text and then draw_func, in that order, so each covers the one
// before. The text block is centered vertically. With height 100, no drop shadow, font_yoff 12 and
// three lines, block is 3 * 12 + 2 * 4 = 44, top is 28 and the baselines fall at 41, 57 and 73.
void LUI_LabelDrawText(lui_label* l) {
  Display* d = LUI_Display;
  int aw = l->width, ah = l->height;
  // The face shrinks by 4 in both directions and stays at the top left, so the black rectangle
  // offset by 4 shows only as a strip at the right and bottom.
  if (l->drop_shadow) {
    if (l->width - 4 > 0 && l->height - 4 > 0)
      XFillRectangle(d, l->window, LUI_GC_black, 4, 4, l->width - 4, l->height - 4);
    aw = l->width - 4;
    ah = l->height - 4;
  }
  LUI_SetColor(l->background_color);
  if (aw > 0 && ah > 0) XFillRectangle(d, l->window, LUI_Gc, 0, 0, aw, ah);
  int a = l->font_yoff, n = l->argc;
  int block = n * a + (n - 1) * 4;
  int top = (ah - block) / 2;
  for (int i = 0; i < n && l->argv; i++) {
    const char* s = l->argv[i];
    // A null line is skipped but keeps its row, because the baseline comes from the index and not
    // from the previous line.
    if (!s) continue;
    int base = top + (i + 1) * a + 4 * i + 1;
    if (l->text_drop_shadow) {
      draw_text(l->window, LUI_GC_black, 6, base + 1, s);
      draw_text(l->window, LUI_GC_white, 5, base, s);
    } else {
      if (l->color[0] != LUI_Color_black) draw_text(l->window, LUI_GC_black, 6, base + 1, s);
      // LUI_Gc is shared and was last set to the background, so the text color must be set before
      // drawing with it.
      LUI_SetColor(l->color[0]);
      draw_text(l->window, LUI_Gc, 5, base, s);
    }
  }
  if (l->draw_func) l->draw_func(l, 0, 0, aw, ah);
}

void LUI_LabelFrame(lui_label*) {}

// Harmless on null and on a second call, which happens when both the caller and the parent's
// destroy list reach the same label. The record leaves every list before retire, which may free it
// at once, so nothing may read l after that.
void LUI_LabelDestroy(lui_label* l) {
  if (!l || !alive(l)) return;
  for (lui_label** p = &LUI_LabelHead; *p; p = &(*p)->np) {
    if (*p == l) {
      *p = l->np;
      break;
    }
  }
  // A label destroyed between open and close must leave the slot, or LUI_LabelClose would move a
  // window that is gone.
  if (LUI_Label == l) {
    LUI_Label = nullptr;
    LUI_LabelWindow = 0;
  }
  LUI_EventRemove(l->window);
  LUI_DestroyWindow(l->window);
  LUI_UnlinkWidgetFromWindow(l->parent, l);
  retire(l, release_label);
}

// Destroys at most one label per call, the newest with this owner. It returns at once because the
// destroyed record may already be freed and its np cannot be followed.
void LUI_LabelFindDestroy(void* owner) {
  for (lui_label* l = LUI_LabelHead; l; l = l->np) {
    if (l->owner == owner) {
      LUI_LabelDestroy(l);
      return;
    }
  }
}

// Splits text at newlines into lines the label owns: "a\nb" gives two, a null or empty text gives
// one empty line, and a trailing newline adds an empty one. Text after the 64th line is dropped.
lui_label* LUI_LabelCreate(const char* name, const char* text, Window parent, int x, int y,
                           int width, int height, int border_size, int highlight, int visible,
                           int (*func)(lui_label*)) {
  constexpr int max_lines = 64;
  char** lines = static_cast<char**>(calloc(max_lines, sizeof(char*)));
  int n = 0;
  bool failed = lines == nullptr;
  const char* s = text ? text : "";
  while (!failed && n < max_lines) {
    const char* e = strchr(s, '\n');
    size_t len = e ? static_cast<size_t>(e - s) : strlen(s);
    lines[n] = static_cast<char*>(malloc(len + 1));
    if (!lines[n]) {
      failed = true;
      break;
    }
    memcpy(lines[n], s, len);
    lines[n][len] = 0;
    n++;
    if (!e) break;
    s = e + 1;
  }
  if (failed) {
    fprintf(stderr, "LUI_LabelCreate(): can't malloc string for label %s\n", name ? name : "");
    for (int i = 0; lines && i < n; i++) free(lines[i]);
    free(lines);
    return nullptr;
  }
  if (width == 0 || height == 0) {
    Window root;
    int px, py;
    unsigned int pw = 0, ph = 0, bw, depth;
    XGetGeometry(LUI_Display, parent, &root, &px, &py, &pw, &ph, &bw, &depth);
    // A width of 0 fills the parent with the same margin on both sides: in a parent 300 wide, x =
    // 10 gives 280. The height works likewise from y.
    if (width == 0) width = static_cast<int>(pw) - 2 * x;
    if (height == 0) height = static_cast<int>(ph) - 2 * y;
  }
  lui_label* l = LUI_LabelOpen(name, n, lines, parent, x, y, width, height, border_size, func);
  if (!l) {
    for (int i = 0; i < n; i++) free(lines[i]);
    free(lines);
    return nullptr;
  }
  // Ownership passes here. Until this point a failure has to free the lines itself; afterwards
  // release_label does it.
  l->own_lines = lines;
  l->own_count = n;
  LUI_LabelClose(name);
  // Found by name, yet this is the new label even if an older one shares the name, because it was
  // just pushed at the head.
  LUI_LabelVisible(name, visible);
  LUI_LabelHighlight2(l, highlight);
  return l;
}

void LUI_LabelSetFont(const char*, const char*) {
  fprintf(stderr, "LUI_LabelSetFont(): warning: function not supported\n");
}

// --- the newer family ------------------------------------------------------

namespace {

// One more than the number of newlines, so an empty string counts as one line, in step with the
// loop of draw_label.
int count_lines(const char* s) {
  int n = 1;
  for (; *s; s++)
    if (*s == '\n') n++;
  return n;
}

void draw_label(lui_newlabel* l) {
  Display* d = LUI_Display;
  XFillRectangle(d, l->window, LUI_GC_gray, 0, 0, l->width > 0 ? l->width : 1,
                 l->height > 0 ? l->height : 1);
  int b = LUI_Border;
  // Centers the lines between the borders. With height 40, border 2, two lines, font height 14 and
  // yoff 11 the first baseline is (40 - 4 - 28) / 2 + 2 + 11 = 17 and the second 31.
  int base = (l->height - 2 * b - l->lines * LUI_Font_height) / 2 + b + LUI_Font_yoff;
  const char* s = l->label;
  for (int i = 0; i < l->lines; i++) {
    const char* e = strchr(s, '\n');
    int len = e ? static_cast<int>(e - s) : static_cast<int>(strlen(s));
    draw_text(l->window, LUI_GC_black, b, base, s, len);
    base += LUI_Font_height;
    if (!e) break;
    s = e + 1;
  }
}

int newlabel_process(void* data, XEvent* ev) {
  lui_newlabel* l = static_cast<lui_newlabel*>(data);
  if (ev->type == Expose)
    draw_label(l);
  else
    printf("Error in label_process: unexpected event\n");
  return 1;
}

void release_newlabel(void* p) {
  lui_newlabel* l = static_cast<lui_newlabel*>(p);
  free(l->label);
  free(l);
}

void newlabel_destroy_cb(void* p) { LUI_NewLabelDestroy(static_cast<lui_newlabel*>(p)); }

}  // namespace

// Placement codes are resolved first, and the result becomes the previous widget for the next one.
// The window is mapped before the record is complete, which works because drawing waits until the
// Expose is dispatched.
lui_newlabel* LUI_NewLabelCreate(Window parent, int x, int y, int width, int height,
                                 const char* text) {
  LUI_LayoutCheck(&x, &y, &width, &height);
  lui_newlabel* l = static_cast<lui_newlabel*>(calloc(1, sizeof(lui_newlabel)));
  if (!l) return nullptr;
  l->label = copy_text(text);
  if (!l->label) {
    free(l);
    return nullptr;
  }
  l->window = child_window(parent, x, y, width, height, 0);
  LUI_EventAdd2(l->window, ExposureMask, newlabel_process, l);
  XMapWindow(LUI_Display, l->window);
  l->x = x;
  l->y = y;
  l->width = width;
  l->height = height;
  l->lines = count_lines(l->label);
  l->parent = parent;
  adopt(l);
  LUI_AddWidgetToWindow(parent, l, newlabel_destroy_cb);
  return l;
}

void LUI_NewLabelChangeText(lui_newlabel* l, const char* text) {
  // Copied before the old text is freed, so a failed allocation keeps the old label and text may
  // even point into it.
  char* copy = copy_text(text);
  if (!copy) return;
  free(l->label);
  l->label = copy;
  l->lines = count_lines(copy);
  draw_label(l);
}

void LUI_NewLabelDestroy(lui_newlabel* l) {
  if (!l || !alive(l)) return;
  destroy_widget(l, l->window, l->parent, release_newlabel);
}
