// Reading the companion's text: line by line, each checked as it comes (companion_format.h).
#include "companion_format.h"

#include "cue_fingerprint.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <climits>

namespace {

// Why the text cannot be read, and where.
struct Damage {
    // Thrown by Parser::fail, with the message already prefixed by its line.
    QString what;
};

// Makes one pass over the text. head() must come first, since contents() starts from the line
// after it, and number_ counts the lines read so far so each failure can name its line.
class Parser {
  public:
    explicit Parser(QByteArrayView text) : text_(text) {}

    // The order is fixed: output lines (possibly none), a show section, an optional previous
    // section, an end line, then nothing.
    CompanionContents contents() {
        CompanionContents read;
        QByteArrayView line = take();
        while (line.startsWith("output ")) {
            read.outputs.push_back(output(line.sliced(7)));
            if (int(read.outputs.size()) > kMaxShowOutputs)
                fail(QStringLiteral("more than %1 outputs").arg(kMaxShowOutputs));
            // Only the newest output is compared with the earlier ones, since each of those was
            // checked when it came.
            for (size_t i = 0; i + 1 < read.outputs.size(); ++i)
                if (read.outputs[i].name == read.outputs.back().name)
                    fail(QStringLiteral("a second output named \"%1\"").arg(read.outputs[i].name));
            line = take();
        }
        if (!line.startsWith("show ")) fail(QStringLiteral("the \"show\" line is missing"));
        line = section(line.sliced(5), read.current);
        if (line.startsWith("previous ")) {
            read.previous.emplace();
            line = section(line.sliced(9), *read.previous);
        }
        if (line != "end") fail(QStringLiteral("a line that is not part of the format"));
        // Any byte left after end fails, even a blank line. "end" without a final newline passes,
        // since at_ then already lies past the text.
        if (nextLine()) fail(QStringLiteral("text after the \"end\" line"));
        return read;
    }

    // The first line, as it is: the format and its version.
    QByteArrayView head() {
        // The head is read with nextLine, not take, so a blank or comment line before it is not
        // skipped.
        if (!nextLine()) fail(QStringLiteral("the file is empty"));
        return line_;
    }

    [[noreturn]] void fail(const QString& what) const {
        // number_ is 0 only before any line was read, as for an empty file.
        throw Damage{number_ == 0 ? what : QStringLiteral("line %1: %2").arg(number_).arg(what)};
    }

  private:
    // The next line, its end of line taken off; false at the end of the text.
    bool nextLine() {
        if (at_ >= text_.size()) return false;
        qsizetype end = text_.indexOf('\n', at_);
        if (end < 0) end = text_.size();
        line_ = text_.sliced(at_, end - at_);
        if (line_.endsWith('\r')) line_.chop(1);
        // at_ may step one past the text's end when the last line has no newline.
        at_ = end + 1;
        ++number_;
        return true;
    }

    // The next line that is not blank or a comment; the text must go on.
    QByteArrayView take() {
        // Empty lines and lines starting with "#" are skipped anywhere after the head. An entry's
        // indented lines are not empty, so they are kept.
        do {
            if (!nextLine()) fail(QStringLiteral("the file ends before its \"end\" line"));
        } while (line_.isEmpty() || line_.startsWith('#'));
        return line_;
    }

    // Splits off the text up to the next space.
    QByteArrayView field(QByteArrayView& rest) const {
        // A double space gives an empty field, which fails. For "2 80 Main Hall" it takes "2",
        // then "80", leaving "Main Hall" for the name.
        const qsizetype space = rest.indexOf(' ');
        const QByteArrayView taken = space < 0 ? rest : rest.first(space);
        rest = space < 0 ? QByteArrayView() : rest.sliced(space + 1);
        if (taken.isEmpty()) fail(QStringLiteral("a field is missing"));
        return taken;
    }

    int number(QByteArrayView digits, int most) const {
        int value = 0;
        const auto [end, error] = std::from_chars(digits.begin(), digits.end(), value);
        // from_chars takes a minus sign, so value < 0 is what refuses negatives. Leading zeros
        // such as "07", trailing bytes as in "7x" and overflow also fail, and the message shows at
        // most 20 bytes.
        if (error != std::errc() || end != digits.end() || value < 0 || value > most ||
            (digits.size() > 1 && digits.front() == '0'))
            fail(QStringLiteral("\"%1\" is not a number from 0 to %2")
                     .arg(QString::fromLatin1(digits.first(std::min<qsizetype>(digits.size(), 20))))
                     .arg(most));
        return value;
    }

    uint64_t fingerprint(QByteArrayView text) const {
        const std::optional<uint64_t> value = FingerprintFromText(text);
        if (!value) fail(QStringLiteral("a fingerprint is not 16 hexadecimal digits"));
        return *value;
    }

    // Output names repeat from entry to entry: each is decoded once, and the one just read is
    // looked at first.
    QString name(QByteArrayView bytes) {
        // lastNameRead_ is empty only before the first name, since an empty name never passes
        // OutputNameProblem.
        if (!lastNameRead_.isEmpty() && bytes == lastName_) return lastNameRead_;
        // fromRawData looks the bytes up without copying them.
        const auto it = names_.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
        if (it != names_.constEnd()) {
            lastName_ = it.key();
            lastNameRead_ = *it;
            return *it;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString decoded = decoder(bytes);
        // Stateless decoding judges these bytes alone, and hasError reports any invalid UTF-8
        // among them.
        if (decoder.hasError()) fail(QStringLiteral("a name that is not UTF-8"));
        // Uses the writer's own check, so every name that is read can be written again.
        const QString problem = OutputNameProblem(decoded);
        if (!problem.isEmpty()) fail(problem);
        lastName_ = bytes.toByteArray();
        lastNameRead_ = decoded;
        names_.insert(lastName_, decoded);
        return decoded;
    }

    ShowOutput output(QByteArrayView rest) {
        ShowOutput read;
        read.width = number(field(rest), 2);
        // number allows 0, which is not a width.
        if (read.width < 1) fail(QStringLiteral("an output's width is 1 or 2"));
        read.level = number(field(rest), 100);
        // The name is the rest of the line, spaces inside it included. An empty rest fails as an
        // empty name.
        read.name = name(rest);
        return read;
    }

    // A section's header and entries; returns the line after them.
    QByteArrayView section(QByteArrayView header, CompanionSection& read) {
        read.records = number(field(header), INT_MAX);
        read.fingerprint = fingerprint(field(header));
        if (!header.isEmpty()) fail(QStringLiteral("text after a section's fingerprint"));
        QByteArrayView line = take();
        while (line.startsWith("cue ")) {
            QByteArrayView rest = line.sliced(4);
            CompanionEntry entry;
            entry.record = number(field(rest), INT_MAX);
            entry.fingerprint = fingerprint(field(rest));
            if (!rest.isEmpty()) fail(QStringLiteral("text after an entry's fingerprint"));
            // An entry must lie inside its file, which MatchCompanion relies on when it indexes
            // records by an entry's position.
            if (entry.record >= read.records)
                fail(QStringLiteral("an entry for record %1 of a file of %2 records")
                         .arg(entry.record)
                         .arg(read.records));
            // Record numbers must strictly increase, so no record appears twice and none goes
            // back.
            if (!read.entries.empty() && entry.record <= read.entries.back().record)
                fail(QStringLiteral("record %1 after record %2: entries go in record order, "
                                    "each once")
                         .arg(entry.record)
                         .arg(read.entries.back().record));
            line = take();
            // Lines beginning with two spaces belong to the entry just read, and take skips any
            // blank or comment lines between them.
            while (line.startsWith("  ")) {
                extra(line.sliced(2), entry.extras);
                line = take();
            }
            read.entries.push_back(std::move(entry));
        }
        return line;
    }

    void extra(QByteArrayView line, CueExtras& extras) {
        if (!line.startsWith("output ")) fail(QStringLiteral("an entry's line of no known kind"));
        // A cue holds one output, so a second output line is refused.
        if (!extras.output.isEmpty()) fail(QStringLiteral("a second output for one cue"));
        extras.output = name(line.sliced(7));
    }

    QByteArrayView text_;
    qsizetype at_ = 0;
    QByteArrayView line_;
    int number_ = 0;
    QHash<QByteArray, QString> names_;
    QByteArray lastName_;
    QString lastNameRead_;
};

// True only for a non-empty run of ASCII digits.
bool allDigits(QByteArrayView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

ParsedCompanion ParseCompanion(QByteArrayView text) {
    ParsedCompanion parsed;
    // Refused before parsing, matching the file reader's own limit.
    if (text.size() > kCompanionMaxBytes) {
        parsed.problem = QStringLiteral("it is larger than %1 MB").arg(kCompanionMaxBytes >> 20);
        return parsed;
    }
    Parser parser(text);
    try {
        const QByteArrayView head = parser.head();
        if (!head.startsWith(kCompanionHead))
            parser.fail(QStringLiteral("this is not a companion file"));
        const QByteArrayView version = head.sliced(kCompanionHead.size());
        // Only the exact text "1" is this version. Other digits give OtherVersion with that
        // number, so "2" gives 2. Anything else, the empty text included, is damaged.
        if (version != "1") {
            if (!allDigits(version)) parser.fail(QStringLiteral("this is not a companion file"));
            parsed.result = ParsedCompanion::Result::OtherVersion;
            // More than 9 digits could overflow an int, so such a version is reported as 0.
            parsed.version = version.size() <= 9 ? version.toInt() : 0;
            return parsed;
        }
        parsed.contents = parser.contents();
        parsed.result = ParsedCompanion::Result::Read;
    } catch (const Damage& damage) {
        parsed.problem = damage.what;
        // The contents are cleared so that a damaged file never gives part of what was read.
        parsed.contents = {};
    }
    return parsed;
}
