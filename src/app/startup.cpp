// Start-up of the visualizer: the interface with one thread, the first free
// context slot, the context's settings from the command line, the grid file,
// the optional terminal prompts, the 3-D window, the end of initialisation,
// the wind variables and modes, the front end's record, the control panel,
// the optional script and the legends, in that order. Without -mbs the
// memory setting grows, once the file is open, to what the data set needs.
#include <X11/Xlib.h>
#include <X11/Xatom.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/vars.h"
#include "api/window_api.h"
#include "api/redraw.h"
#include "api/talvor.h"
#include "app/app.h"
#include "app/gui.h"
#include "app/panel.h"
#include "app/refresh.h"
#include "engine/context.h"
#include "render/gl_window.h"
#include "script/drivers.h"

namespace talvor::app {

namespace {

// The close button of the window manager reaches the program as a message
// instead of killing its connection.
void ask_for_close_messages(int slot) {
  talvor_context* ctx = talvor::api::context_at(slot);
  if (!ctx || !GfxDpy || !ctx->GfxWindow) return;
  Atom del = XInternAtom(GfxDpy, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(GfxDpy, ctx->GfxWindow, &del, 1);
}

}  // namespace

int make_gfx_window(int slot, const char* title, int mode, int x, int y, int width, int height) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    printf("Unable to open default display\n");
    exit(1);
  }
  const int scr = DefaultScreen(dpy);
  const int W = DisplayWidth(dpy, scr), H = DisplayHeight(dpy, scr);
  XCloseDisplay(dpy);
  window_geometry g = compute_geometry(mode, x, y, width, height, W, H);
  if (!g.ok) {
    printf("bad value (%d) for geometry in make_gfx_window()\n", mode);
    exit(1);
  }
  return talvor_init_window(slot, title, g.x, g.y, g.width, g.height);
}

int startup(int argc, const char* const* argv, int* slot) {
  if (argc <= 1) {
    usage();
    return 0;
  }
  options opts;
  parse_options(argc, argv, &opts);
  return startup_with(opts, slot);
}

int startup_with(const options& o, int* slot) {
  if (o.data_file.empty()) {
    printf("Error: no tlg file specified\n");
    return 0;
  }

  talvor_initialize(0);
  talvor_workers(0);

  const int s = talvor_alloc_context();
  if (s < 0) {
    printf("Error: couldn't allocate Talvor context!\n");
    talvor_terminate(1);
    return 1;
  }

  talvor_init_begin(s);
  talvor_init_memory(s, o.mbs);
  if (o.first_area != 0) talvor_init_firstarea(s, o.first_area);
  talvor_alpha_mode(s, o.alpha);
  if (o.box[0] != 0.0f && o.box[1] != 0.0f && o.box[2] != 0.0f)
    talvor_init_box(s, o.box[0], o.box[1], o.box[2]);
  if (!o.font.empty()) talvor_font(s, o.font.c_str(), 0);
  talvor_init_map(s, o.map.c_str());
  if (!o.path.empty()) talvor_init_path(s, o.path.c_str());
  if (!o.sequence.empty()) talvor_init_sequence(s, o.sequence.c_str());
  if (!o.texture.empty()) talvor_init_texture(s, o.texture.c_str());
  talvor_init_topo(s, o.topo.c_str(), o.hirestopo);
  talvor_linewidth(s, o.linewidth);

  // A data set that cannot be opened or built ends the program with a
  // failure status, so that scripts running it can tell.
  if (talvor_open_gridfile(s, o.data_file.c_str(), o.preload) < 0) {
    talvor_terminate(1);
    return 1;
  }
  if (!o.mbs_given) talvor::api::grow_memory_to_open(s);

  if (o.projection != -1) {
    float args[100] = {};
    prompt_for_projection_args(s, o.projection, args);
    talvor_init_projection(s, o.projection, args);
  }
  if (o.log) {
    talvor_init_log(s, o.log_scale, o.log_exponent);
  } else if (o.vertical != -1) {
    float args[101] = {};
    prompt_for_vertical_args(s, o.vertical, args);
    talvor_init_vertical(s, o.vertical, args);
  }

  char title[100];
  snprintf(title, sizeof title, "Talvor 3-D Display (%s)", o.data_file.c_str());
  make_gfx_window(s, title, o.geometry_mode, o.win_x, o.win_y, o.win_width, o.win_height);

  if (talvor_init_end(s) < 0) {
    printf("Error in talvor_init_end\n");
    talvor_terminate(1);
    return 1;
  }
  ask_for_close_messages(s);

  // A name that is no variable gives a negative number: no variable.
  auto find = [s](const std::string& name) {
    const int v = talvor_find_var(s, name.c_str());
    return v < 0 ? -1 : v;
  };
  talvor_set_wind_vars(s, find("U"), find("V"), find("W"), find(o.wind2[0]), find(o.wind2[1]),
                       find(o.wind2[2]), find(o.traj[0]), find(o.traj[1]), find(o.traj[2]));

  if (o.verylarge == 1) talvor_verylarge_mode(s, TALVOR_ON);
  else if (o.verylarge == 0) talvor_verylarge_mode(s, TALVOR_OFF);
  talvor_graphics_mode(s, TALVOR_BARBS, o.barbs ? TALVOR_ON : TALVOR_OFF);
  talvor_graphics_mode(s, TALVOR_JULIAN, o.julian == 1 ? TALVOR_ON : TALVOR_OFF);

  int volume = 0;
  talvor_check_volume(s, &volume);

  // Without its record the front end has no panel and no input state.
  gui_context* gtx = create_gui_context(s);
  if (!gtx) {
    printf("Error: couldn't allocate the control panel!\n");
    talvor_terminate(1);
    return 1;
  }
  gtx->AnimDelay = o.delay;
  if (!o.funcpath.empty()) snprintf(gtx->FuncPath, sizeof gtx->FuncPath, "%s", o.funcpath.c_str());
  make_gui(s, o.data_file.c_str(), o.wdpy.empty() ? nullptr : o.wdpy.c_str(), volume);

  if (!o.script.empty()) {
    execute_script(s, o.script.c_str());
    // The variables the script made get their rows, and the panel shows
    // the graphics it switched on.
    refresh_after_run(s, false);
  }
  talvor_set_legends(s, o.legend_position, o.legend_size);
  *slot = s;
  return -1;
}

}  // namespace talvor::app
