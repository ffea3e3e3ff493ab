#include "preference_folder.h"

#include <algorithm>

namespace PreferenceFolder {
namespace {
constexpr std::size_t longestName = 255;

bool isForbidden(char16_t c) {
  return std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos;
}

// Unicode's White_Space characters.
bool isWhiteSpace(char16_t c) {
  return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
}  // namespace

std::u16string sanitisedName(std::u16string_view name) {
  std::u16string folder(name);
  std::replace_if(folder.begin(), folder.end(), isForbidden, u'_');
  if (folder.size() > longestName)
    folder.resize(isHighSurrogate(folder[longestName - 1]) ? longestName - 1 : longestName);
  // Windows drops trailing spaces and full stops when it creates a folder but not when it opens a
  // path through it, so a name ending in either would name a folder that is never there.
  while (!folder.empty() && (isWhiteSpace(folder.back()) || folder.back() == u'.'))
    folder.pop_back();
  return folder;
}

std::u16string fileStem(std::u16string_view path) {
  const std::size_t separator = path.find_last_of(u"/\\");
  std::u16string_view name =
      separator == std::u16string_view::npos ? path : path.substr(separator + 1);
  const std::size_t dot = name.rfind(u'.');
  return std::u16string(dot == std::u16string_view::npos ? name : name.substr(0, dot));
}

std::u16string windowsFolder(std::u16string_view roamingAppData, std::u16string_view companyName,
                             std::u16string_view productName, std::u16string_view executablePath) {
  std::u16string folder(roamingAppData);
  std::replace(folder.begin(), folder.end(), u'\\', u'/');
  const std::u16string company = sanitisedName(companyName);
  if (!company.empty())
    folder += u'/' + company;
  const std::u16string product = sanitisedName(productName);
  folder += u'/' + (product.empty() ? fileStem(executablePath) : product);
  return folder;
}

}  // namespace PreferenceFolder
