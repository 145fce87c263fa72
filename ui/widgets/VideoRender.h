#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;

namespace ilive {
struct LiveVideoFrame;
}

// Shows one user's camera video: hosts a live-SDK root view inside its own
// native window and hands it the frames of the bound user.
//
// Binding happens on the GUI thread; frames arrive on SDK threads. The bound
// id and the view sit in a shared slot behind a lock that is held while a frame
// is compared and drawn, so once unbindUser() or the destructor returns no
// frame is being drawn into the old binding, and a frame router that keeps the
// slot never reaches a freed view.
class VideoRender final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoRender)

public:
    struct Slot; // shared with frame routers
    using SlotPtr = std::shared_ptr<Slot>;

    explicit VideoRender(QWidget *parent = nullptr);
    ~VideoRender() override;

    // The window always passes source type 1, the camera.
    void bindUser(const QString &userId, int sourceType = 1);
    void unbindUser();
    bool isFree() const;
    QString boundUserId() const;

    // Draws the frame when its user and source are bound here (any thread).
    // True when the frame was for this render, even if the view dropped it.
    bool renderIfBound(const ilive::LiveVideoFrame *frame);
    // Hands the frame to the view, whoever it is for (any thread).
    void render(const ilive::LiveVideoFrame *frame);

    SlotPtr slot() const { return m_slot; }
    static bool renderIfBound(const SlotPtr &slot, const ilive::LiveVideoFrame *frame);

    // Whether the SDK view exists yet (created on the first show).
    bool hasView() const;

    // Drawn over the style sheet's background, under the video; gets the
    // render's rectangle.
    using Backdrop = std::function<void(QPainter &, const QRect &)>;
    void setBackdrop(Backdrop backdrop);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    SlotPtr m_slot;
    int m_renderMode = 0;
    Backdrop m_backdrop;
};
