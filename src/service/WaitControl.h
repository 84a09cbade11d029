#pragma once

#include <QObject>

// What the person at the window may do while a network call of the module waits. Outside a
// step of a window that allows it, nothing: the wait takes no user input, which Qt keeps for
// after it. During such a step (its controls greyed, so that a click or key can start nothing)
// the wait takes input, and the person can end it: cancel() ends the call in flight as
// cancelled, and every call the step makes after it, until the step or the session clears it.
// One per application, on its main thread.
class WaitControl : public QObject
{
    Q_OBJECT

public:
    static WaitControl &instance();

    // The window runs a step: waits take user input, and can be cancelled.
    void beginStep();
    void endStep();
    bool takesInput() const { return inStep; }

    // Ends the wait in flight and the step's further calls. Does nothing outside a step.
    void cancel();
    bool isCancelled() const { return cancelled; }
    // The fitter chose to go on (« Réessayer »): the next calls run again.
    void clearCancel() { cancelled = false; }

signals:
    void cancelRequested();

private:
    using QObject::QObject;

    bool inStep = false;
    bool cancelled = false;
};
