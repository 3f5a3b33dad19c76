// The plugin entry points of the add-in library Brekkon.
#include "addins/order/BrekkonIFace.h"

NCSUITE_ADDIN("Brekkon", Brekkon::IFace)
