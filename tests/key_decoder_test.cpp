/*
 * Feeds the key decoder the byte sequences that terminals send and compares the decoded keys,
 * written as short text, with the expected text. Decode runs a new decoder over one or more timed
 * pieces and joins what Describe makes of each call's output, so most checks are one input and one
 * string. Time is only a number handed in with each piece, so the cases around LoneEscMs need no
 * real waiting. One test calls the decoder directly, to see the key counts and the remaining wait
 * that Decode hides.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Decoded keys in a compact form: "K13" an ordinary key, "E72" an extended
// key, with "+s", "+a", "+c" for Shift, Alt and Ctrl; "M1@8,16" a mouse report.
std::string Describe(const DecodedKey* keys, int count) {
  // Stays empty when count is 0, which Decode uses to tell whether a separator is needed.
  std::string text;
  for (int i = 0; i < count; ++i) {
    const DecodedKey& k = keys[i];
    if (!text.empty()) text += ' ';
    if (k.kind == DecodedMouse) {
      text += "M" + std::to_string(k.mouse.buttons) + "@" + std::to_string(k.mouse.x) + "," +
              std::to_string(k.mouse.y);
      continue;
    }
    // The modifier bits are tested one by one, so a key can carry several marks. Code 115 of an
    // extended key with Ctrl becomes "E115+c".
    text += (k.kind == DecodedExtended ? "E" : "K") + std::to_string(k.code);
    if (k.shift & ShiftFlagShift) text += "+s";
    if (k.shift & ShiftFlagAlt) text += "+a";
    if (k.shift & ShiftFlagCtrl) text += "+c";
  }
  return text;
}

// The bytes of one read and the time they arrive. Pieces must stand in order of time, since the
// last one sets the time of the final flush.
struct Feed {
  std::string bytes;
  int64_t atMs;
};

// Feeds the pieces at their times, then lets the lone-Esc time pass.
std::string Decode(const std::vector<Feed>& feeds, unsigned char erase = 127) {
  KeyDecoder decoder;
  ResetKeyDecoder(decoder, erase);
  std::string text;
  int64_t last = 0;
  auto add = [&text](const DecodedKey* keys, int count) {
    std::string more = Describe(keys, count);
    if (!more.empty() && !text.empty()) text += ' ';
    text += more;
  };
  for (const Feed& feed : feeds) {
    // One slot more than the piece has bytes, so an empty piece still gets a real buffer.
    std::vector<DecodedKey> keys(feed.bytes.size() + 1);
    DecodedKey flushed[1];
    // Flushing at the new piece's time, before its bytes go in, lets an Esc whose time has run out
    // come out alone. Esc at 0 and "[A" at LoneEscMs must give K27 K91 K65, not an arrow.
    add(flushed, FlushKeyDecoder(decoder, feed.atMs, false, flushed));
    add(keys.data(),
        DecodeKeyBytes(decoder, reinterpret_cast<const unsigned char*>(feed.bytes.data()),
                       static_cast<int>(feed.bytes.size()), feed.atMs, keys.data()));
    last = feed.atMs;
  }
  DecodedKey flushed[1];
  // The end flag stays false, so a trailing Esc is settled by time alone.
  add(flushed, FlushKeyDecoder(decoder, last + LoneEscMs, false, flushed));
  return text;
}

std::string Decode(const std::string& bytes, unsigned char erase = 127) {
  return Decode(std::vector<Feed>{{bytes, 0}}, erase);
}

struct Row {
  const char* name;
  // A std::string rather than a pointer, so that a row can hold a NUL byte by giving its length.
  std::string bytes;
  const char* expected;
};

TEST(KeyDecoder, EveryKeyForm) {
  // Several spellings of a key must meet in one code: F1 is E59 as SS3 P, as CSI 11~ and in the
  // Linux console form. In the modified forms, parameter 2 means Shift, 3 Alt and 5 Ctrl. One
  // literal is split after \x1b because a hex escape would otherwise swallow the letter "a" that
  // follows.
  const Row rows[] = {
      {"plain text", "aZ9 ~", "K97 K90 K57 K32 K126"},
      {"enter is CR", "\r", "K13"},
      {"line feed is Ctrl+Enter", "\n", "K10"},
      {"tab", "\t", "K9"},
      {"Ctrl+letter", "\x01\x1a", "K1+c K26+c"},
      {"erase character is Backspace", "\x7f", "K8"},
      {"the other of 8 and 127 is Ctrl+Backspace", "\x08", "K127+c"},
      {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", "E72 E80 E77 E75"},
      {"arrows SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", "E72 E80 E77 E75"},
      {"Home End CSI H F", "\x1b[H\x1b[F", "E71 E79"},
      {"Home End SS3 H F", "\x1bOH\x1bOF", "E71 E79"},
      {"Home End 1~ 4~", "\x1b[1~\x1b[4~", "E71 E79"},
      {"Home End 7~ 8~", "\x1b[7~\x1b[8~", "E71 E79"},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "E82 E83 E73 E81"},
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", "E59 E60 E61 E62"},
      {"F1-F4 CSI 11-14~", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", "E59 E60 E61 E62"},
      {"F1-F5 of the Linux console", "\x1b[[A\x1b[[E", "E59 E63"},
      {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "E63 E64 E65 E66 E67 E68"},
      {"Shift F1 and F10", "\x1b[1;2P\x1b[21;2~", "E84+s E93+s"},
      {"Ctrl F1 and F10", "\x1b[1;5P\x1b[21;5~", "E94+c E103+c"},
      {"Alt F1 and F10", "\x1b[1;3P\x1b[21;3~", "E104+a E113+a"},
      {"Shift F3 SS3 with modifier", "\x1bO2R", "E86+s"},
      {"F11 F12 plain, Shift, Ctrl, Alt",
       "\x1b[23~\x1b[24~\x1b[23;2~\x1b[24;2~\x1b[23;5~\x1b[24;5~\x1b[23;3~\x1b[24;3~",
       "E133 E134 E135+s E136+s E137+c E138+c E139+a E140+a"},
      {"Ctrl Left Right", "\x1b[1;5D\x1b[1;5C", "E115+c E116+c"},
      {"Ctrl End CSI F and 4~", "\x1b[1;5F\x1b[4;5~", "E117+c E117+c"},
      {"Ctrl PgDn PgUp", "\x1b[6;5~\x1b[5;5~", "E118+c E132+c"},
      {"Shift arrow keeps the key", "\x1b[1;2A", "E72+s"},
      {"Alt letters either case",
       "\x1bq\x1bP\x1b"
       "a\x1bL\x1bz\x1bM",
       "E16+a E25+a E30+a E38+a E44+a E50+a"},
      {"modifyOtherKeys Ctrl+Backspace", "\x1b[27;5;127~\x1b[27;5;8~", "K127+c K127+c"},
      {"modifyOtherKeys Ctrl+Enter", "\x1b[27;5;13~", "K10+c"},
      {"modifyOtherKeys Ctrl+M stays 13 with Ctrl", "\x1b[27;5;109~", "K13+c"},
      {"modifyOtherKeys Alt+letter", "\x1b[27;3;120~", "E45+a"},
      {"CSI u Ctrl+Backspace and Ctrl+Enter", "\x1b[127;5u\x1b[13;5u", "K127+c K10+c"},
      {"CSI u Alt+letter", "\x1b[97;3u", "E30+a"},
      {"Shift+Tab", "\x1b[Z", "E15+s"},
      {"Esc Esc is two Escs", "\x1b\x1b", "K27 K27"},
      {"unknown CSI swallowed whole", "\x1b[99~x\x1b[?1;2c\x1b[200~y", "K120 K121"},
      {"unknown SS3 swallowed", "\x1bOxq", "K113"},
      {"NUL never a lone 0", std::string("a\0b", 3), "K97 K98"},
      {"UTF-8 text passes byte by byte", "\xc3\xa9\xe2\x82\xac!", "K195 K169 K226 K130 K172 K33"},
      {"other high bytes pass too", "\xff\x80", "K255 K128"},
      {"broken sequence then text", "\x1b[1;\rx", "K13 K120"},
  };
  // Each row gets its own decoder, so a sequence left open by one cannot disturb the next.
  for (const Row& row : rows) {
    EXPECT_EQ(Decode(row.bytes), row.expected) << row.name;
  }
}

TEST(KeyDecoder, EraseCharacterDecidesBackspace) {
  // The same two bytes swap roles with the erase character: whichever equals it is K8, the other
  // is K127+c.
  EXPECT_EQ(Decode("\x08\x7f", 8), "K8 K127+c");
  EXPECT_EQ(Decode("\x08\x7f", 127), "K127+c K8");
}

TEST(KeyDecoder, SplitReadsJoinIntoOneKey) {
  // Decode flushes before each piece, so this also shows that an early flush leaves a started
  // sequence whole.
  EXPECT_EQ(Decode({{"\x1b", 0}, {"[", 5}, {"1;5", 10}, {"D", 20}}), "E115+c");
  // Terminal cells count from 1 and decoded positions go in steps of 8: column 10 is (10 - 1) * 8
  // = 72, row 5 is 32.
  EXPECT_EQ(Decode({{"\x1b[<0;10;", 0}, {"5M", 3}}), "M1@72,32");
  // Text bytes need no joining: each passes as it arrives.
  EXPECT_EQ(Decode({{"\xe2\x95", 0}, {"\x90", 2}}), "K226 K149 K144");
}

TEST(KeyDecoder, LoneEscAfterItsTime) {
  // Nothing follows within the time: Esc, and what comes later is itself.
  EXPECT_EQ(Decode({{"\x1b", 0}, {"[A", LoneEscMs}}), "K27 K91 K65");
  EXPECT_EQ(Decode({{"\x1b", 0}, {"x", LoneEscMs + 5}}), "K27 K120");
  // Within the time it is the start of a sequence or an Alt key.
  EXPECT_EQ(Decode({{"\x1b", 0}, {"x", LoneEscMs - 1}}), "E45+a");

  KeyDecoder decoder;
  ResetKeyDecoder(decoder);
  DecodedKey keys[2];
  const unsigned char esc = 27;
  // The Esc is held back, so no key is counted yet.
  EXPECT_EQ(DecodeKeyBytes(decoder, &esc, 1, 100, keys), 0);
  // Ten of the LoneEscMs milliseconds have passed since the Esc came at 100.
  EXPECT_EQ(KeyDecoderWaitMs(decoder, 110), LoneEscMs - 10);
  EXPECT_EQ(FlushKeyDecoder(decoder, 110, false, keys), 0);
  // The input's end settles it at once.
  ASSERT_EQ(FlushKeyDecoder(decoder, 110, true, keys), 1);
  EXPECT_EQ(Describe(keys, 1), "K27");
  // With nothing held back there is no time to wait for, and the answer is -1.
  EXPECT_EQ(KeyDecoderWaitMs(decoder, 110), -1);
}

TEST(KeyDecoder, UnfinishedSequenceIsDroppedNotTyped) {
  // Typed out, the rest would show up as K91 K49 K50.
  EXPECT_EQ(Decode({{"\x1b[12", 0}}), "");
  // substr keeps a single Esc, so the input is one CSI with a hundred digits. It must be swallowed
  // up to its "~", leaving only the z.
  EXPECT_EQ(Decode(std::string(200, '\x1b').substr(0, 1) + "[" + std::string(100, '1') + "~z"),
            "K122");
}

// The decoder remembers held buttons between reports, as bits: 1 left, 2 right, 4 middle. A right
// press while left is down gives 3, and releasing left then leaves 2. SGR marks motion by adding
// 32 to the button, so 34 is motion with the right one. In the old form "!" is 33, which less 32
// is column 1, position 0.
TEST(KeyDecoder, MouseButtonsPressAndRelease) {
  // Left press at column 1, row 1; right press; motion; left release; right
  // release at column 80, row 25.
  EXPECT_EQ(Decode("\x1b[<0;1;1M\x1b[<2;3;4M\x1b[<34;5;6M\x1b[<0;5;6m\x1b[<2;80;25m"),
            "M1@0,0 M3@16,24 M3@32,40 M2@32,40 M0@632,192");
  // Middle alone; motion without buttons.
  EXPECT_EQ(Decode("\x1b[<1;2;2M\x1b[<1;2;2m\x1b[<35;9;9M"), "M4@8,8 M0@8,8 M0@64,64");
  // The wheel moves as Up and Down do; sideways (66, 67) is nothing.
  EXPECT_EQ(Decode("\x1b[<64;1;1M\x1b[<65;1;1M\x1b[<66;1;1M\x1b[<67;1;1M\x1b[<65;1;1M"),
            "E72 E80 E80");
  // The old form without SGR: bytes offset by 32, button 3 releases.
  EXPECT_EQ(Decode("\x1b[M !!\x1b[M#\"\""), "M1@0,0 M0@8,8");
}

}  // namespace
