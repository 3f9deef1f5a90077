#pragma once
// The show's cue list: the one owner of the cues and of the cue file that stores them. Every
// change is written to the file first (whole or not at all, see cue_file.h) and only then
// made to the rows, so the list holds what the file holds. The main window's list shows its
// rows, playback reads its cues, the editor stores through it.
#include "code_page.h"
#include "cue.h"
#include "cue_file.h"
#include "cue_list_change.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <memory>
#include <vector>

class CueListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { NumberColumn, StripColumn, TextColumn, ColumnCount };

    explicit CueListModel(const QByteArray& codePage = SystemCodePage());
    ~CueListModel() override;

    // The show file: the name last chosen, whether its cues were read, the open file.
    const QString& fileName() const { return fileName_; }
    void setFileName(const QString& path) { fileName_ = path; }
    bool loaded() const { return loaded_; }
    void setLoaded(bool loaded) { loaded_ = loaded; }
    CueFileHandle& file() { return file_; }
    const CueFileHandle& file() const { return file_; }
    const LegacyCodec& codec() const { return *codec_; }

    // Reads every whole record of the open file as the list's cues. A file without one
    // leaves the list without cues; its rows stay on screen, empty, until cues come again.
    // Read failures raise CueFileError and change nothing.
    void read();
    // Puts `cues` in place of the list's, as read() does (for playback without a file).
    void setCues(std::vector<Cue> cues);

    int cueCount() const { return int(cues_.size()); }
    bool hasCue(int index) const { return index >= 0 && index < cueCount(); }
    // Cue `index`; outside the list, a cue with the settings' defaults and no text.
    const Cue& cue(int index) const;
    SlotId slotOf(int index) const { return cue(index).settings.slot; }

    // The cues that sound now (playback marks them; the list draws them so).
    bool sounding(int index) const;
    void setSounding(int index, bool sounding);
    void clearSounding();

    // The records as the file holds them, byte for byte (a backup copies them).
    std::vector<CueRecord> storedRecords() const;

    // The edits. Each writes the file, then changes the rows; a file failure raises
    // CueFileError with the list unchanged. Each is one step of the undo history.
    // Writes cue `index`, or adds one at the end when `index` is cueCount().
    void storeCue(int index, const CueRecord& record);
    void insertCue(int index, const CueRecord& record);
    // Several cues at once (files dropped on the list): one write, one step.
    void insertCues(int index, const std::vector<CueRecord>& records);
    void deleteCue(int index);
    void swapCues(int first, int second);

    // Undo and Redo, a step at a time, for as long as the list holds this show (opening
    // another, or reading a file that changed under the list, clears the history). A step is
    // written like an edit, whole or not at all: a failure raises CueFileError and leaves the
    // history as it was. Returns what changed (also announced, as every edit is: changed()).
    bool canUndo() const { return !undoSteps_.empty(); }
    bool canRedo() const { return !redoSteps_.empty(); }
    CueListChange undo();
    CueListChange redo();
    void clearHistory();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  signals:
    void historyChanged();
    // An edit, an undo or a redo changed the rows (after the file and the rows were written):
    // playback follows it (ShowController listens).
    void changed(const CueListChange& change);

  private:
    // An edit as the history keeps it: the change made, with the records before and after.
    struct Step {
        CueListChange change;
        std::vector<CueRecord> before, after;
    };
    // Makes `change` with `records` (the records it writes), without recording it.
    void apply(const CueListChange& change, const std::vector<CueRecord>& records);
    void insertRecords(int index, const std::vector<CueRecord>& records);
    void deleteRecords(int index, int count);
    void remember(Step step);
    void storeRecord(int index, const CueRecord& record);
    void swapRecords(int first, int second);
    std::vector<CueRecord> readRecords(int index, int count);

    // The rows follow the cues, except that an emptied list keeps its rows.
    void fitRowsToCues();
    void numbersChangedFrom(int row);

    QString fileName_;
    bool loaded_ = false;
    CueFileHandle file_;
    std::unique_ptr<LegacyCodec> codec_;
    std::vector<Cue> cues_;
    std::vector<uint8_t> sounding_; // one per cue: 1 while it sounds
    int rows_ = 0;                  // rows shown: the cues, or an emptied list's old rows
    std::vector<Step> undoSteps_, redoSteps_;
};
