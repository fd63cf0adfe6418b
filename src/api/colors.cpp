// The interface for colors and color tables.
//
// Packing: each channel fraction is limited to 0..1 first (a fraction
// outside would otherwise spill into the neighbouring byte), then
// multiplied by 255 and cut toward zero. Every packed value is built in
// unsigned 32-bit arithmetic.
//
// The color-table curve runs from blue through green (at the middle) to
// red: red and blue are mirror arctangent ramps around 128, green a bell
// centred on the middle; a larger steepness narrows both. Alpha is either
// one constant or the ramp x^exponent over the table. The last entry is 0
// (black and transparent), the mark of missing data.
#include "api/colors.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "api/checks.h"
#include "common/rules.h"
#include "engine/context.h"
#include "render/gl_window.h"

namespace {

using talvor::api::context_check;

// The per-variable kinds, whose single colors are Color[var][type].
bool per_variable(int type) { return type >= TALVOR_ISOSURF && type <= TALVOR_VOLUME; }

// Checks number against the kind of color; TALVOR_OK or the code.
int check_number(const talvor_context* ctx, int type, int number) {
  if (per_variable(type))
    return talvor::api::var_in_range(ctx, number) ? TALVOR_OK : TALVOR_BAD_VAR_NUMBER;
  switch (type) {
    case TALVOR_HWIND:
    case TALVOR_VWIND:
    case TALVOR_HSTREAM:
    case TALVOR_VSTREAM:
      return number >= 0 && number < 2 ? TALVOR_OK : TALVOR_BAD_VALUE;
    case TALVOR_TRAJ:
      return number >= 0 && number < 8 ? TALVOR_OK : TALVOR_BAD_VALUE;
    default:
      return TALVOR_OK;
  }
}

// The single color of (type, number), or null for an unknown type; number
// checked already.
uint32_t* color_of(talvor_context* ctx, int type, int number) {
  if (per_variable(type)) return &ctx->Color[number][type];
  switch (type) {
    case TALVOR_HWIND: return &ctx->HWindColor[number];
    case TALVOR_VWIND: return &ctx->VWindColor[number];
    case TALVOR_TRAJ: return &ctx->TrajColor[number];
    case TALVOR_BOX: return &ctx->BoxColor;
    case TALVOR_BACKGROUND: return &ctx->BgColor;
    case TALVOR_LABEL: return &ctx->LabelColor;
    case TALVOR_MAP: return &ctx->MapColor;
    case TALVOR_HSTREAM: return &ctx->HStreamColor[number];
    case TALVOR_VSTREAM: return &ctx->VStreamColor[number];
    default: return nullptr;
  }
}

// The checks of the single-color functions, in their order: the type (one
// without a single color gives TALVOR_BAD_CONSTANT), then the number. On
// success *color is the color of (type, number).
int find_color(talvor_context* ctx, int type, int number, uint32_t** color) {
  if (!color_of(ctx, type, 0)) return TALVOR_BAD_CONSTANT;
  if (int rc = check_number(ctx, type, number); rc != TALVOR_OK) return rc;
  *color = color_of(ctx, type, number);
  return TALVOR_OK;
}

// The table and parameter set of (type, var); false for a type without tables.
bool table_of(talvor_context* ctx, int type, int var, uint32_t** table, float** params) {
  switch (type) {
    case TALVOR_ISOSURF: *table = ctx->IsoColors[var]; *params = ctx->IsoParams[var]; return true;
    case TALVOR_CHSLICE:
      *table = ctx->CHSliceColors[var];
      *params = ctx->CHSliceParams[var];
      return true;
    case TALVOR_CVSLICE:
      *table = ctx->CVSliceColors[var];
      *params = ctx->CVSliceParams[var];
      return true;
    case TALVOR_VOLUME:
      *table = ctx->VolumeColors[var];
      *params = ctx->VolumeParams[var];
      return true;
    case TALVOR_TRAJ: *table = ctx->TrajColors[var]; *params = ctx->TrajParams[var]; return true;
    case TALVOR_TOPO:
      if (var < 0) {
        *table = ctx->TopoHeightColors;
        *params = ctx->TopoHeightParams;
      } else {
        *table = ctx->TopoColors[var];
        *params = ctx->TopoParams[var];
      }
      return true;
    default:
      return false;
  }
}

bool has_tables(int type) {
  return type == TALVOR_ISOSURF || type == TALVOR_CHSLICE || type == TALVOR_CVSLICE ||
         type == TALVOR_VOLUME || type == TALVOR_TRAJ || type == TALVOR_TOPO;
}

// A table's coloring variable; the topography's by-height table is var < 0.
bool table_var_ok(const talvor_context* ctx, int type, int var) {
  if (type == TALVOR_TOPO && var < 0) return true;
  return talvor::api::var_in_range(ctx, var);
}

// The checks of the table functions, in their order: the type (an unknown
// one gives bad_type), the coloring variable, the caller's answer pointer
// (null: TALVOR_BAD_VALUE). Only on success are *table and *params set to
// the table of (type, var) and its parameter set.
int find_table(talvor_context* ctx, int type, int var, const void* answer, int bad_type,
               uint32_t** table, float** params) {
  if (!has_tables(type)) return bad_type;
  if (!table_var_ok(ctx, type, var)) return TALVOR_BAD_VAR_NUMBER;
  if (!answer) return TALVOR_BAD_VALUE;
  table_of(ctx, type, var, table, params);
  return TALVOR_OK;
}

uint32_t channel_byte(float fraction) {
  if (!(fraction > 0.0f)) return 0;  // NaN too
  if (fraction >= 1.0f) return 255;
  return static_cast<uint32_t>(fraction * 255.0f);
}

// A computed channel limited to a byte.
uint32_t byte_of(float value) {
  int v = talvor::saturate_cast<int>(value);
  return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

int get_graphics_color_address(int index, int type, int number, uint32_t** color) {
  talvor_context* ctx = context_check(index, "get_graphics_color_address");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  uint32_t* found = nullptr;
  if (int rc = find_color(ctx, type, number, &found); rc != TALVOR_OK) return rc;
  if (!color) return TALVOR_BAD_VALUE;
  *color = found;
  return TALVOR_OK;
}

int talvor_set_color(int index, int type, int number, float r, float g, float b, float a) {
  talvor_context* ctx = context_check(index, "talvor_set_color");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  uint32_t* color = nullptr;
  if (int rc = find_color(ctx, type, number, &color); rc != TALVOR_OK) return rc;
  *color = (channel_byte(a) << 24) | (channel_byte(b) << 16) | (channel_byte(g) << 8) |
           channel_byte(r);
  return TALVOR_OK;
}

int talvor_get_color(int index, int type, int number, float* r, float* g, float* b, float* a) {
  talvor_context* ctx = context_check(index, "talvor_get_color");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  uint32_t* color = nullptr;
  if (int rc = find_color(ctx, type, number, &color); rc != TALVOR_OK) return rc;
  if (!r || !g || !b || !a) return TALVOR_BAD_VALUE;
  const uint32_t c = *color;
  *r = static_cast<float>(c & 0xffu) / 255.0f;
  *g = static_cast<float>((c >> 8) & 0xffu) / 255.0f;
  *b = static_cast<float>((c >> 16) & 0xffu) / 255.0f;
  *a = static_cast<float>((c >> 24) & 0xffu) / 255.0f;
  return TALVOR_OK;
}

int talvor_set_cursor_color(int index, int set) {
  talvor_context* ctx = context_check(index, "talvor_set_cursor_color");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (set < 0 || set >= 8) return TALVOR_BAD_VALUE;
  ctx->CursorColor = &ctx->TrajColor[set];
  return TALVOR_OK;
}

int talvor_get_color_table_address(int index, int type, int var, uint32_t** table) {
  talvor_context* ctx = context_check(index, "talvor_get_color_table_address");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  float* params = nullptr;
  return find_table(ctx, type, var, table, TALVOR_BAD_CONSTANT, table, &params);
}

int talvor_get_color_table_params(int index, int type, int var, float** params) {
  talvor_context* ctx = context_check(index, "talvor_get_color_table_params");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  uint32_t* table = nullptr;
  return find_table(ctx, type, var, params, TALVOR_FAIL, &table, params);
}

int talvor_set_color_table_params(int index, int type, int var, const float* params) {
  talvor_context* ctx = context_check(index, "talvor_set_color_table_params");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  uint32_t* table = nullptr;
  float* set = nullptr;
  if (int rc = find_table(ctx, type, var, params, TALVOR_FAIL, &table, &set); rc != TALVOR_OK)
    return rc;
  for (int i = 0; i < 4; i++)
    if (!std::isfinite(params[i])) return TALVOR_BAD_VALUE;
  if (params[3] != -1.0f && !(params[3] >= 0.0f && params[3] <= 255.0f)) return TALVOR_BAD_VALUE;
  // The caller's four choices over the present set: the unused parameter
  // stays, and the two alpha bounds are computed again from the table.
  std::memcpy(set, params, 4 * sizeof(float));
  talvor_color_table_recompute(table, 256, set, 1, 1);
  return TALVOR_OK;
}

int talvor_color_table_init_params(float* params, int color, int alpha) {
  if (!params) return TALVOR_BAD_VALUE;
  if (color) {
    params[0] = 1.4f;
    params[1] = 1.0f;
  }
  if (alpha) params[2] = 2.0f;
  return 0;
}

int talvor_color_table_recompute(uint32_t* table, int size, float* p, int color, int alpha) {
  if (!table || !p || size < 1) return TALVOR_BAD_VALUE;
  const float s = 0.5f * p[1], c = p[0];
  const bool ramp = p[3] == -1.0f;
  if (alpha) {
    if (ramp) {
      p[5] = 255.0f;
      p[6] = 0.0f;
    } else {
      p[5] = p[6] = p[3];
    }
  }
  const float last = static_cast<float>(size - 1);
  for (int i = 0; i < size - 1; i++) {
    const float x = static_cast<float>(i) / last;
    const uint32_t old = table[i];
    uint32_t r = old & 0xffu, g = (old >> 8) & 0xffu, b = (old >> 16) & 0xffu, a = old >> 24;
    if (color) {
      const float t = (x - s) * c;
      r = byte_of(std::atan(7.0f * t) * 127.0f / 1.57f + 128.0f);
      g = byte_of((2.0f * std::exp(-7.0f * t * t) - 1.0f) * 127.0f + 128.0f);
      b = byte_of(std::atan(-7.0f * t) * 127.0f / 1.57f + 128.0f);
    }
    if (alpha) {
      const float av = ramp ? std::pow(x, p[2]) * 255.0f : p[3];
      a = byte_of(av);
      const float af = static_cast<float>(a);
      if (af < p[5]) p[5] = af;
      if (af > p[6]) p[6] = af;
    }
    table[i] = (a << 24) | (b << 16) | (g << 8) | r;
  }
  table[size - 1] = 0;
  return 0;
}

int talvor_color_table_set_alpha(float* params, float alpha) {
  if (!params) return TALVOR_BAD_VALUE;
  params[3] = alpha;
  if (alpha < 0.0f) {
    params[5] = 0.0f;
    params[6] = 255.0f;
    params[2] = 2.0f;
  } else {
    params[5] = params[6] = alpha;
  }
  return 0;
}

int talvor_alpha_mode(int index, int mode) {
  talvor_context* ctx = context_check(index, "talvor_alpha_mode");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  transparency_mode(ctx, mode);
  return TALVOR_OK;
}

int talvor_font(int index, const char* name, int size) {
  talvor_context* ctx = context_check(index, "talvor_font");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!name || size < 0) return TALVOR_BAD_VALUE;
  if (ctx->InsideInit) {
    const size_t n = strnlen(name, sizeof ctx->FontName - 1);
    std::memcpy(ctx->FontName, name, n);
    ctx->FontName[n] = '\0';
    ctx->FontHeight = size;
  } else {
    set_3d_font(ctx, name, size);
  }
  return TALVOR_OK;
}

int talvor_linewidth(int index, float width) {
  talvor_context* ctx = context_check(index, "talvor_linewidth");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!(width > 0.0f) || !std::isfinite(width)) return TALVOR_BAD_VALUE;
  ctx->LineWidth = width;
  return TALVOR_OK;
}
