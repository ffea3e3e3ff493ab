#pragma once

#include "generator_endpoint.h"

#include <QObject>
#include <QString>
#include <functional>

// Delivers one waveform file over one new TCP connection: connect (one attempt, bounded by the
// endpoint's connect limit), then, on a sending thread, open the file and write it in blocks of
// bounded size as fast as the connection takes them, until all of it has been handed to the
// system, then shut the sending direction so the generator sees the end of the stream. Nothing is
// read as an answer: what the generator sends, or its own end of stream, is dropped and ends
// nothing. `done` runs exactly once, in a later turn of the event loop: true once the send and the
// half-close succeeded, false on any failure (no route, refused, reset, timeout, a generator that
// took no bytes for the endpoint's stall limit, missing or unreadable file, missing asset, a file
// written to while it was sent), each named in one line under the "vemradyne.link" logging
// category at info level, which is off unless asked for. A connection that was open when the
// delivery failed is reset, so the generator never takes it for a whole waveform. Nothing throws.
// When `context` is destroyed first, the connection is reset and `done` never runs.
void deliverWaveform(const QString& path, const GeneratorEndpoint& endpoint, QObject* context,
                     std::function<void(bool delivered)> done);
