#include "repairer.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    repairer window;
    window.show();
    return QApplication::exec();
}
