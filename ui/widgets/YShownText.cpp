/*
 * Turns outside text into what the window draws, each step building on the one before: controls
 * are replaced, then direction controls are dropped from names, then names are isolated.
 */
#include "YShownText.h"

namespace YShownText {

QString shownText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == 0x09)
            out += c; // drawn as blank space, never as a box
        else if (u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029)
            out += QLatin1Char(' ');
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out += QChar(QChar::ReplacementCharacter);
        else
            out += c;
    }
    return out;
}

QString shownName(const QString &name)
{
    const QString text = shownText(name);
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // Embeddings and overrides (U+202A to U+202E) and isolates (U+2066 to U+2069).
        if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            continue;
        out += c;
    }
    return out;
}

QString isolated(const QString &name)
{
    // A PDI inside the name is already stripped, so it cannot close this isolate early.
    return QChar(0x2068) + shownName(name) + QChar(0x2069);
}

} // namespace YShownText
