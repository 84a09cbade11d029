#include "PostponedInput.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

class InputSwallower : public QObject
{
public:
    int swallowed = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!isUserInput(event->type()))
            return false;
        ++swallowed;
        return true;
    }
};

} // namespace

void discardPostponedInput()
{
    InputSwallower swallower;
    QCoreApplication::instance()->installEventFilter(&swallower);
    // Postponed input goes through several hands, one pass each: on Windows the first pass
    // after a wait's loop has quit may end at once (the loop's interruption is still pending),
    // the next hands the input messages held back to Qt's window system queue, and only the one
    // after delivers them. Passes go on until three in a row swallowed nothing.
    int quietPasses = 0;
    for (int pass = 0; pass < 30 && quietPasses < 3; ++pass) {
        const int before = swallower.swallowed;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        quietPasses = swallower.swallowed == before ? quietPasses + 1 : 0;
    }
    QCoreApplication::instance()->removeEventFilter(&swallower);
    // A pass may have taken the interruption meant for a loop further out, the application's
    // told to quit as its window closed: given back, so that no loop then waits for a wake-up
    // already spent (on Windows the module would stay, without a window).
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->interrupt();
}
