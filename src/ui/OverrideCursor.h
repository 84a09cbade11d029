#pragma once

#include <QCursor>
#include <QGuiApplication>

// Sets the application's pointer for the lifetime of the object: the wait cursor while a call
// blocks the window, the arrow while a dialog asks something meanwhile.
class OverrideCursor
{
public:
    explicit OverrideCursor(Qt::CursorShape shape)
    {
        QGuiApplication::setOverrideCursor(QCursor(shape));
    }
    ~OverrideCursor() { QGuiApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor &) = delete;
    OverrideCursor &operator=(const OverrideCursor &) = delete;
};
