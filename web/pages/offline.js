// The site without a network: a service worker (sw.js) keeps a copy of
// every file of the site and serves it when the network fails; while the
// server answers, its files are served (sw.js.in). A new version of the
// site is kept whole in the background and takes the old one's place.
//
// A folder whose server has no sw.js (a page put up without its worker)
// must not stay pinned to a worker an earlier site left on the origin:
// this page then retires that worker and its copies. Without a network
// nothing is retired.
'use strict';

async function retireWorker() {
  let response;
  try {
    response = await fetch('sw.js', {cache: 'no-store', method: 'HEAD'});
  } catch (e) {
    return;  // no network: the kept site goes on serving
  }
  if (response.status !== 404 && response.status !== 410) return;
  const registration = await navigator.serviceWorker.getRegistration();
  if (registration) await registration.unregister();
  for (const name of await caches.keys()) {
    if (name.startsWith('trb-kit-')) await caches.delete(name);
  }
}

function keepOffline() {
  if (!('serviceWorker' in navigator) || keepOffline.asked) return;
  keepOffline.asked = true;
  // A registration already there is not fetched again by register():
  // update() asks the server, and fails when it has no sw.js any more.
  navigator.serviceWorker.register('sw.js').then((r) => r.update()).catch(() => retireWorker());
}

// Fetching and storing the site takes the processor for a while: a page
// whose sound starts at once (the intro, marked data-offline="later")
// asks once it is quiet; the others at once. A page without its worker
// is told so at once either way.
if (document.body.dataset.offline !== 'later') {
  keepOffline();
} else if ('serviceWorker' in navigator && navigator.serviceWorker.controller) {
  retireWorker();
}
