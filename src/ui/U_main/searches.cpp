// The device searches of the menu "файл". They come with the probing
// operations; until then the entries are disabled and do nothing.
#include "U_main/TFglav.h"

void TFglav::N_poisk_priborClick() {}
void TFglav::N_poisk_numClick() {}
void TFglav::N_poisk_scorClick() {}
void TFglav::N_yes_otvetClick() {}
