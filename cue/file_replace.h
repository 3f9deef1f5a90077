#pragma once
// Replacing a file's whole contents so that a crash, a kill or a power cut at any moment leaves
// either the old contents or the new ones, whole.
//
// The usual way writes a new file beside the old one, flushes it to the disk and renames it
// over the old one. Where the folder refuses a rename over an existing file (some network
// shares), the old contents are kept in a journal beside the file ("<file>.journal") while the
// new ones are written in place; a journal found later means that write was cut short, and
// RecoverInterruptedWrite puts the old contents back.
#include <QByteArray>
#include <QString>
#include <stdexcept>

class SplicedContents;

class FileWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class ReplaceWay {
    Rename,  // a new file written beside the old one and renamed over it
    Journal, // the old contents kept in a journal while the new ones are written in place
};

// Writes `contents` as the whole contents of `path`. A symbolic link's target is written and
// the link kept; an existing file keeps its permissions (and its owner, where that may be set).
// `way` is the way to try first: it turns to Journal when the folder refuses the rename, so
// the caller can remember it for the next write. Raises FileWriteError, the file unchanged.
void ReplaceFileContents(const QString& path, const SplicedContents& contents, ReplaceWay& way);
// `bytes` as the whole contents, starting with the rename.
void ReplaceFileContents(const QString& path, const QByteArray& bytes);

QString JournalPathOf(const QString& path);

enum class InterruptedWrite {
    None,     // nothing was left by a write cut short
    Restored, // a journal was found: the contents from before that write were put back
    Unused,   // a journal cut short while it was written: the file was never touched
};
// Run by the one copy that writes the show, when it opens it: puts back what a write cut
// short left half done, and removes the new files a cut-short rename left beside it.
// Raises FileWriteError when a journal is there but cannot be put back (it is then kept).
InterruptedWrite RecoverInterruptedWrite(const QString& path);

// True when both names lead to one file (also through links, "..", doubled separators or a
// different case on a volume that ignores case).
bool SameFile(const QString& a, const QString& b);
