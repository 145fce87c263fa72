#include "YTestDriver.h"

#include "YTestDriverServer.h"

#include <QCoreApplication>
#include <QDebug>

void yantoStartTestDriver()
{
    const QString name = qEnvironmentVariable("YANTO_TEST_DRIVER_SOCKET");
    if (name.isEmpty())
        return;
    auto *server = new YTestDriverServer(QCoreApplication::instance());
    QString error;
    if (!server->listen(name, &error)) {
        qWarning().noquote() << "test driver:" << error;
        delete server;
        return;
    }
    // Every box now goes to the test instead of the screen.
    setDialogHandler(server);
}
