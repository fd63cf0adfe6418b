// lui_gallery: opens one of each widget of the toolkit, for a screenshot.
//
//   lui_gallery [-once] [-dump FILE]
//
// -once ends the program after the first full redraw; -dump FILE first
// writes the gallery window's pixels to FILE as a binary PPM image.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lui5/lui.h"

namespace {

// Builds a fixed set of widgets in one top window plus a separate browser window, then waits until
// both are on screen. main creates everything through the toolkit, maps the windows and pumps
// events with drain until viewable accepts both. Only then can dump read back the top window's
// pixels, because their content comes from handling the exposures. Afterwards the program either
// ends or hands control to the toolkit's event loop.
int usage() {
  fprintf(stderr, "usage: lui_gallery [-once] [-dump FILE]\n");
  return 2;
}

// IsViewable means that the window and all its ancestors are mapped, which is more than having
// asked for the mapping: a window manager may delay it.
bool viewable(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(LUI_Display, w, &a) && a.map_state == IsViewable;
}

// XSync sends the buffered requests and waits until the server has handled them, so the events
// they caused are already queued when the loop starts. Events that arrive during dispatching are
// taken in the same loop.
void drain() {
  XSync(LUI_Display, False);
  while (XPending(LUI_Display)) {
    XEvent ev;
    XNextEvent(LUI_Display, &ev);
    LUI_EventDispatch(&ev);
  }
}

// Reads the window back from the server, turns pixel values into colors through the toolkit's
// colormap, and writes three bytes per pixel, row by row from the top. Returns false when the
// window cannot be read or the file cannot be written completely.
bool dump(Window w, const char* path) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(LUI_Display, w, &a)) return false;
  XImage* img = XGetImage(LUI_Display, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) return false;
  // Each XQueryColor is a round trip to the server, so a pixel value is asked for once and then
  // remembered. A 720 x 600 window has 432,000 pixels but usually few distinct colors.
  std::map<unsigned long, XColor> colors;
  std::vector<unsigned char> rgb(static_cast<size_t>(a.width) * a.height * 3);
  size_t k = 0;
  for (int y = 0; y < a.height; y++) {
    for (int x = 0; x < a.width; x++) {
      unsigned long p = XGetPixel(img, x, y);
      auto it = colors.find(p);
      if (it == colors.end()) {
        XColor c{};
        c.pixel = p;
        XQueryColor(LUI_Display, LUI_Colormap, &c);
        it = colors.emplace(p, c).first;
      }
      // X color components have 16 bits and the file takes 8, so the high byte is kept: 65535
      // becomes 255 and 32768 becomes 128.
      rgb[k++] = static_cast<unsigned char>(it->second.red >> 8);
      rgb[k++] = static_cast<unsigned char>(it->second.green >> 8);
      rgb[k++] = static_cast<unsigned char>(it->second.blue >> 8);
    }
  }
  XDestroyImage(img);
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
  bool ok = fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  // fwrite may leave data in the buffer, so a full disk can show up only here.
  if (fclose(f) != 0) ok = false;
  return ok;
}

char* radio_labels[] = {(char*)"Wireframe", (char*)"Solid", (char*)"Transparent"};
uint32_t table[256];
float params[5] = {1.0f, 0.0f, 2.0f, 255.0f, 0.0f};
// entries owns the text that entry_ptrs points into. At namespace scope both last as long as the
// widgets do.
std::vector<std::string> entries;
std::vector<char*> entry_ptrs;

// Flips the clicked cell by writing back the opposite of its present state.
int on_matrix(lui_button_matrix* m, int row, int col, int) {
  LUI_ButtonMatrixSetState(m, row, col, !LUI_ButtonMatrixGetState(m, row, col));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  bool once = false;
  const char* dump_path = nullptr;
  for (int i = 1; i < argc; i++) {
    // A final -dump without a file name fails the length test and ends in the usage message.
    if (strcmp(argv[i], "-once") == 0)
      once = true;
    else if (strcmp(argv[i], "-dump") == 0 && i + 1 < argc)
      dump_path = argv[++i];
    else
      return usage();
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) LUI_FatalError("Can't open display", XDisplayName(nullptr));
  LUI_Initialize("lui_gallery", d, nullptr, 0, 0);

  Window top = LUI_CreateWindow(LUI_RootWindow, 720, 600);

  lui_newbutton* push = LUI_PushButtonCreate(top, LUI_LEFT, LUI_TOP, 100, 28, "Push");
  (void)push;
  lui_newbutton* toggle = LUI_ToggleButtonCreate(top, LUI_NEXT_X, LUI_SAME_Y, 100, 28, "Toggle");
  LUI_ButtonColor(toggle, 0.2f, 0.4f, 1.0f);
  LUI_ButtonSetState(toggle, 1);
  lui_newbutton* check = LUI_CheckButtonCreate(top, LUI_NEXT_X, LUI_SAME_Y, 100, 28, "Check");
  LUI_ButtonSetState(check, 1);
  LUI_NewLabelCreate(top, LUI_LEFT, LUI_NEXT_Y, 320, 36, "A new label\nof two lines");
  lui_field* field = LUI_FieldCreate(top, LUI_LEFT, LUI_NEXT_Y, 320, 30);
  LUI_FieldSetText(field, "a text field");
  lui_newslider* slider = LUI_NewSliderCreate(top, LUI_LEFT, LUI_NEXT_Y, 320);
  LUI_NewSliderChange(slider, "Level", 0, 10, 3.25f);
  lui_radio* radio = LUI_RadioCreate(top, LUI_LEFT, LUI_NEXT_Y, 160, 3, radio_labels);
  LUI_RadioSetCurrent(radio, 1);
  lui_scrollbar* sb = LUI_ScrollBarCreate(top, LUI_NEXT_X, LUI_SAME_Y, 150, 20, 0);
  LUI_ScrollBarSet(sb, 30, 40);

  // The pointers are taken in a second loop, after the last push_back: a growing vector moves its
  // strings, which could leave earlier pointers dangling.
  for (int i = 0; i < 40; i++) entries.push_back("List entry number " + std::to_string(i) + " of forty");
  for (auto& s : entries) entry_ptrs.push_back(s.data());
  lui_list* list = LUI_ListCreate(top, LUI_LEFT, 290, 320, 150, 1);
  LUI_ListLoad(list, static_cast<int>(entry_ptrs.size()), entry_ptrs.data(), 0);
  LUI_ListSetStatus(list, 1, 1);
  LUI_ListSetStatus(list, 2, 1);

  lui_label* old = LUI_LabelCreate("gallery label", "An older label\nwith a drop shadow", top, 5, 450,
                                   200, 44, 2, 1, 1, nullptr);
  LUI_LabelDropShadow(old->name, 1);

  LUI_ButtonPadOpen("gallery pad", top, 5, 505, 4, LUI_Color_gray);
  LUI_ButtonCreate("Choice A", 1, 0, 0, 100, 0, nullptr);
  lui_button* b = LUI_ButtonCreate("Choice B", 1, 1, 0, 100, 1, nullptr);
  LUI_ButtonCreate("Action", 2, 2, 0, 100, 2, nullptr);
  LUI_ButtonPadClose("gallery pad");
  LUI_ButtonPadVisible("gallery pad", 1);
  LUI_ButtonState(b, 1);
  LUI_ButtonPadOpenType("gallery icons", top, 10, 5, 540, 4, LUI_Color_gray);
  LUI_ButtonCreateType("Radio 1", 0, 0, 100, 0, nullptr);
  lui_button* r2 = LUI_ButtonCreateType("Radio 2", 1, 0, 100, 1, nullptr);
  LUI_ButtonPadClose("gallery icons");
  LUI_ButtonPadVisible("gallery icons", 1);
  LUI_ButtonState(r2, 1);

  lui_button_matrix* m = LUI_ButtonMatrixCreate(top, 345, 5, 360, 170, 4);
  const char* names[] = {"U", "V", "W", "T", "P", "QV", "RH", "SPD"};
  for (const char* n : names) {
    char* labels[4] = {(char*)n, (char*)"ISO", (char*)"HSLICE", (char*)"VOL"};
    float r[4] = {1, 1, 0.2f, 1}, g[4] = {1, 1, 0.8f, 0.5f}, bl[4] = {1, 0, 0.2f, 0};
    LUI_ButtonMatrixAddRow(m, labels, r, g, bl);
  }
  LUI_ButtonMatrixSetState(m, 0, 1, 1);
  LUI_ButtonMatrixSetState(m, 2, 2, 1);
  LUI_ButtonMatrixSetState(m, 3, 3, 1);
  LUI_ButtonMatrixCallback(m, on_matrix);
  XMapWindow(LUI_Display, m->mainwindow);

  LUI_ColorBarPacking(LUI_PACK('R', 'G', 'B', 'A'));
  for (int i = 0; i < 256; i++) {
    // A ramp from blue over green to red. Entry 0 has r 0, g 0, b 255; entry 128 has 0, 255, 127;
    // entry 255 has 254, 1, 0. Each component stays within 0 to 255, so none spills into its
    // neighbour when packed.
    int r = i < 128 ? 0 : (i - 128) * 2, g = i < 128 ? i * 2 : 255 - (i - 128) * 2, bl = 255 - i;
    // Red sits in the lowest byte and the constant 200 in the highest, so entry 0 is 0xC8FF0000.
    table[i] = (uint32_t(200) << 24) | (uint32_t(bl) << 16) | (uint32_t(g) << 8) | uint32_t(r);
  }
  lui_colorbar* cb = LUI_ColorBarCreate(top, 345, 190, 360, 200);
  LUI_ColorBarChange(cb, "Temperature", -40, 30, table, 256, params);

  lui_browser* br = LUI_BrowserCreate(400, 420);
  XMoveWindow(LUI_Display, br->window, 730, 0);
  LUI_BrowserActivate(br, "/");

  XMapWindow(LUI_Display, top);
  // The first full redraw: both windows shown and every exposure handled.
  while (!(viewable(top) && viewable(br->window))) drain();
  drain();
  // Handling the first batch of events can itself send requests that cause new ones; the second
  // pass picks those up before the pixels are read.
  drain();
  // The dump does not depend on -once: without it the file is written and the gallery stays open.
  if (dump_path && !dump(top, dump_path)) {
    fprintf(stderr, "lui_gallery: cannot write %s\n", dump_path);
    return 1;
  }
  if (once) {
    XCloseDisplay(LUI_Display);
    return 0;
  }
  LUI_EventProcess();
}
