// The least a Qt widget program pays on this machine to show one window: the
// floor under the client's start-up figures. Shows a label in a window titled
// "Qt floor" and runs until killed. Timed by qt_floor_figures.sh.
//   bench_qt_floor [cjk]
// "cjk" puts Chinese text in the label, as the login window has, so the font
// fallback to a CJK font is paid for too.
#include <QApplication>
#include <QLabel>

#include <cstring>

int main(int argc, char *argv[])
{
    // As the client: no OpenGL for widgets.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    const bool cjk = argc > 1 && std::strcmp(argv[1], "cjk") == 0;
    QLabel label(cjk ? QStringLiteral("登录 Sign in") : QStringLiteral("Sign in"));
    label.setWindowTitle(QStringLiteral("bench_qt_floor"));
    label.resize(265, 374);
    label.show();
    return QApplication::exec();
}
