/*
 * Answers GET requests with one page reply, built by the first begin() call and kept in a
 * function-local static that every handler instance shares.
 */
#include "index_handler.h"

#include "asset_store.h"

namespace {
class IndexHandler final : public RequestHandler {
 public:
  [[nodiscard]] std::optional<Reply> begin(const RequestRecord&) override {
    static std::optional<Reply> page;
    if (!page)
      page = textReply(200, AssetStore::readText(QStringLiteral("assets/index.html")),
                       {{"content-type", "text/html"}});
    return page;
  }
};
}  // namespace

std::unique_ptr<RequestHandler> indexHandler() { return std::make_unique<IndexHandler>(); }
