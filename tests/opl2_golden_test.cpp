// The software YM3812 against renders of the real chip's circuit: each
// register script of tests/data/opl2-golden is played sample-locked and
// every output sample must equal the reference's. The scripts in fuzz/ are
// random register traffic.
//
// Script lines: `S REG VAL` (S a decimal chip-sample index, REG and VAL hex:
// the write is made before sample S is generated), `END N` (samples 0..N-1
// are compared), `#` comments. The references are signed 16-bit
// little-endian mono (`.s16`) or FLAC, one value per chip sample.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/opl2/opl2.h"

namespace {

// One register write from a script line: sample is the chip-sample index before which the write
// reaches the chip.
struct ScriptWrite {
  uint64_t sample;
  uint8_t reg;
  uint8_t value;
};

struct Script {
  std::vector<ScriptWrite> writes;
  // Count of samples to generate and compare; it stays 0 when the script has no END line, which
  // ReadScript reports as a failure.
  uint64_t end = 0;
};

std::string DataPath(const std::string& name) {
  return std::string(OPL2_GOLDEN_DIR) + "/" + name;
}

// Cuts each line at '#', skips lines left blank, and reads END's count. Any other line takes its
// first word as a decimal sample index and the next two as hex, so "120 B0 31" becomes sample 120,
// register 0xB0, value 0x31.
Script ReadScript(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  Script script;
  std::string line;
  while (std::getline(in, line)) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    std::string first;
    if (!(fields >> first)) continue;
    if (first == "END") {
      fields >> script.end;
      continue;
    }
    unsigned reg = 0, value = 0;
    // std::hex sticks to the stream, so both reg and value are read as hex.
    fields >> std::hex >> reg >> value;
    EXPECT_FALSE(fields.fail()) << path << ": " << line;
    script.writes.push_back(
        {std::stoull(first), static_cast<uint8_t>(reg), static_cast<uint8_t>(value)});
  }
  EXPECT_GT(script.end, 0u) << path << " has no END";
  return script;
}

// Joins each byte pair low byte first: 0x34 0x12 gives 0x1234, and 0x00 0x80 gives -32768 after
// the cast. A trailing odd byte is dropped because the two-byte read fails.
std::vector<int16_t> ReadS16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::vector<int16_t> samples;
  unsigned char b[2];
  while (in.read(reinterpret_cast<char*>(b), 2)) {
    samples.push_back(static_cast<int16_t>(b[0] | (b[1] << 8)));
  }
  return samples;
}

std::vector<int16_t> ReadFlac(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  // An unopened file yields an empty vector, which the size assertion in the test then rejects.
  if (file == nullptr) return {};
  EXPECT_EQ(info.channels, 1) << path;
  std::vector<int16_t> samples(static_cast<size_t>(info.frames));
  // Shrinks the buffer to the frames libsndfile actually returned, so a short read shows up as a
  // size mismatch in the test.
  samples.resize(static_cast<size_t>(sf_read_short(file, samples.data(), info.frames)));
  sf_close(file);
  return samples;
}

// Plays the script on a chip from power-on, running the chip in one piece
// between writes.
std::vector<int16_t> Play(const Script& script) {
  opl2::Chip chip;
  std::vector<int16_t> out(script.end);
  uint64_t done = 0;
  for (const ScriptWrite& w : script.writes) {
    // Writes are taken in file order, so the first write at or past end stops the loop and every
    // write after it is ignored.
    if (w.sample >= script.end) break;
    // A write whose sample is already generated goes straight to the chip. With writes at 0, 0 and
    // 100 and END 200, both sample-0 writes land first, then 100 samples are generated, then the
    // third write, then the last 100.
    if (w.sample > done) {
      chip.Generate(out.data() + done, w.sample - done);
      done = w.sample;
    }
    chip.Write(w.reg, w.value);
  }
  chip.Generate(out.data() + done, script.end - done);
  return out;
}

struct Golden {
  const char* name;
  const char* reference;  // .s16 or .flac
};

// Lets gtest name a failing parameter by its script name.
void PrintTo(const Golden& g, std::ostream* os) {
  *os << g.name;
}

class Opl2Golden : public testing::TestWithParam<Golden> {};

TEST_P(Opl2Golden, EverySampleEqualsTheReference) {
  const Golden& g = GetParam();
  const Script script = ReadScript(DataPath(std::string(g.name) + ".txt"));
  const std::string ref_name = DataPath(std::string(g.name) + g.reference);
  const std::vector<int16_t> reference =
      std::string(g.reference) == ".flac" ? ReadFlac(ref_name) : ReadS16(ref_name);
  // Play returns exactly end samples, so this check keeps reference[i] in range in the loop below.
  ASSERT_EQ(reference.size(), script.end) << ref_name;

  const std::vector<int16_t> ours = Play(script);
  uint64_t differing = 0, first = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] == reference[i]) continue;
    // The post-increment compares the old count, so only the first mismatch records its index.
    if (differing++ == 0) first = i;
  }
  std::printf("%s: %zu samples compared, %llu differing\n", g.name, ours.size(),
              static_cast<unsigned long long>(differing));
  EXPECT_EQ(differing, 0u) << "first at sample " << first << ": ours " << ours[first]
                           << ", reference " << reference[first];
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, Opl2Golden,
    testing::Values(Golden{"t1", ".s16"}, Golden{"t2_ar13", ".s16"}, Golden{"t3_ar8", ".s16"},
                    Golden{"t4_ar15_dr6", ".s16"}, Golden{"t5_ar15_rr8_perc", ".s16"},
                    Golden{"t6_ar12", ".s16"}, Golden{"t7_fb7", ".s16"}, Golden{"t8_trem", ".s16"},
                    Golden{"t9_idle", ".s16"}, Golden{"t10_rhythm", ".s16"},
                    Golden{"t11_rates", ".s16"}, Golden{"seq12", ".flac"}, Golden{"song", ".flac"},
                    Golden{"fuzz/fuzz101", ".flac"}, Golden{"fuzz/fuzz102", ".flac"},
                    Golden{"fuzz/fuzz103", ".flac"}, Golden{"fuzz/fuzz104", ".flac"},
                    Golden{"fuzz/fuzz105", ".flac"}, Golden{"fuzz/fuzz106", ".flac"},
                    Golden{"fuzz/fuzz107", ".flac"}, Golden{"fuzz/fuzz108", ".flac"},
                    Golden{"fuzz/fuzz109", ".flac"}, Golden{"fuzz/fuzz110", ".flac"},
                    Golden{"fuzz/fuzz111", ".flac"}, Golden{"fuzz/fuzz112", ".flac"},
                    Golden{"fuzz/nts121", ".flac"}, Golden{"fuzz/nts122", ".flac"},
                    Golden{"fuzz/nts123", ".flac"}, Golden{"fuzz/rhythm131", ".flac"},
                    Golden{"fuzz/rhythm132", ".flac"}, Golden{"fuzz/rhythm133", ".flac"}),
    [](const testing::TestParamInfo<Golden>& info) {
      // Strips a "fuzz/" prefix, so "fuzz/fuzz101" is named "fuzz101", because gtest parameter
      // names may hold only letters, digits and underscores.
      std::string name = info.param.name;
      const size_t slash = name.find('/');
      return slash == std::string::npos ? name : name.substr(slash + 1);
    });

}  // namespace
