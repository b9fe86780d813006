#include "LockedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

LockedFile::ReadCall LockedFile::s_read = ::read;
LockedFile::WriteCall LockedFile::s_writev = ::writev;
LockedFile::FileCall LockedFile::s_fsync = ::fsync;
LockedFile::FileCall LockedFile::s_close = ::close;

LockedFile LockedFile::OpenForReading(const std::string &path)
{
    // O_NONBLOCK keeps a FIFO from waiting for a writer before it is turned down as irregular.
    LockedFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.IsOpen() || !S_ISREG(file.Mode()) || !file.Lock(F_RDLCK))
        return LockedFile();
    return file;
}

LockedFile LockedFile::CreateForWriting(const std::string &path)
{
    // Opened without O_TRUNC: the file is cut only once it is known to be ours.
    constexpr int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
    LockedFile file(::open(path.c_str(), flags));
    bool created = false;
    if (!file.IsOpen() && errno == ENOENT) {
        file.m_fd = ::open(path.c_str(), flags | O_CREAT, 0666);
        created = true;
    }
    const mode_t mode = file.IsOpen() ? file.Mode() : 0;
    // The umask may leave a file made just now without write bits; it is still ours to write.
    const bool readOnly = (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (!S_ISREG(mode) || (readOnly && !created) || !file.Lock(F_WRLCK)
        || ::ftruncate(file.m_fd, 0) != 0)
        return LockedFile();
    return file;
}

LockedFile::LockedFile(LockedFile &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }

LockedFile::~LockedFile()
{
    if (IsOpen())
        ::close(m_fd);
}

std::optional<std::uint64_t> LockedFile::Size() const
{
    struct stat status = {};
    if (::fstat(m_fd, &status) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::size_t> LockedFile::Read(char *buffer, std::size_t size) const
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = s_read(m_fd, buffer + done, size - done);
        // Waiting for more would hang the program on a file that may never give it.
        if (count == 0 || (count < 0 && errno == EAGAIN))
            break;
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (errno != EINTR)
            return std::nullopt;
    }
    return done;
}

bool LockedFile::Write(std::string_view first, std::string_view second) const
{
    iovec parts[2] = {{const_cast<char *>(first.data()), first.size()},
                      {const_cast<char *>(second.data()), second.size()}};
    iovec *part = parts;
    iovec *const end = parts + 2;
    while (part != end) {
        if (part->iov_len == 0) {
            ++part;
            continue;
        }
        const ssize_t count = s_writev(m_fd, part, static_cast<int>(end - part));
        if (count < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes would never finish.
        if (count <= 0)
            return false;
        auto done = static_cast<std::size_t>(count);
        for (; part != end && done >= part->iov_len; ++part)
            done -= part->iov_len;
        if (part != end) {
            part->iov_base = static_cast<char *>(part->iov_base) + done;
            part->iov_len -= done;
        }
    }
    return true;
}

bool LockedFile::Flush() const
{
    return s_fsync(m_fd) == 0;
}

bool LockedFile::Close()
{
    return s_close(std::exchange(m_fd, -1)) == 0;
}

mode_t LockedFile::Mode() const
{
    struct stat status = {};
    return ::fstat(m_fd, &status) == 0 ? status.st_mode : 0;
}

bool LockedFile::Lock(short type) const
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    // A file system that keeps no locks still has its files read and written.
    return ::fcntl(m_fd, F_OFD_SETLK, &lock) == 0 || errno == ENOLCK;
}
