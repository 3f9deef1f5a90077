/*
 * Lowers the point size one step at a time from basePointSize until the text, mnemonic markers
 * removed, fits, stopping at 7.
 */
#include "text_fit.h"

#include <QFontMetrics>

QFont FontFittingWidth(QFont font, const QString& text, int width, int basePointSize) {
    QString shown = text;
    shown.remove(QLatin1Char('&')); // a mnemonic marker takes no room
    for (int size = basePointSize; size >= 7; --size) {
        font.setPointSize(size);
        if (QFontMetrics(font).horizontalAdvance(shown) <= width) break;
    }
    return font;
}
