// A program that runs the update check like the client does: the calls in
// the client's order, the key from ":/dsa_pub.pem", and callbacks that end
// the event loop. Its first argument is the feed, the second the answer to
// the offer (install, skip, later). It notes every start in runs.txt beside
// itself, with the content of marker.txt, and checks nothing once
// marker.txt says "updated".

#include "YUpdateAnswerer.h"
#include "YUpdaterApi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

void outcome(const char *name, int code)
{
    std::printf("%s\n", name);
    std::fflush(stdout);
    // Callbacks come on the checker's thread; quitting is safe from there.
    QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

void onFound() { std::printf("found\n"); std::fflush(stdout); }
void onNotFound() { outcome("not-found", 10); }
void onError() { outcome("error", 11); }
void onCancelled() { outcome("cancelled", 12); }
void onShutdown() { outcome("shutdown", 0); }

class ChildAnswerer final : public YUpdateAnswerer
{
public:
    explicit ChildAnswerer(YUpdateChoice choice) : m_choice(choice) {}
    void offer(const YUpdateOffer &offer, std::function<void(YUpdateChoice)> answer) override
    {
        std::printf("offer %s over %s\n", qPrintable(offer.version), qPrintable(offer.currentVersion));
        answer(m_choice);
    }

private:
    YUpdateChoice m_choice;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QDir dir(QCoreApplication::applicationDirPath());
    QFile marker(dir.filePath(QStringLiteral("marker.txt")));
    const QByteArray markerText = marker.open(QIODevice::ReadOnly) ? marker.readAll().trimmed() : QByteArray();
    QFile runs(dir.filePath(QStringLiteral("runs.txt")));
    if (runs.open(QIODevice::Append))
        runs.write("marker=" + markerText + " args=" + QByteArray(argv[1]) + "\n");
    runs.close();
    if (markerText == "updated")
        return 0;

    const QByteArray choice = argv[2];
    ChildAnswerer answerer(choice == "install" ? YUpdateChoice::Install
                           : choice == "skip"  ? YUpdateChoice::Skip
                                               : YUpdateChoice::Later);
    ySetUpdateAnswerer(&answerer);

    QFile key(QStringLiteral(":/dsa_pub.pem"));
    if (!key.open(QIODevice::ReadOnly))
        return 3;
    const QByteArray pem = key.readAll();
    win_sparkle_set_appcast_url(argv[1]);
    win_sparkle_set_dsa_pub_pem(pem.constData());
    win_sparkle_set_automatic_check_for_updates(0);
    win_sparkle_set_did_find_update_callback(onFound);
    win_sparkle_set_did_not_find_update_callback(onNotFound);
    win_sparkle_set_shutdown_request_callback(onShutdown);
    win_sparkle_set_error_callback(onError);
    win_sparkle_set_update_cancelled_callback(onCancelled);
    win_sparkle_init();
    win_sparkle_check_update_with_ui_and_install();
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(20); });
    const int rc = app.exec();
    win_sparkle_cleanup();
    ySetUpdateAnswerer(nullptr);
    return rc;
}
