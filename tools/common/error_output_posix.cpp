/*
 * Asks isatty about the standard error descriptor; output redirected to a file gives false.
 */
#include "tools/common/error_output.h"

#include <unistd.h>

bool errorOutputIsTerminal() { return isatty(STDERR_FILENO) != 0; }
