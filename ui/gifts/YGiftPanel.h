#pragma once

#include <QByteArray>
#include <QList>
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

    // The page with all its buttons (a page behind an unopened tab gets them here).
    YGiftScrollPanel *giftPage(Page page);
    YStampScrollPanel *stampPage() const { return m_stampPage; }
    QButtonGroup *buttonGroup() const { return m_group; }

    // Page of a gift type; -1 for a type that has no page.
    static int pageOfType(int giftType);
    // A gift is offered while its end time (seconds since the epoch) is not before now.
    static bool isOnSale(const YGiftInfo &gift, qint64 nowSecs);

signals:
    void sigSendGift(QString giftId);

public slots:
    void sltSendGift(QAbstractButton *button);
    void rebuildBagPage();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fillPage(int page);
    void addCachedGift(const YGiftInfo &gift);
    void addGift(const YGiftInfo &gift, const QPixmap &picture);
    void downloadPicture(const YGiftInfo &gift);
    void addStamps();
    void openStampPopup(const QString &stampId, const QString &stampName);

    std::unique_ptr<Ui::YGiftPanel> m_ui;
    QButtonGroup *m_group = nullptr;
    YGiftScrollPanel *m_giftPages[PageCount] = {};
    YStampScrollPanel *m_stampPage = nullptr;
    // Gifts with cached pictures whose page has not been shown yet, in button order.
    QList<YGiftInfo> m_unfilled[PageCount];
};
