/*
 * A widget that owns an SDK root view inside its native window and draws the bound user's frames
 * into it. All binding state lives in a shared Slot behind one mutex, and GUI calls and frame
 * delivery from other threads take the same lock. The static renderIfBound lets a router that
 * holds only the slot pointer keep the slot alive after the widget is gone. The view is created on
 * the first showEvent, which applies any binding made before it, and is destroyed in the
 * destructor.
 */
#include "VideoRender.h"

#include "YStyledBackground.h"
#include "iLiveVideo.h"

#include <QDebug>
#include <QPainter>

#include <mutex>

struct VideoRender::Slot
{
    std::mutex mutex;
    ilive::iLiveRootView *view = nullptr;
    ilive::String boundId;
    ilive::E_VideoSrc sourceType = ilive::VIDEO_SRC_NONE;
    // True while no user is bound; renderIfBound refuses every frame in that state.
    bool free = true;
};

namespace {

ilive::String sdkString(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    // The byte length is passed explicitly, so the SDK string is built from exactly that many
    // bytes.
    return ilive::String(utf8.constData(), size_t(utf8.size()));
}

QString qtString(const ilive::String &s)
{
    return QString::fromUtf8(s.c_str(), int(s.size()));
}

// An empty placement fills the whole view.
const ilive::iLiveViewRect WholeView{};

} // namespace

VideoRender::VideoRender(QWidget *parent)
    : QWidget(parent)
    , m_slot(std::make_shared<Slot>())
{
}

VideoRender::~VideoRender()
{
    // The view is swapped out under the lock and torn down after the lock is released. A frame
    // thread waiting on the lock then finds a null view.
    ilive::iLiveRootView *view = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_slot->mutex);
        std::swap(view, m_slot->view);
        m_slot->boundId = ilive::String();
        m_slot->free = true;
    }
    if (view) {
        view->uninit();
        view->destroy();
    }
}

void VideoRender::bindUser(const QString &userId, int sourceType)
{
    std::lock_guard<std::mutex> lock(m_slot->mutex);
    m_slot->boundId = sdkString(userId);
    m_slot->sourceType = ilive::E_VideoSrc(sourceType);
    m_slot->free = false;
    // Before the first show there is no view yet; showEvent places the
    // binding once it exists.
    if (m_slot->view)
        m_slot->view->setView(m_slot->boundId, m_slot->sourceType, WholeView, false);
}

void VideoRender::unbindUser()
{
    std::lock_guard<std::mutex> lock(m_slot->mutex);
    // removeViews runs under the lock, so no frame is drawn between removing the views and
    // resetting the binding.
    if (m_slot->view)
        m_slot->view->removeViews(true);
    m_slot->boundId = ilive::String();
    m_slot->sourceType = ilive::VIDEO_SRC_NONE;
    m_slot->free = true;
}

bool VideoRender::isFree() const
{
    std::lock_guard<std::mutex> lock(m_slot->mutex);
    return m_slot->free;
}

QString VideoRender::boundUserId() const
{
    std::lock_guard<std::mutex> lock(m_slot->mutex);
    return qtString(m_slot->boundId);
}

bool VideoRender::hasView() const
{
    std::lock_guard<std::mutex> lock(m_slot->mutex);
    return m_slot->view != nullptr;
}

bool VideoRender::renderIfBound(const ilive::LiveVideoFrame *frame)
{
    return renderIfBound(m_slot, frame);
}

bool VideoRender::renderIfBound(const SlotPtr &slot, const ilive::LiveVideoFrame *frame)
{
    if (!slot || !frame)
        return false;
    std::lock_guard<std::mutex> lock(slot->mutex);
    // A frame counts only if the slot is bound and both its source type and identifier match. A
    // frame from the bound user with another source type is refused.
    if (slot->free || frame->srcType != slot->sourceType || !(frame->identifier == slot->boundId))
        return false;
    // With no view yet, a matching frame still returns true and is simply dropped.
    if (slot->view)
        slot->view->render(frame);
    return true;
}

void VideoRender::render(const ilive::LiveVideoFrame *frame)
{
    std::lock_guard<std::mutex> lock(m_slot->mutex);
    if (m_slot->view && frame)
        m_slot->view->render(frame);
}

void VideoRender::setBackdrop(Backdrop backdrop)
{
    m_backdrop = std::move(backdrop);
    update();
}

void VideoRender::paintEvent(QPaintEvent *)
{
    yPaintStyledBackground(this);
    if (m_backdrop) {
        QPainter painter(this);
        m_backdrop(painter, rect());
    }
}

void VideoRender::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    std::lock_guard<std::mutex> lock(m_slot->mutex);
    if (!m_slot->view) {
        ilive::iLiveRootView *view = iLiveCreateRootView();
        if (!view) {
            qWarning() << "VideoRender iLiveCreateRootView null";
            return;
        }
        // The view needs the native window handle, which winId() creates if needed. If init fails,
        // the view is destroyed and the next show tries again.
        if (!view->init(uintptr_t(winId()))) {
            qWarning() << "VideoRender root view init fail";
            view->destroy();
            return;
        }
        m_slot->view = view;
        if (!m_slot->free)
            view->setView(m_slot->boundId, m_slot->sourceType, WholeView, false);
    }
    // The render mode is applied on every show, not only when the view is created.
    m_slot->view->setRenderMode(m_renderMode);
}
