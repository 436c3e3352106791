// Linked into the game in its sanitizer builds and into every OpenGL test program, never into the
// engine library. Mesa unloads its driver when the last context goes away; LeakSanitizer, which
// runs at exit, then cannot name the driver's own small leaks (it reports an unknown module, which
// no suppression matches) and the program exits with an error after a clean run. Loading the
// driver once at start-up with RTLD_NODELETE keeps it mapped for the life of the program, so its
// leaks can be suppressed by name, here (the program needs no suppression file) and in
// tests/lsan.supp. Only the driver is pinned: pinning libGLX_mesa too leaves GLFW without a
// frame-buffer configuration when it starts again, and a program that opens a second context fails.
//
// Under AddressSanitizer the software driver also renders on the calling thread and keeps no shader
// cache on disk, as `make test-asan` runs it, unless the environment already says otherwise: the
// driver's worker threads (its rasteriser threads, the cache's writer) may still be ending when the
// leak check at exit stops the world, which then fails ("Tracer caught signal 11") and the program
// exits with an error after a clean run. A player who runs the sanitizer build sets none of this.
#include <cstdlib>
#include <dlfcn.h>
#include <glob.h>

namespace
{
void Pin(const char* path)
{
    dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakCheckAtExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLeakCheckAtExit = true;
#else
constexpr bool kLeakCheckAtExit = false;
#endif
#else
constexpr bool kLeakCheckAtExit = false;
#endif

struct PinGraphicsDriver
{
    PinGraphicsDriver()
    {
        // Read when the driver is loaded, so set before anything loads it.
        if (kLeakCheckAtExit)
        {
            setenv("LP_NUM_THREADS", "0", 0);
            setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        }
        glob_t drivers{};
        if (glob("/usr/lib/*/dri/swrast_dri.so", 0, nullptr, &drivers) == 0)
        {
            for (size_t i = 0; i < drivers.gl_pathc; ++i)
                Pin(drivers.gl_pathv[i]);
        }
        globfree(&drivers);
    }
};

const PinGraphicsDriver pinGraphicsDriver;
} // namespace

// LeakSanitizer's built-in suppressions: the leaks inside the system's OpenGL driver, which the
// program cannot free, and the dynamic loader's records of the libraries the driver opened, which
// it keeps for the life of the process and reaches only through thread-local storage (see below).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\n"
           "leak:_dl_map_object_deps\n"
           "leak:add_to_global_resize\n";
}

// The driver's libraries take their thread-local storage dynamically. LeakSanitizer's record of
// that storage goes stale when the C library moves its table of it, and the scan at exit then
// reads a bogus range and crashes ("Tracer caught signal 11") in most runs of a long game. Not
// scanning thread-local storage can only make the check stricter: a block reachable from there
// alone is reported, none is hidden; the loader's own such blocks are suppressed above.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0";
}
