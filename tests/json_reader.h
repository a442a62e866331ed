// A strict JSON reader for the tests that read the program's reports back:
// the whole grammar of RFC 8259 and nothing more (no NaN, no trailing
// commas, no comments), so a report that another reader would refuse fails
// here too.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A parsed value carries every payload side by side, and kind tells which one counts; the others
// keep their defaults. A default-made value is therefore null, which the reader relies on for the
// word null and for lookups of absent keys.
struct JsonValue {
  enum class Kind { Null, Boolean, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  const JsonValue& operator[](const std::string& key) const {
    // One shared null stands in for an absent key, so v["a"]["b"] gives null when "a" is absent.
    // An absent key and an explicit null look alike here; Has tells them apart.
    static const JsonValue missing;
    auto found = members.find(key);
    return found == members.end() ? missing : found->second;
  }
  // Unlike lookup by key, this throws std::out_of_range past the end, so on anything but a filled
  // array each index throws.
  const JsonValue& operator[](size_t index) const { return items.at(index); }
  bool Has(const std::string& key) const { return members.count(key) != 0; }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : source(text) {}

  std::optional<JsonValue> ReadDocument() {
    JsonValue value;
    SkipSpace();
    if (!ReadValue(value, 0)) return std::nullopt;
    SkipSpace();
    // Only white space may follow the value: in "1 2" the reader stops at offset 2 of 3, and the
    // document is refused.
    if (at != source.size()) return std::nullopt;
    return value;
  }

 private:
  // The reader owns no text, so the caller's buffer must outlive it.
  std::string_view source;
  // The next unread byte. It never passes source.size(), which keeps the substr call in TakeWord
  // from throwing.
  size_t at = 0;

  void SkipSpace() {
    while (at < source.size() &&
           (source[at] == ' ' || source[at] == '\t' || source[at] == '\n' || source[at] == '\r')) {
      ++at;
    }
  }
  bool Take(char c) {
    if (at < source.size() && source[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  bool TakeWord(std::string_view word) {
    // substr shortens its result at the end of the text, so a cut-off word compares unequal.
    // Nothing is consumed on failure, which lets ReadValue try one word after another.
    if (source.substr(at, word.size()) != word) return false;
    at += word.size();
    return true;
  }

  bool ReadValue(JsonValue& value, int depth) {
    // The outermost value has depth 0 and each container adds one, so a value inside 65 containers
    // is refused. This bounds the recursion.
    if (depth > 64 || at >= source.size()) return false;
    char c = source[at];
    if (c == '{') return ReadObject(value, depth);
    if (c == '[') return ReadArray(value, depth);
    if (c == '"') {
      value.kind = JsonValue::Kind::String;
      return ReadString(value.text);
    }
    if (TakeWord("true")) {
      value.kind = JsonValue::Kind::Boolean;
      value.boolean = true;
      return true;
    }
    if (TakeWord("false")) {
      // boolean keeps its default false, as null below keeps the default kind; both need the fresh
      // JsonValue that the callers pass in.
      value.kind = JsonValue::Kind::Boolean;
      return true;
    }
    if (TakeWord("null")) return true;
    return ReadNumber(value);
  }

  bool ReadObject(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Object;
    ++at;
    SkipSpace();
    // The empty object is accepted only here. After a comma the loop demands a key, so {"a":1,}
    // fails in ReadString.
    if (Take('}')) return true;
    for (;;) {
      SkipSpace();
      std::string key;
      if (!ReadString(key)) return false;
      SkipSpace();
      if (!Take(':')) return false;
      SkipSpace();
      JsonValue member;
      if (!ReadValue(member, depth + 1)) return false;
      if (!value.members.emplace(key, std::move(member)).second) return false;  // duplicate
      SkipSpace();
      if (Take('}')) return true;
      if (!Take(',')) return false;
    }
  }

  bool ReadArray(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Array;
    ++at;
    SkipSpace();
    // As with objects, a "]" right after a comma reaches ReadValue and is refused there.
    if (Take(']')) return true;
    for (;;) {
      SkipSpace();
      JsonValue item;
      if (!ReadValue(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      SkipSpace();
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }

  bool ReadHex4(unsigned& code) {
    // Checking for all four digits first lets the loop read without a bounds test.
    if (at + 4 > source.size()) return false;
    code = 0;
    for (int n = 0; n < 4; ++n) {
      char c = source[at++];
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // Picks the shortest UTF-8 form for the code point: 0xE9 needs two bytes, 0xC0 | 3 = 0xC3 and
  // 0x80 | 0x29 = 0xA9. ReadString keeps surrogates out before calling.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Raw bytes pass through; the report promises they are valid UTF-8, which
  // the test checks separately.
  bool ReadString(std::string& out) {
    if (!Take('"')) return false;
    for (;;) {
      if (at >= source.size()) return false;
      // Unsigned, so that bytes from 0x80 up do not turn negative and fail the control character
      // test below.
      unsigned char c = static_cast<unsigned char>(source[at++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at >= source.size()) return false;
      char e = source[at++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned code;
          if (!ReadHex4(code)) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low;
            // A high surrogate counts only with a low one right behind it. D83D and DE00 give
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (!TakeWord("\\u") || !ReadHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
          }
          AppendUtf8(out, code);
          break;
        }
        default:
          return false;
      }
    }
  }

  bool ReadNumber(JsonValue& value) {
    size_t start = at;
    Take('-');
    // A leading zero ends the integer part, so "01" leaves the 1 unread and the caller refuses it.
    if (Take('0')) {
    } else if (at < source.size() && source[at] >= '1' && source[at] <= '9') {
      while (at < source.size() && source[at] >= '0' && source[at] <= '9') ++at;
    } else {
      return false;
    }
    if (Take('.')) {
      size_t digits = at;
      while (at < source.size() && source[at] >= '0' && source[at] <= '9') ++at;
      if (at == digits) return false;
    }
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      size_t digits = at;
      while (at < source.size() && source[at] >= '0' && source[at] <= '9') ++at;
      if (at == digits) return false;
    }
    value.kind = JsonValue::Kind::Number;
    // strtod takes forms that JSON forbids, so it sees only the stretch checked above. The copy
    // supplies the terminating null that a string_view lacks.
    value.number = std::strtod(std::string(source.substr(start, at - start)).c_str(), nullptr);
    return true;
  }
};

// The text need only live for the call, since the result holds its own strings.
inline std::optional<JsonValue> ReadJson(std::string_view text) {
  return JsonReader(text).ReadDocument();
}

}  // namespace testing_support
