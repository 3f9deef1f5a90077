#pragma once
// The open show: its cue file opened and read into the cue list with its companion, its
// one-writer lock, a write that was cut short mended from its journal, and a cut-short last
// cue or a companion that could not be used said once. It
// knows no window: what the operator must hear goes to `tell`, the controller follows.
#include "show_lock.h"

#include <QString>
#include <functional>

class CueListModel;
class ShowController;

class ShowDocument {
  public:
    ShowDocument(CueListModel& cues, ShowController& show,
                 std::function<void(const QString&)> tell);

    // `path` becomes the show to open next: undo belongs to the show it was made in, and the
    // sounds that play belong to no cue of another show.
    void choose(const QString& path);
    // Opens the show's file and reads its cues (file errors raise CueFileError). False when
    // it could not be opened (told), or while a read is already under way: its messages may
    // activate the window that asks for it again.
    bool read(const QString& path);
    bool reading() const { return reading_; }
    // A read cut short by an error is over.
    void readFailed() { reading_ = false; }
    // Closes the show's file and lets its lock go; a file holding nothing at all is removed.
    void close();

  private:
    void takeLock(const QString& path);
    bool recoverInterruptedWrite(const QString& path);
    void reportTrailingBytes(const QString& path);
    void reportCompanion(const QString& notice);

    CueListModel& cues;
    ShowController& show;
    std::function<void(const QString&)> tell;
    ShowLock lock;            // this copy is the show's one writer, or reads it only
    QString damageToldFor;    // the show whose cut-short last cue was last told
    QString lockToldFor;      // the show whose lock was last said to be another copy's
    QString companionToldFor; // the show and what its companion brought, last told
    bool reading_ = false;
};
