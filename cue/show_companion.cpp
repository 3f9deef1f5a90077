/*
 * Keeps the open show's companion in step with its cue file. open reads the companion and places
 * its extras by record fingerprints, while edit and setOutputs write it. Any companion that is
 * damaged, of another version or only partly placed is moved aside. One that can be neither read
 * nor moved is remembered in blocked_, and every later write over it is refused. fingerprints_ and
 * disk_ describe the cue file on the disk, and edit replaces them only after both files are
 * written.
 */
#include "show_companion.h"

#include "companion_file.h"
#include "companion_match.h"
#include "cue_file.h"
#include "cue_reader.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

namespace {

// At most this many unplaced cues are listed. With 25 unplaced, 20 lines appear and then "(and 5
// more)".
constexpr int kUnplacedTold = 20;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString described(const CueExtras& extras) {
    return QStringLiteral("output \"%1\"").arg(extras.output);
}

QString unusedNotice(const QString& path, const ParsedCompanion& parsed) {
    const QString why =
        parsed.result == ParsedCompanion::Result::OtherVersion
            ? QStringLiteral("it was written by another version of Tambrel (its format version "
                             "%1; this one reads version %2)")
                  .arg(parsed.version)
                  .arg(kCompanionVersion)
            : QStringLiteral("it is damaged: %1").arg(parsed.problem);
    return QStringLiteral("The show's companion file %1 cannot be used: %2.\n\rThe show opens "
                          "without it: every cue plays to its slot's output, and the show has "
                          "the outputs of a new show.")
        .arg(shown(path), why);
}

QString unplacedNotice(const QString& cuePath, const std::vector<CompanionEntry>& unplaced) {
    QString text = QStringLiteral("The cue file %1 was changed by another program after its "
                                  "companion file was written. What these cues kept beyond "
                                  "their records could not be placed on a cue of the changed "
                                  "file:")
                       .arg(shown(cuePath));
    for (size_t i = 0; i < unplaced.size() && i < size_t(kUnplacedTold); ++i)
        text += QStringLiteral("\n\rCue #%1: %2")
                    .arg(unplaced[i].record + 1)
                    .arg(described(unplaced[i].extras));
    if (unplaced.size() > size_t(kUnplacedTold))
        text += QStringLiteral("\n\r(and %1 more)").arg(unplaced.size() - size_t(kUnplacedTold));
    return text;
}

QString keptNotice(const QString& aside) {
    return QStringLiteral("\n\rThe companion as it was is kept as %1.").arg(shown(aside));
}

} // namespace

void ShowCompanion::clear() {
    outputs_ = DefaultShowOutputs();
    fingerprints_.clear();
    disk_ = {};
    inUse_ = false;
    blocked_.clear();
}

QString ShowCompanion::keepAside(const QString& path, const QString& why) {
    const QString aside = KeepCompanionAside(path, why);
    if (!aside.isEmpty()) return keptNotice(aside);
    // When the companion cannot be moved aside, its path goes into blocked_. That makes
    // refuseWhenBlocked stop every later edit and output change, and read then skips rewriting it.
    blocked_ = path;
    return QStringLiteral("\n\rIt could not be moved aside, so nothing is written over it: a "
                          "change that needs it cannot be stored.");
}

CompanionOpened ShowCompanion::open(CueFileHandle& file, std::vector<uint64_t> fingerprints) {
    // Made aside and taken whole: a read that fails leaves the companion as it was.
    ShowCompanion opened;
    CompanionOpened result = opened.read(file, std::move(fingerprints));
    *this = std::move(opened);
    return result;
}

CompanionOpened ShowCompanion::read(CueFileHandle& file, std::vector<uint64_t> fingerprints) {
    const QString path = CompanionPathOf(file.path);
    const std::optional<ParsedCompanion> parsed = ReadCompanionFile(path);
    // With no companion file, the result is empty and this object ends in its default state: a new
    // show's outputs and not in use.
    if (!parsed) return {};
    const bool mayWrite = !file.readOnly;
    if (parsed->result != ParsedCompanion::Result::Read) {
        QString notice = unusedNotice(path, *parsed);
        if (mayWrite)
            notice += keepAside(path, parsed->result == ParsedCompanion::Result::OtherVersion
                                          ? QStringLiteral("other-version")
                                          : QStringLiteral("damaged"));
        return {{}, notice};
    }
    // Fingerprints passed in are used only when there is one per record; otherwise they are read
    // again from the file.
    if (fingerprints.size() != size_t(CueRecordCount(file)))
        fingerprints = ReadRecordFingerprints(file);
    CompanionMatch match = MatchCompanion(parsed->contents, fingerprints);
    outputs_ = parsed->contents.outputs;
    disk_ = SectionTextOf(fingerprints, match.extras);
    fingerprints_ = std::move(fingerprints);
    inUse_ = true;
    // An exact match needs no notice and no rewrite of the companion.
    if (match.exact) return {std::move(match.extras), QString()};

    QString notice = match.unplaced.empty() ? QString() : unplacedNotice(file.path, match.unplaced);
    if (mayWrite) {
        if (!match.unplaced.empty()) notice += keepAside(path, QStringLiteral("unmatched"));
        // Placed whole, nothing is lost by writing the companion for the cue file as it is.
        if (blocked_.isEmpty()) {
            try {
                // A failed write is added to the notice rather than raised, so the show still
                // opens with the matched extras.
                WriteCompanionFile(path, outputs_, disk_, nullptr, file.replaceWay);
            } catch (const CueFileError& e) {
                notice += QStringLiteral("\n\rThe companion could not be written: %1")
                              .arg(QString::fromLocal8Bit(e.what()));
            }
        }
    }
    return {std::move(match.extras), notice};
}

const std::vector<uint64_t>& ShowCompanion::diskFingerprints(const CueFileHandle& file) {
    if (!inUse_) {
        // Without a companion, the fingerprints are read from the file on each call, and disk_
        // becomes the section for those records with no extras.
        fingerprints_ = ReadRecordFingerprints(file);
        disk_ = SectionTextOf(fingerprints_, {});
    }
    return fingerprints_;
}

void ShowCompanion::refuseWhenBlocked() const {
    if (blocked_.isEmpty()) return;
    throw CueFileError(QStringLiteral("The show's companion file %1 could not be read, and it "
                                      "is kept as it is: this change needs it, so it cannot be "
                                      "stored. Nothing was changed.")
                           .arg(shown(blocked_))
                           .toStdString());
}

void ShowCompanion::edit(CueFileHandle& file, const StateAfter& stateAfter,
                         const std::function<void()>& writeCueFile) {
    // Every check runs before anything is written (an unchanged cue file, no blocked companion,
    // storable extras), so a refusal changes neither file.
    CheckCueFileUnchanged(file);
    refuseWhenBlocked();
    CompanionState after = stateAfter(diskFingerprints(file));
    for (const CueExtras& extras : after.extras)
        if (const QString problem = ExtrasProblem(extras); !problem.isEmpty())
            throw CueFileError(QStringLiteral("This change cannot be stored: %1. Nothing was "
                                              "changed.")
                                   .arg(problem)
                                   .toStdString());
    CompanionSectionText next = SectionTextOf(after.fingerprints, after.extras);
    WriteCompanionFile(CompanionPathOf(file.path), outputs_, next, &disk_, file.replaceWay);
    // On the disk from now on, with a section for the cue file there: every change writes it.
    inUse_ = true;
    // If writeCueFile throws, fingerprints_ and disk_ still describe the old cue file, which the
    // written companion holds as its previous section.
    writeCueFile();
    fingerprints_ = std::move(after.fingerprints);
    disk_ = std::move(next);
}

void ShowCompanion::setOutputs(CueFileHandle& file, const ShowOutputs& outputs) {
    if (const QString problem = OutputsProblem(outputs); !problem.isEmpty())
        throw CueFileError(QStringLiteral("The outputs cannot be kept: %1. Nothing was changed.")
                               .arg(problem)
                               .toStdString());
    CheckCueFileUnchanged(file);
    // While no companion exists and the outputs equal the kept ones, nothing is written and the
    // show still has no companion.
    if (!inUse_ && outputs == outputs_) return;
    refuseWhenBlocked();
    // Called for its effect: without a companion it fills fingerprints_ and disk_ from the file,
    // so the section written matches the records on the disk.
    diskFingerprints(file);
    WriteCompanionFile(CompanionPathOf(file.path), outputs, disk_, nullptr, file.replaceWay);
    inUse_ = true;
    // outputs_ changes only after the write succeeds, so a failed write keeps the old outputs.
    outputs_ = outputs;
}
