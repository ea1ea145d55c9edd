// What every export of the stand-in DLLs of the other compiler's build points
// at: those DLLs are only read by the binding check, never loaded.
extern "C" void OrboStandIn() {}
