#pragma once

#include <system_error>

// The operating system's code for the last failed call of this thread. Qt reports file failures
// as text only; the code is what tells a full disk from a refused access. Read it right after the
// failing call, before any other file operation can replace it.
std::error_code lastSystemError();
// Clears that code before an operation, so that a stale one is never taken for its reason.
void clearLastSystemError();

// Failures the standard error conditions do not tell apart on every platform.
bool isDiskFull(const std::error_code &code);
bool isFileInUse(const std::error_code &code);
