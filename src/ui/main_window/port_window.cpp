// The hidden help-menu entry that opens the port inspection window.
#include "main_window/TFglav.h"
#include "port_window/TFcomdcb.h"
#include "desktop/window_placement.h"

// Not modal: the main window loses the focus to it and is activated again
// when the focus comes back.
void TFglav::N_obCOMClick() {
    if (!comdcb_) return;
    if (!comdcb_->isVisible()) place_within_screen(comdcb_, this);
    comdcb_->show();
    comdcb_->raise();
    comdcb_->activateWindow();
}
