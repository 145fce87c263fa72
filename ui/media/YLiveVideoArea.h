#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <memory>

class QComboBox;
class QPushButton;
class QWidget;
class VideoRender;
class YVideoRouter;

// The live window's video: which users its two renders show as camera streams
// start and stop, the frame callbacks that feed them, and the camera chooser of
// the options panel.
class YLiveVideoArea final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLiveVideoArea)

public:
    // (camera id, camera name), in the SDK's order.
    using CameraList = QList<QPair<QString, QString>>;

    // The window's renders and the options panel's camera chooser.
    struct Widgets
    {
        VideoRender *mainRender = nullptr;
        VideoRender *auxRender = nullptr;
        // The options panel's; without them there is nothing to choose with.
        QComboBox *camera = nullptr;
        QPushButton *openLive = nullptr;
    };

    // Registers the two frame callbacks with the live SDK (none without one) and
    // follows the engine's camera streams and the camera chooser.
    explicit YLiveVideoArea(const Widgets &widgets, QObject *parent = nullptr);
    ~YLiveVideoArea() override;

    // The anchor's own camera as a preview in the main render.
    void bindPreview(const QString &userId);
    // The room is open: the preview gives up the main render. Its camera's room
    // stream may have started while the preview held the render; it shows then.
    void releasePreview();
    void unbindMain();
    // Both renders; the auxiliary one is hidden.
    void unbindAll();
    bool mainIsFree() const;

    // Empties and refills the camera list and the chooser; the open button
    // stays disabled until a camera is chosen.
    void refreshCameraList();
    const CameraList &cameraList() const { return m_cameras; }

    bool callbacksRegistered() const { return m_registered; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    // How long after a change of camera entry the chosen camera opens.
    void setReopenDelayMs(int ms) { m_reopenDelayMs = ms; }
    int reopenDelayMs() const { return m_reopenDelayMs; }

public slots:
    void sltCameraStreamStart(const QString &userId);
    void sltCameraStreamStop(const QString &userId);
    void sltSwitchCam(int index);

private:
    void setOpenLiveEnabled(bool enabled) const;
    void openSelectedCamera();
    void watchCard(QObject *child);
    void setCoveredByCard(bool covered);

    VideoRender *m_main;
    VideoRender *m_aux;
    // Whether the preview holds the main render, and whether its user's room stream
    // started meanwhile (the start was skipped: that user was shown already).
    bool m_previewBound = false;
    bool m_previewStreaming = false;
    QPointer<QComboBox> m_camera;
    QPointer<QPushButton> m_openLive;
    // Watched for cards; either may go first when the window is taken down.
    QPointer<QWidget> m_cardContainer;
    QPointer<QWidget> m_mainWidget;
    std::shared_ptr<const YVideoRouter> m_router;
    bool m_registered = false;
    CameraList m_cameras;
    int m_reopenDelayMs = 100;
};
