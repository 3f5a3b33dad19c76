// The plugin entry points of the add-in library Norvik.
#include "addins/export/NorvikIFace.h"

NCSUITE_ADDIN("Norvik", Norvik::IFace)
