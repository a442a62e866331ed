// The conversion loop allocates nothing: every allocation through operator
// new is counted while a whole program converts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "app/diagnostic_run.h"
#include "app/program_run.h"
#include "engine/conversion.h"
#include "platform/text_file.h"
#include "tests/test_support.h"

namespace {
// The pictures allocate on threads of their own too: one count for all.
std::atomic<bool> countingAllocations = false;
std::atomic<long> allocations = 0;
}  // namespace

// Replacements for the whole test program; they only count while asked to.
void* operator new(std::size_t size) {
  if (countingAllocations) ++allocations;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) std::abort();
  return block;
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
// The forms that give nullptr instead of failing are counted too.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (countingAllocations) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}

namespace {

std::string Program(int lines) {
  std::string program = "%\nO100 (ALLOCATION CHECK)\n";
  for (int i = 0; i < lines; ++i) {
    program += "N" + std::to_string(i) + " G1 X" + std::to_string(i % 97) + ".1234 Y-0.5 F20.\n";
    if (i % 7 == 0) program += "G2 X1. Y1. I.5 J0\nG3 X2. Y0. R1.\n";
    if (i % 500 == 0) program += "T" + std::to_string(i / 500 + 1) + " M6\nM8\n(COMMENT)\n";
    if (i % 300 == 0) program += "G81 X1. Y1. Z-.5 R.1 F5.\nX2.\nG80\nG0 Z1.\n";
  }
  return program;
}

// The allocations of one conversion of the program with the SVG preview
// and the backplot drawn beside it.
long AllocationsWithPictures(int lines) {
  DiagnosticRun diagnostics;
  PrepareDiagnosticRun(diagnostics, {});
  testing_support::TempDir dir;
  testing_support::WriteFileBytes(dir.File("in.nc"), Program(lines));
  ConversionFiles files;
  TextFile& ncFile = files.nc;
  TextFile& nciFile = files.nci;
  BindFile(ncFile, MakeText(dir.File("in.nc")));
  BindFile(nciFile, MakeText(dir.File("out.NCI")));
  EXPECT_EQ(OpenForReading(ncFile), 0);
  EXPECT_EQ(CreateForWriting(nciFile), 0);
  const std::string svgTarget = dir.File("out.svg");
  static Backplot backplot;
  Conversion conversion;
  Screen screen;
  allocations = 0;
  countingAllocations = true;
  ConvertOpenFiles(screen, conversion, files, diagnostics, {&svgTarget, &backplot});
  countingAllocations = false;
  EXPECT_GT(testing_support::ReadFileBytes(dir.File("out.svg")).size(), 1000u);
  return allocations;
}

// The pictures allocate their fixed memory once for a conversion, never for
// a line: a program twice as long costs no more allocations.
TEST(ConversionLoop, PicturesAllocateNothingForALine) {
  long longer = AllocationsWithPictures(3000);
  EXPECT_EQ(longer, AllocationsWithPictures(1500));
  EXPECT_GT(longer, 0);  // the pictures were there
}

TEST(ConversionLoop, AllocatesNothingWhileConverting) {
  DiagnosticRun diagnostics;
  PrepareDiagnosticRun(diagnostics, {});
  testing_support::TempDir dir;
  ConversionFiles files;
  TextFile& ncFile = files.nc;
  TextFile& nciFile = files.nci;
  std::string program = "%\nO100 (ALLOCATION CHECK)\n";
  for (int i = 0; i < 3000; ++i) {
    program += "N" + std::to_string(i) + " G1 X" + std::to_string(i % 97) + ".1234 Y-0.5 F20.\n";
    if (i % 7 == 0) program += "G2 X1. Y1. I.5 J0\nG3 X2. Y0. R1.\n";
    if (i % 500 == 0) program += "T" + std::to_string(i / 500 + 1) + " M6\nM8\n(COMMENT)\n";
    if (i % 300 == 0) program += "G81 X1. Y1. Z-.5 R.1 F5.\nX2.\nG80\nG0 Z1.\n";
  }
  program += std::string(300, 'X') + "\n\r\n\x1a";
  testing_support::WriteFileBytes(dir.File("in.nc"), program);
  // Read and written on threads too: their buffers are made once for the
  // files (at the first conversion, not counted) and kept for the next.
  for (bool threads : {false, true}) {
    ncFile.usesThreads = nciFile.usesThreads = threads;
    for (int run = 0; run < (threads ? 2 : 1); ++run) {
      BindFile(ncFile, MakeText(dir.File("in.nc")));
      BindFile(nciFile, MakeText(dir.File("out.NCI")));
      ASSERT_EQ(OpenForReading(ncFile), 0);
      ASSERT_EQ(CreateForWriting(nciFile), 0);
      Conversion conversion;
      Screen screen;
      allocations = 0;
      countingAllocations = true;
      ConvertOpenFiles(screen, conversion, files, diagnostics);
      countingAllocations = false;
      EXPECT_EQ(ncFile.ahead && nciFile.behind, threads);
    }
    EXPECT_EQ(allocations, 0) << threads;
    EXPECT_GT(testing_support::ReadFileBytes(dir.File("out.NCI")).size(), 100000u);
  }
}

}  // namespace
