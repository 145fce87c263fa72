/*
 * Validates JSON changes to the demo bot settings and writes the settings back out as JSON. Two
 * helpers each check one optional key. An absent key leaves the target untouched, and a bad value
 * fills *error and returns false. apply chains the helpers over a copy and commits the copy only
 * after every key has passed.
 */
#include "YSimBotSettings.h"

#include <cmath>

namespace {

// A missing key is not an error: it returns true and keeps *out as it was. A present value must be
// a JSON number from 0 to kMaxRate inclusive. For example, 600 passes, while 600.5 and the string
// "3" both fail.
bool readRate(const QJsonObject &args, const char *key, double *out, QString *error)
{
    const QJsonValue v = args.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || std::isnan(d) || d < 0 || d > YSimBotSettings::kMaxRate) {
        *error = QStringLiteral("%1 must be a number from 0 to %2").arg(QLatin1String(key)).arg(YSimBotSettings::kMaxRate);
        return false;
    }
    *out = d;
    return true;
}

bool readInt(const QJsonObject &args, const char *key, int *out, int min, int max, QString *error)
{
    const QJsonValue v = args.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    const double d = v.toDouble(std::nan(""));
    // Only whole numbers pass, and both bounds are inclusive. For count, 2.0 is stored as 2, 2.5
    // fails, 40 passes and 41 fails.
    if (!v.isDouble() || std::isnan(d) || d != std::floor(d) || d < min || d > max) {
        *error = QStringLiteral("%1 must be a whole number from %2 to %3").arg(QLatin1String(key)).arg(min).arg(max);
        return false;
    }
    *out = int(d);
    return true;
}

} // namespace

bool YSimBotSettings::apply(const QJsonObject &args, QString *error)
{
    // Each reader writes into this copy. The chain stops at the first bad key, so *error names
    // only that key and *this keeps every earlier value.
    YSimBotSettings next = *this;
    if (!readInt(args, "count", &next.count, 0, kMaxViewers, error)
        || !readRate(args, "chatPerMinute", &next.chatPerMinute, error)
        || !readRate(args, "giftPerMinute", &next.giftPerMinute, error)
        || !readRate(args, "stampPerMinute", &next.stampPerMinute, error)
        || !readRate(args, "screenPerMinute", &next.screenPerMinute, error)
        || !readRate(args, "micPerMinute", &next.micPerMinute, error)
        || !readInt(args, "pollMs", &next.pollMs, 50, 60000, error))
        return false;
    const QJsonValue anchorValue = args.value(QLatin1String("anchor"));
    if (!anchorValue.isUndefined()) {
        if (!anchorValue.isBool()) {
            *error = QStringLiteral("anchor must be true or false");
            return false;
        }
        next.anchor = anchorValue.toBool();
    }
    const QJsonValue room = args.value(QLatin1String("anchorRoom"));
    if (!room.isUndefined()) {
        // A room id; it only ever names a room in requests, but keep it plain.
        const QString text = room.toString();
        // Accepts 1 to 16 characters that are all ASCII digits. isDigit alone would also pass
        // non-ASCII Unicode digits, hence the code-point test. A non-string value fails on the
        // isString test below.
        bool digits = !text.isEmpty() && text.size() <= 16;
        for (const QChar c : text)
            digits = digits && c.isDigit() && c.unicode() < 128;
        if (!room.isString() || !digits) {
            *error = QStringLiteral("anchorRoom must be a channel id of digits");
            return false;
        }
        next.anchorRoom = text;
    }
    *this = next;
    return true;
}

QJsonObject YSimBotSettings::toJson() const
{
    // Uses the same keys that apply reads, so this output can be passed back to apply unchanged.
    return {{"count", count},
            {"chatPerMinute", chatPerMinute},
            {"giftPerMinute", giftPerMinute},
            {"stampPerMinute", stampPerMinute},
            {"screenPerMinute", screenPerMinute},
            {"micPerMinute", micPerMinute},
            {"anchor", anchor},
            {"anchorRoom", anchorRoom},
            {"pollMs", pollMs}};
}
