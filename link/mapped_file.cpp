#include "mapped_file.h"

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The file is brought into memory in steps of this size, so that a load nobody waits for any
// more stops soon.
constexpr off_t populateStepBytes = 32 << 20;

std::optional<off_t> regularFileSize(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  return status.st_size;
}

// A file larger than the machine's memory could never be held in it whole.
bool fitsInMemory(off_t size) {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 && size / pageSize < pages;
}

// Faults the mapping's pages in without touching them from the program: a page beyond the
// file's end, once it has been cut short, is an error here rather than a fatal signal.
bool populate(char* begin, off_t size, const std::function<bool()>& wanted) {
  for (off_t done = 0; done < size;) {
    if (!wanted())
      return false;
    const off_t step = qMin(size - done, populateStepBytes);
    if (::madvise(begin + done, size_t(step), MADV_POPULATE_READ) != 0) {
      if (errno == EINTR || errno == EAGAIN)
        continue;
      return false;  // cut short (EFAULT), out of memory, or a kernel without it (EINVAL)
    }
    done += step;
  }
  return true;
}
}  // namespace

std::optional<MappedFile> mapWholeFile(int descriptor, const std::function<bool()>& wanted) {
  const std::optional<off_t> size = regularFileSize(descriptor);
  if (!size || *size == 0 || !fitsInMemory(*size))
    return std::nullopt;
  void* const address = ::mmap(nullptr, size_t(*size), PROT_READ, MAP_PRIVATE, descriptor, 0);
  if (address == MAP_FAILED)
    return std::nullopt;
  std::shared_ptr<const void> mapping(address, [length = size_t(*size)](const void* mapped) {
    ::munmap(const_cast<void*>(mapped), length);
  });
  char* const bytes = static_cast<char*>(address);
  // A file that grew or shrank while it was brought in is read instead, to its end as it is then.
  if (!populate(bytes, *size, wanted) || regularFileSize(descriptor) != size)
    return std::nullopt;
  return MappedFile{QByteArray::fromRawData(bytes, qsizetype(*size)), std::move(mapping)};
}

#else

// Elsewhere the file is read.
std::optional<MappedFile> mapWholeFile(int, const std::function<bool()>&) { return std::nullopt; }

#endif
