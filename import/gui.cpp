// The window interface, built with the widget toolkit.
//
// Windows, all made at start and mapped on demand ("Close" unmaps them):
//   mainwin      every grid with its inclusion mark, the buttons that read,
//                discard and select, the output size, projection, vertical
//                system, options and file name, Make, Visualize and Exit;
//   timewin, varwin, projlistwin, vcslistwin
//                select grids by time step, variable, projection or
//                vertical system: clicking an entry flips its selection;
//   projwin      the output projection: its kind and up to seven arguments;
//   vertwin      the output vertical system: its kind and two arguments, or
//                four level rows scrolled over the levels;
//   optionwin    how co-located grids combine and the bytes per value;
//   file_browser picks a file to read.
// Widgets are placed with the toolkit's placement codes, row after row. The
// main list only shows inclusion: clicking one of its entries changes
// nothing. Every button acts on a click of the first mouse button.
//
// The arithmetic of the callbacks is in gui_logic; this file moves values
// between the widgets and the program's database and output record.
#include "import/gui.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "import/database.h"
#include "import/formats.h"
#include "import/gui_logic.h"
#include "import/projlist.h"
#include "import/start_talvor.h"
#include "import/text_ui.h"
#include "import/writer.h"
#include "lui5/lui.h"

namespace talvor::importer {

namespace {

// Keeps the toolkit's widgets in step with the import database and the output record. make_gui
// builds the widgets and stores them in the globals below; gui_loop then sets DB and TLGout, fills
// the widgets and hands control to the event loop, which runs the callbacks. A selection callback
// changes the database, copies the changed inclusion marks to the main list and refreshes the size
// estimate. Projection and vertical edits go straight into TLGout, while rows, columns and options
// wait in their widgets until Make or Visualize reads them. The levels field must be filled before
// the vertical widgets, which read it.
Display* dpy = nullptr;

// Set once by the make_ functions; the loaders and callbacks use these globals without a null
// check, so every window must exist before gui_loop starts.
Window mainwin, timewin, varwin, projwin, vertwin, projlistwin, vcslistwin, optionwin;
lui_list *gridlister, *timelister, *varlister, *projlister, *vcslister;
lui_newlabel* size_label;
lui_field *rows_field, *columns_field, *levels_field, *outfile_field;
lui_radio *proj_radio, *vert_radio, *average_radio, *bytes_radio;
lui_newlabel* projlabel[gui::PROJ_ROWS];
lui_field* projfield[gui::PROJ_ROWS];
lui_newlabel* vertlabel[gui::VERT_ROWS];
lui_field* vertfield[gui::VERT_ROWS];
lui_scrollbar* vert_scrollbar;
lui_browser* file_browser;
// Lives as long as the program, so switching between projection kinds gives back what each kind
// last held. It starts with no kind remembered.
gui::projection_memory proj_save;

// The radio groups keep the caller's label arrays.
const char* proj_kinds[] = {"Generic", "Cylindrical Equidistant", "Lambert Conformal", "Polar Stereographic",
                            "Rotated"};
// The row number is the VerticalSystem value: rows 0 and 1 are the equally spaced kinds, 2 and 3
// the unequally spaced ones. Reordering the texts would change what a click stores.
const char* vert_kinds[] = {"Linear, Equally spaced, Generic units", "Linear, Equally spaced, Kilometers",
                            "Linear, Unequally spaced, Kilometers", "Pressure, Unequally spaced, Millibars"};
// The row number goes to make_output_file unchanged as its combine argument, so the order matters.
const char* combine_kinds[] = {"Use higher-res grid", "Averaging"};
// gui::bytes_for_row turns these rows into 1, 2 and 4 bytes; a change of order here needs the same
// change there.
const char* byte_kinds[] = {"1 byte (scaled int)", "2 bytes (scaled int)", "4 bytes (floating point)"};

// Drops const only to fit the toolkit's parameter type. The texts are string literals, so nothing
// may write through the result.
char** labels(const char** texts) { return const_cast<char**>(texts); }

// ---- Widgets -----------------------------------------------------------------

using action = void (*)(lui_newbutton*);
// Which function each button runs. The toolkit's callback is a plain function pointer that cannot
// carry a captured action, so the pressed button is looked up here instead.
std::map<const lui_newbutton*, action> actions;

// Creates a button and ties it to its action. The map entry is made before the callback is
// installed, because the callback uses at(), which throws for a button that has no entry.
lui_newbutton* button(Window parent, int x, int y, int width, int height, const char* text, action act) {
  lui_newbutton* b = LUI_PushButtonCreate(parent, x, y, width, height, text);
  if (!b) LUI_FatalError("out of memory", "making the windows");
  actions[b] = act;
  LUI_ButtonCallback(b, [](lui_newbutton* pressed, int) {
    // Other mouse buttons are ignored, yet the callback still returns 0 for them.
    if (pressed->mousebutton == 1) actions.at(pressed)(pressed);
    return 0;
  });
  return b;
}

lui_newlabel* label(Window parent, int x, int y, int width, int height, const char* text) {
  lui_newlabel* l = LUI_NewLabelCreate(parent, x, y, width, height, text);
  if (!l) LUI_FatalError("out of memory", "making the windows");
  return l;
}

// Creates an entry field; the callback receives the field itself, so one function can serve a
// whole column of fields and find the row by comparing pointers.
lui_field* field(Window parent, int x, int y, int width, int height, int (*callback)(lui_field*, char*)) {
  lui_field* f = LUI_FieldCreate(parent, x, y, width, height);
  if (!f) LUI_FatalError("out of memory", "making the windows");
  LUI_FieldCallback(f, callback);
  return f;
}

// Creates a list at the left edge below the previous widget. The callback receives the entry's
// number from 0 and its new status.
lui_list* list(Window parent, int width, int height, int hscroll, int (*callback)(lui_list*, int, int)) {
  lui_list* l = LUI_ListCreate(parent, LUI_LEFT, LUI_NEXT_Y, width, height, hscroll);
  if (!l) LUI_FatalError("out of memory", "making the windows");
  LUI_ListCallback(l, callback);
  return l;
}

// Loads a list with copies of the lines, each entry marked as it says; an
// empty set of lines empties the list (a list is never given no array).
template <typename Marked>
void load_list(lui_list* l, const std::vector<std::string>& lines, Marked marked) {
  if (lines.empty()) {
    LUI_ListUnload(l);
    return;
  }
  // The array and its strings come from malloc and strdup and are handed to the list. This
  // function keeps no pointer to them and does not free them.
  char** strings = static_cast<char**>(std::malloc(lines.size() * sizeof(char*)));
  if (!strings) LUI_FatalError("out of memory", "loading a list");
  for (size_t i = 0; i < lines.size(); i++) {
    strings[i] = strdup(lines[i].c_str());
    if (!strings[i]) LUI_FatalError("out of memory", "loading a list");
  }
  LUI_ListLoad(l, static_cast<int>(lines.size()), strings, 1);
  // Marks are set after the load, since an entry must exist before its status can change. Only
  // marked entries are touched, which relies on a fresh load starting unmarked.
  for (size_t i = 0; i < lines.size(); i++)
    if (marked(static_cast<int>(i))) LUI_ListSetStatus(l, static_cast<int>(i), 1);
}

// Maps the window and also brings it to the front, so a click on its button uncovers a window that
// is already open behind others.
void show(Window w) { XMapRaised(dpy, w); }

// ---- Loading the windows from the database -------------------------------------

void load_grid_list() {
  // The marks are gathered by position first, because load_list asks for them by entry number
  // while the grids form a linked list. Line i of the text must therefore describe the i-th grid.
  std::vector<int> included;
  for (grid_info* g = DB->FirstGrid; g; g = g->Next) {
    included.push_back(g->SelectBits == SELECT_ALL);
    // The reload shows every grid's current state, so pending change flags are cleared;
    // sync_grid_list would otherwise redo them.
    g->Changed = 0;
  }
  load_list(gridlister, sprint_grid_list(DB), [&](int i) { return included[static_cast<size_t>(i)]; });
}

// The main list's marks of the grids whose selection changed.
void sync_grid_list() {
  // The row counter advances in the loop header, so the continue for an unchanged grid still keeps
  // it in step with the list.
  int i = 0;
  for (grid_info* g = DB->FirstGrid; g; g = g->Next, i++) {
    if (!g->Changed) continue;
    // A grid is marked only when all its selection bits are set: one excluded by its time step
    // stays unmarked even if its variable is selected.
    LUI_ListSetStatus(gridlister, i, g->SelectBits == SELECT_ALL);
    g->Changed = 0;
  }
}

// time_lines gives one line per time step in database order, so the entry number is also the index
// into TimeSelected. The next three loaders rely on the same match for their own arrays.
void load_time_window() {
  load_list(timelister, gui::time_lines(DB), [](int t) { return DB->TimeSelected[t]; });
}
void load_var_window() {
  load_list(varlister, gui::variable_lines(DB), [](int v) { return DB->VarSelected[v]; });
}
void load_projlist_window() {
  load_list(projlister, sprint_projection_list(DB), [](int i) { return DB->ProjSelected[i]; });
}
void load_vcslist_window() { load_list(vcslister, sprint_vcs_list(DB), [](int i) { return DB->VcsSelected[i]; }); }

// Fills the three size fields from the output record. Run it before load_vertical_widgets and
// estimate_file_size, which read these fields and not the record.
void load_gridsize_widgets() {
  LUI_FieldSetInt(rows_field, TLGout->Nr);
  LUI_FieldSetInt(columns_field, TLGout->Nc);
  LUI_FieldSetInt(levels_field, compute_maxnl(TLGout));
}

void estimate_file_size() {
  // The sizes come from the fields, so the estimate follows what the user typed before it reaches
  // TLGout. The gui:: prefix picks the arithmetic version over this function of the same name.
  const double size = gui::estimate_file_size(DB, LUI_FieldGetInt(rows_field), LUI_FieldGetInt(columns_field),
                                              LUI_FieldGetInt(levels_field));
  LUI_NewLabelChangeText(size_label, gui::size_text(size).c_str());
}

// Shows the output's projection kind and arguments. Rows the kind does not use are blanked, so
// nothing from a previous kind stays visible; an unknown kind has no rows and shows the first
// radio entry.
void load_projection_widgets() {
  const int kind = TLGout->Projection;
  const std::vector<std::string> rows = gui::projection_labels(kind);
  if (rows.empty()) {
    LUI_RadioSetCurrent(proj_radio, 0);
  } else if (LUI_RadioGetCurrent(proj_radio) != kind) {
    LUI_RadioSetCurrent(proj_radio, kind);
  }
  for (int i = 0; i < gui::PROJ_ROWS; i++) {
    const bool used = i < static_cast<int>(rows.size());
    LUI_NewLabelChangeText(projlabel[i], used ? rows[static_cast<size_t>(i)].c_str() : "");
    if (used)
      LUI_FieldSetDouble(projfield[i], TLGout->ProjArgs[i]);
    else
      LUI_FieldSetText(projfield[i], "");
  }
}

// The level rows from level offset + 1 on (the equally spaced kinds show
// their two arguments).
void show_vertical_rows(int offset) {
  // For the unequally spaced kinds row i shows VertArgs[offset + i]: at offset 10 the first row
  // reads VertArgs[10] and is labelled level 11. Kind 3 is converted to a pressure on the way out.
  const int kind = TLGout->VerticalSystem;
  const std::vector<std::string> rows = gui::vertical_labels(kind, offset);
  for (int i = 0; i < gui::VERT_ROWS; i++) {
    const bool used = i < static_cast<int>(rows.size());
    LUI_NewLabelChangeText(vertlabel[i], used ? rows[static_cast<size_t>(i)].c_str() : "");
    if (used)
      LUI_FieldSetDouble(vertfield[i], gui::vertical_shown(kind, TLGout->VertArgs[offset + i]));
    else
      LUI_FieldSetText(vertfield[i], "");
  }
}

// Shows the vertical kind and its first rows. The scrollbar always goes back to the top here, so
// the rows are drawn from offset 0 to agree with it.
void load_vertical_widgets() {
  const int kind = TLGout->VerticalSystem;
  if (kind < 0 || kind > 3) {
    LUI_RadioSetCurrent(vert_radio, 0);
  } else if (LUI_RadioGetCurrent(vert_radio) != kind) {
    LUI_RadioSetCurrent(vert_radio, kind);
  }
  const bool levels = kind == 2 || kind == 3;
  // The equally spaced kinds have nothing to scroll, so their knob fills the whole bar at 100.
  LUI_ScrollBarSet(vert_scrollbar, levels ? gui::vertical_knob(LUI_FieldGetInt(levels_field)) : 100.0f, 0.0f);
  show_vertical_rows(0);
}

// The first level the vertical rows show.
int vertical_offset() {
  // The scrollbar position means nothing for the equally spaced kinds, whose arguments always
  // start at 0.
  const int kind = TLGout->VerticalSystem;
  if (kind != 2 && kind != 3) return 0;
  return gui::vertical_offset(LUI_ScrollBarGetPos(vert_scrollbar), LUI_FieldGetInt(levels_field));
}

// Runs after each selection change: the database must already be updated, since both steps read
// it.
void reload_after_selection() {
  sync_grid_list();
  estimate_file_size();
}

// ---- Callbacks ---------------------------------------------------------------

int grid_select_cb(lui_list* l, int entry, int) {
  // Puts the clicked entry's mark back to the grid's real state, undoing the flip the toolkit
  // made. The walk finds the grid by its position in the list.
  int i = 0;
  for (grid_info* g = DB->FirstGrid; g; g = g->Next, i++)
    if (i == entry) LUI_ListSetStatus(l, entry, g->SelectBits == SELECT_ALL);
  estimate_file_size();
  return 0;
}

// The list has already flipped the entry, so only the database and what depends on it need
// updating. The three callbacks below work the same way for their own lists.
int time_select_cb(lui_list*, int entry, int on) {
  select_time(DB, entry, on);
  reload_after_selection();
  return 0;
}
int var_select_cb(lui_list*, int entry, int on) {
  select_variable(DB, entry, on);
  reload_after_selection();
  return 0;
}
int proj_select_cb(lui_list*, int entry, int on) {
  select_projection(DB, entry, on);
  reload_after_selection();
  return 0;
}
int vcs_select_cb(lui_list*, int entry, int on) {
  select_vcs(DB, entry, on);
  reload_after_selection();
  return 0;
}

int read_ok_cb(lui_browser*, char* name) {
  std::printf("Read: %s\n", name);
  // The output widgets are refreshed only after a successful read. The size fields come before the
  // vertical widgets because the knob depends on the levels field.
  if (read_input_file(name, DB, TLGout)) {
    load_projection_widgets();
    load_gridsize_widgets();
    load_vertical_widgets();
  }
  // The lists are reloaded whether or not the read succeeded, so they match whatever the database
  // now holds; the estimate comes last because it needs the new selections and sizes.
  load_grid_list();
  load_var_window();
  load_time_window();
  load_projlist_window();
  load_vcslist_window();
  estimate_file_size();
  return 0;
}

void read_cb(lui_newbutton*) { LUI_BrowserActivate(file_browser, path.empty() ? nullptr : path.c_str()); }

// Frees the grids and empties all five lists, whose entries would otherwise name grids that are
// gone. The projection, vertical and size widgets are not touched here.
void discard_cb(lui_newbutton*) {
  free_all_grids(DB);
  for (lui_list* l : {gridlister, timelister, varlister, projlister, vcslister}) LUI_ListUnload(l);
  estimate_file_size();
}

// Changes every selection in the database first, then marks the four selection lists to match. The
// main list is left to sync_grid_list, which takes its marks from the grids.
void select_all_lists(int on) {
  select_all(DB, SELECT_ALL, on);
  for (lui_list* l : {timelister, varlister, projlister, vcslister}) LUI_ListSetStatusAll(l, on);
  reload_after_selection();
}
void all_cb(lui_newbutton*) { select_all_lists(1); }
void none_cb(lui_newbutton*) { select_all_lists(0); }

void timestep_cb(lui_newbutton*) { show(timewin); }
void variable_cb(lui_newbutton*) { show(varwin); }
void projlist_cb(lui_newbutton*) {
  // The list is rebuilt from the database each time the window is opened, as is the vertical
  // system list below; the time and variable windows are shown as last loaded.
  load_projlist_window();
  show(projlistwin);
}
void vcslist_cb(lui_newbutton*) {
  load_vcslist_window();
  show(vcslistwin);
}

int size_field_cb(lui_field*, char*) {
  estimate_file_size();
  return 0;
}
// A new level count changes the estimate and also the knob size and scroll range, so the vertical
// rows are drawn again from the first level.
int levels_cb(lui_field*, char*) {
  estimate_file_size();
  load_vertical_widgets();
  return 0;
}

// Swaps the arguments in TLGout first and then shows them; the other order would display the old
// kind's values.
int proj_radio_cb(lui_radio*, int k) {
  gui::change_projection_kind(&proj_save, TLGout, k);
  load_projection_widgets();
  return 0;
}
void proj_cb(lui_newbutton*) {
  // Choosing the current kind again saves its arguments and puts the same ones back, so opening
  // the window refreshes it without losing values.
  proj_radio_cb(proj_radio, TLGout->Projection);
  show(projwin);
}
// Finds the row by comparing field pointers and stores the value only if the current kind uses
// that row, so text typed in a blank row is ignored.
int proj_field_cb(lui_field* f, char* text) {
  for (int i = 0; i < gui::PROJ_ROWS; i++)
    if (projfield[i] == f && i < static_cast<int>(gui::projection_labels(TLGout->Projection).size()))
      TLGout->ProjArgs[i] = gui::typed_value(text, TLGout->ProjArgs[i]);
  return 0;
}
void guess_proj_cb(lui_newbutton*) {
  // The flags ask for new defaults for the projection alone; guess_vert_cb sets the last flag for
  // the vertical system instead.
  setup_defaults(DB, TLGout, 0, 1, 0);
  load_projection_widgets();
}

int vert_radio_cb(lui_radio*, int k) {
  // The levels field limits how many heights are filled in when an equally spaced system becomes
  // an unequally spaced one.
  gui::change_vertical_kind(TLGout, k, LUI_FieldGetInt(levels_field));
  load_vertical_widgets();
  return 0;
}
void vert_cb(lui_newbutton*) {
  vert_radio_cb(vert_radio, TLGout->VerticalSystem);
  show(vertwin);
}
// Stores an edited row at the level it currently shows. With the rows scrolled to offset 10, the
// second field writes VertArgs[11], which is level 12; the bound keeps the write inside the array.
int vert_field_cb(lui_field* f, char* text) {
  const int kind = TLGout->VerticalSystem;
  const int rows = static_cast<int>(gui::vertical_labels(kind, 0).size());
  const int offset = vertical_offset();
  for (int i = 0; i < rows; i++) {
    if (vertfield[i] != f || offset + i >= MAXVERTARGS) continue;
    float& stored = TLGout->VertArgs[offset + i];
    stored = gui::vertical_entered(kind, text, stored);
  }
  return 0;
}
int vert_scrollbar_cb(lui_scrollbar*, float) {
  // The position is read back from the scrollbar by vertical_offset, so the rows and later edits
  // use the same offset.
  if (TLGout->VerticalSystem == 2 || TLGout->VerticalSystem == 3) show_vertical_rows(vertical_offset());
  return 0;
}
void guess_vert_cb(lui_newbutton*) {
  setup_defaults(DB, TLGout, 0, 0, 1);
  load_vertical_widgets();
}

void option_cb(lui_newbutton*) { XMapWindow(dpy, optionwin); }
// One handler serves every Close button, because it unmaps the window the button was made in. The
// widgets and their contents remain for the next opening.
void close_cb(lui_newbutton* b) { XUnmapWindow(dpy, b->parent); }
void debug_cb(lui_newbutton*) { print_projection_list(DB); }

// Make and Visualize: the file named in the field (Visualize: the user's
// name when it is empty) with the size, levels and options shown.
void make_or_visualize(bool visualize) {
  char text[LUI_FIELD_MAX];
  LUI_FieldGetText(outfile_field, text);
  // The field is cleared as soon as it is read, so a name has to be typed again after any of the
  // early returns below.
  LUI_FieldSetText(outfile_field, "");
  std::string name = text;
  if (name.empty()) {
    if (!visualize) {
      std::printf("No filename given!\n");
      return;
    }
    name = default_output_name();
  }
  std::string full;
  if (!complete_name(name, &full)) return;
  // The radio groups for the options have no callbacks; this is where their rows are read.
  const int combine = LUI_RadioGetCurrent(average_radio);
  const int bytes = gui::bytes_for_row(LUI_RadioGetCurrent(bytes_radio));
  // The typed sizes enter the output record before they are checked and stay there if the check
  // fails.
  TLGout->Nr = LUI_FieldGetInt(rows_field);
  TLGout->Nc = LUI_FieldGetInt(columns_field);
  const int levels = LUI_FieldGetInt(levels_field);
  if (!check_output_size(TLGout->Nr, TLGout->Nc, levels)) return;
  std::printf("Making %s...\n", full.c_str());
  const int made = make_output_file(DB, TLGout, full.c_str(), levels, combine, bytes);
  if (!visualize) {
    if (made) std::printf("Done\n");
    return;
  }
  // If the file was not made or the viewer did not start, the window stays open with the database
  // intact. Otherwise the database is freed and the program ends.
  if (!made || !start_talvor(full)) return;
  free_grid_db(DB);
  DB = nullptr;
  std::fflush(stdout);
  std::exit(0);
}
void make_cb(lui_newbutton*) { make_or_visualize(false); }
void go_cb(lui_newbutton*) { make_or_visualize(true); }

// Empties the lists, then frees the database and the output record. Both globals are cleared so
// that no freed pointer stays behind before the exit.
void exit_cb(lui_newbutton*) {
  for (lui_list* l : {gridlister, timelister, varlister, projlister, vcslister}) LUI_ListUnload(l);
  free_grid_db(DB);
  DB = nullptr;
  tlgFreeStruct(TLGout);
  TLGout = nullptr;
  std::fflush(stdout);
  std::exit(0);
}

// ---- The windows -------------------------------------------------------------

Window top(int x, int y, int width, int height) { return LUI_CreateWindowAt(LUI_RootWindow, x, y, width, height); }

// LUI_LEFT with LUI_NEXT_Y starts a row, and LUI_NEXT_X with LUI_SAME_Y continues it. Positions
// depend on the widget made just before, so moving a line changes the layout.
void make_main_window() {
  Window w = mainwin = top(1, 1, 600, 595);
  label(w, LUI_LEFT, LUI_TOP, 590, 30, "                    Talvor Data Importer / Resampler");
  label(w, LUI_LEFT, LUI_NEXT_Y, 590, 15, "Grid  YYDDD HHMMSS  Variable   Nr  Nc  Nl  Proj# VCS#  Filename");
  gridlister = list(w, 590, 300, 1, grid_select_cb);
  button(w, LUI_LEFT, LUI_NEXT_Y, 120, 24, "Read file...", read_cb);
  button(w, LUI_NEXT_X, LUI_SAME_Y, 150, LUI_SAME_H, "Discard all grids", discard_cb);
  button(w, LUI_LEFT, LUI_NEXT_Y, 150, LUI_SAME_H, "Select by time...", timestep_cb);
  button(w, LUI_NEXT_X, LUI_SAME_Y, 180, LUI_SAME_H, "Select by variable...", variable_cb);
  button(w, LUI_NEXT_X, LUI_SAME_Y, 200, LUI_SAME_H, "Select by projection...", projlist_cb);
  button(w, LUI_LEFT, LUI_NEXT_Y, 140, LUI_SAME_H, "Select by VCS...", vcslist_cb);
  button(w, LUI_NEXT_X, LUI_SAME_Y, 100, LUI_SAME_H, "Select All", all_cb);
  button(w, LUI_NEXT_X, LUI_SAME_Y, 110, LUI_SAME_H, "Select None", none_cb);
  label(w, LUI_LEFT, LUI_NEXT_Y, 230, 15, "");
  label(w, LUI_LEFT, LUI_NEXT_Y, 230, 26, "Output file parameters:");
  size_label = label(w, LUI_NEXT_X, LUI_SAME_Y, 200, LUI_SAME_H, "Approx. size: 0 MB");
  label(w, LUI_LEFT, LUI_NEXT_Y, 50, LUI_SAME_H, "Rows:");
  rows_field = field(w, LUI_NEXT_X, LUI_SAME_Y, 70, LUI_SAME_H, size_field_cb);
  label(w, LUI_NEXT_X, LUI_SAME_Y, 70, LUI_SAME_H, "Columns:");
  columns_field = field(w, LUI_NEXT_X, LUI_SAME_Y, 70, LUI_SAME_H, size_field_cb);
  label(w, LUI_NEXT_X, LUI_SAME_Y, 100, LUI_SAME_H, "Max Levels:");
  levels_field = field(w, LUI_NEXT_X, LUI_SAME_Y, 70, LUI_SAME_H, levels_cb);
  // Links the size fields in the order rows, columns, levels.
  LUI_FieldLink(rows_field, columns_field);
  LUI_FieldLink(columns_field, levels_field);
  button(w, LUI_LEFT, LUI_NEXT_Y, 150, LUI_SAME_H, "Map Projection...", proj_cb);
  button(w, LUI_NEXT_X, LUI_SAME_Y, 210, LUI_SAME_H, "Vertical Coord System...", vert_cb);
  button(w, LUI_NEXT_X, LUI_SAME_Y, 100, LUI_SAME_H, "Options...", option_cb);
  label(w, LUI_LEFT, LUI_NEXT_Y, 90, LUI_SAME_H, "File name:");
  // Entering a name does nothing by itself; make_or_visualize reads the field when a button is
  // pressed.
  outfile_field = field(w, LUI_NEXT_X, LUI_SAME_Y, 200, LUI_SAME_H, [](lui_field*, char*) { return 0; });
  button(w, LUI_NEXT_X, LUI_SAME_Y, 60, LUI_SAME_H, "Make", make_cb);
  button(w, LUI_NEXT_X, LUI_SAME_Y, 100, LUI_SAME_H, "Visualize", go_cb);
  button(w, LUI_NEXT_X, LUI_SAME_Y, 60, LUI_SAME_H, "Exit", exit_cb);
  if (Debug) button(w, LUI_NEXT_X, LUI_SAME_Y, 60, LUI_SAME_H, "debug", debug_cb);
}

void make_select_windows() {
  Window w = timewin = top(550, 0, 200, 300);
  label(w, LUI_LEFT, LUI_TOP, 190, 30, "Select grids by timestep:");
  label(w, LUI_LEFT, LUI_NEXT_Y, 190, 20, "No. YYDDD HHMMSS");
  timelister = list(w, 190, 200, 0, time_select_cb);
  button(w, LUI_LEFT, LUI_NEXT_Y, 80, 26, "Close", close_cb);

  w = varwin = top(0, 0, 200, 305);
  label(w, LUI_LEFT, LUI_TOP, 190, 30, "Select grids by variable:");
  varlister = list(w, 190, 230, 0, var_select_cb);
  button(w, LUI_LEFT, LUI_NEXT_Y, 80, 26, "Close", close_cb);
}

// Makes all seven argument rows with empty labels; load_projection_widgets fills in those the kind
// uses. The five radio rows stand for kinds 0 to 4.
void make_projection_window() {
  Window w = projwin = top(0, 0, 300, 400);
  label(w, LUI_LEFT, LUI_TOP, 290, 30, "Output File's Map Projection");
  proj_radio = LUI_RadioCreate(w, LUI_LEFT, LUI_NEXT_Y, 290, 5, labels(proj_kinds));
  LUI_RadioCallback(proj_radio, proj_radio_cb);
  for (int i = 0; i < gui::PROJ_ROWS; i++) {
    projlabel[i] = label(w, LUI_LEFT, LUI_NEXT_Y, 200, 26, "");
    projfield[i] = field(w, LUI_NEXT_X, LUI_SAME_Y, 85, LUI_SAME_H, proj_field_cb);
    if (i > 0) LUI_FieldLink(projfield[i - 1], projfield[i]);
  }
  button(w, LUI_LEFT, LUI_NEXT_Y, 80, 26, "Close", close_cb);
  button(w, LUI_NEXT_X, LUI_SAME_Y, 80, 26, "Guess", guess_proj_cb);
}

void make_vertical_window() {
  Window w = vertwin = top(0, 0, 340, 275);
  label(w, LUI_LEFT, LUI_TOP, 330, 30, "Output File's Vertical Coordinate System");
  vert_radio = LUI_RadioCreate(w, LUI_LEFT, LUI_NEXT_Y, 330, 4, labels(vert_kinds));
  LUI_RadioCallback(vert_radio, vert_radio_cb);
  int first_x = 0, first_y = 0;
  for (int i = 0; i < gui::VERT_ROWS; i++) {
    vertlabel[i] = label(w, LUI_LEFT, LUI_NEXT_Y, 180, 26, "");
    vertfield[i] = field(w, LUI_NEXT_X, LUI_SAME_Y, 110, LUI_SAME_H, vert_field_cb);
    if (i == 0) {
      // The position just right of the first field is taken now, because the next row's label
      // moves the layout on.
      first_x = LUI_LayoutGet(LUI_NEXT_X);
      first_y = LUI_LayoutGet(LUI_SAME_Y);
    } else {
      LUI_FieldLink(vertfield[i - 1], vertfield[i]);
    }
  }
  // Beside the first field row, as high as the four rows.
  const int gutter = LUI_LayoutGetGutter();
  // Four rows of 26 make 104, and the three gutters between them complete the height.
  vert_scrollbar = LUI_ScrollBarCreate(w, first_x, first_y, 20, 3 * gutter + 104, 1);
  if (!vert_scrollbar) LUI_FatalError("out of memory", "making the windows");
  LUI_ScrollBarCallback(vert_scrollbar, vert_scrollbar_cb);
  button(w, LUI_LEFT, LUI_NEXT_Y, 80, 26, "Close", close_cb);
  button(w, LUI_NEXT_X, LUI_SAME_Y, 80, 26, "Guess", guess_vert_cb);
}

// A window selecting grids by the entries of one of the two lists.
Window make_list_window(const char* title, const char* heading, int (*select)(lui_list*, int, int), lui_list** l) {
  // Builds the window and stores its list through l, so that the loaders can reach it through the
  // global the caller passed.
  Window w = top(0, 0, 508, 200);
  label(w, LUI_LEFT, LUI_TOP, 500, 20, title);
  label(w, LUI_LEFT, LUI_NEXT_Y, 500, 20, heading);
  *l = list(w, 500, 100, 1, select);
  button(w, LUI_LEFT, LUI_NEXT_Y, 80, 26, "Close", close_cb);
  return w;
}

void make_list_windows() {
  projlistwin = make_list_window("Select grids by map projection", "No. Type                Nr   Nc   Parameters",
                                 proj_select_cb, &projlister);
  vcslistwin = make_list_window("Select grids by vertical coordinate system",
                                "No. Type                         Nl   Parameters", vcs_select_cb, &vcslister);
}

// Neither radio group needs a callback, since the rows are looked up when the output is made.
void make_option_window() {
  Window w = optionwin = top(0, 0, 300, 254);
  label(w, LUI_LEFT, LUI_TOP, 290, 20, "             Options");
  label(w, LUI_LEFT, LUI_NEXT_Y, 290, 20, "Combine co-located data by:");
  average_radio = LUI_RadioCreate(w, 30, LUI_NEXT_Y, 200, 2, labels(combine_kinds));
  label(w, LUI_LEFT, LUI_NEXT_Y, 290, 20, "Bytes per grid point:");
  bytes_radio = LUI_RadioCreate(w, 30, LUI_NEXT_Y, 230, 3, labels(byte_kinds));
  label(w, LUI_LEFT, LUI_NEXT_Y, 290, 20, "");
  button(w, LUI_LEFT, LUI_NEXT_Y, 80, 26, "Close", close_cb);
}

}  // namespace

// Must succeed before gui_loop is called. The display is opened first, so a failure returns before
// any toolkit call, and the toolkit is initialized before any window is created. Only the main
// window is mapped.
bool make_gui() {
  dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    const char* name = std::getenv("DISPLAY");
    // DISPLAY may be unset, and printing a null string with %s is undefined, hence the substitute
    // text.
    std::printf("Error: can't open the display %s; start with -t for the text commands\n", name ? name : "(none)");
    return false;
  }
  LUI_BorderWidth(2);
  LUI_Initialize("tlgimport (4.2)", dpy, nullptr, 0, 0);
  make_main_window();
  make_select_windows();
  make_projection_window();
  make_vertical_window();
  make_list_windows();
  file_browser = LUI_BrowserCreate(400, 400);
  LUI_BrowserCallback(file_browser, read_ok_cb);
  make_option_window();
  XMapWindow(dpy, mainwin);
  return true;
}

void gui_loop(grid_db* db, tlgstruct* out) {
  // The loaders and callbacks read these globals, so they are set before anything else.
  DB = db;
  TLGout = out;
  load_grid_list();
  load_time_window();
  load_var_window();
  load_projection_widgets();
  // Comes before the vertical widgets and the estimate, which both read the size fields.
  load_gridsize_widgets();
  load_vertical_widgets();
  estimate_file_size();
  // Xlib buffers requests, so they are sent to the server before the event loop takes over.
  XFlush(dpy);
  LUI_EventProcess();
}

}  // namespace talvor::importer
