#include "cue_list_model.h"

#include "cue_reader.h"

#include <utility>

CueListModel::CueListModel(const QByteArray& codePage)
    : codec_(std::make_unique<LegacyCodec>(codePage)) {}

CueListModel::~CueListModel() = default;

void CueListModel::read() {
    setCues(ReadCues(file_, *codec_));
}

void CueListModel::setCues(std::vector<Cue> cues) {
    // The steps name rows: they hold only while the rows hold the same cues.
    if (cues != cues_) clearHistory();
    // The rows change only for a list of another length; an emptied list keeps its rows.
    const bool resetRows = !cues.empty() && int(cues.size()) != rows_;
    if (resetRows) beginResetModel();
    cues_ = std::move(cues);
    sounding_.assign(cues_.size(), 0);
    if (resetRows) {
        rows_ = cueCount();
        endResetModel();
    } else if (rows_ > 0) {
        emit dataChanged(index(0, 0), index(rows_ - 1, ColumnCount - 1));
    }
}

const Cue& CueListModel::cue(int index) const {
    static const Cue none;
    return hasCue(index) ? cues_[size_t(index)] : none;
}

bool CueListModel::sounding(int index) const {
    return hasCue(index) && sounding_[size_t(index)] != 0;
}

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

std::vector<CueRecord> CueListModel::readRecords(int index, int count) {
    std::vector<CueRecord> records;
    records.reserve(size_t(count));
    for (int i = index; i < index + count; ++i)
        records.push_back(ReadCueRecord(file_, i));
    return records;
}

void CueListModel::storeCue(int index, const CueRecord& record) {
    using Kind = CueListChange::Kind;
    if (index >= cueCount()) {
        apply({Kind::Stored, index}, {record});
        remember({{Kind::Inserted, index}, {}, {record}});
        return;
    }
    std::vector<CueRecord> before = readRecords(index, 1);
    apply({Kind::Stored, index}, {record});
    remember({{Kind::Stored, index}, std::move(before), {record}});
}

void CueListModel::insertCue(int index, const CueRecord& record) {
    insertCues(index, {record});
}

void CueListModel::insertCues(int index, const std::vector<CueRecord>& records) {
    if (records.empty()) return;
    const CueListChange change{CueListChange::Kind::Inserted, index, int(records.size())};
    apply(change, records);
    remember({change, {}, records});
}

void CueListModel::deleteCue(int index) {
    const CueListChange change{CueListChange::Kind::Deleted, index};
    std::vector<CueRecord> before = readRecords(index, 1);
    apply(change, {});
    remember({change, std::move(before), {}});
}

void CueListModel::swapCues(int first, int second) {
    const CueListChange change{CueListChange::Kind::Swapped, first, 1, second};
    apply(change, {});
    remember({change, {}, {}});
}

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

CueListChange CueListModel::redo() {
    const Step& step = redoSteps_.back();
    const CueListChange change = step.change;
    apply(change, step.after);
    undoSteps_.push_back(std::move(redoSteps_.back()));
    redoSteps_.pop_back();
    emit historyChanged();
    return change;
}

void CueListModel::clearHistory() {
    if (undoSteps_.empty() && redoSteps_.empty()) return;
    undoSteps_.clear();
    redoSteps_.clear();
    emit historyChanged();
}

void CueListModel::remember(Step step) {
    undoSteps_.push_back(std::move(step));
    redoSteps_.clear();
    emit historyChanged();
}

void CueListModel::apply(const CueListChange& change, const std::vector<CueRecord>& records) {
    switch (change.kind) {
    case CueListChange::Kind::Stored:
        storeRecord(change.index, records.front());
        break;
    case CueListChange::Kind::Inserted:
        insertRecords(change.index, records);
        break;
    case CueListChange::Kind::Deleted:
        deleteRecords(change.index, change.count);
        break;
    case CueListChange::Kind::Swapped:
        swapRecords(change.index, change.second);
        break;
    }
    emit changed(change);
}

void CueListModel::storeRecord(int index, const CueRecord& record) {
    WriteCueRecord(file_, index, record);
    Cue stored = CueFromRecord(record, *codec_);
    if (index < cueCount()) {
        cues_[size_t(index)] = std::move(stored);
        emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
        return;
    }
    if (index < rows_) {
        cues_.push_back(std::move(stored));
        sounding_.push_back(0);
        emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
        fitRowsToCues();
        return;
    }
    beginInsertRows({}, index, index);
    cues_.push_back(std::move(stored));
    sounding_.push_back(0);
    rows_ = cueCount();
    endInsertRows();
}

void CueListModel::insertRecords(int index, const std::vector<CueRecord>& records) {
    InsertCueRecords(file_, index, records);
    std::vector<Cue> added;
    added.reserve(records.size());
    for (const CueRecord& record : records)
        added.push_back(CueFromRecord(record, *codec_));
    const int count = int(added.size());
    const auto insert = [&] {
        cues_.insert(cues_.begin() + index, std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
        sounding_.insert(sounding_.begin() + index, added.size(), 0);
        rows_ = cueCount();
    };
    if (rows_ > cueCount()) { // an emptied list's rows give way to the cues
        beginResetModel();
        insert();
        endResetModel();
        return;
    }
    beginInsertRows({}, index, index + count - 1);
    insert();
    endInsertRows();
    numbersChangedFrom(index + count);
}

void CueListModel::deleteRecords(int index, int count) {
    DeleteCueRecords(file_, index, count);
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
    numbersChangedFrom(index);
}

void CueListModel::swapRecords(int first, int second) {
    SwapCueRecords(file_, first, second);
    std::swap(cues_[size_t(first)], cues_[size_t(second)]);
    std::swap(sounding_[size_t(first)], sounding_[size_t(second)]);
    const auto [top, bottom] = std::minmax(first, second);
    emit dataChanged(index(top, 0), index(bottom, ColumnCount - 1));
}

void CueListModel::fitRowsToCues() {
    if (rows_ <= cueCount() || cues_.empty()) return;
    beginRemoveRows({}, cueCount(), rows_ - 1);
    rows_ = cueCount();
    endRemoveRows();
}

void CueListModel::numbersChangedFrom(int row) {
    if (row < rows_) emit dataChanged(index(row, NumberColumn), index(rows_ - 1, NumberColumn));
}

int CueListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int CueListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CueListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !hasCue(index.row())) return {};
    switch (role) {
    case Qt::DisplayRole:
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
