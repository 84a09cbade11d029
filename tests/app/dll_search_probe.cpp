// Loads a DLL by name, as a program does for one it does not link to, and says whether it was
// found: dll_search_probe [--restricted] NAME. With --restricted it first restricts the search
// as the module does at its start. Exit code 0: loaded; 1: not found; 2: the restriction
// failed.

#include "DllSearch.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t **argv)
{
    const bool restricted = argc == 3 && std::wcscmp(argv[1], L"--restricted") == 0;
    if (argc != 2 && !restricted) {
        std::fputs("usage: dll_search_probe [--restricted] NAME\n", stderr);
        return 2;
    }
    if (restricted && !loadDllsOnlyFromProgramAndSystem()) {
        std::fprintf(stderr, "restriction refused: error %lu\n", GetLastError());
        return 2;
    }
    const HMODULE module = LoadLibraryW(argv[argc - 1]);
    std::printf("%s\n", module ? "loaded" : "not loaded");
    return module ? 0 : 1;
}
