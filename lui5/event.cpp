// The event list, dispatch, the modal grab, per-window destroy callbacks and
// stopwatches.
//
// Every widget window has one or more entries in a fixed table; an X event is
// handed to each entry that names its window, in insertion order. Callbacks
// may add entries (the count is re-read at every step) and remove them (the
// walk goes on by position). A widget destroyed during dispatch is unlinked at
// once but its record is freed only when the outermost dispatch returns, so
// the code that called the callback can still ask whether it is alive.
// Removals during dispatch do not make the walk skip an entry: it goes on with
// the first entry added after the one just called.
#include <sys/time.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lui5/internal.h"

LUI_EVENT LUI_EventTable[LUI_MAX_EVENTS];
int LUI_EventCount = 0;
int LUI_EventLocked = 0;
int LUI_EventTimer = 0;

namespace {

struct widget_node {
  void* widget;
  void (*destroy)(void*);
  widget_node* next;
};

struct window_list {
  Window window;
  widget_node* head;
  window_list* next;
  bool destroying;
};

window_list* List = nullptr;

int dispatch_depth = 0;
unsigned long next_serial = 0;
std::vector<std::pair<void*, void (*)(void*)>> pending;
std::unordered_set<const void*> live;

void release_pending() {
  // Releasing may retire further records; take them in the same sweep.
  while (!pending.empty()) {
    auto batch = std::move(pending);
    pending.clear();
    for (auto& [rec, release] : batch) release(rec);
  }
}

double now_seconds() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return tv.tv_sec + tv.tv_usec / 1e6;
}

}  // namespace

namespace talvor::lui {

void adopt(const void* rec) {
  if (rec) live.insert(rec);
}

void retire(void* rec, void (*release)(void*)) {
  if (!rec || live.erase(rec) == 0) return;
  if (dispatch_depth == 0)
    release(rec);
  else
    pending.emplace_back(rec, release);
}

bool alive(const void* rec) { return rec && live.count(rec) != 0; }

void destroy_widget(void* rec, Window window, Window parent, void (*release)(void*)) {
  LUI_EventRemove(window);
  XDestroyWindow(LUI_Display, window);
  LUI_UnlinkWidgetFromWindow(parent, rec);
  retire(rec, release);
}

}  // namespace talvor::lui

void LUI_EventAdd2(Window window, long mask, LUI_EventFunc func, void* widget) {
  long all = mask;
  for (int i = 0; i < LUI_EventCount; i++)
    if (LUI_EventTable[i].window == window) all |= LUI_EventTable[i].mask;
  XSelectInput(LUI_Display, window, all);
  LUI_EVENT& e = LUI_EventTable[LUI_EventCount];
  e.window = window;
  e.mask = mask;
  e.func = func;
  e.lock = 0;
  e.widget = widget;
  e.debug = LUI_EventCount;
  e.serial = ++next_serial;
  LUI_EventCount++;
  if (LUI_EventCount >= LUI_MAX_EVENTS) {
    fprintf(stderr, "LUI_EventAdd: Too many events in list\n");
    exit(-1);
  }
}

void LUI_EventAdd(Window window, long mask, LUI_EventFunc func) {
  LUI_EventAdd2(window, mask, func, nullptr);
}

void LUI_EventRemove(Window window) {
  int out = 0;
  for (int i = 0; i < LUI_EventCount; i++)
    if (LUI_EventTable[i].window != window) LUI_EventTable[out++] = LUI_EventTable[i];
  LUI_EventCount = out;
}

int LUI_EventDispatch(XEvent* event) {
  int processed = 0;
  Window w = event->xany.window;
  dispatch_depth++;
  for (int i = 0; i < LUI_EventCount;) {
    LUI_EVENT e = LUI_EventTable[i];
    if (e.window == w && !(LUI_EventLocked && !e.lock) && e.func) {
      void* data = e.widget ? e.widget : reinterpret_cast<void*>(e.window);
      e.func(data, event);
      processed = 1;
    }
    if (i < LUI_EventCount && LUI_EventTable[i].serial == e.serial) {
      i++;
      continue;
    }
    // The callback removed entries: go on with the first entry added after
    // this one, wherever the removal has moved it, so none is skipped.
    int j = 0;
    while (j < LUI_EventCount && LUI_EventTable[j].serial <= e.serial) j++;
    i = j;
  }
  dispatch_depth--;
  if (dispatch_depth == 0) release_pending();
  return processed;
}

void LUI_EventProcess() {
  XEvent ev;
  for (;;) {
    if (LUI_EventTimer == 0) {
      XNextEvent(LUI_Display, &ev);
      LUI_EventDispatch(&ev);
    } else {
      if (XPending(LUI_Display)) {
        XNextEvent(LUI_Display, &ev);
        LUI_EventDispatch(&ev);
      }
      LUI_EventTimmerTriggeredExit();
    }
  }
}

void LUI_EventSetExitTime(int seconds) { LUI_EventTimer = seconds; }

void LUI_EventTimmerTriggeredExit() {
  static bool started = false;
  static double start = 0;
  XSync(LUI_Display, False);
  double now = now_seconds();
  if (!started) {
    started = true;
    start = now;
    return;
  }
  if (now - start > LUI_EventTimer) {
    XCloseDisplay(LUI_Display);
    LUI_Display = nullptr;
    fprintf(stderr, "LUI_EventTimmerTriggeredExit(): time's up at %d seconds\n",
            static_cast<int>(now - start));
    exit(0);
  }
}

void LUI_EventLock(Window window) {
  if (window == 0) {
    for (int i = 0; i < LUI_EventCount; i++) LUI_EventTable[i].lock = 0;
    LUI_EventLocked = 0;
    XSync(LUI_Display, False);
    return;
  }
  if (LUI_EventLocked) return;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  XQueryTree(LUI_Display, window, &root, &parent, &children, &n);
  for (int i = 0; i < LUI_EventCount; i++) {
    Window ew = LUI_EventTable[i].window;
    bool in = ew == window;
    for (unsigned int c = 0; !in && c < n; c++) in = children[c] == ew;
    if (in) LUI_EventTable[i].lock = 1;
  }
  if (children) XFree(children);
  LUI_EventLocked = 1;
}

namespace {

bool release_or_leave_queued() {
  if (XPending(LUI_Display) == 0) return false;
  XEvent ev;
  XPeekEvent(LUI_Display, &ev);
  return ev.type == ButtonRelease || ev.type == LeaveNotify;
}

}  // namespace

int LUI_EventButtonDown() { return release_or_leave_queued() ? 0 : 1; }

int LUI_EventButtonDownTimed() {
  static bool holding = false;
  static double start = 0;
  if (release_or_leave_queued()) {
    holding = false;
    return 0;
  }
  timeval tv{};
  while (gettimeofday(&tv, nullptr) != 0)
    fprintf(stderr, "LUI_EventButtonDownTimed: gettimeofday botch!\n");
  double now = tv.tv_sec + tv.tv_usec / 1e6;
  if (!holding) {
    holding = true;
    start = now;
    return 1;
  }
  // Wait, polling, for the next repeat step or for the button to come up.
  for (;;) {
    if (release_or_leave_queued()) {
      holding = false;
      return 0;
    }
    double t = now_seconds() - start;
    if (t > 2.5) return 5;
    if (t > 1.5) return 1;
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

void LUI_AddWidgetToWindow(Window window, void* widget, void (*destroy)(void*)) {
  window_list* wl = List;
  while (wl && wl->window != window) wl = wl->next;
  if (!wl) {
    wl = new window_list{window, nullptr, List, false};
    List = wl;
  }
  wl->head = new widget_node{widget, destroy, wl->head};
}

void LUI_UnlinkWidgetFromWindow(Window window, void* widget) {
  window_list** pw = &List;
  while (*pw && (*pw)->window != window) pw = &(*pw)->next;
  if (!*pw) return;
  window_list* wl = *pw;
  for (widget_node** pn = &wl->head; *pn; pn = &(*pn)->next) {
    if ((*pn)->widget == widget) {
      widget_node* n = *pn;
      *pn = n->next;
      delete n;
      break;
    }
  }
  if (!wl->head && !wl->destroying) {
    *pw = wl->next;
    delete wl;
  }
}

void LUI_DestroyWidgetsInWindow(Window window) {
  window_list* wl = List;
  while (wl && wl->window != window) wl = wl->next;
  if (!wl || wl->destroying) return;
  wl->destroying = true;
  // Each node leaves the list before its destroy function runs, so a destroy
  // function that unlinks or destroys a sibling (a list and its scrollbars)
  // never meets a freed node.
  while (wl->head) {
    widget_node* n = wl->head;
    wl->head = n->next;
    void* widget = n->widget;
    void (*destroy)(void*) = n->destroy;
    delete n;
    if (destroy) destroy(widget);
  }
  for (window_list** pw = &List; *pw; pw = &(*pw)->next) {
    if (*pw == wl) {
      *pw = wl->next;
      break;
    }
  }
  delete wl;
}

int LUI_Timer(int clock, int running, double* seconds) {
  static double start[32];
  static int reads[32];
  if (clock < 0 || clock > 31) {
    fprintf(stderr, "LUI_Timer(): bad clock selection %d\n", clock);
    return 0;
  }
  timeval tv{};
  if (gettimeofday(&tv, nullptr) != 0) fprintf(stderr, "LUI_Timer(): gettimeofday botch!\n");
  double now = tv.tv_sec + tv.tv_usec / 1e6;
  if (!running) {
    start[clock] = now;
    reads[clock] = 0;
  } else if (seconds) {
    *seconds = now - start[clock];
  }
  return reads[clock]++;
}
