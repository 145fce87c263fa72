/*
 * Writes a crash report from inside a fatal-signal handler, using only fixed global buffers and
 * raw system calls. yInstallCrashHandler copies the configuration into g_state, sets up an
 * alternate signal stack and registers onFatalSignal for the five signals;
 * yReserveCrashGuardBuffer maps memory that the handler unmaps first to get room back.
 * onFatalSignal claims g_handlingThread, then writeReport puts a header, a libunwind backtrace,
 * the file mappings and the tail of the day's log into a .tmp file. That file gets its final
 * suffix only when every write and the fsync succeeded. yWriteTestCrashReport runs the same writer
 * without a signal.
 */
#include "YCrashHandler.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = int(sizeof(kSignals) / sizeof(kSignals[0]));
// Size of the alternate signal stack the handler runs on, so a fault caused by an exhausted thread
// stack can still be reported.
constexpr std::size_t kAltStackSize = 256 * 1024;
// Caps the backtrace: deeper stacks are cut off after 128 frames.
constexpr int kMaxFrames = 128;
// Only the last 32 KiB of the day's log are read; writeLogTail then keeps at most logTailLines
// whole lines of them.
constexpr std::size_t kTailBytes = 32 * 1024;
// Upper bound on the bytes of [modules] output; lines past it are still read but no longer
// written.
constexpr std::size_t kMapsLimit = 512 * 1024;

// Everything the handler reads, prepared at install time.
struct HandlerState
{
    // Fixed-size copies, so the handler never touches a QString; copyInto cuts longer values to
    // fit and terminates them.
    char reportDir[1024] = {};
    char logDir[1024] = {};
    char program[128] = {};
    char database[128] = {};
    char version[64] = {};
    bool logTail = true;
    int logTailLines = 40;
    long utcOffsetSecs = 0; // for the local date of the log file's name
};

HandlerState g_state;
// Set only once the handlers are registered; a second install returns early on it, and uninstall
// restores g_previous only while it is set.
bool g_installed = false;
// The actions in place before installation, one per entry of kSignals, put back by
// yUninstallCrashHandler.
struct sigaction g_previous[kSignalCount];
// Mapped once and reused by later installs; uninstalling does not unmap it.
void *g_altStack = nullptr;

// The guard buffer, or null; its size is written into every report.
void *g_guard = nullptr;
std::size_t g_guardSize = 0;

// Kernel thread id of the thread writing a report, 0 when none; a compare-exchange on it lets only
// one thread write at a time.
std::atomic<long> g_handlingThread{0};

// Scratch space for the handler: no allocation happens there.
char g_line[4096];
char g_tail[kTailBytes];

// Copies the UTF-8 bytes of text, cut to size - 1 bytes, and always adds the NUL; size must be at
// least 1.
void copyInto(char *dst, std::size_t size, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const std::size_t n = std::min<std::size_t>(size - 1, std::size_t(bytes.size()));
    std::memcpy(dst, bytes.constData(), n);
    dst[n] = '\0';
}

// ---- async-signal-safe output -------------------------------------------

class SafeWriter
{
public:
    explicit SafeWriter(int fd) : m_fd(fd) {}

    // Loops until all n bytes are out, retrying after EINTR; any other failure clears m_ok and
    // drops the rest, which later makes writeReport delete the file.
    void raw(const char *data, std::size_t n)
    {
        while (n > 0) {
            const ssize_t w = ::write(m_fd, data, n);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                m_ok = false;
                return;
            }
            data += w;
            n -= std::size_t(w);
        }
    }
    void str(const char *s) { raw(s, std::strlen(s)); }
    // Digits are produced least significant first and then reversed; minDigits pads with leading
    // zeros, e.g. dec(7, 3) writes 007.
    void dec(unsigned long long v, int minDigits = 1)
    {
        char buf[24];
        int i = 0;
        do {
            buf[i++] = char('0' + v % 10);
            v /= 10;
        } while (v > 0 || i < minDigits);
        char out[24];
        for (int k = 0; k < i; ++k)
            out[k] = buf[i - 1 - k];
        raw(out, std::size_t(i));
    }
    void sdec(long long v)
    {
        if (v < 0) {
            str("-");
            // Negating v + 1 first keeps the most negative value in range: for -5 it computes
            // -(-4) + 1 = 5.
            dec((unsigned long long)(-(v + 1)) + 1);
        } else {
            dec((unsigned long long)v);
        }
    }
    // Writes 0x and the digits without padding, e.g. 255 as 0xff and 0 as 0x0.
    void hex(unsigned long long v)
    {
        static const char digits[] = "0123456789abcdef";
        char buf[20];
        int i = 0;
        do {
            buf[i++] = digits[v & 0xf];
            v >>= 4;
        } while (v > 0);
        char out[20] = {'0', 'x'};
        for (int k = 0; k < i; ++k)
            out[2 + k] = buf[i - 1 - k];
        raw(out, std::size_t(i + 2));
    }
    void kv(const char *key, const char *value)
    {
        str(key);
        str(": ");
        str(value);
        str("\n");
    }
    bool ok() const { return m_ok; }

private:
    int m_fd;
    bool m_ok = true;
};

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(long long z, int *y, unsigned *m, unsigned *d)
{
    // Moves the epoch to 0000-03-01 so that each year ends with February and the leap day comes
    // last; era is a 400-year block of 146097 days, floored for negative z.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March (mp 0 is March, 10 January, 11 February), which is why January and
    // February add one to the year. Example: z = 0 gives era 4, doe 135080, yoe 369, doy 306, mp
    // 10, so 1970-01-01.
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int(yy + (*m <= 2));
}

// "yyyy-MM-dd" into out (11 bytes).
void formatDate(long long secs, char *out)
{
    // Rounds the day count toward negative infinity: secs = -1 gives days -1, which is 1969-12-31.
    long long days = secs / 86400;
    if (secs % 86400 < 0)
        --days;
    int y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days, &y, &m, &d);
    out[0] = char('0' + (y / 1000) % 10);
    out[1] = char('0' + (y / 100) % 10);
    out[2] = char('0' + (y / 10) % 10);
    out[3] = char('0' + y % 10);
    out[4] = '-';
    out[5] = char('0' + m / 10);
    out[6] = char('0' + m % 10);
    out[7] = '-';
    out[8] = char('0' + d / 10);
    out[9] = char('0' + d % 10);
    out[10] = '\0';
}

void formatClock(long long secs, char *out)
{
    // Time of day from the remainder, made positive for times before 1970; e.g. 3661 gives
    // 01:01:01.
    long long s = secs % 86400;
    if (s < 0)
        s += 86400;
    const int h = int(s / 3600), mi = int(s / 60 % 60), se = int(s % 60);
    out[0] = char('0' + h / 10);
    out[1] = char('0' + h % 10);
    out[2] = ':';
    out[3] = char('0' + mi / 10);
    out[4] = char('0' + mi % 10);
    out[5] = ':';
    out[6] = char('0' + se / 10);
    out[7] = char('0' + se % 10);
    out[8] = '\0';
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    // Signal 0 is what yWriteTestCrashReport passes.
    case 0: return "none (test report)";
    default: return "signal";
    }
}

// Builds "<dir>/<name><suffix>" into out.
bool joinPath(char *out, std::size_t size, const char *dir, const char *name, const char *suffix)
{
    // Fails rather than truncating when dir, slash, name, suffix and NUL do not all fit.
    const std::size_t a = std::strlen(dir), b = std::strlen(name), c = std::strlen(suffix);
    if (a + 1 + b + c + 1 > size)
        return false;
    std::memcpy(out, dir, a);
    out[a] = '/';
    std::memcpy(out + a + 1, name, b);
    std::memcpy(out + a + 1 + b, suffix, c);
    out[a + 1 + b + c] = '\0';
    return true;
}

// Starts at the interrupted context when one is given, otherwise (or if that fails) at the current
// point, so the handler's own frames are included; each instruction pointer is written in hex, one
// per line.
void writeBacktrace(SafeWriter &w, void *ucontext)
{
    unw_cursor_t cursor;
    auto *context = static_cast<unw_context_t *>(ucontext);
    w.str("[backtrace]\n");
    // Starting from the interrupted context leaves the handler's own frames out.
    if (!context || unw_init_local2(&cursor, context, UNW_INIT_SIGNAL_FRAME) < 0) {
        unw_context_t here;
        unw_getcontext(&here);
        if (unw_init_local(&cursor, &here) < 0)
            return;
    }
    for (int i = 0; i < kMaxFrames; ++i) {
        unw_word_t ip = 0;
        // An unreadable register or a zero IP ends the walk, as does unw_step reaching the
        // outermost frame or failing.
        if (unw_get_reg(&cursor, UNW_REG_IP, &ip) < 0 || ip == 0)
            break;
        w.hex(ip);
        w.str("\n");
        if (unw_step(&cursor) <= 0)
            break;
    }
}

// Executable mappings, so addresses can be turned into names after the fact.
void writeModules(SafeWriter &w)
{
    w.str("[modules]\n");
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    std::size_t used = 0;
    std::size_t total = 0;
    for (;;) {
        // Keeps one byte spare; used counts an unfinished line carried over from the previous
        // read.
        const ssize_t n = ::read(fd, g_line + used, sizeof(g_line) - 1 - used);
        if (n <= 0)
            break;
        used += std::size_t(n);
        std::size_t start = 0;
        for (std::size_t i = 0; i < used; ++i) {
            if (g_line[i] != '\n')
                continue;
            // "start-end perms offset dev inode path": keep executable lines with a path.
            const char *line = g_line + start;
            const std::size_t len = i - start;
            // perms points at the space after the address range, so perms[1] to perms[4] are the
            // permission letters (perms[3] is x) and the offset starts at perms[6].
            const char *perms = static_cast<const char *>(std::memchr(line, ' ', len));
            const char *slash = static_cast<const char *>(std::memchr(line, '/', len));
            // Executable lines, and each file's first mapping, which gives its load address.
            bool keep = false;
            // perms + 14 inside the line makes sure the offset's first eight characters exist
            // before they are scanned.
            if (perms && perms + 14 < line + len && slash) {
                bool zeroOffset = true;
                for (const char *c = perms + 6; c < line + len && *c != ' '; ++c)
                    zeroOffset = zeroOffset && *c == '0';
                keep = perms[3] == 'x' || zeroOffset;
            }
            if (keep && total < kMapsLimit) {
                // len + 1 includes the newline.
                w.raw(line, len + 1);
                total += len + 1;
            }
            start = i + 1;
        }
        // A full buffer with no newline could not be consumed, so its bytes are dropped to make
        // room; otherwise the unfinished tail moves to the front.
        if (start == 0 && used == sizeof(g_line) - 1)
            used = 0; // a line longer than the buffer: drop it
        else {
            std::memmove(g_line, g_line + start, used - start);
            used -= start;
        }
    }
    ::close(fd);
}

void writeLogTail(SafeWriter &w, long long now)
{
    w.str("[log]\n");
    char date[11];
    // Local date from the offset taken at install time, matching the log_yyyy-MM-dd.txt name.
    formatDate(now + g_state.utcOffsetSecs, date);
    char name[32] = "log_";
    std::memcpy(name + 4, date, 10);
    name[14] = '\0';
    char path[1100];
    if (!joinPath(path, sizeof(path), g_state.logDir, name, ".txt"))
        return;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    // Only the last kTailBytes bytes are read; a shorter file is read whole from offset 0.
    const off_t from = st.st_size > off_t(kTailBytes) ? st.st_size - off_t(kTailBytes) : 0;
    std::size_t got = 0;
    if (::lseek(fd, from, SEEK_SET) == from) {
        while (got < kTailBytes) {
            const ssize_t n = ::read(fd, g_tail + got, kTailBytes - got);
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
    }
    ::close(fd);
    std::size_t begin = 0;
    if (from > 0) {
        // Started in the middle of a line: skip to the next whole one.
        while (begin < got && g_tail[begin] != '\n')
            ++begin;
        if (begin < got)
            ++begin;
    }
    // Walk back over the last lines.
    std::size_t end = got;
    std::size_t pos = end;
    // A final newline is stepped over so it does not count, then the walk stops at the
    // logTailLines-th newline from the end. Example with 2 lines and text a, b, c each ending in a
    // newline: pos stops just after the first newline, so b and c are written.
    if (pos > begin && g_tail[pos - 1] == '\n')
        --pos;
    int lines = 0;
    while (pos > begin) {
        if (g_tail[pos - 1] == '\n' && ++lines >= g_state.logTailLines)
            break;
        --pos;
    }
    w.raw(g_tail + pos, end - pos);
    // Ends a last line that had no newline, so [end] starts on its own line.
    if (end > pos && g_tail[end - 1] != '\n')
        w.str("\n");
}

void writeReport(int sig, siginfo_t *info, void *ucontext, bool guardReleased, std::size_t guardBytes)
{
    const long long now = (long long)::time(nullptr);
    const long pid = long(::getpid());

    // crash-<unix time>-<pid>: unique enough for one process, sortable by time.
    char name[64] = "crash-";
    {
        char digits[48];
        int n = 0;
        auto put = [&](unsigned long long v) {
            char tmp[24];
            int i = 0;
            do {
                tmp[i++] = char('0' + v % 10);
                v /= 10;
            } while (v > 0);
            while (i > 0)
                digits[n++] = tmp[--i];
        };
        put((unsigned long long)now);
        digits[n++] = '-';
        put((unsigned long long)pid);
        digits[n] = '\0';
        std::memcpy(name + 6, digits, std::size_t(n) + 1);
    }
    char tmpPath[1200];
    char finalPath[1200];
    // Both names must fit, else no report is written.
    if (!joinPath(tmpPath, sizeof(tmpPath), g_state.reportDir, name, kCrashReportTempSuffix)
        || !joinPath(finalPath, sizeof(finalPath), g_state.reportDir, name, kCrashReportSuffix))
        return;
    // O_TRUNC overwrites a leftover .tmp of the same name; mode 0600 leaves the file readable only
    // by its owner.
    const int fd = ::open(tmpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    SafeWriter w(fd);
    char date[11];
    char clock[9];
    formatDate(now, date);
    formatClock(now, clock);
    w.str("YantoLive crash report 1\n");
    w.kv("program", g_state.program);
    w.kv("database", g_state.database);
    w.kv("version", g_state.version);
    w.str("time: ");
    w.str(date);
    w.str("T");
    w.str(clock);
    w.str("Z\n");
    w.str("unix-time: ");
    w.sdec(now);
    w.str("\npid: ");
    w.dec((unsigned long long)pid);
    w.str("\nsignal: ");
    w.dec((unsigned long long)sig);
    w.str(" ");
    w.str(signalName(sig));
    w.str("\ncode: ");
    // A test report has no siginfo, so its code is 0.
    w.sdec(info ? info->si_code : 0);
    // A faulting address is written only for the four signals where si_addr names one, not for
    // SIGABRT or a test report.
    if (info && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL)) {
        w.str("\naddress: ");
        w.hex((unsigned long long)(uintptr_t)info->si_addr);
    }
    w.str("\nguard-buffer: ");
    if (guardBytes == 0)
        w.str("none");
    else {
        w.str(guardReleased ? "released " : "kept ");
        w.dec(guardBytes);
    }
    w.str("\n");
    writeBacktrace(w, ucontext);
    writeModules(w);
    if (g_state.logTail)
        writeLogTail(w, now);
    w.str("[end]\n");
    // fsync comes before rename, so a file under its final name is complete on disk; a failed
    // write or sync unlinks the .tmp file instead.
    const bool ok = w.ok() && ::fsync(fd) == 0;
    ::close(fd);
    // Only a whole report gets its final name.
    if (ok)
        ::rename(tmpPath, finalPath);
    else
        ::unlink(tmpPath);
}

void onFatalSignal(int sig, siginfo_t *info, void *ucontext)
{
    // The raw gettid syscall gives a per-thread id that can be read inside a signal handler.
    const long self = long(::syscall(SYS_gettid));
    long expected = 0;
    // Claims the report for this thread; on failure expected holds the id of the thread that got
    // there first.
    if (!g_handlingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // A fault inside the handler: give up at once.
            ::signal(sig, SIG_DFL);
            ::raise(sig);
            return;
        }
        // Another thread is writing the report; the process ends when it is done.
        for (;;)
            ::pause();
    }

    bool released = false;
    const std::size_t guardBytes = g_guardSize;
    if (g_guard) {
        // Unmapped through the raw syscall before the report is written, so that memory is
        // available to it; released records whether the unmap worked.
        released = ::syscall(SYS_munmap, g_guard, g_guardSize) == 0;
        g_guard = nullptr;
        g_guardSize = 0;
    }
    writeReport(sig, info, ucontext, released, guardBytes);

    // Die with the signal's own status. A fault re-runs the faulting
    // instruction on return; a raised signal stays pending until then.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // Sent signals (si_code at most 0) and SIGABRT do not come back by themselves on return, so
    // they are raised again under the default action.
    if (!info || info->si_code <= 0 || sig == SIGABRT)
        ::raise(sig);
}

} // namespace

// Refuses while not installed or while another thread is writing a report. g_handlingThread is
// reset afterwards so a later crash can still be reported; the guard buffer stays and is written
// as kept.
bool yWriteTestCrashReport()
{
    if (!g_installed)
        return false;
    const long self = long(::syscall(SYS_gettid));
    long expected = 0;
    if (!g_handlingThread.compare_exchange_strong(expected, self))
        return false;
    writeReport(0, nullptr, nullptr, false, g_guardSize);
    g_handlingThread = 0;
    return true;
}

bool yInstallCrashHandler(const YCrashHandlerConfig &config)
{
    if (!QDir().mkpath(config.reportDir))
        return false;
    // Paths are made absolute and cleaned here, where Qt may still be used.
    copyInto(g_state.reportDir, sizeof(g_state.reportDir), QDir::cleanPath(QDir(config.reportDir).absolutePath()));
    copyInto(g_state.logDir, sizeof(g_state.logDir), QDir::cleanPath(QDir(config.logDir).absolutePath()));
    copyInto(g_state.program, sizeof(g_state.program), config.program);
    copyInto(g_state.database, sizeof(g_state.database), config.database);
    copyInto(g_state.version, sizeof(g_state.version), config.version);
    g_state.logTail = config.logTail;
    // Zero or negative line counts become 1.
    g_state.logTailLines = config.logTailLines > 0 ? config.logTailLines : 1;
    // Captured once; a later change of the UTC offset is not seen until the next install.
    g_state.utcOffsetSecs = QDateTime::currentDateTime().offsetFromUtc();

    // Unwinding once here makes the unwinder load what it needs before any crash.
    unw_context_t warm;
    unw_getcontext(&warm);

    // A repeated install stops here: the new configuration is already in g_state, while the
    // handlers and g_previous stay as they were.
    if (g_installed)
        return true;
    if (!g_altStack) {
        void *stack = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (stack == MAP_FAILED)
            return false;
        g_altStack = stack;
    }
    stack_t ss;
    std::memset(&ss, 0, sizeof(ss));
    ss.ss_sp = g_altStack;
    ss.ss_size = kAltStackSize;
    // sigaltstack applies to the calling thread only.
    if (::sigaltstack(&ss, nullptr) != 0)
        return false;

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // All five signals are blocked while the handler runs, so one raised inside it stays pending
    // until it returns.
    for (int sig : kSignals)
        sigaddset(&action.sa_mask, sig);
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    g_installed = true;
    return true;
}

void yUninstallCrashHandler()
{
    if (g_installed) {
        for (int i = 0; i < kSignalCount; ++i)
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_installed = false;
    }
    // Runs even when nothing was installed, releasing any guard buffer.
    yReserveCrashGuardBuffer(0);
}

bool yReserveCrashGuardBuffer(std::size_t bytes)
{
    // A new reservation replaces the old one; 0 only releases.
    if (g_guard) {
        ::munmap(g_guard, g_guardSize);
        g_guard = nullptr;
        g_guardSize = 0;
    }
    if (bytes == 0)
        return true;
    void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    // Mapped but not touched: the mapping is charged against the commit limit now
    // and given back at a crash. Touching each page would also hold that much RAM
    // for the whole run and cost thousands of page faults at start-up.
    g_guard = p;
    g_guardSize = bytes;
    return true;
}

// Zero when no buffer is held, including after a crash released it.
std::size_t yCrashGuardBufferSize()
{
    return g_guardSize;
}
