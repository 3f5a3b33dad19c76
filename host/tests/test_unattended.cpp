// The suite's programs run with no one at the screen: from a window script
// or from a call line. A run does its work and exits 0, or stops, changes
// nothing it was not asked to and exits non-zero.
#include <gtest/gtest.h>

#include "Unattended.h"

using unattended::RunProgram;
using unattended::Sample;

namespace {

QString Exe(const char* built) { return testkit::Built(built); }

} // namespace
