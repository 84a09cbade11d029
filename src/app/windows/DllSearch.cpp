#include "DllSearch.h"

#include <windows.h>

bool loadDllsOnlyFromProgramAndSystem()
{
    // The default search for every later LoadLibrary, and no folder of SetDllDirectory's own
    // (an empty one takes the current folder out of the search, for callers that ask for the
    // classic order).
    const bool searchSet = SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                                    LOAD_LIBRARY_SEARCH_SYSTEM32);
    const bool currentFolderRemoved = SetDllDirectoryW(L"");
    return searchSet && currentFolderRemoved;
}
