#pragma once
// Legacy 8-bit text of the cue file: the Windows code page that the user's locale selects
// (Windows-1252 for English and Western Europe), converted through iconv.
#include <QByteArray>
#include <QString>

// The code page name (as iconv knows it) for a locale name such as "de_DE" or "ja_JP.UTF-8".
QByteArray CodePageForLocale(const QString& localeName);
// The code page of the current user's locale.
QByteArray SystemCodePage();

class LegacyCodec {
  public:
    explicit LegacyCodec(const QByteArray& codePage = SystemCodePage());
    ~LegacyCodec();
    LegacyCodec(const LegacyCodec&) = delete;
    LegacyCodec& operator=(const LegacyCodec&) = delete;

    // At most the first 255 characters, at most maxBytes bytes; a character the code page
    // cannot hold becomes '?', and a multi-byte character is never cut in half.
    QByteArray encode(const QString& text, int maxBytes) const;
    QString decode(const QByteArray& bytes) const;
    // Bytes the whole text takes in the code page (a character it cannot hold counts one).
    int encodedLength(const QString& text) const;
    // True when every character of the text survives the code page.
    bool canHold(const QString& text) const;
    const QByteArray& codePage() const { return codePage_; }

  private:
    QByteArray encodeChar(const QString& text, qsizetype& i) const;
    QByteArray codePage_;
    void* toLegacy_;
    void* fromLegacy_;
};
