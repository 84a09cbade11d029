/*
 * Keeps the step and cancel flags of the single application-wide control; starting or ending a
 * step always clears an earlier cancel.
 */
#include "WaitControl.h"

#include <QCoreApplication>
#include <QPointer>

WaitControl &WaitControl::instance()
{
    static QPointer<WaitControl> control;
    if (!control)
        control = new WaitControl(QCoreApplication::instance()); // goes with the application
    return *control;
}

void WaitControl::beginStep()
{
    inStep = true;
    cancelled = false;
}

void WaitControl::endStep()
{
    inStep = false;
    cancelled = false;
}

void WaitControl::cancel()
{
    // A second cancel before clearCancel emits nothing.
    if (!inStep || cancelled)
        return;
    cancelled = true;
    emit cancelRequested();
}
