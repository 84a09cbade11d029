// The fatal signals' handler. A signal handler may only make async-signal-safe calls: no
// allocation, no stdio, no locale. Whatever the line needs is prepared when the handler is
// installed; the handler only formats numbers by hand and calls open, write and close.

#include "CrashReport.h"

#include <QDateTime>
#include <QFile>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <time.h>
#include <unistd.h>

namespace {

struct FatalSignal
{
    int number;
    const char *name;
};
constexpr FatalSignal fatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"},
};
struct sigaction previousActions[std::size(fatalSignals)];

char journalPath[4096];
// The local time's offset from UTC when the run started: the time zone's rules cannot be read
// in a handler.
long utcOffsetSeconds = 0;
// Room to run the handler when the fault is the stack's own overflow.
alignas(16) char alternateStack[64 * 1024];

// A line built without the C library's formatting.
class Line
{
public:
    void add(const char *text)
    {
        for (; *text && size < sizeof(bytes); ++text)
            bytes[size++] = *text;
    }
    void addNumber(long long value, int digits = 1)
    {
        char reversed[24];
        int count = 0;
        const bool negative = value < 0;
        unsigned long long rest = negative ? 0ULL - value : value;
        do {
            reversed[count++] = char('0' + rest % 10);
            rest /= 10;
        } while (rest && count < int(sizeof(reversed)));
        while (count < digits && count < int(sizeof(reversed)))
            reversed[count++] = '0';
        if (negative)
            add("-");
        while (count > 0 && size < sizeof(bytes))
            bytes[size++] = reversed[--count];
    }
    const char *data() const { return bytes; }
    size_t length() const { return size; }

private:
    char bytes[256];
    size_t size = 0;
};

// The journal's time stamp, "yyyy-MM-dd HH:mm:ss.zzz", from clock_gettime and date arithmetic
// alone.
void addLocalTime(Line &line)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    using namespace std::chrono;
    const sys_seconds local{seconds(now.tv_sec + utcOffsetSeconds)};
    const sys_days day = floor<days>(local);
    const year_month_day date(day);
    const hh_mm_ss time(local - day);
    line.addNumber(int(date.year()), 4);
    line.add("-");
    line.addNumber(unsigned(date.month()), 2);
    line.add("-");
    line.addNumber(unsigned(date.day()), 2);
    line.add(" ");
    line.addNumber(time.hours().count(), 2);
    line.add(":");
    line.addNumber(time.minutes().count(), 2);
    line.add(":");
    line.addNumber(time.seconds().count(), 2);
    line.add(".");
    line.addNumber(now.tv_nsec / 1000000, 3);
}

void reportFatalSignal(int number, siginfo_t *info, void *)
{
    size_t which = 0;
    while (which < std::size(fatalSignals) && fatalSignals[which].number != number)
        ++which;
    // A second fault, here or in another thread, takes the way it would have taken.
    if (which < std::size(fatalSignals))
        sigaction(number, &previousActions[which], nullptr);

    Line line;
    addLocalTime(line);
    line.add("  Arrêt anormal : signal ");
    line.addNumber(number);
    if (which < std::size(fatalSignals)) {
        line.add(" (");
        line.add(fatalSignals[which].name);
        line.add(")");
    }
    line.add("\r\n");
    const int journal = open(journalPath, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (journal >= 0) {
        const char *data = line.data();
        size_t left = line.length();
        while (left > 0) {
            const ssize_t written = write(journal, data, left);
            if (written <= 0)
                break;
            data += written;
            left -= size_t(written);
        }
        close(journal);
    }

    // A fault of the processor recurs when the handler returns, now met by the previous action
    // (the system's, or a sanitizer's with the fault's own details); a signal that was sent
    // (abort, kill) is sent again.
    if (info->si_code <= 0)
        raise(number);
}

} // namespace

void reportCrashes(const QString &journalPath)
{
    const QByteArray path = QFile::encodeName(journalPath);
    if (path.isEmpty() || size_t(path.size()) >= sizeof(::journalPath))
        return;
    std::memcpy(::journalPath, path.constData(), size_t(path.size()) + 1);
    utcOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    sigaltstack(&stack, nullptr);

    struct sigaction action
    {
    };
    action.sa_sigaction = reportFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(fatalSignals); ++i)
        sigaction(fatalSignals[i].number, &action, &previousActions[i]);
}
