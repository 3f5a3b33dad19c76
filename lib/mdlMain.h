#pragma once
// The common start-up of add-ins and programs.
class clsFso;

namespace mdlMain {

// Sets the [FSO] switches of fso from <manager documents folder>\marbrin.cfg
// and then from <settings folder>\<program name>.ini, each only when it
// exists as a plain file (hidden or system files count as missing); the
// second file wins key by key. Never fails. withManagerConfig = false reads
// the program's own settings file only (programs that ignore marbrin.cfg here).
void AddInStartUp(clsFso& fso, bool withManagerConfig = true);

// Deletes the saved window and command-bar layouts: for "*.dsl" and then
// "*.ini" appended to mdlProperties::GetLayoutPath(), every matching file,
// when at least one ordinary (not hidden, not system) file matches. Nothing
// else of the folder is touched. A file that cannot be deleted (in use,
// refused) raises an error; files deleted before it stay deleted.
void DeleteLayoutFiles();

} // namespace mdlMain
