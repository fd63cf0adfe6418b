// The panel's file and output buttons: SAVE.. and RESTORE (the settings
// as a script, restored from a script or an older binary settings file),
// SAVE PIC (the 3-D window as an image), SCRIPT.. (a script file chosen in
// the file browser) and INTERP.. (the interactive interpreter on the
// terminal).
#pragma once

struct lui_button;
struct lui_browser;

namespace talvor::app {

// Built with the panel, unmapped: the save and restore dialogs at 450, 250
// and the image dialog at 50, 250, which lists the image formats the
// interface can write at that time.
void make_save_window(int slot);
void make_restore_window(int slot);
void make_savepic_window(int slot);

// SAVE.. and RESTORE open their dialogs (returning 1); SAVE PIC asks for a
// format and a file name and writes the picture; SCRIPT.. opens the file
// browser; INTERP.. runs the interpreter on the terminal until it ends
// (each returning 0).
int save_cb(lui_button* button);
int restore_cb(lui_button* button);
int savepic_cb(lui_button* button);
int script_cb(lui_button* button);
int interpret_cb(lui_button* button);

// The file browser of SCRIPT.., made at its first use; null before.
lui_browser* script_browser();

}  // namespace talvor::app
