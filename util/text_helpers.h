#pragma once
// Small stateless text and number helpers shared by the windows.
// Positions count characters from 1; 0 means "not found".
#include <QString>
#include <cstdint>

QString LeftChars(const QString& s, int n);
QString CharsFrom(const QString& s, int i);
int PosNoCase(const QString& sub, const QString& s);
int PosNoCaseFrom(const QString& sub, const QString& s, int from);
QString TextAfter(const QString& marker, const QString& s);
QString TextBefore(const QString& marker, const QString& s);
int64_t MaxOf(int64_t a, int64_t b);
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);

// Pixel density of the primary screen (logical dots per inch); 96 without a screen.
int ScreenPpi();
// Scales a length given for a 96 dpi screen to the current screen.
int32_t ScaleToScreen(int32_t x);

// Rounds to the nearest integer, halves to the even neighbour (slider values).
int RoundHalfEven(double v);

// Names in the order a person reads them: runs of digits compare by their value ("2" before
// "10"), the rest without regard to case.
bool NaturalLess(const QString& a, const QString& b);
// A message's text held to a length a message box can show and a person can read: a longer
// one keeps its start and its end (where a path names its file) around an ellipsis.
constexpr int kMaxMessageChars = 600;
QString CutForMessage(const QString& text, int maxChars = kMaxMessageChars);
// A time display's text: minutes and seconds, "mm:ss".
QString MinutesSecondsText(int seconds);
// A time display's text with tenths of a second, "mm:ss.t".
QString MinutesTenthsText(int tenths);
