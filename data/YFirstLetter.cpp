#include "YFirstLetter.h"

#include <QTextCodec>

namespace {

struct InitialRange
{
    quint16 first;
    quint16 last;
    char letter;
};

// GB2312 orders level-1 hanzi by pinyin, so each initial owns one block of codes.
constexpr InitialRange kRanges[] = {
    {0xB0A1, 0xB0C3, 'A'}, {0xB0C5, 0xB2BF, 'B'}, {0xB2C1, 0xB4EC, 'C'}, {0xB4EE, 0xB6E8, 'D'},
    {0xB6EA, 0xB7A0, 'E'}, {0xB7A2, 0xB8BF, 'F'}, {0xB8C1, 0xB9FC, 'G'}, {0xB9FE, 0xBBF5, 'H'},
    {0xBBF7, 0xBFA4, 'J'}, {0xBFA6, 0xC0AA, 'K'}, {0xC0AC, 0xC2E6, 'L'}, {0xC2E8, 0xC4C1, 'M'},
    {0xC4C3, 0xC5B4, 'N'}, {0xC5B6, 0xC5BC, 'O'}, {0xC5BE, 0xC6D8, 'P'}, {0xC6DA, 0xC8B9, 'Q'},
    {0xC8BB, 0xC8F4, 'R'}, {0xC8F6, 0xCBEF, 'S'}, {0xCBFA, 0xCDD8, 'T'}, {0xCDDA, 0xCEF2, 'W'},
    {0xCEF4, 0xD187, 'X'}, {0xD1B9, 0xD4CF, 'Y'}, {0xD4D1, 0xD7F8, 'Z'},
};

QTextCodec *gbCodec()
{
    // The ranges are GB2312 codes, so encode as GBK whatever the locale's 8-bit
    // encoding is (UTF-8 on Linux would put every hanzi in the wrong place).
    static QTextCodec *codec = [] {
        for (const char *name : {"GBK", "GB2312", "GB18030"}) {
            if (QTextCodec *c = QTextCodec::codecForName(name))
                return c;
        }
        return static_cast<QTextCodec *>(nullptr);
    }();
    return codec;
}

} // namespace

QString firstLetterOfGbCode(quint16 code)
{
    for (const InitialRange &range : kRanges) {
        if (code >= range.first && code <= range.last)
            return QString(QLatin1Char(range.letter));
    }
    return QStringLiteral("#");
}

QString firstLetterOf(const QString &name)
{
    if (name.isEmpty())
        return QString(QChar(0));

    const QChar first = name.at(0);
    if (first.unicode() < 0x80)
        return QString(first);

    QTextCodec *codec = gbCodec();
    if (!codec)
        return QStringLiteral("#");

    // Only the first character matters; a surrogate pair is one character.
    const int length = (first.isHighSurrogate() && name.size() > 1) ? 2 : 1;
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QByteArray bytes = codec->fromUnicode(name.constData(), length, &state);
    // A character GBK cannot encode would come out as '?'; it belongs under "#".
    if (state.invalidChars > 0 || bytes.size() < 2)
        return QStringLiteral("#");

    const quint16 code = static_cast<quint16>((static_cast<quint8>(bytes.at(0)) << 8)
                                              | static_cast<quint8>(bytes.at(1)));
    return firstLetterOfGbCode(code);
}
