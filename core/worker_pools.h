#pragma once

#include <QThreadPool>

// The threads the program takes work off the event loop with: a pool for each kind of work, so
// that a picture being decoded never delays a waveform being sent or an upload being written. The
// program's start makes them once and hands each to the part that uses it. They are never deleted:
// work still under way when the program ends is simply dropped.
struct WorkerPools {
  WorkerPools() {
    decoding.setMaxThreadCount(1);
    sending.setMaxThreadCount(4);
    uploadWriting.setMaxThreadCount(1);
    preferenceWriting.setMaxThreadCount(1);
  }

  // The cards' pictures, one at a time, so that at most one full-size picture is in memory
  // however many cards come into view at once.
  QThreadPool decoding;
  // Waveforms to the generator. The screen makes one delivery at a time; a few threads let one
  // whose caller went away finish stopping beside the next (a pipe may hold its thread until its
  // writer goes on), and other callers send side by side.
  QThreadPool sending;
  // Every upload's blocks and commits, one step after the other in the order handed over.
  QThreadPool uploadWriting;
  // The preference file: one write after the other, so that the last change ends up in the file.
  QThreadPool preferenceWriting;
};
