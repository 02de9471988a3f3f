// The C++ runtime linked into the Linux plug-in library takes a buffer at
// load time (libstdc++'s emergency pool for exceptions thrown when memory is
// short, about 72 KB) that it never gives back by itself. A host that loads
// a fresh copy of the library for every start and unloads the old one, as
// agsfx play and --watch do, would keep one such buffer per copy: the
// library's PGFX_ReleaseForUnload hands it back through the runtime's own
// call for that (what memory checkers call at exit). Only this library
// holds its own runtime; where the plug-in is linked with the system's
// shared one (tests, the hosts), the weak reference in inspection.cpp stays
// null and that runtime's pool is left alone.
namespace __gnu_cxx {
void __freeres() noexcept;
}

extern "C" void PgfxReleaseCxxRuntime() { __gnu_cxx::__freeres(); }
