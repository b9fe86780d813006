// The load path on a real file: whatever the file holds, the holder ends up with the bytes the
// rules give, cut at the first NUL, and the starts of their lines; loading the same file again
// leaves the holder alone unless the file holds a NUL; and a save writes the held text back byte
// for byte. The first input byte picks the text held before the load, reads cut into pieces, and
// a file repeated past the size that large text buffers take; the rest is the file.
#include "FuzzCheck.h"
#include "LineStarts.h"
#include "LockedFile.h"
#include "ReferenceText.h"
#include "TStrings.h"
#include "TextBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace {

// A text holder of plain bytes that logs what a load does to it: s(uspend), t(ext set),
// c(hanged), r(esume), p(aint).
class ByteHolder : public TStrings
{
public:
    std::string text;
    std::string log;

protected:
    std::pair<std::string_view, std::string_view> GetTextSpans() const override
    {
        // Split in two, as a holder with a gap in its text gives it.
        const std::string_view all(text);
        return {all.substr(0, all.size() / 3), all.substr(all.size() / 3)};
    }
    bool SetTextBuf(TextBuffer newText, std::size_t length, LineStarts lines) override
    {
        log += 't';
        text.assign(newText.data(), length);
        // The starts the load found as it read, as the text's own LFs place them.
        LineStarts built;
        built.Build(text);
        FUZZ_CHECK(lines.Count() == built.Count());
        for (std::size_t line = 0; line < built.Count(); ++line)
            FUZZ_CHECK(lines.Start(line) == built.Start(line));
        return true;
    }
    void Changed() override { log += 'c'; }
    void SetUpdateState(bool updating) noexcept override { log += updating ? 's' : 'r'; }
    void Repaint() noexcept override { log += 'p'; }
};

// A folder of its own for the run's files, removed at exit.
class Folder
{
public:
    Folder()
    {
        // In memory where the machine has it: a disk file system writes back a file cut and
        // written again at every close, which would take most of the run.
        const std::filesystem::path shared = "/dev/shm";
        const std::filesystem::path base = std::filesystem::is_directory(shared)
            ? shared
            : std::filesystem::temp_directory_path();
        std::string pattern = base / "quillbox-fuzz-XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        m_path = pattern;
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    std::string File(const char *name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

void WriteFile(const std::string &path, const std::string &bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        FUZZ_CHECK(count > 0);
        done += static_cast<std::size_t>(count);
    }
    FUZZ_CHECK(::close(fd) == 0);
}

std::string ReadFile(const std::string &path)
{
    std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    return bytes;
}

std::size_t s_readPiece = 0;

ssize_t ReadInPieces(int fd, void *buffer, std::size_t count)
{
    return ::read(fd, buffer, std::min(count, s_readPiece));
}

// The buffers of a load take pages of their own from this size on.
constexpr std::size_t LargeText = std::size_t(64) << 10;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Folder folder;
    static const std::string path = folder.File("file.txt");
    static const std::string copy = folder.File("copy.txt");
    if (size == 0)
        return 0;
    // What reaches the disk is no matter here, and waiting for it would take most of the run.
    LockedFile::s_fsync = [](int) {
        return 0;
    };
    const std::uint8_t options = data[0];
    std::string file(reinterpret_cast<const char *>(data + 1), size - 1);
    // Rare, as such a load takes many times as long as a small one.
    if (options >= 0xF8 && !file.empty()) {
        while (file.size() < LargeText)
            file += file;
    }
    WriteFile(path, file);

    const std::string expected = ReferenceLineBreaks(file, CodePage::Windows1252());
    const std::size_t nul = expected.find('\0');
    const std::string shown = expected.substr(0, nul);
    const bool hasNul = nul != std::string::npos;

    ByteHolder holder;
    switch (options & 3) {
    case 0:
        break;
    case 1:
        holder.text = shown;
        break;
    case 2:
        // Same length, one byte apart.
        holder.text = shown;
        if (!holder.text.empty())
            holder.text.back() ^= 1;
        break;
    case 3:
        holder.text = shown.substr(0, shown.size() / 2);
        break;
    }
    const bool changes = hasNul || holder.text != shown;
    if (options & 4) {
        // A few hundred reads a load at most, however large the file.
        s_readPiece = 1 + (options >> 3) * 17 + file.size() / 256;
        LockedFile::s_read = ReadInPieces;
    }

    holder.LoadFromFile(path);
    FUZZ_CHECK(holder.text == shown);
    FUZZ_CHECK(holder.log == (changes ? "stcrp" : "srp"));

    holder.log.clear();
    holder.LoadFromFile(path);
    FUZZ_CHECK(holder.text == shown);
    FUZZ_CHECK(holder.log == (hasNul ? "stcrp" : "srp"));
    LockedFile::s_read = ::read;

    holder.SaveToFile(copy);
    FUZZ_CHECK(ReadFile(copy) == shown);
    // What a save wrote has CR LF throughout and no NUL: loading it back changes nothing.
    holder.log.clear();
    holder.LoadFromFile(copy);
    FUZZ_CHECK(holder.log == "srp");
    return 0;
}
