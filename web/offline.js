// The site without a network: a service worker (sw.js) keeps a copy of
// every file of the site and serves the pages from it. A new version of
// the site, fetched whole in the background on one visit, takes over on
// the next, once no page of the old one is open. A page reloaded while it
// is the site's only one asks the new version to take over at once (the
// page then loads again, all from the new version); the browser may put
// that off while the old version still serves a request. A page never
// mixes the files of two versions.
'use strict';

function keepOffline() {
  if (!('serviceWorker' in navigator) || keepOffline.asked) return;
  keepOffline.asked = true;
  navigator.serviceWorker.register('sw.js').then((registration) => {
    if (registration.waiting && navigator.serviceWorker.controller) {
      navigator.serviceWorker.addEventListener('controllerchange', () => location.reload(), {once: true});
      registration.waiting.postMessage('take-over-if-alone');
    }
  }, () => {});
}

// Fetching and storing the site takes the processor for a while: a page
// whose sound starts at once (the intro, marked data-offline="later")
// asks once it is quiet; the others at once.
if (document.body.dataset.offline !== 'later') keepOffline();
