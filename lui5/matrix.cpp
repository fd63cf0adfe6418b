// A scrollable grid of text cells (up to 50 rows of up to 10 columns) with a
// vertical scrollbar on its left. An on cell is drawn sunken in its color.
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lui5/helpers.h"
#include "lui5/internal.h"

using namespace talvor::lui;

namespace {

// Paints one cell if its row is in view and has been added, so callers may pass a row that is
// scrolled away. The row is turned into a screen line by subtracting toprow: with toprow 5, row 7
// is drawn at y = 2 * bheight. A cell without a label gets a plain gray face and no frame.
void draw_cell(lui_button_matrix* m, int r, int c) {
  int v = r - m->toprow;
  if (v < 0 || v >= m->viewrows || r >= m->rows || c < 0 || c >= m->columns) return;
  Display* d = LUI_Display;
  Window w = m->mainwindow;
  int x = c * m->bwidth, y = v * m->bheight;
  if (m->labels[r][c]) {
    LUI_DrawFrame(w, x, y, m->bwidth - 1, m->bheight - 1, 1, m->state[r][c] ? 0 : 1);
    // The inside must be tested for a positive size because X takes unsigned widths, so a negative
    // one would turn into a huge rectangle. With bwidth 40 the frame is 39 wide and the fill 37.
    if (m->bwidth - 3 > 0 && m->bheight - 3 > 0) {
      if (m->state[r][c]) {
        LUI_SetColor(m->pixel[r][c]);
        XFillRectangle(d, w, LUI_Gc, x + 1, y + 1, m->bwidth - 3, m->bheight - 3);
      } else {
        XFillRectangle(d, w, LUI_GC_gray, x + 1, y + 1, m->bwidth - 3, m->bheight - 3);
      }
    }
    int n = static_cast<int>(strlen(m->labels[r][c]));
    if (n > m->maxchars) n = m->maxchars;
    draw_text(w, LUI_GC_black, x + 2, y + LUI_Font_yoff + 1, m->labels[r][c], n);
  } else if (m->bwidth - 1 > 0 && m->bheight - 1 > 0) {
    XFillRectangle(d, w, LUI_GC_gray, x, y, m->bwidth - 1, m->bheight - 1);
  }
  // These two lines fill the last pixel row and column, which the frame and the gray face leave
  // out, and so form the grid between cells.
  XDrawLine(d, w, LUI_GC_black, x, y + m->bheight - 1, x + m->bwidth - 1, y + m->bheight - 1);
  XDrawLine(d, w, LUI_GC_black, x + m->bwidth - 1, y, x + m->bwidth - 1, y + m->bheight - 1);
}

void draw_matrix(lui_button_matrix* m) {
  for (int v = 0; v < m->viewrows; v++) {
    int r = m->toprow + v;
    if (r >= m->rows) break;
    for (int c = 0; c < m->columns; c++) draw_cell(m, r, c);
  }
}

// Converts the scroll state to percentages. With 40 rows, 10 in view and toprow 15, the size is 25
// and the position 15 * 100 / 30 = 50. The test on rows also keeps the divisor above zero.
void set_scrollbar(lui_button_matrix* m) {
  if (!m->scrollbar) return;
  if (m->rows > m->viewrows) {
    float size = static_cast<float>(m->viewrows) * 100.0f / static_cast<float>(m->rows);
    float pos = static_cast<float>(m->toprow) * 100.0f / static_cast<float>(m->rows - m->viewrows);
    LUI_ScrollBarSet(m->scrollbar, size, pos);
  } else {
    LUI_ScrollBarSet(m->scrollbar, 100, 0);
  }
}

// Runs when the scrollbar moves. It redraws only if the position maps to a different first row, so
// small movements within one row cost nothing.
int sb_event(lui_scrollbar* sb, float position) {
  lui_button_matrix* m = static_cast<lui_button_matrix*>(sb->userdata);
  int t = scroll_first(m->rows, m->viewrows, position);
  if (t != m->toprow) {
    m->toprow = t;
    draw_matrix(m);
  }
  return 0;
}

int matrix_event(void* data, XEvent* ev) {
  lui_button_matrix* m = static_cast<lui_button_matrix*>(data);
  switch (ev->type) {
    case KeyPress: {
      // When all rows fit there is nothing to scroll, and toprow stays 0.
      if (m->rows <= m->viewrows) break;
      // Index 0 asks for the key's unshifted symbol, so Shift does not alter the match.
      KeySym key = XLookupKeysym(&ev->xkey, 0);
      if (key == XK_Up) {
        if (m->toprow > 0) m->toprow--;
      } else if (key == XK_Down) {
        if (m->toprow < m->rows - m->viewrows) m->toprow++;
      } else {
        break;
      }
      draw_matrix(m);
      set_scrollbar(m);
      break;
    }
    case ButtonPress: {
      if (!m->callback || m->bheight <= 0 || m->bwidth <= 0) break;
      // Integer division rounds toward zero, so without this test a slightly negative coordinate
      // would count as row or column 0.
      if (ev->xbutton.x < 0 || ev->xbutton.y < 0) break;
      // With bheight 20 and toprow 5, a click at y = 45 gives 45 / 20 + 5 = row 7. Clicks on cells
      // without a label are not reported.
      int row = ev->xbutton.y / m->bheight + m->toprow;
      int col = ev->xbutton.x / m->bwidth;
      if (row < m->rows && col < m->columns && m->labels[row][col])
        m->callback(m, row, col, static_cast<int>(ev->xbutton.button));
      break;
    }
    case Expose:
      draw_matrix(m);
      break;
    default:
      printf("Error in matrix_event: unexpected event\n");
  }
  return 1;
}

// Walks the full array instead of stopping at m->rows, because LUI_ButtonMatrixEmpty sets rows to
// 0 but leaves the labels allocated. Unused entries are null, which free accepts.
void release_matrix(void* p) {
  lui_button_matrix* m = static_cast<lui_button_matrix*>(p);
  for (int r = 0; r < LUI_MATRIX_ROWS; r++)
    for (int c = 0; c < LUI_MATRIX_COLUMNS; c++) free(m->labels[r][c]);
  free(m);
}

void destroy_cb(void* p) { LUI_ButtonMatrixDestroy(static_cast<lui_button_matrix*>(p)); }

// Checks against the rows added so far, not the array's capacity. The null test comes first so
// that m is not read when it is null.
bool valid(lui_button_matrix* m, int r, int c) {
  return m && r >= 0 && r < m->rows && c >= 0 && c < m->columns;
}

}  // namespace

lui_button_matrix* LUI_ButtonMatrixCreate(Window parent, int x, int y, int width, int height,
                                          int columns) {
  LUI_LayoutCheck(&x, &y, &width, &height);
  // The column count indexes fixed-size arrays and divides the width below, so it must lie between
  // 1 and LUI_MATRIX_COLUMNS.
  if (columns < 1) columns = 1;
  if (columns > LUI_MATRIX_COLUMNS) columns = LUI_MATRIX_COLUMNS;
  // Zeroed memory is the valid empty state: no rows, null labels, and pixel 0, which means that no
  // color is held.
  lui_button_matrix* m = static_cast<lui_button_matrix*>(calloc(1, sizeof(lui_button_matrix)));
  if (!m) return nullptr;
  m->scrollbar = LUI_ScrollBarCreate(parent, x, y, 16, height, 1);
  if (m->scrollbar) {
    LUI_ScrollBarData(m->scrollbar, m);
    LUI_ScrollBarCallback(m->scrollbar, sb_event);
  }
  int cw = width - 18, ch = height - 2;
  m->mainwindow = child_window(parent, x + 18, y, cw, ch, 1);
  int lx = x + 18, ly = y, lw = cw, lh = ch;
  LUI_LayoutCheck(&lx, &ly, &lw, &lh);
  m->x = x + 18;
  m->y = y;
  m->width = cw;
  m->height = height;
  m->columns = columns;
  // The division drops the remainder: a width of 200 with 3 columns gives cells 66 wide and leaves
  // 2 pixels unused at the right.
  m->bwidth = cw / columns;
  m->bheight = LUI_Font_height + 4;
  m->viewrows = m->bheight > 0 ? height / m->bheight : 0;
  static const char sample[] = "WWWWWWWWWWWWWW";
  // Finds how many characters fit, measured with the wide letter W so that ordinary text of that
  // length fits too. The result is at least 1, even in a very narrow cell.
  m->maxchars = 1;
  for (int n = 1; n < static_cast<int>(sizeof sample) - 1; n++)
    if (text_width(sample, n) < m->bwidth - 2) m->maxchars = n;
  m->parent = parent;
  adopt(m);
  LUI_AddWidgetToWindow(parent, m, destroy_cb);
  LUI_EventAdd2(m->mainwindow, KeyPressMask | ButtonPressMask | ExposureMask, matrix_event, m);
  return m;
}

// Appends a row with its cells off. The labels are copied, so the caller keeps its own strings. A
// null label array or entry gives blank cells, and a null color array counts as 0.
void LUI_ButtonMatrixAddRow(lui_button_matrix* m, char** labels, float* reds, float* greens,
                            float* blues) {
  if (m->rows >= LUI_MATRIX_ROWS) {
    printf("Error in LUI_ButtonMatrixAddRow: too many rows\n");
    return;
  }
  int r = m->rows;
  for (int c = 0; c < m->columns; c++) {
    // The slot may still hold a label from before LUI_ButtonMatrixEmpty.
    free(m->labels[r][c]);
    m->labels[r][c] = (labels && labels[c]) ? copy_text(labels[c]) : nullptr;
    m->color[r][c][0] = reds ? reds[c] : 0;
    m->color[r][c][1] = greens ? greens[c] : 0;
    m->color[r][c][2] = blues ? blues[c] : 0;
    m->state[r][c] = 0;
    m->pixel[r][c] = 0;
  }
  // Must come before the two calls below, since both read rows. The view does not move, so a row
  // added below it stays hidden until the user scrolls or LUI_ButtonMatrixShowBottom is called.
  m->rows++;
  set_scrollbar(m);
  draw_matrix(m);
}

// A null label blanks the cell, which also stops its clicks from reaching the callback.
void LUI_ButtonMatrixChangeLabel(lui_button_matrix* m, int row, int column, const char* label) {
  if (!m || row < 0 || row >= LUI_MATRIX_ROWS || column < 0 || column >= m->columns) return;
  // Copy before freeing: the new label may be the cell's own.
  char* copy = label ? copy_text(label) : nullptr;
  free(m->labels[row][column]);
  m->labels[row][column] = copy;
  draw_cell(m, row, column);
}

void LUI_ButtonMatrixCallback(lui_button_matrix* m,
                              int (*callback)(lui_button_matrix*, int, int, int)) {
  m->callback = callback;
  m->context_index = context_index;
}

// Switches a cell without calling the callback. A color is held only while the cell is on: the old
// pixel is given back first, so setting an on cell again does not pile up allocations.
void LUI_ButtonMatrixSetState(lui_button_matrix* m, int row, int column, int state) {
  if (!valid(m, row, column)) return;
  if (m->pixel[row][column]) LUI_FreeColor(m->pixel[row][column]);
  m->pixel[row][column] = 0;
  m->state[row][column] = state ? 1 : 0;
  if (state) {
    const float* c = m->color[row][column];
    m->pixel[row][column] = LUI_AllocateColor(c[0], c[1], c[2]);
  }
  draw_cell(m, row, column);
}

int LUI_ButtonMatrixGetState(lui_button_matrix* m, int row, int column) {
  if (!valid(m, row, column)) return 0;
  return m->state[row][column];
}

void LUI_ButtonMatrixSetColor(lui_button_matrix* m, int row, int column, float red, float green,
                              float blue) {
  if (!valid(m, row, column)) return;
  m->color[row][column][0] = red;
  m->color[row][column][1] = green;
  m->color[row][column][2] = blue;
  // Goes through LUI_ButtonMatrixSetState to swap the old pixel for one of the new color. An off
  // cell just keeps the values until it is switched on.
  if (m->state[row][column]) LUI_ButtonMatrixSetState(m, row, column, 1);
}

void LUI_ButtonMatrixShowBottom(lui_button_matrix* m) {
  if (m->rows <= m->viewrows) return;
  // The last page is kept full: 50 rows with 12 in view give toprow 38.
  m->toprow = m->rows - m->viewrows;
  set_scrollbar(m);
  draw_matrix(m);
}

void LUI_ButtonMatrixResize(lui_button_matrix* m, int width, int height) {
  // The cell window keeps the size rule of its creation: with its 1-pixel
  // border it fills the height asked for, no more.
  int cw = width - 18, ch = height - 2;
  // X rejects a window size of zero, hence the minimum of 1.
  XResizeWindow(LUI_Display, m->mainwindow, cw > 0 ? cw : 1, ch > 0 ? ch : 1);
  m->width = cw;
  m->height = height;
  m->bwidth = cw / m->columns;
  m->viewrows = m->bheight > 0 ? height / m->bheight : 0;
  // A taller view can leave toprow too far down. With 30 rows and toprow 20, growing from 10 to 15
  // visible rows pulls toprow back to 15.
  if (m->rows <= m->viewrows)
    m->toprow = 0;
  else if (m->toprow > m->rows - m->viewrows)
    m->toprow = m->rows - m->viewrows;
  if (m->scrollbar) LUI_ScrollBarResize(m->scrollbar, 16, height);
  set_scrollbar(m);
  draw_matrix(m);
}

// Gives back the held colors and drops the rows, but leaves the label strings for
// LUI_ButtonMatrixAddRow or release_matrix to free. The loop needs the old row count, so rows is
// reset after it.
void LUI_ButtonMatrixEmpty(lui_button_matrix* m) {
  for (int r = 0; r < m->rows; r++)
    for (int c = 0; c < m->columns; c++) {
      if (m->pixel[r][c]) LUI_FreeColor(m->pixel[r][c]);
      m->pixel[r][c] = 0;
      m->state[r][c] = 0;
    }
  m->rows = 0;
  m->toprow = 0;
  set_scrollbar(m);
  // With no rows draw_matrix paints nothing, so the old cells must be wiped here.
  XClearWindow(LUI_Display, m->mainwindow);
  draw_matrix(m);
}

void LUI_ButtonMatrixDestroy(lui_button_matrix* m) {
  if (!m || !alive(m)) return;
  // Colors are given back here because release_matrix frees only the labels and the record.
  for (int r = 0; r < m->rows; r++)
    for (int c = 0; c < m->columns; c++)
      if (m->pixel[r][c]) LUI_FreeColor(m->pixel[r][c]);
  LUI_ScrollBarDestroy(m->scrollbar);
  m->scrollbar = nullptr;
  destroy_widget(m, m->mainwindow, m->parent, release_matrix);
}
