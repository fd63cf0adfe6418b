// The modal dialogs every part of the front end uses: a question with OK
// and Cancel, a message with OK, and the modal wait beneath them.
#pragma once

struct lui_newbutton;

namespace talvor::app {

// Builds the question dialog (300 x 90) and the message dialog (600 x 100),
// both unmapped at 600, 400 on the panel display.
void make_verify_window(int slot);
void make_alert_window(int slot);

// Asks a question (newlines make several lines) and waits for the answer:
// 1 for OK, 0 for Cancel. 0 at once when the context has no dialog, or when
// its question dialog is already waiting for an answer.
int verify(int slot, const char* question);
// Shows a message and waits for OK; returns 1.
int alert(int slot, const char* message);

// Maps a dialog window and, taking and dispatching the panel display's
// events, waits until one of its OK or Cancel buttons (ok_cb, cancel_cb) is
// pressed; unmaps it and returns 1 for OK, 0 for Cancel. Dialogs opened
// from a waiting dialog wait on their own: an answer belongs to the dialog
// whose button gave it. Returns 0 at once when window is 0 or already
// waiting.
int run_modal(unsigned long window);

// The OK and Cancel buttons of a modal dialog.
int ok_cb(lui_newbutton* button, int state);
int cancel_cb(lui_newbutton* button, int state);

}  // namespace talvor::app
