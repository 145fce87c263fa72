/*
 * Singleton that opens the login window once and, when it reports success, builds the main window
 * through the factory, shows it and closes the login window. Both windows delete themselves on
 * close and are held by QPointer, so the getters return null once a window is gone.
 */
#include "YLauncher.h"

#include "YLoginWidget.h"

#include <QApplication>
#include <QDebug>


YLauncher *YLauncher::instance()
{
    return YSingleton<YLauncher>::instance();
}

void YLauncher::destroyInstance()
{
    YSingleton<YLauncher>::destroy();
}

YLauncher::YLauncher() = default;

YLauncher::~YLauncher() = default;

YLoginWidget *YLauncher::loginWindow() const
{
    return m_loginWindow.data();
}

QWidget *YLauncher::mainWindow() const
{
    return m_mainWindow.data();
}

void YLauncher::sltStart()
{
    // Both the queued sigStart and a direct call can reach here; only the first opens a window.
    if (m_started)
        return;
    m_started = true;

    auto *login = new YLoginWidget;
    login->setAttribute(Qt::WA_DeleteOnClose);
    login->setSignInBlocker(m_signInBlocker);
    m_loginWindow = login;
    // held turns null if the login window is deleted, so the handler never passes a dangling
    // pointer.
    QPointer<YLoginWidget> held(login);
    connect(login, &YLoginWidget::sigLoginFinished, this, [this, held](bool isSuccess) {
        if (isSuccess && held)
            showMainWindow(held);
    });
    login->show();
    qInfo().noquote() << QStringLiteral("登录窗口已打开");
    QApplication::setQuitOnLastWindowClosed(true);
}

void YLauncher::showMainWindow(YLoginWidget *loginWindow)
{
    // Without a factory or with a null window, the login window stays open.
    QWidget *window = m_mainWindowFactory ? m_mainWindowFactory() : nullptr;
    if (!window) {
        qWarning().noquote() << QStringLiteral("主窗口创建失败");
        return;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_mainWindow = window;
    // Shown before the login window closes, so the application never has no window.
    window->show();
    loginWindow->close();
}
