// One open log file on the writer thread: writes lines, starts every file
// with its header line, rotates the file into numbered backups when it reaches
// its size limit and has finished files compressed into gzip backups.
//
// Only the log writer thread (log_writer.h) touches a WendleImpl, so nothing
// here locks. Files and directories are created owner-writable, group-readable
// and never world-readable, whatever the process umask.
//
// Names: the live file is the name given ("qel_media.txt"); backups are the
// base name, "_", the number and ".zip" when compressed (qel_media_1.zip,
// qel_media_2.zip, ...), or the file's own extension when not. A ".zip" backup
// holds gzip data (RFC 1952), not a zip archive.
#ifndef SUPPORT_COMMONLIB_LOGHELPER_WENDLE_IMPL_H
#define SUPPORT_COMMONLIB_LOGHELPER_WENDLE_IMPL_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/commonlib/loghelper/log_writer.h"

class WendleImpl {
 public:
  static constexpr int64_t kDefaultMaxSize = 5 * 1024 * 1024;

  // Resolves `path` (relative paths against the working directory) and
  // creates its directory. When the directory cannot be created the file
  // becomes "MyLog.txt" in "<cwd>/Log/". Opens nothing yet.
  explicit WendleImpl(const char* path);
  ~WendleImpl();
  WendleImpl(const WendleImpl&) = delete;
  WendleImpl& operator=(const WendleImpl&) = delete;

  // Moves to `path`: later lines go there, without a header line and with the
  // size count continuing. A path whose directory cannot be made, or with an
  // empty directory or file name, changes nothing.
  void SetLogPath(const char* path);
  // Size limit in KB (stored in bytes; 0 rotates before every line).
  void SetMaxLogSize(int32_t sizeKB);
  // Number of backups kept; negative counts are ignored.
  void SetBackupCount(int32_t count);
  void SetLogLevel(int32_t level) { level_ = level; }
  void SetCompressFunc(LogCompressFunc compress) { compress_ = compress; }
  void Flush();

  // Writes one finished line: starts the file (header) when it is not open,
  // otherwise rotates first when the size limit is reached.
  void WriteLine(const char* line, int32_t length);

  const std::string& Directory() const { return directory_; }
  const std::string& FileName() const { return fileName_; }
  int64_t MaxSize() const { return maxSize_; }
  int32_t BackupCount() const { return backupCount_; }

 private:
  bool FirstWriteFile();
  void WriteLogToFile(const char* line, int32_t length);
  void BackUpLogFileChecked();
  // Compresses `rawPath` into `zipPath` and removes the raw file: 0 done, 1
  // compression failed, -1 the raw file could not be removed.
  int32_t CompressFile(const std::string& rawPath, const std::string& zipPath);
  void CloseFile();

  bool firstWrite_ = true;
  std::string fileName_;
  std::string baseName_;
  std::string directory_;  // always ends with "/"
  FILE* file_ = nullptr;
  int32_t level_ = 3;
  int64_t maxSize_ = kDefaultMaxSize;
  int32_t backupCount_ = 1;
  LogCompressFunc compress_ = nullptr;
  int64_t currentSize_ = 0;
};

// Opens `path` for logging with the permissions of a log file (0640): "ab+"
// appends, "w" truncates. Null on failure. Any thread.
FILE* OpenLogFileStream(const std::string& path, bool truncate);

// Splits `path` into a directory ending with "/" and a file name, resolving
// relative paths against the working directory ("." parts skipped, ".."
// removing the last directory, "\" taken as "/"). False when the working
// directory cannot be read.
bool SplitLogPath(const std::string& path, std::string* directory, std::string* fileName);

// Creates `directory` and every missing parent (mode 0750). True when it
// exists afterwards.
bool MakeLogDirectory(const std::string& directory);

#endif  // SUPPORT_COMMONLIB_LOGHELPER_WENDLE_IMPL_H
