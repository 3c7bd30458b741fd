// A test-only library preloaded in front of SDL and the C library. Driven by
// environment variables, it changes what the program's own calls see:
//   SHIM_FAIL=<function>   that SDL function fails with SDL_SetError, or
//   SHIM_FAIL=new[]        the pixel buffer's allocation (a nothrow new[] of
//                          a megabyte or more) finds no memory;
//   SHIM_FAIL_RESULT=<n>   the status a failing int function returns (default -1);
//   SHIM_SEED_TIME=<seconds>  time() always answers this calendar time, the
//                          one the program's seeds come from (the tests'
//                          and pictures' is CELLGARTH_SEED_TIME);
//   SHIM_DELAY_MS=<ms>     SDL_Delay waits this long instead;
//   SHIM_PRESENTS_FILE=<path>  the number of frames presented so far is kept
//                          in that file, so a test can tell how far a run is;
//   SHIM_TRACE_FILE=<path> every SDL call the program makes that creates,
//                          shows, paces or releases something, and every
//                          poll with what it took, is appended to that file
//                          as "<microseconds> <call> [<detail>]", in order;
//                          so are the pixel buffer's new[] and delete[];
//   SHIM_CREATED_FILE=<path>  for every window, renderer and texture made,
//                          what SDL itself answers about it is appended to
//                          that file, one line each: "window 640x480 shown
//                          fixed windowed", "renderer accelerated novsync",
//                          "texture SDL_PIXELFORMAT_ARGB8888 static 640x480";
//   SHIM_UPLOADS_DIR=<dir> the pixels of the first 12 texture uploads are
//                          written there as upload-<n>.raw, row after row,
//                          four bytes a pixel in memory order;
//   SHIM_LEAK_SURFACE=1    the first present also makes an SDL surface that
//                          is never freed, a planted leak for the leak checker.
// Every other call goes on to the real function. A SHIM_ variable it does not
// know, or a SHIM_FAIL it cannot inject, stops the process at load with a
// message and status 98, so that no test runs unfaulted by mistake. The library is preloaded
// into the real program and linked into the in-process tests, which set the
// variables while they run.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

namespace {

// What SHIM_FAIL can name: the functions below that return a status or a
// handle, and the pixel buffer's allocation.
const char* const kFailable[] = {
    "SDL_Init", "SDL_CreateWindow", "SDL_CreateRenderer", "SDL_CreateTexture", "SDL_UpdateTexture", "SDL_RenderCopy",
    "new[]"};
const char* const kVariables[] = {"SHIM_FAIL",         "SHIM_FAIL_RESULT",   "SHIM_SEED_TIME",
                                  "SHIM_DELAY_MS",     "SHIM_PRESENTS_FILE", "SHIM_TRACE_FILE",
                                  "SHIM_CREATED_FILE", "SHIM_UPLOADS_DIR",   "SHIM_LEAK_SURFACE"};
constexpr int kUploadsKept = 12;

template <std::size_t N> bool Among(const char* const (&names)[N], const std::string& name)
{
    for (const char* known : names)
        if (name == known) return true;
    return false;
}

[[noreturn]] void Refuse(const std::string& why)
{
    std::fprintf(stderr, "cellgarth2 test shim: %s\n", why.c_str());
    std::_Exit(98);
}

// Runs when the library is loaded, before the program's main.
[[gnu::constructor]] void CheckSettings()
{
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string setting = *entry;
        if (setting.rfind("SHIM_", 0) != 0) continue;
        const std::string name = setting.substr(0, setting.find('='));
        if (!Among(kVariables, name)) Refuse(name + " is not a setting of the shim");
    }
    const char* target = std::getenv("SHIM_FAIL");
    if (target != nullptr && !Among(kFailable, target))
        Refuse(std::string("SHIM_FAIL names ") + target + ", which the shim cannot make fail");
}

// The real function of that name further down the search order. One that is
// not found stops the process with its name, rather than calling address 0.
template <typename Function> Function Next(const char* name)
{
    void* const real = dlsym(RTLD_NEXT, name);
    if (real == nullptr) Refuse(std::string("the loader finds no ") + name + " after the shim's own");
    return reinterpret_cast<Function>(real);
}

// The C++ library's name of the nothrow new[]. It takes a std::size_t, whose
// type is part of the mangled name and differs between machines: unsigned
// int (j) on 32-bit ones, unsigned long (m) on 64-bit Linux.
static_assert(std::is_same_v<std::size_t, unsigned int> || std::is_same_v<std::size_t, unsigned long>,
              "std::size_t is unsigned int or unsigned long");
constexpr const char* kNothrowNewArray =
    std::is_same_v<std::size_t, unsigned int> ? "_ZnajRKSt9nothrow_t" : "_ZnamRKSt9nothrow_t";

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

// Appends one line to the trace, when a trace is asked for. The file is
// opened for every line, so that the trace is whole even when the process
// ends abruptly and a test may start and stop tracing at any time.
void Trace(const char* call, const char* detail = "")
{
    const char* path = std::getenv("SHIM_TRACE_FILE");
    if (path == nullptr) return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[160];
    const int length = std::snprintf(line, sizeof line, "%lld %s%s%s\n",
                                     static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000, call,
                                     *detail != '\0' ? " " : "", detail);
    [[maybe_unused]] const ssize_t written = write(fd, line, static_cast<std::size_t>(length));
    close(fd);
}

bool Tracing() { return std::getenv("SHIM_TRACE_FILE") != nullptr; }

// Appends one line to SHIM_CREATED_FILE, when it is set.
void RecordCreated(const std::string& line)
{
    const char* path = std::getenv("SHIM_CREATED_FILE");
    if (path == nullptr) return;
    std::FILE* out = std::fopen(path, "a");
    if (out == nullptr) return;
    std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
}

void RecordWindow(SDL_Window* window)
{
    int w = 0;
    int h = 0;
    Next<decltype(&SDL_GetWindowSize)>("SDL_GetWindowSize")(window, &w, &h);
    const Uint32 flags = Next<decltype(&SDL_GetWindowFlags)>("SDL_GetWindowFlags")(window);
    RecordCreated("window " + std::to_string(w) + "x" + std::to_string(h) +
                  ((flags & SDL_WINDOW_SHOWN) != 0 ? " shown" : " hidden") +
                  ((flags & SDL_WINDOW_RESIZABLE) != 0 ? " resizable" : " fixed") +
                  ((flags & SDL_WINDOW_FULLSCREEN) != 0 ? " fullscreen" : " windowed"));
}

void RecordRenderer(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (Next<decltype(&SDL_GetRendererInfo)>("SDL_GetRendererInfo")(renderer, &info) != 0) {
        RecordCreated("renderer unknown");
        return;
    }
    RecordCreated(std::string("renderer ") +
                  ((info.flags & SDL_RENDERER_ACCELERATED) != 0 ? "accelerated" : "unaccelerated") +
                  ((info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 ? " vsync" : " novsync"));
}

void RecordTexture(SDL_Texture* texture)
{
    Uint32 format = 0;
    int access = 0;
    int w = 0;
    int h = 0;
    if (Next<decltype(&SDL_QueryTexture)>("SDL_QueryTexture")(texture, &format, &access, &w, &h) != 0) {
        RecordCreated("texture unknown");
        return;
    }
    const char* const accessName = access == SDL_TEXTUREACCESS_STATIC      ? "static"
                                   : access == SDL_TEXTUREACCESS_STREAMING ? "streaming"
                                   : access == SDL_TEXTUREACCESS_TARGET    ? "target"
                                                                           : "other";
    RecordCreated(std::string("texture ") + Next<decltype(&SDL_GetPixelFormatName)>("SDL_GetPixelFormatName")(format) +
                  " " + accessName + " " + std::to_string(w) + "x" + std::to_string(h));
}

// Keeps the pixels of one of the first uploads in SHIM_UPLOADS_DIR.
void KeepUpload(const SDL_Rect* rect, const void* pixels, int pitch, SDL_Texture* texture)
{
    static const char* const dir = std::getenv("SHIM_UPLOADS_DIR");
    static int uploads = 0;
    if (dir == nullptr || uploads >= kUploadsKept || pixels == nullptr) return;
    int w = 0;
    int h = 0;
    if (rect != nullptr) {
        w = rect->w;
        h = rect->h;
    } else if (Next<decltype(&SDL_QueryTexture)>("SDL_QueryTexture")(texture, nullptr, nullptr, &w, &h) != 0) {
        return;
    }
    char path[4096];
    std::snprintf(path, sizeof path, "%s/upload-%d.raw", dir, ++uploads);
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return;
    for (int row = 0; row < h; ++row)
        std::fwrite(static_cast<const unsigned char*>(pixels) + static_cast<std::ptrdiff_t>(row) * pitch, 4,
                    static_cast<std::size_t>(w), out);
    std::fclose(out);
}

// The blocks handed out by new[] (nothrow) while tracing, so that their
// delete[] can be told from any other.
std::mutex blocksMutex;
void* blocks[16];

void RememberBlock(void* block)
{
    const std::lock_guard<std::mutex> lock(blocksMutex);
    for (void*& slot : blocks)
        if (slot == nullptr) {
            slot = block;
            return;
        }
}

bool ForgetBlock(void* block)
{
    const std::lock_guard<std::mutex> lock(blocksMutex);
    for (void*& slot : blocks)
        if (slot == block && block != nullptr) {
            slot = nullptr;
            return true;
        }
    return false;
}

} // namespace

extern "C" {

int SDL_Init(Uint32 flags)
{
    Trace(__func__);
    if (Fails(__func__)) return FailWithStatus(__func__);
    return Next<decltype(&SDL_Init)>(__func__)(flags);
}

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags)
{
    Trace(__func__);
    if (Fails(__func__)) return FailWithNull<SDL_Window>(__func__);
    SDL_Window* window = Next<decltype(&SDL_CreateWindow)>(__func__)(title, x, y, w, h, flags);
    if (window != nullptr) RecordWindow(window);
    return window;
}

SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags)
{
    Trace(__func__);
    if (Fails(__func__)) return FailWithNull<SDL_Renderer>(__func__);
    SDL_Renderer* renderer = Next<decltype(&SDL_CreateRenderer)>(__func__)(window, index, flags);
    if (renderer != nullptr) RecordRenderer(renderer);
    return renderer;
}

SDL_Texture* SDL_CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h)
{
    Trace(__func__);
    if (Fails(__func__)) return FailWithNull<SDL_Texture>(__func__);
    SDL_Texture* texture = Next<decltype(&SDL_CreateTexture)>(__func__)(renderer, format, access, w, h);
    if (texture != nullptr) RecordTexture(texture);
    return texture;
}

int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch)
{
    Trace(__func__);
    if (Fails(__func__)) return FailWithStatus(__func__);
    KeepUpload(rect, pixels, pitch, texture);
    return Next<decltype(&SDL_UpdateTexture)>(__func__)(texture, rect, pixels, pitch);
}

int SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* destination)
{
    Trace(__func__);
    if (Fails(__func__)) return FailWithStatus(__func__);
    return Next<decltype(&SDL_RenderCopy)>(__func__)(renderer, texture, source, destination);
}

void SDL_RenderPresent(SDL_Renderer* renderer)
{
    Trace(__func__);
    Next<decltype(&SDL_RenderPresent)>(__func__)(renderer);
    static const bool leak = std::getenv("SHIM_LEAK_SURFACE") != nullptr;
    static const void* leaked =
        leak ? Next<decltype(&SDL_CreateRGBSurface)>("SDL_CreateRGBSurface")(0, 64, 64, 32, 0, 0, 0, 0) : nullptr;
    static_cast<void>(leaked);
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
    Trace(__func__, std::to_string(ms).c_str());
    if (const char* value = std::getenv("SHIM_DELAY_MS")) ms = static_cast<Uint32>(std::strtoul(value, nullptr, 10));
    Next<decltype(&SDL_Delay)>(__func__)(ms);
}

// What the trace calls an event taken: the quit request, and the kinds of
// input the tests send, by name.
const char* EventKind(Uint32 type)
{
    switch (type) {
    case SDL_QUIT:
        return "quit";
    case SDL_MOUSEMOTION:
        return "motion";
    case SDL_KEYDOWN:
        return "keydown";
    default:
        return "event";
    }
}

int SDL_PollEvent(SDL_Event* event)
{
    const int taken = Next<decltype(&SDL_PollEvent)>(__func__)(event);
    if (Tracing()) Trace(__func__, taken == 0 ? "empty" : event == nullptr ? "event" : EventKind(event->type));
    return taken;
}

void SDL_DestroyTexture(SDL_Texture* texture)
{
    Trace(__func__);
    Next<decltype(&SDL_DestroyTexture)>(__func__)(texture);
}

void SDL_DestroyRenderer(SDL_Renderer* renderer)
{
    Trace(__func__);
    Next<decltype(&SDL_DestroyRenderer)>(__func__)(renderer);
}

void SDL_DestroyWindow(SDL_Window* window)
{
    Trace(__func__);
    Next<decltype(&SDL_DestroyWindow)>(__func__)(window);
}

void SDL_Quit()
{
    Trace(__func__);
    Next<decltype(&SDL_Quit)>(__func__)();
}

time_t time(time_t* out) noexcept
{
    const char* value = std::getenv("SHIM_SEED_TIME");
    // The clock time() reads, taken here rather than from the C library's
    // time(), whose symbol is __time64 where a 32-bit machine has a 64-bit
    // time_t.
    if (value == nullptr) {
        timespec clock{};
        clock_gettime(CLOCK_REALTIME, &clock);
        if (out != nullptr) *out = clock.tv_sec;
        return clock.tv_sec;
    }
    const auto now = static_cast<time_t>(std::strtoll(value, nullptr, 10));
    if (out != nullptr) *out = now;
    return now;
}

} // extern "C"

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    if (Fails("new[]") && size >= (1u << 20)) return nullptr;
    using NothrowNew = void* (*)(std::size_t, const std::nothrow_t&) noexcept;
    void* block = Next<NothrowNew>(kNothrowNewArray)(size, tag);
    if (Tracing() && block != nullptr) {
        RememberBlock(block);
        Trace("new[]", std::to_string(size).c_str());
    }
    return block;
}

void operator delete[](void* block) noexcept
{
    if (ForgetBlock(block)) Trace("delete[]");
    Next<void (*)(void*) noexcept>("_ZdaPv")(block);
}
