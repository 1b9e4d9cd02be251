// The file routines the core uses. Every result is checked; a failure is an
// EFileError whose message names the file and says what went wrong.
//   InputFile.h      files read in pieces or whole
//   OutputFile.h     the output that replaces its target only when complete
//   FileLinks.h      following links to the file an output replaces
//   OutputSignals.h  the temporary file's clean-up on a signal
#pragma once

#include "files/InputFile.h"
#include "files/OutputFile.h"
