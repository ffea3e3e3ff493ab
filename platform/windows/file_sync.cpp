#include "file_sync.h"

#include "failure.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
#include <io.h>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace {
// Windows 10 1607's rename class. mingw-w64 declares it only for a _WIN32_WINNT that no build
// sets.
constexpr auto fileRenameInfoEx = FILE_INFO_BY_HANDLE_CLASS(22);

// What a file set aside while it is replaced is called: a dot, its own name, a random number in
// hex and this ending, so that no scan lists it and the next start knows whose it was.
constexpr QLatin1StringView asideEnding(".replaced");

// Paths in failures are shown as the system writes them, with one kind of separator.
QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

std::wstring nativePath(const QString& path) {
  return QDir::toNativeSeparators(path).toStdWString();
}

// A file opened only to be renamed or deleted, shared with every other holder; a link is opened
// itself, never followed.
class RenameHandle {
 public:
  explicit RenameHandle(const QString& path)
      : _handle(CreateFileW(nativePath(path).c_str(), DELETE | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)),
        _error(_handle == INVALID_HANDLE_VALUE ? GetLastError() : DWORD(ERROR_SUCCESS)) {}
  ~RenameHandle() {
    if (_handle != INVALID_HANDLE_VALUE)
      CloseHandle(_handle);
  }
  RenameHandle(const RenameHandle&) = delete;
  RenameHandle& operator=(const RenameHandle&) = delete;

  // Why it could not be opened; ERROR_SUCCESS when it is open.
  [[nodiscard]] DWORD openError() const { return _error; }

  // Gives the file the name `to`, by the rename `kind` with `flags`: ERROR_SUCCESS, or why not.
  [[nodiscard]] DWORD renameTo(const QString& to, FILE_INFO_BY_HANDLE_CLASS kind,
                               DWORD flags) const {
    const std::wstring name = nativePath(to);
    const DWORD nameBytes = DWORD(name.size() * sizeof(wchar_t));
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = flags;  // shares its place with the older rename's ReplaceIfExists
    info->RootDirectory = nullptr;
    info->FileNameLength = nameBytes;
    std::memcpy(info->FileName, name.c_str(), nameBytes);
    return SetFileInformationByHandle(_handle, kind, info, DWORD(buffer.size())) ? ERROR_SUCCESS
                                                                                 : GetLastError();
  }

  // The file goes once its last holder closes it.
  void deleteOnClose() const {
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(_handle, FileDispositionInfo, &gone, sizeof gone);
  }

 private:
  HANDLE _handle;
  DWORD _error;
};

// Errors with which a system or a file system says that it has no POSIX rename.
bool isNotOffered(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// The POSIX rename of Windows 10 1607 and later (NTFS): `to` is replaced in one step even while
// it is held open shared for deleting; its holder reads on from the old file, now nameless.
DWORD renameInOneStep(const QString& from, const QString& to) {
  const RenameHandle source(from);
  if (source.openError() != ERROR_SUCCESS)
    return source.openError();
  return source.renameTo(to, fileRenameInfoEx,
                         FILE_RENAME_FLAG_POSIX_SEMANTICS | FILE_RENAME_FLAG_REPLACE_IF_EXISTS);
}

QString asideNameFor(const QString& to) {
  const QFileInfo target(to);
  return target.path() + QStringLiteral("/.") + target.fileName() + u'.' +
         QString::number(QRandomGenerator::global()->generate64(), 16) + asideEnding;
}

// The name whose file `name` is, when it is one that asideNameFor() makes.
std::optional<QString> targetOfAside(const QString& name) {
  if (!name.startsWith(u'.') || !name.endsWith(asideEnding))
    return std::nullopt;
  const QStringView inner = QStringView(name).sliced(1).chopped(asideEnding.size());
  const qsizetype dot = inner.lastIndexOf(u'.');
  const QStringView random = inner.sliced(dot + 1);
  const bool isRandom = dot > 0 && !random.isEmpty() && random.size() <= 16 &&
                        std::all_of(random.begin(), random.end(), [](QChar c) {
                          return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
                        });
  if (!isRandom)
    return std::nullopt;
  return inner.first(dot).toString();
}

// `to` held open shared for deleting, where no rename replaces it while it is: it steps aside
// under a hidden name and is deleted, to go once its last holder closes it, and `from` takes its
// name. Should `from` not take it, `to` gets it back. A power cut between the two renames leaves
// the old file aside and the name free, for finishInterruptedReplaces().
DWORD replaceHeld(const QString& from, const QString& to) {
  const RenameHandle old(to);
  if (old.openError() != ERROR_SUCCESS)
    return old.openError();  // a holder that does not share deleting: a sharing violation
  if (const DWORD error = old.renameTo(asideNameFor(to), FileRenameInfo, 0))
    return error;
  if (!MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    (void)old.renameTo(to, FileRenameInfo, 0);
    return error;
  }
  old.deleteOnClose();  // should it fail, the next start removes it
  return ERROR_SUCCESS;
}

// One attempt: ERROR_SUCCESS, or why not.
DWORD replaceOnce(const QString& from, const QString& to) {
  DWORD error = renameInOneStep(from, to);
  if (isNotOffered(error))
    error = MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                ? DWORD(ERROR_SUCCESS)
                : GetLastError();
  if (error != ERROR_ACCESS_DENIED)
    return error;
  // Refused: `to` may be held open. A folder or a read-only file there is refused as it is.
  const DWORD attributes = GetFileAttributesW(nativePath(to).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
    return error;
  return replaceHeld(from, to);
}
}  // namespace

void syncFile(QFileDevice& file) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
  if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
    fail("cannot sync", shown(file.fileName()), qt_error_string(int(GetLastError())));
}

void syncFolder(const QString&) {}

void replaceFile(const QString& from, const QString& to) {
  for (int attempt = 1;; ++attempt) {
    const DWORD error = replaceOnce(from, to);
    if (error == ERROR_SUCCESS)
      return;
    const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    if ((!held && error != ERROR_ACCESS_DENIED) || attempt == 20)
      fail("cannot replace", shown(to), qt_error_string(int(error)),
           held ? FailureKind::InUse : FailureKind::Other);
    Sleep(50);
  }
}

void finishInterruptedReplaces(const QString& folder) {
  const QStringList asides = QDir(folder).entryList(
      {u'*' + asideEnding}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
  for (const QString& name : asides) {
    const std::optional<QString> target = targetOfAside(name);
    if (!target)
      continue;
    const std::wstring aside = nativePath(folder + u'/' + name);
    const std::wstring path = nativePath(folder + u'/' + *target);
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
      DeleteFileW(aside.c_str());
    else
      MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
  }
}
