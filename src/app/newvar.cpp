// The NEW VAR.. window: the choices of a new variable.
//
// Built anew at every opening, since the choices change: one button per
// variable that can be cloned (regular variables and external-function
// results; clones and expression variables are not offered), one per
// function entry (the function programs of the function folder, then the
// expression variables, "NAME = ..."), the type-in expression and Cancel.
// A button's index says what it chooses: a variable number, -(k + 1) for
// function entry k, or CANCEL_INDEX. The function entries are kept per
// context until the window is built again.
//
// A clone is named after its source with one apostrophe, or more while
// that name is taken. Names are kept to the interface's characters of a
// name, so a long source name is shortened to leave room for the
// apostrophes: TEMPERAT gives TEMPERA', never TEMPERAT again. A name keeps
// at least the source's first character (so a variable has at most seven
// clones made here, T' to T'''''''), as the names an external
// function gives its variables do.
#include "app/newvar.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/redraw.h"
#include "api/vars.h"
#include "app/colortables.h"
#include "app/dialogs.h"
#include "app/gui.h"
#include "app/panel.h"
#include "app/panel_display.h"
#include "engine/extfunc.h"
#include "lui5/lui.h"

namespace talvor::app {

namespace {

constexpr size_t NAME_CHARS = 8;  // characters of a variable name the interface keeps
constexpr int MAX_VARS = 30;      // the grid format's variables
constexpr int MAX_QUOTES = 30;
constexpr size_t MAX_FUNCS = 100;
constexpr int CANCEL_INDEX = 9999;

struct function_entry {
  int type;  // TALVOR_EXT_FUNC or TALVOR_EXPRESSION
  std::string name;
};
std::vector<function_entry> functions[6];

std::string function_folder(const gui_context* gtx) {
  return gtx->FuncPath[0] ? std::string(gtx->FuncPath) : std::string("userfuncs");
}

int var_type(int slot, int var) {
  int type = 0;
  return talvor_get_var_type(slot, var, &type) == TALVOR_OK ? type : 0;
}

std::string var_name(int slot, int var) {
  char name[100] = "";
  talvor_get_var_name(slot, var, name, sizeof name);
  return name;
}

// The function programs of the folder, then the expression variables, at
// most MAX_FUNCS entries in all.
void list_functions(int slot, const gui_context* gtx) {
  using talvor::engine::ANALYSIS_NAME_SIZE;
  std::vector<function_entry>& table = functions[slot];
  table.clear();
  auto names = std::make_unique<char[][ANALYSIS_NAME_SIZE]>(talvor::engine::MAX_ANALYSIS_FUNCS);
  const int n = talvor::engine::find_analysis_functions(function_folder(gtx).c_str(), names.get());
  for (int i = 0; i < n && table.size() < MAX_FUNCS; i++) table.push_back({TALVOR_EXT_FUNC, names[i]});
  int numvars = 0;
  talvor_get_numvars(slot, &numvars);
  for (int v = 0; v < numvars && table.size() < MAX_FUNCS; v++)
    if (var_type(slot, v) == TALVOR_EXPRESSION) table.push_back({TALVOR_EXPRESSION, var_name(slot, v)});
}

void close_window(gui_context* gtx) {
  if (gtx->CloneWindow) XUnmapWindow(GuiDpy, gtx->CloneWindow);
  talvor_signal_redraw(gtx->ContextIndex, 1);
}

void make_clone(int slot, int var) {
  const std::string source = var_name(slot, var);
  if (source.empty()) return;
  for (int q = 1; q <= MAX_QUOTES; q++) {
    const std::string name = clone_name(source, q);
    if (name.empty()) return;  // every name the source can give is taken
    if (talvor_find_var(slot, name.c_str()) >= 0) continue;
    int made = -1;
    if (talvor_make_clone_variable(slot, var, name.c_str(), &made) == TALVOR_OK)
      add_variable_to_panel(slot, made);
    return;
  }
}

void run_function(int slot, const gui_context* gtx, const std::string& name) {
  const std::string path = function_folder(gtx) + "/" + name;
  int made = -1;
  if (talvor_compute_ext_func(slot, path.c_str(), &made) < 0) {
    const std::string message = "External function \"" + path + "\" failed";
    alert(slot, message.c_str());
  } else if (made >= 0) {
    add_variable_to_panel(slot, made);
  }
}

// The expression of the expression variable named name into the
// expression window; false when there is none.
bool edit_expression(int slot, const std::string& name) {
  int numvars = 0;
  talvor_get_numvars(slot, &numvars);
  for (int v = 0; v < numvars; v++) {
    char text[LUI_FIELD_MAX] = "";
    if (var_type(slot, v) != TALVOR_EXPRESSION || var_name(slot, v) != name ||
        talvor_get_var_info(slot, v, text, sizeof text) != TALVOR_OK)
      continue;
    map_expr_window(slot, text);
    return true;
  }
  return false;
}

int do_clone_cb(lui_newbutton* b, int) {
  gui_context* gtx = gtx_of(b);
  if (!gtx) return 0;
  const int slot = gtx->ContextIndex, index = b->index;
  if (index == CANCEL_INDEX) {
    close_window(gtx);
  } else if (index >= 0) {
    make_clone(slot, index);
    close_window(gtx);
  } else {
    const size_t k = static_cast<size_t>(-(index + 1));
    if (k >= functions[slot].size()) {
      std::printf("Error in do_clone_cb\n");
      close_window(gtx);
      return 0;
    }
    const function_entry e = functions[slot][k];
    if (e.type == TALVOR_EXT_FUNC) {
      run_function(slot, gtx, e.name);
      close_window(gtx);
    } else if (e.type == TALVOR_EXPRESSION) {
      if (edit_expression(slot, e.name))
        close_window(gtx);
      else
        std::printf("Error in do_clone_cb, var not found\n");
    } else {
      std::printf("Error in do_clone_cb\n");
      close_window(gtx);
    }
  }
  return 0;
}

int new_function_cb(lui_newbutton* b, int) {
  gui_context* gtx = gtx_of(b);
  if (!gtx) return 0;
  if (gtx->CloneWindow) XUnmapWindow(GuiDpy, gtx->CloneWindow);
  map_expr_window(gtx->ContextIndex, "");
  return 0;
}

// The i-th button of a group of choices, three to a row.
void choice(Window w, int i, const char* label, int index) {
  lui_newbutton* b = i % 3 == 0 ? LUI_PushButtonCreate(w, LUI_LEFT, LUI_NEXT_Y, 80, 22, label)
                                : LUI_PushButtonCreate(w, LUI_NEXT_X, LUI_SAME_Y, 80, 22, label);
  if (!b) return;
  LUI_ButtonIndex(b, index);
  LUI_ButtonCallback(b, do_clone_cb);
}

void make_clone_window(int slot) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx) return;
  LUI_ContextIndex(slot);
  if (gtx->CloneWindow) LUI_DestroyWindow(gtx->CloneWindow);
  LUI_BorderWidth(2);
  const Window w = gtx->CloneWindow = LUI_CreateWindow(LUI_RootWindow, 100, 100);
  LUI_NewLabelCreate(w, LUI_LEFT, LUI_TOP, 300, 26, "Select variable to clone:");
  int numvars = 0, shown = 0;
  talvor_get_numvars(slot, &numvars);
  for (int v = 0; v < numvars; v++) {
    const int type = var_type(slot, v);
    if (type == TALVOR_REGULAR || type == TALVOR_EXT_FUNC) choice(w, shown++, var_name(slot, v).c_str(), v);
  }

  list_functions(slot, gtx);
  const std::vector<function_entry>& table = functions[slot];
  if (!table.empty()) {
    LUI_NewLabelCreate(w, LUI_LEFT, LUI_NEXT_Y, 300, 26, "Or function to compute:");
    for (size_t k = 0; k < table.size(); k++) {
      const std::string label =
          table[k].type == TALVOR_EXPRESSION ? table[k].name + " = ..." : table[k].name;
      choice(w, static_cast<int>(k), label.c_str(), -static_cast<int>(k + 1));
    }
  }

  LUI_NewLabelCreate(w, LUI_LEFT, LUI_NEXT_Y, 250, 26, "Or:");
  if (lui_newbutton* b = LUI_PushButtonCreate(w, LUI_LEFT, LUI_NEXT_Y, 246, 22, "Make type-in expression..."))
    LUI_ButtonCallback(b, new_function_cb);
  LUI_NewLabelCreate(w, LUI_LEFT, LUI_NEXT_Y, 250, 12, " ");
  if (lui_newbutton* b = LUI_PushButtonCreate(w, 80, LUI_NEXT_Y, 90, 22, "Cancel")) {
    LUI_ButtonIndex(b, CANCEL_INDEX);
    LUI_ButtonCallback(b, do_clone_cb);
  }
  gtx->CloneWidth = 252;
  gtx->CloneHeight = LUI_LayoutGet(LUI_NEXT_Y);
  LUI_MoveResizeWindow(w, 450, 400, gtx->CloneWidth, gtx->CloneHeight);
  XMapRaised(GuiDpy, w);
}

}  // namespace

std::string clone_name(const std::string& source, int quotes) {
  const size_t q = quotes > 0 ? static_cast<size_t>(quotes) : 0;
  if (source.empty() || q >= NAME_CHARS) return std::string();
  return source.substr(0, NAME_CHARS - q) + std::string(q, '\'');
}

int newvar_cb(lui_button* button) {
  gui_context* gtx = gtx_of(button);
  if (!gtx) return 0;
  int numvars = 0;
  talvor_get_numvars(gtx->ContextIndex, &numvars);
  if (numvars >= MAX_VARS)
    alert(gtx->ContextIndex, "Cannot make anymore clones.");
  else
    make_clone_window(gtx->ContextIndex);
  return 0;
}

void add_variable_to_panel(int slot, int var) {
  add_button_row(slot, var_name(slot, var).c_str(), var);
  init_var_colortable(slot, var);
  talvor_reset_var_graphics(slot, var);
}

}  // namespace talvor::app
