#pragma once

// Writes a widget as a person would see it to $YANTO_SCREENSHOT_DIR/<name>.png when
// that variable is set; the tests call it at the states worth looking at.

#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <QtTest>

inline void yScreenshot(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("YANTO_SCREENSHOT_DIR");
    if (dir.isEmpty() || !widget)
        return;
    QDir().mkpath(dir);
    widget->ensurePolished();
    QTest::qWait(20); // pending layouts and style sheets
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
