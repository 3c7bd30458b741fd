# The web, compiled to WebAssembly with Debian's Emscripten: the program as
# cellgarth2.js and cellgarth2.wasm beside a static index.html, in
# build/<preset>/site. Included by the top-level CMakeLists.txt before the
# targets are made; cellgarth_install() is called after them.
#
# Left out here: the ELF hardening flags (there is no ELF loader, and
# WebAssembly's own sandbox keeps code and stack apart from the data the
# program can write), and the x86-64 kernel choice (there is no x86).

# WebAssembly's 128-bit vectors, which every current browser runs: DrawField's
# vector code then draws a frame several times faster.
target_compile_options(cellgarth2_options INTERFACE -msimd128)

macro(cellgarth_install)
  # SDL_Delay gives the browser its turn (emscripten_sleep) only where the
  # code can be suspended; Asyncify does that, so the frame loop runs as it
  # is written. The exit status reaches the page's onExit. Only the browser's
  # part of the JavaScript is kept, and the module is optimised for size
  # when it is linked; the drawing code keeps the build type's speed flags.
  target_link_options(cellgarth2 PRIVATE -sASYNCIFY -sEXIT_RUNTIME=1 -sENVIRONMENT=web -Os)
  set_target_properties(cellgarth2 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/site)
  # The page the program runs in.
  configure_file(data/web/index.html ${PROJECT_BINARY_DIR}/site/index.html COPYONLY)
  set(CPACK_GENERATOR TGZ)
endmacro()
