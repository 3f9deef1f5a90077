#pragma once
// The open cue file: a headerless sequence of 444-byte records, changed record by record.
// Every failure of a file call raises CueFileError with the platform's description.
#include "cueline.h"

#include <QString>
#include <stdexcept>

class CueFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct CueFileHandle {
    int fd = -1;
    long long position = 0; // record index of the next read or write
    QString path;
    bool readOnly = false; // opened for reading only: every write refuses
    int openError = 0;     // why the last OpenCueFile failed (an errno value)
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
Cueline ReadCueRecord(CueFileHandle& file, int index);
void WriteCueRecord(CueFileHandle& file, int index, const Cueline& record);
// Moves records index..n-1 one place towards the end (last one first).
void MakeGapAt(CueFileHandle& file, int index);
// Moves records index+1..last one place towards the start, then cuts off the last record.
void CloseGapAt(CueFileHandle& file, int index, int lastCueIndex);
void SwapCueRecords(CueFileHandle& file, int first, int second);
// Cuts the file at the current position.
void TruncateCueFile(CueFileHandle& file);
