// Text labels a user places in the 3-D window: made whole, or typed in one
// character at a time. Each context keeps its labels in a singly linked
// list headed by FirstLabel, newest first; the overlay draws them.
//
// Label identifiers come from one counter for the whole program run that
// starts at 1000, whichever context a label belongs to.
#pragma once

#include "api/talvor.h"

struct talvor_context;

// One user text label (ordinary allocation).
struct text_label {
  char text[1000];       // the text, terminated
  int len;               // its length in characters
  int x, y;              // window position of the base line start, in pixels
  int x1, y1, x2, y2;    // bounding box in pixels: left, top, right, bottom
  int state;             // 1 while the label is being typed, else 0
  text_label* next;      // the next (older) label
  int id;                // identifier, unique in the program run
};
static_assert(sizeof(text_label) == 1048, "text_label layout");

// Longest label text in characters.
inline constexpr int LABEL_MAX_CHARS = 999;
// Label positions lie within -32767 .. 32767 in both directions: a position
// asked for beyond that is kept at the limit.
inline constexpr int LABEL_POSITION_LIMIT = 32767;

// A new label at (x, y) with the text (a longer text keeps its first 999
// characters; the position is bounded as above); TALVOR_OUT_OF_MEMORY when
// no record can be had.
int talvor_make_label(int index, int x, int y, const char* text);
// A new empty label at (x, y) being typed; *id receives its identifier.
int talvor_new_label(int index, int x, int y, int* id);
// Types one character into the newest label while it is being typed:
// carriage return (13) ends the typing (an empty label goes away),
// backspace (8) and delete (127) remove the last character, a NUL is
// ignored, anything else is appended while fewer than 999 are held.
int talvor_edit_label(int index, char c);
// The newest label whose box holds (*x, *y), edges included: *x, *y get its
// position and *id its identifier. TALVOR_FAIL when none.
int talvor_find_label(int index, int* x, int* y, int* id);
// TALVOR_BAD_VALUE when no label has the identifier.
int talvor_move_label(int index, int id, int x, int y);
int talvor_delete_label(int index, int id);
// The n-th label counting from 1 at the newest: its position and its text,
// cut to fit a buffer of `size` bytes (always terminated). TALVOR_FAIL when
// there is no such label, TALVOR_BAD_VALUE for no buffer or a size below 1.
int talvor_get_label(int index, int n, int* x, int* y, char* text, int size);

namespace talvor::api {

// Frees every label of a context (the record is being destroyed).
void free_labels(talvor_context* ctx);

// Recomputes a label's box from its position and text in the window font.
void compute_label_bounds(talvor_context* ctx, text_label* label);

}  // namespace talvor::api
