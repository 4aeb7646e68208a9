// The check of untrusted modules.
#include <gtest/gtest.h>

#include <functional>

#include "advert/assets/assets.h"
#include "content/rad/module_check.h"
#include "tests/player/module_builder.h"

namespace playertest {
namespace {

ModuleDraft GoodDraft() {
  ModuleDraft draft;
  draft.instruments = {{1, TestInstrument(1)}};
  draft.orders = {0, 1, 0x80};
  draft.patterns[0] = {{0, {E(0, 1, 4, 1, 0xC, 20), E(8, 2, 4)}}, {63, {E(1, 15)}}};
  return draft;
}

TEST(RadCheck, AcceptsWellFormedModules) {
  EXPECT_EQ(rad::CheckModule(ModuleImage, ModuleImageSize), "");
  std::vector<uint8_t> m = BuildModule(GoodDraft());
  EXPECT_EQ(rad::CheckModule(m.data(), m.size()), "");
  ModuleDraft draft = GoodDraft();
  draft.description = true;
  draft.description_text = "a tune";
  m = BuildModule(draft);
  EXPECT_EQ(rad::CheckModule(m.data(), m.size()), "");
}

TEST(RadCheck, RejectsWhatThePlayerCannotReadSafely) {
  struct Case {
    const char* name;
    std::function<void(ModuleDraft&)> edit_draft;
    std::function<void(std::vector<uint8_t>&)> edit_bytes;
    const char* message;  // a part of the message
  } cases[] = {
      {"short", nullptr, [](auto& m) { m.resize(17); }, "too short"},
      {"signature", nullptr, [](auto& m) { m[2] = 'X'; }, "\"RAD \""},
      {"version", nullptr, [](auto& m) { m[16] = 0x11; }, "version byte is 0x11"},
      {"too large", nullptr, [](auto& m) { m.resize(65537); }, "at most 65536"},
      {"open description", nullptr,
       [](auto& m) {
         m[17] |= 0x80;
         for (size_t i = 18; i < m.size(); ++i) m[i] = m[i] ? m[i] : 1;
       },
       "description"},
      {"instrument 32",
       [](auto& s) {
         s.instruments.push_back({32, TestInstrument(0)});
       },
       nullptr, "number 32"},
      {"instrument cut off", nullptr, [](auto& m) { m.resize(25); }, "instrument 1 runs past"},
      {"no orders", [](auto& s) { s.orders.clear(); }, nullptr, "order count 0"},
      {"pattern table cut off", nullptr, [](auto& m) { m.resize(18 + 13 + 1 + 3 + 30); },
       "pattern table"},
      {"order 0 a jump",
       [](auto& s) {
         s.orders = {0x81, 0};
       },
       nullptr, "order 0 is a jump"},
      {"jump target",
       [](auto& s) {
         s.orders = {0, 0x83, 0};
       },
       nullptr, "jumps to order 3"},
      {"jump loop",
       [](auto& s) {
         s.orders = {0, 0x82, 0x81};
       },
       nullptr, "loop of jump"},
      {"pattern 32",
       [](auto& s) {
         s.orders = {0, 32};
       },
       nullptr, "pattern 32"},
      {"pattern outside", nullptr, [](auto& m) { m[18 + 13 + 1 + 3 + 1] = 0xF0; },
       "outside|past the end"},
      {"pattern cut off", nullptr, [](auto& m) { m.resize(m.size() - 3); }, "runs past the end"},
      {"parameter cut off", nullptr, [](auto& m) { m.resize(m.size() - 9); }, "runs past the end"},
      {"channel 9", [](auto& s) { s.patterns[0][1].entries = {E(9, 1)}; }, nullptr,
       "channel byte 0x89"},
      {"channel bits 4-6", [](auto& s) { s.patterns[0][0].entries[1].channel = 0x11; }, nullptr,
       "channel byte 0x91"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleDraft draft = GoodDraft();
    if (c.edit_draft) c.edit_draft(draft);
    std::vector<uint8_t> m = BuildModule(draft);
    if (c.edit_bytes) c.edit_bytes(m);
    std::string problem = rad::CheckModule(m.data(), m.size());
    EXPECT_FALSE(problem.empty());
    bool found = false;
    std::string wanted = c.message;
    size_t start = 0;
    while (start <= wanted.size()) {  // alternatives separated by '|'
      size_t bar = wanted.find('|', start);
      std::string part =
          wanted.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      found = found || problem.find(part) != std::string::npos;
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    EXPECT_TRUE(found) << problem;
  }
}

// A file larger than any module is read only in part (one byte more than
// the largest module); it is reported with its own size.
TEST(RadCheck, ReportsAFileReadInPartWithItsSize) {
  std::vector<uint8_t> m = BuildModule(GoodDraft());
  m.resize(rad::kMaxModuleBytes + 1);
  EXPECT_EQ(rad::CheckModule(m.data(), m.size(), 1 << 20),
            "1048576 bytes; a RAD 1.0 module is at most 65536 bytes");
}

}  // namespace
}  // namespace playertest
