// The number fields' rules (see field_text.h). A field is read for its
// leading number only, so "2.5 km" gives 2.5; what follows a number is
// ignored, and a text with no number at its start changes nothing.
#include "app/field_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace talvor::app {

float read_field_number(const char* text, float current) {
  float v = 0;
  if (!text || std::sscanf(text, "%f", &v) != 1 || !std::isfinite(v)) return current;
  return v;
}

contour_request read_contour_text(const char* text, float interval, float low, float high,
                                  float min, float max) {
  contour_request r{interval, low, high};
  const char* s = text ? text : "";
  if (std::strchr(s, '(') && std::strchr(s, ')') && std::strchr(s, ',')) {
    // Each number read where it can be; one that cannot keeps its old value.
    float got[3] = {interval, low, high};
    const int n = std::sscanf(s, "%f (%f,%f)", &got[0], &got[1], &got[2]);
    const float old[3] = {interval, low, high};
    for (int i = 0; i < 3; i++)
      if (i >= n || !std::isfinite(got[i])) got[i] = old[i];
    r = {got[0], got[1], got[2]};
  } else {
    r.interval = read_field_number(s, interval);
    r.low = min;
    r.high = max;
  }
  if (r.interval == 0.0f) r.interval = interval;
  if (!(r.low < r.high)) {
    r.low = min;
    r.high = max;
  }
  return r;
}

float read_wind_scale(const char* text, float current) {
  const float v = read_field_number(text, current);
  return v == 0.0f ? 1.0f : v;
}

float read_wind_density(const char* text, float current, bool stream) {
  const float v = read_field_number(text, current);
  if (stream) return v < 0.5f ? 0.5f : v > 2.0f ? 2.0f : v;
  return v < 0.0f || v > 1.0f ? 1.0f : v;
}

float read_traj_multiplier(const char* text, float current) {
  const float v = read_field_number(text, current);
  return v <= 0.0f ? 1.0f : v;
}

}  // namespace talvor::app
