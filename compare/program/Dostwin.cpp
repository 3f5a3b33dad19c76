// Dostwin: compares two text or NC files side by side.
#include "compare/Main.h"

int main(int argc, char** argv) { return dostwin::DostwinStart(argc, argv); }
