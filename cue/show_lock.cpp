#include "show_lock.h"

#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

ShowLock::ShowLock() = default;

ShowLock::~ShowLock() {
    release();
}

void ShowLock::release() {
    lock_.reset(); // unlocks
    showPath_.clear();
    holder_.clear();
    result_ = Result::Unavailable;
}

ShowLock::Result ShowLock::acquire(const QString& showPath) {
    // Every name of the show (a symbolic link, a relative path) locks the one file itself.
    const QFileInfo info(showPath);
    const QString canonical = info.canonicalFilePath();
    const QString path = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    if (lock_ && path == showPath_ && result_ == Result::Mine) return result_;
    release();
    showPath_ = path;
    lock_ = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Held for as long as the show is open: never stale by age, only when its copy is gone.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(100)) return result_ = Result::Mine;
    if (lock_->error() != QLockFile::LockFailedError) {
        lock_.reset();
        return result_ = Result::Unavailable;
    }
    qint64 pid = 0;
    QString host, application;
    lock_->getLockInfo(&pid, &host, &application);
    lock_.reset();
    const bool here = host.isEmpty() || host == QSysInfo::machineHostName();
    holder_ = QStringLiteral("process %1 on %2")
                  .arg(pid)
                  .arg(here ? QStringLiteral("this computer") : host);
    return result_ = Result::Theirs;
}
