# The web, compiled to WebAssembly with Debian's Emscripten: the program as
# cellgarth2.js and cellgarth2.wasm beside a static index.html, its web app
# manifest, icons and service worker, in build/<preset>/site. Included by the top-level CMakeLists.txt before the
# targets are made; cellgarth_install() is called after them.
#
# Left out here: the ELF hardening flags (there is no ELF loader, and
# WebAssembly's own sandbox keeps code and stack apart from the data the
# program can write), and the x86-64 kernel choice (there is no x86).

option(CELLGARTH_WEB_ASSERTIONS "Link the page with Emscripten's run-time checks (-sASSERTIONS=1), Asyncify's included"
       OFF)

# WebAssembly's 128-bit vectors, which every current browser runs: DrawField's
# vector code then draws a frame several times faster.
target_compile_options(cellgarth2_options INTERFACE -msimd128)

# SDL_Delay gives the browser its turn (emscripten_sleep) only where the
# code can be suspended; Asyncify does that, so the frame loop runs as it is
# written. Only the functions that are on the stack when the program sleeps
# are instrumented for it. Asyncify finds those that reach a sleep through
# direct calls itself (main through SDL_Delay; SDL's WebGL swap, which
# sleeps to let the browser show the frame); it is told to ignore calls
# through function pointers, except in the functions listed here, which
# are on the way to the swap through SDL's renderer and video driver:
#   main -> SDL_RenderPresent -> (renderer) GLES2_RenderPresent
#        -> SDL_GL_SwapWindowWithResult -> (driver) Emscripten_GLES_SwapWindow
# After the optimiser's inlining, SDL_RenderPresent is part of main and
# SDL_GL_SwapWindowWithResult part of GLES2_RenderPresent, so those two
# hold the calls through pointers. The names are those of the linked
# module, as -sASYNCIFY_ADVISE prints them with the reason for each. A list
# that misses one can leave this page running by luck; the build with
# run-time checks (preset web-assertions) then stops at the first frame, and
# its tests fail.
set(CELLGARTH_ASYNCIFY_ADD main GLES2_RenderPresent)

macro(cellgarth_install)
  # The exit status reaches the page's onExit. Only the browser's part of
  # the JavaScript is kept, and the small allocator (emmalloc) is linked in.
  # The module is linked for size: with link-time optimisation of SDL and
  # the C library, then the smallest output (-Oz); the drawing code keeps
  # the build type's speed flags, as it is compiled before.
  # Emscripten's work-around for an old WebGL bug of Safari's, which compares the
  # context with WebGLRenderingContext, is left out: in a WebKit with WebGL
  # turned off that name is not defined, and the page would stop there
  # instead of reporting that there is no renderer. (The web tests' SDL text
  # page is linked with it too.)
  set(CELLGARTH_WEB_GL_OPTIONS -sGL_WORKAROUND_SAFARI_GETCONTEXT_BUG=0)
  # Emscripten's JavaScript side of exceptions calls two functions of the C++
  # runtime (__cxa_increment_exception_refcount and its decrement); Emscripten
  # 6's linker optimises the module before it takes them from the runtime's
  # archive, and then finds them missing, so they are named to it first (-u).
  # The web test links a module that fails on purpose with the same options,
  # but for the list of the program's own functions.
  # Emscripten 6 ends the runtime after any call into the program that
  # returned or threw, the resumed main among them; from version 4 on, the
  # module is given Emscripten 3's way instead, which ends it only after one
  # that returned, so that a fault after the first sleep reaches the page as
  # a fault; and a C++ exception that nothing catches is thrown to the page as
  # in Emscripten 3, where Emscripten 6 aborts without a reason. Debian 12's
  # and 13's Emscripten 3 link as before.
  set(CELLGARTH_WEB_CALLBACK_OPTIONS)
  if(EMSCRIPTEN_VERSION VERSION_GREATER_EQUAL 4)
    set(CELLGARTH_WEB_CALLBACK_OPTIONS --js-library ${PROJECT_SOURCE_DIR}/cmake/web-user-callback.js)
  endif()
  set(CELLGARTH_WEB_LINK_OPTIONS -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT -sEXIT_RUNTIME=1 -sENVIRONMENT=web
      -sMALLOC=emmalloc -flto -Oz -Wl,-u,__cxa_increment_exception_refcount
      -Wl,-u,__cxa_decrement_exception_refcount ${CELLGARTH_WEB_CALLBACK_OPTIONS} ${CELLGARTH_WEB_GL_OPTIONS}
      $<$<BOOL:${CELLGARTH_WEB_ASSERTIONS}>:-sASSERTIONS=1>)
  list(JOIN CELLGARTH_ASYNCIFY_ADD , asyncify_add)
  target_link_options(cellgarth2 PRIVATE ${CELLGARTH_WEB_LINK_OPTIONS} -sASYNCIFY_ADD=${asyncify_add})
  if(CELLGARTH_WEB_CALLBACK_OPTIONS)
    set_property(TARGET cellgarth2 APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/web-user-callback.js)
  endif()
  set(site ${PROJECT_BINARY_DIR}/site)
  set_target_properties(cellgarth2 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${site})
  # The page the program runs in, and what makes it an app to install: its
  # manifest and icons, the program's own artwork. The sizes a browser asks
  # for that the artwork has not (192 and 512 px for the manifest, 180 px for
  # an iPhone's home screen) are scaled from its 128 px square, whose
  # every pixel is a pixel of the program's picture, without smoothing and
  # without the time stamps that would make two builds differ.
  configure_file(data/web/index.html ${site}/index.html COPYONLY)
  configure_file(data/web/manifest.webmanifest ${site}/manifest.webmanifest COPYONLY)
  configure_file(data/icons/hicolor/48x48/apps/org.cellgarth.Cellgarth2.png ${site}/icons/cellgarth2-48.png COPYONLY)
  find_program(CELLGARTH_CONVERT convert REQUIRED)
  set(artwork ${PROJECT_SOURCE_DIR}/data/icons/hicolor/128x128/apps/org.cellgarth.Cellgarth2.png)
  set(site_files ${site}/index.html ${site}/manifest.webmanifest ${site}/icons/cellgarth2-48.png)
  foreach(size 180 192 512)
    add_custom_command(OUTPUT ${site}/icons/cellgarth2-${size}.png
                       COMMAND ${CELLGARTH_CONVERT} ${artwork} -filter point -resize ${size}x${size} -strip
                               -define png:exclude-chunks=date,time ${site}/icons/cellgarth2-${size}.png
                       DEPENDS ${artwork} VERBATIM)
    list(APPEND site_files ${site}/icons/cellgarth2-${size}.png)
  endforeach()
  # The service worker that keeps the page's files for use offline, in a
  # cache named after this version and the files' contents; written last,
  # once every other file of the site is there.
  add_custom_command(OUTPUT ${site}/service-worker.js
                     COMMAND ${CMAKE_COMMAND} -DSITE=${site} -DVERSION=${PROJECT_VERSION}
                             -P ${PROJECT_SOURCE_DIR}/cmake/web-service-worker.cmake
                     DEPENDS cellgarth2 ${site_files} data/web/service-worker.js cmake/web-service-worker.cmake
                     VERBATIM)
  add_custom_target(cellgarth2_site ALL DEPENDS ${site}/service-worker.js)
  set(CPACK_GENERATOR TGZ)
endmacro()
