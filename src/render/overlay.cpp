// The 2-D overlay: clock, information line, probe, cursor text, pointer,
// text labels and color legends.
#include "render/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/checks.h"
#include "api/labels.h"
#include "common/rules.h"
#include "engine/context.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/transforms.h"
#include "engine/work_queue.h"
#include "render/frame.h"
#include "render/gl_window.h"
#include "render/primitives.h"
#include "tlg/tlg.h"

namespace talvor::render {
namespace {

// Lays out the overlay in window pixels counted down from the top edge and hands it to the line
// and text primitives. render_2d_only tests the display flags and calls the drawing functions in a
// fixed order; these read the context, let the helpers in talvor::render work out strings and
// positions, and then draw. The color set last stays current from one step to the next, so a
// function that sets none draws in its caller's color. draw_legend passes back the room it took,
// which is how draw_color_legends places the next one. Nothing is kept between frames.
const char* const day_names[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Cumulative days at each month's end: common years, then leap years.
const int dds[2][12] = {{31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                        {31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

// The attribute lets the compiler check the arguments against the format string at each call.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char small[256];
  va_list ap;
  va_start(ap, fmt);
  // vsnprintf returns the length the full text needs, even when it had to cut it, so n decides
  // below whether the small buffer was enough.
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return std::string();
  // The comparison is strict because the terminator needs a byte too: 255 characters fit, 256 go
  // on to the heap string.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  // The first vsnprintf used up the argument list, so it has to be started again before the second
  // pass.
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  // Drops the extra byte that was there for the terminator.
  big.resize(static_cast<size_t>(n));
  return big;
}

using talvor::api::var_in_range;

// A polyline through window points, each limited to what the primitive takes.
template <size_t N>
void polyline_px(const int (&pts)[N][2]) {
  int16_t v[N][2];
  for (size_t i = 0; i < N; i++) {
    // Limiting the value keeps a far-off point on its own side of the window: 40000 wrapped to 16
    // bits would be -25536, on the opposite side.
    v[i][0] = saturate_cast<int16_t>(pts[i][0]);
    v[i][1] = saturate_cast<int16_t>(pts[i][1]);
  }
  polyline2d(v, static_cast<int>(N));
}

void line2d(int x1, int y1, int x2, int y2) {
  const int pts[2][2] = {{x1, y1}, {x2, y2}};
  polyline_px(pts);
}

void text(int x, int y, const std::string& s) { draw_text(x, y, s.c_str()); }

// A fixed text field of the record (not always terminated) as a C string.
template <size_t N>
struct field_text {
  // One byte more than the field, so a name that fills all N characters still gets its terminator.
  char s[N + 1];
  explicit field_text(const char (&f)[N]) {
    std::memcpy(s, f, N);
    s[N] = '\0';
  }
  // The pointer refers to the copy inside this object, so the object must outlive its use.
  const char* c_str() const { return s; }
};

}  // namespace

pixel_point clock_hand_end(int cur, int num) {
  // Single precision, as the hand was always computed.
  float a = num != 0 ? 6.283184f * static_cast<float>(cur) / static_cast<float>(num) : 0.0f;
  // x grows with the sine and y shrinks with the cosine because y counts down, which makes the
  // hand turn clockwise from the top. Step 0 gives angle 0 and the end point (50, 10).
  float hx = 50.0f + 40.0f * std::sin(a);
  float hy = 50.0f - 40.0f * std::cos(a);
  return {static_cast<int>(hx), static_cast<int>(hy)};
}

std::string clock_time_text(int t) {
  // Hours are not wrapped at 24: 3725 gives 01:02:05, and 90000 would give 25:00:00.
  return format("%02d:%02d:%02d", t / 3600, (t / 60) % 60, t % 60);
}

// Year (0 for 1900) and day of the year (from 1) of a day number, as the
// grid file library counts: 1 January 1900 is day 1, 1900 has 365 days and
// every fourth year after it 366. The estimate 4d/1461 alone is a year late
// on the last day of a leap year (31 December 2000 is day 36890 and 4 x
// 36890 / 1461 gives 101), so the year is set right against its first day.
// Day numbers before 1900 stay in year 0 with a day of the year below 1.
void split_day(int64_t d, int64_t* year, int64_t* ddd) {
  // (y - 1) / 4 counts the leap years before year y. Division truncates toward zero, so year 0
  // gives 0 and starts at day 1; year 4 starts at 1461 and year 5 at 1827, 366 days later.
  auto first_day = [](int64_t y) { return 365 * y + (y - 1) / 4 + 1; };
  if (d < 1) {
    *year = 0;
    *ddd = d;
    return;
  }
  // 1461 is the length of four years with one leap day. The loops below then move the estimate
  // until d lies between the first days of y and y + 1.
  int64_t y = (4 * d) / 1461;
  while (y > 0 && first_day(y) > d) y--;
  while (first_day(y + 1) <= d) y++;
  *year = y;
  *ddd = d - first_day(y) + 1;
}

std::string clock_date_text(int d, int julian) {
  int64_t y = 0, ddd = 0;
  split_day(d, &y, &ddd);
  const int64_t year = y > 99 ? y - 100 : y;
  // Year and day share one number: year 95, day 32 becomes 95032. The zero padding keeps five
  // digits for the years 0 to 9.
  if (julian) return format("%05lld", static_cast<long long>(1000 * year + ddd));
  // The test needs the full year y, not the two-digit one: 2000 is y = 100 and a leap year, while
  // its two-digit year 0 would look like 1900, which has 365 days here.
  const int leap = y % 4 == 0 && y > 0 ? 1 : 0;
  // The first month ending on or after the day; a day before the year's
  // start stays in January.
  int m = 0;
  while (m < 11 && dds[leap][m] < ddd) m++;
  // Takes off the days up to the end of the previous month. Day 60 of a common year stops at m = 2
  // and gives 60 - 59 = 1 March; in a leap year it stops at m = 1 and gives 60 - 31 = 29 February.
  const int64_t day = m > 0 ? ddd - dds[leap][m - 1] : ddd;
  return format("%02lld %s %02lld", static_cast<long long>(day), month_names[m],
                static_cast<long long>(year));
}

std::string clock_step_text(int cur, int num) { return format("%d of %d", cur + 1, num); }

// Day 1 gives Monday. The remainder of a negative number is negative in C++, so 7 is added and the
// remainder taken again: -1 becomes 6, Saturday, instead of an index before the table.
const char* weekday_name(int day) { return day_names[((day % 7) + 7) % 7]; }

bool weekday_shown(const talvor_context* ctx) {
  const int n = ctx->NumTimes;
  // A single step has no interval, and leaving here also keeps n - 1 from being a zero divisor
  // below.
  if (n == 1) return true;
  if (n < 1 || n > MAXTIMES) return false;
  // The mean spacing comes from the first and last steps alone, so uneven steps between them do
  // not matter. The difference is taken in 64 bits so that it cannot overflow an int.
  const int64_t mean = (int64_t{ctx->Elapsed[n - 1]} - ctx->Elapsed[0]) / (n - 1);
  // One second less than two days of 86400 seconds.
  return mean <= 172799;
}

std::string info_text(int pending, int used) {
  if (used < 0) return format("Pending: %d", pending);
  return format("Pending: %d   Memory Used: %d", pending, used);
}

float probe_value(talvor_context* ctx, int var) {
  // Must come first, since var indexes LowLev and Nl below.
  if (!var_in_range(ctx, var)) return MISSING;
  float row = 0, col = 0, lev = 0;
  if (!engine::xyz_to_grid(ctx, ctx->CurTime, var, ctx->CursorX, ctx->CursorY, ctx->CursorZ, &row,
                           &col, &lev))
    return MISSING;
  // Nl levels starting at LowLev: with LowLev 2 and Nl 5 the variable covers levels 2 to 6.
  const float low = static_cast<float>(ctx->LowLev[var]);
  const float high = static_cast<float>(ctx->LowLev[var] + ctx->Nl[var] - 1);
  // Written as a negated range test so that a NaN level, for which both comparisons are false,
  // also counts as missing.
  if (!(lev >= low && lev <= high)) return MISSING;
  // With the grid readout the value of a single grid point is fetched; otherwise it is
  // interpolated at the fractional position. The 0.01 makes up for rounding in the coordinates:
  // 2.995 becomes 3.005 before it is turned into an integer.
  if (ctx->CoordFlag)
    return engine::get_grid_value(ctx, ctx->CurTime, var, saturate_cast<int>(row + 0.01f),
                                  saturate_cast<int>(col + 0.01f), saturate_cast<int>(lev + 0.01f));
  return engine::interpolate_grid_value(ctx, ctx->CurTime, var, row, col, lev);
}

std::string probe_name_text(const char* name) { return format("%-4s", name); }

std::string probe_value_text(float value, const char* units) {
  // Tested before formatting, so the number that stands for missing data does not appear as a
  // value.
  if (is_missing(value)) return "=MISSING";
  return format("=%.3g %s", static_cast<double>(value), units);
}

int probe_column(talvor_context* ctx) {
  int widest = 0;
  for (int v = 0; v < ctx->NumVars && v < MAXVARS; v++) {
    const field_text name(ctx->VarName[v]);
    int w = text_width(name.c_str());
    // text_width gives 0 when there is no font to measure with; a four-letter name then counts as
    // 44 pixels.
    if (w == 0) w = 11 * static_cast<int>(std::strlen(name.c_str()));
    if (w > widest) widest = w;
  }
  return widest;
}

void cursor_texts(const talvor_context* ctx, int time, std::string out[3]) {
  if (ctx->CoordFlag) {
    float row = 0, col = 0, lev = 0;
    engine::xyz_to_grid(ctx, time, -1, ctx->CursorX, ctx->CursorY, ctx->CursorZ, &row, &col, &lev);
    // Grid coordinates count from 0 in the engine and from 1 on the screen.
    out[0] = format("Row: %g", static_cast<double>(row + 1.0f));
    out[1] = format("Col: %g", static_cast<double>(col + 1.0f));
    out[2] = format("Lev: %g", static_cast<double>(lev + 1.0f));
  } else {
    float lat = 0, lon = 0, hgt = 0;
    engine::xyz_to_geo(ctx, time, -1, ctx->CursorX, ctx->CursorY, ctx->CursorZ, &lat, &lon, &hgt);
    // The value is replaced by a pressure, but the line keeps its "Hgt:" label.
    if (ctx->VerticalSystem == VERT_NONEQUAL_MB) hgt = height_to_pressure(hgt);
    out[0] = format("Lat: %g", static_cast<double>(lat));
    out[1] = format("Lon: %g", static_cast<double>(lon));
    out[2] = format("Hgt: %g", static_cast<double>(hgt));
  }
}

int legend_number_width(float minval, float maxval) {
  const float big = std::max(std::fabs(minval), std::fabs(maxval));
  // The 3 makes room for the decimal point and two decimals that legend_value_text adds. For -50
  // to 100, "% .0f" prints " 100", four characters, so the width is 7, just what " 100.00" takes.
  return static_cast<int>(format("% .0f", static_cast<double>(big)).size()) + 3;
}

std::string legend_value_text(float value, int width) {
  return format("% *.2f", width, static_cast<double>(value));
}

std::string legend_title(const char* name, const char* units) {
  if (units && units[0]) return format("%s (%s)", name, units);
  return format("%s", name);
}

}  // namespace talvor::render

namespace tr = talvor::render;

void draw_clock(talvor_context* ctx, uint32_t color) {
  set_color(color);
  const tr::pixel_point h = tr::clock_hand_end(ctx->CurTime, ctx->NumTimes);
  // The path runs from the center to the tip, steps one pixel aside, comes back and goes out
  // again, so that the hand is several pixels thick.
  const int pts[6][2] = {{50, 50}, {h.x, h.y}, {h.x + 1, h.y + 1}, {51, 51}, {51, 49},
                         {h.x + 1, h.y - 1}};
  tr::polyline_px(pts);
  // The hand is drawn even without a valid step; the texts are not, because CurTime indexes
  // TimeStamp and DayStamp below.
  if (ctx->NumTimes < 1 || ctx->CurTime < 0 || ctx->CurTime >= ctx->NumTimes ||
      ctx->CurTime >= MAXTIMES)
    return;
  const int fh = ctx->FontHeight + 1;
  // x = 100 clears the dial, whose hand reaches x = 91 at most.
  tr::text(100, fh, tr::clock_time_text(ctx->TimeStamp[ctx->CurTime]));
  const int day = ctx->DayStamp[ctx->CurTime];
  tr::text(100, 2 * fh, tr::clock_date_text(day, ctx->JulianDate));
  tr::text(100, 3 * fh, tr::clock_step_text(ctx->CurTime, ctx->NumTimes));
  if (tr::weekday_shown(ctx)) draw_text(100, 4 * fh, tr::weekday_name(day));
}

void print_info(talvor_context* ctx) {
  int size = 0, waiters = 0;
  talvor::engine::get_queue_info(&size, &waiters);
  // -1 tells info_text to leave the memory figure out.
  const int used = ctx->mempool ? talvor::engine::mem_used(ctx) : -1;
  tr::text(10, ctx->WinHeight - ctx->FontHeight, tr::info_text(size, used));
}

void draw_probe(talvor_context* ctx) {
  const int column = tr::probe_column(ctx);
  set_color(ctx->BoxColor);
  int y = ctx->WinHeight - ctx->FontHeight;
  // Works upward from the bottom of the window starting with the last variable, so variable 0 ends
  // up as the top line.
  for (int v = std::min(ctx->NumVars, MAXVARS) - 1; v >= 0; v--) {
    const tr::field_text name(ctx->VarName[v]);
    const tr::field_text units(ctx->Units[v]);
    const float value = tr::probe_value(ctx, v);
    tr::text(10, y, tr::probe_name_text(name.c_str()));
    // The values line up behind the widest name; the 10 is the left margin of the names.
    tr::text(column + 10, y, tr::probe_value_text(value, units.c_str()));
    y -= ctx->FontHeight + 1;
  }
}

void print_cursor_position(talvor_context* ctx, int time) {
  // CursorColor may be null, and then the current color stays in force.
  if (ctx->CursorColor) set_color(*ctx->CursorColor);
  std::string lines[3];
  tr::cursor_texts(ctx, time, lines);
  const int x = ctx->WinWidth - 200;
  const int fh = ctx->FontHeight;
  for (int i = 0; i < 3; i++) {
    // The grid readout is spaced wider: with a font height of 15 its lines lie at 25, 50 and 75,
    // the geographic ones at 16, 32 and 48.
    const int y = ctx->CoordFlag ? (i + 1) * (fh + 10) : (i + 1) * (fh + 1);
    tr::text(x, y, lines[i]);
  }
}

void draw_fake_pointer(talvor_context* ctx) {
  const int px = ctx->PointerX, py = ctx->PointerY;
  // The first four points close the triangular head at the pointer position; the last stroke runs
  // from there through the head as the shaft.
  const int pts[5][2] = {{px, py}, {px + 15, py + 5}, {px + 5, py + 15}, {px, py},
                         {px + 20, py + 20}};
  tr::polyline_px(pts);
}

void render_text_labels(talvor_context* ctx) {
  for (const text_label* l = ctx->FirstLabel; l; l = l->next) {
    draw_text(l->x, l->y, l->text);
    // State 1 adds a vertical bar two pixels wide at x2, drawn along one column and back along the
    // next.
    if (l->state == 1) {
      const int bar[4][2] = {
          {l->x2, l->y1}, {l->x2, l->y2}, {l->x2 + 1, l->y2}, {l->x2 + 1, l->y1}};
      tr::polyline_px(bar);
    }
  }
}

int draw_legend(talvor_context* ctx, int v, int type, int x, int y) {
  // Returning 0 leaves the position in draw_color_legends where it was, so a legend that was not
  // drawn leaves no gap.
  if (!tr::var_in_range(ctx, v)) return 0;
  const uint32_t* table = nullptr;
  switch (type) {
    case TALVOR_ISOSURF: table = ctx->IsoColors[v]; break;
    case TALVOR_CHSLICE: table = ctx->CHSliceColors[v]; break;
    case TALVOR_CVSLICE: table = ctx->CVSliceColors[v]; break;
    case TALVOR_VOLUME: table = ctx->VolumeColors[v]; break;
    case TALVOR_TRAJ: table = ctx->TrajColors[v]; break;
    case TALVOR_TOPO: table = ctx->TopoColors[v]; break;
    default:
      std::printf("draw_legend: bad graphic type %d\n", type);
      return 0;
  }
  const int size = ctx->LegendSize;
  if (size < 1) return 0;
  // Bar width and gap are given for a size of 128 (25 and 20 pixels) and grow with the bar.
  const int w = (25 * size) / 128;
  const int g = (20 * size) / 128;
  // The bar, the table's low end at the bottom.
  for (int i = 0; i < size; i++) {
    // Spreads the table over the bar's rows. For size 128 the index runs from 0 to 253; since i
    // stays below size, it cannot pass 254.
    set_color(table[(255 * i) / size]);
    tr::line2d(x, y - i, x + w, y - i);
  }
  // Ticks and numbers in quarters of the range.
  const float lo = ctx->MinVal[v], hi = ctx->MaxVal[v];
  const int width = tr::legend_number_width(lo, hi);
  set_color(ctx->BoxColor);
  int widest = 0;
  for (int i = 0; i < 5; i++) {
    // size - 1 puts the last tick on the bar's top row: for size 128 the ticks are 0, 31, 63, 95
    // and 127 pixels above y.
    const int ty = y - ((size - 1) * i) / 4;
    tr::line2d(x + w + 4, ty, x + w, ty);
    const float value = lo + (hi - lo) * static_cast<float>(i) / 4.0f;
    const std::string s = tr::legend_value_text(value, width);
    // The numbers climb a little less than the ticks so that the top one does not rise above the
    // bar. Size 128, font height 15 and descent 3 give steps of 29 pixels and 116 for the last.
    draw_text(x + w + 6, y - ((size - ctx->FontHeight + ctx->FontDescent) * i) / 4, s.c_str());
    widest = std::max(widest, text_width(s.c_str()));
  }
  const tr::field_text name(ctx->VarName[v]);
  const tr::field_text units(ctx->Units[v]);
  tr::text(x, y - size - ctx->FontDescent - 2, tr::legend_title(name.c_str(), units.c_str()));
  // Legends side by side need bar, tick, numbers and gap; legends stacked on a side need bar,
  // title and gap. Size 128 gives 54 plus the widest number, or 153 plus the font height.
  if (ctx->LegendPosition == TALVOR_TOP || ctx->LegendPosition == TALVOR_BOTTOM)
    return w + widest + 9 + g;
  return size + ctx->FontHeight + g + 5;
}

void draw_color_legends(talvor_context* ctx) {
  const int size = ctx->LegendSize, fh = ctx->FontHeight;
  int x = 0, y = 0;
  bool across = true;
  switch (ctx->LegendPosition) {
    case TALVOR_BOTTOM: x = 50; y = ctx->WinHeight - 20; break;
    // y is the bottom of the bar, so the bar's size and a text line are added to keep the title
    // inside the window.
    case TALVOR_TOP: x = 200; y = fh + size + 30; break;
    case TALVOR_RIGHT:
      x = ctx->WinWidth - (35 * size) / 128 - 5 * fh;
      y = fh + size + 55;
      across = false;
      break;
    case TALVOR_LEFT: x = 20; y = fh + size + 105; across = false; break;
    default: std::printf("draw_color_legends: bad LegendPosition\n"); return;
  }
  // Draws one legend and moves on; false when the window is full.
  auto one = [&](int var, int type) {
    // x and y are captured by reference, so each call starts where the last one ended. The limit
    // is checked after drawing: the legend that crosses it is still shown, and the callers stop
    // there.
    const int room = draw_legend(ctx, var, type, x, y);
    if (across) {
      x += room;
      return x <= ctx->WinWidth - 150;
    }
    y += room;
    return y <= ctx->WinHeight - 50;
  };
  const int nv = std::min(ctx->NumVars, MAXVARS);
  // An isosurface gets a legend for the variable that colors it, not for itself, and none when
  // that index is negative. The loops for the slices pass their own variable.
  for (int v = 0; v < nv; v++)
    if (ctx->DisplaySurf[v] && ctx->IsoColorVar[v] >= 0 &&
        !one(ctx->IsoColorVar[v], TALVOR_ISOSURF))
      return;
  for (int v = 0; v < nv; v++)
    if (ctx->DisplayCHSlice[v] && !one(v, TALVOR_CHSLICE)) return;
  for (int v = 0; v < nv; v++)
    if (ctx->DisplayCVSlice[v] && !one(v, TALVOR_CVSLICE)) return;
  if (ctx->CurrentVolume >= 0 && !one(ctx->CurrentVolume, TALVOR_VOLUME)) return;
  for (int s = 0; s < 8; s++)
    if (ctx->DisplayTraj[s] && ctx->TrajColorVar[s] >= 0 && !one(ctx->TrajColorVar[s], TALVOR_TRAJ))
      return;
  // Last in line, so nobody needs to know whether there is room left.
  if (ctx->TopoColorVar >= 0 && ctx->DisplayTopo) one(ctx->TopoColorVar, TALVOR_TOPO);
}

void render_2d_only(talvor_context* ctx) {
  if (!ctx) return;
  if (ctx->DisplayClock) {
    draw_clock(ctx, ctx->BoxColor);
    draw_logo(ctx, ctx->BoxColor);
  }
  if (ctx->DisplayInfo) print_info(ctx);
  if (ctx->DisplayProbe) draw_probe(ctx);
  if (ctx->DisplayCursor && ctx->DisplayBox) print_cursor_position(ctx, ctx->CurTime);
  if (ctx->PointerX >= 0 && ctx->PointerY >= 0) draw_fake_pointer(ctx);
  // render_text_labels sets no color itself, so this has to come directly before it. The legends
  // after it change the current color.
  set_color(ctx->LabelColor);
  render_text_labels(ctx);
  if (ctx->DisplayLegends) draw_color_legends(ctx);
}
