// The simulated PC behaves as the hardware the programs rely on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/pc/textfile_posix.h"
#include "platform/port.h"
#include "platform/retrace.h"
#include "platform/sim/sim.h"
#include "platform/textfile.h"
#include "platform/video.h"

namespace {

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::Reset(); }
};

TEST_F(SimTest, DacIndicesAutoIncrementAndKeepSixBits) {
  PortOut(kDacWriteIndexPort, 254);
  for (uint8_t v : {0xFF, 1, 2, 3, 4, 5}) PortOut(kDacDataPort, v);  // entries 254 and 255
  PortOut(kDacReadIndexPort, 254);
  uint8_t got[6];
  for (uint8_t& g : got) g = PortIn(kDacDataPort);
  EXPECT_EQ(got[0], 0x3F);  // upper bits dropped
  EXPECT_EQ(got[1], 1);
  EXPECT_EQ(got[5], 5);
  // The read index runs independently of the write index.
  PortOut(kDacWriteIndexPort, 0);
  PortOut(kDacReadIndexPort, 255);
  EXPECT_EQ(PortIn(kDacDataPort), 3);
  PortOut(kDacDataPort, 9);
  EXPECT_EQ(sim::Pc().dac.Component(0, 0), 9);
}

TEST_F(SimTest, OplWritesTakeTheirBusTimeAndAreRecordedOnlyWhenAsked) {
  PortOut(kOplIndexPort, 0x20);
  PortOut(kOplDataPort, 0x01);
  EXPECT_TRUE(sim::Pc().opl_writes.empty());
  sim::Pc().record_opl = true;
  PortOut(kOplIndexPort, 0xB2);
  for (int i = 0; i < 6; ++i) PortIn(kOplIndexPort);
  PortOut(kOplDataPort, 0x31);
  for (int i = 0; i < 22; ++i) PortIn(kOplIndexPort);
  PortOut(kOplIndexPort, 0x01);
  PortIn(kOplIndexPort);
  PortOut(kOplDataPort, 0x20);
  // Every access takes its bus time, one after another, from time 0 on: the
  // unrecorded write's 2, then index, 6 reads and data.
  auto& w = sim::Pc().opl_writes;
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].reg, 0xB2);
  EXPECT_EQ(w[0].value, 0x31);
  EXPECT_EQ(w[0].status_reads_before, 6u);
  EXPECT_EQ(w[0].at, 10 * pc::kOplPortAccess);
  EXPECT_EQ(w[1].status_reads_before, 1u);
  EXPECT_EQ(w[1].at - w[0].at, (22 + 3) * pc::kOplPortAccess);
  EXPECT_EQ(sim::Pc().opl_device.Chip().Register(0xB2), 0x31);

  // A timer tick's handler writes from the tick's start; the foreground from
  // the time it has reached, once the bus is free.
  static pc::Time tick_write = 0;
  tick_write = 0;
  sim::SetOplWriteHook(
      [](const sim::OplRegisterWrite& r, void*) {
        if (r.in_interrupt) tick_write = r.at;
      },
      nullptr);
  InterruptsDisable();
  InterruptVectorTable()[16] = InterruptEntry([] {
                                 PortOut(kOplIndexPort, 0xA0);
                                 PortOut(kOplDataPort, 0x40);
                                 PortOut(kPicCommandPort, kEndOfInterrupt);
                               }).Offset;
  InterruptVectorTable()[17] = pc::kEntryStubSegment;
  InterruptsEnable();
  const sim::Time later = 2 * sim::kTickPeriod + sim::kTickPeriod / 2;
  sim::AdvanceTo(later);
  EXPECT_EQ(tick_write, 2 * sim::kTickPeriod + 2 * pc::kOplPortAccess);
  PortOut(kOplIndexPort, 0xA1);
  PortOut(kOplDataPort, 0x41);
  EXPECT_EQ(w.back().at, later + 2 * pc::kOplPortAccess);
  sim::SetOplWriteHook(nullptr, nullptr);
}

TEST_F(SimTest, WaitRetraceReturnsAtEachRetraceStartAt70Hz) {
  WaitRetrace();
  EXPECT_EQ(sim::Pc().now, sim::RetraceStartTime(1));
  WaitRetrace();  // called inside the retrace: waits for the next one
  EXPECT_EQ(sim::Pc().now, sim::RetraceStartTime(2));
  for (int i = 0; i < 68; ++i) WaitRetrace();
  EXPECT_EQ(sim::Pc().retraces, 70u);
  double seconds = static_cast<double>(sim::Pc().now) / sim::kUnitsPerSecond;
  EXPECT_NEAR(70.0 / seconds, 70.086, 0.001);
}

int g_ticks = 0;
void CountingHandler() {
  ++g_ticks;
  PortOut(kPicCommandPort, kEndOfInterrupt);
}

TEST_F(SimTest, TimerDeliversThroughVector8AtTheBiosRate) {
  g_ticks = 0;
  volatile uint16_t* ivt = InterruptVectorTable();
  EXPECT_EQ(ivt[16], sim::kBiosTimerVector.Offset);
  EXPECT_EQ(ivt[17], sim::kBiosTimerVector.Segment);
  FarPointer entry = InterruptEntry(CountingHandler);
  InterruptsDisable();
  ivt[16] = entry.Offset;
  ivt[17] = entry.Segment;
  InterruptsEnable();
  sim::AdvanceTo(60 * sim::kUnitsPerSecond);
  // 1,193,182 / 65,536 Hz over 60 s: 1092.39 ticks.
  EXPECT_EQ(g_ticks, 1092);
  EXPECT_EQ(sim::Pc().eoi_count, 1092u);
  EXPECT_EQ(sim::Pc().bios_ticks, 0u);
}

TEST_F(SimTest, TickFallingWhileInterruptsOffIsTakenAtEnable) {
  g_ticks = 0;
  FarPointer entry = InterruptEntry(CountingHandler);
  InterruptVectorTable()[16] = entry.Offset;
  InterruptVectorTable()[17] = entry.Segment;
  InterruptsDisable();
  sim::AdvanceTo(sim::kTickPeriod);
  EXPECT_EQ(g_ticks, 0);
  InterruptsEnable();
  EXPECT_EQ(g_ticks, 1);
}

TEST_F(SimTest, ModeSetsClearMemoryAndTextRowsFollowTheFont) {
  VideoSetMode(0x13);
  VideoFramebuffer()[100] = 7;
  VideoSetMode(0x13);
  EXPECT_EQ(VideoFramebuffer()[100], 0);
  VideoSelectScanLines(2);
  VideoSetMode(3);
  EXPECT_EQ(sim::Pc().video.rows, 25);
  VideoLoadRomFont8x14(0);
  EXPECT_EQ(sim::Pc().video.rows, 28);
  EXPECT_EQ(VideoTextBuffer()[0], 0x20);
  EXPECT_EQ(VideoTextBuffer()[1], 0x07);
  EXPECT_EQ(sim::Pc().video.cursor_start, 6);
  EXPECT_EQ(sim::Pc().video.cursor_end, 7);
  // The standard text palette: colour 6 is entry 20 (brown), 8..15 are 56..63.
  EXPECT_EQ(sim::Pc().dac.Component(20, 0), 42);
  EXPECT_EQ(sim::Pc().dac.Component(20, 1), 21);
  EXPECT_EQ(sim::Pc().dac.Component(63, 2), 63);
}

TEST_F(SimTest, ScriptedKeyStaysWaitingUntilRead) {
  sim::ScheduleKeyAtRetrace(3, {'a', 0x1E});
  WaitRetrace();
  WaitRetrace();
  EXPECT_FALSE(KeyWaiting());
  WaitRetrace();
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ConsoleGetKey(), 'a');
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(SimTest, ConsoleKeysBlockUntilScheduledAndSplitExtendedKeys) {
  sim::ScheduleKeyAt(sim::kUnitsPerSecond, {0, 72});
  EXPECT_EQ(ConsoleGetKey(), 0);
  EXPECT_EQ(sim::Pc().now, sim::kUnitsPerSecond);
  EXPECT_EQ(ConsoleGetKey(), 72);
  EXPECT_THROW(ConsoleGetKey(), sim::OutOfKeys);
  ConsoleDelay(100);
  EXPECT_EQ(sim::Pc().now, sim::kUnitsPerSecond + sim::kUnitsPerSecond / 10);
}

TEST_F(SimTest, ConsoleWritesCellsWithColoursAndBackspace) {
  ConsoleGoto(6, 9);
  ConsoleForeground(15);
  ConsoleBackground(7);
  const uint8_t text[] = {'a', 'b', 8, 'c'};
  EXPECT_EQ(ConsoleWrite(text, 4), 0);
  EXPECT_EQ(sim::TextAt(6, 9, 2), "ac");
  EXPECT_EQ(sim::AttrAt(6, 9), 0x7F);
  EXPECT_EQ(ConsoleLineEnd(), 0);
  EXPECT_EQ(sim::Pc().video.cursor_row, 9);  // 0-based row 9 is row 10
  EXPECT_EQ(sim::Pc().video.cursor_column, 0);
}

class SimFileTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    char tmpl[] = "/tmp/simfileXXXXXX";
    dir_ = mkdtemp(tmpl);
    pc::TextFileSetDirectory(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Read(const std::string& name) {
    std::ifstream f(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  void Put(const std::string& name, const std::string& content) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
  }
  static uint16_t Create(const std::string& name) {
    return TextFileCreate(reinterpret_cast<const uint8_t*>(name.data()),
                          static_cast<uint8_t>(name.size()));
  }
  static void Write(const std::string& s) {
    TextFileWrite(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint16_t>(s.size()));
  }
  std::string dir_;
};

TEST_F(SimFileTest, FileAppearsWholeOnlyAtClose) {
  Put("AB-TRB.APP", "old");
  ASSERT_EQ(Create("AB-TRB.APP"), 0);
  Write("line");
  EXPECT_EQ(TextFileLineEnd(), 0);
  EXPECT_EQ(Read("AB-TRB.APP"), "old");
  EXPECT_EQ(TextFileClose(), 0);
  EXPECT_EQ(Read("AB-TRB.APP"), "line\r\n");
  EXPECT_EQ(pc::TextFileTemporaryPath(), "");
}

TEST_F(SimFileTest, FaultsReportTheirNumbersAndKeepTheEarlierFile) {
  Put("AB-TRB.APP", "old");
  pc::TextFileSetFaults({5, -1});
  EXPECT_EQ(Create("AB-TRB.APP"), 5);
  pc::TextFileSetFaults({0, 10});
  ASSERT_EQ(Create("AB-TRB.APP"), 0);
  uint16_t result = 0;
  for (int i = 0; i < 100 && result == 0; ++i) {
    Write("0123456789");
    result = TextFileLineEnd();
  }
  if (result == 0) result = TextFileClose();
  EXPECT_EQ(result, 101);
  EXPECT_EQ(Read("AB-TRB.APP"), "old");
  pc::TextFileAbandon();
}

TEST_F(SimFileTest, NamesThatLeaveTheFolderAreRefused) {
  for (const char* name : {"/x-TRB.APP", "\\-TRB.APP", "C:-TRB.APP", "a/-TRB.APP"}) {
    EXPECT_NE(Create(name), 0) << name;
  }
  EXPECT_EQ(Create("-TRB.APP"), 0);
  EXPECT_EQ(TextFileClose(), 0);
  EXPECT_EQ(Read("-TRB.APP"), "");
}

}  // namespace
