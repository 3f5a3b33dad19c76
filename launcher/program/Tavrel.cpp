// Tavrel: opens a job's document in the program its call line names, or
// ("/c", "/r") the program configuration.
#include "launcher/TavrelStart.h"

int main(int argc, char** argv) { return launcher::TavrelStart(argc, argv); }
