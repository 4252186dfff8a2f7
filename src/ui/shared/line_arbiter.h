#pragma once
#include <QObject>
#include <QWidget>
#include <functional>
#include <vector>

class BusyInputGuard;

// Whose turn it is at the line. A handler that talks to the device runs
// alone, with the user's input held back by the busy guard; one that comes
// meanwhile is dropped. Work that must not be lost (an activation, a polling
// tick) is kept pending instead and runs, one item per turn of the event
// loop and in the order the items were added, once the line is free.
class LineArbiter : public QObject {
    Q_OBJECT
public:
    // owner: the window whose input the guard holds back; it owns the arbiter.
    LineArbiter(BusyInputGuard& guard, QWidget* owner) : QObject(owner), guard_(guard), owner_(owner) {}

    // Runs the body alone; false, without running it, when the line is busy.
    // Key X (SearchAborted) ends the body without a message.
    bool run_exclusive(const std::function<void()>& body);
    bool busy() const;

    // A source of pending work: whether it has some, and how to run it.
    void add_pending(std::function<bool()> has_pending, std::function<void()> run);

private:
    void run_deferred();
    void schedule_pending();

    struct Pending {
        std::function<bool()> has_pending;
        std::function<void()> run;
    };
    BusyInputGuard& guard_;
    QWidget* owner_;
    std::vector<Pending> pending_;
};
