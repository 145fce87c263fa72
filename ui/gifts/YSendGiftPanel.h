#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class QComboBox;

namespace Ui {
class YSendGiftPanel;
}

// The popup that sends one gift: receiver, count and price. It closes when it loses
// focus until a send has started; from then on the answer closes it.
class YSendGiftPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YSendGiftPanel)

public:
    enum Mode { Diamond = 0, Ingot = 1, Bag = 2 };
    // The server keeps a gift count in 16 bits.
    static constexpr int MaxCount = 65535;

    explicit YSendGiftPanel(int mode, QWidget *parent = nullptr);
    ~YSendGiftPanel() override;

    void setGift(const QString &giftId);
    QString giftId() const { return m_giftId; }
    int mode() const { return m_mode; }
    bool closesOnDeactivate() const { return m_closeOnDeactivate; }

    // Fills a receiver box with the anchors on air that are members of the room.
    static void fillAnchorList(QComboBox *box);

public slots:
    void sltSendGift();

protected:
    bool event(QEvent *event) override;

private:
    void showStatus(int status);

    std::unique_ptr<Ui::YSendGiftPanel> m_ui;
    QString m_giftId;
    int m_mode = Diamond;
    bool m_closeOnDeactivate = true;
};
