#include "FaultOnPurpose.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>
#include <cstring>

// In a sanitizer build too, the fault must reach the module's handlers as a real one, not be
// caught as undefined behaviour before it happens.
#if defined(__GNUC__)
__attribute__((no_sanitize("address", "undefined")))
#endif
void faultIfAsked()
{
    const QByteArray how = qgetenv("TAVREL_FAULT_ON_PURPOSE");
    // volatile: the compiler may neither see the null pointers nor drop the accesses.
    if (how == "program") {
        int *volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (how == "library") {
        size_t (*volatile length)(const char *) = std::strlen;
        const char *volatile nothing = nullptr;
        length(nothing);
    } else if (how == "abort") {
        std::abort();
    }
}
