#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <qt_windows.h>

// Whether this Windows program runs under Wine rather than Windows: Wine's ntdll says so through
// an export of its own. For the few places where the two are known to differ, so that a test
// states both behaviours instead of taking one for the other.
inline bool runsUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
#endif
