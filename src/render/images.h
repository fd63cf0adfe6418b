// Saving and printing a window's picture.
//
// Every picture is first an X window dump; the other formats come from the
// converter programs found along PATH (then in the working directory), each
// started directly with its arguments, never through a shell. Intermediate
// files live in a private temporary folder and are removed after every
// conversion, whether it worked or not.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "engine/constants.h"  // TALVOR_RGB ... TALVOR_COLOR_PS

namespace talvor::render {

// Results of save_3d_window and print_3d_window.
inline constexpr int IMAGE_WRITTEN = 1;
inline constexpr int IMAGE_NO_DUMP = 0;    // the dump could not be created or written
inline constexpr int IMAGE_FAILED = TALVOR_FAIL;    // a converter or the spooler is missing or failed, or bad format

// The default print file; used when its folder exists and only its owner
// may write there, else the picture to print goes to a fresh file in a
// private temporary folder.
inline constexpr const char* DEFAULT_PRINT_FILE = "/usr/tmp/Talvor_image.ps";

// The bit set of formats that can be written with the programs found now.
int save_formats();

// Writes the window's picture to `file` in one format. The caller shows the
// busy pointer around the call. Prints "Executing: ..." before each program,
// and "Done writing image file." on success. Returns IMAGE_WRITTEN,
// IMAGE_NO_DUMP ("Error unable to open %s for writing" when the file could
// not be created) or IMAGE_FAILED; on failure no partial target is left.
int save_3d_window(Display* display, int screen, Window window, const char* file, int format);

// Saves grey PostScript to the print file and hands it to `lpr`; the file is
// removed afterwards. Returns IMAGE_WRITTEN when sent, IMAGE_NO_DUMP when
// the PostScript could not be written, IMAGE_FAILED when a converter failed
// or `lpr` is missing or failed.
int print_3d_window(Display* display, int screen, Window window);

// The print file setting (DEFAULT_PRINT_FILE until changed).
void set_print_file(const std::string& path);
const std::string& print_file();

// Looks a program up along PATH, then as "./" and the name: a regular file
// its owner may execute. Returns true and the path found.
bool find_program(const std::string& name, std::string* path);
bool program_installed(const std::string& name);

}  // namespace talvor::render
