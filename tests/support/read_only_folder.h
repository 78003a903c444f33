#pragma once
// Makes a folder impossible to write into for as long as the guard lives: mode 0555 for a
// normal user; for root, whom modes do not stop, the file system's immutable flag. ok() says
// whether it took (checked by trying to create a file there); a test skips when it did not.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : path_(QFile::encodeName(path))
    {
        if (::geteuid() != 0) {
            struct stat st {};
            if (::stat(path_.constData(), &st) == 0) {
                mode_ = st.st_mode & 07777;
                changed_mode_ = ::chmod(path_.constData(), 0555) == 0;
            }
        } else {
            set_immutable(true);
        }
        const QByteArray probe = path_ + "/.write-probe";
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.constData());
        } else {
            ok_ = true;
        }
    }
    ~ReadOnlyFolder() { release(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ok() const { return ok_; }

    // Writable again (before the guard goes, for tests that check the recovery).
    void release()
    {
        if (changed_mode_) ::chmod(path_.constData(), mode_);
        changed_mode_ = false;
        if (immutable_) set_immutable(false);
    }

private:
    void set_immutable(bool on)
    {
        const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) immutable_ = on;
        }
        ::close(fd);
    }

    QByteArray path_;
    mode_t mode_ = 0700;
    bool changed_mode_ = false;
    bool immutable_ = false;
    bool ok_ = false;
};
