// grdcalc: the calculator for KBDF grid files. One run performs one command,
// the first three characters of the first positional argument, on the file
// named by -KBDFF (default the current file, 1):
//
//   LIS [lo [hi]]                    list the directory entries (all slots
//                                    with no number)
//   DEL [lo [hi]]                    free slots (their values stay)
//   INF [lo [hi]]                    statistics of grids (all slots with no
//                                    number)
//   GET [src [lo [hi [dst [first]]]]] copy grids lo..hi of file src into
//                                    consecutive slots of file dst
//   COP [g1 [g2]] [-NAME n]          copy grid g1 into slot g2
//   MAK g1 SPD|SUB|SUBL|FIL ...      speed of g1 and g2 (-V g2, default g1 +
//                                    1); g1 - n or ln(g1 / n) (MAK g1 SUB n);
//                                    g1 with levels k1..k2 filled (MAK g1 FIL
//                                    value|MISS k1 k2); -NAME, -GRID slot
//   ADD g1 .. gn [-NAME n]           sum of 1 to 6 grids
//   RH q T P, THE T P [z], W omega T P [-GRID slot]
//                                    relative humidity, potential
//                                    temperature (z - theta for z not 0),
//                                    vertical velocity
//   LAG g [date [time [u [v]]]]      g shifted to the time by the motion
//   INT g date time [-LAG u v] [-SETDEL step count]
//                                    the pair of grids g, g + step, ...
//                                    that brackets the time, both shifted
//                                    to it and interpolated in time
//   AVE out g1 g2 [date [time]]      g1 and g2 interpolated in time, by
//                                    default at their midpoint
//
// A result slot g > 0 is overwritten; 0 takes the first free slot. A result
// carries the directory entry of one of its inputs (words 0 to 4 are the
// library's). The computations and their missing values are calc.h's.
//
// Work grids are sized from the grids read, so any grid a file holds can
// be computed. Inputs combined value by value must have the same rows,
// columns and levels. Every error prints its message, ends the command
// without writing anything and makes the run end with status 1; the
// closing "%s done" line follows every command.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/rules.h"
#include "sarvic/calc.h"
#include "sarvic/kbdf.h"

using namespace talvor::sarvic;

namespace {

constexpr int MAXADD = 6;

// The file every command works on (-KBDFF).
int File = 1;

void fail(std::string_view text, int v = 0) {
  cdest(text, v);
  set_exit_status(1);
}

int iyyddd(int days) { return iyyddd_(&days); }
int ihms(int seconds) { return ihms_(&seconds); }

std::string text4(int32_t word) { return std::string(reinterpret_cast<const char*>(&word), 4); }

void set_text(KbdfWords& e, int word, std::string_view text) {
  char b[4];
  rt::assign(b, 4, text);
  std::memcpy(&e[static_cast<size_t>(word)], b, 4);
}

// The name of a result: the first 4 characters of -NAME when given, else
// the given name.
void name_from_option(KbdfWords& e, std::string_view otherwise) {
  set_text(e, E_NAME, ckwp("NAME", 1, otherwise, 4));
}

std::span<const float> in(const KbdfGrid& g) { return g.values; }

bool same_shape(const KbdfGrid& a, const KbdfGrid& b) { return a.nr == b.nr && a.nc == b.nc && a.nl == b.nl; }

// Reads input grid g of the file: false after the message.
bool read_input(int g, KbdfGrid& grid) {
  if (kbdf_read_grid(File, g, grid) == 0) return true;
  if (!kbdf_report_damaged(File)) fail("GRID NOT FOUND ", g);
  return false;
}

// Inputs combined value by value: false after " ---GRIDS DONT MATCH.".
bool matching(std::initializer_list<const KbdfGrid*> grids) {
  for (const KbdfGrid* g : grids)
    if (!same_shape(*g, **grids.begin())) {
      fail(" ---GRIDS DONT MATCH.");
      return false;
    }
  return true;
}

// The put request for a result slot: g > 0 overwrites slot g, 0 asks for
// the first free one.
int put_request(int slot) { return talvor::saturate_cast<int>(-static_cast<double>(slot)); }

// Writes a result shaped like `shape` with its entry into file n at slot
// `slot`: the slot used, or 0 after " ---NO MORE ROOM IN GRID FILE.".
int write_grid(int n, int slot, std::span<const float> values, const KbdfGrid& shape, KbdfWords& entry) {
  const int where = put_request(slot);
  int used = 0;
  if (igpt3d_(&n, &where, values.data(), &shape.nr, &shape.nc, &shape.nl, entry.data(), &used) == 0) return used;
  fail(" ---NO MORE ROOM IN GRID FILE.");
  return 0;
}

int write_result(int slot, std::span<const float> values, const KbdfGrid& shape, KbdfWords& entry) {
  return write_grid(File, slot, values, shape, entry);
}

void report(std::string_view text, int slot) {
  if (slot > 0) cdest(text, slot);
}

// ---- Listings ----

// Opens file n for listing or copying: prints its banner and gives its
// number of slots, or -1 after the message.
int open_file(int n) {
  char name[8];
  if (igop3d_(&n, name, sizeof name) != 0) {
    fail(" GRIDFILE DOES NOT EXIST ", n);
    return -1;
  }
  if (kbdf_report_damaged(n)) return -1;
  KbdfWords h{};
  kbdf_read_header(n, h);
  cdest("3-D GRID FILE: " + rt::format_i(n, 5) + " **" + std::string(reinterpret_cast<const char*>(h.data()), 32) +
        "**");
  return h[H_SLOTS];
}

// Opens the file for a command on a range of slots: lo and hi from
// positional arguments 2 and 3, within 1 .. the file's slots (every slot
// when `all` and the command stands alone). The number of slots, or -1.
int open_range(bool all, int& lo, int& hi) {
  const int slots = open_file(File);
  if (slots < 0) return -1;
  if (all && nkwp(" ") <= 1) {
    lo = 1;
    hi = slots;
  } else {
    lo = ipp(2, 1);
    hi = ipp(3, lo);
    lo = std::max(std::min(lo, slots), 1);
    hi = std::min(hi, slots);
  }
  return slots;
}

void list() {
  int lo, hi;
  const int slots = open_range(true, lo, hi);
  if (slots < 0) return;
  ldest("MAXGRD", slots);
  ldest("LO/HI " + cfi(lo) + cfi(hi));
  for (int s = lo; s <= hi; s++) {
    KbdfWords e{};
    kbdf_read_entry(File, s, e);
    if (s == lo) {
      cdest("  #  YYDDD HHMMSS NAME  NR  NC  NL   LLNW     TOP        INC");
      cdest(" --- ----- ------ ----  --  --  -- --------  -----  -------------");
    }
    if (e[E_SIZE] <= 0) continue;
    auto tenths = [](int32_t w, float unit) { return rt::format_f(static_cast<float>(w) / unit, 4, 1); };
    cdest(rt::format_i(s, 4) + rt::format_i(e[E_DATE], 6) + rt::format_i(e[E_TIME], 7) + " " + text4(e[E_NAME]) +
          rt::format_i(e[E_ROWS], 4) + rt::format_i(e[E_COLUMNS], 4) + rt::format_i(e[E_LEVELS], 4) +
          rt::format_i(e[E_LAT] / 10000, 4) + "/" + rt::format_i(e[E_LON] / 10000, 4) +
          rt::format_i(e[E_TOP] / 1000, 5) + "   " + tenths(e[E_ROWINC], 10000.0f) + "/" +
          tenths(e[E_COLINC], 10000.0f) + "/" + tenths(e[E_LEVINC], 1000.0f));
  }
  cdest("  ---END OF LISTING");
}

void remove_grids() {
  int lo, hi;
  if (open_range(false, lo, hi) < 0) return;
  for (int s = lo; s <= hi; s++)
    if (kbdf_free_slot(File, s) < 0) return fail(" ---CANNOT WRITE GRID FILE, SLOT ", s);
  cdest("  ---DELETE DONE");
}

void statistics() {
  int lo, hi;
  if (open_range(true, lo, hi) < 0) return;
  cdest("  #  YYDDD HHMMSS NAME        MEAN +/- SD                 RANGE         MDATA");
  cdest(" --- ----- ------ ---- -------------------------  --------------------- -----");
  KbdfGrid g;
  for (int s = lo; s <= hi; s++) {
    if (kbdf_read_grid(File, s, g) != 0) continue;
    const GridStats st = calc_statistics(g.values);
    auto g10 = [](float x) { return rt::format_g(x, 10, 4); };
    cdest(" " + rt::format_i(s, 3) + rt::format_i(g.entry[E_DATE], 6) + rt::format_i(g.entry[E_TIME], 7) + " " +
          text4(g.entry[E_NAME]) + " " + g10(st.mean) + " +/- " + g10(st.deviation) + "  " + g10(st.min) + " " +
          g10(st.max) + " " + rt::format_i(st.missing, 5));
  }
  cdest("  ---END OF LISTING");
}

// ---- Copies ----

void get() {
  const int source = ipp(2, File);
  const int lo_given = ipp(3, 1);
  const int hi_given = ipp(4, lo_given);
  const int dest = ipp(5, source);
  int slot = ipp(6, 1);
  const int slots = open_file(source);
  if (slots < 0 || open_file(dest) < 0) return;
  const int lo = std::max(lo_given, 1), hi = std::min(hi_given, slots);
  KbdfGrid g;
  for (int s = lo; s <= hi; s++) {
    if (kbdf_read_grid(source, s, g) != 0) continue;
    const int used = write_grid(dest, slot, g.values, g, g.entry);
    if (used == 0) return;
    slot = used + 1;
  }
  cdest(" ---DONE");
}

void copy() {
  const int from = ipp(2, 1), to = ipp(3, 1);
  KbdfGrid a;
  if (!read_input(from, a)) return;
  name_from_option(a.entry, text4(a.entry[E_NAME]));
  report(" COPIED INTO GRID# ", write_result(to, in(a), a, a.entry));
}

// ---- Derived grids ----

void make() {
  const int g1 = ipp(2, 1);
  std::string option = cpp(3, "");
  option.resize(12, ' ');
  const std::string kind = option.substr(0, 3);
  const bool subtract = kind == "SUB";
  KbdfGrid a, b;
  if (!read_input(g1, a)) return;
  const KbdfGrid* last = &a;
  if (kind != "FIL" && kind != "EXT") {
    const int g2 = subtract ? ipp(4, 0) : ikwp("V", 1, talvor::saturate_cast<int>(g1 + 1.0));
    if (!read_input(g2, b)) return;
    last = &b;
  }
  std::vector<float> c;
  KbdfWords entry = last->entry;
  std::string name = text4(entry[E_NAME]);
  if (kind == "SPD" || subtract) {
    if (!matching({&a, &b})) return;
    c.resize(a.values.size());
    if (kind == "SPD") {
      calc_speed(in(a), in(b), c);
      name = "SPD ";
    } else if (option[3] == 'L') {
      calc_log_ratio(in(a), in(b), c);
    } else {
      calc_difference(in(a), in(b), c);
    }
  } else if (kind == "FIL") {
    const bool miss = rt::same_text(cpp(4, ""), "MISS");
    const float value = miss ? talvor::MISSING : to_float(dpp(4, 0.0));
    const int k1 = ipp(5, 1), k2 = ipp(6, a.nl);
    c = a.values;
    calc_fill(c, int64_t{a.nr} * a.nc, k1, k2, value);
  } else {
    return fail("INVALID OPTION " + option);
  }
  name_from_option(entry, name);
  report(" RESULTS INTO GRID# ", write_result(ikwp("GRID", 1, 0), c, *last, entry));
}

void add() {
  const int n = nkwp(" ") - 1;
  if (n < 1 || n > MAXADD) return fail("ADD OPTION - INVALID NUMBER OF GRIDS = ", n);
  std::array<KbdfGrid, MAXADD> grids;
  std::array<std::span<const float>, MAXADD> values;
  for (int k = 0; k < n; k++) {
    KbdfGrid& g = grids[static_cast<size_t>(k)];
    if (!read_input(ipp(k + 2, 1), g)) return;
    if (!matching({&grids[0], &g})) return;
    values[static_cast<size_t>(k)] = g.values;
  }
  const KbdfGrid& last = grids[static_cast<size_t>(n) - 1];
  std::vector<float> sum(last.values.size());
  calc_sum(std::span(values.data(), static_cast<size_t>(n)), sum);
  KbdfWords entry = last.entry;
  name_from_option(entry, "    ");
  report("RESULTS INTO GRID# ", write_result(0, sum, last, entry));
}

// Reads the three grids of RH and W.
bool read_three(KbdfGrid& a, KbdfGrid& b, KbdfGrid& c) {
  const int g1 = ipp(2, 1), g2 = ipp(3, 1), g3 = ipp(4, 1);
  return read_input(g1, a) && read_input(g2, b) && read_input(g3, c) && matching({&a, &b, &c});
}

void humidity() {
  KbdfGrid q, t, p;
  if (!read_three(q, t, p)) return;
  std::vector<float> rh(q.values.size());
  calc_relative_humidity(in(q), in(t), in(p), rh);
  KbdfWords entry = q.entry;
  set_text(entry, E_NAME, "RH  ");
  set_text(entry, E_UNITS, "PCT ");
  report(" RH INTO GRID# ", write_result(0, rh, q, entry));
}

void theta() {
  const int gt = ipp(2, 1), gp = ipp(3, 1), z = ipp(4, 0);
  KbdfGrid t, p;
  if (!read_input(gt, t) || !read_input(gp, p) || !matching({&t, &p})) return;
  std::vector<float> th(t.values.size());
  calc_potential_temperature(in(t), in(p), z, th);
  KbdfWords entry = t.entry;
  set_text(entry, E_NAME, "THET");
  set_text(entry, E_UNITS, "K   ");
  report(" THETA INTO GRID# ", write_result(0, th, t, entry));
}

void vertical_velocity() {
  KbdfGrid omega, t, p;
  if (!read_three(omega, t, p)) return;
  std::vector<float> w(omega.values.size());
  calc_vertical_velocity(in(omega), in(t), in(p), w);
  KbdfWords entry = omega.entry;
  set_text(entry, E_NAME, "W   ");
  set_text(entry, E_UNITS, "MPS ");
  report(" W INTO GRID# ", write_result(ikwp("GRID", 1, 0), w, omega, entry));
}

// ---- Time ----

void shift(const KbdfGrid& g, std::span<float> out, int date, int time, float u, float v) {
  calc_shift(g.nr, g.nc, g.nl, g.values.data(), out.data(), g.entry, date, time, u, v);
}

void lagrange() {
  const int g = ipp(2, 1), date = ipp(3, 0), time = ipp(4, 0);
  const float u = to_float(dpp(5, 0.0)), v = to_float(dpp(6, 0.0));
  KbdfGrid a;
  if (!read_input(g, a)) return;
  std::vector<float> c(a.values.size());
  shift(a, c, date, time, u, v);
  report(" LAGRANGE TRANSFORM INTO GRID# ", write_result(0, c, a, a.entry));
}

void time_trace(std::string_view title, int64_t d1, int64_t d2, TimeWeights w, float u, float v) {
  rout(title, {static_cast<float>(d1), static_cast<float>(d2), w.earlier, w.later, u, v});
}

void interpolate() {
  const int first = ipp(2, 1), date = ipp(3, 0), time = ipp(4, 0);
  const float u = to_float(dkwp("LAG", 1, 0.0)), v = to_float(dkwp("LAG", 2, 0.0));
  const int step = ikwp("SETDEL", 1, 1), count = ikwp("SETDEL", 2, 2);
  scout("IGRID", {first, date, time, step, count, 0});
  const GridTime target = given_time(date, time);
  int64_t g = first;
  KbdfGrid current, previous;
  if (!read_input(first, current)) return;
  GridTime now = grid_time(current.entry);
  const int64_t pairs_asked = int64_t{count} - 1;
  scout("KDAY", {target.day, target.seconds, talvor::saturate_cast<int>(static_cast<double>(pairs_asked)),
                 current.entry[E_SIZE], now.day, now.seconds});
  // With no step every pair is the same one: it is tried once.
  const int64_t pairs = step == 0 ? std::min<int64_t>(pairs_asked, 1) : pairs_asked;
  for (int64_t pair = 1; pair <= pairs; pair++) {
    std::swap(previous, current);
    const GridTime before = now;
    g += step;
    const int gi = talvor::saturate_cast<int>(static_cast<double>(g));
    if (!read_input(gi, current)) return;
    now = grid_time(current.entry);
    scout("ILOOP", {talvor::saturate_cast<int>(static_cast<double>(pair)), gi, before.day, before.seconds, now.day,
                    now.seconds});
    if (earlier(target, before) || earlier(now, target)) continue;
    if (!same_shape(previous, current)) return fail("GRID SIZES DO NOT MATCH ");
    std::vector<float> shifted_now(current.values.size()), shifted_before(previous.values.size());
    shift(current, shifted_now, date, time, u, v);
    shift(previous, shifted_before, date, time, u, v);
    const int64_t d1 = seconds_between(target, before), d2 = seconds_between(now, target);
    const TimeWeights w = time_weights(d1, d2);
    time_trace("DIFA", d1, d2, w, u, v);
    std::vector<float> result(current.values.size());
    calc_time_interpolation(shifted_before, shifted_now, w, result);
    KbdfWords entry = current.entry;
    entry[E_DATE] = date;
    entry[E_TIME] = time;
    return report(" INTERP INTO GRID# ", write_result(0, result, current, entry));
  }
  fail("TIME NOT IN RANGE ");
}

void average() {
  const int out = ipp(2, 1), g1 = ipp(3, 1), g2 = ipp(4, 1);
  scout("IGRID", {out, g1, g2, 0, 0, 0});
  KbdfGrid a, b;
  if (!read_input(g1, a) || !read_input(g2, b)) return;
  const GridTime t1 = grid_time(a.entry), t2 = grid_time(b.entry);
  scout("JI", {b.entry[E_SIZE], t2.day, t2.seconds, a.entry[E_SIZE], t1.day, t1.seconds});
  if (!earlier(t1, t2)) return fail("TIME NOT IN RANGE ");
  // The midpoint, in seconds from the start of g1's day.
  const int64_t m = (int64_t{t1.seconds} + seconds_between(t2, GridTime{t1.day, 0})) / 2;
  const int mid_date = iyyddd(talvor::saturate_cast<int>(static_cast<double>(t1.day + m / 86400)));
  const int mid_time = ihms(static_cast<int>(m % 86400));
  const int date = ipp(5, mid_date), time = ipp(6, mid_time);
  const GridTime target = given_time(date, time);
  scout("LDAY", {date, time, target.day, target.seconds, 0, 0});
  if (earlier(target, t1) || earlier(t2, target)) return fail("TIME NOT IN RANGE ");
  if (!same_shape(a, b)) return fail("GRID SIZES DO NOT MATCH ");
  const int64_t d1 = seconds_between(target, t1), d2 = seconds_between(t2, target);
  const TimeWeights w = time_weights(d1, d2);
  time_trace("DIFA", d1, d2, w, 0.0f, 0.0f);
  std::vector<float> result(a.values.size());
  calc_time_interpolation(in(a), in(b), w, result);
  KbdfWords entry = b.entry;
  entry[E_DATE] = date;
  entry[E_TIME] = time;
  report(" INTERP INTO GRID# ", write_result(out, result, b, entry));
}

}  // namespace

extern "C" void main0_() {
  const int none = 0;
  File = ikwp("KBDFF", 1, igcf3d_(&none));
  std::string command = cpp(1, "").substr(0, 3);
  command.resize(3, ' ');
  struct Command {
    const char* name;
    void (*run)();
  };
  static const Command commands[] = {
      {"LIS", list},     {"DEL", remove_grids}, {"GET", get},      {"MAK", make},    {"INF", statistics},
      {"COP", copy},     {"INT", interpolate},  {"RH ", humidity}, {"THE", theta},   {"LAG", lagrange},
      {"ADD", add},      {"AVE", average},      {"W  ", vertical_velocity},
  };
  for (const Command& c : commands)
    if (command == c.name) return c.run();
  fail("INVALID FUNCTION " + command);
}
