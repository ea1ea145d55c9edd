// The stand-in of a host built for the mingw lane's DLLs: its import table,
// made by the linker from import libraries of GCC's names, is all that the
// binding check reads. It is never run.
int main() { return 0; }
