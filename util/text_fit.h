#pragma once
// Fitting a text into a fixed width by making its font smaller, never larger than designed.
#include <QFont>
#include <QString>

// The font, at basePointSize or as much smaller (down to 7 points) as `text` needs to fit
// within `width` pixels.
QFont FontFittingWidth(QFont font, const QString& text, int width, int basePointSize);
