// The main loop: X events, queued computation and drawing on one thread.
//
// Idle passes take one event (waiting for it only when there is neither
// queued work nor a pending redraw), run one queued task and draw when a
// redraw is wanted. Animation passes step the time step, draw and show the
// frame, run one task, then handle input until the frame delay has passed;
// the remaining delay is spent waiting on the X connection, not spinning.
#include <sys/time.h>

#include <cstdlib>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/vars.h"
#include "api/window_api.h"
#include "api/redraw.h"
#include "api/talvor.h"
#include "app/app.h"
#include "app/gui.h"

namespace talvor::app {

long pace_waits = 0;

namespace {
long start_sec = 0, start_usec = 0, lapsed_usec = 0;
}  // namespace

int timer(int flag) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  if (flag == 0) {
    start_sec = tv.tv_sec;
    start_usec = tv.tv_usec;
    lapsed_usec = 0;
    return 0;
  }
  lapsed_usec = (tv.tv_sec - start_sec) * 1000000L + (tv.tv_usec - start_usec);
  return static_cast<int>(lapsed_usec / 1000);
}

int next_step(int cur, int numtimes, int animate) {
  if (numtimes <= 0) return 0;
  if (animate > 0) {
    cur++;
    if (cur >= numtimes) cur = 0;
  } else {
    cur--;
    if (cur < 0) cur = numtimes - 1;
  }
  return cur;
}

void run_loop(int slot, long passes) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx) gtx = create_gui_context(slot);
  if (!gtx) return;
  int numtimes = 0;
  talvor_get_numtimes(slot, &numtimes);
  const int verylarge = talvor_verylarge_mode(slot, TALVOR_GET) == 1;
  talvor_signal_redraw(slot, 1);

  for (long pass = 0; passes < 0 || pass < passes; pass++) {
    if (gtx->Animate == 0) {
      int redraw = 0, work = 0;
      talvor_check_redraw(slot, &redraw);
      talvor_check_work(&work);
      if (get_user_input(slot, !redraw && !work) == 2) continue;
      talvor_do_work();
      talvor_check_redraw(slot, &redraw);
      if (redraw) {
        talvor_draw_frame(slot, gtx->Animate);
        talvor_swap_frame(slot);
      }
    } else {
      int t = 0;
      talvor_get_timestep(slot, &t);
      talvor_set_timestep(slot, next_step(t, numtimes, gtx->Animate));
      talvor_signal_redraw(slot, 1);
      timer(0);
      if (verylarge) {
        talvor_get_timestep(slot, &t);
        talvor_make_timestep_graphics(slot, t);
        talvor_finish_work();
      }
      talvor_draw_frame(slot, gtx->Animate);
      talvor_swap_frame(slot);
      talvor_do_work();
      for (;;) {
        if (get_user_input(slot, 0) == 2) continue;
        const int elapsed = timer(1);
        if (elapsed >= gtx->AnimDelay) break;
        pace_waits++;
        wait_for_input(gtx->AnimDelay - elapsed);
      }
    }
  }
}

void main_loop(int slot) {
  run_loop(slot, -1);
  talvor_terminate(1);
  std::exit(0);
}

}  // namespace talvor::app
