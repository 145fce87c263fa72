#pragma once

#include <QSharedPointer>
#include <QWidget>

#include <memory>

class YUserInfo;
namespace Ui {
class YUserInfoPanel;
}

// A member's card: avatar, name, number, levels, stamp and fans, with buttons
// to choose the member as receiver of a gift or a stamp.
class YUserInfoPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YUserInfoPanel)

public:
    explicit YUserInfoPanel(QWidget *parent = nullptr);
    ~YUserInfoPanel() override;

    // The keep-alive pointer holds the user while the card exists.
    void setUserInfo(YUserInfo *userInfo, QSharedPointer<YUserInfo> keepAlive);

private:
    void chooseAsReceiver();

    YUserInfo *user = nullptr;
    QSharedPointer<YUserInfo> userKeepAlive;
    std::unique_ptr<Ui::YUserInfoPanel> ui;
};
