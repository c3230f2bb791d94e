// Files and folders.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "text/vel_format.h"
#include "text/vel_utils.h"
#include "tickora_version.h"

// The environment handed unchanged to the opener that OpenWithShell spawns.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// A file descriptor that closes itself.
class TFileHandle {
 public:
  // Takes ownership of fd; a negative value means no descriptor, which is never closed.
  explicit TFileHandle(int fd) : fd_(fd) {}
  ~TFileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Moving leaves the source at -1, so only the new handle closes the descriptor; OpenForReading
  // and CreateForWriting rely on this to return handles by value.
  TFileHandle(TFileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports whether the close (the last chance of a write error) succeeded.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    // fd_ is cleared first so the destructor never closes a second time; a handle holding nothing
    // counts as closed successfully.
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Throws EFOpenError with the system message rather than return an invalid handle, so callers need
// no validity check.
TFileHandle OpenForReading(const std::string& fileName) {
  TFileHandle handle(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (!handle.valid()) {
    throw EFOpenError(VelFormat("Cannot open file \"%s\". %s", {fileName, std::strerror(errno)}));
  }
  return handle;
}

TFileHandle CreateForWriting(const std::string& fileName) {
  // O_TRUNC empties an existing file as soon as it is opened; new files get mode 0644 less the
  // umask.
  TFileHandle handle(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!handle.valid()) {
    throw EFCreateError(
        VelFormat("Cannot create file \"%s\". %s", {fileName, std::strerror(errno)}));
  }
  return handle;
}

// Loops because write may take fewer bytes than asked; EINTR retries, and any other error or a
// zero count gives false.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads up to size bytes; -1 on failure.
ssize_t ReadSome(int fd, char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
}

// "*" matches any run of characters, "?" one character; ASCII letter case is ignored.
bool MatchesMask(std::string_view name, std::string_view mask) {
  // Matching with one backtrack point: starMask is the last '*' seen and starName the name
  // position it started at; on a mismatch that '*' absorbs one more character. Example: "a*c"
  // against "abbc": 'c' fails at 'b' twice, starName reaches 3, then 'c' matches.
  size_t n = 0, m = 0;
  size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || FoldCase(mask[m]) == FoldCase(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  // Trailing stars match the empty rest, so "abc*" matches "abc".
  while (m < mask.size() && mask[m] == '*')
    ++m;
  return m == mask.size();
}

// Appends '/' unless already there; an empty path becomes "/".
std::string WithDelimiter(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

}  // namespace

std::string ReadFileToString(const std::string& fileName) {
  TFileHandle handle = OpenForReading(fileName);
  std::string content;
  struct stat info {};
  // The size only sizes the reserve; reading goes on until end of file, so the result does not
  // depend on what fstat reports.
  if (::fstat(handle.get(), &info) == 0 && info.st_size > 0) {
    content.reserve(static_cast<size_t>(info.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ReadSome(handle.get(), buffer, sizeof buffer);
    // On a read error the result is an empty string, the same as for an empty file.
    if (n < 0) return {};
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

bool WriteStringToFile(const std::string& fileName, std::string_view data) {
  TFileHandle handle = CreateForWriting(fileName);
  const bool written = WriteAll(handle.get(), data);
  // written is taken before close, so close runs even after a failed write and a failing close
  // still makes the result false.
  return handle.close() && written;
}

bool CopyFileContents(const std::string& source, const std::string& dest) {
  std::error_code error;
  // The error_code overloads keep these checks from throwing; a missing source or a folder gives
  // false before dest is created.
  if (!fs::exists(source, error) || fs::is_directory(source, error)) return false;
  // Creating dest would empty source when both name the same file.
  if (fs::equivalent(source, dest, error)) return false;
  TFileHandle in = OpenForReading(source);
  TFileHandle out = CreateForWriting(dest);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ReadSome(in.get(), buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    if (!WriteAll(out.get(), std::string_view(buffer, static_cast<size_t>(n)))) return false;
  }
  // A read or write error returns false with dest already created and partly written; otherwise
  // the result is that of closing dest.
  return out.close();
}

bool DeleteFileSafe(const std::string& fileName) {
  struct stat info {};
  // lstat does not follow links, so a link to a folder is unlinked itself while a real folder is
  // refused.
  if (::lstat(fileName.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  return ::unlink(fileName.c_str()) == 0;
}

bool ForceFolder(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  // The is_directory check after create_directories confirms that the path now names a folder and
  // not a file.
  fs::create_directories(path, error);
  if (error) return false;
  return fs::is_directory(path, error);
}

bool DeleteFolder(const std::string& path, bool recursive) {
  bool allGone = true;
  std::error_code error;
  fs::directory_iterator it(path, error);
  if (error) return false;
  // increment reports its failure through error, which is cleared only after each entry, so a
  // failed step is still seen after the loop.
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    const fs::directory_entry& entry = *it;
    // symlink_status: a link to a folder is removed as a link, its target stays untouched.
    const bool isFolder = fs::is_directory(entry.symlink_status(error));
    if (isFolder) {
      if (recursive) {
        if (!DeleteFolder(entry.path().string(), true)) allGone = false;
      } else if (!fs::remove(entry.path(), error) || error) {
        allGone = false;  // not empty
      }
    } else if (::unlink(entry.path().c_str()) != 0) {
      allGone = false;
    }
    error.clear();
  }
  if (error) allGone = false;
  ::rmdir(path.c_str());
  return allGone;
}

void FindFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list) {
  // "*.*" means every name, also names without a dot.
  const std::string effectiveMask = mask == "*.*" ? "*" : mask;
  const std::string prefix = WithDelimiter(folder);
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Names are matched first; folders are then left out, and only plain files and other entries
    // get the folder prefix.
    if (!MatchesMask(name, effectiveMask) || it->is_directory(error)) continue;
    list.push_back(prefix + name);
  }
}

std::string GetTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to "/tmp"; the result always ends in '/'.
  return WithDelimiter(tmp && *tmp ? tmp : "/tmp");
}

bool OpenWithShell(const std::string& fileName) {
  std::string program = "xdg-open";
  // argv needs non-const char*, so program is a local, writable copy of the name; the file name is
  // one argument with no shell in between.
  char* const argv[] = {program.data(), const_cast<char*>(fileName.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH; a nonzero result means the opener did not start.
  if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // The opener may run as long as the opened program; reap it without waiting here.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

std::string FileVersionText(bool fourParts) {
  return VelFormat(fourParts ? "%d.%d.%d.%d" : "%d.%d.%d build %d",
                   {TICKORA_VERSION_MAJOR, TICKORA_VERSION_MINOR, TICKORA_VERSION_RELEASE,
                    TICKORA_VERSION_BUILD});
}
