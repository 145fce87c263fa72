/*
 * Runs one update check at a time on the worker's thread as a small state machine. check fetches
 * the feed (Feed), and feedFinished picks the newest item and posts an offer to the GUI thread
 * (Offer). answer either ends the check or starts the download (Download). downloadFinished
 * verifies the signature, and install saves the package and starts the helper process. Every path
 * ends in finish, which returns to Idle, drops any reply, tells the answerer to show an error or
 * close, and calls the matching callback once. m_checkId tags each offer so an answer to an
 * earlier check is ignored. Calls posted to the GUI thread are dropped once cleanup bumps the
 * generation counter.
 */
#include "YUpdateWorker.h"

#include "YOsVersion.h"
#include "YPackageOwner.h"
#include "YUpdatePackage.h"
#include "YUpdateSignature.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <spawn.h>
#include <unistd.h>
#include <vector>

// environ is handed to posix_spawnp, so the helper inherits this process's environment.
extern char **environ;

// Defined with the function interface: posts an answer to the running worker.
void yDeliverUpdateAnswer(int checkId, YUpdateChoice choice);

namespace {

// Starts the helper in a session of its own and does not wait for it. posix_spawn
// allocates nothing in the child: this runs on the worker thread while others
// may hold allocator locks, which a fork that allocates before exec (as
// QProcess::startDetached does) can inherit locked and hang on.
bool spawnDetached(const QString &program, const QStringList &args, const QString &workDir)
{
    // storage owns the encoded strings and argv only points into them. argv is therefore built
    // after storage is complete, and storage outlives the spawn.
    std::vector<QByteArray> storage;
    storage.reserve(size_t(args.size()) + 1);
    storage.push_back(QFile::encodeName(program));
    for (const QString &arg : args)
        storage.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &item : storage)
        argv.push_back(item.data());
    // posix_spawnp needs argv to end with a null pointer.
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(workDir);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    // Each init is paired with a destroy, and attr is destroyed only when its init succeeded.
    bool ok = posix_spawnattr_init(&attr) == 0;
    if (ok) {
        // POSIX_SPAWN_SETSID gives the helper a session of its own. An empty workDir leaves the
        // working directory unchanged.
        ok = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID) == 0
             && (dir.isEmpty() || posix_spawn_file_actions_addchdir_np(&actions, dir.constData()) == 0);
        // The child's pid is not kept, and the helper is never waited for.
        pid_t pid = 0;
        ok = ok && posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ) == 0;
        posix_spawnattr_destroy(&attr);
    }
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}
// Bumped by cleanup: whatever a stopped checker posted is dropped.
std::atomic<int> g_answererGeneration{0};
} // namespace

void yForgetPostedAnswererCalls()
{
    ++g_answererGeneration;
}

void yPostToAnswerer(std::function<void(YUpdateAnswerer *)> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // The generation is captured at posting time. If yForgetPostedAnswererCalls runs before the
    // call executes, the numbers differ and fn is skipped.
    const int generation = g_answererGeneration;
    // The call is queued on the application object, so fn runs later on that object's thread even
    // when posted from there.
    QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn), generation] {
            if (generation == g_answererGeneration)
                fn(yUpdateAnswerer());
        },
        Qt::QueuedConnection);
}

YUpdateWorker::YUpdateWorker(Setup setup, QObject *parent) : QObject(parent), m_setup(std::move(setup)) {}

YUpdateWorker::~YUpdateWorker()
{
    dropReply();
}

void YUpdateWorker::dropReply()
{
    // Disconnecting before abort keeps the aborted reply from reaching feedFinished or
    // downloadFinished. deleteLater defers deletion because this can run inside one of the reply's
    // own signals.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

QString YUpdateWorker::currentVersion() const
{
    // An explicit currentVersion option wins. Otherwise the FileVersion field is read from the
    // program file, and the result is empty if that read fills nothing.
    if (!m_setup.options.currentVersion.isEmpty())
        return m_setup.options.currentVersion;
    QString version;
    const QString program = m_setup.options.programPath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                                   : m_setup.options.programPath;
    readVersionField(program, QStringLiteral("FileVersion"), &version);
    return version;
}

QString YUpdateWorker::skippedVersion() const
{
    // The INI file is read on every call, so a version stored by rememberSkipped applies to the
    // very next check.
    return QSettings(m_setup.options.settingsPath, QSettings::IniFormat).value(QStringLiteral("skippedVersion")).toString();
}

void YUpdateWorker::rememberSkipped(const QString &version) const
{
    QSettings settings(m_setup.options.settingsPath, QSettings::IniFormat);
    settings.setValue(QStringLiteral("skippedVersion"), version);
}

void YUpdateWorker::check()
{
    // While a check is running or an offer awaits an answer, further calls do nothing.
    if (m_stage != Stage::Idle)
        return;
    // The manager is created on first use, on the worker's thread, with the worker as parent.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    // The id grows before any early exit, so even a failed check voids answers to the previous
    // offer.
    ++m_checkId;
    // The stage is set before the URL test because finish returns at once while the stage is Idle.
    m_stage = Stage::Feed;
    if (!m_setup.feedUrl.isValid() || m_setup.feedUrl.isRelative()) {
        finish(Outcome::Error, tr("更新地址无效"));
        return;
    }
    QNetworkRequest request(m_setup.feedUrl);
    request.setTransferTimeout(m_setup.options.feedTimeoutMs);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &YUpdateWorker::feedFinished);
}

void YUpdateWorker::feedFinished()
{
    // m_reply is taken out first so finish below finds no reply to abort. deleteLater keeps reply
    // usable for the rest of this method.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        finish(Outcome::Error, tr("无法获取更新信息：%1").arg(reply->errorString()));
        return;
    }
    // At most 4 MiB of the body is read and parsed.
    const YAppcast feed = parseAppcast(reply->read(4 * 1024 * 1024), m_setup.feedUrl);
    if (!feed.ok) {
        finish(Outcome::Error, tr("更新信息无法读取：%1").arg(feed.error));
        return;
    }
    const QString current = currentVersion();
    const YAppcastItem *item = newestItem(feed, current);
    // If there is no newer item, or the newest is the one the user skipped, the check ends as
    // NotFound with no message, which closes the answerer.
    if (!item || item->version == skippedVersion()) {
        finish(Outcome::NotFound);
        return;
    }
    m_item = *item;
    // Offer is the only stage in which answer accepts a choice.
    m_stage = Stage::Offer;
    if (m_setup.callbacks.found)
        m_setup.callbacks.found();

    YUpdateOffer offer;
    offer.version = m_item.version;
    offer.currentVersion = current;
    offer.notes = m_item.notes;
    offer.length = m_item.length;
    const int checkId = m_checkId;
    // The answer callback carries checkId and goes through yDeliverUpdateAnswer, which queues
    // answer back onto this worker's thread.
    yPostToAnswerer([offer, checkId](YUpdateAnswerer *answerer) {
        answerer->offer(offer, [checkId](YUpdateChoice choice) { yDeliverUpdateAnswer(checkId, choice); });
    });
    // Without an application object yPostToAnswerer posts nothing, so the check would stay in
    // Offer. It is cancelled instead.
    if (!QCoreApplication::instance())
        finish(Outcome::Cancelled); // nobody to ask
}

void YUpdateWorker::answer(int checkId, YUpdateChoice choice)
{
    // Stale ids and answers outside Offer are ignored, for example a choice that arrives after
    // stop or after a newer check began.
    if (checkId != m_checkId || m_stage != Stage::Offer)
        return;
    if (choice == YUpdateChoice::Skip) {
        rememberSkipped(m_item.version);
        finish(Outcome::Cancelled);
        return;
    }
    if (choice == YUpdateChoice::Later) {
        finish(Outcome::Cancelled);
        return;
    }
    // A package manager's files are replaced by it; the user is told how.
    const QString program = m_setup.options.programPath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                                   : m_setup.options.programPath;
    const QString owner = m_setup.options.packageDatabase.isEmpty()
                              ? yPackageOwner(program)
                              : yPackageOwner(program, m_setup.options.packageDatabase);
    // A non-empty owner name ends the check with a message naming the owning package and the new
    // version, and nothing is downloaded.
    if (!owner.isEmpty()) {
        finish(Outcome::Cancelled,
               tr("YantoLive 由软件包 %1 安装，请用系统的软件包管理器（例如 apt）更新到 %2。").arg(owner, m_item.version));
        return;
    }
    // An advertised length over maxPackageBytes fails before any download. A negative length means
    // unknown; it passes here and is bounded during the download.
    if (m_item.length > m_setup.options.maxPackageBytes) {
        finish(Outcome::Error, tr("更新包过大"));
        return;
    }
    m_stage = Stage::Download;
    QNetworkRequest request(m_item.url);
    // Qt's transfer timeout restarts with every byte: it fails a stalled download.
    request.setTransferTimeout(m_setup.options.stallTimeoutMs);
    m_reply = m_network->get(request);
    const qint64 expected = m_item.length;
    // The limit is the advertised length when known, else maxPackageBytes. With a length of 5000,
    // receiving 5001 bytes fails the check at once.
    const qint64 limit = expected >= 0 ? expected : m_setup.options.maxPackageBytes;
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this, expected, limit](qint64 received, qint64) {
        if (received > limit) {
            // finish drops the reply, which disconnects this lambda and downloadFinished.
            finish(Outcome::Error, tr("更新包长度不符"));
            return;
        }
        // The answerer receives the advertised length as the total, not the figure the reply
        // reports.
        yPostToAnswerer([received, expected](YUpdateAnswerer *a) { a->progress(received, expected); });
    });
    connect(m_reply, &QNetworkReply::finished, this, &YUpdateWorker::downloadFinished);
}

void YUpdateWorker::downloadFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        // An aborted transfer reports OperationCanceledError, and the transfer timeout is what
        // aborts it here, so that case is shown as a timeout.
        const QString why = reply->error() == QNetworkReply::OperationCanceledError
                                ? tr("下载超时")
                                : reply->errorString();
        finish(Outcome::Error, tr("更新包下载失败：%1").arg(why));
        return;
    }
    const QByteArray package = reply->readAll();
    // When the length is known, the body must match it exactly.
    if (m_item.length >= 0 && package.size() != m_item.length) {
        finish(Outcome::Error, tr("更新包长度不符"));
        return;
    }
    // Nothing of the package is used before its signature is checked.
    QString why;
    if (!verifyPackageSignature(m_setup.publicPem, package, m_item.signature, &why)) {
        finish(Outcome::Error, tr("更新包签名无效：%1").arg(why));
        return;
    }
    install(package);
}

void YUpdateWorker::install(const QByteArray &package)
{
    QString why;
    YUpdatePackage parsed;
    // Parsing here rejects a malformed package before the helper starts. The parsed entries are
    // not used further in this method.
    if (!YUpdatePackage::parse(package, &parsed, &why)) {
        finish(Outcome::Error, tr("更新包无法使用：%1").arg(why));
        return;
    }
    // QTemporaryDir replaces XXXXXX with a unique suffix and removes the folder on destruction
    // unless auto-remove is turned off.
    QTemporaryDir staging(QDir::temp().filePath(QStringLiteral("yanto-update-XXXXXX")));
    if (!staging.isValid()) {
        finish(Outcome::Error, tr("无法保存更新包"));
        return;
    }
    const QString packagePath = staging.filePath(QStringLiteral("update.ypk"));
    QFile file(packagePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(package) != package.size() || !file.flush()) {
        finish(Outcome::Error, tr("无法保存更新包"));
        return;
    }
    file.close();

    const YUpdaterOptions &o = m_setup.options;
    // Empty options fall back to the running program's folder and path, and the helper defaults to
    // a fixed name in the program folder.
    const QString programDir = o.programDir.isEmpty() ? QCoreApplication::applicationDirPath() : o.programDir;
    const QString program = o.programPath.isEmpty() ? QCoreApplication::applicationFilePath() : o.programPath;
    const QString helper = o.helperPath.isEmpty() ? QDir(programDir).filePath(QStringLiteral("yanto-update-helper"))
                                                  : o.helperPath;
    // The helper gets this process's pid, the saved package path, the program folder and the
    // program to restart, then "--" followed by the restart arguments.
    QStringList args{QStringLiteral("--wait-pid"), QString::number(::getpid()),
                     QStringLiteral("--package"), packagePath,
                     QStringLiteral("--target"), programDir,
                     QStringLiteral("--restart"), program,
                     QStringLiteral("--")};
    args += o.restartArguments;
    if (!spawnDetached(helper, args, programDir)) {
        finish(Outcome::Error, tr("无法启动更新程序"));
        return; // staging goes with the temporary folder
    }
    staging.setAutoRemove(false); // the helper removes it
    // Success ends as Shutdown, which selects the shutdown callback.
    finish(Outcome::Shutdown);
}

void YUpdateWorker::finish(Outcome outcome, const QString &message)
{
    // Only the first finish of a check has any effect. Later calls, such as stop while idle,
    // return here.
    if (m_stage == Stage::Idle)
        return;
    m_stage = Stage::Idle;
    dropReply();
    // A message is logged and shown through the answerer's error. Without one, the answerer is
    // simply closed.
    if (!message.isEmpty()) {
        qWarning().noquote() << QStringLiteral("update check: %1").arg(message);
        yPostToAnswerer([message](YUpdateAnswerer *a) { a->error(message); });
    } else {
        yPostToAnswerer([](YUpdateAnswerer *a) { a->close(); });
    }
    const YUpdateCallbacks &cb = m_setup.callbacks;
    // Picks the callback for the outcome, and an unset callback is skipped. Callbacks run on the
    // worker's thread.
    void (*call)() = nullptr;
    switch (outcome) {
    case Outcome::NotFound: call = cb.notFound; break;
    case Outcome::Error: call = cb.error; break;
    case Outcome::Cancelled: call = cb.cancelled; break;
    case Outcome::Shutdown: call = cb.shutdown; break;
    }
    if (call)
        call();
}

void YUpdateWorker::stop()
{
    // Cancels whatever stage is running. While idle this does nothing.
    finish(Outcome::Cancelled);
}
