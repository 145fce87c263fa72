/*
 * Exposes the extern "C" functions through which the host configures and drives the updater. All
 * settings live in one process-wide UpdaterState guarded by its mutex. The setters only record
 * values. win_sparkle_init copies them into a YUpdateWorker on its own QThread, so later changes
 * do not reach that worker. Checks and user answers are queued onto the worker's thread, and
 * win_sparkle_cleanup stops the worker, ends the thread and drops answerer calls still pending. A
 * check requested before init or after cleanup does nothing.
 */
#include "YUpdaterApi.h"

#include "YCryptoLib.h"
#include "YUpdateWorker.h"
#include "YUpdaterOptions.h"
#include "YUserFolders.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QThread>

#include <mutex>

namespace {

struct UpdaterState
{
    // Guards every field below, and each entry point holds it while it reads or writes them.
    std::mutex mutex;
    QByteArray feedUrl;
    QByteArray publicPem;
    // A non-zero value makes win_sparkle_init start a check right away.
    int automatic = 0;
    YUpdateCallbacks callbacks;
    YUpdaterOptions options;
    // thread and worker are both set by init and both cleared by cleanup.
    QThread *thread = nullptr;
    YUpdateWorker *worker = nullptr; // lives on thread
};

UpdaterState &state()
{
    // A function-local static, built on first use.
    static UpdaterState s;
    return s;
}

// Loads the PEM through the same crypto table as the signature check and accepts only a DSA key.
// It also returns false when the crypto table is unavailable.
bool isDsaPublicKey(const QByteArray &pem)
{
    const YCryptoLib *crypto = yCryptoLib();
    if (!crypto)
        return false;
    BIO *bio = crypto->BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY *key = bio ? crypto->PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
    const bool ok = key && crypto->EVP_PKEY_base_id(key) == EVP_PKEY_DSA;
    crypto->EVP_PKEY_free(key);
    crypto->BIO_free(bio);
    return ok;
}

YUpdaterOptions resolved(YUpdaterOptions o)
{
    const bool app = QCoreApplication::instance() != nullptr;
    // Only options left empty are filled. Without an application object the program folder falls
    // back to the current directory.
    if (o.programDir.isEmpty())
        o.programDir = app ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // Settings go to the per-user config location when YUserFolders::perUser says so, and
    // otherwise to updater.ini beside the program.
    if (o.settingsPath.isEmpty())
        o.settingsPath = YUserFolders::perUser()
                             ? YUserFolders::place(YUserFolders::Kind::Config, QStringLiteral("updater.ini"))
                             : QDir(o.programDir).filePath(QStringLiteral("updater.ini"));
    // By default the restarted program gets this run's arguments without the program name.
    if (o.restartArguments.isEmpty() && app)
        o.restartArguments = QCoreApplication::arguments().mid(1);
    return o;
}

} // namespace

void yDeliverUpdateAnswer(int checkId, YUpdateChoice choice)
{
    UpdaterState &s = state();
    // Holding the lock keeps cleanup from clearing the worker while the call is queued. After
    // cleanup the worker is null and answers are dropped.
    std::lock_guard<std::mutex> lock(s.mutex);
    if (YUpdateWorker *worker = s.worker)
        QMetaObject::invokeMethod(worker, [worker, checkId, choice] { worker->answer(checkId, choice); },
                                  Qt::QueuedConnection);
}

void ySetUpdaterOptions(const YUpdaterOptions &options)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().options = options;
}

YUpdaterOptions yUpdaterOptions()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().options;
}

extern "C" {

void win_sparkle_set_appcast_url(const char *url)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().feedUrl = url ? QByteArray(url) : QByteArray();
}

int win_sparkle_set_dsa_pub_pem(const char *dsa_pub_pem)
{
    // The key is tested before the lock is taken and is stored even when it is not DSA. The 0
    // result and the warning are the only signal.
    const QByteArray pem = dsa_pub_pem ? QByteArray(dsa_pub_pem) : QByteArray();
    const bool ok = isDsaPublicKey(pem);
    if (!ok)
        qWarning().noquote() << QStringLiteral("update key is not a DSA public key; updates cannot be installed");
    std::lock_guard<std::mutex> lock(state().mutex);
    state().publicPem = pem;
    return ok ? 1 : 0;
}

void win_sparkle_set_automatic_check_for_updates(int on)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().automatic = on;
}

void win_sparkle_set_did_find_update_callback(win_sparkle_did_find_update_callback_t callback)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().callbacks.found = callback;
}

void win_sparkle_set_did_not_find_update_callback(win_sparkle_did_not_find_update_callback_t callback)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().callbacks.notFound = callback;
}

void win_sparkle_set_shutdown_request_callback(win_sparkle_shutdown_request_callback_t callback)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().callbacks.shutdown = callback;
}

void win_sparkle_set_error_callback(win_sparkle_error_callback_t callback)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().callbacks.error = callback;
}

void win_sparkle_set_update_cancelled_callback(win_sparkle_update_cancelled_callback_t callback)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().callbacks.cancelled = callback;
}

void win_sparkle_init(void)
{
    UpdaterState &s = state();
    bool checkNow = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.thread)
            return;
        YUpdateWorker::Setup setup;
        // The URL is parsed strictly first, then again leniently from UTF-8 if that fails. check
        // later rejects anything still invalid or relative.
        setup.feedUrl = QUrl::fromEncoded(s.feedUrl.trimmed(), QUrl::StrictMode);
        if (!setup.feedUrl.isValid())
            setup.feedUrl = QUrl(QString::fromUtf8(s.feedUrl.trimmed()));
        setup.publicPem = s.publicPem;
        setup.callbacks = s.callbacks;
        setup.options = resolved(s.options);
        s.thread = new QThread;
        s.thread->setObjectName(QStringLiteral("updater"));
        // The worker is created without a parent so that moveToThread can move it.
        s.worker = new YUpdateWorker(setup);
        s.worker->moveToThread(s.thread);
        // When the thread ends, the worker is deleted and per-thread crypto state is released. The
        // direct connection runs the release in the thread that emits finished.
        QObject::connect(s.thread, &QThread::finished, s.worker, &QObject::deleteLater);
        QObject::connect(s.thread, &QThread::finished, s.thread, &yReleaseCryptoThreadState, Qt::DirectConnection);
        s.thread->start();
        // The check is requested after the lock is released because
        // win_sparkle_check_update_with_ui_and_install takes the same non-recursive mutex.
        checkNow = s.automatic != 0;
    }
    if (checkNow)
        win_sparkle_check_update_with_ui_and_install();
}

void win_sparkle_check_update_with_ui_and_install(void)
{
    UpdaterState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The call is queued, so the check runs on the worker's thread.
    if (YUpdateWorker *worker = s.worker)
        QMetaObject::invokeMethod(worker, [worker] { worker->check(); }, Qt::QueuedConnection);
}

void win_sparkle_cleanup(void)
{
    UpdaterState &s = state();
    QThread *thread = nullptr;
    YUpdateWorker *worker = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The pointers are moved out under the lock, so other entry points see no worker from here
        // on.
        thread = s.thread;
        worker = s.worker;
        s.thread = nullptr;
        s.worker = nullptr;
    }
    if (!thread)
        return;
    if (QThread::currentThread() == thread) {
        // Called from one of our own callbacks: stop, but a thread cannot join itself.
        worker->stop();
        // quit takes effect once control returns to this thread's event loop.
        thread->quit();
        return;
    }
    // The worker never waits for this thread, so waiting for it here is safe.
    QMetaObject::invokeMethod(worker, [worker] { worker->stop(); }, Qt::BlockingQueuedConnection);
    thread->quit();
    // Waits until the thread has ended before deleting its object.
    thread->wait();
    delete thread;
    // Calls still queued for the answerer, including the close posted by stop, are dropped. The
    // answerer is instead closed directly below, but only on the application's thread.
    yForgetPostedAnswererCalls();
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        yUpdateAnswerer()->close();
}

} // extern "C"
