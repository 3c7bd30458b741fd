// Emscripten's runner of JavaScript's calls into the program (timers,
// events, and the program's own resumption after Asyncify's sleep), as
// Emscripten 3 had it: once the call has returned, the runtime ends if
// nothing keeps it alive; a call that throws (a trap, an exception nothing
// caught, an abort) is handed on as it is. Emscripten 6 ends the runtime
// after a call that threw as well, with the last status (0 while the
// program sleeps), before the error reaches the page, so that the page
// would record a fault as an exit with status 0.
addToLibrary({
  $callUserCallback__deps: ['$handleException', '$maybeExit'],
  $callUserCallback: (func) => {
    if (runtimeExited || ABORT) return;
    try {
      var result = func();
      maybeExit();
      return result;
    } catch (e) {
      handleException(e);
    }
  },
});

// A C++ exception, which nothing can catch in this module (catching is
// left out), is thrown to JavaScript as the address of its object, as in
// Emscripten 3, so that the page can say what stopped the program;
// Emscripten 6 aborts there without a reason. With run-time checks both
// stop with Emscripten's message that catching is not enabled.
addToLibrary({
  __cxa_throw__deps: ['$ExceptionInfo', '$uncaughtExceptionCount'],
  __cxa_throw: (ptr, type, destructor) => {
    var info = new ExceptionInfo(ptr);
    info.init(type, destructor);
    uncaughtExceptionCount++;
#if ASSERTIONS
    {{{ makeThrow() }}}
#else
    throw ptr;
#endif
  },
});
