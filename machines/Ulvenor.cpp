/*
 * Resets the shared options to defaults, then turns off the layout user prefix and layout-folder
 * creation.
 */
#include "machines/Ulvenor.h"

#include "lib/mdlProperties.h"

namespace machines {

void UseProgramOptions() {
    mdlProperties::Options& o = mdlProperties::GetOptions();
    o = mdlProperties::Options();
    o.layoutUserPrefix = false;
    o.createLayoutFolder = false;
}

} // namespace machines
