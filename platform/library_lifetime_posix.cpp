#include "platform/library_lifetime.h"

namespace platform {
// dlclose runs the library's destructors without a lock an exiting thread needs: they join its threads.
void keepLibraryLoaded() {}
}  // namespace platform
