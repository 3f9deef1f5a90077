#include "window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

QRect PlaceOnScreen(qint64 left, qint64 top, qint64 width, qint64 height, QSize minimum) {
    // Bounded first, so that no rectangle arithmetic below (or in the toolkit) can overflow.
    constexpr qint64 kFar = 1'000'000;
    left = std::clamp(left, -kFar, kFar);
    top = std::clamp(top, -kFar, kFar);
    width = std::clamp<qint64>(width, minimum.width(), kFar);
    height = std::clamp<qint64>(height, minimum.height(), kFar);
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return QRect(int(left), int(top), int(width), int(height));

    const QPoint centre(int(left + width / 2), int(top + height / 2));
    const QScreen* screen = QGuiApplication::screenAt(centre);
    const bool placed = screen != nullptr;
    if (!placed) screen = primary;
    // Room is left for the title bar and borders that the window system adds.
    const QRect room = screen->availableGeometry().adjusted(0, 0, -16, -40);
    const int w = int(std::min<qint64>(width, std::max(room.width(), minimum.width())));
    const int h = int(std::min<qint64>(height, std::max(room.height(), minimum.height())));
    if (!placed) return QRect(room.center().x() - w / 2, room.center().y() - h / 2, w, h);
    const int x = std::clamp(int(left), room.left(), std::max(room.left(), room.right() + 1 - w));
    const int y = std::clamp(int(top), room.top(), std::max(room.top(), room.bottom() + 1 - h));
    return QRect(x, y, w, h);
}
