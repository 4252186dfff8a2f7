#pragma once
#include <QString>

// Opens the help file at its contents (context 0) or at a numbered context.
class IHelpViewer {
public:
    virtual ~IHelpViewer() = default;
    // False when the viewer could not be started.
    virtual bool open(const QString& path, int context) = 0;
};

// A window property of a help viewer: the viewer stands apart from the
// program's own windows, as a viewer of its own would, so the focus going to
// it and coming back neither deactivates nor activates the main window.
inline constexpr const char* kStandsApartProperty = "standsApart";
