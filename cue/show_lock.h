#pragma once
// One writer per show: a lock file beside the show ("<show>.lock") held for as long as the
// show is open. A lock left by a copy that crashed is known by its process id and host and
// taken over; a lock that another running copy holds makes this copy read-only.
#include <QString>
#include <memory>

class QLockFile;

class ShowLock {
  public:
    enum class Result {
        Mine,        // this copy holds the lock (now or already)
        Theirs,      // another running copy holds it: read-only here
        Unavailable, // no lock can be made beside the show (a read-only folder): not refused
    };
    ShowLock();
    ~ShowLock();
    ShowLock(const ShowLock&) = delete;
    ShowLock& operator=(const ShowLock&) = delete;

    // Takes the lock of the show at `showPath`, letting go of any other show's first.
    Result acquire(const QString& showPath);
    void release();
    // Who holds the lock when acquire() said Theirs: "process 1234 on this computer".
    const QString& holder() const { return holder_; }
    const QString& showPath() const { return showPath_; }
    Result result() const { return result_; }

  private:
    std::unique_ptr<QLockFile> lock_;
    QString showPath_, holder_;
    Result result_ = Result::Unavailable;
};
