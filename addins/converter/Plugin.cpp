// The plugin entry points of the add-in library Ferrant.
#include "addins/converter/FerrantIFace.h"

NCSUITE_ADDIN("Ferrant", Ferrant::IFace)
