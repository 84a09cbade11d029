// Loaded with LD_PRELOAD into a Qt Widgets program, marks its first frame: the first time a
// window's contents have been painted into its backing store (QBackingStore::endPaint, which
// Qt's widget repaint manager calls right before it hands the pixels to the platform). Writes
// the CLOCK_MONOTONIC time in nanoseconds to the file named by TAVREL_FIRST_FRAME_FILE and ends
// the process: what follows the first frame is not start-up.
// The same hook serves every program and platform plug-in (xcb, offscreen): no code of the
// measured programs is changed.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

class QBackingStore;

extern "C" void _ZN13QBackingStore8endPaintEv(QBackingStore *store)
{
    using EndPaint = void (*)(QBackingStore *);
    static const auto real =
        reinterpret_cast<EndPaint>(dlsym(RTLD_NEXT, "_ZN13QBackingStore8endPaintEv"));
    real(store);

    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (const char *path = std::getenv("TAVREL_FIRST_FRAME_FILE")) {
        if (FILE *f = std::fopen(path, "w")) {
            std::fprintf(f, "%lld\n", now.tv_sec * 1'000'000'000LL + now.tv_nsec);
            std::fclose(f);
        }
    }
    _exit(0);
}
