#pragma once
// The program's preferences: one flat entry per setting named "Section:Key", kept in the
// platform's native per-user settings store. An object is made for one batch of reads or
// writes; destroying it writes everything to disk.
#include <QSettings>
#include <QString>
#include <memory>

class PrefsStore {
  public:
    PrefsStore();
    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    int readInteger(const QString& section, const QString& key, int def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;
    QString readString(const QString& section, const QString& key, const QString& def) const;

    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    void writeString(const QString& section, const QString& key, const QString& value);

    // Where the store lives on this platform (for the README and diagnostics).
    QString location() const;

  private:
    static QString flatName(const QString& section, const QString& key);
    std::unique_ptr<QSettings> settings_;
};
