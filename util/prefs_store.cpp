#include "prefs_store.h"

#include <QFile>
#include <QMetaType>
#include <QSaveFile>
#include <limits>

namespace {

// Whether a value of the settings file would be read back as a serialized QVariant: one that
// reads, once unescaped, "@Variant(" (or any "@" form but "@@", an escaped "@"), alone or as
// an item of a list (commas outside quotes part the items). An escape that may spell the "@"
// at the start of an item counts too.
bool holdsStoredVariant(QByteArrayView value) {
    bool atItem = true, quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const char next = i + 1 < value.size() ? value[i + 1] : '\0';
        if (c == '\\') {
            if (atItem && (next == 'x' || (next >= '0' && next <= '7'))) return true;
            atItem = false;
            ++i; // the escaped character
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            atItem = true;
        } else if (atItem && (quoted || (c != ' ' && c != '\t'))) {
            if (c == '@' && next != '@') return true;
            atItem = false;
        }
    }
    return false;
}

// The program stores only numbers, switches and texts. A value that QSettings would read as a
// serialized QVariant names its own type and size, and QSettings reads every value of a
// section as soon as one of them is asked for: a list claiming four billion points asks for
// gigabytes at start. Such entries are taken out of the file before it is read (the file
// replaced whole); the settings fall back to their defaults.
void dropStoredVariants(const QString& path) {
    constexpr qint64 kMaxSettingsBytes = 16 << 20;
    QFile file(path);
    if (file.size() > kMaxSettingsBytes || !file.open(QIODevice::ReadOnly)) return;
    const QByteArray text = file.readAll();
    file.close();
    if (!text.contains('@') && !text.contains('\\')) return;
    QByteArray kept;
    bool dropped = false;
    qsizetype at = 0;
    while (at < text.size()) {
        // One entry: a line, and the lines a backslash at its end continues it onto.
        qsizetype end = at;
        for (;;) {
            end = text.indexOf('\n', end);
            if (end < 0) end = text.size();
            qsizetype last = end;
            if (last > at && text[last - 1] == '\r') --last;
            if (end >= text.size() || last == at || text[last - 1] != '\\') break;
            ++end;
        }
        const QByteArrayView entry(text.constData() + at, end - at);
        const qsizetype equals = entry.indexOf('=');
        const bool variant =
            entry.startsWith('@') || (equals >= 0 && holdsStoredVariant(entry.sliced(equals + 1)));
        if (variant)
            dropped = true;
        else
            kept.append(entry.data(), entry.size()).append(end < text.size() ? "\n" : "");
        at = end + 1;
    }
    if (!dropped) return;
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(kept);
        out.commit();
    }
}

} // namespace

PrefsStore::PrefsStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Tambrel"), QStringLiteral("Tambrel"))) {
    // Nothing has been read yet (QSettings reads a section's values when one is asked for):
    // clean the file, then read it again.
    dropStoredVariants(settings_->fileName());
    settings_->sync();
}

PrefsStore::~PrefsStore() {
    settings_->sync();
}

QString PrefsStore::flatName(const QString& section, const QString& key) {
    return section + QLatin1Char(':') + key;
}

QString PrefsStore::location() const {
    return settings_->fileName();
}

// Text that holds a whole number in the 32-bit range.
static bool parseInt(const QString& text, int& out) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    out = int(v);
    return true;
}

int PrefsStore::readInteger(const QString& section, const QString& key, int def) const {
    const QVariant v = settings_->value(flatName(section, key));
    if (!v.isValid()) return def;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        int out = def;
        return parseInt(v.toString(), out) ? out : def;
    }
    default:
        break;
    }
    // Text-based stores give everything back as text: a stored boolean reads as 0 or 1.
    const QString text = v.toString();
    int out = def;
    if (parseInt(text, out)) return out;
    if (text == QLatin1String("true")) return 1;
    if (text == QLatin1String("false")) return 0;
    return def;
}

bool PrefsStore::readBool(const QString& section, const QString& key, bool def) const {
    const QVariant v = settings_->value(flatName(section, key));
    if (!v.isValid()) return def;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString text = v.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    return ok ? n != 0 : def;
}

QString PrefsStore::readString(const QString& section, const QString& key,
                               const QString& def) const {
    const QVariant v = settings_->value(flatName(section, key));
    if (!v.isValid() || !v.canConvert<QString>()) return def;
    return v.toString();
}

void PrefsStore::writeInteger(const QString& section, const QString& key, int value) {
    settings_->setValue(flatName(section, key), value);
}

void PrefsStore::writeBool(const QString& section, const QString& key, bool value) {
    settings_->setValue(flatName(section, key), value);
}

void PrefsStore::writeString(const QString& section, const QString& key, const QString& value) {
    settings_->setValue(flatName(section, key), value);
}
