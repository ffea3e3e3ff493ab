#pragma once

#include "failure.h"
#include "generator_endpoint.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QThreadPool;

// How a delivery ended: nothing once it was delivered, else why not.
using DeliveryDone = std::function<void(const std::optional<Failure>& failure)>;

// Delivers one waveform file over one new TCP connection: connect (one attempt, bounded by the
// endpoint's connect limit), then, on a thread of `sendingThreads`, open the file and write it in
// blocks of bounded size as fast as the connection takes them, until all of it has been handed to
// the system, then shut the sending direction so the generator sees the end of the stream. Nothing
// is read as an answer: what the generator sends, or its own end of stream, is dropped and ends
// nothing. `done` runs exactly once, in a later turn of the event loop: with nothing once the send
// and the half-close succeeded, with the failure otherwise (no route, refused, reset, timeout, a
// generator that took no bytes for the endpoint's stall limit, missing or unreadable file, missing
// asset, a file written to while it was sent), each named in one line under the "vemradyne.link"
// logging category at info level, which is off unless asked for. A connection that was open when
// the delivery failed is reset, so the generator never takes it for a whole waveform. Nothing
// throws. When `context` is destroyed first, the connection is reset and `done` never runs.
void deliverWaveform(const QString& path, const GeneratorEndpoint& endpoint,
                     QThreadPool& sendingThreads, QObject* context, DeliveryDone done);
