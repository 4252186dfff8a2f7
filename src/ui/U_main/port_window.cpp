// The hidden help-menu entry that opens the port inspection window.
#include "U_main/TFglav.h"
#include "U_obCOM/TFcomdcb.h"
#include "platform/window_placement.h"

// Not modal: the main window loses the focus to it and is activated again
// when the focus comes back.
void TFglav::N_obCOMClick() {
    if (!comdcb_) return;
    if (!comdcb_->isVisible()) place_within_screen(comdcb_, this);
    comdcb_->show();
    comdcb_->raise();
    comdcb_->activateWindow();
}
