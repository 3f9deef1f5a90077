#include "prefs_store.h"

#include <QMetaType>
#include <limits>

PrefsStore::PrefsStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Tambrel"), QStringLiteral("Tambrel"))) {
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
