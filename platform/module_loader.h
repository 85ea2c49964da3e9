// Loading a part of the program that is carried inside the executable as a shared object:
// the launcher stays one file, and a process loads the window or the dialogs only when it
// shows them.
#pragma once

#include <cstddef>
#include <string>

namespace twplatform {

// Loads the shared object whose bytes are given (an in-memory file handed to the dynamic
// loader, so nothing is written to disk) and returns the address of its symbol entryName,
// or nullptr with error set. The object stays loaded until the process ends; its unresolved
// symbols bind to the executable's own. Loading the same name again returns the same entry.
void* LoadEmbeddedModule(const char* name, const unsigned char* data, std::size_t size,
                         const char* entryName, std::string& error);

}  // namespace twplatform
