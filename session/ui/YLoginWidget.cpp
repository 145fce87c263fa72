#include "YLoginWidget.h"
#include "ui_YLoginWidget.h"

#include "YDataTableMgr.h"
#include "YDialogs.h"
#include "YGlobalConfig.h"
#include "YLiveMgr.h"
#include "YLoginOutMgr.h"
#include "YUserFolders.h"
#include "YVersionInfo.h"
#include "YantoPromiseError.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QDebug>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QSettings>

namespace {

QString accountsFile()
{
    return YUserFolders::place(YUserFolders::Kind::Config, QStringLiteral("login.ini"));
}
const QString AccountsKey = QStringLiteral("config/userId");
constexpr int LogoSize = 100;

} // namespace

YLoginWidget::YLoginWidget(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::YLoginWidget>())
{
    // Flags before the form: set afterwards, they reparent the window, which
    // re-polishes every child against the style sheet a second time.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    ui->setupUi(this);
    ui->widget_container->setFollowed(this);

    showVersion();
    ui->comboBox_userName->lineEdit()->setPlaceholderText(tr("账号/手机号"));
    loadAccounts();

    connect(ui->pushButton_min, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(ui->pushButton_close, &QPushButton::clicked, this, &QWidget::close);
    // Signal to signal: Return is a click, even while the button is disabled.
    connect(ui->lineEdit_password, SIGNAL(returnPressed()), ui->pushButton_login, SIGNAL(clicked()),
            Qt::UniqueConnection);
    connect(ui->pushButton_login, &QPushButton::clicked, this, &YLoginWidget::sltLogin);

    showAvatar();
    // The role tabs come first in the Tab order, as on screen; typing starts in the account.
    ui->comboBox_userName->setFocus();
}

YLoginWidget::~YLoginWidget() = default;

void YLoginWidget::showVersion()
{
    QString version;
    if (versionInfoString(QCoreApplication::applicationFilePath(), QStringLiteral("ProductVersion"), &version))
        ui->label_version->setText(tr("文件版本号：") + version);
    else
        ui->label_version->setText(QString());
}

void YLoginWidget::loadAccounts()
{
    const QSettings settings(accountsFile(), QSettings::IniFormat);
    m_accounts = settings.value(AccountsKey).toStringList();
    ui->comboBox_userName->addItems(m_accounts);
    if (!m_accounts.isEmpty())
        m_currentAccount = m_accounts.first();
}

void YLoginWidget::showAvatar()
{
    YGlobalConfig *config = YGlobalConfig::instance();
    QPixmap logo(config->value(QStringLiteral("defautLogo")));
    if (logo.isNull()) {
        qWarning().noquote() << "defLogo is Null";
        return;
    }
    logo = logo.scaled(LogoSize, LogoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPixmap mask(config->value(QStringLiteral("logoCircleMask")));
    // Black pixels of the mask picture stay visible.
    if (!mask.isNull())
        logo.setMask(QBitmap::fromImage(mask.scaled(LogoSize, LogoSize).toImage()
                                            .convertToFormat(QImage::Format_Mono)));
    ui->label_logo->setPixmap(logo);
}

void YLoginWidget::rememberAccount(QStringList *list, const QString &account)
{
    if (list->contains(account)) {
        list->removeAll(account);
        list->prepend(account);
    } else if (!account.isEmpty()) {
        list->prepend(account);
    }
    // Also when the account was already listed: a file written elsewhere may
    // hold any number of entries, and the list kept is five.
    while (list->size() > MaxAccounts)
        list->removeLast();
}

void YLoginWidget::sltLogin()
{
    // Return in the password field reaches here even while the button is disabled;
    // a second sign-in on top of a pending one would race it.
    if (m_signingIn)
        return;

    if (ui->radioButton_anchor->isChecked())
        YLiveMgr::instance()->setIdentity(YIdentity::Anchor);
    else if (ui->radioButton_hoster->isChecked())
        YLiveMgr::instance()->setIdentity(YIdentity::Host);

    const QString account = ui->comboBox_userName->currentText();
    const QString password = ui->lineEdit_password->text();
    if (account.trimmed().isEmpty() || password.isEmpty()) {
        showInformationBox(tr("提示"), tr("请核对账号密码"));
        return;
    }

    if (!m_signInBlocker.isEmpty()) {
        showInformationBox(tr("提示"), m_signInBlocker, this);
        return;
    }

    m_currentAccount = account;
    rememberAccount(&m_accounts, account);

    m_signingIn = true;
    QPointer<YLoginWidget> self(this);
    YLoginOutMgr::instance()
        ->login(account, password)
        .then([self] {
            if (!self)
                return;
            const QStringList remembered = self->m_accounts;
            emit self->sigLoginFinished(true);
            QSettings settings(accountsFile(), QSettings::IniFormat);
            settings.setValue(AccountsKey, remembered);
            settings.sync();
            if (settings.status() != QSettings::NoError)
                qWarning().noquote() << QStringLiteral("无法保存登录记录:") << settings.fileName();
        })
        .fail([self](const YantoPromiseError &error) {
            if (self)
                showInformationBox(tr("登录Yanto失败"), error.text);
            // The next sign-in starts from nothing, whether or not the window is still there.
            YLoginOutMgr::instance()->clearSession();
            YDataTableMgr::instance()->reset();
            if (!self)
                return;
            self->ui->pushButton_login->setEnabled(true);
            self->ui->pushButton_login->setText(tr("登录"));
            self->m_signingIn = false;
        });

    ui->pushButton_login->setEnabled(false);
    ui->pushButton_login->setText(tr("登录中..."));
    emit sigLoginStarted();
}
