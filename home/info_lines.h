#pragma once

// The build's version and build stamp, fixed texts listed on the Settings page. The version text
// is kept in lower case; the page's line shows it in upper case.
inline constexpr char versionText[] = "0.1-34-gba13852";
inline constexpr char buildText[] = "2025-08-27 14:57:54";
