/*
 * Converts a font to and from the "family,size,style" settings text and saves it under a section's
 * Font key; parsing fills in only the parts that are present and valid, leaving the rest of the
 * passed font as it was.
 */
#include "font_prefs.h"

#include "prefs_store.h"
#include "text_helpers.h"

static int styleNumber(const QFont& f) {
    return (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) |
           (f.strikeOut() ? 8 : 0);
}

static void applyStyle(QFont& f, int style) {
    f.setBold(style & 1);
    f.setItalic(style & 2);
    f.setUnderline(style & 4);
    f.setStrikeOut(style & 8);
}

// Blanks and control characters are cut from both ends.
static QString trimmed(const QString& s) {
    qsizetype b = 0, e = s.size();
    // Code units up to 32 cover the space and all ASCII control characters.
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

static bool wholeNumber(const QString& s, int& out) {
    bool ok = false;
    out = s.toInt(&ok);
    return ok;
}

QString FontToText(const QFont& font) {
    // A font sized in pixels has no point size, so its pixel size is written instead; 10.5 points
    // are written as 10.
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : double(font.pixelSize());
    return font.family() + QLatin1Char(',') + QString::number(RoundHalfEven(size)) +
           QLatin1Char(',') + QString::number(styleNumber(font));
}

void ApplyFontText(const QString& value, QFont& font) {
    qsizetype comma = value.indexOf(QLatin1Char(','));
    if (comma < 0) return;
    const QString family = trimmed(value.left(comma));
    if (!family.isEmpty()) font.setFamily(family);
    QString rest = value.mid(comma + 1);
    comma = rest.indexOf(QLatin1Char(','));
    if (comma < 0) return;
    const QString size = trimmed(rest.left(comma));
    if (!size.isEmpty()) {
        int points = 0;
        if (!wholeNumber(size, points)) return; // a bad size ends the parse, keeping the family
        // Zero or a negative size keeps the current size.
        if (points > 0) font.setPointSize(points);
    }
    const QString style = trimmed(rest.mid(comma + 1));
    if (!style.isEmpty()) {
        int number = 0;
        // A style that is not a number re-applies the font's own style; only the four low bits
        // count, so 19 gives bold italic.
        applyStyle(font, wholeNumber(style, number) ? number : styleNumber(font));
    }
}

void SaveFont(PrefsStore& store, const QString& section, const QFont& font) {
    store.writeString(section, QStringLiteral("Font"), FontToText(font));
}
