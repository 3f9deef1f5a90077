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

std::vector<Cueline> CueListModel::storedRecords() const {
    std::vector<Cueline> records;
    ForEachCueRecord(file_, [&records](const Cueline& record) { records.push_back(record); });
    return records;
}

void CueListModel::storeCue(int index, const Cueline& record) {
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

void CueListModel::insertCue(int index, const Cueline& record) {
    InsertCueRecord(file_, index, record);
    if (rows_ > cueCount()) { // an emptied list's rows give way to the cues
        beginResetModel();
        cues_.insert(cues_.begin() + index, CueFromRecord(record, *codec_));
        sounding_.insert(sounding_.begin() + index, 0);
        rows_ = cueCount();
        endResetModel();
        return;
    }
    beginInsertRows({}, index, index);
    cues_.insert(cues_.begin() + index, CueFromRecord(record, *codec_));
    sounding_.insert(sounding_.begin() + index, 0);
    rows_ = cueCount();
    endInsertRows();
    numbersChangedFrom(index + 1);
}

void CueListModel::deleteCue(int index) {
    DeleteCueRecord(file_, index);
    if (cueCount() == 1) { // the last cue: its row stays, empty
        cues_.clear();
        sounding_.clear();
        emit dataChanged(this->index(0, 0), this->index(rows_ - 1, ColumnCount - 1));
        return;
    }
    beginRemoveRows({}, index, index);
    cues_.erase(cues_.begin() + index);
    sounding_.erase(sounding_.begin() + index);
    rows_ = cueCount();
    endRemoveRows();
    numbersChangedFrom(index);
}

void CueListModel::swapCues(int first, int second) {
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
