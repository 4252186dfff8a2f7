#pragma once
#include <QObject>

#include <chrono>

class QEventLoop;
class QWidget;

// Notes a window's first paint, from its construction on, so that the first
// exchanges can wait for it: painting the whole window for the first time
// takes longer than a pause between two requests at the higher speeds.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget& window);

    bool done() const { return painted_; }
    // Returns once the window has been painted: at once if it already was;
    // otherwise, for a shown window, after the window system has exposed it
    // (the exposure paints it) or at the latest after `limit`. A window
    // exposed but not painted yet is painted here; one never exposed stays
    // unpainted, and a window not shown returns at once.
    void wait(std::chrono::milliseconds limit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    bool painted_ = false;
    QEventLoop* waiting_ = nullptr;
};
