#pragma once
// The open cue file: a headerless sequence of 444-byte records. Every change replaces the
// whole file (see file_replace.h; the unchanged records are copied by the kernel), so a crash in
// the middle of one leaves the old show or the new one, never a mix; before it, the file is checked
// to be still the one that was read. Every failure of a file call raises CueFileError with the
// platform's description.
#include "cue_record.h"
#include "file_replace.h"

#include <QString>
#include <span>
#include <stdexcept>

class CueFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The file on disk is no longer the one that was read (edited by another program, restored
// from a backup, replaced by a sync tool): nothing was written.
class CueFileChangedError : public CueFileError {
  public:
    using CueFileError::CueFileError;
};

// What tells one version of a file from another without reading it.
struct FileIdentity {
    unsigned long long device = 0, inode = 0;
    long long size = -1, modifiedSeconds = 0, modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct CueFileHandle {
    int fd = -1;
    QString path;
    bool readOnly = false;                      // opened for reading only: every write refuses
    int openError = 0;                          // why the last OpenCueFile failed (an errno value)
    FileIdentity readFrom;                      // the version of the file this handle reads
    ReplaceWay replaceWay = ReplaceWay::Rename; // Journal once the folder refused a rename
    bool isOpen() const { return fd >= 0; }
    CueFileHandle() = default;
    CueFileHandle(const CueFileHandle&) = delete;
    CueFileHandle& operator=(const CueFileHandle&) = delete;
    ~CueFileHandle();
};

// Opens an existing regular file for reading and writing, or for reading only when it may
// not be written (a read-only medium or no write permission); never creates one and never
// opens a folder, a device or a pipe. Returns false on failure, with openError set.
bool OpenCueFile(CueFileHandle& file, const QString& path);
// What the operator is told when OpenCueFile failed on `path` (empty when it is missing).
QString CueFileOpenProblem(const CueFileHandle& file);
void CloseCueFile(CueFileHandle& file);
int CueRecordCount(const CueFileHandle& file);
// Bytes after the last whole record: part of a record left by an interrupted write or another
// program (0 for a sound file).
int CueTrailingBytes(const CueFileHandle& file);
CueRecord ReadCueRecord(CueFileHandle& file, int index);
// The records from `first` on, as many as `into` holds, as they are stored.
void ReadCueRecordBytes(const CueFileHandle& file, int first, std::span<CueRecordBytes> into);
// Refuses a change before anything is written: CueFileError for a file opened for reading
// only, CueFileChangedError for one no longer the version that was read.
void CheckCueFileUnchanged(const CueFileHandle& file);
// The changes. Each one is whole or not made at all, and leaves the handle reading the new
// file. Part of a record at the end of the file stays, except where a record is written over
// it (an added cue) or the records move (an inserted or a deleted cue).
// Writes record `index`, or adds one at the end when `index` is the record count.
void WriteCueRecord(CueFileHandle& file, int index, const CueRecord& record);
// Puts `records` at `index`, moving the records from there on towards the end.
void InsertCueRecords(CueFileHandle& file, int index, std::span<const CueRecord> records);
void InsertCueRecord(CueFileHandle& file, int index, const CueRecord& record);
// Removes `count` records from `index` on.
void DeleteCueRecords(CueFileHandle& file, int index, int count);
void DeleteCueRecord(CueFileHandle& file, int index);
void SwapCueRecords(CueFileHandle& file, int first, int second);
