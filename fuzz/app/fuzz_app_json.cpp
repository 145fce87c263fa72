// Settings and status-text files are read from disk beside the program; any
// bytes there must load or be refused without harm.
#include "YGlobalConfig.h"
#include "YReturnStatus.h"
#include "../fuzz_accept.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {
void silentHandler(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(silentHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    YGlobalConfig *config = YGlobalConfig::instance();
    config->loadData(bytes);
    config->value(QStringLiteral("Language"));
    config->flag(QStringLiteral("console"));
    config->language();
    // The notice about a damaged file is built from what the parse left behind.
    config->loadProblems();
    config->signInBlocker();
    // Settings count as read when a known key came through.
    if (!config->value(QStringLiteral("Language")).isEmpty())
        fuzzAccepted();

    YReturnStatus status;
    if (status.loadData(bytes)) {
        for (int code : {0, 1, 3, 52, 53, 244, -200})
            for (int language = -1; language <= 3; ++language)
                status.text(code, language);
        fuzzAccepted();
    }
    YGlobalConfig::destroyInstance();
    return 0;
}
