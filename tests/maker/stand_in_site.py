"""A stand-in for the built web site, for the maker's tests: the site in the
build may be half made while they run. The page files that a build makes the
advert's own are the site's real ones (the service worker as its template);
the others are stand-ins."""
import os
import shutil

PAGE_FILES = ["index.html", "kit.css", "screen.js", "audio.js", "keys.js", "advert.js", "advert.wasm",
              "advert-page.js", "chip-worklet.js", "offline.js", "icon.svg", "manifest.webmanifest",
              "sw.js"]
WEB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "pages")
REAL_PAGE_FILES = {"index.html": "index.html", "manifest.webmanifest": "manifest.webmanifest",
                   "sw.js": "sw.js.in"}


def make_site(site, owner=""):
    """Makes the stand-in site in the new folder `site`; `owner` begins each
    stand-in's text, so that two sites' files differ."""
    os.makedirs(site)
    for name in PAGE_FILES:
        if name in REAL_PAGE_FILES:
            shutil.copy(os.path.join(WEB, REAL_PAGE_FILES[name]), os.path.join(site, name))
        else:
            open(os.path.join(site, name), "w").write(f"{owner}page file {name}\n")
