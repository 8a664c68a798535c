#include "efaktura/json.h"

#include "core/utf8.h"

#include <cctype>
#include <charconv>

namespace fakturi::efaktura {
namespace {

bool is_json_number(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

void write_string(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += HEX[c >> 4];
          out += HEX[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void write(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::Type::null: out += "null"; break;
    case Json::Type::boolean: out += value.as_bool() ? "true" : "false"; break;
    case Json::Type::number: out += value.text(); break;
    case Json::Type::string: write_string(out, value.text()); break;
    case Json::Type::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value.items()) {
        if (!first) out += ',';
        first = false;
        write(out, item);
      }
      out += ']';
      break;
    }
    case Json::Type::object: {
      out += '{';
      bool first = true;
      for (const auto& [name, member] : value.members()) {
        if (!first) out += ',';
        first = false;
        write_string(out, name);
        out += ':';
        write(out, member);
      }
      out += '}';
      break;
    }
  }
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Json document() {
    Json value = parse_value(0);
    skip_space();
    if (i_ != s_.size()) fail();
    return value;
  }

 private:
  // Deeper nesting than any answer of the gateway is refused rather than
  // recursed into without end.
  static constexpr int DEEPEST = 64;

  [[noreturn]] void fail() const {
    throw JsonError("Неисправен JSON на позиција " + std::to_string(i_) + ".");
  }

  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  bool take(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  std::uint32_t hex4() {
    if (i_ + 4 > s_.size()) fail();
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(s_.data() + i_, s_.data() + i_ + 4, v, 16);
    if (ec != std::errc{} || end != s_.data() + i_ + 4) fail();
    i_ += 4;
    return v;
  }

  std::string parse_string() {
    if (i_ >= s_.size() || s_[i_] != '"') fail();
    ++i_;
    std::string out;
    while (true) {
      if (i_ >= s_.size()) fail();
      const char ch = s_[i_++];
      if (ch == '"') return out;
      if (static_cast<unsigned char>(ch) < 0x20) fail();
      if (ch != '\\') {
        out += ch;
        continue;
      }
      if (i_ >= s_.size()) fail();
      switch (s_[i_++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00) {
            if (!take("\\u")) fail();
            const std::uint32_t low = hex4();
            if (low < 0xDC00 || low >= 0xE000) fail();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            fail();
          }
          append_utf8(out, static_cast<char32_t>(cp));
          break;
        }
        default: fail();
      }
    }
  }

  Json parse_value(int depth) {
    if (depth > DEEPEST) fail();
    skip_space();
    if (i_ >= s_.size()) fail();
    const char ch = s_[i_];
    if (ch == '{') {
      ++i_;
      Json object = Json::object();
      skip_space();
      if (i_ < s_.size() && s_[i_] == '}') {
        ++i_;
        return object;
      }
      while (true) {
        skip_space();
        std::string name = parse_string();
        skip_space();
        if (!take(":")) fail();
        object.set(std::move(name), parse_value(depth + 1));
        skip_space();
        if (take("}")) return object;
        if (!take(",")) fail();
      }
    }
    if (ch == '[') {
      ++i_;
      Json array = Json::array();
      skip_space();
      if (take("]")) return array;
      while (true) {
        array.push(parse_value(depth + 1));
        skip_space();
        if (take("]")) return array;
        if (!take(",")) fail();
      }
    }
    if (ch == '"') return Json::string(parse_string());
    if (take("true")) return Json::boolean(true);
    if (take("false")) return Json::boolean(false);
    if (take("null")) return Json();
    const std::size_t start = i_;
    while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' ||
                              s_[i_] == '+' || s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E'))
      ++i_;
    const std::string_view number = s_.substr(start, i_ - start);
    if (!is_json_number(number)) fail();
    return Json::number(std::string(number));
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

Json Json::boolean(bool value) {
  Json j;
  j.type_ = Type::boolean;
  j.bool_ = value;
  return j;
}

Json Json::number(std::string text) {
  if (!is_json_number(text)) throw JsonError("Неисправен број во JSON: " + text);
  Json j;
  j.type_ = Type::number;
  j.text_ = std::move(text);
  return j;
}

Json Json::number(std::int64_t value) { return number(std::to_string(value)); }

Json Json::string(std::string text) {
  Json j;
  j.type_ = Type::string;
  j.text_ = std::move(text);
  return j;
}

Json Json::string_or_null(std::string text) { return text.empty() ? Json() : string(std::move(text)); }

Json Json::array() {
  Json j;
  j.type_ = Type::array;
  return j;
}

Json Json::object() {
  Json j;
  j.type_ = Type::object;
  return j;
}

Json& Json::push(Json value) {
  if (type_ != Type::array) throw JsonError("JSON вредноста не е низа.");
  items_.push_back(std::move(value));
  return *this;
}

Json& Json::set(std::string name, Json value) {
  if (type_ != Type::object) throw JsonError("JSON вредноста не е објект.");
  for (auto& [existing, member] : members_) {
    if (existing == name) {
      member = std::move(value);
      return *this;
    }
  }
  members_.emplace_back(std::move(name), std::move(value));
  return *this;
}

const Json* Json::find(std::string_view name) const {
  for (const auto& [existing, member] : members_)
    if (existing == name) return &member;
  return nullptr;
}

const std::string& Json::text() const {
  if (type_ != Type::string && type_ != Type::number) throw JsonError("JSON вредноста не е текст.");
  return text_;
}

bool Json::as_bool() const {
  if (type_ != Type::boolean) throw JsonError("JSON вредноста не е логичка.");
  return bool_;
}

std::int64_t Json::as_integer() const {
  std::int64_t v = 0;
  if (type_ == Type::number) {
    const auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), v);
    if (ec == std::errc{} && end == text_.data() + text_.size()) return v;
  }
  throw JsonError("JSON вредноста не е цел број.");
}

std::string Json::dump() const {
  std::string out;
  write(out, *this);
  return out;
}

Json Json::parse(std::string_view text) { return Parser(text).document(); }

}  // namespace fakturi::efaktura
