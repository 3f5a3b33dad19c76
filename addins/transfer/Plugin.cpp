// The plugin entry points of Selvath.so.
#include "addins/transfer/IFace.h"

NCSUITE_ADDIN("Selvath", Selvath::IFace)
