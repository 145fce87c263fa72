/*
 * Reads an RSS update feed into a YAppcast with a streaming XML reader, then picks the item to
 * offer. parseAppcast builds one YAppcastItem between each item start and end tag and appends it
 * when the item closes. Any reader error empties the list and sets error. newestItem filters the
 * parsed items and ranks them with compareVersions.
 */
#include "YAppcast.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace {

// Cap on appended items; the item past it raises an error, which then discards the whole feed.
constexpr int kMaxItems = 1000;

} // namespace

YAppcast parseAppcast(const QByteArray &xml, const QUrl &feedUrl)
{
    YAppcast feed;
    QXmlStreamReader reader(xml);
    bool inItem = false;
    bool sawRoot = false;
    YAppcastItem item;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringRef name = reader.name();
            if (!sawRoot) {
                sawRoot = true;
                // Only the first start element is checked; any other root name ends parsing at
                // once with ok false and no items.
                if (name != QLatin1String("rss")) {
                    feed.error = QStringLiteral("not an update feed (root element %1)").arg(name.toString());
                    return feed;
                }
                continue;
            }
            if (name == QLatin1String("item")) {
                if (inItem) {
                    reader.raiseError(QStringLiteral("nested item"));
                    break;
                }
                inItem = true;
                // Reset so that fields of the previous item never carry over.
                item = YAppcastItem();
            } else if (inItem && name == QLatin1String("enclosure")) {
                const QXmlStreamAttributes attrs = reader.attributes();
                for (const QXmlStreamAttribute &a : attrs) {
                    const QStringRef key = a.name();
                    if (key == QLatin1String("url")) {
                        const QUrl url(a.value().toString().trimmed());
                        // Without a valid feedUrl a relative address stays relative, and
                        // newestItem then skips that item.
                        item.url = feedUrl.isValid() ? feedUrl.resolved(url) : url;
                    } else if (key == QLatin1String("length")) {
                        bool ok = false;
                        const qint64 n = a.value().toLongLong(&ok);
                        // Unparsable or negative lengths become -1, the not-given value.
                        item.length = ok && n >= 0 ? n : -1;
                    } else if (key == QLatin1String("version")) {
                        item.version = a.value().toString().trimmed();
                    } else if (key == QLatin1String("dsaSignature")) {
                        item.signature = a.value().toString().trimmed().toLatin1();
                    }
                }
            } else if (inItem && name == QLatin1String("version")) {
                const QString v = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                // A version element only fills an empty version, while the enclosure attribute
                // always overwrites, so the attribute wins whichever comes first.
                if (item.version.isEmpty())
                    item.version = v;
            } else if (inItem && name == QLatin1String("title")) {
                item.title = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (inItem && (name == QLatin1String("description") || name == QLatin1String("releaseNotes"))) {
                item.notes = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item") && inItem) {
            inItem = false;
            if (feed.items.size() >= kMaxItems) {
                reader.raiseError(QStringLiteral("too many items"));
                break;
            }
            feed.items.append(item);
        }
    }
    // Any reader error, including the nested-item and too-many-items errors raised above, drops
    // every item already parsed.
    if (reader.hasError()) {
        feed.items.clear();
        feed.error = QStringLiteral("feed is not valid XML: %1 (line %2)")
                         .arg(reader.errorString())
                         .arg(reader.lineNumber());
        return feed;
    }
    // Reached when the input has no start element at all, e.g. an empty byte array.
    if (!sawRoot) {
        feed.error = QStringLiteral("feed is empty");
        return feed;
    }
    feed.ok = true;
    return feed;
}

int compareVersions(const QString &a, const QString &b)
{
    const QStringList pa = a.trimmed().split(QLatin1Char('.'));
    const QStringList pb = b.trimmed().split(QLatin1Char('.'));
    const int n = int(qMax(pa.size(), pb.size()));
    for (int i = 0; i < n; ++i) {
        // Compare as digit strings so huge parts neither overflow nor tie.
        QString x = i < pa.size() ? pa[i].trimmed() : QString();
        QString y = i < pb.size() ? pb[i].trimmed() : QString();
        // Yields the part without leading zeros, or empty when it holds a non-digit; "007" gives
        // "7", while "0", "" and "rc1" all give empty, so they tie.
        auto digits = [](QString s) {
            for (const QChar c : s) {
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return QString();
            }
            int zeros = 0;
            while (zeros < s.size() && s[zeros] == QLatin1Char('0'))
                ++zeros;
            return s.mid(zeros);
        };
        x = digits(x);
        y = digits(y);
        // Without leading zeros a longer digit string is the larger number: "10" vs "9" differ in
        // length 2 vs 1, so "1.10" > "1.9"; equal lengths compare lexically, which matches numeric
        // order.
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        const int c = x.compare(y);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

const YAppcastItem *newestItem(const YAppcast &feed, const QString &current)
{
    const YAppcastItem *best = nullptr;
    for (const YAppcastItem &item : feed.items) {
        if (item.version.isEmpty() || !item.url.isValid() || item.url.isRelative())
            continue;
        if (compareVersions(item.version, current) <= 0)
            continue;
        // Strictly greater, so among equal versions the first item in the feed wins.
        if (!best || compareVersions(item.version, best->version) > 0)
            best = &item;
    }
    return best;
}
