/*
 * Declares a popup widget that keeps a stamp id, an action type starting at 1, a duration index
 * starting at 0 and a flag, true by default, that closesOnDeactivate() reports; the slots and
 * event() are defined elsewhere.
 */
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

namespace Ui {
class YSendStampPanel;
}

// The popup that puts a stamp on an anchor for 30 or 60 minutes.
class YSendStampPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YSendStampPanel)

public:
    explicit YSendStampPanel(QWidget *parent = nullptr);
    // Declared here and defined out of line because the unique_ptr needs the complete Ui type when
    // it deletes the form.
    ~YSendStampPanel() override;

    void setStamp(const QString &stampId);
    QString stampId() const { return m_stampId; }
    int actionType() const { return m_actionType; }
    bool closesOnDeactivate() const { return m_closeOnDeactivate; }

public slots:
    void sltDurationChanged(int index);
    void sltSendStamp();

protected:
    bool event(QEvent *event) override;

private:
    std::unique_ptr<Ui::YSendStampPanel> m_ui;
    QString m_stampId;
    int m_actionType = 1;
    int m_durationIndex = 0;
    bool m_closeOnDeactivate = true;
};
