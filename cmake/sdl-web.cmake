# SDL for the web, as scripts/lib/platforms.sh builds it (cmake -C this file): a
# static library with only what the program uses, built for size. The
# program opens one window with an accelerated renderer (WebGL through
# OpenGL ES 2), uploads its picture into one static texture each frame,
# polls events and sleeps; everything else SDL offers is left out, so that
# the page carries none of it.
# A change here rebuilds build/sdl-web on the next run.

set(SDL_SHARED OFF CACHE BOOL "")
set(SDL_STATIC ON CACHE BOOL "")
set(SDL_TEST OFF CACHE BOOL "")
set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING "")

# Kept: video, the renderer, events and timers. Threads are not needed: the
# browser build runs on the page's one thread.
foreach(subsystem AUDIO JOYSTICK HAPTIC HIDAPI SENSOR POWER FILESYSTEM THREADS LOADSO LOCALE MISC CPUINFO ATOMIC
                  FILE)
  set(SDL_${subsystem} OFF CACHE BOOL "")
endforeach()
# The dummy and off-screen video drivers and the audio drivers: the page
# only ever runs on Emscripten's own video driver.
foreach(driver DUMMYVIDEO OFFSCREEN DUMMYAUDIO DISKAUDIO)
  set(SDL_${driver} OFF CACHE BOOL "")
endforeach()

# No software renderer, blitters or YUV conversions: the program asks for an
# accelerated renderer and a texture in the screen's own format, so WebGL
# does all of it. Compiled for link-time optimisation, so that the page's
# link (-flto, cmake/platform-Emscripten.cmake) leaves out what the program
# never reaches. They sit with the size build's own flags, so that the
# build's CMAKE_C_FLAGS stay free for the path maps of scripts/lib/platforms.sh.
set(CMAKE_C_FLAGS_MINSIZEREL "-Os -DNDEBUG -DSDL_LEAN_AND_MEAN=1 -flto" CACHE STRING "")
