// A test-only library preloaded in front of SDL and the C library. Driven by
// environment variables, it changes what the program's own calls see:
//   SHIM_FAIL=<function>   that SDL function fails with SDL_SetError, or
//   SHIM_FAIL=new[]        the pixel buffer's allocation (a nothrow new[] of
//                          a megabyte or more) finds no memory;
//   SHIM_FAIL_RESULT=<n>   the status a failing int function returns (default -1);
//   SHIM_TIME=<seconds>    time() always answers this calendar time;
//   SHIM_DELAY_MS=<ms>     SDL_Delay waits this long instead;
//   SHIM_PRESENTS_FILE=<path>  the number of frames presented so far is kept
//                          in that file, so a test can tell how far a run is.
// Every other call goes on to the real function.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

template <typename Function> Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool Fails(const char* name)
{
    const char* target = std::getenv("SHIM_FAIL");
    return target != nullptr && std::strcmp(target, name) == 0;
}

int FailWithStatus(const char* name)
{
    Next<int (*)(const char*, ...)>("SDL_SetError")("Injected failure of %s", name);
    const char* result = std::getenv("SHIM_FAIL_RESULT");
    return result != nullptr ? static_cast<int>(std::strtol(result, nullptr, 10)) : -1;
}

template <typename Handle> Handle* FailWithNull(const char* name)
{
    FailWithStatus(name);
    return nullptr;
}

} // namespace

extern "C" {

int SDL_Init(Uint32 flags)
{
    if (Fails(__func__)) return FailWithStatus(__func__);
    return Next<decltype(&SDL_Init)>(__func__)(flags);
}

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags)
{
    if (Fails(__func__)) return FailWithNull<SDL_Window>(__func__);
    return Next<decltype(&SDL_CreateWindow)>(__func__)(title, x, y, w, h, flags);
}

SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags)
{
    if (Fails(__func__)) return FailWithNull<SDL_Renderer>(__func__);
    return Next<decltype(&SDL_CreateRenderer)>(__func__)(window, index, flags);
}

SDL_Texture* SDL_CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h)
{
    if (Fails(__func__)) return FailWithNull<SDL_Texture>(__func__);
    return Next<decltype(&SDL_CreateTexture)>(__func__)(renderer, format, access, w, h);
}

int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch)
{
    if (Fails(__func__)) return FailWithStatus(__func__);
    return Next<decltype(&SDL_UpdateTexture)>(__func__)(texture, rect, pixels, pitch);
}

int SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* destination)
{
    if (Fails(__func__)) return FailWithStatus(__func__);
    return Next<decltype(&SDL_RenderCopy)>(__func__)(renderer, texture, source, destination);
}

void SDL_RenderPresent(SDL_Renderer* renderer)
{
    Next<decltype(&SDL_RenderPresent)>(__func__)(renderer);
    static const char* const path = std::getenv("SHIM_PRESENTS_FILE");
    static const int fd = path != nullptr ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
    static long presents = 0;
    if (fd < 0) return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%-20ld\n", ++presents);
    [[maybe_unused]] const ssize_t written = pwrite(fd, text, static_cast<std::size_t>(length), 0);
}

void SDL_Delay(Uint32 ms)
{
    if (const char* value = std::getenv("SHIM_DELAY_MS")) ms = static_cast<Uint32>(std::strtoul(value, nullptr, 10));
    Next<decltype(&SDL_Delay)>(__func__)(ms);
}

time_t time(time_t* out) noexcept
{
    const char* value = std::getenv("SHIM_TIME");
    if (value == nullptr) return Next<time_t (*)(time_t*)>("time")(out);
    const auto now = static_cast<time_t>(std::strtoll(value, nullptr, 10));
    if (out != nullptr) *out = now;
    return now;
}

} // extern "C"

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    if (Fails("new[]") && size >= (1u << 20)) return nullptr;
    using NothrowNew = void* (*)(std::size_t, const std::nothrow_t&) noexcept;
    return Next<NothrowNew>("_ZnamRKSt9nothrow_t")(size, tag);
}
