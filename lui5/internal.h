// Shared by the toolkit's own files; not part of its interface.
#pragma once

#include "lui5/lui.h"

namespace talvor::lui {

// 0 TrueColor/DirectColor tables, 1 per-request allocation, 2 PseudoColor cube.
extern int pixelformat;
extern Window LUI_DummyWindow;

// Widget records are known from creation (adopt) until they are destroyed
// (retire); only then is alive(rec) true, so a record destroyed twice, or
// destroyed after what owned it has freed it, is not freed again. retire frees
// rec with release now, or, while an event is being dispatched, when the
// outermost dispatch returns.
void adopt(const void* rec);
void retire(void* rec, void (*release)(void*));
bool alive(const void* rec);

// The common end of a widget: its event entries, its window, its place on the
// parent's destroy list, then the record itself (through retire).
void destroy_widget(void* rec, Window window, Window parent, void (*release)(void*));

// A mapped-later child window of at least 1 x 1 with the given border width
// (black) and the gray background of every widget.
Window child_window(Window parent, int x, int y, int width, int height, int border);

// Builds the four icons of the button pads (called by LUI_Initialize).
void make_button_pixmaps();

// Pixel width of n characters of s in the toolkit's font.
int text_width(const char* s, int n);
int text_width(const char* s);

// Draws a string in the given context.
void draw_text(Window w, GC gc, int x, int y, const char* s, int n);
void draw_text(Window w, GC gc, int x, int y, const char* s);

// strdup that never returns null for a null argument.
char* copy_text(const char* s);

}  // namespace talvor::lui
