// A built advert's web page from the built site's intro page (web_page.h).
#include "content/maker/web_page.h"

#include <cstddef>
#include <cstdio>

#include "platform/pc/cp437.h"

namespace maker {
namespace {

// The text stream's codes (advert/intro/text.cpp).
constexpr uint8_t kStreamEnd = 0;
constexpr uint8_t kPageEnd = 4;
constexpr uint8_t kMoveDown = 6;  // followed by the rows to move
constexpr uint8_t kLineEnd = 13;

// A manifest's short name, shown under an installed icon, stays short.
constexpr size_t kShortNameLength = 12;

// Page 1's lines with text, spaces made one, as UTF-8.
std::vector<std::string> FirstPageLines(const Bytes& block) {
  std::vector<std::string> lines;
  if (block.size() < kBlockSize) return lines;
  const uint8_t* text = block.data() + offsetof(IntroAssetBlock, Text);
  const size_t size = sizeof(IntroAssetBlock::Text);
  std::string line;
  bool space = false;
  auto finish = [&] {
    if (!line.empty()) lines.push_back(line);
    line.clear();
    space = false;
  };
  for (size_t p = 0; p < size; ++p) {
    const uint8_t c = text[p];
    if (c == kStreamEnd || c == kPageEnd) break;
    if (c == kMoveDown) {
      ++p;
    } else if (c == kLineEnd) {
      finish();
    } else if (c == ' ') {
      space = !line.empty();
    } else {
      if (space) line += ' ';
      space = false;
      pc::AppendUtf8(line, pc::Cp437ToUnicode(c));
    }
  }
  finish();
  return lines;
}

std::string HtmlEscaped(const std::string& s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The first `n` code points of UTF-8 text (the page's words are valid UTF-8).
std::string FirstCodePoints(const std::string& s, size_t n) {
  size_t at = 0;
  for (size_t i = 0; i < n && at < s.size(); ++i) {
    uint32_t code_point = 0;
    const size_t taken = pc::DecodeUtf8(s.data() + at, s.size() - at, &code_point);
    at += taken ? taken : 1;
  }
  std::string cut = s.substr(0, at);
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return cut;
}

// Replaces what stands between the first `before` and the next `after` in
// `text`; false when they are not there.
bool ReplaceBetween(std::string* text, const std::string& before, const std::string& after,
                    const std::string& value) {
  const size_t start = text->find(before);
  if (start == std::string::npos) return false;
  const size_t from = start + before.size();
  const size_t end = text->find(after, from);
  if (end == std::string::npos) return false;
  text->replace(from, end - from, value);
  return true;
}

// Leaves out each link (<a ... href="NAME" ...>...</a>) to a file that the
// page does not hold, with its line when the link stood alone on it.
std::string WithoutLinksOutside(std::string html, const Files& page) {
  for (size_t at = html.find("<a "); at != std::string::npos; at = html.find("<a ", at)) {
    const size_t close = html.find("</a>", at);
    const size_t href = html.find("href=\"", at);
    if (close == std::string::npos || href == std::string::npos || href > close) {
      ++at;
      continue;
    }
    const size_t name_from = href + 6;
    const std::string name = html.substr(name_from, html.find('"', name_from) - name_from);
    if (page.count(name) != 0) {
      at = close;
      continue;
    }
    size_t from = at, to = close + 4;
    const size_t line_start = html.rfind('\n', at) + 1;
    const size_t line_end = html.find('\n', to);
    if (html.find_first_not_of(" \t", line_start) == at &&
        (line_end == std::string::npos || html.find_first_not_of(" \t", to) == line_end)) {
      from = line_start;
      to = line_end == std::string::npos ? html.size() : line_end + 1;
    }
    html.erase(from, to - from);
    at = from;
  }
  return html;
}

// A version of the page's files: FNV-1a (64 bits) of their names and bytes.
std::string VersionOf(const Files& page) {
  uint64_t h = 0xcbf29ce484222325u;
  auto add = [&h](uint8_t b) {
    h ^= b;
    h *= 0x100000001b3u;
  };
  for (const auto& [name, bytes] : page) {
    for (const char c : name) add(static_cast<uint8_t>(c));
    add(0);
    for (const uint8_t b : bytes) add(b);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

std::string Text(const Bytes& b) {
  return std::string(b.begin(), b.end());
}
Bytes BytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

}  // namespace

PageWords WordsOfPage(const Bytes& block) {
  PageWords words;
  for (const std::string& line : FirstPageLines(block)) {
    if (words.title.empty()) {
      words.title = line;
    } else {
      words.description += " \u00b7 ";
    }
    words.description += line;
  }
  if (words.title.empty()) words.title = words.description = "Advert";
  return words;
}

bool BuildWebPage(const Files& site, const Bytes& block, Files* page, std::string* reason) {
  page->clear();
  for (const std::string& name : WebPageFiles()) {
    const auto it = site.find(name);
    if (it == site.end()) {
      *reason = "the site has no " + name;
      return false;
    }
    (*page)[name] = it->second;
  }
  (*page)[kWebContentFile] = block;
  const PageWords words = WordsOfPage(block);

  std::string html = Text((*page)["index.html"]);
  // The screen's name for screen readers is the title too.
  if (!ReplaceBetween(&html, "<title>", "</title>", HtmlEscaped(words.title)) ||
      !ReplaceBetween(&html, "<canvas id=\"screen\" width=\"320\" height=\"200\" aria-label=\"",
                      "\"", HtmlEscaped(words.title)) ||
      !ReplaceBetween(&html, "<meta name=\"description\" content=\"", "\"",
                      HtmlEscaped(words.description))) {
    *reason = "the site's index.html has no title, description or screen to name";
    return false;
  }
  (*page)["index.html"] = BytesOf(WithoutLinksOutside(html, *page));

  std::string manifest = Text((*page)["manifest.webmanifest"]);
  if (!ReplaceBetween(&manifest, "\"name\": ", ",\n", JsonString(words.title)) ||
      !ReplaceBetween(&manifest, "\"short_name\": ", ",\n",
                      JsonString(FirstCodePoints(words.title, kShortNameLength))) ||
      !ReplaceBetween(&manifest, "\"description\": ", ",\n", JsonString(words.description))) {
    *reason = "the site's manifest.webmanifest has no name, short name or description";
    return false;
  }
  (*page)["manifest.webmanifest"] = BytesOf(manifest);

  // The worker keeps every other file of the page, under a version of them.
  Files kept = *page;
  kept.erase(kServiceWorkerFile);
  std::string list = "[";
  for (const auto& entry : kept) list += (list.size() > 1 ? "," : "") + JsonString(entry.first);
  list += "]";
  std::string worker = Text((*page)[kServiceWorkerFile]);
  if (!ReplaceBetween(&worker, "const kVersion = '", "';", VersionOf(kept)) ||
      !ReplaceBetween(&worker, "const kFiles = ", ";\n", list)) {
    *reason = std::string("the site's ") + kServiceWorkerFile + " is not the kit's service worker";
    return false;
  }
  (*page)[kServiceWorkerFile] = BytesOf(worker);
  return true;
}

}  // namespace maker
