#pragma once

// Where a windowed program's lines go when it is started from a console. Plain Win32, no Qt.
namespace Win32Host {

// Started from a console (cmd, PowerShell), a windowed program has neither standard output nor
// standard error: each of the two that the starter did not redirect is opened onto that console,
// so that the access lines and the error blocks show where it was started. Started from Explorer
// there is no such console, and nothing changes. True when standard error now leads somewhere (a
// redirection or the console), where Qt's own messages then belong too. Runs before anything is
// written.
[[nodiscard]] bool useParentConsole();

}  // namespace Win32Host
