#pragma once
#include <QIcon>
#include <QPixmap>

// The program's own picture, the package's icon, drawn from the SVG that is
// built into the program.
QPixmap program_picture(int size);
// The same at the sizes window managers and task bars ask for.
QIcon program_icon();
