#include "repairer.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Sized for the screen's density, like the client that starts it.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    repairer window;
    window.show();
    return QApplication::exec();
}
