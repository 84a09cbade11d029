#pragma once

// Windows looks for a DLL loaded by name that is neither in the program's folder nor among the
// system's in the current folder and along PATH too. The host starts the module in a folder of
// its choosing, often a share of quotes that others can write to: a DLL planted there would run
// as the fitter. After this call, DLLs loaded by name come only from the program's folder and
// System32. Call it first in main, before anything is loaded on demand. True when Windows took
// both settings.
bool loadDllsOnlyFromProgramAndSystem();
