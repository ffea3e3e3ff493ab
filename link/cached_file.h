#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

// A regular file held open whose pages were all brought into the page cache: it is sent from
// there a block at a time, so the program never holds the whole file in memory of its own.
// Closed once the last holder lets go.
class CachedFile {
 public:
  virtual ~CachedFile() = default;
  [[nodiscard]] virtual int descriptor() const = 0;
  // The size it had when it was brought in: what is to be sent.
  [[nodiscard]] virtual qint64 size() const = 0;
  // Whether the file is still as it was when it was brought in: not written to, cut short or
  // grown since. Its bytes go out from its own pages, so a file that changed may have gone out
  // changed.
  [[nodiscard]] virtual bool unchanged() const = 0;
};

// Brings the whole of the open file `descriptor` into the page cache, in steps, asking `wanted`
// between steps and stopping when it says no, and holds it open on a descriptor of its own.
// Nothing (the file is then to be read instead) when it is not a regular file, is empty, could
// not be brought in whole, changed meanwhile, or when this system cannot send from the page cache.
[[nodiscard]] std::shared_ptr<const CachedFile> cacheWholeFile(int descriptor,
                                                               const std::function<bool()>& wanted);
