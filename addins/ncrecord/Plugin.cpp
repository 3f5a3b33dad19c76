// The plugin entry points of the add-in library Pramwell.
#include "addins/ncrecord/PramwellIFace.h"

NCSUITE_ADDIN("Pramwell", Pramwell::IFace)
