// Runs the parts of the shell that end or write to the process, for the tests
// to watch from outside:
//   yanto_app_child echo <0|1>   one warning "abc" through the log handler
//   yanto_app_child fatal        fatalRepairExit with boxes printed to stdout
#include "YDialogs.h"
#include "YLogHandler.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

class YPrintingDialogHandler final : public YDialogHandler
{
public:
    int show(const YDialogRequest &request) override
    {
        QStringList buttons;
        for (int b : request.buttons)
            buttons << (b == YDialogOk ? QStringLiteral("OK") : QString::number(b));
        const QString line = QStringLiteral("box|%1|%2|%3|%4\n")
                                 .arg(dialogKindName(request.kind), request.title, request.text,
                                      buttons.join(QLatin1Char(',')));
        std::fputs(line.toUtf8().constData(), stdout);
        std::fflush(stdout);
        return request.defaultButton;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("echo")) {
        installLogHandler(true, args.value(2) == QLatin1String("1"));
        qWarning("abc");
        return 0;
    }
    if (mode == QLatin1String("fatal")) {
        installLogHandler(true, false);
        static YPrintingDialogHandler handler;
        setDialogHandler(&handler);
        fatalRepairExit(QStringLiteral("protoFiles damaged"));
    }
    return 2;
}
