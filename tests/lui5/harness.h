// Runs the toolkit on a private Xvfb server and drives it with real input
// through the XTEST extension. The toolkit is process-wide, so each test
// program starts one server and initialises the toolkit on it once.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

namespace talvor::test::lui {

// Starts the server (once per process) and initialises the toolkit on it.
// Returns false with a message in error() when the server cannot run.
bool start(const std::string& screen = "1280x1024x24", const std::vector<std::string>& extra = {});
const std::string& error();
Display* display();
std::string display_name();

// A mapped top-level window of the toolkit, ready to take widgets.
Window top_window(int width, int height);

// Takes and dispatches every queued event.
void pump();
// Pumps until pred() holds, waiting on the connection in between; false when
// it does not hold within a few seconds.
bool pump_until(const std::function<bool()>& pred);
// Pumps until w is viewable and its first exposure has been handled.
bool settle(Window w);

// Real input through XTEST. Coordinates are relative to the window given.
void move(Window w, int x, int y);
void press(unsigned button);
void release(unsigned button);
void click(Window w, int x, int y, unsigned button = 1);
// A key by keysym, with Shift held when shift is set.
void key(unsigned long keysym, bool shift = false);
void hold_key(unsigned long keysym, bool down);
// Types the characters of text one key at a time.
void type(const std::string& text);

// The pixel at (x, y) of w as the server holds it.
unsigned long pixel(Window w, int x, int y);
// The pixel's color as 0xRRGGBB through the toolkit's colormap.
unsigned rgb(Window w, int x, int y);
// How many pixels of the rectangle have the color 0xRRGGBB.
int count(Window w, int x, int y, int width, int height, unsigned rgb);
// The toolkit's pixel for 0xRRGGBB.
unsigned long pixel_of(unsigned rgb);

}  // namespace talvor::test::lui
