// libfrontkit.so is mirova_frontkit taken whole; its exports are the names
// marked FRONTKIT_API that exports.map lets through. On Windows the library
// took the current folder out of the DLL search first thing; here the
// library's RUNPATH names only its own folder, so there is nothing to run.
