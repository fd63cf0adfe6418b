// Shared by the toolkit's own files; not part of its interface.
#pragma once

#include "lui5/lui.h"

namespace talvor::lui {

// 0 TrueColor/DirectColor tables, 1 per-request allocation, 2 PseudoColor cube.
extern int pixelformat;
extern Window LUI_DummyWindow;

// Frees rec with release now, or, while an event is being dispatched, when the
// outermost dispatch returns; until then alive(rec) is false.
void retire(void* rec, void (*release)(void*));
bool alive(const void* rec);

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
