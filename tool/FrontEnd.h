#pragma once

#include "ExitCode.h"

namespace tool {

// The whole console tool: reads the command line, insists on exactly one meter, describes it and
// tests its drives as asked. It never writes to a meter.
ExitCode runFrontEnd(int argc, char** argv);

}  // namespace tool
