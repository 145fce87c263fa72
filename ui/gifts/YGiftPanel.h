#pragma once

#include <QByteArray>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QRadioButton;
class YGiftScrollPanel;
class YStampScrollPanel;
struct YGiftInfo;

namespace Ui {
class YGiftPanel;
}

// The strip of gift and stamp pages under the video, with the user's balances.
// Clicking a gift or a stamp opens the popup that sends it.
class YGiftPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YGiftPanel)

public:
    // Page order of the stacked widget; the tabs follow it.
    enum Page { PrankPage = 0, ClassicalPage, MagicPage, GamePage, StampPage, BagPage, PageCount };

    explicit YGiftPanel(QWidget *parent = nullptr);
    ~YGiftPanel() override;

    YGiftScrollPanel *giftPage(Page page) const;
    YStampScrollPanel *stampPage() const { return m_stampPage; }
    QButtonGroup *buttonGroup() const { return m_group; }

    // Page of a gift type; -1 for a type that has no page.
    static int pageOfType(int giftType);
    // A gift is offered while its end time (seconds since the epoch) is not before now.
    static bool isOnSale(const YGiftInfo &gift, qint64 nowSecs);

    // Gift pictures that are still being checked, decoded or downloaded.
    int picturesPending() const { return m_picturesPending; }

signals:
    void sigSendGift(QString giftId);
    // The last picture under way has been shown, or its gift keeps the placeholder.
    void sigPicturesSettled();

public slots:
    void sltSendGift(QAbstractButton *button);
    void rebuildBagPage();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void addGift(const YGiftInfo &gift);
    void loadPicture(const QString &giftId);
    void downloadPicture(const QString &giftId);
    void pictureSettled(const QString &giftId, const QImage &image);
    void addStamps();
    void openStampPopup(const QString &stampId, const QString &stampName);

    std::unique_ptr<Ui::YGiftPanel> m_ui;
    QButtonGroup *m_group = nullptr;
    YGiftScrollPanel *m_giftPages[PageCount] = {};
    YStampScrollPanel *m_stampPage = nullptr;
    QHash<QString, QPixmap> m_pictures; // by gift id, once checked and decoded
    QSet<QString> m_picturesAsked;       // each gift's picture is loaded once per panel
    int m_picturesPending = 0;
};
