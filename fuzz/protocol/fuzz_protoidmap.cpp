// The proto-id map file.
#include "YProtoIdMap.h"
#include "../fuzz_accept.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QString g_path;
}

// Runs once before any input. The folder is static, so it lasts for the whole process, and the map
// file always lives at this one path in it.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    g_path = dir.filePath(QStringLiteral("Protokey.json"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        // Each input replaces the previous file in full. The block closes the file, so its bytes
        // are written before the loader reads them.
        QFile file(g_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // Each input loads into an emptied map, with one lookup run before the load.
    clearProtoIdMap();
    protoIdMapValue(QStringLiteral("seed"));
    // Files the loader refuses end the run without acceptance.
    if (!loadProtoIdMap(g_path))
        return 0;

    // Look every member up both ways, as senders and receivers would.
    const QJsonObject object = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), int(size))).object();
    // When the input is not a JSON object, the object is empty and nothing is looked up. Otherwise
    // each key's value is looked up again as a key, and its file by name.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString value = protoIdMapValue(it.key());
        protoIdMapValue(value);
        protoFileForName(value);
    }
    fuzzAccepted();
    return 0;
}
