#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

#include "YSingleton.h"

class QWidget;
class YLoginWidget;

// Opens the login window once start-up is done and replaces it with the main
// window when the sign-in has succeeded.
class YLauncher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLauncher)
    friend class YSingleton<YLauncher>;

public:
    using MainWindowFactory = std::function<QWidget *()>;

    static YLauncher *instance();
    static void destroyInstance();
    ~YLauncher() override;

    // What the hand-over shows; the live window unless set.
    void setMainWindowFactory(MainWindowFactory factory) { m_mainWindowFactory = std::move(factory); }

    // Handed to the login window: why signing in cannot work (see YLoginWidget).
    void setSignInBlocker(const QString &text) { m_signInBlocker = text; }

    YLoginWidget *loginWindow() const;
    QWidget *mainWindow() const;

signals:
    void sigStart();

public slots:
    // Opens the login window; only the first call does anything.
    void sltStart();

private:
    YLauncher();
    void showMainWindow(YLoginWidget *loginWindow);

    bool m_started = false;
    QString m_signInBlocker;
    MainWindowFactory m_mainWindowFactory;
    QPointer<YLoginWidget> m_loginWindow;
    QPointer<QWidget> m_mainWindow;
};
