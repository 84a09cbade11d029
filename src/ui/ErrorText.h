#pragma once

#include <QString>
#include <exception>

// The text of a failure as the module shows it. Every exception of the module carries its
// message as UTF-8 in what().
inline QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}
