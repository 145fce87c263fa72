#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class YLiveIcon;
}

// The small pink badge with a star and the live level.
class YLiveIcon final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLiveIcon)

public:
    explicit YLiveIcon(QWidget *parent = nullptr);
    ~YLiveIcon() override;

    void setLevel(int level);
    QString levelText() const;

private:
    std::unique_ptr<Ui::YLiveIcon> m_ui;
};
