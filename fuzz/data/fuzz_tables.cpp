// Static-table files come from the resource host and are stored unchecked; every
// loader must survive whatever bytes arrive.
#include "YCuteNumberMgr.h"
#include "YGiftListMgr.h"
#include "YReturnStatus.h"
#include "YTableReader.h"
#include "YUserStampMgr.h"
#include "../fuzz_accept.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

// The loaders read files, so each input goes through one scratch file, removed at exit.
struct ScratchFile
{
    QString path = QDir::temp().filePath(
        QStringLiteral("yanto_fuzz_table_%1.json").arg(QCoreApplication::applicationPid()));
    ~ScratchFile() { QFile::remove(path); }
};

QString scratchPath()
{
    static const ScratchFile scratch;
    return scratch.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));

    YTableColumns columns;
    QJsonArray rows;
    if (readTableData(bytes, columns, rows)) {
        for (const QJsonValue &row : rows) {
            for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
                const QJsonValue cell = tableCell(row.toArray(), columns, it.key());
                cellText(cell);
                cellInt(cell);
                cellBool(cell);
            }
        }
        fuzzAccepted();
    }

    QFile file(scratchPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes);
    file.close();

    YGiftListMgr::instance()->load(file.fileName());
    YUserStampMgr::instance()->load(file.fileName());
    YCuteNumberMgr::instance()->loadNumbers(file.fileName());
    YCuteNumberMgr::instance()->loadIcons(file.fileName());
    YReturnStatus::instance()->loadTable(file.fileName());
    return 0;
}
