#pragma once

#include <string>
#include <string_view>

// The rule that turns the answers of Windows (the roaming application-data folder and the names in
// the executable's version information) into the folder that holds the preference file. Plain
// C++ with no Qt and no Windows calls, so that it is tested on every host.
namespace PreferenceFolder {

// A version string made fit to name a folder: each of < > : " / \ | ? * becomes "_", the name is
// cut to 255 UTF-16 units (never inside a surrogate pair), and its trailing run of white space
// and full stops goes, so that Windows uses the folder under the name given. Empty when nothing
// is left.
[[nodiscard]] std::u16string sanitisedName(std::u16string_view name);

// The file name at the end of `path` (after its last "/" or "\"), without its extension.
[[nodiscard]] std::u16string fileStem(std::u16string_view path);

// roaming/company/product, joined with "/" and with the roaming folder's backslashes turned into
// "/". The names go through sanitisedName; without a product name the executable's file name
// without its extension takes its place, and without a company name that level is left out.
[[nodiscard]] std::u16string windowsFolder(std::u16string_view roamingAppData,
                                           std::u16string_view companyName,
                                           std::u16string_view productName,
                                           std::u16string_view executablePath);

}  // namespace PreferenceFolder
