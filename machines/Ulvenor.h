#pragma once
// What Ulvenor chooses of the shared library's variants at start.
namespace machines {

// Layouts in "<settings folder>\Layout\" without a user prefix, the layout
// folder made only when a layout is saved.
void UseProgramOptions();

} // namespace machines
