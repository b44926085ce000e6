#pragma once
// Standard output and error as bytes: what a command prints is the same file on every system
// (Windows' C runtime would otherwise turn each LF into CR LF). No Qt here.

namespace platform {

void binary_stdio();

}  // namespace platform
