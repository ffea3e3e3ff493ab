#pragma once

// Where a windowed program's lines go when it is started from a console. Plain Win32, no Qt.
namespace Win32Host {

// Started from a console (cmd, PowerShell), a windowed program has neither standard output nor
// standard error: each of the two that the starter did not redirect is opened onto that console,
// so that the access lines, the error blocks and Qt's own messages show where it was started.
// Started from Explorer there is no such console, and nothing changes. Runs before anything is
// written, and before Qt looks for a console for its messages.
void useParentConsole();

}  // namespace Win32Host
