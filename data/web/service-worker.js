// Keeps the page's files in a cache of its own, so that Cellgarth 2 opens
// and runs again without a network. The build fills in the cache's name,
// the program's version and a digest of the files, and the list of files:
// a new build is a new worker with a new cache, which the browser installs
// beside the old one and starts once no page uses the old one any more; it
// then deletes the caches of the builds before it. Until then the pages
// open keep the files they started with, so that no page ever mixes the
// script of one build with the module of another.
"use strict";

const CACHE = "@CACHE_NAME@";
const FILES = [@CACHE_FILES@];
const PREFIX = "cellgarth2-";

self.addEventListener("install", function (event) {
  // Straight from the server, past the browser's own HTTP cache, which may
  // still hold the files of the build before.
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES.map(function (file) { return new Request(file, { cache: "reload" }); }));
  }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.startsWith(PREFIX) && name !== CACHE;
    }).map(function (name) { return caches.delete(name); }));
  }));
});

// The kept files first; anything else from the network.
self.addEventListener("fetch", function (event) {
  if (event.request.method !== "GET") return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(event.request, { ignoreSearch: true });
  }).then(function (kept) {
    return kept || fetch(event.request);
  }));
});
