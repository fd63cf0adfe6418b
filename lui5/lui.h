// The widget toolkit: a small widget layer written directly on Xlib.
//
// Every widget owns a child window, registers it in one global event list with
// a processing function (LUI_EventAdd2) and registers a destroy function with
// its parent window (LUI_AddWidgetToWindow), so that LUI_DestroyWindow of a
// dialog frees everything on it. Widgets draw with the process-wide colors,
// graphics contexts and font set up once by LUI_Initialize.
//
// Records destroyed while an event is being dispatched are unlinked at once
// but freed only when the outermost LUI_EventDispatch returns, so a callback
// may destroy the widget that called it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

// ---------------------------------------------------------------------------
// Core: globals, colors, windows, bevels.

extern Display* LUI_Display;
extern Window LUI_RootWindow;
extern int LUI_Screen;
extern int LUI_Width, LUI_Height;
extern Visual* LUI_Visual;
extern int LUI_Depth;
extern Colormap LUI_Colormap;
extern XFontStruct* LUI_Font;
// LUI_Font_yoff is the distance from the top of a text row to its baseline. LUI_Font_height is the
// pitch from row to row in lists and newer labels.
extern int LUI_Font_yoff, LUI_Font_height, LUI_Font_width;
// Bevel thickness in pixels. A scrollbar copies it when created, while lists and newer labels read
// it again at each draw, so a change affects existing widgets differently.
extern int LUI_Border;
extern int LUI_DefaultHue, LUI_DefaultHue2, LUI_DefaultHue3;
extern char LUI_ProgramName[128];
extern Cursor LUI_CursorTable[32];
// The current context number. Setting a callback on a list or scrollbar copies it into the widget,
// and LUI_LabelOpen copies it into a label, so it has to be right before those calls.
extern int context_index;

// Pixel values to be passed to Xlib, not packed RGB. They can be compared with other pixel values,
// as the label code does to recognize black text.
extern unsigned long LUI_Color_black, LUI_Color_white, LUI_Color_gray, LUI_Color_highgray,
    LUI_Color_darkgray, LUI_Color_red, LUI_Color_green, LUI_Color_blue, LUI_Color_md_grey;
// LUI_Gc is the one whose color changes: call LUI_SetColor right before drawing with it, since
// other drawing code may have left another color there. The contexts named after a color are used
// without setting them first.
extern GC LUI_Gc, LUI_GC_fore, LUI_GC_black, LUI_GC_white, LUI_GC_gray, LUI_GC_highgray,
    LUI_GC_darkgray, LUI_GC_red, LUI_GC_green, LUI_GC_blue, LUI_GC_top, LUI_GC_bottom,
    LUI_GC_md_grey;

// Has to run before the first widget is created, because the create functions read the display,
// font measures and colors without checking them.
void LUI_Initialize(const char* program_name, Display* display, Visual* visual, int depth,
                    Colormap colormap);
void LUI_CreateColors();
// Components run from 0 to 255, and the result is a pixel value.
unsigned long LUI_AllocateColorInt(int r, int g, int b);
unsigned long LUI_AllocateColor(float red, float green, float blue);
unsigned long LUI_MakeColor(int r, int g, int b);
int LUI_XAllocColor(Display* display, Colormap colormap, int cmap_size, XColor* color);
void LUI_FreeColor(unsigned long pixel);
GC LUI_MakeGC(unsigned long pixel);
void LUI_SetColor(unsigned long pixel);

Window LUI_CreateWindowAt(Window parent, int x, int y, int width, int height);
// Labels pass a size of 0 x 0 here and give the window its real place and size later, in
// LUI_LabelClose.
Window LUI_CreateWindow(Window parent, int width, int height);
void LUI_DestroyWindow(Window window);
void LUI_MoveResizeWindow(Window window, int x, int y, int width, int height);
void LUI_ResizeWindow(Window window, int width, int height);
void set_wm_hints(Window window, const char* title, int x, int y, int width, int height);
void LUI_SetMainWindow(Window window);
void LUI_Cursor(Window window, int index);

void LUI_DrawBorderAt(Window window, int x, int y, int width, int height, int border, int invert);
void LUI_FrameWindow(Window window, int width, int height, int border);
void LUI_FrameWindow2(Window window, int width, int height, int border);
// With raised 1 the area stands out, as for a scrollbar's knob or the edge of a list; with 0 it
// looks sunken, as for the trough.
void LUI_DrawFrame(Window window, int x, int y, int width, int height, int thickness, int raised);
void LUI_DrawFlatBorderAt(Window window, int x, int y, int width, int height, int border,
                          unsigned long pixel);
void LUI_DrawDropShadow(Window window, int x, int y, int width, int height, int depth,
                        unsigned long pixel);
// Splits a packed color and applies the shade factor, returning the parts through r, g and b.
// LUI_LabelColor uses factors from 0.4 to 1.0 and hands the parts to LUI_MakeColor.
void LUI_RgbShade(int packed, float shade, int* r, int* g, int* b);

char** LUI_MakeLabel(const char* text);
[[noreturn]] void LUI_FatalError(const char* message, const char* extra);
void LUI_BorderWidth(int width);
void LUI_FrameWidth(int width);
void LUI_ContextIndex(int index);

// ---------------------------------------------------------------------------
// Event list, dispatch, destroy callbacks, stopwatches.

typedef int (*LUI_EventFunc)(void* data, XEvent* event);

// Ties a window to the function that handles its events. The widget pointer comes back to func as
// its data argument, so the two must agree on the record type.
struct LUI_EVENT {
  Window window;
  long mask;
  LUI_EventFunc func;
  int lock;
  void* widget;
  int debug;
  unsigned long serial;  // increases with every entry added: the table's order
};

// The table has a fixed size. Each label, scrollbar and list window adds an entry through
// LUI_EventAdd2, so a list with both bars adds three.
inline constexpr int LUI_MAX_EVENTS = 2048;
extern LUI_EVENT LUI_EventTable[LUI_MAX_EVENTS];
extern int LUI_EventCount;
extern int LUI_EventLocked;
extern int LUI_EventTimer;

// The mask should name just the events that func handles: the list and scrollbar handlers print an
// error for any other type.
void LUI_EventAdd2(Window window, long mask, LUI_EventFunc func, void* widget);
void LUI_EventAdd(Window window, long mask, LUI_EventFunc func);
// A widget calls this before destroying its window, so that no entry is left with a dead window or
// a freed record.
void LUI_EventRemove(Window window);
int LUI_EventDispatch(XEvent* event);
[[noreturn]] void LUI_EventProcess();
void LUI_EventSetExitTime(int seconds);
void LUI_EventTimmerTriggeredExit();
void LUI_EventLock(Window window);
int LUI_EventButtonDown();
int LUI_EventButtonDownTimed();
// The destroy function must cope with a record that is already gone; the widgets test alive for
// this.
void LUI_AddWidgetToWindow(Window window, void* widget, void (*destroy)(void*));
// Needed when a widget is destroyed on its own, so that the parent does not later call the destroy
// function for a record that was freed.
void LUI_UnlinkWidgetFromWindow(Window window, void* widget);
void LUI_DestroyWidgetsInWindow(Window window);
int LUI_Timer(int clock, int running, double* seconds);

// ---------------------------------------------------------------------------
// Placement codes.

inline constexpr int LUI_NEXT_X = -1000;
// LUI_LayoutCheck compares with these exact values, so -1000 to -1007 cannot serve as real
// coordinates. Each code works only in its own argument: LUI_NEXT_Y given as x stays -1001.
inline constexpr int LUI_NEXT_Y = -1001;
inline constexpr int LUI_SAME_X = -1002;
inline constexpr int LUI_SAME_Y = -1003;
inline constexpr int LUI_SAME_W = -1004;
inline constexpr int LUI_SAME_H = -1005;
// LUI_LEFT and LUI_TOP both resolve to the gutter, 5 pixels unless changed.
inline constexpr int LUI_LEFT = -1006;
inline constexpr int LUI_TOP = -1007;

// Affects codes resolved from now on; widgets already placed do not move.
void LUI_LayoutGutter(int gap);
int LUI_LayoutGetGutter();
// Resolves a code against the previous widget without recording anything, and returns 0 for a
// value that is no code.
int LUI_LayoutGet(int code);
// Replaces codes in place, then remembers the result as the previous widget, so the order of
// create calls decides the layout. After a widget at x = 10 with width 100, LUI_NEXT_X gives 10 +
// 100 + 5 = 115. A plain number passes unchanged but is remembered too.
void LUI_LayoutCheck(int* x, int* y, int* width, int* height);

// ---------------------------------------------------------------------------
// Push, toggle and check buttons.

struct lui_newbutton {
  Window window;
  int x, y, width, height;
  int framewidth;
  int toggle;  // 0 push, 1 toggle, 2 check
  char* label;
  int state;
  int highlight;
  unsigned long color;
  float red, green, blue;
  void* userdata;
  int (*callback)(lui_newbutton* button, int state);
  int mousebutton;
  int context_index;
  int index;
  Window parent;
};

lui_newbutton* LUI_PushButtonCreate(Window parent, int x, int y, int width, int height,
                                    const char* label);
lui_newbutton* LUI_ToggleButtonCreate(Window parent, int x, int y, int width, int height,
                                      const char* label);
lui_newbutton* LUI_CheckButtonCreate(Window parent, int x, int y, int width, int height,
                                     const char* label);
void LUI_ButtonCallback(lui_newbutton* button, int (*callback)(lui_newbutton*, int));
void LUI_ButtonIndex(lui_newbutton* button, int index);
int LUI_ButtonGetState(lui_newbutton* button);
void LUI_ButtonSetState(lui_newbutton* button, int state);
void LUI_ButtonColor(lui_newbutton* button, float red, float green, float blue);
void LUI_NewButtonDestroy(lui_newbutton* button);

// ---------------------------------------------------------------------------
// Labels: the older named family and the newer static text.

inline constexpr int LUI_LABEL_MAX_LINES = 128;

// Allocated with calloc, so fields that LUI_LabelOpen does not set start as zero or null.
struct lui_label {
  char name[64];
  Window window;
  int image, image_on;
  unsigned long background_color;
  // Entry 0 colors the text, and entries 6, 7 and 8 are the backgrounds for highlight states 0, 1
  // and 2.
  unsigned long color[16];
  // Points into this same record, so a label must not be copied as a struct: the copy would still
  // point at the original's event.
  XEvent* event;  // points at last_event, a copy owned by the label
  XEvent last_event;
  int x, y, width, height;
  int argc;
  // Borrowed from the caller, or the same array as own_lines for a label made by LUI_LabelCreate.
  char** argv;
  int argsize[LUI_LABEL_MAX_LINES];
  // When set, 4 pixels at the right and bottom go to the shadow, and text and draw_func get the
  // smaller face.
  int drop_shadow;
  int border_size;
  // Follows the mapping done by LUI_LabelVisible. Most setters redraw only when it is set.
  int visible;
  int hiding;
  XFontStruct* font;
  int font_yoff;
  // Called for key, button, enter and leave events; it tells them apart through event->type. Its
  // return value is not used by LUI_LabelProcess.
  int (*func)(lui_label* label);
  // Called at the end of each draw with the face area, after background and text, so it paints
  // over both.
  int (*draw_func)(lui_label* label, int x, int y, int width, int height);
  int context_index;
  int text_drop_shadow;
  void* data;
  // Compared by LUI_LabelFindDestroy; null unless somebody sets it after the label is created.
  void* owner;
  // The next older label in the list that starts at LUI_LabelHead.
  lui_label* np;
  Window parent;
  char** own_lines;  // lines split by LUI_LabelCreate, freed with the label
  int own_count;
};

extern lui_label* LUI_LabelHead;

// To be followed by LUI_LabelClose, which gives the window its position and size, and by
// LUI_LabelVisible, which shows it. LUI_LabelCreate does all three.
lui_label* LUI_LabelOpen(const char* name, int argc, char** argv, Window parent, int x, int y,
                         int width, int height, int border_size, int (*func)(lui_label*));
void LUI_LabelClose(const char* name);
int LUI_LabelVisible(const char* name, int on);
// Returns 0 for an unknown name and then leaves the four outputs untouched, so test the result
// before using them.
int LUI_LabelQuery(const char* name, int* x, int* y, int* width, int* height);
void LUI_LabelHighlight(const char* name, int state);
void LUI_LabelHighlight2(lui_label* label, int state);
void LUI_LabelHighlightText(lui_label* label, int on);
int LUI_LabelDropShadow(const char* name, int on);
void LUI_LabelColor(const char* name, int hue);
void LUI_LabelTextColor(const char* name, float red, float green, float blue);
// Keeps the array by pointer and draws at once.
void LUI_LabelChangeText(lui_label* label, int argc, char** argv);
void LUI_LabelSetDrawFunc(lui_label* label, int (*draw_func)(lui_label*, int, int, int, int));
void LUI_LabelMoveResize(const char* name, int x, int y, int width, int height, int border_size);
void LUI_LabelMove(const char* name, int x, int y);
void LUI_LabelDraw(lui_label* label);
void LUI_LabelDrawText(lui_label* label);
void LUI_LabelFrame(lui_label* label);
lui_label* LUI_LabelLookupName(const char* name);
lui_label* LUI_LabelLookupWindow(Window window);
void LUI_LabelDestroy(lui_label* label);
void LUI_LabelFindDestroy(void* owner);
// Copies the text, unlike LUI_LabelOpen. A width or height of 0 is worked out from the parent's
// size, less the margin x or y on both sides. Returns null when memory runs out.
lui_label* LUI_LabelCreate(const char* name, const char* text, Window parent, int x, int y,
                           int width, int height, int border_size, int highlight, int visible,
                           int (*func)(lui_label*));
void LUI_LabelSetFont(const char* name, const char* font_name);
// The event function every older label registers for its window.
int LUI_LabelProcess(void* label, XEvent* event);

struct lui_newlabel {
  Window window;
  int x, y, width, height;
  // The label's own copy, freed with the record and replaced by LUI_NewLabelChangeText.
  char* label;
  // Must be counted again whenever label changes, because the vertical centering depends on it.
  int lines;
  Window parent;
};

lui_newlabel* LUI_NewLabelCreate(Window parent, int x, int y, int width, int height,
                                 const char* text);
void LUI_NewLabelChangeText(lui_newlabel* label, const char* text);
void LUI_NewLabelDestroy(lui_newlabel* label);

// ---------------------------------------------------------------------------
// Text field.

inline constexpr int LUI_FIELD_MAX = 1000;

struct lui_field {
  Window window;
  int x, y, width, height;
  // Holds at most 999 characters and the terminator.
  char text[LUI_FIELD_MAX];
  int curpos;
  int columns;
  int scroll;
  int editing;
  int modified;
  void* userdata;
  int (*callback)(lui_field* field, char* text);
  int context_index;
  lui_field* warp_to;
  Window parent;
};

lui_field* LUI_FieldCreate(Window parent, int x, int y, int width, int height);
void LUI_FieldSetText(lui_field* field, const char* text);
void LUI_FieldSetDouble(lui_field* field, double value);
void LUI_FieldSetInt(lui_field* field, int value);
// No buffer size is passed, so the caller has to provide the room; LUI_FIELD_MAX characters hold
// whatever the record can.
void LUI_FieldGetText(lui_field* field, char* buffer);
double LUI_FieldGetDouble(lui_field* field);
int LUI_FieldGetInt(lui_field* field);
void LUI_FieldCallback(lui_field* field, int (*callback)(lui_field*, char*));
void LUI_FieldLink(lui_field* from, lui_field* to);
void LUI_FieldDestroy(lui_field* field);

// ---------------------------------------------------------------------------
// Scrollbar and list.

struct lui_scrollbar {
  Window window;
  int x, y, width, height;
  int border;
  int orientation;  // 1 vertical, else horizontal
  // The share of the contents in view, as a percentage: 25 when 10 of 40 rows show, 100 when there
  // is nothing to scroll.
  float size;
  // From 0 at the start to 100 when the end of the contents is in view. A percentage of the
  // distance that can be scrolled, not of the whole length.
  float position;
  int startx, starty;
  float startpos;
  // The distance from the start of the knob to the point where it was gripped, valid while
  // dragging is set.
  int delta;
  int dragging;
  int (*callback)(lui_scrollbar* scrollbar, float position);
  int context_index;
  // For the owner's use. A list stores itself here, which is how its scroll callbacks get from the
  // bar back to the list, so it must not be replaced on a list's bars.
  void* userdata;
  Window parent;
};

lui_scrollbar* LUI_ScrollBarCreate(Window parent, int x, int y, int width, int height,
                                   int orientation);
void LUI_ScrollBarSet(lui_scrollbar* sb, float size, float position);
void LUI_ScrollBarSetPos(lui_scrollbar* sb, float position);
float LUI_ScrollBarGetPos(lui_scrollbar* sb);
// Called when the user pages or drags, after the bar has been redrawn, and not from
// LUI_ScrollBarSet or LUI_ScrollBarSetPos.
void LUI_ScrollBarCallback(lui_scrollbar* sb, int (*callback)(lui_scrollbar*, float));
void LUI_ScrollBarData(lui_scrollbar* sb, void* data);
void LUI_ScrollBarResize(lui_scrollbar* sb, int width, int height);
void LUI_ScrollBarDestroy(lui_scrollbar* sb);

struct lui_list {
  Window window;
  int x, y, width, height;
  // Null if it could not be created or was destroyed before the list, so test it before use. The
  // same holds for hsb, which is also null when no horizontal bar was asked for.
  lui_scrollbar* vsb;
  lui_scrollbar* hsb;
  // Non-zero when the list owns strings and frees the array and each entry.
  int free_flag;
  char** strings;
  // One flag per string, non-zero when selected, and null while the list is empty.
  int* select_flags;
  int numstrings;
  // The number of whole rows that fit, fixed when the list is created.
  int rows;
  // The visible text width in pixels, not in characters, compared with maxwidth for the horizontal
  // bar.
  int columns;
  // Index of the string in the first visible row, so a string shows in row entry - topstring.
  int topstring;
  int leftoffset;
  int maxwidth;
  int (*callback)(lui_list* list, int entry, int selected);
  int context_index;
  void* userdata;
  Window parent;
};

// The size covers the list and its scrollbars together. The bars are placed after the list, so the
// next placement code refers to the bar created last: with no horizontal bar, LUI_NEXT_X lands
// right of the vertical one.
lui_list* LUI_ListCreate(Window parent, int x, int y, int width, int height, int hscroll);
// Without free_flag the strings are only borrowed and must stay valid while loaded. Passing the
// array already held clears the selection and keeps the strings.
void LUI_ListLoad(lui_list* list, int count, char** strings, int free_flag);
// Does nothing when the list only borrows its strings; load a count of 0 to empty such a list.
void LUI_ListUnload(lui_list* list);
int LUI_ListGetStatus(lui_list* list, int entry);
void LUI_ListSetStatus(lui_list* list, int entry, int flag);
void LUI_ListSetStatusAll(lui_list* list, int flag);
// Called once for each entry that the user flips, with its new state, so a drag over several rows
// brings several calls. The callback may reload or destroy the list.
void LUI_ListCallback(lui_list* list, int (*callback)(lui_list*, int, int));
void LUI_ListDestroy(lui_list* list);

// ---------------------------------------------------------------------------
// Slider.

struct lui_newslider {
  Window window;
  int x, y, width, height;
  char* label;
  int state;
  int hilite;
  int type;  // 1 real, 0 integer
  float low, high;
  float value;
  float old_value;
  int (*callback)(lui_newslider* slider, float value);
  int context_index;
  int index;
  int button;
  Window parent;
};

lui_newslider* LUI_NewSliderCreate(Window parent, int x, int y, int width);
void LUI_NewSliderCallback(lui_newslider* slider, int (*callback)(lui_newslider*, float));
void LUI_NewSliderSetLabel(lui_newslider* slider, const char* label);
void LUI_NewSliderSetRange(lui_newslider* slider, float low, float high);
void LUI_NewSliderSetValue(lui_newslider* slider, float value);
void LUI_NewSliderChange(lui_newslider* slider, const char* label, float low, float high,
                         float value);
void LUI_NewSliderDestroy(lui_newslider* slider);

// ---------------------------------------------------------------------------
// Radio group.

struct lui_radio {
  Window window;
  int x, y, width, height;
  int numbuttons;
  char** labels;
  int current;
  int (*callback)(lui_radio* radio, int row);
  int context_index;
  Window parent;
};

lui_radio* LUI_RadioCreate(Window parent, int x, int y, int width, int rows, char** labels);
void LUI_RadioCallback(lui_radio* radio, int (*callback)(lui_radio*, int));
void LUI_RadioSetCurrent(lui_radio* radio, int row);
int LUI_RadioGetCurrent(lui_radio* radio);
void LUI_RadioDestroy(lui_radio* radio);

// ---------------------------------------------------------------------------
// Button pads and the older buttons.

struct lui_button;

struct lui_button_pad {
  char name[64];
  Window window;
  lui_button* button_head;
  int type;  // 0 plain, 10 radio icons, 11 option icons
  int x, y, width, height;
  int border_size;
  int visible;
  int hiding;
  Pixmap pixmap_out, pixmap_in;
  int hue;
  unsigned long background_color;
  lui_button_pad* np;
  Window parent;
};

struct lui_button {
  char label[64];
  int group;
  int state;
  int active;
  Window window;
  int type;
  int x, y, width, height;
  int index;
  unsigned long hicolor;
  int (*func)(lui_button* button);
  int context_index;
  Pixmap pixmap_out, pixmap_in;
  // Points into the same record, so copying the struct leaves the copy's pointer on the original.
  XEvent* event;  // points at last_event, a copy owned by the button
  XEvent last_event;
  lui_button_pad* button_pad;
  lui_button* np;
};

extern lui_button_pad* LUI_ButtonPadHead;
extern lui_button* LUI_ButtonHead;
extern Pixmap LUI_PixmapRadioOut, LUI_PixmapRadioIn, LUI_PixmapOptionOut, LUI_PixmapOptionIn;

lui_button_pad* LUI_ButtonPadOpen(const char* name, Window parent, int x, int y, int margin,
                                  unsigned long background);
lui_button_pad* LUI_ButtonPadOpenType(const char* name, Window parent, int type, int x, int y,
                                      int margin, unsigned long background);
lui_button* LUI_ButtonCreate(const char* name, int kind, int column, int row, int width, int index,
                             int (*func)(lui_button*));
lui_button* LUI_ButtonCreateType(const char* name, int column, int row, int width, int index,
                                 int (*func)(lui_button*));
void LUI_ButtonPadClose(const char* name);
void LUI_ButtonPadReopen(const char* name);
// Visible, Query and Move return 1, or 0 when no pad has the name.
int LUI_ButtonPadVisible(const char* name, int on);
int LUI_ButtonPadQuery(const char* name, int* x, int* y, int* width, int* height);
int LUI_ButtonPadMove(const char* name, int x, int y);
void LUI_ButtonPadColor(const char* name, float hue);
int LUI_ButtonState(lui_button* button, int state);
void LUI_ButtonSetColor(lui_button* button, int r, int g, int b);
void LUI_ButtonChangeLabel(lui_button* button, const char* text);
lui_button_pad* LUI_ButtonPadLookup(Window window);
lui_button_pad* LUI_ButtonPadLookupName(const char* name);
lui_button* LUI_ButtonLookupWindow(Window window);
lui_button* LUI_ButtonLookupName(const char* name);
void LUI_ButtonDestroy(lui_button* button);
void LUI_ButtonFindDestroy(lui_button_pad* pad);
void LUI_ButtonPadDestroy(lui_button_pad* pad);
void LUI_ButtonDraw(lui_button* button);
// Has the form of an LUI_EventFunc, so it can be registered with LUI_EventAdd2 and a pad as its
// widget.
int LUI_ButtonPadDraw(void* pad, XEvent* event);
// Has the form of a label's func, which LUI_LabelProcess calls for key, button, enter and leave
// events.
int LUI_ButtonProcess(lui_label* label);
// This and LUI_DrawOptionButton have the form of a label's draw_func and fit LUI_LabelSetDrawFunc.
// There the rectangle is the label's face, without a drop shadow.
int LUI_DrawRadioButton(lui_label* label, int x, int y, int width, int height);
int LUI_DrawOptionButton(lui_label* label, int x, int y, int width, int height);

// ---------------------------------------------------------------------------
// Button matrix.

inline constexpr int LUI_MATRIX_ROWS = 50;
inline constexpr int LUI_MATRIX_COLUMNS = 10;

// All cells live in fixed arrays inside the record, 50 x 10 = 500 of them, so a row must stay in 0
// to 49 and a column in 0 to 9.
struct lui_button_matrix {
  Window mainwindow;
  int x, y, width, height;
  int rows;
  int columns;
  int viewrows;
  int bwidth, bheight;
  int maxchars;
  int toprow;
  char* labels[LUI_MATRIX_ROWS][LUI_MATRIX_COLUMNS];
  // Three components for each cell, next to the single pixel value kept in pixel.
  float color[LUI_MATRIX_ROWS][LUI_MATRIX_COLUMNS][3];
  unsigned long pixel[LUI_MATRIX_ROWS][LUI_MATRIX_COLUMNS];
  char state[LUI_MATRIX_ROWS][LUI_MATRIX_COLUMNS];
  lui_scrollbar* scrollbar;
  int (*callback)(lui_button_matrix* matrix, int row, int column, int button);
  int context_index;
  Window parent;
};

lui_button_matrix* LUI_ButtonMatrixCreate(Window parent, int x, int y, int width, int height,
                                          int columns);
void LUI_ButtonMatrixAddRow(lui_button_matrix* m, char** labels, float* reds, float* greens,
                            float* blues);
void LUI_ButtonMatrixChangeLabel(lui_button_matrix* m, int row, int column, const char* label);
void LUI_ButtonMatrixCallback(lui_button_matrix* m,
                              int (*callback)(lui_button_matrix*, int, int, int));
void LUI_ButtonMatrixSetState(lui_button_matrix* m, int row, int column, int state);
int LUI_ButtonMatrixGetState(lui_button_matrix* m, int row, int column);
void LUI_ButtonMatrixSetColor(lui_button_matrix* m, int row, int column, float red, float green,
                              float blue);
void LUI_ButtonMatrixShowBottom(lui_button_matrix* m);
void LUI_ButtonMatrixResize(lui_button_matrix* m, int width, int height);
void LUI_ButtonMatrixEmpty(lui_button_matrix* m);
void LUI_ButtonMatrixDestroy(lui_button_matrix* m);

// ---------------------------------------------------------------------------
// Color table editor.

inline constexpr int LUI_COLORBAR_MAX = 1000;

struct lui_colorbar {
  Window parent;
  Window window;
  int x, y, width, height;
  int framewidth;
  int wedge_y;
  int marker_y;
  int label_y;
  int (*callback)(lui_colorbar* editor, int code);
  uint32_t* table;
  int table_size;
  // Room for 19 characters and the terminator.
  char label[20];
  float minval, maxval;
  int markerpos;
  int minalpha, maxalpha;
  float* params;
  int helpflag;
  int context_index;
  int registered;  // destroy function registered with the parent
};

void LUI_ColorBarPacking(int letters);
lui_colorbar* LUI_ColorBarCreate(Window parent, int x, int y, int width, int height);
void LUI_ColorBarChange(lui_colorbar* editor, const char* label, float min, float max,
                        uint32_t* table, int table_size, float* params);
void LUI_ColorBarCallback(lui_colorbar* editor, int (*callback)(lui_colorbar*, int));
void LUI_ColorBarRedraw(lui_colorbar* editor);
void LUI_ColorBarShow(lui_colorbar* editor);
void LUI_ColorBarHide(lui_colorbar* editor);
int LUI_ColorBarOpacity(lui_colorbar* editor);
void LUI_ColorBarDestroy(lui_colorbar* editor);

// Packs four component letters, least significant byte first: the letters
// R, G, B, A give 0x41424752.
constexpr int LUI_PACK(char b0, char b1, char b2, char b3) {
  // The casts matter where char is signed: a negative value would extend its sign over the higher
  // bytes. The order of arguments is the order in memory on a little-endian machine, so A, B, G, R
  // gives 0x52474241, a different code from R, G, B, A. ASCII letters are below 0x80, so the top
  // byte does not reach the sign bit.
  return (static_cast<unsigned char>(b0)) | (static_cast<unsigned char>(b1) << 8) |
         (static_cast<unsigned char>(b2) << 16) | (static_cast<unsigned char>(b3) << 24);
}

// ---------------------------------------------------------------------------
// File browser.

inline constexpr int LUI_BROWSER_PATH = 2000;
inline constexpr int LUI_BROWSER_ENTRIES = 1000;

// Put together from the toolkit's own widgets, each held by pointer: a list, a text field and five
// push-style records of type lui_newbutton.
struct lui_browser {
  Window window;
  int width, height;
  // Holds a path of at most 1999 characters and the terminator.
  char current[LUI_BROWSER_PATH];
  lui_list* list;
  lui_field* field;
  lui_newbutton *parent_button, *root_button, *home_button, *cancel_button, *ok_button;
  int selected;
  int (*callback)(lui_browser* browser, char* path);
  int context_index;
};

// Takes only a size and no parent window, unlike the create functions of the widgets above.
lui_browser* LUI_BrowserCreate(int width, int height);
void LUI_BrowserCallback(lui_browser* browser, int (*callback)(lui_browser*, char*));
void LUI_BrowserActivate(lui_browser* browser, const char* path);
