#pragma once
#include <QString>

// Opens the help file at its contents (context 0) or at a numbered context.
class IHelpViewer {
public:
    virtual ~IHelpViewer() = default;
    // False when the viewer could not be started.
    virtual bool open(const QString& path, int context) = 0;
};

// The desktop's default viewer for the file; a context travels as the URL
// fragment "context-N", which viewers of hypertext help honour.
class DesktopHelpViewer : public IHelpViewer {
public:
    bool open(const QString& path, int context) override;
};
