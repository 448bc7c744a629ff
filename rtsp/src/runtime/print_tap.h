// A tap on the printers, for tests that must see what the library would
// print at any debug level: once installed, every message of every
// printer, debug traces of every level included (which the debug printer
// itself never prints), is formatted and handed to the tap as well.
#pragma once

namespace runtime {

// `text` is the message with its prefix, as printed; valid during the
// call. Called on whatever thread printed.
using PrintTap = void (*)(const char* text);

// Installs the tap (null removes it).
void SetPrintTap(PrintTap tap);

// Whether a debug trace of `level` would reach anyone (the console or a
// tap): lets a caller skip building text that nobody reads.
bool DebugWanted(int level);

}  // namespace runtime
