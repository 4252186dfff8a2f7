#pragma once

class QWidget;

// Places a window that is about to be shown inside the available area of
// the screen the main window is on (panels and docks left out): centred over
// the main window where it fits there, moved in from the edges where it does
// not, and made smaller when it is larger than the area. Without a main
// window the window's own screen is used.
void place_within_screen(QWidget* window, const QWidget* main);
