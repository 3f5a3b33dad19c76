// The plugin entry points of Dornik.so.
#include "addins/erpfile/IFace.h"

NCSUITE_ADDIN("Dornik", Dornik::IFace)
