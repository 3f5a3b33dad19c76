// The plugin entry points of the support case add-in.
#include "addins/support/Kivrano.h"

NCSUITE_ADDIN("Kivrano", Kivrano::IFace)
