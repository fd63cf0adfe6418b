// The settings script: everything a user has set up in a context, written
// as one script command per line, every command addressing its context as
// $ctx.
//
// The file is read back by the script interpreter, so what is written must
// survive its word splitting: a double quote can never be part of a word,
// a line ends at a newline and is read 999 characters at a time, a word that
// begins with '$' is a variable substitution, and an empty quoted word is no
// word at all. Variables are written by name so that the file still applies
// when numbers differ; a name that would not find its own variable again
// (empty, digit-led, '$'-led, holding a quote or a newline, or shared with an
// earlier variable) is written as the variable's number instead. Texts
// (labels, expressions, new names) have quotes turned into apostrophes and
// newlines into blanks, and a leading '$' is kept off the word's start by a
// blank; an empty label, which no command line can carry, is left out.
//
// Other read-back rules honoured here:
//  - Labels are written oldest first, so that making them again in file
//    order rebuilds the list newest first as it was.
//  - A color fraction is written %5.3f; the reader cuts x 255 toward zero, so
//    where the rounded text would come back one step low, the middle of the
//    channel's step is written instead.
//  - A color table's four curve parameters are written %.3f; when the table
//    would not be rebuilt exactly from those rounded values (or it was edited
//    by hand), its 256 entries follow.
//  - Numbers are written "%g"; one whose six digits would read back as
//    another float is written with the nine digits a float needs.
//  - After the trajectories, the trajectory settings in force are written
//    again when they differ from those of the last trajectory.
//  - The topography's coloring variable is written by name like every
//    other variable, an external-function variable by the name of the
//    program that computed it (which the variable's own name may cut short
//    or set apart with apostrophes).
//  - After the topography's coloring variable the file says what is shown:
//    every display mode, and every graphic switched on with the make line of
//    its kind, so that the picture comes back with the settings. Files
//    without these lines still run; they show nothing more than they set.
//
// Numbers are formatted in the C locale. The file is written under a
// temporary name beside the target and renamed over it once it is complete,
// so a failed save never leaves a half-written settings file behind.
#include "api/settings.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/labels.h"
#include "api/redraw.h"
#include "api/vars.h"
#include "api/view.h"
#include "engine/context.h"

namespace {

// The C locale for number text, made once.
locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Makes the C locale current for this thread while it lives.
class CLocaleScope {
 public:
  CLocaleScope() : old_(c_locale() ? uselocale(c_locale()) : static_cast<locale_t>(nullptr)) {}
  ~CLocaleScope() {
    if (old_) uselocale(old_);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t old_;
};

// Longest line the interpreter reads whole (without its newline).
constexpr size_t MAX_LINE = 999;

class Writer {
 public:
  explicit Writer(int ctx) : ctx_(ctx) {}

  void put(const char* s) { out_ += s; }
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buf) {
      out_ += buf;
      return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, format);
    std::vsnprintf(big.data(), big.size(), format, ap);
    va_end(ap);
    big.resize(static_cast<size_t>(n));
    out_ += big;
  }
  const std::string& text() const { return out_; }
  int ctx() const { return ctx_; }

 private:
  int ctx_;
  std::string out_;
};

std::string var_name(int ctx, int var) {
  char name[64] = "";
  if (talvor_get_var_name(ctx, var, name, sizeof name) != TALVOR_OK) return "";
  return name;
}

// The word that names variable var to the script's variable look-up: its
// name when the look-up finds this variable by it, else its number.
std::string var_word(int ctx, int var, int numvars) {
  std::string name = var_name(ctx, var);
  bool usable = !name.empty() && !(name[0] >= '0' && name[0] <= '9') && name[0] != '$' &&
                name.find_first_of("\"\n") == std::string::npos;
  for (int i = 0; usable && i < var && i < numvars; i++)
    if (var_name(ctx, i) == name) usable = false;
  return usable ? name : std::to_string(var);
}

// The function an external-function variable was computed by: the program
// name kept with the variable when it was computed, else (a variable read
// from a binary settings file) its name without the apostrophes that kept it
// apart from variables of the same name. Running the function by that name
// computes the variable again, and the apostrophes come back as they were
// made.
std::string function_name(int ctx, int var) {
  const talvor_context* c = talvor::api::context_at(ctx);
  if (c && var >= 0 && var < MAXVARS && c->ExprText[var][0] != '\0')
    return std::string(c->ExprText[var], strnlen(c->ExprText[var], sizeof c->ExprText[var]));
  std::string name = var_name(ctx, var);
  while (name.size() > 1 && name.back() == '\'') name.pop_back();
  return name;
}

// A text as one quoted word that reads back as nearly the same text: quotes
// become apostrophes, newlines blanks, and a leading '$' gets a blank before
// it (no quoted word can hold a quote, and a '$'-led word is a substitution).
std::string quoted_text(const std::string& text) {
  std::string t = text;
  for (char& c : t) {
    if (c == '"')
      c = '\'';
    else if (c == '\n')
      c = ' ';
  }
  if (!t.empty() && t[0] == '$') t.insert(t.begin(), ' ');
  return t;
}

// What the script's color command makes of a fraction given as text.
uint32_t channel_read_back(const char* text) {
  float f = static_cast<float>(strtod_l(text, nullptr, c_locale()));
  if (!(f > 0.0f)) return 0;
  if (f >= 1.0f) return 255;
  return static_cast<uint32_t>(f * 255.0f);
}

// One channel fraction as "%5.3f" text that the color command turns back
// into the same byte.
std::string channel_text(float fraction) {
  long b = std::lround(fraction * 255.0f);
  if (b < 0) b = 0;
  if (b > 255) b = 255;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5.3f", static_cast<double>(fraction));
  if (channel_read_back(buf) != static_cast<uint32_t>(b))
    std::snprintf(buf, sizeof buf, "%5.3f", (static_cast<double>(b) + 0.5) / 255.0);
  return buf;
}

// " r g b a\n" of a color for the set-color lines.
void put_color(Writer& w, int type, int number) {
  float r = 0, g = 0, b = 0, a = 0;
  if (talvor_get_color(w.ctx(), type, number, &r, &g, &b, &a) != TALVOR_OK) {
    w.put(" 0.000 0.000 0.000 0.000\n");
    return;
  }
  w.printf(" %s %s %s %s\n", channel_text(r).c_str(), channel_text(g).c_str(),
           channel_text(b).c_str(), channel_text(a).c_str());
}

// A number as "%g" text, or with all nine digits a float needs where the
// six of "%g" would read back as another float.
std::string num(float v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  if (std::isfinite(v) && static_cast<float>(strtod_l(buf, nullptr, c_locale())) != v)
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

void write_labels(Writer& w) {
  // Count them, then write the oldest first.
  int count = 0;
  char text[LABEL_MAX_CHARS + 1];
  int x = 0, y = 0;
  while (talvor_get_label(w.ctx(), count + 1, &x, &y, text, sizeof text) == TALVOR_OK) ++count;
  for (int n = count; n >= 1; n--) {
    if (talvor_get_label(w.ctx(), n, &x, &y, text, sizeof text) != TALVOR_OK) continue;
    std::string t = quoted_text(text);
    if (t.empty()) continue;
    char head[96];
    std::snprintf(head, sizeof head, "talvor_make_label $ctx %d %d \"", x, y);
    // The whole line must fit what the interpreter reads as one line.
    size_t room = MAX_LINE - std::strlen(head) - 1;
    if (t.size() > room) t.resize(room);
    w.put(head);
    w.put(t.c_str());
    w.put("\"\n");
  }
}

void write_derived(Writer& w, int numvars) {
  const int ctx = w.ctx();
  for (int v = 0; v < numvars; v++) {
    int type = 0;
    if (talvor_get_var_type(ctx, v, &type) != TALVOR_OK) continue;
    if (type == TALVOR_CLONE) {
      int source = -1;
      if (talvor_get_var_info(ctx, v, &source, sizeof source) != TALVOR_OK) continue;
      w.printf("talvor_make_clone_variable $ctx \"%s\" \"%s\"\n",
               quoted_text(var_name(ctx, v)).c_str(), var_word(ctx, source, numvars).c_str());
    } else if (type == TALVOR_EXT_FUNC) {
      w.printf("talvor_compute_ext_func $ctx \"%s\"\n",
               quoted_text(function_name(ctx, v)).c_str());
    } else if (type == TALVOR_EXPRESSION) {
      char expr[512] = "";
      if (talvor_get_var_info(ctx, v, expr, sizeof expr) != TALVOR_OK) continue;
      w.printf("talvor_make_expr_var $ctx \"%s\"\n", quoted_text(expr).c_str());
    }
  }
}

void write_graphics(Writer& w, int numvars) {
  const int ctx = w.ctx();
  w.put("\n#Isosurfaces\n");
  for (int v = 0; v < numvars; v++) {
    float level = 0, mn = 0, mx = 0;
    if (talvor_get_isosurface(ctx, v, &level) != TALVOR_OK) continue;
    if (talvor_get_var_range(ctx, v, &mn, &mx) != TALVOR_OK) continue;
    if (level == mn) continue;
    const std::string name = var_word(ctx, v, numvars);
    w.printf("talvor_set_isosurface $ctx \"%s\" %s\n", name.c_str(), num(level).c_str());
    int cv = -1;
    if (talvor_get_isosurface_color_var(ctx, v, &cv) == TALVOR_OK && cv >= 0 && cv < numvars)
      w.printf("talvor_set_isosurface_color_var $ctx \"%s\" \"%s\"\n", name.c_str(),
               var_word(ctx, cv, numvars).c_str());
    w.printf("talvor_make_isosurface $ctx TALVOR_ALL_TIMES \"%s\" 0\n", name.c_str());
  }

  w.put("\n#Horizontal contour slices\n");
  for (int v = 0; v < numvars; v++) {
    float i = 0, lo = 0, hi = 0, lev = 0;
    if (talvor_get_hslice(ctx, v, &i, &lo, &hi, &lev) != TALVOR_OK) continue;
    w.printf("talvor_set_hslice $ctx \"%s\" %s %s %s %s\n", var_word(ctx, v, numvars).c_str(),
             num(i).c_str(), num(lo).c_str(), num(hi).c_str(), num(lev).c_str());
  }
  w.put("\n#Vertical contour slices\n");
  for (int v = 0; v < numvars; v++) {
    float i = 0, lo = 0, hi = 0, r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (talvor_get_vslice(ctx, v, &i, &lo, &hi, &r1, &c1, &r2, &c2) != TALVOR_OK) continue;
    w.printf("talvor_set_vslice $ctx \"%s\" %s %s %s  %s %s  %s %s\n",
             var_word(ctx, v, numvars).c_str(), num(i).c_str(), num(lo).c_str(), num(hi).c_str(),
             num(r1).c_str(), num(c1).c_str(), num(r2).c_str(), num(c2).c_str());
  }
  w.put("\n#Horizontal colored slices\n");
  for (int v = 0; v < numvars; v++) {
    float lev = 0;
    if (talvor_get_chslice(ctx, v, &lev) != TALVOR_OK) continue;
    w.printf("talvor_set_chslice $ctx \"%s\" %s\n", var_word(ctx, v, numvars).c_str(),
             num(lev).c_str());
  }
  w.put("\n#Vertical colored slices\n");
  for (int v = 0; v < numvars; v++) {
    float r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (talvor_get_cvslice(ctx, v, &r1, &c1, &r2, &c2) != TALVOR_OK) continue;
    w.printf("talvor_set_cvslice $ctx \"%s\" %s %s %s %s\n", var_word(ctx, v, numvars).c_str(),
             num(r1).c_str(), num(c1).c_str(), num(r2).c_str(), num(c2).c_str());
  }

  w.put("\n#Horizontal wind vector slices\n");
  for (int s = 0; s < 2; s++) {
    float den = 0, sc = 0, lev = 0;
    if (talvor_get_hwindslice(ctx, s, &den, &sc, &lev) != TALVOR_OK) continue;
    w.printf("talvor_set_hwindslice $ctx %d  %s %s %s\n", s, num(den).c_str(), num(sc).c_str(),
             num(lev).c_str());
  }
  w.put("\n#Vertical wind vector slices\n");
  for (int s = 0; s < 2; s++) {
    float den = 0, sc = 0, r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (talvor_get_vwindslice(ctx, s, &den, &sc, &r1, &c1, &r2, &c2) != TALVOR_OK) continue;
    w.printf("talvor_set_vwindslice $ctx %d  %s %s  %s %s %s %s\n", s, num(den).c_str(),
             num(sc).c_str(), num(r1).c_str(), num(c1).c_str(), num(r2).c_str(), num(c2).c_str());
  }
  w.put("\n#Horizontal stream slices\n");
  for (int s = 0; s < 2; s++) {
    float den = 0, lev = 0;
    if (talvor_get_hstreamslice(ctx, s, &den, &lev) != TALVOR_OK) continue;
    w.printf("talvor_set_hstreamslice $ctx %d  %s %s\n", s, num(den).c_str(), num(lev).c_str());
  }
  w.put("\n#Vertical stream slices\n");
  for (int s = 0; s < 2; s++) {
    float den = 0, r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (talvor_get_vstreamslice(ctx, s, &den, &r1, &c1, &r2, &c2) != TALVOR_OK) continue;
    w.printf("talvor_set_vstreamslice $ctx %d  %s %s %s %s %s\n", s, num(den).c_str(),
             num(r1).c_str(), num(c1).c_str(), num(r2).c_str(), num(c2).c_str());
  }
}

void write_trajectories(Writer& w) {
  const int ctx = w.ctx();
  w.put("\n#Trajectories\n");
  const int count = talvor_get_num_traj(ctx);
  bool have_set = false;
  float last_step = 0, last_length = 0;
  int last_ribbon = 0;
  for (int n = 0; n < count; n++) {
    float row = 0, col = 0, lev = 0, step = 0, length = 0;
    int t = 0, set = 0, ribbon = 0;
    if (talvor_get_traj_info(ctx, n, &row, &col, &lev, &t, &step, &length, &set, &ribbon) !=
        TALVOR_OK)
      continue;
    if (!have_set || step != last_step || length != last_length || ribbon != last_ribbon) {
      w.printf("talvor_set_traj $ctx %s %s %d\n", num(step).c_str(), num(length).c_str(), ribbon);
      have_set = true;
      last_step = step;
      last_length = length;
      last_ribbon = ribbon;
    }
    w.printf("talvor_make_traj $ctx %s %s %s %d %d\n", num(row).c_str(), num(col).c_str(),
             num(lev).c_str(), t, set);
  }
  // Making the trajectories again leaves the last one's settings in force;
  // give back the ones the user had.
  float step = 0, length = 0;
  int ribbon = 0;
  if (have_set && talvor_get_traj(ctx, &step, &length, &ribbon) == TALVOR_OK &&
      (step != last_step || length != last_length || ribbon != last_ribbon))
    w.printf("talvor_set_traj $ctx %s %s %d\n", num(step).c_str(), num(length).c_str(), ribbon);
}

void write_colors(Writer& w, int numvars) {
  const int ctx = w.ctx();
  static const struct {
    const char* title;
    const char* word;
    int type;
  } per_var[] = {
      {"\n#Isosurface colors\n", "TALVOR_ISOSURF", TALVOR_ISOSURF},
      {"\n#Horizontal contour slice colors\n", "TALVOR_HSLICE", TALVOR_HSLICE},
      {"\n#Vertical contour slice colors\n", "TALVOR_VSLICE", TALVOR_VSLICE},
      {"\n#Horizontal colored slice tickmark colors\n", "TALVOR_CHSLICE", TALVOR_CHSLICE},
      {"\n#Vertical colored slice tickmark colors\n", "TALVOR_CVSLICE", TALVOR_CVSLICE},
  };
  for (const auto& k : per_var) {
    w.put(k.title);
    for (int v = 0; v < numvars; v++) {
      w.printf("talvor_set_color $ctx %s \"%s\"", k.word, var_word(ctx, v, numvars).c_str());
      put_color(w, k.type, v);
    }
  }
  static const struct {
    const char* title;
    const char* word;
    int type;
  } per_set[] = {
      {"\n#Horizontal wind slice colors\n", "TALVOR_HWIND", TALVOR_HWIND},
      {"\n#Vertical wind slice colors\n", "TALVOR_VWIND", TALVOR_VWIND},
      {"\n#Horizontal stream slice colors\n", "TALVOR_HSTREAM", TALVOR_HSTREAM},
      {"\n#Vertical stream slice colors\n", "TALVOR_VSTREAM", TALVOR_VSTREAM},
  };
  for (const auto& k : per_set) {
    w.put(k.title);
    for (int s = 0; s < 2; s++) {
      w.printf("talvor_set_color $ctx %s %d", k.word, s);
      put_color(w, k.type, s);
    }
  }
  w.put("\n#Trajectory colors\n");
  for (int s = 0; s < 8; s++) {
    w.printf("talvor_set_color $ctx TALVOR_TRAJ %d", s);
    put_color(w, TALVOR_TRAJ, s);
    int cv = -1;
    if (talvor_get_trajectory_color_var(ctx, s, &cv) == TALVOR_OK && cv >= 0 && cv < numvars)
      w.printf("talvor_set_trajectory_color_var $ctx %d \"%s\"\n", s,
               var_word(ctx, cv, numvars).c_str());
  }
}

// True when setting the four parameters from their "%.3f" texts rebuilds
// exactly this table.
bool rebuilt_from_text(const uint32_t* table, const float* params, const char* const texts[4]) {
  float p[7];
  std::memcpy(p, params, sizeof p);
  for (int i = 0; i < 4; i++) p[i] = static_cast<float>(strtod_l(texts[i], nullptr, c_locale()));
  for (int i = 0; i < 4; i++)
    if (!std::isfinite(p[i])) return false;
  if (p[3] != -1.0f && !(p[3] >= 0.0f && p[3] <= 255.0f)) return false;
  uint32_t scratch[256];
  std::memcpy(scratch, table, sizeof scratch);
  talvor_color_table_recompute(scratch, 256, p, 1, 1);
  return std::memcmp(scratch, table, 255 * sizeof(uint32_t)) == 0;
}

void write_table_entries(Writer& w, const char* word, const std::string& name,
                         const uint32_t* table) {
  for (int i = 0; i < 256; i++) {
    const uint32_t c = table[i];
    w.printf("talvor_set_color_table_entry $ctx %s \"%s\" %d %d %d %d %d\n", word, name.c_str(), i,
             static_cast<int>(c & 0xffu), static_cast<int>((c >> 8) & 0xffu),
             static_cast<int>((c >> 16) & 0xffu), static_cast<int>(c >> 24));
  }
  w.put("\n");
}

void write_table(Writer& w, const char* word, int type, int var, int numvars) {
  const int ctx = w.ctx();
  float params[7];
  const int edited = get_colorbar_params(ctx, type, var, params);
  uint32_t* table = nullptr;
  if (edited < 0 || talvor_get_color_table_address(ctx, type, var, &table) != TALVOR_OK || !table)
    return;
  char text[4][48];
  const char* texts[4];
  for (int i = 0; i < 4; i++) {
    std::snprintf(text[i], sizeof text[i], "%.3f", static_cast<double>(params[i]));
    texts[i] = text[i];
  }
  const std::string name = var_word(ctx, var, numvars);
  w.printf("talvor_set_color_table_params $ctx %s \"%s\" %s %s %s %s\n", word, name.c_str(),
           texts[0], texts[1], texts[2], texts[3]);
  if (edited == 1 || !rebuilt_from_text(table, params, texts))
    write_table_entries(w, word, name, table);
}

void write_tables(Writer& w, int numvars) {
  const int ctx = w.ctx();
  static const struct {
    const char* title;
    const char* word;
    int type;
  } kinds[] = {
      {"\n#Isosurface color tables\n", "TALVOR_ISOSURF", TALVOR_ISOSURF},
      {"\n#Horizontal color slice color tables\n", "TALVOR_CHSLICE", TALVOR_CHSLICE},
      {"\n#Vertical color slice color tables\n", "TALVOR_CVSLICE", TALVOR_CVSLICE},
      {"\n#Volume color tables\n", "TALVOR_VOLUME", TALVOR_VOLUME},
      {"\n#Trajectory color tables\n", "TALVOR_TRAJ", TALVOR_TRAJ},
  };
  for (const auto& k : kinds) {
    w.put(k.title);
    for (int v = 0; v < numvars; v++) write_table(w, k.word, k.type, v, numvars);
  }
  w.put("\n#Topography color tables\n");
  uint32_t* height = nullptr;
  if (talvor_get_color_table_address(ctx, TALVOR_TOPO, -1, &height) == TALVOR_OK && height) {
    w.put("talvor_set_color_table_params $ctx TALVOR_TOPO \"-1\" 0.000 0.000 0.000 0.000\n");
    write_table_entries(w, "TALVOR_TOPO", "-1", height);
  }
  for (int v = 0; v < numvars; v++) write_table(w, "TALVOR_TOPO", TALVOR_TOPO, v, numvars);
}

// What is shown: the display modes, then every graphic that is switched on,
// with the make line of each kind that is computed, so that running the file
// gives back the picture as well as the settings. (Graphics start switched
// off, so those that are off need no line; trajectory sets are the
// exception.)
void write_shown(Writer& w, int numvars) {
  const int ctx = w.ctx();
  static const struct {
    const char* word;
    int what;
  } modes[] = {{"TALVOR_BOX", TALVOR_BOX},
               {"TALVOR_CLOCK", TALVOR_CLOCK},
               {"TALVOR_MAP", TALVOR_MAP},
               {"TALVOR_TOPO", TALVOR_TOPO},
               {"TALVOR_TEXTURE", TALVOR_TEXTURE},
               {"TALVOR_LEGENDS", TALVOR_LEGENDS},
               {"TALVOR_CONTOUR_NUMBERS", TALVOR_CONTOUR_NUMBERS},
               {"TALVOR_GRID_COORDS", TALVOR_GRID_COORDS},
               {"TALVOR_INFO", TALVOR_INFO},
               {"TALVOR_PROBE", TALVOR_PROBE},
               {"TALVOR_CURSOR", TALVOR_CURSOR},
               {"TALVOR_DEPTHCUE", TALVOR_DEPTHCUE},
               {"TALVOR_JULIAN", TALVOR_JULIAN},
               {"TALVOR_BARBS", TALVOR_BARBS}};
  w.put("\n#Display modes\n");
  for (const auto& m : modes) {
    const int on = talvor_graphics_mode(ctx, m.what, TALVOR_GET);
    if (on < 0) continue;
    w.printf("talvor_graphics_mode $ctx %s %s\n", m.word, on ? "TALVOR_ON" : "TALVOR_OFF");
  }

  w.put("\n#Shown graphics\n");
  static const struct {
    const char* word;
    int type;
    const char* make;  // null: made elsewhere (the volume at drawing)
  } per_var[] = {{"TALVOR_ISOSURF", TALVOR_ISOSURF, "talvor_make_isosurface"},
                 {"TALVOR_HSLICE", TALVOR_HSLICE, "talvor_make_hslice"},
                 {"TALVOR_VSLICE", TALVOR_VSLICE, "talvor_make_vslice"},
                 {"TALVOR_CHSLICE", TALVOR_CHSLICE, "talvor_make_chslice"},
                 {"TALVOR_CVSLICE", TALVOR_CVSLICE, "talvor_make_cvslice"},
                 {"TALVOR_VOLUME", TALVOR_VOLUME, nullptr}};
  for (int v = 0; v < numvars; v++) {
    const std::string name = var_word(ctx, v, numvars);
    for (const auto& k : per_var) {
      if (talvor_enable_graphics(ctx, k.type, v, TALVOR_GET) != 1) continue;
      w.printf("talvor_enable_graphics $ctx %s \"%s\" TALVOR_ON\n", k.word, name.c_str());
      if (k.make) w.printf("%s $ctx TALVOR_ALL_TIMES \"%s\" 0\n", k.make, name.c_str());
    }
  }
  static const struct {
    const char* word;
    int type;
    const char* make;
  } per_set[] = {{"TALVOR_HWIND", TALVOR_HWIND, "talvor_make_hwindslice"},
                 {"TALVOR_VWIND", TALVOR_VWIND, "talvor_make_vwindslice"},
                 {"TALVOR_HSTREAM", TALVOR_HSTREAM, "talvor_make_hstreamslice"},
                 {"TALVOR_VSTREAM", TALVOR_VSTREAM, "talvor_make_vstreamslice"}};
  for (const auto& k : per_set)
    for (int s = 0; s < 2; s++) {
      if (talvor_enable_graphics(ctx, k.type, s, TALVOR_GET) != 1) continue;
      w.printf("talvor_enable_graphics $ctx %s %d TALVOR_ON\n", k.word, s);
      w.printf("%s $ctx TALVOR_ALL_TIMES %d 0\n", k.make, s);
    }
  // Trajectory set 0 is shown from the start: every set's state is written.
  for (int s = 0; s < 8; s++) {
    const int on = talvor_enable_graphics(ctx, TALVOR_TRAJ, s, TALVOR_GET);
    if (on >= 0)
      w.printf("talvor_enable_graphics $ctx TALVOR_TRAJ %d %s\n", s, on ? "TALVOR_ON" : "TALVOR_OFF");
  }
}

// Writes the whole text to a fresh file beside the target, then renames it
// over the target. TALVOR_OK, TALVOR_BAD_VALUE or TALVOR_FAIL.
int write_file(const char* file, const std::string& text) {
  struct stat st {};
  const bool exists = lstat(file, &st) == 0;
  // Only an ordinary file (or none) is replaced by renaming; a link or a
  // device is written through as it is.
  const bool replace = !exists || S_ISREG(st.st_mode);
  std::string tmp;
  int fd = -1;
  if (replace) {
    std::string path = file;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    tmp = dir + "." + base + ".XXXXXX";
    fd = mkstemp(tmp.data());
    if (fd < 0 && errno == ENOENT) return TALVOR_BAD_VALUE;  // no such directory
    if (fd >= 0) {
      mode_t mode;
      if (exists) {
        mode = st.st_mode & 07777;
      } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
      }
      fchmod(fd, mode);
    }
  }
  const bool renaming = fd >= 0;
  if (!renaming) {
    fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return TALVOR_BAD_VALUE;
  }
  bool ok = true;
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (renaming && ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (renaming) {
    if (ok && rename(tmp.c_str(), file) != 0) ok = false;
    if (!ok) unlink(tmp.c_str());
  }
  return ok ? TALVOR_OK : TALVOR_FAIL;
}

}  // namespace

int get_colorbar_params(int index, int type, int var, float* params) {
  float* own = nullptr;
  if (int rc = talvor_get_color_table_params(index, type, var, &own); rc != TALVOR_OK) return rc;
  uint32_t* table = nullptr;
  if (int rc = talvor_get_color_table_address(index, type, var, &table); rc != TALVOR_OK) return rc;
  if (!own || !table || !params) return TALVOR_BAD_VALUE;
  std::memcpy(params, own, 7 * sizeof(float));
  uint32_t scratch[256];
  std::memcpy(scratch, table, sizeof scratch);
  talvor_color_table_recompute(scratch, 256, params, 1, 1);
  return std::memcmp(scratch, table, 255 * sizeof(uint32_t)) != 0 ? 1 : 0;
}

int tcl_save(int index, const char* file) {
  if (!talvor::api::context_check(index, "tcl_save")) return TALVOR_BAD_CONTEXT;
  int numtimes = 0, numvars = 0;
  if (int rc = talvor_get_numtimes(index, &numtimes); rc != TALVOR_OK) return rc;
  if (int rc = talvor_get_numvars(index, &numvars); rc != TALVOR_OK) return rc;
  if (!file || !file[0]) return TALVOR_BAD_VALUE;
  if (numvars < 0) numvars = 0;
  if (numvars > MAXVARS) numvars = MAXVARS;

  CLocaleScope c_numbers;
  Writer w(index);
  w.put("#Talvor 4.2 Tcl save file\n\n");
  w.put("\n#Box color\n");
  w.put("talvor_set_color $ctx TALVOR_BOX 0");
  put_color(w, TALVOR_BOX, 0);
  w.put("\n#Map color\n");
  w.put("talvor_set_color $ctx TALVOR_MAP 0");
  put_color(w, TALVOR_MAP, 0);
  w.put("\n#Background color\n");
  w.put("talvor_set_color $ctx TALVOR_BACKGROUND 0");
  put_color(w, TALVOR_BACKGROUND, 0);

  w.put("\n#Text labels\n");
  write_labels(w);

  w.put("\n#Viewing matrix\n");
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  talvor_get_matrix(index, m);
  w.put("talvor_set_matrix $ctx {");
  for (float v : m) w.printf(" %s", num(v).c_str());
  w.put(" }\n");

  w.put("\n#Camera\n");
  int persp = 0;
  float front = 0, zoom = 1;
  talvor_get_camera(index, &persp, &front, &zoom);
  w.printf("talvor_set_camera $ctx %d %s %s\n", persp, num(front).c_str(), num(zoom).c_str());

  w.put("\n#Cloned or computed variables\n");
  write_derived(w, numvars);
  write_graphics(w, numvars);
  write_trajectories(w);
  write_colors(w, numvars);
  write_tables(w, numvars);

  w.put("\n");
  int topo = -1;
  talvor_get_topo_color_var(index, &topo);
  if (topo >= 0 && topo < numvars)
    w.printf("talvor_set_topo_color_var $ctx \"%s\"\n", var_word(index, topo, numvars).c_str());
  else
    w.put("talvor_set_topo_color_var $ctx -1\n");
  write_shown(w, numvars);
  w.put("\ntalvor_draw_frame $ctx\n");

  return write_file(file, w.text());
}
