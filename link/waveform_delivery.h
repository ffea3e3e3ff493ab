#pragma once

#include "generator_endpoint.h"

#include <QObject>
#include <QString>
#include <functional>

// Delivers one waveform file over one new TCP connection: connect (one attempt, no time limit of
// its own), load the file whole, write it in one block, wait until all of it has been handed to
// the system, then shut the sending direction so the generator sees the end of the stream.
// Nothing is read from the connection. `done` runs exactly once, in a later turn of the event
// loop: true once the flush and the half-close succeeded, false on any failure (refused, reset,
// unreadable file, missing asset). Nothing throws. When `context` is destroyed first, the
// connection is dropped and `done` never runs.
void deliverWaveform(const QString& path, const GeneratorEndpoint& endpoint, QObject* context,
                     std::function<void(bool delivered)> done);
