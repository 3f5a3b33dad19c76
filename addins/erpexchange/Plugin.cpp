// The plugin entry points of Bellek.so.
#include "addins/erpexchange/IFace.h"

NCSUITE_ADDIN("Bellek", Bellek::IFace)
