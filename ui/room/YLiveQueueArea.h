#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
class YConnMicUserAvatars;
class YMicListItem;
class YWidgetListView;

// The anchor queue, the microphone requests with their four buttons and the
// co-host avatars. Rows are rebuilt from the engine's state on each update; a
// row whose member was not known yet is added when the member arrives.
class YLiveQueueArea final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLiveQueueArea)

public:
    // The window's widgets this area fills and listens to, filled from its form.
    struct Widgets
    {
        YWidgetListView *liveOrderList = nullptr;
        QLabel *liveListCount = nullptr;
        QPushButton *unionLiveButton = nullptr; // joins and leaves the anchor queue
        QWidget *micListCantainer = nullptr;    // gets a top-aligned layout for the rows
        QLabel *micListCount = nullptr;
        QPushButton *openAudMic = nullptr;
        QPushButton *closeAudMic = nullptr;
        QPushButton *disMicAud = nullptr;
        QPushButton *timeAddAud = nullptr;
        YConnMicUserAvatars *avatars = nullptr;
    };

    // Follows the engine's queue, seat and link signals for its whole life.
    explicit YLiveQueueArea(const Widgets &widgets, QObject *parent = nullptr);
    ~YLiveQueueArea() override;

    const QVector<YMicListItem *> &micRows() const { return m_micRows; }

public slots:
    void sltLiveListUpdated();
    void sltMicListUpdated();
    void sltAudienceUpMicSuccess(QString userId);
    void sltAudienceDownMicSuccess(QString userId);
    void sltHosterUpMicSuccess(QString userId);
    void sltHosterDownMicSuccess(QString userId);
    void clearMicRows();
    void hideMicButtons();

private:
    void buildLiveRows(int onAirSeconds);
    bool liveListShows(const QString &userId) const;
    bool hasLiveRow(const QString &userId) const;
    YMicListItem *addMicRow(int entryIndex, int at);
    void addMissingMicRow(const QString &userId);
    void onMembersInserted(int first, int last);
    void onQueueButton();
    void onHostSeatClicked();

    QPointer<YConnMicUserAvatars> m_avatars;
    QPointer<YWidgetListView> m_liveOrderList;
    QPointer<QWidget> m_micContainer;
    QPointer<QLabel> m_liveListCount;
    QPointer<QLabel> m_micListCount;
    QPointer<QPushButton> m_queueButton;
    QPointer<QPushButton> m_openAudMic;
    QPointer<QPushButton> m_closeAudMic;
    QPointer<QPushButton> m_disMicAud;
    QPointer<QPushButton> m_timeAddAud;
    QVBoxLayout *m_micLayout = nullptr;
    QVector<YMicListItem *> m_micRows;
    // Time since the engine's last lists, for rows built later from their figures.
    QElapsedTimer m_liveListAge;
    QElapsedTimer m_micListAge;
};
