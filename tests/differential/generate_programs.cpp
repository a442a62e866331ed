// Writes random NC programs that touch every feature the converter knows:
// all its G and M codes, the three planes, arcs by offsets and by R (also
// negative), canned cycles with P, Q and R, tool changes, integer words past
// 16 bits, comments, lower case, blanks, long lines, the three line ends,
// code 26, the absent value itself and odd number texts. The seed is fixed,
// so the same programs come out on every run.
//
//   generate_programs COUNT FOLDER   (writes FOLDER/p000.nc ...)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// All the random choices below draw from this one value, so adding, dropping or moving a single
// draw changes the text of everything generated after it, not just of the line that was edited.
uint64_t state = 0x6d696c6c6e6369ull;

// A linear congruential step modulo 2^64. The result is the top 31 bits, from 0 to 2147483647,
// because the low bits of such a generator repeat after short periods.
uint32_t Next() {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<uint32_t>(state >> 33);
}
// Gives 0 to n - 1. n must be above zero, since it is the divisor.
int Below(int n) {
  return static_cast<int>(Next() % static_cast<uint32_t>(n));
}
// Below(100) gives 0 to 99, so 0 percent never holds and 100 percent holds every time. The call
// uses up one draw whatever the answer.
bool Chance(int percent) {
  return Below(100) < percent;
}
// The array length comes from the argument, so a braced list works too. The pointer returned is to
// a string literal, which outlives the temporary array of such a call.
template <size_t N>
const char* Pick(const char* const (&items)[N]) {
  // A text that stands twice in its table, such as "4" among the G codes, comes up twice as often.
  return items[Below(static_cast<int>(N))];
}

// A coordinate-like number text, mostly plain decimals, sometimes odd.
std::string NumberText() {
  static const char* const odd[] = {"-32000.",
                                    "-32000",
                                    "-32000.0",
                                    "32000.",
                                    ".",
                                    "-",
                                    "+",
                                    "--1.",
                                    "1.2.3",
                                    "+.5",
                                    "-.25",
                                    "0",
                                    "-0.",
                                    "1e5",
                                    "12345678901234567890.5",
                                    "0.000000000001",
                                    "99999999999.9999",
                                    "123456.123456789",
                                    "1.23456789012345678",
                                    "-0.00001",
                                    "5.",
                                    "",
                                    "1-2",
                                    "+-3",
                                    "000012.5000",
                                    "7.99999999999995",
                                    "1 . 5",
                                    "2 5 . 0",
                                    "0.1234567890123",
                                    "4294967296",
                                    "65537",
                                    "-65536.75"};
  if (Chance(12)) return Pick(odd);
  char text[64];
  // One number in five spreads over -1000 to 999, the others stay within -20 to 19.
  int whole = Below(5) == 0 ? Below(2000) - 1000 : Below(40) - 20;
  int places = Below(6);
  int fraction = Below(100000);
  static const int scale[] = {1, 10, 100, 1000, 10000, 100000};
  // Cuts the fraction to as many digits as there are places: with 3 places 12345 becomes 345, and
  // 100045 % 1000 style remainders such as 45 are padded to "045" when printed. With no places the
  // divisor is 1 and the fraction is 0.
  fraction %= scale[places];
  if (places == 0) {
    std::snprintf(text, sizeof text, "%d%s", whole, Chance(80) ? "." : "");
  } else {
    // An integer zero carries no sign, so "-0.25" needs its minus as a text of its own. Other
    // negative numbers print theirs through %d.
    std::snprintf(text, sizeof text, "%s%d.%0*d", (whole == 0 && Chance(30)) ? "-" : "", whole,
                  places, fraction);
    if (Chance(20) && whole == 0) {
      // ".5" instead of "0.5"
      std::string s = text;
      size_t zero = s.find("0.");
      // The zero stands at 0 in "0.25" and at 1 in "-0.25", which becomes "-.25".
      if (zero != std::string::npos && zero <= 1) s.erase(zero, 1);
      return s;
    }
  }
  return text;
}

// Mostly 0 to 29. The odd texts sit around the limits of 16 and 32 bits, or are not plain integers
// at all.
std::string IntegerText() {
  static const char* const odd[] = {
      "70000",      "65536",      "65535", "32768", "-5",   "1.5",    "99999999999", "4294967295",
      "2147483648", "2147483647", "",      "+7",    "0012", "131077", "1-2"};
  if (Chance(15)) return Pick(odd);
  return std::to_string(Below(30));
}

// Besides known codes this gives leading zeros, signs, fractions and an empty text, which leaves a
// bare G on the line.
std::string GCode() {
  static const char* const codes[] = {
      "0",     "1",    "2",   "3",  "00", "01", "02", "03", "17",  "18",  "19", "40",
      "41",    "42",   "73",  "74", "75", "76", "80", "81", "82",  "83",  "84", "85",
      "86",    "87",   "88",  "89", "4",  "20", "90", "91", "28",  "1.5", "-1", "+2",
      "00001", "0002", "170", "4",  "54", "99", "",   "x",  "81.0"};
  return Pick(codes);
}

std::string MCode() {
  static const char* const codes[] = {"3",  "5",  "6",   "7",  "8",  "9",  "07", "08",
                                      "09", "30", "0",   "1",  "2",  "81", "-8", "+9",
                                      "",   "70", "008", "98", "99", "8.", "19"};
  return Pick(codes);
}

// One word: letter and number text, maybe lower case, maybe blanks inside.
void AddWord(std::string& line, char letter, const std::string& number) {
  // The first word gets no blank before it, and for that word no draw is made either.
  if (!line.empty() && Chance(70)) line += ' ';
  // Adding 32 turns an ASCII capital into its small letter, 'X' (88) into 'x' (120), so callers
  // must pass capitals.
  line += Chance(10) ? static_cast<char>(letter + 32) : letter;
  if (Chance(5)) line += ' ';
  line += number;
}

std::string Comment() {
  static const char* const comments[] = {"(ROUGH PASS)",    "(x1 y2 g2)", "!note G81 X5",
                                         "(unclosed G3 R1", "(T5 M6)",    "()",
                                         "(A) X3.",         "!",          "( nested (g1) )"};
  return Pick(comments);
}

// Words come in a fixed order but each is optional, so the line may be empty. The plane only
// decides which offset letters are used.
std::string MotionLine(int plane) {
  std::string line;
  if (Chance(40)) AddWord(line, 'N', std::to_string(Below(99999)));
  if (Chance(60)) AddWord(line, 'G', GCode());
  if (Chance(15)) AddWord(line, 'G', GCode());
  if (Chance(5)) AddWord(line, 'G', GCode());
  const char axes[3] = {'X', 'Y', 'Z'};
  for (char axis : axes) {
    if (Chance(55)) AddWord(line, axis, NumberText());
  }
  // Arc data for the active plane, sometimes for the wrong one.
  if (Chance(35)) {
    const char* offsets = plane == 18 ? "IK" : plane == 19 ? "JK" : "IJ";
    // One time in five the letters are drawn again without regard to the plane. The draw may still
    // hit the right pair.
    if (Chance(20)) offsets = Pick({"IJ", "IK", "JK", "IJK"});
    for (const char* o = offsets; *o; ++o) {
      if (Chance(75)) AddWord(line, *o, NumberText());
    }
  }
  if (Chance(15)) {
    std::string r = NumberText();
    // Makes more radii negative without doubling a minus. The empty check must come before r[0] is
    // looked at, as NumberText can return an empty text.
    if (Chance(40) && !r.empty() && r[0] != '-') r = "-" + r;
    AddWord(line, 'R', r);
  }
  if (Chance(25)) AddWord(line, 'F', Chance(10) ? "-32000." : NumberText());
  if (Chance(10)) AddWord(line, 'P', NumberText());
  if (Chance(10)) AddWord(line, 'Q', NumberText());
  static const char intLetters[] = {'S', 'D', 'H', 'O', 'T'};
  for (char l : intLetters) {
    if (Chance(l == 'T' ? 2 : 5)) AddWord(line, l, IntegerText());
  }
  if (Chance(20)) AddWord(line, 'M', MCode());
  if (Chance(6)) AddWord(line, 'M', MCode());
  // The table holds strings of one letter, and [0] takes that letter out as the char that AddWord
  // wants.
  if (Chance(4)) AddWord(line, Pick({"A", "B", "C", "E", "L", "U", "V", "W"})[0], NumberText());
  if (Chance(10)) line += ' ' + Comment();
  return line;
}

std::string CycleLine() {
  static const char* const cycles[] = {"73", "74", "75", "76", "81", "82", "83",
                                       "84", "85", "86", "87", "88", "89"};
  std::string line;
  AddWord(line, 'G', Pick(cycles));
  AddWord(line, 'X', NumberText());
  AddWord(line, 'Y', NumberText());
  AddWord(line, 'Z', NumberText());
  AddWord(line, 'R', NumberText());
  // Half of the P words are whole numbers up to 199999 with no decimal point, which is well past
  // 16 bits.
  if (Chance(60)) AddWord(line, 'P', Chance(50) ? std::to_string(Below(200000)) : NumberText());
  if (Chance(60)) AddWord(line, 'Q', NumberText());
  if (Chance(70)) AddWord(line, 'F', NumberText());
  return line;
}

// An arc in the active plane (or another), by offsets or by R.
std::string ArcLine(int plane) {
  std::string line;
  if (Chance(80)) AddWord(line, 'G', Pick({"2", "3", "02", "03"}));
  const char* axes = plane == 18 ? "XZ" : plane == 19 ? "YZ" : "XY";
  for (const char* a = axes; *a; ++a) {
    if (Chance(85)) AddWord(line, *a, NumberText());
  }
  // This extra axis word may repeat one already on the line or name the axis outside the plane.
  if (Chance(20)) AddWord(line, Pick({"X", "Y", "Z"})[0], NumberText());
  if (Chance(55)) {
    const char* offsets = plane == 18 ? "IK" : plane == 19 ? "JK" : "IJ";
    for (const char* o = offsets; *o; ++o) {
      if (Chance(80)) AddWord(line, *o, NumberText());
    }
  }
  // Drawn apart from the offsets above, so an arc can have both offsets and R, or neither.
  if (Chance(50)) {
    std::string r = NumberText();
    if (Chance(40) && !r.empty() && r[0] != '-') r = "-" + r;
    AddWord(line, 'R', r);
  }
  if (Chance(30)) AddWord(line, 'F', NumberText());
  return line;
}

// The two M6 draws are independent, so the change can stand before the T word, after it, on both
// sides or be missing.
std::string ToolLine() {
  std::string line;
  if (Chance(50)) AddWord(line, 'M', "6");
  AddWord(line, 'T', IntegerText());
  if (Chance(50)) AddWord(line, 'M', "6");
  if (Chance(40)) AddWord(line, 'S', IntegerText());
  if (Chance(30)) AddWord(line, 'D', IntegerText());
  if (Chance(30)) AddWord(line, 'H', IntegerText());
  if (Chance(20)) AddWord(line, 'O', IntegerText());
  if (Chance(30)) AddWord(line, 'M', MCode());
  if (Chance(30)) AddWord(line, 'F', NumberText());
  return line;
}

std::string OddLine() {
  switch (Below(9)) {
    case 0:
      return "";
    case 1:
      return "   \t ";
    case 2:
      return Comment();
    case 3: {
      // Longer than 255 characters: the rest is cut.
      std::string line;
      while (line.size() < 300 + static_cast<size_t>(Below(200))) line += MotionLine(17) + ' ';
      return line;
    }
    case 4:
      return "%";
    case 5:
      return "G0 X-32000. Y-32000. Z-32000.";
    case 6: {
      // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
      // \x01 and the 2 would merge into one character.
      std::string line =
          "g1 x1.5 y\x01"
          "2.5 \x7f z\xe9-1.";
      return line;
    }
    case 7:
      return "G80 G0 X" + NumberText() + " Y" + NumberText();
    default:
      return "X" + NumberText() + "M81M8Y" + NumberText();
  }
}

// Builds 4 to 25 lines. The plane chosen by a plane line is kept for the lines after it, so that
// most arcs fit it; a G17 to G19 that comes out of GCode does not change it.
std::string Program() {
  std::string text;
  static const char* const ends[] = {"\n", "\r\n", "\r"};
  const char* end = Pick(ends);
  bool mixed = Chance(20);
  int lines = 4 + Below(22);
  int plane = 17;
  for (int n = 0; n < lines; ++n) {
    std::string line;
    // Out of 100 lines about 8 select a plane, 9 are cycles, 17 arcs, 5 tool lines, 8 odd ones, 5
    // start with G0 or are a G80, and 48 are plain motion.
    int kind = Below(100);
    if (kind < 8) {
      static const char* const planes[] = {"G17", "G18", "G19"};
      line = Pick(planes);
      // Works from the last digit: "G18" gives 8 + 10 = 18. It must be set before the rest of the
      // line is made, which uses the new plane.
      plane = line[2] - '0' + 10;
      if (Chance(50)) line += ' ' + MotionLine(plane);
    } else if (kind < 17) {
      line = CycleLine();
    } else if (kind < 34) {
      line = ArcLine(plane);
    } else if (kind < 39) {
      line = ToolLine();
    } else if (kind < 47) {
      line = OddLine();
    } else if (kind < 52) {
      line = Chance(50) ? "G0 " + MotionLine(plane) : "G80";
    } else {
      line = MotionLine(plane);
    }
    text += line;
    // A mixed program draws a line end for each line; the others keep the one drawn at the start.
    text += mixed ? Pick(ends) : end;
  }
  if (Chance(8)) {
    // Code 26 ends the input; what follows is never read.
    text += "\x1a";
    text += "G1 X99. Y99.";
    text += end;
  }
  if (Chance(10) && !text.empty()) text.pop_back();  // no end on the last line
  return text;
}

}  // namespace

// Returns 2 for a wrong call and 1 when a file can't be opened. The folder must exist, since fopen
// does not create it.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s COUNT FOLDER\n", argv[0]);
    return 2;
  }
  int count = std::atoi(argv[1]);
  for (int i = 0; i < count; ++i) {
    // Programs are made in order from the one state, so a larger COUNT adds files and leaves the
    // earlier ones as they were.
    std::string program = Program();
    char path[4096];
    std::snprintf(path, sizeof path, "%s/p%03d.nc", argv[2], i);
    // Binary mode keeps the chosen line ends and code 26 byte for byte.
    FILE* file = std::fopen(path, "wb");
    if (!file) return 1;
    std::fwrite(program.data(), 1, program.size(), file);
    std::fclose(file);
  }
  return 0;
}
