#pragma once

#include "routing.h"

#include <QString>
#include <functional>

class QThreadPool;

// Names the folder that uploads are stored in, asked anew for each upload. Throws when it cannot.
using FolderLookup = std::function<QString()>;

// What uploads cut short by the end of the program (a power cut) left in the library folder is
// removed, on the upload writer thread `writer` ahead of any upload's writes; called once as the
// server starts.
void removeUploadLeftovers(const FolderLookup& libraryFolder, QThreadPool& writer);

// The handler of POST "/upload": stores the first part of a multipart/form-data body that
// carries a file name in the library folder, under that name's final path component, written by
// the upload writer thread `writer`.
[[nodiscard]] std::unique_ptr<RequestHandler> uploadHandler(FolderLookup libraryFolder,
                                                            QThreadPool& writer);
