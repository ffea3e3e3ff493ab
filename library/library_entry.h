#pragma once

#include <QString>

// One waveform of the library, as the scan found it. Every field is always filled.
struct LibraryEntry {
  QString title;
  QString content;
  QString image;   // a file path, or the name of an asset (it then contains "assets/")
  QString binary;  // the waveform file
  QString neg;     // the negative variant; equals binary when there is none

  friend bool operator==(const LibraryEntry&, const LibraryEntry&) = default;
};
