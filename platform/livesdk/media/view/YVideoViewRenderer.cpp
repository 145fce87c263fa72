/*
 * Renders frames pushed from any thread into a child widget of a host window. The renderer and its
 * YVideoViewWidget share one mutex-guarded State. render() stores the newest frame of the bound
 * stream and posts at most one queued repaint; paintEvent takes that frame, converts it to RGB
 * once and scales it by the render mode. Nothing is drawn before attach() creates the widget.
 * destroy() marks the state dead and deletes the widget, after which attach, setView and render do
 * nothing.
 */
#include "YVideoViewRenderer.h"

#include <QtCore/QEvent>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <mutex>

// Held through shared_ptr by both the renderer and the widget, so whichever goes first, the other
// can still lock the mutex.
struct YVideoViewRenderer::State
{
    mutable std::mutex mutex;
    QString identifier;
    int sourceType = 0;
    bool bound = false;
    bool destroyed = false;
    int renderMode = Fit;
    QRect rect;
    YVideoFramePtr latest;
    // True from the moment render() posts a repaint until paintEvent or detach clears it.
    bool updatePosted = false;
    // Set and cleared on the GUI thread under the mutex (also when the host
    // window deletes the surface with itself); render() posts through it under
    // the same mutex, so it never posts to a deleted widget.
    QWidget *surface = nullptr;
};

namespace {

// A transparent child that covers the host window (or the view's rectangle)
// and paints the latest frame; the host shows through until a frame arrives.
class YVideoViewWidget final : public QWidget
{
public:
    YVideoViewWidget(QWidget *host, std::shared_ptr<YVideoViewRenderer::State> state)
        : QWidget(host)
        , m_state(std::move(state))
    {
        // Clicks fall through to the host, and no background is painted, so the host stays visible
        // where no frame is drawn.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // Watches the host so that place() follows its resizes.
        host->installEventFilter(this);
        place();
        show();
    }
    ~YVideoViewWidget() override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // The pointer is cleared only if it still names this widget. detach has already cleared it
        // before deleting, while deletion by the host needs it cleared here.
        if (m_state->surface == this)
            m_state->surface = nullptr;
    }

    void place()
    {
        // place() takes the mutex itself, so no caller may hold it.
        QRect rect;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            rect = m_state->rect;
        }
        setGeometry(rect.isEmpty() ? parentWidget()->rect() : rect);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        YVideoFramePtr frame;
        int mode = 0;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            // Cleared here so the next render() can post a fresh repaint.
            m_state->updatePosted = false;
            if (m_state->bound)
                frame = m_state->latest;
            mode = m_state->renderMode;
        }
        if (!frame)
            return;
        // The conversion is cached by frame pointer, so repaints caused by resizes reuse the
        // image.
        if (frame != m_converted) {
            m_image = yFrameToImage(*frame);
            m_converted = frame;
        }
        if (m_image.isNull())
            return;
        QPainter painter(this);
        const QSize area = size();
        QSize target = m_image.size();
        // Fit puts 640x360 into 800x600 as 800x450 at y 75 with black bars. Fill gives 1066x600 at
        // x -133, cropping both sides. Stretch uses all of 800x600.
        if (mode == YVideoViewRenderer::Stretch)
            target = area;
        else
            target.scale(area, mode == YVideoViewRenderer::Fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        const QRect box((area.width() - target.width()) / 2, (area.height() - target.height()) / 2, target.width(),
                        target.height());
        if (mode == YVideoViewRenderer::Fit)
            painter.fillRect(rect(), Qt::black); // letterbox bars
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box, m_image);
    }

private:
    std::shared_ptr<YVideoViewRenderer::State> m_state;
    YVideoFramePtr m_converted;
    QImage m_image;
};

} // namespace

YVideoViewRenderer::YVideoViewRenderer()
    : m_state(std::make_shared<State>())
{
}

YVideoViewRenderer::~YVideoViewRenderer()
{
    destroy();
}

bool YVideoViewRenderer::attach(WId handle, QString *error)
{
    detach();
    QWidget *host = handle ? QWidget::find(handle) : nullptr;
    if (!host) {
        if (error)
            *error = QStringLiteral("窗口句柄无效 %1").arg(quintptr(handle));
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->destroyed) {
            if (error)
                *error = QStringLiteral("视图已销毁");
            return false;
        }
    }
    // Built outside the lock, because the constructor calls place(), which locks the same
    // non-recursive mutex.
    auto *surface = new YVideoViewWidget(host, m_state);
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->surface = surface;
    return true;
}

void YVideoViewRenderer::detach()
{
    QWidget *surface = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        surface = m_state->surface;
        m_state->surface = nullptr;
        m_state->updatePosted = false;
    }
    // Deleted after unlocking, since the widget's destructor locks the mutex too.
    delete surface;
}

void YVideoViewRenderer::setView(const QString &identifier, int sourceType, const QRect &rect)
{
    QWidget *surface = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->destroyed)
            return;
        if (m_state->identifier != identifier || m_state->sourceType != sourceType)
            m_state->latest.reset(); // never show the previous user's last picture
        m_state->identifier = identifier;
        m_state->sourceType = sourceType;
        m_state->rect = rect;
        m_state->bound = true;
        surface = m_state->surface;
    }
    if (surface) {
        // attach() only ever assigns a YVideoViewWidget to surface. place() runs outside the lock
        // for the same reason as in attach().
        static_cast<YVideoViewWidget *>(surface)->place();
        surface->update();
    }
}

void YVideoViewRenderer::removeViews()
{
    QWidget *surface = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->bound = false;
        m_state->identifier.clear();
        m_state->latest.reset();
        surface = m_state->surface;
    }
    if (surface)
        surface->update();
}

void YVideoViewRenderer::setRenderMode(int mode)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Any other value, say 7, becomes Fit. Nothing is repainted here; the mode shows on the next
    // paint.
    m_state->renderMode = (mode == Fill || mode == Stretch) ? mode : Fit;
}

bool YVideoViewRenderer::render(const QString &identifier, int sourceType, const YVideoFramePtr &frame)
{
    if (!frame)
        return false;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // The same test as accepts(), repeated under this lock because the binding may have changed
    // since the caller asked.
    if (m_state->destroyed || !m_state->bound || identifier != m_state->identifier || sourceType != m_state->sourceType)
        return false;
    m_state->latest = frame;
    // One pending repaint at a time: frames that arrive faster than the GUI
    // paints replace each other instead of queueing.
    if (m_state->surface && !m_state->updatePosted) {
        m_state->updatePosted = true;
        QWidget *surface = m_state->surface;
        // With the widget as context, the call runs on the widget's thread, and Qt discards it if
        // the widget is deleted first.
        QMetaObject::invokeMethod(surface, [surface] { surface->update(); }, Qt::QueuedConnection);
    }
    return true;
}

bool YVideoViewRenderer::accepts(const QString &identifier, int sourceType) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return !m_state->destroyed && m_state->bound && identifier == m_state->identifier
        && sourceType == m_state->sourceType;
}

void YVideoViewRenderer::destroy()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Once the flag is set, a render() that takes the lock afterwards drops its frame. A
        // second call, as from the destructor, only repeats the same steps.
        m_state->destroyed = true;
        m_state->bound = false;
        m_state->latest.reset();
    }
    detach();
}

YVideoFramePtr YVideoViewRenderer::latestFrame() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->latest;
}

bool YVideoViewRenderer::isAttached() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->surface != nullptr;
}
