#pragma once
// The controls of the operator's console as the main window's panels make them: dark, each
// named as its object (which is how the tests find it), placed where the design puts it.
#include <QRect>
#include <QString>

class QLabel;
class QObject;
class QPushButton;
class QSlider;
class QTimer;
class QWidget;

QPushButton* ConsoleButton(QWidget* parent, const char* name, const QString& text, QRect r,
                           const char* colour);
QLabel* ConsoleLabel(QWidget* parent, const char* name, const QString& text, QRect r);
QSlider* ConsoleLevelSlider(QWidget* parent, const char* name, QRect r);
QTimer* NamedTimer(QObject* parent, const char* name, int ms, bool enabled);
