/*
 * Asks the C runtime about the descriptor behind the stderr stream.
 */
#include "tools/common/error_output.h"

#include <io.h>

#include <cstdio>

bool errorOutputIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
