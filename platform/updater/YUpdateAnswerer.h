#pragma once

#include <QString>

#include <functional>

// The update window goes through this seam, so tests can answer it. Every
// call comes on the GUI thread (the application object's thread).

struct YUpdateOffer
{
    QString version;
    QString currentVersion;
    QString notes;
    qint64 length = -1;
};

enum class YUpdateChoice { Install, Skip, Later };

class YUpdateAnswerer
{
public:
    virtual ~YUpdateAnswerer() = default;
    // Shows the offer; answer may be called now or later, once.
    virtual void offer(const YUpdateOffer &offer, std::function<void(YUpdateChoice)> answer) = 0;
    // Download progress after "install"; total -1 when unknown.
    virtual void progress(qint64 received, qint64 total) { Q_UNUSED(received) Q_UNUSED(total) }
    // The check failed; message is for the user.
    virtual void error(const QString &message) { Q_UNUSED(message) }
    // The check is over or was stopped: close whatever is still open.
    virtual void close() {}
};

// Not owned; nullptr restores the default: the update dialog in a widget
// application, otherwise a logged note that answers "remind me later".
void ySetUpdateAnswerer(YUpdateAnswerer *answerer);
YUpdateAnswerer *yUpdateAnswerer();
