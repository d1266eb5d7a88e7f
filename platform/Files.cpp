/*
 * Wraps file-system calls behind UTF-16 paths. Each function turns its path into the platform's
 * native form through NativePath (wide characters on Windows, UTF-8 bytes elsewhere) and turns the
 * names it returns back through FromNativePath. Queries report failure as an empty string, an
 * empty list or false rather than throwing. Only WriteFileBytes raises an error of its own,
 * through CannotCreate. Whole-file reads and writes call the OS directly on each platform and loop
 * until every byte has moved.
 */
#include "platform/Files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Format.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vantrelo {

namespace {

namespace fs = std::filesystem;

// Paths travel as UTF-16; POSIX file names are UTF-8 bytes, Windows ones wide.
fs::path NativePath(std::u16string_view path) {
#ifdef _WIN32
    // On Windows wchar_t is 16 bits, so the UTF-16 units are copied one to one.
    return fs::path(std::wstring(path.begin(), path.end()));
#else
    return fs::path(UnicodeToUtf8(path));
#endif
}

std::u16string FromNativePath(const fs::path& path) {
#ifdef _WIN32
    const std::wstring& text = path.native();
    return std::u16string(text.begin(), text.end());
#else
    return Utf8ToUnicode(path.native());
#endif
}

[[noreturn]] void CannotCreate(std::u16string_view path, int errorCode) {
    throw EFCreateError(Format(u"Cannot create file \"%s\". %s", {path, SysErrorMessage(errorCode)}));
}

} // namespace

std::u16string GetCurrentDir() {
    std::error_code error;
    const fs::path path = fs::current_path(error);
    return error ? std::u16string() : FromNativePath(path);
}

bool DirectoryExists(std::u16string_view path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(NativePath(path), error);
}

// The creation's own error is ignored: the answer is whether a folder stands there afterwards, so
// an existing folder gives true and a file of that name gives false.
bool ForceDirectories(std::u16string_view path) {
    if (path.empty()) return false;
    std::error_code error;
    const fs::path native = NativePath(path);
    fs::create_directories(native, error);
    return fs::is_directory(native, error);
}

bool ReadFileBytes(std::u16string_view path, std::string& bytes) {
    bytes.clear();
#ifdef _WIN32
    const std::wstring name(path.begin(), path.end());
    // Sharing both reads and writes lets a file that another process holds open for writing still
    // be read.
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[65536];
    DWORD n = 0;
    // The loop ends on a failed read or on a zero-byte read, which is the end of the file; ok
    // tells which of the two it was.
    bool ok = true;
    while ((ok = ::ReadFile(file, buffer, sizeof buffer, &n, nullptr) != 0) && n > 0) bytes.append(buffer, n);
    ::CloseHandle(file);
    if (!ok) bytes.clear();
    return ok;
#else
    // O_CLOEXEC keeps the descriptor out of any child process started later.
    const int fd = ::open(UnicodeToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            // A read interrupted by a signal is retried rather than treated as a failure.
            if (errno == EINTR) continue;
            ::close(fd);
            bytes.clear();
            return false;
        }
        bytes.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return true;
#endif
}

void WriteFileBytes(std::u16string_view path, std::string_view bytes) {
#ifdef _WIN32
    const std::wstring name(path.begin(), path.end());
    // CREATE_ALWAYS empties an existing file; other processes may read it while it is written but
    // not write to it.
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) CannotCreate(path, static_cast<int>(::GetLastError()));
    std::size_t done = 0;
    DWORD failure = 0;
    while (done < bytes.size() && !failure) {
        // WriteFile takes a DWORD length, so the data goes in chunks of at most 1 GiB; a 3 GiB
        // string takes three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) failure = ::GetLastError();
        done += written;
    }
    // Only the first error is reported, so a failing close counts only when every write succeeded.
    if (!::CloseHandle(file) && !failure) failure = ::GetLastError();
    if (failure) CannotCreate(path, static_cast<int>(failure));
#else
    // The 0666 mode is further narrowed by the process umask.
    const int fd = ::open(UnicodeToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) CannotCreate(path, errno);
    std::size_t done = 0;
    int failure = 0;
    while (done < bytes.size() && !failure) {
        // write may take fewer bytes than asked, so the loop resumes at done until all are
        // written.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n >= 0) done += static_cast<std::size_t>(n);
        else if (errno != EINTR) failure = errno;
    }
    // A full disk may show only at close.
    if (::close(fd) != 0 && !failure && errno != EINTR) failure = errno;
    if (failure) CannotCreate(path, failure);
#endif
}

std::u16string ExecutablePath() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::u16string();
        // A result equal to the buffer size means the name was cut short, so the buffer doubles
        // (260, 520, 1040 and so on) and the call repeats.
        if (n < buffer.size()) return std::u16string(buffer.begin(), buffer.begin() + n);
        buffer.resize(buffer.size() * 2);
    }
#else
    std::error_code error;
    // /proc/self/exe is the link to the running program on Linux; when it cannot be read the
    // result is empty.
    const fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? std::u16string() : FromNativePath(path);
#endif
}

std::u16string ExtractFileDir(std::u16string_view path) {
    // On Windows a drive colon also ends the folder part, so "C:name" gives "C". A name right
    // after a leading slash, as in "/x", gives an empty string, not "/".
    std::size_t slash = path.find_last_of(
#ifdef _WIN32
        u"\\/:"
#else
        u"/"
#endif
    );
    return slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, slash));
}

std::vector<std::u16string> ListFiles(std::u16string_view folder) {
    std::vector<std::u16string> names;
    std::error_code error;
    fs::directory_iterator it(NativePath(folder), error), end;
    // An error, whether at opening or while stepping, ends the listing with the names found so
    // far.
    for (; !error && it != end; it.increment(error)) {
        std::error_code kind;
        // An entry whose kind cannot be read counts as not a regular file and is left out.
        if (it->is_regular_file(kind)) names.push_back(FromNativePath(it->path().filename()));
    }
    return names;
}

bool RemoveFile(std::u16string_view path) {
    std::error_code error;
    // fs::remove returns false when nothing was there, so a missing file gives false.
    return fs::remove(NativePath(path), error) && !error;
}

std::u16string UserDataFolder() {
#ifdef _WIN32
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (!local || !*local) local = _wgetenv(L"APPDATA");
    return local && *local ? FromNativePath(fs::path(local)) : std::u16string();
#else
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, and the default under HOME is used instead.
    if (data && *data == '/') return Utf8ToUnicode(data);
    const char* home = std::getenv("HOME");
    return home && *home ? Utf8ToUnicode(home) + u"/.local/share" : std::u16string();
#endif
}

} // namespace vantrelo
