// The control panel's construction, checked on the server after a real
// start-up: its place, size and title, the layout of its parts, the labels
// and states of the 24 pad buttons and the five modes, the matrix header
// and rows, the windows below the panel (all unmapped), the pixels of lit
// and dark buttons; a second data set without the features of the first
// (one time step, no topography, map or texture, a one-level variable, no
// volume rendering) gets blank inert buttons and five columns; an 11th
// variable scrolls into view; the panel's resizing keeps the matrix at
// least 50 pixels high; the record table refuses bad slots.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/vars.h"
#include "app/matrix.h"
#include "app/panel.h"
#include "panel_fixture.h"

namespace {

using namespace talvor::app;
using panel_test::Panel;

class Layout : public Panel {
 protected:
  static void SetUpTestSuite() { start_program(); }
  static void TearDownTestSuite() { stop_program(); }

  static std::string name_of(Window w) {
    char* name = nullptr;
    std::string s;
    if (XFetchName(client_->dpy(), w, &name) && name) {
      s = name;
      XFree(name);
    }
    return s;
  }
  // Position in the parent and size of a window.
  static std::vector<int> geometry(Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(client_->dpy(), w, &a);
    return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
  }
  // The buttons of the pad of a window: (row, column) to the button.
  static std::map<std::pair<int, int>, lui_button*> pad_buttons(const char* pad_name,
                                                                 Window parent) {
    std::map<std::pair<int, int>, lui_button*> out;
    for (lui_button* b = LUI_ButtonHead; b; b = b->np)
      if (b->button_pad && std::string(b->button_pad->name) == pad_name &&
          b->button_pad->parent == parent)
        out[{(b->y - 6) / 20, (b->x - 6) / b->width}] = b;
    return out;
  }
};

TEST_F(Layout, PanelPlaceSizeTitleAndParts) {
  EXPECT_EQ(name_of(gtx_->CpWindow), "Talvor Control Panel (" + file_ + ")");
  int x, y, w, h;
  ASSERT_TRUE(client_->geometry(gtx_->CpWindow, &x, &y, &w, &h));
  // Banner 50, pad 6 + 6 x 20 + 6, modes 6 + 5 x 20 + 6, toggles 22, a
  // gap of 3, header 28, a gap of 3, matrix 172.
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({10, 10, 384, 522}));
  EXPECT_EQ(gtx_->CpHeight, 522);
  EXPECT_EQ(gtx_->MatrixY, 350);

  lui_label* banner = LUI_LabelLookupName("Banner");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(geometry(banner->window), std::vector<int>({0, 0, 384, 50}));
  ASSERT_EQ(banner->argc, 3);
  EXPECT_STREQ(banner->argv[0], "              Talvor version 4.2              ");

  lui_button_pad* pad = LUI_ButtonPadLookupName("Buttons");
  lui_button_pad* modes = LUI_ButtonPadLookupName("Modes");
  ASSERT_TRUE(pad && modes);
  EXPECT_EQ(geometry(pad->window), std::vector<int>({0, 50, 384, 132}));
  EXPECT_EQ(geometry(modes->window), std::vector<int>({0, 182, 132, 112}));
  EXPECT_EQ(geometry(gtx_->ModeInfoLabel->window), std::vector<int>({132, 182, 252, 112}));

  const std::vector<std::pair<lui_newbutton*, std::string>> toggles = {
      {gtx_->HWindButton[0], "Hwind1"}, {gtx_->VWindButton[0], "Vwind1"},
      {gtx_->HStreamButton[0], "HStream"}, {gtx_->HWindButton[1], "Hwind2"},
      {gtx_->VWindButton[1], "Vwind2"}, {gtx_->VStreamButton[0], "VStream"}};
  const int tx[6] = {3, 64, 125, 193, 254, 315}, tw[6] = {58, 58, 65, 58, 58, 65};
  for (int i = 0; i < 6; i++) {
    ASSERT_NE(toggles[i].first, nullptr) << i;
    EXPECT_EQ(toggles[i].first->label, toggles[i].second);
    EXPECT_EQ(geometry(toggles[i].first->window), std::vector<int>({tx[i], 294, tw[i], 22})) << i;
  }
  EXPECT_EQ(gtx_->HStreamButton[1], nullptr);
  EXPECT_EQ(gtx_->VStreamButton[1], nullptr);

  int volume = 0;
  talvor_check_volume(slot_, &volume);
  ASSERT_EQ(volume, 1);
  EXPECT_EQ(gtx_->Columns, 6);
  lui_button_matrix* m = gtx_->ButtonMatrix;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(geometry(m->mainwindow), std::vector<int>({21, 350, 362, 172}));
  EXPECT_EQ(m->columns, 6);
  EXPECT_EQ(m->rows, 6);
  const char* names[6] = {"U", "V", "W", "T", "P", "RH"};
  for (int r = 0; r < 6; r++)
    for (int c = 0; c < 6; c++) {
      ASSERT_NE(m->labels[r][c], nullptr) << r << " " << c;
      EXPECT_STREQ(m->labels[r][c], names[r]);
    }
  // A cell's on color is its graphic's color; the volume's is white.
  float red, green, blue, alpha;
  talvor_get_color(slot_, TALVOR_CHSLICE, 3, &red, &green, &blue, &alpha);
  EXPECT_EQ(m->color[3][3][0], red);
  EXPECT_EQ(m->color[3][5][1], 1.0f);
}

TEST_F(Layout, PadButtonsModesAndHelpText) {
  const char* labels[6][4] = {{"ANIMATE", "STEP", "NEW VAR..", "EXIT"},
                              {"TEXTURE", "TOP", "SOUTH", "WEST"},
                              {"TOPO", "MAP", "BOX", "CLOCK"},
                              {"SAVE..", "RESTORE", "GRID #'s", "CONT #'s"},
                              {"ANIM-REC", "REVERSE", "SAVE PIC", "PERSPEC"},
                              {"SCRIPT..", "INTERP..", "UVW VARS..", "LEGENDS"}};
  // Toggle kinds (0) and their start states; the rest are push buttons (2).
  const std::map<std::string, int> toggles = {
      {"ANIMATE", 0}, {"TEXTURE", 0}, {"TOPO", 0},    {"MAP", 0},      {"BOX", 1},
      {"CLOCK", 1},   {"GRID #'s", 0}, {"CONT #'s", 1}, {"ANIM-REC", 0}, {"REVERSE", 0},
      {"PERSPEC", 0}, {"LEGENDS", 0}};
  auto pad = pad_buttons("Buttons", gtx_->CpWindow);
  ASSERT_EQ(pad.size(), 24u);
  for (int r = 0; r < 6; r++)
    for (int c = 0; c < 4; c++) {
      lui_button* b = pad[{r, c}];
      ASSERT_NE(b, nullptr) << r << " " << c;
      EXPECT_STREQ(b->label, labels[r][c]);
      EXPECT_EQ(b->width, 93);
      EXPECT_EQ(b->active, 1) << labels[r][c];
      auto t = toggles.find(labels[r][c]);
      EXPECT_EQ(b->group, t == toggles.end() ? 2 : 0) << labels[r][c];
      EXPECT_EQ(b->state, t == toggles.end() ? 0 : t->second) << labels[r][c];
    }
  // The views carry their number.
  EXPECT_EQ(pad[std::make_pair(1, 1)]->index, 1);
  EXPECT_EQ(pad[std::make_pair(1, 3)]->index, 3);
  EXPECT_EQ(gtx_->MapButton, pad[std::make_pair(2, 1)]);
  EXPECT_EQ(gtx_->PerspecButton, pad[std::make_pair(4, 3)]);
  // The states shown are the interface's.
  EXPECT_EQ(talvor_graphics_mode(slot_, TALVOR_BOX, TALVOR_GET), 1);
  EXPECT_EQ(talvor_graphics_mode(slot_, TALVOR_CLOCK, TALVOR_GET), 1);
  EXPECT_EQ(talvor_graphics_mode(slot_, TALVOR_CONTOUR_NUMBERS, TALVOR_GET), 1);
  EXPECT_EQ(talvor_graphics_mode(slot_, TALVOR_GRID_COORDS, TALVOR_GET), 0);

  auto modes = pad_buttons("Modes", gtx_->CpWindow);
  const char* mode_labels[5] = {"  Normal", "  Trajectory", "  Slice", "  Label", "  Probe"};
  const int mode_data[5] = {1, 2, 4, 3, 5};
  for (int r = 0; r < 5; r++) {
    lui_button* b = modes[{r, 0}];
    ASSERT_NE(b, nullptr) << r;
    EXPECT_STREQ(LUI_LabelLookupWindow(b->window)->argv[0], mode_labels[r]);
    EXPECT_EQ(b->index, mode_data[r]);
    EXPECT_EQ(b->group, 10);
    EXPECT_EQ(b->state, r == 0 ? 1 : 0);
  }
  const std::string normal[6] = {" Change the Viewing Angle ", std::string(26, ' '),
                           "      Mouse Buttons       ", "--------------------------",
                           " rotate | zoom & | trans- ", "  view  |  clip  |  late  "};
  ASSERT_EQ(gtx_->ModeInfoLabel->argc, 6);
  for (int i = 0; i < 6; i++) EXPECT_EQ(std::string(gtx_->ModeInfoLabel->argv[i]), normal[i]) << i;
  for (int mode = 1; mode <= 5; mode++) {
    char** t = mode_help_text(mode);
    for (int i = 0; i < 6; i++) EXPECT_EQ(std::strlen(t[i]), 26u) << mode << " " << i;
    EXPECT_EQ(std::string(t[2]), mode == 1 ? "      Mouse Buttons       " : "       Mouse Buttons      ");
  }
  EXPECT_STREQ(mode_help_text(MM_PROBE)[0], "  Probe Data With Cursor  ");
  EXPECT_STREQ(mode_help_text(MM_TRAJ)[5], "  view  | trajec | cursor ");
}

TEST_F(Layout, WindowsBelowThePanelStartUnmapped) {
  int volume_y = 522 + 376;  // lowered to leave 200 + 40 pixels at the screen's bottom
  if (volume_y > 1024 - 240) volume_y = 1024 - 240;
  const std::vector<std::pair<unsigned long, std::vector<int>>> windows = {
      {gtx_->WindWindow, {10, 602, 380, 32}},     {gtx_->IsoWindow, {10, 674, 384, 40}},
      {gtx_->HSliceWindow, {10, 754, 380, 32}},   {gtx_->VSliceWindow, {10, 826, 380, 32}},
      {gtx_->ColorEditor->window, {10, volume_y, 384, 160}},
      {gtx_->VerifyWindow, {600, 400, 300, 90}},  {gtx_->AlertWindow, {600, 400, 600, 100}},
      {gtx_->TrajWindow, {405, 830, 300, 150}},   {gtx_->SaveWindow, {450, 250, 239, 100}},
      {gtx_->RestoreWindow, {450, 250, 239, 100}}, {gtx_->SavePicWindow, {50, 250, 290, 222}},
      {gtx_->ExprWindow, {450, 450, 406, 90}},    {gtx_->RGBWindow, {10, 800, 380, 144}},
      {gtx_->IsoColorWindow, {10, 800, 380, 182}}};
  for (size_t i = 0; i < windows.size(); i++) {
    ASSERT_NE(windows[i].first, 0u) << i;
    EXPECT_EQ(geometry(windows[i].first), windows[i].second) << i;
    EXPECT_FALSE(client_->viewable(windows[i].first)) << i;
  }
  EXPECT_EQ(gtx_->UVWWindow, 0u) << "made when first opened";
  EXPECT_EQ(gtx_->IsoVar, -1);
  EXPECT_EQ(gtx_->HSliceVar, -1);
  EXPECT_EQ(gtx_->VSliceVar, -1);
  EXPECT_EQ(gtx_->HWindSlot, -1);
  EXPECT_EQ(gtx_->VStreamSlot, -1);
  EXPECT_EQ(gtx_->PanelOnTop, 1);
  EXPECT_EQ(gtx_->ProxyWindow, 0u);
  // The slider and its OK button, the fields beside their labels.
  EXPECT_EQ(geometry(gtx_->IsoSlider->window), std::vector<int>({2, 2, 347, 36}));
  EXPECT_EQ(geometry(gtx_->HSliceField->window), std::vector<int>({236, 3, 140, 26}));
  EXPECT_EQ(geometry(gtx_->WindScaleField->window), std::vector<int>({136, 3, 80, 26}));
  EXPECT_EQ(geometry(gtx_->WindDensityField->window), std::vector<int>({292, 3, 80, 26}));
}

TEST_F(Layout, LitAndDarkButtonsByTheirPixels) {
  // Inside a button, away from its text: an on toggle (BOX, row 2) is
  // white, an off one (GRID #'s, row 3) and a push button (TOP) gray.
  auto fill = [](int row, int column) { return client_->rgb(gtx_->CpWindow, column * 93 + 6 + 85, 50 + 6 + row * 20 + 3); };
  EXPECT_EQ(fill(2, 2), 0xffffffu);
  EXPECT_EQ(fill(3, 2), 0x7f7f7fu);
  EXPECT_EQ(fill(1, 1), 0x7f7f7fu);
  // Normal's icon is the red ball, the others gray.
  auto red = [](int r, int g, int b) { return r > 200 && g < 120 && b < 120; };
  EXPECT_GT(client_->count(gtx_->CpWindow, 6, 188, 16, 16, red), 20);
  EXPECT_EQ(client_->count(gtx_->CpWindow, 6, 208, 16, 16, red), 0);
  // The help text on white, the matrix cells with their names in black.
  auto black = [](int r, int g, int b) { return r + g + b == 0; };
  EXPECT_EQ(client_->rgb(gtx_->ModeInfoLabel->window, 4, 4), 0xffffffu);
  EXPECT_GT(client_->count(gtx_->ModeInfoLabel->window, 0, 0, 248, 108, black), 100);
  lui_button_matrix* m = gtx_->ButtonMatrix;
  EXPECT_GT(client_->count(m->mainwindow, 0, 0, m->bwidth, m->bheight, black), 5);
  // Rows past the last are not painted: the window's gray.
  EXPECT_EQ(client_->count(m->mainwindow, 0, 7 * m->bheight, m->bwidth, m->bheight, black), 0);
}

// A data set of one time step and three levels (RH on one), shown as a
// cylinder (no volume rendering), without topography, map or texture: a
// second context's panel, built on top of the first.
TEST_F(Layout, MissingFeaturesLeaveBlankInertButtons) {
  const std::string file = dir_->file("one.tlg");
  auto r = talvor::test::run({talvor::test::program("make_sample"), "-o", file, "-rows", "12",
                              "-cols", "14", "-levels", "3", "-times", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  testing::internal::CaptureStdout();
  const int s = talvor_alloc_context();
  ASSERT_GE(s, 0);
  talvor_init_begin(s);
  talvor_init_memory(s, 16);
  talvor_init_topo(s, dir_->file("none.topo").c_str(), 0);
  talvor_init_map(s, dir_->file("none.map").c_str());
  ASSERT_GE(talvor_open_gridfile(s, file.c_str(), 1), 0);
  int proj = 0;
  float args[100] = {};
  talvor_get_projection(s, &proj, args);
  talvor_init_projection(s, PROJ_CYLINDRICAL, args);
  talvor_init_window(s, "second", 410, 400, 200, 200);
  ASSERT_GE(talvor_init_end(s), 0);
  int volume = 1;
  talvor_check_volume(s, &volume);
  EXPECT_EQ(volume, 0);
  gui_context* g = create_gui_context(s);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(make_gui(s, file.c_str(), nullptr, volume), 1);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(panel_test::eventually([&] {
    pump();
    return client_->viewable(g->CpWindow);
  }));

  auto pad = pad_buttons("Buttons", g->CpWindow);
  ASSERT_EQ(pad.size(), 24u);
  for (auto [row, col] : std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}}) {
    lui_button* b = pad[{row, col}];
    EXPECT_STREQ(b->label, "") << row << " " << col;
    EXPECT_EQ(b->active, 0);
    EXPECT_EQ(b->func, nullptr);
  }
  EXPECT_STREQ(pad[std::make_pair(0, 2)]->label, "NEW VAR..") << "the others keep their places";
  EXPECT_STREQ(pad[std::make_pair(2, 2)]->label, "BOX");
  EXPECT_EQ(g->MapButton, nullptr);
  auto modes = pad_buttons("Modes", g->CpWindow);
  EXPECT_STREQ(LUI_LabelLookupWindow(modes[std::make_pair(1, 0)]->window)->argv[0], "   ");
  EXPECT_EQ(modes[std::make_pair(1, 0)]->active, 0);

  // Clicks on the blank ANIMATE and the blank mode change nothing, not even
  // the look.
  const unsigned before = client_->rgb(g->CpWindow, 6 + 85, 50 + 6 + 3);
  client_->click(g->CpWindow, 6 + 40, 50 + 6 + 8);
  client_->click(g->CpWindow, 6 + 50, 182 + 6 + 20 + 8);
  pump();
  EXPECT_EQ(g->Animate, 0);
  EXPECT_EQ(pad[std::make_pair(0, 0)]->state, 0);
  EXPECT_EQ(client_->rgb(g->CpWindow, 6 + 85, 50 + 6 + 3), before);
  EXPECT_EQ(g->MouseMode, 0);
  EXPECT_EQ(modes[std::make_pair(0, 0)]->state, 1);

  // Five columns; the one-level RH has only its two horizontal slice cells.
  EXPECT_EQ(g->Columns, 5);
  lui_button_matrix* m = g->ButtonMatrix;
  EXPECT_EQ(m->columns, 5);
  int nl[6] = {};
  talvor_get_size(s, nullptr, nullptr, nl, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(nl[5], 1);
  for (int c = 0; c < 5; c++) {
    EXPECT_EQ(m->labels[5][c] != nullptr, c == 1 || c == 3) << c;
    EXPECT_NE(m->labels[3][c], nullptr) << c;
  }
  // A click on an empty cell calls nothing.
  client_->click(m->mainwindow, 0 * m->bwidth + 5, 5 * m->bheight + 5);
  pump();
  EXPECT_EQ(talvor_enable_graphics(s, TALVOR_ISOSURF, 5, TALVOR_GET), 0);
  EXPECT_EQ(LUI_ButtonMatrixGetState(m, 5, 0), 0);

  testing::internal::CaptureStdout();
  XUnmapWindow(GuiDpy, g->CpWindow);
  talvor_destroy_context(s, 1);
  testing::internal::GetCapturedStdout();
  pump();
}

TEST_F(Layout, ShrinkingThePanelKeepsTheMatrixAtLeast50High) {
  lui_button_matrix* m = gtx_->ButtonMatrix;
  for (auto [panel, matrix] : std::vector<std::pair<int, int>>{{600, 250}, {380, 50}, {200, 50}, {522, 172}}) {
    XResizeWindow(client_->dpy(), gtx_->CpWindow, 384, static_cast<unsigned>(panel));
    ASSERT_TRUE(panel_test::eventually([&] {
      pump();
      return gtx_->CpHeight == panel;
    }));
    EXPECT_EQ(m->height, matrix) << panel;
    EXPECT_EQ(geometry(m->mainwindow)[3], matrix) << panel;  // with its border
  }
}

TEST(Records, BadSlotsAreRefusedBeforeTheTableIsRead) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(get_gui_gtx(-1), nullptr);
  EXPECT_EQ(get_gui_gtx(6), nullptr);
  EXPECT_EQ(get_gui_gtx(1000000), nullptr);
  EXPECT_EQ(get_gui_gtx(5), nullptr);  // empty
  EXPECT_EQ(find_gui_gtx(-7), nullptr);
  EXPECT_EQ(create_gui_context(6), nullptr);
  EXPECT_EQ(make_gui(5, "x.tlg", nullptr, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "bad gui_context\nbad gui_context\nbad gui_context\nbad gui_context\n"
            "bad gui_context\n");

  // A second record for a slot replaces the first, zero-filled.
  gui_context* a = create_gui_context(4);
  ASSERT_NE(a, nullptr);
  a->AnimDelay = 7;
  gui_context* b = create_gui_context(4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->ContextIndex, 4);
  EXPECT_EQ(b->AnimDelay, 0);
  EXPECT_EQ(get_gui_gtx(4), b);
  destroy_gui_context(b);
  EXPECT_EQ(find_gui_gtx(4), nullptr);
}

// Last: it adds variables. Every one after the tenth scrolls the matrix so
// that its row shows at the bottom.
TEST_F(Layout, AnEleventhRowScrollsIntoView) {
  lui_button_matrix* m = gtx_->ButtonMatrix;
  ASSERT_EQ(m->viewrows, 10);
  auto picture = [&](int visual_row) {
    std::string s;
    for (int x = 0; x < m->bwidth; x++)
      for (int y = 0; y < m->bheight; y++)
        s += std::to_string(client_->rgb(m->mainwindow, x, visual_row * m->bheight + y)) + ",";
    return s;
  };
  const std::string first_row = picture(0);  // "U"
  const char* clones[5] = {"T1", "T2", "T3", "T4", "T5"};
  for (int i = 0; i < 5; i++) {
    int v = -1;
    ASSERT_EQ(talvor_make_clone_variable(slot_, 3, clones[i], &v), TALVOR_OK);
    add_button_row(slot_, clones[i], v);
    pump();
  }
  EXPECT_EQ(m->rows, 11);
  EXPECT_EQ(m->toprow, 1);
  EXPECT_STREQ(m->labels[10][0], "T5");
  EXPECT_STREQ(m->labels[10][5], "T5");
  pump();
  EXPECT_NE(picture(0), first_row) << "the first row shown is V's";
  // The new row's cells show their name at the bottom of the window.
  auto black = [](int r, int g, int b) { return r + g + b == 0; };
  EXPECT_GT(client_->count(m->mainwindow, 0, 9 * m->bheight, m->bwidth, m->bheight - 2, black), 5);
  // Its cells act on the new variable.
  click_cell(10, TALVOR_HSLICE);
  EXPECT_EQ(talvor_enable_graphics(slot_, TALVOR_HSLICE, 10, TALVOR_GET), 1);
  click_cell(10, TALVOR_HSLICE);
  EXPECT_EQ(talvor_enable_graphics(slot_, TALVOR_HSLICE, 10, TALVOR_GET), 0);
  finish_and_draw();
}

}  // namespace
