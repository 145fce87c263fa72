#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class YMicListItem;
}

// One microphone request: who, voice or video, and for the anchor on air the
// buttons to link or refuse. A linked request counts its time down.
class YMicListItem final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YMicListItem)

public:
    YMicListItem(const QString &userId, const QString &name, int linkType, bool offerButtons,
                 QWidget *parent = nullptr);
    ~YMicListItem() override;

    void setLinked(int seconds);
    void setWaiting();
    void setWaistcoat(const QString &picturePath);

    QString userId() const { return m_userId; }
    int secondsLeft() const { return m_seconds; }
    bool counting() const { return m_timer.isActive(); }

private:
    void tick();

    std::unique_ptr<Ui::YMicListItem> m_ui;
    QString m_userId;
    int m_linkType = 0;
    int m_seconds = 0;
    QTimer m_timer;
    bool m_offerButtons = false;
};
