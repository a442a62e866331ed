// The picker with names that are UTF-8, or bytes that are not: shown as
// characters in their 12 cells (wide ones taking two), cut by cells with the
// "~", sorted by bytes as ever, and picked byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "files/picker.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "tests/test_support.h"
#include "tui/keys.h"
#include "tui/mouse.h"
#include "tui/screen.h"

namespace {

using testing_support::ShownText;

TEST(PickerText, Utf8NamesShowInTheirCellsAndArePickedWhole) {
  testing_support::TempDir dir;
  Ui ui;
  const std::string latin1 = "caf\xE9.nc";
  const std::string accented = "sortie_\xC3\xA9\xE2\x82\xAC.NCI";
  const std::string cjk =
      "\xE9\x83\xA8\xE5\x93\x81\xE5\x9B\xB3\xE9\x9D\xA2\xE3\x83\x87"
      "\xE3\x83\xBC\xE3\x82\xBF.nc";                       // 部品図面データ.nc
  const std::string fits = "\xE4\xB8\xAD\xE6\x96\x87.nc";  // 中文.nc
  for (const std::string& name : {latin1, accented, cjk, fits}) {
    testing_support::WriteFileBytes(dir.File(name), "G0X1.\r\n");
  }
  for (int i = 0; i < 4; ++i) QueueExtendedKey(ui.input, ScanDown);
  QueueKey(ui.input, KeyEnter);
  PickedFile picked = PickFile(ui, 5, 10, 75, 19, 16, 79, 5, MakeText(dir.path + "/*.*"));
  EXPECT_FALSE(picked.cancelled);
  EXPECT_EQ(std::string(View(picked.path)), dir.path + "/" + cjk);

  // In byte order: c, s, then E4 before E9. The Latin-1 byte shows through
  // the code page; the cut keeps whole characters, padded on the left.
  EXPECT_EQ(ShownText(ui.screen, 5, 11, 13), "     caf\xCE\x98.nc ");
  EXPECT_EQ(ShownText(ui.screen, 5, 12, 13), "sortie_\xC3\xA9\xE2\x82\xAC.N~ ");
  EXPECT_EQ(ShownText(ui.screen, 5, 13, 13), "     \xE4\xB8\xAD\xE6\x96\x87.nc ");
  EXPECT_EQ(ShownText(ui.screen, 5, 14, 13),
            " \xE9\x83\xA8\xE5\x93\x81\xE5\x9B\xB3\xE9\x9D\xA2\xE3\x83\x87~ ");
  // The bar on the picked entry covers its 13 cells and keeps its characters.
  for (int column = 5; column <= 17; ++column) {
    EXPECT_EQ(CellAttribute(ui.screen, CellIndex(column, 14)), ui.colors.bar) << column;
  }
  EXPECT_NE(CellAttribute(ui.screen, CellIndex(18, 14)), ui.colors.bar);
  // The next list column starts where it always does.
  EXPECT_EQ(ShownText(ui.screen, 18, 14, 2), "  ");
  // The field shows the picked path.
  EXPECT_EQ(ShownText(ui.screen, 16, 5, 64).find(dir.path + "/" + cjk + " "), 0u);
}

}  // namespace
