#include "YDrawingRootView.h"

#include "YRootView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

namespace {

QString textOf(const ilive::String &s)
{
    return QString::fromUtf8(s.c_str(), int(s.size()));
}

// Copies the caller's frame: its buffer lives only during the call.
std::shared_ptr<YVideoFrame> copyFrame(const ilive::LiveVideoFrame &frame)
{
    const int w = int(frame.desc.width), h = int(frame.desc.height);
    if (!frame.data || w <= 0 || h <= 0 || w > 8192 || h > 8192)
        return nullptr;
    if (frame.desc.colorFormat == ilive::COLOR_FORMAT_RGBA)
        return yFrameFromRgba(frame.data, frame.dataSize, w, h);
    if (frame.desc.colorFormat != ilive::COLOR_FORMAT_I420 || frame.dataSize < YVideoFrame::byteSize(w, h))
        return nullptr;
    auto out = YVideoFrame::create(w, h);
    std::copy(frame.data, frame.data + out->data.size(), out->data.begin());
    out->captureTimeUs = qint64(frame.timeStamp) * 1000;
    return out;
}

ilive::iLiveRootView *createDrawingRootView()
{
    return new YDrawingRootView;
}

// Linking the library is enough to get drawing views.
const bool g_installed = (yInstallDrawingRootViews(), true);

} // namespace

void yInstallDrawingRootViews()
{
    ySetRootViewFactory(&createDrawingRootView);
}

bool YDrawingRootView::init(uintptr_t windowHandle)
{
    return m_renderer.attach(WId(windowHandle));
}

void YDrawingRootView::uninit()
{
    m_renderer.removeViews();
    m_renderer.detach();
}

void YDrawingRootView::destroy()
{
    m_renderer.destroy();
    QCoreApplication *app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread()) {
        // Deleted from the event loop, or with the application object when
        // that goes first, so a view destroyed just before exit is not lost.
        auto *deleter = new QObject(app);
        QObject::connect(deleter, &QObject::destroyed, [this] { delete this; });
        deleter->deleteLater();
    } else {
        delete this;
    }
}

void YDrawingRootView::setRenderMode(int mode)
{
    m_renderer.setRenderMode(mode);
}

bool YDrawingRootView::render(const ilive::LiveVideoFrame *frame)
{
    if (!frame)
        return false;
    // Cheap refusal first: most frames of other users never get copied.
    const QString id = textOf(frame->identifier);
    if (!m_renderer.accepts(id, int(frame->srcType)))
        return false;
    return m_renderer.render(id, int(frame->srcType), copyFrame(*frame));
}

bool YDrawingRootView::setView(const ilive::String &identifier, ilive::E_VideoSrc srcType,
                               const ilive::iLiveViewRect &rect, bool)
{
    if (identifier.empty())
        return false;
    m_renderer.setView(textOf(identifier), int(srcType),
                       QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1)));
    return true;
}

void YDrawingRootView::removeViews(bool)
{
    m_renderer.removeViews();
}
