// Rendering a frame: the frame cache or the 3-D pass of the current time
// step, then the 2-D overlay; and the 3-D marks drawn with the stroke font
// (box labels, slice position marks, cursor marks).
//
// The 3-D pass draws every shown graphic of the step in a fixed order:
// trajectories, the box, the cursor, contour slices, wind and stream slices,
// topography and map, then surfaces and colored slices, opaque ones before
// transparent ones, then the volume. Each graphic is drawn under its read
// lock and stamped as recently viewed; while animating a record that is
// being written is skipped instead of waited for.
#pragma once

#include <cstdint>

#include "render/stroke_font.h"

struct talvor_context;

namespace talvor::render {

// Drawing of modules that plug into the pass; each is skipped while null.
// Topography (textured or not, flat or not), the map lines (flat or on the
// topography) and the volume of one variable.
extern void (*draw_topo_hook)(talvor_context* ctx, int time, int texture, int flat);
extern void (*draw_map_hook)(talvor_context* ctx, int time, int flat);
extern void (*draw_volume_hook)(talvor_context* ctx, int time, int var, const uint32_t* colors);

}  // namespace talvor::render

void render_everything(talvor_context* ctx, int animflag);
void render_3d_only(talvor_context* ctx, int animflag);

void render_isosurfaces(talvor_context* ctx, int time, int opaque, int animflag);
void render_chslices(talvor_context* ctx, int time, int opaque, int animflag);
void render_cvslices(talvor_context* ctx, int time, int opaque, int animflag);
void render_hslices(talvor_context* ctx, int time, int labels, int animflag);
void render_vslices(talvor_context* ctx, int time, int labels, int animflag);
void render_hwind_slices(talvor_context* ctx, int time, int animflag);
void render_vwind_slices(talvor_context* ctx, int time, int animflag);
void render_hstream_slices(talvor_context* ctx, int time, int animflag);
void render_vstream_slices(talvor_context* ctx, int time, int animflag);
void render_trajectories(talvor_context* ctx, int time);

// Alpha of entry 0 when entries 0..count-1 share it, else -1.
int get_alpha(const uint32_t* table, int count);

void draw_horizontal_slice_tick(talvor_context* ctx, float level, float z, float height);
void draw_vertical_slice_tick(talvor_context* ctx, float row, float col, float x, float y,
                              float lat, float lon);

// The box outline and its labels; the emblem of the overlay.
void draw_box(talvor_context* ctx);
void draw_logo(talvor_context* ctx, uint32_t color);
