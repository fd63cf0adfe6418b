// The front end's record per context (gui_context) and the table of the six
// records, one per interface context slot.
//
// A record is made by program entry before the control panel is built and
// lives as long as the process. It holds the panel's windows and widgets
// (all owned by the toolkit), the state of the 3-D window's mouse (mode,
// drags), the animation state the main loop reads, and which variable or
// slice each of the panel's windows serves (-1 when it is closed). Windows
// are X window ids; the widget handles are the toolkit's records, declared
// here without the toolkit's header so that this header brings in no X.
//
// Field order follows the panel's construction: the 3-D window and the pad
// that stands for it, the panel's geometry, its buttons and matrix, then the
// windows the panel opens, the variables they serve, and the mouse state.
#pragma once

struct lui_newbutton;
struct lui_button;
struct lui_button_matrix;
struct lui_label;
struct lui_newlabel;
struct lui_newslider;
struct lui_field;
struct lui_radio;
struct lui_colorbar;

struct gui_context {
  int ContextIndex;  // the context number 0..5
  int Animate;       // 0 stopped, 1 forward, -1 backward
  int AnimDelay;     // minimum milliseconds from one animation frame to the next

  unsigned long GfxWindow;    // the 3-D window
  unsigned long CpWindow;     // the control panel's top-level window
  unsigned long ProxyWindow;  // on a separate panel display: the pad standing for the 3-D window
  int ProxyWidth, ProxyHeight;
  int MouseMode;  // 1 Normal, 2 Trajectory, 3 Label, 4 Slice, 5 Probe; 0 as Normal

  unsigned long CloneWindow;  // the NEW VAR.. window, 0 while none exists
  int CloneWidth, CloneHeight;

  int CpHeight;  // running y while the panel is laid out, then its height
  int CpX, CpY;
  int Columns;  // of the variable matrix: 6 with volume rendering, else 5
  int CpWidth;
  int ColorbarSpace;  // height kept free for the color-table editor at the screen's bottom

  lui_newbutton* HWindButton[2];
  lui_newbutton* VWindButton[2];
  lui_newbutton* HStreamButton[2];  // only index 0 of the stream pairs exists
  lui_newbutton* VStreamButton[2];
  lui_button* MapButton;      // null when no map is loaded
  lui_button* PerspecButton;  // null when perspective is not available

  lui_button_matrix* ButtonMatrix;  // the variable matrix: a row per variable
  int MatrixY, MatrixWidth, MatrixHeight;
  lui_label* ModeInfoLabel;  // the mode help text

  unsigned long IsoWindow;  // isosurface level window
  int IsoWindowHeight, IsoWindowWidth;
  lui_newslider* IsoSlider;
  unsigned long HSliceWindow;  // horizontal contour interval window
  lui_newlabel* HSliceLabel;
  lui_field* HSliceField;
  unsigned long VSliceWindow;  // vertical contour interval window
  lui_newlabel* VSliceLabel;
  lui_field* VSliceField;

  unsigned long WindWindow;  // scale and density of the wind or stream slice chosen last
  lui_newlabel* WindLabel;
  lui_newlabel* DensityLabel;
  lui_field* WindScaleField;
  lui_field* WindDensityField;

  unsigned long ExprWindow;  // the type-in expression window
  lui_field* ExprField;
  unsigned long SaveWindow;  // settings save and restore dialogs
  lui_field* SaveField;
  unsigned long RestoreWindow;
  lui_field* RestoreField;
  unsigned long SavePicWindow;  // image save dialog
  lui_field* SavePicField;
  lui_radio* SavePicRadio;
  int SavePicFormats[5];  // the image-format bit of each entry of the radio list

  unsigned long TrajWindow;  // trajectory window, mapped in Trajectory mode
  lui_field* TrajStepField;
  lui_field* TrajLengthField;
  lui_button* TrajButtons[8];
  lui_newbutton* RibbonButton;

  unsigned long VerifyWindow;  // the modal question and message dialogs
  unsigned long AlertWindow;
  lui_newlabel* VerifyLabel;
  lui_newlabel* AlertLabel;

  unsigned long RGBWindow;  // single-color editor
  lui_newlabel* RGBLabel;
  lui_newslider* RGBSliders[4];  // red, green, blue, opacity

  unsigned long IsoColorWindow;  // color window of isosurfaces, trajectories, topography
  unsigned long IsoColorMonoWindow;
  unsigned long IsoColorBarWindow;
  lui_button_matrix* IsoColorMatrix;
  lui_newlabel* IsoColorLabel;
  lui_newslider* IsoColorSliders[4];
  lui_colorbar* IsoColorBar;

  unsigned long UVWWindow;  // wind-variables dialog, 0 until first opened
  lui_field* UVWFields[9];

  lui_colorbar* ColorEditor;  // color tables of colored slices and volumes

  int IsoVar, HSliceVar, VSliceVar;  // variable each window serves, -1 closed
  int TrajSet;                       // trajectory set 0..7 new trajectories go into
  int HWindSlot, VWindSlot, HStreamSlot, VStreamSlot;  // slice the wind window serves, -1 none
  int PanelOnTop;                                      // the F1 state
  int StartX, StartY;  // pointer at the last button press in the 3-D window
  int Rotating, Zooming, Translating;  // drag flags, at most one set
  float StartMatrix[16];               // view matrix saved at that press
  char FuncPath[1000];                 // external-function folder; empty: "userfuncs"
};

// Mouse modes of the 3-D window.
inline constexpr int MM_NORMAL = 1;
inline constexpr int MM_TRAJ = 2;
inline constexpr int MM_LABEL = 3;
inline constexpr int MM_SLICE = 4;
inline constexpr int MM_PROBE = 5;

namespace talvor::app {

// Makes the zero-filled record of a slot (replacing one already there);
// null for a slot outside 0..5 or when memory is exhausted.
gui_context* create_gui_context(int slot);
void destroy_gui_context(gui_context* gtx);
// The record of a slot; "bad gui_context" and null for a slot outside 0..5
// or an empty one.
gui_context* get_gui_gtx(int slot);
// The same without the message, for callers that look through every slot.
gui_context* find_gui_gtx(int slot);
// The record of the context a widget (a button, field, slider, ...) was
// made for, as get_gui_gtx gives it; null for no widget.
template <class Widget>
gui_context* gtx_of(const Widget* widget) {
  return widget ? get_gui_gtx(widget->context_index) : nullptr;
}

// The data file name the panel was made for (the default of settings files).
extern char tlgfile[1000];

}  // namespace talvor::app
