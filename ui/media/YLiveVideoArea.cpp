#include "YLiveVideoArea.h"

#include "VideoRender.h"
#include "YLiveMgr.h"
#include "YVideoRouter.h"
#include "iLive.h"
#include "iLiveVideo.h"

#include <QChildEvent>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <mutex>

namespace {

// What the SDK's two frame callbacks get as user data. It lives as long as the
// process: the SDK drops a callback only some time after it is unregistered, so
// a frame may still arrive after the window is gone. It then finds no router, or
// a router whose renders have let go of their views, and is dropped.
struct FrameSink
{
    std::mutex mutex;
    std::shared_ptr<const YVideoRouter> router;
};

FrameSink &frameSink()
{
    static FrameSink *sink = new FrameSink; // never freed, see above
    return *sink;
}

void onFrame(const ilive::LiveVideoFrame *frame, void *data)
{
    auto *sink = static_cast<FrameSink *>(data);
    std::shared_ptr<const YVideoRouter> router;
    {
        std::lock_guard<std::mutex> lock(sink->mutex);
        router = sink->router;
    }
    if (router)
        router->route(frame);
}

} // namespace

YLiveVideoArea::YLiveVideoArea(const Widgets &widgets, QObject *parent)
    : QObject(parent)
    , m_main(widgets.mainRender)
    , m_aux(widgets.auxRender)
    , m_camera(widgets.camera)
    , m_openLive(widgets.openLive)
    , m_router(std::make_shared<YVideoRouter>(*widgets.mainRender, *widgets.auxRender))
{
    // Cards over the video (the end-of-live summary) are dialogs in the render's
    // container, some parented after this point.
    m_mainWidget = m_main;
    m_cardContainer = m_main->parentWidget();
    if (m_cardContainer) {
        m_cardContainer->installEventFilter(this);
        for (QObject *child : m_cardContainer->children())
            watchCard(child);
    }
    YLiveMgr *live = YLiveMgr::instance();
    connect(live, &YLiveMgr::sigCameraStreamStart, this, &YLiveVideoArea::sltCameraStreamStart);
    connect(live, &YLiveMgr::sigCameraStreamStop, this, &YLiveVideoArea::sltCameraStreamStop);
    if (m_camera)
        connect(m_camera, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &YLiveVideoArea::sltSwitchCam);
    ilive::iLive *sdk = GetILive();
    if (!sdk) {
        qWarning().noquote() << QStringLiteral("YLivePanel::YLivePanel GetILive null");
        return;
    }
    FrameSink &sink = frameSink();
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        sink.router = m_router;
    }
    sdk->setVideoCallback1(&onFrame, &sink);
    sdk->setVideoCallback2(&onFrame, &sink);
    m_registered = true;
}

YLiveVideoArea::~YLiveVideoArea()
{
    if (!m_registered)
        return;
    FrameSink &sink = frameSink();
    bool ours = false;
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        if (sink.router == m_router) {
            sink.router.reset();
            ours = true;
        }
    }
    // A newer area has registered the same sink; leave its callbacks alone.
    if (!ours)
        return;
    if (ilive::iLive *sdk = GetILive()) {
        sdk->setVideoCallback1(nullptr, nullptr);
        sdk->setVideoCallback2(nullptr, nullptr);
    }
}

// ---------------------------------------------------------------- cards

void YLiveVideoArea::watchCard(QObject *child)
{
    if (qobject_cast<QDialog *>(child))
        child->installEventFilter(this);
}

bool YLiveVideoArea::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *container = m_cardContainer;
    if (!container || !m_mainWidget)
        return QObject::eventFilter(watched, event);
    if (watched == container && event->type() == QEvent::ChildAdded) {
        watchCard(static_cast<QChildEvent *>(event)->child());
    } else if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && qobject_cast<QDialog *>(watched)
               && watched->parent() == container) {
        bool covered = event->type() == QEvent::Show;
        for (QDialog *other : container->findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly))
            covered = covered || (other != watched && other->isVisible());
        setCoveredByCard(covered);
    }
    return QObject::eventFilter(watched, event);
}

// The empty render's camera mark would show through a translucent card, right
// across its text; the window's backdrop drops the mark while one is up.
void YLiveVideoArea::setCoveredByCard(bool covered)
{
    QWidget *render = m_mainWidget;
    if (render->property("coveredByCard").toBool() == covered)
        return;
    render->setProperty("coveredByCard", covered);
    render->update();
}

// ---------------------------------------------------------------- routing

void YLiveVideoArea::sltCameraStreamStart(const QString &userId)
{
    // The same user twice would show one stream in both renders and leave a
    // stale binding behind when it stops.
    if (userId.isEmpty())
        return;
    if (m_previewBound && m_main->boundUserId() == userId)
        m_previewStreaming = true;
    if (m_main->boundUserId() == userId || m_aux->boundUserId() == userId)
        return;
    if (m_main->isFree()) {
        m_main->bindUser(userId, 1);
        return;
    }
    if (m_aux->isFree()) {
        // Bound before it is shown: the render places the binding as soon as
        // its view exists, without running the event loop in the middle of this.
        m_aux->bindUser(userId, 1);
        m_aux->show();
        return;
    }
    qInfo().noquote() << QStringLiteral("第三个流开启了，释放附属render，将第三个流绑定到附属render");
    m_aux->unbindUser();
    m_aux->bindUser(userId, 1);
}

void YLiveVideoArea::sltCameraStreamStop(const QString &userId)
{
    if (userId.isEmpty())
        return;
    if (m_main->boundUserId() == userId) {
        unbindMain();
        if (!m_aux->isFree()) {
            const QString promoted = m_aux->boundUserId();
            m_aux->unbindUser();
            m_aux->hide();
            m_main->bindUser(promoted, 1);
        }
    } else if (m_aux->boundUserId() == userId) {
        m_aux->unbindUser();
        m_aux->hide();
    }
}

void YLiveVideoArea::bindPreview(const QString &userId)
{
    m_main->bindUser(userId, 1);
    m_previewBound = true;
    m_previewStreaming = false;
}

void YLiveVideoArea::releasePreview()
{
    if (m_main->isFree())
        return;
    const QString user = m_main->boundUserId();
    const bool streaming = m_previewBound && m_previewStreaming;
    unbindMain();
    if (streaming)
        sltCameraStreamStart(user);
}

void YLiveVideoArea::unbindMain()
{
    m_main->unbindUser();
    m_previewBound = false;
    m_previewStreaming = false;
}

void YLiveVideoArea::unbindAll()
{
    unbindMain();
    m_aux->unbindUser();
    m_aux->hide();
}

bool YLiveVideoArea::mainIsFree() const
{
    return m_main->isFree();
}

// ---------------------------------------------------------------- cameras

void YLiveVideoArea::setOpenLiveEnabled(bool enabled) const
{
    if (m_openLive)
        m_openLive->setEnabled(enabled);
}

void YLiveVideoArea::refreshCameraList()
{
    m_cameras.clear();
    QComboBox *box = m_camera;
    if (box)
        box->clear();

    ilive::DeviceList list;
    if (ilive::iLive *sdk = GetILive()) {
        const int rc = sdk->getCameraList(list);
        if (rc != ilive::NO_ERR) {
            qWarning().noquote() << QStringLiteral("getCameraList fail") << rc;
            list = ilive::DeviceList();
        }
    } else {
        qWarning().noquote() << QStringLiteral("getCameraList fail GetILive null");
    }
    setOpenLiveEnabled(false);

    for (size_t i = 0; i < list.size(); ++i) {
        const ilive::Pair<ilive::String, ilive::String> &camera = list[i];
        m_cameras.append({QString::fromLocal8Bit(camera.first.c_str(), int(camera.first.size())),
                          QString::fromLocal8Bit(camera.second.c_str(), int(camera.second.size()))});
    }
    if (!box)
        return;
    if (m_cameras.isEmpty()) {
        box->addItem(tr("未检测到摄像头"));
        return;
    }
    box->addItem(tr("请选择摄像头"));
    for (const auto &camera : qAsConst(m_cameras))
        box->addItem(camera.second);
}

void YLiveVideoArea::sltSwitchCam(int index)
{
    YLiveMgr::instance()->closeCamera();
    // Entry 0 is the prompt (or "no camera"); -1 is an emptied box.
    if (index <= 0) {
        setOpenLiveEnabled(false);
        return;
    }
    setOpenLiveEnabled(true);
    // Each change starts its own timer; each opens whatever is chosen when it
    // fires, so the last choice wins.
    QTimer::singleShot(m_reopenDelayMs, this, &YLiveVideoArea::openSelectedCamera);
}

void YLiveVideoArea::openSelectedCamera()
{
    QComboBox *box = m_camera;
    if (!box)
        return;
    const int entry = box->currentIndex();
    // Entry n >= 1 stands for camera n - 1; the list may have been refilled since.
    if (entry < 1 || entry > m_cameras.size())
        return;
    YLiveMgr::instance()->openCamera(m_cameras.at(entry - 1).first);
}
