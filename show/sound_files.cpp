/*
 * Derives every list of playable names from the audio library's extension list. A lowercased set
 * answers name checks. Patterns in both cases feed the file dialog's filter, which also takes
 * playlists. A folder listing is filtered through the set and naturally sorted.
 */
#include "sound_files.h"

#include "audio_engine.h"
#include "text_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {
// The set is built once, on first use, and shared by every later call.
const QSet<QString>& playableSet() {
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const std::string& e : tambrel::audio::PlayableExtensions())
            s.insert(QString::fromStdString(e));
        return s;
    }();
    return set;
}
} // namespace

QStringList SoundFilePatterns() {
    QStringList patterns;
    for (const std::string& e : tambrel::audio::PlayableExtensions()) {
        const QString extension = QString::fromStdString(e);
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    }
    return patterns;
}

bool IsSoundFileName(const QString& name) {
    // The suffix is what follows the last dot, lowercased before lookup. "Intro.Take2.WAV" is
    // checked as "wav".
    return playableSet().contains(QFileInfo(name).suffix().toLower());
}

QString SoundFileDialogFilter() {
    // Only the lowercase playlist pattern is added. The result looks like "Sound Files and
    // Playlists|*.wav;*.WAV;...;*.m3u|All Files|*".
    const QStringList patterns = SoundFilePatterns() << QStringLiteral("*.m3u");
    return QStringLiteral("Sound Files and Playlists|") + patterns.join(QLatin1Char(';')) +
           QStringLiteral("|All Files|*");
}

QStringList FolderSoundFiles(const QString& folder) {
    QStringList names;
    // QDir::Files leaves folders out, so a folder named "x.wav" never appears.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot))
        if (IsSoundFileName(name)) names << name;
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}
