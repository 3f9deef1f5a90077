// Writing the companion's text, and what may be written (companion_format.h).
#include "companion_format.h"

#include "cue_fingerprint.h"

#include <algorithm>
#include <charconv>

namespace {

// 16 chars hold any int (at most 11 with its sign), so the to_chars error is not checked.
void appendNumber(QByteArray& out, int value) {
    char digits[16];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(digits, end - digits);
}

// Writes entries one after the other; a name like the one before is not encoded again.
class EntryWriter {
  public:
    explicit EntryWriter(QByteArray& out) : out_(out) {}
    // The cue line is built in a stack buffer. "cue " (4), a record of at most 12 chars, a space,
    // 16 fingerprint digits, a newline and "  output " (9) stay well under 64. Record 7 gives "cue
    // 7 ", then the digits, then the newline.
    void add(int record, uint64_t fingerprint, const CueExtras& extras) {
        // "cue <record> <fingerprint>\n  output ", made where it is and added at once.
        char line[64] = "cue ";
        char* at = std::to_chars(line + 4, line + 16, record).ptr;
        *at++ = ' ';
        WriteFingerprintDigits(fingerprint, at);
        at += 16;
        *at++ = '\n';
        // A cue with no output gets only its cue line, which the reader accepts as an entry with
        // no extra lines.
        if (extras.output.isEmpty()) {
            out_.append(line, at - line);
            return;
        }
        // Consecutive entries with the same output reuse the UTF-8 bytes made for the entry
        // before.
        if (extras.output != lastName_) {
            lastName_ = extras.output;
            lastNameText_ = extras.output.toUtf8();
        }
        constexpr QByteArrayView kOutput = "  output ";
        std::copy(kOutput.begin(), kOutput.end(), at);
        at += kOutput.size();
        out_.append(line, at - line);
        out_ += lastNameText_;
        out_ += '\n';
    }

  private:
    QByteArray& out_;
    QString lastName_;
    QByteArray lastNameText_;
};

// Gives "<keyword> <records> <fingerprint>" and a newline, for example "show 3 " followed by the
// fingerprint text. The reader's section() wants exactly these two fields after the keyword.
QByteArray sectionHeader(const char* keyword, const CompanionSectionText& section) {
    QByteArray header(keyword);
    header += ' ';
    appendNumber(header, section.records);
    header += ' ';
    header += FingerprintText(section.fingerprint);
    header += '\n';
    return header;
}

} // namespace

// The record count covers every fingerprint, but only the first min(extras, fingerprints)
// positions are walked. Because i only rises, entries come out in the ascending record order that
// the reader demands.
CompanionSectionText SectionTextOf(std::span<const uint64_t> fingerprints,
                                   std::span<const CueExtras> extras) {
    CompanionSectionText section;
    section.records = int(fingerprints.size());
    section.fingerprint = FileFingerprint(fingerprints);
    // About what an entry with a short name takes.
    section.entries.reserve(qsizetype(std::min(extras.size(), fingerprints.size())) * 48);
    EntryWriter writer(section.entries);
    for (size_t i = 0; i < extras.size() && i < fingerprints.size(); ++i)
        if (!extras[i].empty()) writer.add(int(i), fingerprints[i], extras[i]);
    return section;
}

// Unlike the span overload, this writes every entry of the parsed section, an empty one included,
// in the order it already has.
CompanionSectionText SectionTextOf(const CompanionSection& from) {
    CompanionSectionText section;
    section.records = from.records;
    section.fingerprint = from.fingerprint;
    EntryWriter writer(section.entries);
    for (const CompanionEntry& entry : from.entries)
        writer.add(entry.record, entry.fingerprint, entry.extras);
    return section;
}

std::vector<QByteArray> CompanionTextPieces(const ShowOutputs& outputs,
                                            const CompanionSectionText& current,
                                            const CompanionSectionText* previous) {
    // The head line comes first, for example "tambrel-companion 1". Then comes one "output <width>
    // <level> <name>" line per output, for example "output 2 80 Main", and then the show section's
    // header.
    QByteArray head = kCompanionHead.toByteArray() + QByteArray::number(kCompanionVersion) + '\n';
    for (const ShowOutput& output : outputs) {
        head += "output ";
        appendNumber(head, output.width);
        head += ' ';
        appendNumber(head, output.level);
        head += ' ';
        head += output.name.toUtf8();
        head += '\n';
    }
    head += sectionHeader("show", current);
    std::vector<QByteArray> pieces = {head, current.entries};
    // The previous section follows the current one, which is the only place the reader looks for
    // it, and "end" closes the text.
    if (previous)
        pieces.insert(pieces.end(), {sectionHeader("previous", *previous), previous->entries});
    pieces.emplace_back("end\n");
    return pieces;
}

QByteArray CompanionText(const ShowOutputs& outputs, const CompanionSectionText& current,
                         const CompanionSectionText* previous) {
    QByteArray text;
    for (const QByteArray& piece : CompanionTextPieces(outputs, current, previous))
        text += piece;
    return text;
}

// Mirrors what the reader accepts: 1 to 64 UTF-16 units, no whitespace at either end and no
// control character, so a newline can never split a line. Each high surrogate must be followed by
// a low one, which the loop then steps over, and a lone low surrogate fails.
QString OutputNameProblem(const QString& name) {
    bool fits = !name.isEmpty() && name.size() <= kMaxOutputNameLength && !name.front().isSpace() &&
                !name.back().isSpace();
    for (qsizetype i = 0; fits && i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.category() == QChar::Other_Control || c.isLowSurrogate())
            fits = false;
        else if (c.isHighSurrogate())
            fits = ++i < name.size() && name[i].isLowSurrogate();
    }
    if (fits) return QString();
    return QStringLiteral("an output's name must be 1 to %1 characters long, without control "
                          "characters or spaces at its ends")
        .arg(kMaxOutputNameLength);
}

// Checks the count, each name, a width of 1 or 2 and a level from 0 to 100, then compares each
// name with every earlier one. The reader applies the same rules, so outputs that pass can be read
// back.
QString OutputsProblem(const ShowOutputs& outputs) {
    if (int(outputs.size()) > kMaxShowOutputs)
        return QStringLiteral("a show has at most %1 outputs").arg(kMaxShowOutputs);
    for (size_t i = 0; i < outputs.size(); ++i) {
        const ShowOutput& output = outputs[i];
        if (QString problem = OutputNameProblem(output.name); !problem.isEmpty()) return problem;
        if (output.width != 1 && output.width != 2)
            return QStringLiteral("the output \"%1\" must be mono or a stereo pair")
                .arg(output.name);
        if (output.level < 0 || output.level > 100)
            return QStringLiteral("the output \"%1\" must have a level from 0 to 100")
                .arg(output.name);
        for (size_t j = 0; j < i; ++j)
            if (outputs[j].name == output.name)
                return QStringLiteral("two outputs are named \"%1\"").arg(output.name);
    }
    return QString();
}

// An empty output means the cue has none, and it is always writable.
QString ExtrasProblem(const CueExtras& extras) {
    return extras.output.isEmpty() ? QString() : OutputNameProblem(extras.output);
}
