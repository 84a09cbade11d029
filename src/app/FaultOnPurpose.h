#pragma once

// For the tests of the crash reports only: built into the test builds' module that talks to the
// local service, never into the module that is released (src/app/CMakeLists.txt).
// Faults as the environment variable TAVREL_FAULT_ON_PURPOSE says: "program", a write through a
// null pointer in the program's own code; "library", a null pointer handed to the C runtime,
// which faults in its DLL; "abort", std::abort. Otherwise does nothing.
void faultIfAsked();
