#include "tools/ffgl_host/host_process.h"

#include <signal.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void prepareHostProcess() {
    signal(SIGPIPE, SIG_IGN);  // a dead ffmpeg shows as a failed write, not a killed host
#if defined(__GLIBC__)
    // Frame-sized buffers come and go every frame: keep them in the heap instead of fresh pages.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
}
