#pragma once

#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QTimer;
namespace Ui {
class YLiveListItem;
}

// One row of the anchor queue: the anchor on air (order 1, with its countdown),
// a waiting anchor (2, 3, ...) or a pending application (-1, "审批中"). The
// room's host gets a menu on the row.
class YLiveListItem final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLiveListItem)

public:
    YLiveListItem(const QString &name, int seconds, int order, const QString &userId,
                  QWidget *parent = nullptr);
    ~YLiveListItem() override;

    // The on-air row: shows the indicator and counts down once a second.
    void startCountdown();

    QString userId() const { return m_userId; }
    int order() const { return m_order; }
    int secondsLeft() const { return m_seconds; }
    bool counting() const;

    // Entries of the row menu for this row's order, as the host sees them.
    QStringList menuEntries() const;
    static QStringList menuEntries(int order);
    // Carries out one entry of the row menu, if the anchor still stands where the row
    // showed them.
    void runMenuEntry(const QString &entry);
    static void runMenuEntry(int order, const QString &userId, const QString &entry);
    static bool stillInPlace(int order, const QString &userId);

public slots:
    void sltControlMic(bool isControlMic);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void tick();

    std::unique_ptr<Ui::YLiveListItem> m_ui;
    QString m_userId;
    int m_order = 0;
    int m_seconds = 0;
    QSharedPointer<QTimer> m_timer;
};
