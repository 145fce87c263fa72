#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

namespace Ui {
class YLoginWidget;
}

// The first window: account, password and role; starts the sign-in and reports
// success. Remembers the last five accounts in "login.ini" (in the user's
// configuration folder when installed), never the password.
class YLoginWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLoginWidget)

public:
    explicit YLoginWidget(QWidget *parent = nullptr);
    ~YLoginWidget() override;

    QStringList accounts() const { return m_accounts; }
    QString currentAccount() const { return m_currentAccount; }
    bool signingIn() const { return m_signingIn; }

    // While set, a sign-in shows this text instead of starting: the settings
    // cannot reach a server, and trying would only end in a misleading error.
    void setSignInBlocker(const QString &text) { m_signInBlocker = text; }

    static constexpr int MaxAccounts = 5;
    // Puts account at the front of list, dropping the oldest beyond MaxAccounts.
    static void rememberAccount(QStringList *list, const QString &account);

signals:
    // Only ever emitted with true.
    void sigLoginFinished(bool isSuccess);
    // A sign-in has been sent; the answers take a while.
    void sigLoginStarted();

public slots:
    void sltLogin();

private:
    void showVersion();
    void loadAccounts();
    void showAvatar();

    std::unique_ptr<Ui::YLoginWidget> ui;
    QStringList m_accounts;
    QString m_currentAccount;
    QString m_signInBlocker;
    bool m_signingIn = false;
};
