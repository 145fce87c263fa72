#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// The update feed: an RSS document whose items each carry a version, release
// notes and an enclosure with the package's address, length and signature.
// Elements and attributes are matched by local name, whatever their namespace.

struct YAppcastItem
{
    QString title;
    QString version;
    QString notes;
    QUrl url;
    qint64 length = -1;   // -1: not given
    QByteArray signature; // base64 text as given; empty: none
};

struct YAppcast
{
    bool ok = false;
    QString error; // why the feed was not read
    QList<YAppcastItem> items;
};

// feedUrl resolves relative package addresses.
YAppcast parseAppcast(const QByteArray &xml, const QUrl &feedUrl = QUrl());

// Numeric, part by part ("1.10" > "1.9", "1.0" == "1.0.0"); a part that is
// not a number counts as 0. <0, 0, >0 like strcmp.
int compareVersions(const QString &a, const QString &b);

// The newest item newer than current, or nullptr. Items without a version
// or a package address are not offered.
const YAppcastItem *newestItem(const YAppcast &feed, const QString &current);
