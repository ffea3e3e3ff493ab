#include "upload_handler.h"

#include "failure.h"
#include "multipart_parser.h"
#include "staged_file_writer.h"
#include "upload_rules.h"
#include "worker_job.h"

#include <optional>

namespace {
// Every answer of the handler is a text to be shown, a stored name outside ASCII too: a reply
// that named no type would go out as application/octet-stream, which a browser that posted the
// plain form offers as a download instead of showing it.
Reply uploadReply(int status, const QString& text) {
  return textReply(status, text, {{"content-type", "text/plain; charset=utf-8"}});
}

// One upload: the body is parsed as it arrives and the chosen part's content goes straight to a
// staged file, written off the loop, which replaces the target only once the whole body has
// parsed. While the file's writer is behind, the rest of the body waits in the client's socket.
class UploadHandler final : public RequestHandler, private MultipartReceiver {
 public:
  UploadHandler(FolderLookup libraryFolder, QThreadPool& writer)
      : _libraryFolder(std::move(libraryFolder)), _writer(writer) {}

  [[nodiscard]] std::optional<Reply> begin(const RequestRecord& request) override {
    const std::optional<QByteArray> contentType = request.header("content-type");
    if (!contentType || !isFormDataType(*contentType))
      return uploadReply(400, QStringLiteral("Invalid content-type"));
    const std::optional<QByteArray> boundary = boundaryOf(*contentType);
    if (!boundary)
      fail({FailureKind::Other, QStringLiteral("the content type names no boundary")});
    _parser.emplace(*boundary, static_cast<MultipartReceiver&>(*this));
    return std::nullopt;
  }

  [[nodiscard]] std::optional<Reply> receiveBody(QByteArrayView bytes) override {
    _parser->feed(bytes);
    return std::nullopt;
  }

  [[nodiscard]] bool ready() const override { return !_file || _file->ready(); }

  [[nodiscard]] std::optional<Reply> endOfBody() override {
    if (!_committing) {
      _parser->finish();
      if (!_file)
        return uploadReply(500, QStringLiteral("No file found in request."));
      _file->commit();
      _committing = true;
    }
    if (!_file->inPlace())
      return std::nullopt;  // the writer is still at it
    return uploadReply(200, QStringLiteral("File uploaded: ") + _storedName);
  }

 private:
  [[nodiscard]] bool partBegins(const PartHeaders& headers) override {
    if (_file)
      return false;  // only the first part with a file name is stored
    const auto disposition = headers.find("content-disposition");
    if (disposition == headers.end())
      fail({FailureKind::Other, QStringLiteral("a part has no content-disposition header")});
    const std::optional<QString> clientName = clientFileNameOf(disposition->second);
    const QString storedName = clientName ? storedNameOf(*clientName) : QString();
    if (storedName.isEmpty())
      return false;
    const QString problem = fileNameProblem(storedName, hostPathStyle());
    if (!problem.isEmpty())
      fail({FailureKind::Other, QStringLiteral("the file name cannot be stored: ") + problem});
    _storedName = storedName;
    _file.emplace(_writer, _libraryFolder(), storedName, wakeUp());
    return true;
  }

  void partContent(QByteArrayView bytes) override { _file->write(bytes); }

  const FolderLookup _libraryFolder;
  QThreadPool& _writer;
  std::optional<MultipartParser> _parser;
  std::optional<StagedFileWriter> _file;
  QString _storedName;
  bool _committing = false;
};
}  // namespace

void removeUploadLeftovers(const FolderLookup& libraryFolder, QThreadPool& writer) {
  QString folder;
  try {
    folder = libraryFolder();
  } catch (const std::exception&) {
    return;  // no library folder to clean: the first upload tells what is wrong
  }
  // On the writer thread: a large folder takes a while to list, and uploads may begin meanwhile.
  startOn(writer, [folder] { StagedFile::removeLeftovers(folder); });
}

std::unique_ptr<RequestHandler> uploadHandler(FolderLookup libraryFolder, QThreadPool& writer) {
  return std::make_unique<UploadHandler>(std::move(libraryFolder), writer);
}
