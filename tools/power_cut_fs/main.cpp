// A file system for the tests that loses power on command: it keeps everything in memory and
// remembers, beside what was written, what the disk would hold after a power cut: a file's bytes
// as of its last fsync, a folder's entries as of its last fsync. Looking up /.power-cut in the
// mount cuts the power: every file and every folder falls back to what was synced, and what no
// synced folder names is gone. Runs in the foreground, single-threaded, with the kernel's caches
// off, so that a read after the cut sees what is left.
// Usage: vem-power-cut-fs MOUNTPOINT
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Named, so that the operations do not clash with the system calls of the same names.
namespace disk {

// One type serves files, folders and symbolic links; the type bits of `mode` decide which fields
// count. Live entries, synced entries and open handles share the same node, so a file taken out of
// `entries` lives on while a synced folder or a handle still holds it.
struct Node {
  explicit Node(mode_t m) : mode(m) {}
  [[nodiscard]] bool isFolder() const { return S_ISDIR(mode); }

  mode_t mode;
  timespec changed{};
  std::string bytes;                                           // a file's, as written
  // Empty until the first fsync: a new file whose folder was synced, but not the file itself,
  // comes back from a cut with no bytes.
  std::string syncedBytes;                                     // as of its last fsync
  std::map<std::string, std::shared_ptr<Node>> entries;        // a folder's, as they are
  std::map<std::string, std::shared_ptr<Node>> syncedEntries;  // as of its last fsync
};

// Compared with the whole path, so only a lookup at the top of the mount cuts the power.
constexpr const char* powerCutName = "/.power-cut";

std::shared_ptr<Node> root;
std::map<uint64_t, std::shared_ptr<Node>> openFiles;  // a node stays while open, as on a disk
uint64_t nextHandle = 1;

void touch(Node& node) { clock_gettime(CLOCK_REALTIME, &node.changed); }

// The folder's entries and its files' bytes fall back to what was synced, all the way down.
void cutPower(Node& folder) {
  // Restored before the walk, so that the walk visits what survives. Names removed since the last
  // sync return here: after an unsynced rename of `a.part` to `a`, the folder holds `a.part`
  // again.
  folder.entries = folder.syncedEntries;
  for (auto& [name, node] : folder.entries) {
    if (node->isFolder())
      cutPower(*node);
    else
      node->bytes = node->syncedBytes;
  }
}

// Empty parts are dropped: "/a//b/" gives "a" and "b", and "/" gives nothing. The end of the
// string counts as a separator, so the last part is kept before the return.
std::vector<std::string> components(const char* path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* at = path;; ++at) {
    if (*at == '/' || *at == '\0') {
      if (!part.empty())
        parts.push_back(part);
      part.clear();
      if (*at == '\0')
        return parts;
    } else {
      part += *at;
    }
  }
}

// Walks the live entries from the root; "/" has no parts and gives the root itself. Null when a
// part is missing or when something other than a folder stands in the middle of the path.
std::shared_ptr<Node> find(const char* path) {
  std::shared_ptr<Node> node = root;
  for (const std::string& part : components(path)) {
    if (!node->isFolder())
      return nullptr;
    const auto entry = node->entries.find(part);
    if (entry == node->entries.end())
      return nullptr;
    node = entry->second;
  }
  return node;
}

// The folder that holds `path`, and the last name in it; no folder when it does not exist.
std::pair<std::shared_ptr<Node>, std::string> parentOf(const char* path) {
  std::vector<std::string> parts = components(path);
  // The root has no parent, so making, removing or renaming "/" ends in ENOENT.
  if (parts.empty())
    return {nullptr, {}};
  const std::string name = parts.back();
  std::string folder;
  // "/a/b/c" gives the folder "/a/b" and the name "c"; "/a" leaves `folder` empty, which stands
  // for the root.
  for (size_t i = 0; i + 1 < parts.size(); ++i)
    folder += "/" + parts[i];
  std::shared_ptr<Node> parent = find(folder.empty() ? "/" : folder.c_str());
  if (!parent || !parent->isFolder())
    return {nullptr, {}};
  return {parent, name};
}

// The pointer is borrowed from `openFiles` and holds until the handle is released; null for an
// unknown handle.
Node* opened(fuse_file_info* info) {
  const auto file = openFiles.find(info->fh);
  return file == openFiles.end() ? nullptr : file->second.get();
}

void* init(fuse_conn_info*, fuse_config* config) {
  // With no timeouts the kernel asks again at each lookup. A remembered "not found" for the
  // power-cut name would keep a second cut from ever arriving here.
  config->entry_timeout = 0;
  config->negative_timeout = 0;
  config->attr_timeout = 0;
  config->kernel_cache = 0;
  config->direct_io = 1;
  return nullptr;
}

int getattr(const char* path, struct stat* status, fuse_file_info*) {
  if (std::strcmp(path, powerCutName) == 0) {
    // The cut is done before the answer goes out, and the answer is that the name does not exist.
    // Handles stay open across it, but a node that no synced folder names can no longer be reached
    // by a path.
    cutPower(*root);
    std::fprintf(stderr, "power cut\n");
    return -ENOENT;
  }
  const std::shared_ptr<Node> node = find(path);
  if (!node)
    return -ENOENT;
  *status = {};
  status->st_mode = node->mode;
  status->st_nlink = node->isFolder() ? 2 : 1;
  status->st_size = off_t(node->bytes.size());
  // Rounded up to units of 512 bytes: 1000 bytes take (1000 + 511) / 512 = 2 blocks.
  status->st_blocks = (status->st_size + 511) / 512;
  status->st_uid = getuid();
  status->st_gid = getgid();
  status->st_mtim = status->st_ctim = status->st_atim = node->changed;
  return 0;
}

int access(const char* path, int) { return find(path) ? 0 : -ENOENT; }

int readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  const std::shared_ptr<Node> folder = find(path);
  if (!folder)
    return -ENOENT;
  if (!folder->isFolder())
    return -ENOTDIR;
  // Offset 0 in each fill tells FUSE that the whole listing comes in one call, so the incoming
  // offset is not needed.
  fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
  fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
  for (const auto& entry : folder->entries)
    fill(buffer, entry.first.c_str(), nullptr, 0, fuse_fill_dir_flags{});
  return 0;
}

// Adds the node to the live entries only: it outlasts a cut once its parent has had an fsyncdir.
// Both checks come before any change, so a failed call leaves the tree as it was.
int addNode(const char* path, mode_t mode, std::shared_ptr<Node>* made = nullptr) {
  const auto [parent, name] = parentOf(path);
  if (!parent)
    return -ENOENT;
  if (parent->entries.count(name))
    return -EEXIST;
  auto node = std::make_shared<Node>(mode);
  touch(*node);
  touch(*parent);
  parent->entries[name] = node;
  if (made)
    *made = node;
  return 0;
}

int mkdir(const char* path, mode_t mode) { return addNode(path, mode | S_IFDIR); }

// A link's target is on the disk with the link's name.
int symlink(const char* target, const char* path) {
  std::shared_ptr<Node> node;
  if (const int error = addNode(path, S_IFLNK | 0777, &node))
    return error;
  node->bytes = node->syncedBytes = target;
  return 0;
}

int readlink(const char* path, char* buffer, size_t size) {
  const std::shared_ptr<Node> node = find(path);
  if (!node)
    return -ENOENT;
  if (!S_ISLNK(node->mode))
    return -EINVAL;
  // One byte is kept for the terminator, and a longer target is shortened: with a size of 5,
  // "abcdefg" gives "abcd".
  const size_t count = std::min(size - 1, node->bytes.size());
  std::memcpy(buffer, node->bytes.data(), count);
  buffer[count] = '\0';
  return 0;
}

int create(const char* path, mode_t mode, fuse_file_info* info) {
  std::shared_ptr<Node> node;
  if (const int error = addNode(path, (mode & 07777) | S_IFREG, &node))
    return error;
  info->fh = nextHandle++;
  openFiles[info->fh] = node;
  return 0;
}

int open(const char* path, fuse_file_info* info) {
  const std::shared_ptr<Node> node = find(path);
  if (!node)
    return -ENOENT;
  if (node->isFolder())
    return -EISDIR;
  info->fh = nextHandle++;
  openFiles[info->fh] = node;
  return 0;
}

// Closing syncs nothing. If the file was unlinked and no synced folder names it, its bytes are
// freed with its last handle.
int release(const char*, fuse_file_info* info) {
  openFiles.erase(info->fh);
  return 0;
}

int read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* info) {
  Node* node = opened(info);
  if (!node)
    return -EBADF;
  if (size_t(offset) >= node->bytes.size())
    return 0;
  // A read across the end is short: 4 bytes asked for at offset 8 of a 10-byte file give 2.
  const size_t count = std::min(size, node->bytes.size() - size_t(offset));
  std::memcpy(buffer, node->bytes.data() + offset, count);
  return int(count);
}

int write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* info) {
  Node* node = opened(info);
  if (!node)
    return -EBADF;
  // Grown before the copy, with zeros in any gap: 4 bytes at offset 10 of a 6-byte file make it 14
  // bytes long, bytes 6 to 9 zero. `syncedBytes` stays as it was until an fsync.
  if (node->bytes.size() < size_t(offset) + size)
    node->bytes.resize(size_t(offset) + size);
  std::memcpy(node->bytes.data() + offset, buffer, size);
  touch(*node);
  return int(size);
}

int truncate(const char* path, off_t size, fuse_file_info* info) {
  Node* node = info ? opened(info) : find(path).get();
  if (!node)
    return -ENOENT;
  node->bytes.resize(size_t(size));
  touch(*node);
  return 0;
}

// Covers the contents, not the name: a new file needs this and an fsyncdir of its folder to
// survive a cut whole.
int fsync(const char* path, int, fuse_file_info* info) {
  Node* node = info ? opened(info) : find(path).get();
  if (!node)
    return -EBADF;
  node->syncedBytes = node->bytes;
  return 0;
}

int fsyncdir(const char* path, int, fuse_file_info*) {
  const std::shared_ptr<Node> folder = find(path);
  if (!folder || !folder->isFolder())
    return -ENOENT;
  // Copies names and pointers, one level deep; the files and folders below keep their own synced
  // state.
  folder->syncedEntries = folder->entries;
  return 0;
}

int unlink(const char* path) {
  const auto [parent, name] = parentOf(path);
  if (!parent || !parent->entries.count(name))
    return -ENOENT;
  if (parent->entries[name]->isFolder())
    return -EISDIR;
  // `syncedEntries` still has the name, so a cut before the folder's next fsyncdir brings the file
  // back.
  parent->entries.erase(name);
  touch(*parent);
  return 0;
}

int rmdir(const char* path) {
  const auto [parent, name] = parentOf(path);
  if (!parent || !parent->entries.count(name))
    return -ENOENT;
  const std::shared_ptr<Node> folder = parent->entries[name];
  if (!folder->isFolder())
    return -ENOTDIR;
  if (!folder->entries.empty())
    return -ENOTEMPTY;
  parent->entries.erase(name);
  touch(*parent);
  return 0;
}

int rename(const char* from, const char* to, unsigned int flags) {
  // Other flags, such as an exchange of two names, are refused rather than ignored.
  if (flags & ~unsigned(RENAME_NOREPLACE))
    return -EINVAL;
  const auto [fromFolder, fromName] = parentOf(from);
  const auto [toFolder, toName] = parentOf(to);
  if (!fromFolder || !toFolder || !fromFolder->entries.count(fromName))
    return -ENOENT;
  const std::shared_ptr<Node> node = fromFolder->entries[fromName];
  if (const auto existing = toFolder->entries.find(toName); existing != toFolder->entries.end()) {
    if (flags & RENAME_NOREPLACE)
      return -EEXIST;
    if (existing->second->isFolder() != node->isFolder())
      return node->isFolder() ? -ENOTDIR : -EISDIR;
    if (existing->second->isFolder() && !existing->second->entries.empty())
      return -ENOTEMPTY;
  }
  // Erased before the insertion, so that a rename of a file onto itself keeps it. Across two
  // folders each needs its own fsyncdir: after a cut with only the target folder synced the node
  // has both names, with only the source folder synced it has neither.
  fromFolder->entries.erase(fromName);
  toFolder->entries[toName] = node;
  touch(*fromFolder);
  touch(*toFolder);
  return 0;
}

int chmod(const char* path, mode_t mode, fuse_file_info*) {
  const std::shared_ptr<Node> node = find(path);
  if (!node)
    return -ENOENT;
  // The type bits stay, since `isFolder` depends on them. A mode has no synced copy, so a cut does
  // not undo the change.
  node->mode = (node->mode & S_IFMT) | (mode & 07777);
  return 0;
}

// Accepted without effect: `getattr` reports this process's own user and group.
int chown(const char* path, uid_t, gid_t, fuse_file_info*) { return find(path) ? 0 : -ENOENT; }

int utimens(const char* path, const timespec[2], fuse_file_info*) {
  return find(path) ? 0 : -ENOENT;
}

int statfs(const char*, struct statvfs* status) {
  *status = {};
  status->f_bsize = status->f_frsize = 4096;
  // Fixed figures, 2^20 blocks of 4096 bytes or 4 GiB, reported as free however much is stored.
  status->f_blocks = status->f_bfree = status->f_bavail = 1 << 20;
  status->f_files = status->f_ffree = 1 << 20;
  status->f_namemax = 255;
  return 0;
}
}  // namespace disk

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MOUNTPOINT\n", argv[0]);
    return 2;
  }
  // Must exist before FUSE starts, as each path lookup begins here. Its synced entries start
  // empty, so a cut before the first fsyncdir of the root empties the mount.
  disk::root = std::make_shared<disk::Node>(S_IFDIR | 0755);
  disk::touch(*disk::root);
  fuse_operations operations{};
  operations.init = disk::init;
  operations.getattr = disk::getattr;
  operations.access = disk::access;
  operations.readdir = disk::readdir;
  operations.mkdir = disk::mkdir;
  operations.symlink = disk::symlink;
  operations.readlink = disk::readlink;
  operations.create = disk::create;
  operations.open = disk::open;
  operations.release = disk::release;
  operations.read = disk::read;
  operations.write = disk::write;
  operations.truncate = disk::truncate;
  operations.fsync = disk::fsync;
  operations.fsyncdir = disk::fsyncdir;
  operations.unlink = disk::unlink;
  operations.rmdir = disk::rmdir;
  operations.rename = disk::rename;
  operations.chmod = disk::chmod;
  operations.chown = disk::chown;
  operations.utimens = disk::utimens;
  operations.statfs = disk::statfs;
  char foreground[] = "-f";
  // The node tree, `openFiles` and `nextHandle` have no locks, so the operations must run one at a
  // time.
  char singleThreaded[] = "-s";
  char options[] = "-ofsname=vem-power-cut,subtype=vem-power-cut";
  char* arguments[] = {argv[0], foreground, singleThreaded, options, argv[1], nullptr};
  return fuse_main(5, arguments, &operations, nullptr);
}
