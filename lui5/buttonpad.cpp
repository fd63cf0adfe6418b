// Button pads and the older buttons. A pad is a named window on which buttons
// sit on a grid (a column is the button's width, a row 20 pixels); each button
// is an older-family label with a drop shadow whose event procedure gives it
// its kind: toggle, exclusive choice, momentary action. Pads of types 10 and
// 11 show a round icon in each button.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "lui5/internal.h"

using namespace talvor::lui;

// Both lists are linked through np with the newest first, so a lookup by name finds the most
// recent of several equal names.
lui_button_pad* LUI_ButtonPadHead = nullptr;
lui_button* LUI_ButtonHead = nullptr;
Pixmap LUI_PixmapRadioOut = 0, LUI_PixmapRadioIn = 0, LUI_PixmapOptionOut = 0,
       LUI_PixmapOptionIn = 0;

namespace {

// LUI_ButtonCreate places buttons on this pad. The width and height below are the right and bottom
// edges reached so far, without the closing margin, which LUI_ButtonPadClose adds.
lui_button_pad* LUI_ButtonPad = nullptr;  // opened, not yet closed
Window LUI_ButtonWindow = 0;
int LUI_ButtonPadWidth = 0, LUI_ButtonPadHeight = 0;

constexpr int icon_size = 18;

// An 18 x 18 shaded ball of the given color on the given background, lit from
// the upper left. The image is built at the screen's depth with the toolkit's
// own color allocation, so it works on every visual.
Pixmap make_ball(int color, int background) {
  // Created without data because the row size is known only afterwards: Xlib works out
  // bytes_per_line from the depth and the 32-bit padding, and the buffer is allocated from that.
  XImage* img = XCreateImage(LUI_Display, LUI_Visual, static_cast<unsigned>(LUI_Depth), ZPixmap, 0,
                             nullptr, icon_size, icon_size, 32, 0);
  if (!img) return 0;
  img->data = static_cast<char*>(calloc(static_cast<size_t>(img->bytes_per_line), icon_size));
  if (!img->data) {
    XDestroyImage(img);
    return 0;
  }
  std::map<int, unsigned long> pixels;  // one allocation per distinct color
  auto pixel_of = [&](int rgb) {
    auto it = pixels.find(rgb);
    if (it != pixels.end()) return it->second;
    unsigned long p = LUI_AllocateColorInt((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
    pixels[rgb] = p;
    return p;
  };
  // The center lies at 8.5, between the two middle pixels. A corner pixel has dx = dy = -8.5 / 7,
  // about -1.21, so rr exceeds 1 and it keeps the background color.
  const float c = (icon_size - 1) / 2.0f, radius = 7.0f;
  // The light direction has length 1 (0.25 + 0.25 + 0.5), as has the surface normal (dx, dy, dz),
  // so their dot product is the cosine of the angle between them.
  const float lx = -0.5f, ly = -0.5f, lz = 0.707f;
  for (int y = 0; y < icon_size; y++) {
    for (int x = 0; x < icon_size; x++) {
      float dx = (x - c) / radius, dy = (y - c) / radius;
      float rr = dx * dx + dy * dy;
      int rgb = background;
      if (rr <= 1.0f) {
        float dz = std::sqrt(1.0f - rr);
        float lambert = dx * lx + dy * ly + dz * lz;
        if (lambert < 0) lambert = 0;
        // The side turned away from the light keeps 35 percent of the color: a channel of 255
        // becomes 89. Facing the light, shade is 1 and the highlight adds up to 153, so a channel
        // of 32 becomes about 185 and one of 255 has to be clamped.
        float shade = 0.35f + 0.65f * lambert;
        float specular = std::pow(lambert, 12.0f) * 0.6f;
        int ch[3] = {(color >> 16) & 0xff, (color >> 8) & 0xff, color & 0xff};
        int out[3];
        for (int k = 0; k < 3; k++) {
          float v = ch[k] * shade + 255.0f * specular;
          out[k] = v > 255.0f ? 255 : static_cast<int>(v);
        }
        rgb = (out[0] << 16) | (out[1] << 8) | out[2];
      }
      XPutPixel(img, x, y, pixel_of(rgb));
    }
  }
  // The window only tells the server which screen the pixmap belongs to; nothing is drawn on it.
  Pixmap pm = XCreatePixmap(LUI_Display, LUI_DummyWindow, icon_size, icon_size,
                            static_cast<unsigned>(LUI_Depth));
  XPutImage(LUI_Display, pm, LUI_GC_black, img, 0, 0, 0, 0, icon_size, icon_size);
  // Frees the calloc'd pixel buffer along with the image, so it must not be freed separately.
  XDestroyImage(img);
  return pm;
}

void pad_destroy_cb(void* p) { LUI_ButtonPadDestroy(static_cast<lui_button_pad*>(p)); }
void button_destroy_cb(void* p) { LUI_ButtonDestroy(static_cast<lui_button*>(p)); }
void release_plain(void* p) { free(p); }

bool icon_pad(const lui_button_pad* pad) { return pad && (pad->type == 10 || pad->type == 11); }

// Makes text the label's one line, held by the label.
bool set_label_line(lui_label* l, const char* text, bool icon) {
  // The new line is complete before the old ones are released. A failed allocation therefore
  // leaves the label as it was, and text may even point into the line being replaced.
  char** lines = static_cast<char**>(malloc(sizeof(char*)));
  if (!lines) return false;
  size_t n = strlen(text ? text : "");
  // Room for the two leading spaces, which keep the text clear of the icon, and the terminating
  // zero.
  lines[0] = static_cast<char*>(malloc(n + 3));
  if (!lines[0]) {
    free(lines);
    return false;
  }
  snprintf(lines[0], n + 3, "%s%s", icon ? "  " : "", text ? text : "");
  for (int i = 0; i < l->own_count; i++) free(l->own_lines[i]);
  free(l->own_lines);
  l->own_lines = lines;
  l->own_count = 1;
  // argv shares the array with own_lines, so it has to be repointed whenever that is replaced.
  l->argv = lines;
  l->argc = 1;
  return true;
}

// Turns b on and the other lit buttons of the same kind on the same pad off. Clicking the button
// that is already on only redraws it: func is not called, and the group cannot be switched off by
// clicking.
void exclusive(lui_button* b, int kind) {
  if (!b->state) {
    for (lui_button* o = LUI_ButtonHead; o; o = o->np) {
      if (o != b && o->group == kind && o->button_pad == b->button_pad && o->state) {
        o->state = 0;
        LUI_ButtonDraw(o);
      }
    }
    // State and drawing are finished before func runs and b is not touched afterwards, so func may
    // destroy the button.
    b->state = 1;
    LUI_ButtonDraw(b);
    if (b->func) b->func(b);
  } else {
    LUI_ButtonDraw(b);
  }
}

// Carries out a click according to the button's kind. The kinds differ in whether state changes,
// and in whether the redraw comes before or after func. Since func may destroy the button, b is
// used after the call only where alive(b) confirms it. Kinds not listed ignore clicks.
void act(lui_button* b) {
  switch (b->group) {
    // Toggles without a redraw here; the new look appears at the next LUI_ButtonDraw, for instance
    // on an Expose.
    case -1:
      b->state = !b->state;
      if (b->func) b->func(b);
      break;
    // Drawn after func, so a state that func sets itself, say to refuse the change, is what
    // appears.
    case 0:
      b->state = !b->state;
      if (b->func) b->func(b);
      if (alive(b)) LUI_ButtonDraw(b);
      break;
    case 1:
    case 10:
      exclusive(b, b->group);
      break;
    // Momentary: lit while func runs, then off again. The XSync calls push the lit look to the
    // screen first; otherwise the request could wait in Xlib's buffer until func had returned.
    case 2:
      b->state = 1;
      XSync(LUI_Display, False);
      LUI_ButtonDraw(b);
      XSync(LUI_Display, False);
      if (b->func) b->func(b);
      if (!alive(b)) break;
      XSync(LUI_Display, False);
      b->state = 0;
      LUI_ButtonDraw(b);
      XSync(LUI_Display, False);
      break;
    case 3:
      if (b->func) b->func(b);
      break;
    // Unlike kind 0, the new state is on screen before func is called, so b is not needed
    // afterwards.
    case 11:
      b->state = !b->state;
      LUI_ButtonDraw(b);
      if (b->func) b->func(b);
      break;
    default:
      break;
  }
}

}  // namespace

namespace talvor::lui {

// Has to run before a pad of type 10 or 11 is opened, because LUI_ButtonPadOpenType copies the
// pixmap handles and each button copies them from its pad. The lit balls have a white surround,
// matching the white that hicolor starts with.
void make_button_pixmaps() {
  LUI_PixmapRadioOut = make_ball(0xb8b8b8, 0x585858);
  LUI_PixmapOptionOut = make_ball(0xb8b8b8, 0x585858);
  LUI_PixmapRadioIn = make_ball(0xff2020, 0xffffff);
  LUI_PixmapOptionIn = make_ball(0x20e020, 0xffffff);
}

}  // namespace talvor::lui

lui_button_pad* LUI_ButtonPadOpen(const char* name, Window parent, int x, int y, int margin,
                                  unsigned long) {
  lui_button_pad* pad = static_cast<lui_button_pad*>(calloc(1, sizeof(lui_button_pad)));
  if (!pad) {
    printf("LUI_ButtonPadOpen(): can't allocate button pad %s\n", name ? name : "");
    return nullptr;
  }
  // The extents restart at zero for each new pad. Its final size is unknown until
  // LUI_ButtonPadClose, so the window is created without one.
  LUI_ButtonPadWidth = LUI_ButtonPadHeight = 0;
  pad->window = LUI_CreateWindow(parent, 0, 0);
  XSetWindowBackground(LUI_Display, pad->window, LUI_Color_gray);
  LUI_Cursor(pad->window, 0);
  LUI_EventAdd2(pad->window, ExposureMask, LUI_ButtonPadDraw, pad);
  // Makes this the pad that receives new buttons. Opening another before closing it redirects them
  // there.
  LUI_ButtonPad = pad;
  LUI_ButtonWindow = pad->window;
  snprintf(pad->name, sizeof pad->name, "%s", name ? name : "");
  pad->x = x;
  pad->y = y;
  pad->border_size = margin;
  pad->hue = LUI_DefaultHue;
  pad->background_color = LUI_Color_gray;
  pad->parent = parent;
  pad->np = LUI_ButtonPadHead;
  LUI_ButtonPadHead = pad;
  adopt(pad);
  LUI_AddWidgetToWindow(parent, pad, pad_destroy_cb);
  return pad;
}

// The type serves twice: it selects the icon pair here, and LUI_ButtonCreateType uses it as the
// kind of each button.
lui_button_pad* LUI_ButtonPadOpenType(const char* name, Window parent, int type, int x, int y,
                                      int margin, unsigned long background) {
  lui_button_pad* pad = LUI_ButtonPadOpen(name, parent, x, y, margin, background);
  if (!pad) return nullptr;
  pad->type = type;
  if (type == 10) {
    pad->pixmap_out = LUI_PixmapRadioOut;
    pad->pixmap_in = LUI_PixmapRadioIn;
  } else if (type == 11) {
    pad->pixmap_out = LUI_PixmapOptionOut;
    pad->pixmap_in = LUI_PixmapOptionIn;
  }
  return pad;
}

// Needs an open pad and returns null without one. The button is built as a label whose event
// procedure is LUI_ButtonProcess, plus a lui_button record tied to it by window and owner. Each
// failure after the label is opened destroys the label again.
lui_button* LUI_ButtonCreate(const char* name, int kind, int column, int row, int width, int index,
                             int (*func)(lui_button*)) {
  lui_button_pad* pad = LUI_ButtonPad;
  if (!pad) {
    fprintf(stderr, "LUI_ButtonCreate: no open ButtonPad (%s)\n", name ? name : "");
    return nullptr;
  }
  int m = pad->border_size;
  // With a margin of 5, column 2 and row 3 of 80-pixel buttons start at x = 2 * 80 + 5 = 165 and y
  // = 3 * 20 + 5 = 65, so the extents become at least 245 and 85. Columns line up only if the
  // pad's buttons share one width.
  int x = column * width + m, y = row * 20 + m;
  if (x + width > LUI_ButtonPadWidth) LUI_ButtonPadWidth = x + width;
  if (y + 20 > LUI_ButtonPadHeight) LUI_ButtonPadHeight = y + 20;

  lui_label* l = LUI_LabelOpen(name, 0, nullptr, pad->window, x, y, width, 20, 10, LUI_ButtonProcess);
  if (!l) return nullptr;
  // The label was opened with no lines; this gives it its text, indented on icon pads.
  if (!set_label_line(l, name, icon_pad(pad))) {
    LUI_LabelDestroy(l);
    fprintf(stderr, "LUI_ButtonCreate: can't allocate new button\n");
    return nullptr;
  }
  LUI_LabelClose(name);
  XMapWindow(LUI_Display, l->window);
  l->visible = 1;
  XSetWindowBackground(LUI_Display, l->window, pad->background_color);
  LUI_LabelColor(l->name, LUI_DefaultHue2);
  // Entry 6 is the background of an unlit button and entry 7 that of a lit one; LUI_ButtonDraw
  // refreshes whichever applies.
  l->color[6] = LUI_Color_md_grey;
  LUI_LabelHighlight2(l, 0);
  l->drop_shadow = 1;
  if (kind == 10) l->draw_func = LUI_DrawRadioButton;
  if (kind == 11) l->draw_func = LUI_DrawOptionButton;

  lui_button* b = static_cast<lui_button*>(calloc(1, sizeof(lui_button)));
  if (!b) {
    fprintf(stderr, "LUI_ButtonCreate: can't allocate new button\n");
    LUI_LabelDestroy(l);
    return nullptr;
  }
  snprintf(b->label, sizeof b->label, "%s", name ? name : "");
  b->group = kind;
  b->state = 0;
  b->active = 1;
  b->window = l->window;
  b->x = x;
  b->y = y;
  b->width = width;
  b->height = 20;
  b->index = index;
  b->hicolor = LUI_Color_white;
  b->func = func;
  b->context_index = context_index;
  b->pixmap_out = pad->pixmap_out;
  b->pixmap_in = pad->pixmap_in;
  // Points at the button's own copy of the event, so it stays valid after the label's event has
  // gone.
  b->event = &b->last_event;
  b->button_pad = pad;
  // draw_icon reaches the button through this link and draws nothing while it is null.
  l->owner = b;
  b->np = LUI_ButtonHead;
  LUI_ButtonHead = b;
  adopt(b);
  // The button, not its label, answers for the label's lifetime.
  LUI_UnlinkWidgetFromWindow(pad->window, l);
  LUI_AddWidgetToWindow(pad->window, b, button_destroy_cb);
  return b;
}

lui_button* LUI_ButtonCreateType(const char* name, int column, int row, int width, int index,
                                 int (*func)(lui_button*)) {
  // Without an open pad the kind does not matter, as LUI_ButtonCreate then refuses.
  int kind = LUI_ButtonPad ? LUI_ButtonPad->type : 0;
  return LUI_ButtonCreate(name, kind, column, row, width, index, func);
}

// Gives the pad its final place and size and ends the adding of buttons. Calling it with no pad
// open ends the program. The open pad is the one closed; name is used only in the message.
void LUI_ButtonPadClose(const char* name) {
  if (!LUI_ButtonPad) {
    fprintf(stderr, "LUI_ButtonPadClose: Can't find open ButtonPad (%s)!\n", name ? name : "");
    exit(-1);
  }
  lui_button_pad* pad = LUI_ButtonPad;
  // Adds the far margin: extents of 245 and 85 with a margin of 5 give a 250 x 90 window.
  pad->width = LUI_ButtonPadWidth + pad->border_size;
  pad->height = LUI_ButtonPadHeight + pad->border_size;
  // X rejects a window of zero width or height, which an empty pad without a margin would ask for.
  XMoveResizeWindow(LUI_Display, pad->window, pad->x, pad->y, pad->width > 0 ? pad->width : 1,
                    pad->height > 0 ? pad->height : 1);
  LUI_ButtonPad = nullptr;
  LUI_ButtonWindow = 0;
}

// Lets more buttons be added to a closed pad. An unknown name changes nothing, so a pad that is
// open stays open.
void LUI_ButtonPadReopen(const char* name) {
  lui_button_pad* pad = LUI_ButtonPadLookupName(name);
  if (!pad) return;
  LUI_ButtonPad = pad;
  LUI_ButtonWindow = pad->window;
  // Takes off the margin that closing added, so 250 goes back to 245. Closing again then gives the
  // same size unless new buttons reach further.
  LUI_ButtonPadWidth = pad->width - pad->border_size > 0 ? pad->width - pad->border_size : 0;
  LUI_ButtonPadHeight = pad->height - pad->border_size > 0 ? pad->height - pad->border_size : 0;
}

int LUI_ButtonPadVisible(const char* name, int on) {
  lui_button_pad* pad = LUI_ButtonPadLookupName(name);
  if (!pad) {
    printf("LUI_ButtonPadVisible: can't find ButtonPad %s\n", name ? name : "");
    return 0;
  }
  if (on)
    XMapWindow(LUI_Display, pad->window);
  else
    XUnmapWindow(LUI_Display, pad->window);
  pad->visible = on ? 1 : 0;
  return 1;
}

// On failure the four outputs are left unset, so callers must test the result before using them.
// Width and height are those computed by the last close.
int LUI_ButtonPadQuery(const char* name, int* x, int* y, int* width, int* height) {
  lui_button_pad* pad = LUI_ButtonPadLookupName(name);
  if (!pad) {
    fprintf(stderr, "LUI_ButtonPadQuery: can't find ButtonPad %s\n", name ? name : "");
    return 0;
  }
  *x = pad->x;
  *y = pad->y;
  *width = pad->width;
  *height = pad->height;
  return 1;
}

int LUI_ButtonPadMove(const char* name, int x, int y) {
  lui_button_pad* pad = LUI_ButtonPadLookupName(name);
  if (!pad) return 0;
  pad->x = x;
  pad->y = y;
  XMoveWindow(LUI_Display, pad->window, x, y);
  return 1;
}

void LUI_ButtonPadColor(const char* name, float hue) {
  lui_button_pad* pad = LUI_ButtonPadLookupName(name);
  if (pad) pad->hue = static_cast<int>(hue);
}

int LUI_ButtonPadDraw(void* data, XEvent* ev) {
  lui_button_pad* pad = static_cast<lui_button_pad*>(data);
  // Expose events come in series counted down to zero; drawing on the last one frames the window
  // once per series.
  if (ev->type == Expose && ev->xexpose.count == 0)
    LUI_FrameWindow2(pad->window, pad->width, pad->height, pad->border_size);
  return 1;
}

// Shows b->state without changing it: the background color for that state is stored in the label,
// then the highlight call selects it. Safe to repeat, and nothing happens if the label cannot be
// found.
void LUI_ButtonDraw(lui_button* b) {
  lui_label* l = LUI_LabelLookupWindow(b->window);
  if (!l) return;
  if (b->state)
    l->color[7] = b->hicolor;
  else
    l->color[6] = LUI_Color_md_grey;
  l->text_drop_shadow = 0;
  LUI_LabelHighlight2(l, b->state ? 1 : 0);
}

namespace {
int draw_icon(lui_label* l, int height) {
  lui_button* b = static_cast<lui_button*>(l->owner);
  if (!b) return 0;
  Pixmap pm = b->state ? b->pixmap_in : b->pixmap_out;
  // Copies the icon's upper left square, cut to the label's height if that is below 18 pixels.
  int s = height < icon_size ? height : icon_size;
  if (pm && s > 0) XCopyArea(LUI_Display, pm, l->window, LUI_GC_black, 0, 0, s, s, 0, 0);
  return 0;
}
}  // namespace

int LUI_DrawRadioButton(lui_label* l, int, int, int, int height) { return draw_icon(l, height); }
int LUI_DrawOptionButton(lui_label* l, int, int, int, int height) { return draw_icon(l, height); }

// Event procedure shared by the labels of all buttons. It finds the button by window, so an event
// for an unregistered window is ignored, as is one for an inactive button; both return 0.
int LUI_ButtonProcess(lui_label* l) {
  lui_button* b = LUI_ButtonLookupWindow(l->window);
  if (!b || !b->active) return 0;
  // Copied before anything else so that func can read the click through b->event.
  b->last_event = *l->event;
  b->event = &b->last_event;
  XEvent* ev = b->event;
  switch (ev->type) {
    case ButtonPress:
      // X reports wheel turns as buttons 4 and 5, which must not count as clicks. act may destroy
      // b, so nothing after it in this call uses the button.
      if (ev->xbutton.button >= Button1 && ev->xbutton.button <= Button3) act(b);
      break;
    case EnterNotify:
      // Only unlit buttons react to the pointer; a lit one keeps its look as the pointer comes and
      // goes.
      if (!b->state) LUI_LabelHighlightText(l, 1);
      break;
    case LeaveNotify:
      if (!b->state) LUI_LabelHighlightText(l, 0);
      break;
    case Expose:
      LUI_ButtonDraw(b);
      break;
    default:
      break;
  }
  return 1;
}

// Sets the state from the program's side. It neither calls func nor turns off the other buttons of
// an exclusive group, so the caller has to do that.
int LUI_ButtonState(lui_button* b, int state) {
  b->state = state ? 1 : 0;
  LUI_ButtonDraw(b);
  return 1;
}

void LUI_ButtonSetColor(lui_button* b, int r, int g, int bl) {
  XColor c{};
  c.flags = DoRed | DoGreen | DoBlue;
  // Clamps to 0..255 and scales to X's 16-bit range: 255 becomes 65280, and 300 gives the same.
  auto comp = [](int v) {
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    return static_cast<unsigned short>(v * 256);
  };
  c.red = comp(r);
  c.green = comp(g);
  c.blue = comp(bl);
  LUI_XAllocColor(LUI_Display, LUI_Colormap, LUI_Visual->map_entries, &c);
  // The initial white is shared by the toolkit and must not be freed; any other value came from an
  // earlier call here.
  if (b->hicolor != LUI_Color_white) LUI_FreeColor(b->hicolor);
  b->hicolor = c.pixel;
  LUI_ButtonDraw(b);
}

// Changes the text shown, not b->label, so LUI_ButtonLookupName still finds the button by the name
// it was created with. If memory runs out the old text stays.
void LUI_ButtonChangeLabel(lui_button* b, const char* text) {
  lui_label* l = LUI_LabelLookupWindow(b->window);
  if (!l) return;
  if (!set_label_line(l, text, icon_pad(b->button_pad))) return;
  LUI_ButtonDraw(b);
}

lui_button_pad* LUI_ButtonPadLookup(Window window) {
  for (lui_button_pad* p = LUI_ButtonPadHead; p; p = p->np)
    if (p->window == window) return p;
  return nullptr;
}

lui_button_pad* LUI_ButtonPadLookupName(const char* name) {
  for (lui_button_pad* p = LUI_ButtonPadHead; p; p = p->np)
    if (name && strcmp(p->name, name) == 0) return p;
  return nullptr;
}

lui_button* LUI_ButtonLookupWindow(Window window) {
  for (lui_button* b = LUI_ButtonHead; b; b = b->np)
    if (b->window == window) return b;
  return nullptr;
}

lui_button* LUI_ButtonLookupName(const char* name) {
  for (lui_button* b = LUI_ButtonHead; b; b = b->np)
    if (name && strcmp(b->label, name) == 0) return b;
  return nullptr;
}

// A null or already retired button is ignored, so this may be reached both from the program and
// from the window's clean-up. The button leaves the list first, so lookups no longer find it while
// its label is taken down.
void LUI_ButtonDestroy(lui_button* b) {
  if (!b || !alive(b)) return;
  // p points at the link itself, so removing the head needs no separate case.
  for (lui_button** p = &LUI_ButtonHead; *p; p = &(*p)->np) {
    if (*p == b) {
      *p = b->np;
      break;
    }
  }
  if (b->button_pad) LUI_UnlinkWidgetFromWindow(b->button_pad->window, b);
  LUI_LabelFindDestroy(b);
  retire(b, release_plain);
}

void LUI_ButtonFindDestroy(lui_button_pad* pad) {
  for (lui_button* b = LUI_ButtonHead; b;) {
    // Fetched first, because destroying b takes it out of the list.
    lui_button* next = b->np;
    if (b->button_pad == pad) LUI_ButtonDestroy(b);
    b = next;
  }
}

void LUI_ButtonPadDestroy(lui_button_pad* pad) {
  if (!pad || !alive(pad)) return;
  // Buttons go first, since LUI_ButtonDestroy still reads the pad's window through button_pad.
  LUI_ButtonFindDestroy(pad);
  for (lui_button_pad** p = &LUI_ButtonPadHead; *p; p = &(*p)->np) {
    if (*p == pad) {
      *p = pad->np;
      break;
    }
  }
  // If the pad was still open, LUI_ButtonCreate must report that none is open instead of adding to
  // a retired one.
  if (LUI_ButtonPad == pad) {
    LUI_ButtonPad = nullptr;
    LUI_ButtonWindow = 0;
  }
  LUI_UnlinkWidgetFromWindow(pad->parent, pad);
  LUI_DestroyWindow(pad->window);
  retire(pad, release_plain);
}
