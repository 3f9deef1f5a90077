/*
 * String, number and formatting helpers: positions are 1-based with 0 for not found, searches fold
 * only ASCII letters, and MulDivRound and ScaleToScreen scale by a ratio with rounding away from
 * zero. Names compare with digit runs read as numbers, and long messages are cut around an
 * ellipsis without splitting a surrogate pair.
 */
#include "text_helpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

QString LeftChars(const QString& s, int n) {
    if (n <= 0) return QString();
    return s.left(n);
}

QString CharsFrom(const QString& s, int i) {
    // Positions count from 1: position 3 in "abc" is mid(2), "c".
    if (i <= 1) return s;
    if (i > s.size()) return QString();
    return s.mid(i - 1);
}

static QString asciiUpper(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return out;
}

int PosNoCase(const QString& sub, const QString& s) {
    if (sub.isEmpty() || s.isEmpty()) return 0;
    // indexOf's -1 for a miss becomes 0; a hit at index 0 becomes 1.
    return int(asciiUpper(s).indexOf(asciiUpper(sub))) + 1;
}

int PosNoCaseFrom(const QString& sub, const QString& s, int from) {
    if (sub.isEmpty() || s.isEmpty()) return 0;
    const int p = PosNoCase(sub, CharsFrom(s, from));
    // Maps the position in the tail back into s: from 2, a hit at 3 in the tail is 4.
    return p != 0 ? from + p - 1 : 0;
}

QString TextAfter(const QString& marker, const QString& s) {
    const int p = PosNoCaseFrom(marker, s, 1);
    return p > 0 ? CharsFrom(s, p + int(marker.size())) : QString();
}

QString TextBefore(const QString& marker, const QString& s) {
    const int p = PosNoCaseFrom(marker, s, 1);
    return p > 0 ? LeftChars(s, p - 1) : s;
}

int64_t MaxOf(int64_t a, int64_t b) {
    return a > b ? a : b;
}

int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    // The product is taken in 64 bits so 2000000000 * 3 does not overflow before dividing.
    const long double q = static_cast<long double>(int64_t(a) * int64_t(b)) / c;
    const long double r = q >= 0 ? std::floor(q + 0.5L) : std::ceil(q - 0.5L);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(r)));
}

int ScreenPpi() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = app->primaryScreen()) {
            const int dpi = int(std::lround(screen->logicalDotsPerInch()));
            if (dpi > 0) return dpi;
        }
    }
    return 96;
}

int32_t ScaleToScreen(int32_t x) {
    // At 144 dpi, 100 becomes 150.
    return MulDivRound(x, ScreenPpi(), 96);
}

int RoundHalfEven(double v) {
    // nearbyint uses the current rounding mode, to-nearest-even by default, so 62.5 gives 62.
    return static_cast<int>(std::nearbyint(v));
}

namespace {
// The run of digits starting at i, without its leading zeros; i moves past it.
QStringView digitRun(const QString& s, qsizetype& i) {
    const qsizetype start = i;
    while (i < s.size() && s[i].isDigit())
        ++i;
    qsizetype first = start;
    while (first + 1 < i && s[first] == QLatin1Char('0'))
        ++first;
    return QStringView(s).mid(first, i - first);
}
} // namespace

bool NaturalLess(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const QStringView x = digitRun(a, i), y = digitRun(b, j);
            // Without leading zeros, a longer run is a larger number; runs of equal length compare
            // digit by digit.
            if (x.size() != y.size()) return x.size() < y.size();
            if (const int c = x.compare(y); c != 0) return c < 0;
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y) return x < y;
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the one with less left sorts first.
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    return a < b; // equal but for case or zeros: still one order
}

QString CutForMessage(const QString& text, int maxChars) {
    if (maxChars < 3 || text.size() <= maxChars) return text;
    // One place goes to the ellipsis and two thirds of the rest to the start: 101 gives 66 and 34.
    qsizetype head = (maxChars - 1) * 2 / 3;
    qsizetype tail = maxChars - 1 - head;
    // Never between the two halves of a surrogate pair.
    if (text[head - 1].isHighSurrogate()) --head;
    if (text[text.size() - tail].isLowSurrogate()) --tail;
    return text.left(head) + QChar(0x2026) + text.right(tail);
}

QString MinutesSecondsText(int seconds) {
    // Each part is zero-padded to two digits: 125 seconds give "02:05".
    return QString::asprintf("%2.2d:%2.2d", seconds / 60, seconds % 60);
}

QString MinutesTenthsText(int tenths) {
    const QString sign = tenths < 0 ? QStringLiteral("-") : QString();
    const int t = std::abs(tenths);
    // Digits are formatted from the absolute value with the sign in front: -5 tenths give
    // "-00:00.5".
    return sign + QString::asprintf("%2.2d:%2.2d.%d", t / 600, t / 10 % 60, t % 10);
}
