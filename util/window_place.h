#pragma once
// A window's stored place and size made usable: on a screen that is there, at a size that
// fits it, whatever the settings hold (huge, negative, or a monitor since unplugged).
#include <QRect>

// `minimum` is the smallest usable size; where the stored place lies on no screen, the
// window goes to the middle of the primary screen.
QRect PlaceOnScreen(qint64 left, qint64 top, qint64 width, qint64 height, QSize minimum);
