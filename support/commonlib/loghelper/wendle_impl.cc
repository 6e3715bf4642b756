// Log file writing, rotation into numbered backups and their compression.
#include "support/commonlib/loghelper/wendle_impl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "support/commonlib/loghelper/log_assister.h"
#include "support/msg/qarn_os.h"
#include "support/securec/securec.h"

namespace {

// Resolves a log path, appends lines to that file and shifts it through numbered backups once it
// is big enough. Constructing a WendleImpl settles the names and makes the directory; the first
// WriteLine opens the file and writes the header through FirstWriteFile, and later ones let
// BackUpLogFileChecked look at currentSize_ before the line goes out. Rotation closes the file,
// moves the backups, empties the live name and sets firstWrite_ again, so the same opening path
// serves the new file. Lines, headers and rotation reports share WriteLogToFile, which keeps
// currentSize_.
constexpr mode_t kLogFileMode = 0640;
constexpr mode_t kLogDirMode = 0750;
constexpr size_t kHeaderSize = 260;
// Longest backup number read from a file name; longer digit runs are not ours.
constexpr size_t kMaxBackupDigits = 9;

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string WorkingDirectory() {
  char buf[4096];
  if (QARN_GetCwd(buf, static_cast<int32_t>(sizeof(buf))) == nullptr) return std::string();
  return buf;
}

std::string ErrorText(int err) {
  char buf[128] = {0};
  if (QARN_StrError(buf, sizeof(buf), err) != 0) return "unknown error";
  return buf;
}

void AppendError(std::string* out, const char* lead, int err) {
  out->append(lead);
  out->append("errno:");
  out->append(std::to_string(err));
  out->append(", msg:");
  out->append(ErrorText(err));
  out->append("; ");
}

// The backup number of directory entry `name` for the live file `fileName`
// with base `base`: 0 for the live file, n >= 1 for "<base>_<n>[.ext]", -1 for
// anything else.
int64_t BackupNumber(const std::string& name, const std::string& fileName,
                     const std::string& base) {
  if (name == fileName) return 0;
  if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 ||
      name[base.size()] != '_') {
    return -1;
  }
  const std::string rest = name.substr(base.size() + 1);
  const size_t dot = rest.rfind('.');
  const std::string digits = dot == std::string::npos ? rest : rest.substr(0, dot);
  if (digits.empty() || digits.size() > kMaxBackupDigits) return -1;
  int64_t n = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return -1;
    n = n * 10 + (ch - '0');
  }
  // Number 0 is refused because 0 already means the live file, so "qel_media_0.txt" is left alone.
  return n >= 1 ? n : -1;
}

}  // namespace

FILE* OpenLogFileStream(const std::string& path, bool truncate) {
  const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
  const int fd = QARN_Open(path.c_str(), flags, kLogFileMode);
  if (fd < 0) return nullptr;
  // A file left by an older build may be readable by others; log files never are.
  struct stat st;
  // Masking with 07777 drops the file type bits. A 0644 file leaves 0004 and is cut to 0640, while
  // 0600 leaves nothing and stays, since bits are only taken away.
  if (fstat(fd, &st) == 0 && (st.st_mode & 07777 & ~kLogFileMode) != 0) {
    (void)fchmod(fd, st.st_mode & kLogFileMode);
  }
  // fdopen does not truncate, even with "w"; O_TRUNC above has done that. Once it succeeds the
  // stream owns fd, so fd is closed by hand only when fdopen fails.
  FILE* f = fdopen(fd, truncate ? "w" : "a+");
  if (f == nullptr) (void)QARN_Close(fd);
  return f;
}

bool SplitLogPath(const std::string& path, std::string* directory, std::string* fileName) {
  std::string p = path;
  for (char& ch : p) {
    if (ch == '\\') ch = '/';
  }
  const size_t slash = p.rfind('/');
  if (!p.empty() && p[0] == '/') {
    *directory = p.substr(0, slash + 1);
    *fileName = p.substr(slash + 1);
    return true;
  }
  const std::string cwd = WorkingDirectory();
  if (cwd.empty()) return false;
  std::vector<std::string> parts;
  const std::string relDir = slash == std::string::npos ? std::string() : p.substr(0, slash);
  size_t start = 0;
  // With "/opt/app" as working directory, "../logs/./a.txt" joins to "/opt/app/../logs/."; "app"
  // is popped again and the result is "/opt/logs/" and "a.txt".
  const std::string joined = cwd + "/" + relDir;
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string dir = "/";
  for (const std::string& part : parts) dir += part + "/";
  *directory = dir;
  *fileName = slash == std::string::npos ? p : p.substr(slash + 1);
  return true;
}

bool MakeLogDirectory(const std::string& directory) {
  if (directory.empty()) return false;
  for (size_t pos = directory.find('/', 1); pos != std::string::npos;
       pos = directory.find('/', pos + 1)) {
    const std::string prefix = directory.substr(0, pos);
    if (QARN_FileExists(prefix.c_str()) == 0) (void)QARN_Mkdir(prefix.c_str(), kLogDirMode);
  }
  if (QARN_FileExists(directory.c_str()) == 0) (void)QARN_Mkdir(directory.c_str(), kLogDirMode);
  struct stat st;
  // The mkdir results are ignored and this check decides, so a directory another process made
  // meanwhile counts and a plain file of that name does not.
  return stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

WendleImpl::WendleImpl(const char* path) {
  std::string dir;
  std::string name;
  if (path != nullptr && SplitLogPath(path, &dir, &name) && MakeLogDirectory(dir)) {
    directory_ = dir;
    fileName_ = name;
    return;
  }
  directory_ = WorkingDirectory() + "/Log/";
  (void)MakeLogDirectory(directory_);
  fileName_ = "MyLog.txt";
}

WendleImpl::~WendleImpl() { CloseFile(); }

void WendleImpl::CloseFile() {
  if (file_ != nullptr) {
    (void)QARN_Fclose(file_);
    file_ = nullptr;
  }
}

void WendleImpl::SetLogPath(const char* path) {
  if (path == nullptr || path[0] == '\0') return;
  std::string dir;
  std::string name;
  if (!SplitLogPath(path, &dir, &name) || !MakeLogDirectory(dir)) return;
  // Everything that can refuse the path comes before CloseFile, so a refused path leaves the
  // current file open and in use.
  if (dir.empty() || name.empty()) return;
  CloseFile();
  directory_ = dir;
  fileName_ = name;
  // An open stream sends the next WriteLine past FirstWriteFile, which is why no header appears.
  file_ = OpenLogFileStream(directory_ + fileName_, false);
}

// Widened before multiplying: 4,000,000 KB is 4,096,000,000 bytes, more than an int32_t holds.
void WendleImpl::SetMaxLogSize(int32_t sizeKB) { maxSize_ = static_cast<int64_t>(sizeKB) * 1024; }

void WendleImpl::SetBackupCount(int32_t count) {
  if (count >= 0) backupCount_ = count;
}

void WendleImpl::Flush() {
  if (file_ != nullptr) (void)QARN_Fflush(file_);
}

void WendleImpl::WriteLine(const char* line, int32_t length) {
  // The size is checked before the write, so a file may pass its limit by one line: with a limit
  // of 1024 and 1000 bytes counted, a 100-byte line still goes in and the next line rotates.
  if (file_ != nullptr) {
    BackUpLogFileChecked();
  } else {
    (void)FirstWriteFile();
  }
  WriteLogToFile(line, length);
}

bool WendleImpl::FirstWriteFile() {
  if (!firstWrite_) return false;
  // Cleared before trying to open, so a failing open is not repeated for every line; with file_
  // still null, WriteLogToFile drops them.
  firstWrite_ = false;
  if (file_ == nullptr) {
    file_ = OpenLogFileStream(directory_ + fileName_, false);
    if (file_ == nullptr) {
      fileName_ = "MyLog.txt";
      file_ = OpenLogFileStream(directory_ + fileName_, false);
      if (file_ == nullptr) return false;
    }
  }
  char header[kHeaderSize];
  const int n = sprintf_s(header, sizeof(header), "Wendle(v3.0) %s%s P:%llX\r\n", "Begin Time:",
                          GetLocalTimeString(), static_cast<unsigned long long>(getpid()));
  if (n > 0) WriteLogToFile(header, n);
  return true;
}

void WendleImpl::WriteLogToFile(const char* line, int32_t length) {
  if (file_ == nullptr || length <= 0) return;
  (void)QARN_Fwrite(line, 1, static_cast<uint32_t>(length), file_);
  (void)QARN_Fflush(file_);
  // A count of 0 means not measured yet. The end position includes what an appended file already
  // held: 3000 old bytes and a 100-byte line give 3100, and later lines just add their length.
  if (currentSize_ == 0) {
    (void)QARN_Fseek(file_, 0, SEEK_END);
    const long size = QARN_Ftell(file_);
    currentSize_ = size > 0 ? size : 0;
  } else {
    currentSize_ += length;
  }
}

void WendleImpl::BackUpLogFileChecked() {
  if (currentSize_ < maxSize_) return;
  currentSize_ = 0;
  // Closed before any rename, because an open stream would keep writing to the renamed file.
  CloseFile();

  const size_t dot = fileName_.rfind('.');
  baseName_ = dot == std::string::npos ? fileName_ : fileName_.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : fileName_.substr(dot);

  // Backups that move up, by number (0 is the live file).
  std::map<int64_t, std::string> slots;
  DIR* dir = QARN_OpenDir(directory_.c_str());
  if (dir != nullptr) {
    struct dirent entry;
    struct dirent* result = nullptr;
    while (QARN_ReadDir(dir, &entry, &result) == 0 && result != nullptr) {
      const std::string name = result->d_name;
      const int64_t n = BackupNumber(name, fileName_, baseName_);
      if (n < 0 || n > backupCount_) continue;
      // The highest number has no slot to move to. With a count of 2, _2 goes, _1 becomes _2 and
      // the live file _1; with 0 the live file itself matches and is removed.
      if (n == backupCount_) {
        (void)QARN_Remove((directory_ + name).c_str());
      } else {
        slots[n] = name;
      }
    }
    (void)QARN_CloseDir(dir);
  }

  std::string report = "Rename result==> ";
  // Highest number first, so each target name is free before the next file moves into it.
  for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
    const int64_t n = it->first;
    const std::string& oldName = it->second;
    const size_t oldDot = oldName.rfind('.');
    const std::string oldExt = oldDot == std::string::npos ? std::string() : oldName.substr(oldDot);
    const std::string number = std::to_string(n + 1);
    const std::string newName = baseName_ + "_" + number + (n == 0 ? ext : oldExt);
    const std::string zipName = baseName_ + "_" + number + ".zip";
    const std::string oldPath = directory_ + oldName;

    bool ok;
    std::string target;
    if (n > 0 && compress_ != nullptr) {
      if (oldDot == std::string::npos) continue;
      // A raw backup, such as one whose compression failed earlier, is compressed as it moves up;
      // a finished .zip is only renamed.
      if (EndsWith(oldName, ".txt")) {
        ok = CompressFile(oldPath, directory_ + zipName) == 0;
      } else if (EndsWith(oldName, ".zip")) {
        ok = QARN_Rename(oldPath.c_str(), (directory_ + zipName).c_str()) == 0;
      } else {
        continue;
      }
      target = zipName;
    } else {
      ok = QARN_Rename(oldPath.c_str(), (directory_ + newName).c_str()) == 0;
      target = newName;
    }
    // Read at once, before the string work below can change errno.
    const int err = ok ? 0 : QARN_GetErrno();
    report += "oldName:[" + oldName + "], newName:[" + target + "]; ";
    if (!ok) {
      AppendError(&report, "", err);
      if (QARN_CopyFile(oldPath.c_str(), (directory_ + newName).c_str()) != 0) {
        AppendError(&report, " CopyFile Error. , ", QARN_GetErrno());
      }
    }
    // The live file is compressed from its new name; when that fails, the raw _1 file stays as the
    // backup.
    if (n == 0 && compress_ != nullptr) {
      const bool zipped = CompressFile(directory_ + newName, directory_ + zipName) == 0;
      const int zipErr = zipped ? 0 : QARN_GetErrno();
      report += "oldName:[" + newName + "], newName:[" + zipName + "]; ";
      if (!zipped) AppendError(&report, "", zipErr);
    }
  }

  FILE* fresh = OpenLogFileStream(directory_ + fileName_, true);
  if (fresh != nullptr) (void)QARN_Fclose(fresh);
  firstWrite_ = true;
  (void)FirstWriteFile();
  report += "\r\n";
  // Not WriteLine: with a limit of 0 that would rotate again from inside the rotation, without
  // end.
  WriteLogToFile(report.data(), static_cast<int32_t>(report.size()));
}

int32_t WendleImpl::CompressFile(const std::string& rawPath, const std::string& zipPath) {
  if (compress_ == nullptr ||
      !compress_(rawPath.c_str(), zipPath.c_str(), fileName_.c_str())) {
    return 1;
  }
  return QARN_Remove(rawPath.c_str()) == 0 ? 0 : -1;
}
