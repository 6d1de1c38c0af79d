// Private temporary copies: a folder per copy made by mkdtemp and a file created with O_EXCL and
// O_NOFOLLOW, so a name planted in the shared temporary directory can neither receive nor redirect
// the plaintext.

#include "store/KbPrivateCopy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <signal.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Makes a plaintext file that lives as long as one object, and clears away what ended processes
// left. create sweeps the temporary directory once per process, then builds folder and file and
// stores their paths only when both exist; finish closes the stream; remove, which the destructor,
// move assignment and create also run, deletes both. The sweep reads the process id from the
// folder name, so the pattern in create and the parser ProcessOfCopyFolder must change together.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The process id in a copy folder's name "tovix-<what>-<pid>-XXXXXX", or 0 for any other name.
pid_t ProcessOfCopyFolder(const std::string& name)
{
    constexpr std::size_t kRandomPart = 7; // "-" and the six characters of mkdtemp
    if (name.rfind("tovix-", 0) != 0 || name.size() < 6 + kRandomPart + 2 || name[name.size() - kRandomPart] != '-') {
        return 0;
    }
    // A name ending in "-blob-4711-Ab3dE9" loses its last seven characters here; what follows the
    // last remaining dash is then "4711".
    const std::string head = name.substr(0, name.size() - kRandomPart);
    const std::size_t dash = head.find_last_of('-');
    const std::string digits = head.substr(dash + 1);
    // At most nine digits keep the value within 32 bits, so neither stol nor the cast can
    // overflow.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return static_cast<pid_t>(std::stol(digits));
}

} // namespace

void KbPrivateCopy::removeRemainsOfEndedProcesses(const std::string& folder)
{
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
        const pid_t owner = ProcessOfCopyFolder(entry.path().filename().string());
        struct stat facts = {};
        // The order counts: kill must not see 0, which would address the own process group, and
        // errno means something only after kill has failed. Only ESRCH proves the owner gone;
        // EPERM means that it still runs. lstat keeps a link from passing as a folder.
        if (owner <= 0 || owner == getpid() || lstat(entry.path().c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode) ||
            facts.st_uid != getuid() || kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

KbPrivateCopy::~KbPrivateCopy()
{
    remove();
}

KbPrivateCopy::KbPrivateCopy(KbPrivateCopy&& other) noexcept
    : folderPath(std::exchange(other.folderPath, {})), filePath(std::exchange(other.filePath, {})),
      stream(std::move(other.stream))
{
}

KbPrivateCopy& KbPrivateCopy::operator=(KbPrivateCopy&& other) noexcept
{
    // Without this test a self-assignment would delete the very copy it is meant to keep.
    if (this != &other) {
        remove();
        folderPath = std::exchange(other.folderPath, {});
        filePath = std::exchange(other.filePath, {});
        stream = std::move(other.stream);
    }
    return *this;
}

void KbPrivateCopy::create(const std::string& prefix, const std::string& fileName)
{
    remove();
    if (!IsPlainFileName(fileName) || prefix.find('/') != std::string::npos) {
        throw std::runtime_error("Ungültiger Dateiname: " + fileName);
    }
    std::error_code failure;
    const std::filesystem::path base = std::filesystem::temp_directory_path(failure);
    if (failure) {
        throw std::runtime_error("Kein Ordner für temporäre Dateien: " + failure.message());
    }
    static std::once_flag swept;
    std::call_once(swept, [&] { removeRemainsOfEndedProcesses(base.string()); });
    std::string pattern = (base / (prefix + std::to_string(getpid()) + "-XXXXXX")).string();
    // mkdtemp writes the chosen characters into its argument, so it needs a writable,
    // null-terminated buffer; `pattern` stays intact for the error text.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        throw std::runtime_error("Temporärer Ordner nicht angelegt: " + pattern + ": " + std::strerror(errno));
    }
    const std::string folder = buffer.data();
    const std::string file = folder + "/" + fileName;
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        rmdir(folder.c_str());
        throw std::runtime_error("nicht schreibbar: " + file);
    }
    std::FILE* opened = fdopen(fd, "wb");
    if (!opened) {
        // After a failed fdopen the descriptor is still ours to close, and remove could not help,
        // since the members are not set yet.
        close(fd);
        unlink(file.c_str());
        rmdir(folder.c_str());
        throw std::runtime_error("nicht schreibbar: " + file);
    }
    stream.reset(opened);
    folderPath = folder;
    filePath = file;
}

void KbPrivateCopy::finish()
{
    // fclose gives up the stream even when it fails, so ownership is released first to prevent a
    // second close. A repeated call finds null and does nothing.
    std::FILE* open = stream.release();
    if (open && std::fclose(open) != 0) {
        throw std::runtime_error("Schreibfehler: " + filePath);
    }
}

void KbPrivateCopy::remove()
{
    stream.reset();
    if (!filePath.empty()) {
        unlink(filePath.c_str());
        filePath.clear();
    }
    if (!folderPath.empty()) {
        // A program that opened the copy may have left files of its own beside it.
        std::error_code ignored;
        std::filesystem::remove_all(folderPath, ignored);
        folderPath.clear();
    }
}
