/*
 * Maps a locale name to a Windows code page name, then converts between QString and that code page
 * through iconv. SystemCodePage reads the locale variables and passes the first usable one to
 * CodePageForLocale. LegacyCodec opens one descriptor for each direction when it is built and
 * closes both when it is destroyed. encode, encodedLength and canHold all step through the text
 * with encodeChar, one character at a time. Each conversion first resets its descriptor, so state
 * left by an earlier call never carries over.
 */
#include "code_page.h"

#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <iconv.h>
#include <map>

QByteArray CodePageForLocale(const QString& localeName) {
    // Drops the codeset and modifier before splitting, e.g. "sr_RS.UTF-8@latin" gives "sr_RS",
    // language "sr", region "RS", and so CP1251.
    const QString name = localeName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    const QString lang = name.section(QLatin1Char('_'), 0, 0).toLower();
    const QString region = name.section(QLatin1Char('_'), 1, 1).toUpper();
    static const std::map<QString, const char*> byLanguage = {
        {"cs", "CP1250"}, {"pl", "CP1250"}, {"hu", "CP1250"}, {"sk", "CP1250"}, {"sl", "CP1250"},
        {"hr", "CP1250"}, {"ro", "CP1250"}, {"bs", "CP1250"}, {"sq", "CP1250"}, {"ru", "CP1251"},
        {"uk", "CP1251"}, {"be", "CP1251"}, {"bg", "CP1251"}, {"mk", "CP1251"}, {"sr", "CP1251"},
        {"kk", "CP1251"}, {"el", "CP1253"}, {"tr", "CP1254"}, {"az", "CP1254"}, {"he", "CP1255"},
        {"iw", "CP1255"}, {"yi", "CP1255"}, {"ar", "CP1256"}, {"fa", "CP1256"}, {"ur", "CP1256"},
        {"et", "CP1257"}, {"lv", "CP1257"}, {"lt", "CP1257"}, {"vi", "CP1258"}, {"th", "CP874"},
        {"ja", "CP932"},  {"ko", "CP949"},
    };
    // Chinese is chosen by region: zh_TW gives CP950, while zh_CN or a bare "zh" gives CP936.
    if (lang == QLatin1String("zh")) {
        const bool traditional = region == QLatin1String("TW") || region == QLatin1String("HK") ||
                                 region == QLatin1String("MO");
        return traditional ? "CP950" : "CP936";
    }
    const auto it = byLanguage.find(lang);
    return it != byLanguage.end() ? QByteArray(it->second) : QByteArray("CP1252");
}

QByteArray SystemCodePage() {
    // The first variable that names a real locale wins. C, POSIX and C.* name no language, so they
    // are skipped.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QByteArray value = qgetenv(var);
        if (!value.isEmpty() && value != "C" && value != "POSIX" && !value.startsWith("C."))
            return CodePageForLocale(QString::fromLocal8Bit(value));
    }
    return "CP1252";
}

namespace {
// iconv's own error value.
const iconv_t kIconvFailed = reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
} // namespace

LegacyCodec::LegacyCodec(const QByteArray& codePage) : codePage_(codePage) {
    iconv_t to = iconv_open(codePage.constData(), "UTF-8");
    iconv_t from = iconv_open("UTF-8", codePage.constData());
    // If either direction fails to open, both are dropped and the CP1252 pair is opened instead,
    // so codePage_ names the page actually in use.
    if (to == kIconvFailed || from == kIconvFailed) {
        if (to != kIconvFailed) iconv_close(to);
        if (from != kIconvFailed) iconv_close(from);
        codePage_ = "CP1252";
        to = iconv_open("CP1252", "UTF-8");
        from = iconv_open("UTF-8", "CP1252");
    }
    toLegacy_ = to;
    fromLegacy_ = from;
}

LegacyCodec::~LegacyCodec() {
    iconv_close(static_cast<iconv_t>(toLegacy_));
    iconv_close(static_cast<iconv_t>(fromLegacy_));
}

// The code page's bytes for the character at `i` (a surrogate pair counts as one), which
// `i` is moved past; empty when the code page cannot hold it.
QByteArray LegacyCodec::encodeChar(const QString& text, qsizetype& i) const {
    const auto cd = static_cast<iconv_t>(toLegacy_);
    // A high surrogate at the very end of the text has no partner, so it is taken alone as one
    // unit.
    const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    QByteArray utf8 = text.mid(i, len).toUtf8();
    i += len;
    char buf[16];
    char* inPtr = utf8.data();
    size_t inLeft = size_t(utf8.size());
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // A partly converted character counts as one the code page cannot hold.
    if (r == size_t(-1) || inLeft != 0) return QByteArray();
    return QByteArray(buf, int(outPtr - buf));
}

QByteArray LegacyCodec::encode(const QString& text, int maxBytes) const {
    QByteArray out;
    int chars = 0;
    // Stops at 255 characters or before a character that would pass maxBytes, so a multi-byte
    // character is never split. For example, maxBytes 3 with two 2-byte characters yields 2 bytes.
    for (qsizetype i = 0; i < text.size() && chars < 255; ++chars) {
        QByteArray encoded = encodeChar(text, i);
        if (encoded.isEmpty()) encoded = "?";
        if (out.size() + encoded.size() > maxBytes) break;
        out += encoded;
    }
    return out;
}

int LegacyCodec::encodedLength(const QString& text) const {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const QByteArray encoded = encodeChar(text, i);
        // An unencodable character counts as 1 byte, matching the "?" that encode writes for it.
        bytes += encoded.isEmpty() ? 1 : encoded.size();
    }
    return int(std::min<qsizetype>(bytes, INT_MAX));
}

bool LegacyCodec::canHold(const QString& text) const {
    for (qsizetype i = 0; i < text.size();)
        if (encodeChar(text, i).isEmpty()) return false;
    return true;
}

QString LegacyCodec::decode(const QByteArray& bytes) const {
    if (bytes.isEmpty()) return QString();
    const auto cd = static_cast<iconv_t>(fromLegacy_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray in = bytes;
    // Allows up to 4 UTF-8 bytes for each input byte, plus slack.
    QByteArray out(bytes.size() * 4 + 8, '\0');
    char* inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        // A successful call has consumed all input. E2BIG keeps what fits rather than looping.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1)) break;
        if (errno == E2BIG) break;
        // A byte the code page does not define (or a cut multi-byte sequence) reads as '?'.
        ++inPtr;
        --inLeft;
        if (outLeft > 0) {
            *outPtr++ = '?';
            --outLeft;
        }
        // Resets the shift state after the skipped byte, so the next sequence decodes from a clean
        // start.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return QString::fromUtf8(out.constData(), qsizetype(outPtr - out.data()));
}
