// The site without a network: a service worker (sw.js) keeps a copy of
// every file of the site and serves the pages from it. A new version of
// the site, fetched whole in the background on one visit, takes over on
// the next, once no page of the old one is open. A page reloaded while it
// is the site's only one asks the new version to take over at once (the
// page then loads again, all from the new version); the browser may put
// that off while the old version still serves a request. A page never
// mixes the files of two versions.
'use strict';

if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('sw.js').then((registration) => {
    if (registration.waiting && navigator.serviceWorker.controller) {
      navigator.serviceWorker.addEventListener('controllerchange', () => location.reload(), {once: true});
      registration.waiting.postMessage('take-over-if-alone');
    }
  }, () => {});
}
