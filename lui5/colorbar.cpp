// The color table editor. It draws the red, green, blue and opacity bytes of
// every entry of the caller's table as curves over a black field, the table's
// colors as a wedge beneath them and a marker with the value it points at.
// Freehand strokes with mouse buttons 1, 2 and 3 set red, green and blue (with
// Shift, Control or Alt: opacity) of the entries swept; arrow keys change the
// caller's curve parameters; tables are copied, pasted, saved and loaded.
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "lui5/helpers.h"
#include "lui5/internal.h"

using namespace talvor::lui;

namespace {

// Bit positions of the components inside a packed table entry. Every read and write of an entry in
// this file goes through these four, so LUI_ColorBarPacking changes the layout for all editors at
// once. With the defaults, 0xff000080 is red 128 with opacity 255.
int rshift = 0, gshift = 8, bshift = 16, ashift = 24;

// One clipboard serves all editors, which is how colors move from one table to another. Its fixed
// size is why LUI_ColorBarChange refuses tables longer than LUI_COLORBAR_MAX.
uint32_t ClipColors[LUI_COLORBAR_MAX];
int ClipCount = 0;
float ClipComp = 0, ClipRot = 0, ClipAlphaPow = 0;
int ClipAlpha = 0;

// keypress toggles these lines on any single character that is not a command. redraw_range draws
// them by a fixed count of nine, so the loop there must change along with this array.
const char* help_strings[9] = {
    "Up/Down Arrows - change curvature",
    "Left/Rt Arrows - move curves left/right",
    "Shift+Arrows - change transparency curve",
    "R - reset colors",
    "Shift+R - reset transparency",
    "C - copy color to clipboard",
    "P - paste colors from clipboard",
    "S - save colors to file",
    "L - load colors from file",
};

// Drag state shared by all editors.
int p1 = 0, p2 = 0, p3 = 0, p4 = 0;
// The entry the last stroke step ended on. The next step fills from here to the entry under the
// pointer.
int pentry = 0;
// Nonzero while a drag moves the marker instead of drawing a curve.
int move_marker = 0;

// Replaces one byte of an entry and keeps the other three. The value is cut to 8 bits first, so it
// cannot spill into a neighbor: 0x00112233 with shift 8 and value 0xab becomes 0x0011ab33.
uint32_t with_component(uint32_t entry, int shift, int v) {
  return (entry & ~(0xffu << shift)) | (static_cast<uint32_t>(v & 0xff) << shift);
}

// Stacks the bands upward from the bottom edge, so it must run again after each change of height.
// With height 200 and font height 13 the wedge starts at 161, the marker at 173 and the label
// baseline is 195. The 12 rows between the first two are exactly the wedge that redraw_range
// draws.
void layout(lui_colorbar* cb) {
  cb->framewidth = LUI_Border + 1;
  cb->wedge_y = cb->height - LUI_Font_height - 26;
  cb->marker_y = cb->height - LUI_Font_height - 14;
  cb->label_y = cb->height - 5;
}

int column(lui_colorbar* cb, int i) { return colorbar_column(i, cb->framewidth, cb->width, cb->table_size); }
int row(lui_colorbar* cb, int v) { return colorbar_row(v, cb->wedge_y, cb->framewidth); }
int entry_at(lui_colorbar* cb, int x) { return colorbar_index(x, cb->framewidth, cb->width, cb->table_size); }

// Measures the range of opacity over the whole table. The start values 256 and 0 lie so that the
// first entry replaces the minimum and any nonzero opacity the maximum. redraw_range and
// LUI_ColorBarOpacity read the result, so code that writes opacity bytes must call this before it
// redraws.
void update_alpha(lui_colorbar* cb) {
  cb->minalpha = 256;
  cb->maxalpha = 0;
  for (int i = 0; i < cb->table_size; i++) {
    int a = colorbar_component(cb->table[i], ashift);
    if (a < cb->minalpha) cb->minalpha = a;
    if (a > cb->maxalpha) cb->maxalpha = a;
  }
}

// Repaints entries a to b: black field, curves, wedge, then the help text on top. Bounds may come
// in either order or lie outside the table; they are swapped and clamped, so stroke can pass lo -
// 1 and hi + 1 unchecked.
void redraw_range(lui_colorbar* cb, int a, int b) {
  if (!cb->table || cb->table_size < 1) return;
  Display* d = LUI_Display;
  Window w = cb->window;
  int n = cb->table_size;
  if (a > b) std::swap(a, b);
  if (a < 0) a = 0;
  if (b > n - 1) b = n - 1;
  if (a > b) return;
  int x0 = column(cb, a), x1 = column(cb, b);
  if (x1 < x0) std::swap(x0, x1);  // a window narrower than its frame
  int y0 = row(cb, 255), y1 = row(cb, 0);
  if (y1 < y0) std::swap(y0, y1);
  XFillRectangle(d, w, LUI_GC_black, x0, y0, static_cast<unsigned>(x1 - x0 + 1),
                 static_cast<unsigned>(y1 - y0 + 1));
  // Lines are drawn one entry past each end, because the segments that cross the edge of the
  // cleared area were cut by the fill. A stroke over entries 10 to 12 clears 9 to 13 and draws
  // lines from 8 to 14.
  int lo = a > 0 ? a - 1 : a, hi = b < n - 1 ? b + 1 : b;
  struct Curve {
    GC gc;
    int shift;
  };
  std::vector<Curve> curves = {{LUI_GC_red, rshift}, {LUI_GC_green, gshift}, {LUI_GC_blue, bshift}};
  // A fully opaque table has 255 as both minimum and maximum and gets no opacity curve.
  if (cb->minalpha < 255 || cb->maxalpha < 255) curves.push_back({LUI_GC_white, ashift});
  for (const Curve& c : curves) {
    // A table of one entry has no segment to draw, so each curve becomes a single point.
    if (lo == hi) {
      XDrawPoint(d, w, c.gc, column(cb, lo), row(cb, colorbar_component(cb->table[lo], c.shift)));
      continue;
    }
    for (int i = lo; i < hi; i++)
      XDrawLine(d, w, c.gc, column(cb, i), row(cb, colorbar_component(cb->table[i], c.shift)),
                column(cb, i + 1), row(cb, colorbar_component(cb->table[i + 1], c.shift)));
  }
  // The wedge goes by pixel column, not by entry, so it has no gaps when the window is wider than
  // the table and skips entries when it is narrower.
  for (int x = x0; x <= x1; x++) {
    uint32_t e = cb->table[entry_at(cb, x)];
    LUI_SetColor(LUI_AllocateColorInt(colorbar_component(e, rshift), colorbar_component(e, gshift),
                                      colorbar_component(e, bshift)));
    XDrawLine(d, w, LUI_Gc, x, cb->wedge_y, x, cb->wedge_y + 11);
  }
  if (cb->helpflag) {
    for (int j = 0; j < 9; j++)
      draw_text(w, LUI_GC_white, cb->framewidth + 10,
                cb->framewidth + j * (LUI_Font_height + 1) + 12, help_strings[j]);
  }
}

// Clears everything from the marker row down to the frame, then draws the arrow and the three
// captions again. The cleared area starts below the wedge, so moving the marker needs no redraw of
// the curves.
void redraw_marker(lui_colorbar* cb) {
  Display* d = LUI_Display;
  Window w = cb->window;
  int f = cb->framewidth;
  int W = cb->width;
  if (W - 2 * f > 0 && cb->height - f - cb->marker_y > 0)
    XFillRectangle(d, w, LUI_GC_black, f, cb->marker_y, W - 2 * f, cb->height - f - cb->marker_y);
  if (!cb->table || cb->table_size < 1) return;
  int n = cb->table_size;
  int c = column(cb, cb->markerpos);
  int my = cb->marker_y;
  XDrawLine(d, w, LUI_GC_white, c, my, c, my + 10);
  XDrawLine(d, w, LUI_GC_white, c, my, c - 3, my + 6);
  XDrawLine(d, w, LUI_GC_white, c, my, c + 3, my + 6);
  char buf[64];
  snprintf(buf, sizeof buf, "%.2f", static_cast<double>(cb->minval));
  draw_text(w, LUI_GC_white, f + 2, cb->label_y, buf);
  // Maps the marker linearly from first to last entry: with 256 entries, a range of 0 to 1 and the
  // marker at 51, the value is 51 / 255 = 0.20. A single entry would divide by zero and shows the
  // minimum instead.
  float value = n > 1 ? (cb->maxval - cb->minval) * static_cast<float>(cb->markerpos) /
                                static_cast<float>(n - 1) +
                            cb->minval
                      : cb->minval;
  char caption[64];
  snprintf(caption, sizeof caption, "%s= %.2f", cb->label, static_cast<double>(value));
  draw_text(w, LUI_GC_white, W / 2 - text_width(caption) / 2, cb->label_y, caption);
  snprintf(buf, sizeof buf, "%.2f", static_cast<double>(cb->maxval));
  draw_text(w, LUI_GC_white, W - f - 2 - text_width(buf), cb->label_y, buf);
}

// Asks for a file name on standard input and opens it; null (with the
// message) when the answer is empty or the file does not open.
FILE* ask_and_open(const char* prompt, const char* aborted, const char* mode, const char* purpose,
                   char* name, size_t size) {
  printf("%s", prompt);
  fflush(stdout);
  // End of input leaves the buffer without an answer, so it is made empty and ends up in the same
  // branch as a bare Return.
  if (!fgets(name, static_cast<int>(size), stdin)) name[0] = 0;
  name[strcspn(name, "\r\n")] = 0;
  if (!name[0]) {
    printf("%s", aborted);
    return nullptr;
  }
  FILE* f = fopen(name, mode);
  if (!f) printf("Error: couldn't open %s for %s\n", name, purpose);
  return f;
}

// Writes the table with its value range and the first two curve parameters, under the current
// packing. The prompt reads standard input inside the event handler, so the editor does not
// respond until it is answered.
void save_colors(lui_colorbar* cb) {
  char name[1000];
  FILE* f = ask_and_open("Enter filename to save colors to: ", "Save aborted\n", "w", "writing",
                         name, sizeof name);
  if (!f) return;
  const int shifts[4] = {rshift, gshift, bshift, ashift};
  colorbar_write_file(f, cb->table, cb->table_size, cb->minval, cb->maxval, cb->params[0],
                      cb->params[1], shifts);
  // Both checks are needed: buffered data may reach the disk only in fclose, so a full disk can
  // show up there for the first time.
  bool ok = ferror(f) == 0;
  if (fclose(f) != 0) ok = false;
  if (!ok) {
    printf("Error: couldn't write %s\n", name);
    return;
  }
  printf("Done\n");
}

void load_colors(lui_colorbar* cb) {
  char name[1000];
  FILE* f = ask_and_open("Enter filename to load colors from: ", "Load aborted\n", "r", "reading",
                         name, sizeof name);
  if (!f) return;
  // The whole file is read and checked before the table is touched: a short
  // or malformed file changes nothing.
  const int shifts[4] = {rshift, gshift, bshift, ashift};
  color_file file;
  const bool ok = colorbar_read_file(f, shifts, LUI_COLORBAR_MAX, &file);
  fclose(f);
  if (!ok) {
    printf("Error: %s is not a valid color file\n", name);
    return;
  }
  // From here on the load succeeds. Only params[0] and params[1] are taken from the file; the
  // other parameters stay as they were.
  colorbar_fill(file, cb->table, cb->table_size, cb->minval, cb->maxval);
  cb->params[0] = file.curvature;
  cb->params[1] = file.shift;
  update_alpha(cb);
  printf("Done\n");
}

// Turns a key into the code that colorbar_process hands to the callback. Zero means no callback,
// and -1, returned after a load, also skips it. Arrow and reset keys leave the table alone: they
// change parameters or just return a code, and computing new colors is left to the callback.
int keypress(lui_colorbar* cb, XEvent* ev) {
  char buf[8];
  KeySym key = 0;
  // XLookupString does not end the text with a zero, so only the returned count tells whether
  // buf[0] is valid.
  int n = XLookupString(&ev->xkey, buf, sizeof buf - 1, &key, nullptr);
  float* p = cb->params;
  bool modified = ev->xkey.state & (ShiftMask | ControlMask | Mod1Mask);
  switch (key) {
    // The step is divided by the curvature: at curvature 2 a key press moves the shift by 0.015,
    // at 0.5 by 0.06. A negative curvature reverses the sign.
    case XK_Left:
    case XK_Right:
      // No curvature, no scale for the shift: leave it.
      if (p[0] != 0) p[1] += (key == XK_Left ? -0.03f : 0.03f) / p[0];
      // params[4] is set to 1 by stroke and back to 0 here, by the other arrow keys, by the resets
      // and by a paste.
      p[4] = 0;
      return 16;
    case XK_Up:
    case XK_Down:
      p[4] = 0;
      if (modified) {
        p[2] += key == XK_Up ? -0.1f : 0.1f;
        if (p[2] < 0) p[2] = 0;
        return 32;
      }
      p[0] += key == XK_Up ? -0.1f : 0.1f;
      return 16;
    default:
      break;
  }
  // Shift or Control pressed alone yields no character, so it stops here and does not toggle the
  // help text below.
  if (n != 1) return 0;
  switch (buf[0]) {
    case 'r':
      p[4] = 0;
      return 4;
    case 'R':
      p[4] = 0;
      return 8;
    case 'c':
    case 'C':
      // The table is copied, not referenced, so later strokes do not alter the clipboard. Its
      // parameters go along, so that a paste restores curve and colors together.
      ClipCount = cb->table_size;
      memcpy(ClipColors, cb->table, sizeof(uint32_t) * static_cast<size_t>(cb->table_size));
      ClipComp = p[0];
      ClipRot = p[1];
      ClipAlphaPow = p[2];
      ClipAlpha = static_cast<int>(p[3]);
      return 0;
    case 'p':
    case 'P': {
      // A clipboard from a table of another size is stretched onto this one.
      if (ClipCount > 0) {
        // Scales the index in 64 bits: 128 copied entries pasted onto 256 use each one twice, and
        // the last index gives 255 * 128 / 256 = 127, still inside the clipboard.
        for (int i = 0; i < cb->table_size; i++)
          cb->table[i] = ClipColors[static_cast<long long>(i) * ClipCount / cb->table_size];
        p[0] = ClipComp;
        p[1] = ClipRot;
        p[2] = ClipAlphaPow;
        p[3] = static_cast<float>(ClipAlpha);
        update_alpha(cb);
      }
      LUI_ColorBarRedraw(cb);
      p[4] = 0;
      // 3 combines the codes 1 and 2 that strokes use for color and opacity, since a paste
      // replaces both. The redraw comes first, so the callback finds the new table already on
      // screen.
      return 3;
    }
    case 's':
    case 'S':
      save_colors(cb);
      return 0;
    case 'l':
    case 'L':
      load_colors(cb);
      LUI_ColorBarRedraw(cb);
      return -1;
    default:
      cb->helpflag = !cb->helpflag;
      LUI_ColorBarRedraw(cb);
      return 0;
  }
}

// Applies one pointer position of a drag, either to the marker or to the entries passed since the
// last step. Color steps return 1 and so call back at every move; opacity steps return 0 and are
// reported once, by the release.
int stroke(lui_colorbar* cb, int x, int y) {
  if (!(p1 || p2 || p3 || p4)) return 0;
  int e = entry_at(cb, x);
  if (move_marker) {
    cb->markerpos = e;
    redraw_marker(cb);
    return 0;
  }
  int v = colorbar_intensity(y, cb->wedge_y, cb->framewidth);
  // A fast pointer skips entries, so the whole span since the last step is written. Going from
  // entry 10 to 14 gives 10 through 14 the same new value, with no ramp between them.
  int lo = pentry < e ? pentry : e, hi = pentry < e ? e : pentry;
  if (lo < 0) lo = 0;
  if (hi > cb->table_size - 1) hi = cb->table_size - 1;
  for (int i = lo; i <= hi; i++) {
    uint32_t t = cb->table[i];
    if (p4) t = with_component(t, ashift, v);
    if (p1) t = with_component(t, rshift, v);
    if (p2) t = with_component(t, gshift, v);
    if (p3) t = with_component(t, bshift, v);
    cb->table[i] = t;
  }
  pentry = e;
  cb->params[4] = 1;
  if (p4) {
    // Comes before the redraw, which uses the new range to decide whether the opacity curve is
    // shown at all.
    update_alpha(cb);
    redraw_range(cb, lo - 1, hi + 1);
    return 0;
  }
  redraw_range(cb, lo - 1, hi + 1);
  return 1;
}

int colorbar_process(void* data, XEvent* ev) {
  lui_colorbar* cb = static_cast<lui_colorbar*>(data);
  // An editor can be on screen before LUI_ColorBarChange gives it a table. Until then keys and
  // buttons are swallowed, while exposure and resizing still work.
  bool attached = cb->table && cb->params && cb->table_size >= 1;
  int code = 0;
  switch (ev->type) {
    case KeyPress:
      if (!attached) return 1;
      code = keypress(cb, ev);
      if (code < 0) return 1;
      break;
    case Expose:
      // One exposure can arrive as several events; count is zero on the last, and one full redraw
      // then covers them all.
      if (ev->xexpose.count == 0) LUI_ColorBarRedraw(cb);
      break;
    case ConfigureNotify:
      cb->width = ev->xconfigure.width;
      cb->height = ev->xconfigure.height;
      layout(cb);
      break;
    case ButtonPress: {
      if (!attached) return 1;
      // The place of the press picks the mode: above the wedge it draws, on the wedge or below it
      // moves the marker. The mode then holds even if the pointer crosses the line.
      move_marker = ev->xbutton.y >= cb->wedge_y;
      if (ev->xbutton.state & (ShiftMask | ControlMask | Mod1Mask)) {
        p4 = 1;
      } else {
        if (ev->xbutton.button == Button1) p1 = 1;
        if (ev->xbutton.button == Button2) p2 = 1;
        if (ev->xbutton.button == Button3) p3 = 1;
      }
      // Starts the span at the pressed entry, so this first step touches a single entry and not
      // the gap from an earlier drag.
      pentry = entry_at(cb, ev->xbutton.x);
      code = stroke(cb, ev->xbutton.x, ev->xbutton.y);
      break;
    }
    case MotionNotify: {
      if (!attached) return 1;
      // Skips to the newest queued motion so that drawing keeps up with the pointer. No entry is
      // lost, because stroke fills the span from the last one handled.
      XEvent last = *ev, next;
      while (XCheckTypedWindowEvent(LUI_Display, cb->window, MotionNotify, &next)) last = next;
      code = stroke(cb, last.xmotion.x, last.xmotion.y);
      break;
    }
    case ButtonRelease:
      if (!attached) return 1;
      // Must be read before the flags are cleared below, since it depends on which kind of drag is
      // ending.
      code = (p1 || p2 || p3) ? 1 : 2;
      if (ev->xbutton.button == Button1) p1 = 0;
      if (ev->xbutton.button == Button2) p2 = 0;
      if (ev->xbutton.button == Button3) p3 = 0;
      p4 = 0;
      if (!(p1 || p2 || p3)) move_marker = 0;
      break;
    default:
      break;
  }
  if (code > 0 && cb->callback) cb->callback(cb, code);
  return 1;
}

// Frees the editor alone. The table and the parameters belong to the caller.
void release_colorbar(void* p) { free(p); }
void destroy_cb(void* p) { LUI_ColorBarDestroy(static_cast<lui_colorbar*>(p)); }

}  // namespace

// Reads one letter per byte from the lowest up, and the byte's position becomes that component's
// shift: R in the lowest byte gives rshift 0. Tables already in use are not converted, so the
// packing should be set before any are drawn or saved.
void LUI_ColorBarPacking(int letters) {
  int shifts[4] = {-1, -1, -1, -1};  // r, g, b, a
  for (int i = 0; i < 4; i++) {
    int c = (letters >> (8 * i)) & 0xff;
    int k = c == 'R' ? 0 : c == 'G' ? 1 : c == 'B' ? 2 : c == 'A' ? 3 : -1;
    if (k < 0) {
      printf("Error: back color_packing argument to LUI_ColorPacking\n");
      exit(0);
    }
    shifts[k] = 8 * i;
  }
  // A letter given twice leaves another without a byte.
  for (int k = 0; k < 4; k++) {
    if (shifts[k] < 0) {
      printf("Error: back color_packing argument to LUI_ColorPacking\n");
      exit(0);
    }
  }
  rshift = shifts[0];
  gshift = shifts[1];
  bshift = shifts[2];
  ashift = shifts[3];
}

// Parent 0 makes a top-level editor, which stays hidden until LUI_ColorBarShow. A child is mapped
// at once and registered with its parent for destruction. The zeroed struct has no table or
// callback, and layout needs the font height, so LUI_Initialize must come first.
lui_colorbar* LUI_ColorBarCreate(Window parent, int x, int y, int width, int height) {
  LUI_LayoutCheck(&x, &y, &width, &height);
  lui_colorbar* cb = static_cast<lui_colorbar*>(calloc(1, sizeof(lui_colorbar)));
  if (!cb) return nullptr;
  bool top = parent == 0;
  cb->parent = top ? LUI_RootWindow : parent;
  cb->window = LUI_CreateWindowAt(cb->parent, x, y, width, height);
  cb->x = x;
  cb->y = y;
  cb->width = width;
  cb->height = height;
  layout(cb);
  adopt(cb);
  LUI_EventAdd2(cb->window,
                KeyPressMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask |
                    ExposureMask | StructureNotifyMask,
                colorbar_process, cb);
  if (!top) {
    XMapWindow(LUI_Display, cb->window);
    LUI_AddWidgetToWindow(cb->parent, cb, destroy_cb);
    cb->registered = 1;
  }
  return cb;
}

// Attaches the caller's arrays without copying them: strokes, pastes and loads write straight into
// the table, and keys into params, which needs at least five floats. Both must outlive the editor
// or the next call here.
void LUI_ColorBarChange(lui_colorbar* cb, const char* label, float min, float max, uint32_t* table,
                        int table_size, float* params) {
  if (!cb || !table || !params || table_size < 1 || table_size > LUI_COLORBAR_MAX)
    LUI_FatalError("LUI_ColorBarChange: bad editor or table", nullptr);
  snprintf(cb->label, sizeof cb->label, "%s", label ? label : "");
  cb->minval = min;
  cb->maxval = max;
  cb->table = table;
  cb->table_size = table_size;
  cb->params = params;
  // The marker stays put across tables unless the new one is shorter: position 200 becomes 15 in a
  // table of 16.
  if (cb->markerpos > table_size - 1) cb->markerpos = table_size - 1;
  LUI_ColorBarRedraw(cb);
}

void LUI_ColorBarCallback(lui_colorbar* cb, int (*callback)(lui_colorbar*, int)) {
  if (!cb) LUI_FatalError("LUI_ColorBarCallback: no editor", nullptr);
  cb->callback = callback;
}

// Draws the complete editor. Without a table the curves and marker are skipped and the frame still
// appears.
void LUI_ColorBarRedraw(lui_colorbar* cb) {
  redraw_range(cb, 0, cb->table_size - 1);
  redraw_marker(cb);
  LUI_DrawFrame(cb->window, 1, 1, cb->width - 2, cb->height - 2, cb->framewidth - 1, 1);
  // XDrawRectangle covers one pixel more than the size it is given, hence the minus one.
  if (cb->width > 1 && cb->height > 1)
    XDrawRectangle(LUI_Display, cb->window, LUI_GC_black, 0, 0, cb->width - 1, cb->height - 1);
}

void LUI_ColorBarShow(lui_colorbar* cb) { XMapWindow(LUI_Display, cb->window); }
void LUI_ColorBarHide(lui_colorbar* cb) { XUnmapWindow(LUI_Display, cb->window); }

// Gives the opacity shared by all entries as last measured by update_alpha, or -1 when they
// differ: 255 throughout gives 255, a mix of 10 and 200 gives -1.
int LUI_ColorBarOpacity(lui_colorbar* cb) {
  return cb->minalpha == cb->maxalpha ? cb->minalpha : -1;
}

void LUI_ColorBarDestroy(lui_colorbar* cb) {
  if (!cb || !alive(cb)) return;
  // A top-level editor is on no destroy list; unlinking it changes nothing.
  destroy_widget(cb, cb->window, cb->parent, release_colorbar);
}
