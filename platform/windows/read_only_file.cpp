#include "read_only_file.h"

#include "failure.h"

#include <QDir>
#include <windows.h>

namespace {
HANDLE handleOf(qintptr handle) { return reinterpret_cast<HANDLE>(handle); }

[[noreturn]] void failOpening(const QString& path, DWORD error) {
  const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  fail("cannot open", QDir::toNativeSeparators(path), qt_error_string(int(error)),
       missing ? FailureKind::Missing : FailureKind::Unreadable);
}
}  // namespace

// Shared for deleting too, so that an upload can replace the file by another of its name while
// it is read, as it can on Linux.
ReadOnlyFile::ReadOnlyFile(const QString& path)
    : _handle(reinterpret_cast<qintptr>(
          CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                      GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr))) {
  // A folder is not opened without asking for it: its refusal is that of any unreadable file.
  if (handleOf(_handle) == INVALID_HANDLE_VALUE)
    failOpening(path, GetLastError());
  _opened = _stamp();
}

ReadOnlyFile::~ReadOnlyFile() { CloseHandle(handleOf(_handle)); }

qint64 ReadOnlyFile::read(char* into, qint64 capacity) {
  qint64 filled = 0;
  while (filled < capacity) {
    const DWORD step = DWORD(qMin<qint64>(capacity - filled, 1 << 30));
    DWORD count = 0;
    if (!ReadFile(handleOf(_handle), into + filled, step, &count, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE)  // a pipe whose writer is gone: its end
        break;
      fail(
          {FailureKind::Unreadable, QStringLiteral("cannot read: ") + qt_error_string(int(error))});
    }
    if (count == 0)
      break;
    filled += count;
  }
  return filled;
}

// Asked of the open handle, never of the path: an upload that renames another file over the name,
// or sets this one aside and deletes it, leaves this file's identity, size and last write as they
// were (its link count and change time move, and are not asked).
std::optional<ReadOnlyFile::Stamp> ReadOnlyFile::_stamp() const {
  BY_HANDLE_FILE_INFORMATION state{};
  if (GetFileType(handleOf(_handle)) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handleOf(_handle), &state))
    return std::nullopt;
  const auto wide = [](DWORD high, DWORD low) { return (quint64(high) << 32) | low; };
  return Stamp{
      state.dwVolumeSerialNumber, wide(state.nFileIndexHigh, state.nFileIndexLow),
      qint64(wide(state.nFileSizeHigh, state.nFileSizeLow)),
      qint64(wide(state.ftLastWriteTime.dwHighDateTime, state.ftLastWriteTime.dwLowDateTime))};
}
