#pragma once
// Builds cue records byte by byte, independently of the codec under test.
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct RawRecord {
    std::vector<unsigned char> b = std::vector<unsigned char>(444, 0xCC);

    RawRecord& str(int offset, const std::string& text, int lengthByte = -1) {
        b[size_t(offset)] =
            static_cast<unsigned char>(lengthByte < 0 ? int(text.size()) : lengthByte);
        std::memcpy(b.data() + offset + 1, text.data(), text.size());
        return *this;
    }
    RawRecord& i32(int offset, int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        b[size_t(offset)] = u & 0xFF;
        b[size_t(offset) + 1] = (u >> 8) & 0xFF;
        b[size_t(offset) + 2] = (u >> 16) & 0xFF;
        b[size_t(offset) + 3] = (u >> 24) & 0xFF;
        return *this;
    }
    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char*>(b.data()), 444); }

    // A typical cue numbered n: text "Cue n", file "/snd/n.wav".
    static RawRecord cue(int n) {
        RawRecord r;
        const std::string num = std::to_string(n);
        r.str(0, "Cue " + num).str(121, "/snd/" + num + ".wav");
        r.i32(380, 90).i32(384, 80).i32(388, 10).i32(392, 20).i32(396, n);
        r.str(400, "0").i32(404, 30);
        for (int k = 0; k < 5; ++k)
            r.i32(408 + 4 * k, k - 2);
        r.i32(428, -20).i32(432, 1500).str(436, "0").str(438, "1").str(440, "0");
        return r;
    }
};

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline QByteArray records(std::initializer_list<int> numbers) {
    QByteArray out;
    for (int n : numbers)
        out += RawRecord::cue(n).bytes();
    return out;
}

// What a write through the journal leaves when it is cut short: a mark, the old contents'
// length (8 bytes, least significant first), the old contents and their SHA-256.
inline QByteArray journalOf(const QByteArray& old) {
    QByteArray length(8, '\0');
    for (int i = 0; i < 8; ++i)
        length[i] = char((quint64(old.size()) >> (8 * i)) & 0xFF);
    return QByteArrayLiteral("TAMBREL JOURNAL 1\n") + length + old +
           QCryptographicHash::hash(old, QCryptographicHash::Sha256);
}
