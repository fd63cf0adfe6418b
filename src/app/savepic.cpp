// SAVE PIC: the 3-D window saved as an image file.
//
// The dialog lists the formats the interface can write when the panel is
// built (those whose converter programs are on the search path; the
// window dump always), in a fixed order, above a file name field. It waits
// modally like the question dialog. After Save the 3-D window is raised
// and drawn into both of its buffers, so that the picture saved is the
// current one whichever buffer is shown, and then written.
#include <X11/Xlib.h>

#include "api/redraw.h"
#include "api/window_api.h"
#include "app/dialogs.h"
#include "app/file_buttons.h"
#include "app/gui.h"
#include "app/panel_display.h"
#include "lui5/lui.h"
#include "render/gl_window.h"

namespace talvor::app {

namespace {

struct image_format {
  char label[24];
  int bit;
};
image_format formats[5] = {{"SGI .rgb", TALVOR_RGB},
                           {"GIF", TALVOR_GIF},
                           {"PostScript", TALVOR_PS},
                           {"Color PostScript", TALVOR_COLOR_PS},
                           {"xwd (X Window Dump)", TALVOR_XWD}};
// The radio list's labels per context; the list keeps the array.
char* radio_labels[6][5];

void draw_both_buffers(int slot, int animate) {
  for (int i = 0; i < 2; i++) {
    talvor_draw_frame(slot, animate);
    talvor_swap_frame(slot);
    XSync(GfxDpy, False);
  }
}

}  // namespace

void make_savepic_window(int slot) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx) return;
  const Window w = gtx->SavePicWindow = LUI_CreateWindowAt(LUI_RootWindow, 50, 250, 290, 222);
  LUI_NewLabelCreate(w, LUI_LEFT, LUI_TOP, 280, 30, "Save Window Image");
  const int available = talvor_get_image_formats();
  int rows = 0;
  for (image_format& f : formats)
    if (available & f.bit) {
      radio_labels[slot][rows] = f.label;
      gtx->SavePicFormats[rows++] = f.bit;
    }
  for (int i = rows; i < 5; i++) gtx->SavePicFormats[i] = 0;
  gtx->SavePicRadio = rows > 0 ? LUI_RadioCreate(w, LUI_LEFT, LUI_NEXT_Y, 280, rows, radio_labels[slot]) : nullptr;
  LUI_NewLabelCreate(w, LUI_LEFT, LUI_NEXT_Y, 280, 30, "File name: ");
  gtx->SavePicField = LUI_FieldCreate(w, LUI_LEFT, LUI_NEXT_Y, 280, 26);
  if (lui_newbutton* b = LUI_PushButtonCreate(w, 30, LUI_NEXT_Y, 100, 26, "Save"))
    LUI_ButtonCallback(b, ok_cb);
  if (lui_newbutton* b = LUI_PushButtonCreate(w, 160, LUI_SAME_Y, 100, 26, "Cancel"))
    LUI_ButtonCallback(b, cancel_cb);
}

int savepic_cb(lui_button* b) {
  gui_context* gtx = gtx_of(b);
  if (!gtx || !gtx->SavePicRadio || run_modal(gtx->SavePicWindow) != 1) return 0;
  const int slot = gtx->ContextIndex;
  int row = LUI_RadioGetCurrent(gtx->SavePicRadio);
  if (row < 0 || row >= gtx->SavePicRadio->numbuttons) row = 0;
  const int format = gtx->SavePicFormats[row];
  char name[LUI_FIELD_MAX] = "";
  if (gtx->SavePicField) LUI_FieldGetText(gtx->SavePicField, name);

  XRaiseWindow(GfxDpy, gtx->GfxWindow);
  XSync(GfxDpy, False);
  draw_both_buffers(slot, gtx->Animate);
  talvor_save_window(slot, name, format);  // it reports its own failures
  XRaiseWindow(GuiDpy, gtx->CpWindow);
  XFlush(GuiDpy);
  return 0;
}

}  // namespace talvor::app
