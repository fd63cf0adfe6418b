// Drawing primitives (OpenGL 1.0 immediate mode).
//
// Transparency comes in two kinds. Blending (AlphaMode 1) mixes the color
// with what is behind by its alpha. The screen door (AlphaMode 0) draws only
// some pixels through a 32x32 polygon stipple: a quarter of them for alpha
// 0..63, half for 64..127, three quarters for 128..191; 192..254 is drawn
// opaque. Colors that carry an alpha per vertex (alpha -1) always blend and
// add the alpha test, so a vertex of alpha 0.05 or less leaves no trace.
//
// Packed colors hold red in the lowest byte; in memory (little-endian) the
// four bytes are R, G, B, A, which is what glColor4ubv reads, so a color
// table entry is handed to GL in place. That needs no row buffers at all,
// whatever the mesh width.
#include "render/primitives.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <bit>
#include <cstdlib>
#include <array>
#include <cstring>
#include <vector>

#include "engine/context.h"
#include "render/gl_window.h"

// Turns vertex arrays, packed colors and strings into OpenGL calls on the current rendering
// context. A surface call scales the matrix, switches on transparency and lighting as needed,
// sends its vertices and switches these off again, so that the next draw starts opaque and unlit.
// Window size, font and alpha mode come from current_ctx. Two things outlast a call: the
// conversion buffers of indexed_strip and the cursor display lists kept per GLX context. The last
// two functions copy the back buffer into an XImage and put such an image back.
static_assert(std::endian::native == std::endian::little,
              "packed colors are handed to GL as their bytes");

namespace {

// Compressed vertices are 16-bit integers in units of 0.0001: 10000 stands for 1.0, and the range
// ends near 3.28. The matrix does the conversion, so the integers go to GL as they are.
constexpr float kScale = 0.0001f;
// Takes a reference because GL reads the bytes in place; the color has to exist until the GL call
// returns.
const GLubyte* rgba(const uint32_t& c) { return reinterpret_cast<const GLubyte*>(&c); }

// Without a current context the screen door is used.
int alpha_mode() { return current_ctx ? current_ctx->AlphaMode : 0; }
int win_height() { return current_ctx ? current_ctx->WinHeight : 0; }

void set_stipple(int pattern) {
  GLubyte bytes[128];
  for (int row = 0; row < 32; row++) {
    uint32_t w = stipple[pattern][row];
    // Most significant bit first: the leftmost pixel of the row.
    bytes[row * 4 + 0] = static_cast<GLubyte>(w >> 24);
    // The bytes are taken out by shifting, so their order does not depend on how the machine
    // stores the word.
    bytes[row * 4 + 1] = static_cast<GLubyte>(w >> 16);
    bytes[row * 4 + 2] = static_cast<GLubyte>(w >> 8);
    bytes[row * 4 + 3] = static_cast<GLubyte>(w);
  }
  // Tells GL to take the top bit of a byte as its leftmost pixel, matching the byte order above.
  // With the other setting each group of eight pixels would be mirrored.
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  // GL copies the pattern during the call, so a local array is enough.
  glPolygonStipple(bytes);
}

void per_vertex_alpha_on() {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  // For color bytes the limit falls between 12 and 13: 12 / 255 is 0.047 and is dropped, 13 / 255
  // is 0.051 and is drawn.
  glAlphaFunc(GL_GREATER, 0.05f);
  glEnable(GL_ALPHA_TEST);
}

// Switches off whatever either kind of transparency may have left on. Unlike set_transparency(255)
// it also ends the alpha test, so draws that accept alpha -1 have to finish with this one.
void transparency_off() {
  glDisable(GL_BLEND);
  glDisable(GL_POLYGON_STIPPLE);
  glDisable(GL_ALPHA_TEST);
}

// Flat shading without dithering gives a line one uniform color along its length.
void flat_lines_on() {
  glShadeModel(GL_FLAT);
  glDisable(GL_DITHER);
}

// Sets smooth shading and dithering outright instead of bringing back earlier values, so these two
// are what later draws find.
void flat_lines_off() {
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DITHER);
}

// One primitive through compressed vertices in order, each in its own color.
void colored_vertices(GLenum mode, int n, const int16_t (*verts)[3], const uint8_t* color_indexes,
                      const uint32_t* color_table) {
  glBegin(mode);
  for (int i = 0; i < n; i++) {
    // The color has to be set before the vertex, because glVertex picks up the color current at
    // that moment.
    glColor4ubv(rgba(color_table[color_indexes[i]]));
    glVertex3sv(verts[i]);
  }
  glEnd();
}

// Normals and colors of the surface being drawn, as GL takes them from
// glNormal3bv and glColor4ubv: a normal byte b as (2b + 1) / 255, a color
// byte u as u / 255. Handed over as floats they reach GL unchanged, so the
// arrays draw the very picture the calls one by one would. Kept between
// draws so that a frame allocates nothing.
std::vector<std::array<float, 3>> vertex_normals;
std::vector<std::array<float, 4>> vertex_colors;

// One triangle strip through the compressed vertices index[0..n-1] in one
// call, from arrays: each vertex with its normal, and with its color from
// the table when color indexes are given.
void indexed_strip(int n, const int* index, const int16_t (*verts)[3], const int8_t (*norms)[3],
                   const uint8_t* color_indexes, const uint32_t* color_table) {
  // The number of vertices is not passed in, so the highest index tells how many to convert.
  // Vertices below it that the strip skips are converted too, so norms and color_indexes need an
  // entry for each of them.
  int last = 0;
  for (int i = 0; i < n; i++) last = index[i] > last ? index[i] : last;
  const size_t count = static_cast<size_t>(last) + 1;
  // Shrinking a vector keeps its memory, so the buffers settle at the size of the largest surface
  // drawn.
  vertex_normals.resize(count);
  for (size_t v = 0; v < count; v++)
    for (int a = 0; a < 3; a++)
      vertex_normals[v][a] = (2.0f * static_cast<float>(norms[v][a]) + 1.0f) * (1.0f / 255.0f);
  // Saves the array pointers and switches. The pop below restores them, so no later draw reads
  // through pointers into buffers that may have been resized since.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  // The positions stay compressed; the caller must already have scaled the matrix by kScale.
  glVertexPointer(3, GL_SHORT, 0, verts);
  glEnableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, 0, vertex_normals.data());
  // Without color indexes the color array stays off, and the color comes from the material set
  // beforehand.
  if (color_indexes) {
    vertex_colors.resize(count);
    for (size_t v = 0; v < count; v++)
      vertex_colors[v] = color_floats(color_table[color_indexes[v]]);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, vertex_colors.data());
  }
  // The indexes are read as unsigned, so none may be negative. GL has taken the data from the
  // arrays by the time this returns, which is why the buffers can be reused by the next surface.
  glDrawElements(GL_TRIANGLE_STRIP, n, GL_UNSIGNED_INT, index);
  glPopClientAttrib();
  // Arrays leave the current normal and color undefined; drawing the
  // vertices one by one leaves the last vertex's.
  glNormal3fv(vertex_normals[static_cast<size_t>(index[n - 1])].data());
  // index[n - 1] needs n of at least 1; both callers return early for less.
  if (color_indexes) glColor4fv(vertex_colors[static_cast<size_t>(index[n - 1])].data());
}

void material(GLenum face, uint32_t color) {
  // The temporary array lives until the end of the statement, and GL copies the values during the
  // call.
  glMaterialfv(face, GL_AMBIENT_AND_DIFFUSE, color_floats(color).data());
}

// Cursor display lists per GLX context: a list made in one rendering context
// does not exist in another.
struct cursor_lists {
  // A null context marks a free slot.
  void* glx;
  GLuint line, ribbon;
};
cursor_lists cursors[16];

// Two thin quads per axis, crossing each other diagonally, so that an arm of the cursor keeps some
// width when seen from different sides. The arms reach 0.05 from the center, like those of the
// line cursor.
const float ribbon_quads[6][4][3] = {
    {{-0.05f, -0.005f, 0.005f}, {-0.05f, 0.005f, -0.005f}, {0.05f, 0.005f, -0.005f},
     {0.05f, -0.005f, 0.005f}},
    {{-0.05f, -0.005f, -0.005f}, {-0.05f, 0.005f, 0.005f}, {0.05f, 0.005f, 0.005f},
     {0.05f, -0.005f, -0.005f}},
    {{-0.005f, -0.05f, 0.005f}, {0.005f, -0.05f, -0.005f}, {0.005f, 0.05f, -0.005f},
     {-0.005f, 0.05f, 0.005f}},
    {{-0.005f, -0.05f, -0.005f}, {0.005f, -0.05f, 0.005f}, {0.005f, 0.05f, 0.005f},
     {-0.005f, 0.05f, -0.005f}},
    {{-0.005f, -0.005f, 0.05f}, {0.005f, 0.005f, 0.05f}, {0.005f, 0.005f, -0.05f},
     {-0.005f, -0.005f, -0.05f}},
    {{-0.005f, 0.005f, 0.05f}, {0.005f, -0.005f, 0.05f}, {0.005f, -0.005f, -0.05f},
     {-0.005f, 0.005f, -0.05f}},
};

cursor_lists* cursor_lists_for_current() {
  void* glx = glXGetCurrentContext();
  if (!glx) return nullptr;
  // The whole table is searched before a free slot is taken. Otherwise a slot freed earlier in the
  // table would get a second pair of lists for a context that already has one further on.
  for (auto& c : cursors)
    if (c.glx == glx) return &c;
  for (auto& c : cursors) {
    if (c.glx) continue;
    // Asks for two consecutive names, hence base + 1 for the ribbon. On failure the slot has not
    // been claimed yet and stays free for the next try.
    GLuint base = glGenLists(2);
    if (base == 0) return nullptr;
    c.glx = glx;
    c.line = base;
    c.ribbon = base + 1;
    // GL_COMPILE records without drawing; draw_cursor runs the list later, after setting color and
    // position.
    glNewList(c.line, GL_COMPILE);
    glBegin(GL_LINES);
    glVertex3f(-0.05f, 0.0f, 0.0f);
    glVertex3f(0.05f, 0.0f, 0.0f);
    glVertex3f(0.0f, -0.05f, 0.0f);
    glVertex3f(0.0f, 0.05f, 0.0f);
    glVertex3f(0.0f, 0.0f, -0.05f);
    glVertex3f(0.0f, 0.0f, 0.05f);
    glEnd();
    glEndList();
    glNewList(c.ribbon, GL_COMPILE);
    glBegin(GL_QUADS);
    for (const auto& q : ribbon_quads)
      for (const auto& v : q) glVertex3fv(v);
    glEnd();
    glEndList();
    return &c;
  }
  // All 16 slots belong to other contexts, so draw_cursor reports 0 and draws nothing.
  return nullptr;
}

}  // namespace

namespace talvor::render {
void forget_cursor_lists(void* glx_context) {
  // Clears the record without deleting the lists. If the entry stayed, a later context at the same
  // address would be matched with lists that were made for the old one.
  for (auto& c : cursors)
    if (c.glx == glx_context) c = cursor_lists{};
}
}  // namespace talvor::render

void set_transparency(int alpha) {
  // 255 means opaque and is also how callers switch transparency off after a draw. The other
  // branches only switch things on, so a draw has to end with 255 or transparency_off.
  if (alpha == 255) {
    glDisable(GL_BLEND);
    glDisable(GL_POLYGON_STIPPLE);
  } else if (alpha_mode() == 1) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
  } else {
    // 63 gives pattern 0, 64 gives 1 and 191 gives 2; 192 to 254 give 3, which has no pattern. -1
    // / 64 is 0 in C++, so an alpha of -1 would pick the thinnest pattern; callers that accept -1
    // test for it first.
    int pattern = alpha / 64;
    if (pattern >= 0 && pattern <= 2) {
      set_stipple(pattern);
      glEnable(GL_POLYGON_STIPPLE);
    }
  }
}

int draw_isosurface(int n, const int* index, const int16_t (*verts)[3],
                    const int8_t (*norms)[3], uint32_t color) {
  // Empty or null input counts as done, so the result is 1 here as well.
  if (n <= 0 || !index || !verts || !norms) return 1;
  glPushMatrix();
  glScalef(kScale, kScale, kScale);
  // The alpha is the top byte of the packed color.
  set_transparency(static_cast<int>(color >> 24));
  glEnable(GL_LIGHTING);
  material(GL_FRONT, color);
  // No color indexes: the whole surface takes the material color set above.
  indexed_strip(n, index, verts, norms, nullptr, nullptr);
  glDisable(GL_LIGHTING);
  set_transparency(255);
  glPopMatrix();
  return 1;
}

int draw_colored_isosurface(int n, const int* index, const int16_t (*verts)[3],
                            const int8_t (*norms)[3], const uint8_t* color_indexes,
                            const uint32_t* color_table, int alpha) {
  if (n <= 0 || !index || !verts || !norms || !color_indexes || !color_table) return 1;
  glPushMatrix();
  glScalef(kScale, kScale, kScale);
  // Chosen before color tracking is enabled, because from that moment the current color is written
  // into the chosen material properties.
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_LIGHTING);
  if (alpha == -1)
    per_vertex_alpha_on();
  else
    set_transparency(alpha);
  indexed_strip(n, index, verts, norms, color_indexes, color_table);
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  // The alpha test may be on here, and set_transparency(255) would leave it on.
  transparency_off();
  glPopMatrix();
  return 1;
}

int draw_triangle_strip(int n, const int16_t (*verts)[3], const int8_t (*norms)[3],
                        uint32_t color) {
  if (n <= 0 || !verts || !norms) return 1;
  glPushMatrix();
  glScalef(kScale, kScale, kScale);
  set_transparency(static_cast<int>(color >> 24));
  glEnable(GL_LIGHTING);
  // Both faces get the color, so the strip keeps it when seen from behind.
  material(GL_FRONT_AND_BACK, color);
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < n; i++) {
    // Sent vertex by vertex, since this strip has no index list; the normal must come before the
    // vertex it belongs to.
    glNormal3bv(reinterpret_cast<const GLbyte*>(norms[i]));
    glVertex3sv(verts[i]);
  }
  glEnd();
  glDisable(GL_LIGHTING);
  set_transparency(255);
  glPopMatrix();
  return 1;
}

int draw_colored_triangle_strip(int n, const int16_t (*verts)[3], const uint8_t* color_indexes,
                                const uint32_t* color_table) {
  if (n <= 0 || !verts || !color_indexes || !color_table) return 1;
  glPushMatrix();
  glScalef(kScale, kScale, kScale);
  // There are no normals here: the table colors go straight to the vertices.
  colored_vertices(GL_TRIANGLE_STRIP, n, verts, color_indexes, color_table);
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  set_transparency(255);
  glPopMatrix();
  return 1;
}

int draw_color_quadmesh(int rows, int columns, const int16_t (*verts)[3],
                        const uint8_t* color_indexes, const uint32_t* color_table, int alpha) {
  // A strip lies between two rows, so fewer than two rows leave nothing to draw.
  if (rows < 2 || columns < 1 || !verts || !color_indexes || !color_table) return 1;
  glPushMatrix();
  glScalef(kScale, kScale, kScale);
  if (alpha == -1)
    per_vertex_alpha_on();
  else
    set_transparency(alpha);
  for (int r = 0; r + 1 < rows; r++) {
    // Vertices are stored row after row. With 10 columns, r = 2 starts at 20 and the row after it
    // at 30; long keeps the product from overflowing an int on large meshes.
    const long row0 = static_cast<long>(r) * columns, row1 = row0 + columns;
    glBegin(GL_QUAD_STRIP);
    // A quad strip takes its vertices in pairs, so the loop alternates between the two rows. Inner
    // rows are sent twice, once for the strip on either side.
    for (int c = 0; c < columns; c++) {
      glColor4ubv(rgba(color_table[color_indexes[row0 + c]]));
      glVertex3sv(verts[row0 + c]);
      glColor4ubv(rgba(color_table[color_indexes[row1 + c]]));
      glVertex3sv(verts[row1 + c]);
    }
    glEnd();
  }
  transparency_off();
  glPopMatrix();
  return 1;
}

// Vertices are plain floats in drawing coordinates, so there is no scaling and no matrix to save.
// Otherwise it walks the rows as draw_color_quadmesh does, with a normal per vertex for the
// lighting.
int draw_lit_color_quadmesh(int rows, int columns, const float (*verts)[3],
                            const float (*norms)[3], const uint8_t* color_indexes,
                            const uint32_t* color_table) {
  if (rows < 2 || columns < 1 || !verts || !norms || !color_indexes || !color_table) return 1;
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_LIGHTING);
  for (int r = 0; r + 1 < rows; r++) {
    const long row0 = static_cast<long>(r) * columns, row1 = row0 + columns;
    glBegin(GL_QUAD_STRIP);
    for (int c = 0; c < columns; c++) {
      glColor4ubv(rgba(color_table[color_indexes[row0 + c]]));
      glNormal3fv(norms[row0 + c]);
      glVertex3fv(verts[row0 + c]);
      glColor4ubv(rgba(color_table[color_indexes[row1 + c]]));
      glNormal3fv(norms[row1 + c]);
      glVertex3fv(verts[row1 + c]);
    }
    glEnd();
  }
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  return 1;
}

int draw_wind_lines(int nvectors, const int16_t (*verts)[3], uint32_t color) {
  if (nvectors <= 0 || !verts) return 1;
  glPushMatrix();
  glScalef(kScale, kScale, kScale);
  glColor4ubv(rgba(color));
  flat_lines_on();
  glBegin(GL_LINES);
  for (int i = 0; i < nvectors; i++) {
    // A vector takes four vertices, so number 2 starts at vertex 8. They make three segments, 0-1,
    // 1-2 and 1-3, which meet at vertex 1.
    const int16_t(*v)[3] = verts + 4L * i;
    glVertex3sv(v[0]);
    glVertex3sv(v[1]);
    glVertex3sv(v[1]);
    glVertex3sv(v[2]);
    glVertex3sv(v[1]);
    glVertex3sv(v[3]);
  }
  glEnd();
  flat_lines_off();
  glPopMatrix();
  return 1;
}

int draw_disjoint_lines(int n, const int16_t (*verts)[3], uint32_t color) {
  if (n < 2 || !verts) return 1;
  glPushMatrix();
  glScalef(kScale, kScale, kScale);
  glColor4ubv(rgba(color));
  flat_lines_on();
  glBegin(GL_LINES);
  // Vertices are used in pairs, and an odd one at the end is left out: 5 vertices give 2 lines.
  for (int i = 0; i + 1 < n; i += 2) {
    glVertex3sv(verts[i]);
    glVertex3sv(verts[i + 1]);
  }
  glEnd();
  flat_lines_off();
  glPopMatrix();
  return 1;
}

int draw_polylines(int n, const int16_t (*verts)[3], uint32_t color) {
  if (n <= 0 || !verts) return 1;
  glPushMatrix();
  glScalef(kScale, kScale, kScale);
  glColor4ubv(rgba(color));
  flat_lines_on();
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < n; i++) glVertex3sv(verts[i]);
  glEnd();
  flat_lines_off();
  glPopMatrix();
  return 1;
}

int draw_colored_polylines(int n, const int16_t (*verts)[3], const uint8_t* color_indexes,
                           const uint32_t* color_table) {
  if (n <= 0 || !verts || !color_indexes || !color_table) return 1;
  glPushMatrix();
  glScalef(kScale, kScale, kScale);
  // Flat shading is not switched on here; under smooth shading the color runs from one vertex's
  // entry to the next along the line.
  colored_vertices(GL_LINE_STRIP, n, verts, color_indexes, color_table);
  glPopMatrix();
  return 1;
}

int draw_multi_lines(int n, const float (*verts)[3], uint32_t color) {
  if (n <= 0 || !verts) return 1;
  glColor4ubv(rgba(color));
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < n; i++) {
    // An x of exactly -999 is a pen-up mark, not a point: the strip ends and a new one begins, so
    // A, B, mark, C, D draws A-B and C-D. Marks in a row merely give empty strips.
    if (verts[i][0] == -999.0f) {
      glEnd();
      glBegin(GL_LINE_STRIP);
    } else {
      glVertex3fv(verts[i]);
    }
  }
  glEnd();
  return 1;
}

// Takes color and coordinates as they stand, without the scaling used for compressed vertices.
int polyline(const float (*verts)[3], int n) {
  if (n <= 0 || !verts) return 1;
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < n; i++) glVertex3fv(verts[i]);
  glEnd();
  return 1;
}

int disjointpolyline(const float (*verts)[3], int n) {
  if (n < 2 || !verts) return 1;
  flat_lines_on();
  glBegin(GL_LINES);
  for (int i = 0; i + 1 < n; i += 2) {
    glVertex3fv(verts[i]);
    glVertex3fv(verts[i + 1]);
  }
  glEnd();
  flat_lines_off();
  return 1;
}

int polyline2d(const int16_t (*verts)[2], int n) {
  if (n <= 0 || !verts) return 1;
  // Callers count y down from the top edge while GL counts up from the bottom: at height 600, y =
  // 50 becomes 550.
  int h = win_height();
  flat_lines_on();
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < n; i++) glVertex2i(verts[i][0], h - verts[i][1]);
  glEnd();
  flat_lines_off();
  return 1;
}

int draw_text(int xpos, int ypos, const char* str) {
  // Without a context or font nothing is drawn, and 0 tells the caller so.
  if (!str || !current_ctx || current_ctx->FontBase == 0) return 0;
  // The raster position takes over the color current at this moment, so the color must be set
  // before the call. A start point outside the view makes the position invalid, and then the whole
  // string is missing.
  glRasterPos2i(xpos, win_height() - ypos);
  // Each byte of the string is added to this base to find its glyph's list: 'A' runs list FontBase
  // + 65.
  glListBase(static_cast<GLuint>(current_ctx->FontBase));
  glCallLists(static_cast<GLsizei>(strlen(str)), GL_UNSIGNED_BYTE, str);
  return 1;
}

int text_width(const char* str) {
  // 0 stands for "cannot be measured" as well as for an empty string; probe_column falls back on a
  // fixed width for it.
  if (!str || !current_ctx || !current_ctx->FontStruct) return 0;
  XCharStruct overall;
  int dir, ascent, descent;
  // Measured from the font data already loaded, without GL.
  XTextExtents(static_cast<XFontStruct*>(current_ctx->FontStruct), str,
               static_cast<int>(strlen(str)), &dir, &ascent, &descent, &overall);
  return overall.width;
}

int draw_cursor(int style, float x, float y, float z, uint32_t color) {
  // Fetched first, so that a failure leaves color and matrix untouched.
  cursor_lists* lists = cursor_lists_for_current();
  if (!lists) return 0;
  set_color(color);
  glPushMatrix();
  // The lists are built around the origin and hold no color, so moving the matrix and setting the
  // color beforehand is enough to reuse them.
  glTranslatef(x, y, z);
  glCallList(style ? lists->ribbon : lists->line);
  glPopMatrix();
  return 1;
}

int begin_object() {
  GLuint list = glGenLists(1);
  // With 0 no list has been opened, so there is nothing for end_object to close.
  if (list == 0) return 0;
  // Draws while recording, so the object already appears in the frame that creates it. Lists
  // cannot be nested: end_object has to come before the next begin_object.
  glNewList(list, GL_COMPILE_AND_EXECUTE);
  return static_cast<int>(list);
}

void end_object() { glEndList(); }

void call_object(int list) { glCallList(static_cast<GLuint>(list)); }

void delete_object(int list) { glDeleteLists(static_cast<GLuint>(list), 1); }

XImage* mesa_read_image() {
  if (!current_ctx || !GfxDpy) return nullptr;
  int w = current_ctx->WinWidth, h = current_ctx->WinHeight;
  if (w <= 0 || h <= 0) return nullptr;
  // Four bytes a pixel, multiplied as size_t so that a large window does not overflow an int.
  size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4u;
  // malloc is needed because XDestroyImage later releases the pixels with free, together with the
  // image.
  char* data = static_cast<char*>(malloc(bytes));
  if (!data) return nullptr;
  Visual* visual = GfxVisual ? GfxVisual : DefaultVisual(GfxDpy, GfxScr);
  XImage* image = XCreateImage(GfxDpy, visual, 24, ZPixmap, 0, data, static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 32, w * 4);
  if (!image) {
    // The image takes over the buffer only when it is created, so on failure it is still ours to
    // release.
    free(data);
    return nullptr;
  }
  // The two pushes save the packing settings and the read buffer, both changed below.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPushAttrib(GL_PIXEL_MODE_BIT);
  // Rows of w * 4 bytes follow each other without gaps, matching the bytes per line given to
  // XCreateImage.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadBuffer(GL_BACK);
  // GL delivers the bottom row first and the bytes as R, G, B, A. mesa_draw_image expects this
  // layout, so the image is meant for going back through GL.
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, data);
  glPopAttrib();
  glPopClientAttrib();
  return image;
}

int mesa_draw_image(XImage* image) {
  if (!image || !image->data || !current_ctx) return 0;
  int w = current_ctx->WinWidth, h = current_ctx->WinHeight;
  // A frame saved at another window size would overrun or misplace the buffer.
  if (image->width != w || image->height != h || image->bytes_per_line != w * 4) return 0;

  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_TRANSFORM_BIT |
               GL_CURRENT_BIT);
  // Drawn pixels pass through the same per-fragment steps as other primitives, so whatever could
  // reject or change them is switched off to bring the saved colors back unchanged.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_FOG);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_DITHER);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit per pixel with the origin at the lower left, so raster position (0, 0) is the corner
  // where the saved first row belongs.
  glOrtho(0.0, w, 0.0, h, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDrawBuffer(GL_BACK);
  glRasterPos2i(0, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, image->data);
  // The attribute stack does not hold matrices, so both are popped by hand, each in its own matrix
  // mode. glPopAttrib then brings back the mode the caller had.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
  glPopClientAttrib();
  return 1;
}
