/*
 * Helpers that make the console's child widgets, each owned by its parent, given an object name
 * and, for widgets, a fixed geometry.
 */
#include "console_widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

QPushButton* ConsoleButton(QWidget* parent, const char* name, const QString& text, QRect r,
                           const char* colour) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(r);
    // Only the text colour comes from `colour`, filled into `%1`; the background, border and the
    // pressed and disabled looks are the same for every button.
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: #303030; border: 1px solid "
                       "#5a5a5a; border-radius: 3px; } QPushButton:pressed { background: "
                       "#505050; } QPushButton:disabled { color: #6a6a6a; }")
            .arg(QLatin1String(colour)));
    // Neither buttons nor level sliders take the keyboard focus when used.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QLabel* ConsoleLabel(QWidget* parent, const char* name, const QString& text, QRect r) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QSlider* ConsoleLevelSlider(QWidget* parent, const char* name, QRect r) {
    auto* s = new QSlider(Qt::Vertical, parent);
    s->setObjectName(QLatin1String(name));
    s->setGeometry(r);
    // The slider's values run from 0 to 100.
    s->setRange(0, 100);
    s->setFocusPolicy(Qt::NoFocus);
    return s;
}

QTimer* NamedTimer(QObject* parent, const char* name, int ms, bool enabled) {
    auto* t = new QTimer(parent);
    t->setObjectName(QLatin1String(name));
    t->setInterval(ms);
    // The interval is set either way; a timer made with `enabled` false waits for a `start` from
    // its caller.
    if (enabled) t->start();
    return t;
}
