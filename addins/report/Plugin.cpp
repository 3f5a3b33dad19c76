// The plugin entry points of Wistral.so.
#include "addins/report/IFace.h"

NCSUITE_ADDIN("Wistral", Wistral::IFace)
