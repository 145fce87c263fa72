#pragma once

#include "YAppcast.h"
#include "YUpdateAnswerer.h"
#include "YUpdaterOptions.h"

#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

struct YUpdateCallbacks
{
    void (*found)() = nullptr;
    void (*notFound)() = nullptr;
    void (*shutdown)() = nullptr;
    void (*error)() = nullptr;
    void (*cancelled)() = nullptr;
};

// One check after another, on the checker's thread: fetch the feed, offer a
// newer version, download, verify, hand over to the helper.
class YUpdateWorker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YUpdateWorker)

public:
    struct Setup
    {
        QUrl feedUrl;
        QByteArray publicPem;
        YUpdateCallbacks callbacks;
        YUpdaterOptions options;
    };

    explicit YUpdateWorker(Setup setup, QObject *parent = nullptr);
    ~YUpdateWorker() override;

    // All on the worker's thread.
    void check();
    void answer(int checkId, YUpdateChoice choice);
    void stop();

private:
    enum class Stage { Idle, Feed, Offer, Download };
    enum class Outcome { NotFound, Error, Cancelled, Shutdown };

    void feedFinished();
    void downloadFinished();
    void install(const QByteArray &package);
    void finish(Outcome outcome, const QString &message = QString());
    QString currentVersion() const;
    QString skippedVersion() const;
    void rememberSkipped(const QString &version) const;
    void dropReply();

    Setup m_setup;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    Stage m_stage = Stage::Idle;
    int m_checkId = 0;
    YAppcastItem m_item;
};

// Runs fn on the GUI thread with the current answerer, later.
void yPostToAnswerer(std::function<void(YUpdateAnswerer *)> fn);
// Drops the calls posted so far that have not run yet.
void yForgetPostedAnswererCalls();
