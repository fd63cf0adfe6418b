// SAVE.. and RESTORE: the settings of the data set saved as a script of
// interface commands, and restored from such a script (a file whose first
// character is "#") or from an older binary settings file.
//
// Each dialog proposes the data file's name with ".SAVE" at its first
// opening and afterwards keeps what was typed. Failures are reported in the
// message dialog; a restore that worked gives the variables it made their
// matrix rows, refreshes the panel and queues the displayed slices again.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "api/redraw.h"
#include "api/restore.h"
#include "api/settings.h"
#include "app/dialogs.h"
#include "app/file_buttons.h"
#include "app/gui.h"
#include "app/panel_display.h"
#include "app/refresh.h"
#include "lui5/lui.h"
#include "script/drivers.h"

namespace talvor::app {

namespace {

// The name each dialog proposed at its first opening.
struct default_name {
  bool made = false;
  char name[1000] = "";
};
default_name save_default, restore_default;

void open_dialog(unsigned long window, lui_field* field, default_name* d) {
  if (!window || !field) return;
  if (!d->made) {
    // A data file name too long for the name and ".SAVE" proposes nothing
    // rather than a shortened name, which would be another file's.
    const int n = std::snprintf(d->name, sizeof d->name, "%s.SAVE", tlgfile);
    if (n < 0 || n >= static_cast<int>(sizeof d->name)) d->name[0] = '\0';
    LUI_FieldSetText(field, d->name);
    d->made = true;
  }
  XMapRaised(GuiDpy, window);
}

std::string message(const char* format, const std::string& name) {
  const int n = std::snprintf(nullptr, 0, format, name.c_str());
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  std::snprintf(text.data(), text.size() + 1, format, name.c_str());
  return text;
}

std::string field_text(lui_field* field) {
  char text[LUI_FIELD_MAX] = "";
  if (field) LUI_FieldGetText(field, text);
  return text;
}

int save_ok_cb(lui_newbutton* b, int) {
  gui_context* gtx = gtx_of(b);
  if (!gtx) return 0;
  const int slot = gtx->ContextIndex;
  const std::string name = field_text(gtx->SaveField);
  const int result = tcl_save(slot, name.c_str());
  XUnmapWindow(GuiDpy, gtx->SaveWindow);
  if (result == TALVOR_OK)
    talvor_signal_redraw(slot, 1);
  else if (result == TALVOR_BAD_VALUE)
    alert(slot, message("Error: Unable to open\n%s for writing", name).c_str());
  else if (result == TALVOR_FAIL)
    alert(slot, message("Error while writing %s\nCheck if disk is full.", name).c_str());
  return 0;
}

// A settings script when the file begins with "#", else binary settings.
// Only a regular file holds settings, and anything else is refused before
// it is opened, as the binary reader refuses it: opening a named pipe would
// hold the whole program until a writer came, and what was read from it to
// tell a script from binary settings would be gone when it was read again.
int restore_file(int slot, const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0) return TALVOR_BAD_VALUE;
  if (!S_ISREG(st.st_mode)) return TALVOR_FAIL;
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return TALVOR_BAD_VALUE;
  char head[2] = {0, 0};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const ssize_t n = regular ? read(fd, head, sizeof head) : 0;
  close(fd);
  if (!regular) return TALVOR_FAIL;
  if (n >= 1 && head[0] == '#') return execute_script(slot, name.c_str()) ? TALVOR_OK : TALVOR_FAIL;
  return talvor_restore(slot, name.c_str());
}

int restore_ok_cb(lui_newbutton* b, int) {
  gui_context* gtx = gtx_of(b);
  if (!gtx) return 0;
  const int slot = gtx->ContextIndex;
  const std::string name = field_text(gtx->RestoreField);
  XUnmapWindow(GuiDpy, gtx->RestoreWindow);
  const int result = restore_file(slot, name);
  if (result == TALVOR_OK)
    refresh_after_run(slot, true);
  else if (result == TALVOR_BAD_VALUE)
    alert(slot, message("Error: unable to open\n%s for reading", name).c_str());
  else if (result == TALVOR_FAIL)
    alert(slot, message("Error while reading %s\nFile may be corrupt or an old version", name).c_str());
  talvor_invalidate_frames(slot);
  return 0;
}

int unmap_parent_cb(lui_newbutton* b, int) {
  if (b) XUnmapWindow(GuiDpy, b->parent);
  return 0;
}

// A dialog of a title, a file name field and two buttons.
unsigned long file_dialog(const char* title, lui_field** field, const char* ok,
                          int (*ok_callback)(lui_newbutton*, int)) {
  const Window w = LUI_CreateWindowAt(LUI_RootWindow, 450, 250, 239, 100);
  LUI_NewLabelCreate(w, LUI_LEFT, LUI_TOP, 280, 30, title);
  *field = LUI_FieldCreate(w, LUI_LEFT, LUI_NEXT_Y, 233, 28);
  if (lui_newbutton* b = LUI_PushButtonCreate(w, LUI_LEFT, LUI_NEXT_Y, 115, 25, ok))
    LUI_ButtonCallback(b, ok_callback);
  if (lui_newbutton* b = LUI_PushButtonCreate(w, LUI_NEXT_X, LUI_SAME_Y, 115, 25, "Cancel"))
    LUI_ButtonCallback(b, unmap_parent_cb);
  return w;
}

}  // namespace

void make_save_window(int slot) {
  if (gui_context* gtx = get_gui_gtx(slot))
    gtx->SaveWindow = file_dialog("Save settings as...", &gtx->SaveField, "Save", save_ok_cb);
}

void make_restore_window(int slot) {
  if (gui_context* gtx = get_gui_gtx(slot))
    gtx->RestoreWindow = file_dialog("Restore settings from...", &gtx->RestoreField, "OK", restore_ok_cb);
}

int save_cb(lui_button* b) {
  if (gui_context* gtx = gtx_of(b))
    open_dialog(gtx->SaveWindow, gtx->SaveField, &save_default);
  return 1;
}

int restore_cb(lui_button* b) {
  if (gui_context* gtx = gtx_of(b))
    open_dialog(gtx->RestoreWindow, gtx->RestoreField, &restore_default);
  return 1;
}

}  // namespace talvor::app
