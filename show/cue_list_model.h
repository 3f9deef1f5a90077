#pragma once
// The show's cue list: the one owner of the cues and of the files that store them, the cue
// file and its companion (what the cues and the show keep beyond the records: the show's
// outputs, each cue's extras; see show_companion.h). Every change is written to the files
// first (whole or not at all, see cue_file.h) and only then made to the rows, so the list
// holds what the files hold. The main window's list shows its rows, playback reads its cues,
// the editor stores through it.
#include "code_page.h"
#include "cue.h"
#include "cue_file.h"
#include "cue_list_change.h"
#include "show_companion.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <memory>
#include <optional>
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

    // Reads every whole record of the open file as the list's cues, with the companion beside
    // it. A file without one leaves the list without cues; its rows stay on screen, empty,
    // until cues come again. Read failures raise CueFileError and change nothing. Returns what
    // the operator must hear of the companion (damaged, of another version, or written for a
    // cue file that another program changed since; see ShowCompanion::open), or nothing.
    QString read();
    // Puts `cues` in place of the list's, as read() does (for playback without a file: no
    // companion).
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
    // Whether the show has a companion file, written with every change (a backup writes its
    // own then).
    bool keepsCompanion() const { return companion_.inUse(); }

    // The edits. Each writes the files, then changes the rows; a file failure raises
    // CueFileError with the list unchanged. Each is one step of the undo history, the cues'
    // extras going and coming with their records.
    // Writes cue `index`, or adds one at the end when `index` is cueCount(); without
    // `extras`, a stored cue keeps its own (an added one has none).
    void storeCue(int index, const CueRecord& record,
                  const std::optional<CueExtras>& extras = std::nullopt);
    void insertCue(int index, const CueRecord& record, const CueExtras& extras = {});
    // Several cues at once (files dropped on the list): one write, one step. `extras[i]` goes
    // with `records[i]`; cues beyond them have none.
    void insertCues(int index, const std::vector<CueRecord>& records,
                    const std::vector<CueExtras>& extras = {});
    void deleteCue(int index);
    void swapCues(int first, int second);

    // The show's outputs (a new show's until the companion says otherwise). Setting them
    // writes the companion at once, whole or not at all (CueFileError: nothing changed), and
    // announces them (outputsChanged). They are the show's set-up, not an edit of the list:
    // no step of the undo history (a step's cues name their outputs, which a cue plays to
    // for as long as the show has them).
    const ShowOutputs& outputs() const { return companion_.outputs(); }
    void setOutputs(const ShowOutputs& outputs);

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
    // The show's outputs changed (set, or another show read).
    void outputsChanged();

  private:
    // A cue as the files store it: its record and its extras.
    struct StoredCue {
        CueRecord record;
        CueExtras extras;
    };
    // An edit as the history keeps it: the change made, with the cues before and after.
    struct Step {
        CueListChange change;
        std::vector<StoredCue> before, after;
    };
    // Makes `change` with `written` (the cues it writes), without recording it.
    void apply(const CueListChange& change, const std::vector<StoredCue>& written);
    void writeFile(const CueListChange& change, const std::vector<StoredCue>& written);
    CompanionState stateAfter(const CueListChange& change, const std::vector<StoredCue>& written,
                              const std::vector<uint64_t>& before) const;
    void remember(Step step);
    void showCues(std::vector<Cue> cues, const ShowOutputs& outputsBefore);
    // The rows made to show a change the files already hold.
    void showStored(int index, const StoredCue& stored);
    void showInserted(int index, const std::vector<StoredCue>& added);
    void showDeleted(int index, int count);
    void showSwapped(int first, int second);
    std::vector<StoredCue> storedCues(int index, int count);

    // The rows follow the cues, except that an emptied list keeps its rows.
    void fitRowsToCues();
    void numbersChangedFrom(int row);

    QString fileName_;
    bool loaded_ = false;
    CueFileHandle file_;
    std::unique_ptr<LegacyCodec> codec_;
    ShowCompanion companion_;
    std::vector<Cue> cues_;
    std::vector<uint8_t> sounding_; // one per cue: 1 while it sounds
    int rows_ = 0;                  // rows shown: the cues, or an emptied list's old rows
    std::vector<Step> undoSteps_, redoSteps_;
};
