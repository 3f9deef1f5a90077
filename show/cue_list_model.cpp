/*
 * Holds the cues read from a file of records and shows them as a flat Qt table of a number and a
 * text column. Every edit goes through apply. It writes the records file, and the companion file
 * of extras and record fingerprints when one is in use. It then updates the rows and emits the
 * change for playback. Store, insert, delete and swap each push an undo step holding the cues
 * before and after. Undo and redo replay those steps through apply. A parallel vector of flags
 * marks which cues are sounding. An emptied list keeps its rows, so rows_ can exceed the cue
 * count.
 */
#include "cue_list_model.h"

#include "companion_file.h"
#include "cue_fingerprint.h"
#include "cue_reader.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>

CueListModel::CueListModel(const QByteArray& codePage)
    : codec_(std::make_unique<LegacyCodec>(codePage)) {}

CueListModel::~CueListModel() = default;

// Decodes each run of stored records with the code page's codec. It then lets the companion match
// its extras to the records by fingerprint, and returns the companion's notice for the operator.
QString CueListModel::read() {
    const ShowOutputs outputsBefore = outputs();
    // The fingerprints are made on the way only when a companion is there to match them.
    const bool companion = QFileInfo::exists(CompanionPathOf(file_.path));
    std::vector<Cue> cues;
    std::vector<uint64_t> fingerprints;
    cues.reserve(size_t(CueRecordCount(file_)));
    ForEachStoredRun(file_, [&](std::span<const CueRecordBytes> run) {
        for (const CueRecordBytes& bytes : run)
            cues.push_back(CueFromRecord(DecodeCueRecord(bytes), *codec_));
        if (companion) AddRecordFingerprints(run, fingerprints);
    });
    CompanionOpened opened = companion_.open(file_, std::move(fingerprints));
    // Extras are attached by position; any beyond the number of cues are dropped.
    for (size_t i = 0; i < opened.extras.size() && i < cues.size(); ++i)
        cues[i].extras = std::move(opened.extras[i]);
    showCues(std::move(cues), outputsBefore);
    return opened.notice;
}

void CueListModel::setCues(std::vector<Cue> cues) {
    const ShowOutputs outputsBefore = outputs();
    // These cues do not come from the file's records, so the companion's extras no longer apply to
    // them.
    companion_.clear();
    showCues(std::move(cues), outputsBefore);
}

// A different list clears the undo history. Example: with 10 rows, a 12-cue list resets the model,
// a 10-cue list only refreshes the data, and an empty list keeps the 10 rows, which data() then
// leaves blank.
void CueListModel::showCues(std::vector<Cue> cues, const ShowOutputs& outputsBefore) {
    // The steps name rows: they hold only while the rows hold the same cues.
    if (cues != cues_) clearHistory();
    // The rows change only for a list of another length; an emptied list keeps its rows.
    const bool resetRows = !cues.empty() && int(cues.size()) != rows_;
    if (resetRows) beginResetModel();
    cues_ = std::move(cues);
    // Every new list starts with no cue marked as sounding.
    sounding_.assign(cues_.size(), 0);
    if (resetRows) {
        rows_ = cueCount();
        endResetModel();
    } else if (rows_ > 0) {
        // Guarded because no refresh range exists when there are no rows.
        emit dataChanged(index(0, 0), index(rows_ - 1, ColumnCount - 1));
    }
    if (outputs() != outputsBefore) emit outputsChanged();
}

// An index with no cue gives a shared default cue, so callers always get a valid reference.
const Cue& CueListModel::cue(int index) const {
    static const Cue none;
    return hasCue(index) ? cues_[size_t(index)] : none;
}

bool CueListModel::sounding(int index) const {
    return hasCue(index) && sounding_[size_t(index)] != 0;
}

// An index without a cue is ignored.
void CueListModel::setSounding(int index, bool sounding) {
    if (hasCue(index)) sounding_[size_t(index)] = sounding ? 1 : 0;
}

void CueListModel::clearSounding() {
    std::fill(sounding_.begin(), sounding_.end(), uint8_t(0));
}

std::vector<CueRecord> CueListModel::storedRecords() const {
    std::vector<CueRecord> records;
    ForEachCueRecord(file_, [&records](const CueRecord& record) { records.push_back(record); });
    return records;
}

// Records are read again from the file, while extras come from the cues in memory. Callers pass
// rows that hold cues.
std::vector<CueListModel::StoredCue> CueListModel::storedCues(int index, int count) {
    std::vector<StoredCue> stored;
    stored.reserve(size_t(count));
    for (int i = index; i < index + count; ++i)
        stored.push_back({ReadCueRecord(file_, i), cue(i).extras});
    return stored;
}

// Without new extras, the cue keeps the ones it has. An index at or past the last cue appends a
// cue, and this is remembered as an insertion so that undo deletes it.
void CueListModel::storeCue(int index, const CueRecord& record,
                            const std::optional<CueExtras>& extras) {
    using Kind = CueListChange::Kind;
    StoredCue stored{record, extras.value_or(cue(index).extras)};
    if (index >= cueCount()) {
        apply({Kind::Stored, index}, {stored});
        remember({{Kind::Inserted, index}, {}, {std::move(stored)}});
        return;
    }
    // Taken before apply, which overwrites the record in the file.
    std::vector<StoredCue> before = storedCues(index, 1);
    apply({Kind::Stored, index}, {stored});
    remember({{Kind::Stored, index}, std::move(before), {std::move(stored)}});
}

void CueListModel::insertCue(int index, const CueRecord& record, const CueExtras& extras) {
    insertCues(index, {record}, {extras});
}

// Records beyond the given extras get empty extras: 3 records with 1 extra give the last two none.
void CueListModel::insertCues(int index, const std::vector<CueRecord>& records,
                              const std::vector<CueExtras>& extras) {
    if (records.empty()) return;
    std::vector<StoredCue> added;
    added.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        added.push_back({records[i], i < extras.size() ? extras[i] : CueExtras{}});
    const CueListChange change{CueListChange::Kind::Inserted, index, int(records.size())};
    apply(change, added);
    remember({change, {}, std::move(added)});
}

void CueListModel::deleteCue(int index) {
    const CueListChange change{CueListChange::Kind::Deleted, index};
    std::vector<StoredCue> before = storedCues(index, 1);
    apply(change, {});
    remember({change, std::move(before), {}});
}

// A swap is its own inverse, so its step stores no cues; undo applies the same swap again.
void CueListModel::swapCues(int first, int second) {
    const CueListChange change{CueListChange::Kind::Swapped, first, 1, second};
    apply(change, {});
    remember({change, {}, {}});
}

// Nothing is written and no signal is sent when the outputs are unchanged.
void CueListModel::setOutputs(const ShowOutputs& outputs) {
    if (outputs == this->outputs()) return;
    companion_.setOutputs(file_, outputs);
    emit outputsChanged();
}

// Requires a step to undo. An insertion is undone as a deletion of the same rows, and a deletion
// as an insertion of the stored cues; a store puts back the old cue. The step is moved to the redo
// list only after apply, while the reference into undoSteps_ is still valid. The returned change
// lets playback follow the rows.
CueListChange CueListModel::undo() {
    using Kind = CueListChange::Kind;
    const Step& step = undoSteps_.back();
    CueListChange inverse = step.change;
    if (step.change.kind == Kind::Inserted) inverse.kind = Kind::Deleted;
    if (step.change.kind == Kind::Deleted) inverse.kind = Kind::Inserted;
    apply(inverse, step.before);
    redoSteps_.push_back(std::move(undoSteps_.back()));
    undoSteps_.pop_back();
    emit historyChanged();
    return inverse;
}

// Requires a step to redo. It replays the original change with the cues it wrote.
CueListChange CueListModel::redo() {
    const Step& step = redoSteps_.back();
    const CueListChange change = step.change;
    apply(change, step.after);
    undoSteps_.push_back(std::move(redoSteps_.back()));
    redoSteps_.pop_back();
    emit historyChanged();
    return change;
}

// Emits only when there was a history to clear.
void CueListModel::clearHistory() {
    if (undoSteps_.empty() && redoSteps_.empty()) return;
    undoSteps_.clear();
    redoSteps_.clear();
    emit historyChanged();
}

// A new edit makes the steps that were undone unreachable, so redo is emptied.
void CueListModel::remember(Step step) {
    undoSteps_.push_back(std::move(step));
    redoSteps_.clear();
    emit historyChanged();
}

// The companion is used once it is in use or as soon as a written cue has extras. The model is
// updated only after the file write, and `changed` is emitted last, when the rows already show the
// change.
void CueListModel::apply(const CueListChange& change, const std::vector<StoredCue>& written) {
    const bool extras = std::any_of(written.begin(), written.end(),
                                    [](const StoredCue& cue) { return !cue.extras.empty(); });
    // A show without a companion writes none until a cue has something to keep in it.
    if (companion_.inUse() || extras) {
        companion_.edit(
            file_,
            [&](const std::vector<uint64_t>& before) {
                return stateAfter(change, written, before);
            },
            [&] { writeFile(change, written); });
    } else {
        writeFile(change, written);
    }
    switch (change.kind) {
    case CueListChange::Kind::Stored:
        // A store always writes exactly one cue.
        showStored(change.index, written.front());
        break;
    case CueListChange::Kind::Inserted:
        showInserted(change.index, written);
        break;
    case CueListChange::Kind::Deleted:
        showDeleted(change.index, change.count);
        break;
    case CueListChange::Kind::Swapped:
        showSwapped(change.index, change.second);
        break;
    }
    emit changed(change);
}

void CueListModel::writeFile(const CueListChange& change, const std::vector<StoredCue>& written) {
    switch (change.kind) {
    case CueListChange::Kind::Stored:
        WriteCueRecord(file_, change.index, written.front().record);
        break;
    case CueListChange::Kind::Inserted: {
        std::vector<CueRecord> records;
        records.reserve(written.size());
        for (const StoredCue& cue : written)
            records.push_back(cue.record);
        InsertCueRecords(file_, change.index, records);
        break;
    }
    case CueListChange::Kind::Deleted:
        DeleteCueRecords(file_, change.index, change.count);
        break;
    case CueListChange::Kind::Swapped:
        SwapCueRecords(file_, change.index, change.second);
        break;
    }
}

// The records' fingerprints and the cues' extras as the change leaves them.
CompanionState CueListModel::stateAfter(const CueListChange& change,
                                        const std::vector<StoredCue>& written,
                                        const std::vector<uint64_t>& before) const {
    // Starts from the fingerprints before the change and the current cues' extras. The rows have
    // not changed yet, because the show steps run after the file write.
    CompanionState after{before, {}};
    after.extras.reserve(cues_.size() + written.size());
    for (const Cue& cue : cues_)
        after.extras.push_back(cue.extras);
    std::vector<uint64_t> fingerprints;
    std::vector<CueExtras> extras;
    for (const StoredCue& cue : written) {
        fingerprints.push_back(RecordFingerprint(EncodeCueRecord(cue.record)));
        extras.push_back(cue.extras);
    }
    // Gives an iterator `index` places into either list.
    const auto at = [](auto& list, int index) { return list.begin() + index; };
    switch (change.kind) {
    case CueListChange::Kind::Stored:
        // A store at index 5 when 5 fingerprints exist appends, as an insertion at the end does.
        if (size_t(change.index) < after.fingerprints.size()) {
            after.fingerprints[size_t(change.index)] = fingerprints.front();
            after.extras[size_t(change.index)] = extras.front();
            break;
        }
        [[fallthrough]]; // a cue added at the end
    case CueListChange::Kind::Inserted:
        after.fingerprints.insert(at(after.fingerprints, change.index), fingerprints.begin(),
                                  fingerprints.end());
        after.extras.insert(at(after.extras, change.index), extras.begin(), extras.end());
        break;
    case CueListChange::Kind::Deleted:
        after.fingerprints.erase(at(after.fingerprints, change.index),
                                 at(after.fingerprints, change.index + change.count));
        after.extras.erase(at(after.extras, change.index),
                           at(after.extras, change.index + change.count));
        break;
    case CueListChange::Kind::Swapped:
        std::swap(after.fingerprints[size_t(change.index)],
                  after.fingerprints[size_t(change.second)]);
        std::swap(after.extras[size_t(change.index)], after.extras[size_t(change.second)]);
        break;
    }
    return after;
}

// There are three cases. An existing cue is replaced. A row left over from an emptied list
// receives the cue and is refreshed, and the remaining empty rows are removed. Otherwise a new row
// is inserted. Example: with 10 empty rows, storing at 0 fills row 0 and leaves 1 row.
void CueListModel::showStored(int index, const StoredCue& stored) {
    Cue cue = CueFromRecord(stored.record, *codec_);
    cue.extras = stored.extras;
    if (index < cueCount()) {
        cues_[size_t(index)] = std::move(cue);
        emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
        return;
    }
    if (index < rows_) {
        cues_.push_back(std::move(cue));
        sounding_.push_back(0);
        emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
        fitRowsToCues();
        return;
    }
    beginInsertRows({}, index, index);
    cues_.push_back(std::move(cue));
    sounding_.push_back(0);
    rows_ = cueCount();
    endInsertRows();
}

void CueListModel::showInserted(int index, const std::vector<StoredCue>& stored) {
    std::vector<Cue> added;
    added.reserve(stored.size());
    for (const StoredCue& cue : stored) {
        added.push_back(CueFromRecord(cue.record, *codec_));
        added.back().extras = cue.extras;
    }
    const int count = int(added.size());
    const auto insert = [&] {
        cues_.insert(cues_.begin() + index, std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
        sounding_.insert(sounding_.begin() + index, added.size(), 0);
        rows_ = cueCount();
    };
    // Only an emptied list that kept its rows has more rows than cues; a reset replaces those
    // blank rows with the cues.
    if (rows_ > cueCount()) { // an emptied list's rows give way to the cues
        beginResetModel();
        insert();
        endResetModel();
        return;
    }
    beginInsertRows({}, index, index + count - 1);
    insert();
    endInsertRows();
    // Inserting 2 cues at index 3 shifts the rows from 5 on, so their numbers are refreshed.
    numbersChangedFrom(index + count);
}

void CueListModel::showDeleted(int index, int count) {
    // Deleting every cue leaves the rows in place but blank, so the view keeps its height.
    if (count == cueCount()) { // the last cues: their rows stay, empty
        cues_.clear();
        sounding_.clear();
        emit dataChanged(this->index(0, 0), this->index(rows_ - 1, ColumnCount - 1));
        return;
    }
    beginRemoveRows({}, index, index + count - 1);
    cues_.erase(cues_.begin() + index, cues_.begin() + index + count);
    sounding_.erase(sounding_.begin() + index, sounding_.begin() + index + count);
    rows_ = cueCount();
    endRemoveRows();
    // The rows after the removed ones move up, and their numbers change with them.
    numbersChangedFrom(index);
}

void CueListModel::showSwapped(int first, int second) {
    std::swap(cues_[size_t(first)], cues_[size_t(second)]);
    std::swap(sounding_[size_t(first)], sounding_[size_t(second)]);
    // The numbers stay the same, so refreshing the rows from the upper to the lower row covers
    // both cues.
    const auto [top, bottom] = std::minmax(first, second);
    emit dataChanged(index(top, 0), index(bottom, ColumnCount - 1));
}

void CueListModel::fitRowsToCues() {
    // An empty list keeps its rows on purpose; only the rows past the last cue of a non-empty list
    // are removed.
    if (rows_ <= cueCount() || cues_.empty()) return;
    beginRemoveRows({}, cueCount(), rows_ - 1);
    rows_ = cueCount();
    endRemoveRows();
}

void CueListModel::numbersChangedFrom(int row) {
    // Guarded so that an empty range produces no signal.
    if (row < rows_) emit dataChanged(index(row, NumberColumn), index(rows_ - 1, NumberColumn));
}

int CueListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: no index has children.
    return parent.isValid() ? 0 : rows_;
}

int CueListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CueListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !hasCue(index.row())) return {};
    switch (role) {
    case Qt::DisplayRole:
        // Numbers follow position, counting from 1, so a cue's number is its row plus one.
        if (index.column() == NumberColumn) return QString::number(index.row() + 1);
        if (index.column() == TextColumn) return cues_[size_t(index.row())].text;
        return QString();
    case Qt::TextAlignmentRole:
        if (index.column() == NumberColumn) return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}
