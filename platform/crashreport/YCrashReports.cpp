/*
 * Reads back the crash reports left in the store's directory, adds a symbolised stack to each with
 * libdw, and parses their header. pending() lists the directory once. It first deletes stale
 * half-written files. Then, for each report file, it reads the text, calls symbolize(), writes the
 * text back atomically when a "[stack]" section was added, and builds a YCrashReport with parse().
 * The result is sorted by crash time. symbolize() relies on section() to cut the "[backtrace]" and
 * "[modules]" sections out of the text, and on parseMapping() to read each module line.
 */
#include "YCrashReports.h"

#include "YCrashHandler.h"
#include "YDwflLib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <cxxabi.h>
#include <cstdlib>

namespace {

// A half-written report older than this belongs to a crash that died while
// writing; a younger one may still be in progress in another instance.
constexpr qint64 kStaleTempSecs = 600;

// Returns the lines that follow the first "[name]" heading line, up to the next line that both
// starts with '[' and ends with ']', or up to the end of the text. The result is empty when the
// heading is missing. For "[backtrace]\n0x10\n0x20\n[modules]\n" it yields "0x10" and "0x20".
QList<QByteArray> section(const QByteArray &text, const QByteArray &name)
{
    QList<QByteArray> lines;
    const QByteArray head = '[' + name + "]\n";
    int start = text.indexOf(head);
    if (start < 0)
        return lines;
    start += head.size();
    int end = start;
    // Each pass takes the text up to the next newline and moves past it. When no newline is left,
    // stop is the size and end becomes size + 1, which ends the loop.
    while (end < text.size()) {
        const int nl = text.indexOf('\n', end);
        const int stop = nl < 0 ? text.size() : nl;
        const QByteArray line = text.mid(end, stop - end);
        if (line.startsWith('[') && line.endsWith(']'))
            break;
        lines.append(line);
        end = stop + 1;
    }
    return lines;
}

// Returns the demangled C++ name when __cxa_demangle reports status 0; otherwise it returns the
// input unchanged, for example a plain C symbol. The buffer is allocated with malloc by
// __cxa_demangle, hence std::free, which does nothing for null.
QString demangle(const char *name)
{
    int status = -1;
    char *out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString result = status == 0 && out ? QString::fromUtf8(out) : QString::fromUtf8(name);
    std::free(out);
    return result;
}

// One module line: the mapped address range, the file offset the range starts at, and the file's
// path.
struct Mapping
{
    quint64 start = 0;
    quint64 end = 0;
    quint64 offset = 0;
    QString path;
};

// Fields are split on runs of whitespace, and the range and offset are read as hex. The path is
// taken from the first '/' of the raw line, not from the sixth field, so a path containing spaces
// stays whole. Lines whose numbers fail to parse, or that have no '/' (such as anonymous
// mappings), return false and the caller skips them.
bool parseMapping(const QByteArray &line, Mapping *m)
{
    // start-end perms offset dev inode path
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 6)
        return false;
    const QList<QByteArray> range = fields[0].split('-');
    bool a = false, b = false, c = false;
    if (range.size() != 2)
        return false;
    m->start = range[0].toULongLong(&a, 16);
    m->end = range[1].toULongLong(&b, 16);
    m->offset = fields[2].toULongLong(&c, 16);
    const int pathAt = line.indexOf('/');
    m->path = QString::fromUtf8(line.mid(pathAt));
    return a && b && c && pathAt >= 0;
}

} // namespace

bool YCrashReportStore::symbolize(QByteArray *text)
{
    // Text that already has a stack returns false, so reading a saved report again does no work.
    if (text->contains("\n[stack]\n"))
        return false;
    const QList<QByteArray> frames = section(*text, "backtrace");
    if (frames.isEmpty())
        return false;

    // Load address of every file: the start of its first mapping.
    QHash<QString, quint64> bases;
    QList<QString> order;
    for (const QByteArray &line : section(*text, "modules")) {
        Mapping m;
        if (!parseMapping(line, &m))
            continue;
        if (!bases.contains(m.path)) {
            bases.insert(m.path, m.start - m.offset);
            order.append(m.path);
        }
        if (m.offset == 0)
            bases[m.path] = m.start;
    }

    const YDwflLib *dw = yDwflLib();
    // Without libdw the text is left unchanged and the report keeps its bare addresses.
    if (!dw)
        return false;
    Dwfl *dwfl = dw->dwfl_begin(&dw->callbacks);
    if (!dwfl)
        return false;
    dw->dwfl_report_begin(dwfl);
    for (const QString &path : order) {
        if (!QFileInfo::exists(path))
            continue;
        const QByteArray local = QFile::encodeName(path);
        dw->dwfl_report_elf(dwfl, local.constData(), local.constData(), -1, bases.value(path), false);
    }
    dw->dwfl_report_end(dwfl, nullptr, nullptr);

    QByteArray stack = "[stack]\n";
    int index = 0;
    for (const QByteArray &frame : frames) {
        bool ok = false;
        const quint64 pc = frame.trimmed().toULongLong(&ok, 16);
        // Lines that are not hex are skipped and do not take a frame number.
        if (!ok)
            continue;
        // A return address points past the call; look the call itself up.
        const Dwarf_Addr lookup = index == 0 ? pc : pc - 1;
        // A fully resolved frame reads like "#1 0x4005d0 main+0x1a at main.cpp:12 in app". Each
        // part is added only when libdw finds it.
        QString line = QStringLiteral("#%1 0x%2").arg(index).arg(pc, 0, 16);
        Dwfl_Module *module = dw->dwfl_addrmodule(dwfl, lookup);
        if (module) {
            GElf_Off offset = 0;
            GElf_Sym sym;
            const char *name = dw->dwfl_module_addrinfo(module, lookup, &offset, &sym, nullptr, nullptr, nullptr);
            line += QStringLiteral(" %1").arg(name ? demangle(name) : QStringLiteral("??"));
            if (name)
                line += QStringLiteral("+0x%1").arg(offset, 0, 16);
            if (Dwfl_Line *src = dw->dwfl_module_getsrc(module, lookup)) {
                int lineNo = 0;
                if (const char *file = dw->dwfl_lineinfo(src, nullptr, &lineNo, nullptr, nullptr, nullptr))
                    line += QStringLiteral(" at %1:%2").arg(QString::fromUtf8(file)).arg(lineNo);
            }
            const char *moduleName = dw->dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr);
            if (moduleName)
                line += QStringLiteral(" in %1").arg(QFileInfo(QString::fromUtf8(moduleName)).fileName());
        } else {
            line += QStringLiteral(" ??");
        }
        stack += line.toUtf8() + '\n';
        ++index;
    }
    dw->dwfl_end(dwfl);

    const int modulesAt = text->indexOf("[modules]\n");
    // The stack goes just before "[modules]", or at the end when that section is absent.
    text->insert(modulesAt < 0 ? text->size() : modulesAt, stack);
    return true;
}

// The header is everything before the first line that starts with '['. Only "key: value" lines
// whose key is version, signal or unix-time are used; others are ignored. A unix-time that is not
// a number parses as 0, which is the epoch. The id is the file name without its suffix.
YCrashReport YCrashReportStore::parse(const QString &path, const QByteArray &text)
{
    YCrashReport report;
    report.path = path;
    report.id = QFileInfo(path).completeBaseName();
    report.text = text;
    const int headEnd = text.indexOf("\n[");
    for (const QByteArray &line : text.left(headEnd < 0 ? text.size() : headEnd).split('\n')) {
        const int colon = line.indexOf(": ");
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon);
        const QString value = QString::fromUtf8(line.mid(colon + 2));
        if (key == "version")
            report.version = value;
        else if (key == "signal")
            report.signal = value;
        else if (key == "unix-time")
            report.time = QDateTime::fromSecsSinceEpoch(value.toLongLong());
    }
    return report;
}

QList<YCrashReport> YCrashReportStore::pending() const
{
    QList<YCrashReport> reports;
    QDir dir(m_dir);
    // A missing directory yields an empty list.
    if (!dir.exists())
        return reports;
    // Suffixes compared here, ignoring case as QDir's name filters do: a name
    // filter compiles a regular expression, which start-up needs nowhere else.
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QFileInfo &info : files) {
        // Only temp files last written more than 600 seconds ago are deleted. Younger ones may
        // belong to another instance that is still writing.
        if (info.fileName().endsWith(QLatin1String(kCrashReportTempSuffix), Qt::CaseInsensitive)
            && info.lastModified().secsTo(now) > kStaleTempSecs)
            QFile::remove(info.filePath());
    }
    for (const QFileInfo &info : files) {
        // Symbolic links and files without the report suffix are skipped, as are files that cannot
        // be opened.
        if (info.isSymLink() || !info.fileName().endsWith(QLatin1String(kCrashReportSuffix), Qt::CaseInsensitive))
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // At most 4 MiB of each report is read.
        QByteArray text = file.read(4 * 1024 * 1024);
        file.close();
        if (symbolize(&text)) {
            // Saved symbolised, so the work is done once and the sent text is readable.
            QSaveFile out(info.filePath());
            if (out.open(QIODevice::WriteOnly)) {
                out.write(text);
                out.commit();
            }
        }
        reports.append(parse(info.filePath(), text));
    }
    // A stable sort keeps the name order among reports with equal times.
    std::stable_sort(reports.begin(), reports.end(),
              [](const YCrashReport &a, const YCrashReport &b) { return a.time < b.time; });
    return reports;
}

bool YCrashReportStore::remove(const YCrashReport &report) const
{
    // Also true when the file is already gone, so removing the same report twice counts as done.
    return QFile::remove(report.path) || !QFileInfo::exists(report.path);
}
