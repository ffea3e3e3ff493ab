#pragma once

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>

// A regular file mapped whole into memory, with a hold on the file itself: unmapped and let go of
// once the last holder lets go.
class FileMapping {
 public:
  virtual ~FileMapping() = default;
  // Whether the file is still as it was when it was mapped: not written to, cut short or grown
  // since. The mapped bytes are the file's own, so a file that changed may have been sent changed.
  [[nodiscard]] virtual bool unchanged() const = 0;
};

// A regular file mapped whole into memory and brought into it before use: the file's own cached
// pages, with no copy into fresh memory, which on a virtual machine can cost more than the whole
// send. The program hands these bytes to system calls only and never reads them itself: a file
// cut short after it was mapped then makes the system call fail, where a read by the program
// would kill it.
struct MappedFile {
  QByteArray bytes;                            // a view of the mapping, valid while it is held
  std::shared_ptr<const FileMapping> mapping;  // never null
};

// Maps the open file `descriptor` whole, bringing it into memory in steps, and asks `wanted`
// between steps, stopping when it says no. Nothing is mapped (the file is then to be read
// instead) when it is not a regular file, is empty, is larger than the machine's memory, cannot
// be mapped, changed meanwhile, or when this system cannot map files this way.
[[nodiscard]] std::optional<MappedFile> mapWholeFile(int descriptor,
                                                     const std::function<bool()>& wanted);
