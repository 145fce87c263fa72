/*
 * Provides a bare window that holds only the widgets the media classes drive, under the live
 * window's object names. Once buildAreas has run, those widgets are handed to a YLiveVideoArea and
 * a YLiveAudioBar. The constructor only creates the widgets, and buildAreas must follow it once
 * before tests read `video` or `audio`. The tests drive and check both areas through the public
 * pointers. The renders have a blue background, so pixels no frame has drawn can be told apart.
 * YSolidFrame supplies plain frames for the video callbacks, and the two helpers compare grabbed
 * pixels.
 */
#pragma once

// A stand-in for the live window with only the widgets the media classes work
// on, under the window's object names.

#include "VideoRender.h"
#include "YLiveAudioBar.h"
#include "YLiveVideoArea.h"
#include "iLiveVideo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QWidget>
#include <QtTest>

#include <memory>
#include <vector>

class YMediaHost final : public QWidget
{
public:
    YMediaHost()
    {
        // Layout: a 640x360 video container at the top, with the controls from y 370 down.
        resize(700, 520);
        container = new QWidget(this);
        container->setObjectName("widget_cameraContainer");
        container->setGeometry(0, 0, 640, 360);
        mainRender = new VideoRender(container);
        mainRender->setObjectName("widget_camera");
        mainRender->setGeometry(0, 0, 640, 360);
        // The blue matches the colour the video tests treat as "nothing drawn".
        mainRender->setStyleSheet("background: rgb(0, 0, 255)");
        auxRender = new VideoRender(container);
        // The small render sits in the bottom-right corner with a 20 px margin: x = 640-90-20 =
        // 530, y = 360-160-20 = 180, in a 90x160 portrait box.
        auxRender->setGeometry(640 - 90 - 20, 360 - 160 - 20, 90, 160);
        auxRender->setStyleSheet("background: rgb(0, 0, 255)");
        // The small render stays hidden until a second stream is bound to it.
        auxRender->hide();

        camera = new QComboBox(this);
        camera->setObjectName("comboBox_camera");
        camera->setGeometry(0, 370, 200, 26);
        openLive = new QPushButton("开播", this);
        openLive->setObjectName("pushButton_openLive");
        openLive->setGeometry(210, 370, 80, 26);

        // Rows 0, 1 and 2 put a checkbox and its slider at y 410, 444 and 478.
        sound = addSlider("horizontalSlider_sound", 0);
        micBox = addCheckBox("checkBox_microPhone", 1);
        mic = addSlider("horizontalSlider_microPhone", 1);
        catchBox = addCheckBox("checkBox_soundCatch", 2);
        soundCatch = addSlider("horizontalSlider_soundCatch", 2);
    }

    // The window builds its areas after its form; they follow its widgets themselves.
    void buildAreas()
    {
        YLiveVideoArea::Widgets videoWidgets;
        videoWidgets.mainRender = mainRender;
        videoWidgets.auxRender = auxRender;
        videoWidgets.camera = camera;
        videoWidgets.openLive = openLive;
        // Both areas are parented to the host, so Qt deletes them together with it.
        video = new YLiveVideoArea(videoWidgets, this);
        YLiveAudioBar::Widgets audioWidgets;
        audioWidgets.sound = sound;
        audioWidgets.microPhone = micBox;
        audioWidgets.microPhoneLevel = mic;
        audioWidgets.soundCatch = catchBox;
        audioWidgets.soundCatchLevel = soundCatch;
        audio = new YLiveAudioBar(audioWidgets, this);
    }

    QWidget *container = nullptr;
    VideoRender *mainRender = nullptr;
    VideoRender *auxRender = nullptr;
    QComboBox *camera = nullptr;
    QPushButton *openLive = nullptr;
    QSlider *sound = nullptr;
    QCheckBox *micBox = nullptr;
    QSlider *mic = nullptr;
    QCheckBox *catchBox = nullptr;
    QSlider *soundCatch = nullptr;
    YLiveVideoArea *video = nullptr;
    YLiveAudioBar *audio = nullptr;

private:
    QSlider *addSlider(const char *name, int row)
    {
        auto *slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(name);
        slider->setGeometry(110, 410 + row * 34, 150, 26);
        return slider;
    }
    QCheckBox *addCheckBox(const char *name, int row)
    {
        // The checkbox text is its object name until an area relabels it; the tests without an SDK
        // check that it stays that way.
        auto *box = new QCheckBox(name, this);
        box->setObjectName(name);
        box->setGeometry(0, 410 + row * 34, 100, 26);
        return box;
    }
};

// A solid RGBA camera frame of one user that owns its pixels.
struct YSolidFrame
{
    // frame.data points into this object's own `pixels`. A copy made with the default copy
    // constructor would still point into the source object's vector.
    YSolidFrame(const QString &user, const QColor &colour, ilive::E_VideoSrc source = ilive::VIDEO_SRC_CAMERA)
        : id(user.toUtf8())
        , pixels(size_t(64 * 36 * 4))
    {
        // 64*36 pixels at 4 bytes each is 9216 bytes, written as R, G, B and an opaque alpha of
        // 255.
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = uint8_t(colour.red());
            pixels[i + 1] = uint8_t(colour.green());
            pixels[i + 2] = uint8_t(colour.blue());
            pixels[i + 3] = 255;
        }
        frame.identifier = ilive::String(id.constData(), size_t(id.size()));
        frame.srcType = source;
        frame.desc.colorFormat = ilive::COLOR_FORMAT_RGBA;
        frame.desc.width = 64;
        frame.desc.height = 36;
        frame.data = pixels.data();
        frame.dataSize = uint32_t(pixels.size());
    }
    const ilive::LiveVideoFrame *get() const { return &frame; }

    QByteArray id;
    std::vector<uint8_t> pixels;
    ilive::LiveVideoFrame frame;
};

inline bool yNearColour(QRgb px, const QColor &c, int tolerance = 30)
{
    // The sum of the per-channel differences must stay under the tolerance. For example,
    // (200,45,40) against (210,40,40) gives 10+5+0 = 15, which is under 30.
    return std::abs(qRed(px) - c.red()) + std::abs(qGreen(px) - c.green()) + std::abs(qBlue(px) - c.blue())
        < tolerance;
}

inline QRgb yPixelOf(QWidget *w, double fx, double fy)
{
    const QImage image = w->grab().toImage();
    // fx and fy are fractions of the grabbed size: (0.5, 0.5) on a 640x360 render reads pixel
    // (320,180).
    return image.pixel(int(image.width() * fx), int(image.height() * fy));
}
