#pragma once
// A file's new contents described as pieces: runs of bytes taken from an open file, and new
// bytes. A change to a big show moves most of its bytes unchanged; described this way they are
// copied by the kernel from the old file to the new one, never through the program's memory.
#include <QByteArray>
#include <QString>
#include <sys/types.h>
#include <vector>

class SplicedContents {
  public:
    // `sourceFd` is the open file that runs are copied from; it must stay open while the
    // contents are used.
    explicit SplicedContents(int sourceFd) : sourceFd_(sourceFd) {}
    // `length` bytes of the source file from `offset` on.
    void copy(off_t offset, off_t length);
    void add(const QByteArray& bytes);
    off_t size() const { return size_; }
    // Writes the contents to `fd` from its start. Raises FileWriteError naming `path`.
    void writeTo(int fd, const QString& path) const;
    // Whether the runs are copied from the file at `path` itself.
    bool copiesFrom(const QString& path) const;
    // The same contents with their runs taken from a copy of the source file: `sourceFd`,
    // where the source's byte 0 is at `shift`.
    SplicedContents rebased(int sourceFd, off_t shift) const;

  private:
    struct Piece {
        off_t offset = 0;
        off_t length = 0;
        QByteArray bytes; // the piece's own bytes, or empty for a run of the source file
    };
    int sourceFd_;
    std::vector<Piece> pieces_;
    off_t size_ = 0;
};
