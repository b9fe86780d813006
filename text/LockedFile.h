#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

struct iovec;

// An open regular file under an advisory lock, closed (and so unlocked) when the object goes.
// The locks belong to the open file description, so they keep out other opens of this process
// as much as other processes.
class LockedFile
{
public:
    using ReadCall = ssize_t (*)(int fd, void *buffer, std::size_t count);
    using WriteCall = ssize_t (*)(int fd, const iovec *parts, int count);
    using FileCall = int (*)(int fd);
    // The system calls that move bytes; tests replace them to make them short, interrupted or
    // failing.
    static ReadCall s_read;
    static WriteCall s_writev;
    static FileCall s_fsync;
    // The close of Close(), whose failure the caller hears of.
    static FileCall s_close;

    // Opens an existing regular file for reading under a shared lock. Not open when the file is
    // missing, not a regular file, or locked exclusively by someone else.
    static LockedFile OpenForReading(const std::string &path);
    // Opens or creates a regular file for writing under an exclusive lock, then cuts it to 0
    // bytes. Not open, and the file untouched, when it cannot be opened, is not a regular file,
    // has no write permission bit (root included) or is locked by someone else.
    static LockedFile CreateForWriting(const std::string &path);

    LockedFile(LockedFile &&other) noexcept;
    LockedFile &operator=(LockedFile &&) = delete;
    ~LockedFile();

    bool IsOpen() const { return m_fd >= 0; }
    std::optional<std::uint64_t> Size() const;
    // Reads until `size` bytes are in `buffer`, the file ends or it has no data ready, which for
    // a file that produces its content as it is read is an end too; the count read, none on
    // error.
    std::optional<std::size_t> Read(char *buffer, std::size_t size) const;
    // Writes all of `first`, then all of `second`, with as few calls as the system allows;
    // false on error.
    bool Write(std::string_view first, std::string_view second) const;
    // Puts the written bytes on the disk; false when they may not be there.
    bool Flush() const;
    // Closes the file; false when closing failed, which may have lost written bytes.
    bool Close();

private:
    explicit LockedFile(int fd = -1) noexcept : m_fd(fd) { }
    // The file's type and permission bits, 0 when they cannot be taken.
    mode_t Mode() const;
    bool Lock(short type) const;

    int m_fd;
};
