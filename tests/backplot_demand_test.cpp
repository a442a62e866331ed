// The backplot drawn on demand: the picture F8 shows after converting a
// regular file (the file converted again from the conversion as it stood
// before it) is the one drawn from the records while converting, as a named
// pipe's conversion draws it; a file changed since gives none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "app/backplot_screen.h"
#include "app/diagnostic_run.h"
#include "app/program_run.h"
#include "engine/conversion.h"
#include "platform/text_file.h"
#include "tests/test_support.h"

namespace {

// Leaves a tool, a position and the writer's memory for the next file.
constexpr const char* FirstProgram = "T1 M6\nG0 X1. Y1. Z1.\nG1 X3. Y1. F10.\n";

// Arcs in XY (by centre and by radius) and in XZ, a tool change, a drilled
// hole and its repeat, rapids and feeds.
constexpr const char* PlottedProgram =
    "(ARCS AND A TOOL CHANGE)\n"
    "G0 X0 Y0 Z1.\n"
    "G1 Z-.1 F10.\n"
    "G2 X4. Y0 I2. J0\n"
    "G3 X0 Y0 R2.\n"
    "G0 Z1.\n"
    "T2 M6\n"
    "G0 X6. Y6.\n"
    "G81 X6. Y6. Z-.5 R.1 F5.\n"
    "X7.\n"
    "G80\n"
    "G18 G2 X8. Z-.2 I.5 K0\n"
    "G17 G1 X-2. Y3. F20.\n"
    "M30\n";

// Converts name (a file or a named pipe, opened here) with the run's
// conversion into the backplot.
void ConvertInto(const std::string& name, const std::string& nci, Conversion& conversion,
                 Backplot& backplot) {
  DiagnosticRun diagnostics;
  PrepareDiagnosticRun(diagnostics, {});
  auto files = std::make_unique<ConversionFiles>();
  BindFile(files->nc, MakeText(name));
  BindFile(files->nci, MakeText(nci));
  ASSERT_EQ(OpenForReading(files->nc), 0);
  ASSERT_EQ(CreateForWriting(files->nci), 0);
  Screen screen;
  ConvertOpenFiles(screen, conversion, *files, diagnostics, {nullptr, &backplot});
}

// The first program, then the plotted one from a regular file or from a
// named pipe (written by a thread meanwhile).
void ConvertBoth(const testing_support::TempDir& dir, bool throughPipe, bool standard,
                 Backplot& backplot) {
  testing_support::WriteFileBytes(dir.File("first.nc"), FirstProgram);
  Conversion conversion;
  conversion.options.standard = standard;
  ConvertInto(dir.File("first.nc"), dir.File("first.NCI"), conversion, backplot);
  std::string plotted = dir.File(throughPipe ? "plotted.fifo" : "plotted.nc");
  if (!throughPipe) {
    testing_support::WriteFileBytes(plotted, PlottedProgram);
    ConvertInto(plotted, dir.File("plotted.NCI"), conversion, backplot);
    return;
  }
  ASSERT_EQ(mkfifo(plotted.c_str(), 0600), 0);
  std::thread writer([&] {
    int fd = open(plotted.c_str(), O_WRONLY);
    if (fd < 0) return;
    std::string text = PlottedProgram;
    ssize_t written = write(fd, text.data(), text.size());
    EXPECT_EQ(written, static_cast<ssize_t>(text.size()));
    close(fd);
  });
  ConvertInto(plotted, dir.File("plotted.NCI"), conversion, backplot);
  writer.join();
}

void ExpectSameDots(const DotPlot& a, const DotPlot& b) {
  ASSERT_TRUE(a.fine && b.fine);
  EXPECT_EQ(a.originX, b.originX);
  EXPECT_EQ(a.originY, b.originY);
  EXPECT_EQ(a.dotSize, b.dotSize);
  EXPECT_EQ(a.box.minX, b.box.minX);
  EXPECT_EQ(a.box.maxX, b.box.maxX);
  EXPECT_EQ(a.box.minY, b.box.minY);
  EXPECT_EQ(a.box.maxY, b.box.maxY);
  EXPECT_EQ(std::memcmp(a.fine.get(), b.fine.get(), static_cast<size_t>(DotFineSide) * DotFineSide),
            0);
}

class BackplotOnDemand : public testing::TestWithParam<bool> {};

TEST_P(BackplotOnDemand, DrawsThePictureTheRecordsDrewWhileConverting) {
  bool standard = GetParam();
  testing_support::TempDir dir;
  static Backplot recorded, onDemand;
  ConvertBoth(dir, true, standard, recorded);
  ASSERT_FALSE(recorded.onDemand);
  ASSERT_TRUE(recorded.drawn);
  ConvertBoth(dir, false, standard, onDemand);
  ASSERT_TRUE(onDemand.onDemand);
  // Nothing drawn while converting.
  ASSERT_FALSE(onDemand.drawn);
  int error = -1;
  ASSERT_EQ(DrawBackplot(onDemand, error), BackplotDrawing::Drawn);
  EXPECT_EQ(error, 0);
  ExpectSameDots(recorded.dots, onDemand.dots);
  static DotPicture a, b;
  DrawDotPicture(recorded.dots, 78, 13, a);
  DrawDotPicture(onDemand.dots, 78, 13, b);
  EXPECT_FALSE(a.empty);
  EXPECT_NEAR(a.minX, -2, 0.01);
  EXPECT_NEAR(a.maxX, 8, 0.01);
  int feeds = 0, rapids = 0;
  for (int r = 0; r < 13; ++r) {
    for (int c = 0; c < 78; ++c) {
      EXPECT_EQ(a.cells[r][c].dots, b.cells[r][c].dots) << r << "," << c;
      EXPECT_EQ(a.cells[r][c].ink, b.cells[r][c].ink) << r << "," << c;
      feeds += a.cells[r][c].ink == DotFeed;
      rapids += a.cells[r][c].ink == DotRapid;
    }
  }
  EXPECT_GT(feeds, 20);
  EXPECT_GT(rapids, 5);
  // A second key press shows the same picture, even once the file is gone.
  std::remove(dir.File("plotted.nc").c_str());
  EXPECT_EQ(DrawBackplot(onDemand, error), BackplotDrawing::Drawn);
}

INSTANTIATE_TEST_SUITE_P(Readings, BackplotOnDemand, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Standard" : "Default";
                         });

// A file that is no longer the one converted is not read again.
TEST(BackplotOnDemandInput, ChangedSinceGivesNoPicture) {
  struct Change {
    const char* what;
    void (*apply)(const std::string& path);
  };
  const Change changes[] = {
      {"longer",
       [](const std::string& path) {
         testing_support::WriteFileBytes(path, std::string(PlottedProgram) + "G1 X50.\n");
       }},
      {"same size, later time",
       [](const std::string& path) {
         struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
      {"replaced by another file",
       [](const std::string& path) {
         testing_support::WriteFileBytes(path + ".new", PlottedProgram);
         struct stat old;
         ASSERT_EQ(stat(path.c_str(), &old), 0);
         struct timespec times[2] = {old.st_atim, old.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, (path + ".new").c_str(), times, 0), 0);
         ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
       }},
      {"removed", [](const std::string& path) { std::remove(path.c_str()); }},
      {"now a named pipe",
       [](const std::string& path) {
         std::remove(path.c_str());
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    testing_support::TempDir dir;
    static Backplot backplot;
    ConvertBoth(dir, false, false, backplot);
    change.apply(dir.File("plotted.nc"));
    int error = 0;
    EXPECT_EQ(DrawBackplot(backplot, error), BackplotDrawing::Changed);
    EXPECT_FALSE(backplot.drawn);
  }
}

}  // namespace
