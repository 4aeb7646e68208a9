// A built advert's web page: the intro's page from the built site, made the
// maker's own. Its title, description and installed name come from the
// content (the first line of text page 1, and page 1's lines), links to the
// site's other pages (which the folder does not hold) are left out, and the
// site's service worker is given the page's own file list and version. One
// implementation for makeadvert and the maker page, so both write the same
// bytes.
#pragma once

#include <string>

#include "content/maker/maker.h"

namespace maker {

// The words the page is known by, from the content block's text pages:
// the first line of page 1 with text, and page 1's lines with text, each
// with its runs of spaces made one.
struct PageWords {
  std::string title;
  std::string description;
};
PageWords WordsOfPage(const Bytes& block);

// The files of the built page (WebPageFiles and kWebContentFile) from the
// site's files of those names and the content block. False with the reason
// when a site file is missing or is not the kit's.
bool BuildWebPage(const Files& site, const Bytes& block, Files* page, std::string* reason);

}  // namespace maker
