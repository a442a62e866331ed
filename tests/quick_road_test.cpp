// The quick roads (lines read from the buffer sixteen bytes at a time, plain
// lines indexed from bit masks) against the general byte-by-byte readers on
// every real program at hand: the G-code corpus, the fuzzer's seeds, the
// golden inputs and the bundled example, each line also in small letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/block_reader.h"
#include "engine/plain_line.h"
#include "platform/text_file.h"
#include "tests/file_reading.h"
#include "tests/test_support.h"

namespace {

std::vector<std::string> ProgramsAtHand() {
  std::vector<std::string> files;
  std::string corpus = testing_support::CorpusRoot();
  if (std::filesystem::exists(corpus)) files = testing_support::CorpusPrograms(corpus);
  std::string source = MILLNCI_SOURCE_DIR;
  for (const char* folder : {"/tests/fuzz/seeds", "/tests/golden", "/examples"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source + folder)) {
      std::string name = entry.path().string();
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (entry.is_regular_file() && lower.ends_with(".nc")) files.push_back(name);
    }
  }
  return files;
}

// The block text and the first word of each letter, as the index gives them.
struct Indexed {
  std::string text;
  uint32_t present = 0;
  uint32_t repeated = 0;
  bool marked = false;
  std::vector<std::string> firstWords;
  bool operator==(const Indexed&) const = default;
};

Indexed Describe(const TextString& block, const BlockWords& words, uint32_t leftOut = 0) {
  Indexed indexed{std::string(View(block)),
                  words.present & ~leftOut,
                  words.repeated & ~leftOut,
                  words.marked,
                  {}};
  for (unsigned char letter = 'A'; letter <= 'Z'; ++letter) {
    if (LetterBit(letter) & leftOut) continue;
    indexed.firstWords.push_back(std::string(WordText(block, words, letter)));
  }
  return indexed;
}

// The block text without its N words, as the interpreter's quick road leaves
// them out.
std::string WithoutLineNumbers(const std::string& text) {
  std::string kept;
  bool inLineNumber = false;
  for (char c : text) {
    if (IsCapital(static_cast<unsigned char>(c))) inLineNumber = c == 'N';
    if (!inLineNumber) kept += c;
  }
  return kept;
}

}  // namespace

TEST(QuickRoads, ReadAndIndexEveryProgramAsTheGeneralReaders) {
  std::vector<std::string> files = ProgramsAtHand();
  ASSERT_FALSE(files.empty());
  [[maybe_unused]] long long plainLines = 0;
  for (const std::string& path : files) {
    TextFile quickFile, fullFile;
    testing_support::FileReading quick =
        testing_support::ReadEveryLine(quickFile, path, ReadNextLine);
    testing_support::FileReading full =
        testing_support::ReadEveryLine(fullFile, path, ReadNextLineInFull);
    ASSERT_TRUE(quick == full) << path;
    for (const std::string& original : full.lines) {
      std::string lower = original;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      for (const std::string& line : {original, lower}) {
        TextString text = MakeText(line);
        // The byte loop: a line indexed in place never takes the quick road.
        TextString general = text;
        BlockWords generalWords{};
        IndexBlock(general, general, generalWords);
        Indexed expected = Describe(general, generalWords);
#if defined(__SSE2__)
        TextString block;
        BlockWords words{};
        if (IndexPlainLine<false>(text, block, words)) {
          ++plainLines;
          ASSERT_EQ(Describe(block, words), expected) << path << ": " << line;
        }
        TextString shorter;
        BlockWords shorterWords{};
        if (IndexPlainLine<true>(text, shorter, shorterWords)) {
          Indexed withoutN = Describe(general, generalWords, LetterBit('N'));
          withoutN.text = WithoutLineNumbers(expected.text);
          ASSERT_EQ(Describe(shorter, shorterWords, LetterBit('N')), withoutN)
              << path << ": " << line;
          ASSERT_EQ(shorterWords.lineNumbersLeftOut, HasWord(generalWords, 'N'))
              << path << ": " << line;
        }
#endif
        // And the reader's own choice of road gives the same.
        TextString chosen;
        BlockWords chosenWords{};
        IndexBlock(text, chosen, chosenWords);
        ASSERT_EQ(Describe(chosen, chosenWords), expected) << path << ": " << line;
      }
    }
  }
#if defined(__SSE2__)
  // The quick road was taken, or the comparison proved nothing.
  EXPECT_GT(plainLines, 0);
#endif
}
