#pragma once
// The cue list's font as one settings value: "family,size,style" where style adds
// 1 bold, 2 italic, 4 underline, 8 strike-out.
#include <QFont>
#include <QString>

class PrefsStore;

QString FontToText(const QFont& font);
void ApplyFontText(const QString& value, QFont& font);
void SaveFont(PrefsStore& store, const QString& section, const QFont& font);
