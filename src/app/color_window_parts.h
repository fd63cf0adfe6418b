// The parts the two color windows (the single-color editor and the color
// window of isosurfaces, trajectories and topography) are built of: the
// graphic each edits, recorded once for the whole program; the title row
// with its Close button; and the Red, Green, Blue and Opacity sliders over
// 0..1 that set one component of the graphic's color.
#pragma once

struct lui_newslider;
struct lui_newlabel;
struct lui_newbutton;

namespace talvor::app {

// The graphic a color window edits: context, graphic type and number (the
// variable, slice or set); -1 each while the window is closed.
struct edited_graphic {
  int ctx = -1, graphic = -1, number = -1;
  bool open() const { return ctx >= 0 && graphic >= 0 && number >= 0; }
  bool is(int c, int g, int n) const { return ctx == c && graphic == g && number == n; }
  void set(int c, int g, int n) { ctx = c, graphic = g, number = n; }
  void clear() { set(-1, -1, -1); }
};

// The title label ("default label" until a graphic is shown) at the top
// left of window, label_width x 20, and a Close button of 60 x 20 beside
// it that unmaps the window and clears what it edited.
lui_newlabel* make_title_row(unsigned long window, int label_width, edited_graphic* edited);

// The four sliders, the first at x, y of window and each next one below
// it, all width wide, starting at value; each calls set(component, value)
// with its component (0 red .. 3 opacity). The layout's next y after the
// Blue and after the Opacity slider go to *after_blue and *after_alpha.
using component_setter = void (*)(int component, float value);
template <component_setter Set, int C>
int component_slider(lui_newslider*, float value) {
  Set(C, value);
  return 0;
}
using slider_callback = int (*)(lui_newslider*, float);
void make_color_sliders(unsigned long window, int x, int y, int width, float value,
                        const slider_callback callbacks[4], lui_newslider* sliders[4],
                        int* after_blue, int* after_alpha);
template <component_setter Set>
void make_color_sliders(unsigned long window, int x, int y, int width, float value,
                        lui_newslider* sliders[4], int* after_blue, int* after_alpha) {
  const slider_callback callbacks[4] = {component_slider<Set, 0>, component_slider<Set, 1>,
                                        component_slider<Set, 2>, component_slider<Set, 3>};
  make_color_sliders(window, x, y, width, value, callbacks, sliders, after_blue, after_alpha);
}

// Replaces one component (0 red .. 3 opacity) of a graphic's color with
// value and stores it; the color stored, in rgba. False when the graphic
// has no color.
bool set_color_component(int slot, int graphic, int number, int component, float value,
                         float rgba[4]);
// Sets the four sliders to a graphic's color, without their callbacks.
// False when the graphic has no color.
bool show_color(int slot, int graphic, int number, lui_newslider* const sliders[4]);

}  // namespace talvor::app
